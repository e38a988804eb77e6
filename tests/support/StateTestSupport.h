#pragma once

#include "processor/TarvelProcessor.h"

#include <string>
#include <vector>

// Saving and restoring a processor's state as a host does, and states written
// from raw text, for the tests and the restore benchmark.
namespace stateTest
{
inline juce::MemoryBlock save (tarvshell::TarvelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (tarvshell::TarvelProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Every parameter's plain value, in the host's order.
inline std::vector<float> rawValues (tarvshell::TarvelProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            v.push_back (p.getParameterState().getRawParameterValue (ranged->paramID)->load());
    return v;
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
} // namespace stateTest
