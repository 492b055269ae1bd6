#pragma once

#include "midi/MidiLearnManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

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
juce::String describeBindings (const std::vector<MidiLearnManager::Mapping>&, const juce::String& paramID);

// the current bindings, copied by whoever keeps them
using MappingsSource = std::function<std::vector<MidiLearnManager::Mapping>()>;

// Gives a control its description and remembers its parameter.
template <typename Control> void attach (Control& control, const juce::String& paramID)
{
    control.setTooltip (describe (paramID));
    control.getProperties().set (parameterProperty, paramID);
}

// The full text shown for a component: its own tooltip, then its bindings.
juce::String textFor (juce::Component&, const MappingsSource&);

// The window's tooltip popup, which adds the current MIDI bindings to each tip.
class Window : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 700;

    Window (juce::Component& parent, MappingsSource mappings);
    juce::String getTipFor (juce::Component&) override;

private:
    MappingsSource mappings;
};
} // namespace ControlTooltips
