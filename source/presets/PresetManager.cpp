/*
 * Lists, loads and saves presets, and tracks which one is current and whether its values have been
 * changed since. Factory presets come from files built into the binary, user presets from a folder
 * on disk; both are parsed to XML and go through loadPresetFromXml, which sets the parameters and
 * then records their values as the baseline for the change mark. The callers set the current name,
 * index and file afterwards, and then storePresetIndexInState copies name and index into the
 * plug-in state. Edits of the shared state are made under the processor's state lock.
 */
#include "presets/PresetManager.h"

#include "PluginProcessor.h"
#include "state/StateDocument.h"
#include "state/StateIDs.h"
#include "state/WholeFile.h"

#include <BinaryData.h>

namespace
{
// Used both to strip the number from a name and to pad the new one, so the two stay the same
// width.
constexpr int factoryNumberDigits = 3;
constexpr juce::juce_wchar emDash = 0x2014;
constexpr juce::juce_wchar enDash = 0x2013;

const char* const presetIndexPropertyID = StateIDs::presetIndex;
const char* const presetNamePropertyID = StateIDs::presetName;
// type of the parameter-tree state, and so the root of every preset document
const char* const stateTreeType = StateIDs::root;
const char* const midiMappingsType = StateIDs::midiMappings;

bool startsWithNumberSeparator (const juce::String& name)
{
    // An empty string yields the terminating 0 here, which is no separator, so the stripping loop
    // ends when nothing is left.
    const auto first = name[0];
    return first == '-' || first == '.' || first == emDash || first == enDash;
}
} // namespace

// Strips a leading three-digit number and the separators after it: "007 - Dive" becomes "- Dive"
// after the digits are cut, then "Dive". A name that does not start with three ASCII digits comes
// back unchanged.
juce::String cleanFactoryPresetName (const juce::String& name)
{
    // At least one character must follow the digits, so a name that is just "123" is kept.
    if (name.length() < factoryNumberDigits + 1)
        return name;
    for (int i = 0; i < factoryNumberDigits; ++i)
        if (name[i] < '0' || name[i] > '9')
            return name;

    auto cleaned = name.substring (factoryNumberDigits).trimStart();
    while (startsWithNumberSeparator (cleaned))
        cleaned = cleaned.substring (1).trimStart();
    return cleaned;
}

// Text that fails to parse, or whose root is not an array, gives an empty list.
std::vector<PresetManager::FactoryPreset> buildFactoryPresetList (const juce::String& presetIndexJson)
{
    std::vector<PresetManager::FactoryPreset> list;

    juce::var parsed;
    if (juce::JSON::parse (presetIndexJson, parsed).failed())
        return list;
    const auto* entries = parsed.getArray();
    if (entries == nullptr)
        return list;

    int number = 1; // position among accepted entries, shown instead of the number in the file
    for (const auto& entry : *entries)
    {
        // a non-object entry gives empty texts and is left out
        const auto name = entry.getProperty ("name", {}).toString().trim();
        const auto filename = entry.getProperty ("filename", {}).toString();
        if (name.isEmpty() || filename.isEmpty())
            continue;

        // The number counts accepted entries only: if "017 - Dive" is the third one kept, it is
        // shown as "003 - Dive".
        list.push_back (
            { juce::String (number).paddedLeft ('0', factoryNumberDigits) + " - " + cleanFactoryPresetName (name), filename });
        ++number;
    }
    return list;
}

// Cuts to the length first, then turns control characters into spaces and trims, so the result can
// be shorter than the limit, or empty when nothing printable remains.
juce::String printablePresetName (const juce::String& name, int maxLength)
{
    juce::String printable;
    for (auto c : name.substring (0, maxLength))
        printable += (c < 0x20 || c == 0x7f) ? juce::juce_wchar (' ') : c;
    return printable.trim();
}

std::unique_ptr<juce::XmlElement> parsePresetDocument (const char* utf8, size_t numBytes)
{
    auto root = StateDocument::parse (utf8, numBytes);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (stateTreeType))
        return {};
    return root;
}

// Finds a resource by the file name it had before embedding, through two parallel lists. The data
// belongs to the binary and must not be freed; size is 0 whenever null is returned.
const char* findEmbeddedResource (const juce::String& originalFilename, int& size)
{
    size = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (originalFilename == BinaryData::originalFilenames[i])
        {
            int found = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], found);
            if (data == nullptr || found <= 0)
                return nullptr;
            size = found;
            return data;
        }
    }
    return nullptr;
}

PresetManager::PresetManager (QDGramoluxAudioProcessor& p, const juce::File& documentsFolder) : processor (p)
{
    int size = 0;
    if (const auto* json = findEmbeddedResource ("presets.json", size))
        factoryPresets = buildFactoryPresetList (juce::String::fromUTF8 (json, size));

    presetFolder = documentsFolder.getChildFile (presetFolderName);
    if (! presetFolder.exists())
        presetFolder.createDirectory(); // a folder that cannot be made only leaves the dialogs without a start folder
    // This folder stays fixed as the one that is listed, while presetFolder moves to wherever the
    // user last saved.
    userPresetFolder = presetFolder;
    scanUserPresets();
    rememberPresetValues();
}

void PresetManager::scanUserPresets()
{
    userPresets.clear();
    // names only: a file is opened when it is chosen, so a damaged one is listed and explained then
    for (const auto& entry : juce::RangedDirectoryIterator (userPresetFolder, false, "*" + presetExtension,
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        // The limit applies in the order the directory yields files, before sorting, and counts
        // only entries that were accepted.
        if ((int) userPresets.size() >= maxListedUserPresets)
            break;
        const auto& file = entry.getFile();
        if (! file.hasFileExtension (presetExtension))
            continue; // the wildcard may match more on some systems
        const auto name = printablePresetName (file.getFileNameWithoutExtension(), maxShownNameLength);
        if (name.isNotEmpty())
            userPresets.push_back ({ name, file });
    }
    std::sort (userPresets.begin(), userPresets.end(),
               [] (const UserPreset& a, const UserPreset& b)
               {
                   const int order = a.name.compareIgnoreCase (b.name);
                   // names that differ only in case keep one order on every system
                   return order != 0 ? order < 0 : a.file.getFileName() < b.file.getFileName();
               });
}

int PresetManager::currentUserPresetIndex() const
{
    // A factory preset is current, or no file is. A current file outside the listed folder also
    // ends in -1, after the search.
    if (currentPresetIndex >= 0 || currentUserPresetFile == juce::File())
        return -1;
    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].file == currentUserPresetFile)
            return (int) i;
    return -1;
}

void PresetManager::rememberPresetValues()
{
    presetValues.clear();
    for (auto* parameter : processor.getParameters())
        presetValues.emplace_back (parameter, parameter->getValue());
}

bool PresetManager::isCurrentPresetChanged() const
{
    // Exact comparison works because the baseline was read back from the parameters themselves.
    // Moving a control back to precisely its old value clears the mark.
    for (const auto& [parameter, value] : presetValues)
        if (parameter->getValue() != value)
            return true;
    return false;
}

juce::String PresetManager::shownPresetName() const
{
    // The star is added to the returned text only; currentPresetName stays plain because it is
    // also stored in the state.
    return isCurrentPresetChanged() ? currentPresetName + " *" : currentPresetName;
}

void PresetManager::loadFactoryPreset (int index)
{
    if (index < 0 || index >= (int) factoryPresets.size())
        return;

    const auto& preset = factoryPresets[(size_t) index];
    int size = 0;
    const auto* data = findEmbeddedResource (preset.filename, size);
    if (data == nullptr)
        return; // listed without a built-in file: nothing changes

    auto root = parsePresetDocument (data, (size_t) size);
    if (root == nullptr)
        return;

    // The checks above all return before this point, so a preset that cannot be read leaves the
    // parameters and the current name as they were.
    loadPresetFromXml (std::move (root));
    currentPresetName = preset.name;
    currentPresetIndex = index;
    currentUserPresetFile = juce::File();
    storePresetIndexInState (index);
}

bool PresetManager::hasBuiltInFile (int index) const
{
    if (index < 0 || index >= (int) factoryPresets.size())
        return false;
    int size = 0;
    return findEmbeddedResource (factoryPresets[(size_t) index].filename, size) != nullptr;
}

void PresetManager::applyParameterValue (const juce::String& parameterID, const juce::var& plainValue)
{
    // These two share the root's attributes with the flat parameter form. A saved file can carry
    // the index of the preset that was current before the save, so they are ignored on load.
    if (parameterID == presetIndexPropertyID || parameterID == presetNamePropertyID)
        return;

    auto* parameter = processor.getValueTreeState().getParameter (parameterID);
    if (parameter == nullptr)
        return;

    double value = 0.0;
    if (! StateDocument::readFiniteNumber (plainValue, value))
        return; // nan or inf must never reach a parameter

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}

void PresetManager::loadPresetFromXml (std::unique_ptr<juce::XmlElement> root, bool keepsSavedView)
{
    if (root == nullptr)
        return;

    // Held to the end of the function, so the parameters, trigger source, slots and baseline
    // change under one lock.
    const juce::ScopedLock stateEdit (processor.getStateLock());
    const auto tree = StateDocument::toValueTree (*root);

    // flat form: one root attribute per parameter
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        applyParameterValue (name.toString(), tree.getProperty (name));
    }

    // tree form: one "PARAM" child per parameter, as the plug-in state stores them
    bool namesView = tree.hasProperty (ParameterIDs::viewModeID);
    // Runs after the root attributes, so where a document has both forms for one parameter, the
    // child's value wins.
    for (const auto& child : tree)
        if (child.hasType (StateIDs::param) && child.hasProperty (StateIDs::paramValue))
        {
            const auto id = child.getProperty (StateIDs::paramId).toString();
            applyParameterValue (id, child.getProperty (StateIDs::paramValue));
            // A view given as a root attribute counts for every caller, one given as a child only
            // when the caller asks to keep the saved view.
            namesView = namesView || (keepsSavedView && id == ParameterIDs::viewModeID);
        }

    // factory presets are played live; a user preset opens where it was saved
    if (! namesView)
        if (auto* viewMode = processor.getValueTreeState().getParameter (ParameterIDs::viewModeID))
            viewMode->setValueNotifyingHost (0.0f);

    // a preset from before notes could fire gestures says nothing: the grid
    processor.setTriggerSource (QDGramoluxAudioProcessor::triggerSourceFromState (tree.getProperty (StateIDs::trigger)));

    processor.updateParameters();
    // a document with slot data (a user preset) replaces the slots; a factory preset leaves them
    processor.readSampleFromState (tree);
    // Comes last so that the view reset above is part of the baseline and does not show as a user
    // change.
    rememberPresetValues();
}

juce::Result PresetManager::loadUserPreset (const juce::File& file)
{
    const auto why = [&file] (const juce::String& reason)
    { return juce::Result::fail ("Cannot load " + file.getFullPathName() + ": " + reason); };

    if (! file.existsAsFile())
        return why ("the file is gone");
    if (! file.hasFileExtension (presetExtension))
        return why ("a preset file ends in " + presetExtension);
    // Checked before reading, so an oversized file is never pulled into memory.
    if (file.getSize() > maxPresetFileBytes)
        return why ("the file is far too large to be a preset");
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return why ("the file cannot be read");
    // the safe reader: a preset file may come from anywhere
    auto root = parsePresetDocument (static_cast<const char*> (data.getData()), data.getSize());
    if (root == nullptr)
        return why ("it is not a Gramolux preset, or it is damaged");

    loadPresetFromXml (std::move (root), true);
    currentPresetName = file.getFileNameWithoutExtension();
    currentPresetIndex = -1;
    currentUserPresetFile = file;
    // Must follow the assignment of currentPresetName, which is written to the state for a
    // negative index.
    storePresetIndexInState (-1);
    return juce::Result::ok();
}

void PresetManager::loadDefaultPreset()
{
    const juce::ScopedLock stateEdit (processor.getStateLock());
    // Defaults are stored normalised, but applyParameterValue expects plain values, hence the
    // conversion here and back again there. Trigger source and slots are not touched.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            applyParameterValue (ranged->getParameterID(), (double) ranged->convertFrom0to1 (ranged->getDefaultValue()));

    processor.updateParameters();
    currentPresetName = "Default";
    currentPresetIndex = -1;
    currentUserPresetFile = juce::File();
    storePresetIndexInState (-1);
    rememberPresetValues();
}

void PresetManager::storePresetIndexInState (int index)
{
    // Callers may already hold this lock, as loadDefaultPreset does; a JUCE critical section can
    // be entered again by the same thread.
    const juce::ScopedLock stateEdit (processor.getStateLock());
    auto& state = processor.getValueTreeState().state;
    state.setProperty (presetIndexPropertyID, index, nullptr);
    // a user preset is known by its name alone, so a restore can show it on the bar again
    if (index < 0)
        state.setProperty (presetNamePropertyID, currentPresetName, nullptr);
    else
        state.removeProperty (presetNamePropertyID, nullptr);
}

juce::Result PresetManager::saveUserPreset (const juce::File& target)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock stateEdit (processor.getStateLock());
        // The lock is needed only for the copy. What is removed or added below changes the copy
        // alone, and the file is written without holding up other users of the state.
        copy = processor.getValueTreeState().copyState();
    }
    // MIDI mappings belong to the setup, not to a preset
    const auto mappings = copy.getChildWithName (midiMappingsType);
    if (mappings.isValid())
        copy.removeChild (mappings, nullptr);
    // so does the channel trigger notes come on
    copy.removeProperty (StateIDs::triggerChannel, nullptr);
    // Puts the slot data into the document, where readSampleFromState looks for it on loading.
    processor.writeSampleToState (copy);

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": the state has no document");

    WholeFileOutputStream stream (target);
    xml->writeTo (stream);
    const auto result = stream.commit();
    // Name, file and baseline move to the new preset only after a successful write; on failure the
    // old preset stays current and the change mark remains.
    if (result.wasOk())
    {
        currentPresetName = target.getFileNameWithoutExtension();
        currentPresetIndex = -1;
        currentUserPresetFile = target;
        storePresetIndexInState (-1);
        presetFolder = target.getParentDirectory();
        rememberPresetValues();
        // Rebuilds the list so a new file in the listed folder appears; indexes into the old list
        // may no longer fit.
        scanUserPresets();
    }
    return result;
}
