#pragma once

// The drawing vocabulary of the Gramolux skin: one palette around the amber
// accent of the curve editor, soft shadows, engraved DM Sans titles, panels,
// label plates, knobs, faders and switches.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace Palette
{
inline const juce::Colour accent { 0xffe8951c };      // curve, file name, lit values
inline const juce::Colour accentLight { 0xffffc36b }; // curve handles, hot spots of a glow
inline const juce::Colour accentDeep { 0xff7a3e00 };  // rims of lit parts
inline const juce::Colour chassisTop { 0xff2b2c31 };
inline const juce::Colour chassisBottom { 0xff1a1b1f };
inline const juce::Colour panelTop { 0xff34363d };
inline const juce::Colour panelBottom { 0xff25272d };
inline const juce::Colour recess { 0xff15161a };
inline const juce::Colour edgeDark { 0xff0b0c0e };
inline const juce::Colour engraving { 0xffbdb6aa }; // titles
inline const juce::Colour engravingDim { 0xff7d786f };
inline const juce::Colour plateTop { 0xffeee8dc }; // label plates that black text reads on
inline const juce::Colour plateBottom { 0xffd9d2c4 };
inline const juce::Colour capTop { 0xff50535b };
inline const juce::Colour capBottom { 0xff26282d };
inline const juce::Colour pointer { 0xfff4eee3 };
inline const juce::Colour unlit { 0xff3a3c42 };
inline const juce::Colour vinyl { 0xff111214 };
} // namespace Palette

namespace SkinPainter
{
// Fonts are loaded once from the DM Sans files; without them JUCE's default sans is used.
void loadFonts (const juce::File& fontFolder);
juce::Font regular (float height);
juce::Font bold (float height, float tracking = 0.0f);

// Softens a single-channel image in place (three box passes, close to a gaussian).
void blur (juce::Image& singleChannel, float radiusPixels);

// Renders shapes (drawn by `paint` in the image's pixel space) into an alpha
// mask and blurs it.
juce::Image softMask (int width, int height, float radiusPixels, const std::function<void (juce::Graphics&)>& paint);

// Draws a blurred shadow of `shape` (design units, g already scaled) offset by `offset`.
void dropShadow (juce::Graphics& g, const juce::Path& shape, float pixelsPerUnit, float radius, juce::Point<float> offset,
                 juce::Colour colour);

void engravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                   juce::Justification justification, juce::Colour colour = Palette::engraving);

void panel (juce::Graphics& g, juce::Rectangle<float> area, float corner);
void recessed (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill = Palette::recess);
void labelPlate (juce::Graphics& g, juce::Rectangle<float> area);
void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

// A knob of a 270-degree sweep: value arc, cap and pointer, at proportion p.
// detents > 1 marks that many stops; a bipolar knob lights its arc from the top.
void knob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, int detents = 0, bool bipolar = false);

// A horizontal fader in a 244 x 80-unit frame: slot, scale, lit travel and cap.
float faderCapCentre (juce::Rectangle<float> area, float proportion);
void fader (juce::Graphics& g, juce::Rectangle<float> area, float proportion);
juce::Rectangle<float> faderCap (juce::Rectangle<float> area, float proportion);

// Slide switch with a lit track when on.
void slideSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool on, const juce::String& offText,
                  const juce::String& onText);

// Rectangular push button with a caption and an LED-like glow when lit.
void pushButton (juce::Graphics& g, juce::Rectangle<float> area, bool lit, const juce::String& caption, float captionHeight,
                 const std::function<void (juce::Graphics&, juce::Rectangle<float>, juce::Colour)>& icon = {});

// Two-segment selector (view switch, BPM/SYNC) with the chosen side lit.
void segmentSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool rightChosen, const juce::String& left,
                    const juce::String& right);

// Soft accent glow (for shadows under lit switches).
void glow (juce::Graphics& g, juce::Rectangle<float> area, float pixelsPerUnit, float radius, juce::Colour colour);
} // namespace SkinPainter
