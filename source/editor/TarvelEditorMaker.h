#pragma once

#include "processor/EditorMaker.h"

#include <memory>

namespace tarvui
{

class ImageBank;

// Makes a processor's TarvelEditor. The first editor it makes takes the process's
// shared ImageBank and keeps it for as long as its processor lives, so later
// editors of any instance open on pictures already decoded, and a processor that
// never opens an editor never reads the override folder.
class TarvelEditorMaker : public tarvshell::EditorMaker
{
public:
    juce::AudioProcessorEditor* makeEditor (tarvshell::TarvelProcessor& processor) override;

private:
    std::shared_ptr<ImageBank> imageBank;
};

} // namespace tarvui
