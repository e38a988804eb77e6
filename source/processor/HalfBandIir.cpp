/*
 * Designs the allpass coefficients of a polyphase half-band filter from a transition width and a
 * stopband attenuation in dB, and uses them for two-times upsampling and downsampling. prepare
 * must run first, because it sizes the four state arrays to the coefficient count that upsample
 * and downsample walk through. The coefficients alternate between two branches of first-order
 * allpass sections. Upsampling feeds one input to both branches and gives one output per branch,
 * while downsampling averages the two branches.
 */
#include "processor/HalfBandIir.h"

#include <algorithm>
#include <cmath>

std::vector<double> designHalfBandCoefficients (double transition, double attenuation)
{
    constexpr double pi = 3.14159265358979323846;

    const double k = std::pow (std::tan ((1.0 - 2.0 * transition) * pi / 4.0), 2.0);
    const double kk = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    const double a = std::pow (10.0, -attenuation / 10.0);
    const double k0 = a / (1.0 - a);
    // The order is the smallest integer n for which q^n is at or below k0²/16; both logarithms are
    // negative, so their ratio is positive.
    int order = (int) std::ceil (std::log (k0 * k0 * 0.0625) / std::log (q));

    // The order is kept odd and at least 3, so that count = (order - 1) / 2 is a whole number of
    // at least one; a computed 6 becomes 7 and gives three coefficients.
    if (order % 2 == 0)
        ++order;

    order = std::max (order, 3);

    const int count = (order - 1) / 2;
    std::vector<double> coefficients ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        double num = 0.0;

        // The series in q is summed until a term's magnitude falls to 1e-30 or below.
        for (int m = 0;; ++m)
        {
            const double term = ((m % 2 == 0) ? 1.0 : -1.0) * std::pow (q, (double) (m * (m + 1)))
                                * std::sin ((2 * m + 1) * (i + 1) * pi / order);
            num += term;

            if (std::abs (term) <= 1e-30)
                break;
        }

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
    inline void runSections (const double* a, double* inputs, double* outputs, int count,
                             double& branch0, double& branch1)
    {
        for (int i = 0; i < count; ++i)
        {
            double& branch = (i % 2 == 0) ? branch0 : branch1;
            // This is the first-order allpass y = a·(x − previous y) + previous x, and its output
            // becomes the next input on the same branch.
            const double y = a[i] * (branch - outputs[i]) + inputs[i];
            inputs[i] = branch;
            outputs[i] = y;
            branch = y;
        }
    }
}

void HalfBandIir::upsample (double x, double& out0, double& out1)
{
    double branch0 = x, branch1 = x;
    runSections (coefficients.data(), upInputs.data(), upOutputs.data(), (int) coefficients.size(),
                 branch0, branch1);
    out0 = branch0;
    out1 = branch1;
}

double HalfBandIir::downsample (double x0, double x1)
{
    // The even sample enters branch 0 now, while the odd sample is held and enters branch 1 on the
    // next call, which delays that branch by one input pair.
    double branch0 = x0, branch1 = heldOdd;
    heldOdd = x1;
    runSections (coefficients.data(), downInputs.data(), downOutputs.data(), (int) coefficients.size(),
                 branch0, branch1);
    return (branch0 + branch1) * 0.5;
}
