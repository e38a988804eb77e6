#include "HostChecks.h"

namespace
{
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Hosts build the editor even without a display, only to ask whether one
// exists; with a display they embed it in a window of their own.
void checkEditor (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr, "instance created"))
        return;

    host.expect (instance->hasEditor(), "the plug-in has an editor");

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (! host.expect (editor != nullptr, "the host builds the editor"))
            return;

        if (haveDisplay())
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            pumpMessages (300);

            // The plug-in's view opens at 100, 125 or 150 % of its 1192 × 338 layout.
            const int width = editor->getWidth(), height = editor->getHeight();
            const bool knownSize = (width == 1192 && height == 338) || (width == 1490 && height == 422)
                                   || (width == 1788 && height == 507);
            host.expect (knownSize, "editor size " + juce::String (width) + " x " + juce::String (height));

            const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
            host.expect (snapshot.getWidth() == width && snapshot.getHeight() == height, "the editor paints");
            editor->setVisible (false);
            editor->removeFromDesktop();
        }

        instance->editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (50);
    }
}
} // namespace

std::vector<HostCheck> editorHostChecks()
{
    return { { "editor", checkEditor } };
}
