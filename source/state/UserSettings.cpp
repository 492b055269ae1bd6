#include "state/UserSettings.h"

#include "state/StateDocument.h"
#include "state/WholeFile.h"

#include <map>
#include <mutex>

namespace
{
// the layout juce::PropertiesFile writes, so either can read the other's file
constexpr const char* rootTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";
} // namespace

juce::File UserSettings::fileIn (const juce::File& presetFolder)
{
    return presetFolder.getChildFile (fileName);
}

std::shared_ptr<UserSettings> UserSettings::open (const juce::File& settingsFile)
{
    // weak entries: the settings go when the last window using them closes, and
    // are read again (with what another process wrote meanwhile) by the next one
    static std::mutex registryLock;
    static std::map<juce::String, std::weak_ptr<UserSettings>> registry;

    const std::lock_guard<std::mutex> guard (registryLock);
    auto& entry = registry[settingsFile.getFullPathName()];
    if (auto shared = entry.lock())
        return shared;
    auto created = std::make_shared<UserSettings> (settingsFile);
    entry = created;
    return created;
}

UserSettings::UserSettings (const juce::File& settingsFile) : file (settingsFile)
{
    load();
}

void UserSettings::load()
{
    // File::getSize is 0 for a missing or unreadable file and for a folder
    if (! file.existsAsFile() || file.getSize() <= 0 || file.getSize() > maxFileBytes)
        return;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() > (size_t) maxFileBytes)
        return; // it grew while being read

    const auto root = StateDocument::parse (static_cast<const char*> (data.getData()), data.getSize());
    if (root == nullptr || ! root->hasTagName (rootTag))
        return;

    for (const auto* entry : root->getChildWithTagNameIterator (valueTag))
    {
        const auto key = entry->getStringAttribute (nameAttribute);
        const auto value = entry->getStringAttribute (valueAttribute);
        if (key.isEmpty() || key.length() > maxValueLength || value.length() > maxValueLength)
            continue;
        values.set (key, value);
    }
}

juce::Result UserSettings::save() const
{
    juce::XmlElement root (rootTag);
    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
    {
        auto* entry = root.createNewChildElement (valueTag);
        entry->setAttribute (nameAttribute, keys[i]);
        entry->setAttribute (valueAttribute, texts[i]);
    }

    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot write " + file.getFullPathName() + ": its folder cannot be made");
    const auto text = root.toString().toStdString();
    return writeWholeFile (file, text.data(), text.size());
}

juce::String UserSettings::getString (const char* key, const juce::String& fallback) const
{
    const juce::ScopedLock reading (lock);
    return values.getAllKeys().contains (key) ? values[key] : fallback;
}

bool UserSettings::getBool (const char* key, bool fallback) const
{
    const auto text = getString (key).trim();
    if (text == "1" || text.equalsIgnoreCase ("true"))
        return true;
    if (text == "0" || text.equalsIgnoreCase ("false"))
        return false;
    return fallback;
}

juce::File UserSettings::getFolder (const char* key, const juce::File& fallback) const
{
    // a relative or empty path names no folder (and juce::File must only ever hold absolute ones)
    const auto path = getString (key);
    if (! juce::File::isAbsolutePath (path))
        return fallback;

    for (auto folder = juce::File (path);; folder = folder.getParentDirectory())
    {
        if (folder.isDirectory())
            return folder.isRoot() ? fallback : folder; // the bare root says nothing about where the user was
        if (folder.isRoot() || folder.getParentDirectory() == folder)
            return fallback;
    }
}

juce::Result UserSettings::setString (const char* key, const juce::String& value)
{
    const juce::ScopedLock writing (lock);
    if (values.getAllKeys().contains (key) && values[key] == value)
        return juce::Result::ok();
    values.set (key, value);
    return save();
}

juce::Result UserSettings::setBool (const char* key, bool value)
{
    return setString (key, value ? "1" : "0");
}

juce::Result UserSettings::setFolder (const char* key, const juce::File& folder)
{
    return setString (key, folder.getFullPathName());
}
