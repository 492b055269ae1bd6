#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class QDGramoluxAudioProcessor;

// The preset library: the factory presets built into the plug-in, the folder of
// user presets, and which preset is current. Message thread only. Created with
// the editor's taskbar; only the current preset, stored in the plug-in state
// (its index, and a user preset's name), outlives it.
class PresetManager
{
public:
    struct FactoryPreset
    {
        juce::String name;     // "001 - 1/4 > 1/4D Scratch Crushed Lo-Pass"
        juce::String filename; // source file name among the built-in resources
    };

    // A ".grlx" file of the user preset folder, listed by its name; its content is
    // read only when it is loaded.
    struct UserPreset
    {
        juce::String name; // the file name without extension, printable
        juce::File file;
    };

    // User preset files larger than this are not read: no preset comes near it
    // (eight full sample slots are a few hundred megabytes).
    static constexpr juce::int64 maxPresetFileBytes = juce::int64 (1) << 30;
    // a folder holding more presets than this lists the first ones by name
    static constexpr int maxListedUserPresets = 2000;
    // a listed file name is cut to this many characters (file systems allow 255 bytes)
    static constexpr int maxShownNameLength = 255;

    // The user preset folder lives in documentsFolder; tests pass a temporary
    // folder so they never touch the user's home.
    explicit PresetManager (
        QDGramoluxAudioProcessor& processor,
        const juce::File& documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    void loadFactoryPreset (int index);
    void loadDefaultPreset();
    // Applies a preset document (flat attributes and/or "PARAM" children, and its
    // sample slots when it carries any). Leaves the current name and index alone.
    // A factory preset is played live; a user preset (keepsSavedView) opens in
    // the view it names, as a root attribute or a "PARAM" child, and live when
    // it names none.
    void loadPresetFromXml (std::unique_ptr<juce::XmlElement> root, bool keepsSavedView = false);
    // Reads a user preset file (any file: it may be damaged or hostile) and, when
    // it is a preset, applies it and makes it current. On failure nothing changes
    // and the result names the file and the reason, for the user to see.
    juce::Result loadUserPreset (const juce::File& file);

    // Lists the ".grlx" files of the user preset folder, sorted by name whatever
    // the letter case; the files are not opened.
    void scanUserPresets();
    // the place in userPresets of the current preset, or -1
    int currentUserPresetIndex() const;

    // True when a parameter differs from what the current preset set (or what it
    // was when the preset was saved or the editor opened).
    bool isCurrentPresetChanged() const;
    // the current preset's name, with " *" while it is changed
    juce::String shownPresetName() const;
    // Takes the parameters' values as those of the current preset.
    void rememberPresetValues();
    // Stores the current preset in the state: index, and currentPresetName when index is -1.
    void storePresetIndexInState (int index);
    // Writes the current state, samples included and MIDI mappings left out, as
    // a user preset; on success it becomes the current preset. The file is
    // written whole or not at all: on failure the old file is untouched and the
    // result names the file and the reason, for the user to see.
    juce::Result saveUserPreset (const juce::File& target);
    // True when the factory entry at index has its preset file built in; 65 of
    // the listed entries do not, and loading them does nothing.
    bool hasBuiltInFile (int index) const;

    QDGramoluxAudioProcessor& processor;
    juce::String presetFolderName { "QD Gramolux Presets" };
    juce::String presetExtension { ".grlx" };
    juce::String currentPresetName { "Default" };
    int currentPresetIndex = -1; // into factoryPresets; -1 for "Default" or a user preset
    juce::File presetFolder;
    std::vector<FactoryPreset> factoryPresets;
    // the folder the list's user section shows: always the user preset folder,
    // wherever the dialogs last went
    juce::File userPresetFolder;
    std::vector<UserPreset> userPresets;
    // the file of the current preset while it is a user preset, else none
    juce::File currentUserPresetFile;

private:
    void applyParameterValue (const juce::String& parameterID, const juce::var& plainValue);

    // every parameter's normalised value as the current preset left it
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> presetValues;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

// The factory list from the text of "presets.json": entries without a name or a
// file are left out, names are cleaned and renumbered by their position.
std::vector<PresetManager::FactoryPreset> buildFactoryPresetList (const juce::String& presetIndexJson);

// "007 -- . Foo" -> "Foo": drops a leading three-digit number and the dashes and
// dots that follow it. Names that do not start with three digits stay as they are.
juce::String cleanFactoryPresetName (const juce::String& name);

// A name from outside (a file name, a stored state) as the preset bar shows it:
// control characters become spaces and it is cut to maxLength characters.
juce::String printablePresetName (const juce::String& name, int maxLength);

// A preset document parsed from UTF-8 text: null unless it parses safely (see
// StateDocument) and its root is "PARAMETERS" in any letter case.
std::unique_ptr<juce::XmlElement> parsePresetDocument (const char* utf8, size_t numBytes);

// Bytes of a built-in resource by its source file name; null (and size 0) when
// there is none or it is empty.
const char* findEmbeddedResource (const juce::String& originalFilename, int& size);
