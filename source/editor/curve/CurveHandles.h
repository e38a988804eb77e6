#pragma once

#include "circuit/EqSettings.h"
#include "processor/ParameterTable.h"
#include "processor/SteppedFrequencies.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tarvui
{

// One draggable section of the response curve: its level and frequency
// parameters and the frequencies of the frequency switch's six positions.
struct CurveHandleSpec
{
    const char* label;
    const char* levelId;
    const char* frequencyId;
    tarvshell::SteppedFrequencies frequencies;
    bool bipolar; // a level of 0.5 is neutral; below it the section cuts
    bool cut;     // raising the level lowers the curve
};

inline constexpr int numCurveHandles = 4;

inline constexpr std::array<CurveHandleSpec, numCurveHandles> curveHandleSpecs { {
    { "BOOST", tarvshell::parameterIds::lowBoost, tarvshell::parameterIds::lowFreq, tarvshell::lowBoostFrequenciesHz, false, false },
    { "ATTEN", tarvshell::parameterIds::lowAtten, tarvshell::parameterIds::lowAttenFreq, tarvshell::lowAttenFrequenciesHz, false, true },
    { "MID", tarvshell::parameterIds::midLevel, tarvshell::parameterIds::midFreq, tarvshell::midFrequenciesHz, true, false },
    { "HIGH", tarvshell::parameterIds::highLevel, tarvshell::parameterIds::highFreq, tarvshell::highFrequenciesHz, true, false },
} };

// The curve ranges (half the plot's height) in dB, in button order.
inline constexpr std::array<int, 3> curveRangeChoices { 6, 12, 18 };

// How far one section alone lifts (its highest peak, never below 0) or lowers
// (its deepest dip, never above 0) the network, at the given level 0..1 and
// switch position, the other sections held at their neutral levels. A failed
// solve reads as 0 dB. Message thread: allocates.
double sectionPeakGainDb (const tarvcircuit::EqSettings& eq, int section, double level, int step);

// The switch position whose frequency is nearest on a logarithmic scale; an
// exact tie keeps the lower position.
int nearestSwitchPosition (const CurveHandleSpec& spec, double frequency) noexcept;

// A dragged section's new level 0..1 after the pointer moved deltaY pixels
// downwards over a plot plotHeight high; fine movement takes ten plot heights
// for the whole range. Dragging down raises a cut section and lowers the others.
double draggedLevel (const CurveHandleSpec& spec, double startLevel, float deltaY, float plotHeight, bool fine) noexcept;

// The first handle less than 11 px from the point, or -1.
int findHandleAt (const std::array<juce::Point<float>, numCurveHandles>& positions, juce::Point<float> point) noexcept;

} // namespace tarvui
