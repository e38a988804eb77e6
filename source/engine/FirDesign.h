#pragma once

#include <vector>

namespace tarvengine
{

// A linear-phase low-pass for one rate change. factor 1 means no rate change;
// its single tap of 1 passes samples through unchanged.
struct FirDesign
{
    int factor = 1;
    std::vector<double> taps;
};

// Modified Bessel function of the first kind, order 0 (the Kaiser window's shape).
double besselI0 (double x);

// Kaiser-windowed sinc low-pass at `rate`, cut-off half-way between the two edges.
// The order is rounded to a multiple of lengthMultiple (2 * factor when below 1) so
// that the group delay is a whole number of samples at the lower rate.
// The stop edge must lie above the pass edge.
void designKaiserLowpass (FirDesign& design, double rate, int factor, double passEdge,
                          double stopEdge, double attenuation, int lengthMultiple);

} // namespace tarvengine
