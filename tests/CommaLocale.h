#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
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

// The same for a test that must fail, not pass unchecked, when no such locale
// can be had in CI, and that switches the C++ global locale too (the
// framework's number formatting follows it): CTest builds de_DE.UTF-8 into the
// build tree before the tests that use it (TARVEL_TEST_LOCALE_DIR); run by hand
// without that, the system's own German locale serves when it is installed.
namespace commaLocale
{
enum class Outcome
{
    installed, // the process now writes 2,5 for 2.5
    notBuilt,  // no locale in the build tree nor on the system: run by hand
    unusable   // the build tree's locale is there but could not be set
};

// The C++ side of a German locale: what std::locale ("de_DE.UTF-8") formats
// numbers with. Made by hand, since glibc's newlocale leaks its search path
// when LOCPATH is set, which the leak checker of the sanitizer build reports.
struct GermanNumberPunctuation : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

inline bool decimalPointIsComma()
{
    return std::string (std::localeconv()->decimal_point) == ",";
}

inline void restoreClassic()
{
    std::locale::global (std::locale::classic());
    std::setlocale (LC_ALL, "C");
}

// Puts the C locale back when it goes out of scope, however the test ends.
struct ClassicOnExit
{
    ClassicOnExit() = default;
    ClassicOnExit (const ClassicOnExit&) = delete;
    ClassicOnExit& operator= (const ClassicOnExit&) = delete;
    ~ClassicOnExit() { restoreClassic(); }
};

// Sets LC_ALL and the C++ global locale to a German locale with a decimal comma.
inline Outcome install()
{
    bool built = false;
#ifdef TARVEL_TEST_LOCALE_DIR
    built = std::filesystem::exists (std::filesystem::path (TARVEL_TEST_LOCALE_DIR) / "de_DE.UTF-8" / "LC_NUMERIC");
    if (built)
        setenv ("LOCPATH", TARVEL_TEST_LOCALE_DIR, 1);
#endif

    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8" })
    {
        if (std::setlocale (LC_ALL, name) != nullptr && decimalPointIsComma())
        {
            std::locale::global (std::locale (std::locale::classic(), new GermanNumberPunctuation));
            return Outcome::installed;
        }
    }

    restoreClassic();
    return built ? Outcome::unusable : Outcome::notBuilt;
}

inline const char* notBuiltMessage()
{
    return "no decimal-comma locale: run the test through CTest, which builds one "
           "(localedef, from Debian's locales package), or install de_DE.UTF-8";
}
} // namespace commaLocale
