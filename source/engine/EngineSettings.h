#pragma once

#include "circuit/CircuitSettings.h"
#include "circuit/EqSettings.h"

namespace tarvengine
{

// What the processor hands the engine once per block.
struct EngineSettings
{
    tarvcircuit::EqSettings eq;
    bool netBypass = false;
    bool hostBypass = false;
    double referenceDbu = 18.0;
    double inputGainDb = 0.0;
    double extraGainDb = 0.0;
    double outputGainDb = 0.0;
    bool gainsLinked = false; // the output gain moves against the input gain: both ride one ramp
    bool ampModelOn = true;
    tarvcircuit::CircuitSettings circuit;
    bool selfCalibrate = false;
    bool economy = false;
};

} // namespace tarvengine
