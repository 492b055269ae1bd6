/*
 * Draws one frame of a record on its platter inside a ring of lights, for a value between 0 and 1.
 * The constructor does the slow work once: it shades three square layers at the output resolution,
 * the opaque ground, the grooved vinyl and the sheen. paint() changes none of them, so one object
 * can serve for a whole run of frames. It stacks the layers with vector shapes from back to front,
 * turning just the parts that show the value.
 */
#include "Turntable.h"
#include "SkinLayout.h"
#include "SkinPainter.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Zero points straight up and angles grow clockwise, so the sweep runs from lower left (-135
// degrees) over the top to lower right (+135).
constexpr float sweepStart = -0.75f * pi;
constexpr float sweepEnd = 0.75f * pi;

// radii in design units, from the centre out
constexpr float spindleR = 4.2f;
constexpr float labelR = 47.0f;
constexpr float grooveInnerR = 56.0f;
constexpr float grooveOuterR = 136.0f;
constexpr float vinylR = 141.0f;
constexpr float platterR = 149.0f;
constexpr float ringInnerR = 152.0f;
constexpr float ringOuterR = 159.0f;
// 41 lights leave 40 gaps of 6.75 degrees; the odd count puts light 20 exactly at the top for a
// value of 0.5.
constexpr int ringLights = 41;

// The edges may be given in falling order, which turns the ramp round: from 141.5 to 139.5, a
// radius of 140.5 gives 0.5 and smaller radii rise to 1. Equal edges would divide by zero.
float smoothstep (float e0, float e1, float x)
{
    const float t = juce::jlimit (0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// per-pixel layer; shade returns the colour of a point at radius r, angle a (design units)
juce::Image radialLayer (int size, float scale, const std::function<juce::Colour (float r, float a)>& shade)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);
    const float c = (float) size * 0.5f / scale;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Samples the middle of the pixel, measured from the image's centre. Here angle 0
            // points right, not up as in the sweep, and grows clockwise because y runs down.
            const float dx = ((float) x + 0.5f) / scale - c, dy = ((float) y + 0.5f) / scale - c;
            d.setPixelColour (x, y, shade (std::sqrt (dx * dx + dy * dy), std::atan2 (dy, dx)));
        }
    return image;
}
} // namespace

Turntable::Turntable (juce::Rectangle<float> designArea, float pixelsPerUnit, const juce::Image& background,
                      float backgroundScale, const juce::Image& staticShadow, juce::Rectangle<float> staticShadowArea)
    : area (designArea), scale (pixelsPerUnit)
{
    // The layers are square and take their size from the width alone, so the area is expected to
    // be square too.
    const int size = juce::roundToInt (area.getWidth() * scale);
    const auto centre = juce::Point<float> (area.getWidth() * 0.5f, area.getHeight() * 0.5f);

    under = juce::Image (juce::Image::RGB, size, size, true);
    {
        juce::Graphics g (under);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Goes from background pixels to design units, then moves the area's corner to the origin:
        // at a background scale of 2 and an area starting at x = 100, pixel 300 becomes 150 units
        // and lands at 50.
        g.drawImageTransformed (background,
                                juce::AffineTransform::scale (1.0f / backgroundScale).translated (-area.getX(), -area.getY()));
        g.drawImageTransformed (staticShadow,
                                juce::AffineTransform::scale (staticShadowArea.getWidth() / (float) staticShadow.getWidth())
                                    .translated (staticShadowArea.getX() - area.getX(), staticShadowArea.getY() - area.getY()));
        // dark bed of the value ring
        juce::Path bed;
        // The bed reaches 2 units past the lights on both sides, from radius 150 to 161.
        bed.addEllipse (juce::Rectangle<float> (ringOuterR * 2.0f + 4.0f, ringOuterR * 2.0f + 4.0f).withCentre (centre));
        bed.addEllipse (juce::Rectangle<float> (ringInnerR * 2.0f - 4.0f, ringInnerR * 2.0f - 4.0f).withCentre (centre));
        // With the even-odd rule the inner ellipse cuts a hole; non-zero winding would fill the
        // whole disc.
        bed.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (0xff121316));
        g.fillPath (bed);
        juce::Path platter;
        platter.addEllipse (juce::Rectangle<float> (platterR * 2.0f, platterR * 2.0f).withCentre (centre));
        SkinPainter::dropShadow (g, platter, scale, 5.0f, { 1.5f, 5.0f }, juce::Colours::black.withAlpha (0.85f));
    }

    vinyl = radialLayer (size, scale,
                         [] (float r, float)
                         {
                             if (r > vinylR + 1.0f)
                                 return juce::Colours::transparentBlack;
                             float level = 0.075f;
                             if (r > grooveInnerR && r < grooveOuterR)
                             {
                                 // fine grooves, with darker gaps between the tracks
                                 level += 0.012f * std::sin (r * 2.0f * pi / 2.3f);
                                 // Each gap is darkest at its own radius, by 0.03, and fades out
                                 // 1.6 units to either side.
                                 for (float gap : { 78.0f, 99.0f, 119.0f })
                                     level -= 0.03f * (1.0f - smoothstep (0.0f, 1.6f, std::abs (r - gap)));
                             }
                             else if (r >= grooveOuterR)
                                 level += 0.02f; // smooth lead-in
                             // Softens the edge over one unit: opaque up to radius 140.5, half at
                             // 141, gone at 141.5. The early return above therefore cuts off
                             // nothing visible.
                             const float alpha = juce::jlimit (0.0f, 1.0f, vinylR - r + 0.5f);
                             return juce::Colour::fromFloatRGBA (level, level * 0.98f, level * 1.04f, alpha);
                         });

    sheen = radialLayer (size, scale,
                         [] (float r, float a)
                         {
                             // The sheen is painted last, so the hole in the middle keeps it off
                             // the spindle.
                             if (r > vinylR + 1.0f || r < spindleR)
                                 return juce::Colours::transparentBlack;
                             // light from the upper left: two bright wedges across the record
                             const float wedge = std::pow (std::abs (std::cos (a + 0.25f * pi)), 14.0f);
                             const float rim = smoothstep (vinylR + 0.5f, vinylR - 1.5f, r);
                             // The wedges grow from radius 20 to 90, so they don't meet in a
                             // bright spot at the centre; 0.03 is an even haze over the rest. The
                             // strongest alpha is 0.19.
                             const float alpha = (0.16f * wedge * smoothstep (20.0f, 90.0f, r) + 0.03f) * rim;
                             return juce::Colours::white.withAlpha (alpha);
                         });
}

// Expects g in design units. At p = 0.5 the angle is 0, so the cue points straight up and lights 0
// to 20 are lit.
void Turntable::paint (juce::Graphics& g, float p) const
{
    const auto c = juce::Point<float> (area.getWidth() * 0.5f, area.getHeight() * 0.5f);
    const float angle = sweepStart + juce::jlimit (0.0f, 1.0f, p) * (sweepEnd - sweepStart);
    // The layers hold `scale` pixels to a unit, so they are shrunk by that much to fit a context
    // in design units.
    const auto toUnits = juce::AffineTransform::scale (1.0f / scale);
    // Turning shapes are laid out around (0, 0) with their top at negative y; they are rotated
    // there first and then moved to the centre.
    const auto turn = juce::AffineTransform::rotation (angle).translated (c);

    // images are drawn at the context's opacity, which the colours below change
    g.setOpacity (1.0f);
    g.drawImageTransformed (under, toUnits);

    // value ring: lights up to the value, the current one brightest
    const int current = juce::roundToInt (p * (float) (ringLights - 1));
    for (int i = 0; i < ringLights; ++i)
    {
        const float a = sweepStart + (float) i / (float) (ringLights - 1) * (sweepEnd - sweepStart);
        juce::Path tick;
        tick.addRoundedRectangle (-1.1f, -ringOuterR, 2.2f, ringOuterR - ringInnerR, 1.1f);
        const auto t = juce::AffineTransform::rotation (a).translated (c);
        // At p = 0 the first light is still lit. Lit ticks get a wide, faint stroke as a glow
        // before the fill.
        if (i <= current)
        {
            g.setColour (Palette::accent.withAlpha (0.3f));
            g.strokePath (tick, juce::PathStrokeType (2.4f), t);
            g.setColour (i == current ? Palette::accentLight : Palette::accent);
        }
        else
            g.setColour (Palette::unlit);
        g.fillPath (tick, t);
    }

    // platter rim with strobe dots, turning with the record
    const auto platter = juce::Rectangle<float> (platterR * 2.0f, platterR * 2.0f).withCentre (c);
    // The gradient stays upright at every angle, as the light on the metal does not turn; the dots
    // alone show the rim's movement.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffc9cacf), platter.getY(), juce::Colour (0xff4b4d53),
                                                       platter.getBottom()));
    g.fillEllipse (platter);
    g.setColour (juce::Colour (0xff2a2b30));
    for (int i = 0; i < 72; ++i)
    {
        // 72 dots sit 5 degrees apart at radius 145, midway between the edges of vinyl and
        // platter. The rotation moves each dot's centre, while its small rectangle stays upright.
        const auto dot = juce::Point<float> (0.0f, -(vinylR + platterR) * 0.5f)
                             .transformedBy (juce::AffineTransform::rotation (angle + (float) i * 2.0f * pi / 72.0f));
        g.fillRect (juce::Rectangle<float> (1.6f, 2.6f).withCentre (dot + c));
    }
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (platter, 0.8f);

    // The outline just drawn left the opacity at 0.6, which would let the platter show through the
    // vinyl.
    g.setOpacity (1.0f);
    g.drawImageTransformed (vinyl, toUnits);

    // cue sticker near the edge of the record
    juce::Path cue;
    cue.addRoundedRectangle (-2.0f, -grooveOuterR + 1.0f, 4.0f, 20.0f, 1.0f);
    g.setColour (Palette::pointer);
    g.fillPath (cue, turn);

    // label
    const auto label = juce::Rectangle<float> (labelR * 2.0f, labelR * 2.0f).withCentre (c);
    g.setGradientFill (juce::ColourGradient (Palette::accentLight, c.x - 20.0f, c.y - 30.0f, Palette::accent.darker (0.25f),
                                             c.x + 30.0f, c.y + 40.0f, false));
    g.fillEllipse (label);
    g.setColour (Palette::accentDeep.withAlpha (0.6f));
    g.drawEllipse (label.reduced (4.0f), 0.8f);
    g.drawEllipse (label.reduced (0.4f), 0.8f);
    {
        // Limits the turn to the lettering, line and arrow; without the restore at the closing
        // brace the spindle's shading and the sheen would turn as well.
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (turn);
        g.setColour (juce::Colour (0xff2b1803));
        // the deck's title is engraved above the platter; the label only carries the name,
        // at the skin's smallest readable size
        g.setFont (SkinPainter::bold (SkinLayout::captionHeight, 0.12f));
        g.drawText ("GRAMOLUX", juce::Rectangle<float> (-45.0f, -28.0f, 90.0f, 16.0f), juce::Justification::centred, false);
        g.fillRect (-14.0f, 24.0f, 28.0f, 0.8f);
        juce::Path arrow;
        arrow.addTriangle (0.0f, -labelR + 2.0f, -4.0f, -labelR + 9.0f, 4.0f, -labelR + 9.0f);
        g.fillPath (arrow);
    }

    // spindle
    const auto spindle = juce::Rectangle<float> (spindleR * 2.0f, spindleR * 2.0f).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (spindle.translated (0.4f, 1.0f).expanded (0.6f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), c.x - 2.0f, c.y - 2.0f, juce::Colour (0xff6a6c72),
                                             c.x + 3.0f, c.y + 3.0f, true));
    g.fillEllipse (spindle);

    g.setOpacity (1.0f);
    // Comes after everything else so that the light also falls across the cue sticker and the
    // label.
    g.drawImageTransformed (sheen, toUnits);
}
