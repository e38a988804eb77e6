#pragma once

#include "circuit/CircuitSettings.h"
#include "circuit/ComponentTable.h"

namespace tarvcircuit
{

// The calibration resistance that gives the whole chain (equaliser network
// with its input transformer, amplifier, iron stage) unity gain at 1 kHz with
// the equaliser neutral and the bias offset at 0, found by bisection on a
// logarithmic scale between the table's calibration search limits.
//
// Writes the record's bias offset (0) and leaves its calibration resistance at
// the last value tried. Returns -1.0 when a solve met a singular matrix: the
// caller keeps the resistance it had. Allocates nothing and throws nothing,
// so the engine may run it on the audio thread.
double solveCalibrationResistance (int variant, bool xfOn, CircuitSettings& circuit, const ComponentTable& table) noexcept;

} // namespace tarvcircuit
