// Cost of restoring a saved state on the host's thread: a real state, and the
// hostile ones a damaged or malicious project can hold (many extra elements,
// many attributes, a huge block of parameter elements, many parameter elements
// just below the element limit).

#include "StateTestSupport.h"

#include "processor/TarvelProcessor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using stateTest::binaryOfText;

juce::MemoryBlock realState()
{
    tarvshell::TarvelProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

std::string realStateText()
{
    const auto block = realState();
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())
        ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
        .toStdString();
}

// The real state with `extra` inserted before the root's closing tag.
juce::MemoryBlock withChildren (const std::string& extra)
{
    auto text = realStateText();
    text.insert (text.rfind ("</"), extra);
    return binaryOfText (text);
}

juce::MemoryBlock extraChildElements (int count)
{
    std::string extra;
    for (int i = 0; i < count; ++i)
        extra += "<x/>";
    return withChildren (extra);
}

juce::MemoryBlock parameterElements (int count)
{
    std::string extra;
    for (int i = 0; i < count; ++i)
        extra += "<PARAM id=\"lowBoost\" value=\"" + std::to_string (i % 10) + "\"/>";
    return withChildren (extra);
}

juce::MemoryBlock extraAttributes (int count)
{
    auto text = realStateText();
    std::string extra;
    for (int i = 0; i < count; ++i)
        extra += " a" + std::to_string (i) + "=\"\"";
    text.insert (text.find ('>'), extra);
    return binaryOfText (text);
}

void restore (benchmark::State& bench, const juce::MemoryBlock& block)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tarvshell::TarvelProcessor processor;

    for (auto _ : bench)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    bench.counters["bytes"] = (double) block.getSize();
}

void realStateRestore (benchmark::State& bench)
{
    juce::ScopedJuceInitialiser_GUI juce;
    restore (bench, realState());
}

void hundredThousandChildElements (benchmark::State& bench)
{
    restore (bench, extraChildElements (100000));
}

void hundredThousandAttributes (benchmark::State& bench)
{
    restore (bench, extraAttributes (100000));
}

void tenMegabytesOfParameterElements (benchmark::State& bench)
{
    restore (bench, parameterElements (300000));
}

void tenThousandParameterElements (benchmark::State& bench)
{
    restore (bench, parameterElements (9900));
}
} // namespace

BENCHMARK (realStateRestore)->Unit (benchmark::kMicrosecond);
BENCHMARK (hundredThousandChildElements)->Unit (benchmark::kMillisecond);
BENCHMARK (hundredThousandAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK (tenMegabytesOfParameterElements)->Unit (benchmark::kMillisecond);
BENCHMARK (tenThousandParameterElements)->Unit (benchmark::kMillisecond);
