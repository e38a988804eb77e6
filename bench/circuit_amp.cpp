// Costs of the amplifier model on the audio thread: one sample per channel at
// a nominal level and overdriven (single channel and the two-channel form),
// one operating-point rebuild, and one whole calibration search.

#include "circuit/AmpCircuit.h"
#include "circuit/CalibrationSearch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tarvcircuit;

namespace
{
// Both the test signal's time axis and the discretisation use this rate, so a 1 kHz tone spans 96
// samples per cycle.
constexpr double ampRate = 96000.0;

// At an 18 dBu reference, -18 dBFS through the neutral network reaches Q1's
// gate at about 30 mV peak; 0.5 V peak drives the output into both rails.
constexpr double nominalPeak = 0.03;
constexpr double overdrivenPeak = 0.5;

// The block holds 4096 samples, a power of two, so the loops below can wrap their index with a
// mask of 4095 instead of a modulo.
std::vector<double> sineBlock (double peak, double frequency)
{
    std::vector<double> x (4096);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = peak * std::sin (2.0 * 3.141592653589793 * frequency * (double) n / ampRate);
    return x;
}

// The operating point is solved from default settings before discretising at ampRate, the same
// order BM_AmpRebuild times.
AmpCircuit readyAmp()
{
    AmpCircuit amp;
    amp.solveOperatingPoint (CircuitSettings {}, *defaultComponentTable());
    amp.discretise (ampRate);
    return amp;
}

// Each iteration runs two separate channel states, one fed the sine and one its negation, so both
// polarities of the waveform are exercised at once.
void sampleSingle (benchmark::State& bench, double peak)
{
    const AmpCircuit amp = readyAmp();
    const auto input = sineBlock (peak, 1000.0);
    AmpChannelState left, right;
    amp.initChannelState (left);
    amp.initChannelState (right);
    size_t n = 0;
    for (auto _ : bench)
    {
        // The masked index cycles through the 4096-sample block forever; n is only ever
        // incremented.
        const double x = input[n++ & 4095];
        // A null last argument asks for no operating values;
        // BM_AmpSample_Nominal_PairWithOperatingValues passes arrays there instead.
        benchmark::DoNotOptimize (amp.processSample (left, x, nullptr));
        benchmark::DoNotOptimize (amp.processSample (right, -x, nullptr));
    }
    bench.SetItemsProcessed ((int64_t) bench.iterations() * 2);
    // The per-state counters accumulate across the whole run and are averaged per channel-sample.
    // For example, 3000 evaluations in 1000 iterations give 3000 / 2000 = 1.5.
    bench.counters["evaluations/sample"] = (double) (left.evaluations + right.evaluations) / (2.0 * (double) bench.iterations());
    bench.counters["solves/sample"] = (double) (left.factorisations + right.factorisations) / (2.0 * (double) bench.iterations());
}

// This is the same workload as sampleSingle, with both channels passed through one
// processSamplePair call so the two forms compare directly.
void samplePair (benchmark::State& bench, double peak)
{
    const AmpCircuit amp = readyAmp();
    const auto input = sineBlock (peak, 1000.0);
    AmpChannelState left, right;
    amp.initChannelState (left);
    amp.initChannelState (right);
    size_t n = 0;
    double y[2];
    for (auto _ : bench)
    {
        const double x = input[n++ & 4095];
        // Outputs come back through the two pointers; the null operating-value pointers skip that
        // work.
        amp.processSamplePair (left, right, x, -x, &y[0], &y[1], nullptr, nullptr);
        benchmark::DoNotOptimize (y);
    }
    bench.SetItemsProcessed ((int64_t) bench.iterations() * 2);
    bench.counters["evaluations/sample"] = (double) (left.evaluations + right.evaluations) / (2.0 * (double) bench.iterations());
    bench.counters["solves/sample"] = (double) (left.factorisations + right.factorisations) / (2.0 * (double) bench.iterations());
}

// Items are channel-samples: both forms run two channels per iteration.
void BM_AmpSample_Nominal_Single (benchmark::State& s) { sampleSingle (s, nominalPeak); }
void BM_AmpSample_Nominal_Pair (benchmark::State& s) { samplePair (s, nominalPeak); }
void BM_AmpSample_Overdriven_Single (benchmark::State& s) { sampleSingle (s, overdrivenPeak); }
void BM_AmpSample_Overdriven_Pair (benchmark::State& s) { samplePair (s, overdrivenPeak); }

// The engine asks for two channels' operating values every sample.
void BM_AmpSample_Nominal_PairWithOperatingValues (benchmark::State& bench)
{
    const AmpCircuit amp = readyAmp();
    const auto input = sineBlock (nominalPeak, 1000.0);
    AmpChannelState left, right;
    amp.initChannelState (left);
    amp.initChannelState (right);
    size_t n = 0;
    // Three operating values are collected per channel, matching the size these arrays are given.
    double ops[2][3];
    double y[2];
    for (auto _ : bench)
    {
        const double x = input[n++ & 4095];
        amp.processSamplePair (left, right, x, -x, &y[0], &y[1], ops[0], ops[1]);
        benchmark::DoNotOptimize (y);
        benchmark::DoNotOptimize (ops);
    }
    bench.SetItemsProcessed ((int64_t) bench.iterations() * 2);
}

// A fresh AmpCircuit is built each iteration, so no state left by the previous solve carries into
// the timed one.
void operatingPoint (benchmark::State& bench, int q2Grade)
{
    CircuitSettings settings;
    settings.q2Type = q2Grade;
    for (auto _ : bench)
    {
        AmpCircuit amp;
        benchmark::DoNotOptimize (amp.solveOperatingPoint (settings, *defaultComponentTable()));
        // Reading q2DrainVoltage keeps the solve's stored result observable to the optimiser.
        benchmark::DoNotOptimize (amp.q2DrainVoltage);
    }
}

// Grade 1 in Q2 is the default case.
void BM_AmpOperatingPoint_Default (benchmark::State& s) { operatingPoint (s, 1); }
// Grade 2 in Q2 runs the Newton solve to its 40-step limit.
void BM_AmpOperatingPoint_FullNewton (benchmark::State& s) { operatingPoint (s, 2); }

// What a settings change costs the engine: operating point plus discretisation.
void BM_AmpRebuild (benchmark::State& bench)
{
    // The circuit object lives across iterations, as the engine's would when settings change.
    AmpCircuit amp;
    CircuitSettings settings;
    for (auto _ : bench)
    {
        // rv2 alternates between 120 and 121, so every iteration solves for a changed setting
        // rather than an identical one.
        settings.rv2 = settings.rv2 == 120.0 ? 121.0 : 120.0;
        amp.solveOperatingPoint (settings, *defaultComponentTable());
        benchmark::DoNotOptimize (amp.discretise (ampRate));
    }
}

// Settings are rebuilt inside the loop, so every search starts from the same inputs.
void calibration (benchmark::State& bench, double feedbackPart, int q2Grade)
{
    for (auto _ : bench)
    {
        CircuitSettings settings;
        settings.rv2 = 124.0;
        settings.feedbackPart = feedbackPart;
        settings.q2Type = q2Grade;
        // The call's arguments 1 and true are passed as they stand in every calibration case.
        benchmark::DoNotOptimize (solveCalibrationResistance (1, true, settings, *defaultComponentTable()));
    }
}

void BM_CalibrationSearch_FreshInstance (benchmark::State& s) { calibration (s, 0.0, 1); }
void BM_CalibrationSearch_FbDose0 (benchmark::State& s) { calibration (s, 450.0, 1); }
void BM_CalibrationSearch_FullNewton (benchmark::State& s) { calibration (s, 0.0, 2); }
} // namespace

BENCHMARK (BM_AmpSample_Nominal_Single);
BENCHMARK (BM_AmpSample_Nominal_Pair);
BENCHMARK (BM_AmpSample_Overdriven_Single);
BENCHMARK (BM_AmpSample_Overdriven_Pair);
BENCHMARK (BM_AmpSample_Nominal_PairWithOperatingValues);
BENCHMARK (BM_AmpOperatingPoint_Default);
BENCHMARK (BM_AmpOperatingPoint_FullNewton);
BENCHMARK (BM_AmpRebuild);
// The whole-search cases report in microseconds, while the per-sample cases keep the default unit.
BENCHMARK (BM_CalibrationSearch_FreshInstance)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CalibrationSearch_FbDose0)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CalibrationSearch_FullNewton)->Unit (benchmark::kMicrosecond);
