#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

namespace tarvui
{

// The largest picture a decode may produce, side by side.
struct PictureLimits
{
    std::uint32_t maxWidth = 0;
    std::uint32_t maxHeight = 0;
};

// Decodes PNG bytes into a premultiplied ARGB picture. Any damage (a cut file, a
// checksum or filter error, bad compressed data, an unknown colour type) and any
// picture larger than limits gives a null image: the decoder reports errors by
// return value, never by a jump, so nothing is left half-unwound. Every PNG colour
// type and depth is accepted and brought to 8 bits per channel, with transparency.
// Safe to call on any thread.
juce::Image decodePngBytes (const void* data, std::size_t numBytes, PictureLimits limits);

} // namespace tarvui
