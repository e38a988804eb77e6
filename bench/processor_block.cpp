// Cost of the whole plug-in's audio callback for one 512-sample stereo block at
// 48 kHz: the router, the gain link and the engine on the full and the economy
// path, as a pair and in mid mode, and while the routing fade runs.

#include "processor/TarvelProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void fill (juce::AudioBuffer<float>& buffer, int block)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.1f * (float) std::sin (0.0654 * (block * blockSize + i) + c));
}

void processBlocks (benchmark::State& bench, bool economy, int stereoMode)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    processor.setParameterValue (tarvshell::parameterIds::economy, economy ? 1.0f : 0.0f);
    processor.getParameterState().state.setProperty ("stereoMode", stereoMode, nullptr);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    // Past the path change and the routing fade.
    for (; block < 20; ++block)
    {
        fill (buffer, block);
        processor.processBlock (buffer, midi);
    }

    for (auto _ : bench)
    {
        fill (buffer, block++);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    bench.SetItemsProcessed (bench.iterations() * blockSize);
    bench.counters["cpu_per_audio_second"] = benchmark::Counter ((double) blockSize / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void fullPathPair (benchmark::State& bench) { processBlocks (bench, false, 0); }
void fullPathMid (benchmark::State& bench) { processBlocks (bench, false, 1); }
void economyPathPair (benchmark::State& bench) { processBlocks (bench, true, 0); }

// A routing change every block keeps the router fading and the engine restarting.
void fullPathWhileRoutingChanges (benchmark::State& bench)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : bench)
    {
        if (block % 4 == 0)
            processor.setChannels (block % 8 == 0 ? 1 : 0, block % 8 == 0 ? 0 : 1);
        fill (buffer, block++);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench.SetItemsProcessed (bench.iterations() * blockSize);
}
} // namespace

BENCHMARK (fullPathPair)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullPathMid)->Unit (benchmark::kMicrosecond);
BENCHMARK (economyPathPair)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullPathWhileRoutingChanges)->Unit (benchmark::kMicrosecond);
