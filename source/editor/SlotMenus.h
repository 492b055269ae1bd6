#pragma once

#include "PluginProcessor.h"
#include "audio/CurveShapes.h"
#include "presets/UserShapes.h"
#include "skin/ContextMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The right-click menus of the SCRUBE view: on a slot button (Load..., Clear
// Slot, Reset Curve, Copy Curve, Paste Curve) and on the curve editor (Reset
// Curve, Copy, Paste, the shapes, Save Curve as Shape...). Every change goes
// through one edit function of the processor. Curves travel through the system
// clipboard as text, so they pass between slots, windows and instances.
// Message thread.
class SlotMenus
{
public:
    enum Item
    {
        loadItem = 1,
        clearSlotItem,
        resetCurveItem,
        copyCurveItem,
        pasteCurveItem,
        saveShapeItem,
        // shapes: this plus the shape's place in the list (built-in ones first, then the user's)
        firstShapeItem = 1000
    };

    explicit SlotMenus (QDGramoluxAudioProcessor& processor, const juce::File& userShapesFolder = UserShapes::defaultFolder());

    juce::PopupMenu slotMenu (int slot);
    juce::PopupMenu curveMenu (int slot);
    // the shapes offered, built-in then the user's, as the last curve menu listed them
    const std::vector<CurveShapes::Shape>& offeredShapes() const noexcept { return shapes; }

    // Does what an item of either menu says, to a slot (0 … 7).
    void perform (int slot, int item);

    // Load...: the panel selects the slot and opens its sample dialog
    std::function<void (int slot)> onLoadRequested;
    // after the menu changed a slot
    std::function<void()> onSlotEdited;
    // the system clipboard by default; replaced by tests
    std::function<juce::String()> readClipboard;
    std::function<void (const juce::String&)> writeClipboard;
    // Asks for a shape's name and answers through `named` (not at all when cancelled).
    std::function<void (std::function<void (const juce::String&)> named)> askShapeName;
    // tells the user why a shape could not be saved
    std::function<void (const juce::String&)> showFailure;

    UserShapes userShapes;
    ContextMenuLookAndFeel lookAndFeel;

private:
    void addCurveItems (juce::PopupMenu& menu, int slot, const juce::String& copyText, const juce::String& pasteText);
    void saveShape (int slot);
    // sets a slot's curve as one step of the edit history
    void replaceCurve (int slot, const ScrubCurve& curve, const juce::String& name);

    QDGramoluxAudioProcessor& processor;
    std::vector<CurveShapes::Shape> shapes;
    std::unique_ptr<juce::AlertWindow> nameWindow;
};
