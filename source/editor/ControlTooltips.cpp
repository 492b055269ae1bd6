/*
 * Supplies the help text for the editor's controls and finds the control under a point for MIDI
 * learn. Both jobs rest on one component property holding the control's ID: the attach template
 * sets it beside the tooltip, and the lookups here read it back. When a tip is due, the window's
 * override first asks the framework whether one may appear, then joins the component's own text
 * with the bindings fetched at that moment. Nothing is cached between tips, so a newly learned
 * binding needs no notification.
 */
#include "editor/ControlTooltips.h"

#include "midi/MidiControls.h"
#include "params/ParameterIDs.h"

#include <map>

using namespace ParameterIDs;

namespace ControlTooltips
{
juce::String describe (const juce::String& paramID)
{
    // Built on the first call and kept, so later calls only search it.
    static const std::map<juce::String, juce::String> descriptions {
        { onID, "On: switches the effect on; off passes the input through unchanged" },
        { speedBPMID, "Speed: how long each turntable gesture lasts, as a note value" },
        { refreshBPMID, "Refresh: how often the gesture starts again, as a note value" },
        { speedFreeID, "Speed: how long each turntable gesture lasts, in milliseconds" },
        { refreshFreeID, "Refresh: how often the gesture starts again, in milliseconds" },
        { speedSyncOnID, "Speed sync: on, the gesture length is a note value of the host's tempo; off, milliseconds" },
        { refreshSyncOnID, "Refresh sync: on, the restart time is a note value of the host's tempo; off, milliseconds" },
        { shapeID, "Shape: how steeply the record slows down and speeds up" },
        { depthID, "Depth: how much of the speed change follows a straight line" },
        { modeID, "Mode: Scratch, Tape Stop or Tape Start" },
        { offsetID, "Offset: where a scratch turns round, earlier or later in the gesture" },
        { pitchAmtID, "Pitch: shifts the pitch, in semitones" },
        { distortGainID, "Distort: amount of distortion" },
        { bitcrushBitsID, "Bit crush: reduces the resolution of the sound" },
        { degradePercentID, "Degrade: lowers the sample rate for a lo-fi sound" },
        { loPassFreqID, "Lo pass: cuts the highs above this frequency" },
        { hiPassFreqID, "Hi pass: cuts the lows below this frequency" },
        { compThreshID, "Compressor threshold: level above which the compressor works" },
        { limitThreshID, "Limiter threshold: the ceiling of the output" },
        { inputID, "Input: level into the effect; at the bottom it is silent" },
        { mixID, "Mix: dry to wet balance" },
        { outputID, "Output: level out of the plug-in; at the bottom it is silent" },
        { viewModeID, "View: LIVE works on the input, SCRUBE plays a sample along the curve" },
        { scrubSlotID, "Sample slot: selects which of the eight samples plays" },
        { sampleBarsID, "Bars: length of the scrub loop, 1 to 8 bars" },
        { sampleTempoID, "Tempo: the loop's own tempo when it is not synced to the host" },
        { sampleSyncID, "Sync: locks the loop to the host's song position and tempo" },
        { sampleLoopID, "Loop: repeats the curve; off plays it once" },
        { samplePlayID, "Play: runs the loop" },
    };
    // Mute and the slot buttons are no parameters, so they are answered before the table of
    // parameter IDs is searched.
    if (paramID == MidiControls::muteID)
        return "Mute: switches the effect off and passes the input through unchanged";
    // Only a result above 0 counts as a slot number; anything else falls through to the table.
    if (const int slot = MidiControls::slotForID (paramID); slot > 0)
        return "Slot " + juce::String (slot) + ": plays this slot's sample";
    const auto found = descriptions.find (paramID);
    // An unknown ID gives an empty string, which textFor later treats as "no tip at all".
    return found != descriptions.end() ? found->second : juce::String();
}

juce::String controlName (const juce::String& controlID)
{
    if (controlID == MidiControls::muteID)
        return "Mute";
    if (const int slot = MidiControls::slotForID (controlID); slot > 0)
        return "Slot " + juce::String (slot);
    return {};
}

juce::String learnableControlAt (juce::Component& parent, juce::Point<int> position)
{
    // JUCE keeps children in back-to-front order, so counting down meets the front-most one first.
    for (int i = parent.getNumChildComponents(); --i >= 0;)
    {
        auto* child = parent.getChildComponent (i);
        // A child's bounds are in its parent's coordinates, the same ones position uses.
        if (! child->isVisible() || ! child->getBounds().contains (position))
            continue;
        // A property that was never set reads as an empty string. A child that names a control
        // wins over whatever lies inside it.
        const auto id = child->getProperties()[parameterProperty].toString();
        if (id.isNotEmpty())
            return id;
        // The recursion needs the point in the child's own coordinates: (50, 30) in a child placed
        // at (40, 10) becomes (10, 20).
        const auto inner = learnableControlAt (*child, position - child->getPosition());
        // An empty result does not end the search: a plain component in front lets the siblings
        // behind it be tried.
        if (inner.isNotEmpty())
            return inner;
    }
    return {};
}

juce::String describeBindings (const std::vector<MidiLearnManager::Mapping>& mappings, const juce::String& paramID)
{
    juce::StringArray bindings;
    // One parameter may have several mappings, so the loop runs through them all, keeping their
    // order.
    for (const auto& mapping : mappings)
        if (mapping.param == paramID)
            bindings.add (MidiLearnManager::describeMessage (mapping) + ", channel " + juce::String (mapping.ch));
    return bindings.joinIntoString ("; ");
}

juce::String textFor (juce::Component& component, const MappingsSource& mappings)
{
    juce::String tip;
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        tip = client->getTooltip();
    const auto paramID = component.getProperties()[parameterProperty].toString();
    // Without a description the bindings are left out too, so a tip never consists of a MIDI line
    // alone.
    if (tip.isEmpty() || paramID.isEmpty())
        return tip;
    // The source may be an empty std::function, and calling that would throw.
    const auto bindings = mappings != nullptr ? describeBindings (mappings(), paramID) : juce::String();
    return bindings.isEmpty() ? tip : tip + "\nMIDI: " + bindings;
}

Window::Window (juce::Component& parent, MappingsSource source)
    : juce::TooltipWindow (&parent, delayMs), mappings (std::move (source))
{
}

juce::String Window::getTipFor (juce::Component& component)
{
    // the framework's rules (no tip while a button is held, or under a modal window) first;
    // and none at all while a pop-up menu or dialog is open: a tip appearing then can
    // leave the open menu deaf to Escape
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 ||
        juce::TooltipWindow::getTipFor (component).isEmpty())
        return {};
    // The base class's answer served only as a gate; the text is put together afresh, with the
    // bindings.
    return textFor (component, mappings);
}
} // namespace ControlTooltips
