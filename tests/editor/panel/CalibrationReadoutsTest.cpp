/*
 * Pins the calibration panel's readout behaviour against fixed expectations: the text shown for
 * each trimmer, the four information rows with their headroom colour, and the pixel geometry of
 * the test-point meters and information block. It also renders test-point bars into images and
 * inspects single pixels to check marker, range tint, glass shading and swing glow. Finally it
 * fills a PanelReadouts record from a solved amplifier and checks which differences sameReadouts
 * reports.
 */
#include "editor/panel/CalibrationReadoutText.h"
#include "editor/Palette.h"
#include "editor/panel/TestPointBar.h"

#include "circuit/ComponentTable.h"

#include "../PanelTestSupport.h"

using namespace tarvui;
using panelTest::element;
using panelTest::utf8;

namespace
{

// The "rv" cases show Ω-style scaling switching to a k prefix with two decimals at 1200. The "ref"
// cases map 0, 4 and 7 to +10, +18 and +24 dBu, with values outside clamped. Feedback and bias
// multiply by ten, and bias 0.25 gives 2.5, which rounds to 2. Ids such as "tp" and "gain_in"
// yield an empty string.
TEST (CalibrationReadouts, TrimmerValueTexts)
{
    const auto& table = *tarvcircuit::defaultComponentTable();
    // The expected iron text goes through the same circuit table functions as the code under test,
    // scales by 1000 and keeps two decimals, so it follows any change in the table.
    const auto ironText = [&] (double dose) {
        return juce::String (tarvcircuit::ironBiasCurrent (tarvcircuit::ironPotResistance (dose, table), table) * 1000.0, 2) + " mA";
    };

    const struct
    {
        const char* id;
        float value;
        juce::String text;
    } cases[] = {
        { "rv2", 124.0f, utf8 ("124 \xce\xa9") },
        { "rv2", 0.0f, utf8 ("0 \xce\xa9") },
        { "rv1", 1200.0f, utf8 ("1.20 k\xce\xa9") },
        { "rv1", 2200.0f, utf8 ("2.20 k\xce\xa9") },
        { "ref", 4.0f, "+18 dBu" },
        { "ref", 0.0f, "+10 dBu" },
        { "ref", 7.0f, "+24 dBu" },
        { "ref", 11.0f, "+24 dBu" }, // clamped to the table
        { "ref", -2.0f, "+10 dBu" },
        { "feedback", 10.0f, "100 %" },
        { "bias", 3.0f, "30 %" },
        { "bias", 0.25f, "2 %" }, // halves go to even
        { "iron", 5.0f, ironText (5.0) },
        { "iron", 0.0f, ironText (0.0) },
        { "tp", 3.0f, "" },
        { "gain_in", 3.0f, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (trimmerValueText (c.id, c.value), c.text) << c.id << " " << c.value;

    // Guards the helper itself, since a constant ironText would let both iron cases pass
    // vacuously.
    EXPECT_TRUE (ironText (5.0).endsWith (" mA"));
    EXPECT_NE (ironText (5.0), ironText (0.0));
}

TEST (CalibrationReadouts, InformationRows)
{
    PanelReadouts r;
    r.clipLevelDbu = 18.4;
    r.circuitLevelDbu = 16.0;
    r.rfOhms = 4774.0;

    // With clip 18.4 and level 16.0, headroom is their difference, 2.4, and shows as "+2.4 dB" in
    // the low colour. The Rf row rounds 4774 to three significant figures.
    auto rows = informationRows (r);
    EXPECT_EQ (rows[0].label, "HEADROOM");
    EXPECT_EQ (rows[0].value, "+2.4 dB");
    EXPECT_EQ (rows[0].valueColour, palette::panel::headroomLow);
    EXPECT_EQ (rows[1].label, "CLIP");
    EXPECT_EQ (rows[1].value, "+18.4 dBu");
    EXPECT_EQ (rows[2].label, "Rf  AUTO");
    EXPECT_EQ (rows[2].value, utf8 ("4.77 k\xce\xa9"));
    EXPECT_EQ (rows[3].label, "Q2 TARGET");
    EXPECT_EQ (rows[3].value, "12.5 V");

    // The colour thresholds follow from these rows: 3.0 and above is good, 0.0 and 2.4 are low,
    // and below zero is negative. A level of exactly -60 is treated as no signal, while -59.9
    // still counts and gives 18.4 + 59.9 = 78.3.
    const struct
    {
        double clip, level;
        bool economy;
        juce::String text;
        juce::Colour colour;
    } headroom[] = {
        { 20.0, 16.0, false, "+4.0 dB", palette::panel::headroomGood },
        { 19.0, 16.0, false, "+3.0 dB", palette::panel::headroomGood },
        { 16.0, 16.0, false, "+0.0 dB", palette::panel::headroomLow },
        { 15.0, 16.0, false, "-1.0 dB", palette::panel::headroomNegative },
        { 18.4, 16.0, true, utf8 ("\xe2\x80\x94"), palette::taupe },   // economy: no amplifier, no headroom
        { 18.4, -60.0, false, utf8 ("\xe2\x80\x94"), palette::taupe }, // no signal
        { 18.4, -59.9, false, "+78.3 dB", palette::panel::headroomGood },
    };

    for (const auto& c : headroom)
    {
        r.clipLevelDbu = c.clip;
        r.circuitLevelDbu = c.level;
        r.economy = c.economy;
        rows = informationRows (r);
        EXPECT_EQ (rows[0].value, c.text) << c.clip << " " << c.level;
        EXPECT_EQ (rows[0].valueColour, c.colour) << c.clip << " " << c.level;
    }

    // The clip row gets a sign only for values of zero and above; negatives keep their own minus.
    r.clipLevelDbu = -3.5;
    EXPECT_EQ (informationRows (r)[1].value, "-3.5 dBu"); // a minus sign, no plus in front
    r.clipLevelDbu = 0.0;
    EXPECT_EQ (informationRows (r)[1].value, "+0.0 dBu");
}

TEST (CalibrationReadouts, InstrumentGeometryOfTheEmbeddedPanel)
{
    // The three meter centres are 113 apart. The bar spans 168 rows from top 51, so 24 V maps to
    // the top and 12 V to 51 + 84 = 135. barLeft(0) is the centre minus half the 34-wide bar, and
    // valueArea(1) is 90 wide, centred on 757.5, starting 4 below the bottom.
    const auto meters = testPointMeterLayout (element (1, "tp"));
    EXPECT_FLOAT_EQ (meters.centres[0], 644.5f);
    EXPECT_FLOAT_EQ (meters.centres[1], 757.5f);
    EXPECT_FLOAT_EQ (meters.centres[2], 870.5f);
    EXPECT_FLOAT_EQ (meters.top, 51.0f);
    EXPECT_FLOAT_EQ (meters.bottom, 219.0f);
    EXPECT_FLOAT_EQ (meters.barHeight, 168.0f);
    EXPECT_FLOAT_EQ (meters.barLeft (0), 627.5f);
    EXPECT_FLOAT_EQ (meters.rowOfVolts (24.0f), 51.0f);
    EXPECT_FLOAT_EQ (meters.rowOfVolts (12.0f), 135.0f);
    EXPECT_EQ (meters.valueArea (1), juce::Rectangle<float> (712.5f, 223.0f, 90.0f, 18.0f));

    const auto& info = element (1, "f_cal");

    // The information block stacks four label/value pairs 40 units apart.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (informationLabelArea (info, k), juce::Rectangle<float> (947.0f, 48.0f + 40.0f * (float) k, 86.0f, 14.0f)) << k;
        EXPECT_EQ (informationValueArea (info, k), juce::Rectangle<float> (945.0f, 61.0f + 40.0f * (float) k, 94.0f, 19.0f)) << k;
    }
}

class TestPointBarTest : public ::testing::Test
{
protected:
    TestPointBarTest()
    {
        readouts.testPointVolts = { 8.0, 12.0, 6.0 };
        readouts.testPointLow = { 2.0, 3.0, 1.0 };
        readouts.testPointHigh = { 20.0, 20.0, 11.0 };
    }

    // Maps volts on a 0–24 V scale to a pixel row, truncating. For a height of 168: 15 V gives 63,
    // 12 V gives 84 and 23.5 V gives 3.
    static int rowOf (float volts, int height) { return (int) ((1.0f - volts / 24.0f) * (float) height); }

    PanelReadouts readouts;
    static constexpr int width = 34;
    static constexpr int height = 168;
};

TEST_F (TestPointBarTest, ShowsTheOperatingValueTheSafeRangeAndTheSwing)
{
    const auto plain = renderTestPointBar (width, height, readouts, 0, false, 0.0f, 0.0f);
    ASSERT_TRUE (plain.isValid());
    EXPECT_EQ (plain.getFormat(), juce::Image::RGB);
    EXPECT_EQ (plain.getWidth(), width);
    EXPECT_EQ (plain.getHeight(), height);

    const int centre = width / 2;
    // This uses height − 1, unlike rowOf, so the marker row is 111 rather than 112.
    const int marker = 111; // nearest((1 - 8/24) × 167)
    EXPECT_EQ (plain.getPixelAt (centre, marker).getGreen(), 255);
    EXPECT_GE (plain.getPixelAt (centre, marker).getRed(), 216);

    // inside the safe range the tube is dark, above it tinted red
    const auto inside = plain.getPixelAt (centre, rowOf (15.0f, height));
    const auto above = plain.getPixelAt (centre, rowOf (23.5f, height));
    EXPECT_LT (inside.getRed(), 40);
    EXPECT_GT (above.getRed(), 60);
    EXPECT_GT (above.getRed(), above.getGreen());
    // the glass is lighter in the middle than at the edges
    EXPECT_GT (inside.getGreen(), plain.getPixelAt (0, rowOf (15.0f, height)).getGreen());

    // a swing glows between its ends only, orange above the value and blue below it
    const auto swing = renderTestPointBar (width, height, readouts, 0, true, 5.0f, 13.0f);
    // The swing from 5 to 13 V covers rows 77 to 129. Row 84 (12 V) lies above the 8 V value and
    // row 129 (5.5 V) below it; row 42 (18 V) lies outside the swing and must match the plain
    // image exactly.
    const auto upper = swing.getPixelAt (centre, rowOf (12.0f, height));
    const auto lower = swing.getPixelAt (centre, rowOf (5.5f, height));
    EXPECT_GT (upper.getRed(), plain.getPixelAt (centre, rowOf (12.0f, height)).getRed() + 60);
    EXPECT_GT (upper.getRed(), upper.getBlue());
    EXPECT_GT (lower.getBlue(), lower.getRed());
    EXPECT_EQ (swing.getPixelAt (centre, rowOf (18.0f, height)), plain.getPixelAt (centre, rowOf (18.0f, height)));

    // without the swing shown its ends make no difference
    const auto hidden = renderTestPointBar (width, height, readouts, 0, false, 5.0f, 13.0f);

    // Sampling every seventh row checks that the swing ends are ignored when the show flag is
    // false.
    for (int y = 0; y < height; y += 7)
        EXPECT_EQ (hidden.getPixelAt (centre, y), plain.getPixelAt (centre, y)) << y;
}

TEST_F (TestPointBarTest, SwingPastTheRangeTurnsRedAndSizesAreChecked)
{
    // test point 2: value 6 V, allowed up to 11 V; the swing runs to 14 V
    const auto swing = renderTestPointBar (width, height, readouts, 2, true, 4.0f, 14.0f);
    // Row 77 is 13 V, beyond test point 2's 11 V high limit but inside the swing, so it must be
    // strongly red.
    const auto past = swing.getPixelAt (width / 2, rowOf (13.0f, height));
    EXPECT_GT (past.getRed(), 200);
    EXPECT_LT (past.getGreen(), 120);

    // A zero width or a negative height gives an invalid image, while 1×1 and a tripled size
    // render.
    EXPECT_FALSE (renderTestPointBar (0, height, readouts, 0, false, 0.0f, 0.0f).isValid());
    EXPECT_FALSE (renderTestPointBar (width, -3, readouts, 0, false, 0.0f, 0.0f).isValid());
    EXPECT_TRUE (renderTestPointBar (1, 1, readouts, 0, true, 0.0f, 24.0f).isValid());
    EXPECT_TRUE (renderTestPointBar (102, 504, readouts, 1, true, 0.0f, 24.0f).isValid()); // three times the size
}

TEST (PanelReadoutsRecord, AmplifierFieldsAndComparison)
{
    const auto amplifier = tarvshell::solveAmplifierReadouts (tarvcircuit::CircuitSettings {});
    ASSERT_TRUE (amplifier.has_value());

    PanelReadouts r;
    // Fields are compared directly, with the doubles compared to within a few ulps, so the copy
    // must not transform any value.
    copyAmplifierReadouts (*amplifier, r);
    EXPECT_EQ (r.converged, amplifier->converged);
    EXPECT_EQ (r.testPointVolts, amplifier->testPointVolts);
    EXPECT_EQ (r.testPointLow, amplifier->testPointLow);
    EXPECT_EQ (r.testPointHigh, amplifier->testPointHigh);
    EXPECT_DOUBLE_EQ (r.clipLevelDbu, amplifier->clipLevelDbu);
    EXPECT_DOUBLE_EQ (r.ironCurrent, amplifier->ironCurrent);

    auto other = r;
    EXPECT_TRUE (sameReadouts (r, other));
    // A change of 5e-10 is tolerated, but adding 1e-8 more is not, so the tolerance lies between
    // these two.
    other.testPointVolts[2] += 5e-10;
    EXPECT_TRUE (sameReadouts (r, other));
    other.testPointVolts[2] += 1e-8;
    EXPECT_FALSE (sameReadouts (r, other));

    other = r;
    // The revision and swing fields take part in the comparison even though they are not numeric
    // readouts of the amplifier.
    other.tableRevision = r.tableRevision + 1; // nothing drawn differs, it still counts
    EXPECT_FALSE (sameReadouts (r, other));

    other = r;
    other.swingMax[0] = 1.0f;
    EXPECT_FALSE (sameReadouts (r, other));
}

} // namespace
