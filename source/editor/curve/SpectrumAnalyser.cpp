/*
 * Turns the audio thread's mid and side rings into smoothed per-band levels for the curve view.
 * setSampleRate rebuilds the band weighting table only when the rate moves. analyseRing copies the
 * ring's samples into the buffer, and analyseBuffer windows and transforms them and folds the bins
 * into numBands log-spaced bands. Power and shown level persist per channel across calls. The free
 * functions turn shown levels into screen points, a smoothed trace, and the regions where side
 * lies above mid.
 */
#include "editor/curve/SpectrumAnalyser.h"

#include <cmath>

namespace tarvui
{

SpectrumAnalyser::SpectrumAnalyser()
    : fftWindow ((size_t) fftSize),
      fftBuffer ((size_t) (2 * fftSize), 0.0f),
      bandCentres (logSpacedFrequencies (numBands))
{
    // Shown levels start at startLevelDb and band power starts at 0, so the trace rises from
    // there.
    for (auto& levels : shownDb)
        levels.assign ((size_t) numBands, startLevelDb);

    for (auto& power : bandPower)
        power.assign ((size_t) numBands, 0.0f);

    for (int i = 0; i < fftSize; ++i)
        fftWindow[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f / (float) (fftSize - 1));
}

void SpectrumAnalyser::setSampleRate (double rate)
{
    // A 0.5 Hz tolerance avoids rebuilding the weights over tiny rate differences.
    if (std::abs (rate - weightsSampleRate) > 0.5)
    {
        bandWeights = makeBandWeights (bandCentres, rate);
        weightsSampleRate = rate;
    }
}

std::vector<std::vector<BandWeight>> SpectrumAnalyser::makeBandWeights (const std::vector<double>& centres, double rate)
{
    std::vector<std::vector<BandWeight>> weights (centres.size());

    // A non-positive or non-finite rate leaves every band empty, and analyseBuffer then reads zero
    // power for each band.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return weights;

    const auto binWidth = rate / (double) fftSize;
    // The usable bins run from 1 to half the transform minus one, so the DC bin is never used.
    const auto lastBin = fftSize / 2 - 1;
    const auto eighthBelow = std::pow (2.0, -1.0 / 8.0);
    const auto eighthAbove = std::pow (2.0, 1.0 / 8.0);

    for (size_t b = 0; b < centres.size(); ++b)
    {
        const auto c = centres[b];
        auto& band = weights[b];

        // Each band takes the bins within an eighth of an octave on either side of its centre:
        // from ceil(c·2^(-1/8)/w) to floor(c·2^(1/8)/w).
        const auto lo = std::max (1.0, std::ceil (eighthBelow * c / binWidth));
        const auto hi = std::min ((double) lastBin, std::floor (eighthAbove * c / binWidth));

        for (auto k = (int) lo; k <= (int) hi; ++k)
        {
            // The weight is a Gaussian in octaves with a 1/24-octave spread: a bin 1/24 octave off
            // weighs about 0.61, and one at 1/8 octave weighs about 0.011.
            const auto octaves = std::log2 ((double) k * binWidth / c) / (1.0 / 24.0);
            band.push_back ({ k, (float) std::exp (-0.5 * octaves * octaves) });
        }

        if (band.empty())
        {
            // No bin within an eighth of an octave: interpolate between the two bins
            // around the centre. A centre beyond the usable bins leans wholly on the
            // nearest one instead of extrapolating to a negative weight.
            const auto r = c / binWidth;
            // For example, r = 3.4 gives bin 3 with weight 0.6 and bin 4 with weight 0.4.
            const auto k = juce::jlimit (1, lastBin - 1, (int) r);
            const auto frac = juce::jlimit (0.0f, 1.0f, (float) (r - (double) k));
            band.push_back ({ k, 1.0f - frac });
            band.push_back ({ k + 1, frac });
        }
    }

    return weights;
}

void SpectrumAnalyser::analyseRing (int channel, const std::atomic<float>* ring, std::int32_t writeIndex, bool tilt) noexcept
{
    if (ring == nullptr)
        return;

    // The newest fftSize samples, oldest first.
    const auto start = (int) (((std::int64_t) writeIndex % ringLength + ringLength + fftSize) % ringLength);

    for (int i = 0; i < fftSize; ++i)
        fftBuffer[(size_t) i] = ring[(start + i) & (ringLength - 1)].load (std::memory_order_relaxed);

    analyseBuffer (channel, tilt);
}

void SpectrumAnalyser::analyseBuffer (int channel, bool tilt) noexcept
{
    for (int i = 0; i < fftSize; ++i)
        fftBuffer[(size_t) i] *= fftWindow[(size_t) i];

    // The frequency-only transform uses 2·fftSize floats as its workspace, with real input in the
    // first half, so the second half is cleared first.
    std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), false);

    // channel & 1 folds any channel number onto 0 or 1.
    auto& power = bandPower[(size_t) (channel & 1)];
    auto& shown = shownDb[(size_t) (channel & 1)];
    // A Hann-windowed sine of amplitude 1 centred on a bin peaks at about a
    // quarter of the transform length.
    constexpr double fullScale = fftSize / 4;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        double sum = 0.0, weightSum = 0.0;

        if (b < bandWeights.size())
        {
            for (const auto& entry : bandWeights[b])
            {
                // Dividing by fullScale makes a full-scale sine read about 1, which is 0 dB.
                const auto magnitude = (double) fftBuffer[(size_t) entry.bin] / fullScale;
                sum += (double) entry.weight * magnitude * magnitude;
                weightSum += (double) entry.weight;
            }
        }

        // This is the weighted mean power; the 1e-12 floor keeps an empty band at 0 rather than
        // dividing by zero.
        const auto p = sum / std::max (1e-12, weightSum);
        // A one-pole smoothing step runs on each call, keeping 0.7 of the old power.
        power[b] = 0.7f * power[b] + 0.3f * (float) p;

        // The 1e-20 term floors silence at -200 dB instead of taking the log of zero.
        auto level = 10.0 * std::log10 ((double) power[b] + 1e-20);

        if (tilt)
            level += 3.0 * std::log2 (bandCentres[b] / 1000.0);

        // Rises show at once, while falls are limited to 1 dB per call. For example, with shown at
        // -30 and a new level of -50, shown becomes -31.
        shown[b] = std::max (shown[b] - 1.0f, (float) level);
    }
}

std::vector<juce::Point<float>> analyzerPoints (const CurvePlot& plot, const std::vector<double>& bandCentres,
                                                const std::vector<float>& shownDb)
{
    const auto area = plot.area();
    const auto n = std::min (bandCentres.size(), shownDb.size());
    std::vector<juce::Point<float>> points;
    points.reserve (n);

    for (size_t b = 0; b < n; ++b)
    {
        // Only x is used, so the level passed is irrelevant.
        const auto x = plot.toScreen (bandCentres[b], 0.0).x;
        // Maps -90 to -6 dB onto the plot from bottom to top, clamping outside that range. For
        // example, -48 dB lands halfway up.
        const auto y = area.getBottom() - area.getHeight() * juce::jlimit (0.0f, 1.0f, (shownDb[b] + 90.0f) / 84.0f);
        points.push_back ({ x, y });
    }

    return points;
}

juce::Path makeSmoothPath (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;

    // Fewer than three points give an empty path.
    if (points.size() < 3)
        return path;

    path.startNewSubPath (points.front());

    for (size_t i = 1; i + 1 < points.size(); ++i)
    {
        // Each inner point acts as the control point of a quadratic ending at the midpoint to the
        // next point, so the curve passes through the midpoints rather than the points themselves.
        const auto end = (points[i] + points[i + 1]) * 0.5f;
        path.quadraticTo (points[i], end);
    }

    path.lineTo (points.back());
    return path;
}

juce::Path makeSideAboveMidPath (const std::vector<juce::Point<float>>& mid, const std::vector<juce::Point<float>>& side)
{
    juce::Path path;
    const auto n = std::min (mid.size(), side.size());
    size_t runStart = 0;
    bool inRun = false;

    // The loop runs one step past n, so a run that reaches the last point is still closed.
    for (size_t i = 0; i <= n; ++i)
    {
        // Screen y grows downwards, so side is above mid when its y is more than 0.5 px smaller.
        const bool above = i < n && mid[i].y - 0.5f > side[i].y;

        if (above && ! inRun)
        {
            runStart = i;
            inRun = true;
        }
        else if (! above && inRun)
        {
            // Each region's outline runs forward along side and back along mid, starting and
            // ending on mid.
            path.startNewSubPath (mid[runStart]);

            for (size_t k = runStart; k < i; ++k)
                path.lineTo (side[k]);

            for (size_t k = i; k-- > runStart;)
                path.lineTo (mid[k]);

            path.closeSubPath();
            inRun = false;
        }
    }

    return path;
}

} // namespace tarvui
