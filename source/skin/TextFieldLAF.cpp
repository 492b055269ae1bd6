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

void applyEditingColours (juce::Label& label)
{
    // the label hands these to the text editor it opens for typing
    label.setColour (juce::Label::textWhenEditingColourId, ink);
    label.setColour (juce::Label::backgroundWhenEditingColourId, editingField);
    label.setColour (juce::Label::outlineWhenEditingColourId, focusOutline);
    label.setColour (juce::TextEditor::highlightColourId, selection);
    label.setColour (juce::TextEditor::highlightedTextColourId, editingField);
    label.setColour (juce::TextEditor::outlineColourId, focusOutline);
    label.setColour (juce::CaretComponent::caretColourId, ink);
}
} // namespace TextFieldStyle
