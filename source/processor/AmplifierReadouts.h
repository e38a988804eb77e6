// The amplifier's DC readouts for the calibration panel, and the AUTO CAL. bias trim.
#pragma once

#include "circuit/CircuitSettings.h"

#include <array>
#include <optional>

namespace tarvcircuit
{
struct ComponentTable;
}

namespace tarvshell
{

// What the calibration panel shows of the amplifier's DC operating point. The
// three test points are Q1's drain, Q2's drain and the amplifier's output, in
// the order in which the engine keeps their extremes.
struct AmplifierReadouts
{
    bool converged = false;
    std::array<double, 3> testPointVolts {};
    std::array<double, 3> testPointLow {};  // lowest allowed voltage at each test point
    std::array<double, 3> testPointHigh {}; // highest allowed voltage at each test point
    double clipLevelDbu = 0.0;
    double ironCurrent = 0.0; // ampere
};

// Solves a fresh amplifier for these settings on the built-in component table and
// reads its operating point. A model that does not converge still gives readouts
// (converged false); a singular one gives none. Reads nothing that the audio
// thread writes, so any thread may ask.
std::optional<AmplifierReadouts> solveAmplifierReadouts (const tarvcircuit::CircuitSettings& settings);

// The Q2 drain voltage that AUTO CAL. aims at.
constexpr double autoCalibrationTargetVolts = 12.5;

// The rv2 in ohms that puts Q2's drain at the AUTO CAL. target for these settings
// and component table, or a negative value when no bias setting reaches it.
double autoCalibratedRv2 (const tarvcircuit::CircuitSettings& settings, const tarvcircuit::ComponentTable& table) noexcept;

} // namespace tarvshell
