#pragma once

#include <juce_core/juce_core.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <vector>

// Builds small PNG files from raw samples (stored deflate blocks), so that tests
// can make pictures of any colour type and bit depth, and forge headers. Each
// file is written into one buffer sized up front: the tests make pictures of a
// megabyte, and sanitizer builds make every reallocation slow.
namespace pngMaker
{

using Bytes = std::vector<std::uint8_t>;

inline void put32 (Bytes& out, std::uint32_t v)
{
    out.insert (out.end(), { std::uint8_t (v >> 24), std::uint8_t (v >> 16), std::uint8_t (v >> 8), std::uint8_t (v) });
}

inline void chunk (Bytes& out, const char* type, const Bytes& payload)
{
    put32 (out, (std::uint32_t) payload.size());
    const auto typeAt = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), payload.begin(), payload.end());
    put32 (out, (std::uint32_t)::crc32 (0, out.data() + typeAt, (uInt) (out.size() - typeAt)));
}

inline Bytes ihdr (std::uint32_t width, std::uint32_t height, int bitDepth, int colourType)
{
    Bytes header;
    put32 (header, width);
    put32 (header, height);
    header.insert (header.end(), { std::uint8_t (bitDepth), std::uint8_t (colourType), 0, 0, 0 });
    return header;
}

inline Bytes zlibStored (const Bytes& raw)
{
    constexpr size_t maxBlock = 65535;
    Bytes out;
    out.reserve (raw.size() + 5 * (raw.size() / maxBlock + 1) + 6);
    out.insert (out.end(), { 0x78, 0x01 });
    size_t pos = 0;
    do
    {
        const size_t len = std::min (maxBlock, raw.size() - pos);
        const bool last = pos + len == raw.size();
        out.insert (out.end(), { std::uint8_t (last ? 1 : 0), std::uint8_t (len), std::uint8_t (len >> 8),
                                 std::uint8_t (~len), std::uint8_t ((~len) >> 8) });
        out.insert (out.end(), raw.begin() + (std::ptrdiff_t) pos, raw.begin() + (std::ptrdiff_t) (pos + len));
        pos += len;
    } while (pos < raw.size());

    put32 (out, (std::uint32_t)::adler32 (1, raw.data(), (uInt) raw.size()));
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

inline const std::uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };

inline juce::MemoryBlock toBlock (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// sample (x, y, channel) gives each channel's value (0..2^bitDepth - 1).
inline juce::MemoryBlock makePng (int width, int height, int bitDepth, int colourType,
                                  const std::function<int (int, int, int)>& sample)
{
    const int channels = channelsOf (colourType);
    const int bytesPerSample = bitDepth / 8;
    const auto rowBytes = (size_t) width * (size_t) channels * (size_t) bytesPerSample;

    Bytes raw ((rowBytes + 1) * (size_t) height);
    auto* p = raw.data();
    for (int y = 0; y < height; ++y)
    {
        *p++ = 0; // filter: none
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const int v = sample (x, y, c);
                if (bytesPerSample == 2)
                    *p++ = std::uint8_t (v >> 8);
                *p++ = std::uint8_t (v);
            }
    }

    Bytes out (signature, signature + 8);
    chunk (out, "IHDR", ihdr ((std::uint32_t) width, (std::uint32_t) height, bitDepth, colourType));
    chunk (out, "IDAT", zlibStored (raw));
    chunk (out, "IEND", {});
    return toBlock (out);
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
    Bytes out (signature, signature + 8);
    chunk (out, "IHDR", ihdr (width, height, bitDepth, colourType));
    const char tiny[] = "\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01";
    chunk (out, "IDAT", Bytes (tiny, tiny + 11));
    chunk (out, "IEND", {});
    return toBlock (out);
}

} // namespace pngMaker
