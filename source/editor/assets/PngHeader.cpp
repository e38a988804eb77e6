/*
 * Reads a PNG's width, height, bit depth and colour type from fixed offsets after the signature
 * check, with no decoding. A null, short or non-PNG buffer yields the default header with readable
 * false.
 */
#include "editor/assets/PngHeader.h"

#include <cstring>

namespace tarvui
{

namespace
{
std::uint32_t bigEndian32 (const unsigned char* p)
{
    // PNG stores its integer fields most significant byte first.
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}
} // namespace

PngHeader readPngHeader (const void* data, std::size_t numBytes)
{
    static const unsigned char signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };

    PngHeader header;
    const auto* bytes = static_cast<const unsigned char*> (data);

    // 33 bytes reach the end of the first chunk, so every offset read below lies inside the
    // buffer.
    if (bytes == nullptr || numBytes < 33 || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return header;

    header.readable = true;
    header.width = bigEndian32 (bytes + 16);
    header.height = bigEndian32 (bytes + 20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    return header;
}

} // namespace tarvui
