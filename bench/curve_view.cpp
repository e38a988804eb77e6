#include "editor/curve/CurvePlot.h"
#include "editor/curve/CurveHandles.h"
#include "editor/curve/CurveResponse.h"
#include "editor/curve/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace tarvui;

// One analyser pass over a ring: the view runs up to two per 33 ms tick.
static void analyserPass (benchmark::State& state)
{
    std::unique_ptr<std::atomic<float>[]> ring (new std::atomic<float>[SpectrumAnalyser::ringLength]);

    for (int i = 0; i < SpectrumAnalyser::ringLength; ++i)
        ring[(size_t) i].store ((float) std::sin (0.05 * i) * 0.5f);

    SpectrumAnalyser analyser;
    analyser.setSampleRate (48000.0);

    for (auto _ : state)
    {
        analyser.analyseRing (0, ring.get(), 1234, true);
        benchmark::DoNotOptimize (analyser.getShownDb (0).data());
    }
}
BENCHMARK (analyserPass)->Unit (benchmark::kMillisecond);

// The band weights, rebuilt whenever the sample rate changes.
static void bandWeights (benchmark::State& state)
{
    const auto centres = logSpacedFrequencies (SpectrumAnalyser::numBands);

    for (auto _ : state)
        benchmark::DoNotOptimize (SpectrumAnalyser::makeBandWeights (centres, 48000.0));
}
BENCHMARK (bandWeights)->Unit (benchmark::kMillisecond);

// A full recompute of curve, phase and ghost, as after a knob move while bypassed.
static void curveRecompute (benchmark::State& state)
{
    tarvcircuit::EqSettings eq;
    eq.lowBoost = 0.6;
    eq.midLevel = 0.7;
    CurveResponse response;

    for (auto _ : state)
    {
        computeCurveResponse (eq, true, false, curveFrequencies(), response);
        benchmark::DoNotOptimize (response.curveDb.data());
    }
}
BENCHMARK (curveRecompute)->Unit (benchmark::kMillisecond);

// One handle's height: the paint pays this four times in edit mode.
static void handlePeak (benchmark::State& state)
{
    tarvcircuit::EqSettings eq;

    for (auto _ : state)
        benchmark::DoNotOptimize (sectionPeakGainDb (eq, 2, 0.8, 3));
}
BENCHMARK (handlePeak)->Unit (benchmark::kMicrosecond);
