#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's texts: value labels, the sample panel's fields and the sample
// name. A label is always drawn on one line, with an ellipsis only if its text
// is wider than the label; one with an opaque background colour draws its own
// cream field (the skin's plates are too small for legible text in a small
// window, so the field grows with the text).
class TextFieldLAF : public juce::LookAndFeel_V4
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

namespace TextFieldStyle
{
// the skin's plate face, top and bottom; black text reads on it
inline const juce::Colour fieldTop { 0xffeee8dc };
inline const juce::Colour fieldBottom { 0xffd9d2c4 };
inline const juce::Colour fieldEdge { 0xff0b0c0e };
// typed text, caret and selection while a value is typed: near-black ink and
// caret on a cream field; selected text cream on the skin's deep amber, so the
// selection stands out from the field as much as the text does
inline const juce::Colour ink { 0xff1b1a18 };
inline const juce::Colour editingField { 0xfff7f3ea };
inline const juce::Colour selection { 0xff7a3e00 };
inline const juce::Colour focusOutline { 0xffe8951c };

// The font height of the window's value texts for a window at this vertical
// scale (window height / design height). Above the opening size it follows the
// window; below it never drops under what keeps capitals 9 px tall, down to an
// 800 px wide window, and shrinks with the window below that.
float valueFontHeight (float verticalScale);

// Readies a label that takes typed values: the colours its text editor takes
// while the user types, and an amber outline while the mouse is over it (when
// typing is open to it), so the field shows that it can be typed into.
void styleForTyping (juce::Label& label);

// Sets a field's font and the room beside its text; a text editor open in it
// (the user typing while the window is resized) follows.
void setFieldFont (juce::Label& label, const juce::Font& font, juce::BorderSize<int> border);
} // namespace TextFieldStyle
