/*
 * Checks what prepare derives from the host rate: oversampling factors, the three FIR designs, the
 * FIR and IIR latencies and the dry delay. It then drives the FIR chain by hand to show that an
 * impulse peaks exactly at the reported latency with a symmetric response. Further tests cover
 * clamping of the channel count, low-loss high-pass sections fitted to the circuit's own 20 Hz
 * loss, and latency in and out of economy. The last ones cover a full rebuild on preparation,
 * unity gain at 1 kHz on both paths, and meter peaks and operating extremes that clear when taken.
 */
#include "processor/EngineTestSupport.h"

#include "circuit/AmpCircuit.h"
#include "circuit/CalibrationSearch.h"
#include "circuit/TransformerStage.h"
#include "processor/engine/FirResampler.h"

#include <gtest/gtest.h>

#include <complex>

using namespace enginetest;

namespace
{
    // Expected results of prepare for one host rate.
    struct RateCase
    {
        double rate;
        // Host samples become networkFactor network samples; the half-band halves these to circuit
        // samples when the factor is 2 or more. For example, 48 kHz × 8 = 384 kHz network and 192
        // kHz circuit.
        int networkFactor, circuitFactor;
        // A one-tap design appears where no resampling is needed, as at 384 kHz.
        size_t upTaps, halfTaps, downTaps;
        // Latency of the full FIR path in host samples, which is also what getLatency reports on
        // that path.
        int firLatency;
        // Only mode 2 has half-band octave stages whose coefficient counts are checked.
        int iirMode;
        size_t firstOctaveCoefficients, secondOctaveCoefficients;
        int iirLatency;
    };

    const RateCase rateCases[] = {
        { 44100.0, 8, 4, 561, 33, 281, 72, 2, 8, 4, 4 },
        { 48000.0, 8, 4, 561, 33, 281, 72, 2, 7, 4, 4 },
        { 88200.0, 4, 2, 281, 25, 141, 73, 1, 0, 0, 2 },
        { 96000.0, 4, 2, 161, 25, 81, 43, 1, 0, 0, 2 },
        { 192000.0, 2, 1, 25, 25, 1, 12, 0, 0, 0, 0 },
        { 384000.0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0 },
    };
}

TEST (TarvelEnginePreparation, FactorsDesignsAndLatenciesFollowTheHostRate)
{
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.rate);
        TarvelEngine engine;
        engine.prepare (c.rate, 2);

        EXPECT_EQ (engine.getNetworkFactor(), c.networkFactor);
        EXPECT_EQ (engine.getCircuitFactor(), c.circuitFactor);
        EXPECT_EQ (engine.getUpDesign().taps.size(), c.upTaps);
        EXPECT_EQ (engine.getHalfDesign().taps.size(), c.halfTaps);
        EXPECT_EQ (engine.getDownDesign().taps.size(), c.downTaps);
        EXPECT_EQ (engine.getFirLatency(), c.firLatency);
        EXPECT_EQ (engine.getLatency(), c.firLatency);
        EXPECT_EQ (engine.getIirMode(), c.iirMode);
        EXPECT_EQ (engine.getIirLatency(), c.iirLatency);
        // The dry delay is one longer than the longer path. At 48 kHz that is max (72, 4) + 1 =
        // 73.
        EXPECT_EQ (engine.getDryDelayLength(), std::max (c.firLatency, c.iirLatency) + 1);

        if (c.firstOctaveCoefficients > 0)
        {
            EXPECT_EQ (engine.getHalfBandUp1().getCoefficients().size(), c.firstOctaveCoefficients);
            EXPECT_EQ (engine.getHalfBandUp2().getCoefficients().size(), c.secondOctaveCoefficients);
        }
    }
}

TEST (TarvelEnginePreparation, AnImpulseThroughTheFirChainArrivesExactlyAfterTheLatency)
{
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.rate);
        TarvelEngine engine;
        engine.prepare (c.rate, 1);

        // Fresh resamplers built from the engine's designs let the chain run sample by sample
        // outside the engine.
        FirResampler up, half, down;
        up.prepare (engine.getUpDesign());
        half.prepare (engine.getHalfDesign());
        down.prepare (engine.getDownDesign());

        const int L = engine.getNetworkFactor(), M = engine.getCircuitFactor();
        std::vector<double> out;

        for (int n = 0; n < 200; ++n)
        {
            // Sized for the largest factors in the table, 8 network and 4 circuit samples per host
            // sample.
            double network[8], circuit[4];
            up.upsample (n == 0 ? 1.0 : 0.0, network);

            for (int q = 0; q < M; ++q)
                circuit[q] = L >= 2 ? half.downsample (network + 2 * q) : network[0];

            // The M circuit samples fold back into one host sample.
            out.push_back (down.downsample (circuit));
        }

        const auto peak = std::max_element (out.begin(), out.end(),
                                            [] (double a, double b) { return std::abs (a) < std::abs (b); });
        // The peak's index must equal the reported latency, for example 72 at 48 kHz.
        EXPECT_EQ (peak - out.begin(), engine.getLatency());
        EXPECT_GT (*peak, 0.8);

        // Linear phase: the response is symmetric about its peak.
        const int centre = (int) (peak - out.begin());
        // Every sample before the peak is compared with its mirror; with a latency of at most 73,
        // centre + d stays below 200.
        for (int d = 1; d <= centre; ++d)
            EXPECT_NEAR (out[(size_t) (centre - d)], out[(size_t) (centre + d)], 1e-9) << d;
    }
}

TEST (TarvelEnginePreparation, ChannelCountIsClampedToOneOrTwo)
{
    TarvelEngine engine;
    // Zero channels becomes one, and five becomes two.
    engine.prepare (48000.0, 0);
    EXPECT_EQ (engine.getChannelCount(), 1);
    engine.prepare (48000.0, 5);
    EXPECT_EQ (engine.getChannelCount(), 2);
}

namespace
{
    // Where a first-order bilinear high-pass section's gain is 1 / sqrt 2.
    double cutoffOf (const HighPassSection& s, double rate)
    {
        // Inverts a1 = (t − 1)/(t + 1) with t = tan (π f / rate), since (1 + a1)/(1 − a1) = t.
        return rate / pi * std::atan ((1.0 + s.a1) / (1.0 - s.a1));
    }

    double sectionGainDb (const HighPassSection& s, double frequency, double rate)
    {
        // z⁻¹ on the unit circle at the given frequency.
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
        return 20.0 * std::log10 (std::abs ((s.b0 + s.b1 * z1) / (1.0 + s.a1 * z1)));
    }

    double lossAt20HzDb (std::complex<double> at20, std::complex<double> at1k)
    {
        // The circuit's loss at 20 Hz relative to 1 kHz, in dB, with negative meaning loss.
        return 20.0 * std::log10 (std::abs (at20) / std::abs (at1k));
    }
}

TEST (TarvelEnginePreparation, LossSectionsTakeTheCircuitsLowFrequencyLoss)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        TarvelEngine engine;
        engine.prepare (rate, 2);
        // The engine's own table feeds the standalone solve, so the amplifier here matches the one
        // the engine fitted.
        const ComponentTable& table = engine.getTable();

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

            // Index v holds the amplifier's section for the variant and 2 + v the transformer's.
            const HighPassSection& ampLoss = engine.getLossHighPass (v);
            const HighPassSection& ironLoss = engine.getLossHighPass (2 + v);
            EXPECT_NEAR (cutoffOf (ampLoss, rate), 7.6, 0.1);
            EXPECT_NEAR (cutoffOf (ironLoss, rate), 2.06, 0.05);
            // Each section must give the circuit's 20 Hz loss to within 0.005 dB.
            EXPECT_NEAR (sectionGainDb (ampLoss, 20.0, rate),
                         lossAt20HzDb (amp.frequencyResponse (20.0), amp.frequencyResponse (1000.0)), 0.005);
            EXPECT_NEAR (sectionGainDb (ironLoss, 20.0, rate),
                         lossAt20HzDb (transformerResponse (20.0, table), transformerResponse (1000.0, table)), 0.005);
            // Both sections are flat at 1 kHz to within 0.001 dB, so they add low-frequency loss
            // only.
            for (const HighPassSection* s : { &ampLoss, &ironLoss })
                EXPECT_NEAR (sectionGainDb (*s, 1000.0, rate), 0.0, 1e-3);
        }
    }
}

TEST (TarvelEnginePreparation, EngineThatStartsInEconomyReportsTheEconomyLatency)
{
    EngineSettings s = neutralSettings();
    s.economy = true;

    auto engine = preparedEngine (48000.0, 2, s);
    EXPECT_TRUE (engine->isEconomyActive());
    // 4 samples is the IIR latency at 48 kHz in the rate table.
    EXPECT_EQ (engine->getLatency(), 4);

    // A reset after a fault with economy now off restarts directly on the full path.
    s.economy = false;
    engine->reset();
    engine->setSettings (s);
    EXPECT_FALSE (engine->isEconomyActive());
    // 72 is the 48 kHz FIR latency from the rate table.
    EXPECT_EQ (engine->getLatency(), 72);
}

TEST (TarvelEngineSettings, CompleteRebuildAppliesEverythingAtOnce)
{
    EngineSettings s = neutralSettings();
    s.eq.lowBoost = 0.7;
    s.eq.midFreq = 4;
    s.hostBypass = true;

    // A prepared engine starts at its targets: smoothed and applied EQ equal the settings, host
    // bypass gives a mix of 1, and no fade is running.
    auto engine = preparedEngine (48000.0, 2, s);

    EXPECT_EQ (engine->getSmoothedEq().lowBoost, 0.7);
    EXPECT_EQ (engine->getAppliedEq().lowBoost, 0.7);
    EXPECT_EQ (engine->getAppliedEq().midFreq, 4);
    EXPECT_EQ (engine->getBypassMix(), 1.0);
    EXPECT_FALSE (engine->isNetworkFading());
    EXPECT_FALSE (engine->isCircuitFading());
}

//==============================================================================
TEST (TarvelEngineLevels, NeutralSettingsGiveUnityGainAtOneKilohertzOnBothPaths)
{
    struct Case { double rate; bool economy; };
    const Case cases[] = { { 48000.0, false }, { 48000.0, true }, { 96000.0, false }, { 96000.0, true },
                           { 44100.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << (c.economy ? " economy" : " full"));
        EngineSettings s = neutralSettings();
        s.economy = c.economy;
        auto engine = preparedEngine (c.rate, 1, s);

        // -18 dBFS is 10^(-0.9), about 0.126.
        const double amplitude = std::pow (10.0, -18.0 / 20.0);
        const int length = (int) (0.3 * c.rate);
        std::vector<std::vector<float>> x { sine (1000.0, c.rate, length, amplitude) };
        run (*engine, x, 0, length, 512);

        // Only the last 100 ms is measured, so the start and the latency stay outside the window.
        // The output is read back from x, where run leaves it.
        const int window = (int) (c.rate / 10.0);
        EXPECT_NEAR (toneGainDb (x[0], length - window, window, 1000.0, c.rate, amplitude), 0.0, 0.2);
    }
}

TEST (TarvelEngineMeters, PeaksAreTakenAndCleared)
{
    auto engine = preparedEngine (48000.0, 2, neutralSettings());

    const double amplitude = std::pow (10.0, -18.0 / 20.0);
    std::vector<std::vector<float>> x { sine (1000.0, 48000.0, 4800, amplitude), sine (1000.0, 48000.0, 4800, 0.5 * amplitude) };
    run (*engine, x, 0, 4800, 480);

    // At an 18 dBu reference, -18 dBFS is 0 dBu: 1.095 V peak in the circuit.
    EXPECT_NEAR (engine->takeInputPeak (0), 1.0955, 0.01);
    EXPECT_NEAR (engine->takeInputPeak (1), 0.5477, 0.005);
    EXPECT_NEAR (engine->takeCircuitPeak (0), 1.0955, 0.03);
    // At unity gain the output peak in full scale equals the input amplitude.
    EXPECT_NEAR (engine->takeOutputPeak (0), amplitude, 0.003);
    // Each take clears its peak, so a second read gives 0.
    EXPECT_EQ (engine->takeInputPeak (0), 0.0f);
    EXPECT_EQ (engine->takeOutputPeak (0), 0.0f);
    EXPECT_EQ (engine->takeCircuitPeak (0), 0.0f);
    // Channels outside 0 and 1 read as 0 rather than failing.
    EXPECT_EQ (engine->takeInputPeak (2), 0.0f);
    EXPECT_EQ (engine->takeOutputPeak (-1), 0.0f);
    // Channel 1's output peak was not taken yet, so it is still held.
    EXPECT_GT (engine->takeOutputPeak (1), 0.0f);

    float minima[3], maxima[3];
    ASSERT_TRUE (engine->takeOperatingExtremes (minima, maxima));
    // Q2's drain sits near 12.4 V and swings around it; the emitter follows below it.
    EXPECT_LT (minima[1], 12.4f);
    EXPECT_GT (maxima[1], 12.4f);
    EXPECT_LT (maxima[2], maxima[1]);

    // With nothing gathered since the last take, it returns false and writes the empty extremes,
    // 1e9 and -1e9.
    EXPECT_FALSE (engine->takeOperatingExtremes (minima, maxima));
    EXPECT_EQ (minima[0], 1.0e9f);
    EXPECT_EQ (maxima[0], -1.0e9f);
}

TEST (TarvelEngineMeters, EconomyPathAndSwitchedOffAmplifierLeaveOperatingExtremesAlone)
{
    for (bool economy : { true, false })
    {
        EngineSettings s = neutralSettings();
        s.economy = economy;
        s.ampModelOn = economy;
        auto engine = preparedEngine (48000.0, 1, s);

        std::vector<std::vector<float>> x { sine (1000.0, 48000.0, 2000, 0.1) };
        run (*engine, x, 0, 2000, 256);

        float minima[3], maxima[3];
        EXPECT_FALSE (engine->takeOperatingExtremes (minima, maxima));
        EXPECT_GT (engine->takeCircuitPeak (0), 0.0f);
    }
}
