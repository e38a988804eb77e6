#pragma once

#include "ParameterLayout.h"
#include "ParameterSnapshot.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvshell
{

// What the host sees of a parameter, and so how the panel shows it.
enum class ParameterKind
{
    number, // a float with its own range and value texts
    choice, // an item list; the raw value is the item index
    toggle  // on or off; the raw value is 0 or 1
};

// The snapshot field a parameter fills, typed as its users read it: exactly one
// of the three is set.
struct SnapshotField
{
    constexpr SnapshotField (float ParameterSnapshot::*field) noexcept : plain (field) {}
    constexpr SnapshotField (bool ParameterSnapshot::*field) noexcept : onOff (field) {}
    constexpr SnapshotField (std::int32_t ParameterSnapshot::*field) noexcept : position (field) {}

    float ParameterSnapshot::*plain = nullptr;
    bool ParameterSnapshot::*onOff = nullptr;
    std::int32_t ParameterSnapshot::*position = nullptr;
};

// Everything the system knows of one parameter.
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum, maximum, interval;                                 // numbers only
    float defaultValue;                                               // plain value, item index, or 0/1
    juce::String (*toText) (float, int) = nullptr;                    // numbers only
    std::optional<float> (*fromText) (const juce::String&) = nullptr; // numbers only
    juce::StringArray (*items)() = nullptr;                           // choices only
    SnapshotField field;
    const char* controlId = nullptr; // the panel element that shows it, if any
    bool automatable = true;
    int factoryResetRank = 0; // its place in FACTORY's reset, from 1; 0 when FACTORY leaves it

    constexpr ParameterSpec shownBy (const char* elementId) const noexcept
    {
        auto copy = *this;
        copy.controlId = elementId;
        return copy;
    }

    constexpr ParameterSpec resetByFactory (int rank) const noexcept
    {
        auto copy = *this;
        copy.factoryResetRank = rank;
        return copy;
    }

    constexpr ParameterSpec notAutomatable() const noexcept
    {
        auto copy = *this;
        copy.automatable = false;
        return copy;
    }
};

// Every parameter's id, by name, for code that addresses one parameter: a
// misspelt name fails to compile. The texts are what hosts and saved states know
// the parameters by: never change one.
namespace parameterIds
{
inline constexpr const char* lowBoost = "lowBoost";
inline constexpr const char* lowFreq = "lowFreq";
inline constexpr const char* lowAtten = "lowAtten";
inline constexpr const char* lowAttenFreq = "lowAttenFreq";
inline constexpr const char* midLevel = "midLevel";
inline constexpr const char* midFreq = "midFreq";
inline constexpr const char* midWidth = "midWidth";
inline constexpr const char* highLevel = "highLevel";
inline constexpr const char* highFreq = "highFreq";
inline constexpr const char* netBypass = "netBypass";
inline constexpr const char* gainIn = "gainIn";
inline constexpr const char* gainOut = "gainOut";
inline constexpr const char* gainLink = "gainLink";
inline constexpr const char* xfOn = "xfOn";
inline constexpr const char* refLevel = "refLevel";
inline constexpr const char* q1Type = "q1Type";
inline constexpr const char* rv1 = "rv1";
inline constexpr const char* fbDose = "fbDose";
inline constexpr const char* q2Type = "q2Type";
inline constexpr const char* rv2 = "rv2";
inline constexpr const char* character = "character";
inline constexpr const char* ferOn = "ferOn";
inline constexpr const char* ferDose = "ferDose";
inline constexpr const char* economy = "economy";
} // namespace parameterIds

namespace parameterRows
{
constexpr ParameterSpec number (const char* id, const char* name, float minimum, float maximum, float interval,
                                float defaultValue, juce::String (*toText) (float, int),
                                std::optional<float> (*fromText) (const juce::String&), SnapshotField field) noexcept
{
    return { id, name, ParameterKind::number, minimum, maximum, interval, defaultValue, toText, fromText, nullptr, field };
}

// A 0..10 knob shown with one decimal.
constexpr ParameterSpec knob (const char* id, const char* name, float defaultValue, SnapshotField field) noexcept
{
    return number (id, name, 0.0f, 10.0f, 0.01f, defaultValue, valueText::oneDecimal, valueText::readPlain, field);
}

constexpr ParameterSpec gain (const char* id, const char* name, SnapshotField field) noexcept
{
    return number (id, name, -24.0f, 24.0f, 0.1f, 0.0f, valueText::signedDecibels, valueText::readDecibels, field);
}

constexpr ParameterSpec choice (const char* id, const char* name, juce::StringArray (*items)(), int defaultIndex,
                                SnapshotField field) noexcept
{
    return { id, name, ParameterKind::choice, 0.0f, 0.0f, 0.0f, (float) defaultIndex, nullptr, nullptr, items, field };
}

constexpr ParameterSpec toggle (const char* id, const char* name, bool defaultValue, SnapshotField field) noexcept
{
    return { id, name, ParameterKind::toggle, 0.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, nullptr, nullptr, nullptr, field };
}
} // namespace parameterRows

// Every parameter, once, in the order the host sees them. Adding a parameter is
// an id in parameterIds, a row here and a field in ParameterSnapshot; the host's layout, the snapshot,
// its defaults, the panel's control table and FACTORY's reset follow from it.
// Never reorder or rename rows: hosts address parameters by this order and id.
inline constexpr std::array<ParameterSpec, 24> parameterTable = [] {
    using namespace parameterRows;
    using S = ParameterSnapshot;
    using namespace valueText;
    namespace ids = parameterIds;
    return std::array<ParameterSpec, 24> { {
        knob (ids::lowBoost, "Low Boost", 0.0f, &S::lowBoost).shownBy ("low_boost"),
        choice (ids::lowFreq, "Low Boost Frequency", lowBoostFrequencyItems, 3, &S::lowFreq).shownBy ("low_boost_f"),
        knob (ids::lowAtten, "Low Atten", 0.0f, &S::lowAtten).shownBy ("low_atten"),
        choice (ids::lowAttenFreq, "Low Atten Frequency", lowAttenFrequencyItems, 3, &S::lowAttenFreq).shownBy ("low_atten_f"),
        knob (ids::midLevel, "Mid Level", 5.0f, &S::midLevel).shownBy ("mid_level"),
        choice (ids::midFreq, "Mid Frequency", midFrequencyItems, 3, &S::midFreq).shownBy ("mid_f"),
        knob (ids::midWidth, "Mid Width", 0.0f, &S::midWidth).shownBy ("mid_width"),
        knob (ids::highLevel, "High Level", 5.0f, &S::highLevel).shownBy ("high_level"),
        choice (ids::highFreq, "High Frequency", highFrequencyItems, 1, &S::highFreq).shownBy ("high_f"),
        toggle (ids::netBypass, "EQ Bypass", false, &S::netBypass).shownBy ("eq_in"),
        gain (ids::gainIn, "Input Gain", &S::gainIn).shownBy ("gain_in"),
        gain (ids::gainOut, "Output Gain", &S::gainOut).shownBy ("gain_out"),
        toggle (ids::gainLink, "Gain Link", true, &S::gainLink).shownBy ("link"),
        toggle (ids::xfOn, "Input Transformer", true, &S::xfOn).shownBy ("xfmr").resetByFactory (1),
        choice (ids::refLevel, "Reference Level", referenceLevelItems, 4, &S::refLevel).shownBy ("ref").resetByFactory (2),
        choice (ids::q1Type, "Q1 J113", jfetGradeItems, 1, &S::q1Type).shownBy ("q1").resetByFactory (3),
        number (ids::rv1, "RV1 Q1 Bias", 100.0f, 2200.0f, 1.0f, 1200.0f, ohms, readOhms, &S::rv1).shownBy ("rv1").resetByFactory (5),
        number (ids::fbDose, "Feedback", 0.0f, 10.0f, 0.01f, 10.0f, percent, readPercent, &S::fbDose).shownBy ("feedback").resetByFactory (7),
        choice (ids::q2Type, "Q2 J113", jfetGradeItems, 1, &S::q2Type).shownBy ("q2").resetByFactory (4),
        number (ids::rv2, "RV2 Q2 Bias", 0.0f, 1000.0f, 1.0f, 124.0f, ohms, readOhms, &S::rv2).shownBy ("rv2").resetByFactory (6),
        knob (ids::character, "Bias", 0.0f, &S::character).shownBy ("bias").resetByFactory (8),
        toggle (ids::ferOn, "Iron", false, &S::ferOn).shownBy ("iron_on").resetByFactory (9),
        knob (ids::ferDose, "Iron Dose", 5.0f, &S::ferDose).shownBy ("iron").resetByFactory (10),
        toggle (ids::economy, "Eco Mode", false, &S::economy).notAutomatable(),
    } };
}();

inline constexpr int numParameters = (int) parameterTable.size();

// The row of a parameter id, or null.
const ParameterSpec* findParameterSpec (const juce::String& id) noexcept;

// The host's parameters, one per row, in table order.
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

// A snapshot from the raw values in table order: switches on above one half,
// positions rounded and clamped as clampSwitch does.
ParameterSnapshot snapshotOfRawValues (const std::array<float, numParameters>& raw) noexcept;

// The parameters FACTORY returns to their defaults, in reset order.
std::vector<const ParameterSpec*> factoryResetSpecs();

} // namespace tarvshell
