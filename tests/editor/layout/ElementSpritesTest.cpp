/*
 * Checks how layout elements become sprite layers and which film-strip frame each layer shows.
 * Elements come from the embedded layout file, read once and looked up by list and id;
 * spriteLayers gives each layer's file, position, role and size, and layoutFrameIndex turns the
 * element's value or selection into a frame. Hand-built elements cover value rounding, trimmer
 * steps, sizes that fall back to a strip's own size, and zoneRects for both lists.
 */
#include "editor/layout/ElementSprites.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/layout/LayoutReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tarvui;

const PanelLayout& embeddedLayout()
{
    // Read on first use and shared by every test; reading problems are collected but not checked
    // here.
    static const PanelLayout layout = [] {
        PanelLayout read;
        int size = 0;
        const char* data = findEmbeddedFile ("disposition-pro-figee.json", size);
        juce::StringArray problems;
        readLayoutFile (read, juce::String::fromUTF8 (data, size), problems);
        return read;
    }();
    return layout;
}

// List 0 is the front panel, 1 the calibration panel. A missing id fails the test and yields a
// default element, so the comparisons go on and report the mismatch instead of crashing.
const LayoutElement& element (int list, const char* id)
{
    const auto* found = findLayoutElement (embeddedLayout(), list, id);
    EXPECT_NE (found, nullptr) << id;
    static const LayoutElement none;
    return found != nullptr ? *found : none;
}

struct ExpectedLayer
{
    const char* file;
    float x, y;
    int role;
    float size;
    int frame;
};

struct ElementCase
{
    int list;
    const char* id;
    std::vector<ExpectedLayer> layers;
};

TEST (ElementSprites, EmbeddedElementsGiveTheirLayersAndLayoutFrames)
{
    // Single-layer elements sit 40 to the right of their layout x at the same y. Knob frames are
    // value·127 rounded (0.45 gives 57.15, so 57); knobs with a selection show the sel
    // (low_boost_f, sel 2, gives 2); the ref trimmer, sel 4 among eight marks, gives 4/7·127 =
    // 72.6, so 73. Texts, lines, frames, meters, buttons, logos and zones give no layers.
    const ElementCase cases[] = {
        { 0, "gain_in", { { "bouton-gain.png", 116.0f, 107.0f, 0, 66.0f, 64 } } },
        { 0, "low_boost", { { "bouton-niveau.png", 270.0f, 118.0f, 0, 100.0f * 76.0f / 70.0f, 57 } } },
        { 0, "mid_width", { { "bouton-largeur.png", 753.0f, 233.0f, 0, 66.0f, 51 } } },
        { 0, "low_boost_f", { { "bouton-frequence.png", 270.0f, 238.0f, 0, 86.4f, 2 } } },
        { 1, "ref", { { "ajustable.png", 260.0f, 222.0f, 0, 40.0f * 28.0f / 26.0f, 73 } } },
        { 0, "link", { { "lampe-petite.png", 76.5f, 274.0f, 0, 20.0f, 1 }, { "levier-petit.png", 104.0f, 274.0f, 1, 33.0f, 0 } } },
        { 1, "xfmr", { { "lampe-petite.png", 245.0f, 76.0f, 0, 20.0f, 1 }, { "levier-petit.png", 273.0f, 76.0f, 1, 30.0f, 0 } } },
        { 1, "iron_on", { { "lampe-petite.png", 1079.0f, 76.0f, 0, 20.0f, 0 }, { "levier-petit.png", 1107.0f, 76.0f, 1, 30.0f, 1 } } },
        { 1, "q1", { { "j113.png", 356.0f, 70.0f, 0, 40.0f, 0 }, { "j113.png", 389.0f, 70.0f, 1, 40.0f, 3 }, { "j113.png", 422.0f, 70.0f, 2, 40.0f, 4 } } },
        { 0, "eq_in", { { "levier-eq.png", 1058.0f, 240.0f, 0, 76.0f, 0 } } },
        { 0, "lamp", { { "lampe.png", 1058.0f, 160.0f, 0, 40.0f, 1 } } },
        { 0, "gain_title", {} },
        { 0, "sep1", {} },
        { 1, "strip", {} },
        { 1, "f_tp", {} },
        { 1, "tp", {} },
        { 1, "calibrate", {} },
        { 0, "logo", {} },
        { 0, "hood_gain", {} },
    };

    for (const auto& c : cases)
    {
        const auto& e = element (c.list, c.id);
        const auto layers = spriteLayers (e);
        ASSERT_EQ (layers.size(), c.layers.size()) << c.id;

        for (size_t i = 0; i < layers.size(); ++i)
        {
            const auto& want = c.layers[i];
            EXPECT_EQ (layers[i].file, want.file) << c.id << " " << i;
            EXPECT_EQ (layers[i].x, want.x) << c.id << " " << i;
            EXPECT_EQ (layers[i].y, want.y) << c.id << " " << i;
            EXPECT_EQ (layers[i].role, want.role) << c.id << " " << i;
            EXPECT_FLOAT_EQ (layers[i].size, want.size) << c.id << " " << i;
            EXPECT_EQ (layoutFrameIndex (e, layers[i]), want.frame) << c.id << " " << i;
        }
    }
}

TEST (ElementSprites, KnobFramesRoundTiesToEvenAndDefaultToTheMiddle)
{
    LayoutElement knob;
    knob.type = "knob";
    knob.style = "bakelite";
    // A default layer: the knob's frame depends only on the element here.
    const SpriteLayer layer;

    const struct
    {
        bool hasValue;
        float value;
        int frame;
    } cases[] = {
        { false, 0.5f, 64 },
        { true, 0.5f, 64 },
        { true, 0.45f, 57 },
        { true, 0.0f, 0 },
        { true, 1.0f, 127 },
        { true, 0.5f / 127.0f, 0 },
        { true, 1.5f / 127.0f, 2 },
    };

    // 0.5·127 = 63.5 rounds to the even 64, 0.5/127 gives 0.5 and so 0, 1.5/127 gives 1.5 and so
    // 2; with no value the knob stands in the middle, 64.
    for (const auto& c : cases)
    {
        knob.hasValue = c.hasValue;
        knob.value = c.value;
        EXPECT_EQ (layoutFrameIndex (knob, layer), c.frame) << c.value;
    }

    // A trimmer with a selection takes its step among the marks (at least two).
    knob.style = "trimmer";
    knob.hasSel = true;
    knob.sel = 1;
    // With no marks the step count is taken as two, so sel 1 is the last frame, 127.
    EXPECT_EQ (layoutFrameIndex (knob, layer), 127);
    knob.marks = juce::StringArray::fromTokens ("a,b,c", ",", {});
    EXPECT_EQ (layoutFrameIndex (knob, layer), 64); // 1 / 2 × 127 = 63.5
}

TEST (ElementSprites, OddSizesFallBackToTheStripsOwnSize)
{
    LayoutElement knob;
    knob.type = "knob";
    // A default knob, size 0, gets the gain strip at its own 60 px; a NaN size does too, while an
    // explicit 60 picks the level strip.
    EXPECT_EQ (spriteLayers (knob)[0].file, "bouton-gain.png");
    EXPECT_EQ (spriteLayers (knob)[0].size, 60.0f);

    knob.size = std::nanf ("");
    EXPECT_EQ (spriteLayers (knob)[0].file, "bouton-gain.png");

    knob.size = 60.0f;
    EXPECT_EQ (spriteLayers (knob)[0].file, "bouton-niveau.png");

    LayoutElement lever;
    lever.type = "lever";
    lever.size = -3.0f;
    // A negative size falls back to the lever strip's own 70.
    EXPECT_EQ (spriteLayers (lever)[0].size, 70.0f);

    LayoutElement toggle;
    toggle.type = "toggle";
    toggle.lamp = true;
    const auto layers = spriteLayers (toggle);
    ASSERT_EQ (layers.size(), 2u);
    // A default toggle with a lamp has two layers: the lamp 25 left of 40 and the lever at its own
    // 30.
    EXPECT_EQ (layers[0].x, 40.0f - 25.0f);
    EXPECT_EQ (layers[1].size, 30.0f);

    LayoutElement trio;
    trio.type = "trio";
    // With no selection set, the trio's second layer shows frame 3.
    EXPECT_EQ (layoutFrameIndex (trio, spriteLayers (trio)[1]), 3); // grade B selected by default
}

TEST (ElementSprites, ZonesOfBothPanels)
{
    using R = juce::Rectangle<float>;
    // Zones are the zone elements moved 40 right: hood_gain at −40 starts at 0, hood_ear at 1112
    // at 1152. List 7 reads like list 1, and a layout without zones gives none.
    EXPECT_EQ (zoneRects (embeddedLayout(), 0), (std::vector<R> { R (0, 0, 184, 294), R (970, 0, 222, 294) }));
    EXPECT_EQ (zoneRects (embeddedLayout(), 1), (std::vector<R> { R (0, 0, 184, 294), R (1152, 0, 40, 294) }));
    EXPECT_EQ (zoneRects (embeddedLayout(), 7), zoneRects (embeddedLayout(), 1));
    EXPECT_TRUE (zoneRects (PanelLayout(), 0).empty());
}

} // namespace
