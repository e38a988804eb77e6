// Cost of the audio engine: the real-time factor (seconds of stereo audio per second
// of one core) of both paths at the usual host rates, on a programme of partials and
// on pink noise at neutral and hot settings with the solvers' work per sample, and
// the worst single callback while the calibration search runs on the audio thread.

#include "HardInputTable.h"
#include "processor/ParameterSnapshot.h"
#include "engine/TarvelEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>

using namespace tarvengine;
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;

// What the processor hands the engine for a fresh instance.
EngineSettings defaultSettings (bool economy)
{
    EngineSettings s = hardInput::settingsFor (tarvshell::ParameterSnapshot {});
    s.economy = economy;
    return s;
}

// One channel brought to -18 dBFS RMS, given the sum of its squares.
void scaleToMinus18DbfsRms (std::vector<float>& channel, double sumSquares)
{
    const double scale = std::pow (10.0, -18.0 / 20.0) / std::sqrt (sumSquares / (double) channel.size());
    for (auto& sample : channel)
        sample = (float) (sample * scale);
}

// A programme-like stereo signal at -18 dBFS RMS: a handful of partials with slow
// level movement and a little noise, different on the two sides.
std::vector<std::vector<float>> programme (double sampleRate, int length)
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) length));
    const double partials[] = { 55.0, 110.0, 220.0, 440.0, 1250.0, 3300.0, 7000.0, 12500.0 };
    std::uint32_t noise = 12345u;

    for (int c = 0; c < 2; ++c)
    {
        double sumSquares = 0.0;
        for (int n = 0; n < length; ++n)
        {
            const double t = n / sampleRate;
            double v = 0.0;
            for (int p = 0; p < 8; ++p)
                v += std::sin (2.0 * pi * partials[p] * (1.0 + 0.003 * c) * t + p) / (1.0 + p)
                     * (0.6 + 0.4 * std::sin (2.0 * pi * (0.7 + 0.3 * p) * t));
            noise = noise * 1664525u + 1013904223u;
            v += 0.02 * ((double) (noise >> 8) / 16777216.0 - 0.5);
            x[(size_t) c][(size_t) n] = (float) v;
            sumSquares += v * v;
        }

        scaleToMinus18DbfsRms (x[(size_t) c], sumSquares);
    }

    return x;
}

// Pink noise at -18 dBFS RMS, different on the two sides: Paul Kellet's refined
// filter on uniform white noise from a fixed seed, so every run feeds the same
// samples. Music's spectrum falls about as pink noise does, which makes it
// harder for the solvers than a few partials are.
std::vector<std::vector<float>> pinkNoise (int length)
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) length));
    for (int c = 0; c < 2; ++c)
    {
        std::uint32_t noise = 2463534242u + 7919u * (std::uint32_t) c;
        double b[7] {};
        double sumSquares = 0.0;
        for (int n = 0; n < length; ++n)
        {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double white = (double) noise / 2147483648.0 - 1.0;
            b[0] = 0.99886 * b[0] + white * 0.0555179;
            b[1] = 0.99332 * b[1] + white * 0.0750759;
            b[2] = 0.96900 * b[2] + white * 0.1538520;
            b[3] = 0.86650 * b[3] + white * 0.3104856;
            b[4] = 0.55000 * b[4] + white * 0.5329522;
            b[5] = -0.7616 * b[5] - white * 0.0168980;
            const double v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
            b[6] = white * 0.115926;
            x[(size_t) c][(size_t) n] = (float) v;
            sumSquares += v * v;
        }

        scaleToMinus18DbfsRms (x[(size_t) c], sumSquares);
    }
    return x;
}

// The hot setting: the input driven 18 dB harder into the network and the
// amplifier, the iron on at full dose, low boost and high lift raised.
EngineSettings hotSettings() { return hardInput::settingsFor (hardInput::hotSnapshot()); }

std::unique_ptr<TarvelEngine> makeEngine (double sampleRate, const EngineSettings& s)
{
    auto engine = std::make_unique<TarvelEngine>();
    engine->setSettings (s);
    engine->prepare (sampleRate, 2);
    engine->setSettings (s);
    return engine;
}

// The processor runs every callback with denormals flushed; so does the benchmark.
struct ScopedFlushToZero
{
    ScopedFlushToZero()
    {
#if defined(__SSE2__)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040);
#endif
    }

    ~ScopedFlushToZero()
    {
#if defined(__SSE2__)
        _mm_setcsr (saved);
#endif
    }

    unsigned int saved = 0;
};

// Real-time factor: one iteration processes one second of stereo audio in 512-sample blocks.
void realTimeFactor (benchmark::State& state, const EngineSettings& s, const std::vector<std::vector<float>>& source,
                     TarvelEngine& engine)
{
    const int length = (int) source[0].size();
    auto work = source;
    constexpr int block = 512;

    for (auto _ : state)
    {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();

        for (int start = 0; start < length; start += block)
        {
            float* pointers[2] = { work[0].data() + start, work[1].data() + start };
            engine.setSettings (s);
            engine.process (pointers, 2, std::min (block, length - start));
        }

        benchmark::DoNotOptimize (work[0].data());
    }

    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void programmeRealTimeFactor (benchmark::State& state, bool economy)
{
    const double sampleRate = (double) state.range (0);
    const ScopedFlushToZero flush;
    const EngineSettings s = defaultSettings (economy);
    auto engine = makeEngine (sampleRate, s);
    realTimeFactor (state, s, programme (sampleRate, (int) sampleRate), *engine);
}

void FullPath (benchmark::State& state) { programmeRealTimeFactor (state, false); }
void EconomyPath (benchmark::State& state) { programmeRealTimeFactor (state, true); }

// The full path on pink noise, at neutral settings (second argument 0) or hot (1),
// with the solvers' work: amplifier evaluations, factorisations and fallbacks
// (rejected guesses and samples the first solve left to the ladder) per amplifier
// sample, iterations per solve of the iron core and of the input transformer's core.
// A build with TARVEL_ONE_STEP_LIMIT runs the same cases with every per-sample
// solve cut to one Newton step: the model's limit the path is measured against.
void FullPathPinkNoise (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const ScopedFlushToZero flush;
    const EngineSettings s = state.range (1) != 0 ? hotSettings() : defaultSettings (false);
    auto engine = makeEngine (sampleRate, s);

    const SolverWork before = engine->getSolverWork();
    realTimeFactor (state, s, pinkNoise ((int) sampleRate), *engine);
    const SolverWork after = engine->getSolverWork();

    auto ratio = [] (std::uint64_t part, std::uint64_t whole) { return whole > 0 ? (double) part / (double) whole : 0.0; };
    const std::uint64_t ampSamples = after.ampSamples - before.ampSamples;
    state.counters["amp_evaluations"] = ratio (after.ampEvaluations - before.ampEvaluations, ampSamples);
    state.counters["amp_factorisations"] = ratio (after.ampFactorisations - before.ampFactorisations, ampSamples);
    state.counters["amp_fallbacks"] = ratio (after.ampFallbacks - before.ampFallbacks, ampSamples);
    state.counters["iron_iterations"] = ratio (after.ironIterations - before.ironIterations, after.ironSolves - before.ironSolves);
    state.counters["input_core_iterations"] = ratio (after.inputCoreIterations - before.inputCoreIterations,
                                                     after.inputCoreSolves - before.inputCoreSolves);
}

// Worst single callback at 48 kHz while "q2Type" steps through its grades and "rv1"
// sweeps: every grade change searches the calibration resistance on the audio thread
// and cross-fades the amplifier, every rv1 move searches (at most once per 1024
// samples) and rebuilds in place. The same automated session is run several times
// from a fresh engine; each callback counts with its fastest run, so that a
// preemption of the benchmark by the system does not pass for the engine's cost.
void WorstCallbackWhileAutomating (benchmark::State& state)
{
    const ScopedFlushToZero flush;
    const int block = (int) state.range (0);
    const double sampleRate = 48000.0;
    const int length = 2 * (int) sampleRate;
    const int callbacks = (length + block - 1) / block;
    const auto source = programme (sampleRate, length);
    constexpr int runs = 5;

    std::vector<double> fastest ((size_t) callbacks, 1.0e30);
    double slowestSeen = 0.0;

    for (auto _ : state)
    {
        for (int run = 0; run < runs; ++run)
        {
            EngineSettings s = defaultSettings (false);
            auto engine = makeEngine (sampleRate, s);
            auto work = source;

            for (int call = 0; call < callbacks; ++call)
            {
                const int start = call * block;
                const double t = start / sampleRate;
                s.circuit.rv1 = 700.0 + 500.0 * std::sin (2.0 * pi * 0.5 * t);
                s.circuit.q2Type = (int) (t / 0.05) % 3;

                float* pointers[2] = { work[0].data() + start, work[1].data() + start };
                const auto begin = std::chrono::steady_clock::now();
                engine->setSettings (s);
                engine->process (pointers, 2, std::min (block, length - start));
                const auto end = std::chrono::steady_clock::now();

                const double ms = std::chrono::duration<double, std::milli> (end - begin).count();
                fastest[(size_t) call] = std::min (fastest[(size_t) call], ms);
                slowestSeen = std::max (slowestSeen, ms);
            }

            benchmark::DoNotOptimize (work[0].data());
        }
    }

    double worst = 0.0, total = 0.0;
    for (double ms : fastest)
    {
        worst = std::max (worst, ms);
        total += ms;
    }

    state.counters["worst_callback_ms"] = worst;
    state.counters["mean_callback_ms"] = total / callbacks;
    state.counters["slowest_seen_ms"] = slowestSeen;
    state.counters["budget_ms"] = 1000.0 * block / sampleRate;
}

// The full path on one case of the hard-input table, stereo, in callbacks of the
// fourth argument's length: one iteration is one second of audio, and the engine
// runs on from one iteration to the next. Besides the real-time factor, the
// amplifier's device-law evaluations per channel sample, the samples it left
// unsolved, the output's peak, and the worst callback after the first second as
// a share of its real-time budget (each callback counted with its fastest
// iteration after the first, so that a preemption of the benchmark by the
// system does not pass for the engine's cost). "+24 dB" runs with the gain
// link on: the output gain takes back what the input gain adds.
void HardInput (benchmark::State& state)
{
    using namespace hardInput;
    const auto signal = allSignals[state.range (0)];
    const auto drive = allDrives[state.range (1)];
    const double sampleRate = (double) state.range (2);
    const int block = (int) state.range (3);
    const ScopedFlushToZero flush;
    EngineSettings s = settingsFor (snapshotFor (drive, 1));
    if (drive == Drive::boosted)
        s.outputGainDb = -s.inputGainDb;
    auto engine = makeEngine (sampleRate, s);

    const int length = (int) sampleRate;
    const auto source = makeSignal (signal, sampleRate, length);
    auto work = source;
    const int callbacks = (length + block - 1) / block;
    std::vector<double> fastest ((size_t) callbacks, 1.0e30);
    double peak = 0.0;
    int iteration = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();

        for (int call = 0; call < callbacks; ++call)
        {
            const int start = call * block;
            float* pointers[2] = { work[0].data() + start, work[1].data() + start };
            const auto begin = std::chrono::steady_clock::now();
            engine->process (pointers, 2, std::min (block, length - start));
            const auto end = std::chrono::steady_clock::now();
            if (iteration > 0)
                fastest[(size_t) call] = std::min (fastest[(size_t) call], std::chrono::duration<double> (end - begin).count());
        }
        benchmark::DoNotOptimize (work[0].data());

        state.PauseTiming();
        for (const auto& channel : work)
            for (float sample : channel)
                peak = std::max (peak, (double) std::abs (sample));
        ++iteration;
        state.ResumeTiming();
    }

    const SolverWork counts = engine->getSolverWork();
    state.SetLabel (std::string (signalName (signal)) + ", " + driveName (drive));
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["evaluations_per_sample"] = (double) counts.ampEvaluations / (double) std::max<std::uint64_t> (counts.ampSamples, 1);
    state.counters["failed_samples"] = (double) counts.ampFailures;
    state.counters["output_peak"] = peak;
    state.counters["worst_callback_share"] = *std::max_element (fastest.begin(), fastest.end()) * sampleRate / block;
}

// The three hardest signals (alternating, white noise, 5 kHz square) at +24 dB
// and hot, at every rate the engine takes, in 32-, 64- and 512-sample callbacks.
void hardInputCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "signal", "drive", "rate", "block" });
    for (int rate : { 44100, 48000, 96000, 192000, 384000, 768000 })
        for (int drive : { 1, 2 })
            for (int signal : { 0, 1, 3 })
                for (int block : { 32, 64, 512 })
                    b->Args ({ signal, drive, rate, block });
}
} // namespace

BENCHMARK (HardInput)->Apply (hardInputCases)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (FullPath)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Arg (384000)->Unit (benchmark::kMillisecond);
BENCHMARK (FullPathPinkNoise)
    ->ArgNames ({ "rate", "hot" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (EconomyPath)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Arg (384000)->Unit (benchmark::kMillisecond);
BENCHMARK (WorstCallbackWhileAutomating)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->Iterations (1);
