/*
 * Builds the right-click menus for a slot and its curve, and carries out the item chosen from
 * them. The menu builders read the slot's summary and the clipboard to decide what is enabled;
 * perform then takes the slot and item id, makes the edit through the processor's edit history and
 * reports it through onSlotEdited. Both sides share the shapes list: curveMenu fills it and
 * perform indexes it, so a shape id is only meaningful against the curve menu built last.
 */
#include "editor/SlotMenus.h"

#include "EditHistory.h"

namespace
{
const char* const shapeNameTitle = "Save Curve as Shape";
// Key under which the text editor is added and its contents are read back.
const char* const shapeNameField = "name";
} // namespace

SlotMenus::SlotMenus (QDGramoluxAudioProcessor& p, const juce::File& userShapesFolder)
    : userShapes (userShapesFolder), processor (p)
{
    readClipboard = [] { return juce::SystemClipboard::getTextFromClipboard(); };
    writeClipboard = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };
    showFailure = [] (const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save failed", message); };
    askShapeName = [this] (std::function<void (const juce::String&)> named)
    {
        // Assigning here destroys a name window that is still open, so its pending answer finds a
        // null pointer and is dropped.
        nameWindow =
            std::make_unique<juce::AlertWindow> (shapeNameTitle, "Name of the new shape:", juce::MessageBoxIconType::NoIcon);
        nameWindow->addTextEditor (shapeNameField, {});
        nameWindow->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        nameWindow->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // the window belongs to these menus: once it is gone, so may they be, and the answer is dropped
        auto answered = [this, window = juce::Component::SafePointer<juce::AlertWindow> (nameWindow.get()),
                         named = std::move (named)] (int result)
        {
            if (window == nullptr)
                return;
            // The name has to be read before the reset, which destroys the window holding it.
            const auto name = window->getTextEditorContents (shapeNameField);
            nameWindow.reset();
            if (result == 1)
                named (name);
        };
        // The final false keeps the modal manager from deleting the window, which nameWindow owns.
        nameWindow->enterModalState (true, juce::ModalCallbackFunction::create (std::move (answered)), false);
    };
}

void SlotMenus::addCurveItems (juce::PopupMenu& menu, int slot, const juce::String& copyText, const juce::String& pasteText)
{
    const auto summary = processor.getSlotSummary (slot);
    const bool pasteable = CurveShapes::fromText (readClipboard ? readClipboard() : juce::String()).has_value();
    menu.addItem (resetCurveItem, "Reset Curve", ! summary.curve.isDefault());
    menu.addItem (copyCurveItem, copyText);
    // greyed while the clipboard holds no curve
    menu.addItem (pasteCurveItem, pasteText, pasteable);
}

juce::PopupMenu SlotMenus::slotMenu (int slot)
{
    const auto summary = processor.getSlotSummary (slot);
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (loadItem, "Load...");
    // an empty slot with the diagonal curve has nothing to clear
    menu.addItem (clearSlotItem, "Clear Slot", summary.sample != nullptr || ! summary.curve.isDefault());
    menu.addSeparator();
    addCurveItems (menu, slot, "Copy Curve", "Paste Curve");
    return menu;
}

juce::PopupMenu SlotMenus::curveMenu (int slot)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    addCurveItems (menu, slot, "Copy", "Paste");
    menu.addSeparator();

    // The position in this list is the item id less firstShapeItem, so the list must stay
    // unchanged until the choice is performed. With 4 built-in shapes, firstShapeItem + 4 is the
    // user's first shape.
    shapes = CurveShapes::builtIn();
    const auto builtInCount = shapes.size();
    for (auto& shape : userShapes.list())
        shapes.push_back (std::move (shape));

    juce::PopupMenu shapeList;
    shapeList.setLookAndFeel (&lookAndFeel);
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        // the user's shapes follow the built-in ones, after a rule
        if (i == builtInCount)
            shapeList.addSeparator();
        shapeList.addItem (firstShapeItem + (int) i, shapes[i].name);
    }
    menu.addSubMenu ("Shapes", shapeList);
    menu.addItem (saveShapeItem, "Save Curve as Shape...");
    return menu;
}

void SlotMenus::replaceCurve (int slot, const ScrubCurve& curve, const juce::String& name)
{
    // one step of the edit history each, as a drag of the curve is
    processor.getEditHistory().perform (EditHistory::Scope::curveOf (slot), name,
                                        [&] { processor.replaceSlotCurve (slot, curve); });
}

void SlotMenus::perform (int slot, int item)
{
    if (! juce::isPositiveAndBelow (slot, QDGramoluxAudioProcessor::numSlots))
        return;

    // Cases that break have edited the slot and go on to onSlotEdited; those that return have
    // changed nothing here.
    switch (item)
    {
    case loadItem:
        if (onLoadRequested)
            onLoadRequested (slot);
        return;
    case clearSlotItem:
        // Scoped to the whole slot rather than its curve, since clearing affects the sample too.
        processor.getEditHistory().perform (EditHistory::Scope::slotAt (slot), "Clear Slot", [&] { processor.clearSlot (slot); });
        break;
    case resetCurveItem:
        replaceCurve (slot, ScrubCurve {}, "Reset Curve");
        break;
    case copyCurveItem:
        if (writeClipboard)
            writeClipboard (CurveShapes::toText (processor.getSlotSummary (slot).curve));
        return;
    case pasteCurveItem:
    {
        // whatever the clipboard holds is outside input: only a whole curve is taken
        const auto pasted = CurveShapes::fromText (readClipboard ? readClipboard() : juce::String());
        // Parsed again although the menu greyed the item, because the clipboard can change while
        // the menu is open.
        if (! pasted)
            return;
        replaceCurve (slot, *pasted, "Paste Curve");
        break;
    }
    case saveShapeItem:
        saveShape (slot);
        return;
    default:
    {
        // Ids below firstShapeItem give a negative index and ids past the list are too large; both
        // leave the slot alone.
        const int shape = item - firstShapeItem;
        if (! juce::isPositiveAndBelow (shape, (int) shapes.size()))
            return;
        replaceCurve (slot, shapes[(size_t) shape].curve, "Apply Shape");
        break;
    }
    }
    if (onSlotEdited)
        onSlotEdited();
}

void SlotMenus::saveShape (int slot)
{
    if (! askShapeName)
        return;
    // the curve as it is when the menu item was chosen, not when the name is typed
    askShapeName (
        [this, curve = processor.getSlotSummary (slot).curve] (const juce::String& name)
        {
            // A failed save reaches the user through showFailure; the slot itself is unchanged
            // either way, so onSlotEdited is not called.
            const auto saved = userShapes.save (name, curve);
            if (saved.failed() && showFailure)
                showFailure (saved.getErrorMessage());
        });
}
