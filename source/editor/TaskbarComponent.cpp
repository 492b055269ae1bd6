#include "editor/TaskbarComponent.h"

#include "PluginProcessor.h"

namespace
{
const char* const presetIndexPropertyID = "presetIndex";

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
} // namespace

TaskbarComponent::TaskbarComponent (QDGramoluxAudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                    const juce::File& documentsFolder)
    : processor (p), valueTreeState (state), presetManager (std::make_unique<PresetManager> (p, documentsFolder))
{
    // the editor opens on the preset the project remembers; its values are already in the state
    const int stored = readStoredPresetIndex (valueTreeState.state.getProperty (presetIndexPropertyID, -1));
    if (juce::isPositiveAndBelow (stored, (int) presetManager->factoryPresets.size()))
    {
        presetManager->currentPresetIndex = stored;
        presetManager->currentPresetName = presetManager->factoryPresets[(size_t) stored].name;
    }
    else
    {
        presetManager->currentPresetIndex = -1;
        presetManager->currentPresetName = "Default";
    }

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

    burgerMenuButton.onClick = [this] { showBurgerMenuDropdown(); };
    presetSaveButton.onClick = [this] { onPresetSaveClicked(); };
    presetDropdown.onChange = [this] { presetDropdownChanged(); };
    prevPresetButton.onClick = [this] { showPreviousPreset(); };
    nextPresetButton.onClick = [this] { showNextPreset(); };

    for (auto* child : std::initializer_list<juce::Component*> { &burgerMenuButton, &presetSaveButton, &presetDropdown,
                                                                 &prevPresetButton, &nextPresetButton })
        addAndMakeVisible (child);

    updatePresetDisplay();
}

TaskbarComponent::~TaskbarComponent()
{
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
        presetManager->loadFactoryPreset (index);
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
    if (previous >= 0)
        presetManager->loadFactoryPreset (previous);
    else
        presetManager->loadDefaultPreset();
    updatePresetDisplay();
}

void TaskbarComponent::showNextPreset()
{
    const int current = presetManager->currentPresetIndex;
    const int next = neighbourWithFile (current, 1);
    if (next >= 0)
        presetManager->loadFactoryPreset (next);
    else if (current >= 0)
        presetManager->loadDefaultPreset();
    updatePresetDisplay();
}

//==============================================================================
juce::PopupMenu TaskbarComponent::createBurgerMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (burgerLookAndFeel.get());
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
        presetManager->loadDefaultPreset();
        updatePresetDisplay();
        break;
    case midiLearnItem:
        if (onMidiLearnRequested)
            onMidiLearnRequested();
        break;
    case clearMidiMappingsItem:
        if (onClearMidiMappingsRequested)
            onClearMidiMappingsRequested();
        break;
    default:
        // a trigger channel, or dismissed (0)
        if (result == triggerChannelAnyItem)
            processor.setTriggerChannel (NoteTriggers::anyChannel);
        else if (result >= triggerChannelFirstItem && result < triggerChannelFirstItem + NoteTriggers::maxChannel)
            processor.setTriggerChannel (result - triggerChannelFirstItem + 1);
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

void TaskbarComponent::onPresetSaveClicked()
{
    const int dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                            juce::FileBrowserComponent::warnAboutOverwriting;
    launchFileDialog ({ "Save Preset", presetManager->presetFolder, "*" + presetManager->presetExtension, dialogFlags },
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
    updatePresetDisplay();
}

void TaskbarComponent::loadCustomPreset()
{
    const int dialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    launchFileDialog ({ "Load Preset", presetManager->presetFolder, "*" + presetManager->presetExtension, dialogFlags },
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

    if (chosen.hasFileExtension (presetManager->presetExtension) && chosen.getSize() <= maxPresetFileBytes)
    {
        juce::MemoryBlock data;
        // the safe reader: a preset file may come from anywhere
        if (chosen.loadFileAsData (data))
            if (auto root = parsePresetDocument (static_cast<const char*> (data.getData()), data.getSize()))
            {
                presetManager->loadPresetFromXml (std::move (root));
                presetManager->currentPresetName = chosen.getFileNameWithoutExtension();
                presetManager->currentPresetIndex = -1;
                presetManager->storePresetIndexInState (-1);
                presetManager->presetFolder = chosen.getParentDirectory();
            }
    }
    updatePresetDisplay();
}
