#pragma once

#include <array>
#include <cstdint>

// Every value of the modelled unit's circuit, read by slot number. Slot 0 is
// the revision, slot 1 the label, slots 2..107 the circuit values in SI units.
// Model code never hard-codes a component value: it reads it from a table the
// caller chooses (the engine's own copy, or the built-in one).
struct ComponentTable
{
    static constexpr int firstValueSlot = 2;
    static constexpr int slotCount = 108;

    std::int64_t revision = 0;
    const char* label = "";
    std::array<double, slotCount - firstValueSlot> values {};

    // Circuit value of slot k (2..107).
    constexpr double operator[] (int slot) const noexcept { return values[(std::size_t) (slot - firstValueSlot)]; }

    bool sameValuesAs (const ComponentTable& other) const noexcept;
};

// The one built-in table; lives for the whole life of the library.
const ComponentTable* defaultComponentTable() noexcept;

// DC bias current that the iron stage drives through the transformer primary
// for an iron resistance r (negative counts as 0).
double ironBiasCurrent (double ironResistance, const ComponentTable& table) noexcept;

// Resistance of the iron pot for an "Iron Dose" of 0..10 (clamped).
double ironPotResistance (double dose, const ComponentTable& table) noexcept;
