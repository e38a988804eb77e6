// The full path against a converged reference of the same model: the same
// engine with every per-sample Newton tolerance (amplifier and transformer
// cores) 1000 times tighter. The starting guesses and step acceptance of the
// solves are free to change; what they give must stay this close to the
// converged answer on programme material, plainly driven and hot.

#include "EngineTestSupport.h"

#include "circuit/SolverTolerance.h"
#include "processor/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

using namespace enginetest;

namespace
{
// Pink noise (Kellet's economy filter on white noise) plus a few tones,
// different on the two sides, at -18 dBFS RMS.
std::vector<std::vector<float>> musicLike (double sampleRate, int length)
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
        const double scale = std::pow (10.0, -18.0 / 20.0) / std::sqrt (sumSquares / length);
        for (int n = 0; n < length; ++n)
            x[(size_t) c][(size_t) n] = (float) (v[(size_t) n] * scale);
    }
    return x;
}

EngineSettings settingsFor (const ParameterSnapshot& snapshot)
{
    EngineSettings s;
    s.eq = makeEqSettings (snapshot);
    s.netBypass = snapshot.netBypass > 0.5f;
    s.referenceDbu = referenceLevelAt (snapshot.refLevel);
    s.inputGainDb = snapshot.gainIn;
    s.outputGainDb = snapshot.gainOut;
    s.circuit = makeCircuitSettings (snapshot, 5000.0);
    s.selfCalibrate = true;
    return s;
}

ParameterSnapshot hotSnapshot()
{
    ParameterSnapshot p;
    p.gainIn = 18.0f;
    p.ferOn = 1.0f;
    p.ferDose = 10.0f;
    p.lowBoost = 5.0f;
    p.highLevel = 7.0f;
    return p;
}

std::vector<std::vector<float>> render (double sampleRate, const EngineSettings& s,
                                        const std::vector<std::vector<float>>& input, double toleranceScale)
{
    SolverTolerance::scale.store (toleranceScale);
    TarvelEngine engine;
    engine.setSettings (s);
    engine.prepare (sampleRate, 2);
    engine.setSettings (s);
    auto x = input;
    run (engine, x, 0, (int) x[0].size(), 512);
    SolverTolerance::scale.store (1.0);
    return x;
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
        {
            const EngineSettings s = settingsFor (setting.snapshot);
            const auto reference = render (sampleRate, s, input, 1e-3);
            const auto y = render (sampleRate, s, input, 1.0);

            const Deviation d = deviation (y, reference);
            std::printf ("%-10s %6.0f Hz: max %7.1f dB, rms %7.1f dB re signal RMS\n", setting.name, sampleRate,
                         d.maxDb, d.rmsDb);
            EXPECT_LE (d.maxDb, -110.0) << setting.name << " at " << sampleRate;
            EXPECT_LE (d.rmsDb, -130.0) << setting.name << " at " << sampleRate;
        }
    }
}

// Hard drive and square waves at every Q2 grade: the guesses and step
// acceptance of the per-sample solves must not run away on the full path,
// and stay as close to the converged answer as on programme material.
// (The amplifier's fallback counts on such input are held in the circuit
// tests.)
TEST (FullPathTolerance, DrivenAndSquareInputsStayFiniteAtEveryGrade)
{
    const double sampleRate = 48000.0;
    const int length = 4800;
    for (int grade = 0; grade < 3; ++grade)
    {
        ParameterSnapshot p = hotSnapshot();
        p.q2Type = (float) grade;
        const EngineSettings s = settingsFor (p);

        std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) length));
        for (int n = 0; n < length; ++n)
        {
            input[0][(size_t) n] = (float) std::sin (2.0 * pi * 100.0 * n / sampleRate);
            input[1][(size_t) n] = (n / 48) % 2 == 0 ? 1.0f : -1.0f; // 500 Hz square at full scale
        }

        const auto y = render (sampleRate, s, input, 1.0);
        for (size_t c = 0; c < 2; ++c)
            for (size_t n = 0; n < y[c].size(); ++n)
                ASSERT_TRUE (std::isfinite (y[c][n])) << "grade " << grade << " channel " << c << " sample " << n;

        // The engine would silence a path that ran away; held against the
        // converged reference, a silenced or diverged output shows.
        const Deviation d = deviation (y, render (sampleRate, s, input, 1e-3));
        std::printf ("driven/square, Q2 grade %d: max %7.1f dB, rms %7.1f dB re signal RMS\n", grade, d.maxDb, d.rmsDb);
        EXPECT_LE (d.maxDb, -110.0) << "grade " << grade;
        EXPECT_LE (d.rmsDb, -130.0) << "grade " << grade;
    }
}
