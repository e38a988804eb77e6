#pragma once

#include "circuit/ComponentTable.h"
#include "processor/engine/EngineModels.h"
#include "processor/engine/EqFilterPair.h"
#include "processor/engine/EngineSettings.h"
#include "processor/engine/FadeState.h"
#include "processor/engine/FirDesign.h"
#include "processor/engine/FirResampler.h"
#include "processor/engine/HalfBandIir.h"
#include "processor/engine/HighPassSection.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The oversampled signal path: the passive network with its input transformer at
// L times the host rate, the amplifier and its iron stage at M times, or in economy
// mode the linear network alone through half-band resamplers. Settings glide in
// 16-sample control periods; switch changes cross-fade between an old and a new
// model. After prepare, nothing on the audio thread allocates, locks or throws.
class TarvelEngine
{
public:
    static constexpr int controlPeriod = 16;

    TarvelEngine();
    ~TarvelEngine();

    // Message thread, while the host does not process.
    void prepare (double sampleRate, int channels);

    // Audio thread.
    void reset();
    void setSettings (const EngineSettings& newSettings);
    void process (float* const* channels, int numChannels, int numSamples);

    // Read and clear, message thread; a channel above 1 gives 0.
    float takeInputPeak (int channel);
    float takeOutputPeak (int channel);
    float takeCircuitPeak (int channel);
    bool takeOperatingExtremes (float* minima, float* maxima);

    int getLatency() const noexcept { return latency.load (std::memory_order_relaxed); }
    double getPublishedResistance() const noexcept { return publishedResistance.load (std::memory_order_relaxed); }
    const ComponentTable& getTable() const noexcept { return table; }

    // Read-only views for tests and the benchmark.
    double getSampleRate() const noexcept { return sampleRate; }
    int getNetworkFactor() const noexcept { return networkFactor; }
    int getCircuitFactor() const noexcept { return circuitFactor; }
    int getChannelCount() const noexcept { return channelCount; }
    int getFirLatency() const noexcept { return firLatency; }
    int getIirLatency() const noexcept { return iirLatency; }
    int getIirMode() const noexcept { return iirMode; }
    bool isEconomyActive() const noexcept { return economyActive; }
    const FirDesign& getUpDesign() const noexcept { return upDesign; }
    const FirDesign& getHalfDesign() const noexcept { return halfDesign; }
    const FirDesign& getDownDesign() const noexcept { return downDesign; }
    const HalfBandIir& getHalfBandUp1() const noexcept { return halfBandUp1[0]; }
    const HalfBandIir& getHalfBandUp2() const noexcept { return halfBandUp2[0]; }
    const HighPassSection& getLossHighPass (int index) const noexcept { return lossHighPass[index]; }
    int getDryDelayLength() const noexcept { return (int) dryDelay[0].size(); }
    const EqSettings& getSmoothedEq() const noexcept { return smoothedEq; }
    const EqSettings& getAppliedEq() const noexcept { return appliedEq; }
    const CircuitSettings& getSmoothedCircuit() const noexcept { return smoothedCircuit; }
    const CircuitSettings& getAppliedCircuit() const noexcept { return appliedCircuit; }
    double getBypassMix() const noexcept { return bypassMix; }
    bool isNetworkFading() const noexcept { return networkFade.active; }
    bool isCircuitFading() const noexcept { return circuitFade.active; }
    bool isEconomyFading() const noexcept { return economyFade.active; }
    int getPathSwitchState() const noexcept { return pathSwitchState; }
    double getCalibratedResistance() const noexcept { return calibratedResistance; }
    std::uint64_t getCalibrationSearchCount() const noexcept { return calibrationSearches; }
    std::uint64_t getRebuildCount() const noexcept { return networkRebuilds + circuitRebuilds + economyRebuilds; }

private:
    void updateCalibration (bool forced);
    void selectOversamplingPath();
    void resetState();
    void restartPaths();
    void clearDry();
    bool dryHoldsSignal() const noexcept;
    void completeRebuild();
    void resetFullPathState();
    void restartFullPath();
    void rebuildNetworkModel();
    void rebuildCircuitModel (bool restartChannels);
    void rebuildEqNetwork (bool clearStates, bool keepSwitches = false);
    void applyScales();

    // One control period's start: smoothing, gain targets, model changes.
    void updateControls();
    void processDelayOnly (float* const* channels, int numChannels, int start, int k);
    template <int numChannels>
    void processFull (float* const* channels, int start, int k);
    void processEconomy (float* const* channels, int numChannels, int start, int k);
    template <int numChannels>
    void processEconomyChannels (float* const* channels, int start, int k);
    void applyPathSwitchFade (float* const* channels, int numChannels, int start, int k, int warming);

    double processStage (const NetworkStage& stage, NetworkChannelState& state, double u) const noexcept;
    void processStagePair (const NetworkStage& stage, NetworkChannelState& a, NetworkChannelState& b,
                           double ua, double ub, double& ya, double& yb) const noexcept;
    // Writes the input into the channel's dry ring and reads it back `latency` samples
    // late; `offset` is the sample's place in the current piece, for the delay fade.
    float readDry (int channel, float input, int offset) noexcept;

    // Gain `which` (input, extra, output) for sample `offset` of the control period.
    double gainAt (int which, int offset) const noexcept
    {
        return rampStart[which] + (rampEnd[which] - rampStart[which]) * (offset + 1) / double (controlPeriod);
    }

    // The three gains for the next k samples of the control period.
    void fillGainRamps (int k, double* in, double* extra, double* out) const noexcept
    {
        for (int i = 0; i < k; ++i)
        {
            in[i] = gainAt (0, controlPosition + i);
            extra[i] = gainAt (1, controlPosition + i);
            out[i] = gainAt (2, controlPosition + i);
        }
    }

    void measureEconomyLatency();
    void designLossHighPasses();

    //==============================================================================
    double sourceResistance = 50.0;
    double sampleRate = 44100.0;
    double networkRate = 352800.0;
    double circuitRate = 176400.0;
    double networkPeriod = 1.0 / 352800.0;
    int networkFactor = 8, circuitFactor = 4;
    int channelCount = 2;
    std::atomic<int> latency { 0 };

    FirDesign upDesign, halfDesign, downDesign;
    FirResampler upSamplers[2], halfSamplers[2], downSamplers[2];
    FirResampler upSamplerPair, halfSamplerPair, downSamplerPair;

    NetworkStage networkStages[2];
    NetworkChannelState networkStates[2][2];
    FadeState networkFade;

    CircuitModel circuitModels[2];
    CircuitChannel circuitChannels[2][2];
    FadeState circuitFade;

    bool economyActive = false;
    int pathSwitchState = 0;
    double pathSwitchGain = 1.0;
    double pathSwitchStep = 0.001;
    int firLatency = 0, iirLatency = 0;
    int iirMode = 2;

    EqNetworkFilter economyFilters[2] {};
    EqFilterPairKernel economyKernels[2];   // the same filters laid out for the two-channel step
    EqFilterState economyStates[2][2];
    EqFilterPairState economyPairStates[2]; // both channels of the stereo path, interleaved
    EqSettings economyBuildEq;
    bool economyBuildBypass = false;
    FadeState economyFade;

    HalfBandIir halfBandUp1[2], halfBandUp2[2], halfBandDown2[2], halfBandDown1[2];
    HalfBandIirPair halfBandPairUp1, halfBandPairUp2, halfBandPairDown2, halfBandPairDown1; // stereo path
    HighPassSection lossHighPass[4];
    HighPassState lossHighPassState[2][2];

    bool bypassPathRan = false;

    ComponentTable table;
    double calibratedResistance = 0.0;
    bool calibrationPending = true;
    std::int64_t samplesSinceCalibration = std::int64_t (1) << 30;
    std::uint64_t calibrationKey = 0;
    std::atomic<double> publishedResistance { 0.0 };

    EngineSettings settings;
    EqSettings smoothedEq, appliedEq;
    CircuitSettings smoothedCircuit, appliedCircuit;
    bool appliedNetBypass = false, appliedModelSwitch = true;
    bool rebuildPending = true;
    double smoothing = 0.0;
    double bypassMix = 0.0;
    double bypassStep = 0.001;
    double inputScale = 1.0, extraScale = 1.0, outputScale = 1.0;

    std::atomic<float> inputPeak[2], outputPeak[2], circuitPeak[2];
    std::atomic<float> operatingMin[3], operatingMax[3];

    std::vector<float> dryDelay[2];
    int dryWriteIndex[2] {};
    DelayCrossFade dryFade; // a latency change moves the dry signal's delay without a jump

    // Samples that a restarted path still needs before its output is real (its
    // resamplers start empty): whatever fades it in waits for them.
    int warmUpLeft = 0;
    bool fadeInAfterRestart = true; // the next complete rebuild fades the restarted path in

    // Control periods run on a fixed 16-sample grid whatever the host's block size:
    // the gains ramp from rampStart to rampEnd over one period, and a host that
    // sends short blocks neither speeds up the glide nor rebuilds more often.
    int controlPosition = 0;
    double rampStart[3] { 1.0, 1.0, 1.0 };
    double rampEnd[3] { 1.0, 1.0, 1.0 };
    double ironBiasTarget = 0.0;
    double bypassRamp[controlPeriod] {}; // the bypass mix of each sample of the running piece
    bool prepared = false;

    std::uint64_t calibrationSearches = 0;
    std::uint64_t networkRebuilds = 0, circuitRebuilds = 0, economyRebuilds = 0;
};
