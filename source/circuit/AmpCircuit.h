#pragma once

// The amplifier model as one value (AmpCircuit), what its solves hand back
// (AmpResidual, SampleBudget) and the searches for Q2's bias trim. Its code
// is in AmpOperatingPoint, AmpDiscretisation, AmpSampleModel, AmpLadder and
// AmpNewtonSolve, each calling only the ones after it.

#include "circuit/AmpChannelState.h"
#include "circuit/CircuitSettings.h"
#include "circuit/ComponentTable.h"
#include "circuit/DeviceModels.h"
#include "circuit/SolverTolerance.h"
#include "circuit/VectorLanes.h"

#include <complex>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tarvcircuit
{

// Result of one residual evaluation of the device-current Newton solve;
// AmpCircuit::residual writes every field (left uninitialised here because
// the per-sample solve makes two of these per call).
struct AmpResidual
{
    double r[5];         // x - I(vz + M x)
    double norm;         // sum of (r_i / 1 mA)^2
    double current[5];   // device currents I at x
    double jacobian[30]; // dI/dv, 5 x 6 row-major
};

// The work one sample's solves may still do, in device-law evaluations, and
// the best currents they have met (smallest residual norm): a sample that no
// solve converges on keeps these when they nearly solve it.
struct SampleBudget
{
    std::uint64_t left = 0;
    double best[5] {};
    double bestNorm = std::numeric_limits<double>::infinity();

    // A fresh budget whose best so far is `fallback`, unscored.
    SampleBudget (std::uint64_t evaluations, const double* fallback) noexcept : left (evaluations)
    {
        for (int i = 0; i < 5; ++i)
            best[i] = fallback[i];
    }

    void spend (std::uint64_t evaluations) noexcept { left = evaluations < left ? left - evaluations : 0; }

    // A norm that is not a number never wins.
    void offer (const double* x, double norm) noexcept
    {
        if (norm < bestNorm)
        {
            bestNorm = norm;
            for (int i = 0; i < 5; ++i)
                best[i] = x[i];
        }
    }
};

// The amplifier: two JFET gain stages, the emitter follower and the output
// coupling into the transformer primary. A plain value with no heap storage and
// no pointers into itself, so that the engine can copy it for cross-fades and
// rebuild it on the audio thread. Nothing here throws or allocates.
//
// Layout of the state model: states s = (C72, C75, C76, C77, C81, C83 voltages,
// L84 current); inputs u = (input voltage, supply, Q1 drain, Q2 drain, diode,
// collector and base currents); device voltages v = Cdev s + Ddev u in the
// order Q1 vgs, Q1 vds, Q2 vgs, Q2 vds, vbe, vce; output (emitter) = cout s + dout u.
class AmpCircuit
{
public:
    static constexpr int numStates = 7;
    static constexpr int numInputs = 7;
    static constexpr int numDevices = 5;
    static constexpr int numVoltages = 6;

    AmpCircuit() noexcept;

    // Builds the state model and the DC operating point with its readouts.
    // Returns false (and leaves the object as it was, with `converged` false)
    // when one of the linear solves meets a singular matrix or the settings
    // give a model that is not finite. A Newton solve that does not converge
    // within its 40 steps is not a failure: see `converged`.
    bool solveOperatingPoint (const CircuitSettings& settings, const ComponentTable& table) noexcept;

    // Trapezoidal discretisation at the given rate; keeps the previous discrete
    // model and returns false when the rate is not a positive number or the
    // solve meets a singular matrix.
    bool discretise (double sampleRate) noexcept;

    // Starts a channel in the DC steady state; the counters are left alone.
    void initChannelState (AmpChannelState& state) const noexcept;

    // At the start of a host callback: from here to the next, the channel
    // may spend no more of its credit than workCallbackDraw and what its
    // samples add.
    void beginCallback (AmpChannelState& state) const noexcept;

    // One sample of one channel: the emitter voltage, DC included. When
    // operatingValues is given it receives the Q1 drain, Q2 drain and output
    // node voltages of this sample.
    double processSample (AmpChannelState& state, double input, double* operatingValues) const noexcept;

    // Two channels through the same model, bit for bit the results of
    // processSample on a, then on b; the linear parts run side by side.
    void processSamplePair (AmpChannelState& a, AmpChannelState& b, double inputA, double inputB,
                            double* outputA, double* outputB,
                            double* operatingValuesA, double* operatingValuesB) const noexcept;

    // The nonlinear part of one sample, given the state's zero-current
    // prediction p and the device voltages vz it implies.
    double solveSample (AmpChannelState& state, double input, const double* p, const double* vz,
                        double* operatingValues) const noexcept;

    // Device currents and their derivatives for the six controlling voltages.
    void evaluateDevices (const double* v, double* current, double* jacobian) const noexcept;

    // Residual of the device-current equations x = I(vz + M x), M being 6 x 5.
    void residual (const double* vz, const double* M, const double* x, AmpResidual& out) const noexcept;

    // Newton on the five device currents, at most 40 steps with a halving line
    // search; x holds the last iterate whatever the outcome. `evaluations`, when
    // given, is increased by the number of residual evaluations spent.
    bool newtonSolve (const double* vz, const double* M, double* x,
                      std::uint64_t* evaluations = nullptr) const noexcept;

    // The per-sample ladder's robust rung: damped Newton on the six device
    // voltages with junction and JFET gate limiting, at most 200 iterations;
    // x is only written on success.
    bool dampedNewtonSolve (const double* vz, const double* M, double* x,
                            std::uint64_t* evaluations = nullptr) const noexcept;

    // The same with at most `iterations` iterations and the voltages that
    // are not junctions moved by at most `voltageStep` per iteration; on
    // failure `closest` receives the device currents of the iterate with the
    // smallest voltage residual (left alone when no iterate was finite).
    bool dampedNewtonSolve (const double* vz, const double* M, double* x, std::uint64_t* evaluations,
                            int iterations, double* closest, double voltageStep) const noexcept;

    // Small-signal gain from Q1's gate to the emitter around the operating
    // point. Not a number when a solve meets a singular matrix.
    std::complex<double> frequencyResponse (double frequency) const noexcept;

    // Value of table slot k (the primary's resistance, or the supply and
    // every slot after it) as copied by the last solve.
    double slot (int k) const noexcept
    {
        return k == slot::primaryResistanceOhms ? r57 : tableValues[k - slot::supplyVolts];
    }

    //==============================================================================
    CircuitSettings settings;

private:
    // The table slots the model reads after its build (see slot).
    double tableValues[ComponentTable::slotCount - slot::supplyVolts] {};
    double r57 = 0.0;

public:
    // The grades' JFET pairs, the junction constants and their reciprocals.
    DeviceConstants devices;

    // |transformerResponse| at 1 kHz, for the clip level.
    double transformerGain1k = 1.0;

    // Continuous state model, row-major.
    double As[7 * 7] {}, Bs[7 * 7] {};
    double Cdev[6 * 7] {}, Ddev[6 * 7] {};
    double cout[7] {}, dout[7] {};

    // Discrete model at the amplifier rate (trapezoidal rule).
    double Ad[7 * 7] {}, Bd[7 * 7] {};
    double Dd[6 * 7] {};
    double M[6 * 5] {};
    double dy[7] {};
    // [Ad | Bd] row by row, so that one row meets both channels' inputs in
    // the per-sample loops.
    double step[7][14] {};

    // Device-law evaluations a channel may spend per second on average, and
    // so per sample at the discrete model's rate (16 at 192 kHz, the rate a
    // 48 kHz host gives): about what the full path can spend on both
    // channels and stay ahead of real time on one core.
    static constexpr double workPerSecond = 16.0 * 192000.0;
    // Above 200 kHz the network and the iron run at the amplifier's rate
    // too, and the path's own cost per second is about twice what it is at
    // 192 kHz: the solves get highRateWorkPerSecond, which keeps a
    // full-scale white noise, the costliest input, at about twice real time
    // at 384 kHz (at 8 evaluations a sample it ran at 1.6 times), but never
    // less than highRateLeastPerSample. A full-scale 5 kHz square spends
    // 1.56 evaluations a sample at 705.6 kHz and 1.43 at 768 kHz, most of
    // it at its edges, and is solved whole from about 1.1 times that (at
    // 1.5 a sample 768 kHz held up to 4 % of its samples); every evaluation
    // a sample costs a white noise there about a fifth of real time.
    static constexpr double highRateWorkPerSecond = 1.25e6;
    static constexpr double highRateLeastPerSample = 1.6;
    // The share per sample and the reserve (see AmpChannelState::workCredit)
    // in sixteenths of an evaluation, set by discretise.
    std::uint64_t workPerSample = 16 * 16;
    std::uint64_t workReserve = 1024 * 16;
    // What one callback may draw from a channel's reserve beyond the share
    // of its own samples, in sixteenths, set by discretise: the whole reserve
    // up to 200 kHz, where it is 64 samples' share and a 32-sample callback
    // of the host has 64 amplifier samples or more. Above, where the reserve
    // is 128 samples' share and a 32-sample callback could spend five times
    // its share (a loud burst after a quiet stretch at 768 kHz: 6.3
    // evaluations a sample against a share of 1.63), 64 samples' share, but
    // at least two hard samples' tries (136 evaluations): 208 at 384 kHz,
    // 136 at 705.6 and 768 kHz. At 136, the onset of a full-scale
    // alternation at 384 kHz held some of its samples.
    std::uint64_t workCallbackDraw = 1024 * 16;

    // A fingerprint of M, remade by discretise: a channel's kept
    // factorisation holds for the M it was made with only.
    std::uint64_t modelFingerprint = 0;

    // The per-sample matrices of processSamplePair with every entry twice,
    // so that one two-lane multiply takes an entry for both channels straight
    // from memory. Copies of step, Cdev, Dd's input columns, cout and dy,
    // remade whenever one of those is; and M's rows two at a time for the
    // Newton solve (pairNewtonRows).
    struct PairMatrices
    {
        alignas (16) double step[7][14][2];
        alignas (16) double cdev[6][7][2];
        alignas (16) double inputColumns[6][2][2]; // Dd columns 0 (input) and 1 (supply)
        alignas (16) double cout[7][2];
        alignas (16) double dy[7][2];
        TwinLane newtonRows[3][5];
    };
    PairMatrices pairMatrices {};

    // Whether the per-sample pair path runs in the three-operand encoding
    // (hasWideVectors()), asked once by discretise: the same bits either way.
    bool wideVectors = false;

    // Whether step and Cdev are zero wherever the circuit's topology makes
    // them so (AmpPredictionPattern.h), so that the prediction can leave out
    // those terms; remade with pairMatrices.
    bool predictionPatternHolds = false;

    bool converged = false;

    double railVoltage = 0.0, q1DrainVoltage = 0.0, q1SourceVoltage = 0.0, q2DrainVoltage = 0.0,
           q2SourceVoltage = 0.0, outputVoltage = 0.0, q2GateVoltage = 0.0, q1KneeVoltage = 0.0,
           q2KneeVoltage = 0.0, q1DrainCurrent = 0.0, q2DrainCurrent = 0.0, collectorCurrent = 0.0,
           headroomUp = 0.0, headroomDown = 0.0, clipLevelDbu = 0.0, ironCurrent = 0.0;

    double dcState[7] {};
    double dcCurrents[5] {};

    // The per-sample solves' tolerance: the engine's setting, given once
    // where the model is built; no rebuild of the operating point changes it.
    SolverTolerance tolerance;

private:
    // Remakes pairMatrices from the matrices it copies.
    void layOutPairMatrices() noexcept;

    // The readouts of solveOperatingPoint from its DC device voltages.
    void storeDcReadouts (const double* deviceVolts, const ComponentTable& table) noexcept;
};

// The engine copies models with plain assignment and keeps them in fixed storage.
static_assert (std::is_trivially_copyable_v<AmpCircuit>, "AmpCircuit must stay a plain value");

// M (6 x 5, row-major) with its rows taken two at a time, a current's column
// at a time: (vgs, vds) of Q1, of Q2, then (vbe, vce), so that v = vz + M x
// runs as three two-lane sums.
void pairNewtonRows (const double* m, TwinLane (&rows)[3][5]) noexcept;

// Solves a fresh default amplifier with settings.rv2 set to rv2 (the caller's
// record is changed) and returns its Q2 drain voltage.
double q2PointForRv2 (CircuitSettings& settings, const ComponentTable& table, double rv2) noexcept;

// The rv2 in ohms that puts Q2's drain at the target voltage, or -1.0 when the
// target is out of reach. Sets the bias offset to 0 and leaves settings.rv2 at
// the last value tried.
double calibrateRv2 (CircuitSettings& settings, double targetVolts, const ComponentTable& table) noexcept;

} // namespace tarvcircuit
