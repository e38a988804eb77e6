#pragma once

// The per-sample Newton solve's entry points: a sample's first solve, one
// channel or two in step, and the guess the kept factorisation gives. The
// model's own plain solve is AmpCircuit::newtonSolve.

#include "circuit/AmpCircuit.h"

namespace tarvcircuit
{

// The first solve of a sample: Newton from the guess x, its first step
// with the channel's kept factorisation while the slopes are within 1 % of
// those it was made at, else with a fresh one, which the channel keeps
// (as it keeps every later step's). A step whose remainder (the residual
// the device laws leave beyond their tangents) is within the tolerance is
// taken without a further evaluation; any other goes on as newtonSolve
// does. Tolerances scaled by the model's `tolerance`.
// With a budget, it stops once the budget is spent, charges it with the
// evaluations used and, when it fails, offers it its best iterate.
bool sampleNewtonSolve (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* x,
                        SampleBudget* budget = nullptr) noexcept;

// Two channels' sampleNewtonSolve, each with exactly its single result,
// run phase by phase so that their chains overlap. The states and the
// currents must be distinct. Kept beside the single form rather than made
// one template with it: the two channels' fresh factorisations share one
// elimination in two lanes only when both need one, which the single form
// never meets, and its phases interleave the channels where a loop over
// them would finish one channel's phase before the other's.
void sampleNewtonSolvePair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, const double* vzA,
                            const double* vzB, double* xA, double* xB, bool& convergedA, bool& convergedB,
                            SampleBudget* budgetA = nullptr, SampleBudget* budgetB = nullptr) noexcept;

// The currents the channel's kept factorisation predicts for the
// zero-current voltages vz: one Newton step from the last currents at the
// kept slopes (kept in state.tangentGuess), in g corrected by the last
// sample's miss where state.tangentMissKnown. Requires state.keptValid.
void predictCurrents (const AmpCircuit& amp, AmpChannelState& state, const double* vz, double* g) noexcept;

// Two channels' predictCurrents, each with exactly its single result, the
// two solves with their kept factorisations side by side. Requires both
// states' keptValid.
void predictCurrentsPair (const AmpCircuit& amp, AmpChannelState& a, AmpChannelState& b, const double* vzA,
                          const double* vzB, double* gA, double* gB) noexcept;

} // namespace tarvcircuit
