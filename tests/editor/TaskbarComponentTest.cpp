/*
 * Drives the editor's taskbar against a real processor and checks what the drop-down shows, what
 * the processor holds and what ends up on disk. A test clicks a button or picks a menu item; the
 * taskbar then calls a hook of the fixture, which records the request and keeps the callback until
 * the test answers it. The preset manager belongs to the taskbar, while the preset index and name
 * live in the processor's state, so building a new taskbar on the same processor plays the part of
 * reopening the editor. Code that loads through the manager directly calls updatePresetDisplay
 * before it relies on the drop-down. Expected parameter values mostly come from a second processor
 * that loaded the same preset without a taskbar.
 */
#include "editor/TaskbarComponent.h"
#include "FileSizeLimit.h"
#include "PluginProcessor.h"
#include "TestHost.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace ParameterIDs;

namespace
{

// Gives -100 when the property is missing, which keeps that case apart from -1, the stored index
// of Default and of user presets.
int storedPresetIndex (QDGramoluxAudioProcessor& processor)
{
    return processor.getValueTreeState().state.getProperty ("presetIndex", -100);
}

// the 65 listed entries whose preset file is not built in, as list indices
bool listedWithoutFile (int index)
{
    // Indices start at 0 while the names start at 001, so index 76 is entry 077. The ranges hold
    // 3, 40 and 22 entries, 65 together.
    return (index >= 76 && index <= 78) || (index >= 116 && index <= 155) || (index >= 193 && index <= 214);
}

// Binds CC 20 on channel 1 to a parameter the way a user does it.
void learnController (MidiLearnManager& manager, const char* paramID, int cc = 20)
{
    // The order matters: the controller has to arrive while learning is on, and the parameter is
    // assigned before learning is cancelled.
    manager.startLearning();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 64), 0);
    manager.processMidi (midi);
    // Called by hand so that the test does not have to wait for the timer between the message and
    // the assignment.
    manager.timerCallback();
    manager.assignLearnedControlTo (paramID);
    manager.cancelLearning();
}

// A processor and its taskbar, with the user preset folder in a fresh temporary
// folder; file dialogs are answered by the test.
struct TaskbarFixture : public ::testing::Test
{
    TaskbarFixture()
    {
        // The folder has to exist before the taskbar is built on it.
        documents.createDirectory();
        makeTaskbar();
    }
    ~TaskbarFixture() override
    {
        // The taskbar goes before the folder, so that nothing works on the folder any more while
        // it is deleted.
        taskbar.reset();
        documents.deleteRecursively();
    }

    // Also called in the middle of a test to close and reopen the editor: the processor and the
    // folder stay, while the taskbar and its preset manager start anew.
    void makeTaskbar()
    {
        // Destroys the old taskbar before the new one is built. With the assignment alone the new
        // one would be constructed while the old one is still alive.
        taskbar.reset();
        taskbar = std::make_unique<TaskbarComponent> (processor, processor.getValueTreeState(), documents);
        // Nothing is called back from here. The callback is kept, and answerDialog later decides
        // when the dialog closes and with which file, so a test can look at the state while it is
        // open.
        taskbar->launchFileDialog =
            [this] (const TaskbarComponent::FileDialogRequest& request, TaskbarComponent::FileChosenCallback chosen)
        {
            dialogs.push_back (request);
            pendingDialog = std::move (chosen);
        };
        // Works like the file dialog: the question waits in pendingAnswer, and the save stays
        // undecided until the test calls it with true or false.
        taskbar->confirmOverwrite = [this] (const juce::File& file, TaskbarComponent::OverwriteAnswerCallback answer)
        {
            overwriteQuestions.push_back (file);
            pendingAnswer = std::move (answer);
        };
        // Messages are collected instead of shown, so that a test can count them and look for the
        // file's path in them.
        taskbar->reportSaveFailure = [this] (const juce::String& message) { saveFailures.push_back (message); };
        taskbar->reportLoadFailure = [this] (const juce::String& message) { loadFailures.push_back (message); };
    }

    PresetManager& presets() { return taskbar->getPresetManager(); }
    juce::ComboBox& dropdown() { return taskbar->getPresetDropdown(); }
    // Calls the handler directly, so the whole step is done when this returns, without a message
    // loop. The taskbar must have set onClick, because calling an empty std::function throws.
    void clickNext() { taskbar->getNextPresetButton().onClick(); }
    void clickPrevious() { taskbar->getPrevPresetButton().onClick(); }

    // the dialog closes with this file (an empty File for Cancel)
    void answerDialog (const juce::File& file)
    {
        // A fatal assertion leaves only this helper, not the test that called it, so the test goes
        // on after the failure.
        ASSERT_TRUE (pendingDialog != nullptr);
        // Taken out before the call, so that a dialog opened from within the callback can store
        // its own, and a second answer to the same dialog fails the check above.
        auto callback = std::exchange (pendingDialog, nullptr);
        callback (file);
    }

    // When the taskbar asks about overwriting, this returns with nothing written yet, and the test
    // has to answer pendingAnswer itself.
    void saveAs (const juce::File& file)
    {
        taskbar->getPresetSaveButton().onClick();
        answerDialog (file);
    }

    void load (const juce::File& file)
    {
        taskbar->burgerMenuItemChosen (TaskbarComponent::loadPresetItem);
        answerDialog (file);
    }

    // what the drop-down shows: the selected item's index, or -1 and its text
    void expectShown (int index, const juce::String& text)
    {
        // Index -1 together with a user preset's name fits only a file outside the user preset
        // folder. One inside it can be an item of the list with its own index, so the tests for
        // those compare the text or the item ID instead.
        EXPECT_EQ (dropdown().getSelectedItemIndex(), index);
        // a preset changed since it was loaded carries the mark
        EXPECT_EQ (dropdown().getText(), presets().isCurrentPresetChanged() ? text + " *" : text);
        EXPECT_EQ (presets().currentPresetIndex, index);
        EXPECT_EQ (presets().currentPresetName, text);
    }

    // a unique name: ctest may run two of these tests at once in separate processes
    juce::File documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gramolux-taskbar-" + juce::Uuid().toString());
    // Declared before the taskbar, which is built on it, so that it is also destroyed after it.
    QDGramoluxAudioProcessor processor;
    std::unique_ptr<TaskbarComponent> taskbar;

    // Requests in the order they were made; back() is the latest dialog.
    std::vector<TaskbarComponent::FileDialogRequest> dialogs;
    // Holds one callback only: opening another dialog replaces one that was not answered. A test
    // that needs two takes the first out before it opens the second.
    TaskbarComponent::FileChosenCallback pendingDialog;
    std::vector<juce::File> overwriteQuestions;
    TaskbarComponent::OverwriteAnswerCallback pendingAnswer;
    std::vector<juce::String> saveFailures; // what the user was told
    std::vector<juce::String> loadFailures;
};

juce::MemoryBlock saveState (QDGramoluxAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restoreState (QDGramoluxAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

//==============================================================================
TEST_F (TaskbarFixture, ChildrenFollowTheDesignAtTheWindowsScale)
{
    // the taskbar's bounds at a 1152 x 724 and a 1595 x 1003 window, and its
    // children worked out by hand from the design units (nearest integer)
    const struct
    {
        int editorWidth;
        juce::Rectangle<int> bounds;
        // Relative to the taskbar, not to the window. At 1152 the five widths add up to 379, the
        // full width. At 1595 the drop-down ends at 82 + 362 = 444 while the previous button
        // starts at 443, because positions and widths are rounded separately; a layout that put
        // each child at the end of the one before would fail here.
        juce::Rectangle<int> burger, save, dropdown, previous, next;
    } cases[] = {
        { 1152,
          { 387, 24, 379, 32 },
          { 0, 0, 33, 32 },
          { 33, 0, 26, 32 },
          { 59, 0, 261, 32 },
          { 320, 0, 30, 32 },
          { 350, 0, 29, 32 } },
        { 1595,
          { 536, 34, 524, 44 },
          { 0, 0, 46, 44 },
          { 46, 0, 36, 44 },
          { 82, 0, 362, 44 },
          { 443, 0, 41, 44 },
          { 484, 0, 40, 44 } },
    };
    // The same taskbar goes from the small to the large window, so the second case also checks
    // that an existing one follows a change of scale.
    for (const auto& c : cases)
    {
        // as the editor does it: the scale first, then the bounds
        const float ratio = (float) c.editorWidth / 1595.0f;
        // For the 1152 window the ratio is about 0.722, which makes the text about 11.56 high
        // instead of 16.
        taskbar->setWindowRatio (ratio);
        taskbar->setBounds (c.bounds);

        EXPECT_EQ (taskbar->getBurgerMenuButton().getBounds(), c.burger) << c.editorWidth;
        EXPECT_EQ (taskbar->getPresetSaveButton().getBounds(), c.save) << c.editorWidth;
        EXPECT_EQ (dropdown().getBounds(), c.dropdown) << c.editorWidth;
        EXPECT_EQ (taskbar->getPrevPresetButton().getBounds(), c.previous) << c.editorWidth;
        EXPECT_EQ (taskbar->getNextPresetButton().getBounds(), c.next) << c.editorWidth;

        // the drop-down's text scales with the window: 16 units at the design width
        EXPECT_FLOAT_EQ (taskbar->getWindowRatio(), ratio);
        // A JUCE combo box draws its text with a label that is a child of it. The cast gives null
        // if the first child is something else, and the check below then stops the test before the
        // label is used.
        const auto* label = dynamic_cast<juce::Label*> (dropdown().getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_NEAR (label->getFont().getHeight(), 16.0f * ratio, 0.01f) << c.editorWidth;
    }
}

TEST_F (TaskbarFixture, DropdownListsTheLibraryWithEntriesWithoutFilesInactive)
{
    // The temporary folder holds no user presets, so the list is the library alone. The check is
    // fatal because the loop counts on 250 entries.
    ASSERT_EQ (dropdown().getNumItems(), 250);
    int inactive = 0;
    for (int i = 0; i < 250; ++i)
    {
        // Item IDs are the index plus one, because JUCE keeps ID 0 for "nothing selected".
        EXPECT_EQ (dropdown().getItemId (i), i + 1);
        EXPECT_EQ (dropdown().getItemText (i), presets().factoryPresets[(size_t) i].name);
        EXPECT_EQ (dropdown().isItemEnabled (i + 1), ! listedWithoutFile (i)) << i;
        // Counted apart from the comparison above, so that the total of 65 is checked against the
        // list itself and not only against the helper's ranges.
        inactive += dropdown().isItemEnabled (i + 1) ? 0 : 1;
    }
    EXPECT_EQ (inactive, 65);
    EXPECT_EQ (dropdown().getItemText (76), "077 - 1/2D Loop Scratch Pitched +5st Degraded");
    expectShown (-1, "Default");
}

TEST_F (TaskbarFixture, OpensOnTheStoredPresetWithoutReloadingIt)
{
    const struct
    {
        // The stored value may be a number or text. Whole numbers from 0 to 249 count, with spaces
        // around them allowed; 250, negative numbers, other text, "1e9", a number too large for an
        // int and a missing value all end at Default.
        juce::var stored;
        int shown;
    } cases[] = {
        { 4, 4 },     { "4", 4 },    { " 12 ", 12 }, { 249, 249 },  { 250, -1 },           { 300, -1 },         { -5, -1 },
        { "-1", -1 }, { "abc", -1 }, { "", -1 },     { "1e9", -1 }, { "99999999999", -1 }, { juce::var(), -1 },
    };
    for (const auto& c : cases)
    {
        // Values set by hand before the taskbar exists, so that a reload of the stored preset
        // would overwrite them and show in the comparison.
        setPlain (processor, depthID, 33.0f);
        setPlain (processor, viewModeID, 1.0f);
        processor.getValueTreeState().state.setProperty ("presetIndex", c.stored, nullptr);
        const auto before = allPlainValues (processor);

        // The index is read while the taskbar is built, so the property has to be set before this.
        makeTaskbar();

        const auto name = c.shown >= 0 ? presets().factoryPresets[(size_t) c.shown].name : juce::String ("Default");
        expectShown (c.shown, name);
        EXPECT_EQ (allPlainValues (processor), before) << c.stored.toString();
    }
    // the 005 of the edge case
    processor.getValueTreeState().state.setProperty ("presetIndex", 4, nullptr);
    makeTaskbar();
    EXPECT_TRUE (dropdown().getText().startsWith ("005 - "));
}

TEST_F (TaskbarFixture, NavigationWrapsForwardThroughDefaultAndStepsOverEntriesWithoutFiles)
{
    // {button, preset before (-1 = Default), preset after}
    const struct
    {
        bool next;
        // Only the forward direction wraps. Next goes from 249 to Default and from there to 0,
        // while previous stops at Default and stays there. Entries without a file are passed in
        // one click: next from 75 skips 76, 77 and 78 and lands on 79.
        int from, to;
    } cases[] = {
        { true, -1, 0 },    { true, 0, 1 },      { true, 248, 249 }, { true, 249, -1 }, // last -> Default -> 001
        { false, -1, -1 },  { false, 0, -1 },    { false, 1, 0 },    { false, 249, 248 },
        { true, 75, 79 },   { false, 79, 75 },   // 076 <-> 080 over 077-079
        { true, 115, 156 }, { false, 156, 115 }, // 116 <-> 157 over 117-156
        { true, 192, 215 }, { false, 215, 192 }, // 193 <-> 216 over 194-215
    };
    // Loads the same presets directly, so this test checks that the click reaches the right preset
    // and loads it whole, not what the preset's values should be.
    QDGramoluxAudioProcessor reference;
    PresetManager referencePresets (reference, documents);

    for (const auto& c : cases)
    {
        // Loaded without a call to updatePresetDisplay, so the click has to start from the
        // manager's current preset and not from what the drop-down last showed.
        if (c.from >= 0)
            presets().loadFactoryPreset (c.from);
        else
            presets().loadDefaultPreset();
        // Fatal because a wrong starting point would make the rest of the case meaningless.
        ASSERT_EQ (presets().currentPresetIndex, c.from);
        setPlain (processor, depthID, 77.0f); // a change the load must undo

        c.next ? clickNext() : clickPrevious();

        const auto name = c.to >= 0 ? presets().factoryPresets[(size_t) c.to].name : juce::String ("Default");
        expectShown (c.to, name);
        EXPECT_EQ (storedPresetIndex (processor), c.to);

        // the values are those of the preset reached (Default reloads the defaults each time)
        if (c.to >= 0)
            referencePresets.loadFactoryPreset (c.to);
        else
            referencePresets.loadDefaultPreset();
        EXPECT_EQ (allPlainValues (processor), allPlainValues (reference)) << c.from << (c.next ? " next" : " previous");
    }
}

TEST_F (TaskbarFixture, NextFromAUserPresetStartsTheLibraryAndPreviousGoesToDefault)
{
    // Lies beside the user preset folder and not in it, so the list has no entry for it and there
    // is no neighbour to step to.
    const auto file = documents.getChildFile ("Mine.grlx");
    saveAs (file);
    expectShown (-1, "Mine");
    clickPrevious();
    expectShown (-1, "Default");

    // Saved again because the step to Default has made Default the current preset.
    saveAs (file);
    clickNext();
    expectShown (0, presets().factoryPresets[0].name);

    // with no library at all, next has nowhere to go
    presets().factoryPresets.clear();
    presets().loadDefaultPreset();
    // Shows the difference between staying and reloading: a reload of Default would put depth back
    // to its default value, but here the click must leave 12 alone.
    setPlain (processor, depthID, 12.0f);
    clickNext();
    expectShown (-1, "Default");
    EXPECT_EQ (getPlain (processor, depthID), 12.0f);
}

TEST_F (TaskbarFixture, PickingAnEntryLoadsItAndTheDropdownShowsIt)
{
    QDGramoluxAudioProcessor reference;
    PresetManager referencePresets (reference, documents);
    // Entry 9 has a file, so it can be loaded and serves as the expected result for the pick
    // below.
    referencePresets.loadFactoryPreset (9);

    // Factory presets open in the Live view, so the load has to bring this back to 0 for the
    // comparison to hold.
    setPlain (processor, viewModeID, 1.0f);
    // The synchronous notification runs the drop-down's change handler before this returns, so the
    // results can be checked at once.
    dropdown().setSelectedItemIndex (9, juce::sendNotificationSync);

    expectShown (9, presets().factoryPresets[9].name);
    EXPECT_EQ (storedPresetIndex (processor), 9);
    EXPECT_EQ (allPlainValues (processor), allPlainValues (reference));

    // an entry without a file (reachable only by code: the list does not offer it)
    // changes nothing and the drop-down goes back to the preset that was current
    setPlain (processor, depthID, 21.0f);
    // Taken after the change to depth, so the comparison also fails if the refused pick reloaded
    // preset 9, which would lose the 21.
    const auto before = allPlainValues (processor);
    dropdown().setSelectedItemIndex (77, juce::sendNotificationSync);
    expectShown (9, presets().factoryPresets[9].name);
    EXPECT_EQ (allPlainValues (processor), before);
    EXPECT_EQ (storedPresetIndex (processor), 9);

    // refreshing never loads: after a load the list is whole and nothing fires again
    EXPECT_EQ (dropdown().getNumItems(), 250);
    // Updating the list sets its selection too. If that sent a change notification, the current
    // preset would load again and depth would lose its 21.
    taskbar->updatePresetDisplay();
    EXPECT_EQ (allPlainValues (processor), before);
}

//==============================================================================
TEST_F (TaskbarFixture, BurgerMenuOffersTheFiveActionsTheTooltipSwitchAndLowLatency)
{
    auto menu = taskbar->createBurgerMenu();
    std::vector<std::pair<int, juce::String>> items;
    // Without the second argument the iterator stays on the top level, so the channel submenu
    // counts as one entry with ID 0 and its own items are left out.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // undo and redo are greyed: nothing has been done yet
        EXPECT_EQ (item.isEnabled, item.itemID != TaskbarComponent::undoItem && item.itemID != TaskbarComponent::redoItem);
        // only the tooltip switch carries a tick, and tooltips start shown
        EXPECT_EQ (item.isTicked, item.itemID == TaskbarComponent::showTooltipsItem);
        // Separators have ID 0 in JUCE, just like the submenu entry; -1 keeps the two apart in the
        // expected list.
        items.emplace_back (item.isSeparator ? -1 : item.itemID, item.text);
    }
    // Most IDs are written as plain numbers, so the test also fails if the value behind a name
    // changes.
    const std::vector<std::pair<int, juce::String>> expected {
        { TaskbarComponent::undoItem, "Undo" },
        { TaskbarComponent::redoItem, "Redo" },
        { -1, "" },
        { 1, "Load Preset..." },
        { 2, "Reset to Default" },
        { -1, "" },
        { 3, "MIDI Learn..." },
        { 7, "MIDI Mappings..." },
        { 4, "Clear All MIDI Mappings" },
        { 0, "Trigger Notes Channel" },
        { -1, "" },
        { 5, "Show Tooltips" },
        { 6, "Low Latency" },
    };
    EXPECT_EQ (items, expected);

    // the setting is ticked while on, and choosing it again switches it back
    int lowLatencyChanges = 0;
    // Called once for each switch, on and off, so the count below has to reach 2.
    taskbar->onLowLatencyChanged = [&] { ++lowLatencyChanges; };
    taskbar->burgerMenuItemChosen (TaskbarComponent::lowLatencyItem);
    EXPECT_TRUE (processor.isLowLatency());
    bool ticked = false;
    // A menu is built from the settings at that moment, so the tick can only be seen in one
    // created after the change.
    auto onMenu = taskbar->createBurgerMenu();
    for (juce::PopupMenu::MenuItemIterator it (onMenu); it.next();)
        ticked = ticked || (it.getItem().itemID == TaskbarComponent::lowLatencyItem && it.getItem().isTicked);
    EXPECT_TRUE (ticked);
    taskbar->burgerMenuItemChosen (TaskbarComponent::lowLatencyItem);
    EXPECT_FALSE (processor.isLowLatency());
    EXPECT_EQ (lowLatencyChanges, 2);
    taskbar->onLowLatencyChanged = nullptr;

    // unset hooks and a dismissed menu do nothing
    for (int result : { 0, 3, 4, 7, 99 })
        taskbar->burgerMenuItemChosen (result);

    int learnRequests = 0, clearRequests = 0, listRequests = 0;
    taskbar->onMidiLearnRequested = [&] { ++learnRequests; };
    taskbar->onClearMidiMappingsRequested = [&] { ++clearRequests; };
    taskbar->onMidiMappingsRequested = [&] { ++listRequests; };
    taskbar->burgerMenuItemChosen (3);
    EXPECT_EQ (learnRequests, 1);
    EXPECT_EQ (clearRequests, 0);
    taskbar->burgerMenuItemChosen (4);
    EXPECT_EQ (clearRequests, 1);
    taskbar->burgerMenuItemChosen (7);
    EXPECT_EQ (listRequests, 1);
    // Still 2 after the mappings item was chosen, so that item called neither of the other two
    // hooks.
    EXPECT_EQ (learnRequests + clearRequests, 2);
    EXPECT_TRUE (dialogs.empty());

    // No dialog was opened up to here, so this request has to be the first in the list.
    taskbar->burgerMenuItemChosen (1);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].title, "Load Preset");
    EXPECT_EQ (dialogs[0].startFolder, documents.getChildFile ("QD Gramolux Presets"));
    EXPECT_EQ (dialogs[0].filePattern, "*.grlx");
    EXPECT_EQ (dialogs[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
}

TEST_F (TaskbarFixture, ResetToDefaultResetsEveryParameterAndShowsDefault)
{
    presets().loadFactoryPreset (3);
    taskbar->updatePresetDisplay();
    for (const auto* id : { viewModeID, samplePlayID })
        setPlain (processor, id, 1.0f);
    // Set on top of the loaded preset, so the reset has to deal with changes made after the load
    // as well as with the preset's own values.
    setPlain (processor, scrubSlotID, 6.0f);

    taskbar->burgerMenuItemChosen (TaskbarComponent::resetToDefaultItem);

    // An untouched processor supplies the defaults, so they are not written out a second time
    // here.
    QDGramoluxAudioProcessor fresh;
    EXPECT_EQ (allPlainValues (processor), allPlainValues (fresh));
    expectShown (-1, "Default");
    EXPECT_EQ (storedPresetIndex (processor), -1);
}

//==============================================================================
TEST_F (TaskbarFixture, UserPresetRoundTripKeepsMidiMappingsOutOfTheFile)
{
    auto& midi = processor.getMidiLearnManager();
    // Bound before saving, so that there is a mapping which could get into the file.
    learnController (midi, mixID);
    ASSERT_EQ (midi.getBoundParameter (1, 20), processor.getValueTreeState().getParameter (mixID));

    // A tenth of a second of sine at 48 kHz, with peaks of 0.5. Sample 1000 is 0.5 * sin(10),
    // about -0.272, which the check after loading compares against.
    auto sample = std::make_shared<juce::AudioBuffer<float>> (1, 4800);
    for (int i = 0; i < sample->getNumSamples(); ++i)
        sample->setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
    processor.setSlotSample (2, sample, 48000.0, "tone.wav");
    setPlain (processor, depthID, 12.5f);
    setPlain (processor, loPassFreqID, 880.0f);
    setPlain (processor, scrubSlotID, 3.0f);
    setPlain (processor, viewModeID, 1.0f);
    // Taken after the last change and before the save, so it is what the file has to bring back.
    const auto saved = allPlainValues (processor);

    saveAs (documents.getChildFile ("Club"));

    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].title, "Save Preset");
    EXPECT_EQ (dialogs[0].startFolder, documents.getChildFile ("QD Gramolux Presets"));
    EXPECT_EQ (dialogs[0].filePattern, "*.grlx");
    EXPECT_EQ (dialogs[0].flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                     juce::FileBrowserComponent::warnAboutOverwriting);

    const auto file = documents.getChildFile ("Club.grlx");
    ASSERT_TRUE (file.existsAsFile());
    // Read as text, so that the checks see what was written and not what the loader makes of it.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.contains ("MIDI_MAPPINGS"));
    EXPECT_TRUE (text.contains ("SCRUBE_SLOTS"));
    expectShown (-1, "Club");
    EXPECT_EQ (storedPresetIndex (processor), -1);
    // the live state keeps its mappings
    EXPECT_TRUE (processor.getValueTreeState().state.getChildWithName ("MIDI_MAPPINGS").isValid());

    // everything changes, then the preset comes back
    presets().loadFactoryPreset (0);
    // Empties the slot, so that a sample found there after loading can only have come from the
    // file.
    processor.setSlotSample (2, nullptr, 0.0, {});
    taskbar->updatePresetDisplay();

    load (file);

    // every value comes back, the SCRUBE view it was saved in too
    const auto loaded = allPlainValues (processor);
    // Compared one by one so that a failure can name the parameter: the values come in the same
    // order as hostOrder.
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ (loaded[i], saved[i]) << hostOrder[i];
    ASSERT_NE (processor.getSlotSample (2), nullptr);
    EXPECT_EQ (processor.getSlotSample (2)->getNumSamples(), 4800);
    // A small tolerance, because the check does not ask for the sample to survive the file bit for
    // bit.
    EXPECT_NEAR (processor.getSlotSample (2)->getSample (0, 1000), sample->getSample (0, 1000), 1.0e-5f);
    expectShown (-1, "Club");
    EXPECT_EQ (storedPresetIndex (processor), -1);

    // the mapping is still in effect: CC 20 still drives mix
    ASSERT_EQ (midi.getMappings().size(), 1u);
    EXPECT_EQ (midi.getBoundParameter (1, 20), processor.getValueTreeState().getParameter (mixID));
    juce::MidiBuffer cc;
    // 127 is the top of the controller range, so mix has to reach its maximum of 100. That it
    // moves at all shows that the mapping works and is not merely listed.
    cc.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
    midi.processMidi (cc);
    midi.timerCallback();
    EXPECT_EQ (getPlain (processor, mixID), 100.0f);
}

TEST_F (TaskbarFixture, SavingFixesTheExtensionAndOpensTheNextDialogInThatFolder)
{
    const auto folder = documents.getChildFile ("elsewhere");
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        // A foreign extension is replaced and a missing one added, while ".GRLX" counts as the
        // right one whatever its case and stays as typed.
        const char* chosen;
        const char* written;
    } cases[] = {
        { "Club.xml", "Club.grlx" },
        { "My Set.txt", "My Set.grlx" },
        { "Loud", "Loud.grlx" },
        { "Upper.GRLX", "Upper.GRLX" },
    };
    for (const auto& c : cases)
    {
        saveAs (folder.getChildFile (c.chosen));
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile()) << c.chosen;
        // No file may remain under the chosen name, except where the chosen and the written name
        // are the same, as with "Upper.GRLX".
        EXPECT_FALSE (folder.getChildFile (c.chosen).existsAsFile() && juce::String (c.chosen) != c.written) << c.chosen;
        expectShown (-1, folder.getChildFile (c.written).getFileNameWithoutExtension());
    }
    EXPECT_TRUE (overwriteQuestions.empty());

    // The saves above went to this folder, and from then on both dialogs have to start there.
    taskbar->getPresetSaveButton().onClick();
    EXPECT_EQ (dialogs.back().startFolder, folder);
    // An empty File stands for Cancel, which must leave the remembered folder alone for the load
    // dialog that follows.
    answerDialog ({});
    taskbar->burgerMenuItemChosen (TaskbarComponent::loadPresetItem);
    EXPECT_EQ (dialogs.back().startFolder, folder);
}

TEST_F (TaskbarFixture, ANameThatGainsTheExtensionAsksBeforeReplacingAPreset)
{
    const auto file = documents.getChildFile ("Club.grlx");
    // Differs from what the taskbar would write, so both the refused and the accepted replacement
    // can be told from the content.
    ASSERT_TRUE (file.replaceWithText ("<PARAMETERS><PARAM id=\"depth\" value=\"1\"/></PARAMETERS>"));
    const auto original = file.loadFileAsString();
    // Gives the refused save a known preset that has to stay current.
    presets().loadFactoryPreset (5);
    taskbar->updatePresetDisplay();

    // "Club.xml" passed the dialog's own check, but would replace Club.grlx
    saveAs (documents.getChildFile ("Club.xml"));
    ASSERT_EQ (overwriteQuestions.size(), 1u);
    EXPECT_EQ (overwriteQuestions[0], file);
    // Taken out and called in one step. False is a no: the file keeps its content and preset 5
    // stays shown.
    std::exchange (pendingAnswer, nullptr) (false);
    EXPECT_EQ (file.loadFileAsString(), original);
    expectShown (5, presets().factoryPresets[5].name);

    saveAs (documents.getChildFile ("Club.xml"));
    // The refusal was not remembered, so the second attempt asks again, and this time the answer
    // is yes.
    std::exchange (pendingAnswer, nullptr) (true);
    EXPECT_NE (file.loadFileAsString(), original);
    expectShown (-1, "Club");

    // the name the dialog itself checked is not asked about twice
    saveAs (file);
    EXPECT_EQ (overwriteQuestions.size(), 2u);
}

TEST_F (TaskbarFixture, CancelledOrFailedSavesChangeNothing)
{
    presets().loadFactoryPreset (7);
    taskbar->updatePresetDisplay();
    // Kept to show that neither the cancel nor the failure changes where the next dialog opens.
    const auto folderBefore = presets().presetFolder;

    saveAs ({});
    // a folder that does not exist cannot take the file
    saveAs (documents.getChildFile ("missing").getChildFile ("Club.grlx"));
    // The failed save must not create the missing folder either.
    EXPECT_FALSE (documents.getChildFile ("missing").exists());

    expectShown (7, presets().factoryPresets[7].name);
    EXPECT_EQ (storedPresetIndex (processor), 7);
    EXPECT_EQ (presets().presetFolder, folderBefore);
    // the cancel says nothing; the failure names the file
    ASSERT_EQ (saveFailures.size(), 1u);
    EXPECT_TRUE (saveFailures[0].contains (documents.getChildFile ("missing").getChildFile ("Club.grlx").getFullPathName()));
}

TEST_F (TaskbarFixture, ASaveOnAFullDiskKeepsTheOldPresetWholeAndTellsTheUser)
{
    // The slot's sample makes the preset larger than the limit set below.
    auto sample = std::make_shared<juce::AudioBuffer<float>> (1, 4800);
    for (int i = 0; i < sample->getNumSamples(); ++i)
        sample->setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
    processor.setSlotSample (0, sample, 48000.0, "tone.wav");
    const auto file = documents.getChildFile ("Club.grlx");
    saveAs (file);
    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));
    // The limit has to be smaller than the preset, or the save would succeed. The check below
    // makes sure of that with the size of the file just written.
    constexpr rlim_t room = 4096;
    ASSERT_GT (original.getSize(), (size_t) room);

    presets().loadFactoryPreset (5);
    taskbar->updatePresetDisplay();
    {
        // Plays the full disk: files may not grow past 4096 bytes while this is in force. The
        // block keeps it to the one save.
        ScopedFileSizeLimit disk (room);
        ASSERT_TRUE (disk.isActive());
        saveAs (file);
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, original);
    // Parsed as well as compared, which shows that the file kept is a usable preset and not just
    // the same bytes.
    EXPECT_NE (parsePresetDocument (static_cast<const char*> (after.getData()), after.getSize()), nullptr);
    expectShown (5, presets().factoryPresets[5].name);
    EXPECT_EQ (storedPresetIndex (processor), 5);
    ASSERT_EQ (saveFailures.size(), 1u);
    EXPECT_TRUE (saveFailures[0].contains (file.getFullPathName())) << saveFailures[0];
    // no temporary is left beside it
    EXPECT_EQ (documents.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST_F (TaskbarFixture, NamesUpToTheFileSystemsLimitSaveAndLongerOnesAreReported)
{
    // with ".grlx" 245, 255 and 256 bytes: only the last is beyond the limit of 255
    const struct
    {
        int length;
        bool fits;
    } cases[] = { { 240, true }, { 250, true }, { 251, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        // Loaded again for each length, because the save before it made another preset current and
        // the failing case needs a known one to stay on.
        presets().loadFactoryPreset (3);
        taskbar->updatePresetDisplay();
        // Cleared after the setup, so the count below belongs to this length alone.
        saveFailures.clear();
        // "L" takes one byte in UTF-8, so the number of characters is also the number of bytes the
        // limit counts.
        const auto name = juce::String::repeatedString ("L", c.length);
        const auto file = documents.getChildFile (name + ".grlx");

        saveAs (file);

        EXPECT_EQ (file.existsAsFile(), c.fits);
        EXPECT_EQ (saveFailures.size(), c.fits ? 0u : 1u);
        if (c.fits)
            expectShown (-1, name);
        else
        {
            expectShown (3, presets().factoryPresets[3].name);
            EXPECT_TRUE (saveFailures[0].contains (file.getFullPathName()));
        }
    }
}

TEST_F (TaskbarFixture, FilesThatAreNotPresetsAreIgnoredAndTheUserIsToldWhichFile)
{
    // Returns the file after making sure it exists, so that the test reaches the reading of the
    // content and not the silent case of a missing file.
    const auto write = [this] (const char* name, const char* content)
    {
        auto file = documents.getChildFile (name);
        file.replaceWithData (content, std::strlen (content)); // bytes as they are, broken UTF-8 included
        file.create();                                         // an empty one too (replacing with nothing deletes)
        return file;
    };
    // nothing chosen, a file gone before the dialog answered, or a folder: nothing to tell
    for (const auto& file : { juce::File(), documents.getChildFile ("absent.grlx"), documents })
        load (file);
    EXPECT_TRUE (loadFailures.empty());

    // Each is refused for another reason: a wrong root element, a wrong extension on content that
    // would pass, broken bytes with an unclosed tag, no content at all, and an entity that refers
    // to itself and could be expanded without end.
    const juce::File cases[] = {
        write ("wrong-root.grlx", "<PRESET depth=\"1\"/>"),
        write ("not-a-preset.xml", "<PARAMETERS depth=\"1\"/>"),
        write ("garbage.grlx", "\xff\xfe<PARAMETERS depth=\"1\""),
        write ("empty.grlx", ""),
        write ("entities.grlx", "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><PARAMETERS depth=\"&x;\"/>"),
    };

    presets().loadFactoryPreset (2);
    taskbar->updatePresetDisplay();
    // Differs from the preset's own state, so a refused file that led to a reload of preset 2
    // would show as well.
    setPlain (processor, depthID, 42.0f);
    const auto before = allPlainValues (processor);
    for (const auto& file : cases)
    {
        load (file);
        EXPECT_EQ (allPlainValues (processor), before) << file.getFileName();
        expectShown (2, presets().factoryPresets[2].name);
        EXPECT_EQ (storedPresetIndex (processor), 2);
        ASSERT_FALSE (loadFailures.empty());
        EXPECT_TRUE (loadFailures.back().contains (file.getFullPathName())) << loadFailures.back();
    }
    // One message for each file: a refusal is neither silent nor reported twice.
    EXPECT_EQ (loadFailures.size(), std::size (cases));

    // a lower-case root and the flat form are still a preset
    load (write ("flat.GRLX", "<parameters depth=\"12\"/>"));
    // In the flat form the value is an attribute of the root element instead of a PARAM child.
    EXPECT_EQ (getPlain (processor, depthID), 12.0f);
    expectShown (-1, "flat");
}

TEST_F (TaskbarFixture, DialogsThatCloseAfterTheTaskbarIsGoneDoNothing)
{
    const auto file = documents.getChildFile ("Late.grlx");
    taskbar->getPresetSaveButton().onClick();
    // Taken out at once, because the load dialog opened next would replace it in pendingDialog.
    auto saveCallback = std::exchange (pendingDialog, nullptr);
    taskbar->burgerMenuItemChosen (TaskbarComponent::loadPresetItem);
    auto loadCallback = std::exchange (pendingDialog, nullptr);

    // Has to exist before the save below, otherwise there would be nothing to ask about.
    ASSERT_TRUE (file.replaceWithText ("<PARAMETERS depth=\"3\"/>"));
    saveAs (documents.getChildFile ("Late.txt")); // asks about replacing Late.grlx
    auto answer = std::exchange (pendingAnswer, nullptr);
    ASSERT_TRUE (answer != nullptr);

    taskbar.reset(); // the editor closed while the dialogs were open
    // Differs from the 3 in the file, so a load that still went through would change it.
    setPlain (processor, depthID, 50.0f);

    // The three callbacks outlive the taskbar that made them. Each has to notice that it is gone
    // and return without saving, loading or replacing anything.
    saveCallback (documents.getChildFile ("Other.grlx"));
    loadCallback (file);
    answer (true);

    EXPECT_FALSE (documents.getChildFile ("Other.grlx").exists());
    EXPECT_EQ (file.loadFileAsString(), "<PARAMETERS depth=\"3\"/>");
    EXPECT_EQ (getPlain (processor, depthID), 50.0f);
}

TEST_F (TaskbarFixture, AUserPresetNameIsKeptWhenTheEditorReopens)
{
    setPlain (processor, depthID, 61.0f);
    saveAs (documents.getChildFile ("Keeper"));
    // Another preset in between, so that the name "Keeper" shown next comes from loading the file
    // and not from the earlier save.
    presets().loadFactoryPreset (0);
    load (documents.getChildFile ("Keeper.grlx"));
    expectShown (-1, "Keeper");
    const auto values = allPlainValues (processor);

    // The new taskbar has a new preset manager, so the name can only come from what the processor
    // keeps.
    makeTaskbar();
    expectShown (-1, "Keeper");
    EXPECT_EQ (allPlainValues (processor), values);
}

TEST_F (TaskbarFixture, TheBarShowsThePresetARestoredStateCameFromAndStepsFromThere)
{
    // the state as the user left it with a user preset, and with a factory preset
    setPlain (processor, depthID, 61.0f);
    saveAs (documents.getChildFile ("Club"));
    // Taken right after the save, while "Club" is still the current preset; the next line replaces
    // it.
    const auto withClub = saveState (processor);
    presets().loadFactoryPreset (4);
    const auto withFactory = saveState (processor);

    juce::MemoryBlock olderProject; // written before states named their user preset
    ASSERT_TRUE (
        juce::File (GRAMOLUX_TEST_DATA_DIR).getChildFile ("state-preset-005-without-name.bin").loadFileAsData (olderProject));
    // Holds index -1 and no name, so there is nothing to tell which user preset it was and Default
    // is shown.
    const auto olderWithUserPreset = rawStateBlock (R"(<PARAMETERS presetIndex="-1"><PARAM id="depth" value="9"/></PARAMETERS>)");

    const struct
    {
        const char* what;
        // Only a reference: the blocks are locals of this test and live longer than the table.
        const juce::MemoryBlock& block;
        int index;
        juce::String name;
        // A user preset outside the list and Default both lead to entry 0, while factory preset 4
        // leads to 5.
        int nextIndex; // where "next" goes from there
        bool fromHostThread;
    } cases[] = {
        { "user preset", withClub, -1, "Club", 0, false },
        { "factory preset", withFactory, 4, presets().factoryPresets[4].name, 5, false },
        { "user preset, restored by a host on its own thread", withClub, -1, "Club", 0, true },
        { "an older project", olderProject, 4, presets().factoryPresets[4].name, 5, false },
        { "an older project with a user preset", olderWithUserPreset, -1, "Default", 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        presets().loadFactoryPreset (0);
        clickNext(); // 002, away from every case's preset
        taskbar->updatePresetDisplay();

        if (c.fromHostThread)
        {
            // Joined before going on, so the restore is complete, but what it has to change in the
            // taskbar may still be waiting for the message thread.
            std::thread host ([&] { restoreState (processor, c.block); });
            host.join();
        }
        else
            restoreState (processor, c.block);
        // Delivers the waiting calls, so the taskbar shows the restored preset before it is
        // checked.
        runPostedCalls(); // the window open meanwhile, as in a host

        expectShown (c.index, c.name);
        clickNext();
        expectShown (c.nextIndex, presets().factoryPresets[(size_t) c.nextIndex].name);
    }

    // the older project's own values came back with it
    restoreState (processor, olderProject);
    EXPECT_FLOAT_EQ (getPlain (processor, depthID), 37.0f);
}

TEST_F (TaskbarFixture, AStoredPresetNameFromAProjectIsShownOnOneShortLine)
{
    // 40,000 characters, far too long for the bar, so the name is cut to
    // maxStoredPresetNameLength.
    const auto longName = juce::String::repeatedString ("Long", 10'000);
    const struct
    {
        // Spaces and line breaks at the ends are cut off, and a line break or tab inside becomes a
        // space. A number is taken as text, and a name with nothing left counts as missing.
        juce::var stored;
        juce::String shown;
    } cases[] = {
        { "Club", "Club" },
        { "  Club \r\n", "Club" },
        { "Two\nlines\tand a tab", "Two lines and a tab" },
        { longName, longName.substring (0, TaskbarComponent::maxStoredPresetNameLength) },
        { 12, "12" },
        { "", "Default" },
        { " \n ", "Default" },
        { juce::var(), "Default" },
    };
    for (const auto& c : cases)
    {
        // Shortened so that a failure with the long name does not print all of it.
        SCOPED_TRACE (c.stored.toString().substring (0, 40));
        auto& state = processor.getValueTreeState().state;
        // With -1 the stored name decides what is shown; with a factory index the name would come
        // from the library.
        state.setProperty ("presetIndex", -1, nullptr);
        state.setProperty ("presetName", c.stored, nullptr);
        // The name is read while the taskbar is built, so both properties have to be set before.
        makeTaskbar();
        expectShown (-1, c.shown);
    }
}

TEST_F (TaskbarFixture, PresetDialogsOpenInTheFolderLastUsedInThisAndLaterSessions)
{
    const auto defaultFolder = documents.getChildFile ("QD Gramolux Presets");
    const auto sets = documents.getChildFile ("Sets");
    ASSERT_TRUE (sets.createDirectory());
    ASSERT_TRUE (sets.getChildFile ("Club.grlx").replaceWithText (R"(<PARAMETERS depth="12"/>)"));
    // Opens the save dialog only to see where it starts, then drops the callback unanswered, so
    // that asking does not itself change the folder.
    auto openedIn = [this]
    {
        taskbar->getPresetSaveButton().onClick();
        pendingDialog = nullptr;
        return dialogs.back().startFolder;
    };

    EXPECT_EQ (openedIn(), defaultFolder);
    load (sets.getChildFile ("Club.grlx"));
    EXPECT_EQ (openedIn(), sets);

    // another window of the process follows at once
    TaskbarComponent other (processor, processor.getValueTreeState(), documents);
    // The second taskbar never opened a dialog, so it has to know the folder from the load made in
    // the first.
    EXPECT_EQ (other.presetDialogFolder(), sets);

    // a later session reads it back from the settings file
    ASSERT_EQ (taskbar->getUserSettings().use_count(), 2);
    makeTaskbar();
    EXPECT_EQ (openedIn(), sets);

    // a folder that is gone falls back to the nearest one left
    ASSERT_TRUE (sets.deleteRecursively());
    // The remembered folder is gone, and the nearest one that still exists is its parent.
    EXPECT_EQ (openedIn(), documents);
    // a save elsewhere moves it again
    saveAs (defaultFolder.getChildFile ("Mine"));
    EXPECT_EQ (openedIn(), defaultFolder);
}

// The channel trigger notes come on: the submenu ticks the current one, and a
// choice sets it on the processor.
TEST_F (TaskbarFixture, BurgerMenuChoosesTheTriggerNotesChannel)
{
    for (const int channel : { 0, 1, 10, 16 })
    {
        // Channel 0 stands for any channel and has an item of its own. The others count from 1, so
        // channel 10 is the first channel item plus 9.
        const int item =
            channel == 0 ? TaskbarComponent::triggerChannelAnyItem : TaskbarComponent::triggerChannelFirstItem + channel - 1;
        taskbar->burgerMenuItemChosen (item);
        EXPECT_EQ (processor.getTriggerChannel(), channel);

        auto menu = taskbar->createBurgerMenu();
        std::vector<int> ticked;
        int entries = 0;
        // The second argument makes the iterator go into submenus, where the channels are. The
        // test on the ID works because the channel items have higher IDs than the other items.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID >= TaskbarComponent::triggerChannelAnyItem)
            {
                ++entries;
                if (it.getItem().isTicked)
                    ticked.push_back (it.getItem().itemID);
            }
        // "Any" and the 16 MIDI channels.
        EXPECT_EQ (entries, 17);
        // A list and not a single value, so that a second tick left on the earlier channel fails
        // too.
        EXPECT_EQ (ticked, std::vector<int> { item });
    }
}

//==============================================================================
// The user presets in the list: the ".grlx" files of the user preset folder.
struct UserPresetListFixture : public TaskbarFixture
{
    // The folder the preset manager scans, and the one the dialogs start in when none was used
    // before.
    juce::File folder() { return documents.getChildFile ("QD Gramolux Presets"); }

    // a preset file holding depth (and the view when given), written as the save flow writes them
    juce::File writePreset (const juce::String& name, float depth, float view = -1.0f)
    {
        juce::String params = "<PARAM id=\"depth\" value=\"" + juce::String (depth) + "\"/>";
        // A negative view leaves the element out, which gives a preset that says nothing about its
        // view.
        if (view >= 0.0f)
            params += "<PARAM id=\"viewMode\" value=\"" + juce::String (view) + "\"/>";
        const auto file = folder().getChildFile (name + ".grlx");
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>" + params + "</PARAMETERS>");
        return file;
    }

    // the drop-down's texts from the first user preset on
    juce::StringArray userItems()
    {
        juce::StringArray items;
        // User presets follow the library, so the first one is at the index equal to the library's
        // size.
        for (int i = (int) presets().factoryPresets.size(); i < dropdown().getNumItems(); ++i)
            items.add (dropdown().getItemText (i));
        return items;
    }

    // refreshes the list as opening the drop-down does
    void reopenList()
    {
        // The scan reads the folder and the update fills the drop-down from the result, so the
        // order cannot be turned round.
        presets().scanUserPresets();
        taskbar->updatePresetDisplay();
    }
};

TEST_F (UserPresetListFixture, TheListShowsTheUserFolderAfterTheLibrarySortedByNameWhateverTheCase)
{
    writePreset ("beta", 1.0f);
    writePreset ("Alpha", 2.0f);
    writePreset ("alpha 2", 3.0f);
    writePreset ("Zed", 4.0f);
    folder().getChildFile ("damaged.grlx").replaceWithText ("PK\x03\x04 not XML"); // listed; found out when loaded
    folder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    // A folder with the right extension, which must not be listed.
    folder().getChildFile ("Folder.grlx").createDirectory();
    folder().getChildFile ("tab\there.grlx").replaceWithText ("<PARAMETERS/>");
    reopenList();

    // Sorted without regard to case; in plain character order "Zed" would come before "alpha 2".
    // The tab in a file name is shown as a space.
    EXPECT_EQ (userItems(), juce::StringArray ({ "Alpha", "alpha 2", "beta", "damaged", "tab here", "Zed" }));
    // User preset IDs follow the position in the sorted list: six presets take the first ID up to
    // the first plus 5.
    EXPECT_EQ (dropdown().getItemId (250), TaskbarComponent::firstUserPresetItemID);
    EXPECT_EQ (dropdown().getItemId (255), TaskbarComponent::firstUserPresetItemID + 5);

    // picking one loads it, keeps its view and ticks it (the list ticks the selected item)
    dropdown().setSelectedId (TaskbarComponent::firstUserPresetItemID + 2, juce::sendNotificationSync);
    // The first ID plus 2 is the third name in the sorted list, "beta", which was written with
    // depth 1.
    EXPECT_EQ (getPlain (processor, depthID), 1.0f);
    EXPECT_EQ (dropdown().getSelectedId(), TaskbarComponent::firstUserPresetItemID + 2);
    EXPECT_EQ (dropdown().getText(), "beta");
    EXPECT_EQ (presets().currentPresetName, "beta");

    // a damaged one is reported by its path and changes nothing
    const auto before = allPlainValues (processor);
    dropdown().setSelectedId (TaskbarComponent::firstUserPresetItemID + 3, juce::sendNotificationSync);
    ASSERT_EQ (loadFailures.size(), 1u);
    EXPECT_TRUE (loadFailures[0].contains (folder().getChildFile ("damaged.grlx").getFullPathName()));
    EXPECT_EQ (allPlainValues (processor), before);
    EXPECT_EQ (dropdown().getText(), "beta");

    // a file gone since the list was made is reported too
    folder().getChildFile ("Zed.grlx").deleteFile();
    // The list has not been scanned again, so "Zed" still has its place and the missing file only
    // comes to light here.
    dropdown().setSelectedId (TaskbarComponent::firstUserPresetItemID + 5, juce::sendNotificationSync);
    ASSERT_EQ (loadFailures.size(), 2u);
    EXPECT_TRUE (loadFailures[1].contains ("Zed.grlx"));
    EXPECT_EQ (dropdown().getText(), "beta");
}

TEST_F (UserPresetListFixture, PreviousAndNextStepThroughTheLibraryThenTheUserPresets)
{
    writePreset ("A", 10.0f);
    writePreset ("B", 20.0f);
    folder().getChildFile ("C damaged.grlx").replaceWithText ("garbage");
    writePreset ("D", 40.0f);
    reopenList();

    // {button, from, to}: a name is a user preset, "Default", or the last factory preset (249)
    const struct
    {
        bool next;
        // Texts made of digits are factory indices, the rest are names. From "B", next tries the
        // damaged file, reports it and goes on to "D"; after the last user preset comes Default,
        // and then entry 0.
        juce::String from, to;
    } cases[] = {
        { true, "249", "A" }, { false, "A", "249" },    { true, "A", "B" },
        { false, "B", "A" },  { true, "D", "Default" }, { true, "B", "D" }, // over the damaged one, which is reported
        { false, "D", "B" },  { true, "Default", "0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from + (c.next ? " next" : " previous"));
        if (c.from == "Default")
            presets().loadDefaultPreset();
        else if (c.from.containsOnly ("0123456789"))
            presets().loadFactoryPreset (c.from.getIntValue());
        else
            ASSERT_TRUE (presets().loadUserPreset (folder().getChildFile (c.from + ".grlx")).wasOk());
        taskbar->updatePresetDisplay();
        // Cleared after the setup, so that only messages from the click are counted.
        loadFailures.clear();

        c.next ? clickNext() : clickPrevious();

        if (c.to.containsOnly ("0123456789"))
            expectShown (c.to.getIntValue(), presets().factoryPresets[(size_t) c.to.getIntValue()].name);
        else
            EXPECT_EQ (dropdown().getText(), c.to);
        // The damaged file stays in the list, so it is tried and reported once each time a step
        // crosses it, in either direction.
        const bool overDamaged = (c.from == "B" && c.next) || (c.from == "D" && ! c.next);
        EXPECT_EQ (loadFailures.size(), overDamaged ? 1u : 0u);
    }
}

TEST_F (UserPresetListFixture, TheCurrentPresetIsMarkedWhileItIsChanged)
{
    writePreset ("Club", 30.0f);
    reopenList();
    const int clubItem = TaskbarComponent::firstUserPresetItemID;
    dropdown().setSelectedId (clubItem, juce::sendNotificationSync);
    EXPECT_EQ (dropdown().getText(), "Club");

    // {what happens, the text shown after it}
    const struct
    {
        // The steps build on each other: each starts from the state the one before left behind, so
        // their order cannot be changed.
        std::function<void()> action;
        // The mark depends on comparing values, not on whether something was touched: depth going
        // from 30 to 31 sets it, and going back to 30 removes it. Saving makes the current values
        // the ones compared against.
        juce::String shown;
    } steps[] = {
        { [&] { setPlain (processor, depthID, 31.0f); }, "Club *" },
        { [&] { setPlain (processor, depthID, 30.0f); }, "Club" }, // changed back
        { [&] { setPlain (processor, viewModeID, 1.0f); }, "Club *" },
        { [&] { saveAs (folder().getChildFile ("Club.grlx")); }, "Club" },
        { [&] { setPlain (processor, mixID, 10.0f); }, "Club *" },
        { [&] { clickPrevious(); }, presets().factoryPresets[249].name },
        { [&] { setPlain (processor, mixID, 20.0f); }, presets().factoryPresets[249].name + " *" },
        { [&] { taskbar->burgerMenuItemChosen (TaskbarComponent::resetToDefaultItem); }, "Default" },
        { [&] { setPlain (processor, mixID, 20.0f); }, "Default *" },
    };
    for (size_t s = 0; s < std::size (steps); ++s)
    {
        steps[s].action();
        // Called by hand, so that the mark is up to date before the text is read.
        taskbar->refreshChangeMark();
        EXPECT_EQ (dropdown().getText(), steps[s].shown) << "step " << s;
    }
    // the ticked line of the list carries the mark too
    dropdown().setSelectedId (clubItem, juce::sendNotificationSync);
    setPlain (processor, depthID, 1.0f);
    taskbar->refreshChangeMark();
    // Adding the mark changes the item's text, which must not lose the selection.
    EXPECT_EQ (dropdown().getSelectedId(), clubItem);
    EXPECT_EQ (dropdown().getItemText (dropdown().indexOfItemId (clubItem)), "Club *");
}

TEST_F (UserPresetListFixture, SaveProposesTheCurrentName)
{
    writePreset ("Club", 30.0f);
    reopenList();
    const struct
    {
        // Run just before the save button is clicked, since the proposed name has to follow the
        // preset that is current at that moment.
        std::function<void()> select;
        juce::String proposed;
    } cases[] = {
        { [&] { dropdown().setSelectedId (TaskbarComponent::firstUserPresetItemID, juce::sendNotificationSync); }, "Club" },
        { [&] { presets().loadDefaultPreset(); }, "Default" },
        // a factory name loses the characters a file name cannot hold
        { [&] { presets().loadFactoryPreset (0); }, juce::File::createLegalFileName (presets().factoryPresets[0].name) },
    };
    for (const auto& c : cases)
    {
        c.select();
        taskbar->getPresetSaveButton().onClick();
        ASSERT_FALSE (dialogs.empty());
        EXPECT_EQ (dialogs.back().proposedName, c.proposed);
        // Checked apart from the expected name, so that the result does not rest on
        // createLegalFileName alone.
        EXPECT_FALSE (dialogs.back().proposedName.containsAnyOf ("/\\:*?\"<>|"));
        // Cancelled, so that nothing is saved and the next case starts without an open dialog.
        answerDialog ({});
    }
}

TEST_F (UserPresetListFixture, AUserPresetOpensInTheViewItWasSavedInAndAFactoryPresetInLive)
{
    // {file, view it holds (-1: none), view after loading}
    writePreset ("scrube", 5.0f, 1.0f);
    writePreset ("live", 5.0f, 0.0f);
    writePreset ("no view", 5.0f);
    const struct
    {
        juce::File file;
        // A preset that holds no view opens in Live, 0, even when SCRUBE was showing before.
        float viewAfter;
    } cases[] = {
        { folder().getChildFile ("scrube.grlx"), 1.0f },
        { folder().getChildFile ("live.grlx"), 0.0f },
        { folder().getChildFile ("no view.grlx"), 0.0f },
        // saved by the plug-in before user presets kept their view, in the SCRUBE view
        { juce::File (GRAMOLUX_TEST_DATA_DIR).getChildFile ("user-preset-main-scrube.grlx"), 1.0f },
    };
    for (const auto& c : cases)
    {
        // Set to the opposite of the expected view, 0 for 1 and 1 for 0, so that a load which left
        // the view alone would fail.
        setPlain (processor, viewModeID, 1.0f - c.viewAfter);
        load (c.file);
        EXPECT_TRUE (loadFailures.empty()) << c.file.getFileName();
        EXPECT_EQ (getPlain (processor, viewModeID), c.viewAfter) << c.file.getFileName();
    }
    // the older preset's other values come back as saved
    EXPECT_NEAR (getPlain (processor, depthID), 12.5f, 1.0e-4f);
    EXPECT_EQ (getPlain (processor, sampleBarsID), 2.0f);
    EXPECT_EQ (getPlain (processor, scrubSlotID), 3.0f);

    // Starts from SCRUBE, so the change to Live has to come from the factory preset's load.
    setPlain (processor, viewModeID, 1.0f);
    presets().loadFactoryPreset (3);
    EXPECT_EQ (getPlain (processor, viewModeID), 0.0f);
}
