/*
 * Implements the meter arithmetic: dB conversions that treat anything at or below 1e-9 as silence,
 * the per-tick fall and hold of MeterBallistics, linear bar placement, and the hold reading's text
 * and colour.
 */
#include "editor/bar/MeterLevels.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tarvui
{

namespace
{
constexpr double silence = 1e-9;
constexpr double dbuVolts = 0.7745967; // rms volts of 0 dBu
} // namespace

double peakVoltsToDbu (double volts) noexcept
{
    // Dividing by √2 turns a sine's peak into its rms, and dividing by 0.7745967 makes 0 dBu the
    // reference; for example, 1.0954 V peak is 0.7746 V rms, which is 0 dBu.
    return volts > silence ? 20.0 * std::log10 (volts / std::sqrt (2.0) / dbuVolts) : meterFloorDb;
}

double peakToDbfs (double peak) noexcept
{
    return peak > silence ? 20.0 * std::log10 (peak) : meterFloorDb;
}

float fullScaleVolts (float referenceDbu) noexcept
{
    // This is the inverse of peakVoltsToDbu for a sine: 0 dBu gives 1.0954 V peak, and +4 dBu
    // gives 1.585 × 1.0954 ≈ 1.736 V.
    return std::pow (10.0f, referenceDbu / 20.0f) * (std::sqrt (2.0f) * 0.7745967f);
}

bool MeterBallistics::advance (int k, double newDb, bool raisesHold) noexcept
{
    // A drop is capped at one fallPerTick per call, so from −10 dB a new reading of −30 shows
    // −10.8, while a rise to −5 shows −5 at once.
    const double shown = std::max (levelDb[k] - fallPerTick, newDb);
    // The comparison uses the hold from before this call, so a reading above the hold counts as a
    // change even when raisesHold is false.
    const bool changed = std::abs (shown - levelDb[k]) > changeThresholdDb || newDb > holdDb + changeThresholdDb;

    levelDb[k] = shown;
    if (raisesHold)
        holdDb = std::max (holdDb, newDb);

    return changed;
}

float meterPosition (double level, double low, double high, float x, float barWidth) noexcept
{
    return x + (float) ((std::clamp (level, low, high) - low) / (high - low)) * barWidth;
}

juce::String holdReadingText (double holdDb)
{
    if (holdDb < -120.0)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    return (holdDb >= 0.05 ? "+" : "") + juce::String (holdDb, 1);
}

juce::Colour holdReadingColour (double holdDb, double markDb)
{
    // Only the untouched floor (−200) is taupe; a hold between −199 and −120 reads "—" but gets a
    // level colour.
    if (holdDb <= -199.0)
        return palette::taupe;
    if (holdDb > markDb)
        return palette::bar::red;
    if (holdDb > markDb - 3.0)
        return palette::bar::orange;
    return palette::bar::green;
}

} // namespace tarvui
