/*
 * Formats the curve view's labels and readouts from plain numbers. Frequencies of 1000 Hz and
 * above switch to kilohertz.
 */
#include "editor/curve/CurveLabels.h"

#include <cmath>

namespace tarvui
{

namespace
{

// Whole numbers without a decimal part, others in the framework's default form.
juce::String plainNumber (double value)
{
    // The magnitude bound keeps the int64 cast in range. For example, 2.0 reads "2", while 1.5
    // falls through to the default form.
    if (value == std::floor (value) && std::abs (value) < 1.0e9)
        return juce::String ((juce::int64) value);

    return juce::String (value);
}

juce::String signedInteger (int value)
{
    return (value > 0 ? "+" : "") + juce::String (value);
}

} // namespace

juce::String gridFrequencyLabel (double frequency)
{
    // The cast truncates, so 99.9 Hz reads "99".
    if (frequency < 1000.0)
        return juce::String ((int) frequency);

    return plainNumber (frequency / 1000.0) + "k";
}

juce::String gridLevelLabel (double levelDb)
{
    // Truncation goes toward zero: -4.7 reads "-4", and a positive value gets a plus.
    return (levelDb > 0.0 ? "+" : "") + juce::String ((int) levelDb);
}

juce::String phaseScaleLabel (int degrees)
{
    return signedInteger (degrees) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

juce::String handleFrequencyText (double frequency)
{
    if (frequency < 1000.0)
        return juce::String (juce::roundToInt (frequency)) + " Hz";

    // Only the decimal part loses its zeros: 10.0 reads 10, not 1.
    auto text = juce::String (frequency / 1000.0, 1);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text + " kHz";
}

juce::String handleReadoutText (double gainDb, double frequency)
{
    // Only values from 0.05 up get a plus; negative values carry their own minus, as in "-6.0 dB @
    // 175 Hz".
    return (gainDb >= 0.05 ? "+" : "") + juce::String (gainDb, 1) + " dB @ " + handleFrequencyText (frequency);
}

} // namespace tarvui
