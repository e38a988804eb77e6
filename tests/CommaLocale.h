#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <string>

// Puts the whole process in a decimal-comma locale (German) for one scope, as a host
// that calls setlocale (LC_ALL, "") does for a German user, and restores the previous
// locale afterwards. Where the system has no such locale installed, it is built with
// localedef into a private folder found through LOCPATH (glibc).
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        previous = std::setlocale (LC_ALL, nullptr);

        if (const char* path = std::getenv ("LOCPATH"))
        {
            previousLocPath = path;
            hadLocPath = true;
        }

        active = select() || (buildPrivately() && select());
    }

    ~ScopedCommaLocale()
    {
        std::setlocale (LC_ALL, previous.c_str());

        if (hadLocPath)
            ::setenv ("LOCPATH", previousLocPath.c_str(), 1);
        else
            ::unsetenv ("LOCPATH");

        if (folder != juce::File())
            folder.deleteRecursively();
    }

    ScopedCommaLocale (const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator= (const ScopedCommaLocale&) = delete;

    // Whether the process now writes and reads numbers with a decimal comma.
    bool isActive() const { return active; }

private:
    static constexpr const char* name = "de_DE.UTF-8";

    static bool select()
    {
        return std::setlocale (LC_ALL, name) != nullptr && std::localeconv()->decimal_point == std::string (",");
    }

    bool buildPrivately()
    {
#if JUCE_LINUX
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarv-locales", {}, false);

        if (! folder.createDirectory().wasOk())
            return false;

        juce::ChildProcess localedef;
        const auto target = folder.getChildFile (name).getFullPathName();

        if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", target }, 0))
            return false;

        localedef.waitForProcessToFinish (60000);
        ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        return folder.getChildFile (name).isDirectory();
#else
        return false;
#endif
    }

    std::string previous;
    std::string previousLocPath;
    bool hadLocPath = false;
    juce::File folder;
    bool active = false;
};
