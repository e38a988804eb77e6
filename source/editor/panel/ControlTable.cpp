/*
 * Maps each control element id that a layout may hold to the processor parameter it drives. The
 * two buttons map to null because they act on their own. A lookup scans the rows in table order.
 */
#include "editor/panel/ControlTable.h"

#include <cstring>

namespace tarvui
{

const std::array<ControlSpec, 25> controlTable { {
    { "gain_in",     "gainIn" },
    { "gain_out",    "gainOut" },
    { "link",        "gainLink" },
    { "low_boost",   "lowBoost" },
    { "low_atten",   "lowAtten" },
    { "low_boost_f", "lowFreq" },
    { "low_atten_f", "lowAttenFreq" },
    { "mid_level",   "midLevel" },
    { "mid_f",       "midFreq" },
    { "mid_width",   "midWidth" },
    { "high_level",  "highLevel" },
    { "high_f",      "highFreq" },
    { "eq_in",       "netBypass" },
    { "xfmr",        "xfOn" },
    { "iron_on",     "ferOn" },
    { "ref",         "refLevel" },
    { "q1",          "q1Type" },
    { "q2",          "q2Type" },
    { "rv1",         "rv1" },
    { "rv2",         "rv2" },
    { "feedback",    "fbDose" },
    { "bias",        "character" },
    { "iron",        "ferDose" },
    { "calibrate",   nullptr },   // AUTO CAL.
    { "factory",     nullptr },   // FACTORY
} };

const ControlSpec* findControlSpec (const juce::String& layoutId)
{
    // strcmp compares the UTF-8 bytes, so an id matches only when written exactly as in the table.
    const char* wanted = layoutId.toRawUTF8();

    for (const auto& spec : controlTable)
        if (std::strcmp (spec.layoutId, wanted) == 0)
            return &spec;

    return nullptr;
}

} // namespace tarvui
