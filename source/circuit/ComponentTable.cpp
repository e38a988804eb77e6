#include "ComponentTable.h"

#include <algorithm>
#include <cstring>

namespace tarvcircuit
{

namespace
{
constexpr ComponentTable makeBuiltInTable()
{
    ComponentTable t;
    t.revision = 1;
    t.label = "R\xc3\xa9vision 1 : le circuit de la version 3f";
    // One line for each group of slots of the numbered record.
    // clang-format off
    t.values = { {
        // 2..16: equaliser network resistor set, variant 0
        1000.0, 1000.0, 6800.0, 2200.0, 1000.0, 1000.0, 0.0, 0.0, 1000.0, 0.0, 50000.0, 100000.0, 0.1007, 218.0, 1000000.0,
        // 17..31: the same parts, variant 1
        3000.0, 1000.0, 6800.0, 2200.0, 5000.0, 5000.0, 1100.0, 1100.0, 1000.0, 1000.0, 50000.0, 100000.0, 0.1007, 218.0, 1000000.0,
        // 32..37: mid capacitor bank
        1e-06, 4.7e-07, 2.2e-07, 1e-07, 4.7e-08, 2.2e-08,
        // 38..43: high capacitor bank
        1e-07, 6.8e-08, 4.7e-08, 3.3e-08, 2.2e-08, 1.5e-08,
        // 44..49: low attenuation capacitor bank
        1.5e-07, 1e-07, 6.8e-08, 4.7e-08, 3.3e-08, 2.2e-08,
        // 50..55: low boost capacitor bank
        1e-06, 6.8e-07, 4.7e-07, 3.3e-07, 2.2e-07, 1.5e-07,
        // 56..69: source resistance, transformer windings and core
        50.0, 172.78, 85.95, 84.8, 1.025, 0.00285, 0.0357803, 0.00119743, 0.000263844, 0.028624, 0.53082, 27731.7, 3.19314e-05, 0.431407,
        // 70..85: amplifier
        23.86, 220.0, 0.00022, 6800.0, 100.0, 0.00022, 0.00047, 4.7e-07, 470000.0, 4700.0, 270.0, 0.00022, 1500.0, 0.00047, 5.72, 7170.0,
        // 86..97: semiconductor devices
        0.005, -1.0, 0.01, -1.6, 0.018, -2.4, 0.01, 1e-14, 1.434e-14, 255.9, 74.03, 0.025864,
        // 98..107: iron stage, transformer load and trim ranges
        6600.0, 3300.0, 0.0001, 47000.0, 10000.0, 3300.0, 2.2e-09, 1000.0, 200.0, 50000.0,
    } };
    // clang-format on
    return t;
}

constexpr ComponentTable builtInTable = makeBuiltInTable();
} // namespace

bool ComponentTable::sameValuesAs (const ComponentTable& other) const noexcept
{
    return revision == other.revision && values == other.values
           && std::strcmp (label, other.label) == 0;
}

const ComponentTable* defaultComponentTable() noexcept
{
    return &builtInTable;
}

double ironBiasCurrent (double ironResistance, const ComponentTable& table) noexcept
{
    return table[slot::supplyVolts]
           / (std::max (ironResistance, 0.0) + table[slot::ironBiasFixedOhms] + table[slot::primaryResistanceOhms]);
}

double ironPotResistance (double dose, const ComponentTable& table) noexcept
{
    return (1.0 - std::clamp (dose, 0.0, 10.0) / 10.0) * table[slot::ironPotOhms];
}

} // namespace tarvcircuit
