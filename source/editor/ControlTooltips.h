#pragma once

#include "midi/MidiLearnManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Tooltips of the window's controls: what each one does and, for a control
// bound to a MIDI controller, its binding ("CC 20, channel 1"). The binding is
// read when the tip is shown, so it is always the current one. Message thread only.
namespace ControlTooltips
{
// the property naming the control (a parameter ID, or MidiControls' own ID of a
// button), for its MIDI binding and for MIDI learn
inline const juce::Identifier parameterProperty { "tooltipParameter" };

// what a control does, in a line or two; empty for an unknown ID
juce::String describe (const juce::String& paramID);

// the name of a control that is no parameter of its own ("Mute", "Slot 3"); empty for others
juce::String controlName (const juce::String& controlID);

// The control MIDI learn binds at a point of parent (in its coordinates): the
// front-most visible descendant there that names one; empty when there is none.
juce::String learnableControlAt (juce::Component& parent, juce::Point<int> position);

// the bindings of a parameter, "CC 20, channel 1", several joined by "; "; empty when unbound
// (the caller holds the lock of the manager's mapping list)
juce::String describeBindings (const MidiLearnManager&, const juce::String& paramID);

// Gives a control its description and remembers its parameter.
template <typename Control> void attach (Control& control, const juce::String& paramID)
{
    control.setTooltip (describe (paramID));
    control.getProperties().set (parameterProperty, paramID);
}

// The full text shown for a component: its own tooltip, then its bindings.
// mappingLock guards the manager's mapping list (a host restore rewrites it).
juce::String textFor (juce::Component&, const MidiLearnManager&, juce::CriticalSection& mappingLock);

// The window's tooltip popup, which adds the current MIDI bindings to each tip.
class Window : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 700;

    Window (juce::Component& parent, const MidiLearnManager& manager, juce::CriticalSection& mappingLock);
    juce::String getTipFor (juce::Component&) override;

private:
    const MidiLearnManager& manager;
    juce::CriticalSection& mappingLock;
};
} // namespace ControlTooltips
