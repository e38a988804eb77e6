/*
 * Designs a half-band IIR from a transition width and an attenuation, then runs it as two parallel
 * chains of first-order allpass sections, one per polyphase branch. On the way up each input feeds
 * both chains, and each chain's output is one of the two output samples. On the way down the even
 * input feeds branch 0 and the odd input of the previous call feeds branch 1, and the two chain
 * outputs are averaged. The pair class keeps (a, b) states per section and steps them either in
 * vector lanes or one lane after the other. prepare must run before any processing, because it
 * sizes every state vector to the coefficient count.
 */
#include "engine/HalfBandIir.h"

#include "circuit/VectorLanes.h"

#include <algorithm>
#include <cmath>

using namespace tarvcircuit;

namespace tarvengine
{

std::vector<double> designHalfBandCoefficients (double transition, double attenuation)
{
    constexpr double pi = 3.14159265358979323846;

    // For example transition 0.1 gives tan(0.2·pi) ≈ 0.7265, so k ≈ 0.528.
    const double k = std::pow (std::tan ((1.0 - 2.0 * transition) * pi / 4.0), 2.0);
    const double kk = std::pow (1.0 - k * k, 0.25);
    // e and the series in e4 approximate the nome q of k; q lies below 1, so the theta series
    // below converge.
    const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    // Attenuation in dB becomes a power ratio a, for example 100 dB gives a = 1e-10, and k0 = a /
    // (1 - a).
    const double a = std::pow (10.0, -attenuation / 10.0);
    const double k0 = a / (1.0 - a);
    // log q is negative and log(k0² / 16) is too, so the quotient is a positive order.
    int order = (int) std::ceil (std::log (k0 * k0 * 0.0625) / std::log (q));

    // The order is made odd so that (order - 1) / 2 is the whole number of allpass sections.
    if (order % 2 == 0)
        ++order;

    // At least order 3, so the design always has at least one coefficient.
    order = std::max (order, 3);

    const int count = (order - 1) / 2;
    std::vector<double> coefficients ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        double num = 0.0;

        // Numerator theta series: the exponent m(m + 1) grows fast, so the terms soon fall below
        // the cutoff.
        for (int m = 0;; ++m)
        {
            const double term = ((m % 2 == 0) ? 1.0 : -1.0) * std::pow (q, (double) (m * (m + 1)))
                                * std::sin ((2 * m + 1) * (i + 1) * pi / order);
            num += term;

            if (std::abs (term) <= 1e-30)
                break;
        }

        // Denominator series starting from its constant term 0.5.
        double den = 0.5;

        for (int m = 1;; ++m)
        {
            const double term = ((m % 2 == 0) ? 1.0 : -1.0) * std::pow (q, (double) (m * m))
                                * std::cos (2 * m * (i + 1) * pi / order);
            den += term;

            if (std::abs (term) <= 1e-30)
                break;
        }

        const double w = std::pow (q, 0.25) * num / den;
        const double ww = w * w;
        const double x = std::sqrt ((1.0 - ww / k) * (1.0 - ww * k)) / (1.0 + ww);
        // Each x is mapped to an allpass coefficient (1 - x) / (1 + x).
        coefficients[(size_t) i] = (1.0 - x) / (1.0 + x);
    }

    return coefficients;
}

void HalfBandIir::prepare (double transition, double attenuation)
{
    coefficients = designHalfBandCoefficients (transition, attenuation);
    upInputs.assign (coefficients.size(), 0.0);
    upOutputs.assign (coefficients.size(), 0.0);
    downInputs.assign (coefficients.size(), 0.0);
    downOutputs.assign (coefficients.size(), 0.0);
    heldOdd = 0.0;
}

void HalfBandIir::reset()
{
    std::fill (upInputs.begin(), upInputs.end(), 0.0);
    std::fill (upOutputs.begin(), upOutputs.end(), 0.0);
    std::fill (downInputs.begin(), downInputs.end(), 0.0);
    std::fill (downOutputs.begin(), downOutputs.end(), 0.0);
    heldOdd = 0.0;
}

namespace
{
// Runs both branches' allpass chains in place; section i belongs to branch i % 2.
// The two chains share nothing, so they are stepped side by side.
inline void runSections (const double* a, double* inputs, double* outputs, int count,
                         double& branch0, double& branch1)
{
    double b0 = branch0, b1 = branch1;
    int i = 0;

    // Sections go two at a time, one for each branch, so an odd count leaves a last section that
    // belongs to branch 0.
    for (; i + 1 < count; i += 2)
    {
        // Allpass step y = a·(x - y_prev) + x_prev. inputs and outputs hold each section's
        // previous x and y. One step runs per low-rate sample, so this delay is the squared delay
        // of the high rate.
        const double y0 = a[i] * (b0 - outputs[i]) + inputs[i];
        const double y1 = a[i + 1] * (b1 - outputs[i + 1]) + inputs[i + 1];
        inputs[i] = b0;
        outputs[i] = y0;
        inputs[i + 1] = b1;
        outputs[i + 1] = y1;
        b0 = y0;
        b1 = y1;
    }

    if (i < count)
    {
        const double y0 = a[i] * (b0 - outputs[i]) + inputs[i];
        inputs[i] = b0;
        outputs[i] = y0;
        b0 = y0;
    }

    branch0 = b0;
    branch1 = b1;
}

#if TARVEL_PAIR_VECTORS
// The same chains for two channels in the two lanes of a vector, states interleaved.
inline void runSectionsPair (const double* a, double* inputs, double* outputs, int count,
                             DoublePair& branch0, DoublePair& branch1)
{
    DoublePair b0 = branch0, b1 = branch1;

    // The lambda applies the same step to both channels at once; a is broadcast to both lanes.
    auto section = [&] (int i, DoublePair& branch) {
        const DoublePair y = pairAdd (pairMul (pairBroadcast (a[i]), pairSub (branch, pairLoad (outputs + 2 * i))),
                                      pairLoad (inputs + 2 * i));
        pairStore (inputs + 2 * i, branch);
        pairStore (outputs + 2 * i, y);
        branch = y;
    };

    int i = 0;
    for (; i + 1 < count; i += 2)
    {
        section (i, b0);
        section (i + 1, b1);
    }

    if (i < count)
        section (i, b0);

    branch0 = b0;
    branch1 = b1;
}
#else
// Without vectors: each channel's chains in turn, on its lane of the interleaved states.
inline void runSectionsLane (const double* a, double* inputs, double* outputs, int count, int lane,
                             double& branch0, double& branch1)
{
    // Even sections feed branch0 and odd ones feed branch1; entry 2·i + lane is this channel's
    // state of section i.
    for (int i = 0; i < count; ++i)
    {
        double& branch = (i % 2 == 0) ? branch0 : branch1;
        const double y = a[i] * (branch - outputs[2 * i + lane]) + inputs[2 * i + lane];
        inputs[2 * i + lane] = branch;
        outputs[2 * i + lane] = y;
        branch = y;
    }
}
#endif
} // namespace

void HalfBandIir::upsample (double x, double& out0, double& out1)
{
    // Both branches start from the same input; branch 0's output comes first in time.
    double branch0 = x, branch1 = x;
    runSections (coefficients.data(), upInputs.data(), upOutputs.data(), (int) coefficients.size(),
                 branch0, branch1);
    out0 = branch0;
    out1 = branch1;
}

double HalfBandIir::downsample (double x0, double x1)
{
    // Branch 1 gets the odd input kept from the previous call, which lags it one high-rate sample
    // behind branch 0. The 0.5 scales the sum of the two branches back to unit gain.
    double branch0 = x0, branch1 = heldOdd;
    heldOdd = x1;
    runSections (coefficients.data(), downInputs.data(), downOutputs.data(), (int) coefficients.size(),
                 branch0, branch1);
    return (branch0 + branch1) * 0.5;
}

//==============================================================================
void HalfBandIirPair::prepare (double transition, double attenuation)
{
    coefficients = designHalfBandCoefficients (transition, attenuation);
    upInputs.assign (2 * coefficients.size(), 0.0);
    upOutputs.assign (2 * coefficients.size(), 0.0);
    downInputs.assign (2 * coefficients.size(), 0.0);
    downOutputs.assign (2 * coefficients.size(), 0.0);
    heldOdd[0] = heldOdd[1] = 0.0;
}

void HalfBandIirPair::reset()
{
    std::fill (upInputs.begin(), upInputs.end(), 0.0);
    std::fill (upOutputs.begin(), upOutputs.end(), 0.0);
    std::fill (downInputs.begin(), downInputs.end(), 0.0);
    std::fill (downOutputs.begin(), downOutputs.end(), 0.0);
    heldOdd[0] = heldOdd[1] = 0.0;
}

void HalfBandIirPair::upsample (double xa, double xb, double* outA, double* outB)
{
    const int count = (int) coefficients.size();
#if TARVEL_PAIR_VECTORS
    // The low lane carries channel a and the high lane channel b. branch0 and branch1 become
    // out[0] and out[1].
    DoublePair branch0 = pairOf (xa, xb), branch1 = branch0;
    runSectionsPair (coefficients.data(), upInputs.data(), upOutputs.data(), count, branch0, branch1);
    pairStoreLow (outA, branch0);
    pairStoreLow (outA + 1, branch1);
    pairStoreHigh (outB, branch0);
    pairStoreHigh (outB + 1, branch1);
#else
    // The output slots serve directly as the branch accumulators that runSectionsLane updates in
    // place.
    outA[0] = outA[1] = xa;
    outB[0] = outB[1] = xb;
    runSectionsLane (coefficients.data(), upInputs.data(), upOutputs.data(), count, 0, outA[0], outA[1]);
    runSectionsLane (coefficients.data(), upInputs.data(), upOutputs.data(), count, 1, outB[0], outB[1]);
#endif
}

double HalfBandIirPair::downsample (const double* xa, const double* xb, double& outB)
{
    const int count = (int) coefficients.size();
#if TARVEL_PAIR_VECTORS
    // Same scheme as the single-channel downsample: each channel's odd input is held for the next
    // call.
    DoublePair branch0 = pairOf (xa[0], xb[0]);
    DoublePair branch1 = pairOf (heldOdd[0], heldOdd[1]);
    heldOdd[0] = xa[1];
    heldOdd[1] = xb[1];
    runSectionsPair (coefficients.data(), downInputs.data(), downOutputs.data(), count, branch0, branch1);
    const DoublePair y = pairMul (pairAdd (branch0, branch1), pairBroadcast (0.5));
    double outA;
    pairStoreLow (&outA, y);
    pairStoreHigh (&outB, y);
    // Channel a is the return value; channel b's output goes out through outB.
    return outA;
#else
    double a0 = xa[0], a1 = heldOdd[0], b0 = xb[0], b1 = heldOdd[1];
    heldOdd[0] = xa[1];
    heldOdd[1] = xb[1];
    runSectionsLane (coefficients.data(), downInputs.data(), downOutputs.data(), count, 0, a0, a1);
    runSectionsLane (coefficients.data(), downInputs.data(), downOutputs.data(), count, 1, b0, b1);
    outB = (b0 + b1) * 0.5;
    return (a0 + a1) * 0.5;
#endif
}

} // namespace tarvengine
