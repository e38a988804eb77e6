#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace tarvengine;

using namespace engineTest;

TEST (TarvelEnginePreparation, LatencyIsThatOfThePathThatRuns)
{
    // The full path's resampler chain at 48 kHz delays by 72 samples, the economy
    // path's half-band resamplers by 4, at 96 kHz 43 and 2.
    for (double rate : { 48000.0, 96000.0 })
    {
        TarvelEngine engine;
        engine.prepare (rate, 2);
        EXPECT_EQ (engine.getLatency(), rate < 50000.0 ? 72 : 43);
    }
}

TEST (TarvelEnginePreparation, ChannelCountIsClampedToOneOrTwo)
{
    // Prepared for none, the engine runs one channel and leaves a second one as it
    // came; prepared for five, it runs the first two.
    for (int prepared : { 0, 5 })
    {
        SCOPED_TRACE (prepared);
        auto engine = preparedEngine (48000.0, prepared, neutralSettings());
        const auto input = sine (1000.0, 48000.0, 2400, 0.1);
        std::vector<std::vector<float>> x { input, input };
        run (*engine, x, 0, 2400, 256);

        EXPECT_NEAR (toneGainDb (x[0], 1200, 1200, 1000.0, 48000.0, 0.1), 0.0, 0.2);
        if (prepared == 0)
            EXPECT_EQ (x[1], input);
        else
            EXPECT_EQ (x[1], x[0]);
    }
}

TEST (TarvelEnginePreparation, EngineThatStartsInEconomyReportsTheEconomyLatency)
{
    EngineSettings s = neutralSettings();
    s.economy = true;

    auto engine = preparedEngine (48000.0, 2, s);
    EXPECT_EQ (engine->getLatency(), 4);

    // A reset after a fault with economy now off restarts directly on the full path.
    s.economy = false;
    engine->reset();
    engine->setSettings (s);
    EXPECT_EQ (engine->getLatency(), 72);
}

TEST (TarvelEngineSettings, CompleteRebuildAppliesEverythingAtOnce)
{
    // Prepared with a strong low boost, the very first output after the latency has
    // the boost in full but for the network's own start-up (a glide from neutral
    // would still be several dB short), and with the host's bypass on from the
    // start, the bypassed output is exact from the first sample.
    EngineSettings s = neutralSettings();
    s.eq.lowBoost = 1.0;
    s.eq.lowFreq = 3;

    auto boosted = preparedEngine (48000.0, 1, s);
    const int latency = boosted->getLatency();
    const std::vector<float> input = sine (100.0, 48000.0, 9600, 0.01);
    std::vector<std::vector<float>> x { input };
    run (*boosted, x, 0, 9600, 64);
    const double early = toneGainDb (x[0], latency, 480, 100.0, 48000.0, 0.01);
    const double settled = toneGainDb (x[0], 4800, 4800, 100.0, 48000.0, 0.01);
    EXPECT_GT (settled, 3.0);
    EXPECT_NEAR (early, settled, 1.0);

    s.hostBypass = true;
    auto bypassed = preparedEngine (48000.0, 1, s);
    std::vector<std::vector<float>> y { input };
    run (*bypassed, y, 0, 9600, 64);
    for (int n = 0; n < 9600; ++n)
        ASSERT_EQ (y[0][(size_t) n], n >= latency ? input[(size_t) (n - latency)] : 0.0f) << n;
}

//==============================================================================
TEST (TarvelEngineLevels, NeutralSettingsGiveUnityGainAtOneKilohertzOnBothPaths)
{
    struct Case
    {
        double rate;
        bool economy;
    };
    const Case cases[] = { { 48000.0, false }, { 48000.0, true }, { 96000.0, false }, { 96000.0, true }, { 44100.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << (c.economy ? " economy" : " full"));
        EngineSettings s = neutralSettings();
        s.economy = c.economy;
        auto engine = preparedEngine (c.rate, 1, s);

        const double amplitude = std::pow (10.0, -18.0 / 20.0);
        const int length = (int) (0.3 * c.rate);
        std::vector<std::vector<float>> x { sine (1000.0, c.rate, length, amplitude) };
        run (*engine, x, 0, length, 512);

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
    EXPECT_NEAR (engine->takeOutputPeak (0), amplitude, 0.003);
    EXPECT_EQ (engine->takeInputPeak (0), 0.0f);
    EXPECT_EQ (engine->takeOutputPeak (0), 0.0f);
    EXPECT_EQ (engine->takeCircuitPeak (0), 0.0f);
    EXPECT_EQ (engine->takeInputPeak (2), 0.0f);
    EXPECT_EQ (engine->takeOutputPeak (-1), 0.0f);
    EXPECT_GT (engine->takeOutputPeak (1), 0.0f);

    float minima[3], maxima[3];
    ASSERT_TRUE (engine->takeOperatingExtremes (minima, maxima));
    // Q2's drain sits near 12.4 V and swings around it; the emitter follows below it.
    EXPECT_LT (minima[1], 12.4f);
    EXPECT_GT (maxima[1], 12.4f);
    EXPECT_LT (maxima[2], maxima[1]);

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
