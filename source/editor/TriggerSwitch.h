#pragma once

#include "midi/NoteTriggers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The Trigger choice between the turntables: "GRID", "MIDI", "GRID + MIDI",
// drawn like the window's view switch (a dark pill, the chosen segment lit
// amber) under a spaced caption. A click or the arrow keys choose; onChange
// tells the owner. Message thread.
class TriggerSwitch : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    TriggerSwitch();

    // Polled a few times a second so a restored project or a loaded preset shows;
    // null polls nothing.
    std::function<NoteTriggers::Source()> readSource;
    static constexpr int pollIntervalMs = 100;

    void setFont (const juce::Font& newFont);
    // the text height in pixels; never below minTextHeight, so the choice stays readable in the smallest window
    void setTextHeight (float height);
    static constexpr float minTextHeight = 9.0f;

    void setSource (NoteTriggers::Source newSource);
    NoteTriggers::Source getSource() const noexcept { return source; }
    std::function<void (NoteTriggers::Source)> onChange;

    // the size the caption and the pill need at the current text height
    juce::Rectangle<int> getNeededBounds (juce::Point<int> centre) const;

    // the pill's segment areas, for tests and drawing
    std::array<juce::Rectangle<float>, 3> getSegmentAreas() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    static const char* segmentText (NoteTriggers::Source s);

private:
    void timerCallback() override;
    void choose (NoteTriggers::Source s);
    float textWidth (const juce::String& text) const;
    juce::Rectangle<float> pillArea() const;

    juce::Font font;
    float textHeight = 12.0f;
    NoteTriggers::Source source = NoteTriggers::Source::grid;
};
