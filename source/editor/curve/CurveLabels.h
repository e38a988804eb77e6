// The curve view's texts: grid and phase-scale labels, handle readouts.
#pragma once

#include <juce_core/juce_core.h>

namespace tarvui
{

// The frequency grid's labels: "20" .. "500", then "1k" .. "20k".
juce::String gridFrequencyLabel (double frequency);

// The level grid's labels: "+12", "0", "-4".
juce::String gridLevelLabel (double levelDb);

// The phase scale's labels: "+45°", "0°", "-90°".
juce::String phaseScaleLabel (int degrees);

// A handle's frequency: "38 Hz", "1.1 kHz", "10 kHz", "13.6 kHz".
juce::String handleFrequencyText (double frequency);

// A handle's readout: "+4.5 dB @ 80 Hz", "-6.0 dB @ 175 Hz".
juce::String handleReadoutText (double gainDb, double frequency);

} // namespace tarvui
