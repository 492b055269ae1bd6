#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event on a component at a position in its own pixels, for calling
// its mouse handlers directly (no window needed).
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false);
}

namespace juce
{
// JUCE's own message pump step (Linux); lets a test run posted calls without a modal loop
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Runs the calls posted to the message thread so far (button clicks, async updates).
inline void runPostedCalls()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
