/*
 * Resamples an image to a new size, or returns only a band of rows of that resized image, as
 * premultiplied ARGB. When neither side grows, each destination pixel is the overlap-weighted mean
 * of the source pixels it covers. This is done in two steps: source rows are filtered across into
 * a float buffer one strip of destination rows at a time, and the buffered rows are then combined
 * down. When either side grows, both axes use bilinear interpolation with pixel centres aligned.
 * Per-axis weights are computed from absolute destination indices but only for the requested span,
 * so a band matches the same rows of a full resample.
 */
#include "editor/assets/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvui
{

namespace
{
// One source index and the fraction of a destination pixel it supplies.
struct Tap
{
    int index;
    float weight;
};

// The destination indices first .. first + count - 1 of an axis resampled whole.
struct Span
{
    int first;
    int count;
};

// For each destination index of the span, the source indices it covers and their
// share of it; the same weights as for the whole axis.
std::vector<std::vector<Tap>> areaWeights (int sourceLength, int destinationLength, Span span)
{
    // Example: source 10, destination 4, so the ratio is 2.5. For d = 1 the pixel spans [2.5, 5):
    // first = 2 and last = 4. The overlaps are 0.5, 1 and 1, giving weights 0.2, 0.4 and 0.4,
    // which sum to 1.
    const double ratio = (double) sourceLength / (double) destinationLength;
    std::vector<std::vector<Tap>> weights ((size_t) span.count);

    for (int d = span.first; d < span.first + span.count; ++d)
    {
        // Uses the absolute index d, so a band's rows get exactly the weights they would have in a
        // full resample.
        const double start = d * ratio;
        const double end = (d + 1) * ratio;
        const auto first = (int) std::floor (start);
        // Capped at the last source index in case rounding pushes end past the source length.
        const auto last = std::min ((int) std::ceil (end) - 1, sourceLength - 1);

        for (int k = first; k <= last; ++k)
        {
            const double overlap = std::min (end, (double) (k + 1)) - std::max (start, (double) k);

            // Drops near-zero slivers that appear when ceil rounds an end lying just above an
            // integer up to one more index.
            if (overlap > 1e-9)
                weights[(size_t) (d - span.first)].push_back ({ k, (float) (overlap / ratio) });
        }
    }

    return weights;
}

struct LinearTap
{
    int index;
    int next;
    float fraction;
};

std::vector<LinearTap> linearTaps (int sourceLength, int destinationLength, Span span)
{
    std::vector<LinearTap> taps ((size_t) span.count);

    for (int d = span.first; d < span.first + span.count; ++d)
    {
        // Maps pixel centres onto each other, then clamps into the source. Example: source 2,
        // destination 4. For d = 1, p = 0.25, giving base 0 and fraction 0.25. For d = 3, p = 1.25
        // is clamped to 1, and because base is capped at length − 2 it becomes base 0, next 1,
        // fraction 1.
        double p = (d + 0.5) * sourceLength / destinationLength - 0.5;
        p = std::clamp (p, 0.0, (double) (sourceLength - 1));
        // Capping base at length − 2 keeps next one above base. A single-pixel source gives base
        // 0, next 0, fraction 0.
        const int base = std::min ((int) std::floor (p), std::max (sourceLength - 2, 0));
        taps[(size_t) (d - span.first)] = { base, std::min (base + 1, sourceLength - 1), (float) (p - base) };
    }

    return taps;
}

// Clamps to 0..255 after rounding, so out-of-range sums saturate instead of wrapping.
juce::uint8 toChannel (float sum)
{
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return (juce::uint8) std::clamp (std::nearbyint (sum), 0.0f, 255.0f);
}

// Channels arrive in the order alpha, red, green, blue. Each colour is capped at alpha to keep the
// premultiplied rule that no colour exceeds alpha, which rounding each channel separately could
// break.
void storePixel (juce::Image::BitmapData& out, int x, int y, const float* channels)
{
    const auto a = toChannel (channels[0]);
    const auto r = std::min (toChannel (channels[1]), a);
    const auto g = std::min (toChannel (channels[2]), a);
    const auto b = std::min (toChannel (channels[3]), a);
    reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))->setARGB (a, r, g, b);
}

// Fills channels in the same alpha-first order that storePixel reads.
void readPixel (const juce::Image::BitmapData& in, int x, int y, float* channels)
{
    const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (x, y));
    channels[0] = p->getAlpha();
    channels[1] = p->getRed();
    channels[2] = p->getGreen();
    channels[3] = p->getBlue();
}

// Rows of destination pixels averaged together; bounds the float buffer.
constexpr int rowsPerStrip = 32;

// out holds the rows of the span of a destination height rows tall.
void areaAverage (const juce::Image::BitmapData& in, juce::Image::BitmapData& out, int height, Span span)
{
    // Column weights cover the whole width. Row weights cover only the span and are indexed by the
    // output row, starting at 0.
    const auto columns = areaWeights (in.width, out.width, { 0, out.width });
    const auto rows = areaWeights (in.height, height, span);
    std::vector<float> filtered;
    float source[4];

    // Works in strips so the float buffer holds only the source rows that 32 destination rows
    // need. For example, 1000 rows reduced to 100 need about 320 source rows per strip.
    for (int stripTop = 0; stripTop < out.height; stripTop += rowsPerStrip)
    {
        const int stripEnd = std::min (stripTop + rowsPerStrip, out.height);
        // Starts as an empty range (first above last), so a strip gathering no taps leaves it
        // empty.
        int firstRow = in.height, lastRow = -1;

        for (int y = stripTop; y < stripEnd; ++y)
            for (const auto& tap : rows[(size_t) y])
            {
                firstRow = std::min (firstRow, tap.index);
                lastRow = std::max (lastRow, tap.index);
            }

        // A strip with no source rows is skipped, and its rows keep the cleared contents of out.
        if (lastRow < firstRow)
            continue;

        const auto rowFloats = (size_t) out.width * 4;
        // One buffer row of out.width ARGB floats for each source row in the strip's range, zeroed
        // before summing.
        filtered.assign ((size_t) (lastRow - firstRow + 1) * rowFloats, 0.0f);

        // Horizontal pass: each source row in the range is filtered across to the destination
        // width.
        for (int sy = firstRow; sy <= lastRow; ++sy)
        {
            float* row = filtered.data() + (size_t) (sy - firstRow) * rowFloats;

            for (int x = 0; x < out.width; ++x)
                for (const auto& tap : columns[(size_t) x])
                {
                    readPixel (in, tap.index, sy, source);

                    for (int c = 0; c < 4; ++c)
                        row[(size_t) x * 4 + (size_t) c] += tap.weight * source[c];
                }
        }

        // Vertical pass: each destination row sums the buffered rows its taps name, using the same
        // weights.
        for (int y = stripTop; y < stripEnd; ++y)
            for (int x = 0; x < out.width; ++x)
            {
                float sum[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

                for (const auto& tap : rows[(size_t) y])
                {
                    // The buffer row is offset from firstRow, because the buffer starts at the
                    // strip's first source row.
                    const float* cell = filtered.data() + (size_t) (tap.index - firstRow) * rowFloats + (size_t) x * 4;

                    for (int c = 0; c < 4; ++c)
                        sum[c] += tap.weight * cell[c];
                }

                storePixel (out, x, y, sum);
            }
    }
}

void bilinear (const juce::Image::BitmapData& in, juce::Image::BitmapData& out, int height, Span span)
{
    const auto columns = linearTaps (in.width, out.width, { 0, out.width });
    const auto rows = linearTaps (in.height, height, span);
    float p00[4], p10[4], p01[4], p11[4], sum[4];

    // Both the row taps and out are indexed from the band's first row, so y needs no offset.
    for (int y = 0; y < out.height; ++y)
    {
        const auto& row = rows[(size_t) y];
        const float ty = row.fraction;

        for (int x = 0; x < out.width; ++x)
        {
            const auto& column = columns[(size_t) x];
            const float tx = column.fraction;
            // The four neighbours are read at the base and next indices of each axis.
            readPixel (in, column.index, row.index, p00);
            readPixel (in, column.next, row.index, p10);
            readPixel (in, column.index, row.next, p01);
            readPixel (in, column.next, row.next, p11);

            for (int c = 0; c < 4; ++c)
                sum[c] = (1.0f - tx) * (1.0f - ty) * p00[c] + tx * (1.0f - ty) * p10[c]
                         + (1.0f - tx) * ty * p01[c] + tx * ty * p11[c];

            storePixel (out, x, y, sum);
        }
    }
}
} // namespace

juce::Image resampleImage (const juce::Image& image, int width, int height)
{
    // A full resample is the band covering every row.
    return resampleImageRows (image, width, height, 0, height);
}

juce::Image resampleImageRows (const juce::Image& image, int width, int height, int firstRow, int numRows)
{
    // The band check is written as a subtraction so firstRow + numRows cannot overflow. Example:
    // height 100, firstRow 90, numRows 11 is rejected because 11 > 10.
    if (! image.isValid() || width < 1 || height < 1 || firstRow < 0 || numRows < 1 || numRows > height - firstRow)
        return {};

    // Conversion makes every pixel a PixelARGB, which readPixel's reinterpret_cast requires.
    const auto source = image.convertedToFormat (juce::Image::ARGB);

    if (width == source.getWidth() && height == source.getHeight())
        return source.getClippedImage ({ 0, firstRow, width, numRows }).createCopy();

    // Created cleared, so any row that no strip writes stays transparent.
    juce::Image result (juce::Image::ARGB, width, numRows, true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    // Example: 200×100 to 100×100 uses area averaging. 200×100 to 100×150 grows in height, so
    // bilinear is used on both axes.
    if (width <= source.getWidth() && height <= source.getHeight())
        areaAverage (in, out, height, { firstRow, numRows });
    else
        bilinear (in, out, height, { firstRow, numRows });

    return result;
}

} // namespace tarvui
