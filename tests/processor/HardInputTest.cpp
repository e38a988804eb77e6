// The full path on the hard-input table: whatever it is fed, the output stays
// finite and bounded and the amplifier solves every sample.

#include "EngineTestSupport.h"
#include "HardInputTable.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace hardInput;

namespace
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVEL_HARD_INPUT_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEL_HARD_INPUT_SANITIZED 1
#endif

#ifdef TARVEL_HARD_INPUT_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Far above anything the unit can put out at full drive (its rails hold it
// to about +30 dBFS), far below a solve that ran away.
constexpr double outputBound = 100.0;

constexpr int length = 2048;

struct Outcome
{
    bool finite = true;
    double peak = 0.0;
    tarvengine::SolverWork counts;
};

Outcome runCase (Signal signal, Drive drive, int q2Grade, double sampleRate)
{
    const tarvengine::EngineSettings s = settingsFor (snapshotFor (drive, q2Grade));
    auto engine = engineTest::preparedEngine (sampleRate, 2, s);
    auto x = makeSignal (signal, sampleRate, length);
    engineTest::run (*engine, x, 0, length, 512);

    Outcome outcome;
    for (const auto& channel : x)
        for (float sample : channel)
        {
            outcome.finite = outcome.finite && std::isfinite (sample);
            outcome.peak = std::max (outcome.peak, (double) std::abs (sample));
        }
    outcome.counts = engine->getSolverWork();
    return outcome;
}

tarvengine::SolverWork expectSolved (Signal signal, Drive drive, int q2Grade, double sampleRate)
{
    const Outcome o = runCase (signal, drive, q2Grade, sampleRate);
    const auto where = ::testing::Message() << signalName (signal) << ", " << driveName (drive) << ", Q2 grade "
                                            << q2Grade << ", " << sampleRate << " Hz";
    EXPECT_TRUE (o.finite) << where;
    EXPECT_LT (o.peak, outputBound) << where;
    EXPECT_GT (o.counts.ampSamples, 0u) << where;
    EXPECT_EQ (o.counts.ampFailures, 0u) << where;
    return o.counts;
}
} // namespace

// Every signal at every drive, grade and rate; under the sanitizers, whose
// builds run many times slower, the hardest drives at the lowest and highest
// rates.
TEST (HardInputs, EverySampleIsSolvedAndTheOutputStaysBounded)
{
    for (double sampleRate : allRates)
    {
        const bool edgeRate = sampleRate == 48000.0 || sampleRate == 768000.0;
        if (sanitized && ! edgeRate)
            continue;
        for (Drive drive : allDrives)
        {
            if (sanitized && drive == Drive::plain)
                continue;
            tarvengine::SolverWork total;
            for (int grade = 0; grade < q2Grades; ++grade)
                for (Signal signal : allSignals)
                {
                    const tarvengine::SolverWork c = expectSolved (signal, drive, grade, sampleRate);
                    total.ampSamples += c.ampSamples;
                    total.ampEvaluations += c.ampEvaluations;
                    total.ampFailures += c.ampFailures;
                }
            std::printf ("%6.0f Hz, %-6s: %5.2f evaluations per sample, %llu failed\n", sampleRate,
                         driveName (drive), (double) total.ampEvaluations / (double) total.ampSamples,
                         (unsigned long long) total.ampFailures);
        }
    }
}
