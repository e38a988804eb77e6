#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkResponse.h"

#include <optional>

namespace tarvengine
{

// The network's normalisation gain for the variant, transformer switch and table
// values it was last asked for. The engine passes its own copy of the table, which
// the library's cache does not serve, and every rebuild of a gliding resistance asks
// again for the same gain: a network solve and a response (a few microseconds) that
// a comparison of the table's values saves. The gain is eqNormalisationGain's, bit
// for bit.
class NormalisationGainCache
{
public:
    std::optional<double> gainFor (int variant, bool xfOn, const tarvcircuit::ComponentTable& table) noexcept
    {
        if (! (filled && variant == keyVariant && xfOn == keyXfOn && table.values == keyValues))
        {
            gain = tarvcircuit::eqNormalisationGain (variant, xfOn, table);
            keyVariant = variant;
            keyXfOn = xfOn;
            keyValues = table.values;
            filled = true;
        }
        return gain;
    }

private:
    bool filled = false;
    int keyVariant = 0;
    bool keyXfOn = false;
    decltype (tarvcircuit::ComponentTable::values) keyValues {};
    std::optional<double> gain;
};

} // namespace tarvengine
