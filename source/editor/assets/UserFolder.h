#pragma once

#include <juce_core/juce_core.h>

namespace tarvui
{

// The folder "Studio Corvane" in the user's application-data folder, which holds
// the preference file and the interface override folder. Nothing is created.
//
// Returns an empty juce::File when the application-data folder cannot be found,
// so that callers treat the preference file and the override folder as absent
// instead of landing at the root of the file system.
juce::File getStudioFolder();

} // namespace tarvui
