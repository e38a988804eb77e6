#include "editor/assets/UserFolder.h"

namespace tarvui
{

namespace
{
bool isUsableBase (const juce::File& folder)
{
    return folder != juce::File() && ! folder.isRoot();
}
} // namespace

juce::File getStudioFolder()
{
#if ! JUCE_WINDOWS
    // Outside Windows the application-data folder is built from "~"; an empty or
    // missing home would turn it into a folder right under the root.
    if (! isUsableBase (juce::File::getSpecialLocation (juce::File::userHomeDirectory)))
        return {};
#endif

    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (! isUsableBase (base))
        return {};

    return base.getChildFile ("Studio Corvane");
}

} // namespace tarvui
