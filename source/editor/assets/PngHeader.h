#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvui
{

// The picture fields of a PNG file's first chunk, read without decoding anything.
struct PngHeader
{
    bool readable = false; // at least 33 bytes starting with the PNG signature
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

PngHeader readPngHeader (const void* data, std::size_t numBytes);

} // namespace tarvui
