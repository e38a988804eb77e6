#pragma once

#include "editor/curve/CurvePlot.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvui
{

// One FFT bin's share of an analyser band.
struct BandWeight
{
    std::int32_t bin;
    float weight;
};

// The curve view's spectrum analyser: the newest 16384 samples of a ring, Hann
// windowed and transformed, gathered into 480 logarithmic bands with Gaussian
// weights 1/24 octave wide, smoothed, optionally tilted by +3 dB per octave about
// 1 kHz, and shown with a fall of at most 1 dB per pass. Channel 0 is the mid
// signal, channel 1 the side. Message thread only; a pass allocates nothing.
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 480;
    static constexpr int ringLength = 32768;
    static constexpr float startLevelDb = -120.0f;

    SpectrumAnalyser();

    // Rebuilds the band weights when the rate moved by more than 0.5 Hz.
    void setSampleRate (double rate);

    // One pass over a ring of ringLength samples whose next slot to be written is
    // writeIndex; the samples are read one by one with relaxed loads, so a pass may
    // mix two blocks while the audio thread writes on.
    void analyseRing (int channel, const std::atomic<float>* ring, std::int32_t writeIndex, bool tilt) noexcept;

    // The band weights of each band for a sample rate.
    static std::vector<std::vector<BandWeight>> makeBandWeights (const std::vector<double>& centres, double rate);

    const std::vector<double>& getBandCentres() const noexcept { return bandCentres; }
    const std::vector<std::vector<BandWeight>>& getBandWeights() const noexcept { return bandWeights; }
    double getWeightsSampleRate() const noexcept { return weightsSampleRate; }
    const std::vector<float>& getShownDb (int channel) const noexcept { return shownDb[(size_t) (channel & 1)]; }
    const std::vector<float>& getBandPower (int channel) const noexcept { return bandPower[(size_t) (channel & 1)]; }

private:
    void analyseBuffer (int channel, bool tilt) noexcept;

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> fftWindow;
    std::vector<float> fftBuffer;
    std::vector<double> bandCentres;
    std::vector<std::vector<BandWeight>> bandWeights;
    double weightsSampleRate = 0.0;
    std::array<std::vector<float>, 2> shownDb;
    std::array<std::vector<float>, 2> bandPower;
};

// The 480 points of one trace on the plot area: x at the band's centre frequency,
// y from -90 dB (bottom edge) to -6 dB (top edge).
std::vector<juce::Point<float>> analyzerPoints (const CurvePlot& plot, const std::vector<double>& bandCentres,
                                                const std::vector<float>& shownDb);

// A polyline smoothed with quadratic segments through the midpoints; empty for
// fewer than three points. Used for the traces and the phase curve.
juce::Path makeSmoothPath (const std::vector<juce::Point<float>>& points);

// Closed regions wherever the side trace lies more than half a pixel above the
// mid trace, between the two traces.
juce::Path makeSideAboveMidPath (const std::vector<juce::Point<float>>& mid, const std::vector<juce::Point<float>>& side);

} // namespace tarvui
