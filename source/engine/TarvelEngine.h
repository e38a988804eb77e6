#pragma once

#include "circuit/ComponentTable.h"
#include "engine/AmplifierSection.h"
#include "engine/DryDelay.h"
#include "engine/EconomySection.h"
#include "engine/EngineSettings.h"
#include "engine/NetworkSection.h"
#include "engine/PathSwitchFade.h"
#include "engine/ResamplerChain.h"
#include "engine/SelfCalibration.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvengine
{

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

    // The per-sample solvers' tolerance, for the tests' converged references:
    // set on a fresh engine, before its first settings. The plug-in keeps the
    // default.
    void setSolverTolerance (tarvcircuit::SolverTolerance tolerance) noexcept
    {
        network.setSolverTolerance (tolerance);
        amplifier.setSolverTolerance (tolerance);
    }

    // Audio thread. reset: a restart that fades itself in once the path has filled
    // its latency (after a fault). resetWithoutFadeIn: the caller fades the restart
    // in itself (the router on a routing change), so the engine adds no fade of its own.
    void reset();
    void resetWithoutFadeIn();
    void setSettings (const EngineSettings& newSettings);
    void process (float* const* channels, int numChannels, int numSamples);

    // Read and clear, message thread; a channel above 1 gives 0.
    float takeInputPeak (int channel);
    float takeOutputPeak (int channel);
    float takeCircuitPeak (int channel);
    bool takeOperatingExtremes (float* minima, float* maxima);

    int getLatency() const noexcept { return latency.load (std::memory_order_relaxed); }
    double getPublishedResistance() const noexcept { return calibration.getPublished(); }
    const tarvcircuit::ComponentTable& getTable() const noexcept { return table; }
    // What the full path's solvers have spent (see SolverWork), for benchmarks
    // and tests; read on the audio thread or while it is idle.
    SolverWork getSolverWork() const noexcept
    {
        SolverWork work;
        network.addSolverWork (work);
        amplifier.addSolverWork (work);
        return work;
    }

private:
    void updateCalibration (bool forced) { calibration.update (settings, table, forced); }

    // The restarts, widest first: who calls each and when, then what it restarts.
    //
    //   reset                   the processor, after a block that held a non-finite sample: restart
    //                           that fades itself in once the path has filled its latency
    //   resetWithoutFadeIn      the router, where the routing switches: restart that the router
    //                           fades in itself
    //   restart                 reset and resetWithoutFadeIn: restartPaths, the dry delay cleared
    //   restartPaths            prepare and restart: the full path's states, the economy section,
    //                           the path fade and the control grid back to their start; leaves a
    //                           complete rebuild pending
    //   completeRebuild         setSettings or process, whichever first finds the rebuild pending:
    //                           the economy switch and its latency taken at once, the fade-in set
    //                           up, restartFullPath
    //   resetState              processPiece, on the first piece after the host's bypass ran the
    //                           delay alone: the full path cleared, recalibrated and rebuilt
    //   selectOversamplingPath  processPiece, once the economy switch's fade-out has ended: the
    //                           other path taken; economy rebuilds its filter, the full path
    //                           restarts as in resetState
    //   restartFullPath         completeRebuild, resetState, selectOversamplingPath: every setting
    //                           applied at once and every model rebuilt with fresh channels
    //   resetFullPathState      restartPaths, resetState, selectOversamplingPath: the resamplers,
    //                           the network and the amplifier zeroed, a chain fade dropped
    void restart (bool fadeIn);
    void restartPaths();
    void completeRebuild();
    void resetState();
    void selectOversamplingPath();
    void restartFullPath();
    void resetFullPathState();
    void rebuildNetworkModel();
    void rebuildCircuitModel (bool restartChannels);
    void rebuildEqNetwork (bool clearStates, bool keepSwitches = false);
    void applyScales();
    void gainTargets (double (&targets)[3]) const noexcept;
    int pathLatency() const noexcept { return economyActive ? economy.getLatency() : resamplers.getLatency(); }

    // One control period's start: smoothing, gain targets, model changes.
    void updateControls();
    void glideTowardsSettings();
    void updateEconomyModel();
    bool updateNetworkModel();
    bool updateCircuitModel();
    void startChainFade();

    void processBypassed (float* const* channels, int numChannels, int start, int k);
    void processPiece (float* const* channels, int numChannels, int start, int k);
    double fillBypassRamp (int k) noexcept;
    void endPiece (int k);
    void processDelayOnly (float* const* channels, int numChannels, int start, int k);
    template <int numChannels>
    void processFull (float* const* channels, int start, int k);
    void processEconomy (float* const* channels, int numChannels, int start, int k);
    template <int numChannels>
    void processEconomyChannels (float* const* channels, int start, int k);
    // Host-rate output: level, the bypass mix with the dry input, and the meters.
    template <int numChannels, bool outputGainFirst>
    void mixOutput (float* const* channels, int start, int k, const double* const* wet, const double* gainOut,
                    const double* inPeak);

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

    //==============================================================================
    double sampleRate = 44100.0;
    int channelCount = 2;
    std::atomic<int> latency { 0 };

    ResamplerChain resamplers;
    NetworkSection network;
    AmplifierSection amplifier;
    EconomySection economy;
    DryDelay dry;

    PathSwitchFade pathSwitch;
    // The network and the amplifier fading together: two whole chains, old and new,
    // each calibrated, rather than two models mixed before two amplifiers.
    bool chainFade = false;
    static constexpr double chainFadeSeconds = 0.05;
    bool economyActive = false;

    bool bypassPathRan = false;

    tarvcircuit::ComponentTable table;
    SelfCalibration calibration;

    EngineSettings settings;
    tarvcircuit::EqSettings smoothedEq, appliedEq;
    tarvcircuit::CircuitSettings smoothedCircuit, appliedCircuit;
    bool appliedNetBypass = false, appliedModelSwitch = true;
    bool rebuildPending = true;
    double smoothing = 0.0;
    double bypassMix = 0.0;
    double bypassStep = 0.001;

    std::atomic<float> inputPeak[2], outputPeak[2], circuitPeak[2];
    std::atomic<float> operatingMin[3], operatingMax[3];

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
};

} // namespace tarvengine
