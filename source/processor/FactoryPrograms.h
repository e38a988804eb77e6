#pragma once

#include <array>

namespace tarvshell
{

// One factory program: the nine equaliser controls. Both low frequency
// selectors take the same switch position.
struct FactoryProgram
{
    const char* name;
    float lowBoost;
    float lowAtten;
    int lowFrequencyPosition;
    float midLevel;
    float midWidth;
    int midFreq;
    float highLevel;
    int highFreq;
};

extern const std::array<FactoryProgram, 31> factoryPrograms;

} // namespace tarvshell
