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

// A disabled item (a listed preset that cannot be loaded) is drawn in grey and
// never lit, so it reads as not choosable. Marks (a tick for a setting that is
// on or for the current preset, an arrow for a submenu) are drawn only where the
// caller asks for them.
struct ItemMarks
{
    bool ticked = false;
    bool subMenu = false;
};

inline void drawItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                      const juce::String& itemText, float windowRatio, ItemMarks marks = {})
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
    const float textHeight = designTextHeight * windowRatio;
    g.setFont (juce::Font (textHeight));
    // a mark takes a square of about the capitals' height at the right end
    const float markSize = textHeight * 0.55f;
    const int markRoom = (marks.ticked || marks.subMenu) ? juce::roundToInt (markSize) + textInset : 0;
    g.drawText (itemText,
                juce::Rectangle<int> (area.getX() + textInset, area.getY(),
                                      juce::jmax (0, area.getWidth() - 2 * textInset - markRoom),
                                      juce::jmax (0, area.getHeight())),
                juce::Justification::centredLeft, true);

    if (markRoom == 0 || area.getWidth() <= 2 * markRoom)
        return;
    const juce::Rectangle<float> box ((float) (area.getRight() - textInset) - markSize,
                                      (float) area.getCentreY() - markSize * 0.5f, markSize, markSize);
    juce::Path mark;
    if (marks.subMenu)
        mark.addTriangle (box.getX() + markSize * 0.25f, box.getY(), box.getX() + markSize * 0.25f, box.getBottom(),
                          box.getRight(), box.getCentreY());
    else
    {
        mark.startNewSubPath (box.getX(), box.getY() + markSize * 0.55f);
        mark.lineTo (box.getX() + markSize * 0.38f, box.getBottom());
        mark.lineTo (box.getRight(), box.getY());
    }
    if (marks.subMenu)
        g.fillPath (mark);
    else
        g.strokePath (mark, juce::PathStrokeType (juce::jmax (1.5f, markSize * 0.18f), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
}
} // namespace PopupMenuStyle
