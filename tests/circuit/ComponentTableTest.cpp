/*
 * Pins the built-in component table, which defaultComponentTable returns, to its expected
 * contents. Every slot from 2 to 107 is compared against a literal. The tests also check the
 * table's revision and label, that every call returns the same object, and that a copy compares
 * equal through sameValuesAs. Two helpers are checked against hand-computed values:
 * ironPotResistance, which turns a dose into ohms, and ironBiasCurrent, which turns those ohms
 * into a current.
 */
#include "circuit/ComponentTable.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarvcircuit;

namespace
{
// One expected entry: the slot index passed to the table's operator[] and the exact value it must
// hold.
struct SlotValue
{
    int slot;
    double value;
};

// Every circuit value of the built-in table.
const SlotValue builtInSlots[] = {
    { 2, 1000 },
    { 3, 1000 },
    { 4, 6800 },
    { 5, 2200 },
    { 6, 1000 },
    { 7, 1000 },
    { 8, 0 },
    { 9, 0 },
    { 10, 1000 },
    { 11, 0 },
    { 12, 50000 },
    { 13, 100000 },
    { 14, 0.1007 },
    { 15, 218 },
    { 16, 1000000 },
    { 17, 3000 },
    { 18, 1000 },
    { 19, 6800 },
    { 20, 2200 },
    { 21, 5000 },
    { 22, 5000 },
    { 23, 1100 },
    { 24, 1100 },
    { 25, 1000 },
    { 26, 1000 },
    { 27, 50000 },
    { 28, 100000 },
    { 29, 0.1007 },
    { 30, 218 },
    { 31, 1000000 },
    { 32, 1e-06 },
    { 33, 4.7e-07 },
    { 34, 2.2e-07 },
    { 35, 1e-07 },
    { 36, 4.7e-08 },
    { 37, 2.2e-08 },
    { 38, 1e-07 },
    { 39, 6.8e-08 },
    { 40, 4.7e-08 },
    { 41, 3.3e-08 },
    { 42, 2.2e-08 },
    { 43, 1.5e-08 },
    { 44, 1.5e-07 },
    { 45, 1e-07 },
    { 46, 6.8e-08 },
    { 47, 4.7e-08 },
    { 48, 3.3e-08 },
    { 49, 2.2e-08 },
    { 50, 1e-06 },
    { 51, 6.8e-07 },
    { 52, 4.7e-07 },
    { 53, 3.3e-07 },
    { 54, 2.2e-07 },
    { 55, 1.5e-07 },
    { 56, 50 },
    { 57, 172.78 },
    { 58, 85.95 },
    { 59, 84.8 },
    { 60, 1.025 },
    { 61, 0.00285 },
    { 62, 0.0357803 },
    { 63, 0.00119743 },
    { 64, 0.000263844 },
    { 65, 0.028624 },
    { 66, 0.53082 },
    { 67, 27731.7 },
    { 68, 3.19314e-05 },
    { 69, 0.431407 },
    { 70, 23.86 },
    { 71, 220 },
    { 72, 0.00022 },
    { 73, 6800 },
    { 74, 100 },
    { 75, 0.00022 },
    { 76, 0.00047 },
    { 77, 4.7e-07 },
    { 78, 470000 },
    { 79, 4700 },
    { 80, 270 },
    { 81, 0.00022 },
    { 82, 1500 },
    { 83, 0.00047 },
    { 84, 5.72 },
    { 85, 7170 },
    { 86, 0.005 },
    { 87, -1.0 },
    { 88, 0.01 },
    { 89, -1.6 },
    { 90, 0.018 },
    { 91, -2.4 },
    { 92, 0.01 },
    { 93, 1e-14 },
    { 94, 1.434e-14 },
    { 95, 255.9 },
    { 96, 74.03 },
    { 97, 0.025864 },
    { 98, 6600 },
    { 99, 3300 },
    { 100, 0.0001 },
    { 101, 47000 },
    { 102, 10000 },
    { 103, 3300 },
    { 104, 2.2e-09 },
    { 105, 1000 },
    { 106, 200 },
    { 107, 50000 },
};
} // namespace

TEST (ComponentTable, EverySlotHoldsItsCircuitValue)
{
    const auto& t = *defaultComponentTable();
    // Guards the list itself: 106 entries cover slots 2 to 107, so a dropped or extra line fails
    // here before any value is compared.
    ASSERT_EQ (std::size (builtInSlots), 106u);
    for (const auto& [slot, value] : builtInSlots)
        EXPECT_EQ (t[slot], value) << "slot " << slot;
}

TEST (ComponentTable, RevisionAndLabel)
{
    const auto& t = *defaultComponentTable();
    EXPECT_EQ (t.revision, 1);
    // Compared byte for byte, including the escaped UTF-8 bytes.
    EXPECT_STREQ (t.label, "R\xc3\xa9vision 1 : le circuit de la version 3f");
    // Pointer equality: every call hands back the same shared table.
    EXPECT_EQ (defaultComponentTable(), defaultComponentTable());
}

TEST (ComponentTable, ACopyIsEqualButLivesElsewhere)
{
    const ComponentTable copy = *defaultComponentTable();
    EXPECT_TRUE (copy.sameValuesAs (*defaultComponentTable()));
    EXPECT_NE (&copy, defaultComponentTable());
    // label is compared as a pointer, so the copy keeps pointing at the same text, while the table
    // itself lives at a new address.
    EXPECT_EQ (copy.label, defaultComponentTable()->label);
}

TEST (ComponentTable, IronPotResistance)
{
    const auto& t = *defaultComponentTable();
    const struct
    {
        // The dose runs linearly from 47000 ohms at 0 down to 0 ohms at 10, clamped outside that
        // range. For example, dose 5 gives 23500, and doses -3 and 12 clamp to the ends.
        double dose, ohms;
    } cases[] = {
        { -3.0, 47000.0 },
        { 0.0, 47000.0 },
        { 5.0, 23500.0 },
        { 10.0, 0.0 },
        { 12.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (ironPotResistance (c.dose, t), c.ohms) << "dose " << c.dose;
}

TEST (ComponentTable, IronBiasCurrent)
{
    const auto& t = *defaultComponentTable();
    // With no pot resistance the current is 23.86 / (6600 + 172.78) = 23.86 / 6772.78, about 3.52
    // mA; those numbers are slots 70, 98 and 57.
    EXPECT_DOUBLE_EQ (ironBiasCurrent (0.0, t), 23.86 / (6600.0 + 172.78));
    EXPECT_NEAR (ironBiasCurrent (0.0, t), 3.5e-3, 0.03e-3);
    // With 47000 ohms added the divisor is 53772.78, giving about 0.444 mA.
    EXPECT_NEAR (ironBiasCurrent (47000.0, t), 0.44e-3, 0.01e-3);
    // A negative resistance is treated like zero.
    EXPECT_DOUBLE_EQ (ironBiasCurrent (-100.0, t), ironBiasCurrent (0.0, t));
}
