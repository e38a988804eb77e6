// The amplifier's per-sample model: the linear prediction of the states and
// of the zero-current device voltages, the sample's trip down through the
// first Newton solve and the ladder, and the states' update from the solved
// currents; one channel, or two side by side.

#include "circuit/AmpCircuit.h"

#include "circuit/AmpDeviceVoltages.h"
#include "circuit/AmpLadder.h"
#include "circuit/AmpNewtonSolve.h"
#include "circuit/AmpPredictionPattern.h"
#include "circuit/DenseSolver.h"
#include "circuit/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarvcircuit
{

namespace
{
constexpr double junctionGuessLimit = 0.85;
// A jump of the zero-current voltages (largest of the six) from the last
// sample beyond which a recent sample four times as near takes its currents
// as the guess. Programme at 44.1 and 48 kHz never jumps so far at any
// drive; hot pink noise at 96 kHz now and then does, and its output stays
// within the solve's tolerance of the converged one. A full-scale input at a
// few samples a period jumps much further.
constexpr double turnJump = 0.2;
} // namespace

void AmpCircuit::initChannelState (AmpChannelState& state) const noexcept
{
    std::memcpy (state.states, dcState, sizeof (dcState));
    state.lastInput = 0.0;
    state.lastSupply = slot (slot::supplyVolts);
    for (auto& row : state.history)
        std::memcpy (row, dcCurrents, sizeof (dcCurrents));
    state.lastOutput = outputVoltage;
    state.lastOperating[0] = q1DrainVoltage;
    state.lastOperating[1] = q2DrainVoltage;
    state.lastOperating[2] = outputVoltage;
    state.keptValid = false;
}

//==============================================================================
// The linear parts are written once for one or two channels: a Lane is one
// channel's double, or both channels' values side by side in a TwinLane. Each
// channel's entries go through the same operations in the same order either
// way, so the pair is bit for bit two single samples; in the pair every
// matrix entry meets both channels in one two-lane operation.
namespace
{
template <int Channels>
struct LaneOf
{
    using type = double;
};

template <>
struct LaneOf<2>
{
    using type = TwinLane;
};

inline double gather (const double (&values)[1]) noexcept { return values[0]; }
inline TwinLane gather (const double (&values)[2]) noexcept { return makeTwin (values[0], values[1]); }
inline void spread (double lane, double (&values)[1]) noexcept { values[0] = lane; }
inline void spread (const TwinLane& lane, double (&values)[2]) noexcept
{
    values[0] = laneOf (lane, 0);
    values[1] = laneOf (lane, 1);
}

template <int Channels>
struct Lanes
{
    using Lane = typename LaneOf<Channels>::type;
    Lane p[7];
    double vz[Channels][6];
    double g[Channels][5];
    bool finite[Channels]; // the input and all of vz
};

// Entries of the per-sample matrices: the plain matrices for one channel, the
// doubled copies, one entry per lane, for two.
template <int Channels>
struct Entries
{
    const AmpCircuit& amp;
    double step (int i, int j) const noexcept { return amp.step[i][j]; }
    double cdev (int k, int j) const noexcept { return amp.Cdev[7 * k + j]; }
    double input (int k, int column) const noexcept { return amp.Dd[7 * k + column]; }
    double cout (int j) const noexcept { return amp.cout[j]; }
    double dy (int j) const noexcept { return amp.dy[j]; }
    double broadcast (double x) const noexcept { return x; }
};

template <>
struct Entries<2>
{
    const AmpCircuit& amp;
    TwinLane step (int i, int j) const noexcept { return loadTwin (amp.pairMatrices.step[i][j]); }
    TwinLane cdev (int k, int j) const noexcept { return loadTwin (amp.pairMatrices.cdev[k][j]); }
    TwinLane input (int k, int column) const noexcept { return loadTwin (amp.pairMatrices.inputColumns[k][column]); }
    TwinLane cout (int j) const noexcept { return loadTwin (amp.pairMatrices.cout[j]); }
    TwinLane dy (int j) const noexcept { return loadTwin (amp.pairMatrices.dy[j]); }
    TwinLane broadcast (double x) const noexcept { return makeTwin (x, x); }
};

// Whether every value is finite, with one test: v - v is +0 for a finite v
// and not a number for any other, so the sum is 0 just when all are finite.
template <int Count>
inline bool allFinite (const double* values) noexcept
{
    double sum = 0.0;
    for (int k = 0; k < Count; ++k)
        sum += values[k] - values[k];
    return sum == 0.0;
}

// The prediction with the terms outside the pattern or with all of them: a
// term 0 w left out changes no sum of finite values (the sums start at +0),
// so both give the same bits, the first at half the products.
template <int Channels, bool Patterned>
inline void predictTerms (const AmpCircuit& amp, AmpChannelState* const* states, const double (&inputs)[Channels],
                          Lanes<Channels>& lanes) noexcept
{
    using Lane = typename LaneOf<Channels>::type;
    const Entries<Channels> e { amp };

    // (states, last input, last supply, last currents)
    Lane w[14];
    for (int j = 0; j < 14; ++j)
    {
        double values[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            const AmpChannelState& s = *states[c];
            values[c] = j < 7 ? s.states[j] : j == 7 ? s.lastInput
                                          : j == 8   ? s.lastSupply
                                                     : s.history[0][j - 9];
        }
        w[j] = gather (values);
    }

    // p = Ad s + Bd (last input, last supply, last currents)
#pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
        Lane acc {};
#pragma GCC unroll 14
        for (int j = 0; j < 14; ++j)
            if (! Patterned || inPattern (stepPattern, i, j))
                acc += e.step (i, j) * w[j];
        lanes.p[i] = acc;
    }

    // vz = Cdev p + Dd[:, 0] x + Dd[:, 1] Vcc, and whether x and vz are
    // finite (see allFinite), while they are at hand for both channels.
    const Lane x = gather (inputs);
    const Lane vcc = e.broadcast (amp.slot (slot::supplyVolts));
    Lane finiteness = x - x;
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k)
    {
        Lane acc {};
#pragma GCC unroll 7
        for (int j = 0; j < 7; ++j)
            if (! Patterned || inPattern (cdevPattern, k, j))
                acc += e.cdev (k, j) * lanes.p[j];
        const Lane vz = acc + e.input (k, 0) * x + e.input (k, 1) * vcc;
        finiteness += vz - vz;
        double values[Channels];
        spread (vz, values);
        for (int c = 0; c < Channels; ++c)
            lanes.vz[c][k] = values[c];
    }
    double sums[Channels];
    spread (finiteness, sums);
    for (int c = 0; c < Channels; ++c)
        lanes.finite[c] = sums[c] == 0.0;
}

template <int Channels>
inline void predict (const AmpCircuit& amp, AmpChannelState* const* states, const double (&inputs)[Channels],
                     Lanes<Channels>& lanes) noexcept
{
    if (amp.predictionPatternHolds)
        predictTerms<Channels, true> (amp, states, inputs, lanes);
    else
        predictTerms<Channels, false> (amp, states, inputs, lanes);
}

// states = p + Bd u, with the terms outside the pattern or with all of them,
// as the prediction has them (u = input, supply, currents). Bd's input column
// lies outside the pattern, yet an input that is not a number reaches every
// state through it in the full product (0 times it is not a number): the
// patterned sums start from that one product, +0 for any finite input, so
// that both give the same bits for every input.
template <int Channels, bool Patterned>
inline void advanceStates (const AmpCircuit& amp, AmpChannelState* const* states, const Lanes<Channels>& lanes,
                           const typename LaneOf<Channels>::type (&u)[7]) noexcept
{
    using Lane = typename LaneOf<Channels>::type;
    const Entries<Channels> e { amp };
    const Lane start = Patterned ? Lane {} + e.broadcast (0.0) * u[0] : Lane {};
#pragma GCC unroll 7
    for (int i = 0; i < 7; ++i)
    {
        Lane acc = start;
#pragma GCC unroll 7
        for (int j = Patterned ? 1 : 0; j < 7; ++j)
            if (! Patterned || inPattern (stepPattern, i, 7 + j))
                acc += e.step (i, 7 + j) * u[j];
        double values[Channels];
        spread (lanes.p[i] + acc, values);
        for (int c = 0; c < Channels; ++c)
            states[c]->states[i] = values[c];
    }
}

// The rows of M that the operating readings need, two at a time: Q1's vgs
// and vds, the transistor's vbe and vce (Q2's two are not read).
struct ReadingRows
{
    TwinLane q1[5], transistor[5];

    explicit ReadingRows (const double* m) noexcept
    {
        for (int c = 0; c < 5; ++c)
        {
            q1[c] = makeTwin (m[c], m[5 + c]);
            transistor[c] = makeTwin (m[20 + c], m[25 + c]);
        }
    }
};

// Q1's drain, Q2's drain and the output node for the currents g, from
// v = vz + M g with each row summed as deviceVoltages sums it.
inline void readOperatingValues (const ReadingRows& rows, double input, double vcc, const double* vz, const double* g,
                                 double (&out)[3]) noexcept
{
    TwinLane q1 {}, transistor {};
    for (int c = 0; c < 5; ++c)
    {
        const TwinLane gc = makeTwin (g[c], g[c]);
        q1 += rows.q1[c] * gc;
        transistor += rows.transistor[c] * gc;
    }
    const TwinLane q1Volts = loadTwin (vz) + q1, transistorVolts = loadTwin (vz + 4) + transistor;
    const double outputNode = vcc - laneOf (transistorVolts, 1);
    out[0] = input - laneOf (q1Volts, 0) + laneOf (q1Volts, 1);
    out[1] = laneOf (transistorVolts, 0) + outputNode;
    out[2] = outputNode;
}

// Advances the states with the sample's currents and returns the outputs. A
// held channel (one whose sample no solve finished) keeps its states and
// repeats its last output and operating values: currents that solve nothing
// would charge the capacitors with what no input could, and an unsolved
// sample is never heard.
template <int Channels>
TARVEL_LANE_INLINE void finish (const AmpCircuit& amp, AmpChannelState* const* states,
                                const double (&inputs)[Channels], const Lanes<Channels>& lanes,
                                const bool (&held)[Channels], double (&outputs)[Channels],
                                double* const* operatingValues) noexcept
{
    using Lane = typename LaneOf<Channels>::type;
    const Entries<Channels> e { amp };
    const double vcc = amp.slot (slot::supplyVolts);

    // u = (input, supply, currents)
    Lane u[7];
    u[0] = gather (inputs);
    u[1] = e.broadcast (vcc);
    for (int j = 0; j < 5; ++j)
    {
        double values[Channels];
        for (int c = 0; c < Channels; ++c)
            values[c] = lanes.g[c][j];
        u[2 + j] = gather (values);
    }

    // A held channel's states are put back after the update, so that the
    // stores need no test on every sample.
    bool anyHeld = false;
    for (int c = 0; c < Channels; ++c)
        anyHeld |= held[c];
    double keptStates[Channels][7];
    if (anyHeld)
        for (int c = 0; c < Channels; ++c)
            std::memcpy (keptStates[c], states[c]->states, sizeof (keptStates[c]));
    if (amp.predictionPatternHolds)
        advanceStates<Channels, true> (amp, states, lanes, u);
    else
        advanceStates<Channels, false> (amp, states, lanes, u);
    if (anyHeld)
        for (int c = 0; c < Channels; ++c)
            if (held[c])
                std::memcpy (states[c]->states, keptStates[c], sizeof (keptStates[c]));

    const ReadingRows rows (amp.M);

    // y = cout p + dy u
    Lane fromState {}, fromInputs {};
    for (int j = 0; j < 7; ++j)
        fromState += e.cout (j) * lanes.p[j];
    for (int j = 0; j < 7; ++j)
        fromInputs += e.dy (j) * u[j];
    spread (fromState + fromInputs, outputs);

    for (int c = 0; c < Channels; ++c)
    {
        AmpChannelState& s = *states[c];
        if (held[c])
        {
            outputs[c] = s.lastOutput;
            if (double* op = operatingValues[c])
                std::memcpy (op, s.lastOperating, sizeof (s.lastOperating));
            continue;
        }
        s.lastOutput = outputs[c];
        std::memmove (s.history[2], s.history[1], sizeof (s.history[1]));
        std::memmove (s.history[1], s.history[0], sizeof (s.history[0]));
        std::memcpy (s.history[0], lanes.g[c], sizeof (s.history[0]));
        s.lastInput = inputs[c];
        s.lastSupply = vcc;

        if (double* op = operatingValues[c])
        {
            double readings[3];
            readOperatingValues (rows, inputs[c], vcc, lanes.vz[c], lanes.g[c], readings);
            // Kept from the values themselves: copied back from op, the
            // stores just made would be read before they reach the cache.
            for (int k = 0; k < 3; ++k)
                op[k] = s.lastOperating[k] = readings[k];
        }
    }
}
} // namespace

//==============================================================================
// One sample's trip: its start, its guess, the first Newton solve within its
// budget and, when that fails, the ladder's rungs (AmpLadder.h).
namespace
{
using ampladder::continueLadder;
using ampladder::creditAllowsTry;
using ampladder::grantWork;
using ampladder::settleWork;

// The largest difference between two sets of six zero-current voltages:
// exact in any order, so the pair form gives the scalar one's result. Every
// sample measures its jump with it, and a jumping one every recent sample.
inline double largestApart (const double* a, const double* b) noexcept
{
#if TARVEL_PAIR_VECTORS
    const DoublePair low = pairAbs (pairSub (pairLoad (a), pairLoad (b)));
    const DoublePair middle = pairAbs (pairSub (pairLoad (a + 2), pairLoad (b + 2)));
    const DoublePair high = pairAbs (pairSub (pairLoad (a + 4), pairLoad (b + 4)));
    const DoublePair largest = pairMax (pairMax (low, middle), high);
    return std::max (pairLow (largest), pairHigh (largest));
#else
    double largest = 0.0;
    for (int k = 0; k < 6; ++k)
        largest = std::max (largest, std::abs (a[k] - b[k]));
    return largest;
#endif
}

// Readies the channel for a sample whose input and zero-current voltages
// are `finite` or not. Returns false when the sample gives up before any
// solve (g then holds the last currents).
bool startSample (const AmpCircuit& amp, AmpChannelState& state, bool finite, double* g) noexcept
{
    // A factorisation made with another model's M would be taken as this
    // one's: its steps' residual would go unchecked.
    if (state.keptModel != amp.modelFingerprint)
    {
        state.keptValid = false;
        state.keptModel = amp.modelFingerprint;
    }

    // vz carries the input and, through the prediction, every state value and
    // the last currents: when it is not finite no rung can succeed, so the
    // sample gives up at once instead of running hundreds of evaluations on
    // non-numbers (and again on every later sample of a poisoned state).
    if (! finite)
    {
        ++state.fallbacks;
        ++state.failures;
        state.keptValid = false;
        std::memcpy (g, state.history[0], 5 * sizeof (double));
        return false;
    }
    return true;
}

// Where the input jumps and turns back every sample or every few
// (content at or near the amplifier's Nyquist frequency, which a host at
// the amplifier's own rate passes), a recent sample is the nearest
// operating point: from the last one both the kept slopes' prediction
// and the extrapolation land on the wrong side of the devices' knees (the
// extrapolation of an alternation is seven times the swing, of the wrong
// sign), and every sample needed a damped rung. The nearest recent
// sample's currents are the guess, and the kept factorisation, made at
// the last sample's point, is not used for the next prediction. Small
// turns (the crest of any smooth signal) keep the prediction, which is
// the nearer there. A jump after a quiet stretch finds no recent samples
// (AmpChannelState::recordingLeft) and keeps the prediction too; the
// next few jumps find it and its neighbours.
//
// The currents of that nearest recent sample, or null where vz did not jump or
// no recent sample is four times nearer than the last one; a jump starts the
// recording of the samples after it.
const double* nearestRecentCurrents (AmpChannelState& state, const double* vz) noexcept
{
    const double towardsLast = largestApart (vz, state.keptVz);
    if (! (towardsLast > turnJump))
        return nullptr;
    if (state.recordingLeft == 0)
        state.recentFilled = 0;
    state.recordingLeft = AmpChannelState::recentCount;
    const double* nearest = nullptr;
    double nearestDistance = 0.25 * towardsLast;
    for (unsigned back = 2; back <= state.recentFilled; ++back)
    {
        const unsigned slot = (state.recentNext - back) & (AmpChannelState::recentCount - 1);
        const double distance = largestApart (vz, state.recentVz[slot]);
        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = state.recentCurrents[slot];
        }
    }
    return nearest;
}

// Written as the rejection test, so that a guess that is not a number
// passes here and fails in the solve, as a failed first solve.
inline bool withinJunctionLimits (const AmpCircuit& amp, const double* vz, const double* guess) noexcept
{
    return ! (vz[2] + rowTimes (amp.M, 2, guess) > junctionGuessLimit
              || vz[4] + rowTimes (amp.M, 4, guess) > junctionGuessLimit);
}

// A recent sample's currents as the guess, where the input jumps back
// towards it (nearestRecentCurrents): true when they are taken.
bool takeRecentGuess (AmpChannelState& state, const double* vz, double* g) noexcept
{
    const double* nearest = nearestRecentCurrents (state, vz);
    if (nearest == nullptr)
        return false;
    state.keptValid = false;
    state.tangentGuessMade = state.tangentMissKnown = false;
    std::memcpy (g, nearest, 5 * sizeof (double));
    return true;
}

// Whether the kept factorisation's guess will do.
inline bool usableGuess (const AmpCircuit& amp, const double* vz, const double* g) noexcept
{
    return withinJunctionLimits (amp, vz, g) && allFinite<5> (g);
}

// The extrapolation of the last three samples, or where it drives a junction
// past the limit, the last currents.
void extrapolateGuess (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g) noexcept
{
    const double* x1 = state.history[0];
    const double* x2 = state.history[1];
    const double* x3 = state.history[2];
    for (int i = 0; i < 5; ++i)
        g[i] = 3.0 * x1[i] - 3.0 * x2[i] + x3[i];

    if (! withinJunctionLimits (amp, vz, g))
    {
        ++state.fallbacks;
        std::memcpy (g, x1, 5 * sizeof (double));
    }
}

// Whether the kept factorisation's prediction will do: corrected by the last
// sample's miss, or where that drives a junction past the limit, as it stands.
bool usablePrediction (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g) noexcept
{
    state.tangentMissKnown = false;
    state.guessFallbacks = state.fallbacks;
    state.tangentGuessMade = usableGuess (amp, vz, g);
    if (state.tangentGuessMade)
        return true;
    state.tangentGuessMade = usableGuess (amp, vz, state.tangentGuess);
    if (state.tangentGuessMade)
        std::memcpy (g, state.tangentGuess, sizeof (state.tangentGuess));
    return state.tangentGuessMade;
}

// The guess for the first Newton solve: a recent sample's currents where the
// input jumps back towards it, else the currents the kept factorisation
// predicts, or where it has none or its prediction drives a junction past the
// limit, the extrapolation of the last three samples.
void prepareGuess (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g) noexcept
{
    if (takeRecentGuess (state, vz, g))
        return;
    if (state.keptValid)
    {
        predictCurrents (amp, state, vz, g);
        if (usablePrediction (amp, state, vz, g))
            return;
    }
    state.tangentMissKnown = state.tangentGuessMade = false;
    extrapolateGuess (amp, state, vz, g);
}

// Both channels' prepareGuess; where both predict from their kept
// factorisations (nearly every sample of programme), the two predictions
// run side by side.
void prepareGuessPair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, const double* vzA,
                       const double* vzB, double* gA, double* gB) noexcept
{
    const bool recentA = takeRecentGuess (a, vzA, gA);
    const bool recentB = takeRecentGuess (b, vzB, gB);
    if (recentA || recentB || ! a.keptValid || ! b.keptValid)
    {
        if (! recentA)
            prepareGuess (amp, a, vzA, gA);
        if (! recentB)
            prepareGuess (amp, b, vzB, gB);
        return;
    }
    predictCurrentsPair (amp, a, b, vzA, vzB, gA, gB);
    if (! usablePrediction (amp, a, vzA, gA))
        extrapolateGuess (amp, a, vzA, gA);
    if (! usablePrediction (amp, b, vzB, gB))
        extrapolateGuess (amp, b, vzB, gB);
}

// The next sample's prediction starts from these currents at these voltages,
// and where this one's was the kept factorisation's and its first solve
// finished it, is corrected by its miss.
void keepVoltages (AmpChannelState& state, const double* vz, const double* g) noexcept
{
    if (state.tangentGuessMade)
    {
        for (int i = 0; i < 5; ++i)
            state.tangentMiss[i] = g[i] - state.tangentGuess[i];
        state.tangentMoveInverse = 1.0 / (vz[0] - state.keptVz[0]);
        state.tangentMissKnown = state.fallbacks == state.guessFallbacks;
    }
    std::memcpy (state.keptVz, vz, sizeof (state.keptVz));
    if (state.recordingLeft == 0)
        return;
    --state.recordingLeft;
    std::memcpy (state.recentVz[state.recentNext], vz, sizeof (state.recentVz[0]));
    std::memcpy (state.recentCurrents[state.recentNext], g, sizeof (state.recentCurrents[0]));
    state.recentNext = (state.recentNext + 1) & (AmpChannelState::recentCount - 1);
    state.recentFilled = std::min (state.recentFilled + 1, AmpChannelState::recentCount);
}

// The sample's currents in g; true when the sample is to be held (no solve
// finished it).
bool solveCurrents (const AmpCircuit& amp, AmpChannelState& state, bool finite, const double* vz, double* g) noexcept
{
    if (! startSample (amp, state, finite, g))
        return false;
    const std::uint64_t workScale = amp.tolerance.workScale();
    if (! creditAllowsTry (amp, state, workScale))
    {
        std::memcpy (g, state.history[0], 5 * sizeof (double));
        return true;
    }
    prepareGuess (amp, state, vz, g);
    std::uint64_t heldBack = 0;
    SampleBudget work = grantWork (state, workScale, heldBack);
    const std::uint64_t granted = work.left + heldBack;
    bool solved = sampleNewtonSolve (amp, state, vz, g, &work);
    if (! solved)
    {
        work.left += heldBack;
        heldBack = 0;
        solved = continueLadder (amp, state, vz, g, work);
    }
    settleWork (state, work, heldBack, granted);
    if (solved)
        keepVoltages (state, vz, g);
    return ! solved;
}

// Two channels' ladders, with their first solves run in step. Written out
// beside solveCurrents rather than as one template over the channels: such a
// template, with the same operations per channel, cost 80 more instructions
// per pair of samples, 0.5 % of the full path's on pink noise.
TARVEL_LANE_INLINE void solveCurrentsPair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b,
                                           const bool (&finite)[2], const double* vzA, const double* vzB, double* gA,
                                           double* gB, bool (&held)[2]) noexcept
{
    const bool finiteA = startSample (amp, a, finite[0], gA);
    const bool finiteB = startSample (amp, b, finite[1], gB);
    const std::uint64_t workScale = amp.tolerance.workScale();
    const bool solveA = finiteA && creditAllowsTry (amp, a, workScale);
    const bool solveB = finiteB && creditAllowsTry (amp, b, workScale);
    if (solveA && solveB)
        prepareGuessPair (amp, a, b, vzA, vzB, gA, gB);
    else if (solveA)
        prepareGuess (amp, a, vzA, gA);
    else if (solveB)
        prepareGuess (amp, b, vzB, gB);
    if (finiteA && ! solveA)
        std::memcpy (gA, a.history[0], 5 * sizeof (double));
    if (finiteB && ! solveB)
        std::memcpy (gB, b.history[0], 5 * sizeof (double));

    std::uint64_t heldA = 0, heldB = 0;
    SampleBudget workA = solveA ? grantWork (a, workScale, heldA) : SampleBudget (0, a.history[0]);
    SampleBudget workB = solveB ? grantWork (b, workScale, heldB) : SampleBudget (0, b.history[0]);
    const std::uint64_t grantedA = workA.left + heldA, grantedB = workB.left + heldB;

    bool convergedA = true, convergedB = true;
    if (solveA && solveB)
        sampleNewtonSolvePair (amp, a, b, vzA, vzB, gA, gB, convergedA, convergedB, &workA, &workB);
    else if (solveA)
        convergedA = sampleNewtonSolve (amp, a, vzA, gA, &workA);
    else if (solveB)
        convergedB = sampleNewtonSolve (amp, b, vzB, gB, &workB);

    if (! convergedA)
    {
        workA.left += heldA;
        heldA = 0;
        convergedA = continueLadder (amp, a, vzA, gA, workA);
    }
    if (! convergedB)
    {
        workB.left += heldB;
        heldB = 0;
        convergedB = continueLadder (amp, b, vzB, gB, workB);
    }
    held[0] = finiteA && ! (solveA && convergedA);
    held[1] = finiteB && ! (solveB && convergedB);
    if (solveA)
    {
        settleWork (a, workA, heldA, grantedA);
        if (convergedA)
            keepVoltages (a, vzA, gA);
    }
    if (solveB)
    {
        settleWork (b, workB, heldB, grantedB);
        if (convergedB)
            keepVoltages (b, vzB, gB);
    }
}
} // namespace

double AmpCircuit::solveSample (AmpChannelState& state, double input, const double* p, const double* vz,
                                double* operatingValues) const noexcept
{
    Lanes<1> lanes;
    std::memcpy (lanes.p, p, sizeof (lanes.p));
    std::memcpy (lanes.vz[0], vz, sizeof (lanes.vz[0]));
    const bool finite = std::isfinite (input) && allFinite<6> (vz);
    const bool held[1] = { solveCurrents (*this, state, finite, vz, lanes.g[0]) };

    AmpChannelState* states[1] = { &state };
    double* ops[1] = { operatingValues };
    const double inputs[1] = { input };
    double y[1];
    finish<1> (*this, states, inputs, lanes, held, y, ops);
    return y[0];
}

double AmpCircuit::processSample (AmpChannelState& state, double input, double* operatingValues) const noexcept
{
    Lanes<1> lanes;
    AmpChannelState* states[1] = { &state };
    const double inputs[1] = { input };
    predict<1> (*this, states, inputs, lanes);
    const bool held[1] = { solveCurrents (*this, state, lanes.finite[0], lanes.vz[0], lanes.g[0]) };

    double* ops[1] = { operatingValues };
    double y[1];
    finish<1> (*this, states, inputs, lanes, held, y, ops);
    return y[0];
}

namespace
{
// processSamplePair for two states: written once, and run in two encodings,
// plain SSE2 and, where the processor has AVX, the same operations in
// three-operand form, which takes a matrix entry straight from memory into a
// product and keeps the operand it would overwrite (3.5 % fewer instructions
// on the full path's pink noise, with sampleNewtonSolvePair's). What it runs
// is inlined into it, so that each encoding holds all of it.
TARVEL_LANE_INLINE void samplePair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, double inputA,
                                    double inputB, double* outputA, double* outputB, double* operatingValuesA,
                                    double* operatingValuesB) noexcept
{
    Lanes<2> lanes;
    AmpChannelState* states[2] = { &a, &b };
    const double inputs[2] = { inputA, inputB };
    predict<2> (amp, states, inputs, lanes);

    bool held[2];
    solveCurrentsPair (amp, a, b, lanes.finite, lanes.vz[0], lanes.vz[1], lanes.g[0], lanes.g[1], held);

    double* ops[2] = { operatingValuesA, operatingValuesB };
    double y[2];
    finish<2> (amp, states, inputs, lanes, held, y, ops);
    if (outputA != nullptr) *outputA = y[0];
    if (outputB != nullptr) *outputB = y[1];
}

TARVEL_NOINLINE void samplePairNarrow (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, double inputA,
                                       double inputB, double* outputA, double* outputB, double* operatingValuesA,
                                       double* operatingValuesB) noexcept
{
    samplePair (amp, a, b, inputA, inputB, outputA, outputB, operatingValuesA, operatingValuesB);
}

#if TARVEL_WIDE_VECTORS
TARVEL_NOINLINE TARVEL_WIDE_TARGET void samplePairWide (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b,
                                                        double inputA, double inputB, double* outputA, double* outputB,
                                                        double* operatingValuesA, double* operatingValuesB) noexcept
{
    samplePair (amp, a, b, inputA, inputB, outputA, outputB, operatingValuesA, operatingValuesB);
}
#endif
} // namespace

void AmpCircuit::processSamplePair (AmpChannelState& a, AmpChannelState& b, double inputA, double inputB,
                                    double* outputA, double* outputB,
                                    double* operatingValuesA, double* operatingValuesB) const noexcept
{
    if (&a == &b)
    {
        // One state fed twice: the second sample must see the first's result.
        const double ya = processSample (a, inputA, operatingValuesA);
        const double yb = processSample (b, inputB, operatingValuesB);
        if (outputA != nullptr) *outputA = ya;
        if (outputB != nullptr) *outputB = yb;
        return;
    }

#if TARVEL_WIDE_VECTORS
    if (wideVectors)
    {
        samplePairWide (*this, a, b, inputA, inputB, outputA, outputB, operatingValuesA, operatingValuesB);
        return;
    }
#endif
    samplePairNarrow (*this, a, b, inputA, inputB, outputA, outputB, operatingValuesA, operatingValuesB);
}

} // namespace tarvcircuit
