#include "editor/assets/PngDecoder.h"

#include <spng.h>

#include <memory>

namespace tarvui
{

namespace
{
// No chunk, and no sum of the side chunks the decoder keeps (text, colour profile),
// may be larger than the largest interface file read; the decoder requires the
// first bound not to exceed the second.
constexpr std::size_t maxChunkBytes = std::size_t (64) << 20;
constexpr std::size_t maxSideChunkCacheBytes = maxChunkBytes;

struct ContextDeleter
{
    void operator() (spng_ctx* context) const noexcept { spng_ctx_free (context); }
};

// A row decoded as RGBA bytes becomes premultiplied ARGB pixels in place.
void toPremultipliedArgb (juce::uint8* row, int width) noexcept
{
    for (int x = 0; x < width; ++x)
    {
        auto* bytes = row + 4 * x;
        juce::PixelARGB pixel;
        pixel.setARGB (bytes[3], bytes[0], bytes[1], bytes[2]);
        pixel.premultiply();
        *reinterpret_cast<juce::PixelARGB*> (bytes) = pixel;
    }
}
} // namespace

juce::Image decodePngBytes (const void* data, std::size_t numBytes, PictureLimits limits)
{
    if (data == nullptr || numBytes == 0 || limits.maxWidth == 0 || limits.maxHeight == 0)
        return {};

    std::unique_ptr<spng_ctx, ContextDeleter> context (spng_ctx_new (0));

    if (context == nullptr)
        return {};

    auto* ctx = context.get();

    if (spng_set_image_limits (ctx, limits.maxWidth, limits.maxHeight) != 0
        || spng_set_chunk_limits (ctx, maxChunkBytes, maxSideChunkCacheBytes) != 0
        || spng_set_png_buffer (ctx, data, numBytes) != 0)
        return {};

    spng_ihdr header {};

    if (spng_get_ihdr (ctx, &header) != 0 || header.width == 0 || header.height == 0)
        return {};

    if (spng_decode_image (ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
        return {};

    const int width = (int) header.width;
    const int height = (int) header.height;
    juce::Image picture (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

    if (pixels.pixelStride != 4)
        return {};

    const bool interlaced = header.interlace_method != 0;
    const auto rowBytes = (std::size_t) width * 4;

    for (;;)
    {
        spng_row_info row {};

        if (spng_get_row_info (ctx, &row) != 0 || row.row_num >= header.height)
            return {};

        auto* line = pixels.getLinePointer ((int) row.row_num);
        const int result = spng_decode_row (ctx, line, rowBytes);

        if (result != 0 && result != SPNG_EOI)
            return {};

        // An interlaced picture fills each row over several passes: convert once all are in.
        if (! interlaced)
            toPremultipliedArgb (line, width);

        if (result == SPNG_EOI)
            break;
    }

    if (interlaced)
        for (int y = 0; y < height; ++y)
            toPremultipliedArgb (pixels.getLinePointer (y), width);

    return picture;
}

} // namespace tarvui
