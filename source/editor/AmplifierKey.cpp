/*
 * Builds the editor's amplifier key from the circuit settings and compares two keys field by
 * field. The doubles enter the key as raw bit patterns, so two keys are equal only when the bits
 * are identical, not merely when the values are numerically equal.
 */
#include "editor/AmplifierKey.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace tarvui
{

namespace
{
std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    // memcpy copies the representation without the aliasing trouble of a pointer cast; +0.0 and
    // -0.0 therefore give different keys.
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

bool AmplifierKey::operator== (const AmplifierKey& other) const noexcept
{
    return q1Type == other.q1Type && q2Type == other.q2Type && rv1Bits == other.rv1Bits
           && feedbackPartBits == other.feedbackPartBits && rv2Bits == other.rv2Bits
           && biasOffsetBits == other.biasOffsetBits && calibrationOhms == other.calibrationOhms
           && ferOn == other.ferOn && ironRBits == other.ironRBits;
}

AmplifierKey amplifierKey (const tarvcircuit::CircuitSettings& settings) noexcept
{
    AmplifierKey key;
    key.q1Type = settings.q1Type;
    key.q2Type = settings.q2Type;
    key.rv1Bits = bitsOf (settings.rv1);
    key.feedbackPartBits = bitsOf (settings.feedbackPart);
    key.rv2Bits = bitsOf (settings.rv2);
    key.biasOffsetBits = bitsOf (settings.biasOffset);
    // Rounded to the nearest ohm, so 1000.2 and 1000.4 give the same key.
    key.calibrationOhms = juce::roundToInt (settings.calibrationR);
    key.ferOn = settings.ferOn;
    key.ironRBits = bitsOf (settings.ironR);
    return key;
}

} // namespace tarvui
