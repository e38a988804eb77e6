#include "editor/panel/ControlGeometry.h"

#include "../PanelTestSupport.h"

#include <cmath>

using namespace tarvui;
using panelTest::element;

namespace
{
using IR = juce::Rectangle<int>;
using P = juce::Point<float>;

TEST (ControlGeometry, LegendExtentFollowsTheMarksAndTheirTexts)
{
    EXPECT_FLOAT_EQ (legendExtent (element (1, "ref")), 44.0f); // eight three-character marks
    EXPECT_FLOAT_EQ (legendExtent (element (1, "rv1")), 28.0f); // seven empty marks: ticks only

    LayoutElement bare;
    bare.type = "knob";

    for (const float size : { 28.0f, 31.0f, 44.0f, 0.0f })
    {
        bare.size = size;
        EXPECT_FLOAT_EQ (legendExtent (bare), std::ceil (size / 2.0f + 5.0f) + 9.0f) << size;
    }

    // A single mark stands straight up: neither its tick nor its text reaches below.
    bare.size = 28.0f;
    bare.marks = { "10" };
    EXPECT_FLOAT_EQ (legendExtent (bare), 19.0f + 9.0f);
}

TEST (ControlGeometry, TrimmerValueBoxesAndHitRectangles)
{
    EXPECT_EQ (valueBoxArea (element (1, "ref")).getSmallestIntegerContainer(), IR (215, 257, 90, 18));
    EXPECT_EQ (valueBoxArea (element (1, "rv1")).getSmallestIntegerContainer(), IR (343, 178, 90, 18));

    // "ref": sprite square of 40 × 28 / 26 around (260, 222), grown by 3, united with its box.
    EXPECT_EQ (controlHitRect (element (1, "ref")), IR (235, 197, 50, 50));
    EXPECT_EQ (bindingHitRect (element (1, "ref")), IR (215, 197, 90, 78));

    // Other kinds keep their sprite rectangle.
    EXPECT_EQ (bindingHitRect (element (0, "link")), controlHitRect (element (0, "link")));
    EXPECT_EQ (controlHitRect (element (0, "link")), IR (63, 254, 61, 40));       // lamp and lever together
    EXPECT_EQ (controlHitRect (element (1, "calibrate")), IR (943, 207, 94, 32)); // the button's own rectangle
    EXPECT_EQ (controlHitRect (element (0, "gain_in")), IR (80, 71, 72, 72));
}

struct AreaCase
{
    int list;
    const char* id;
    P point;
    int area;
};

TEST (ControlGeometry, MouseAreasOfEachKind)
{
    const AreaCase cases[] = {
        // bakelite knob at (116, 107), size 44: radius 37
        { 0, "gain_in", { 153.0f, 107.0f }, 0 },
        { 0, "gain_in", { 153.1f, 107.0f }, -1 },
        // chicken knob at (270, 238), size 54: radius 39
        { 0, "low_boost_f", { 270.0f, 277.0f }, 0 },
        { 0, "low_boost_f", { 270.0f, 277.1f }, -1 },
        // trimmer at (260, 222), size 28: radius 24
        { 1, "ref", { 260.0f, 246.0f }, 0 },
        { 1, "ref", { 260.0f, 246.1f }, -1 },
        // lever: square of half side 76 / 2 + 4 around (1058, 240), right and bottom edges out
        { 0, "eq_in", { 1016.0f, 198.0f }, 0 },
        { 0, "eq_in", { 1100.0f, 240.0f }, -1 },
        { 0, "eq_in", { 1058.0f, 282.0f }, -1 },
        // toggle of size 33: from (64.5, 256.4) to (171.6, 291.6), lamp and label included
        { 0, "link", { 65.0f, 257.0f }, 0 },
        { 0, "link", { 171.5f, 291.5f }, 0 },
        { 0, "link", { 64.0f, 274.0f }, -1 },
        { 0, "link", { 172.0f, 274.0f }, -1 },
        // xfmr at (263, 82): (233, 60, 56, 32)
        { 1, "xfmr", { 233.0f, 60.0f }, 0 },
        { 1, "xfmr", { 289.0f, 70.0f }, -1 },
        // trio at (389, 76): three areas 33 wide, the index is the grade
        { 1, "q1", { 340.0f, 70.0f }, 0 },
        { 1, "q1", { 372.5f, 70.0f }, 1 },
        { 1, "q1", { 421.0f, 99.9f }, 2 },
        { 1, "q1", { 421.0f, 100.0f }, -1 },
        { 1, "q1", { 455.5f, 70.0f }, -1 },
        // button at (946, 210, 88, 26), grown by 2
        { 1, "calibrate", { 944.0f, 208.0f }, 0 },
        { 1, "calibrate", { 1035.9f, 237.9f }, 0 },
        { 1, "calibrate", { 1036.0f, 220.0f }, -1 },
        // elements that are not controls have no area
        { 1, "tp", { 700.0f, 100.0f }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (controlAreaAt (element (c.list, c.id), c.point), c.area) << c.id << " at " << c.point.toString();
}

TEST (ControlGeometry, ScaleMarksOfTheFrequencySelectors)
{
    const auto& lowBoost = element (0, "low_boost_f");
    const auto marks = scaleMarks (lowBoost, 6);
    ASSERT_EQ (marks.size(), 6u);

    // "38" at -75°, radius max(27, 31.32) + 14.875 around (270, 238)
    EXPECT_NEAR (marks[0].centre.x, 225.38f, 0.01f);
    EXPECT_NEAR (marks[0].centre.y, 226.04f, 0.01f);
    EXPECT_FLOAT_EQ (marks[0].halfWidth, 9.0f);
    // "80" at -15°; "249", three characters, at 75° and further out
    EXPECT_NEAR (marks[2].centre.x, 270.0f - 46.195f * std::sin (15.0f * 3.14159265f / 180.0f), 0.01f);
    EXPECT_NEAR (marks[5].centre.x, 270.0f + 49.945f * std::sin (75.0f * 3.14159265f / 180.0f), 0.01f);
    EXPECT_NEAR (marks[5].centre.y, 238.0f - 49.945f * std::cos (75.0f * 3.14159265f / 180.0f), 0.01f);

    // longer texts are wider targets
    const auto high = scaleMarks (element (0, "high_f"), 6); // "2.6,3.6,5.1,7,10,13.6"
    ASSERT_EQ (high.size(), 6u);
    EXPECT_FLOAT_EQ (high[5].halfWidth, 16.5f);
    EXPECT_FLOAT_EQ (high[0].halfWidth, 12.375f);
    EXPECT_FLOAT_EQ (high[3].halfWidth, 9.0f);

    // only as many marks as positions, and as marks
    EXPECT_EQ (scaleMarks (lowBoost, 4).size(), 4u);
    EXPECT_EQ (scaleMarks (lowBoost, 9).size(), 6u);

    const P mark0 = marks[0].centre;
    EXPECT_EQ (scaleMarkAt (lowBoost, 6, mark0), 0);
    EXPECT_EQ (scaleMarkAt (lowBoost, 6, mark0 + P (9.0f, -9.0f)), 0);
    EXPECT_EQ (scaleMarkAt (lowBoost, 6, mark0 + P (9.1f, 0.0f)), -1);
    EXPECT_EQ (scaleMarkAt (lowBoost, 6, mark0 + P (0.0f, 9.1f)), -1);
    EXPECT_EQ (scaleMarkAt (lowBoost, 6, marks[3].centre), 3);
    EXPECT_EQ (scaleMarkAt (lowBoost, 6, { 270.0f, 238.0f }), -1); // the knob's centre is not a mark
}

TEST (ControlGeometry, LogoSquareAndContainment)
{
    const auto& logo = element (0, "logo"); // (1018, 56), size 56
    EXPECT_TRUE (logoContains (logo, { 1030.0f, 28.0f }));
    EXPECT_TRUE (logoContains (logo, { 1085.9f, 83.9f }));
    EXPECT_FALSE (logoContains (logo, { 1086.0f, 56.0f }));
    EXPECT_FALSE (logoContains (logo, { 1029.9f, 56.0f }));

    EXPECT_TRUE (areaContains ({ 0.0f, 0.0f, 10.0f, 10.0f }, { 0.0f, 0.0f }));
    EXPECT_FALSE (areaContains ({ 0.0f, 0.0f, 10.0f, 10.0f }, { 10.0f, 5.0f }));
    EXPECT_FALSE (areaContains ({ 0.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f }));
}

} // namespace
