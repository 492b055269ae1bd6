/*
 * Draws the parts of the skin with plain JUCE calls: text, plates, screws, knobs, faders, switches
 * and their shadows, each from a rectangle or point and a state passed in. The drawing functions
 * keep nothing between calls; the only shared state is the pair of typefaces that loadFonts fills
 * and the two font functions read, so fonts have to be loaded before the first text is drawn. Soft
 * shadows take one path: dropShadow has softMask render a shape into an alpha image, blur softens
 * it with repeated box passes, and the result is drawn back in the chosen colour. Most controls
 * are layered from back to front, so the order of the fills decides what stays visible.
 */
#include "SkinPainter.h"
#include "SkinLayout.h"

#include <cmath>
#include <vector>

namespace SkinPainter
{
namespace
{
    // Both stay null until loadFonts runs, and a face is null again if its file can't be read;
    // regular and bold test for that on each call.
    juce::Typeface::Ptr regularFace, boldFace;

    // Angles are in radians, clockwise from the top, as JUCE's arcs and rotations measure them.
    // The sweep therefore runs from -135 to +135 degrees, and the middle of a knob's range points
    // straight up at 0.
    constexpr float pi = juce::MathConstants<float>::pi;
    // a knob sweeps 270 degrees with the gap at the bottom
    constexpr float sweepStart = -0.75f * pi;
    constexpr float sweepEnd = 0.75f * pi;

    // Returns null for a missing, unreadable or empty file, which is what makes the font functions
    // fall back to the default sans.
    juce::Typeface::Ptr loadFace (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() == 0)
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    // one horizontal or vertical box pass over a single-channel image
    void boxPass (juce::Image::BitmapData& d, int radius, bool horizontal)
    {
        // Keeps a running sum over the window instead of adding it up afresh for each pixel, so
        // the cost per pixel doesn't grow with the radius. It handles one byte per pixel, which is
        // why the image has to be single-channel.
        const int length = horizontal ? d.width : d.height;
        const int lines = horizontal ? d.height : d.width;
        // The line is copied before it is overwritten: the window still needs the old values of
        // pixels that have already been written.
        std::vector<int> line ((size_t) length);
        const int window = 2 * radius + 1;

        for (int l = 0; l < lines; ++l)
        {
            // Maps position i along line l to a pixel in either direction, so the same loop serves
            // rows and columns.
            auto at = [&] (int i) -> juce::uint8& { return horizontal ? *d.getPixelPointer (i, l) : *d.getPixelPointer (l, i); };
            for (int i = 0; i < length; ++i)
                line[(size_t) i] = at (i);

            // The sum for the window around pixel 0. Positions outside the image count as zero, so
            // a shape that touches the border fades there.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? line[(size_t) i] : 0;

            for (int i = 0; i < length; ++i)
            {
                // Adding half the window rounds to nearest. With radius 1 the window is 3, and a
                // line of 0 0 255 0 0 becomes 0 85 85 85 0; a window full of 255 gives (765 + 1) /
                // 3 = 255, so the result can't overflow a byte.
                at (i) = (juce::uint8) ((sum + window / 2) / window);
                // Moves the window on to pixel i + 1: the entry at its left end leaves and the
                // next one on the right enters, each counting as zero beyond the line.
                const int out = i - radius, in = i + radius + 1;
                sum += (in < length ? line[(size_t) in] : 0) - (out >= 0 ? line[(size_t) out] : 0);
            }
        }
    }
} // namespace

// Replaces both faces, including with null when a file fails to load. Fonts made earlier keep the
// typeface they were created with.
void loadFonts (const juce::File& fontFolder)
{
    regularFace = loadFace (fontFolder.getChildFile ("DMSans-Regular.ttf"));
    boldFace = loadFace (fontFolder.getChildFile ("DMSans-Bold.ttf"));
}

juce::Font regular (float height)
{
    return regularFace != nullptr ? juce::Font (regularFace).withHeight (height) : juce::Font (height);
}

// The tracking is a fraction of the font height, so spacing grows with the text: 0.06 at a height
// of 20 adds 1.2 units between letters.
juce::Font bold (float height, float tracking)
{
    auto f = boldFace != nullptr ? juce::Font (boldFace).withHeight (height) : juce::Font (height, juce::Font::bold);
    f.setExtraKerningFactor (tracking);
    return f;
}

// The radius is at least one pixel, so a call softens the image even when radiusPixels is tiny or
// zero. For 5 pixels r is 4 and the window 9; three such passes give a sigma of about 4.5.
void blur (juce::Image& image, float radiusPixels)
{
    // three box passes of radius r approximate a gaussian of sigma ~ r
    const int r = juce::jmax (1, juce::roundToInt (radiusPixels * 0.87f));
    // Gives direct access to the pixels for as long as it lives, so nothing else should draw into
    // the image until it goes out of scope.
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    for (int pass = 0; pass < 3; ++pass)
    {
        boxPass (d, r, true);
        boxPass (d, r, false);
    }
}

// Sizes below 1 are raised to 1, so an empty shape still yields a valid image. The mask starts
// fully transparent, and only the alpha of what the callback draws matters.
juce::Image softMask (int width, int height, float radiusPixels, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image mask (juce::Image::SingleChannel, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        // The inner scope ends the graphics context before blur touches the pixels, so that all
        // drawing has reached the image by then.
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        paint (g);
    }
    // A radius of zero has to be skipped here, because blur would still soften by one pixel.
    if (radiusPixels > 0.0f)
        blur (mask, radiusPixels);
    return mask;
}

// Works in three steps: find the area the shadow can cover, render the shape into a mask of
// pixelsPerUnit resolution, then draw that mask scaled back to design units. A coarser mask costs
// less and hardly shows under a wide blur.
void dropShadow (juce::Graphics& g, const juce::Path& shape, float pixelsPerUnit, float radius, juce::Point<float> offset,
                 juce::Colour colour)
{
    // The margin leaves room for the blur to fade out before the mask ends. With a radius of 2.5
    // units at 2 pixels per unit, the three passes reach 12 pixels, or 6 units, and the margin is
    // 8.25.
    const auto bounds = shape.getBounds().translated (offset.x, offset.y).expanded (radius * 2.5f + 2.0f);
    const int w = (int) std::ceil (bounds.getWidth() * pixelsPerUnit);
    const int h = (int) std::ceil (bounds.getHeight() * pixelsPerUnit);
    auto mask = softMask (
        w, h, radius * pixelsPerUnit,
        [&] (juce::Graphics& mg)
        {
            // Moves the offset shape so that the corner of the bounds lands on pixel 0, then
            // scales it to pixels. The transform used to draw the mask below is the inverse of
            // this, apart from the offset, and the two must change together.
            mg.fillPath (
                shape,
                juce::AffineTransform::translation (offset.x - bounds.getX(), offset.y - bounds.getY()).scaled (pixelsPerUnit));
        });
    g.setColour (colour);
    // The last argument fills through the mask's alpha with the current colour, so the colour set
    // just before is the shadow's colour and strength.
    g.drawImageTransformed (mask, juce::AffineTransform::scale (1.0f / pixelsPerUnit).translated (bounds.getX(), bounds.getY()),
                            true);
}

// Draws the text three times, dark copy above, light copy below and the real colour last, so only
// thin slivers of the first two show. The shift is 4.5% of the height, 0.9 units for text 20 high,
// but no less than 0.5 so that small text keeps its edges.
void engravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                   juce::Justification justification, juce::Colour colour)
{
    // cut into the plate: its upper edge falls into shadow, its lower edge catches the light
    const float d = juce::jmax (0.5f, font.getHeight() * 0.045f);
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.drawText (text, area.translated (0.0f, -d), justification, false);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawText (text, area.translated (0.0f, d), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

void panel (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (area, corner);
    g.setGradientFill (juce::ColourGradient::vertical (Palette::panelTop, area.getY(), Palette::panelBottom, area.getBottom()));
    g.fillPath (p);

    // lit top edge, dark outline
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.16f), area.getY(),
                                                       juce::Colours::white.withAlpha (0.0f), area.getY() + 24.0f));
    // Shifted down by 0.6 so that the dark outline, drawn afterwards on the same path, covers only
    // the upper part of the highlight. The gradient has faded out 24 units below the top, so the
    // lower sides stay unlit.
    g.strokePath (p, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (0.0f, 0.6f));
    g.setColour (Palette::edgeDark.withAlpha (0.9f));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

// The inner shadow is the drop shadow of a frame surrounding the area, clipped to the area itself.
void recessed (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill)
{
    juce::Path p;
    p.addRoundedRectangle (area, corner);
    g.setColour (fill);
    g.fillPath (p);

    // inner shadow along the upper edge, light catching the lower lip
    {
        // Limits the shadow to the recess and restores the old clip at the end of the scope; the
        // lip and outline that follow lie partly outside it.
        const juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (p);
        // A large rectangle with the recess cut out of it. The even-odd rule makes the overlap a
        // hole; the 20 unit border keeps the frame's outer edge far enough away that its own blur
        // doesn't reach the recess. The downward offset then makes the shade deepest along the
        // top.
        juce::Path outer;
        outer.addRectangle (area.expanded (20.0f));
        outer.setUsingNonZeroWinding (false);
        outer.addRoundedRectangle (area, corner);
        dropShadow (g, outer, 2.0f, 2.5f, { 0.0f, 1.5f }, juce::Colours::black.withAlpha (0.8f));
    }
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // Inset by the corner radius at both ends, so the light keeps to the straight part of the
    // lower edge.
    g.drawLine (area.getX() + corner, area.getBottom() + 0.6f, area.getRight() - corner, area.getBottom() + 0.6f, 1.0f);
    g.setColour (Palette::edgeDark);
    g.strokePath (p, juce::PathStrokeType (0.8f));
}

void labelPlate (juce::Graphics& g, juce::Rectangle<float> area)
{
    // set slightly into the panel: dark bezel, cream face, soft inner shade at the top
    juce::Path bezel;
    bezel.addRoundedRectangle (area.expanded (1.2f), 4.5f);
    g.setColour (Palette::edgeDark);
    g.fillPath (bezel);

    juce::Path face;
    face.addRoundedRectangle (area, 3.5f);
    g.setGradientFill (juce::ColourGradient::vertical (Palette::plateTop, area.getY(), Palette::plateBottom, area.getBottom()));
    g.fillPath (face);

    // Shades the same face a second time, from 22% black at the top to nothing 5 units down, so
    // the rest of the plate keeps its full brightness for the text.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.22f), area.getY(),
                                                       juce::Colours::black.withAlpha (0.0f), area.getY() + 5.0f));
    g.fillPath (face);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The bezel ends 1.2 units below the area and this line covers 1.5 to 2.3, so the light falls
    // on the panel just outside the bezel.
    g.drawLine (area.getX() + 3.0f, area.getBottom() + 1.9f, area.getRight() - 3.0f, area.getBottom() + 1.9f, 0.8f);
}

// The slot is built around the origin, so rotating it before moving it turns it about the screw's
// centre. The angle is in radians.
void screw (juce::Graphics& g, juce::Point<float> c, float r, float slotAngle)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (juce::Rectangle<float> (r * 2.0f + 1.0f, r * 2.0f + 1.0f).withCentre (c.translated (0.3f, 0.8f)));
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff9a9ca2), c.x - r, c.y - r, juce::Colour (0xff3c3e44), c.x + r, c.y + r, false));
    g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c));
    juce::Path slot;
    slot.addRectangle (-r * 0.8f, -r * 0.14f, r * 1.6f, r * 0.28f);
    g.setColour (juce::Colour (0xff1c1d21));
    g.fillPath (slot, juce::AffineTransform::rotation (slotAngle).translated (c));
}

// Turns p into one angle that the lit stop, the arc and the pointer all share, then paints from
// the ring inwards. Proportions outside 0 to 1 are held at the ends of the sweep.
void knob (juce::Graphics& g, juce::Rectangle<float> area, float p, int detents, bool bipolar)
{
    const auto c = area.getCentre();
    // The inset of 2.6 holds half of the widest ring stroke, the 4.2 unit glow, inside the area.
    // An area of 63 x 57 gives a ring radius of 25.9 and a skirt radius of 20.3.
    const float ringR = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f - 2.6f;
    const float capR = ringR - 5.6f;
    const float value = sweepStart + juce::jlimit (0.0f, 1.0f, p) * (sweepEnd - sweepStart);

    // value track and lit arc
    juce::Path track;
    track.addCentredArc (c.x, c.y, ringR, ringR, 0.0f, sweepStart, sweepEnd, true);
    g.setColour (juce::Colour (0xff0c0d10));
    g.strokePath (track, juce::PathStrokeType (3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Palette::unlit);
    g.strokePath (track, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Stops are spread evenly with one at each end: five of them sit at -135, -67.5, 0, 67.5 and
    // 135 degrees. Fewer than two would divide by zero. The dots come before the lit arc, which
    // paints over those it passes.
    if (detents > 1)
        for (int i = 0; i < detents; ++i)
        {
            const float a = sweepStart + (float) i / (float) (detents - 1) * (sweepEnd - sweepStart);
            g.setColour (std::abs (a - value) < 0.01f ? Palette::accentLight : Palette::engravingDim);
            g.fillEllipse (juce::Rectangle<float> (1.8f, 1.8f).withCentre (c.getPointOnCircumference (ringR, a)));
        }

    const float litFrom = bipolar ? 0.0f : sweepStart;
    // At its resting value the knob gets no arc, as the rounded stroke ends would otherwise show a
    // lit spot there.
    if (std::abs (value - litFrom) > 0.01f)
    {
        juce::Path lit;
        // A bipolar value can lie on either side of the top, so the two angles are put in
        // ascending order for the arc.
        lit.addCentredArc (c.x, c.y, ringR, ringR, 0.0f, juce::jmin (litFrom, value), juce::jmax (litFrom, value), true);
        g.setColour (Palette::accent.withAlpha (0.28f));
        g.strokePath (lit, juce::PathStrokeType (4.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (Palette::accent);
        g.strokePath (lit, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // skirt and cap: graphite, lit from above
    const auto skirt = juce::Rectangle<float> (capR * 2.0f, capR * 2.0f).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (skirt.expanded (0.8f).translated (0.0f, 1.2f));
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff5b5e66), skirt.getY(), juce::Colour (0xff18191c), skirt.getBottom()));
    g.fillEllipse (skirt);
    const auto cap = skirt.reduced (capR * 0.16f);
    g.setGradientFill (juce::ColourGradient (Palette::capTop, c.x, cap.getY(), Palette::capBottom, c.x, cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), c.x, cap.getY(),
                                             juce::Colours::white.withAlpha (0.0f), c.x, c.y, false));
    g.fillEllipse (cap.reduced (0.5f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (cap, 0.6f);

    // pointer from near the centre to the cap's edge
    juce::Path ptr;
    // Built pointing up from the origin, which matches angle 0 at the top. With a skirt radius of
    // 20.3 it runs from about 7.5 to 18.7 units from the centre.
    ptr.addRoundedRectangle (-1.1f, -capR + 1.6f, 2.2f, capR * 0.55f, 1.1f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow is moved down after the rotation, so it falls below the pointer at any angle.
    g.fillPath (ptr, juce::AffineTransform::rotation (value).translated (c.x, c.y + 0.6f));
    g.setColour (Palette::pointer);
    g.fillPath (ptr, juce::AffineTransform::rotation (value).translated (c));
}

// The single source of the cap's position: the ends of the scale, the lit travel and the cap all
// come from it. In an area 244 wide starting at 229, the travel is 184 units and p = 0.5 gives
// 351. The margins take 60 units, so the area must be wider than that.
float faderCapCentre (juce::Rectangle<float> area, float p)
{
    const float margin = 30.0f;
    return area.getX() + margin + juce::jlimit (0.0f, 1.0f, p) * (area.getWidth() - 2.0f * margin);
}

// The cap has a fixed size whatever the area. Half its width is 12, well within the 30 unit
// margin, so it stays inside the frame at both ends.
juce::Rectangle<float> faderCap (juce::Rectangle<float> area, float p)
{
    return juce::Rectangle<float> (24.0f, 48.0f).withCentre ({ faderCapCentre (area, p), area.getCentreY() });
}

void fader (juce::Graphics& g, juce::Rectangle<float> area, float p)
{
    const float cy = area.getCentreY();
    const float x0 = faderCapCentre (area, 0.0f), x1 = faderCapCentre (area, 1.0f);

    // scale: 11 ticks above and below the slot, the outer and middle ones longer
    for (int i = 0; i <= 10; ++i)
    {
        const float x = x0 + (x1 - x0) * (float) i / 10.0f;
        const float len = (i % 5 == 0) ? 6.0f : 3.5f;
        g.setColour (Palette::engravingDim);
        // Ticks grow outwards from 18 units either side of the centre line. The longest end at 24,
        // which is also half the cap's height, so the cap hides the ones behind it.
        g.fillRect (x - 0.5f, cy - 18.0f - len, 1.0f, len);
        g.fillRect (x - 0.5f, cy + 18.0f, 1.0f, len);
    }

    // slot
    const auto slot = juce::Rectangle<float> (x0 - 8.0f, cy - 3.5f, (x1 - x0) + 16.0f, 7.0f);
    g.setColour (juce::Colour (0xff08090a));
    g.fillRoundedRectangle (slot, 3.5f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawLine (slot.getX() + 3.0f, slot.getBottom() + 0.6f, slot.getRight() - 3.0f, slot.getBottom() + 0.6f, 0.8f);

    // lit travel
    const float xc = faderCapCentre (area, p);
    // Skipped when the cap is at the left end, so a fader at zero shows no lit stub.
    if (xc > x0 + 0.5f)
    {
        // Starts 6 units left of the scale, inside the slot that starts 8 units left of it, and
        // ends at the cap's centre, where the cap painted later hides the end.
        const auto lit = juce::Rectangle<float> (x0 - 6.0f, cy - 1.6f, xc - x0 + 6.0f, 3.2f);
        g.setColour (Palette::accent.withAlpha (0.3f));
        g.fillRoundedRectangle (lit.expanded (1.2f), 2.5f);
        g.setColour (Palette::accent);
        g.fillRoundedRectangle (lit, 1.6f);
    }

    // cap: graphite block with grip ridges and a pointer line
    const auto cap = faderCap (area, p);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (cap.translated (0.0f, 1.5f).expanded (0.8f), 4.0f);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff5d6068), cap.getY(), juce::Colour (0xff202226), cap.getBottom()));
    g.fillRoundedRectangle (cap, 3.5f);
    g.setGradientFill (juce::ColourGradient::horizontal (juce::Colours::white.withAlpha (0.10f), cap.getX(),
                                                         juce::Colours::black.withAlpha (0.18f), cap.getRight()));
    g.fillRoundedRectangle (cap.reduced (1.0f), 3.0f);
    // Six ridges, three on each side at 5.2, 10.4 and 15.6 units; the middle one is left out for
    // the pointer line. Each is a dark line with a light one directly beneath, which reads as a
    // groove.
    for (int i = -3; i <= 3; ++i)
    {
        if (i == 0)
            continue;
        const float y = cy + (float) i * 5.2f;
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (cap.getX() + 4.0f, y, cap.getWidth() - 8.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.fillRect (cap.getX() + 4.0f, y + 1.0f, cap.getWidth() - 8.0f, 0.7f);
    }
    g.setColour (Palette::pointer);
    g.fillRect (cap.getX() + 2.5f, cy - 1.0f, cap.getWidth() - 5.0f, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (cap, 3.5f, 0.7f);
}

// The thumb sits on the right when on and on the left when off, and the word for the current state
// is drawn on the half that it leaves free.
void slideSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool on, const juce::String& offText,
                  const juce::String& onText)
{
    const auto body = area.reduced (1.5f);
    const float r = body.getHeight() * 0.5f;

    g.setColour (Palette::edgeDark);
    g.fillRoundedRectangle (body.expanded (1.0f), r + 1.0f);
    g.setGradientFill (
        juce::ColourGradient::vertical (on ? Palette::accentDeep.darker (0.2f) : juce::Colour (0xff0f1013), body.getY(),
                                        on ? Palette::accent.darker (0.35f) : juce::Colour (0xff1d1f23), body.getBottom()));
    g.fillRoundedRectangle (body, r);
    if (on)
    {
        g.setColour (Palette::accent.withAlpha (0.35f));
        g.drawRoundedRectangle (body.reduced (0.6f), r, 1.2f);
    }

    // the words on the track, the thumb covers the inactive one
    const auto leftHalf = body.withWidth (body.getWidth() * 0.5f);
    const auto rightHalf = leftHalf.translated (body.getWidth() * 0.5f, 0.0f);
    // The text follows the body's height but never drops below the smallest size the skin allows.
    // A switch 32 high has a body of 29, which would give 12.2 and is raised to 12.5; one 47 high
    // gives 18.5.
    g.setFont (bold (juce::jmax (SkinLayout::minTextHeight, body.getHeight() * 0.42f), 0.06f));
    g.setColour (on ? juce::Colour (0xff1a1206) : Palette::engravingDim);
    g.drawText (on ? onText : offText, on ? leftHalf : rightHalf, juce::Justification::centred, false);

    const auto thumb = (on ? rightHalf : leftHalf).reduced (2.2f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (thumb.translated (0.0f, 1.2f), thumb.getHeight() * 0.5f);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff6a6d75), thumb.getY(), juce::Colour (0xff2a2c31), thumb.getBottom()));
    g.fillRoundedRectangle (thumb, thumb.getHeight() * 0.5f);
    // LED dot on the thumb
    const auto led = juce::Rectangle<float> (4.0f, 4.0f).withCentre (thumb.getCentre());
    if (on)
    {
        g.setColour (Palette::accent.withAlpha (0.35f));
        g.fillEllipse (led.expanded (2.5f));
        g.setColour (Palette::accentLight);
    }
    else
        g.setColour (juce::Colour (0xff17181b));
    g.fillEllipse (led);
}

void pushButton (juce::Graphics& g, juce::Rectangle<float> area, bool lit, const juce::String& caption, float captionHeight,
                 const std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Colour)>& icon)
{
    const auto body = area.reduced (2.0f);
    // Capped at 6 units: a button 55 high gets the full 6, one 22 high only about 4, so small
    // buttons don't turn into capsules.
    const float corner = juce::jmin (6.0f, body.getHeight() * 0.22f);

    g.setColour (Palette::edgeDark);
    g.fillRoundedRectangle (body.expanded (1.2f), corner + 1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (lit ? juce::Colour (0xff3d3a36) : juce::Colour (0xff3a3c43), body.getY(),
                                                       lit ? juce::Colour (0xff221f1b) : juce::Colour (0xff222429),
                                                       body.getBottom()));
    g.fillRoundedRectangle (body, corner);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (lit ? 0.08f : 0.14f), body.getY(),
                                                       juce::Colours::white.withAlpha (0.0f),
                                                       body.getY() + body.getHeight() * 0.5f));
    g.fillRoundedRectangle (body.reduced (0.8f), corner);

    // a light bar along the bottom that glows when the button is on
    const auto bar = juce::Rectangle<float> (body.getWidth() * 0.5f, juce::jmax (1.6f, body.getHeight() * 0.06f))
                         .withCentre ({ body.getCentreX(), body.getBottom() - body.getHeight() * 0.16f });
    if (lit)
    {
        // The halo goes under the bar and spreads further sideways than up and down.
        g.setColour (Palette::accent.withAlpha (0.25f));
        g.fillRoundedRectangle (bar.expanded (3.0f, 2.0f), 3.0f);
        g.setColour (Palette::accentLight);
    }
    else
        g.setColour (juce::Colour (0xff141517));
    g.fillRoundedRectangle (bar, bar.getHeight() * 0.5f);

    const auto textColour = lit ? Palette::accentLight : Palette::engraving;
    auto textArea = body.withTrimmedBottom (body.getHeight() * 0.22f);
    // Has to be set before the icon branch, which measures the caption with the current font.
    g.setFont (bold (captionHeight, 0.12f));
    // An empty function counts as false and leaves the caption centred on its own. Otherwise icon,
    // gap and caption are centred as a group: a caption 20 high and 60 wide gets an icon of 21 and
    // a gap of 9, so the group of 90 starts 45 units left of the centre.
    if (icon)
    {
        const float iconSize = captionHeight * 1.05f;
        const float textW = g.getCurrentFont().getStringWidthFloat (caption);
        const float total = iconSize + captionHeight * 0.45f + textW;
        const float x = textArea.getCentreX() - total * 0.5f;
        // The callback gets the text colour to match the caption. It must leave the font as it is,
        // because the caption is drawn afterwards with the same context.
        icon (g, juce::Rectangle<float> (x, textArea.getCentreY() - iconSize * 0.5f, iconSize, iconSize), textColour);
        // Two units more than the measured width, so that the caption isn't cut off by rounding.
        textArea = textArea.withLeft (x + iconSize + captionHeight * 0.45f).withWidth (textW + 2.0f);
        // Set again after the callback, which may have changed the colour.
        g.setColour (textColour);
        g.drawText (caption, textArea, juce::Justification::centredLeft, false);
    }
    else
    {
        g.setColour (textColour);
        g.drawText (caption, textArea, juce::Justification::centred, false);
    }
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (body, corner, 0.7f);
}

// Unlike slideSwitch, both words stay visible: the lit capsule goes down first and the words on
// top, dark on the chosen side and dim on the other.
void segmentSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool rightChosen, const juce::String& left,
                    const juce::String& right)
{
    const auto body = area.reduced (1.0f);
    const float r = body.getHeight() * 0.5f;
    g.setColour (Palette::edgeDark);
    g.fillRoundedRectangle (body.expanded (1.0f), r + 1.0f);
    g.setColour (juce::Colour (0xff131417));
    g.fillRoundedRectangle (body, r);

    const auto leftHalf = body.withWidth (body.getWidth() * 0.5f);
    const auto rightHalf = leftHalf.translated (body.getWidth() * 0.5f, 0.0f);
    const auto chosen = (rightChosen ? rightHalf : leftHalf).reduced (1.6f);
    g.setGradientFill (
        juce::ColourGradient::vertical (Palette::accentLight, chosen.getY(), Palette::accent.darker (0.15f), chosen.getBottom()));
    g.fillRoundedRectangle (chosen, chosen.getHeight() * 0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawLine (chosen.getX() + r * 0.6f, chosen.getY() + 0.8f, chosen.getRight() - r * 0.6f, chosen.getY() + 0.8f, 0.6f);

    // At a height of 27 the body is 25 and half of that is exactly the 12.5 minimum; anything
    // lower keeps the minimum size.
    g.setFont (bold (juce::jmax (SkinLayout::minTextHeight, body.getHeight() * 0.5f), 0.06f));
    g.setColour (rightChosen ? Palette::engravingDim : juce::Colour (0xff1d1407));
    g.drawText (left, leftHalf, juce::Justification::centred, false);
    g.setColour (rightChosen ? juce::Colour (0xff1d1407) : Palette::engravingDim);
    g.drawText (right, rightHalf, juce::Justification::centred, false);
}

// A drop shadow without offset, cast by a capsule as high as the area. The capsule itself isn't
// drawn, so the colour also fills the middle and the control belongs on top of it.
void glow (juce::Graphics& g, juce::Rectangle<float> area, float pixelsPerUnit, float radius, juce::Colour colour)
{
    juce::Path p;
    p.addRoundedRectangle (area, area.getHeight() * 0.5f);
    dropShadow (g, p, pixelsPerUnit, radius, {}, colour);
}
} // namespace SkinPainter
