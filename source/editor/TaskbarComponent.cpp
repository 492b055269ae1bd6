#include "editor/TaskbarComponent.h"

#include "EditHistory.h"
#include "PluginProcessor.h"
#include "editor/HistoryCommands.h"
#include "state/StateIDs.h"

namespace
{
const char* const presetIndexPropertyID = StateIDs::presetIndex;
const char* const presetNamePropertyID = StateIDs::presetName;
const char* const defaultPresetName = "Default";

// Design x and width of each child, in taskbar units.
struct ChildSpan
{
    float x, width;
};
constexpr ChildSpan burgerSpan { 0.0f, 45.6f };
constexpr ChildSpan saveSpan { 45.7f, 36.0f };
constexpr ChildSpan dropdownSpan { 81.7f, 361.8f };
constexpr ChildSpan prevSpan { 443.4f, 41.3f };
constexpr ChildSpan nextSpan { 484.8f, 39.6f };

// The factory preset stored in the state, or -1. The property comes back from a
// host project as text, so anything but a plain integer is "none".
int readStoredPresetIndex (const juce::var& stored)
{
    if (stored.isInt())
        return (int) stored;
    const auto text = stored.toString().trim();
    constexpr int maxDigits = 6; // far beyond any library, and no overflow when read
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    if (digits.isEmpty() || digits.length() > maxDigits || ! digits.containsOnly ("0123456789"))
        return -1;
    return text.getIntValue();
}

// The user preset a state came from, as the bar shows it. A host project may
// hold anything here: line breaks and other control characters become spaces
// and the name is cut short, so it always fits on the bar's one line.
juce::String readStoredPresetName (const juce::var& stored, int maxLength)
{
    auto text = stored.toString().substring (0, maxLength);
    juce::String printable;
    for (auto c : text)
        printable += (c < 0x20 || c == 0x7f) ? juce::juce_wchar (' ') : c;
    return printable.trim();
}
} // namespace

TaskbarComponent::TaskbarComponent (QDGramoluxAudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                    const juce::File& documentsFolder)
    : processor (p), valueTreeState (state), presetManager (std::make_unique<PresetManager> (p, documentsFolder))
{
    defaultPresetFolder = presetManager->presetFolder;
    userSettings = UserSettings::open (UserSettings::fileIn (defaultPresetFolder));
    presetManager->presetFolder = presetDialogFolder();

    burgerLookAndFeel = std::make_unique<BurgerMenuButtonLookAndFeel>();
    saveLookAndFeel = std::make_unique<PresetSaveButtonLookAndFeel>();
    dropdownLookAndFeel = std::make_unique<PresetDropdownLookAndFeel>();
    navigationLookAndFeel = std::make_unique<PresetNavButtonLookAndFeel>();
    burgerMenuButton.setLookAndFeel (burgerLookAndFeel.get());
    presetSaveButton.setLookAndFeel (saveLookAndFeel.get());
    presetDropdown.setLookAndFeel (dropdownLookAndFeel.get());
    prevPresetButton.setLookAndFeel (navigationLookAndFeel.get());
    nextPresetButton.setLookAndFeel (navigationLookAndFeel.get());

    for (auto* child : std::initializer_list<juce::Component*> { &burgerMenuButton, &presetSaveButton, &presetDropdown,
                                                                 &prevPresetButton, &nextPresetButton })
        child->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    burgerMenuButton.setTooltip ("Menu: load a preset file, reset, MIDI learn, tooltips");
    presetSaveButton.setTooltip ("Save the current settings as a preset file");
    presetDropdown.setTooltip ("Choose a factory preset");
    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    // the drop-down lifts under the mouse like the buttons
    presetDropdown.setRepaintsOnMouseActivity (true);

    burgerMenuButton.onClick = [this] { showBurgerMenuDropdown(); };
    presetSaveButton.onClick = [this] { onPresetSaveClicked(); };
    presetDropdown.onChange = [this] { presetDropdownChanged(); };
    prevPresetButton.onClick = [this] { showPreviousPreset(); };
    nextPresetButton.onClick = [this] { showNextPreset(); };

    for (auto* child : std::initializer_list<juce::Component*> { &burgerMenuButton, &presetSaveButton, &presetDropdown,
                                                                 &prevPresetButton, &nextPresetButton })
        addAndMakeVisible (child);

    // the editor opens on the preset the project remembers; its values are already in the state
    showPresetFromState();
    valueTreeState.state.addListener (this);
}

TaskbarComponent::~TaskbarComponent()
{
    valueTreeState.state.removeListener (this);
    cancelPendingUpdate();
    // the children let go of their looks before the looks are destroyed
    burgerMenuButton.setLookAndFeel (nullptr);
    presetSaveButton.setLookAndFeel (nullptr);
    presetDropdown.setLookAndFeel (nullptr);
    prevPresetButton.setLookAndFeel (nullptr);
    nextPresetButton.setLookAndFeel (nullptr);
    navigationLookAndFeel.reset();
    dropdownLookAndFeel.reset();
    saveLookAndFeel.reset();
    burgerLookAndFeel.reset();
}

void TaskbarComponent::resized()
{
    const float sx = (float) getWidth() / designWidth;
    const float sy = (float) getHeight() / designHeight;
    const int height = juce::roundToInt (designHeight * sy);

    auto place = [sx, height] (juce::Component& child, ChildSpan span)
    { child.setBounds (juce::roundToInt (span.x * sx), 0, juce::roundToInt (span.width * sx), height); };
    place (burgerMenuButton, burgerSpan);
    place (presetSaveButton, saveSpan);
    place (presetDropdown, dropdownSpan);
    place (prevPresetButton, prevSpan);
    place (nextPresetButton, nextSpan);
}

void TaskbarComponent::updatePresetDisplay()
{
    presetDropdown.clear (juce::dontSendNotification);

    const auto& presets = presetManager->factoryPresets;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const int itemID = i + 1;
        presetDropdown.addItem (presets[(size_t) i].name, itemID);
        // listed in its place with its number, but there is nothing to load
        if (! presetManager->hasBuiltInFile (i))
            presetDropdown.setItemEnabled (itemID, false);
    }

    if (presetManager->currentPresetIndex < 0)
        presetDropdown.setText (presetManager->currentPresetName, juce::dontSendNotification);
    else
        presetDropdown.setSelectedItemIndex (presetManager->currentPresetIndex, juce::dontSendNotification);
}

void TaskbarComponent::showPresetFromState()
{
    juce::var storedIndex, storedName;
    {
        // a host may be restoring the state on another thread
        const juce::ScopedLock reading (processor.getStateLock());
        storedIndex = valueTreeState.state.getProperty (presetIndexPropertyID, -1);
        storedName = valueTreeState.state.getProperty (presetNamePropertyID, {});
    }

    const int index = readStoredPresetIndex (storedIndex);
    const auto name = readStoredPresetName (storedName, maxStoredPresetNameLength);
    if (juce::isPositiveAndBelow (index, (int) presetManager->factoryPresets.size()))
    {
        presetManager->currentPresetIndex = index;
        presetManager->currentPresetName = presetManager->factoryPresets[(size_t) index].name;
    }
    else
    {
        // a user preset by its name; older states kept none and meant "Default"
        presetManager->currentPresetIndex = -1;
        presetManager->currentPresetName = name.isNotEmpty() ? name : juce::String (defaultPresetName);
    }
    updatePresetDisplay();
}

void TaskbarComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // any thread; parameter values change on the "PARAM" children and are not ours
    if (tree.hasType (StateIDs::root) &&
        (property == juce::Identifier (presetIndexPropertyID) || property == juce::Identifier (presetNamePropertyID)))
        triggerAsyncUpdate();
}

void TaskbarComponent::valueTreeRedirected (juce::ValueTree&)
{
    // the whole state was replaced: a restore, on whatever thread the host called it
    triggerAsyncUpdate();
}

void TaskbarComponent::handleAsyncUpdate()
{
    showPresetFromState();
}

juce::File TaskbarComponent::presetDialogFolder() const
{
    return userSettings->getFolder (UserSettings::lastPresetFolderKey, defaultPresetFolder);
}

void TaskbarComponent::rememberPresetFolder (const juce::File& folder)
{
    presetManager->presetFolder = folder;
    // the process remembers even when the settings file cannot be written; nothing to tell the user
    userSettings->setFolder (UserSettings::lastPresetFolderKey, folder);
}

void TaskbarComponent::setWindowRatio (float ratio)
{
    burgerLookAndFeel->windowRatio = ratio;
    saveLookAndFeel->windowRatio = ratio;
    dropdownLookAndFeel->windowRatio = ratio;
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getNumComponents() > 0)
        if (auto* topLevel = desktop.getComponent (0))
            topLevel->repaint();
    navigationLookAndFeel->windowRatio = ratio;
}

//==============================================================================
void TaskbarComponent::presetDropdownChanged()
{
    const int index = presetDropdown.getSelectedItemIndex();
    if (index >= 0)
        loadAsOneStep ([&] { presetManager->loadFactoryPreset (index); });
    updatePresetDisplay();
}

int TaskbarComponent::neighbourWithFile (int from, int step) const
{
    const int count = (int) presetManager->factoryPresets.size();
    for (int i = from + step; i >= 0 && i < count; i += step)
        if (presetManager->hasBuiltInFile (i))
            return i;
    return -1;
}

// Previous and next step over the listed entries that have no file, as the
// drop-down does; going forward wraps from the last preset to "Default", going
// back stops at "Default".
void TaskbarComponent::showPreviousPreset()
{
    const int previous = neighbourWithFile (presetManager->currentPresetIndex, -1);
    loadAsOneStep (
        [&]
        {
            if (previous >= 0)
                presetManager->loadFactoryPreset (previous);
            else
                presetManager->loadDefaultPreset();
        });
    updatePresetDisplay();
}

void TaskbarComponent::showNextPreset()
{
    const int current = presetManager->currentPresetIndex;
    const int next = neighbourWithFile (current, 1);
    loadAsOneStep (
        [&]
        {
            if (next >= 0)
                presetManager->loadFactoryPreset (next);
            else if (current >= 0)
                presetManager->loadDefaultPreset();
        });
    updatePresetDisplay();
}

void TaskbarComponent::loadAsOneStep (const std::function<void()>& load, const juce::String& name)
{
    // a preset changes parameters, settings and slots at once: one step puts them all back
    processor.getEditHistory().perform (EditHistory::Scope::everything(), name, load);
}

//==============================================================================
juce::PopupMenu TaskbarComponent::createBurgerMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (burgerLookAndFeel.get());
    HistoryCommands::addMenuItems (menu, processor.getEditHistory(), undoItem, redoItem);
    menu.addSeparator();
    menu.addItem (loadPresetItem, "Load Preset...");
    menu.addItem (resetToDefaultItem, "Reset to Default");
    menu.addSeparator();
    menu.addItem (midiLearnItem, "MIDI Learn...");
    menu.addItem (clearMidiMappingsItem, "Clear All MIDI Mappings");
    juce::PopupMenu channels;
    channels.setLookAndFeel (burgerLookAndFeel.get());
    const int channel = processor.getTriggerChannel();
    channels.addItem (triggerChannelAnyItem, "Any Channel", true, channel == NoteTriggers::anyChannel);
    for (int c = 1; c <= NoteTriggers::maxChannel; ++c)
        channels.addItem (triggerChannelFirstItem + c - 1, "Channel " + juce::String (c), true, channel == c);
    menu.addSubMenu ("Trigger Notes Channel", channels);
    menu.addSeparator();
    menu.addItem (showTooltipsItem, "Show Tooltips", true, tooltipsShown);
    // for live input: the pitch shifter goes out and its latency with it
    menu.addItem (lowLatencyItem, "Low Latency", true, processor.isLowLatency());
    return menu;
}

void TaskbarComponent::showBurgerMenuDropdown()
{
    createBurgerMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&burgerMenuButton),
                                      [safeThis = SafePointer<TaskbarComponent> (this)] (int result)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->burgerMenuItemChosen (result);
                                      });
}

void TaskbarComponent::burgerMenuItemChosen (int result)
{
    switch (result)
    {
    case loadPresetItem:
        loadCustomPreset();
        break;
    case resetToDefaultItem:
        loadAsOneStep ([this] { presetManager->loadDefaultPreset(); }, "Reset to Default");
        updatePresetDisplay();
        break;
    case undoItem:
        processor.getEditHistory().undo();
        break;
    case redoItem:
        processor.getEditHistory().redo();
        break;
    case midiLearnItem:
        if (onMidiLearnRequested)
            onMidiLearnRequested();
        break;
    case clearMidiMappingsItem:
        if (onClearMidiMappingsRequested)
            onClearMidiMappingsRequested();
        break;
    case showTooltipsItem:
        tooltipsShown = ! tooltipsShown;
        if (onTooltipsShownChanged)
            onTooltipsShownChanged (tooltipsShown);
        break;
    case lowLatencyItem:
        processor.setLowLatency (! processor.isLowLatency());
        if (onLowLatencyChanged)
            onLowLatencyChanged();
        break;
    default:
        // a trigger channel, or dismissed (0)
        processor.getEditHistory().perform (EditHistory::Scope::triggerSettings(), "Trigger Notes Channel",
                                            [&]
                                            {
                                                if (result == triggerChannelAnyItem)
                                                    processor.setTriggerChannel (NoteTriggers::anyChannel);
                                                else if (result >= triggerChannelFirstItem &&
                                                         result < triggerChannelFirstItem + NoteTriggers::maxChannel)
                                                    processor.setTriggerChannel (result - triggerChannelFirstItem + 1);
                                            });
        break;
    }
}

//==============================================================================
void TaskbarComponent::launchNativeFileDialog (const FileDialogRequest& request, FileChosenCallback chosen)
{
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startFolder, request.filePattern);
    // the dialog keeps itself alive through its callback, so the editor may close while it is open
    chooser->launchAsync (request.flags,
                          [chooser, chosen = std::move (chosen)] (const juce::FileChooser& fc) { chosen (fc.getResult()); });
}

void TaskbarComponent::askToOverwrite (const juce::File& file, OverwriteAnswerCallback answer)
{
    // the framework's own overwrite question, for a name the dialog did not see
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle (TRANS ("File already exists"))
            .withMessage (TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName()) + "\n\n" +
                          TRANS ("Are you sure you want to overwrite it?"))
            .withButton (TRANS ("Overwrite"))
            .withButton (TRANS ("Cancel"));
    juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) { answer (result == 1); });
}

void TaskbarComponent::showSaveFailure (const juce::String& message)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (TRANS ("Preset not saved"))
                             .withMessage (message + "\n\n" + TRANS ("Any existing file of that name is unchanged."))
                             .withButton (TRANS ("OK"));
    juce::AlertWindow::showAsync (options, nullptr);
}

void TaskbarComponent::showLoadFailure (const juce::String& message)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (TRANS ("Preset not loaded"))
                             .withMessage (message + "\n\n" + TRANS ("Nothing was changed."))
                             .withButton (TRANS ("OK"));
    juce::AlertWindow::showAsync (options, nullptr);
}

void TaskbarComponent::onPresetSaveClicked()
{
    const int dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                            juce::FileBrowserComponent::warnAboutOverwriting;
    launchFileDialog ({ "Save Preset", presetDialogFolder(), "*" + presetManager->presetExtension, dialogFlags },
                      [safeThis = SafePointer<TaskbarComponent> (this)] (const juce::File& chosen)
                      {
                          if (safeThis != nullptr)
                              safeThis->savePresetAs (chosen);
                      });
}

void TaskbarComponent::savePresetAs (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto& extension = presetManager->presetExtension;
    const auto target = chosen.hasFileExtension (extension) ? chosen : chosen.withFileExtension (extension);

    // the dialog asked about the name it was given; a name that gained the
    // extension may still hit an existing preset
    if (target != chosen && target.exists())
    {
        confirmOverwrite (target,
                          [safeThis = SafePointer<TaskbarComponent> (this), target] (bool replace)
                          {
                              if (safeThis != nullptr && replace)
                                  safeThis->writePresetFile (target);
                          });
        return;
    }
    writePresetFile (target);
}

void TaskbarComponent::writePresetFile (const juce::File& target)
{
    if (const auto result = presetManager->saveUserPreset (target); result.failed())
        reportSaveFailure (result.getErrorMessage());
    else
        rememberPresetFolder (target.getParentDirectory());
    updatePresetDisplay();
}

void TaskbarComponent::loadCustomPreset()
{
    const int dialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    launchFileDialog ({ "Load Preset", presetDialogFolder(), "*" + presetManager->presetExtension, dialogFlags },
                      [safeThis = SafePointer<TaskbarComponent> (this)] (const juce::File& chosen)
                      {
                          if (safeThis != nullptr)
                              safeThis->loadPresetFile (chosen);
                      });
}

void TaskbarComponent::loadPresetFile (const juce::File& chosen)
{
    if (chosen == juce::File() || ! chosen.existsAsFile())
        return;

    rememberPresetFolder (chosen.getParentDirectory());
    const auto why = [&chosen] (const juce::String& reason) { return "Cannot load " + chosen.getFullPathName() + ": " + reason; };

    juce::String failure;
    juce::MemoryBlock data;
    if (! chosen.hasFileExtension (presetManager->presetExtension))
        failure = why ("a preset file ends in " + presetManager->presetExtension);
    else if (chosen.getSize() > maxPresetFileBytes)
        failure = why ("the file is far too large to be a preset");
    else if (! chosen.loadFileAsData (data))
        failure = why ("the file cannot be read");
    // the safe reader: a preset file may come from anywhere
    else if (auto root = parsePresetDocument (static_cast<const char*> (data.getData()), data.getSize()))
    {
        loadAsOneStep (
            [&]
            {
                presetManager->loadPresetFromXml (std::move (root));
                presetManager->currentPresetName = chosen.getFileNameWithoutExtension();
                presetManager->currentPresetIndex = -1;
                presetManager->storePresetIndexInState (-1);
            });
    }
    else
        failure = why ("it is not a Gramolux preset, or it is damaged");

    updatePresetDisplay();
    if (failure.isNotEmpty() && reportLoadFailure)
        reportLoadFailure (failure);
}
