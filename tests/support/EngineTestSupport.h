#pragma once

#include "engine/TarvelEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Shared helpers of the engine tests: signals, block-wise processing, tone gain.
namespace engineTest
{
constexpr double pi = 3.14159265358979323846;

// Self-calibrating settings with the equaliser neutral, as the processor hands them.
inline tarvengine::EngineSettings neutralSettings()
{
    tarvengine::EngineSettings s;
    s.selfCalibrate = true;
    s.circuit.rv2 = 124.0;
    return s;
}

inline std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude)
{
    std::vector<float> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = (float) (amplitude * std::sin (2.0 * pi * frequency * n / sampleRate));
    return x;
}

// Processes [from, to) of the channels in host blocks of `block` samples.
inline void run (tarvengine::TarvelEngine& engine, std::vector<std::vector<float>>& channels, int from, int to, int block)
{
    for (int start = from; start < to; start += block)
    {
        float* pointers[2] {};
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + start;
        engine.process (pointers, (int) channels.size(), std::min (block, to - start));
    }
}

// Amplitude of the tone at `frequency` in x[from, from + length) relative to `amplitude`, in dB.
inline double toneGainDb (const std::vector<float>& x, int from, int length, double frequency,
                          double sampleRate, double amplitude)
{
    double re = 0.0, im = 0.0;
    for (int n = from; n < from + length; ++n)
    {
        re += x[(size_t) n] * std::cos (2.0 * pi * frequency * n / sampleRate);
        im += x[(size_t) n] * std::sin (2.0 * pi * frequency * n / sampleRate);
    }
    return 20.0 * std::log10 (2.0 * std::hypot (re, im) / length / amplitude);
}

// Largest sample-to-sample step of x over [from, to).
inline double largestStep (const std::vector<float>& x, int from, int to)
{
    double largest = 0.0;
    for (int n = std::max (from, 1); n < to; ++n)
        largest = std::max (largest, (double) std::abs (x[(size_t) n] - x[(size_t) n - 1]));
    return largest;
}

// Largest sample-to-sample step of x over [from, to) relative to what a sine of
// `frequency` at the local amplitude (peak within +-`reach` samples) could make.
// A smooth change of level stays near 1; a jump shows as a large ratio.
inline double largestStepRatio (const std::vector<float>& x, int from, int to, double frequency,
                                double sampleRate, int reach)
{
    const double slope = 2.0 * pi * frequency / sampleRate;
    double largest = 0.0;
    for (int n = std::max (from, 1); n < to; ++n)
    {
        double local = 0.0;
        for (int m = std::max (0, n - reach); m < std::min ((int) x.size(), n + reach); ++m)
            local = std::max (local, (double) std::abs (x[(size_t) m]));
        const double step = std::abs (x[(size_t) n] - x[(size_t) n - 1]);
        largest = std::max (largest, step / (slope * local));
    }
    return largest;
}

// Engines are large (two amplifier models, resampler designs): keep them off the stack.
inline std::unique_ptr<tarvengine::TarvelEngine> preparedEngine (double sampleRate, int channels, const tarvengine::EngineSettings& s,
                                                                 tarvcircuit::SolverTolerance tolerance = {})
{
    auto engine = std::make_unique<tarvengine::TarvelEngine>();
    engine->setSolverTolerance (tolerance);
    engine->setSettings (s);
    engine->prepare (sampleRate, channels);
    engine->setSettings (s);
    return engine;
}
} // namespace engineTest
