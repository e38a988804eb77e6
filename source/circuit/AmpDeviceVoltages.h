#pragma once

namespace tarvcircuit
{

// The six device voltages the amplifier's solves and its output read from
// the five device currents x, given the zero-current voltages vz and the
// Newton matrix m (6 x 5, row-major).

// v = vz + M x for the six device voltages.
inline void deviceVoltages (const double* vz, const double* m, const double* x, double* v) noexcept
{
    for (int k = 0; k < 6; ++k)
    {
        double sum = 0.0;
        for (int c = 0; c < 5; ++c)
            sum += m[5 * k + c] * x[c];
        v[k] = vz[k] + sum;
    }
}

// Row `row` of m x.
inline double rowTimes (const double* m, int row, const double* x) noexcept
{
    double sum = 0.0;
    for (int c = 0; c < 5; ++c)
        sum += m[5 * row + c] * x[c];
    return sum;
}

} // namespace tarvcircuit
