/*
 * Checks the context menus at two levels: SlotMenus alone with a processor, and the whole panel
 * with its menu display replaced. A menu is built for a slot index, and the chosen item's id goes
 * to perform with that index, which changes the processor and reports the edit through
 * onSlotEdited. Curves are passed on as text through a clipboard held in a string, and shapes as
 * files in a temporary folder. Shape ids count upwards from firstShapeItem through the shapes last
 * offered, so the tests build the curve menu before they choose a shape.
 */
#include "editor/SlotMenus.h"
#include "PluginProcessor.h"
#include "editor/EditorTestSupport.h"
#include "editor/SampleInterfaceComponent.h"

#include <gtest/gtest.h>

using namespace EditorTesting;
using namespace ParameterIDs;

namespace
{
// A plain copy of what the tests need from a menu item, so it stays usable after the iterator and
// the temporary menu are gone.
struct MenuEntry
{
    juce::String text;
    int id;
    bool enabled;
};

// the entries of a menu and its submenus, in order, separators left out
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    // The second argument makes the iterator go into submenus, so shapes are found wherever the
    // menu places them.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        // An item that opens a submenu is skipped as well; the items inside it come up on their
        // own.
        if (! item.isSeparator && item.subMenu == nullptr)
            entries.push_back ({ item.text, item.itemID, item.isEnabled });
    }
    return entries;
}

std::vector<juce::String> textsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::String> texts;
    for (const auto& entry : entriesOf (menu))
        texts.push_back (entry.text);
    return texts;
}

// Looks for the first item with this id. A missing item is reported as a failure, because a bare
// false would look the same as an item that is there but greyed.
bool enabled (const juce::PopupMenu& menu, int id)
{
    for (const auto& entry : entriesOf (menu))
        if (entry.id == id)
            return entry.enabled;
    ADD_FAILURE() << "no item " << id;
    return false;
}

// Every frame has the same value, so the level played does not depend on the curve or on the play
// position.
std::shared_ptr<juce::AudioBuffer<float>> constantSample (float value)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, 1000);
    juce::FloatVectorOperations::fill (buffer->getWritePointer (0), value, 1000);
    return buffer;
}

// None of its three points lies on the default diagonal, so a curve that was lost or reset cannot
// be mistaken for this one.
ScrubCurve bentCurve()
{
    ScrubCurve curve;
    curve.points = { { 0.0f, 1.0f, 0.5f }, { 0.3f, 0.2f, -0.25f }, { 1.0f, 0.6f, 0.0f } };
    return curve;
}

// Compares the text form, the same form that goes through the clipboard and the shape files, so
// two curves count as equal when they would be written alike.
bool sameCurve (const ScrubCurve& a, const ScrubCurve& b)
{
    return CurveShapes::toText (a) == CurveShapes::toText (b);
}

// a processor's menus with a clipboard of their own and a shapes folder of their own
struct Menus
{
    // Keeps a reference to the caller's string, which has to outlive this object. The edit
    // callback holds this object's address, so it must stay where it was built.
    explicit Menus (QDGramoluxAudioProcessor& processor, juce::String& clipboardText, const juce::File& shapes)
        : menus (processor, shapes)
    {
        menus.readClipboard = [&clipboardText] { return clipboardText; };
        menus.writeClipboard = [&clipboardText] (const juce::String& text) { clipboardText = text; };
        menus.onSlotEdited = [this] { ++edits; };
    }
    SlotMenus menus;
    int edits = 0;
};

struct SlotMenusTest : public ::testing::Test
{
    ~SlotMenusTest() override { shapesFolder.deleteRecursively(); }

    // Only a name so far: the directory does not exist yet, so listing has to cope with that and
    // the first save still has to succeed.
    const juce::File shapesFolder = juce::File::createTempFile ("shapes");
    juce::String clipboard;
    QDGramoluxAudioProcessor processor;
    // Comes last because it refers to the processor, the clipboard and the folder declared above
    // it.
    Menus menus { processor, clipboard, shapesFolder };
};
} // namespace

TEST_F (SlotMenusTest, MenusOfferTheirItemsAndGreyWhatWouldDoNothing)
{
    // Taken from the list itself, so a new built-in shape does not break the positions checked
    // below.
    const auto builtInCount = CurveShapes::builtIn().size();
    auto& m = menus.menus;
    EXPECT_EQ (textsOf (m.slotMenu (2)),
               (std::vector<juce::String> { "Load...", "Clear Slot", "Reset Curve", "Copy Curve", "Paste Curve" }));
    const auto curveTexts = textsOf (m.curveMenu (2));
    // Three curve commands come first, then the built-in shapes, then the entry that saves a
    // shape. The first shape is therefore at index 3.
    ASSERT_EQ (curveTexts.size(), 3 + builtInCount + 1);
    EXPECT_EQ (curveTexts[0], "Reset Curve");
    EXPECT_EQ (curveTexts[2], "Paste");
    EXPECT_EQ (curveTexts[3], "Forward");
    EXPECT_EQ (curveTexts.back(), "Save Curve as Shape...");

    // a fresh slot has nothing to clear or reset, and the clipboard no curve to paste
    clipboard = "some text";
    for (int id : { (int) SlotMenus::clearSlotItem, (int) SlotMenus::resetCurveItem, (int) SlotMenus::pasteCurveItem })
        EXPECT_FALSE (enabled (m.slotMenu (2), id)) << id;
    EXPECT_TRUE (enabled (m.slotMenu (2), SlotMenus::copyCurveItem));

    processor.setSlotSample (2, constantSample (0.5f), 48000.0, "a.wav");
    clipboard = CurveShapes::toText (bentCurve());
    EXPECT_TRUE (enabled (m.slotMenu (2), SlotMenus::clearSlotItem));
    EXPECT_TRUE (enabled (m.slotMenu (2), SlotMenus::pasteCurveItem));
    // Audio alone does not make a reset useful: the item depends on the curve, which is still the
    // default one here.
    EXPECT_FALSE (enabled (m.curveMenu (2), SlotMenus::resetCurveItem));
    processor.replaceSlotCurve (2, bentCurve());
    EXPECT_TRUE (enabled (m.curveMenu (2), SlotMenus::resetCurveItem));

    // the user's shapes follow the built-in ones, sorted by name
    ASSERT_TRUE (m.userShapes.save ("zig", bentCurve()).wasOk());
    ASSERT_TRUE (m.userShapes.save ("Arc", ScrubCurve {}).wasOk());
    // Built again after saving, since the menu made earlier is a finished list. The two shapes
    // were saved in the opposite order, so their order here comes from sorting.
    const auto withUser = textsOf (m.curveMenu (2));
    EXPECT_EQ (withUser[3 + builtInCount], "Arc");
    EXPECT_EQ (withUser[4 + builtInCount], "zig");
}

TEST_F (SlotMenusTest, EachItemDoesWhatItSaysToTheProcessor)
{
    processor.prepareToPlay (48000.0, 64);
    auto& m = menus.menus;
    processor.setSlotSample (1, constantSample (0.5f), 48000.0, "half.wav");
    processor.replaceSlotCurve (1, bentCurve());

    // copy from slot 2, paste into slot 4: the same curve, slot 4's audio untouched
    m.perform (1, SlotMenus::copyCurveItem);
    EXPECT_EQ (clipboard, CurveShapes::toText (bentCurve()));
    m.perform (3, SlotMenus::pasteCurveItem);
    EXPECT_TRUE (sameCurve (processor.getSlotSummary (3).curve, bentCurve()));
    EXPECT_EQ (processor.getSlotSummary (3).sample, nullptr);

    // a clipboard holding no curve pastes nothing
    clipboard = "Gramolux curve 1\n0 0 0\n1 nan 0";
    // The header is right but one coordinate is not a number. perform is called directly, past the
    // greyed item, so it has to check the clipboard itself and keep the curve.
    m.perform (3, SlotMenus::pasteCurveItem);
    EXPECT_TRUE (sameCurve (processor.getSlotSummary (3).curve, bentCurve()));

    // reset: the diagonal, the audio stays
    m.perform (1, SlotMenus::resetCurveItem);
    EXPECT_TRUE (processor.getSlotSummary (1).curve.isDefault());
    EXPECT_NE (processor.getSlotSummary (1).sample, nullptr);

    // a shape replaces the curve
    m.curveMenu (1);
    // The second shape offered: firstShapeItem + 1 leads to index 1 of the built-in list, since
    // the built-in shapes come first.
    m.perform (1, SlotMenus::firstShapeItem + 1);
    EXPECT_TRUE (sameCurve (processor.getSlotSummary (1).curve, CurveShapes::builtIn()[1].curve));
    m.perform (1, SlotMenus::firstShapeItem + 500); // no such shape: nothing
    EXPECT_TRUE (sameCurve (processor.getSlotSummary (1).curve, CurveShapes::builtIn()[1].curve));

    // the selected slot plays its audio until it is cleared; then it shows "-" and plays silence
    auto* slot = processor.getValueTreeState().getParameter (scrubSlotID);
    // Parameter value 2 selects index 1, the slot filled above.
    slot->setValueNotifyingHost (slot->convertTo0to1 (2.0f));
    auto& engine = processor.getScrubEngine();
    engine.sync = false;
    engine.play = true;
    // Returns the peak over both channels of one short block. The buffer is cleared first because
    // a new JUCE buffer is not zeroed, and leftovers could be taken for sound.
    auto rendered = [&engine]
    {
        juce::AudioBuffer<float> out (2, 32);
        out.clear();
        engine.render (out.getArrayOfWritePointers(), 2, 32, 120.0, 0.0, 4.0, false);
        return out.getMagnitude (0, 32);
    };
    EXPECT_NEAR (rendered(), 0.5f, 1e-4f);
    m.perform (1, SlotMenus::clearSlotItem);
    const auto cleared = processor.getSlotSummary (1);
    EXPECT_EQ (cleared.sample, nullptr);
    EXPECT_TRUE (cleared.name.isEmpty());
    EXPECT_TRUE (cleared.curve.isDefault());
    EXPECT_EQ (rendered(), 0.0f);

    // every change told the panel; copying changes nothing
    EXPECT_EQ (menus.edits, 4);
}

TEST_F (SlotMenusTest, CurvesTravelBetweenInstancesAndShapesBetweenWindows)
{
    QDGramoluxAudioProcessor other;
    juce::String otherClipboard;
    // The second instance has a clipboard of its own but shares the shapes folder, so a curve
    // needs the copy made below while a shape is found through the folder.
    Menus otherMenus { other, otherClipboard, shapesFolder };

    processor.replaceSlotCurve (0, bentCurve());
    menus.menus.perform (0, SlotMenus::copyCurveItem);
    otherClipboard = clipboard; // the system clipboard between two instances
    otherMenus.menus.perform (5, SlotMenus::pasteCurveItem);
    EXPECT_TRUE (sameCurve (other.getSlotSummary (5).curve, bentCurve()));

    // a shape saved from one window is offered by the other
    menus.menus.askShapeName = [] (std::function<void (const juce::String&)> named) { named ("My Scratch"); };
    // The name is supplied at once, so the shape is on disk when perform returns.
    menus.menus.perform (0, SlotMenus::saveShapeItem);
    // Building the menu reads the folder again, which is how this window learns of a shape saved
    // by the other one.
    otherMenus.menus.curveMenu (2);
    const auto& offered = otherMenus.menus.offeredShapes();
    ASSERT_EQ (offered.size(), CurveShapes::builtIn().size() + 1);
    EXPECT_EQ (offered.back().name, "My Scratch");
    // The last shape offered is the user's: with n built-in shapes the list has n + 1 entries, and
    // the id is firstShapeItem + n.
    otherMenus.menus.perform (2, SlotMenus::firstShapeItem + (int) offered.size() - 1);
    EXPECT_TRUE (sameCurve (other.getSlotSummary (2).curve, bentCurve()));
}

TEST_F (SlotMenusTest, UserShapeFilesAreOutsideInput)
{
    auto& shapes = menus.menus.userShapes;
    ASSERT_TRUE (shapes.save ("good", bentCurve()).wasOk());
    // Writes files past save, as another program could, so list has to judge them by itself.
    const auto write = [this] (const juce::String& name, const juce::String& text)
    { shapesFolder.getChildFile (name).replaceWithText (text); };
    write ("garbage.grlxshape", "not a curve");
    write ("nan.grlxshape", "Gramolux curve 1\n0 0 0\n1 nan 0\n");
    write ("other.txt", CurveShapes::toText (bentCurve())); // not a shape file
    // Starts with a valid curve and goes over the limit only through added line breaks, so it is
    // the size that rules it out.
    write ("huge.grlxshape",
           CurveShapes::toText (bentCurve()) + juce::String::repeatedString ("\n", (int) UserShapes::maxFileBytes));
    // A directory can carry the extension too, so a matching name alone does not make a shape
    // file.
    shapesFolder.getChildFile ("folder.grlxshape").createDirectory();

    const auto listed = shapes.list();
    // Six entries are in the folder and one is listed; the bad ones are passed over without
    // keeping the good one from showing.
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "good");
    EXPECT_TRUE (sameCurve (listed[0].curve, bentCurve()));

    // a name a file cannot carry loses what cannot be used; one that leaves nothing fails
    EXPECT_TRUE (shapes.save ("a/b:c", ScrubCurve {}).wasOk());
    // The slash and the colon are dropped and the rest is joined, so "a/b:c" ends up as "abc"
    // inside the folder and not in a subfolder.
    EXPECT_TRUE (shapesFolder.getChildFile ("abc.grlxshape").existsAsFile());
    for (const auto* name : { "", "   ", "..", "///" })
        EXPECT_TRUE (shapes.save (name, ScrubCurve {}).failed()) << name;

    // a folder that cannot be written: the user is told, nothing else happens
    const UserShapes unwritable (juce::File ("/proc/gramolux-shapes"));
    // On Linux not even an administrator can create a directory under /proc, so the save fails
    // whichever user runs the tests.
    EXPECT_TRUE (unwritable.save ("x", ScrubCurve {}).failed());
    EXPECT_TRUE (unwritable.list().empty());
}

namespace
{
// Lets the tests open the panel's menus without showing any: the last menu and its callback are
// kept, and calling choose with an id plays the user's choice.
struct PanelMenusTest : public ::testing::Test
{
    PanelMenusTest()
    {
        panel.setBounds (0, 0, 1152, 724);
        panel.showMenu = [this] (juce::PopupMenu menu, std::function<void (int)> chosen)
        {
            shown = std::move (menu);
            choose = std::move (chosen);
            // Counts the openings, so a test can also show that an action opened no menu.
            ++menusShown;
        };
        panel.slotMenus.readClipboard = [this] { return clipboard; };
        panel.slotMenus.writeClipboard = [this] (const juce::String& text) { clipboard = text; };
    }

    // Builds a single right click without dragging at a point in the component's own coordinates,
    // ready to be passed to its mouse handlers.
    juce::MouseEvent rightClick (juce::Component& c, juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
    }

    QDGramoluxAudioProcessor processor;
    SampleInterfaceComponent panel { processor, processor.getValueTreeState(), juce::File (GRAMOLUX_SKIN_DIR) };
    juce::PopupMenu shown;
    std::function<void (int)> choose;
    int menusShown = 0;
    juce::String clipboard;
};
} // namespace

TEST_F (PanelMenusTest, RightClicksOpenTheMenusAndTheirChoicesShowInTheWindow)
{
    processor.setSlotSample (4, constantSample (0.5f), 48000.0, "five.wav");
    auto* slot = processor.getValueTreeState().getParameter (scrubSlotID);
    slot->setValueNotifyingHost (slot->convertTo0to1 (5.0f));
    // Brings the panel up to date with the slot chosen above, so the name is on screen before the
    // menu clears it.
    panel.timerCallback();
    EXPECT_EQ (panel.sampleNameLabel.getText(), "five.wav");

    // a right click on slot 5's button opens its menu and selects nothing
    auto& button = panel.slotButtons[4];
    button.mouseDown (rightClick (button, { 5.0f, 5.0f }));
    button.mouseUp (rightClick (button, { 5.0f, 5.0f }));
    // Delivers whatever the press and release may have posted, so the count below also covers
    // calls that arrive late.
    runPostedCalls();
    ASSERT_EQ (menusShown, 1);
    EXPECT_EQ (textsOf (shown).front(), "Load...");
    choose (SlotMenus::clearSlotItem);
    EXPECT_EQ (processor.getSlotSummary (4).sample, nullptr);
    // No tick has run since the choice, so the panel has to refresh itself as soon as the menu
    // reports an edit.
    EXPECT_EQ (panel.sampleNameLabel.getText(), "-");

    // the curve editor's menu: a shape shows in the editor at once
    auto& editor = panel.curveEditor;
    editor.mouseDown (rightClick (editor, { 40.0f, 40.0f }));
    ASSERT_EQ (menusShown, 2);
    EXPECT_EQ (textsOf (shown).front(), "Reset Curve");
    choose (SlotMenus::firstShapeItem + 1); // Reverse
    // Checked first in the editor and then in the processor, again without a tick between the
    // choice and the check.
    EXPECT_TRUE (sameCurve (*editor.curve, CurveShapes::builtIn()[1].curve));
    EXPECT_TRUE (sameCurve (processor.getSlotSummary (4).curve, CurveShapes::builtIn()[1].curve));
    // and the right click edited nothing by itself
    EXPECT_EQ (editor.dragMode, CurveEditor::notDragging);

    // a left click still selects the slot
    panel.slotButtons[1].triggerClick();
    runPostedCalls();
    // The left click selects index 1 as value 2, and the menu count below stays at 2, so the two
    // buttons of the mouse do not get in each other's way.
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (scrubSlotID)->load(), 2.0f);
    EXPECT_EQ (menusShown, 2);

    // the menus stay readable in the smallest window
    panel.setBounds (0, 0, 480, 189);
    // At this size the panel is scaled to less than a third of its design width, and text that
    // shrank along with it would be too small to read. The menu font therefore has a lower limit,
    // which is checked after the menu has been opened.
    panel.showSlotMenu (0);
    EXPECT_GE (panel.slotMenus.lookAndFeel.getPopupMenuFont().getHeight(), ContextMenuLookAndFeel::minTextHeight);
}
