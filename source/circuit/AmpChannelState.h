#pragma once

#include "circuit/DenseSolver.h"
#include "circuit/DeviceModels.h"

#include <cstdint>

namespace tarvcircuit
{

// What one channel of the amplifier carries from one sample to the next. The
// engine owns one per channel and starts it with AmpCircuit::initChannelState.
struct AmpChannelState
{
    double states[7] {};     // C72, C75, C76, C77, C81, C83 voltages and the L84 current
    double lastInput = 0.0;  // previous sample's input voltage
    double lastSupply = 0.0; // supply voltage used with it
    double history[3][5] {}; // device currents of the last, second-last and third-last sample

    // The output and operating values of the last sample: a sample that no
    // solve finished repeats them (its input is dropped and the states stay
    // where the last solved sample left them).
    double lastOutput = 0.0;
    double lastOperating[3] {};

    // The last Newton step's factorisation with the slopes and zero-current
    // voltages it was made at: the next sample predicts its currents from
    // them. Only a starting guess rests on them; keptValid is cleared by
    // initChannelState, and by the first sample that meets a model whose M
    // differs from the one they were made with (keptModel, its
    // AmpCircuit::modelFingerprint): a model rebuilt in place keeps the
    // channels' states.
    LuFactors<5> keptFactors {};
    DeviceSlopes keptSlopes {};
    double keptVz[6] {};
    // The zero-current voltages and the currents of recent solved samples,
    // newest at recentNext - 1, recentFilled of them: where a full-scale
    // input swings across the devices' knees at up to a few samples a period,
    // one of them is the nearest start. Sixteen cover a 22 kHz tone at the
    // amplifier's 192 kHz with room; four left the alternation at 44.1 kHz
    // needing 12 evaluations a sample, sixteen 1.5. They are written only
    // for the sixteen solved samples from a jump on (recordingLeft; see
    // prepareGuess): programme, which seldom jumps so far, pays next to
    // nothing for them, and a jump after a quiet stretch finds none
    // (recentFilled 0).
    static constexpr unsigned recentCount = 16; // a power of two: slots wrap by a mask
    double recentVz[recentCount][6] {};
    double recentCurrents[recentCount][5] {};
    unsigned recentNext = 0;
    unsigned recentFilled = 0;
    unsigned recordingLeft = 0;
    bool keptValid = false;
    std::uint64_t keptModel = 0;

    // The kept factorisation's prediction is first order in the move of vz;
    // what it misses is second order, and on smooth programme changes little
    // from one sample to the next, so the last sample's miss corrects the
    // next prediction (predictCurrents). tangentGuess: this sample's
    // prediction before its correction; tangentMiss: the last solved
    // sample's currents less its prediction; tangentMoveInverse: one over
    // that sample's move of vz[0] (Q1's gate-source voltage, which the input
    // drives), which scales the miss to the next move. tangentMissKnown:
    // the last solved sample predicted, and its first solve finished it
    // (guessFallbacks, the fallbacks counted when it predicted, unchanged):
    // the miss of a sample the ladder finished says nothing of the next.
    double tangentGuess[5] {};
    double tangentMiss[5] {};
    double tangentMoveInverse = 0.0;
    std::uint64_t guessFallbacks = 0;
    bool tangentGuessMade = false;
    bool tangentMissKnown = false;

    std::uint64_t failures = 0;  // samples held unsolved (no solve finished them)
    std::uint64_t fallbacks = 0; // rejected extrapolations plus failed first solves

    // Device-law evaluations spent on this channel: lets a caller see that a
    // sample's cost stays bounded whatever it was fed.
    std::uint64_t evaluations = 0;
    // Linear solves (factorisations) spent on this channel.
    std::uint64_t factorisations = 0;

    // The work the channel's next samples may still spend, in sixteenths of
    // a device-law evaluation (workUnitsPerEvaluation, so that a sample's
    // share can be a fraction of one): each sample adds a steady share
    // (AmpCircuit::workPerSample), up to a reserve (AmpCircuit::workReserve),
    // and pays what it used, so that no run of hard samples outspends real
    // time. The reserve holds a few of the hardest samples' whole ladders
    // (at most 2^10 evaluations, 64 samples' share at 192 kHz, a third of a
    // millisecond; 128 samples' share above 200 kHz, where the share is
    // smaller): what one callback can spend beyond its own share, so that
    // even a 32-sample callback spends at most three times its share (above
    // 200 kHz, where a callback draws at most 64 samples' share of the
    // reserve or two hard samples' tries, 3 to 3.6 times). At 2^15
    // evaluations (10 ms at 192 kHz) such a callback could spend 64 times
    // its share. A fresh channel starts with the largest reserve, which its
    // first callback or sample cuts to its model's; initChannelState leaves
    // it.
    static constexpr std::uint64_t workUnitsPerEvaluation = 16;
    static constexpr std::uint64_t workReserve = (std::uint64_t { 1 } << 10) * workUnitsPerEvaluation;
    std::uint64_t workCredit = workReserve;
    // Credit set aside from the present callback, given back at the next
    // (AmpCircuit::beginCallback); 0 for a channel run outside the engine.
    std::uint64_t callbackBanked = 0;
};

} // namespace tarvcircuit
