#include "editor/TarvelEditorMaker.h"

#include "editor/TarvelEditor.h"
#include "editor/assets/ImageBank.h"

namespace tarvui
{

juce::AudioProcessorEditor* TarvelEditorMaker::makeEditor (tarvshell::TarvelProcessor& processor)
{
    // A host's plug-in scan or a render without a window never gets here, so it never
    // reads the interface files.
    if (imageBank == nullptr)
        imageBank = getSharedImageBank();

    return new TarvelEditor (processor);
}

} // namespace tarvui
