/*
 * Tests the preferences store: where its settings file lives, the defaults when nothing is stored,
 * how booleans and zoom are written, read and snapped, and that a file which cannot be read,
 * locked or fully written is left as it was while the choice is held in memory and written by the
 * next store that succeeds. The helpers storedText and writeRaw read and write the
 * PROPERTIES/VALUE XML directly, going around the store, so that each test checks the bytes on
 * disk. FileSizeLimit stages a full disk. HostLikeThread stages a host's thread stack and, when
 * asked, another user's file identity. A disabled child test is launched as several processes by
 * StoresOfSeveralProcessesAtOnceAreAllKept; an environment variable and a start file in the home
 * folder coordinate them.
 */
#include "CommaLocale.h"
#include "UserHomeFixture.h"

#include "editor/Preferences.h"

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace tarvui;

constexpr uid_t otherUserId = 65534; // "nobody"

// For as long as it lives, every write of this process into a file past `bytes`
// fails as on a full disk: a short write, then an error (the signal the kernel
// sends for it is ignored meanwhile).
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered, so a write past the limit comes back as a
    // short write and an error rather than ending the process. If setrlimit fails, for example
    // when bytes exceed the hard limit, applied stays false and the caller must check it.
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        // The copy keeps rlim_max, so only the soft limit drops, and the destructor may raise it
        // back.
        auto limited = previous;
        limited.rlim_cur = bytes;
        applied = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    // The limit is restored before the handler, so no write can cross the old limit once the
    // default SIGXFSZ action, which ends the process, is back in place.
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool applied = false;

private:
    // What the constructor found, so that the destructor puts back exactly the state it replaced.
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// The preference stores that PreferencesTest.StoresOfSeveralProcessesAtOnceAreAllKept
// runs in processes of its own.
constexpr const char* childIndexVariable = "TARV_PREFERENCES_CHILD";
// Shared by the child test, which stores these keys, and the parent, which checks for them.
constexpr int keysPerChild = 3;

// Builds a key unique to each child, for example child 3 and key 1 give "child3-1", so the parent
// can tell whose stores were lost.
juce::String childKey (int child, int key)
{
    return "child" + juce::String (child) + "-" + juce::String (key);
}

// The parent creates this file only after every child has been started, and the children poll for
// it, so all of their stores contend at once.
juce::File childStartSignal (const juce::File& home)
{
    return home.getChildFile ("start");
}

class PreferencesTest : public UserHomeFixture
{
protected:
    // Returns the val attribute of the first VALUE whose name matches. The sentinels "<no file>"
    // and "<no key>" make a failing expectation show which of the two went wrong.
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

    // Replaces the whole file with a single VALUE, so any key stored before is gone. The folder is
    // created first because a test may call this before anything has been saved.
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
    // Only the path is computed here; the folder is made later by a store.
    EXPECT_FALSE (getSettingsFile().exists()); // asking for the path creates nothing
}

// The defaults are mid and tilt on, side and over off, and zoom 0. Reading them must not create
// the studio folder.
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
    // Tilt was never saved, so it must still come from its default and not from a neighbouring
    // key.
    EXPECT_TRUE (loadBoolSetting (analyzerTiltPreference)); // untouched keys keep their defaults
}

// The default is passed as the opposite of the expected value, so a fallback to the default would
// fail the check. "true" has no leading digits and reads as 0, which is false. "7abc" reads its
// leading 7, which is true. An empty value reads as 0.
TEST_F (PreferencesTest, HandEditedBooleansReadAsIntegers)
{
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        { "true", false },
        { "2", true },
        { "-1", true },
        { "0", false },
        { "", false },
        { "7abc", true },
    };

    for (const auto& c : cases)
    {
        writeRaw ("analyzerSide", c.text);
        EXPECT_EQ (loadBoolSetting ("analyzerSide", ! c.expected), c.expected) << c.text;
    }
}

// A saved zoom is stored as the nearest of 100, 125 and 150. For example, 112 is 12 from 100 and
// 13 from 125, so it stores 100; 113 is 13 from 100 and 12 from 125, so it stores 125. Values
// outside the range go to the end nearest them.
TEST_F (PreferencesTest, ZoomIsSnappedWhenSaved)
{
    const struct
    {
        int given;
        const char* stored;
    } cases[] = {
        { 140, "150" },
        { 112, "100" },
        { 113, "125" },
        { 137, "125" },
        { 138, "150" },
        { 0, "100" },
        { 400, "150" },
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
    // The raw 130 is returned as stored, and only snapZoom turns it into 125, because 130 is 5
    // from 125 and 20 from 150.
    EXPECT_EQ (snapZoom (loadZoomSetting()), 125);
}

TEST_F (PreferencesTest, NumbersReadAndWriteTheSameUnderADecimalCommaLocale)
{
    // Declared before the locale switch so that its destructor runs on every exit from the test,
    // including the early return of a skip.
    const commaLocale::ClassicOnExit classicOnExit;
    TARVEL_USE_COMMA_LOCALE_OR_SKIP();

    // A host in a German session may have switched the whole process.
    saveZoomSetting (140);
    saveBoolSetting ("analyzerSide", true);
    EXPECT_EQ (storedText ("zoom"), "150");
    EXPECT_EQ (storedText ("analyzerSide"), "1");

    writeRaw ("zoom", "130");
    EXPECT_EQ (loadZoomSetting(), 130);
    // The integer read stops at the dot, giving 1, so a locale's thousands grouping never turns
    // this into 1250.
    writeRaw ("zoom", "1.250"); // not a grouped 1250
    EXPECT_EQ (loadZoomSetting(), 1);
}

// The two int extremes show that measuring the distance to each size does not overflow: the
// minimum gives 100 and the maximum gives 150.
TEST_F (PreferencesTest, SnapZoomKeepsTheSmallerOfTwoEquallyNearSizes)
{
    const struct
    {
        int zoom, size;
    } cases[] = {
        { -500, 100 },
        { -1, 100 },
        { 0, 100 },
        { 100, 100 },
        { 112, 100 },
        { 113, 125 },
        { 125, 125 },
        { 137, 125 },
        { 138, 150 },
        { 150, 150 },
        { 9999, 150 },
        { std::numeric_limits<int>::min(), 100 },
        { std::numeric_limits<int>::max(), 150 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (snapZoom (c.zoom), c.size) << c.zoom;
}

TEST_F (PreferencesTest, KeyNamesAreCaseSensitive)
{
    // "Zoom" does not match "zoom", so the stored 150 is ignored and the default 0 comes back.
    writeRaw ("Zoom", "150");
    EXPECT_EQ (loadZoomSetting(), 0);

    writeRaw ("AnalyzerMid", "0");
    EXPECT_TRUE (loadBoolSetting (analyzerMidPreference));
}

TEST_F (PreferencesTest, AValueHeldAsAnElementIsReadAsItsTextAndKeptOnRewrite)
{
    // The framework's property files store a value that is itself XML as a child element.
    ASSERT_TRUE (studioFolder().createDirectory().wasOk());
    // The "window" value has no val attribute, only nested elements. Zoom beside it must still
    // read as 150.
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"window\"><BOUNDS x=\"1\"><AT y=\"2\"/></BOUNDS></VALUE>"
                                                 "<VALUE name=\"zoom\" val=\"150\"/></PROPERTIES>"));
    EXPECT_EQ (loadZoomSetting(), 150);

    saveBoolSetting ("analyzerSide", true);

    // After a store rewrites the file, the element's markup comes back as the val text of
    // "window".
    EXPECT_EQ (storedText ("window"), "<BOUNDS x=\"1\"><AT y=\"2\"/></BOUNDS>");
    EXPECT_EQ (storedText ("zoom"), "150");
    EXPECT_EQ (storedText ("analyzerSide"), "1");
}

// The marker goes on the root element, which the writer never emits, so any rewrite would drop it.
// Saving true again, and saving 130, which snaps to the stored 125, must leave the bytes
// identical. A changed value must rewrite the file.
TEST_F (PreferencesTest, SavingAnUnchangedValueDoesNotRewriteTheFile)
{
    saveBoolSetting ("analyzerOver", true);
    saveZoomSetting (125);

    // A marker that a rewrite would lose: the writer puts no attribute on the root.
    const auto marked = settingsFile().loadFileAsString().replace ("<PROPERTIES>", "<PROPERTIES marker=\"untouched\">");
    ASSERT_TRUE (marked.contains ("untouched"));
    ASSERT_TRUE (settingsFile().replaceWithText (marked));

    saveBoolSetting ("analyzerOver", true);
    saveZoomSetting (130); // snaps to the stored 125
    EXPECT_EQ (settingsFile().loadFileAsString(), marked);

    saveBoolSetting ("analyzerOver", false);
    EXPECT_NE (settingsFile().loadFileAsString(), marked);
    EXPECT_EQ (storedText ("zoom"), "125");
}

// An empty file reads as no settings at all and is overwritten by the next store.
TEST_F (PreferencesTest, AnEmptyFileIsReplacedOnWrite)
{
    ASSERT_TRUE (studioFolder().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile().create().wasOk());

    EXPECT_EQ (loadZoomSetting(), 0);
    saveZoomSetting (150);
    EXPECT_EQ (storedText ("zoom"), "150");
}

// Runs work on a thread with the stack of a Windows host's message thread (1 MiB),
// with the file-system identity of another user when asked (Linux: for that thread
// only), and waits for it. A thread still busy after the timeout is handed to
// release, which must unblock it, and the run counts as failed.
class HostLikeThread : public juce::Thread
{
public:
    // A stack of 1 << 20 bytes, which is 1 MiB.
    HostLikeThread (std::function<void()> w, bool asOtherUser)
        : juce::Thread ("host-like", 1 << 20), work (std::move (w)), otherUser (asOtherUser) {}

    // Waits timeoutMs first. If the work has not finished, release is called up to 100 times with
    // a 100 ms wait after each, adding up to about 10 s more. The result is the first wait alone,
    // so a run that only finished after a release still counts as failed.
    bool runAndWait (int timeoutMs, const std::function<void()>& release)
    {
        startThread();
        const bool finished = done.wait (timeoutMs);

        for (int attempt = 0; ! finished && attempt < 100; ++attempt)
        {
            release();

            if (done.wait (100))
                break;
        }

        stopThread (timeoutMs);
        return finished;
    }

private:
    void run() override
    {
        if (otherUser)
            ::setfsuid (otherUserId);

        work();
        // Signalled after the work, so every result the work wrote is in place by the time the
        // waiting test reads it.
        done.signal();
    }

    std::function<void()> work;
    bool otherUser;
    juce::WaitableEvent done;
};

TEST_F (PreferencesTest, AFileThatCannotBeReadIsNeitherParsedNorReplaced)
{
    // Each valid-looking case stores zoom 125, so a zoom of 0 afterwards shows that the file was
    // not parsed.
    const auto text = [] (const juce::String& inside) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\"125\"/>\n"
               + inside + "</PROPERTIES>\n";
    };

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        bool asOtherUser = false;
    };

    const Case cases[] = {
        // Within the size limit, yet nested deep enough to overflow the stack of a
        // recursive parser.
        { "deeply nested", [&] (const juce::File& f) { return f.replaceWithText (text (juce::String::repeatedString ("<a>", 8000) + juce::String::repeatedString ("</a>", 8000))); } },
        { "oversized", [&] (const juce::File& f) { return f.replaceWithText (text (juce::String::repeatedString (" ", (int) maxSettingsFileBytes))); } },
        { "FIFO", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "not XML", [] (const juce::File& f) { return f.replaceWithText ("zoom=125"); } },
        { "another kind of XML file", [] (const juce::File& f) { return f.replaceWithText ("<OTHER><VALUE name=\"zoom\" val=\"125\"/></OTHER>"); } },
        // Unreadable for this user (mode 000, owned by another when run as root),
        // in a folder that the user may write to.
        { "unreadable", [&] (const juce::File& f) { return f.replaceWithText (text ({})) && ::chmod (f.getFullPathName().toRawUTF8(), 0) == 0
                                                           && ::chmod (f.getParentDirectory().getFullPathName().toRawUTF8(), 0777) == 0; }, true },
    };

    // RestoreHome puts the fixture's home back in its destructor, even when an ASSERT returns out
    // of the loop halfway through.
    const auto root = home;
    struct RestoreHome
    {
        juce::File& home;
        juce::File root;
        ~RestoreHome() { home = root; }
    } restoreHome { home, root };
    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own folder, case0, case1 and so on, and HOME is pointed at it so that
        // settingsFile resolves inside it.
        home = root.getChildFile ("case" + juce::String (index++));
        ASSERT_TRUE (home.createDirectory().wasOk());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ASSERT_TRUE (studioFolder().createDirectory().wasOk());
        ASSERT_TRUE (c.make (settingsFile()));

        // Inode and mode are compared after the run to show that the path was neither replaced nor
        // recreated. Bytes are taken only from regular files, since reading a FIFO would block and
        // a folder has none.
        const auto path = settingsFile().getFullPathName();
        struct ::stat before
        {};
        ASSERT_EQ (::stat (path.toRawUTF8(), &before), 0);
        juce::MemoryBlock bytesBefore;
        if (S_ISREG (before.st_mode))
        {
            ASSERT_TRUE (settingsFile().loadFileAsData (bytesBefore));
        }

        // The sentinels of -1 make the checks fail if the work never ran. keptOut stays true
        // unless the other-user case manages to open the file.
        int zoomBefore = -1, zoomAfter = -1;
        bool midBefore = false, keptOut = true;

        HostLikeThread thread ([&] {
            if (c.asOtherUser)
            {
                // O_NONBLOCK keeps this probe from hanging on a FIFO; it only checks whether this
                // identity can still read the file.
                const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK);
                keptOut = fd < 0;
                if (fd >= 0)
                    ::close (fd);
            }

            zoomBefore = loadZoomSetting();
            midBefore = loadBoolSetting (analyzerMidPreference);
            // The load straight after this save must give 150 even though the file is left alone,
            // which shows the choice is held in memory.
            saveZoomSetting (150);
            zoomAfter = loadZoomSetting();
        },
                               c.asOtherUser);

        // A reader blocked in opening the FIFO is freed by a writer opening it.
        const auto release = [&] { const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK); if (fd >= 0) ::close (fd); };
        ASSERT_TRUE (thread.runAndWait (10000, release)) << "the preferences were still being read after 10 s";

        // When the probe could open the file, the unreadable case was never staged, so there is
        // nothing to check.
        if (! keptOut)
        {
            // Root without a second identity to take reads a mode-000 file all the same.
            GTEST_SKIP() << "no way to make a file unreadable here";
        }

        EXPECT_EQ (zoomBefore, 0);
        EXPECT_TRUE (midBefore);
        EXPECT_EQ (zoomAfter, 150); // kept for this session

        struct ::stat after
        {};
        ASSERT_EQ (::stat (path.toRawUTF8(), &after), 0);
        // An unchanged inode rules out a new file renamed over the old one.
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (after.st_mode, before.st_mode);

        juce::MemoryBlock bytesAfter;
        if (S_ISREG (after.st_mode))
        {
            ::chmod (path.toRawUTF8(), 0600);
            ASSERT_TRUE (settingsFile().loadFileAsData (bytesAfter));
        }
        EXPECT_EQ (bytesAfter, bytesBefore);
    }
}

TEST_F (PreferencesTest, WhatWasKeptInMemoryIsWrittenOnceTheFileCanBeRewritten)
{
    ASSERT_TRUE (studioFolder().createDirectory().wasOk());
    // A file that is not XML must survive the two saves below untouched. Once it is deleted, a
    // single store writes every value held since.
    ASSERT_TRUE (settingsFile().replaceWithText ("zoom=125"));

    saveZoomSetting (150);
    saveBoolSetting ("analyzerSide", true);
    EXPECT_EQ (settingsFile().loadFileAsString(), "zoom=125");

    ASSERT_TRUE (settingsFile().deleteFile());
    saveBoolSetting ("analyzerTilt", false);
    EXPECT_EQ (storedText ("zoom"), "150");
    EXPECT_EQ (storedText ("analyzerSide"), "1");
    EXPECT_EQ (storedText ("analyzerTilt"), "0");
}

TEST_F (PreferencesTest, AWriteThatDoesNotFitLeavesTheFileWholeAndTheChoiceHeld)
{
    saveZoomSetting (125);
    saveBoolSetting ("analyzerSide", true);
    juce::MemoryBlock before;
    ASSERT_TRUE (settingsFile().loadFileAsData (before));

    {
        // Half the current size, for example 100 bytes for a 200-byte file, which a rewrite
        // holding more keys cannot fit.
        const FileSizeLimit limit (before.getSize() / 2);
        ASSERT_TRUE (limit.applied);
        saveZoomSetting (150);
        saveBoolSetting ("analyzerOver", true);
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (settingsFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
    // A write that failed halfway must not leave its temporary file beside the settings.
    EXPECT_EQ (studioFolder().findChildFiles (juce::File::findFiles, false, ".TARV_temp*").size(), 0)
        << "a partial file was left";

    // Held for the session, and written with the next change the disk takes.
    EXPECT_EQ (loadZoomSetting(), 150);
    EXPECT_TRUE (loadBoolSetting (analyzerOverPreference));
    saveBoolSetting ("analyzerTilt", false);
    EXPECT_EQ (storedText ("zoom"), "150");
    EXPECT_EQ (storedText ("analyzerSide"), "1");
    EXPECT_EQ (storedText ("analyzerOver"), "1");
    EXPECT_EQ (storedText ("analyzerTilt"), "0");
}

TEST_F (PreferencesTest, AStoreThatCannotHaveTheLockLeavesTheFileAloneAndHoldsTheChoice)
{
    saveZoomSetting (125);
    const auto before = settingsFile().loadFileAsString();

    // Another process of the user's in the middle of a store.
    const auto lockFile = studioFolder().getChildFile (".TARV.settings.lock");
    // flock locks belong to an open file description, so this lock also blocks a store made from
    // this same process. LOCK_NB makes the test fail at once instead of hanging if the lock is
    // taken.
    const int other = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0);

    saveZoomSetting (150);
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    EXPECT_EQ (loadZoomSetting(), 150);

    ::close (other);
    saveBoolSetting ("analyzerTilt", false);
    EXPECT_EQ (storedText ("zoom"), "150");
    EXPECT_EQ (storedText ("analyzerTilt"), "0");
}

TEST_F (PreferencesTest, ALockFileThatCannotBeOpenedHoldsTheChoiceInMemory)
{
    // A lock file that is not the user's to open (here a folder in its place):
    // the store does without the file rather than write unlocked.
    saveZoomSetting (125);
    const auto lockFile = studioFolder().getChildFile (".TARV.settings.lock");
    ASSERT_TRUE (lockFile.deleteFile());
    // The lock path is now a folder, which cannot be opened as a file; the store keeps 150 in
    // memory and leaves 125 on disk.
    ASSERT_TRUE (lockFile.createDirectory().wasOk());

    saveZoomSetting (150);
    EXPECT_EQ (storedText ("zoom"), "125");
    EXPECT_EQ (loadZoomSetting(), 150);
}

TEST_F (PreferencesTest, ASettingsFileThatIsASymbolicLinkIsWrittenThroughToItsTarget)
{
    // A dotfiles set-up: the settings live elsewhere, and the link stays.
    const auto dotfiles = home.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory().wasOk());
    const auto target = dotfiles.getChildFile ("TARV.settings");
    ASSERT_TRUE (target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n"));
    ASSERT_TRUE (studioFolder().createDirectory().wasOk());
    // The store must write through the link: the link itself stays, the target gets the values,
    // and no temporary file is left beside the target.
    ASSERT_TRUE (target.createSymbolicLink (settingsFile(), true));

    saveZoomSetting (150);
    saveBoolSetting ("analyzerSide", true);

    EXPECT_TRUE (settingsFile().isSymbolicLink());
    EXPECT_EQ (settingsFile().getLinkedTarget(), target);
    EXPECT_EQ (storedText ("zoom"), "150");
    EXPECT_EQ (storedText ("analyzerSide"), "1");
    EXPECT_EQ (dotfiles.findChildFiles (juce::File::findFiles, false, ".TARV_temp*").size(), 0);
}

TEST_F (PreferencesTest, AStoreClearsTheTemporaryFilesOfStoresKilledMidway)
{
    saveZoomSetting (125);
    const auto stale = studioFolder().getChildFile (".TARV_temp1a2b3c4d.settings");
    const auto fresh = studioFolder().getChildFile (".TARV_temp5e6f7a8b.settings");
    ASSERT_TRUE (stale.replaceWithText ("<PROPERTIES/>"));
    ASSERT_TRUE (fresh.replaceWithText ("<PROPERTIES/>"));
    // Only the file aged one hour counts as stale; the fresh one may belong to a store still under
    // way in another process.
    ASSERT_TRUE (stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    saveZoomSetting (150);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.exists()) << "a store under way in an earlier version's process may own it";
    EXPECT_EQ (storedText ("zoom"), "150");
}

// Run only as a child process of the test below, which names it explicitly.
TEST (PreferencesChildProcess, DISABLED_StoresItsOwnKeys)
{
    const auto index = juce::SystemStats::getEnvironmentVariable (childIndexVariable, {});
    // An empty index means the test was not launched by the parent below.
    ASSERT_TRUE (index.isNotEmpty());

    // All children start storing at once.
    const auto start = childStartSignal (juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})));
    // Polls every millisecond for up to 20000 rounds, so a child gives up after at least 20 s.
    for (int waited = 0; ! start.exists(); ++waited)
    {
        ASSERT_LT (waited, 20000) << "never told to start";
        juce::Thread::sleep (1);
    }

    for (int key = 0; key < keysPerChild; ++key)
        saveBoolSetting (childKey (index.getIntValue(), key), true);
}

// Twelve children storing three keys each give 36 keys, and all of them, as well as the zoom of
// 125 saved first, must survive. A store that overwrote another's read would drop some of them.
TEST_F (PreferencesTest, StoresOfSeveralProcessesAtOnceAreAllKept)
{
    // As hosts that run each instance in a process of its own.
    constexpr int children = 12;
    saveZoomSetting (125);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<std::unique_ptr<juce::ChildProcess>> running;

    for (int child = 0; child < children; ++child)
    {
        ::setenv (childIndexVariable, juce::String (child).toRawUTF8(), 1);
        running.push_back (std::make_unique<juce::ChildProcess>());
        EXPECT_TRUE (running.back()->start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                                "--gtest_filter=PreferencesChildProcess.DISABLED_StoresItsOwnKeys" }));
    }

    ::unsetenv (childIndexVariable);
    // Created only after every child is running, so their stores overlap.
    ASSERT_TRUE (childStartSignal (home).create().wasOk());

    for (auto& child : running)
    {
        // The output is kept for the failure message when the child exits with a non-zero code.
        const auto output = child->readAllProcessOutput();
        EXPECT_TRUE (child->waitForProcessToFinish (60000));
        EXPECT_EQ (child->getExitCode(), 0u) << output;
    }

    EXPECT_EQ (storedText ("zoom"), "125");
    for (int child = 0; child < children; ++child)
        for (int key = 0; key < keysPerChild; ++key)
            EXPECT_EQ (storedText (childKey (child, key).toRawUTF8()), "1") << childKey (child, key);
}

// With an empty HOME there is no settings path: defaults are read, the saved zoom is not held
// either, and nothing is created at the filesystem root.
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
