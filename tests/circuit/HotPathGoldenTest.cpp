// Golden outputs of the circuit model's builds and of the paths that run no
// Newton solve, and a tolerance check of the per-sample Newton paths.
//
// Builds, the ladder's rungs, the dense solvers and the economy filter: every
// output bit of deterministic inputs goes into one FNV-1a hash per case; the
// recorded hashes pin the arithmetic exactly, so that work on their speed
// cannot change a single result. A deliberate change of the model's results
// re-records the hash of the cases it touches (the failure message prints it).
//
// The per-sample Newton paths (amplifier, iron stage, the network's core) are
// free in how they reach their answer (starting guesses, step acceptance), so
// their outputs are held against a converged reference instead: the same
// path with every per-sample tolerance 1000 times tighter.

#include "circuit/AmpCircuit.h"
#include "circuit/DenseSolver.h"
#include "circuit/DeviceModels.h"
#include "circuit/EqNetworkFilter.h"
#include "circuit/EqNetworkModel.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerCore.h"
#include "circuit/TransformerStage.h"

#include "BusyEqSettings.h"
#include "CoreStateBits.h"

#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace tarvcircuit;

namespace
{
constexpr double pi = 3.141592653589793;

// FNV-1a over raw bytes: each byte is XORed into the state, then the state is multiplied by the
// 64-bit FNV prime, wrapping modulo 2^64. Because the object's bytes are hashed rather than its
// value, 0.0 and -0.0, or NaNs with different payloads, hash differently.
class BitHash
{
public:
    void addBytes (const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
        {
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }

    // Hashes the value's bytes in memory order, so a recorded hash also depends on the platform's
    // byte order.
    void add (double x) noexcept { addBytes (&x, sizeof (x)); }
    void add (std::uint64_t x) noexcept { addBytes (&x, sizeof (x)); }
    void add (int x) noexcept { addBytes (&x, sizeof (x)); }
    // A bool goes through the int overload as 0 or 1, so its hash does not depend on how bool is
    // stored.
    void add (bool x) noexcept { add (x ? 1 : 0); }
    // The real part is hashed first, then the imaginary part; swapping the two changes the hash.
    void add (std::complex<double> x) noexcept
    {
        add (x.real());
        add (x.imag());
    }
    // n counts doubles, not bytes.
    void add (const double* x, int n) noexcept { addBytes (x, sizeof (double) * (size_t) n); }

    // The 64-bit FNV offset basis; a hash that is given nothing keeps this value.
    std::uint64_t value = 14695981039346656037ull;
};

// A deterministic pseudo-random sequence, the same on every platform.
struct Lcg
{
    // The whole state; equal seeds give equal sequences.
    std::uint64_t s;
    double next() noexcept // in [-1, 1)
    {
        // One 64-bit linear congruential step, wrapping modulo 2^64 through unsigned arithmetic.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the top 53 bits, scales them by 2 / 2^53 into [0, 2), then shifts to [-1, 1); s >>
        // 11 equal to 2^52 gives 0.0.
        return (double) (s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

//==============================================================================
// Amplifier
struct AmpCase
{
    // q1 and q2 become the settings' q1Type and q2Type; rate is the sample rate the model is
    // discretised at.
    int q1, q2;
    double rv2, feedbackPart;
    double rate;
};

// Solves the operating point, then discretises at the case's rate; every amplifier in this file is
// built through here, so every path starts from the same model.
AmpCircuit buildAmp (const AmpCase& c)
{
    CircuitSettings settings;
    settings.q1Type = c.q1;
    settings.q2Type = c.q2;
    settings.rv2 = c.rv2;
    settings.feedbackPart = c.feedbackPart;
    AmpCircuit amp;
    amp.solveOperatingPoint (settings, *defaultComponentTable());
    amp.discretise (c.rate);
    return amp;
}

// Hashes the converged flag, each matrix of the built model with a fixed element count, and the
// operating values; adding or reordering an entry changes all three amp model hashes.
void hashModel (BitHash& h, const AmpCircuit& amp)
{
    h.add (amp.converged);
    h.add (amp.As, 49);
    h.add (amp.Bs, 49);
    h.add (amp.Cdev, 42);
    h.add (amp.Ddev, 42);
    h.add (amp.Ad, 49);
    h.add (amp.Bd, 49);
    h.add (amp.Dd, 42);
    h.add (amp.M, 30);
    h.add (amp.dy, 7);
    // step is two-dimensional; starting at its first element hashes its 98 contiguous doubles as
    // one run.
    h.add (&amp.step[0][0], 98);
    h.add (amp.dcState, 7);
    h.add (amp.dcCurrents, 5);
    for (double v : { amp.railVoltage, amp.q1DrainVoltage, amp.q1SourceVoltage, amp.q2DrainVoltage,
                      amp.q2SourceVoltage, amp.outputVoltage, amp.q2GateVoltage, amp.q1KneeVoltage,
                      amp.q2KneeVoltage, amp.q1DrainCurrent, amp.q2DrainCurrent, amp.collectorCurrent,
                      amp.headroomUp, amp.headroomDown, amp.clipLevelDbu, amp.ironCurrent })
        h.add (v);
}

// Nominal: a two-tone at about Q1's level for a -18 dBFS programme. Hot: well
// into both rails. Abrupt: steps and bursts that defeat the extrapolation and
// send samples down the fallback ladder.
double nominalSignal (int n, double rate) { return 0.03 * std::sin (2.0 * pi * 1000.0 * n / rate) + 0.01 * std::sin (2.0 * pi * 7300.0 * n / rate); }
// 0.6 V peak at 440 Hz.
double hotSignal (int n, double rate) { return 0.6 * std::sin (2.0 * pi * 440.0 * n / rate); }
double abruptSignal (int n, double rate)
{
    // A 600-sample cycle: 150 samples at +2.5 V and 150 at -2.5 V, then 300 of a 9 kHz sine at 1.2
    // V peak with every seventh sample tripled to 3.6 V peak; n = 301 falls on such a tripled
    // sample.
    const int phase = n % 600;
    if (phase < 150) return 2.5;
    if (phase < 300) return -2.5;
    return 1.2 * std::sin (2.0 * pi * 9000.0 * n / rate) * (phase % 7 == 0 ? 3.0 : 1.0);
}

using Signal = double (*) (int, double);

// The length of every amplifier run, single or pair.
constexpr int ampSamples = 3000;

// The amplifier's outputs sample by sample; the operating values, when asked
// for, go along so that their path runs too.
std::vector<double> ampSingleOutputs (const AmpCase& c, Signal signal, bool withOperatingValues,
                                      SolverTolerance tolerance)
{
    AmpCircuit amp = buildAmp (c);
    // The caller's tolerance, so that one routine yields both the run under check and its
    // converged reference.
    amp.tolerance = tolerance;
    AmpChannelState state;
    amp.initChannelState (state);
    std::vector<double> y;
    for (int n = 0; n < ampSamples; ++n)
    {
        // Reset each sample and then discarded; passing them only makes the operating value path
        // run.
        double ops[3] = { 0.0, 0.0, 0.0 };
        y.push_back (amp.processSample (state, signal (n, c.rate), withOperatingValues ? ops : nullptr));
    }
    return y;
}

std::vector<double> ampPairOutputs (const AmpCase& c, Signal signalA, Signal signalB, bool withOperatingValues,
                                    SolverTolerance tolerance)
{
    AmpCircuit amp = buildAmp (c);
    amp.tolerance = tolerance;
    AmpChannelState a, b;
    amp.initChannelState (a);
    amp.initChannelState (b);
    std::vector<double> y;
    for (int n = 0; n < ampSamples; ++n)
    {
        double ops[2][3] = {};
        double out[2] = { 0.0, 0.0 };
        // Channel b takes signalB 17 samples ahead, scaled by -0.8, so the two channels never
        // carry the same input even when both signals are equal.
        amp.processSamplePair (a, b, signalA (n, c.rate), -0.8 * signalB (n + 17, c.rate), &out[0], &out[1],
                               withOperatingValues ? ops[0] : nullptr, withOperatingValues ? ops[1] : nullptr);
        // Outputs are interleaved a, b per sample, so the vector holds 2 × ampSamples values.
        y.push_back (out[0]);
        y.push_back (out[1]);
    }
    return y;
}

std::uint64_t ampModelHash (const AmpCase& c)
{
    BitHash h;
    hashModel (h, buildAmp (c));
    return h.value;
}

const AmpCase ampDefault { 1, 1, 120.0, 0.0, 192000.0 };
const AmpCase ampGradesLowHigh { 0, 2, 150.0, 450.0, 176400.0 };
const AmpCase ampGradesHighLow { 2, 0, 90.0, 200.0, 192000.0 };

// The ladder's rungs on their own: plain Newton from far away (runs its 40
// steps), the damped solve, and a poisoned start.
std::uint64_t ampLadderHash()
{
    const AmpCircuit amp = buildAmp (ampDefault);
    BitHash h;
    // A fixed seed, so the 40 trials draw the same starts on every run.
    Lcg random { 7 };
    for (int trial = 0; trial < 40; ++trial)
    {
        double vz[6];
        for (int k = 0; k < 6; ++k)
            vz[k] = 3.0 * random.next();
        // Plain Newton starts at zero, and the damped solve gets its own zero start; evaluations
        // counts across both solves and is hashed after them.
        double x[5] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
        std::uint64_t evaluations = 0;
        h.add (amp.newtonSolve (vz, amp.M, x, &evaluations));
        h.add (x, 5);
        double y[5] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
        h.add (amp.dampedNewtonSolve (vz, amp.M, y, &evaluations));
        h.add (y, 5);
        h.add (evaluations);

        // Device voltages drawn in [-4, 4), wider than vz's [-3, 3).
        double v[6], current[5], jacobian[30];
        for (int k = 0; k < 6; ++k)
            v[k] = 4.0 * random.next();
        amp.evaluateDevices (v, current, jacobian);
        h.add (current, 5);
        h.add (jacobian, 30);
        AmpResidual r;
        // The residual is taken at the x that newtonSolve left behind.
        amp.residual (vz, amp.M, x, r);
        h.add (r.r, 5);
        h.add (r.norm);
    }

    for (double f : { 20.0, 1000.0, 25000.0 })
        h.add (amp.frequencyResponse (f));
    return h.value;
}

//==============================================================================
// Dense solvers on random systems: dense, sparse (exact zeros, skipped rows),
// tied pivots, a zero column, a late zero pivot and a NaN.
template <int N, int K>
void hashRandomSolves (BitHash& h, std::uint64_t seed)
{
    Lcg random { seed };
    for (int trial = 0; trial < 60; ++trial)
    {
        double a[N * N], b[N * K];
        for (double& e : a)
            e = random.next();
        for (double& e : b)
            e = random.next();
        // Six patterns in turn: 0 plain; 1 zeros where a fresh draw is below -0.3, about 35 % of
        // entries; 2 a first column of alternating ±0.5, tying the pivot candidates; 3 a zero
        // middle column; 4 a last row that copies the one before it; 5 a single NaN.
        const int pattern = trial % 6;
        if (pattern == 1)
            for (double& e : a)
                if (random.next() < -0.3)
                    e = 0.0;
        if (pattern == 2)
            for (int i = 0; i < N; ++i)
                a[N * i] = (i % 2 == 0 ? 0.5 : -0.5);
        if (pattern == 3)
            for (int i = 0; i < N; ++i)
                a[N * i + N / 2] = 0.0;
        if (pattern == 4)
            for (int j = 0; j < N; ++j)
                a[N * (N - 1) + j] = a[N * (N - 2) + j];
        // The NaN moves with the trial: row trial % N, column (trial / 6) % N.
        if (pattern == 5)
            a[N * (trial % N) + (trial / 6) % N] = std::numeric_limits<double>::quiet_NaN();
        // Hashes the status and then both a and b as the solver leaves them, so whatever it writes
        // in place is pinned, not only the status.
        h.add (gaussSolve<N, K> (a, b) == SolveStatus::solved);
        h.add (b, N * K);
        h.add (a, N * N);
    }
}

// Each size pair has its own seed; a change of any seed, size or call order changes the hash.
std::uint64_t denseHash()
{
    BitHash h;
    hashRandomSolves<5, 1> (h, 11);
    hashRandomSolves<6, 1> (h, 12);
    hashRandomSolves<2, 3> (h, 13);
    hashRandomSolves<5, 6> (h, 14);
    hashRandomSolves<7, 14> (h, 15);
    hashRandomSolves<19, 14> (h, 16);
    return h.value;
}

//==============================================================================
// Iron stage, with the drive sitting on the amplifier's DC output as in the engine.
std::vector<double> ironOutputs (double rate, bool ironOn, double level, SolverTolerance tolerance)
{
    const ComponentTable& table = *defaultComponentTable();
    TransformerStage stage;
    stage.tolerance = tolerance;
    if (stage.prepare (rate, table) != SolveStatus::solved)
        return {};

    // The drive carries an 11 V offset, and the channel is reset at that same level.
    const double dc = 11.0;
    TransformerChannelState s;
    TransformerStage::resetChannel (s, dc);
    // Bias is applied only with the iron on; otherwise the same stage runs with zero bias.
    const double bias = ironOn ? ironBiasCurrent (23500.0, table) : 0.0;
    std::vector<double> y;
    // 4000 samples of 50 Hz plus 0.3 of 4100 Hz, scaled by level.
    for (int n = 0; n < 4000; ++n)
    {
        const double t = n / rate;
        const double drive = dc + level * (std::sin (2.0 * pi * 50.0 * t) + 0.3 * std::sin (2.0 * pi * 4100.0 * t));
        y.push_back (stage.processSample (s, drive, bias));
    }
    return y;
}

// The stage's design and the core's flux step and Langevin function.
std::uint64_t ironDesignHash (double rate)
{
    const ComponentTable& table = *defaultComponentTable();
    TransformerStage stage;
    if (stage.prepare (rate, table) != SolveStatus::solved)
        return 0;
    BitHash h;
    h.add (stage.ad, 4);
    h.add (stage.bd, 2);
    h.add (stage.biasCoefficient);

    // hh and m carry the core's state across all 200 steps; each step is driven by a small sine,
    // and its last argument cycles through 1 to 4.
    double hh = 0.0, m = 0.0;
    const TransformerParams p = makeTransformerParams (0, table);
    for (int n = 0; n < 200; ++n)
    {
        h.add (jilesAthertonStep (p, hh, m, 1e-3 * std::sin (0.05 * n), 1 + n % 4));
        h.add (hh);
        h.add (m);
    }
    // Langevin arguments are x·|x|·1e-3 for x from -30 in steps of 0.37, covering about -0.9 to
    // 0.9 and bunched near zero.
    for (double x = -30.0; x < 30.0; x += 0.37)
    {
        const LangevinValue l = langevin (x * std::abs (x) * 1e-3);
        h.add (l.value);
        h.add (l.slope);
    }
    return h.value;
}

//==============================================================================
// The full path's network sample: the discrete network with the input
// transformer's core solved against the network's source current.

std::uint64_t networkDesignHash (int variant, double rate)
{
    const ComponentTable& table = *defaultComponentTable();
    const EqSettings eq = busyEqSettings (variant, true);
    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn,
                                                     eq.lowAttenFreq, table);
    const auto model = buildEqNetworkModel (parts, eq, false);
    if (! model)
        return 0;
    const auto d = discretiseEqNetwork (*model, rate, 1.0);
    if (! d)
        return 0;

    BitHash h;
    // ad holds 36 values read as a 6 × 6 row-major matrix (as in the loop below); the vectors hold
    // six each.
    h.add (d->ad.data(), 36);
    h.add (d->bd.data(), 6);
    h.add (d->c1d.data(), 6);
    h.add (d->c2d.data(), 6);
    h.add (d->d1d);
    h.add (d->d2d);
    return h.value;
}

std::vector<double> networkStageOutputs (int variant, double rate, double level, SolverTolerance tolerance)
{
    const ComponentTable& table = *defaultComponentTable();
    const EqSettings eq = busyEqSettings (variant, true);
    const EqNetworkParts parts = makeEqNetworkParts (eq.variant, eq.lowFreq, eq.midFreq, eq.highFreq, eq.xfOn,
                                                     eq.lowAttenFreq, table);
    const auto model = buildEqNetworkModel (parts, eq, false);
    if (! model)
        return {};
    const auto d = discretiseEqNetwork (*model, rate, 1.0);
    if (! d)
        return {};

    std::vector<double> out;
    // g is the second output's coefficient on this sample's e: that output is c2d·x + d2d·e and x
    // = p + bd·e, giving (c2d·bd + d2d)·e plus c2d·p.
    double g = d->d2d;
    for (size_t i = 0; i < 6; ++i)
        g += d->c2d[i] * d->bd[i];
    const TransformerParams t = makeTransformerParams (variant, table);
    const double period = 1.0 / rate;

    std::array<double, 6> x {};
    double previous = 0.0;
    TransformerCoreState core;
    for (int n = 0; n < 6000; ++n)
    {
        const double time = n / rate;
        const double u = level * (std::sin (2.0 * pi * 35.0 * time) + 0.2 * std::sin (2.0 * pi * 3100.0 * time));
        double p[6];
        for (size_t i = 0; i < 6; ++i)
        {
            double sum = 0.0;
            for (size_t j = 0; j < 6; ++j)
                sum += d->ad[6 * i + j] * x[j];
            // p is the state update without this sample's e; the input enters through bd twice,
            // here with the previous sample's e and below with the current one.
            p[i] = sum + d->bd[i] * previous;
        }
        double current = 0.0;
        // The part of the second output already fixed before e is known, which the core solve
        // takes as its partial current.
        for (size_t i = 0; i < 6; ++i)
            current += d->c2d[i] * p[i];
        // The series impedance is the transformer's primary resistance plus the table's source
        // resistance; the core is solved for y against u, the partial current and g.
        const CoreSolution s = TransformerStage::solveCore (t, core, u,
                                                            t.primaryResistance + table[slot::sourceResistanceWithoutTransformerOhms],
                                                            t.inverseRatio, current, g, period, 1, tolerance);
        // Scaled by inverseRatio back to the network's side before it drives the state.
        const double e = s.y / t.inverseRatio;
        double y = 0.0;
        for (size_t i = 0; i < 6; ++i)
        {
            x[i] = p[i] + d->bd[i] * e;
            y += d->c1d[i] * x[i];
        }
        previous = e;
        // The first output, c1d·x + d1d·e, is what the tolerance check compares.
        out.push_back (y + d->d1d * e);
    }
    return out;
}

std::uint64_t economyHash (int variant, bool xfOn, double rate)
{
    // Built with bypass off; hashes the coefficients, 4000 samples of 3 V at 55 Hz plus 1 V at
    // 3100 Hz, then the final state, so a state change that does not yet reach the output still
    // shows.
    const auto f = buildEqNetworkFilter (busyEqSettings (variant, xfOn), false, *defaultComponentTable(), rate);
    if (! f)
        return 0;
    BitHash h;
    h.add (f->ac.data(), 49);
    h.add (f->ad.data(), 49);
    h.add (f->bd.data(), 7);
    h.add (f->cd.data(), 7);
    h.add (f->dd);
    h.add (f->gain);
    EqFilterState s;
    for (int n = 0; n < 4000; ++n)
    {
        const double t = n / rate;
        h.add (EqNetworkFilter::processSample (*f, s, 3.0 * std::sin (2.0 * pi * 55.0 * t) + std::sin (2.0 * pi * 3100.0 * t)));
    }
    h.add (s.x.data(), 7);
    h.add (s.previousInput);
    return h.value;
}

//==============================================================================
struct GoldenCase
{
    const char* name;
    std::function<std::uint64_t()> run;
    std::uint64_t expected;
};

TEST (HotPathGolden, OutputsKeepEveryBit)
{
    const GoldenCase cases[] = {
        { "amp model default", [] { return ampModelHash (ampDefault); }, 0x3f175c2ec4cc92d3ull },
        { "amp model grades 0/2", [] { return ampModelHash (ampGradesLowHigh); }, 0x4fef584af2d43471ull },
        { "amp model grades 2/0", [] { return ampModelHash (ampGradesHighLow); }, 0xd4df1fe2c8591d4dull },
        { "amp ladder rungs", [] { return ampLadderHash(); }, 0xf410e3588e9d60dcull },
        { "dense solvers", [] { return denseHash(); }, 0x0fb95b2f0a0a19aeull },
        { "iron design 176.4k", [] { return ironDesignHash (176400.0); }, 0x8a0e1de6f3c7a224ull },
        { "network design v1 384k", [] { return networkDesignHash (1, 384000.0); }, 0x9debd50c1acffe8bull },
        { "network design v0 352.8k", [] { return networkDesignHash (0, 352800.0); }, 0x51bc2a4340cd2a04ull },
        { "economy xf on 192k", [] { return economyHash (1, true, 192000.0); }, 0x2da2ea4015093e3dull },
        { "economy xf off 176.4k", [] { return economyHash (0, false, 176400.0); }, 0xc64d47b2e76310f9ull },
    };

    for (const auto& c : cases)
    {
        const std::uint64_t actual = c.run();
        char text[32];
        // Printed as a literal to paste back into the table: 0x, 16 hex digits and ull take 21
        // characters plus the terminator.
        std::snprintf (text, sizeof (text), "0x%016" PRIx64 "ull", actual);
        EXPECT_EQ (actual, c.expected) << c.name << ": " << text;
    }
}

//==============================================================================
struct ToleranceCase
{
    const char* name;
    std::function<std::vector<double> (SolverTolerance)> run;
};

// Largest and RMS difference from the converged reference, in dB relative
// to the reference's RMS about its mean (the amplifier's output carries its
// DC operating point).
void expectNearConverged (const ToleranceCase& c)
{
    // A SolverTolerance of 1e-3 gives the converged reference, while the default one gives the run
    // under check; both runs use the same inputs.
    const std::vector<double> reference = c.run (SolverTolerance { 1e-3 });
    const std::vector<double> y = c.run (SolverTolerance {});
    ASSERT_EQ (y.size(), reference.size()) << c.name;
    ASSERT_FALSE (y.empty()) << c.name;

    // The mean is taken off only for the reference's RMS, since the amplifier's output carries its
    // DC operating point.
    double mean = 0.0;
    for (double r : reference)
        mean += r;
    mean /= (double) reference.size();

    double largest = 0.0, differenceSquares = 0.0, signalSquares = 0.0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        const double d = y[n] - reference[n];
        largest = std::max (largest, std::abs (d));
        differenceSquares += d * d;
        signalSquares += (reference[n] - mean) * (reference[n] - mean);
    }
    const double rms = std::sqrt (signalSquares / (double) y.size());
    // The 1e-300 floor keeps log10 finite when the outputs are identical; an RMS near 1 then reads
    // about -6000 dB.
    const double maxDb = 20.0 * std::log10 (std::max (largest, 1e-300) / rms);
    const double rmsDb = 20.0 * std::log10 (std::max (std::sqrt (differenceSquares / (double) y.size()), 1e-300) / rms);
    std::printf ("%-32s max %7.1f dB, rms %7.1f dB\n", c.name, maxDb, rmsDb);
    // The largest error must sit 110 dB and the RMS error 130 dB below the signal.
    EXPECT_LE (maxDb, -110.0) << c.name;
    EXPECT_LE (rmsDb, -130.0) << c.name;
}

TEST (HotPathGolden, NewtonPathsStayNearTheConvergedReference)
{
    const ToleranceCase cases[] = {
        { "amp single nominal", [] (SolverTolerance t) { return ampSingleOutputs (ampDefault, nominalSignal, true, t); } },
        { "amp single hot", [] (SolverTolerance t) { return ampSingleOutputs (ampDefault, hotSignal, true, t); } },
        { "amp single abrupt", [] (SolverTolerance t) { return ampSingleOutputs (ampDefault, abruptSignal, false, t); } },
        { "amp single grades 0/2 hot", [] (SolverTolerance t) { return ampSingleOutputs (ampGradesLowHigh, hotSignal, true, t); } },
        { "amp single grades 2/0 abrupt", [] (SolverTolerance t) { return ampSingleOutputs (ampGradesHighLow, abruptSignal, true, t); } },
        { "amp pair hot/nominal", [] (SolverTolerance t) { return ampPairOutputs (ampDefault, hotSignal, nominalSignal, false, t); } },
        { "amp pair abrupt/hot", [] (SolverTolerance t) { return ampPairOutputs (ampDefault, abruptSignal, hotSignal, true, t); } },
        { "iron on 176.4k", [] (SolverTolerance t) { return ironOutputs (176400.0, true, 2.0, t); } },
        { "iron off 192k", [] (SolverTolerance t) { return ironOutputs (192000.0, false, 8.0, t); } },
        { "network core v1 384k", [] (SolverTolerance t) { return networkStageOutputs (1, 384000.0, 4.0, t); } },
        { "network core v0 352.8k hot", [] (SolverTolerance t) { return networkStageOutputs (0, 352800.0, 25.0, t); } },
    };

    for (const auto& c : cases)
        expectNearConverged (c);
}
} // namespace

namespace
{
// The augmented form that the Newton loops use must give the general form's
// solution bit for bit, on the same random systems with ties, exact zeros,
// singular columns and NaNs.
template <int N>
void expectAugmentedMatchesGeneral (std::uint64_t seed)
{
    Lcg random { seed };
    for (int trial = 0; trial < 600; ++trial)
    {
        // m is the augmented matrix [A | b] built from the same a and b.
        double a[N * N], b[N], m[N][N + 1];
        for (double& e : a)
            e = random.next();
        for (double& e : b)
            e = random.next();
        // Seven patterns, the six of hashRandomSolves with the tied and zero columns moved by
        // trial, plus 6: a right side of alternating 0.0 and -0.0.
        const int pattern = trial % 7;
        if (pattern == 1)
            for (double& e : a)
                if (random.next() < -0.3)
                    e = 0.0;
        if (pattern == 2)
            for (int i = 0; i < N; ++i)
                a[N * i + trial % N] = (i % 2 == 0 ? 0.25 : -0.25);
        if (pattern == 3)
            for (int i = 0; i < N; ++i)
                a[N * i + (trial / 7) % N] = 0.0;
        if (pattern == 4)
            for (int j = 0; j < N; ++j)
                a[N * (N - 1) + j] = a[N * (N - 2) + j];
        if (pattern == 5)
            a[N * (trial % N) + (trial / 7) % N] = std::numeric_limits<double>::quiet_NaN();
        if (pattern == 6)
            for (int i = 0; i < N; ++i)
                b[i] = (i % 2 == 0 ? 0.0 : -0.0);

        for (int i = 0; i < N; ++i)
        {
            for (int j = 0; j < N; ++j)
                m[i][j] = a[N * i + j];
            m[i][N] = b[i];
        }
        double x[N];
        // The general solve leaves its solution in b, which is then compared byte for byte with x,
        // so signed zeros and NaN payloads count.
        const SolveStatus augmented = gaussSolveAugmented<N> (m, x);
        const SolveStatus general = gaussSolve<N, 1> (a, b);
        ASSERT_EQ (augmented, general) << trial;
        if (general == SolveStatus::solved)
        {
            ASSERT_EQ (std::memcmp (x, b, sizeof (x)), 0) << trial;
        }
    }
}

// Two systems side by side: each must get what it gets alone, whether the
// two pick the same pivots or not, skip different rows, or one of them (or
// both) meets a zero pivot.
template <int N>
void expectPairMatchesSingles (std::uint64_t seed)
{
    Lcg random { seed };
    for (int trial = 0; trial < 1200; ++trial)
    {
        double m[2][N][N + 1];
        for (int s = 0; s < 2; ++s)
        {
            for (int i = 0; i < N; ++i)
                for (int j = 0; j <= N; ++j)
                    m[s][i][j] = random.next();
            // The first system follows trial % 7 and the second (trial / 2) % 7, so the two meet
            // different pairs of patterns.
            const int pattern = (trial / (s + 1)) % 7;
            if (pattern == 1)
                for (int i = 0; i < N; ++i)
                    for (int j = 0; j < N; ++j)
                        if (random.next() < -0.4)
                            m[s][i][j] = 0.0;
            if (pattern == 2)
                for (int i = 0; i < N; ++i)
                    m[s][i][trial % N] = (i % 2 == 0 ? 0.5 : -0.5);
            if (pattern == 3)
                for (int i = 0; i < N; ++i)
                    m[s][i][(trial / 7) % N] = 0.0;
            if (pattern == 4)
                for (int j = 0; j <= N; ++j)
                    m[s][N - 1][j] = m[s][N - 2][j];
            if (pattern == 5)
                m[s][trial % N][(trial / 5) % N] = std::numeric_limits<double>::quiet_NaN();
            // Only the second system can be a scaled copy; scaling by 0.75 keeps the magnitude
            // order of every column, so both systems choose the same pivots.
            if (pattern == 6 && s == 1)
                for (int i = 0; i < N; ++i)
                    for (int j = 0; j <= N; ++j)
                        m[1][i][j] = m[0][i][j] * 0.75; // same pivots in both
        }

        double single[2][N], pair[2][N];
        SolveStatus singleStatus[2], pairStatus[2];
        double copy[2][N][N + 1];
        // The single solves get a copy, and the pair call gets the untouched m, so both start from
        // the same matrices.
        std::memcpy (copy, m, sizeof (m));
        for (int s = 0; s < 2; ++s)
            singleStatus[s] = gaussSolveAugmented<N> (copy[s], single[s]);
        gaussSolveAugmentedPair<N> (m[0], m[1], pair[0], pair[1], pairStatus[0], pairStatus[1]);
        for (int s = 0; s < 2; ++s)
        {
            ASSERT_EQ (pairStatus[s], singleStatus[s]) << trial;
            if (singleStatus[s] == SolveStatus::solved)
            {
                ASSERT_EQ (std::memcmp (pair[s], single[s], sizeof (pair[s])), 0) << trial << " " << s;
            }
        }
    }
}

TEST (HotPathGolden, PairSolveGivesTwoSingleSolvesBits)
{
    expectPairMatchesSingles<5> (61);
    expectPairMatchesSingles<6> (62);
    expectPairMatchesSingles<2> (63);
}

TEST (HotPathGolden, AugmentedSolveGivesTheGeneralSolveBits)
{
    expectAugmentedMatchesGeneral<5> (21);
    expectAugmentedMatchesGeneral<6> (22);
    expectAugmentedMatchesGeneral<2> (23);
}
} // namespace

namespace
{
// The transformer's per-sample solve, written the plain way: every Newton
// iteration runs the whole Jiles-Atherton step from the saved core and is
// evaluated, until a step falls below the stopping tolerance (scaled).
struct PlainCoreSolution
{
    CoreSolution solution;
    bool stopped = false;
};

PlainCoreSolution plainSolveCore (const TransformerParams& core, TransformerCoreState state, double vSource,
                                  double zSeries, double inverseRatio, double iPartial, double gSecondary,
                                  double period, double toleranceScale)
{
    // n is the turns ratio, the inverse of inverseRatio.
    const double n = 1.0 / inverseRatio;
    const double halfPeriod = period / 2.0;
    // Quadratic extrapolation from the last three voltages: y1 = 3, y2 = 2, y3 = 1 gives a start
    // of 4.
    double y = 3.0 * state.y1 - 3.0 * state.y2 + state.y3;
    PlainCoreSolution result;
    for (int iteration = 0; iteration < 40; ++iteration)
    {
        // Each iteration restarts from the saved h and m, so no core state carries from one trial
        // voltage to the next.
        double h = state.h, m = state.m;
        // Flux increment by the trapezoidal rule, (y1 + y)·T/2.
        const double dHdB = jilesAthertonStep (core, h, m, (state.y1 + y) * halfPeriod, 1);
        const double ay = std::abs (y);
        const double knee = excessLossKneeVoltage;
        const double root = std::sqrt (ay + knee);
        // Core current: a resistive loss, the field h, and an excess loss of y / √(|y| + knee).
        const double iCore = y / core.coreLossResistance + h + core.excessLoss * y / root;
        // Series loop residual: zero where the drop across zSeries plus y equals the source.
        const double f = vSource - zSeries * (iCore + n * (iPartial + gSecondary * n * y)) - y;
        // df/dy: the excess term's derivative is (|y| + 2·knee) / (2·(|y| + knee)^1.5), and h
        // contributes T/2·dH/dB through the flux.
        const double slope = -zSeries * (1.0 / core.coreLossResistance + halfPeriod * dHdB + core.excessLoss * (ay + 2.0 * knee) / (2.0 * ((ay + knee) * root)) + gSecondary * n * n)
                             - 1.0;
        // Records the y just evaluated, before the step, so the answer is the last evaluated
        // voltage; iterations counts evaluations.
        result.solution = { y, iteration + 1 };
        const double step = -f / slope;
        y += step;
        // Stops on a relative 1e-7 plus an absolute 1e-11, both scaled; a scale of 1e-5 gives the
        // converged reference.
        if (std::abs (step) < toleranceScale * (1e-7 * std::abs (y) + 1e-11))
        {
            result.stopped = true;
            break;
        }
    }
    return result;
}

// Random cores, drives and loads, with steps that change direction between
// iterations, saturated cores, zero and NaN drives: the solve (which may take
// a small last step without evaluating it) stays within its stopping
// tolerance of the converged voltage, never takes more iterations than the
// plain solve from the same guess, and keeps its core at its answer.
TEST (HotPathGolden, CoreSolveStaysWithinToleranceOfTheConvergedSolve)
{
    Lcg random { 31 };
    const TransformerParams params[] = { makeTransformerParams (0, *defaultComponentTable()),
                                         makeTransformerParams (1, *defaultComponentTable()) };
    for (int trial = 0; trial < 4000; ++trial)
    {
        const TransformerParams& p = params[trial % 2];
        TransformerCoreState state;
        // Every fifth trial multiplies h by 40, driving the core toward saturation.
        state.h = 0.05 * random.next() * (trial % 5 == 0 ? 40.0 : 1.0);
        state.m = p.ms * 0.9 * random.next();
        state.b = random.next();
        state.y1 = 3.0 * random.next();
        // Every seventh trial gives y1 = y2 = y3, so the extrapolated guess is flat.
        state.y2 = trial % 7 == 0 ? state.y1 : 3.0 * random.next();
        state.y3 = trial % 7 == 0 ? state.y1 : 3.0 * random.next();
        double vSource = 10.0 * random.next();
        if (trial % 11 == 0)
            vSource = 0.0;
        // Only trial 500 gets a NaN drive; it is set after the zero drive, so it always wins.
        if (trial == 500)
            vSource = std::numeric_limits<double>::quiet_NaN();
        const double zSeries = 50.0 + 100.0 * std::abs (random.next());
        const double iPartial = 1e-3 * random.next();
        const double g = 1e-3 * std::abs (random.next());
        const double period = trial % 3 == 0 ? 1.0 / 384000.0 : 1.0 / 176400.0;

        const PlainCoreSolution plain = plainSolveCore (p, state, vSource, zSeries, p.inverseRatio, iPartial, g, period, 1.0);
        const PlainCoreSolution converged = plainSolveCore (p, state, vSource, zSeries, p.inverseRatio, iPartial, g, period, 1e-5);
        // solveCore updates state in place, so the state before the call is kept for the checks
        // below.
        const TransformerCoreState before = state;
        const CoreSolution actual = TransformerStage::solveCore (p, state, vSource, zSeries, p.inverseRatio, iPartial, g, period, 1, {});

        if (std::isnan (vSource))
        {
            EXPECT_TRUE (std::isnan (actual.y)) << trial;
            continue;
        }
        // The plain solve must stop within 12 iterations, and the converged one must stop at all,
        // before the comparison means anything.
        ASSERT_TRUE (plain.stopped && plain.solution.iterations <= 12 && converged.stopped) << trial;
        ASSERT_LE (actual.iterations, plain.solution.iterations) << trial;
        const double y = converged.solution.y;
        ASSERT_LE (std::abs (actual.y - y), 1e-7 * std::abs (y) + 1e-11) << trial;

        // Repeats the core step from the saved state at the answer's voltage; the updated state
        // must match bit for bit, with the voltage history shifted y1 to y2 to y3.
        double h = before.h, m = before.m;
        jilesAthertonStep (p, h, m, (before.y1 + actual.y) * (period / 2.0), 1);
        ASSERT_EQ (state.h, h) << trial;
        ASSERT_EQ (state.m, m) << trial;
        ASSERT_EQ (state.y1, actual.y) << trial;
        ASSERT_EQ (state.y2, before.y1) << trial;
        ASSERT_EQ (state.y3, before.y2) << trial;
    }
}
} // namespace

namespace
{
bool sameBits (const void* a, const void* b, size_t size) { return std::memcmp (a, b, size) == 0; }

// The two-channel forms run the two Newton solves in step; each channel must
// still get exactly what the one-channel form gives it (a NaN for a NaN),
// whichever channel needs more iterations.
TEST (HotPathGolden, CorePairGivesTwoSingleSolvesBits)
{
    Lcg random { 41 };
    const TransformerParams p = makeTransformerParams (1, *defaultComponentTable());
    for (int trial = 0; trial < 3000; ++trial)
    {
        TransformerCoreState states[2];
        double vSource[2], iPartial[2];
        for (int c = 0; c < 2; ++c)
        {
            // The 40-fold h falls on channel 0 when trial % 5 is 0 and on channel 1 when it is 1,
            // so at most one channel is pushed toward saturation.
            states[c].h = 0.05 * random.next() * (trial % 5 == c ? 40.0 : 1.0);
            states[c].m = p.ms * 0.9 * random.next();
            states[c].y1 = 3.0 * random.next();
            states[c].y2 = trial % 7 == c ? states[c].y1 : 3.0 * random.next();
            vSource[c] = trial % 13 == c ? 0.0 : 10.0 * random.next();
            iPartial[c] = 1e-3 * random.next();

            // The Langevin function's series near zero and its asymptote far out.
            if (trial % 11 == c || trial % 17 == c)
            {
                const double x = trial % 11 == c ? 1e-3 * random.next() : 20.0 + 30.0 * std::abs (random.next());
                // Chooses h so that (h + alpha·m) / a equals x, which sets the Langevin argument
                // directly.
                states[c].h = x * p.a - p.alpha * states[c].m;
            }

            // A guess from the last solve's slope rather than from the last voltages.
            if (trial % 3 != 0)
            {
                // On two trials in three, the slope fields are filled so the guess comes from the
                // last solve's slope.
                states[c].lastSource = vSource[c] + 0.1 * random.next();
                states[c].lastPartial = iPartial[c] * (1.0 + 0.1 * random.next());
                states[c].lastInverseSlope = -0.5 * (1.1 + random.next());
                states[c].lastDhDb = 10.0 * (1.1 + random.next());
            }
        }
        // Only trial 100 gets a NaN, and only on channel 1, so channel 0 must be unaffected.
        if (trial == 100)
            vSource[1] = std::numeric_limits<double>::quiet_NaN();
        const double zSeries = 60.0, g = 4e-4, period = 1.0 / 384000.0;

        // Copies of the states, since solveCore updates its state in place.
        TransformerCoreState singles[2] = { states[0], states[1] };
        CoreSolution expected[2];
        for (int c = 0; c < 2; ++c)
            expected[c] = TransformerStage::solveCore (p, singles[c], vSource[c], zSeries, p.inverseRatio, iPartial[c], g, period, 1,
                                                       {});

        CoreSolution actual[2];
        TransformerStage::solveCorePair (p, states[0], states[1], vSource[0], vSource[1], zSeries, p.inverseRatio,
                                         iPartial[0], iPartial[1], g, period, 1, {}, actual[0], actual[1]);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (actual[c].iterations, expected[c].iterations) << trial;
            ASSERT_TRUE (coreStateBits::sameValue (actual[c].y, expected[c].y)) << trial;
            ASSERT_TRUE (coreStateBits::sameState (states[c], singles[c])) << trial;
        }
    }
}

TEST (HotPathGolden, IronStagePairGivesTwoSingleSamplesBits)
{
    const ComponentTable& table = *defaultComponentTable();
    TransformerStage stage;
    ASSERT_EQ (stage.prepare (176400.0, table), SolveStatus::solved);
    TransformerChannelState pair[2], single[2];
    for (int c = 0; c < 2; ++c)
    {
        TransformerStage::resetChannel (pair[c], 11.0);
        TransformerStage::resetChannel (single[c], 11.0);
    }
    const double bias = ironBiasCurrent (23500.0, table);
    for (int n = 0; n < 4000; ++n)
    {
        const double t = n / 176400.0;
        const double a = 11.0 + 6.0 * std::sin (2.0 * pi * 40.0 * t);
        // Channel b carries a ±4 V square with a 900-sample period under a small 3 kHz sine, so
        // the two channels need different iteration counts.
        const double b = 11.0 + 0.5 * std::sin (2.0 * pi * 3000.0 * t) + (n % 900 < 450 ? 4.0 : -4.0);
        double y[2];
        stage.processSamplePair (pair[0], pair[1], a, b, bias, y[0], y[1]);
        const double ya = stage.processSample (single[0], a, bias);
        const double yb = stage.processSample (single[1], b, bias);
        // Byte comparison, so 0.0 and -0.0 or differing NaNs count as different.
        ASSERT_TRUE (sameBits (&y[0], &ya, sizeof (double))) << n;
        ASSERT_TRUE (sameBits (&y[1], &yb, sizeof (double))) << n;
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameBits (&pair[c], &single[c], sizeof (TransformerChannelState)));

    // One state given twice runs the two samples in order.
    TransformerChannelState shared = single[0], reference = single[0];
    double y[2];
    // Passing one state for both channels must behave as two single samples run one after the
    // other.
    stage.processSamplePair (shared, shared, 9.0, 13.0, bias, y[0], y[1]);
    const double ya = stage.processSample (reference, 9.0, bias);
    const double yb = stage.processSample (reference, 13.0, bias);
    EXPECT_TRUE (sameBits (&y[0], &ya, sizeof (double)));
    EXPECT_TRUE (sameBits (&y[1], &yb, sizeof (double)));
    EXPECT_TRUE (sameBits (&shared, &reference, sizeof (TransformerChannelState)));
}
} // namespace
