/*
 * Runs four slot menu edits, each on slot 2 of a new processor, and checks that one undo brings
 * back the saved state byte for byte and one redo the edited state. Whole state blocks are
 * compared, so a difference in any stored part fails the test.
 */
#include "EditHistory.h"
#include "PluginProcessor.h"
#include "editor/SlotMenus.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock stateOf (QDGramoluxAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

TEST (SlotMenusUndo, EachMenuEditUndoesAndRedoesToTheExactState)
{
    const auto shapesFolder = juce::File::createTempFile ("undo-shapes");
    struct Case
    {
        const char* what;
        int item;
    };
    const Case cases[] = {
        { "clear slot", SlotMenus::clearSlotItem },
        { "reset curve", SlotMenus::resetCurveItem },
        { "paste", SlotMenus::pasteCurveItem },
        { "shape", SlotMenus::firstShapeItem + 5 },
    };
    for (const auto& c : cases)
    {
        QDGramoluxAudioProcessor processor;
        auto audio = std::make_shared<juce::AudioBuffer<float>> (1, 64);
        for (int i = 0; i < 64; ++i)
            audio->setSample (0, i, (float) i / 64.0f);
        processor.setSlotSample (2, audio, 44100.0, "ramp.wav");
        // Three points with uneven values, so that resetting, pasting or choosing a shape has a
        // curve to replace.
        ScrubCurve bent;
        bent.points = { { 0.0f, 0.3f, 0.5f }, { 0.4f, 0.9f, -0.2f }, { 1.0f, 0.1f, 0.0f } };
        processor.replaceSlotCurve (2, bent);

        SlotMenus menus (processor, shapesFolder);
        juce::String clipboard = CurveShapes::toText (CurveShapes::builtIn()[1].curve);
        menus.readClipboard = [&clipboard] { return clipboard; };
        menus.curveMenu (2);

        auto& history = processor.getEditHistory();
        // Emptied after the setup and before the edit, so that the single undo below can only take
        // back the menu edit.
        history.clear();
        const auto before = stateOf (processor);
        menus.perform (2, c.item);
        const auto after = stateOf (processor);
        // An edit that changed nothing would let the undo and redo comparisons pass without
        // proving anything.
        ASSERT_NE (after, before) << c.what;
        ASSERT_TRUE (history.undo()) << c.what;
        EXPECT_EQ (stateOf (processor), before) << c.what;
        ASSERT_TRUE (history.redo()) << c.what;
        EXPECT_EQ (stateOf (processor), after) << c.what;
    }
    shapesFolder.deleteRecursively();
}
