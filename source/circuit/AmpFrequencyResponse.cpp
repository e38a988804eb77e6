// Small-signal gain of the amplifier around its DC operating point: the device
// currents are linearised and folded back into the state model, which is then
// solved at one complex frequency.

#include "circuit/AmpCircuit.h"

#include "circuit/DenseSolver.h"

#include <limits>

namespace tarvcircuit
{

namespace
{
// Operating point: v = Cdev s + Ddev (0, Vcc, I).
void deviceVoltsAtRest (const AmpCircuit& amp, double (&v)[6]) noexcept
{
    const double u[7] = { 0.0, amp.slot (slot::supplyVolts), amp.dcCurrents[0], amp.dcCurrents[1],
                          amp.dcCurrents[2], amp.dcCurrents[3], amp.dcCurrents[4] };
    for (int k = 0; k < 6; ++k)
    {
        double fromStates = 0.0;
        for (int j = 0; j < 7; ++j)
            fromStates += amp.Cdev[7 * k + j] * amp.dcState[j];
        double fromInputs = 0.0;
        for (int j = 0; j < 7; ++j)
            fromInputs += amp.Ddev[7 * k + j] * u[j];
        v[k] = fromStates + fromInputs;
    }
}

// The device currents feed back on their own voltages: (I - J DI) K = J. Their
// small-signal currents are then KC per state and KD0 per unit of input.
bool deviceFeedback (const AmpCircuit& amp, const double* j, double (&kc)[35], double (&kd0)[5]) noexcept
{
    double a[25];
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 5; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k)
                sum += j[6 * i + k] * amp.Ddev[7 * k + 2 + c];
            a[5 * i + c] = (i == c ? 1.0 : 0.0) - sum;
        }
    double kk[30];
    for (int i = 0; i < 30; ++i)
        kk[i] = j[i];
    if (gaussSolve<5, 6> (a, kk) != SolveStatus::solved)
        return false;

    for (int i = 0; i < 5; ++i)
    {
        for (int col = 0; col < 7; ++col)
        {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k)
                sum += kk[6 * i + k] * amp.Cdev[7 * k + col];
            kc[7 * i + col] = sum;
        }
        double sum = 0.0;
        for (int k = 0; k < 6; ++k)
            sum += kk[6 * i + k] * amp.Ddev[7 * k];
        kd0[i] = sum;
    }
    return true;
}

// The states at one frequency: (jw I - (As + BI KC)) ds = B0 + BI KD0.
bool solveStates (const AmpCircuit& amp, double frequency, const double (&kc)[35], const double (&kd0)[5],
                  std::complex<double> (&ds)[7]) noexcept
{
    const double omega = 2.0 * 3.141592653589793 * frequency;
    std::complex<double> m[49];
    for (int i = 0; i < 7; ++i)
    {
        for (int col = 0; col < 7; ++col)
        {
            double feedback = 0.0;
            for (int c = 0; c < 5; ++c)
                feedback += amp.Bs[7 * i + 2 + c] * kc[7 * c + col];
            m[7 * i + col] = { -(amp.As[7 * i + col] + feedback), i == col ? omega : 0.0 };
        }
        double drive = 0.0;
        for (int c = 0; c < 5; ++c)
            drive += amp.Bs[7 * i + 2 + c] * kd0[c];
        ds[i] = { amp.Bs[7 * i] + drive, 0.0 };
    }
    return gaussSolveComplex<7, 1> (m, ds) == SolveStatus::solved;
}
} // namespace

std::complex<double> AmpCircuit::frequencyResponse (double frequency) const noexcept
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    double v[6];
    deviceVoltsAtRest (*this, v);

    double current[5], j[30];
    evaluateDevices (v, current, j);

    double kc[35], kd0[5];
    std::complex<double> ds[7];
    if (! deviceFeedback (*this, j, kc, kd0) || ! solveStates (*this, frequency, kc, kd0, ds))
        return { nan, nan };

    double direct = 0.0;
    for (int c = 0; c < 5; ++c)
        direct += dout[2 + c] * kd0[c];
    double re = dout[0] + direct;
    double im = 0.0;
    for (int col = 0; col < 7; ++col)
    {
        double viaDevices = 0.0;
        for (int c = 0; c < 5; ++c)
            viaDevices += dout[2 + c] * kc[7 * c + col];
        const double weight = cout[col] + viaDevices;
        re += weight * ds[col].real();
        im += weight * ds[col].imag();
    }
    return { re, im };
}

} // namespace tarvcircuit
