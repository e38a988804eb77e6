#pragma once

#include <juce_core/juce_core.h>

namespace tarvui
{

// Keys of the per-user preference file, with the value a missing key reads as.
inline constexpr const char* zoomKey = "zoom";

struct BoolPreference
{
    const char* key;
    bool defaultValue;
};

inline constexpr BoolPreference analyzerMidPreference { "analyzerMid", true };
inline constexpr BoolPreference analyzerSidePreference { "analyzerSide", false };
inline constexpr BoolPreference analyzerOverPreference { "analyzerOver", false };
inline constexpr BoolPreference analyzerTiltPreference { "analyzerTilt", true };

// A preference file holds a few short values; a larger one is not ours and is
// neither read nor rewritten.
inline constexpr juce::int64 maxSettingsFileBytes = 64 * 1024;

// The display sizes in per cent, smallest first.
inline constexpr int displaySizes[] = { 100, 125, 150 };

// "TARV.settings" in the studio folder, or an empty file when the user's
// application-data folder cannot be found. Touches nothing on disk.
juce::File getSettingsFile();

// The stored boolean, or defaultValue when the key is absent (text is read as a
// decimal integer: "2" is true, "true" is false). A file that cannot be read (not a
// regular file, unreadable, oversized, nested too deeply, not a preference file)
// reads as empty.
bool loadBoolSetting (const juce::String& key, bool defaultValue);
bool loadBoolSetting (const BoolPreference& preference);

// Stores the boolean as "1" or "0" and saves at once; an unchanged value leaves
// the file untouched. The file is replaced whole or not at all, by one process of
// the user's at a time (a lock on a hidden file beside it); a file that is a
// symbolic link is written through to its target. A file that exists but could
// not be read is never rewritten; then, when the lock cannot be had within a
// second, and when the file cannot be written, the value holds in memory for the
// rest of the session (and goes into the file with the next store that can).
void saveBoolSetting (const juce::String& key, bool value);

// The stored display size as written, 0 when none is stored; not snapped.
int loadZoomSetting();

// Stores snapZoom (zoom) under "zoom" and saves at once.
void saveZoomSetting (int zoom);

// The display size nearest to zoom; of two equally near sizes the smaller.
int snapZoom (int zoom);

} // namespace tarvui
