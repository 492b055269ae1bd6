#include "skin/TextFieldLAF.h"

#include "skin/SkinGeometry.h"

namespace
{
// 14 px at the opening size (1152 x 724), in design units (the window is 1003 high)
constexpr float designFontHeight = 19.4f;
// DM Sans capitals stand 0.538 of the font height: 16.8 px keeps them 9 px tall
constexpr float legibleFontHeight = 16.8f;
// the vertical scale of an 800 x 503 window, the smallest that keeps the legible height
constexpr float smallestLegibleScale = 503.0f / SkinGeometry::designHeight;
constexpr float fieldCorner = 3.5f;
constexpr float fieldEdgeWidth = 1.2f;
} // namespace

void TextFieldLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto background = label.findColour (juce::Label::backgroundColourId);
    if (! background.isTransparent())
    {
        const auto area = label.getLocalBounds().toFloat().reduced (fieldEdgeWidth * 0.5f);
        g.setColour (TextFieldStyle::fieldEdge);
        g.fillRoundedRectangle (area, fieldCorner + fieldEdgeWidth);
        const auto face = area.reduced (fieldEdgeWidth);
        g.setGradientFill (
            juce::ColourGradient::vertical (background, face.getY(), TextFieldStyle::fieldBottom, face.getBottom()));
        g.fillRoundedRectangle (face, fieldCorner);
    }

    if (label.isBeingEdited())
        return;

    // a field that can be typed into answers the mouse with the amber of the typing outline
    const bool typable = label.isEditableOnSingleClick() || label.isEditableOnDoubleClick();
    if (typable && ! background.isTransparent() && label.isEnabled() && label.isMouseOver (true))
    {
        g.setColour (TextFieldStyle::focusOutline);
        g.drawRoundedRectangle (label.getLocalBounds().toFloat().reduced (fieldEdgeWidth), fieldCorner + fieldEdgeWidth * 0.5f,
                                fieldEdgeWidth);
    }

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (getLabelFont (label));
    // one line always: a long file name ends in an ellipsis instead of wrapping mid-word
    const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    g.drawText (label.getText(), textArea, label.getJustificationType(), true);
}

namespace TextFieldStyle
{
float valueFontHeight (float verticalScale)
{
    if (! (verticalScale > 0.0f))
        return legibleFontHeight;
    return juce::jmax (designFontHeight * verticalScale,
                       legibleFontHeight * juce::jmin (1.0f, verticalScale / smallestLegibleScale));
}

void styleForTyping (juce::Label& label)
{
    label.setRepaintsOnMouseActivity (true);
    // the label hands these to the text editor it opens for typing
    label.setColour (juce::Label::textWhenEditingColourId, ink);
    label.setColour (juce::Label::backgroundWhenEditingColourId, editingField);
    label.setColour (juce::Label::outlineWhenEditingColourId, focusOutline);
    label.setColour (juce::TextEditor::highlightColourId, selection);
    label.setColour (juce::TextEditor::highlightedTextColourId, editingField);
    label.setColour (juce::TextEditor::outlineColourId, focusOutline);
    label.setColour (juce::CaretComponent::caretColourId, ink);
}

void setFieldFont (juce::Label& label, const juce::Font& font, juce::BorderSize<int> border)
{
    label.setFont (font);
    label.setBorderSize (border);
    if (auto* editor = label.getCurrentTextEditor())
    {
        // as the label set it up when it opened the editor
        editor->setBorder (border);
        editor->applyFontToAllText (font);
    }
}
} // namespace TextFieldStyle
