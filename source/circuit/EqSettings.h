#pragma once

#include <cstdint>

namespace tarvcircuit
{

// Settings of the passive equaliser network. Knobs are 0..1, switches 0..5.
// The EQ bypass travels beside this record, never inside it.
struct EqSettings
{
    double lowBoost = 0.0;
    double lowAtten = 0.0;
    double midLevel = 0.5;
    double midWidth = 0.0;
    double highLevel = 0.5;
    std::int32_t lowFreq = 2;
    std::int32_t midFreq = 2;
    std::int32_t highFreq = 2;
    std::int32_t lowAttenFreq = 2;
    std::int32_t variant = 1;
    bool xfOn = true;
};

} // namespace tarvcircuit
