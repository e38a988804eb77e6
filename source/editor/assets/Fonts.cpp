#include "editor/assets/Fonts.h"

#include "editor/assets/EmbeddedFiles.h"

#include <iterator>

namespace tarvui
{

namespace
{

juce::uint32 bigEndian32 (const unsigned char* p)
{
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) | p[3];
}

// True when the bytes carry a single TrueType/OpenType font whose table directory
// stays inside the data and holds the tables a typeface needs. The framework's
// FreeType wrapper crashes on bytes that FreeType refuses, so they never reach it.
bool isLoadableFontData (const unsigned char* bytes, size_t size)
{
    if (size < 12)
        return false;

    const auto version = bigEndian32 (bytes);

    if (version != 0x00010000u && version != 0x4f54544fu /* OTTO */ && version != 0x74727565u /* true */)
        return false;

    const size_t numTables = (size_t (bytes[4]) << 8) | bytes[5];

    if (numTables == 0 || 12 + 16 * numTables > size)
        return false;

    const juce::uint32 required[] = { 0x636d6170u /* cmap */, 0x68656164u /* head */, 0x68686561u /* hhea */,
                                      0x686d7478u /* hmtx */, 0x6d617870u /* maxp */ };
    int found = 0;

    for (size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + 12 + 16 * i;
        const size_t offset = bigEndian32 (record + 8);
        const size_t length = bigEndian32 (record + 12);

        if (offset > size || length > size - offset)
            return false;

        for (size_t r = 0; r < std::size (required); ++r)
            if (bigEndian32 (record) == required[r])
                found |= 1 << r;
    }

    return found == (1 << std::size (required)) - 1;
}

} // namespace

juce::Typeface::Ptr loadEmbeddedTypeface (const char* fileName)
{
    int numBytes = 0;
    const char* data = findEmbeddedFile (fileName, numBytes);

    if (data == nullptr || ! isLoadableFontData ((const unsigned char*) data, (size_t) numBytes))
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) numBytes);

    // Fonts are made from a typeface by its name, so a nameless face is no use.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;

    return typeface;
}

namespace
{

// Created on first use and kept for the life of the library, shared by every editor;
// a font that failed to load is not retried.
const juce::Typeface::Ptr& uiTypeface()
{
    static const juce::Typeface::Ptr typeface = loadEmbeddedTypeface ("Jost-Regular.ttf");
    return typeface;
}

const juce::Typeface::Ptr& monoTypeface()
{
    static const juce::Typeface::Ptr typeface = loadEmbeddedTypeface ("CorvaneMono-Regular.ttf");
    return typeface;
}

} // namespace

juce::Font makeUiFont (float height, float kerning)
{
    const auto& typeface = uiTypeface();
    juce::Font font = typeface != nullptr ? juce::Font (typeface).withHeight (height)
                                          : juce::Font (height);
    font.setExtraKerningFactor (kerning);
    return font;
}

juce::Font monoFont (float height)
{
    const auto& typeface = monoTypeface();

    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

juce::String forMonoFont (const juce::String& text)
{
    return text.replaceCharacter ((juce::juce_wchar) 0x03a9, (juce::juce_wchar) 0x2126);
}

} // namespace tarvui
