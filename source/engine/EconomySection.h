#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkFilter.h"
#include "circuit/EqSettings.h"
#include "engine/EqFilterPair.h"
#include "engine/FadeState.h"
#include "engine/HalfBandIir.h"
#include "engine/HighPassSection.h"

namespace tarvengine
{

// The economy path: the linear network filter at up to four times the host rate
// between half-band resamplers, with two first-order high-pass sections standing
// in for the amplifier's and the iron stage's low-frequency loss. A switch change
// cross-fades from the old filter to the new one. One channel runs alone, two are
// stepped together by the pair kernels, which give each channel exactly what the
// one-channel kernels would.
class EconomySection
{
public:
    // Message thread: designs the resamplers at the host rate, measures their
    // latency and fits the loss sections to the circuit's at its record defaults.
    void prepare (double sampleRate, const tarvcircuit::ComponentTable& table);
    void reset();
    // The resamplers' and the present filter's channels restart; a running fade goes on.
    void clearStates();

    // Host samples that the half-band resamplers delay a tone near 1 kHz.
    int getLatency() const noexcept { return latency; }
    // 4, 2 or 1: the filter's rate over the host rate.
    int getFactor() const noexcept { return factor; }
    const HalfBandIir& getHalfBand (int octave) const noexcept { return octave == 0 ? up1 : up2; }
    // The amplifier's loss for variant 0 and 1, then the iron stage's.
    const HighPassSection& getLossSection (int index) const noexcept { return lossSections[index]; }

    // `eq`'s switches and knobs; a filter that cannot be built keeps the old one,
    // though the settings count as built.
    void rebuild (const tarvcircuit::EqSettings& eq, bool netBypass, const tarvcircuit::ComponentTable& table);
    const tarvcircuit::EqSettings& getBuiltEq() const noexcept { return builtEq; }
    bool getBuiltBypass() const noexcept { return builtBypass; }

    // The present filter goes on as the old one, faded out from here.
    void startCrossFade();
    bool isFading() const noexcept { return fade.active; }
    void endCrossFade() noexcept { fade.active = false; }

    // k host samples in place, each channel: up, through the filter times the
    // extra gain, down, and through the loss sections of `variant` when `lossOn`.
    template <int numChannels>
    void process (double* const* samples, int k, const double* extraGain, bool lossOn, int variant) noexcept;
    void advance (int hostSamples) noexcept { fade.advance (hostSamples * factor); }

private:
    void measureLatency();
    void designLossSections (const tarvcircuit::ComponentTable& table);

    template <int numChannels>
    void upsample (const double* x, double (*s)[4]) noexcept;
    template <int numChannels>
    void filter (double (*s)[4], int sample, double extraGain) noexcept;
    template <int numChannels>
    void downsample (double (*s)[4], double* z) noexcept;

    double sampleRate = 44100.0;
    int mode = 2; // octaves of half-band resampling: 2, 1 or 0
    int factor = 4;
    int latency = 0;

    tarvcircuit::EqNetworkFilter filters[2] {}; // the present filter and, while fading, the old one
    EqFilterPairKernel pairKernels[2];
    tarvcircuit::EqFilterState states[2][2];
    EqFilterPairState pairStates[2]; // both channels of the stereo path, interleaved
    tarvcircuit::EqSettings builtEq;
    bool builtBypass = false;
    FadeState fade;

    HalfBandIir up1, up2, down2, down1;                     // one channel
    HalfBandIirPair pairUp1, pairUp2, pairDown2, pairDown1; // two channels
    HighPassSection lossSections[4];
    HighPassState lossStates[2][2];
};

} // namespace tarvengine
