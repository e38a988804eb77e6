/*
 * Looks an interface file up among the resources built into the plug-in, by each resource's
 * original file name.
 */
#include "editor/assets/EmbeddedFiles.h"

#include "BinaryData.h"

#include <cstring>

namespace tarvui
{

const char* findEmbeddedFile (const char* fileName, int& numBytes)
{
    numBytes = 0;

    if (fileName == nullptr)
        return nullptr;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* resourceName = BinaryData::namedResourceList[i];
        const char* original = BinaryData::getNamedResourceOriginalFilename (resourceName);

        // Entries with no original name are passed over; a match whose data is null lets the walk
        // go on, so a later entry of the same name can still answer.
        if (original == nullptr || std::strcmp (original, fileName) != 0)
            continue;

        int size = 0;

        if (const char* data = BinaryData::getNamedResource (resourceName, size))
        {
            numBytes = size;
            return data;
        }
    }

    return nullptr;
}

} // namespace tarvui
