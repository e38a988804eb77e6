// The amplifier's discrete model: the trapezoidal rule at the amplifier's
// rate, the per-sample matrices laid out for one channel and for two, the
// work each sample may spend at that rate, and the fingerprint that tells a
// channel its kept factorisation was made for another model.

#include "circuit/AmpCircuit.h"

#include "circuit/AmpLadder.h"
#include "circuit/AmpPredictionPattern.h"
#include "circuit/DenseSolver.h"
#include "circuit/VectorSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvcircuit
{

namespace
{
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

// The trapezoidal rule with h half the period: [Ad | Bd] = (I - h As)^-1
// [I + h As | h Bs], row by row in rhs (7 x 14). False when the system is
// singular or the result is not finite.
bool trapezoidalRule (const double* as, const double* bs, double h, double (&rhs)[7 * 14]) noexcept
{
    double a[49];
    for (int i = 0; i < 7; ++i)
    {
        for (int j = 0; j < 7; ++j)
        {
            const double identity = i == j ? 1.0 : 0.0;
            a[7 * i + j] = identity - h * as[7 * i + j];
            rhs[14 * i + j] = identity + h * as[7 * i + j];
            rhs[14 * i + 7 + j] = h * bs[7 * i + j];
        }
    }
    if (gaussSolve<7, 14> (a, rhs) != SolveStatus::solved)
        return false;
    for (double entry : rhs)
        if (! std::isfinite (entry))
            return false;
    return true;
}

// A sample's share of a channel's work at this rate, in sixteenths of an
// evaluation (AmpCircuit::workPerSample).
std::uint64_t workPerSampleAt (double sampleRate) noexcept
{
    const double evaluationsPerSample = sampleRate > 200000.0 ? std::max (AmpCircuit::highRateWorkPerSecond / sampleRate,
                                                                          AmpCircuit::highRateLeastPerSample)
                                                              : AmpCircuit::workPerSecond / sampleRate;
    constexpr double units = (double) AmpChannelState::workUnitsPerEvaluation;
    return std::max<std::uint64_t> (1, (std::uint64_t) std::llround (units * evaluationsPerSample));
}
} // namespace

bool AmpCircuit::discretise (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return false;

    double rhs[7 * 14];
    if (! trapezoidalRule (As, Bs, 0.5 / sampleRate, rhs))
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
    workPerSample = workPerSampleAt (sampleRate);
    workReserve = std::min (AmpChannelState::workReserve, 128 * workPerSample);
    constexpr std::uint64_t twoHardTries = 2 * ampladder::tryCredit * AmpChannelState::workUnitsPerEvaluation;
    workCallbackDraw = sampleRate > 200000.0 ? std::min (workReserve, std::max (twoHardTries, 64 * workPerSample))
                                             : workReserve;
    modelFingerprint = fingerprintOf (M);
    wideVectors = hasWideVectors();

    return true;
}

// What the last callback set aside comes back first, within this model's
// reserve (a fresh channel's credit, or one left by a model with a larger
// reserve, is so cut to it, as its next sample would cut it); what lies
// beyond the callback's draw is set aside again. The samples' own budget
// then reads the credit alone, as it always has: up to 200 kHz nothing is
// ever set aside, and not one instruction is added per sample.
void AmpCircuit::beginCallback (AmpChannelState& state) const noexcept
{
    const std::uint64_t workScale = tolerance.workScale();
    const std::uint64_t draw = workCallbackDraw * workScale;
    state.workCredit = std::min (state.workCredit + state.callbackBanked, workReserve * workScale);
    state.callbackBanked = state.workCredit > draw ? state.workCredit - draw : 0;
    state.workCredit -= state.callbackBanked;
}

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
    pairNewtonRows (M, pairMatrices.newtonRows);
}

void pairNewtonRows (const double* m, TwinLane (&rows)[3][5]) noexcept
{
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 5; ++c)
            rows[p][c] = makeTwin (m[5 * (2 * p) + c], m[5 * (2 * p + 1) + c]);
}

} // namespace tarvcircuit
