#pragma once

#include "presets/PresetManager.h"
#include "skin/BurgerMenuButtonLookAndFeel.h"
#include "skin/PresetDropdownLookAndFeel.h"
#include "skin/PresetNavButtonLookAndFeel.h"
#include "skin/PresetSaveButtonLookAndFeel.h"
#include "state/UserSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class QDGramoluxAudioProcessor;

// The preset bar along the top of the editor: burger menu, save, the preset
// drop-down, previous and next. It owns the editor's preset manager and draws
// nothing itself; its children are invisible click areas over the artwork,
// except the drop-down's text. It always shows the preset the current state
// came from: a host restoring a project while the window is open changes the
// preset stored in the state, and the bar follows. Message thread only.
class TaskbarComponent : public juce::Component,
                         private juce::ValueTree::Listener,
                         private juce::AsyncUpdater,
                         private juce::Timer
{
public:
    // What a file dialog is asked for.
    struct FileDialogRequest
    {
        juce::String title;
        juce::File startFolder;
        juce::String filePattern;
        int flags = 0;             // juce::FileBrowserComponent::FileChooserFlags
        juce::String proposedName; // the file name the save dialog starts with, without extension
    };
    // Runs when a dialog closes, on the message thread; an empty File when nothing was chosen.
    using FileChosenCallback = std::function<void (const juce::File&)>;
    // Runs when the user has answered whether an existing file may be replaced.
    using OverwriteAnswerCallback = std::function<void (bool replace)>;

    // The taskbar's design size; its children are laid out in these units.
    static constexpr float designWidth = 524.4f;
    static constexpr float designHeight = 43.7f;

    // Burger menu item IDs.
    enum MenuItem
    {
        loadPresetItem = 1,
        resetToDefaultItem = 2,
        midiLearnItem = 3,
        clearMidiMappingsItem = 4,
        showTooltipsItem = 5,
        lowLatencyItem = 6,
        midiMappingsItem = 7,
        // undo and redo head the menu
        undoItem = 50,
        redoItem = 51,
        // the channel trigger notes are heard on: any, then channels 1 … 16
        triggerChannelAnyItem = 100,
        triggerChannelFirstItem = 101
    };

    // The drop-down's items: the factory presets as 1 … N, then the user presets
    // from this ID on, under their own heading.
    static constexpr int firstUserPresetItemID = 100001;
    // how often the bar looks whether the current preset was changed (its " *" mark)
    static constexpr int changeMarkIntervalMs = 250;

    // documentsFolder holds the user preset folder; tests pass a temporary one.
    TaskbarComponent (QDGramoluxAudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState,
                      const juce::File& documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    ~TaskbarComponent() override;

    void resized() override;

    // Refills the drop-down and shows the current preset, without loading anything;
    // a changed preset shows with " *".
    void updatePresetDisplay();
    // Shows or removes the change mark when the current preset was changed or changed back.
    void refreshChangeMark();

    // Makes the preset stored in the state current (without loading it) and
    // shows it. Runs by itself, soon after a restore on any thread.
    void showPresetFromState();

    // The editor's horizontal scale (editor width / 1595) for the menus' and the
    // drop-down's text; the editor calls it on every layout pass, before setBounds.
    void setWindowRatio (float ratio);

    // Set by the editor: "MIDI Learn..." and "Clear All MIDI Mappings". Unset hooks are not called.
    std::function<void()> onMidiLearnRequested;
    std::function<void()> onClearMidiMappingsRequested;
    // Set by the editor: "MIDI Mappings...", the list of bindings.
    std::function<void()> onMidiMappingsRequested;
    // "Show Tooltips": the menu ticks it while tooltipsShown; choosing it flips
    // tooltipsShown and tells the editor through the hook.
    bool tooltipsShown = true;
    std::function<void (bool shown)> onTooltipsShownChanged;
    // Set by the editor: "Low Latency" was switched (the processor already knows).
    std::function<void()> onLowLatencyChanged;

    // How the dialogs are opened: the native file dialog and alerts by default.
    // All return at once (and answer later through their callback); tests replace them.
    std::function<void (const FileDialogRequest&, FileChosenCallback)> launchFileDialog = launchNativeFileDialog;
    std::function<void (const juce::File&, OverwriteAnswerCallback)> confirmOverwrite = askToOverwrite;
    // Tells the user a preset was not saved; the message names the file and the reason.
    std::function<void (const juce::String& message)> reportSaveFailure = showSaveFailure;
    // Tells the user a chosen preset file was not loaded; the message names the file and the reason.
    std::function<void (const juce::String& message)> reportLoadFailure = showLoadFailure;

    // The burger menu as shown, and what choosing one of its results does (0 = dismissed).
    juce::PopupMenu createBurgerMenu();
    void burgerMenuItemChosen (int result);

    // The save and load flows after their dialog closed; a no-op for an empty File.
    void savePresetAs (const juce::File& chosen);
    void loadPresetFile (const juce::File& chosen);

    PresetManager& getPresetManager() noexcept { return *presetManager; }
    juce::Button& getBurgerMenuButton() noexcept { return burgerMenuButton; }
    juce::Button& getPresetSaveButton() noexcept { return presetSaveButton; }
    juce::ComboBox& getPresetDropdown() noexcept { return presetDropdown; }
    juce::Button& getPrevPresetButton() noexcept { return prevPresetButton; }
    juce::Button& getNextPresetButton() noexcept { return nextPresetButton; }
    float getWindowRatio() const noexcept { return dropdownLookAndFeel->windowRatio; }

    static void launchNativeFileDialog (const FileDialogRequest&, FileChosenCallback);
    static void askToOverwrite (const juce::File&, OverwriteAnswerCallback);
    static void showSaveFailure (const juce::String& message);
    static void showLoadFailure (const juce::String& message);

    // The user's settings (the folders the dialogs last opened in), shared with
    // every window of the process; they live beside the user presets.
    const std::shared_ptr<UserSettings>& getUserSettings() const noexcept { return userSettings; }
    // where the preset dialogs open: the folder a preset was last loaded from or
    // saved to, in this or an earlier session, else the user preset folder
    juce::File presetDialogFolder() const;

    // a preset name read from a state is cut to this many characters
    static constexpr int maxStoredPresetNameLength = 128;

    static constexpr juce::int64 maxPresetFileBytes = PresetManager::maxPresetFileBytes;

private:
    void showBurgerMenuDropdown();
    void onPresetSaveClicked();
    void loadCustomPreset();
    void presetDropdownChanged();
    void showPreviousPreset();
    void showNextPreset();
    void writePresetFile (const juce::File& target);
    void rememberPresetFolder (const juce::File& folder);
    // Runs a preset load (or reset) and records it as one step of the edit history.
    void loadAsOneStep (const std::function<void()>& load, const juce::String& name = "Load Preset");

    // The drop-down, which lists the user preset folder afresh each time it opens.
    struct PresetDropdown : public juce::ComboBox
    {
        std::function<void()> beforePopup;
        void showPopup() override
        {
            if (beforePopup)
                beforePopup();
            juce::ComboBox::showPopup();
        }
    };

    // Previous and next walk Default, the factory presets with a file, then the
    // user presets; this is one step of that walk.
    struct Stop
    {
        int factoryIndex = -1; // a factory preset, or
        int userIndex = -1;    // a user preset; both -1 for Default
    };
    std::vector<Stop> presetStops() const;
    int currentStop() const; // 0 (Default) when the current preset is not on the walk
    // loads the first of these stops that loads; tells the user of the first that did not
    void loadFirstOf (const std::vector<Stop>& candidates);
    bool loadStop (const Stop& stop, juce::String& failure);

    void timerCallback() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void handleAsyncUpdate() override;

    QDGramoluxAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    std::unique_ptr<PresetManager> presetManager;
    juce::File defaultPresetFolder;
    std::shared_ptr<UserSettings> userSettings;

    juce::TextButton burgerMenuButton;
    juce::TextButton presetSaveButton;
    PresetDropdown presetDropdown;
    bool shownAsChanged = false;
    juce::TextButton prevPresetButton;
    juce::TextButton nextPresetButton;

    std::unique_ptr<BurgerMenuButtonLookAndFeel> burgerLookAndFeel;
    std::unique_ptr<PresetSaveButtonLookAndFeel> saveLookAndFeel;
    std::unique_ptr<PresetDropdownLookAndFeel> dropdownLookAndFeel;
    std::unique_ptr<PresetNavButtonLookAndFeel> navigationLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskbarComponent)
};
