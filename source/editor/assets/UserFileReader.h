// Reading a user's override file, bounded in size, with what became of it.
#pragma once

#include <juce_core/juce_core.h>

namespace tarvui
{

// What became of an attempt to read a file that a user placed in the override folder.
struct UserFileRead
{
    enum class Outcome
    {
        loaded,     // the whole file, not empty, is in bytes
        absent,     // nothing of that name
        folder,     // a folder (or a link to one)
        notRegular, // a FIFO, device, socket or a link to one: never opened for reading
        tooLarge,   // larger than the cap; nothing beyond the cap was read
        unreadable, // could not be opened or read whole (it changed size while being read)
        empty,
    };

    Outcome outcome = Outcome::absent;
    juce::MemoryBlock bytes;
    juce::int64 size = 0; // the size the file system reported
};

// Reads a file that comes from outside the system: only a regular file, or a link
// to one, and at most maxBytes of it; other kinds of entry are never opened, so a
// FIFO cannot block and a device cannot be read from.
UserFileRead readUserFile (const juce::File& file, juce::int64 maxBytes);

} // namespace tarvui
