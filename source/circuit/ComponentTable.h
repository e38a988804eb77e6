#pragma once

#include <array>
#include <cstdint>

namespace tarvcircuit
{

// Slot numbers by role. The table stays a numbered record; these names are
// how model code says which value it reads. Rnn, Cnn and Lnn are the
// amplifier's parts, named after their slots.
namespace slot
{
// Equaliser network resistor set of variant 0; variant 1 holds the same parts
// networkVariantStride slots later.
inline constexpr int inputResistorOhms = 2;
inline constexpr int inputShuntOhms = 3;
inline constexpr int lowSeriesResistorOhms = 4;
inline constexpr int outputToLowBoostOhms = 5;
inline constexpr int midLevelPotOhms = 6;
inline constexpr int highLevelPotOhms = 7;
inline constexpr int midLevelShuntOhms = 8;  // 0: absent
inline constexpr int highLevelShuntOhms = 9; // 0: absent
inline constexpr int midWidthPotOhms = 10;
inline constexpr int midWidthParallelOhms = 11; // 0: absent
inline constexpr int lowAttenPotOhms = 12;
inline constexpr int lowBoostPotOhms = 13;
inline constexpr int midInductorHenries = 14;
inline constexpr int midInductorResistanceOhms = 15;
inline constexpr int outputLoadOhms = 16;
inline constexpr int networkVariantStride = 15;

// Capacitor banks: the first of six slots, one per switch position.
inline constexpr int midCapacitorBankFarads = 32;
inline constexpr int highCapacitorBankFarads = 38;
inline constexpr int lowAttenCapacitorBankFarads = 44;
inline constexpr int lowBoostCapacitorBankFarads = 50;

// Source and transformer (input transformer and iron stage alike).
inline constexpr int sourceResistanceWithoutTransformerOhms = 56;
inline constexpr int primaryResistanceOhms = 57; // R57
inline constexpr int firstSecondaryResistanceOhms = 58;
inline constexpr int secondSecondaryResistanceOhms = 59;
inline constexpr int turnsRatio = 60; // secondary over primary
inline constexpr int leakageInductanceHenries = 61;
inline constexpr int coreSaturationVoltSeconds = 62; // Ms
inline constexpr int coreShapeAmperes = 63;          // a
inline constexpr int corePinningAmperes = 64;        // k
inline constexpr int coreCouplingPerVoltSecond = 65; // alpha, in amperes per volt-second
inline constexpr int coreReversibility = 66;         // c
inline constexpr int coreLossResistanceOhms = 67;
inline constexpr int coreExcessLoss = 68; // amperes per square-root volt
inline constexpr int backgroundInductanceHenries = 69;

// Amplifier.
inline constexpr int supplyVolts = 70;
inline constexpr int supplyDecouplingOhms = 71;     // R71
inline constexpr int railDecouplingFarads = 72;     // C72
inline constexpr int q1DrainResistorOhms = 73;      // R73
inline constexpr int q1SourceResistorOhms = 74;     // R74
inline constexpr int rv1BypassFarads = 75;          // C75
inline constexpr int feedbackCouplingFarads = 76;   // C76
inline constexpr int interstageCouplingFarads = 77; // C77
inline constexpr int q2GateResistorOhms = 78;       // R78
inline constexpr int q2DrainResistorOhms = 79;      // R79
inline constexpr int q2SourceResistorOhms = 80;     // R80
inline constexpr int rv2BypassFarads = 81;          // C81
inline constexpr int emitterResistorOhms = 82;      // R82
inline constexpr int outputCouplingFarads = 83;     // C83
inline constexpr int primaryInductanceHenries = 84; // L84
inline constexpr int primaryLoadOhms = 85;          // R85

// Semiconductor devices: JFET grade g holds IDSS and VP at
// jfetGrade0... + jfetGradeStride * g.
inline constexpr int jfetGrade0IdssAmperes = 86;
inline constexpr int jfetGrade0PinchOffVolts = 87;
inline constexpr int jfetGradeStride = 2;
inline constexpr int jfetLambdaPerVolt = 92;
inline constexpr int q2GateDiodeSaturationAmperes = 93;
inline constexpr int transistorSaturationAmperes = 94;
inline constexpr int transistorForwardGain = 95;
inline constexpr int transistorEarlyVolts = 96;
inline constexpr int thermalVolts = 97;

// Iron stage, transformer load and trim ranges.
inline constexpr int ironBiasFixedOhms = 98;
inline constexpr int biasSmoothingOhms = 99;
inline constexpr int biasSmoothingFarads = 100;
inline constexpr int ironPotOhms = 101;
inline constexpr int secondaryLoadOhms = 102; // R102
inline constexpr int snubberOhms = 103;       // R103
inline constexpr int snubberFarads = 104;     // C104
inline constexpr int rv2CalibrationMaxOhms = 105;
inline constexpr int calibrationSearchMinOhms = 106;
inline constexpr int calibrationSearchMaxOhms = 107;
} // namespace slot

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

} // namespace tarvcircuit
