/*
 * Maps frequency and level onto plot pixels and back, and builds the fixed log-spaced frequency
 * grids used for drawing the curve and searching for peaks.
 */
#include "editor/curve/CurvePlot.h"

#include <cmath>

namespace tarvui
{

juce::Point<float> CurvePlot::toScreen (double frequency, double levelDb) const noexcept
{
    // Fractions in double precision, pixels in single precision, so that the
    // plot's corners land on whole pixels.
    const auto xFraction = std::log10 (frequency / 20.0) / 3.0;
    // The top edge is +rangeDb. For example, with rangeDb 12, +6 dB sits a quarter of the way
    // down, and 1 kHz sits log10(50)/3, about 0.566 of the width.
    const auto yFraction = (rangeDb - juce::jlimit (-rangeDb, rangeDb, levelDb)) / (2.0 * rangeDb);

    return { left + plotWidth() * (float) xFraction, top + plotHeight() * (float) yFraction };
}

std::optional<double> CurvePlot::frequencyAt (float x) const noexcept
{
    const auto w = plotWidth();

    if (! (w > 0.0f))
        return std::nullopt;

    // This is the inverse of the x mapping in toScreen: 20 Hz times 1000 to the power of the
    // clamped fraction.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - left) / w);
    return 20.0 * std::pow (1000.0, (double) t);
}

std::vector<double> logSpacedFrequencies (int count)
{
    std::vector<double> frequencies ((size_t) juce::jmax (0, count));

    for (int i = 0; i < count; ++i)
        frequencies[(size_t) i] = 20.0 * std::pow (1000.0, (double) i / (double) (count - 1));

    return frequencies;
}

const std::vector<double>& curveFrequencies()
{
    // The vector is built once on the first call, and C++ makes that static initialisation
    // thread-safe.
    static const auto frequencies = logSpacedFrequencies (240);
    return frequencies;
}

const std::vector<double>& peakSearchFrequencies()
{
    static const auto frequencies = logSpacedFrequencies (73);
    return frequencies;
}

} // namespace tarvui
