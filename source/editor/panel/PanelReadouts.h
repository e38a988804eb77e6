#pragma once

#include "processor/AmplifierReadouts.h"

#include <array>

namespace tarvui
{

// The calibration readouts that the editor's refresh gathers every 50 ms and the
// calibration panel draws. The three test points are Q1's drain, Q2's drain and the
// amplifier's output, in the order in which the engine keeps their extremes.
struct PanelReadouts
{
    bool converged = false;
    std::array<double, 3> testPointVolts {};
    std::array<double, 3> testPointLow {};     // lowest allowed voltage at each test point
    std::array<double, 3> testPointHigh {};    // highest allowed voltage at each test point
    double clipLevelDbu = 0.0;
    double ironCurrent = 0.0;                  // ampere
    bool swingValid = false;
    std::array<float, 3> swingMin {};
    std::array<float, 3> swingMax {};
    double rfOhms = 0.0;
    double circuitLevelDbu = 0.0;
    bool economy = false;
    int tableRevision = 0;
};

// Fills the fields that come from an amplifier's DC solve (converged to ironCurrent).
void copyAmplifierReadouts (const AmplifierReadouts& amplifier, PanelReadouts& readouts) noexcept;

// Whether two records would draw the same: the flags and the revision exactly, every
// number within 1e-9.
bool sameReadouts (const PanelReadouts& a, const PanelReadouts& b) noexcept;

} // namespace tarvui
