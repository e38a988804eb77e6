#include "PngMaker.h"
#include "../UserHomeFixture.h"

#include "editor/layout/ElementSprites.h"
#include "editor/assets/EmbeddedFiles.h"
#include "editor/assets/ImageBank.h"
#include "editor/assets/ImageResampler.h"
#include "editor/layout/SpriteTable.h"

#include <set>

namespace
{
using namespace tarvui;

juce::Image row (std::initializer_list<juce::uint32> argb)
{
    juce::Image image (juce::Image::ARGB, (int) argb.size(), 1, true);
    int x = 0;
    for (const auto v : argb)
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x++, 0))->setARGB (juce::uint8 (v >> 24), juce::uint8 (v >> 16), juce::uint8 (v >> 8), juce::uint8 (v));
    }
    return image;
}

// Premultiplied stored components as 0xAARRGGBB.
juce::uint32 stored (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getInARGBMaskOrder();
}

std::vector<juce::uint32> storedRow (const juce::Image& image)
{
    std::vector<juce::uint32> out;
    for (int x = 0; x < image.getWidth(); ++x)
        out.push_back (stored (image, x, 0));
    return out;
}

class Resampling : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (Resampling, SameSizeGivesAnUnsharedCopy)
{
    auto source = row ({ 0xff102030, 0x80402000 });
    const auto copy = resampleImage (source, 2, 1);
    EXPECT_EQ (storedRow (copy), storedRow (source));
    source.clear (source.getBounds());
    EXPECT_EQ (stored (copy, 0, 0), 0xff102030u);
}

TEST_F (Resampling, AreaAveragingOnSmallRows)
{
    const struct
    {
        std::vector<juce::uint32> source;
        int width;
        std::vector<juce::uint32> expected;
    } cases[] = {
        // halves: 12.5 and 22.5 go to the even neighbour, 13.5 too
        { { 0xff0c0000, 0xff0d0000, 0xff160000, 0xff170000 }, 2, { 0xff0c0000, 0xff160000 } },
        { { 0xff0d0000, 0xff0e0000 }, 1, { 0xff0e0000 } },
        // thirds into halves: weights 2/3 and 1/3
        { { 0xff000000, 0xff5a0000, 0xffb40000 }, 2, { 0xff1e0000, 0xff960000 } },
        // premultiplied: a lit opaque pixel beside a transparent one averages to half alpha, half colour
        { { 0xffff0000, 0x00000000 }, 1, { 0x80800000 } },
        { { 0xff204060, 0xff204060, 0xff204060 }, 1, { 0xff204060 } },
    };

    for (const auto& c : cases)
    {
        juce::Image source (juce::Image::ARGB, (int) c.source.size(), 1, true);
        {
            juce::Image::BitmapData data (source, juce::Image::BitmapData::writeOnly);
            for (size_t x = 0; x < c.source.size(); ++x)
            {
                const auto v = c.source[x];
                reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer ((int) x, 0))->setARGB (juce::uint8 (v >> 24), juce::uint8 (v >> 16), juce::uint8 (v >> 8), juce::uint8 (v));
            }
        }
        EXPECT_EQ (storedRow (resampleImage (source, c.width, 1)), c.expected);
    }
}

TEST_F (Resampling, AreaAveragingAcrossRowStrips)
{
    // 100 rows into 50: every destination row is the mean of two rows, across the
    // 32-row strips the work is split into.
    juce::Image source (juce::Image::ARGB, 1, 100, true);
    for (int y = 0; y < 100; ++y)
        source.setPixelAt (0, y, juce::Colour ((juce::uint8) (2 * y), 0, 0, (juce::uint8) 255));

    const auto result = resampleImage (source, 1, 50);
    ASSERT_EQ (result.getHeight(), 50);
    for (int y = 0; y < 50; ++y)
        EXPECT_EQ (stored (result, 0, y), 0xff000000u | juce::uint32 (4 * y + 1) << 16) << y; // (4y + 4y + 2) / 2
}

TEST_F (Resampling, BilinearWhenEitherSideGrows)
{
    const auto source = row ({ 0xff000000, 0xffc80000 });
    EXPECT_EQ (storedRow (resampleImage (source, 4, 1)),
               (std::vector<juce::uint32> { 0xff000000, 0xff320000, 0xff960000, 0xffc80000 }));

    // Taller but narrower still interpolates: the single column samples the middle.
    const auto mixed = resampleImage (source, 1, 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ (stored (mixed, 0, y), 0xff640000u);

    // One source pixel stretched stays that pixel.
    const auto single = resampleImage (row ({ 0x80402010 }), 3, 2);
    EXPECT_EQ (stored (single, 2, 1), 0x80402010u);

    EXPECT_TRUE (resampleImage (juce::Image(), 4, 4).isNull());
    EXPECT_TRUE (resampleImage (source, 0, 4).isNull());
}

TEST_F (Resampling, RowsAreThoseOfTheWholeResult)
{
    // A strip whose height is no multiple of its width, so that the rows of a frame
    // straddle source rows; reduced, kept, and enlarged in one or both axes.
    juce::Image strip (juce::Image::ARGB, 9, 61, true);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 9; ++x)
            strip.setPixelAt (x, y, juce::Colour ((juce::uint8) (y * 4), (juce::uint8) (x * 28), (juce::uint8) ((x * y) % 256), (juce::uint8) (55 + (x * 37 + y * 11) % 200)));
    const struct
    {
        int width, height, first, count;
    } cases[] = { { 4, 28, 7, 4 }, { 4, 28, 24, 4 }, { 9, 61, 10, 9 }, { 13, 130, 0, 13 }, { 13, 130, 117, 13 }, { 5, 90, 45, 5 }, { 3, 29, 28, 1 } };

    for (const auto& c : cases)
    {
        const auto whole = resampleImage (strip, c.width, c.height);
        const auto rows = resampleImageRows (strip, c.width, c.height, c.first, c.count);
        ASSERT_EQ (rows.getBounds(), juce::Rectangle<int> (c.width, c.count));

        for (int y = 0; y < c.count; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ (stored (rows, x, y), stored (whole, x, c.first + y)) << c.width << "x" << c.height << " row " << c.first + y;
    }

    EXPECT_TRUE (resampleImageRows (strip, 4, 28, 26, 4).isNull()); // beyond the last row
    EXPECT_TRUE (resampleImageRows (strip, 4, 28, -1, 2).isNull());
}

class ScaledImages : public UserHomeFixture
{
protected:
    void place (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (overrideFolder().createDirectory().wasOk());
        ASSERT_TRUE (overrideFolder().getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    void SetUp() override
    {
        UserHomeFixture::SetUp();
        // Four flat frames of 8 pixels: frame f is red (f + 1) × 40.
        place ("lampe.png", pngMaker::makeRgba (8, 32, [] (int, int y) { return 0xff000000u | (std::uint32_t ((y / 8 + 1) * 40) << 16); }));
        // Small layers: the surfaces grey, the front engraving with one white corner pixel.
        place ("matiere-facade.png", pngMaker::makeRgba (12, 3, [] (int, int) { return 0xff404040u; }));
        place ("gravures-facade.png", pngMaker::makeRgba (12, 3, [] (int x, int y) { return x == 0 && y == 0 ? 0xffffffffu : 0u; }));
        place ("matiere-calibration.png", pngMaker::makeRgba (12, 3, [] (int, int) { return 0xff202020u; }));
        place ("gravures-calibration.png", juce::MemoryBlock ("not a picture", 13));
        bank = std::make_unique<ImageBank> (overrideFolder());
    }

    void TearDown() override
    {
        bank.reset();
        UserHomeFixture::TearDown();
    }

    std::unique_ptr<ImageBank> bank;
};

TEST_F (ScaledImages, FramesAreClampedToTheStrip)
{
    const struct
    {
        int frame, side;
        juce::uint32 red;
        int expectedSide;
    } cases[] = {
        { 9, 8, 160, 8 },
        { 3, 8, 160, 8 },
        { -1, 8, 40, 8 },
        { 1, 8, 80, 8 },
        { 2, 0, 120, 1 },
        { 2, -5, 120, 1 },
    };

    for (const auto& c : cases)
    {
        const auto frame = bank->getFrame ("lampe.png", c.frame, c.side);
        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (frame.getWidth(), c.expectedSide);
        EXPECT_EQ (frame.getHeight(), c.expectedSide);
        EXPECT_EQ (stored (frame, 0, 0), 0xff000000u | (c.red << 16)) << c.frame << " " << c.side;
    }

    EXPECT_TRUE (bank->getFrame ("logo.png", 0, 8).isNull());
    EXPECT_TRUE (bank->getFrame ("gravures-facade.png", 0, 8).isNull());
    EXPECT_EQ (bank->getFrame ("lampe.png", 0, 1 << 20).getWidth(), 80); // twice the default size at most
}

TEST_F (ScaledImages, FramesAreCachedPerSideAndScale)
{
    bank->getFrame ("lampe.png", 0, 4);
    bank->getFrame ("lampe.png", 3, 4);
    bank->getFrame ("lampe.png", 0, 6);
    bank->setDisplayScale (2.0f);
    bank->getFrame ("lampe.png", 0, 6);

    juce::StringArray keys;
    for (const auto& entry : bank->frameCache)
        keys.add (entry.first);
    EXPECT_EQ (keys.joinIntoString (" "),
               "lampe.png#0@4@1.0000 lampe.png#0@6@1.0000 lampe.png#0@6@2.0000 lampe.png#3@4@1.0000");

    // The strip was decoded once for all of them.
    ASSERT_EQ (bank->decodedStrips.size(), 1u);
    EXPECT_EQ (bank->decodedStrips.begin()->first, "lampe.png");
}

TEST_F (ScaledImages, AStripTooLargeToKeepWholeIsDecodedOnceAndKeptAtTheSideItsFramesNeed)
{
    // The lamp's 1 KiB decoded strip is above half of this cap: it is decoded once and
    // kept at the largest side that fits (6), from which every frame of every side is made.
    bank->decodedCapBytes = 1500;

    for (const int side : { 4, 5, 3, 6, 40 })
        for (int frame = 0; frame < 4; ++frame)
        {
            const auto image = bank->getFrame ("lampe.png", frame, side);
            ASSERT_EQ (image.getWidth(), side);
            EXPECT_EQ (stored (image, side / 2, side / 2), 0xff000000u | (std::uint32_t ((frame + 1) * 40) << 16)) << side;
        }

    EXPECT_EQ (bank->stripDecodes, 1);
    ASSERT_EQ (bank->decodedStrips.size(), 1u);
    EXPECT_EQ (bank->decodedStrips.begin()->second.getBounds(), juce::Rectangle<int> (6, 24));

    // Kept no larger than the layout shows it: the lamp is drawn at 40, so 4 pixels at scale 0.1.
    bank->reload();
    bank->setDisplayScale (0.1f);
    EXPECT_EQ (stored (bank->getFrame ("lampe.png", 2, 4), 2, 2), 0xff780000u);
    EXPECT_EQ (bank->decodedStrips.begin()->second.getBounds(), juce::Rectangle<int> (4, 16));
    EXPECT_EQ (bank->stripDecodes, 2);
}

TEST_F (ScaledImages, AFrameIsItsRowsOfTheWholeStripResampled)
{
    // The embedded strips, reduced (knobs) and, at scale 2, enlarged (the lamp's 120
    // supplied pixels to 150): a frame made alone is that frame of the whole strip.
    place ("lampe.png", juce::MemoryBlock());
    ASSERT_TRUE (bank->reloadIfFolderChanged());
    const struct
    {
        const char* file;
        float scale;
        int frame, side;
    } cases[] = { { "bouton-niveau.png", 1.25f, 64, 136 }, { "bouton-niveau.png", 1.25f, 127, 107 }, { "ajustable.png", 1.0f, 3, 41 }, { "bouton-frequence.png", 1.5f, 5, 150 }, { "lampe.png", 2.0f, 2, 150 } };

    for (const auto& c : cases)
    {
        bank->setDisplayScale (c.scale);
        const auto frames = findSpriteSpec (c.file)->frames;
        const auto whole = resampleImage (decodePng (*bank, c.file), c.side, c.side * frames);
        const auto frame = bank->getFrame (c.file, c.frame, c.side);
        ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (c.side, c.side)) << c.file;

        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
                ASSERT_EQ (stored (frame, x, y), stored (whole, x, c.frame * c.side + y)) << c.file << " " << x << "," << y;
    }
}

TEST_F (ScaledImages, PanelSizesFollowTheScale)
{
    const struct
    {
        int panel;
        float scale;
        int width, height;
    } cases[] = {
        { 0, 1.0f, 1192, 294 },
        { 0, 1.25f, 1490, 368 },
        { 1, 1.5f, 1788, 441 },
        { 0, 0.0f, 1, 1 },
        { 1, std::nanf (""), 1, 1 },
    };

    for (const auto& c : cases)
    {
        const auto image = bank->getPanelImage (c.panel, c.scale);
        ASSERT_TRUE (image.isValid()) << c.scale;
        EXPECT_EQ (image.getWidth(), c.width) << c.scale;
        EXPECT_EQ (image.getHeight(), c.height) << c.scale;
    }

    EXPECT_TRUE (bank->getPanelImage (0, 1.0e6f).isNull()); // too large to make
}

TEST_F (ScaledImages, EngravingsAreDrawnOverTheSurface)
{
    // The 12 × 3 layers are enlarged to the panel: the corner keeps the engraving's
    // white pixel, the middle the grey surface.
    const auto front = bank->getPanelImage (0, 1.0f);
    EXPECT_EQ (stored (front, 0, 0), 0xffffffffu);
    EXPECT_EQ (stored (front, 600, 150), 0xff404040u);

    // An engraving that does not decode leaves the surface alone.
    const auto calib = bank->getPanelImage (1, 1.0f);
    EXPECT_EQ (stored (calib, 0, 0), 0xff202020u);

    // A surface that is nowhere gives nothing, and nothing is cached.
    bank->reload();
    bank->rawFiles["matiere-facade.png"].reset();
    EXPECT_TRUE (bank->getPanelImage (0, 1.0f).isNull());
    EXPECT_TRUE (bank->panelCache.empty());
}

TEST_F (ScaledImages, AtMostTwoScalesAreKept)
{
    // Frames made before any scale was set belong to the current one.
    bank->getFrame ("lampe.png", 0, 8);
    EXPECT_EQ (bank->scaleKeys, juce::StringArray ("1.0000"));
    bank->setDisplayScale (1.0f);
    bank->getPanelImage (0, 1.0f);
    bank->setDisplayScale (1.25f);
    bank->getFrame ("lampe.png", 0, 10);
    EXPECT_EQ (bank->scaleKeys, juce::StringArray ("1.2500", "1.0000"));

    bank->setDisplayScale (1.5f);
    EXPECT_EQ (bank->scaleKeys, juce::StringArray ("1.5000", "1.2500"));
    for (const auto& entry : bank->frameCache)
        EXPECT_FALSE (entry.first.endsWith ("@1.0000")) << entry.first;
    EXPECT_TRUE (bank->panelCache.empty());
    EXPECT_EQ (bank->frameCache.size(), 1u);

    bank->setDisplayScale (1.25f);
    EXPECT_EQ (bank->scaleKeys, juce::StringArray ("1.2500", "1.5000"));
    EXPECT_EQ (bank->frameCache.size(), 1u);

    bank->setDisplayScale (1.25f);
    EXPECT_EQ (bank->scaleKeys, juce::StringArray ("1.2500", "1.5000"));
}

// The embedded layout with one more large knob on the front panel for each size.
juce::String layoutWithKnobs (std::initializer_list<int> sizes)
{
    int numBytes = 0;
    const char* data = findEmbeddedFile ("disposition-pro-figee.json", numBytes);
    auto root = juce::JSON::parse (juce::String::fromUTF8 (data, numBytes));
    int n = 0;

    for (const int size : sizes)
    {
        auto* knob = new juce::DynamicObject();
        knob->setProperty ("id", "extra" + juce::String (n++));
        knob->setProperty ("type", "knob");
        knob->setProperty ("x", 100 + 30 * n);
        knob->setProperty ("y", 150);
        knob->setProperty ("size", size);
        root["front"].getArray()->add (juce::var (knob));
    }

    return juce::JSON::toString (root);
}

TEST_F (ScaledImages, AHostileLayoutCannotGrowTheCachesBeyondTheirCap)
{
    // Many large knobs of distinct sizes, up to the largest element a layout may hold.
    const auto sizes = { 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 600, 1192 };
    place ("disposition-pro-figee.json", juce::MemoryBlock (layoutWithKnobs (sizes).toRawUTF8(), layoutWithKnobs (sizes).getNumBytesAsUTF8()));
    place ("bouton-niveau.png", pngMaker::makeRgba (10, 1280, [] (int, int y) { return 0xff000000u | (std::uint32_t (y / 10) << 8); }));
    bank->reload();
    ASSERT_EQ (bank->layout.front.size(), 24u + sizes.size());

    const auto& niveau = *findSpriteSpec ("bouton-niveau.png");
    EXPECT_EQ (maxFrameSide (niveau, 1.0f), 1703); // 100 × 1192 / 70
    EXPECT_EQ (maxFrameSide (niveau, 1.25f), 2129);
    std::set<int> sides;

    for (const auto& element : bank->layout.front)
        for (const auto& layer : spriteLayers (element))
        {
            // Every frame is made at the side it is shown.
            const int side = (int) std::lround (layer.size);
            const auto frame = bank->getFrame (layer.file, 100, side);
            ASSERT_TRUE (frame.isValid()) << layer.file;
            EXPECT_EQ (frame.getWidth(), side);
            sides.insert (side);

            std::size_t scaled = 0, decoded = 0;
            for (const auto* cache : { &bank->frameCache, &bank->panelCache, &bank->decodedStrips })
                for (const auto& entry : *cache)
                    (cache == &bank->decodedStrips ? decoded : scaled) += (std::size_t) entry.second.getWidth() * (std::size_t) entry.second.getHeight() * 4;
            ASSERT_LE (scaled, cacheCapBytes (1.0f));
            ASSERT_LE (decoded, bank->decodedCapBytes);
        }

    // Larger than any element may be shown, a frame is clamped.
    EXPECT_EQ (bank->getFrame ("bouton-niveau.png", 100, 5000).getWidth(), 1703);
    EXPECT_EQ (bank->getFrame ("bouton-niveau.png", 100, 600 * 100 / 70).getPixelAt (5, 5).getARGB(), 0xff006400u);
    EXPECT_EQ (bank->frameCache.size(), sides.size()); // the largest knob is shown at that side already
}

} // namespace
