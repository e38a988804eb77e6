#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvui
{

/** The picture fields of a PNG file's first chunk, read without decoding anything. */
struct PngHeader
{
    bool readable = false;      // at least 33 bytes starting with the PNG signature
    bool firstChunkIsIhdr = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

PngHeader readPngHeader (const void* data, std::size_t numBytes);

/** Largest picture, in pixels, that the image bank decodes. The header is checked
    against it before decoding, because a tiny file can declare a picture whose
    decoded form would not fit in memory. */
constexpr std::int64_t maxDecodedPixels = std::int64_t (1) << 25;

/** True when the header declares a picture the bank may decode: a readable PNG whose
    first chunk is IHDR, with both sides non-zero and at most maxDecodedPixels pixels. */
bool isDecodablePicture (const PngHeader& header);

} // namespace tarvui
