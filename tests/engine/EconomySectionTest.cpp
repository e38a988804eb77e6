/*
 * Tests how the economy section adapts to the host rate, its low-frequency loss filters and its
 * stereo path. Preparing at each rate sets an oversampling factor, latency and half-band sizes.
 * The loss sections are compared against the circuit model's own 20 Hz response. A two-channel run
 * through an EQ change must match two one-channel runs exactly.
 */
#include "engine/EconomySection.h"

#include "circuit/AmpCircuit.h"
#include "circuit/CalibrationSearch.h"
#include "circuit/TransformerStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tarvengine;

using namespace tarvcircuit;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Factor times rate reaches 176.4 or 192 kHz at the four lowest rates, for example 44100 * 4 =
// 176400. Latency is 4 with factor 4, 2 with factor 2 and 0 with factor 1.
struct RateCase
{
    double rate;
    int factor;
    size_t firstOctaveCoefficients, secondOctaveCoefficients;
    int latency;
};

const RateCase rateCases[] = {
    { 44100.0, 4, 8, 4, 4 },
    { 48000.0, 4, 7, 4, 4 },
    { 88200.0, 2, 0, 0, 2 },
    { 96000.0, 2, 0, 0, 2 },
    { 192000.0, 1, 0, 0, 0 },
    { 384000.0, 1, 0, 0, 0 },
};

// Where a first-order bilinear high-pass section's gain is 1 / sqrt 2.
double cutoffOf (const HighPassSection& s, double rate)
{
    // Inverts a1 = (t - 1) / (t + 1) with t = tan (pi fc / rate), so only the pole coefficient is
    // needed.
    return rate / pi * std::atan ((1.0 + s.a1) / (1.0 - s.a1));
}

double sectionGainDb (const HighPassSection& s, double frequency, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
    // Magnitude of (b0 + b1 z^-1) / (1 + a1 z^-1), evaluated on the unit circle at the given
    // frequency.
    return 20.0 * std::log10 (std::abs ((s.b0 + s.b1 * z1) / (1.0 + s.a1 * z1)));
}

double lossAt20HzDb (std::complex<double> at20, std::complex<double> at1k)
{
    // The level at 20 Hz relative to 1 kHz, so the reference reads as 0 dB.
    return 20.0 * std::log10 (std::abs (at20) / std::abs (at1k));
}
} // namespace

TEST (EconomySection, ResamplingAndLatencyFollowTheHostRate)
{
    const ComponentTable& table = *defaultComponentTable();

    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.rate);
        EconomySection economy;
        economy.prepare (c.rate, table);

        EXPECT_EQ (economy.getFactor(), c.factor);
        EXPECT_EQ (economy.getLatency(), c.latency);

        // Half-band sizes are only queried where the table expects stages, which is the factor 4
        // rates.
        if (c.firstOctaveCoefficients > 0)
        {
            EXPECT_EQ (economy.getHalfBand (0).getCoefficients().size(), c.firstOctaveCoefficients);
            EXPECT_EQ (economy.getHalfBand (1).getCoefficients().size(), c.secondOctaveCoefficients);
        }
    }
}

TEST (EconomySection, LossSectionsTakeTheCircuitsLowFrequencyLoss)
{
    const ComponentTable& table = *defaultComponentTable();

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        EconomySection economy;
        economy.prepare (rate, table);

        for (int v = 0; v < 2; ++v)
        {
            SCOPED_TRACE (v);
            // The amplifier at its record defaults, calibrated for the variant.
            CircuitSettings c;
            const double resistance = solveCalibrationResistance (v, true, c, table);
            ASSERT_GT (resistance, 0.0);
            c.calibrationR = resistance;
            AmpCircuit amp;
            ASSERT_TRUE (amp.solveOperatingPoint (c, table));

            const HighPassSection& ampLoss = economy.getLossSection (v);
            // Indices 0 and 1 hold each variant's amplifier loss, and 2 and 3 the transformer's.
            // transformerResponse takes no variant, so both iron sections are checked against one
            // reference.
            const HighPassSection& ironLoss = economy.getLossSection (2 + v);
            EXPECT_NEAR (cutoffOf (ampLoss, rate), 7.6, 0.1);
            EXPECT_NEAR (cutoffOf (ironLoss, rate), 2.06, 0.05);
            EXPECT_NEAR (sectionGainDb (ampLoss, 20.0, rate),
                         lossAt20HzDb (amp.frequencyResponse (20.0), amp.frequencyResponse (1000.0)), 0.005);
            EXPECT_NEAR (sectionGainDb (ironLoss, 20.0, rate),
                         lossAt20HzDb (transformerResponse (20.0, table), transformerResponse (1000.0, table)), 0.005);
            for (const HighPassSection* s : { &ampLoss, &ironLoss })
                EXPECT_NEAR (sectionGainDb (*s, 1000.0, rate), 0.0, 1e-3);
        }
    }
}

TEST (EconomySection, StereoStepsBothChannelsAsTheOneChannelFormDoes)
{
    // Through a switch cross-fade and with the loss sections on: the pair kernels
    // give each channel the one-channel result bit for bit.
    const ComponentTable& table = *defaultComponentTable();

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        EconomySection mono[2], stereo;
        EqSettings eq;
        eq.lowBoost = 0.6;

        for (auto* e : { &mono[0], &mono[1], &stereo })
        {
            e->prepare (rate, table);
            e->rebuild (eq, false, table);
        }

        // Every call gets the same array of ones, so the channel layout is the only difference
        // between runs.
        const double extra[16] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };

        for (int piece = 0; piece < 300; ++piece)
        {
            if (piece == 10)
            {
                // All three instances get startCrossFade and then rebuild in the same order at the
                // same piece, so their fade states stay alike.
                EqSettings changed = eq;
                changed.lowFreq = 4;
                for (auto* e : { &mono[0], &mono[1], &stereo })
                {
                    e->startCrossFade();
                    e->rebuild (changed, false, table);
                }
            }

            double left[16], right[16], both[2][16];
            for (int i = 0; i < 16; ++i)
            {
                const int n = 16 * piece + i;
                both[0][i] = left[i] = std::sin (0.05 * n);
                both[1][i] = right[i] = 0.5 * std::cos (0.013 * n);
            }

            double* l[1] = { left };
            double* r[1] = { right };
            double* lr[2] = { both[0], both[1] };
            mono[0].process<1> (l, 16, extra, true, 1);
            mono[1].process<1> (r, 16, extra, true, 1);
            stereo.process<2> (lr, 16, extra, true, 1);

            for (auto* e : { &mono[0], &mono[1], &stereo })
                e->advance (16);

            for (int i = 0; i < 16; ++i)
            {
                ASSERT_EQ (both[0][i], left[i]) << piece << " " << i;
                ASSERT_EQ (both[1][i], right[i]) << piece << " " << i;
            }
        }

        // By the end, 290 pieces (4640 samples) after the change, the fade has finished.
        EXPECT_FALSE (stereo.isFading());
    }
}
