/*
 * Prepares the engine for a host rate and holds the state the audio thread reads. prepare picks
 * the oversampling factors, designs the FIR and half-band resamplers, measures the economy path's
 * delay, builds its loss high-passes, sizes the dry delay and restarts the paths. restartPaths and
 * reset clear filter and fade state and mark a model rebuild as pending, which the next process
 * call completes before any audio runs. Peak meters and operating extremes are atomics that the
 * audio thread raises and the take methods read and clear.
 */
#include "processor/engine/TarvelEngine.h"

#include "circuit/CalibrationSearch.h"

#include <algorithm>
#include <cmath>
#include <complex>

TarvelEngine::TarvelEngine() : table (*defaultComponentTable())
{
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free,
                   "meters and the published resistance are shared without locks");

    for (int c = 0; c < 2; ++c)
    {
        inputPeak[c].store (0.0f);
        outputPeak[c].store (0.0f);
        circuitPeak[c].store (0.0f);
    }

    // Each minimum starts at 1.0e9 and each maximum at -1.0e9, so the first measured value
    // replaces them and an untouched slot can be recognised later.
    for (int i = 0; i < 3; ++i)
    {
        operatingMin[i].store (1.0e9f);
        operatingMax[i].store (-1.0e9f);
    }
}

TarvelEngine::~TarvelEngine() = default;

void TarvelEngine::prepare (double newSampleRate, int channels)
{
    // A host never offers a rate that is not a positive number; should one arrive,
    // the engine still builds a valid path rather than divide by it.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;
    channelCount = std::clamp (channels, 1, 2);

    const double fs = sampleRate;

    // Lower host rates get more oversampling. At 48 kHz, L = 8 and M = 4 give a network rate of
    // 384 kHz and a circuit rate of 192 kHz; above 200 kHz both run at the host rate.
    if (fs <= 50000.0)       { networkFactor = 8; circuitFactor = 4; }
    else if (fs <= 100000.0) { networkFactor = 4; circuitFactor = 2; }
    else if (fs <= 200000.0) { networkFactor = 2; circuitFactor = 1; }
    else                     { networkFactor = 1; circuitFactor = 1; }

    const int L = networkFactor, M = circuitFactor;
    // At 48 kHz the passband ends at 21768 Hz, so the up and down filters stop at 26232 Hz. The
    // halving filter stops at M * fs - passEdge (170232 Hz), so nothing that would fold into the
    // passband at the circuit rate survives.
    const double passEdge = std::min (0.4535 * fs, 40000.0);

    designKaiserLowpass (upDesign, L * fs, L, passEdge, fs - passEdge, 100.0, 0);

    if (L >= 2)
        designKaiserLowpass (halfDesign, L * fs, 2, passEdge, M * fs - passEdge, 100.0, 2 * L);
    else
        designKaiserLowpass (halfDesign, fs, 1, passEdge, fs - passEdge, 100.0, 0);

    designKaiserLowpass (downDesign, M * fs, M, passEdge, fs - passEdge, 100.0, 0);

    networkRate = L * fs;
    circuitRate = M * fs;
    networkPeriod = 1.0 / networkRate;

    for (int c = 0; c < 2; ++c)
    {
        upSamplers[c].prepare (upDesign);
        halfSamplers[c].prepare (halfDesign, controlPeriod * M);
        downSamplers[c].prepare (downDesign, controlPeriod);
    }

    upSamplerPair.preparePair (upDesign);
    halfSamplerPair.preparePair (halfDesign, controlPeriod * M);
    downSamplerPair.preparePair (downDesign, controlPeriod);

    const int upTaps = (int) upDesign.taps.size();
    const int halfTaps = (int) halfDesign.taps.size();
    const int downTaps = (int) downDesign.taps.size();
    // A linear-phase FIR delays by (taps - 1) / 2 samples at its own rate, and dividing by twice
    // the factor turns that into whole host samples. Stages that do not run add nothing.
    firLatency = (upTaps - 1) / (2 * L)
                 + (L >= 2 ? (halfTaps - 1) / (2 * L) : 0)
                 + (M >= 2 ? (downTaps - 1) / (2 * M) : 0);

    // A one-pole coefficient applied once per control period, giving a glide with a time constant
    // of 30 ms; at 48 kHz it is 1 - exp(-16 / 1440), about 0.011.
    smoothing = 1.0 - std::exp (-double (controlPeriod) / (0.03 * fs));

    networkFade.length = std::max (1, (int) std::lround (0.02 * networkRate));
    circuitFade.length = std::max (1, (int) std::lround (0.02 * circuitRate));
    bypassStep = 1.0 / (0.02 * fs);

    iirMode = fs <= 50000.0 ? 2 : (fs <= 100000.0 ? 1 : 0);

    // The half-band widths shrink as the host rate falls and are clamped to 0.01..0.24; at 48 kHz
    // they are about 0.042 and 0.146.
    const double firstWidth = std::clamp (0.25 - 20000.0 / (2.0 * fs), 0.01, 0.24);
    const double secondWidth = std::clamp (0.25 - 20000.0 / (4.0 * fs), 0.01, 0.24);

    for (int c = 0; c < 2; ++c)
    {
        halfBandUp1[c].prepare (firstWidth, 80.0);
        halfBandDown1[c].prepare (firstWidth, 80.0);
        halfBandUp2[c].prepare (secondWidth, 80.0);
        halfBandDown2[c].prepare (secondWidth, 80.0);
    }

    halfBandPairUp1.prepare (firstWidth, 80.0);
    halfBandPairDown1.prepare (firstWidth, 80.0);
    halfBandPairUp2.prepare (secondWidth, 80.0);
    halfBandPairDown2.prepare (secondWidth, 80.0);

    // This runs after the half-band filters are prepared, because it measures through copies of
    // them.
    measureEconomyLatency();
    designLossHighPasses();

    const int economyFactor = iirMode == 2 ? 4 : (iirMode == 1 ? 2 : 1);
    // The economy fade counts oversampled samples, so its 20 ms length is scaled by the economy
    // upsampling factor.
    economyFade.length = std::max (1, (int) std::lround (0.02 * fs * economyFactor));
    pathSwitchStep = 1.0 / (0.01 * fs);

    // An engine prepared while economy is already asked for starts on that path,
    // so the latency reported from here on is that of the path that will run.
    const int previousLatency = latency.load();
    economyActive = settings.economy;
    latency.store (economyActive ? iirLatency : firLatency);

    // Prepared again at the same rate, the dry signal goes on where it was, so that a
    // host that prepares while it plays hears no gap in the bypassed signal; the
    // signal path itself restarts and, when signal was playing, fades in. From
    // silence it starts at full gain, so that a render's first samples are kept.
    const auto dryLength = (size_t) (std::max (firLatency, iirLatency) + 1);
    // The ring holds the longer of the two path latencies plus one, so either delay can be read
    // without resizing. It is kept only if the engine was prepared before, its length is unchanged
    // and the stored latency equals the one from before this call.
    const bool keepDry = prepared && dryDelay[0].size() == dryLength && latency.load() == previousLatency;

    for (auto& ring : dryDelay)
        if (ring.size() != dryLength)
            ring.assign (dryLength, 0.0f);

    dryFade.prepare ((int) std::lround (0.01 * fs));

    prepared = true;
    // restartPaths places the dry fade at the latency stored above, so it must run after that
    // store.
    restartPaths();
    fadeInAfterRestart = keepDry && dryHoldsSignal();

    if (! keepDry)
        clearDry();
}

// Returns at the first sample whose magnitude is above 1.0e-5. A NaN also counts as signal,
// because the comparison fails for it.
bool TarvelEngine::dryHoldsSignal() const noexcept
{
    // Below -100 dBFS a restart at full gain is inaudible.
    for (const auto& ring : dryDelay)
        for (float x : ring)
            if (! (std::abs (x) <= 1.0e-5f))
                return true;

    return false;
}

void TarvelEngine::measureEconomyLatency()
{
    // Reset copies of channel 0's prepared filters are used, so the live filters' state is left
    // untouched.
    HalfBandIir up1 = halfBandUp1[0], up2 = halfBandUp2[0], down2 = halfBandDown2[0], down1 = halfBandDown1[0];
    up1.reset();
    up2.reset();
    down2.reset();
    down1.reset();

    // This is a 4096-sample impulse response of the same up and down chain the economy path runs.
    // With no oversampling it is the impulse itself, which measures as zero delay.
    std::vector<double> h (4096);

    for (size_t n = 0; n < h.size(); ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;

        if (iirMode == 2)
        {
            double a, b, s[4];
            up1.upsample (x, a, b);
            up2.upsample (a, s[0], s[1]);
            up2.upsample (b, s[2], s[3]);
            const double p = down2.downsample (s[0], s[1]);
            const double q = down2.downsample (s[2], s[3]);
            h[n] = down1.downsample (p, q);
        }
        else if (iirMode == 1)
        {
            double a, b;
            up1.upsample (x, a, b);
            h[n] = down1.downsample (a, b);
        }
        else
        {
            h[n] = x;
        }
    }

    auto spectrum = [&] (double omega) {
        std::complex<double> sum;
        for (size_t n = 0; n < h.size(); ++n)
            sum += h[n] * std::complex<double> (std::cos (-omega * (double) n / sampleRate),
                                                std::sin (-omega * (double) n / sampleRate));
        return sum;
    };

    // The phase of the spectrum ratio at two nearby values is scaled by the constant and the
    // sample rate into a delay in host samples. That delay is rounded and never goes below 0.
    const std::complex<double> ratio = spectrum (6289.468492486766) / spectrum (6276.9021218724065);
    const double phase = std::atan2 (ratio.imag(), ratio.real());
    iirLatency = std::max (0, (int) std::lround (-phase / 12.566370614359172 * sampleRate));
}

void TarvelEngine::designLossHighPasses()
{
    // Index v matches the economy path's v: lossHighPass[v] stands in for the amplifier and
    // lossHighPass[2 + v] for the transformer.
    for (int v = 0; v < 2; ++v)
    {
        // The stand-in loss is the amplifier's at its record defaults.
        CircuitSettings c;

        const double resistance = solveCalibrationResistance (v, true, c, table);

        if (resistance > 0.0)
            c.calibrationR = resistance;

        // A loss r at 20 Hz relative to 1 kHz is matched by a first-order high-pass
        // with cut-off 20 * sqrt (1 / r^2 - 1). Where a solve fails the section stays
        // neutral rather than invent a loss.
        auto sectionFor = [this] (std::complex<double> at20, std::complex<double> at1k) {
            const double r = std::abs (at20) / std::abs (at1k);
            if (! std::isfinite (r) || r <= 0.0)
                return HighPassSection {};
            // x is 1 / r^2. For r = 0.5, x = 4 and the cut-off is 20 * sqrt(3), about 34.6 Hz; a
            // ratio of 1 or more gives a cut-off of 0.
            const double x = std::pow (10.0, std::log10 (r) * -20.0 / 10.0);
            return makeHighPassSection (20.0 * std::sqrt (std::max (x - 1.0, 0.0)), sampleRate);
        };

        AmpCircuit amp;
        if (amp.solveOperatingPoint (c, table))
            lossHighPass[v] = sectionFor (amp.frequencyResponse (20.0), amp.frequencyResponse (1000.0));
        else
            lossHighPass[v] = HighPassSection {};

        lossHighPass[2 + v] = sectionFor (transformerResponse (20.0, table), transformerResponse (1000.0, table));
    }
}

void TarvelEngine::reset()
{
    // Unlike prepare, reset always clears the dry signal and always fades the restarted path in.
    restartPaths();
    clearDry();
    fadeInAfterRestart = true;
}

void TarvelEngine::clearDry()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (dryDelay[c].begin(), dryDelay[c].end(), 0.0f);
        dryWriteIndex[c] = 0;
    }
}

// The dry delay jumps to the current latency with no cross-fade. rebuildPending makes the next
// process call finish the model rebuild first.
void TarvelEngine::restartPaths()
{
    resetFullPathState();
    dryFade.jumpTo (latency.load());
    rebuildPending = true;
    bypassPathRan = false;

    for (int c = 0; c < 2; ++c)
    {
        halfBandUp1[c].reset();
        halfBandUp2[c].reset();
        halfBandDown2[c].reset();
        halfBandDown1[c].reset();
    }

    halfBandPairUp1.reset();
    halfBandPairUp2.reset();
    halfBandPairDown2.reset();
    halfBandPairDown1.reset();

    for (auto& set : economyStates)
        for (auto& state : set)
            state = EqFilterState {};

    for (auto& state : economyPairStates)
        state = EqFilterPairState {};

    for (auto& channel : lossHighPassState)
        for (auto& state : channel)
            state = HighPassState {};

    // Any path-switch fade is dropped at full gain, and the next piece starts a fresh control
    // period.
    economyFade.active = false;
    pathSwitchGain = 1.0;
    pathSwitchState = 0;
    controlPosition = 0;
}

//==============================================================================
float TarvelEngine::takeInputPeak (int channel)
{
    // exchange reads and clears in one atomic step, so a peak raised between the read and the
    // clear is not lost. A negative channel also gives 0.
    return (channel < 0 || channel > 1) ? 0.0f : inputPeak[channel].exchange (0.0f);
}

float TarvelEngine::takeOutputPeak (int channel)
{
    return (channel < 0 || channel > 1) ? 0.0f : outputPeak[channel].exchange (0.0f);
}

float TarvelEngine::takeCircuitPeak (int channel)
{
    return (channel < 0 || channel > 1) ? 0.0f : circuitPeak[channel].exchange (0.0f);
}

bool TarvelEngine::takeOperatingExtremes (float* minima, float* maxima)
{
    bool measured = false;

    for (int i = 0; i < 3; ++i)
    {
        // Each slot is reset as it is read. The result is true when any minimum is below 1.0e8,
        // that is, when something was recorded since the last take. Both arrays must hold three
        // values.
        minima[i] = operatingMin[i].exchange (1.0e9f);
        maxima[i] = operatingMax[i].exchange (-1.0e9f);
        measured = measured || minima[i] < 1.0e8f;
    }

    return measured;
}
