#pragma once

// The ladder of fallbacks that one amplifier sample climbs when its first
// Newton solve fails, and the work budget that holds every sample, and every
// run of samples, to a share of real time.

#include "circuit/AmpCircuit.h"

#include <algorithm>
#include <cstdint>

namespace tarvcircuit::ampladder
{
//==============================================================================
// The fallback ladder of one sample, within a budget of device-law
// evaluations: the extrapolated (or predicted) guess, Newton; damped Newton
// with long steps from the best currents that solve met (nearer the answer
// than the last currents: on hard inputs the rung then takes 5 to 20 % fewer
// iterations), then with short steps from the last currents; Newton from
// the last currents with the rest of the budget; damped Newton from the
// operating point's currents and from zero currents, fresh starts rather than
// the guess that failed. A damped rung whose steps are no longer limited
// leaves the rest to Newton on the currents (within a first solve's share),
// and goes on itself only where that fails. Where every rung fails, the best
// currents met (the smallest residual) when they nearly solve the sample;
// otherwise the sample is held: its input is dropped, the states stay where
// the last solved sample left them and its output repeats. The best iterate
// of a sample far from solved carried currents that no voltage across the
// devices gives with these zero-current voltages: charged into the
// capacitors and the iron, they sent the output to +14 to +135 dBFS, and the
// next samples started from states no input could reach.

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
// A damped rung hands its iterate over to Newton on the currents once a step
// no limit touched has brought its voltage residual within this (volts): the
// damped iteration then still took 4 to 6 iterations to reach its own 1e-10 V,
// each dearer than a Newton step (a 6 x 6 factorisation: about 1 460
// instructions against 850), and the factorisation Newton keeps at the answer
// gives the next sample a better guess. On hot pink noise the
// amplifier spent 6 % fewer evaluations and the fallbacks per sample fell
// from 0.060 to 0.039; 1e-2 and 1e-4 V did about as well, 1e-6 V half as well.
constexpr double newtonHandOverResidual = 1e-3;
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

// Adds the sample's share to its channel's credit; false, the sample then
// being held untried, when the credit is too low for a first solve and a
// damped rung. A channel out of credit so tries every few samples with
// enough for a hard one: were each to try with only its share, every first
// solve would fail on the samples that emptied the credit, and the channel
// would hold its states from then on.
inline bool creditAllowsTry (const AmpCircuit& amp, AmpChannelState& state, std::uint64_t workScale) noexcept
{
    state.workCredit = std::min (state.workCredit + amp.workPerSample * workScale, amp.workReserve * workScale);
    if (state.workCredit >= tryCredit * workUnits * workScale)
        return true;
    ++state.failures;
    return false;
}

// A sample's budget: what its channel's credit allows, of which the first
// solve may spend its share (the rest is held back until the ladder's rungs).
inline SampleBudget grantWork (AmpChannelState& state, std::uint64_t workScale, std::uint64_t& heldBack) noexcept
{
    SampleBudget work (std::min (state.workCredit / workUnits, sampleEvaluations * workScale), state.history[0]);
    heldBack = work.left - std::min (work.left, firstSolveEvaluations);
    work.left -= heldBack;
    return work;
}

// Charges the channel's credit with what the sample spent.
inline void settleWork (AmpChannelState& state, const SampleBudget& work, std::uint64_t heldBack,
                        std::uint64_t granted) noexcept
{
    const std::uint64_t left = work.left + heldBack;
    state.workCredit -= std::min (state.workCredit, (granted - std::min (granted, left)) * workUnits);
}

// The rungs after a failed first Newton solve. True when one solves the
// sample, or when the best currents met leave a residual within
// nearlySolvedNorm (g then holds them); false when the sample stays unsolved.
bool continueLadder (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g,
                     SampleBudget& work) noexcept;

} // namespace tarvcircuit::ampladder
