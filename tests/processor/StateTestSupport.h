#pragma once

#include "processor/TarvelProcessor.h"

#include <string>

// Saving and restoring a processor's state as a host does, and states written
// from raw text, for the tests and the restore benchmark.
namespace statetest
{
inline juce::MemoryBlock save (TarvelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (TarvelProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The framework's binary form of an XML state, written straight from the text:
// a damaged or hostile text must reach the plug-in as it is, never parsed first.
inline juce::MemoryBlock binaryOfText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace statetest
