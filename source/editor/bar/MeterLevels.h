// The top bar's meter arithmetic: dB conversions, ballistics, bar positions and hold
// readings.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tarvui
{

// The level a meter shows for silence, and below which a hold reads as none.
inline constexpr double meterFloorDb = -200.0;

// A peak in volts as dBu; meterFloorDb at or below 1e-9 V.
double peakVoltsToDbu (double volts) noexcept;

// A digital peak (full scale 1) as dBFS; meterFloorDb at or below 1e-9.
double peakToDbfs (double peak) noexcept;

// The peak voltage of digital full scale at a reference level in dBu, in single
// precision as the meters use it.
float fullScaleVolts (float referenceDbu) noexcept;

// One meter's two bars, which fall by at most 0.8 dB per 33 ms tick (about
// 24 dB per second), and its peak hold, which only a click lowers.
struct MeterBallistics
{
    static constexpr double fallPerTick = 0.8;
    static constexpr double changeThresholdDb = 0.01;

    double levelDb[2] { meterFloorDb, meterFloorDb };
    double holdDb = meterFloorDb;

    // Takes bar k's new reading: the bar rises at once and falls slowly; the hold
    // rises with it unless raisesHold is false. Returns whether what the bar shows
    // changed: the level moved by more than 0.01 dB or the reading rose above the
    // hold.
    bool advance (int k, double newDb, bool raisesHold) noexcept;

    void resetHold() noexcept { holdDb = meterFloorDb; }
};

// The x position of a level on a bar that starts at x and is barWidth wide,
// spanning low to high; levels outside the span stop at its ends.
float meterPosition (double level, double low, double high, float x, float barWidth) noexcept;

// The hold reading: "—" when there is none (below −120), else the level with one
// decimal, signed "+" from +0.05 up.
juce::String holdReadingText (double holdDb);

// Red above the mark, orange within 3 dB under it, green lower down, taupe when
// nothing was held.
juce::Colour holdReadingColour (double holdDb, double markDb);

} // namespace tarvui
