#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The right-click menus of the SCRUBE view (a slot button, the curve editor) in
// the taskbar menus' style: black text on white. The text scales with the
// window like theirs but never below minTextHeight, so a small window still
// has a readable menu; the rows follow the text.
class ContextMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float minTextHeight = 14.0f;
    // a row is this many text heights tall
    static constexpr float rowHeightPerText = 1.6f;

    // editor width / 1595, set when a menu opens
    float windowRatio = 1.0f;

    float textHeight() const noexcept;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    juce::Font getPopupMenuFont() override;
};
