#include "skin/BurgerMenuButtonLookAndFeel.h"
#include "skin/HoverLift.h"
#include "skin/PopupMenuStyle.h"

// the button itself is part of the background artwork; only its hover lift is drawn
void BurgerMenuButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool highlighted, bool pressed)
{
    HoverLift::paintFrame (g, button.getLocalBounds().toFloat(), highlighted, pressed);
}

void BurgerMenuButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}
void BurgerMenuButtonLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    PopupMenuStyle::drawBackground (g, width, height);
}

void BurgerMenuButtonLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                     const juce::String& text, const juce::String&, const juce::Drawable*,
                                                     const juce::Colour*)
{
    // the burger menu holds settings (Show Tooltips, Low Latency) and a channel submenu
    PopupMenuStyle::drawItem (g, area, isSeparator, isActive, isHighlighted, text, windowRatio, { isTicked, hasSubMenu });
}
