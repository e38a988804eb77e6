#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>

// Puts the whole process in a decimal-comma locale (German), as a host that calls
// setlocale (LC_ALL, "") does for a German user, the C++ global locale included
// (the framework's number formatting follows it). A test must fail, not pass
// unchecked, when no such locale can be had in CI: CTest builds de_DE.UTF-8 into
// the build tree before the tests that use it (TARVEL_TEST_LOCALE_DIR); run by
// hand without that, the system's own German locale serves when it is installed.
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

// In a test's body or SetUp: the comma locale from here on, or the test skipped
// when run by hand without one, or failed when the build tree's one is unusable.
#define TARVEL_USE_COMMA_LOCALE_OR_SKIP()                                     \
    switch (commaLocale::install())                                           \
    {                                                                         \
        case commaLocale::Outcome::installed:                                 \
            break;                                                            \
        case commaLocale::Outcome::notBuilt:                                  \
            GTEST_SKIP() << commaLocale::notBuiltMessage();                   \
        case commaLocale::Outcome::unusable:                                  \
            FAIL() << "the build tree's de_DE.UTF-8 locale could not be set"; \
    }
