#pragma once

#include "skin/FilmstripRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// The skin's geometry: every position in the window is given in design units of
// the 1595 x 1003 artwork and scaled to the window's pixels here, the same way
// for the main window, the sample panel and the taskbar.
namespace SkinGeometry
{
inline constexpr float designWidth = 1595.0f;
inline constexpr float designHeight = 1003.0f;

// pixels per design unit, across and down
struct Scale
{
    float x = 1.0f, y = 1.0f;
};

inline Scale scaleOf (const juce::Component& component, float designW = designWidth, float designH = designHeight)
{
    return { (float) component.getWidth() / designW, (float) component.getHeight() / designH };
}

// Design units to whole pixels, halves rounded to even (466.5 gives 466, 355.5
// gives 356), so that neighbouring controls never overlap by a pixel.
inline int toPixels (float designValue, float scale)
{
    return (int) std::nearbyint (designValue * scale);
}

inline juce::Rectangle<int> toPixels (juce::Rectangle<float> design, Scale s)
{
    return { toPixels (design.getX(), s.x), toPixels (design.getY(), s.y), toPixels (design.getWidth(), s.x),
             toPixels (design.getHeight(), s.y) };
}

// the same rectangle in fractional pixels, for the filmstrips drawn between pixels
inline juce::Rectangle<float> toArea (juce::Rectangle<float> design, Scale s)
{
    return { design.getX() * s.x, design.getY() * s.y, design.getWidth() * s.x, design.getHeight() * s.y };
}

// A switch's clickable bounds: its picture, and `reach` design units above and below it.
inline juce::Rectangle<int> withReach (juce::Rectangle<int> picture, float reach, Scale s)
{
    const int pixels = toPixels (reach, s.y);
    return { picture.getX(), picture.getY() - pixels, juce::jmax (0, picture.getWidth()),
             juce::jmax (0, picture.getHeight() + 2 * pixels) };
}

// Draws frame 0 (left half, off) or 1 (right half, on) of a two-frame strip.
inline void drawTwoFrameStrip (juce::Graphics& g, const juce::Image& strip, bool on, juce::Rectangle<int> area)
{
    if (! strip.isValid() || strip.getWidth() < 2)
        return;
    const int frameWidth = strip.getWidth() / 2;
    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), on ? frameWidth : 0, 0, frameWidth,
                 strip.getHeight());
}

// the filmstrip frame that shows a control's slider where it stands (the framework reads it non-const)
inline int frameOf (juce::Slider& slider)
{
    return filmstripFrameForProportion (slider.valueToProportionOfLength (slider.getValue()));
}
} // namespace SkinGeometry
