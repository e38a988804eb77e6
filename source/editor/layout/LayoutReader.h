#pragma once

#include "editor/layout/PanelLayout.h"

namespace tarvui
{

// The 14 element kinds that a layout may use, built once when the library loads.
extern const juce::StringArray layoutElementKinds;

// The layout file can be replaced by the user, so the reader refuses text that could
// make the parser or the later drawing code misbehave. The image bank should not read
// more than maxLayoutFileBytes (+ 1, to tell an over-long file) from a replacement file.
constexpr int maxLayoutFileBytes = 1 << 20;
// Deepest nesting of objects and arrays handed to the JSON parser, which recurses
// once per level without a limit of its own.
constexpr int maxLayoutNesting = 16;
// Longest integer part of a number handed to the JSON parser, whose integer reading
// overflows beyond 18 digits.
constexpr int maxLayoutNumberDigits = 18;
// Longest exponent of a number handed to the JSON parser, leading zeros aside: the
// framework reads an exponent into an int without a check. Nine digits are far more
// than any double needs.
constexpr int maxLayoutExponentDigits = 9;
// The panel face of the supplied layout, and bounds on what a layout may ask for:
// the panel size drives the editor's size, and element sizes drive the sizes of the
// resampled pictures. Twice the panel face on each side is more room than any panel
// needs, and the editor around it still fits a 4K screen at 150 %.
constexpr int suppliedPanelWidth = 1112;
constexpr int suppliedPanelHeight = 294;
constexpr int maxLayoutPanelWidth = 2 * suppliedPanelWidth;
constexpr int maxLayoutPanelHeight = 2 * suppliedPanelHeight;
constexpr float maxLayoutElementExtent = 1192.0f; // the whole panel with its two ears
constexpr float maxLayoutCoordinate = 4096.0f;
constexpr int maxLayoutSelection = 1 << 20;
// Most elements read from one list: every element is visited on each paint, and a
// knob stacked on others is drawn over them all. Forty times what the supplied
// layout uses; a 1 MiB file could otherwise hold some 45 000.
constexpr int maxLayoutElements = 1024;

// True when the element's kind is one of the six kinds that drive a parameter or act
// as a button: "knob", "toggle", "lever", "xfmr", "trio", "button".
bool isControlType (const LayoutElement& element);

// Reads one element object. Never fails: anything that is not an object gives an
// element with every field at its default.
LayoutElement readLayoutElement (const juce::var& element);

// Parses the layout file's text into the layout, appending a French message to
// problems for each fault found. A text that cannot be read at all leaves the layout
// untouched; otherwise the header and both lists are replaced, whatever is reported.
//
// Returns true when the problem list is empty afterwards (messages that were already
// in it count).
bool readLayoutFile (PanelLayout& layout, const juce::String& text, juce::StringArray& problems);

// Reads a replacement layout as readLayoutFile does, and tells whether it gives
// panels to work with: a text that could be read, a panel face within the bounds
// above on both sides (nothing had to be clamped), and a front panel with at least
// one element. A false result leaves the layout unusable: the caller takes the
// supplied one.
bool readUsableLayoutFile (PanelLayout& layout, const juce::String& text, juce::StringArray& problems);

} // namespace tarvui
