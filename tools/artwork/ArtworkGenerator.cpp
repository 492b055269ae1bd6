// Draws the Gramolux skin at build time: the two view backgrounds and every
// filmstrip and shadow layer the editor loads. Pictures of the finished window
// come from gramolux-snapshot, which renders the real editor.
//
//   gramolux-artwork <skin folder> <font folder>

#include "SkinLayout.h"
#include "SkinPainter.h"
#include "Turntable.h"

#include "skin/FilmstripRenderer.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

using namespace SkinLayout;
namespace sp = SkinPainter;

namespace
{
// Frame counts are taken from the renderer, so the strips written here are cut the way it counts
// frames.
constexpr int framesPerQuarter = FilmstripRenderer::framesPerQuarter;
constexpr int numFrames = FilmstripRenderer::numFrames;
constexpr float pi = juce::MathConstants<float>::pi;

// frame f of 128 shows proportion f / 127, so frame 0 is the minimum and 127 the maximum
float proportionOfFrame (int frame)
{
    // Dividing by numFrames - 1 is what lets the last frame reach exactly 1. No frame lands
    // exactly on the middle: frame 63 shows 63 / 127, about 0.496, and frame 64 about 0.504.
    return (float) frame / (float) (numFrames - 1);
}

// Saves images below root and keeps running totals. writeSkinSet makes one for its own set and
// adds the result to the one main owns, so the same type serves as per-set counter and as grand
// total.
struct Writer
{
    juce::File root;
    juce::int64 diskBytes = 0;
    juce::int64 decodedBytes = 0;
    // Filled at the end of writeSkinSet on main's writer; write() does not touch it.
    juce::int64 reducedDecodedBytes = 0;
    int files = 0;
    // Keyed by the family name passed to write(). The map is sorted, so the report in main comes
    // out in alphabetical order.
    std::map<juce::String, juce::int64> decodedByFamily;

    // Encodes to a sibling ".part" file and then renames it, so a failed encoding leaves no
    // half-written PNG under the final name. The first failure ends the whole program.
    void write (const juce::String& relativePath, const juce::Image& image, const juce::String& family)
    {
        auto file = root.getChildFile (relativePath);
        // Folders are made on demand, so callers can use any nested relative path without
        // preparing it.
        file.getParentDirectory().createDirectory();
        auto temp = file.getSiblingFile (file.getFileName() + ".part");
        // FileOutputStream appends to an existing file, so a ".part" left by an interrupted run
        // has to go first, or the new PNG would be written behind the old bytes.
        temp.deleteFile();
        {
            // The inner scope closes the stream, which flushes it before the rename. Some systems
            // also refuse to rename a file that is still open.
            juce::FileOutputStream out (temp);
            juce::PNGImageFormat png;
            if (! out.openedOk() || ! png.writeImageToStream (image, out))
            {
                std::cerr << "cannot write " << temp.getFullPathName() << std::endl;
                // A non-zero status makes the calling build step fail instead of carrying on with
                // an incomplete skin.
                std::exit (1);
            }
        }
        temp.moveFileTo (file);
        diskBytes += file.getSize();
        // Size of the raw pixels, whatever the PNG compressed to: a 1000 x 500 image counts
        // 1,500,000 bytes as RGB and 2,000,000 as ARGB. The cast comes first so that the whole
        // product is worked out in 64 bits.
        const auto bytes = (juce::int64) image.getWidth() * image.getHeight() * (image.hasAlphaChannel() ? 4 : 3);
        decodedBytes += bytes;
        decodedByFamily[family] += bytes;
        ++files;
    }
};

// An image of `frames` equal frames side by side; paint draws one frame in design units with its origin at the frame's top-left.
juce::Image renderStrip (int frames, juce::Rectangle<float> design, float scale, bool opaque,
                         const std::function<void (juce::Graphics&, int)>& paint, int firstFrame = 0)
{
    // A frame is rounded to whole pixels, so each one starts on a pixel boundary and can be cut
    // out of the strip exactly. A design width of 50.5 at scale 1.5 gives 75.75, so 76 pixels. The
    // lower bound of 1 keeps a tiny area from producing an empty image.
    const int fw = juce::jmax (1, juce::roundToInt (design.getWidth() * scale));
    const int fh = juce::jmax (1, juce::roundToInt (design.getHeight() * scale));
    // The image starts cleared: transparent for ARGB, black for RGB. An opaque strip therefore
    // needs a painter that covers its whole frame.
    juce::Image image (opaque ? juce::Image::RGB : juce::Image::ARGB, fw * frames, fh, true);
    juce::Graphics g (image);
    for (int i = 0; i < frames; ++i)
    {
        // Restores clip and transform after each frame; otherwise both would pile up from one
        // frame to the next.
        const juce::Graphics::ScopedSaveState saved (g);
        // The clip is set while coordinates are still pixels, before the transform is added. It
        // stops shadows and glows from spilling into the neighbouring frame.
        g.reduceClipRegion (i * fw, 0, fw, fh);
        // The scale is worked out from the rounded pixel size, not taken from `scale`, so the
        // drawing fills the frame edge to edge: 76 / 50.5 is about 1.505 where 1.5 was asked for.
        // The shift follows the scaling, so it is in pixels.
        g.addTransform (juce::AffineTransform::scale ((float) fw / design.getWidth(), (float) fh / design.getHeight())
                            .translated ((float) (i * fw), 0.0f));
        // The painter gets the frame number within the full sweep, not within this image.
        paint (g, firstFrame + i);
    }
    return image;
}

// Splits one control's sweep over several files. Quarter q starts at frame q * framesPerQuarter,
// so the painter sees one continuous run of frame numbers across the files and needs to know
// nothing of the split.
void writeQuarters (Writer& w, const juce::String& folder, const juce::String& baseName, juce::Rectangle<float> design,
                    float scale, bool opaque, const std::function<void (juce::Graphics&, int)>& paint, const juce::String& family)
{
    for (int q = 0; q < FilmstripRenderer::numQuarters; ++q)
        w.write (folder + FilmstripRenderer::quarterFileName (baseName, q),
                 renderStrip (framesPerQuarter, design, scale, opaque, paint, q * framesPerQuarter), family);
}

// For controls with two states: frame 0 is off and frame 1 is on. The image has an alpha channel,
// so whatever the painter leaves untouched stays transparent.
void writeTwoFrames (Writer& w, const juce::String& path, juce::Rectangle<float> design, float scale,
                     const std::function<void (juce::Graphics&, bool)>& paint, const juce::String& family = "switches")
{
    w.write (path, renderStrip (2, design, scale, false, [&] (juce::Graphics& g, int f) { paint (g, f == 1); }), family);
}

// Layout areas are in window coordinates, but a strip painter draws with its origin at the frame's
// corner. Passing an area without this would put the drawing outside the frame's clip, and the
// frame would stay empty.
juce::Rectangle<float> local (juce::Rectangle<float> r)
{
    return r.withPosition (0.0f, 0.0f);
}

//==============================================================================
// icons of the taskbar and buttons, drawn into a square
void burgerIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    // The bars start at 18, 48 and 78 percent of the height and are 10 percent thick, so the last
    // one ends at 88 percent. The corner radius is half the thickness, which gives round ends.
    g.setColour (c);
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRectangle (r.getX(), r.getY() + r.getHeight() * (0.18f + 0.3f * (float) i), r.getWidth(),
                                r.getHeight() * 0.1f, r.getHeight() * 0.05f);
}

void saveIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    // a disk with its label and shutter
    juce::Path body;
    body.startNewSubPath (r.getX(), r.getY());
    // The top right corner is cut off diagonally, 22 percent along each side.
    body.lineTo (r.getRight() - r.getWidth() * 0.22f, r.getY());
    body.lineTo (r.getRight(), r.getY() + r.getHeight() * 0.22f);
    body.lineTo (r.getRight(), r.getBottom());
    body.lineTo (r.getX(), r.getBottom());
    body.closeSubPath();
    g.setColour (c);
    // A stroke is centred on its path, so the outline reaches 5 percent of the width beyond r on
    // each side.
    g.strokePath (body, juce::PathStrokeType (r.getWidth() * 0.1f, juce::PathStrokeType::mitered));
    g.fillRect (r.getX() + r.getWidth() * 0.25f, r.getY(), r.getWidth() * 0.42f, r.getHeight() * 0.3f);
    g.drawRect (r.getX() + r.getWidth() * 0.2f, r.getY() + r.getHeight() * 0.55f, r.getWidth() * 0.6f, r.getHeight() * 0.45f,
                r.getWidth() * 0.08f);
}

void chevron (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, float direction /* -1 left, +1 right */)
{
    juce::Path p;
    // x0 is where both arms end and x1 is the tip. In a box 12 wide starting at 0, pointing right
    // gives 3.6 and 8.64, pointing left 8.4 and 3.36. A direction of 0 also points left.
    const float x0 = direction > 0 ? r.getX() + r.getWidth() * 0.3f : r.getRight() - r.getWidth() * 0.3f;
    const float x1 = direction > 0 ? r.getRight() - r.getWidth() * 0.28f : r.getX() + r.getWidth() * 0.28f;
    p.startNewSubPath (x0, r.getY());
    p.lineTo (x1, r.getCentreY());
    p.lineTo (x0, r.getBottom());
    g.setColour (c);
    // The line is 14 percent of the height but at least one unit thick, so a small chevron does
    // not fade away.
    g.strokePath (p, juce::PathStrokeType (juce::jmax (1.0f, r.getHeight() * 0.14f), juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));
}

// Shares its parameter list with playIcon, muteIcon and loadIcon, because these four are handed to
// sp::pushButton as callbacks. Changing one signature means changing that call too.
void powerIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    juce::Path p;
    const auto centre = r.getCentre();
    const float rad = r.getWidth() * 0.42f;
    // JUCE measures arc angles clockwise from twelve o'clock. Running from 0.22 pi to 1.78 pi
    // leaves about 40 degrees open on either side of the top, the gap the vertical bar stands in.
    p.addCentredArc (centre.x, centre.y, rad, rad, 0.0f, 0.22f * pi, 1.78f * pi, true);
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (r.getWidth() * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawLine (centre.x, r.getY() - r.getHeight() * 0.02f, centre.x, centre.y, r.getWidth() * 0.12f);
}

void playIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    juce::Path p;
    p.addTriangle (r.getX() + r.getWidth() * 0.15f, r.getY(), r.getRight(), r.getCentreY(), r.getX() + r.getWidth() * 0.15f,
                   r.getBottom());
    g.setColour (c);
    g.fillPath (p);
}

void muteIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    juce::Path p;
    // The speaker fills the left 55 percent of the box and the cross starts at 68 percent, so the
    // two stay apart at any size.
    p.startNewSubPath (r.getX(), r.getY() + r.getHeight() * 0.32f);
    p.lineTo (r.getX() + r.getWidth() * 0.25f, r.getY() + r.getHeight() * 0.32f);
    p.lineTo (r.getX() + r.getWidth() * 0.55f, r.getY());
    p.lineTo (r.getX() + r.getWidth() * 0.55f, r.getBottom());
    p.lineTo (r.getX() + r.getWidth() * 0.25f, r.getY() + r.getHeight() * 0.68f);
    p.lineTo (r.getX(), r.getY() + r.getHeight() * 0.68f);
    p.closeSubPath();
    g.setColour (c);
    g.fillPath (p);
    const float t = r.getWidth() * 0.1f;
    g.drawLine (r.getX() + r.getWidth() * 0.68f, r.getY() + r.getHeight() * 0.3f, r.getRight(), r.getY() + r.getHeight() * 0.7f,
                t);
    g.drawLine (r.getX() + r.getWidth() * 0.68f, r.getY() + r.getHeight() * 0.7f, r.getRight(), r.getY() + r.getHeight() * 0.3f,
                t);
}

void loadIcon (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    // a waveform going into a tray
    g.setColour (c);
    const float t = r.getWidth() * 0.1f;
    // The shaft runs down to 62 percent while the arrow head begins at 42 percent, so they overlap
    // and no seam shows between them.
    g.drawLine (r.getCentreX(), r.getY(), r.getCentreX(), r.getY() + r.getHeight() * 0.62f, t);
    juce::Path head;
    head.addTriangle (r.getCentreX() - r.getWidth() * 0.26f, r.getY() + r.getHeight() * 0.42f,
                      r.getCentreX() + r.getWidth() * 0.26f, r.getY() + r.getHeight() * 0.42f, r.getCentreX(),
                      r.getY() + r.getHeight() * 0.74f);
    g.fillPath (head);
    juce::Path tray;
    // The tray is left open at the top. Its sides begin at 62 percent, above the arrow's tip at 74
    // percent, so the arrow appears to dip into it.
    tray.startNewSubPath (r.getX(), r.getY() + r.getHeight() * 0.62f);
    tray.lineTo (r.getX(), r.getBottom());
    tray.lineTo (r.getRight(), r.getBottom());
    tray.lineTo (r.getRight(), r.getY() + r.getHeight() * 0.62f);
    g.strokePath (tray, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
// Backgrounds

void paintChassis (juce::Graphics& g)
{
    // This fill covers the full design area, so it has to be the first thing painted on a
    // background.
    g.setGradientFill (juce::ColourGradient::vertical (Palette::chassisTop, 0.0f, Palette::chassisBottom, designHeight));
    g.fillRect (0.0f, 0.0f, designWidth, designHeight);

    // a soft pool of light over the upper middle, so the window is not a flat grey
    juce::ColourGradient pool (juce::Colours::white.withAlpha (0.05f), designWidth * 0.5f, designHeight * 0.18f,
                               juce::Colours::white.withAlpha (0.0f), designWidth * 0.5f + 900.0f, designHeight * 0.18f, true);
    // The gradient is radial: its second point lies 900 units to the right of the first, which
    // sets the radius at which the white has faded to nothing.
    g.setGradientFill (pool);
    g.fillRect (0.0f, 0.0f, designWidth, designHeight);
}

// Both views use the same header; `scrub` changes nothing but the subtitle under the word mark.
void paintHeader (juce::Graphics& g, bool scrub)
{
    // header strip
    const juce::Rectangle<float> header (0.0f, 0.0f, designWidth, 110.0f);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff202126), 0.0f, juce::Colour (0xff17181b), header.getBottom()));
    g.fillRect (header);
    // A dark line at y 109 with a faint light one right below it at y 110 reads as a bevelled
    // edge. The accent line drawn afterwards sits just above them at y 108.
    g.setColour (juce::Colours::black);
    g.fillRect (0.0f, header.getBottom() - 1.0f, designWidth, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (0.0f, header.getBottom(), designWidth, 1.0f);
    g.setGradientFill (
        juce::ColourGradient::horizontal (Palette::accent.withAlpha (0.0f), 0.0f, Palette::accent.withAlpha (0.0f), designWidth));
    {
        juce::ColourGradient line (Palette::accent.withAlpha (0.0f), 0.0f, 0.0f, Palette::accent.withAlpha (0.0f), designWidth,
                                   0.0f, false);
        // The extra colour stop in the middle makes the line strongest at the centre and lets it
        // fade out towards both window edges.
        line.addColour (0.5, Palette::accent.withAlpha (0.55f));
        g.setGradientFill (line);
        g.fillRect (0.0f, header.getBottom() - 2.0f, designWidth, 1.0f);
    }

    // word mark
    sp::engravedText (g, "GRAMOLUX", { 52.0f, 30.0f, 420.0f, 40.0f }, sp::bold (36.0f, 0.18f), juce::Justification::centredLeft,
                      juce::Colour (0xffe9e2d5));
    g.setColour (Palette::accent);
    g.fillRoundedRectangle (54.0f, 76.0f, 26.0f, 3.0f, 1.5f);
    sp::engravedText (g, scrub ? "SAMPLE SCRUB" : "TURNTABLE FX", { 90.0f, 68.0f, 300.0f, 17.0f }, sp::bold (captionHeight, 0.3f),
                      juce::Justification::centredLeft, Palette::engravingDim);

    // taskbar: burger | save | preset box | prev | next
    const float k = taskbar.getWidth() / taskbarDesignWidth;
    // Slot i lies between edge i and edge i + 1, so five slots need six edges. Only the horizontal
    // values are scaled; top and height come straight from the taskbar.
    auto slot = [&] (int i)
    {
        return juce::Rectangle<float> (taskbar.getX() + taskbarEdges[(size_t) i] * k, taskbar.getY(),
                                       (taskbarEdges[(size_t) i + 1] - taskbarEdges[(size_t) i]) * k, taskbar.getHeight());
    };
    sp::recessed (g, taskbar.expanded (5.0f, 4.0f), 10.0f, juce::Colour (0xff111215));
    // Slot 2 is left out because it holds the preset box, which gets a label plate instead of a
    // button face.
    for (int i : { 0, 1, 3, 4 })
    {
        auto s = slot (i).reduced (3.0f, 5.0f);
        g.setGradientFill (
            juce::ColourGradient::vertical (juce::Colour (0xff3a3c43), s.getY(), juce::Colour (0xff25272c), s.getBottom()));
        g.fillRoundedRectangle (s, 6.0f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawRoundedRectangle (s, 6.0f, 0.8f);
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.drawLine (s.getX() + 5.0f, s.getY() + 1.0f, s.getRight() - 5.0f, s.getY() + 1.0f, 0.8f);
    }
    const auto iconColour = juce::Colour (0xffd8d1c4);
    // Each icon has a fixed size and is centred in the full slot, so it stays in the middle of its
    // button when slot widths change.
    burgerIcon (g, juce::Rectangle<float> (17.0f, 14.0f).withCentre (slot (0).getCentre()), iconColour);
    saveIcon (g, juce::Rectangle<float> (14.0f, 14.0f).withCentre (slot (1).getCentre()), iconColour);
    chevron (g, juce::Rectangle<float> (12.0f, 14.0f).withCentre (slot (3).getCentre()), iconColour, -1.0f);
    chevron (g, juce::Rectangle<float> (12.0f, 14.0f).withCentre (slot (4).getCentre()), iconColour, 1.0f);

    // the preset box that black text reads on; no arrow in it, long preset names
    // run to its right edge
    sp::labelPlate (g, slot (2).reduced (3.0f, 6.0f));

    // view switch bed and caption
    sp::engravedText (g, "VIEW", { viewToggle.getX(), viewToggle.getY() - 23.0f, viewToggle.getWidth(), 16.0f },
                      sp::bold (captionHeight, 0.3f), juce::Justification::centred, Palette::engravingDim);
}

// screws in the corners of a panel
void panelWithScrews (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    // The panel goes first, as it would cover the screws otherwise. They sit 12 units in from both
    // edges of their corner.
    sp::panel (g, r, corner);
    const float in = 12.0f;
    sp::screw (g, { r.getX() + in, r.getY() + in }, 4.0f, 0.6f);
    sp::screw (g, { r.getRight() - in, r.getY() + in }, 4.0f, 2.1f);
    sp::screw (g, { r.getX() + in, r.getBottom() - in }, 4.0f, 1.2f);
    sp::screw (g, { r.getRight() - in, r.getBottom() - in }, 4.0f, 2.7f);
}

void sectionTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r,
                   juce::Justification j = juce::Justification::centred)
{
    sp::engravedText (g, text, r, sp::bold (14.0f, 0.24f), j);
}

// The SCRUBE view starts at firstFxLabel and so skips the plates that belong to the turntable
// deck. This relies on the deck's labels standing first in valueLabels; a new deck label must go
// before that index.
void paintLabelPlates (juce::Graphics& g, bool live)
{
    for (size_t i = live ? 0 : (size_t) firstFxLabel; i < valueLabels.size(); ++i)
        sp::labelPlate (g, valueLabels[i]);
}

// Fills the same upper panel as paintSamplePanel, so a background gets one or the other. The
// moving parts are not painted here, just what lies beneath and around them.
void paintDeck (juce::Graphics& g)
{
    panelWithScrews (g, upperPanel, 14.0f);

    // turntable plinths: a slightly darker square well under each platter
    for (auto t : { speedTurntable, timeTurntable })
        sp::recessed (g, t.expanded (10.0f), 18.0f, juce::Colour (0xff1e2024));

    // The title takes its x and width from the turntable and stays centred over it if the platter
    // moves sideways; its y is fixed.
    sectionTitle (g, "SPEED", { speedTurntable.getX(), 190.0f, speedTurntable.getWidth(), 20.0f });
    sectionTitle (g, "REFRESH", { timeTurntable.getX(), 190.0f, timeTurntable.getWidth(), 20.0f });

    // sync switches with their captions
    for (auto s : { speedSyncSwitch, refreshSyncSwitch })
    {
        sp::recessed (g, s.expanded (5.0f), 20.0f, juce::Colour (0xff16171a));
        sp::engravedText (g, "SYNC", { s.getX() - 10.0f, s.getY() - 29.0f, s.getWidth() + 20.0f, 16.0f },
                          sp::bold (captionHeight, 0.3f), juce::Justification::centred);
    }

    // centre: the brand plate, the on switch and the gesture knobs
    sp::engravedText (g, "GRAMOLUX", { 600.0f, 246.0f, 395.0f, 44.0f }, sp::bold (40.0f, 0.3f), juce::Justification::centred,
                      juce::Colour (0xff4a4c53));
    // fromUTF8 is needed because the dots are two-byte sequences, and the plain char constructor
    // of juce::String expects ASCII.
    sp::engravedText (g, juce::String::fromUTF8 ("SCRATCH  \xc2\xb7  TAPE STOP  \xc2\xb7  TAPE START"),
                      { 540.0f, 292.0f, 515.0f, 17.0f }, sp::bold (captionHeight, 0.2f), juce::Justification::centred,
                      Palette::engravingDim);

    // gesture console: the on switch above the four knobs that shape a gesture
    const juce::Rectangle<float> gesture (528.0f, 440.0f, 539.0f, 187.0f);
    // The large well has to come before the one for the on switch, or it would paint over it.
    sp::recessed (g, gesture, 12.0f, juce::Colour (0xff222429));
    sp::recessed (g, onSwitch.expanded (5.0f), 9.0f, juce::Colour (0xff141518));
    for (size_t i = 0; i < knobAreas.size(); ++i)
    {
        const auto& a = knobAreas[i];
        // Titles follow their knob sideways but share one fixed y, which keeps the row level.
        // knobTitles is read with the index of knobAreas, so both must have the same order.
        sp::engravedText (g, knobTitles[i], { a.getCentreX() - 50.0f, 603.0f, 100.0f, 17.0f }, sp::bold (captionHeight, 0.24f),
                          juce::Justification::centred);
    }
    paintLabelPlates (g, true);
}

void paintFxSection (juce::Graphics& g)
{
    panelWithScrews (g, fxPanel, 14.0f);

    // four effect pairs, separated by engraved rules halfway between one pair's
    // knobs and the next pair's titles, so no pair sits off-centre in its bay
    for (size_t i = 0; i < 3; ++i)
    {
        // Halfway between the right edge of knob i and the left end of the next title, which
        // begins fxTitleReach before the next knob. With an edge at 300, the next knob at 460 and
        // a reach of 126, x is (300 + 460 - 126) / 2 = 317. Rounding keeps the thin dark and light
        // lines on whole units.
        const float x = std::round ((fxAreas[i].getRight() + fxAreas[i + 1].getX() - fxTitleReach) * 0.5f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRect (x, 680.0f, 1.0f, 198.0f);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (x + 1.0f, 680.0f, 1.0f, 198.0f);
    }
    for (size_t i = 0; i < fxAreas.size(); ++i)
    {
        const auto& a = fxAreas[i];
        const float cy = a.getCentreY();
        // Right-aligned, so long and short titles end at the same distance from their knobs.
        sp::engravedText (g, fxTitles[i], { a.getX() - fxTitleReach, cy - 9.0f, 118.0f, 18.0f }, sp::bold (captionHeight, 0.2f),
                          juce::Justification::centredRight);
        // a faint well under each knob
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillEllipse (juce::Rectangle<float> (58.0f, 58.0f).withCentre (a.getCentre()));
    }

    // output strip: rule, then faders with their titles and plates
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    const auto rule = fxPanel.reduced (24.0f, 0.0f);
    g.fillRect (rule.getX(), 898.0f, rule.getWidth(), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (rule.getX(), 899.0f, rule.getWidth(), 1.0f);
    for (size_t i = 0; i < sliderAreas.size(); ++i)
    {
        // The slider plates are a consecutive run in valueLabels beginning at firstSliderLabel, in
        // the order of sliderAreas.
        const auto& plate = valueLabels[(size_t) firstSliderLabel + i];
        // The title is centred on the value plate, not on the fader. The box is 20 units wider on
        // each side, so a title may be longer than its plate.
        sp::engravedText (g, sliderTitles[i], { plate.getX() - 20.0f, plate.getY() - 21.0f, plate.getWidth() + 40.0f, 17.0f },
                          sp::bold (captionHeight, 0.24f), juce::Justification::centred);
        sp::recessed (g, sliderAreas[i].reduced (4.0f, 12.0f), 8.0f, juce::Colour (0xff1b1c20));
    }
}

void paintSamplePanel (juce::Graphics& g)
{
    panelWithScrews (g, upperPanel, 14.0f);

    // brand plate over the curve, as the LIVE view has between its turntables
    const float mid = curveEditor.getCentreX();
    sp::engravedText (g, "SCRUBE", { mid - 250.0f, 166.0f, 500.0f, 44.0f }, sp::bold (40.0f, 0.3f), juce::Justification::centred,
                      juce::Colour (0xff4a4c53));
    sp::engravedText (g, juce::String::fromUTF8 ("LOAD  \xc2\xb7  DRAW  \xc2\xb7  SCRUB"),
                      { mid - 250.0f, 211.0f, 500.0f, 17.0f }, sp::bold (captionHeight, 0.3f), juce::Justification::centred,
                      Palette::engravingDim);

    // slot row
    sectionTitle (g, "SAMPLE SLOTS", { slotX[0], 258.0f, 300.0f, 18.0f }, juce::Justification::centredLeft);
    // One tray behind the whole row, with a margin of 6 on each side. If the first slot started at
    // 100, the last at 800 and slots were 90 wide, it would run from 94 to 896. It assumes the
    // slots are stored from left to right.
    sp::recessed (g, { slotX[0] - 6.0f, slotY - 6.0f, slotX[7] + slotW - slotX[0] + 12.0f, slotH + 12.0f }, 10.0f,
                  juce::Colour (0xff16171a));

    // sample column: name display, load, knobs
    sectionTitle (g, "SAMPLE", { fileNameField.getX(), fileNameField.getY() - 24.0f, fileNameField.getWidth(), 18.0f },
                  juce::Justification::centredLeft);
    sp::recessed (g, fileNameField, 6.0f, juce::Colour (0xff0d0e11));
    sp::recessed (g, loadButton.expanded (5.0f), 10.0f, juce::Colour (0xff141518));
    sp::engravedText (g, "BARS", { barsKnob.getX() - 10.0f, barsKnob.getY() - 27.0f, barsKnob.getWidth() + 20.0f, 17.0f },
                      sp::bold (captionHeight, 0.24f), juce::Justification::centred);
    sp::engravedText (g, "TEMPO", { tempoKnob.getX() - 10.0f, tempoKnob.getY() - 27.0f, tempoKnob.getWidth() + 20.0f, 17.0f },
                      sp::bold (captionHeight, 0.24f), juce::Justification::centred);
    sp::labelPlate (g, barsField);
    sp::labelPlate (g, tempoField);

    // the curve editor's bezel and caption
    sectionTitle (g, "SCRUB CURVE", { curveEditor.getX(), curveEditor.getY() - 22.0f, 300.0f, 16.0f },
                  juce::Justification::centredLeft);
    sp::engravedText (g, juce::String::fromUTF8 ("SAMPLE POSITION \xe2\x86\x91   LOOP TIME \xe2\x86\x92"),
                      { curveEditor.getRight() - 460.0f, curveEditor.getY() - 23.0f, 460.0f, 17.0f },
                      sp::bold (captionHeight, 0.16f), juce::Justification::centredRight, Palette::engravingDim);
    // The well is 5 units larger than the editor on each side; that rim is what stays visible as a
    // bezel around the editor's area.
    sp::recessed (g, curveEditor.expanded (5.0f), 10.0f, juce::Colour (0xff0b0c0f));

    // transport column
    sp::engravedText (g, "BPM / SYNC",
                      { syncSwitch.getX() - 10.0f, syncSwitch.getY() - 23.0f, syncSwitch.getWidth() + 20.0f, 17.0f },
                      sp::bold (captionHeight, 0.16f), juce::Justification::centred);
    sp::engravedText (g, "LOOP", { loopSwitch.getX(), loopSwitch.getY() - 23.0f, loopSwitch.getWidth(), 17.0f },
                      sp::bold (captionHeight, 0.24f), juce::Justification::centred);
    // One well holds the column of buttons from the top of PLAY to the bottom of MUTE, plus 5
    // units all round. It assumes MUTE is the lower one and that PLAY is as wide as the column.
    sp::recessed (g,
                  { playButton.getX() - 5.0f, playButton.getY() - 5.0f, playButton.getWidth() + 10.0f,
                    muteButton.getBottom() - playButton.getY() + 10.0f },
                  10.0f, juce::Colour (0xff141518));
}

// Paints one view from back to front into an opaque image. The painters work in design units
// throughout, so the same code serves each detail level and just the scale differs.
juce::Image renderBackground (bool scrub, float scale)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintChassis (g);
    paintHeader (g, scrub);
    if (scrub)
        paintSamplePanel (g);
    else
        paintDeck (g);
    // The effect panel is common to both views and is painted after the upper half.
    paintFxSection (g);
    // The plates come after the effect panel, which would cover those lying on it.
    paintLabelPlates (g, ! scrub);
    return image;
}

//==============================================================================
// Shadows

// soft shadow of a knob cap in the static layer
juce::Path knobShape (juce::Rectangle<float> area)
{
    // The circle is 8.2 units smaller in radius than half the shorter side: a 66 unit area gives
    // 24.8. An area has to be more than 16.4 units across to leave a circle at all.
    const auto r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f - 8.2f;
    juce::Path p;
    p.addEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (area.getCentre()));
    return p;
}

juce::Path roundedShape (juce::Rectangle<float> area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (area, corner);
    return p;
}

// Holds the shadows of things that stay put: knobs, buttons and the two LIVE sync switches. Faders
// and the segment switches have shadow strips of their own, because theirs change with the value.
juce::Image renderStaticShadow (bool scrub, float s)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (staticShadowArea.getWidth() * s),
                       juce::roundToInt (staticShadowArea.getHeight() * s), true);
    juce::Graphics g (image);
    // Shifts first and scales second, so the area's corner lands on pixel 0, 0 and the code below
    // can use window coordinates. With a corner at (20, 100) and s = 0.5, the point (60, 140)
    // falls on pixel (20, 20).
    g.addTransform (juce::AffineTransform::translation (-staticShadowArea.getX(), -staticShadowArea.getY()).scaled (s));

    const auto shade = juce::Colours::black.withAlpha (0.7f);
    // The sideways offset is 35 percent of the drop, so shadows fall down and slightly to the
    // right: a drop of 5 gives (1.75, 5). Keeping the ratio fixed makes the light seem to come
    // from one place.
    auto cast = [&] (const juce::Path& p, float radius, float drop) {
        sp::dropShadow (g, p, s, radius, { drop * 0.35f, drop }, shade);
    };

    // The effect knobs appear in both views, so their shadows go into both layers.
    for (auto& a : fxAreas)
        cast (knobShape (a), 5.0f, 5.0f);

    if (! scrub)
    {
        for (auto& a : knobAreas)
            cast (knobShape (a), 5.0f, 5.0f);
        cast (roundedShape (onSwitch.reduced (2.0f), 6.0f), 6.0f, 6.0f);
        // The shape is a little smaller than the switch, so that its edge does not show around the
        // switch itself.
        for (auto& a : { speedSyncSwitch, refreshSyncSwitch })
            cast (roundedShape (a.reduced (1.5f), 14.0f), 4.0f, 3.0f);
    }
    else
    {
        for (auto x : slotX)
            cast (roundedShape ({ x + 2.0f, slotY + 2.0f, slotW - 4.0f, slotH - 4.0f }, 6.0f), 4.0f, 4.0f);
        for (auto& a : { loadButton, playButton, muteButton })
            cast (roundedShape (a.reduced (2.0f), 6.0f), 6.0f, 6.0f);
        for (auto& a : { barsKnob, tempoKnob })
            cast (knobShape (a), 5.0f, 5.0f);
    }
    return image;
}

// the shadow a fader cap casts, for slider i at proportion p, in the shadow area's design units
void paintFaderShadow (juce::Graphics& g, int i, float p, float ppu)
{
    // The cap position comes from the same sp::faderCap for any proportion, in window coordinates,
    // and is then moved into the shadow area, whose corner is the frame's origin.
    const auto cap = sp::faderCap (sliderAreas[(size_t) i], p)
                         .translated (-sliderShadowAreas[(size_t) i].getX(), -sliderShadowAreas[(size_t) i].getY());
    sp::dropShadow (g, roundedShape (cap.reduced (1.0f), 4.0f), ppu, 6.0f, { 3.0f, 7.0f },
                    juce::Colours::black.withAlpha (0.75f));
}

// soft shadow under a switch, with an accent glow under its lit part
void paintSwitchShadow (juce::Graphics& g, juce::Rectangle<float> switchArea, juce::Rectangle<float> lit, float ppu)
{
    // The shadow goes first so that the glow lies on top of it and is not darkened.
    sp::dropShadow (g, roundedShape (switchArea, switchArea.getHeight() * 0.5f), ppu, 5.0f, { 1.5f, 4.0f },
                    juce::Colours::black.withAlpha (0.75f));
    // An empty rectangle means that nothing is lit, and the switch gets its shadow alone.
    if (! lit.isEmpty())
        sp::glow (g, lit, ppu, 9.0f, Palette::accent.withAlpha (0.55f));
}

} // namespace

//==============================================================================
// Pixels per design unit of each family in one skin set.
struct Detail
{
    juce::String folder; // relative to the skin folder, ends in a slash or is empty
    // filmstrip is for controls with a full sweep, strip for two-frame switches and buttons.
    // shadow covers the static layers and the fader shadows, switchShadow the strips under segment
    // switches.
    float background, filmstrip, shadow, strip, switchShadow;
};

// The full set is sharp up to the largest window on a HiDPI screen; the
// reduced set has every picture at the size a window 1196 pixels wide draws
// it, so the window that opens at 1152 draws nearly pixel for pixel from about
// half the decoded memory (its backgrounds are a seventh of the full set's).
const Detail fullSet { "", backgroundScale, filmstripScale, shadowScale, stripScale, 1.0f };
// Filmstrips, shadows and strips shrink in proportion to the full set. The background uses the
// reduced detail itself, not a multiple of backgroundScale, and so does switchShadow, whose full
// value is 1.
const Detail reducedSet { juce::String (reducedSkinFolderName) + "/",
                          reducedSkinDetail,
                          filmstripScale* reducedSkinDetail,
                          shadowScale* reducedSkinDetail,
                          stripScale* reducedSkinDetail,
                          reducedSkinDetail };

// Draws one complete set into its own folder. Both sets run through the same calls and so contain
// the same file names; a picture added here appears in each of them.
void writeSkinSet (Writer& root, const Detail& d)
{
    // A separate writer keeps this set's totals apart until they are merged into root at the end.
    Writer w;
    w.root = root.root.getChildFile (d.folder);
    // backgrounds first: the opaque turntable frames carry the piece of background they cover
    const auto liveBase = renderBackground (false, d.background);
    w.write ("Gramolux_Base_Image.png", liveBase, "backgrounds");
    w.write ("Gramolux_Scrub_Base_Image.png", renderBackground (true, d.background), "backgrounds");
    const auto liveShadow = renderStaticShadow (false, d.shadow);
    w.write ("Shadow Static/static_shadow_layer.png", liveShadow, "static shadows");
    w.write ("Filmstrips/Scrub/Shadows/Shadow_Static_filmstrip.png", renderStaticShadow (true, d.shadow), "static shadows");

    // turntables
    for (int t = 0; t < 2; ++t)
    {
        const auto area = t == 0 ? speedTurntable : timeTurntable;
        // Gets the finished background and static shadow with the scale or area that locates them,
        // so the opaque frames can match what lies around the platter. A change to paintDeck
        // therefore also changes the turntable strips.
        Turntable deck (area, d.filmstrip, liveBase, d.background, liveShadow, staticShadowArea);
        // Opaque frames are stored as RGB, three bytes per pixel instead of four.
        writeQuarters (
            w, "Filmstrips/", t == 0 ? "Turntable_Speed" : "Turntable_Time", area, d.filmstrip, true,
            [&] (juce::Graphics& g, int f) { deck.paint (g, proportionOfFrame (f)); }, "turntables");
    }

    // knobs: mode has three stops, offset and pitch are centred
    for (size_t i = 0; i < knobAreas.size(); ++i)
        writeQuarters (
            w, "Filmstrips/", FilmstripRenderer::knobNames[i], knobAreas[i], d.filmstrip, false,
            [&] (juce::Graphics& g, int f) { sp::knob (g, local (knobAreas[i]), proportionOfFrame (f), i == 2 ? 3 : 0, i == 3); },
            "turntable knobs");
    // None of the effect knobs has stops; the first one is drawn centred, the others from their
    // minimum.
    for (size_t i = 0; i < fxAreas.size(); ++i)
        writeQuarters (
            w, "Filmstrips/", FilmstripRenderer::fxKnobNames[i], fxAreas[i], d.filmstrip, false,
            [&] (juce::Graphics& g, int f) { sp::knob (g, local (fxAreas[i]), proportionOfFrame (f), 0, i == 0); },
            "effect knobs");

    // faders and the shadows their caps cast
    for (size_t i = 0; i < sliderAreas.size(); ++i)
    {
        // The fader and its shadow go through the same proportionOfFrame, so frame f of one strip
        // belongs to frame f of the other. Changing the mapping for one alone would pull the
        // shadow away from its cap.
        writeQuarters (
            w, "Filmstrips/", FilmstripRenderer::sliderNames[i], sliderAreas[i], d.filmstrip, false,
            [&] (juce::Graphics& g, int f) { sp::fader (g, local (sliderAreas[i]), proportionOfFrame (f)); }, "sliders");
        // d.shadow is passed twice: once as the scale of the strip and once to the shadow painter
        // as pixels per unit. The two have to agree.
        writeQuarters (
            w, "Filmstrips/Shadows/", FilmstripRenderer::sliderNames[i], sliderShadowAreas[i], d.shadow, false,
            [&] (juce::Graphics& g, int f) { paintFaderShadow (g, (int) i, proportionOfFrame (f), d.shadow); }, "slider shadows");
    }

    // LIVE switches
    writeTwoFrames (w, "Filmstrips/Toggle_Left_filmstrip.png", speedSyncSwitch, d.strip,
                    [&] (juce::Graphics& g, bool on) { sp::slideSwitch (g, local (speedSyncSwitch), on, "MS", "BPM"); });
    writeTwoFrames (w, "Filmstrips/Toggle_Right_filmstrip.png", refreshSyncSwitch, d.strip,
                    [&] (juce::Graphics& g, bool on) { sp::slideSwitch (g, local (refreshSyncSwitch), on, "MS", "BPM"); });
    writeTwoFrames (w, "Filmstrips/Button_On_filmstrip.png", onSwitch, d.strip,
                    [&] (juce::Graphics& g, bool on) { sp::pushButton (g, local (onSwitch), on, "ON", 15.0f, powerIcon); });

    // view switch and its shadow (frame 0 LIVE, frame 1 SCRUBE)
    writeTwoFrames (w, "Filmstrips/Scrub/Toggle_Mode_filmstrip.png", viewToggle, d.strip,
                    [&] (juce::Graphics& g, bool scrub) { sp::segmentSwitch (g, local (viewToggle), scrub, "LIVE", "SCRUBE"); });
    // Writes the two shadow frames of a segment switch. rightLit says that the right half glows in
    // the on frame and the left half in the off frame; false swaps them. litOnlyWhenOn drops the
    // glow from the off frame.
    auto switchShadow = [&] (const juce::String& path, juce::Rectangle<float> sw, juce::Rectangle<float> shadowArea,
                             bool rightLit, bool litOnlyWhenOn)
    {
        writeTwoFrames (
            w, path, shadowArea, d.switchShadow,
            [=] (juce::Graphics& g, bool on)
            {
                // The shadow area has room for blur around the switch, so the switch is moved to
                // its place inside that area instead of to the origin.
                const auto s = sw.translated (-shadowArea.getX(), -shadowArea.getY());
                // With rightLit set, a switch 80 wide glows over its left 40 units in frame 0 and
                // over its right 40 in frame 1.
                auto lit = (rightLit ? on : ! on) ? s.withTrimmedLeft (s.getWidth() * 0.5f) : s.withWidth (s.getWidth() * 0.5f);
                if (litOnlyWhenOn && ! on)
                    lit = {};
                // reduced() does not go below zero size, so a cleared rectangle stays empty and no
                // glow is drawn.
                paintSwitchShadow (g, s, lit.reduced (2.0f), d.switchShadow);
            },
            "switch shadows");
    };
    switchShadow ("Filmstrips/Scrub/Shadows/Toggle_Mode_filmstrip.png", viewToggle, viewToggleShadow, true, false);

    // sample panel
    for (int k = 0; k < 8; ++k)
        writeTwoFrames (w, "Filmstrips/Scrub/Btn_" + juce::String (k + 1) + "_filmstrip.png",
                        { slotX[(size_t) k], slotY, slotW, slotH }, d.strip,
                        [&] (juce::Graphics& g, bool lit) {
                            // Labels and file names count from 1 while slotX counts from 0, so
                            // index 0 is button 1 and index 7 is button 8.
                            sp::pushButton (g, { 0, 0, slotW, slotH }, lit, juce::String (k + 1), 15.0f);
                        });
    writeTwoFrames (w, "Filmstrips/Scrub/Btn_LoadSample_filmstrip.png", loadButton, d.strip,
                    [&] (juce::Graphics& g, bool lit) { sp::pushButton (g, local (loadButton), lit, "LOAD", 17.0f, loadIcon); });
    writeTwoFrames (w, "Filmstrips/Scrub/Btn_Play_filmstrip.png", playButton, d.strip,
                    [&] (juce::Graphics& g, bool lit) { sp::pushButton (g, local (playButton), lit, "PLAY", 19.0f, playIcon); });
    writeTwoFrames (w, "Filmstrips/Scrub/Btn_Mute_filmstrip.png", muteButton, d.strip,
                    [&] (juce::Graphics& g, bool lit) { sp::pushButton (g, local (muteButton), lit, "MUTE", 19.0f, muteIcon); });
    writeTwoFrames (w, "Filmstrips/Scrub/Toggle_BPM_filmstrip.png", syncSwitch, d.strip,
                    [&] (juce::Graphics& g, bool on) { sp::segmentSwitch (g, local (syncSwitch), on, "BPM", "SYNC"); });
    writeTwoFrames (w, "Filmstrips/Scrub/Toggle_Loop_filmstrip.png", loopSwitch, d.strip,
                    [&] (juce::Graphics& g, bool on) { sp::segmentSwitch (g, local (loopSwitch), on, "ONCE", "LOOP"); });
    switchShadow ("Filmstrips/Scrub/Shadows/Toggle_BPM_filmstrip.png", syncSwitch, syncShadow, true, false);
    switchShadow ("Filmstrips/Scrub/Shadows/Toggle_Loop_filmstrip.png", loopSwitch, loopShadow, true, false);
    // The bars knob is drawn with eight stops, the tempo knob below without any.
    writeQuarters (
        w, "Filmstrips/Scrub/", "Knob_Bars", barsKnob, d.filmstrip, false,
        [&] (juce::Graphics& g, int f) { sp::knob (g, local (barsKnob), proportionOfFrame (f), 8); }, "sample knobs");
    writeQuarters (
        w, "Filmstrips/Scrub/", "Knob_Tempo", tempoKnob, d.filmstrip, false,
        [&] (juce::Graphics& g, int f) { sp::knob (g, local (tempoKnob), proportionOfFrame (f)); }, "sample knobs");

    // Disk bytes and file counts are summed over both sets. Decoded sizes are kept apart, so the
    // family table printed by main describes one set and is not a sum of the two.
    root.diskBytes += w.diskBytes;
    root.files += w.files;
    if (d.folder.isEmpty())
    {
        root.decodedBytes = w.decodedBytes;
        root.decodedByFamily = w.decodedByFamily;
    }
    else
        root.reducedDecodedBytes = w.decodedBytes;
}

int main (int argc, char** argv)
{
    // Checked before anything is touched, so a wrong call deletes no folder.
    if (argc < 3)
    {
        std::cerr << "usage: gramolux-artwork <skin folder> <font folder>" << std::endl;
        return 2;
    }
    // Has to exist before the first font or image is used and stay alive until the last, which is
    // why it sits at the top level of main.
    juce::ScopedJuceInitialiser_GUI juceRuntime; // fonts and image formats
    const auto started = juce::Time::getMillisecondCounterHiRes();

    Writer w;
    // Relative arguments are resolved against the working directory; getChildFile takes an
    // absolute path as it is.
    w.root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The whole skin folder is emptied, so pictures that are no longer drawn do not linger. It
    // must hold nothing but generated files, and the font folder must not lie inside it, as fonts
    // are loaded after this step.
    w.root.deleteRecursively();
    w.root.createDirectory();
    // Fonts have to be in place before the first set is drawn, since both backgrounds carry
    // engraved text.
    sp::loadFonts (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    writeSkinSet (w, fullSet);
    // The reduced set goes into a subfolder of the same root, so the clearing above is done once,
    // before both sets.
    writeSkinSet (w, reducedSet);

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // Sizes are divided by 1048576, that is 1024 x 1024 bytes per MB.
    std::cout << "skin: " << w.files << " files, " << juce::String (w.diskBytes / 1048576.0, 2) << " MB on disk, "
              << juce::String (w.decodedBytes / 1048576.0, 1) << " MB decoded (reduced set "
              << juce::String (w.reducedDecodedBytes / 1048576.0, 1) << " MB), drawn in " << juce::String (seconds, 1) << " s\n";
    for (auto& [family, bytes] : w.decodedByFamily)
        std::cout << "  " << family << ": " << juce::String (bytes / 1048576.0, 1) << " MB decoded\n";

    return 0;
}
