// The calibration panel's circuit level in dBu, with its fall rate.
#pragma once

namespace tarvui
{

// The circuit level shown on the calibration panel, in dBu: it follows a rise at
// once and falls by at most 1.2 dB per 50 ms tick (24 dB per second). A peak of
// 1 nV or less reads as −200 dBu.
double fallingCircuitLevel (double previousDbu, double peakVolts) noexcept;

// A level rounded to a multiple of 0.1 dB, halves away from zero.
double roundedToTenth (double levelDbu) noexcept;

} // namespace tarvui
