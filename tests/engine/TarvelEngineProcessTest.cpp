#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace tarvengine;

using namespace engineTest;

namespace
{
constexpr double fs = 48000.0;
}

TEST (TarvelEngineBypass, HostBypassFromTheStartIsAPureDelay)
{
    for (bool economy : { false, true })
    {
        EngineSettings s = neutralSettings();
        s.hostBypass = true;
        s.economy = economy;
        auto engine = preparedEngine (fs, 2, s);
        const int latency = engine->getLatency();

        const std::vector<float> input = sine (440.0, fs, 3000, 0.3);
        std::vector<std::vector<float>> x { input, input };
        run (*engine, x, 0, 3000, 100);

        for (int n = 0; n < 3000; ++n)
            ASSERT_EQ (x[1][(size_t) n], n >= latency ? input[(size_t) (n - latency)] : 0.0f) << n;

        EXPECT_EQ (engine->takeInputPeak (0), 0.0f);
        EXPECT_EQ (engine->takeCircuitPeak (0), 0.0f);
        EXPECT_GT (engine->takeOutputPeak (0), 0.29f);
    }
}

TEST (TarvelEngineBypass, RampsToTheDelayedInputBitForBitAndBack)
{
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (fs, 1, s);
    const int latency = engine->getLatency();

    const int length = 9600;
    const std::vector<float> input = sine (440.0, fs, length, 0.3);
    std::vector<std::vector<float>> x { input };

    run (*engine, x, 0, 2400, 64);
    s.hostBypass = true;
    engine->setSettings (s);
    run (*engine, x, 2400, 4800, 64);

    // 20 ms = 960 samples of ramp; from then on the dry signal alone.
    for (int n = 2400 + 960; n < 4800; ++n)
        ASSERT_EQ (x[0][(size_t) n], input[(size_t) (n - latency)]) << n;

    // The ramp itself moves smoothly from processed to dry sound.
    EXPECT_LT (largestStep (x[0], 2400, 2400 + 960), 0.07);

    s.hostBypass = false;
    engine->setSettings (s);
    run (*engine, x, 4800, length, 64);

    EXPECT_NEAR (toneGainDb (x[0], length - 4800, 4800, 440.0, fs, 0.3), 0.0, 0.2);
}

TEST (TarvelEngineBypass, EconomyChangeWhileBypassedCrossFadesToTheNewDelayThenIsExact)
{
    for (bool economy : { true, false })
    {
        EngineSettings s = neutralSettings();
        s.hostBypass = true;
        s.economy = ! economy;
        auto engine = preparedEngine (fs, 2, s);
        const int before = engine->getLatency();

        const int length = 4800;
        const std::vector<float> input = sine (100.0, fs, length, 0.1);
        std::vector<std::vector<float>> x { input, input };
        run (*engine, x, 0, 1600, 64);
        s.economy = economy;
        engine->setSettings (s);
        run (*engine, x, 1600, length, 64);
        const int after = engine->getLatency();
        ASSERT_NE (before, after);

        // 10 ms between the two delays, no faster than the tone itself moves.
        EXPECT_LT (largestStep (x[0], 1600, 1600 + 480), largestStep (input, 0, length) * 1.2);
        for (int n = 1600 + 480 + 16; n < length; ++n)
            ASSERT_EQ (x[0][(size_t) n], input[(size_t) (n - after)]) << economy << " " << n;
    }
}

TEST (TarvelEngineRestart, FromSilenceTheFirstSamplesAreKeptAndWhilePlayingTheRestartFadesIn)
{
    EngineSettings s = neutralSettings();
    const std::vector<float> input = sine (100.0, fs, 2400, 0.1);

    auto fresh = preparedEngine (fs, 1, s);
    std::vector<std::vector<float>> first { input };
    run (*fresh, first, 0, 2400, 64);

    // A host that prepares again after silence renders exactly what a new instance does.
    auto again = preparedEngine (fs, 1, s);
    std::vector<std::vector<float>> silence { std::vector<float> (2400, 0.0f) };
    run (*again, silence, 0, 2400, 64);
    again->prepare (fs, 1);
    again->setSettings (s);
    std::vector<std::vector<float>> second { input };
    run (*again, second, 0, 2400, 64);
    EXPECT_EQ (first[0], second[0]);

    // One that prepares while the tone plays hears it come back from silence (the drop
    // into the restart is the host's), gradually.
    auto playing = preparedEngine (fs, 1, s);
    std::vector<std::vector<float>> tone { sine (100.0, fs, 4800, 0.1) };
    run (*playing, tone, 0, 2400, 64);
    playing->prepare (fs, 1);
    playing->setSettings (s);
    run (*playing, tone, 2400, 4800, 64);
    for (int n = 2400; n < 2400 + playing->getLatency(); ++n)
        ASSERT_EQ (tone[0][(size_t) n], 0.0f) << n;
    EXPECT_LT (largestStep (tone[0], 2401, 4800), largestStep (input, 0, 2400) * 1.1);
}

TEST (TarvelEngineCrossFade, SwitchChangesCrossFadeWithoutAJump)
{
    // A strong low boost at one corner frequency, then another: the level at 100 Hz
    // changes by several dB, which a hard switch would show as a step.
    struct Case
    {
        bool economy;
        bool secondChangeMidFade;
    };
    const Case cases[] = { { false, false }, { false, true }, { true, false }, { true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.economy ? "economy" : "full") << (c.secondChangeMidFade ? ", two changes" : ""));
        EngineSettings s = neutralSettings();
        s.economy = c.economy;
        s.eq.lowBoost = 1.0;
        s.eq.lowFreq = 0;
        auto engine = preparedEngine (fs, 1, s);

        const int length = 14400;
        std::vector<std::vector<float>> x { sine (100.0, fs, length, 0.05) };
        run (*engine, x, 0, 4800, 32);

        const double before = toneGainDb (x[0], 2400, 2400, 100.0, fs, 0.05);
        s.eq.lowFreq = 5;
        engine->setSettings (s);
        run (*engine, x, 4800, 5280, 32);

        if (c.secondChangeMidFade)
        {
            s.eq.lowFreq = 2;
            s.netBypass = true;
            engine->setSettings (s);
        }

        run (*engine, x, 5280, length, 32);

        EXPECT_LT (largestStepRatio (x[0], 2400, length, 100.0, fs, 480), 1.1);

        // The last change is in force: the boost's corner (or with the network
        // bypassed, the boost itself) has moved the level at 100 Hz.
        EXPECT_GT (std::abs (toneGainDb (x[0], length - 2400, 2400, 100.0, fs, 0.05) - before), 1.0);
    }
}

TEST (TarvelEngineCrossFade, GradeChangeCrossFadesTheAmplifierAndSmallTrimsDoNotRebuild)
{
    // Two engines through the same session; only one of them sees the last trim.
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (fs, 1, s);
    auto twin = preparedEngine (fs, 1, s);
    const auto input = sine (1000.0, fs, 30000, 0.1);
    std::vector<std::vector<float>> x { input }, y { input };
    auto both = [&] (const EngineSettings& settings, int from, int to, int block) {
        engine->setSettings (settings);
        twin->setSettings (settings);
        run (*engine, x, from, to, block);
        run (*twin, y, from, to, block);
    };
    both (s, 0, 2000, 64);

    // Q1's grade moves the operating point: the new model fades in without a jump.
    s.circuit.q1Type = 2;
    both (s, 2000, 4000, 64);
    EXPECT_LT (largestStepRatio (x[0], 1000, 4000, 1000.0, fs, 48), 1.1);

    // Once the new calibration resistance has glided in, a trim of 0.4 ohm is no
    // rebuild: the output stays that of the engine that never saw it, bit for bit.
    s.selfCalibrate = false;
    s.circuit.calibrationR = engine->getPublishedResistance();
    both (s, 4000, 24000, 512);
    EngineSettings trimmed = s;
    trimmed.circuit.rv1 += 0.4;
    engine->setSettings (trimmed);
    run (*engine, x, 24000, 30000, 64);
    run (*twin, y, 24000, 30000, 64);
    EXPECT_EQ (x[0], y[0]);

    // A trim of 2 ohm is.
    trimmed.circuit.rv1 += 1.6;
    engine->setSettings (trimmed);
    std::vector<std::vector<float>> z { input };
    x = z;
    y = z;
    run (*engine, x, 0, 6000, 64);
    run (*twin, y, 0, 6000, 64);
    EXPECT_NE (x[0], y[0]);
}

TEST (TarvelEngineEconomySwitch, FadesOutRestartsOnTheOtherPathAndFadesIn)
{
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (fs, 1, s);

    const int length = 9600;
    std::vector<std::vector<float>> x { sine (1000.0, fs, length, 0.1) };
    run (*engine, x, 0, 2400, 64);
    ASSERT_EQ (engine->getLatency(), 72);

    s.economy = true;
    engine->setSettings (s);
    run (*engine, x, 2400, 2400 + 256, 64);
    EXPECT_EQ (engine->getLatency(), 72);

    // 10 ms out (480 samples), then the restart on the economy path, then 10 ms in.
    run (*engine, x, 2400 + 256, 2400 + 512, 64);
    EXPECT_EQ (engine->getLatency(), 4);
    run (*engine, x, 2400 + 512, length, 64);

    // The envelope falls to silence around the restart and rises again without a step.
    auto peakOf = [&] (int from, int to) {
        float p = 0.0f;
        for (int n = from; n < to; ++n)
            p = std::max (p, std::abs (x[0][(size_t) n]));
        return p;
    };
    EXPECT_NEAR (peakOf (2400 - 240, 2400), 0.1f, 0.005f);
    EXPECT_LT (peakOf (2400 + 470, 2400 + 490), 0.004f);
    EXPECT_NEAR (peakOf (2400 + 240, 2400 + 260), 0.05f, 0.006f);
    EXPECT_NEAR (peakOf (2400 + 720, 2400 + 740), 0.05f, 0.006f);
    EXPECT_LT (largestStep (x[0], 2400, 2400 + 1200), largestStep (x[0], 0, 2400) * 1.05);
    EXPECT_NEAR (toneGainDb (x[0], length - 4800, 4800, 1000.0, fs, 0.1), 0.0, 0.2);
}

TEST (TarvelEngineProcessing, OutputDoesNotDependOnTheHostBlockSize)
{
    // The same session cut into blocks of every kind of size gives the same samples,
    // bit for bit: glides, gain ramps, rebuilds and cross-fades run on one 16-sample
    // grid whatever the host sends.
    for (bool economy : { false, true })
    {
        SCOPED_TRACE (economy ? "economy" : "full");
        std::vector<float> reference;

        for (int block : { 512, 64, 40, 16, 7, 3, 1 })
        {
            SCOPED_TRACE (block);
            EngineSettings s = neutralSettings();
            s.economy = economy;
            auto engine = preparedEngine (fs, 2, s);

            const int length = 4096;
            std::vector<std::vector<float>> x { sine (300.0, fs, length, 0.2), sine (700.0, fs, length, 0.1) };
            run (*engine, x, 0, 1024, block);

            s.eq.lowBoost = 0.8;
            s.eq.highFreq = 4;
            s.inputGainDb = 6.0;
            s.outputGainDb = -3.0;
            s.circuit.rv1 = 900.0;
            engine->setSettings (s);
            run (*engine, x, 1024, 1536, block);

            // Within 1024 samples of the last search: deferred to the same sample for all.
            s.circuit.rv2 = 150.0;
            engine->setSettings (s);
            run (*engine, x, 1536, length, block);

            if (reference.empty())
            {
                reference = x[0];
                reference.insert (reference.end(), x[1].begin(), x[1].end());
                continue;
            }

            for (int n = 0; n < length; ++n)
            {
                ASSERT_EQ (x[0][(size_t) n], reference[(size_t) n]) << n;
                ASSERT_EQ (x[1][(size_t) n], reference[(size_t) (length + n)]) << n;
            }
        }
    }
}

TEST (TarvelEngineProcessing, EmptyBlocksChangeNothing)
{
    // Empty (or nonsensical) blocks between real ones touch no sample and move no
    // glide: the output is that of an engine that never saw them, bit for bit.
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (fs, 1, s);
    auto twin = preparedEngine (fs, 1, s);
    s.eq.lowBoost = 1.0;
    engine->setSettings (s);
    twin->setSettings (s);

    float sample = 0.25f;
    float* pointers[1] = { &sample };
    engine->process (pointers, 1, 0);
    engine->process (pointers, 1, -3);
    EXPECT_EQ (sample, 0.25f);

    const auto input = sine (100.0, fs, 2400, 0.1);
    std::vector<std::vector<float>> x { input }, y { input };
    run (*engine, x, 0, 2400, 64);
    run (*twin, y, 0, 2400, 64);
    EXPECT_EQ (x[0], y[0]);
}

TEST (TarvelEngineProcessing, AResetBetweenSettingsAndProcessingRestartsCleanly)
{
    // The router resets the engine on a routing change after the block's settings were
    // handed over; the models restart at their operating points all the same.
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (fs, 1, s);
    const int length = 9600;
    const double amplitude = 0.1;
    std::vector<std::vector<float>> x { sine (1000.0, fs, length, amplitude) };
    run (*engine, x, 0, 2400, 256);

    engine->resetWithoutFadeIn();
    run (*engine, x, 2400, length, 256);

    for (int n = 2400; n < length; ++n)
        ASSERT_LE (std::abs (x[0][(size_t) n]), 1.5 * amplitude) << n;
    EXPECT_NEAR (toneGainDb (x[0], length - 4800, 4800, 1000.0, fs, amplitude), 0.0, 0.2);
}

TEST (TarvelEngineProcessing, OnlyARestartNobodyElseFadesFadesItselfIn)
{
    // After a fault the engine fades its restart in itself; the router fades a routing
    // change on its own, so the engine's output is at full level once its latency is filled.
    for (bool ownFade : { true, false })
    {
        EngineSettings s = neutralSettings();
        auto engine = preparedEngine (fs, 1, s);
        const int length = 4800;
        const double amplitude = 0.1;
        std::vector<std::vector<float>> x { sine (1000.0, fs, length, amplitude) };
        run (*engine, x, 0, 2400, 256);

        if (ownFade)
            engine->reset();
        else
            engine->resetWithoutFadeIn();
        run (*engine, x, 2400, length, 256);

        // 1 to 3 ms after the restarted path has filled its latency.
        const int from = 2400 + engine->getLatency() + 48;
        double peak = 0.0;
        for (int n = from; n < from + 96; ++n)
            peak = std::max (peak, (double) std::abs (x[0][(size_t) n]));

        if (ownFade)
            EXPECT_LT (peak, 0.4 * amplitude);
        else
            EXPECT_GT (peak, 0.9 * amplitude);
    }
}

TEST (TarvelEngineEconomyPath, LossSectionsFollowTheAmplifierSwitch)
{
    // With the amplifier model off the economy path is the normalised network alone;
    // with it on, the two high-pass sections take a little off the lowest frequencies.
    double gainAt10Hz[2] {};

    for (bool ampOn : { false, true })
    {
        EngineSettings s = neutralSettings();
        s.economy = true;
        s.ampModelOn = ampOn;
        auto engine = preparedEngine (fs, 1, s);

        const int length = 48000;
        std::vector<std::vector<float>> x { sine (10.0, fs, length, 0.1) };
        run (*engine, x, 0, length, 512);
        gainAt10Hz[ampOn ? 1 : 0] = toneGainDb (x[0], length / 2, length / 2, 10.0, fs, 0.1);
    }

    EXPECT_LT (gainAt10Hz[1], gainAt10Hz[0] - 0.1);
    EXPECT_GT (gainAt10Hz[1], gainAt10Hz[0] - 6.0);
}

// A grade change cross-fades to a new model and restarts the present channels:
// the figures of the old model and of the restarted iron cores are kept, so
// that no figure ever falls. The second stretch is shorter than the first, so a
// count that restarted would fall.
TEST (TarvelEngineSolverWork, NoFigureFallsAcrossAModelSwitch)
{
    EngineSettings s = neutralSettings();
    auto engine = preparedEngine (fs, 2, s);
    const std::vector<float> input = sine (220.0, fs, 7200, 0.5);
    std::vector<std::vector<float>> x { input, input };

    run (*engine, x, 0, 4800, 64);
    const SolverWork before = engine->getSolverWork();
    ASSERT_GT (before.ampSamples, 0u);
    ASSERT_GT (before.ironSolves, 0u);

    s.circuit.q2Type = (s.circuit.q2Type + 1) % 3;
    engine->setSettings (s);
    run (*engine, x, 4800, 7200, 64);
    const SolverWork after = engine->getSolverWork();

    EXPECT_GT (after.ampSamples, before.ampSamples);
    EXPECT_GT (after.ampEvaluations, before.ampEvaluations);
    EXPECT_GT (after.ampFactorisations, before.ampFactorisations);
    EXPECT_GT (after.ironSolves, before.ironSolves);
    EXPECT_GT (after.ironIterations, before.ironIterations);
    EXPECT_EQ (after.ampFailures, 0u);
    // Both models solve while they fade: more iron solves than present-model samples.
    EXPECT_GT (after.ironSolves - before.ironSolves, after.ampSamples - before.ampSamples);
}
