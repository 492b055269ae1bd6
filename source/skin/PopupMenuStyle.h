#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The taskbar's pop-up menus (burger menu and preset list): plain black text
// on white that scales with the window, so they read the same at any size.
namespace PopupMenuStyle
{
inline const juce::Colour background { 0xffffffff };
inline const juce::Colour text { 0xff000000 };
inline const juce::Colour separator { 0xff808080 };
inline const juce::Colour inactiveText { 0xff808080 };
inline const juce::Colour highlight = juce::Colour (0xffadd8e6).withAlpha ((juce::uint8) 0x4c);

// menu text height at the design width of 1595; scaled by the window ratio
inline constexpr float designTextHeight = 16.0f;
inline constexpr int textInset = 5;
inline constexpr int separatorInset = 2;

inline void drawBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (background);
    g.setColour (text);
    g.drawRect (0, 0, width, height, 1);
}

// Ticked and sub-menu items look like normal ones on purpose: the menus hold
// only plain actions and preset names. A disabled item (a listed preset that
// cannot be loaded) is drawn in grey and never lit, so it reads as not choosable.
inline void drawItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                      const juce::String& itemText, float windowRatio)
{
    if (isSeparator)
    {
        const int left = area.getX() + separatorInset;
        const int right = area.getRight() - separatorInset;
        if (right > left)
        {
            g.setColour (separator);
            g.fillRect (left, area.getY() + area.getHeight() / 2, right - left, 1);
        }
        return;
    }

    if (isHighlighted && isActive)
    {
        g.setColour (highlight);
        g.fillRect (area);
    }

    g.setColour (isActive ? text : inactiveText);
    g.setFont (juce::Font (designTextHeight * windowRatio));
    g.drawText (itemText,
                juce::Rectangle<int> (area.getX() + textInset, area.getY(), juce::jmax (0, area.getWidth() - 2 * textInset),
                                      juce::jmax (0, area.getHeight())),
                juce::Justification::centredLeft, true);
}
} // namespace PopupMenuStyle
