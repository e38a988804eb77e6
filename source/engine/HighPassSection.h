#pragma once

namespace tarvengine
{

// First-order section y = b0 x + b1 x1 - a1 y1; the neutral default passes the signal.
struct HighPassSection
{
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0;
};

// Previous input and output of one section on one channel.
struct HighPassState
{
    double x1 = 0.0;
    double y1 = 0.0;
};

inline double processHighPass (const HighPassSection& s, HighPassState& state, double x) noexcept
{
    const double y = s.b0 * x + s.b1 * state.x1 - s.a1 * state.y1;
    state.x1 = x;
    state.y1 = y;
    return y;
}

// First-order high-pass at fc for a sample rate fs (bilinear, pre-warped).
HighPassSection makeHighPassSection (double cutoff, double sampleRate) noexcept;

} // namespace tarvengine
