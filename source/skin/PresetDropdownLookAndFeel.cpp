/*
 * Draws the closed preset box and its open list, handing backgrounds and items to PopupMenuStyle
 * and the hover veil to HoverLift. Headings and the box's label are styled here from the same
 * constants. Text heights derive from windowRatio, so it must be current before painting or
 * layout.
 */
#include "skin/PresetDropdownLookAndFeel.h"
#include "skin/HoverLift.h"
#include "skin/PopupMenuStyle.h"

void PresetDropdownLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    PopupMenuStyle::drawBackground (g, width, height);
}

void PresetDropdownLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                   bool isActive, bool isHighlighted, bool isTicked, bool,
                                                   const juce::String& text, const juce::String&, const juce::Drawable*,
                                                   const juce::Colour*)
{
    // the current preset is ticked
    PopupMenuStyle::drawItem (g, area, isSeparator, isActive, isHighlighted, text, windowRatio, { isTicked, false });
}

void PresetDropdownLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                            const juce::String& sectionName)
{
    g.setColour (PopupMenuStyle::inactiveText);
    // Matches the item text height, only bold: at a ratio of 0.75, 16 becomes 12.
    g.setFont (juce::Font (PopupMenuStyle::designTextHeight * windowRatio, juce::Font::bold));
    g.drawText (sectionName, area.withTrimmedLeft (PopupMenuStyle::textInset), juce::Justification::centredLeft, true);
}

// the box is part of the background artwork; only its hover lift is drawn
void PresetDropdownLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool pressed, int, int, int, int,
                                              juce::ComboBox& box)
{
    // Passing true counts the child label as well, so the veil stays while the mouse is over the
    // text.
    HoverLift::paintFrame (g, juce::Rectangle<int> (width, height).toFloat(), box.isMouseOver (true), pressed);
}

// JUCE calls this when the box is resized, so a windowRatio set afterwards leaves the old font
// until the next call.
void PresetDropdownLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The inset doesn't scale: a box 200 wide gives a label 190 wide.
    label.setBounds (PopupMenuStyle::textInset, 0, box.getWidth() - 2 * PopupMenuStyle::textInset, box.getHeight());
    label.setFont (juce::Font (PopupMenuStyle::designTextHeight * windowRatio));
    label.setColour (juce::Label::textColourId, PopupMenuStyle::text);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
