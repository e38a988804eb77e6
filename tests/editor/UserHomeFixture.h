#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Points HOME at a fresh, empty folder for the duration of one test, so that the
// per-user application-data folder (built by JUCE from HOME) is a private one.
class UserHomeFixture : public ::testing::Test
{
protected:
    // HOME is set before the derived fixture's members are built: a plug-in instance
    // or an editor among them may read the user folder when it is built.
    UserHomeFixture()
    {
        if (const char* previous = std::getenv ("HOME"))
        {
            hadHome = true;
            previousHome = previous;
        }

        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("tarv-home", {}, false);
        homeCreated = home.createDirectory().wasOk();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void SetUp() override
    {
        ASSERT_TRUE (homeCreated);
    }

    void TearDown() override
    {
        if (hadHome)
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");

        home.deleteRecursively();
    }

    juce::File studioFolder() const { return home.getChildFile (".config").getChildFile ("Studio Corvane"); }
    juce::File settingsFile() const { return studioFolder().getChildFile ("TARV.settings"); }
    juce::File overrideFolder() const { return studioFolder().getChildFile ("TARV-interface"); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;

private:
    bool hadHome = false;
    bool homeCreated = false;
    juce::String previousHome;
};
