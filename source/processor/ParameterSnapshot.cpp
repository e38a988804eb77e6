/*
 * Fills a snapshot with the table's defaults and turns a snapshot into the settings the circuit
 * engine reads. The constructor expands into one setDefault per table row at compile time.
 * makeEqSettings and makeCircuitSettings map the 0..10 knobs to 0..1 and pass switch positions
 * through unchanged.
 */
#include "ParameterSnapshot.h"

#include "ParameterTable.h"

#include "circuit/ComponentTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvshell
{

namespace
{
template <size_t row>
void setDefault (ParameterSnapshot& s) noexcept
{
    constexpr auto& spec = parameterTable[row];
    // The if constexpr branches are resolved per row, so only the store for the set field pointer
    // is compiled.
    if constexpr (spec.field.plain != nullptr)
        s.*spec.field.plain = spec.defaultValue;
    else if constexpr (spec.field.onOff != nullptr)
        s.*spec.field.onOff = spec.defaultValue > 0.5f;
    else
        s.*spec.field.position = (std::int32_t) spec.defaultValue;
}

template <size_t... rows>
void setDefaults (ParameterSnapshot& s, std::index_sequence<rows...>) noexcept
{
    (setDefault<rows> (s), ...);
}
} // namespace

ParameterSnapshot::ParameterSnapshot() noexcept
{
    setDefaults (*this, std::make_index_sequence<numParameters>());
}

double referenceLevelAt (std::int32_t position) noexcept
{
    // The clamp lets any position read a level: -3 gives 10 dBu and 9 gives 24.
    return (double) referenceLevelsDbu[(std::size_t) std::clamp (position, 0, (int) referenceLevelsDbu.size() - 1)];
}

tarvcircuit::EqSettings makeEqSettings (const ParameterSnapshot& s) noexcept
{
    tarvcircuit::EqSettings eq;
    eq.lowBoost = (double) s.lowBoost / 10.0;
    eq.lowAtten = (double) s.lowAtten / 10.0;
    eq.midLevel = (double) s.midLevel / 10.0;
    eq.midWidth = (double) s.midWidth / 10.0;
    eq.highLevel = (double) s.highLevel / 10.0;
    eq.lowFreq = s.lowFreq;
    eq.midFreq = s.midFreq;
    eq.highFreq = s.highFreq;
    eq.lowAttenFreq = s.lowAttenFreq;
    eq.variant = 1;
    eq.xfOn = s.xfOn;
    return eq;
}

tarvcircuit::CircuitSettings makeCircuitSettings (const ParameterSnapshot& s, double calibrationR) noexcept
{
    tarvcircuit::CircuitSettings c;
    c.q1Type = s.q1Type;
    c.q2Type = s.q2Type;
    c.rv1 = (double) s.rv1;
    // fbDose 10 gives 0 and fbDose 5 gives 225; the part stays below rv1, so rv1 300 caps fbDose
    // 0's 450 at 299.
    c.feedbackPart = std::min (c.rv1 - 1.0, (1.0 - (double) s.fbDose / 10.0) * 450.0);
    c.rv2 = (double) s.rv2;
    // The 0..10 knob becomes an offset of 0..1000.
    c.biasOffset = (double) s.character * 100.0;
    c.calibrationR = calibrationR;
    c.ferOn = s.ferOn;
    c.ironR = tarvcircuit::ironPotResistance ((double) s.ferDose, *tarvcircuit::defaultComponentTable());
    return c;
}

} // namespace tarvshell
