#include "editor/TaskbarComponent.h"

#include "EditHistory.h"
#include "PluginProcessor.h"
#include "editor/HistoryCommands.h"
#include "skin/SkinGeometry.h"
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
    return printablePresetName (stored.toString(), maxLength);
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
    presetDropdown.setTooltip ("Choose a factory preset or one of your own");
    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    // the drop-down lifts under the mouse like the buttons
    presetDropdown.setRepaintsOnMouseActivity (true);

    burgerMenuButton.onClick = [this] { showBurgerMenuDropdown(); };
    presetSaveButton.onClick = [this] { onPresetSaveClicked(); };
    presetDropdown.onChange = [this] { presetDropdownChanged(); };
    presetDropdown.beforePopup = [this]
    {
        presetManager->scanUserPresets();
        updatePresetDisplay();
    };
    prevPresetButton.onClick = [this] { showPreviousPreset(); };
    nextPresetButton.onClick = [this] { showNextPreset(); };

    for (auto* child : std::initializer_list<juce::Component*> { &burgerMenuButton, &presetSaveButton, &presetDropdown,
                                                                 &prevPresetButton, &nextPresetButton })
        addAndMakeVisible (child);

    // the editor opens on the preset the project remembers; its values are already in the state
    showPresetFromState();
    valueTreeState.state.addListener (this);
    startTimer (changeMarkIntervalMs);
}

TaskbarComponent::~TaskbarComponent()
{
    stopTimer();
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
    using namespace SkinGeometry;
    const auto s = scaleOf (*this, designWidth, designHeight);
    const int height = toPixels (designHeight, s.y);

    auto place = [s, height] (juce::Component& child, ChildSpan span)
    { child.setBounds (toPixels (span.x, s.x), 0, toPixels (span.width, s.x), height); };
    place (burgerMenuButton, burgerSpan);
    place (presetSaveButton, saveSpan);
    place (presetDropdown, dropdownSpan);
    place (prevPresetButton, prevSpan);
    place (nextPresetButton, nextSpan);
}

void TaskbarComponent::updatePresetDisplay()
{
    presetDropdown.clear (juce::dontSendNotification);

    auto& manager = *presetManager;
    shownAsChanged = manager.isCurrentPresetChanged();
    const int currentFactory = manager.currentPresetIndex;
    const int currentUser = manager.currentUserPresetIndex();
    // the current entry carries the change mark, so the ticked line and the bar say the same
    const auto text = [this] (const juce::String& name, bool current) { return current && shownAsChanged ? name + " *" : name; };

    const auto& presets = manager.factoryPresets;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const int itemID = i + 1;
        presetDropdown.addItem (text (presets[(size_t) i].name, i == currentFactory), itemID);
        // listed in its place with its number, but there is nothing to load
        if (! manager.hasBuiltInFile (i))
            presetDropdown.setItemEnabled (itemID, false);
    }

    const auto& userPresets = manager.userPresets;
    if (! userPresets.empty())
    {
        presetDropdown.addSeparator();
        presetDropdown.addSectionHeading ("User Presets");
        for (int i = 0; i < (int) userPresets.size(); ++i)
            presetDropdown.addItem (text (userPresets[(size_t) i].name, i == currentUser), firstUserPresetItemID + i);
    }

    if (currentFactory >= 0)
        presetDropdown.setSelectedId (currentFactory + 1, juce::dontSendNotification);
    else if (currentUser >= 0)
        presetDropdown.setSelectedId (firstUserPresetItemID + currentUser, juce::dontSendNotification);
    else
        presetDropdown.setText (text (manager.currentPresetName, true), juce::dontSendNotification);
}

void TaskbarComponent::refreshChangeMark()
{
    if (presetManager->isCurrentPresetChanged() != shownAsChanged)
        updatePresetDisplay();
}

void TaskbarComponent::timerCallback()
{
    refreshChangeMark();
}

void TaskbarComponent::showPresetFromState()
{
    // a host may be restoring the state on another thread: the processor reads it under its lock
    const auto stored = processor.getStoredPreset();
    const int index = readStoredPresetIndex (stored.index);
    const auto name = readStoredPresetName (stored.name, maxStoredPresetNameLength);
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
        // the listed file of that name, unless the current file already has it (loaded from elsewhere)
        auto& file = presetManager->currentUserPresetFile;
        if (name.isEmpty() || file.getFileNameWithoutExtension() != name)
        {
            file = juce::File();
            if (name.isNotEmpty())
                for (const auto& preset : presetManager->userPresets)
                    if (preset.name == name)
                        file = preset.file;
        }
    }
    // the values are those the preset left, as far as anyone can tell now
    presetManager->rememberPresetValues();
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
    const int id = presetDropdown.getSelectedId();
    const int userIndex = id - firstUserPresetItemID;
    if (juce::isPositiveAndBelow (userIndex, (int) presetManager->userPresets.size()))
    {
        // a file that vanished or is damaged since the list was made is reported by name
        loadFirstOf ({ Stop { -1, userIndex } });
        return;
    }
    if (juce::isPositiveAndBelow (id - 1, (int) presetManager->factoryPresets.size()))
        loadAsOneStep ([&] { presetManager->loadFactoryPreset (id - 1); });
    updatePresetDisplay();
}

std::vector<TaskbarComponent::Stop> TaskbarComponent::presetStops() const
{
    std::vector<Stop> stops { Stop {} };
    // listed entries without a file are stepped over, as the drop-down does
    for (int i = 0; i < (int) presetManager->factoryPresets.size(); ++i)
        if (presetManager->hasBuiltInFile (i))
            stops.push_back ({ i, -1 });
    for (int i = 0; i < (int) presetManager->userPresets.size(); ++i)
        stops.push_back ({ -1, i });
    return stops;
}

int TaskbarComponent::currentStop() const
{
    const int factory = presetManager->currentPresetIndex;
    const int user = presetManager->currentUserPresetIndex();
    const auto stops = presetStops();
    for (size_t s = 1; s < stops.size(); ++s)
        if ((factory >= 0 && stops[s].factoryIndex == factory) || (user >= 0 && stops[s].userIndex == user))
            return (int) s;
    return 0;
}

bool TaskbarComponent::loadStop (const Stop& stop, juce::String& failure)
{
    if (stop.userIndex >= 0)
    {
        const auto result = presetManager->loadUserPreset (presetManager->userPresets[(size_t) stop.userIndex].file);
        if (result.failed() && failure.isEmpty())
            failure = result.getErrorMessage();
        return result.wasOk();
    }
    if (stop.factoryIndex >= 0)
    {
        presetManager->loadFactoryPreset (stop.factoryIndex);
        return presetManager->currentPresetIndex == stop.factoryIndex;
    }
    presetManager->loadDefaultPreset();
    return true;
}

void TaskbarComponent::loadFirstOf (const std::vector<Stop>& candidates)
{
    // a damaged user preset is reported and stepped over, so stepping never gets stuck on it
    juce::String failure;
    loadAsOneStep (
        [&]
        {
            for (const auto& stop : candidates)
                if (loadStop (stop, failure))
                    break;
        });
    updatePresetDisplay();
    if (failure.isNotEmpty() && reportLoadFailure)
        reportLoadFailure (failure);
}

// Going forward wraps from the last user preset (or the last factory preset when
// there is none) to "Default"; going back stops at "Default". A preset that is
// not on the walk (a user preset from another folder) counts as "Default".
void TaskbarComponent::showPreviousPreset()
{
    presetManager->scanUserPresets();
    const auto stops = presetStops();
    std::vector<Stop> candidates;
    for (int s = currentStop() - 1; s >= 1; --s)
        candidates.push_back (stops[(size_t) s]);
    candidates.push_back (Stop {});
    loadFirstOf (candidates);
}

void TaskbarComponent::showNextPreset()
{
    presetManager->scanUserPresets();
    const auto stops = presetStops();
    const int current = currentStop();
    std::vector<Stop> candidates (stops.begin() + current + 1, stops.end());
    if (current > 0)
        candidates.push_back (Stop {});
    loadFirstOf (candidates);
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
    menu.addItem (midiMappingsItem, "MIDI Mappings...");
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
    case midiMappingsItem:
        if (onMidiMappingsRequested)
            onMidiMappingsRequested();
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
    const auto start = request.proposedName.isNotEmpty()
                           ? request.startFolder.getChildFile (request.proposedName +
                                                               request.filePattern.fromFirstOccurrenceOf ("*", false, false))
                           : request.startFolder;
    auto chooser = std::make_shared<juce::FileChooser> (request.title, start, request.filePattern);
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
    // the current preset's name is proposed, so saving a changed preset again is one click
    launchFileDialog ({ "Save Preset", presetDialogFolder(), "*" + presetManager->presetExtension, dialogFlags,
                        juce::File::createLegalFileName (presetManager->currentPresetName) },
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
    launchFileDialog ({ "Load Preset", presetDialogFolder(), "*" + presetManager->presetExtension, dialogFlags, {} },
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
    auto result = juce::Result::ok();
    loadAsOneStep ([&] { result = presetManager->loadUserPreset (chosen); });
    updatePresetDisplay();
    if (result.failed() && reportLoadFailure)
        reportLoadFailure (result.getErrorMessage());
}
