#pragma once

#include "circuit/CircuitSettings.h"

#include <juce_core/juce_core.h>

namespace tarvui
{

// A text that changes whenever a setting that the amplifier's operating point depends
// on changes: the two grades, rv1 and its feedback part, rv2, the bias offset, the
// calibration resistance to the ohm, the iron switch and the iron resistance. The
// editor solves a fresh amplifier only when it changes.
juce::String amplifierKey (const CircuitSettings& settings);

} // namespace tarvui
