#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/DenseSolver.h"
#include "circuit/SolverTolerance.h"
#include "circuit/TransformerCore.h"
#include "circuit/TransformerCoreLanes.h"

#include <complex>

namespace tarvcircuit
{

// Per-channel state of the output ("iron") transformer stage.
struct TransformerChannelState
{
    TransformerCoreState core;
    double couplingVoltage = 0.0;  // across C83
    double couplingCurrent = 0.0;  // through C83
    double leakageCurrent = 0.0;   // iL, secondary
    double snubberVoltage = 0.0;   // vZ, across C104
    double secondaryVoltage = 0.0; // u, last sample
    double biasCurrent = 0.0;      // smoothed DC bias through the primary
};

struct CoreSolution
{
    double y = 0.0; // voltage across the magnetising branch
    int iterations = 0;
};

// The iron stage: coupling capacitor and primary resistance, the hysteretic
// core, and the secondary leakage driving the loaded secondary network.
struct TransformerStage
{
    double period = 1.0 / 176400.0;
    double biasCoefficient = 0.0;
    double couplingCapacitance = 0.0; // C83
    double couplingImpedance = 0.0;   // T / (2 C83) ohms, C83 by the trapezoidal rule
    double seriesImpedance = 0.0;     // that in series with the primary resistance, ohms
    double ad[4] {};                  // discrete secondary network, 2 x 2
    double bd[2] {};
    double loadResistance = 0.0;  // Rp = R102 || R103
    double loadOverSnubber = 0.0; // Rp / R103
    double ratio = 1.0;           // n = 1 / inverse ratio
    TransformerParams params;
#if TARVEL_PAIR_VECTORS
    coresolve::CoreLaneConstants coreLanes; // the core's solve for two channels side by side
#endif
    // The core solve's tolerance: the engine's setting, given where the
    // stage is built; prepare leaves it.
    SolverTolerance tolerance;

    // Solves the magnetising-branch voltage y of one sample by Newton's method
    // (at most 12 iterations) and advances the core state. The result is the y
    // at which the last flux step was evaluated, so that H and M agree with it.
    static CoreSolution solveCore (const TransformerParams& core, TransformerCoreState& state,
                                   double vSource, double zSeries, double inverseRatio,
                                   double iPartial, double gSecondary, double period, int subSteps,
                                   SolverTolerance tolerance) noexcept;

    // Two independent cores through the same solve: the results are those of
    // solveCore on each, bit for bit, but the two Newton solves run in step so
    // that their chains of divisions and square roots overlap. The series
    // impedance, ratio, secondary conductance, period and sub-steps are shared.
    static void solveCorePair (const TransformerParams& core, TransformerCoreState& stateA,
                               TransformerCoreState& stateB, double vSourceA, double vSourceB,
                               double zSeries, double inverseRatio, double iPartialA, double iPartialB,
                               double gSecondary, double period, int subSteps, SolverTolerance tolerance,
                               CoreSolution& solutionA, CoreSolution& solutionB) noexcept;

    // Designs the stage for a sample rate. On a singular discretisation, or a
    // rate that is not a positive finite number, the stage keeps its previous
    // design and singular is returned.
    [[nodiscard]] SolveStatus prepare (double sampleRate, const ComponentTable& table) noexcept;

    // Clears the state and charges C83 to vC, so a model that starts at its
    // DC operating point gives no step at the output.
    static void resetChannel (TransformerChannelState& state, double couplingVoltage) noexcept;

    // One sample: drive voltage in, load voltage out. Requires prepare.
    double processSample (TransformerChannelState& state, double drive, double targetBiasCurrent) const noexcept;

    // Two channels through the same stage, bit for bit processSample on a,
    // then on b, with the two cores solved in step.
    void processSamplePair (TransformerChannelState& a, TransformerChannelState& b, double driveA, double driveB,
                            double targetBiasCurrent, double& outputA, double& outputB) const noexcept;
};

// Small-signal gain of the stage from drive to output at a frequency (Hz),
// with the core's initial inductance.
std::complex<double> transformerResponse (double frequency, const ComponentTable& table) noexcept;

} // namespace tarvcircuit
