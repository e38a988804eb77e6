// The key of the settings the amplifier's operating point depends on, for the editor's
// readout refresh.
#pragma once

#include "circuit/CircuitSettings.h"

#include <cstdint>

namespace tarvui
{

// What the amplifier's operating point depends on: the two grades, rv1 and its
// feedback part, rv2, the bias offset, the calibration resistance to the ohm, the
// iron switch and the iron resistance. The editor solves a fresh amplifier only when
// it changes. Values compare by their bits, so the smallest move counts.
struct AmplifierKey
{
    std::int32_t q1Type = 0, q2Type = 0;
    std::uint64_t rv1Bits = 0, feedbackPartBits = 0, rv2Bits = 0, biasOffsetBits = 0;
    int calibrationOhms = 0;
    bool ferOn = false;
    std::uint64_t ironRBits = 0;

    bool operator== (const AmplifierKey& other) const noexcept;
    bool operator!= (const AmplifierKey& other) const noexcept { return ! (*this == other); }
};

AmplifierKey amplifierKey (const tarvcircuit::CircuitSettings& settings) noexcept;

} // namespace tarvui
