// The calibration readouts record that the editor's refresh fills and the calibration
// panel draws.
#pragma once

#include "processor/AmplifierReadouts.h"

#include <array>

namespace tarvui
{

// The calibration readouts that the editor's refresh gathers every 50 ms and the
// calibration panel draws: the amplifier's operating point, and what the audio
// thread and the processor add to it.
struct PanelReadouts : tarvshell::AmplifierReadouts
{
    bool swingValid = false;
    std::array<float, 3> swingMin {};
    std::array<float, 3> swingMax {};
    double rfOhms = 0.0;
    double circuitLevelDbu = 0.0;
    bool economy = false;
    int tableRevision = 0;
};

// Fills the fields that come from an amplifier's DC solve (converged to ironCurrent).
void copyAmplifierReadouts (const tarvshell::AmplifierReadouts& amplifier, PanelReadouts& readouts) noexcept;

// Whether two records would draw the same: the flags and the revision exactly, every
// number within 1e-9.
bool sameReadouts (const PanelReadouts& a, const PanelReadouts& b) noexcept;

} // namespace tarvui
