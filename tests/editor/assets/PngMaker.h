#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// Builds small PNG files byte by byte (stored deflate blocks), so that tests can
// make pictures of any colour type and bit depth, and forge headers.
namespace pngmaker
{

inline std::uint32_t crc32 (const std::uint8_t* data, size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put32 (juce::MemoryBlock& out, std::uint32_t v)
{
    const std::uint8_t b[4] = { std::uint8_t (v >> 24), std::uint8_t (v >> 16), std::uint8_t (v >> 8), std::uint8_t (v) };
    out.append (b, 4);
}

inline void chunk (juce::MemoryBlock& out, const char* type, const juce::MemoryBlock& payload)
{
    put32 (out, (std::uint32_t) payload.getSize());
    juce::MemoryBlock typed (type, 4);
    typed.append (payload.getData(), payload.getSize());
    out.append (typed.getData(), typed.getSize());
    put32 (out, crc32 (static_cast<const std::uint8_t*> (typed.getData()), typed.getSize()));
}

inline juce::MemoryBlock ihdr (std::uint32_t width, std::uint32_t height, int bitDepth, int colourType)
{
    juce::MemoryBlock header;
    put32 (header, width);
    put32 (header, height);
    const std::uint8_t rest[5] = { std::uint8_t (bitDepth), std::uint8_t (colourType), 0, 0, 0 };
    header.append (rest, 5);
    return header;
}

inline juce::MemoryBlock zlibStored (const juce::MemoryBlock& raw)
{
    juce::MemoryBlock out;
    const std::uint8_t head[2] = { 0x78, 0x01 };
    out.append (head, 2);
    const auto* data = static_cast<const std::uint8_t*> (raw.getData());
    size_t pos = 0;
    do
    {
        const size_t len = std::min<size_t> (65535, raw.getSize() - pos);
        const bool last = pos + len == raw.getSize();
        const std::uint8_t block[5] = { std::uint8_t (last ? 1 : 0), std::uint8_t (len), std::uint8_t (len >> 8),
                                        std::uint8_t (~len), std::uint8_t ((~len) >> 8) };
        out.append (block, 5);
        out.append (data + pos, len);
        pos += len;
    } while (pos < raw.getSize());

    std::uint32_t a = 1, b = 0;
    for (size_t i = 0; i < raw.getSize(); ++i)
    {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    put32 (out, (b << 16) | a);
    return out;
}

inline int channelsOf (int colourType)
{
    switch (colourType)
    {
        case 0: return 1;
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// sample (x, y, channel) gives each channel's value (0..2^bitDepth - 1).
inline juce::MemoryBlock makePng (int width, int height, int bitDepth, int colourType,
                                  const std::function<int (int, int, int)>& sample)
{
    const int channels = channelsOf (colourType);
    const int bytesPerSample = bitDepth / 8;
    juce::MemoryBlock raw;

    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t filter = 0;
        raw.append (&filter, 1);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const int v = sample (x, y, c);
                if (bytesPerSample == 2)
                {
                    const std::uint8_t two[2] = { std::uint8_t (v >> 8), std::uint8_t (v) };
                    raw.append (two, 2);
                }
                else
                {
                    const std::uint8_t one = std::uint8_t (v);
                    raw.append (&one, 1);
                }
            }
    }

    juce::MemoryBlock out;
    const std::uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    out.append (signature, 8);
    chunk (out, "IHDR", ihdr ((std::uint32_t) width, (std::uint32_t) height, bitDepth, colourType));
    chunk (out, "IDAT", zlibStored (raw));
    chunk (out, "IEND", {});
    return out;
}

// An 8-bit RGBA picture whose pixel (x, y) is argb (x, y) as 0xAARRGGBB (not premultiplied).
inline juce::MemoryBlock makeRgba (int width, int height, const std::function<std::uint32_t (int, int)>& argb)
{
    return makePng (width, height, 8, 6, [&] (int x, int y, int c) {
        const auto v = argb (x, y);
        const int shift[4] = { 16, 8, 0, 24 }; // R, G, B, A
        return int ((v >> shift[c]) & 0xff);
    });
}

// A file that has a valid signature and IHDR declaring width × height, and a tiny,
// useless body: what a forged or truncated picture looks like.
inline juce::MemoryBlock forgedHeader (std::uint32_t width, std::uint32_t height, int bitDepth = 8, int colourType = 6)
{
    juce::MemoryBlock out;
    const std::uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    out.append (signature, 8);
    chunk (out, "IHDR", ihdr (width, height, bitDepth, colourType));
    juce::MemoryBlock tiny;
    tiny.append ("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
    chunk (out, "IDAT", tiny);
    chunk (out, "IEND", {});
    return out;
}

} // namespace pngmaker
