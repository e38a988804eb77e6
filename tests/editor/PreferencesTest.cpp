#include "UserHomeFixture.h"

#include "editor/Preferences.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>
#include <limits>

namespace
{
using namespace tarvui;

class PreferencesTest : public UserHomeFixture
{
protected:
    juce::String storedText (const char* key) const
    {
        const auto xml = juce::parseXML (settingsFile());
        if (xml == nullptr)
            return "<no file>";
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
        return "<no key>";
    }

    void writeRaw (const juce::String& key, const juce::String& text) const
    {
        juce::XmlElement root ("PROPERTIES");
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", text);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (root.writeTo (settingsFile()));
    }
};

TEST_F (PreferencesTest, FileLivesInTheStudioFolderOfTheUserDataFolder)
{
    EXPECT_EQ (getSettingsFile(), settingsFile());
    EXPECT_FALSE (getSettingsFile().exists()); // asking for the path creates nothing
}

TEST_F (PreferencesTest, MissingFileGivesEveryDefaultAndCreatesNothing)
{
    EXPECT_TRUE (loadBoolSetting (analyzerMidPreference));
    EXPECT_FALSE (loadBoolSetting (analyzerSidePreference));
    EXPECT_FALSE (loadBoolSetting (analyzerOverPreference));
    EXPECT_TRUE (loadBoolSetting (analyzerTiltPreference));
    EXPECT_EQ (loadZoomSetting(), 0);
    EXPECT_FALSE (studioFolder().exists());
}

TEST_F (PreferencesTest, BooleansAreStoredAsOneAndZeroAndReadBack)
{
    saveBoolSetting ("analyzerMid", false);
    saveBoolSetting ("analyzerSide", true);

    EXPECT_EQ (storedText ("analyzerMid"), "0");
    EXPECT_EQ (storedText ("analyzerSide"), "1");
    EXPECT_FALSE (loadBoolSetting (analyzerMidPreference));
    EXPECT_TRUE (loadBoolSetting (analyzerSidePreference));
    EXPECT_TRUE (loadBoolSetting (analyzerTiltPreference)); // untouched keys keep their defaults
}

TEST_F (PreferencesTest, HandEditedBooleansReadAsIntegers)
{
    const struct { const char* text; bool expected; } cases[] = {
        { "true", false }, { "2", true }, { "-1", true }, { "0", false }, { "", false }, { "7abc", true },
    };

    for (const auto& c : cases)
    {
        writeRaw ("analyzerSide", c.text);
        EXPECT_EQ (loadBoolSetting ("analyzerSide", ! c.expected), c.expected) << c.text;
    }
}

TEST_F (PreferencesTest, ZoomIsSnappedWhenSaved)
{
    const struct { int given; const char* stored; } cases[] = {
        { 140, "150" }, { 112, "100" }, { 113, "125" }, { 137, "125" }, { 138, "150" }, { 0, "100" }, { 400, "150" },
    };

    for (const auto& c : cases)
    {
        saveZoomSetting (c.given);
        EXPECT_EQ (storedText ("zoom"), c.stored) << c.given;
    }
}

TEST_F (PreferencesTest, StoredZoomIsReadUnsnappedAndSnapsToTheNearestSize)
{
    writeRaw ("zoom", "130");
    EXPECT_EQ (loadZoomSetting(), 130);
    EXPECT_EQ (snapZoom (loadZoomSetting()), 125);
}

TEST_F (PreferencesTest, SnapZoomKeepsTheSmallerOfTwoEquallyNearSizes)
{
    const struct { int zoom, size; } cases[] = {
        { -500, 100 }, { -1, 100 }, { 0, 100 }, { 100, 100 }, { 112, 100 }, { 113, 125 }, { 125, 125 },
        { 137, 125 }, { 138, 150 }, { 150, 150 }, { 9999, 150 },
        { std::numeric_limits<int>::min(), 100 }, { std::numeric_limits<int>::max(), 150 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (snapZoom (c.zoom), c.size) << c.zoom;
}

TEST_F (PreferencesTest, KeyNamesAreCaseSensitive)
{
    writeRaw ("Zoom", "150");
    EXPECT_EQ (loadZoomSetting(), 0);

    writeRaw ("AnalyzerMid", "0");
    EXPECT_TRUE (loadBoolSetting (analyzerMidPreference));
}

TEST_F (PreferencesTest, SavingAnUnchangedValueDoesNotRewriteTheFile)
{
    saveBoolSetting ("analyzerOver", true);
    saveZoomSetting (125);

    // A marker that a rewrite would lose: the framework writes its own layout.
    const auto marked = settingsFile().loadFileAsString() + "<!-- untouched -->";
    ASSERT_TRUE (settingsFile().replaceWithText (marked));

    saveBoolSetting ("analyzerOver", true);
    saveZoomSetting (130); // snaps to the stored 125
    EXPECT_EQ (settingsFile().loadFileAsString(), marked);

    saveBoolSetting ("analyzerOver", false);
    EXPECT_NE (settingsFile().loadFileAsString(), marked);
    EXPECT_EQ (storedText ("zoom"), "125");
}

TEST_F (PreferencesTest, AnUnreadableFileReadsAsEmptyAndIsReplacedOnWrite)
{
    ASSERT_TRUE (studioFolder().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile().replaceWithText ("not xml at all"));

    EXPECT_TRUE (loadBoolSetting (analyzerMidPreference));
    EXPECT_EQ (loadZoomSetting(), 0);

    saveZoomSetting (150);
    EXPECT_EQ (loadZoomSetting(), 150);
}

TEST_F (PreferencesTest, WithoutAHomeFolderNothingIsReadOrWrittenAtTheRoot)
{
    ::setenv ("HOME", "", 1);

    EXPECT_EQ (getSettingsFile(), juce::File());
    EXPECT_TRUE (loadBoolSetting (analyzerMidPreference));
    saveZoomSetting (150);
    EXPECT_EQ (loadZoomSetting(), 0);
    EXPECT_FALSE (juce::File ("/.config/Studio Corvane").exists());
}

} // namespace
