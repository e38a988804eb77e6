/*
 * Turns calibration values into the strings and colours the calibration panel draws, and works out
 * where its information rows and test-point bars sit. trimmerValueText picks a format by element
 * id, and informationRows builds four fixed rows from one readout record. The area helpers shift
 * layout x by the rack ear, so their results are in panel pixels. No function keeps state.
 */
#include "editor/panel/CalibrationReadoutText.h"

#include "editor/panel/ControlGeometry.h"
#include "editor/panel/ControlValues.h"
#include "editor/Palette.h"

#include "circuit/ComponentTable.h"
#include "processor/AmplifierReadouts.h"
#include "processor/ParameterSnapshot.h"

#include <algorithm>

namespace tarvui
{

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String ohmSign() { return utf8 (" \xce\xa9"); }      // " Ω"
const juce::String kiloOhmSign() { return utf8 (" k\xce\xa9"); } // " kΩ"
const juce::String emDash() { return utf8 ("\xe2\x80\x94"); }    // "—"
} // namespace

juce::String trimmerValueText (const juce::String& elementId, float realValue)
{
    if (elementId == "ref")
    {
        // The ref value is a position index: 2.4 rounds to 2, and anything below 0 reads the first
        // level.
        const int index = std::clamp (nearestInt (realValue), 0, (int) tarvshell::referenceLevelsDbu.size() - 1);
        return "+" + juce::String ((int) tarvshell::referenceLevelsDbu[(size_t) index]) + " dBu";
    }

    if (elementId == "rv1" || elementId == "rv2")
    {
        // Below 1000 the value is shown in whole ohms; from 1000 up it is shown in kilohms with
        // two decimals.
        if (realValue < 1000.0f)
            return juce::String (nearestInt (realValue)) + ohmSign();

        return juce::String (realValue / 1000.0, 2) + kiloOhmSign();
    }

    if (elementId == "feedback" || elementId == "bias")
        return juce::String (nearestInt (10.0f * realValue)) + " %";

    if (elementId == "iron")
    {
        // The pot position becomes a resistance and then a bias current through the default
        // component table; the current times 1000 is shown as mA.
        const auto& table = *tarvcircuit::defaultComponentTable();
        return juce::String (tarvcircuit::ironBiasCurrent (tarvcircuit::ironPotResistance (realValue, table), table) * 1000.0, 2) + " mA";
    }

    return {};
}

std::array<InformationRow, 4> informationRows (const PanelReadouts& readouts)
{
    std::array<InformationRow, 4> rows;

    rows[0].label = "HEADROOM";

    // In economy mode, or at a circuit level of -60 dBu or lower, a taupe dash replaces the
    // figure.
    if (readouts.economy || readouts.circuitLevelDbu <= -60.0)
    {
        rows[0].value = emDash();
        rows[0].valueColour = palette::taupe;
    }
    else
    {
        // Headroom is clip minus level. With clip +18.0 and level +16.5 it reads +1.5 dB in the
        // low colour; 3 dB or more uses the good colour, and below 0 the negative one.
        const double d = readouts.clipLevelDbu - readouts.circuitLevelDbu;
        rows[0].value = (d >= 0.0 ? "+" : "") + juce::String (d, 1) + " dB";
        rows[0].valueColour = d >= 3.0 ? palette::panel::headroomGood
                                       : (d >= 0.0 ? palette::panel::headroomLow : palette::panel::headroomNegative);
    }

    rows[1].label = "CLIP";
    rows[1].value = (readouts.clipLevelDbu >= 0.0 ? "+" : "") + juce::String (readouts.clipLevelDbu, 1) + " dBu";
    rows[1].valueColour = palette::cream;

    rows[2].label = "Rf  AUTO";
    rows[2].value = juce::String (readouts.rfOhms / 1000.0, 2) + kiloOhmSign();
    rows[2].valueColour = palette::cream;

    rows[3].label = "Q2 TARGET";
    rows[3].value = juce::String (tarvshell::autoCalibrationTargetVolts, 1) + " V";
    rows[3].valueColour = palette::cream;

    return rows;
}

juce::Rectangle<float> informationLabelArea (const LayoutElement& frame, int row)
{
    // Rows start 38 pixels below the frame top and are 40 apart, so row 1 of a frame at y 100 puts
    // its label at 178.
    return { frame.x + panelEarWidth + 9.0f, frame.y + 38.0f + 40.0f * (float) row, frame.w - 18.0f, 14.0f };
}

juce::Rectangle<float> informationValueArea (const LayoutElement& frame, int row)
{
    const auto label = informationLabelArea (frame, row);
    return { label.getX() - 2.0f, label.getY() + 13.0f, label.getWidth() + 8.0f, 19.0f };
}

TestPointMeterLayout testPointMeterLayout (const LayoutElement& meters)
{
    TestPointMeterLayout layout;
    // The three columns share the width less two 12-pixel gaps. A 300-wide element gives 92-pixel
    // columns centred at x + 40 + 46, 150 and 254.
    const float column = (meters.w - 24.0f) / 3.0f;
    layout.top = meters.y + 4.0f;
    layout.bottom = meters.y + meters.h - 68.0f;
    layout.barHeight = layout.bottom - layout.top;

    for (int i = 0; i < 3; ++i)
        layout.centres[(size_t) i] = meters.x + panelEarWidth + column / 2.0f + (column + 12.0f) * (float) i;

    return layout;
}

} // namespace tarvui
