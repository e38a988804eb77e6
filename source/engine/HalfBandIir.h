#pragma once

#include <vector>

namespace tarvengine
{

// Allpass coefficients of a polyphase half-band IIR (elliptic, closed form) for a
// transition width `transition` (a fraction of the higher rate, 0 < tw < 0.5) and a
// stopband attenuation in dB. Even indexes belong to branch 0, odd ones to branch 1.
std::vector<double> designHalfBandCoefficients (double transition, double attenuation);

// One octave of rate change: two parallel chains of first-order allpass sections
// in the squared delay, one per polyphase branch. The way up and the way down keep
// separate states so one object can serve either direction.
class HalfBandIir
{
public:
    void prepare (double transition, double attenuation);
    void reset();

    // One input, the two output samples in time order.
    void upsample (double x, double& out0, double& out1);

    // Two inputs in time order, one output.
    double downsample (double x0, double x1);

    const std::vector<double>& getCoefficients() const noexcept { return coefficients; }

private:
    std::vector<double> coefficients;
    std::vector<double> upInputs, upOutputs;
    std::vector<double> downInputs, downOutputs;
    double heldOdd = 0.0;
};

// Two channels through one design, their states interleaved so each section of both
// is one vector step: bit for bit two HalfBandIir stages run one after the other.
class HalfBandIirPair
{
public:
    void prepare (double transition, double attenuation);
    void reset();

    void upsample (double xa, double xb, double* outA, double* outB);
    double downsample (const double* xa, const double* xb, double& outB);

    const std::vector<double>& getCoefficients() const noexcept { return coefficients; }

private:
    std::vector<double> coefficients;
    std::vector<double> upInputs, upOutputs; // (a, b) per section
    std::vector<double> downInputs, downOutputs;
    double heldOdd[2] {};
};

} // namespace tarvengine
