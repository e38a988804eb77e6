// The top bar's setting-dependent texts (reference mark, latency, economy key) and the
// stereo selector's segments.
#pragma once

#include <juce_core/juce_core.h>

namespace tarvui
{

// The input meter's mark label: "+" and the reference level's whole dBu, such as
// "+18 dBu".
juce::String referenceMarkText (float referenceDbu);

// The engine's latency as the economy switch shows it: "1 sample", "0 samples".
juce::String latencyText (int samples);

// What the economy switch shows, as one text that changes whenever it must be
// redrawn: "ECO 12", "FULL 130".
juce::String economyKey (bool economyOn, int latencySamples);

// The stereo mode chosen by a click d pixels right of the selector's left edge:
// 0 over the first segment, 1 over the second, 2 further right.
int stereoModeAtOffset (float d) noexcept;

} // namespace tarvui
