/*
 * Checks the table of embedded interface files against allEntries, a hand-kept list of every file
 * with its resource name, kind and, for pictures, the pixel size. The tests check the table's
 * count, order and derived names, the leading bytes that mark each file's format, and both
 * lookups. Lookup by resource name is probed with resourceHash, which repeats the lookup hash so
 * that names with the same hash can be built. Lookup by file name goes through findEmbeddedFile.
 * The last two tests check two of the pictures themselves.
 */
#include "editor/assets/EmbeddedFiles.h"

#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace tarvui;

namespace
{

// Decides which format check in EachFileHasItsFormat applies to a file. strip and layer share the
// PNG checks, and only layer allows the RGB colour type.
enum class Kind
{
    font,
    layout,
    strip,
    layer
};

struct IndexEntry
{
    const char* resourceName;
    const char* fileName;
    Kind kind;
    // The pixel size expected in the PNG header. It is 0 for fonts and layouts, which are never
    // checked against it.
    int width, height; // pictures only
};

// Every file the interface carries, in index order (byte order of the file names).
const IndexEntry allEntries[] = {
    { "CorvaneMonoRegular_ttf", "CorvaneMono-Regular.ttf", Kind::font, 0, 0 },
    { "JostRegular_ttf", "Jost-Regular.ttf", Kind::font, 0, 0 },
    { "ajustable_png", "ajustable.png", Kind::strip, 120, 15360 },
    { "boutonfrequence_png", "bouton-frequence.png", Kind::strip, 240, 1440 },
    { "boutongain_png", "bouton-gain.png", Kind::strip, 180, 23040 },
    { "boutonlargeur_png", "bouton-largeur.png", Kind::strip, 180, 23040 },
    { "boutonniveau_png", "bouton-niveau.png", Kind::strip, 300, 38400 },
    { "dispositionprofigee_json", "disposition-pro-figee.json", Kind::layout, 0, 0 },
    { "gravurescalibration_png", "gravures-calibration.png", Kind::layer, 3576, 882 },
    { "gravuresfacade_png", "gravures-facade.png", Kind::layer, 3576, 882 },
    { "j113_png", "j113.png", Kind::strip, 120, 720 },
    { "lampepetite_png", "lampe-petite.png", Kind::strip, 60, 120 },
    { "lampe_png", "lampe.png", Kind::strip, 120, 480 },
    { "leviereq_png", "levier-eq.png", Kind::strip, 210, 420 },
    { "levierpetit_png", "levier-petit.png", Kind::strip, 90, 180 },
    { "matierecalibration_png", "matiere-calibration.png", Kind::layer, 3576, 882 },
    { "matierefacade_png", "matiere-facade.png", Kind::layer, 3576, 882 },
};

// The index's own rule: h = 31 h + b over the bytes, each widened as a signed byte.
std::uint32_t resourceHash (const char* name)
{
    std::uint32_t h = 0;
    for (; *name != 0; ++name)
        h = 31u * h + (std::uint32_t) (std::int32_t) (signed char) *name;
    return h;
}

// Drops hyphens and turns dots into underscores, keeping case: "bouton-gain.png" becomes
// "boutongain_png" and "Jost-Regular.ttf" becomes "JostRegular_ttf".
std::string resourceNameOf (const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
        if (c != '-')
            name += c == '.' ? '_' : c;
    return name;
}

// PNG headers and TrueType version fields store integers most significant byte first.
std::uint32_t bigEndian32 (const unsigned char* p)
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3];
}

const unsigned char pngSignature[] = { 137, 80, 78, 71, 13, 10, 26, 10 };

} // namespace

TEST (EmbeddedFiles, IndexListsTheFilesInNameOrderWithDerivedResourceNames)
{
    // Matching counts mean the loop below covers each resource exactly once.
    ASSERT_EQ ((size_t) BinaryData::namedResourceListSize, std::size (allEntries));

    for (size_t i = 0; i < std::size (allEntries); ++i)
    {
        const std::string fileName = BinaryData::originalFilenames[i];

        EXPECT_STREQ (BinaryData::namedResourceList[i], allEntries[i].resourceName);
        EXPECT_EQ (fileName, allEntries[i].fileName);
        EXPECT_EQ (resourceNameOf (fileName), BinaryData::namedResourceList[i]);

        if (i > 0)
        {
            // strcmp compares bytes, and uppercase letters sort before lowercase. That is why
            // "CorvaneMono…" and "Jost…" come before "ajustable.png". The strict comparison also
            // rules out duplicate names.
            EXPECT_LT (std::strcmp (BinaryData::originalFilenames[i - 1], fileName.c_str()), 0);
        }
    }
}

TEST (EmbeddedFiles, EachFileHasItsFormat)
{
    for (const auto& entry : allEntries)
    {
        int size = -1;
        const auto* bytes = (const unsigned char*) BinaryData::getNamedResource (entry.resourceName, size);

        SCOPED_TRACE (entry.fileName);
        ASSERT_NE (bytes, nullptr);
        // Every offset read below (up to byte 28) must lie inside the data.
        ASSERT_GT (size, 33);

        switch (entry.kind)
        {
            case Kind::font:
                EXPECT_EQ (bigEndian32 (bytes), 0x00010000u); // TrueType outlines
                break;

            case Kind::layout:
                EXPECT_EQ (bytes[0], '{');
                break;

            case Kind::strip:
            case Kind::layer:
                ASSERT_EQ (std::memcmp (bytes, pngSignature, 8), 0);
                // After the 8-byte signature, the first chunk's 4-byte length and 4-byte type, the
                // IHDR data starts at offset 16 with the width, then the height at 20.
                EXPECT_EQ (bigEndian32 (bytes + 16), (std::uint32_t) entry.width);
                EXPECT_EQ (bigEndian32 (bytes + 20), (std::uint32_t) entry.height);
                EXPECT_EQ (bytes[24], 8); // bits per channel
                // PNG colour type 6 is RGB with alpha and 2 is RGB without alpha. Strips must have
                // alpha, while layers may have either.
                EXPECT_TRUE (bytes[25] == 6 || (entry.kind == Kind::layer && bytes[25] == 2)) << int (bytes[25]);
                EXPECT_EQ (bytes[28], 0); // not interlaced
                break;
        }
    }
}

TEST (EmbeddedFiles, LookupByResourceNameGoesByHashAlone)
{
    // Every name is found, with its own size, and no two names share a hash.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_GT (size, 0);

        // No two real names share a hash, so a lookup that checks only the hash can never return
        // the wrong real file.
        for (int j = 0; j < i; ++j)
            EXPECT_NE (resourceHash (name), resourceHash (BinaryData::namedResourceList[j])) << name;
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("JostRegular_ttf", size), BinaryData::JostRegular_ttf);
    EXPECT_EQ (size, BinaryData::JostRegular_ttfSize);

    // "Jo" and "KP" add the same to the hash (31 × 74 + 111 = 31 × 75 + 80), and so does
    // "N" followed by the byte 0xF3 when that byte counts as -13: a name with the same
    // hash finds the file, which shows both the rule and the signed widening.
    for (const char* twin : { "KPstRegular_ttf", "N\xf3stRegular_ttf" })
    {
        ASSERT_EQ (resourceHash (twin), resourceHash ("JostRegular_ttf"));
        size = -1;
        // A name that is not the resource name, but has the same hash, still returns the Jost
        // file. So the lookup compares hashes only, never the names.
        EXPECT_EQ (BinaryData::getNamedResource (twin, size), BinaryData::JostRegular_ttf) << twin;
        EXPECT_EQ (size, BinaryData::JostRegular_ttfSize);
    }

    // Names that are not resource names.
    for (const char* other : { "lampe.png", "Jost-Regular.ttf", "jostregular_ttf", "" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (other, size), nullptr) << other;
        // A miss sets the size to 0 even though it was −1 before the call.
        EXPECT_EQ (size, 0) << other;
    }

    size = -1;
    // A null name is treated as a miss, with the size set to 0.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedFiles, FileNameOfAResourceNeedsTheExactResourceName)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("dispositionprofigee_json"), "disposition-pro-figee.json");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("CorvaneMonoRegular_ttf"), "CorvaneMono-Regular.ttf");
    // The file-name lookup matches exactly and is case-sensitive, and a file name is not accepted
    // in place of the resource name.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("DISPOSITIONPROFIGEE_JSON"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("disposition-pro-figee.json"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("KPstRegular_ttf"), nullptr); // no hashing here
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (EmbeddedFiles, LookupByFileName)
{
    int size = -1;
    EXPECT_EQ (findEmbeddedFile ("Jost-Regular.ttf", size), BinaryData::JostRegular_ttf);
    EXPECT_EQ (size, BinaryData::JostRegular_ttfSize);

    EXPECT_EQ (findEmbeddedFile ("disposition-pro-figee.json", size), BinaryData::dispositionprofigee_json);
    EXPECT_EQ (size, BinaryData::dispositionprofigee_jsonSize);

    // Wrong case, a resource name, a trailing space, an empty string, a file that is not embedded,
    // and a path all miss. Only the exact file name matches.
    for (const char* missing : { "jost-regular.ttf", "JostRegular_ttf", "Jost-Regular.ttf ", "", "OFL.txt",
                                 "../resources/Jost-Regular.ttf" })
    {
        size = -1;
        EXPECT_EQ (findEmbeddedFile (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0) << missing;
    }

    size = -1;
    EXPECT_EQ (findEmbeddedFile (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // Every file is found by its file name.
    for (const auto& entry : allEntries)
    {
        int byResource = 0, byFile = 0;
        const char* expected = BinaryData::getNamedResource (entry.resourceName, byResource);
        EXPECT_EQ (findEmbeddedFile (entry.fileName, byFile), expected) << entry.fileName;
        // Both lookups return the same pointer and the same size for every file.
        EXPECT_EQ (byFile, byResource);
    }
}

TEST (EmbeddedFiles, WidthKnobIsTheGainKnobsTwin)
{
    int gainSize = 0, widthSize = 0;
    const char* gain = findEmbeddedFile ("bouton-gain.png", gainSize);
    const char* width = findEmbeddedFile ("bouton-largeur.png", widthSize);

    ASSERT_NE (gain, nullptr);
    ASSERT_NE (width, nullptr);
    // The two knobs are stored as separate copies that are byte for byte the same.
    EXPECT_NE (gain, width);
    ASSERT_EQ (gainSize, widthSize);
    EXPECT_EQ (std::memcmp (gain, width, (size_t) gainSize), 0);
}

TEST (EmbeddedFiles, TheAmberLampIsAmberNotYellow)
{
    int size = 0;
    const char* bytes = findEmbeddedFile ("lampe.png", size);
    ASSERT_NE (bytes, nullptr);
    const auto strip = juce::ImageFileFormat::loadFrom (bytes, (size_t) size);
    // The lamp strip holds four square frames stacked vertically, each as tall as the strip is
    // wide.
    ASSERT_EQ (strip.getHeight(), 4 * strip.getWidth());

    // The hue of the lit, coloured pixels of frame 2 (amber is about 40 degrees,
    // yellow 60); the pale centre and the chrome do not count.
    const int side = strip.getWidth();
    std::vector<float> hues;

    // Rows 2 × side up to 3 × side are frame 2, counting frames from 0.
    for (int y = 2 * side; y < 3 * side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const auto c = strip.getPixelAt (x, y);
            const auto high = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            const auto low = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });

            if (c.getAlpha() > 128 && high > 128 && high - low > 51)
                hues.push_back (c.getHue() * 360.0f);
        }
    }

    // More than 500 pixels must qualify, so that the median is not taken from a handful of pixels.
    ASSERT_GT (hues.size(), 500u);
    // A partial sort that only puts the middle element in place, which is enough to read the
    // median.
    std::nth_element (hues.begin(), hues.begin() + (long) hues.size() / 2, hues.end());
    const float median = hues[hues.size() / 2];
    EXPECT_GT (median, 30.0f);
    EXPECT_LT (median, 45.0f);
}
