// The amplifier run sample by sample: trapezoidal discretisation of the state
// model, and per sample a linear prediction followed by a Newton solve on the
// five device currents with a ladder of fallbacks.

#include "circuit/AmpCircuit.h"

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

// A JFET's gate-source voltage over one step of the damped rung. Beyond
// pinch-off the JFET carries nothing and has no slope, so a step from there
// lands where the other devices alone would put the gate, and a step from
// well above pinch-off can fall far past both the answer and pinch-off: on
// loud programme with the settings jumping, the rung went round that loop
// for all its iterations, where one from a fresh start solved in ten. So a
// gate leaving cut-off rises at most half a volt above pinch-off, and a gate
// further above it than that falls at most halfway down to it (from within
// half a volt, it may cross).
double limitGate (double next, double previous, double pinchOff) noexcept
{
    constexpr double margin = 0.5;
    if (previous <= pinchOff)
        return std::min (next, pinchOff + margin);
    if (previous > pinchOff + margin)
        return std::max (next, pinchOff + 0.5 * (previous - pinchOff));
    return next;
}

// The entries' bits, each mixed in with splitmix64's finaliser.
std::uint64_t fingerprintOf (const double (&entries)[6 * 5]) noexcept
{
    std::uint64_t h = 0;
    for (double entry : entries)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &entry, sizeof (bits));
        h = (h ^ bits) + 0x9e3779b97f4a7c15ull;
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
        h ^= h >> 31;
    }
    return h;
}

double limitJunction (double next, double previous, double vt, double vcrit) noexcept
{
    if (next > vcrit && std::abs (next - previous) > 2.0 * vt)
    {
        if (previous > 0.0)
        {
            const double a = 1.0 + (next - previous) / vt;
            return a > 0.0 ? previous + vt * std::log (a) : vcrit;
        }
        return vt * std::log (next / vt);
    }
    return next;
}

// v = vz + M x for the six device voltages.
void deviceVoltages (const double* vz, const double* m, const double* x, double* v) noexcept
{
    for (int k = 0; k < 6; ++k)
    {
        double sum = 0.0;
        for (int c = 0; c < 5; ++c)
            sum += m[5 * k + c] * x[c];
        v[k] = vz[k] + sum;
    }
}

double rowTimes (const double* m, int row, const double* x) noexcept
{
    double sum = 0.0;
    for (int c = 0; c < 5; ++c)
        sum += m[5 * row + c] * x[c];
    return sum;
}

// The damped rung's step d on the six device voltages, (I - M J) d = -f with
// the entries of J that can be non-zero. Solved through a factorisation that
// divides once per column and swaps rows at fixed places: an elimination that
// divides once per row took about a third of the time on the hardest inputs.
// False when the system is singular.
bool dampedStep (const double* m, const DeviceSlopes& s, const double (&f)[6], double (&d)[6]) noexcept
{
    double system[6][6];
    for (int i = 0; i < 6; ++i)
    {
        const double* mr = m + 5 * i;
        const double mj[6] = {
            mr[0] * s.q1Vgs,
            mr[0] * s.q1Vds,
            mr[1] * s.q2Vgs + mr[2] * s.diode,
            mr[1] * s.q2Vds,
            mr[3] * s.collectorVbe + mr[4] * s.baseVbe,
            mr[3] * s.collectorVce,
        };
        for (int k = 0; k < 6; ++k)
            system[i][k] = (i == k ? 1.0 : 0.0) - mj[k];
    }

    LuFactors<6> factors;
    if (luFactor (system, factors) != SolveStatus::solved)
        return false;
    double minusF[6];
    for (int k = 0; k < 6; ++k)
        minusF[k] = -f[k];
    luSolve (factors, minusF, d);
    return true;
}
} // namespace

bool AmpCircuit::discretise (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return false;

    const double h = 0.5 / sampleRate;

    double a[49], rhs[7 * 14];
    for (int i = 0; i < 7; ++i)
    {
        for (int j = 0; j < 7; ++j)
        {
            const double identity = i == j ? 1.0 : 0.0;
            a[7 * i + j] = identity - h * As[7 * i + j];
            rhs[14 * i + j] = identity + h * As[7 * i + j];
            rhs[14 * i + 7 + j] = h * Bs[7 * i + j];
        }
    }
    if (gaussSolve<7, 14> (a, rhs) != SolveStatus::solved)
        return false;
    for (double entry : rhs)
        if (! std::isfinite (entry))
            return false;

    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
        {
            Ad[7 * i + j] = rhs[14 * i + j];
            Bd[7 * i + j] = rhs[14 * i + 7 + j];
        }

    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 7; ++j)
        {
            double sum = 0.0;
            for (int m = 0; m < 7; ++m)
                sum += Cdev[7 * k + m] * Bd[7 * m + j];
            Dd[7 * k + j] = Ddev[7 * k + j] + sum;
        }

    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 5; ++c)
            M[5 * k + c] = Dd[7 * k + 2 + c];

    for (int j = 0; j < 7; ++j)
    {
        double sum = 0.0;
        for (int m = 0; m < 7; ++m)
            sum += cout[m] * Bd[7 * m + j];
        dy[j] = dout[j] + sum;
    }

    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
        {
            step[i][j] = Ad[7 * i + j];
            step[i][7 + j] = Bd[7 * i + j];
        }
    layOutPairMatrices();
    const double evaluationsPerSample = sampleRate > 200000.0
                                            ? std::max (highRateWorkPerSecond / sampleRate, highRateLeastPerSample)
                                            : workPerSecond / sampleRate;
    constexpr double units = (double) AmpChannelState::workUnitsPerEvaluation;
    workPerSample = std::max<std::uint64_t> (1, (std::uint64_t) std::llround (units * evaluationsPerSample));
    workReserve = std::min (AmpChannelState::workReserve, 128 * workPerSample);
    modelFingerprint = fingerprintOf (M);

    return true;
}

namespace
{
// Where step = [Ad | Bd] and Cdev may be nonzero, a bit per column, row by
// row: each state meets only the few others it shares a node with, and the
// last input none (it reaches the states through the device currents). Every
// grade, trim and rate has these zeros; a model that does not is predicted
// in full.
constexpr std::uint32_t stepPattern[7] = { 0x2f09, 0x3266, 0x3266, 0x2f09, 0x0c10, 0x3266, 0x3266 };
constexpr std::uint32_t cdevPattern[6] = { 0x66, 0x6f, 0x19, 0x11, 0x67, 0x66 };

constexpr bool inPattern (const std::uint32_t* pattern, int row, int column) noexcept
{
    return ((pattern[row] >> column) & 1u) != 0;
}
} // namespace

void AmpCircuit::layOutPairMatrices() noexcept
{
    predictionPatternHolds = true;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 14; ++j)
            predictionPatternHolds = predictionPatternHolds && (inPattern (stepPattern, i, j) || step[i][j] == 0.0);
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 7; ++j)
            predictionPatternHolds = predictionPatternHolds && (inPattern (cdevPattern, k, j) || Cdev[7 * k + j] == 0.0);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 14; ++j)
                pairMatrices.step[i][j][c] = step[i][j];
        for (int k = 0; k < 6; ++k)
        {
            for (int j = 0; j < 7; ++j)
                pairMatrices.cdev[k][j][c] = Cdev[7 * k + j];
            pairMatrices.inputColumns[k][0][c] = Dd[7 * k];
            pairMatrices.inputColumns[k][1][c] = Dd[7 * k + 1];
        }
        for (int j = 0; j < 7; ++j)
        {
            pairMatrices.cout[j][c] = cout[j];
            pairMatrices.dy[j][c] = dy[j];
        }
    }
}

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

    // vz = Cdev p + Dd[:, 0] x + Dd[:, 1] Vcc
    const Lane x = gather (inputs);
    const Lane vcc = e.broadcast (amp.slot (slot::supplyVolts));
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k)
    {
        Lane acc {};
#pragma GCC unroll 7
        for (int j = 0; j < 7; ++j)
            if (! Patterned || inPattern (cdevPattern, k, j))
                acc += e.cdev (k, j) * lanes.p[j];
        double values[Channels];
        spread (acc + e.input (k, 0) * x + e.input (k, 1) * vcc, values);
        for (int c = 0; c < Channels; ++c)
            lanes.vz[c][k] = values[c];
    }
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

// Advances the states with the sample's currents and returns the outputs. A
// held channel (one whose sample no solve finished) keeps its states and
// repeats its last output and operating values: currents that solve nothing
// would charge the capacitors with what no input could, and an unsolved
// sample is never heard.
template <int Channels>
inline void finish (const AmpCircuit& amp, AmpChannelState* const* states, const double (&inputs)[Channels],
                    const Lanes<Channels>& lanes, const bool (&held)[Channels], double (&outputs)[Channels],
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

    // states = p + Bd u; a held channel's states are put back after, so that
    // the stores need no test on every sample.
    bool anyHeld = false;
    for (int c = 0; c < Channels; ++c)
        anyHeld |= held[c];
    double keptStates[Channels][7];
    if (anyHeld)
        for (int c = 0; c < Channels; ++c)
            std::memcpy (keptStates[c], states[c]->states, sizeof (keptStates[c]));
    for (int i = 0; i < 7; ++i)
    {
        Lane acc {};
        for (int j = 0; j < 7; ++j)
            acc += e.step (i, 7 + j) * u[j];
        double values[Channels];
        spread (lanes.p[i] + acc, values);
        for (int c = 0; c < Channels; ++c)
            states[c]->states[i] = values[c];
    }
    if (anyHeld)
        for (int c = 0; c < Channels; ++c)
            if (held[c])
                std::memcpy (states[c]->states, keptStates[c], sizeof (keptStates[c]));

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
            double v[6];
            deviceVoltages (lanes.vz[c], amp.M, lanes.g[c], v);
            const double outputNode = vcc - v[5];
            op[0] = inputs[c] - v[0] + v[1];
            op[1] = v[4] + outputNode;
            op[2] = outputNode;
            std::memcpy (s.lastOperating, op, sizeof (s.lastOperating));
        }
    }
}
} // namespace

//==============================================================================
// The fallback ladder of one sample, within a budget of device-law
// evaluations: the extrapolated (or predicted) guess, Newton; damped Newton
// with long steps from the best currents that solve met (nearer the answer
// than the last currents: on hard inputs the rung then takes 5 to 20 % fewer
// iterations), then with short steps from the last currents; Newton from
// the last currents with the rest of the budget; damped Newton from the
// operating point's currents and from zero currents, fresh starts rather than
// the guess that failed. Where every rung fails, the best currents met (the
// smallest residual) when they nearly solve the sample; otherwise the sample
// is held: its input is dropped, the states stay where the last solved
// sample left them and its output repeats. The best iterate of a sample far
// from solved carried currents that no voltage across the devices gives
// with these zero-current voltages: charged into the capacitors and the
// iron, they sent the output to +14 to +135 dBFS, and the next samples
// started from states no input could reach.
namespace
{
// The first solve's share: ordinary samples converge in one to three
// evaluations, and a first solve still short of the answer after eight has
// almost always met a guess on the wrong side of a device's knee, which the
// damped rungs handle at a fraction of what its line searches would spend.
constexpr std::uint64_t firstSolveEvaluations = 8;
// All rungs of one sample together.
constexpr std::uint64_t sampleEvaluations = 400;
// A sample whose rungs all fail still counts as solved when the best
// currents met leave a residual norm within this (about 1 uA in all, against
// device currents of milliamperes): their error is far below anything heard.
// Any other is held.
constexpr double nearlySolvedNorm = 1e-6;
// The Newton rung's share: the few samples that only a long line search
// solves (a JFET held at the edge of cut-off) take up to about 150.
constexpr std::uint64_t newtonRungEvaluations = 250;
// A damped rung from a fresh start takes 5 to 30 iterations on the hardest
// inputs; a rung still going after 60 is better left for the next start.
constexpr int dampedRungIterations = 60;
// The damped rungs move the voltages that are not junctions by at most so
// much per iteration: the long step crosses a JFET's range in a few
// iterations, where a swing across the rails takes the short one 30 to 60;
// the short one settles where a JFET sits at the edge of cut-off, where the
// long one can overshoot back and forth.
constexpr double longVoltageStep = 5.0;
constexpr double shortVoltageStep = 0.5;
// Every sample adds its share of AmpCircuit::workPerSecond to its channel's
// work credit, up to the reserve; a sample may spend no more than the
// credit. A run of hard samples can so borrow from quiet ones, but no input
// makes the amplifier cost more than that rate of evaluations per second on
// average over the reserve's span (AmpCircuit::workReserve).
constexpr std::uint64_t workUnits = AmpChannelState::workUnitsPerEvaluation;
// What a sample must find in its channel's credit to be tried at all: the
// first solve's share and one damped rung's.
constexpr std::uint64_t tryCredit = firstSolveEvaluations + dampedRungIterations;
// Each of these but the first solve's share is multiplied by the model's
// SolverTolerance::workScale(), 1 in use, more for a converged reference.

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

// Readies the channel for a sample. Returns false when the sample gives up
// before any solve (g then holds the last currents).
bool startSample (const AmpCircuit& amp, AmpChannelState& state, double input, const double* vz, double* g) noexcept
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
    bool finite = std::isfinite (input);
    for (int k = 0; k < 6; ++k)
        finite = finite && std::isfinite (vz[k]);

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

// The guess for the first Newton solve: the currents the kept factorisation
// predicts, or where it has none or its prediction drives a junction past the
// limit, the extrapolation of the last three samples.
void prepareGuess (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g) noexcept
{
    const double* x1 = state.history[0];
    const double* x2 = state.history[1];
    const double* x3 = state.history[2];

    // Written as the rejection test, so that a guess that is not a number
    // passes here and fails in the solve, as a failed first solve.
    auto withinJunctionLimits = [&amp, vz] (const double* guess) {
        return ! (vz[2] + rowTimes (amp.M, 2, guess) > junctionGuessLimit
                  || vz[4] + rowTimes (amp.M, 4, guess) > junctionGuessLimit);
    };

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
    const double towardsLast = largestApart (vz, state.keptVz);
    if (towardsLast > turnJump)
    {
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
        if (nearest != nullptr)
        {
            state.keptValid = false;
            std::memcpy (g, nearest, 5 * sizeof (double));
            return;
        }
    }

    if (state.keptValid)
    {
        amp.predictCurrents (state, vz, g);
        bool usable = withinJunctionLimits (g);
        for (int i = 0; i < 5; ++i)
            usable = usable && std::isfinite (g[i]);
        if (usable)
            return;
    }

    for (int i = 0; i < 5; ++i)
        g[i] = 3.0 * x1[i] - 3.0 * x2[i] + x3[i];

    if (! withinJunctionLimits (g))
    {
        ++state.fallbacks;
        std::memcpy (g, x1, 5 * sizeof (double));
    }
}

// One damped rung from `start`: on success g holds the currents; on failure
// the budget is offered the rung's closest finite iterate, scored by one more
// evaluation of the current residual while the budget allows it.
bool dampedRung (const AmpCircuit& amp, AmpChannelState& state, const double* vz, const double* start, double* g,
                 SampleBudget& work, std::uint64_t workScale, double voltageStep = longVoltageStep) noexcept
{
    std::memcpy (g, start, 5 * sizeof (double));
    const int iterations = (int) std::min<std::uint64_t> (work.left, dampedRungIterations * workScale);
    double closest[5];
    std::fill (closest, closest + 5, std::numeric_limits<double>::quiet_NaN());
    std::uint64_t spent = 0;
    const bool solved = amp.dampedNewtonSolve (vz, amp.M, g, &spent, iterations, closest, voltageStep);
    state.evaluations += spent;
    work.spend (spent);
    if (solved)
        return true;

    if (work.left == 0 || std::isnan (closest[0]))
        return false;
    AmpResidual scored;
    amp.residual (vz, amp.M, closest, scored);
    ++state.evaluations;
    work.spend (1);
    work.offer (closest, scored.norm);
    return false;
}

// Newton from the last currents with at most its share of what is left.
bool newtonRung (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g,
                 SampleBudget& work, std::uint64_t workScale) noexcept
{
    std::memcpy (g, state.history[0], 5 * sizeof (double));
    const std::uint64_t heldBack = work.left - std::min (work.left, newtonRungEvaluations * workScale);
    work.left -= heldBack;
    const bool solved = amp.sampleNewtonSolve (state, vz, g, &work);
    work.left += heldBack;
    return solved;
}

// The rungs after a failed first Newton solve. True when one solves the
// sample, or when the best currents met leave a residual within
// nearlySolvedNorm (g then holds them); false when the sample stays unsolved.
bool continueLadder (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g,
                     SampleBudget& work) noexcept
{
    ++state.fallbacks;
    const std::uint64_t workScale = amp.tolerance.workScale();
    if (dampedRung (amp, state, vz, work.best, g, work, workScale))
        return true;
    if (dampedRung (amp, state, vz, state.history[0], g, work, workScale, shortVoltageStep))
        return true;
    if (work.left > 0 && newtonRung (amp, state, vz, g, work, workScale))
        return true;
    const double zero[5] {};
    for (const double* start : { static_cast<const double*> (amp.dcCurrents), zero })
    {
        if (work.left == 0)
            break;
        if (dampedRung (amp, state, vz, start, g, work, workScale))
            return true;
    }

    state.keptValid = false;
    std::memcpy (g, work.best, 5 * sizeof (double));
    if (work.bestNorm <= nearlySolvedNorm)
        return true;
    ++state.failures;
    return false;
}

// Adds the sample's share to its channel's credit; false, the sample then
// being held untried, when the credit is too low for a first solve and a
// damped rung. A channel out of credit so tries every few samples with
// enough for a hard one: were each to try with only its share, every first
// solve would fail on the samples that emptied the credit, and the channel
// would hold its states from then on.
bool creditAllowsTry (const AmpCircuit& amp, AmpChannelState& state, std::uint64_t workScale) noexcept
{
    state.workCredit = std::min (state.workCredit + amp.workPerSample * workScale, amp.workReserve * workScale);
    if (state.workCredit >= tryCredit * workUnits * workScale)
        return true;
    ++state.failures;
    return false;
}

// A sample's budget: what its channel's credit allows, of which the first
// solve may spend its share (the rest is held back until the ladder's rungs).
SampleBudget grantWork (AmpChannelState& state, std::uint64_t workScale, std::uint64_t& heldBack) noexcept
{
    SampleBudget work (std::min (state.workCredit / workUnits, sampleEvaluations * workScale), state.history[0]);
    heldBack = work.left - std::min (work.left, firstSolveEvaluations);
    work.left -= heldBack;
    return work;
}

// Charges the channel's credit with what the sample spent.
void settleWork (AmpChannelState& state, const SampleBudget& work, std::uint64_t heldBack,
                 std::uint64_t granted) noexcept
{
    const std::uint64_t left = work.left + heldBack;
    state.workCredit -= std::min (state.workCredit, (granted - std::min (granted, left)) * workUnits);
}

// The next sample's prediction starts from these currents at these voltages.
void keepVoltages (AmpChannelState& state, const double* vz, const double* g) noexcept
{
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
bool solveCurrents (const AmpCircuit& amp, AmpChannelState& state, double input, const double* vz, double* g) noexcept
{
    if (! startSample (amp, state, input, vz, g))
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
    bool solved = amp.sampleNewtonSolve (state, vz, g, &work);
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

// Two channels' ladders, with their first solves run in step.
void solveCurrentsPair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, const double* inputs,
                        const double* vzA, const double* vzB, double* gA, double* gB, bool (&held)[2]) noexcept
{
    const bool finiteA = startSample (amp, a, inputs[0], vzA, gA);
    const bool finiteB = startSample (amp, b, inputs[1], vzB, gB);
    const std::uint64_t workScale = amp.tolerance.workScale();
    const bool solveA = finiteA && creditAllowsTry (amp, a, workScale);
    const bool solveB = finiteB && creditAllowsTry (amp, b, workScale);
    if (solveA)
        prepareGuess (amp, a, vzA, gA);
    else if (finiteA)
        std::memcpy (gA, a.history[0], 5 * sizeof (double));
    if (solveB)
        prepareGuess (amp, b, vzB, gB);
    else if (finiteB)
        std::memcpy (gB, b.history[0], 5 * sizeof (double));

    std::uint64_t heldA = 0, heldB = 0;
    SampleBudget workA = solveA ? grantWork (a, workScale, heldA) : SampleBudget (0, a.history[0]);
    SampleBudget workB = solveB ? grantWork (b, workScale, heldB) : SampleBudget (0, b.history[0]);
    const std::uint64_t grantedA = workA.left + heldA, grantedB = workB.left + heldB;

    bool convergedA = true, convergedB = true;
    if (solveA && solveB)
        amp.sampleNewtonSolvePair (a, b, vzA, vzB, gA, gB, convergedA, convergedB, &workA, &workB);
    else if (solveA)
        convergedA = amp.sampleNewtonSolve (a, vzA, gA, &workA);
    else if (solveB)
        convergedB = amp.sampleNewtonSolve (b, vzB, gB, &workB);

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
    const bool held[1] = { solveCurrents (*this, state, input, vz, lanes.g[0]) };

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
    const bool held[1] = { solveCurrents (*this, state, input, lanes.vz[0], lanes.g[0]) };

    double* ops[1] = { operatingValues };
    double y[1];
    finish<1> (*this, states, inputs, lanes, held, y, ops);
    return y[0];
}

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

    Lanes<2> lanes;
    AmpChannelState* states[2] = { &a, &b };
    const double inputs[2] = { inputA, inputB };
    predict<2> (*this, states, inputs, lanes);

    bool held[2];
    solveCurrentsPair (*this, a, b, inputs, lanes.vz[0], lanes.vz[1], lanes.g[0], lanes.g[1], held);

    double* ops[2] = { operatingValuesA, operatingValuesB };
    double y[2];
    finish<2> (*this, states, inputs, lanes, held, y, ops);
    if (outputA != nullptr) *outputA = y[0];
    if (outputB != nullptr) *outputB = y[1];
}

//==============================================================================
bool AmpCircuit::dampedNewtonSolve (const double* vz, const double* m, double* x,
                                    std::uint64_t* evaluations) const noexcept
{
    return dampedNewtonSolve (vz, m, x, evaluations, 200, nullptr, 0.5);
}

bool AmpCircuit::dampedNewtonSolve (const double* vz, const double* m, double* x, std::uint64_t* evaluations,
                                    int iterations, double* closest, double voltageStep) const noexcept
{
    const double vt = devices.thermalVoltage;
    const double vcritDiode = vt * std::log (vt / (std::sqrt (2.0) * devices.diodeSaturation));
    const double vcritTransistor = vt * std::log (vt / (std::sqrt (2.0) * devices.transistorSaturation));

    double v[6];
    deviceVoltages (vz, m, x, v);

    bool result = false;
    std::uint64_t spent = 0;
    double closestResidual = std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        double current[5];
        DeviceSlopes slopes;
        evaluateDeviceLaws (devices, v, current, slopes);
        ++spent;

        double f[6];
        double largest = 0.0;
        bool finite = true;
        for (int k = 0; k < 6; ++k)
        {
            f[k] = v[k] - vz[k] - rowTimes (m, k, current);
            finite = finite && std::isfinite (f[k]);
            largest = std::max (largest, std::abs (f[k]));
        }

        // No step can be taken from a residual that is not a number.
        if (! finite)
            break;

        if (largest < 1e-10)
        {
            std::memcpy (x, current, sizeof (current));
            result = true;
            break;
        }
        if (closest != nullptr && largest < closestResidual)
        {
            closestResidual = largest;
            std::memcpy (closest, current, sizeof (current));
        }

        double d[6];
        if (! dampedStep (m, slopes, f, d))
            break;

        const double q1Gate = v[0];
        for (int k : { 0, 1, 3, 5 })
            v[k] += std::clamp (d[k], -voltageStep, voltageStep);
        v[0] = limitGate (v[0], q1Gate, devices.q1Vp);
        v[2] = limitJunction (limitGate (v[2] + d[2], v[2], devices.q2Vp), v[2], vt, vcritDiode);
        v[4] = limitJunction (v[4] + d[4], v[4], vt, vcritTransistor);
    }

    if (evaluations != nullptr)
        *evaluations += spent;
    return result;
}

} // namespace tarvcircuit
