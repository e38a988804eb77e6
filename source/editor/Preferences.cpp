#include "editor/Preferences.h"

#include "editor/UserFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>
#include <memory>

namespace tarvui
{

namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::PropertiesFile> openSettings()
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return nullptr;

    return std::make_unique<juce::PropertiesFile> (file, settingsOptions());
}

void storeSetting (const juce::String& key, const juce::var& value)
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return;

    file.getParentDirectory().createDirectory();

    juce::PropertiesFile settings (file, settingsOptions());
    settings.setValue (key, value);
    // Written now rather than after the save delay: the object dies right here.
    settings.saveIfNeeded();
}
} // namespace

juce::File getSettingsFile()
{
    const auto studio = getStudioFolder();

    if (studio == juce::File())
        return {};

    return studio.getChildFile ("TARV.settings");
}

bool loadBoolSetting (const juce::String& key, bool defaultValue)
{
    const auto settings = openSettings();
    return settings != nullptr ? settings->getBoolValue (key, defaultValue) : defaultValue;
}

bool loadBoolSetting (const BoolPreference& preference)
{
    return loadBoolSetting (preference.key, preference.defaultValue);
}

void saveBoolSetting (const juce::String& key, bool value)
{
    storeSetting (key, juce::var (value));
}

int loadZoomSetting()
{
    const auto settings = openSettings();
    return settings != nullptr ? settings->getIntValue (zoomKey, 0) : 0;
}

void saveZoomSetting (int zoom)
{
    storeSetting (zoomKey, juce::var (snapZoom (zoom)));
}

int snapZoom (int zoom)
{
    int best = 100;

    for (const int size : displaySizes)
        if (std::abs ((long long) zoom - size) < std::abs ((long long) best - zoom))
            best = size;

    return best;
}

} // namespace tarvui
