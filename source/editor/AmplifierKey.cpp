#include "editor/AmplifierKey.h"

namespace tarvui
{

namespace
{
// Every digit of the value: the framework's default six significant digits would
// let a small move of a large resistance (the iron dose, rv1) go unnoticed.
juce::String exact (double value)
{
    return juce::String (value, 17, true);
}
} // namespace

juce::String amplifierKey (const CircuitSettings& settings)
{
    return juce::String (settings.q1Type) + juce::String (settings.q2Type)
           + " " + exact (settings.rv1)
           + " " + exact (settings.feedbackPart)
           + " " + exact (settings.rv2)
           + " " + exact (settings.biasOffset)
           + " " + juce::String (juce::roundToInt (settings.calibrationR))
           + " " + juce::String (settings.ferOn ? 1 : 0)
           + " " + exact (settings.ironR);
}

} // namespace tarvui
