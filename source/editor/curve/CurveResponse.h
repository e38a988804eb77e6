// The drawn curve: its key text, the response and phase computed for it.
#pragma once

#include "circuit/EqSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tarvui
{

// A text that changes whenever anything that shapes the drawn curve changes:
// switch positions, variant, input transformer, the two bypasses and the knobs.
juce::String curveKeyText (const tarvcircuit::EqSettings& eq, bool netBypassed, bool hostBypassed);

// The curve view's response: magnitude and unwrapped phase at each curve
// frequency, and the ghost of the engaged network while anything is bypassed.
// Curve, phase and ghost are those of the network followed by the amplifier's
// and the iron stage's loss below the band (lowFrequencyLossCutoffs for the
// variant), which stays in while only the network is bypassed.
struct CurveResponse
{
    std::vector<double> curveDb;
    std::vector<double> phaseDegrees;
    std::vector<double> ghostDb;
    bool ghostShown = false;
};

// Recomputes response for the settings. While the host bypasses the plug-in the
// curve is flat at 0 dB with no phase; the ghost is only recomputed while shown
// and otherwise keeps its last contents. Returns false, leaving response as it
// was, when a solve of the network fails. Message thread: allocates.
bool computeCurveResponse (const tarvcircuit::EqSettings& eq, bool netBypassed, bool hostBypassed,
                           const std::vector<double>& frequencies, CurveResponse& response);

// Turns principal phases (degrees, -180..180) into a continuous curve: each
// step of more than half a turn from the previous point is taken the short way.
std::vector<double> unwrapPhaseDegrees (const std::vector<double>& principal);

} // namespace tarvui
