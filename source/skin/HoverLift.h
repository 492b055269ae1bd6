#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The skin's hover feedback: the control under the mouse lifts a little, a faint
// white veil over its frame (or its ring for a round control), stronger while
// pressed. The same veil the framework's button drawing gives the sample panel's
// transparent buttons, so every clickable part of the window answers alike.
namespace HoverLift
{
inline constexpr float hoverAlpha = 0.05f;
inline constexpr float pressedAlpha = 0.2f;
inline constexpr float ringAlpha = 0.35f;
inline constexpr float ringThickness = 1.5f;
inline constexpr float cornerSize = 6.0f;

// a frame: the rounded rectangle the framework's button highlight draws
inline void paintFrame (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool pressed, float corner = cornerSize)
{
    if (! highlighted && ! pressed)
        return;
    g.setColour (juce::Colours::white.withAlpha (pressed ? pressedAlpha : hoverAlpha));
    g.fillRoundedRectangle (area, corner);
}

// a knob or turntable: its round face brightens and its rim shows a ring
inline void paintRing (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool pressed)
{
    if (! highlighted && ! pressed)
        return;
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto circle = juce::Rectangle<float> (side, side).withCentre (area.getCentre()).reduced (ringThickness);
    g.setColour (juce::Colours::white.withAlpha (pressed ? pressedAlpha : hoverAlpha));
    g.fillEllipse (circle);
    g.setColour (juce::Colours::white.withAlpha (ringAlpha));
    g.drawEllipse (circle, ringThickness);
}
} // namespace HoverLift
