#pragma once

#include "midi/MidiLearnManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The veil laid over the whole editor while a MIDI controller is being learnt:
// a message box that guides the two steps (move a controller, then click a
// control) and an OK or Cancel button. The manager owns the learn state; the
// overlay shows it and turns a click into the parameter ID of the control
// under the mouse through the lookup the editor hands it. Message thread only.
//
// The editor drives it: construct it after the manager's startLearning, replace
// overlayFont, put it in front at the window's size; whenever the manager's
// state changes (posted from onLearnStateChanged) destroy it when the state is
// Idle, else call updateFromLearnState.
class MidiLearnOverlay : public juce::Component
{
public:
    // point in overlay (= editor) coordinates -> parameter ID, empty where no control is
    using ControlLookup = std::function<juce::String (juce::Point<int>)>;
    // parameter ID -> the parameter's display name
    using NameLookup = std::function<juce::String (const juce::String&)>;

    MidiLearnOverlay (MidiLearnManager& manager, ControlLookup controlAtPoint, NameLookup displayNameFor);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    // Escape ends the cycle, as Cancel (or OK) does
    bool keyPressed (const juce::KeyPress&) override;

    // Shows the button that fits the manager's state (OK once mapped, Cancel
    // while waiting), lays out and repaints.
    void updateFromLearnState();

    // What the message box says in the manager's current state.
    juce::String getMessageText() const;

    // The message box and its parts for an overlay of width x height (integer geometry).
    static juce::Rectangle<int> messageBoxArea (int width, int height);
    static juce::Rectangle<int> textArea (int width, int height);
    static juce::Rectangle<int> buttonArea (int width, int height);
    static float messageFontHeight (int height);

    // The editor sets its DM Sans face here right after construction.
    juce::Font overlayFont;
    // Runs the binding of a clicked control (the editor records it for undo);
    // without it the overlay binds through the manager directly.
    std::function<void (const std::function<void()>& bind)> bindAround;

    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    static constexpr juce::uint32 veilColour = 0xb8000000;
    static constexpr juce::uint32 boxFillColour = 0xff1c1c1c;
    static constexpr juce::uint32 boxOutlineColour = 0x40ffffff;
    static constexpr juce::uint32 messageColour = 0xffffffff;

private:
    MidiLearnManager& manager;
    ControlLookup controlAtPoint;
    NameLookup displayNameFor;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnOverlay)
};
