/*
 * Maps the undo and redo shortcuts to an edit history and builds the matching menu entries. Key
 * handling goes through commandFor, which only classifies the press, and runKey, which acts on it.
 */
#include "editor/HistoryCommands.h"
#include "EditHistory.h"

namespace HistoryCommands
{
Command commandFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Command is Cmd on macOS and Ctrl elsewhere. Alt is ruled out because AltGr arrives as
    // Ctrl+Alt on Windows.
    if (! mods.isCommandDown() || mods.isAltDown())
        return Command::none;
    // the key code of a letter with Ctrl held is its capital on some systems, its small letter on others
    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (letter == 'z')
        return mods.isShiftDown() ? Command::redo : Command::undo;
    if (letter == 'y' && ! mods.isShiftDown())
        return Command::redo;
    return Command::none;
}

bool runKey (EditHistory& history, const juce::KeyPress& key)
{
    switch (commandFor (key))
    {
    // The key counts as handled even if the history had nothing to undo.
    case Command::undo:
        history.undo();
        return true;
    case Command::redo:
        history.redo();
        return true;
    case Command::none:
        break;
    }
    return false;
}

void addMenuItems (juce::PopupMenu& menu, const EditHistory& history, int undoItemID, int redoItemID)
{
    const auto item = [] (int id, const juce::String& text, bool enabled, const juce::KeyPress& key)
    {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        entry.isEnabled = enabled;
        // This text is for display only. Redo shows the Shift+Z form, though commandFor accepts Y
        // as well.
        entry.shortcutKeyDescription = key.getTextDescriptionWithIcons();
        return entry;
    };
    menu.addItem (item (undoItemID, "Undo", history.canUndo(), juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    menu.addItem (item (redoItemID, "Redo", history.canRedo(),
                        juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
}
} // namespace HistoryCommands
