/*
 * Holds fixed rows for the ten picture strips and the four panel layers. It offers a lookup from a
 * file name to its strip row, and builds the list of file names that an override folder may
 * supply.
 */
#include "editor/layout/SpriteTable.h"

namespace tarvui
{

const std::array<SpriteSpec, 10> spriteTable { {
    { "bouton-niveau.png", 128, 100, 70 },
    { "bouton-gain.png", 128, 60, 40 },
    { "bouton-largeur.png", 128, 60, 40 },
    { "bouton-frequence.png", 6, 80, 50 },
    { "ajustable.png", 128, 40, 26 },
    { "lampe.png", 4, 40, 0 },
    { "lampe-petite.png", 2, 20, 0 },
    { "levier-eq.png", 2, 70, 70 },
    { "levier-petit.png", 2, 30, 30 },
    { "j113.png", 6, 40, 0 },
} };

const std::array<const char*, 4> panelLayerFiles { {
    "matiere-facade.png",
    "gravures-facade.png",
    "matiere-calibration.png",
    "gravures-calibration.png",
} };

const SpriteSpec* findSpriteSpec (const juce::String& file)
{
    // juce::String compares against each C string exactly and case-sensitively, so a name
    // differing only in case finds no row.
    for (const auto& spec : spriteTable)
        if (file == spec.file)
            return &spec;

    return nullptr;
}

juce::StringArray interfaceFileNames()
{
    juce::StringArray names ("disposition-pro-figee.json");

    for (const auto& spec : spriteTable)
        names.add (spec.file);

    for (const auto* layer : panelLayerFiles)
        names.add (layer);

    return names;
}

} // namespace tarvui
