/*
 * Finds a layout element's control row by scanning the shared control table, comparing ids byte
 * for byte.
 */
#include "editor/layout/ControlTable.h"

#include <cstring>

namespace tarvui
{

const ControlSpec* findControlSpec (const juce::String& layoutId)
{
    const char* wanted = layoutId.toRawUTF8();

    for (const auto& spec : controlTable)
        if (std::strcmp (spec.layoutId, wanted) == 0)
            return &spec;

    return nullptr;
}

} // namespace tarvui
