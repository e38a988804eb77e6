#include "processor/TarvelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tarvshell::TarvelProcessor();
}
