// The amplifier's settings record: device grades, trims, calibration resistance and iron
// stage.
#pragma once

#include <cstdint>

namespace tarvcircuit
{

// Settings of the amplifier and its iron stage, in ohms where they are resistances.
struct CircuitSettings
{
    std::int32_t q1Type = 1;
    std::int32_t q2Type = 1;
    double rv1 = 1200.0;
    double feedbackPart = 0.0;
    double rv2 = 120.0;
    double biasOffset = 0.0;
    double calibrationR = 5000.0;
    bool ferOn = false;
    double ironR = 23500.0;
};

} // namespace tarvcircuit
