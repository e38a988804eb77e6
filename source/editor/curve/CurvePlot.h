#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace tarvui
{

// Where the curve view's plot lies in a view of a given size, and how frequency
// (20 Hz to 20 kHz, logarithmic) and level (plus and minus rangeDb) map onto it.
// The plot keeps 44 px free on the left and right for the level and phase labels,
// 34 px above for the header buttons and 18 px below for the frequency labels.
struct CurvePlot
{
    static constexpr float left = 44.0f;
    static constexpr float top = 34.0f;

    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    double rangeDb = 12.0;

    float plotWidth() const noexcept { return juce::jmax (0.0f, viewWidth - 88.0f); }
    float plotHeight() const noexcept { return juce::jmax (0.0f, viewHeight - 52.0f); }
    juce::Rectangle<float> area() const noexcept { return { left, top, plotWidth(), plotHeight() }; }

    // The level is clamped to the plot; the frequency is not.
    juce::Point<float> toScreen (double frequency, double levelDb) const noexcept;

    // The frequency under a horizontal position, the position clamped to the plot;
    // none when the plot has no width.
    std::optional<double> frequencyAt (float x) const noexcept;
};

// count frequencies from 20 Hz to 20 kHz in equal logarithmic steps (count >= 2).
std::vector<double> logSpacedFrequencies (int count);

// The 240 frequencies at which the response curve is drawn.
const std::vector<double>& curveFrequencies();

// The 73 frequencies over which a section's peak or dip is searched.
const std::vector<double>& peakSearchFrequencies();

} // namespace tarvui
