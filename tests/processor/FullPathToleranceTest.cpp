// The full path against a converged reference of the same model: the same
// engine with every per-sample Newton tolerance (amplifier and transformer
// cores) 1000 times tighter. The starting guesses and step acceptance of the
// solves are free to change; what they give must stay this close to the
// converged answer on programme material, plainly driven and hot, and while
// the amplifier's settings jump. A reference is only one where it solved
// every sample: each run's amplifier must leave none unsolved.

#include "EngineTestSupport.h"
#include "HardInputTable.h"

#include "processor/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

using namespace tarvshell;

using namespace engineTest;

namespace
{
// Pink noise (Kellet's economy filter on white noise) plus a few tones,
// different on the two sides, at -18 dBFS RMS unless asked otherwise.
std::vector<std::vector<float>> musicLike (double sampleRate, int length, double rmsDb = -18.0)
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) length));
    const double tones[] = { 82.4, 196.0, 659.3, 2489.0 };
    std::uint32_t seed = 2024u;

    for (int c = 0; c < 2; ++c)
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, sumSquares = 0.0;
        std::vector<double> v ((size_t) length);
        for (int n = 0; n < length; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const double white = (double) (seed >> 8) / 16777216.0 - 0.5;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            double sample = b0 + b1 + b2 + white * 0.1848;
            for (int t = 0; t < 4; ++t)
                sample += 0.25 * std::sin (2.0 * pi * tones[t] * (1.0 + 0.01 * c) * n / sampleRate + t);
            v[(size_t) n] = sample;
            sumSquares += sample * sample;
        }
        const double scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (sumSquares / length);
        for (int n = 0; n < length; ++n)
            x[(size_t) c][(size_t) n] = (float) (v[(size_t) n] * scale);
    }
    return x;
}

using hardInput::hotSnapshot;
using hardInput::settingsFor;

// A change of settings made before each 512-sample block.
using Automation = std::function<void (ParameterSnapshot&, int block)>;

struct Rendered
{
    std::vector<std::vector<float>> output;
    tarvengine::SolverWork counts;
    // The most amplifier evaluations spent on one host sample (both channels
    // and every model running), where asked for.
    std::uint64_t mostEvaluationsInOneHostSample = 0;
};

Rendered render (double sampleRate, const ParameterSnapshot& start, const std::vector<std::vector<float>>& input,
                 double toleranceScale, const Automation& automation = {}, bool sampleBySample = false)
{
    ParameterSnapshot p = start;
    auto engine = preparedEngine (sampleRate, 2, settingsFor (p), tarvcircuit::SolverTolerance { toleranceScale });
    Rendered r { input, {} };
    constexpr int block = 512;
    const int length = (int) input[0].size();
    for (int from = 0, index = 0; from < length; from += block, ++index)
    {
        if (automation)
        {
            automation (p, index);
            engine->setSettings (settingsFor (p));
        }
        const int to = std::min (length, from + block);
        if (! sampleBySample)
        {
            run (*engine, r.output, from, to, block);
            continue;
        }
        for (int n = from; n < to; ++n)
        {
            const std::uint64_t before = engine->getSolverWork().ampEvaluations;
            run (*engine, r.output, n, n + 1, 1);
            r.mostEvaluationsInOneHostSample = std::max (r.mostEvaluationsInOneHostSample, engine->getSolverWork().ampEvaluations - before);
        }
    }
    r.counts = engine->getSolverWork();
    return r;
}

// The production solve and its converged reference; neither may leave a
// sample unsolved.
std::pair<Rendered, Rendered> renderBoth (double sampleRate, const ParameterSnapshot& start,
                                          const std::vector<std::vector<float>>& input,
                                          const Automation& automation = {}, bool sampleBySample = false)
{
    auto reference = render (sampleRate, start, input, 1e-3, automation);
    auto y = render (sampleRate, start, input, 1.0, automation, sampleBySample);
    EXPECT_EQ (reference.counts.ampFailures, 0u) << "the reference left samples unsolved";
    EXPECT_EQ (y.counts.ampFailures, 0u);
    return { std::move (y), std::move (reference) };
}

struct Deviation
{
    double maxDb = -400.0;
    double rmsDb = -400.0;
};

Deviation deviation (const std::vector<std::vector<float>>& y, const std::vector<std::vector<float>>& reference)
{
    double largest = 0.0, differenceSquares = 0.0, referenceSquares = 0.0;
    size_t count = 0;
    for (size_t c = 0; c < y.size(); ++c)
        for (size_t n = 0; n < y[c].size(); ++n)
        {
            const double d = (double) y[c][n] - (double) reference[c][n];
            largest = std::max (largest, std::abs (d));
            differenceSquares += d * d;
            referenceSquares += (double) reference[c][n] * reference[c][n];
            ++count;
        }
    const double rms = std::sqrt (referenceSquares / (double) count);
    auto db = [rms] (double value) { return 20.0 * std::log10 (std::max (value, 1e-30) / rms); };
    return { db (largest), db (std::sqrt (differenceSquares / (double) count)) };
}

void expectClose (const std::pair<Rendered, Rendered>& runs, const char* what, double sampleRate)
{
    const Deviation d = deviation (runs.first.output, runs.second.output);
    std::printf ("%-22s %6.0f Hz: max %7.1f dB, rms %7.1f dB re signal RMS; failed samples %llu, reference %llu\n",
                 what, sampleRate, d.maxDb, d.rmsDb, (unsigned long long) runs.first.counts.ampFailures,
                 (unsigned long long) runs.second.counts.ampFailures);
    EXPECT_LE (d.maxDb, -110.0) << what << " at " << sampleRate;
    EXPECT_LE (d.rmsDb, -130.0) << what << " at " << sampleRate;
}
} // namespace

TEST (FullPathTolerance, StaysWithinTheConvergedReference)
{
    struct Setting
    {
        const char* name;
        ParameterSnapshot snapshot;
    };
    const Setting settings[] = { { "0 dB drive", ParameterSnapshot {} }, { "hot", hotSnapshot() } };

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        // A quarter second keeps the whole table to seconds even in
        // sanitizer builds; the first 50 ms hold the start-up of the path.
        const auto input = musicLike (sampleRate, (int) (0.25 * sampleRate));
        for (const auto& setting : settings)
            expectClose (renderBoth (sampleRate, setting.snapshot, input), setting.name, sampleRate);
    }
}

// Programme whose peaks pass full scale, at the hot setting: the amplifier
// spends long stretches with a JFET at the edge of cut-off, where only the
// later rungs of its ladder solve a sample.
TEST (FullPathTolerance, StaysWithinTheConvergedReferenceOnLoudProgrammeWhenHot)
{
    const double sampleRate = 48000.0;
    const auto input = musicLike (sampleRate, (int) (0.25 * sampleRate), 0.0);
    expectClose (renderBoth (sampleRate, hotSnapshot(), input), "hot, 0 dBFS RMS", sampleRate);
}

// Programme at +24 dBFS RMS at the hot setting drives the input transformer's
// core so far that its magnetisation lags the anhysteretic curve by more than
// the pinning can hold (alpha (Man - M) beyond k): the irreversible slope's
// denominator passes zero, the pinning floor takes over and the core's
// magnetisation follows the flux outright. The map of one sample stays
// continuous there, but the core's history amplifies any difference, one bit
// of one input sample or a tighter tolerance alike, to -35 to -55 dB of the
// output: there is no converged answer to hold the solves to. The path must
// still solve every sample and stay finite and bounded.
TEST (FullPathTolerance, CoreDrivenPastItsPinningStaysFiniteAndSolved)
{
    const double sampleRate = 48000.0;
    const auto input = musicLike (sampleRate, (int) (0.25 * sampleRate), 24.0);
    for (float gainIn : { 18.0f, 24.0f })
    {
        ParameterSnapshot p = hotSnapshot();
        p.gainIn = gainIn;
        const auto runs = renderBoth (sampleRate, p, input);
        for (const auto* rendered : { &runs.first, &runs.second })
            for (const auto& channel : rendered->output)
                for (float sample : channel)
                {
                    ASSERT_TRUE (std::isfinite (sample)) << gainIn;
                    ASSERT_LT (std::abs (sample), 100.0f) << gainIn;
                }
    }
}

// The amplifier's settings jumping at every block on a loud signal: each
// jump rebuilds the model in place (or cross-fades to a new grade), and the
// solves meet a state that belongs to the old one. Samples there reach the
// later rungs of the amplifier's ladder, which must solve them well within
// a sample's budget (400 evaluations), or a float step anywhere tips one
// over it, unsolved: a click. One host sample holds eight of the
// amplifier's channel samples (sixteen while a grade change cross-fades, the
// new model starting afresh); a rung looping round a JFET's pinch-off took
// 380 to 390 evaluations of one of them.
TEST (FullPathTolerance, StaysWithinTheConvergedReferenceWhileSettingsJump)
{
    struct Case
    {
        const char* name;
        Automation automation;
        std::uint64_t mostEvaluationsPerHostSample;
    };
    const Case cases[] = {
        { "RV1 100/2200 ohm", [] (ParameterSnapshot& p, int b) { p.rv1 = b % 2 == 0 ? 100.0f : 2200.0f; }, 200 },
        { "Feedback 0/10", [] (ParameterSnapshot& p, int b) { p.fbDose = b % 2 == 0 ? 0.0f : 10.0f; }, 200 },
        { "Q1 grades", [] (ParameterSnapshot& p, int b) { p.q1Type = b % 3; }, 320 },
        { "Q2 grades", [] (ParameterSnapshot& p, int b) { p.q2Type = b % 3; }, 320 },
        { "RV2 and bias trims", [] (ParameterSnapshot& p, int b) {
             p.rv2 = b % 2 == 0 ? 0.0f : 1000.0f;
             p.character = b % 3 == 0 ? 0.0f : 1.0f;
         },
          200 },
    };

    // Programme at -6 dBFS RMS, its peaks at full scale and above, driven
    // 24 dB harder still.
    const double sampleRate = 48000.0;
    const auto input = musicLike (sampleRate, (int) (0.25 * sampleRate), -6.0);
    ParameterSnapshot loud;
    loud.gainIn = 24.0f;
    for (const auto& c : cases)
    {
        const auto runs = renderBoth (sampleRate, loud, input, c.automation, true);
        expectClose (runs, c.name, sampleRate);
        std::printf ("%-22s most amplifier evaluations in one host sample: %llu\n", c.name,
                     (unsigned long long) runs.first.mostEvaluationsInOneHostSample);
        EXPECT_LE (runs.first.mostEvaluationsInOneHostSample, c.mostEvaluationsPerHostSample) << c.name;
    }
}

// Hard drive and square waves at every Q2 grade: the guesses and step
// acceptance of the per-sample solves must not run away on the full path,
// and stay as close to the converged answer as on programme material.
TEST (FullPathTolerance, DrivenAndSquareInputsStayFiniteAtEveryGrade)
{
    const double sampleRate = 48000.0;
    const int length = 4800;
    for (int grade = 0; grade < 3; ++grade)
    {
        ParameterSnapshot p = hotSnapshot();
        p.q2Type = grade;

        std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) length));
        for (int n = 0; n < length; ++n)
        {
            input[0][(size_t) n] = (float) std::sin (2.0 * pi * 100.0 * n / sampleRate);
            input[1][(size_t) n] = (n / 48) % 2 == 0 ? 1.0f : -1.0f; // 500 Hz square at full scale
        }

        const auto runs = renderBoth (sampleRate, p, input);
        for (size_t c = 0; c < 2; ++c)
            for (size_t n = 0; n < runs.first.output[c].size(); ++n)
                ASSERT_TRUE (std::isfinite (runs.first.output[c][n])) << "grade " << grade << " channel " << c
                                                                      << " sample " << n;

        // The engine would silence a path that ran away; held against the
        // converged reference, a silenced or diverged output shows.
        const std::string what = "driven/square, Q2 " + std::to_string (grade);
        expectClose (runs, what.c_str(), sampleRate);
    }
}
