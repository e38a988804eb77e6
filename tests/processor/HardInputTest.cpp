// The full path on the hard-input table: whatever it is fed, the output stays
// finite and within what the unit can put out, and the amplifier solves every
// sample wherever its work allows it.

#include "EngineTestSupport.h"
#include "HardInputTable.h"

#include "circuit/AmpLadder.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// At 0 dB drive the 5 kHz square does not clip, so it gives no bound of its
// own: far above anything the unit can put out there, far below a solve that
// ran away.
constexpr double plainOutputBound = 100.0;

// Up to this rate the amplifier's work per second pays for every hard input.
// Above it the network runs at the amplifier's rate and the share per sample
// is cut to what keeps the path ahead of real time (3.3 evaluations at
// 384 kHz, 1.75 at 705.6 kHz, 1.6 at 768 kHz): a full-scale white noise
// costs more, and some of its samples are held; every other signal is still
// solved, the 5 kHz square, whose edges set how low the share may go, over
// half a second.
constexpr double everySampleSolvedUpTo = 200000.0;

bool mayHoldAbove (Signal signal)
{
    return signal == Signal::whiteNoise || signal == Signal::loudThenSilence;
}

constexpr int shortLength = 2048;

struct Outcome
{
    bool finite = true;
    double peak = 0.0;
    tarvengine::SolverWork counts;
};

Outcome runCase (Signal signal, Drive drive, int q2Grade, double sampleRate, int length)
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

// What the unit can put out at a setting: twice the peak that the same
// setting gives on the full-scale 5 kHz square, which clips it hard, over
// the same length. The square itself must be solved whole at every rate.
double outputBound (Drive drive, int q2Grade, double sampleRate, int length)
{
    if (drive == Drive::plain)
        return plainOutputBound;
    const Outcome square = runCase (Signal::square5k, drive, q2Grade, sampleRate, length);
    EXPECT_EQ (square.counts.ampFailures, 0u) << "square 5 kHz, " << driveName (drive) << ", Q2 grade " << q2Grade
                                              << ", " << sampleRate << " Hz, " << length << " samples";
    return 2.0 * square.peak;
}

// Runs one case and checks it; returns its counts.
tarvengine::SolverWork expectBounded (Signal signal, Drive drive, int q2Grade, double sampleRate, int length,
                                      double bound)
{
    const Outcome o = runCase (signal, drive, q2Grade, sampleRate, length);
    const auto where = ::testing::Message() << signalName (signal) << ", " << driveName (drive) << ", Q2 grade "
                                            << q2Grade << ", " << sampleRate << " Hz, " << length << " samples";
    EXPECT_TRUE (o.finite) << where;
    EXPECT_LE (o.peak, bound) << where;
    EXPECT_GT (o.counts.ampSamples, 0u) << where;
    if (sampleRate <= everySampleSolvedUpTo || ! mayHoldAbove (signal))
    {
        EXPECT_EQ (o.counts.ampFailures, 0u) << where;
    }
    return o.counts;
}

void addCounts (tarvengine::SolverWork& total, const tarvengine::SolverWork& c)
{
    total.ampSamples += c.ampSamples;
    total.ampEvaluations += c.ampEvaluations;
    total.ampFailures += c.ampFailures;
}

void report (const char* what, double sampleRate, Drive drive, const tarvengine::SolverWork& total)
{
    std::printf ("%-6s %6.0f Hz, %-6s: %5.2f evaluations per sample, %llu of %llu samples unsolved\n", what,
                 sampleRate, driveName (drive), (double) total.ampEvaluations / (double) total.ampSamples,
                 (unsigned long long) total.ampFailures, (unsigned long long) total.ampSamples);
}

class HardInputsAtRate : public testing::TestWithParam<double>
{
};
} // namespace

// Every signal at every drive and grade, 2048 samples; under the sanitizers,
// whose builds run many times slower, the hardest drives at the lowest and
// highest rates.
TEST_P (HardInputsAtRate, EverySignalStaysBoundedAndIsSolved)
{
    const double sampleRate = GetParam();
    const bool edgeRate = sampleRate == 48000.0 || sampleRate == 768000.0;
    if (sanitized && ! edgeRate)
        GTEST_SKIP() << "the sanitizer builds run the edge rates only";

    for (Drive drive : allDrives)
    {
        if (sanitized && drive == Drive::plain)
            continue;
        tarvengine::SolverWork total;
        for (int grade = 0; grade < q2Grades; ++grade)
        {
            const double bound = outputBound (drive, grade, sampleRate, shortLength);
            for (Signal signal : allSignals)
                addCounts (total, expectBounded (signal, drive, grade, sampleRate, shortLength, bound));
        }
        report ("short", sampleRate, drive, total);
    }
}

// The alternation and white noise for half a second, long enough for the
// amplifier to spend its reserve of work and for what follows to be heard:
// 2048 samples are 11 ms at 192 kHz, and at 192 kHz the first failures came
// after 27 ms. Under the sanitizers, the hardest drives at the middle grade
// at 48 and 192 kHz.
TEST_P (HardInputsAtRate, HalfASecondOfAlternationAndWhiteNoiseStaysBoundedAndIsSolved)
{
    const double sampleRate = GetParam();
    if (sanitized && sampleRate != 48000.0 && sampleRate != 192000.0)
        GTEST_SKIP() << "the sanitizer builds run 48 and 192 kHz only";
    const int length = (int) std::lround (0.5 * sampleRate);

    for (Drive drive : allDrives)
    {
        if (sanitized && drive == Drive::plain)
            continue;
        tarvengine::SolverWork total;
        for (int grade = 0; grade < q2Grades; ++grade)
        {
            if (sanitized && grade != 1)
                continue;
            const double bound = outputBound (drive, grade, sampleRate, length);
            for (Signal signal : { Signal::alternating, Signal::whiteNoise })
                addCounts (total, expectBounded (signal, drive, grade, sampleRate, length, bound));
        }
        report ("long", sampleRate, drive, total);
    }
}

// Loud bursts after quiet stretches, each of which finds the channels'
// credit full: no 32-sample callback draws more from the reserve than 64
// samples' share or two hard samples' tries (a first solve and a damped rung
// each), the larger, beyond its own samples' share. With the whole reserve
// (128 samples' share) open to one callback, one at 768 kHz spent 404
// evaluations on both channels, 6.3 a sample, and took 1.5 times its real
// time.
TEST (HardInputsInOneCallback, BurstsAfterQuietDrawAtMostTheCallbacksShareOfTheReserve)
{
    constexpr double sampleRate = 768000.0;
    constexpr int block = 32;
    const int stretch = (int) std::lround (0.025 * sampleRate);
    const int length = (sanitized ? 4 : 20) * stretch;
    auto engine = engineTest::preparedEngine (sampleRate, 2, settingsFor (snapshotFor (Drive::hot, 1)));
    auto x = makeSignal (Signal::whiteNoise, sampleRate, length);
    for (auto& channel : x)
        for (int start = 0; start < length; start += 2 * stretch)
            std::fill (channel.begin() + start, channel.begin() + start + stretch, 0.0f);

    using namespace tarvcircuit;
    const double share = std::max (AmpCircuit::highRateWorkPerSecond / sampleRate, AmpCircuit::highRateLeastPerSample);
    const double draw = std::max (2.0 * (double) ampladder::tryCredit, 64.0 * share);
    double most = 0.0;
    std::uint64_t before = engine->getSolverWork().ampEvaluations;
    for (int start = 0; start < length; start += block)
    {
        float* pointers[2] = { x[0].data() + start, x[1].data() + start };
        engine->process (pointers, 2, block);
        const std::uint64_t after = engine->getSolverWork().ampEvaluations;
        most = std::max (most, (double) (after - before));
        before = after;
    }
    EXPECT_LE (most, 2.0 * (draw + block * share));
    EXPECT_GT (most, 2.0 * block * share) << "the bursts should draw on the reserve";
}

INSTANTIATE_TEST_SUITE_P (HardInputs, HardInputsAtRate, testing::ValuesIn (allRates),
                          [] (const testing::TestParamInfo<double>& rate) {
                              return std::to_string ((int) rate.param) + "Hz";
                          });
