// Complex multiply, divide and magnitude written out, for results that no standard
// library changes.
#pragma once

#include <cmath>
#include <complex>

namespace tarvcircuit
{

// Complex arithmetic written out by hand. The library's operator/ scales by
// powers of two and its operator* has a slow NaN-recovery path; the model's
// results must not depend on which standard library built them.

inline std::complex<double> complexMultiply (std::complex<double> x, std::complex<double> y) noexcept
{
    return { x.real() * y.real() - x.imag() * y.imag(),
             x.real() * y.imag() + x.imag() * y.real() };
}

// Smith's division: scaled by the larger of the divisor's two parts, so that
// no intermediate overflows for well-scaled operands.
inline std::complex<double> complexDivide (std::complex<double> x, std::complex<double> y) noexcept
{
    const double c = y.real();
    const double d = y.imag();

    if (std::abs (c) >= std::abs (d))
    {
        const double r = d / c;
        const double den = c + d * r;
        return { (x.real() + x.imag() * r) / den, (x.imag() - x.real() * r) / den };
    }

    const double r = c / d;
    const double den = c * r + d;
    return { (x.real() * r + x.imag()) / den, (x.imag() * r - x.real()) / den };
}

inline double complexMagnitude (std::complex<double> x) noexcept
{
    return std::hypot (x.real(), x.imag());
}

} // namespace tarvcircuit
