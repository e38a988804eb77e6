/*
 * Designs a Kaiser-windowed sinc low-pass for one rate change: Kaiser's formulas give the window
 * shape and length, the length is rounded to the caller's multiple, and the taps are scaled to
 * unit gain at DC.
 */
#include "engine/FirDesign.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{

double besselI0 (double x)
{
    double sum = 1.0;
    double term = 1.0;

    // Power series: each term is the last one times (x / 2k)², and the loop stops once a term
    // falls below 1e-17 of the sum, or after 59 terms.
    for (int k = 1; k < 60; ++k)
    {
        const double ratio = x / (2.0 * k);
        term *= ratio * ratio;
        sum += term;

        if (sum * 1e-17 > term)
            break;
    }

    return sum;
}

void designKaiserLowpass (FirDesign& design, double rate, int factor, double passEdge,
                          double stopEdge, double attenuation, int lengthMultiple)
{
    constexpr double pi = 3.14159265358979323846;

    factor = std::max (factor, 1);
    design.factor = factor;
    design.taps.clear();

    if (factor == 1)
    {
        design.taps.push_back (1.0);
        return;
    }

    const double beta = 0.1102 * (attenuation - 8.7);
    // For example, 100 dB with a transition of rate / 100 and factor 4 with lengthMultiple 0 gives
    // minimumLength 642, multiple 8, s 649 and order 648: the smallest multiple of 8 not below
    // 641.
    const int minimumLength = (int) std::ceil ((attenuation - 7.95)
                                               / (2.285 * (stopEdge - passEdge) * 2.0 * pi / rate));
    const int multiple = lengthMultiple >= 1 ? lengthMultiple : 2 * factor;
    const int s = minimumLength - 1 + multiple;
    const int order = (s / multiple < 2) ? multiple : s - (s % multiple);

    design.taps.resize ((size_t) order + 1);

    const double centre = order / 2;
    const double cutoff = (passEdge + stopEdge) * 0.5 / rate;
    const double windowNorm = besselI0 (beta);
    double sum = 0.0;

    for (int n = 0; n <= order; ++n)
    {
        const double t = n - centre;
        const double ideal = (t == 0.0) ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        const double r = t / centre;
        const double window = besselI0 (beta * std::sqrt (std::max (1.0 - r * r, 0.0))) / windowNorm;
        design.taps[(size_t) n] = ideal * window;
        sum += design.taps[(size_t) n];
    }

    // Dividing by the sum sets the gain at DC to 1.
    for (auto& tap : design.taps)
        tap /= sum;
}

} // namespace tarvengine
