/*
 * Runs the amplifier and iron models at the circuit rate for one or two channels, with a second
 * slot that keeps the previous model running while a cross-fade blends it out. rebuild changes
 * only the present slot; startCrossFade first copies it, with its channel states, into the old
 * slot; process runs both and mixes them. Solver counters live in the channel states and move into
 * `retired` whenever a state is overwritten or restarted, so addSolverWork totals them without
 * loss or double counting.
 */
#include "engine/AmplifierSection.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{
namespace
{
// A channel's amplifier and iron-core counters added to `work`, or cleared.
void addCounts (const CircuitChannel& channel, SolverWork& work) noexcept
{
    // Only the per-channel counters are summed here; ampSamples is counted straight into `retired`
    // by process.
    work.ampEvaluations += channel.amp.evaluations;
    work.ampFactorisations += channel.amp.factorisations;
    work.ampFailures += channel.amp.failures;
    work.ampFallbacks += channel.amp.fallbacks;
    work.ironSolves += channel.iron.core.solves;
    work.ironIterations += channel.iron.core.iterations;
}

void clearCounts (CircuitChannel& channel) noexcept
{
    channel.amp.evaluations = channel.amp.factorisations = channel.amp.failures = channel.amp.fallbacks = 0;
    channel.iron.core.solves = channel.iron.core.iterations = 0;
}
} // namespace

void AmplifierSection::prepare (double circuitRate)
{
    rate = circuitRate;
    // The switch fade lasts 20 ms: at 176400 Hz that is 3528 samples, and the max keeps at least
    // one sample at tiny rates.
    switchFadeLength = fade.length = std::max (1, (int) std::lround (0.02 * circuitRate));
}

void AmplifierSection::reset()
{
    fade.active = false;
}

void AmplifierSection::setSolverTolerance (tarvcircuit::SolverTolerance newTolerance) noexcept
{
    tolerance = newTolerance;
    // Both slots are updated, so a model already fading out also solves with the new tolerance.
    for (auto& model : models)
        model.amp.tolerance = model.iron.tolerance = tolerance;
}

void AmplifierSection::rebuild (bool modelOn, int variant, bool xfOn, const tarvcircuit::CircuitSettings& circuit,
                                const tarvcircuit::ComponentTable& table, bool restartChannels)
{
    CircuitModel& model = models[0];
    model.active = modelOn;
    model.variant = variant;
    model.xfOn = xfOn;

    // Set before the active check, because an inactive model still multiplies its input by this
    // gain in runModel; an empty result keeps the previous gain.
    if (const auto gain = normalisationGain.gainFor (model.variant, model.xfOn, table))
        model.gain = *gain;

    if (! model.active)
        return;

    // A model that cannot be solved keeps the previous operating point and
    // discretisation (solveOperatingPoint leaves the object as it was).
    if (model.amp.solveOperatingPoint (circuit, table))
        (void) model.amp.discretise (rate);

    (void) model.iron.prepare (rate, table);

    if (restartChannels)
    {
        // Only the present slot's channels restart; a model fading out in slot 1 keeps its state.
        for (auto& channel : channels[0])
        {
            // The iron's restart clears its counters: keep what they hold.
            retireCounts (channel);
            model.amp.initChannelState (channel.amp);
            tarvcircuit::TransformerStage::resetChannel (channel.iron, model.amp.outputVoltage);
        }
    }
}

void AmplifierSection::startCrossFade()
{
    models[1] = models[0];
    for (int c = 0; c < 2; ++c)
    {
        // Slot 1's counters are retired before it is overwritten, or the work of the model that
        // faded out last would be lost.
        retireCounts (channels[1][c]);
        channels[1][c] = channels[0][c];
        // The copy's counts are the present channel's: the old model counts afresh.
        clearCounts (channels[1][c]);
    }
    // Reset to the switch length, since lengthenCrossFade may have stretched the previous fade.
    fade.length = switchFadeLength;
    fade.start();
}

void AmplifierSection::lengthenCrossFade (double seconds) noexcept
{
    // Example: 0.05 s at 176400 Hz gives 8820 samples; never fewer than one.
    fade.length = std::max (1, (int) std::lround (seconds * rate));
}

void AmplifierSection::retireCounts (CircuitChannel& channel) noexcept
{
    addCounts (channel, retired);
    clearCounts (channel);
}

void AmplifierSection::beginCallback() noexcept
{
    for (int m = 0; m < 2; ++m)
        if (models[m].active)
            for (auto& channel : channels[m])
                models[m].amp.beginCallback (channel.amp);
}

void AmplifierSection::addSolverWork (SolverWork& work) const noexcept
{
    work.ampSamples += retired.ampSamples;
    work.ampEvaluations += retired.ampEvaluations;
    work.ampFactorisations += retired.ampFactorisations;
    work.ampFailures += retired.ampFailures;
    work.ampFallbacks += retired.ampFallbacks;
    work.ironSolves += retired.ironSolves;
    work.ironIterations += retired.ironIterations;
    // All four channel states count: both channels of the present and of the old slot.
    for (const auto& model : channels)
        for (const auto& channel : model)
            addCounts (channel, work);
}

// One model's output for sample n of every channel; `minima`/`maxima` null for a
// model whose operating point nobody reads.
template <int N>
static inline void runModel (const CircuitModel& model, CircuitChannel* channels, double* const* samples, int n,
                             double ironBias, double* y, double (*ops)[3]) noexcept
{
    if (! model.active)
    {
        // An inactive model is the plain normalisation gain: its channel states stay untouched and
        // no operating voltages are written.
        for (int c = 0; c < N; ++c)
            y[c] = model.gain * samples[c][n];
        return;
    }

    double amp[N];

    if constexpr (N == 2)
    {
        // The pair path solves both channels in one call; ops rows are passed only when the caller
        // collects operating voltages.
        model.amp.processSamplePair (channels[0].amp, channels[1].amp, samples[0][n], samples[1][n], &amp[0], &amp[1],
                                     ops != nullptr ? ops[0] : nullptr, ops != nullptr ? ops[1] : nullptr);
        model.iron.processSamplePair (channels[0].iron, channels[1].iron, amp[0], amp[1], ironBias, y[0], y[1]);
    }
    else
    {
        amp[0] = model.amp.processSample (channels[0].amp, samples[0][n], ops != nullptr ? ops[0] : nullptr);
        y[0] = model.iron.processSample (channels[0].iron, amp[0], ironBias);
    }
}

template <int N>
void AmplifierSection::process (double* const* samples, int count, double ironBias, double* minima, double* maxima,
                                double* const* oldInput) noexcept
{
    const bool fading = fade.active;
    const CircuitModel& current = models[0];
    const CircuitModel& previous = models[1];
    if (current.active)
        retired.ampSamples += (std::uint64_t) (count * N);

    for (int n = 0; n < count; ++n)
    {
        double y[N], ops[N][3];
        runModel<N> (current, channels[0], samples, n, ironBias, y, ops);

        // ops is written only by an active model, so the bounds widen only then, and minima and
        // maxima must then point at three values each.
        if (current.active)
        {
            for (int c = 0; c < N; ++c)
            {
                for (int j = 0; j < 3; ++j)
                {
                    minima[j] = std::min (minima[j], ops[c][j]);
                    maxima[j] = std::max (maxima[j], ops[c][j]);
                }
            }
        }

        if (fading)
        {
            double old[N];
            // The old model gets no ops, so its operating point never widens the bounds.
            runModel<N> (previous, channels[1], oldInput != nullptr ? oldInput : samples, n, ironBias, old, nullptr);

            const double w = fade.weight (n);
            for (int c = 0; c < N; ++c)
                y[c] = w * y[c] + (1.0 - w) * old[c];
        }

        for (int c = 0; c < N; ++c)
            samples[c][n] = y[c];
    }
}

template void AmplifierSection::process<1> (double* const*, int, double, double*, double*, double* const*) noexcept;
template void AmplifierSection::process<2> (double* const*, int, double, double*, double*, double* const*) noexcept;

} // namespace tarvengine
