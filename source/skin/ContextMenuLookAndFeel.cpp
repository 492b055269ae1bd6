/*
 * Measures and paints popup menus from one text height, which is derived from windowRatio. Row
 * size, font and drawing scale all follow it, so they agree with each other. The ratio must
 * therefore be set before the menu is measured.
 */
#include "skin/ContextMenuLookAndFeel.h"
#include "skin/PopupMenuStyle.h"

#include <cmath>

float ContextMenuLookAndFeel::textHeight() const noexcept
{
    const float scaled = PopupMenuStyle::designTextHeight * windowRatio;
    // A NaN or infinite ratio also ends at the minimum.
    return std::isfinite (scaled) ? juce::jmax (minTextHeight, scaled) : minTextHeight;
}

void ContextMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    PopupMenuStyle::drawBackground (g, width, height);
}

void ContextMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                const juce::String& text, const juce::String&, const juce::Drawable*,
                                                const juce::Colour*)
{
    // The ratio is worked back from the clamped height; in a small window, windowRatio itself
    // would not match the rows measured below.
    PopupMenuStyle::drawItem (g, area, isSeparator, isActive, isHighlighted, text,
                              textHeight() / PopupMenuStyle::designTextHeight, { isTicked, hasSubMenu });
}

void ContextMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                        int& idealHeight)
{
    const float height = textHeight();
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = juce::roundToInt (height * 0.5f);
        return;
    }
    const juce::Font font (height);
    // At the minimum of 14 this is 22.4, rounded to 22, and the width below reserves the same
    // amount.
    idealHeight = juce::roundToInt (height * rowHeightPerText);
    // room for the text, the insets and a tick or submenu arrow at the right
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 4 * PopupMenuStyle::textInset + idealHeight;
}

juce::Font ContextMenuLookAndFeel::getPopupMenuFont()
{
    return juce::Font (textHeight());
}
