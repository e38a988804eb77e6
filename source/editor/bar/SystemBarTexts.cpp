/*
 * Formats the top bar's setting-dependent texts and picks the stereo mode for a click offset along
 * the selector.
 */
#include "editor/bar/SystemBarTexts.h"

namespace tarvui
{

juce::String referenceMarkText (float referenceDbu)
{
    // The cast truncates toward zero, so 18.7 gives "+18 dBu".
    return "+" + juce::String ((int) referenceDbu) + " dBu";
}

juce::String latencyText (int samples)
{
    return juce::String (samples) + (samples == 1 ? " sample" : " samples");
}

juce::String economyKey (bool economyOn, int latencySamples)
{
    return juce::String (economyOn ? "ECO" : "FULL") + " " + juce::String (latencySamples);
}

int stereoModeAtOffset (float d) noexcept
{
    if (d < 62.0f)
        return 0;
    return d < 100.0f ? 1 : 2;
}

} // namespace tarvui
