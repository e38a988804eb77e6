/*
 * Builds the calibration panel's readouts from a heap-allocated amplifier's DC operating point,
 * and wraps the AUTO CAL. trim so that the caller's settings are left as they were.
 */
#include "processor/AmplifierReadouts.h"

#include "circuit/AmpCircuit.h"
#include "circuit/ComponentTable.h"

#include <memory>

namespace tarvshell
{

std::optional<AmplifierReadouts> solveAmplifierReadouts (const tarvcircuit::CircuitSettings& settings)
{
    // The model is large: it lives on the heap, not on the caller's stack.
    const auto amplifier = std::make_unique<tarvcircuit::AmpCircuit>();

    // When the solve reports failure, no readouts come back at all.
    if (! amplifier->solveOperatingPoint (settings, *tarvcircuit::defaultComponentTable()))
        return std::nullopt;

    AmplifierReadouts readouts;
    readouts.converged = amplifier->converged;
    readouts.testPointVolts = { amplifier->q1DrainVoltage, amplifier->q2DrainVoltage, amplifier->outputVoltage };
    // Low limits are the knee voltages of both drains and the output minus its downward headroom.
    readouts.testPointLow = { amplifier->q1KneeVoltage, amplifier->q2KneeVoltage,
                              amplifier->outputVoltage - amplifier->headroomDown };
    readouts.testPointHigh = { amplifier->railVoltage, amplifier->railVoltage,
                               amplifier->outputVoltage + amplifier->headroomUp };
    readouts.clipLevelDbu = amplifier->clipLevelDbu;
    readouts.ironCurrent = amplifier->ironCurrent;
    return readouts;
}

double autoCalibratedRv2 (const tarvcircuit::CircuitSettings& settings, const tarvcircuit::ComponentTable& table) noexcept
{
    // A copy is passed, so the caller's settings stay as they were whatever calibrateRv2 does with
    // its argument.
    auto trial = settings;
    return tarvcircuit::calibrateRv2 (trial, autoCalibrationTargetVolts, table);
}

} // namespace tarvshell
