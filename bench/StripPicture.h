#pragma once

// Picture files for the benchmarks, written as a user's picture editor would save
// them: compressed, and made row by row so that a strip at the largest accepted size
// never sits decoded in the benchmark's own memory.

#include <juce_core/juce_core.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace stripPicture
{

inline void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.insert (out.end(), { std::uint8_t (v >> 24), std::uint8_t (v >> 16), std::uint8_t (v >> 8), std::uint8_t (v) });
}

inline void writeChunk (juce::FileOutputStream& out, const char* type, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> chunk;
    put32 (chunk, (std::uint32_t) payload.size());
    chunk.insert (chunk.end(), type, type + 4);
    chunk.insert (chunk.end(), payload.begin(), payload.end());
    put32 (chunk, (std::uint32_t)::crc32 (0, chunk.data() + 4, (uInt) (chunk.size() - 4)));
    out.write (chunk.data(), chunk.size());
}

inline std::vector<std::uint8_t> header (std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> ihdr;
    put32 (ihdr, width);
    put32 (ihdr, height);
    ihdr.insert (ihdr.end(), { 8, 6, 0, 0, 0 });
    return ihdr;
}

// A knob strip of frames side × side, 8-bit RGBA: a shaded disc with a pointer that
// turns from frame to frame, transparent around it, as the supplied strips are.
inline void writeKnobStrip (const juce::File& file, int side, int frames)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    static const std::uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    out.write (signature, 8);
    writeChunk (out, "IHDR", header ((std::uint32_t) side, (std::uint32_t) (side * frames)));

    z_stream zs {};
    deflateInit (&zs, 6);
    std::vector<std::uint8_t> row ((size_t) side * 4 + 1), packed (1 << 16), idat;
    const float centre = 0.5f * (float) side, radius = 0.42f * (float) side;

    const auto flush = [&] (int mode) {
        do
        {
            zs.next_out = packed.data();
            zs.avail_out = (uInt) packed.size();
            deflate (&zs, mode);
            idat.insert (idat.end(), packed.data(), packed.data() + (packed.size() - zs.avail_out));
        } while (zs.avail_out == 0);

        if (idat.size() > (1u << 20) || mode == Z_FINISH)
        {
            writeChunk (out, "IDAT", idat);
            idat.clear();
        }
    };

    for (int y = 0; y < side * frames; ++y)
    {
        const int frame = y / side;
        const float angle = -2.356f + 4.712f * (float) frame / (float) (frames - 1);
        const float dy = (float) (y % side) + 0.5f - centre;
        row[0] = 0;

        for (int x = 0; x < side; ++x)
        {
            const float dx = (float) x + 0.5f - centre;
            const float distance = std::sqrt (dx * dx + dy * dy);
            const float coverage = juce::jlimit (0.0f, 1.0f, radius - distance + 0.5f);
            // Distance from the pointer's ray.
            const float along = dx * std::sin (angle) - dy * std::cos (angle);
            const float across = std::abs (dx * std::cos (angle) + dy * std::sin (angle));
            const bool pointer = along > 0.0f && along < radius * 0.9f && across < 0.03f * (float) side;
            const auto shade = (std::uint8_t) juce::jlimit (0.0f, 255.0f, 70.0f - 40.0f * dy / radius);
            auto* p = row.data() + 1 + 4 * x;
            p[0] = pointer ? 235 : shade;
            p[1] = pointer ? 225 : shade;
            p[2] = pointer ? 200 : (std::uint8_t) (shade + 8);
            p[3] = (std::uint8_t) std::lround (255.0f * coverage);
        }

        zs.next_in = row.data();
        zs.avail_in = (uInt) row.size();
        flush (Z_NO_FLUSH);
    }

    zs.avail_in = 0;
    flush (Z_FINISH);
    deflateEnd (&zs);
    writeChunk (out, "IEND", {});
}

// The first 33 bytes of a PNG file declaring a width × height RGBA picture, and nothing after.
inline void writeHeaderOnly (const juce::File& file, std::uint32_t width, std::uint32_t height)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    static const std::uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    out.write (signature, 8);
    writeChunk (out, "IHDR", header (width, height));
}

} // namespace stripPicture
