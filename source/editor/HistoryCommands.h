#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditHistory;

// The window's ways to undo and redo: the keys and the two menu items.
// Message thread only.
namespace HistoryCommands
{
enum class Command
{
    none,
    undo,
    redo
};

// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo (Cmd instead of Ctrl on a Mac).
Command commandFor (const juce::KeyPress& key);

// Runs the command a key stands for; true when the key was one of them, even
// with nothing left to undo or redo, so it goes no further.
bool runKey (EditHistory& history, const juce::KeyPress& key);

// "Undo" and "Redo" with their keys, greyed when there is nothing to undo or redo.
void addMenuItems (juce::PopupMenu& menu, const EditHistory& history, int undoItemID, int redoItemID);
} // namespace HistoryCommands
