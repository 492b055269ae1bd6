/*
 * Draws a three-way choice and keeps it in step with a value that can also change elsewhere. A
 * click or an arrow key goes through choose, which stores the new source and then calls onChange;
 * the timer's poll goes straight to setSource, so a value read back is never reported as a user's
 * choice. Font and text height determine all sizes, and paint and mouseDown both take their
 * segments from getSegmentAreas, so what is lit and what can be clicked stay aligned. Changing
 * font or height only repaints: the owner has to ask getNeededBounds again and resize.
 */
#include "editor/TriggerSwitch.h"

namespace
{
using NoteTriggers::Source;

// Left to right as drawn. keyPressed uses the source's integer value as an index into this array,
// so the enumerators' values must equal their positions here.
constexpr Source order[] = { Source::grid, Source::midi, Source::both };
// the skin's colours, as the view switch shows them
const juce::Colour pillColour { 0xff131417 };
const juce::Colour pillEdge { 0xff08090a };
const juce::Colour litTop { 0xfff5b75d };
const juce::Colour litBottom { 0xffd8912f };
const juce::Colour litText { 0xff1a1410 };
const juce::Colour unlitText { 0xffa7a39d };
const juce::Colour captionText { 0xff8a8782 };
// letter spacing of the window's captions, as a share of the text height
constexpr float captionKerning = 0.35f;
constexpr float segmentKerning = 0.12f;
// sizes in text heights
constexpr float captionGap = 0.45f;
constexpr float pillHeight = 2.1f;
constexpr float segmentPad = 1.1f;
constexpr float pillInset = 0.22f;
} // namespace

TriggerSwitch::TriggerSwitch()
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Trigger: what starts a gesture or a sample. Grid: the host's tempo grid and the switches. "
                "MIDI: notes only (C3 Scratch, D3 Tape Stop, E3 Tape Start, other notes the Mode knob; "
                "C2 to G2 play sample slots 1 to 8). Grid + MIDI: both.");
    setTitle ("Trigger");
    startTimer (pollIntervalMs);
}

void TriggerSwitch::timerCallback()
{
    if (readSource)
        setSource (readSource());
}

const char* TriggerSwitch::segmentText (Source s)
{
    switch (s)
    {
    case Source::midi:
        return "MIDI";
    case Source::both:
        return "GRID + MIDI";
    case Source::grid:
        break;
    }
    return "GRID";
}

void TriggerSwitch::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void TriggerSwitch::setTextHeight (float height)
{
    // A request for 7 pixels gives 9.
    textHeight = juce::jmax (minTextHeight, height);
    repaint();
}

void TriggerSwitch::setSource (Source newSource)
{
    // The poll arrives ten times a second; without this check each one would repaint.
    if (newSource == source)
        return;
    source = newSource;
    repaint();
}

float TriggerSwitch::textWidth (const juce::String& text) const
{
    // Must use the height and kerning paint sets for the segments, or the text would not fit the
    // width measured for it.
    return font.withHeight (textHeight).withExtraKerningFactor (segmentKerning).getStringWidthFloat (text);
}

juce::Rectangle<int> TriggerSwitch::getNeededBounds (juce::Point<int> centre) const
{
    // At text height 12 the insets take 5.28 pixels, and each segment its text plus 26.4 of
    // padding.
    float width = 2.0f * pillInset * textHeight;
    for (auto s : order)
        width += textWidth (segmentText (s)) + 2.0f * segmentPad * textHeight;
    const float height = textHeight * (1.0f + captionGap + pillHeight);
    // The 2 extra pixels of width make up for the pixel pillArea trims on each side, so segments
    // get their full measured width. The result is rounded outwards: a height of 44.6 centred on y
    // = 100 spans 77.7 to 122.3 and becomes 77 to 123.
    return juce::Rectangle<float> (width + 2.0f, height + 2.0f).withCentre (centre.toFloat()).getSmallestIntegerContainer();
}

juce::Rectangle<float> TriggerSwitch::pillArea() const
{
    auto area = getLocalBounds().toFloat();
    return area.removeFromBottom (pillHeight * textHeight).reduced (1.0f, 0.0f);
}

std::array<juce::Rectangle<float>, 3> TriggerSwitch::getSegmentAreas() const
{
    auto inner = pillArea().reduced (pillInset * textHeight);
    float total = 0.0f;
    std::array<float, 3> widths {};
    for (size_t i = 0; i < 3; ++i)
        total += widths[i] = textWidth (segmentText (order[i])) + 2.0f * segmentPad * textHeight;
    std::array<juce::Rectangle<float>, 3> areas;
    // Stretches or shrinks the segments to the width the component really has: measured widths of
    // 60, 60 and 100 in 110 pixels become 30, 30 and 50.
    const float scale = total > 0.0f ? inner.getWidth() / total : 0.0f;
    // Each cut moves the left edge of what remains, so the segments touch without gaps or overlap.
    for (size_t i = 0; i < 3; ++i)
        areas[i] = inner.removeFromLeft (widths[i] * scale);
    return areas;
}

void TriggerSwitch::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds().toFloat();
    const auto caption = bounds.removeFromTop (textHeight);

    g.setColour (captionText);
    g.setFont (font.withHeight (textHeight * 0.85f).withExtraKerningFactor (captionKerning));
    g.drawText ("TRIGGER", caption, juce::Justification::centred, false);

    const auto pill = pillArea();
    const float radius = pill.getHeight() * 0.5f;
    g.setColour (pillEdge);
    g.fillRoundedRectangle (pill, radius);
    g.setColour (pillColour);
    // One pixel smaller in size and radius, which leaves an even rim of the edge colour.
    g.fillRoundedRectangle (pill.reduced (1.0f), radius - 1.0f);

    const auto areas = getSegmentAreas();
    g.setFont (font.withHeight (textHeight).withExtraKerningFactor (segmentKerning));
    for (size_t i = 0; i < areas.size(); ++i)
    {
        const bool lit = order[i] == source;
        if (lit)
        {
            const auto segment = areas[i];
            g.setGradientFill (juce::ColourGradient (litTop, segment.getCentreX(), segment.getY(), litBottom,
                                                     segment.getCentreX(), segment.getBottom(), false));
            g.fillRoundedRectangle (segment, segment.getHeight() * 0.5f);
        }
        g.setColour (lit ? litText : unlitText);
        g.drawText (segmentText (order[i]), areas[i], juce::Justification::centred, false);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (litTop.withAlpha (0.6f));
        // Drawn half a pixel inwards so the one-pixel line stays within the pill.
        g.drawRoundedRectangle (pill.reduced (0.5f), radius, 1.0f);
    }
}

void TriggerSwitch::choose (Source s)
{
    if (s == source)
        return;
    // Stored before the callback, so getSource already returns the new choice inside onChange.
    setSource (s);
    if (onChange)
        onChange (s);
}

void TriggerSwitch::mouseDown (const juce::MouseEvent& e)
{
    // Each segment's hit zone is stretched to the component's full height, so a click on the
    // caption above a segment chooses it too. The insets at the pill's two ends choose nothing.
    const auto areas = getSegmentAreas();
    for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].withY (0.0f).withHeight ((float) getHeight()).contains (e.position))
            choose (order[i]);
}

bool TriggerSwitch::keyPressed (const juce::KeyPress& key)
{
    // No wrap at the ends: from MIDI (1) the right key goes to 2, and from 2 it returns false,
    // which leaves the key for the parent component.
    const int index = (int) source;
    if (key == juce::KeyPress::leftKey && index > 0)
        choose (order[index - 1]);
    else if (key == juce::KeyPress::rightKey && index < 2)
        choose (order[index + 1]);
    else
        return false;
    return true;
}
