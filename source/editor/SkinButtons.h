#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A switch of the LIVE view: an invisible button over its two-frame strip that
// lifts a little under the mouse (the skin's hover veil).
class SkinSwitchButton : public juce::ImageButton
{
public:
    void paintButton (juce::Graphics&, bool highlighted, bool pressed) override;
};

// The LIVE / SCRUBE switch: two segments side by side. A click selects the
// segment under the mouse (left LIVE, right SCRUBE), so a click on the lit one
// changes nothing; a click without a position (keyboard, accessibility) flips it.
// Its toggle state is the SCRUBE view.
class ViewSwitchButton : public juce::TextButton
{
public:
    using juce::TextButton::clicked;
    void mouseDown (const juce::MouseEvent&) override;
    void clicked() override;

private:
    enum class Segment
    {
        none,
        live,
        scrube
    };
    Segment pressedSegment = Segment::none;
};
