// Numbers written and read in the same text form in every locale: the saved state and
// the value texts.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string>

namespace tarvshell
{

// Numbers in the text forms that cross a file or the host: the saved state and
// the value texts. A host, or another plug-in in the same process, may switch
// the process to its user's language: the C library's readers and writers then
// follow LC_NUMERIC (2,5), and the framework's number formatting follows the
// C++ global locale (its streams take it, with its grouping: 1.200,0). These
// read and write with a point and no grouping whatever the locale.
namespace numberText
{
// The whole text as a finite decimal number: an optional sign, digits with an
// optional point, an optional exponent; nothing else.
std::optional<double> read (const std::string& text);

// With a fixed number of decimals (0 < places <= 20), as juce::String (value,
// places) writes in the C locale: 2.5 with 1 place is "2.5".
juce::String withDecimals (double value, int places);

// As the framework stores a double in a value tree or an XML attribute in the C
// locale: "5.0", "2.5", "0.1", "1.234567e6".
juce::String stored (double value);

// Every double property of the tree and its descendants in its stored form, as
// text, so that the tree's XML is the same in every locale.
void storeDoublesAsText (juce::ValueTree& tree);
} // namespace numberText

} // namespace tarvshell
