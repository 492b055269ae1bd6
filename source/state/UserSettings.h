#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// What the user's own copy of Gramolux remembers between sessions: the folders
// the dialogs last opened in, whether tooltips are shown. Not part of any host
// project; one small XML file beside the user presets, shared by every
// instance in the process (open() hands out one object per file).
//
// The file comes from outside and may be missing, unreadable, cut short, huge
// or not ours: reading never fails, it only falls back to the defaults. Every
// change is kept in memory at once, so the process remembers it even when the
// file cannot be written, and the file is written whole or not at all.
//
// Message thread; the object locks itself, so a stray call from elsewhere is safe.
class UserSettings
{
public:
    // The keys; a file holds these as "VALUE" entries of a "PROPERTIES" root.
    static constexpr const char* lastSampleFolderKey = "lastSampleFolder";
    static constexpr const char* lastPresetFolderKey = "lastPresetFolder";

    static constexpr const char* fileName = "Gramolux Settings.xml";
    // a settings file is a few hundred bytes; anything this big is not ours and is not read
    static constexpr juce::int64 maxFileBytes = 256 * 1024;
    // longer values (and keys) from a file are dropped: no path or flag comes near it
    static constexpr int maxValueLength = 4096;

    // The settings file of the user whose presets live in presetFolder.
    static juce::File fileIn (const juce::File& presetFolder);

    // The process's one settings object for that file, read on first use.
    static std::shared_ptr<UserSettings> open (const juce::File& settingsFile);

    // Reads the file now; see open() for the shared one.
    explicit UserSettings (const juce::File& settingsFile);

    juce::String getString (const char* key, const juce::String& fallback = {}) const;
    bool getBool (const char* key, bool fallback) const;
    // A remembered folder that still exists; otherwise the nearest folder above
    // it that does (a renamed project folder leaves its parent), else fallback.
    juce::File getFolder (const char* key, const juce::File& fallback) const;

    // Each setter keeps the value and writes the file; the result names the file
    // and the reason when the write failed (the value is still remembered).
    juce::Result setString (const char* key, const juce::String& value);
    juce::Result setBool (const char* key, bool value);
    juce::Result setFolder (const char* key, const juce::File& folder);

    const juce::File& getFile() const noexcept { return file; }

private:
    void load();
    juce::Result save() const;

    const juce::File file;
    juce::StringPairArray values { false }; // keys are exact
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (UserSettings)
};
