// Reading a saved state: the binary XML, the restored tree and its properties' readers.
#pragma once

#include "StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace tarvshell
{

// A saved state comes from outside: a damaged project, another plug-in's data,
// or an older or newer version. These readers accept a value only in the form
// and range the processor writes; anything else reads as nothing.
namespace restoredState
{
// The XML of a state in the framework's binary form (a 4-byte magic number, the
// text's length, the UTF-8 text). Unlike the framework's own reader, it reads
// only well-formed UTF-8 that lies inside the block (the framework's parser
// reads past the end of a multi-byte sequence cut short), and only the XML a
// state holds, with a reader that always stops (the framework's parser can
// loop for good on some damaged text) and takes time linear in the text's
// length. A text beyond the reader's limits reads as nothing.
std::optional<StateXml> parseBinaryXml (const void* data, int sizeInBytes);

// The root's attributes that the processor reads from a saved state: the eight
// the instance starts with, the two written at save time, and the host's bypass.
extern const char* const savedPropertyNames[11];

// The restored state as a tree of the root's type, built only from what a
// restore reads: the root's attributes named in `propertyNames`, and, for each
// ID in `parameterIds`, the root's first "PARAM" child with that "id" (its "id"
// and "value" only). Whatever else the XML holds is left out.
juce::ValueTree makeRestoredTree (const StateXml& xml, const juce::StringArray& propertyNames,
                                  const juce::StringArray& parameterIds);

// The eight properties a new instance starts with, at their initial values.
void setInitialProperties (juce::ValueTree& state);

// A finite number, from a number or from its text form.
std::optional<double> readNumber (const juce::var& value);

// An integer in lowest..highest, from an integral number or its text form.
std::optional<int> readInteger (const juce::var& value, int lowest, int highest);

// A bool, from a bool, 0 or 1, or the texts "true" and "false".
std::optional<bool> readBool (const juce::var& value);

// The tree to install in place of `current`: the ten state properties and one
// child per parameter, in the order the processor writes them. Each value is
// taken from `restored` when it is valid there (parameter values limited to
// their range, the link offset to what two gains can make), and is otherwise
// the value a new instance starts with (the parameter's default), so that the
// same state restores to the same instance whatever the instance held. The two
// save-time properties appear only when `restored` holds them. `current` gives
// only the order of the children.
juce::ValueTree makeInstallableState (const juce::ValueTree& restored, const juce::ValueTree& current,
                                      juce::AudioProcessorValueTreeState& parameters);

// The largest gain-link offset two gains of -24..24 dB can capture.
inline constexpr double maxLinkOffsetDb = 48.0;
} // namespace restoredState

} // namespace tarvshell
