// Per-sample cost of the passive network at the rates the engine runs it:
// the six-state network with the input transformer's core solved per sample
// (full path, 8x / 4x / 2x oversampled: 352.8 kHz or 384 kHz), the seven-state
// linear economy filter (4x / 2x: 176.4 kHz or 192 kHz), and the iron stage
// at the amplifier's rate; the core-bound stages also in their two-channel form.

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkFilter.h"
#include "circuit/EqNetworkModel.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerCore.h"
#include "circuit/TransformerStage.h"
#include "BusyEqSettings.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tarvcircuit;

namespace
{
// Every programme block and timed loop processes this many samples, and the per-sample counters
// divide by it.
constexpr int blockLength = 4096;

// A busy programme signal in volts: a bass line and a treble tone, peaking
// near 4 V, the level a +18 dBu reference puts on the network.
std::vector<double> programme (double rate)
{
    // The signal is 3 V at 55 Hz plus 1 V at 3100 Hz, so its magnitude never exceeds 3 + 1 = 4 V.
    std::vector<double> x ((size_t) blockLength);
    for (int n = 0; n < blockLength; ++n)
    {
        const double t = n / rate;
        x[(size_t) n] = 3.0 * std::sin (6.283185307179586 * 55.0 * t) + 1.0 * std::sin (6.283185307179586 * 3100.0 * t);
    }
    return x;
}

// The full path's network sample: the discrete network with the input
// transformer's core solved against the network's source current.
struct NetworkStageKernel
{
    // This holds the discrete network: ad is a 6 × 6 matrix read row-major, and bd, c1d and c2d
    // are six-element vectors.
    DiscreteEqNetworkModel model;
    // This is the part of the network's source current that depends on this sample's input, set up
    // as d2d + c2d·bd.
    double feedThroughConductance = 0.0;
    TransformerParams transformer;
    // The value 50 is only a default; both network benchmarks overwrite it from the component
    // table.
    double sourceResistance = 50.0;
    double period = 0.0;
    // When false, the network is driven by the input directly and no core solve or iteration count
    // happens.
    bool coreOn = true;

    std::array<double, 6> x {};
    // The state update adds bd times both the previous and the current input: x[n] = ad·x[n−1] +
    // bd·(e[n−1] + e[n]).
    double previousInput = 0.0;
    TransformerCoreState core;
    // This holds the running total of the core solver's iterations, divided by the sample count
    // for the newton_iterations counter.
    long iterations = 0;

    double process (double u) noexcept
    {
        // p is the part of the next state already known before this sample's network input is
        // found.
        std::array<double, 6> p;
        for (size_t i = 0; i < 6; ++i)
        {
            double sum = 0.0;
            for (size_t j = 0; j < 6; ++j)
                sum += model.ad[6 * i + j] * x[j];
            p[i] = sum + model.bd[i] * previousInput;
        }

        double e = u;
        if (coreOn)
        {
            // The total source current is c2d·(p + bd·e) + d2d·e. Its known part, c2d·p, is passed
            // here, and the e-dependent part goes in through feedThroughConductance.
            double current = 0.0;
            for (size_t i = 0; i < 6; ++i)
                current += model.c2d[i] * p[i];
            // The series resistance passed is the transformer's primary resistance plus the source
            // resistance.
            const CoreSolution s = TransformerStage::solveCore (transformer, core, u,
                                                                transformer.primaryResistance + sourceResistance,
                                                                transformer.inverseRatio, current, feedThroughConductance,
                                                                period, 1, {});
            iterations += s.iterations;
            // The solver's output is divided by inverseRatio to give the network input e.
            e = s.y / transformer.inverseRatio;
        }

        double y = 0.0;
        for (size_t i = 0; i < 6; ++i)
        {
            // The state is completed with this sample's input, and the output is read from the
            // updated state plus the direct term d1d·e.
            x[i] = p[i] + model.bd[i] * e;
            y += model.c1d[i] * x[i];
        }
        // Storing e here is what supplies the bd·e[n−1] term on the next call.
        previousInput = e;
        return y + model.d1d * e;
    }
};

// Both channels' network samples with the two cores solved in step, as a
// stereo engine can run them.
double processPair (NetworkStageKernel& a, NetworkStageKernel& b, double ua, double ub) noexcept
{
    // Unlike process, this always solves the cores and ignores coreOn. It takes transformer,
    // source resistance, feed-through conductance and period from a for both channels, so both
    // kernels must share those settings.
    NetworkStageKernel* kernels[2] = { &a, &b };
    std::array<double, 6> p[2];
    double current[2];
    for (int c = 0; c < 2; ++c)
    {
        const NetworkStageKernel& k = *kernels[c];
        current[c] = 0.0;
        for (size_t i = 0; i < 6; ++i)
        {
            double sum = 0.0;
            for (size_t j = 0; j < 6; ++j)
                sum += k.model.ad[6 * i + j] * k.x[j];
            p[c][i] = sum + k.model.bd[i] * k.previousInput;
        }
        for (size_t i = 0; i < 6; ++i)
            current[c] += k.model.c2d[i] * p[c][i];
    }

    const TransformerParams& t = a.transformer;
    CoreSolution s[2];
    TransformerStage::solveCorePair (t, a.core, b.core, ua, ub, t.primaryResistance + a.sourceResistance, t.inverseRatio,
                                     current[0], current[1], a.feedThroughConductance, a.period, 1, {}, s[0],
                                     s[1]);

    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        NetworkStageKernel& k = *kernels[c];
        k.iterations += s[c].iterations;
        const double e = s[c].y / t.inverseRatio;
        double y = 0.0;
        for (size_t i = 0; i < 6; ++i)
        {
            k.x[i] = p[c][i] + k.model.bd[i] * e;
            y += k.model.c1d[i] * k.x[i];
        }
        k.previousInput = e;
        sum += y + k.model.d1d * e;
    }
    // The two channels' outputs are summed, which is enough to keep the work observable.
    return sum;
}

void networkStageWithCore (benchmark::State& state)
{
    // The first argument is the network rate in Hz; the second switches the input transformer, and
    // with it the core solve, on or off.
    const double rate = (double) state.range (0);
    const bool xfOn = state.range (1) != 0;
    const ComponentTable& table = *defaultComponentTable();
    const EqSettings eq = busyEqSettings (1, xfOn);

    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn, eq.lowAttenFreq, table);
    const auto model = buildEqNetworkModel (parts, eq, false);
    // Either step may fail. A model that cannot be built, or one that cannot be discretised, ends
    // the case with an error instead of timing it.
    const auto discrete = model ? discretiseEqNetwork (*model, rate, 1.0) : std::nullopt;
    if (! discrete)
    {
        state.SkipWithError ("network model is singular");
        return;
    }

    NetworkStageKernel k;
    k.model = *discrete;
    // Expanding c2d·x + d2d·e with x = p + bd·e gives the coefficient of e: d2d + Σ c2d[i]·bd[i].
    k.feedThroughConductance = k.model.d2d;
    for (size_t i = 0; i < 6; ++i)
        k.feedThroughConductance += k.model.c2d[i] * k.model.bd[i];
    k.transformer = makeTransformerParams (eq.variant, table);
    // The source resistance comes from the component table's slot for the case without a
    // transformer.
    k.sourceResistance = table[slot::sourceResistanceWithoutTransformerOhms];
    k.period = 1.0 / rate;
    k.coreOn = xfOn;

    const std::vector<double> input = programme (rate);
    for (double u : input) // settle the coupling and the core first
        k.process (u);
    // The settling pass's iterations are discarded, so the counter covers only timed samples.
    k.iterations = 0;

    for (auto _ : state)
    {
        double sum = 0.0;
        for (double u : input)
            sum += k.process (u);
        benchmark::DoNotOptimize (sum);
    }

    const double samples = (double) state.iterations() * blockLength;
    // kIsRate divides by elapsed time and kInvert flips it, so the counter reads seconds per
    // sample. For example, 4,096,000 samples in 2 s report about 0.49 µs.
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (xfOn)
        state.counters["newton_iterations"] = (double) k.iterations / samples;
}

// Two channels, one sample each in turn (the second channel's programme
// shifted), through the two-channel form.
void networkStageWithCorePair (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const ComponentTable& table = *defaultComponentTable();
    const EqSettings eq = busyEqSettings (1, true);

    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn, eq.lowAttenFreq, table);
    const auto model = buildEqNetworkModel (parts, eq, false);
    const auto discrete = model ? discretiseEqNetwork (*model, rate, 1.0) : std::nullopt;
    if (! discrete)
    {
        state.SkipWithError ("network model is singular");
        return;
    }

    // Both kernels are set up identically, which processPair relies on when it uses the first
    // one's parameters for both.
    NetworkStageKernel k[2];
    for (auto& kernel : k)
    {
        kernel.model = *discrete;
        kernel.feedThroughConductance = kernel.model.d2d;
        for (size_t i = 0; i < 6; ++i)
            kernel.feedThroughConductance += kernel.model.c2d[i] * kernel.model.bd[i];
        kernel.transformer = makeTransformerParams (eq.variant, table);
        kernel.sourceResistance = table[slot::sourceResistanceWithoutTransformerOhms];
        kernel.period = 1.0 / rate;
    }

    const std::vector<double> input = programme (rate);
    // The second channel reads 1000 samples further on, wrapping at the block end. For example, n
    // = 3500 reads index 4500 % 4096 = 404.
    for (int n = 0; n < blockLength; ++n)
        processPair (k[0], k[1], input[(size_t) n], input[(size_t) ((n + 1000) % blockLength)]);

    for (auto _ : state)
    {
        double sum = 0.0;
        for (int n = 0; n < blockLength; ++n)
            sum += processPair (k[0], k[1], input[(size_t) n], input[(size_t) ((n + 1000) % blockLength)]);
        benchmark::DoNotOptimize (sum);
    }

    // per_sample is per channel-sample, comparable with the one-channel case.
    const double samples = 2.0 * (double) state.iterations() * blockLength;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void economyFilter (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    // The filter is built from the same busy settings with the transformer on. A falsy result
    // means it could not be built.
    const auto filter = buildEqNetworkFilter (busyEqSettings (1, true), false, *defaultComponentTable(), rate);
    if (! filter)
    {
        state.SkipWithError ("economy filter is singular");
        return;
    }

    // The filter state starts default-constructed, with no settling pass before timing.
    EqFilterState filterState;
    const std::vector<double> input = programme (rate);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double u : input)
            sum += EqNetworkFilter::processSample (*filter, filterState, u);
        benchmark::DoNotOptimize (sum);
    }

    const double samples = (double) state.iterations() * blockLength;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ironStage (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    // The second argument chooses between the bias current from ironBiasCurrent and no bias at
    // all.
    const bool ironOn = state.range (1) != 0;
    const ComponentTable& table = *defaultComponentTable();

    TransformerStage stage;
    if (stage.prepare (rate, table) != SolveStatus::solved)
    {
        state.SkipWithError ("iron stage discretisation is singular");
        return;
    }
    TransformerChannelState channel;
    TransformerStage::resetChannel (channel, 0.0);
    const double bias = ironOn ? ironBiasCurrent (23500.0, table) : 0.0;
    // The bias is stored in the channel state and also passed with every sample.
    channel.biasCurrent = bias;

    const std::vector<double> input = programme (rate);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double u : input)
            sum += stage.processSample (channel, u, bias);
        benchmark::DoNotOptimize (sum);
    }

    const double samples = (double) state.iterations() * blockLength;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The two-channel iron case always runs with the bias on.
void ironStagePair (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const ComponentTable& table = *defaultComponentTable();

    TransformerStage stage;
    if (stage.prepare (rate, table) != SolveStatus::solved)
    {
        state.SkipWithError ("iron stage discretisation is singular");
        return;
    }
    TransformerChannelState channels[2];
    const double bias = ironBiasCurrent (23500.0, table);
    for (auto& channel : channels)
    {
        TransformerStage::resetChannel (channel, 0.0);
        channel.biasCurrent = bias;
    }

    const std::vector<double> input = programme (rate);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int n = 0; n < blockLength; ++n)
        {
            double y[2];
            // The second channel uses the same 1000-sample shifted programme as the two-channel
            // network case.
            stage.processSamplePair (channels[0], channels[1], input[(size_t) n], input[(size_t) ((n + 1000) % blockLength)],
                                     bias, y[0], y[1]);
            sum += y[0] + y[1];
        }
        benchmark::DoNotOptimize (sum);
    }

    // The count is doubled so the figure is per channel-sample, like the one-channel iron case.
    const double samples = 2.0 * (double) state.iterations() * blockLength;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Network rates: 44.1 / 88.2 kHz hosts run at 352.8 kHz, 48 / 96 / 192 kHz at 384 kHz.
BENCHMARK (networkStageWithCore)->ArgNames ({ "rate", "xfOn" })->Args ({ 352800, 1 })->Args ({ 384000, 1 })->Args ({ 352800, 0 });
// The two-channel network form is timed only at 384 kHz.
BENCHMARK (networkStageWithCorePair)->ArgName ("rate")->Arg (384000);
// Economy rates: 44.1 / 88.2 kHz hosts at 176.4 kHz, 48 / 96 kHz at 192 kHz.
BENCHMARK (economyFilter)->ArgName ("rate")->Arg (176400)->Arg (192000);
// Amplifier rates: 44.1 / 48 kHz hosts at 176.4 / 192 kHz.
BENCHMARK (ironStage)->ArgNames ({ "rate", "ironOn" })->Args ({ 176400, 1 })->Args ({ 192000, 0 });
// The two-channel iron form is timed only at 192 kHz.
BENCHMARK (ironStagePair)->ArgName ("rate")->Arg (192000);
} // namespace
