/*
 * Checks that the low-frequency loss model matches the real stages, and that it behaves at its
 * edges. For each variant, the amplifier and iron cut-offs are compared with the 20 Hz-against-1
 * kHz loss of the calibrated amplifier and of the transformer response. The sections multiply, so
 * their losses in dB add. The phase lead is checked at a cut-off frequency. A ratio that is no
 * loss yields a cut-off of 0, which passes every frequency unchanged.
 */
#include "circuit/AmpCircuit.h"
#include "circuit/CalibrationSearch.h"
#include "circuit/LowFrequencyLoss.h"
#include "circuit/TransformerStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

using namespace tarvcircuit;

namespace
{
// Magnitude in decibels, so a ratio of two responses becomes a difference in dB.
double db (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

// Sets only the two cut-offs, so a 0 switches that section off.
LowFrequencyLoss only (double amplifierHz, double ironHz)
{
    LowFrequencyLoss loss;
    loss.amplifierHz = amplifierHz;
    loss.ironHz = ironHz;
    return loss;
}
} // namespace

// Each cut-off reproduces its stage's loss at 20 Hz against 1 kHz.
TEST (LowFrequencyLoss, CutoffsMatchTheStagesLossAtTwentyHertz)
{
    const ComponentTable& table = *defaultComponentTable();
    // The iron loss does not depend on the variant, so it is measured once outside the loop.
    const double ironLossDb = db (transformerResponse (20.0, table) / transformerResponse (1000.0, table));

    for (int variant : { 0, 1 })
    {
        SCOPED_TRACE (variant);
        const LowFrequencyLoss loss = lowFrequencyLossCutoffs (variant, table);
        EXPECT_NEAR (loss.amplifierHz, 7.6, 0.1);
        EXPECT_NEAR (loss.ironHz, 2.06, 0.05);

        CircuitSettings c;
        // Calibration is solved before the operating point, so the amplifier measured is the one
        // this variant calibrates.
        c.calibrationR = solveCalibrationResistance (variant, true, c, table);
        AmpCircuit amp;
        ASSERT_TRUE (amp.solveOperatingPoint (c, table));
        const double ampLossDb = db (amp.frequencyResponse (20.0) / amp.frequencyResponse (1000.0));

        EXPECT_NEAR (db (lowFrequencyLossResponse (only (loss.amplifierHz, 0.0), 20.0)), ampLossDb, 1e-9);
        EXPECT_NEAR (db (lowFrequencyLossResponse (only (0.0, loss.ironHz), 20.0)), ironLossDb, 1e-9);
        // The combined response is the product of the sections, so its dB is the sum of each
        // stage's loss.
        EXPECT_NEAR (db (lowFrequencyLossResponse (loss, 20.0)), ampLossDb + ironLossDb, 1e-9);

        // About 0.3 dB at 30 Hz, next to nothing in the band.
        EXPECT_NEAR (db (lowFrequencyLossResponse (loss, 30.0)), -0.29, 0.03);
        EXPECT_NEAR (db (lowFrequencyLossResponse (loss, 1000.0)), 0.0, 1e-3);
    }

    // The amplifier is calibrated per variant, and its cut-off follows.
    EXPECT_NE (lowFrequencyLossCutoffs (0, table).amplifierHz, lowFrequencyLossCutoffs (1, table).amplifierHz);
}

TEST (LowFrequencyLoss, SectionsLeadByTheirPhase)
{
    const LowFrequencyLoss loss = only (10.0, 2.0);
    // At 10 Hz the 10 Hz section is at its cut-off: a 45° lead and sqrt(0.5) gain. The 2 Hz
    // section adds atan(2/10) of lead and a gain of 10/hypot(10,2).
    const std::complex<double> h = lowFrequencyLossResponse (loss, 10.0);
    const double degrees = std::arg (h) * 180.0 / 3.14159265358979323846;
    EXPECT_NEAR (degrees, 45.0 + std::atan (0.2) * 180.0 / 3.14159265358979323846, 1e-9);
    EXPECT_NEAR (std::abs (h), std::sqrt (0.5) * 10.0 / std::hypot (10.0, 2.0), 1e-12);
}

TEST (LowFrequencyLoss, WhatIsNoLossGivesNoSection)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Ratios at or above 1, zero or below, NaN and infinity all give 0.
    for (double ratio : { 1.0, 1.5, 0.0, -0.5, nan, inf })
        EXPECT_EQ (lossCutoffHz (ratio), 0.0) << ratio;

    // 20/hypot(20,7.5) is about 0.936, the gain of a 7.5 Hz section at 20 Hz, so inverting it must
    // return 7.5.
    EXPECT_NEAR (lossCutoffHz (20.0 / std::hypot (20.0, 7.5)), 7.5, 1e-9);

    // A cut-off of 0 passes everything, down to 0 Hz.
    EXPECT_EQ (lowFrequencyLossResponse (only (0.0, 0.0), 0.0), std::complex<double> (1.0));
    EXPECT_EQ (lowFrequencyLossResponse (only (0.0, 0.0), 30.0), std::complex<double> (1.0));
}
