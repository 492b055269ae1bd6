#pragma once

#include <juce_core/juce_core.h>

// The controls MIDI learn can bind, named by the IDs a mapping stores. Most
// are parameters and carry the parameter's ID; a few buttons have an ID of
// their own: Mute (which flips `on`) and the eight slot buttons (which each set
// `scrubSlot`). An older version meets those IDs as unknown parameters and keeps
// them without acting on them.
namespace MidiControls
{
inline constexpr const char* muteID = "mute";
inline constexpr const char* slotIDPrefix = "slot"; // "slot1" … "slot8"
inline constexpr int numSlots = 8;

// How a control answers a bound message.
enum class Action
{
    follow, // takes the controller's value (or the note's velocity) / 127, as knobs and faders do
    toggle, // flips between off and on at each press
    select  // a slot button: selects its slot at each press
};

inline juce::String slotID (int slot) // slot 1 … 8
{
    return slotIDPrefix + juce::String (slot);
}

// The slot (1 … 8) a slot button's ID names, or 0 for any other ID.
inline int slotForID (const juce::String& controlID)
{
    if (! controlID.startsWith (slotIDPrefix))
        return 0;
    const auto digits = controlID.substring (juce::String (slotIDPrefix).length());
    if (digits.length() != 1 || ! digits.containsOnly ("12345678"))
        return 0;
    return digits.getIntValue();
}

// What a controller (CC) does to a control. The switches of the LIVE view
// (On and the two sync switches) follow the controller as they always did:
// on from 64 up. The buttons learnable since then toggle on each press.
inline Action controllerActionFor (const juce::String& controlID)
{
    if (slotForID (controlID) > 0)
        return Action::select;
    for (const auto* id : { muteID, "samplePlay", "sampleLoop", "sampleSync", "viewMode" })
        if (controlID == id)
            return Action::toggle;
    return Action::follow;
}

// What a note-on does: buttons and switches toggle (a note has no "off" value
// of its own), slot buttons select, knobs and faders take the velocity.
inline Action noteActionFor (const juce::String& controlID, bool isSwitch)
{
    const auto action = controllerActionFor (controlID);
    return action == Action::follow && isSwitch ? Action::toggle : action;
}

// The parameter a control drives: its own ID, `on` for Mute, `scrubSlot` for a slot button.
inline juce::String parameterFor (const juce::String& controlID)
{
    if (controlID == muteID)
        return "on";
    if (slotForID (controlID) > 0)
        return "scrubSlot";
    return controlID;
}
} // namespace MidiControls
