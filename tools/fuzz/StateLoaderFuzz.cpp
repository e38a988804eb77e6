// Feeds arbitrary bytes to the plug-in's state loader, as a host would hand
// over a damaged project. Whatever the bytes, the loader must neither crash nor
// leave a parameter outside its range, a non-finite link offset or a routing
// word with fields out of their range; a sanitizer build catches memory faults.

#include "processor/TarvelProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// One instance for the whole run, never destroyed: the fuzzer ends the process
// with exit(), and JUCE's shutdown must not run under the processor's feet.
tarvshell::TarvelProcessor& processor()
{
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new tarvshell::TarvelProcessor();
    juce::ignoreUnused (juceRuntime);
    return *instance;
}

void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    p.setStateInformation (data, (int) size);

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float v = p.getParameterState().getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        require (std::isfinite (v) && v >= range.start && v <= range.end);
    }

    const auto word = p.getRouter().getPendingWord();
    require ((word & 15u) <= 8u && ((word >> 4) & 15u) <= 8u && (word >> 8) <= 2u);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    require (xml != nullptr && std::isfinite (xml->getDoubleAttribute ("gainLinkOffset")));
    return 0;
}
