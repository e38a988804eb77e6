#pragma once

namespace tarvui
{

// Finds an embedded interface file by its file name ("lampe.png"), the way the image
// bank and the font factories look files up: the resource list is walked in order and
// the file name compared byte for byte, case-sensitive, with each resource's original
// file name. A matching entry whose data is missing is skipped.
//
// Returns the file's bytes and sets numBytes to its size, or returns null and sets
// numBytes to 0 when no embedded file has that name (including a null or empty name).
const char* findEmbeddedFile (const char* fileName, int& numBytes);

} // namespace tarvui
