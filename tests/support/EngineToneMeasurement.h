#pragma once

#include "EngineTestSupport.h"

#include "processor/FactoryPrograms.h"
#include "engine/TarvelEngine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

// Steady-state tone measurements through a freshly prepared engine (one
// channel): the gain of a sine and its harmonics. Shared by the engine's level
// tests and the level report program, so both measure the same way.
namespace toneMeasure
{
using engineTest::neutralSettings;
using engineTest::pi;

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
inline double gainToDb (double gain) { return 20.0 * std::log10 (gain); }

// The same with a factory program's equaliser controls, as the processor maps them.
inline tarvengine::EngineSettings programSettings (int index)
{
    tarvengine::EngineSettings s = neutralSettings();
    const tarvshell::FactoryProgram& p = tarvshell::factoryPrograms[(size_t) index];
    s.eq.lowBoost = p.lowBoost / 10.0;
    s.eq.lowAtten = p.lowAtten / 10.0;
    s.eq.lowFreq = p.lowFrequencyPosition;
    s.eq.lowAttenFreq = p.lowFrequencyPosition;
    s.eq.midLevel = p.midLevel / 10.0;
    s.eq.midWidth = p.midWidth / 10.0;
    s.eq.midFreq = p.midFreq;
    s.eq.highLevel = p.highLevel / 10.0;
    s.eq.highFreq = p.highFreq;
    return s;
}

// How long the signal runs before and while it is measured. The settling
// covers the coupling capacitors and loss sections (time constants below
// a tenth of a second); the iron's bias current is off in these settings.
struct Timing
{
    double settleSeconds = 0.25;
    double windowSeconds = 0.05;
};

// Amplitude of the component at `frequency` of x[from, from + length), by a
// four-term Blackman-Harris window; exact for a tone whole numbers of whose
// periods fill the window, and blind (below -140 dB) to tones at least five
// bins away from it.
inline double toneAmplitude (const std::vector<float>& x, int from, int length, double frequency, double rate)
{
    std::complex<double> sum;
    double weights = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double phase = 2.0 * pi * n / length;
        const double w = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase)
                         - 0.01168 * std::cos (3.0 * phase);
        const double angle = 2.0 * pi * frequency * (from + n) / rate;
        sum += w * (double) x[(size_t) (from + n)] * std::complex<double> (std::cos (angle), -std::sin (angle));
        weights += w;
    }
    return 2.0 * std::abs (sum) / weights;
}

// Runs `signal` through a fresh engine at `rate` in host blocks of 256 samples.
inline std::vector<float> process (const tarvengine::EngineSettings& settings, double rate, std::vector<float> signal)
{
    auto engine = engineTest::preparedEngine (rate, 1, settings);
    std::vector<std::vector<float>> channels { std::move (signal) };
    engineTest::run (*engine, channels, 0, (int) channels[0].size(), 256);
    return std::move (channels[0]);
}

// What the level tests and the report measure.
constexpr int measuredPrograms[] = { 3, 19, 20 }; // body and air, drum bus punch, big smile
constexpr double linearityLevels[] = { -20.0, -40.0, -60.0, -80.0, -100.0 };
constexpr double operatingLevels[] = { -18.0, -12.0, -6.0 };
constexpr double operatingFrequencies[] = { 30.0, 1000.0, 10000.0 };
constexpr double curveFrequencies[] = { 30.0, 40.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0,
                                        10000.0, 16000.0 };
constexpr Timing linearityTiming { 0.25, 0.05 };
constexpr Timing distortionTiming { 0.5, 0.1 };
constexpr Timing saturationTiming { 0.5, 0.2 };
constexpr Timing operatingTiming { 0.5, 0.2 };
constexpr Timing curveTiming { 0.4, 0.2 };

// Window length in samples holding whole periods of every tone: the
// tones must be multiples of rate / length.
inline int windowLength (double rate, double seconds) { return (int) std::lround (rate * seconds); }

struct ToneResult
{
    double gainDb = 0.0;
    double thdDb = 0.0; // harmonics 2 to 5 against the fundamental
};

// A sine of `levelDbfs` peak at `frequency`, snapped to a bin of the window.
inline ToneResult measureTone (const tarvengine::EngineSettings& settings, double rate, double frequency, double levelDbfs,
                               Timing timing = {})
{
    const int window = windowLength (rate, timing.windowSeconds);
    const int settle = windowLength (rate, timing.settleSeconds);
    const double bin = rate / window;
    const double f = std::max (1.0, std::round (frequency / bin)) * bin;
    const double amplitude = dbToGain (levelDbfs);

    std::vector<float> x ((size_t) (settle + window));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (amplitude * std::sin (2.0 * pi * f * (double) n / rate));

    const std::vector<float> y = process (settings, rate, std::move (x));
    const double fundamental = toneAmplitude (y, settle, window, f, rate);
    double harmonics = 0.0;
    for (int k = 2; k <= 5; ++k)
        if (k * f < 0.5 * rate)
            harmonics += std::pow (toneAmplitude (y, settle, window, k * f, rate), 2.0);

    return { gainToDb (fundamental / amplitude), 10.0 * std::log10 (harmonics / (fundamental * fundamental)) };
}
} // namespace toneMeasure
