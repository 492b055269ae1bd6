/*
 * Paints menu items, labels, sliders and buttons with the skin's look-and-feel classes into small
 * in-memory images and reads the pixels back. The popup menu tests call the drawing methods
 * directly, mostly through paintItem(), and run once for each of two look types; near(),
 * sameImage() and hasDarkPixel() turn the images into yes or no answers. The later tests attach a
 * look to a real component and ask paintsAnything() about it. An attached look is declared before
 * its component and detached before the test ends, because a component refers to its look without
 * owning it.
 */
#include "../editor/EditorTestSupport.h"
#include "skin/BurgerMenuButtonLookAndFeel.h"
#include "skin/PresetDropdownLookAndFeel.h"
#include "skin/PresetNavButtonLookAndFeel.h"
#include "skin/PresetSaveButtonLookAndFeel.h"
#include "skin/TransparentHorizontalSliderLAF.h"
#include "skin/TransparentSliderLAF.h"
#include "skin/TransparentToggleLAF.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour paper { 0xffffffff };

// light blue at alpha 0x4c over white, worked out channel by channel
juce::Colour highlightOverWhite()
{
    // Here a is 76/255, about 0.298. Red 173 gives 51.6 + 179 = 230.6, rounded to 231; green 216
    // gives 243 and blue 230 gives 248.
    const float a = (float) 0x4c / 255.0f;
    auto mix = [a] (int channel) { return (juce::uint8) juce::roundToInt (channel * a + 255.0f * (1.0f - a)); };
    return juce::Colour (mix (0xad), mix (0xd8), mix (0xe6));
}

// Alpha is ignored. The 8-bit channels become int before the subtraction, so a negative difference
// reaches abs() intact. The tolerance leaves room for rounding when the highlight is blended.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// A shortcut text and a red text colour go into every call so that a look that used them would be
// noticed: red has full brightness, so hasDarkPixel() does not take it for the expected black
// text.
juce::Image paintItem (juce::LookAndFeel& laf, juce::Rectangle<int> area, bool separator, bool active, bool highlighted,
                       const juce::String& text, bool ticked = false, bool subMenu = false)
{
    juce::Image image (juce::Image::RGB, 200, 60, true);
    juce::Graphics g (image);
    g.fillAll (paper);
    const juce::Colour red (0xffff0000);
    laf.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, subMenu, text, "Ctrl+L", nullptr, &red);
    return image;
}

// The loops follow the size of a, so both images must have equal dimensions, as two paintItem()
// results do.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Brightness follows the strongest channel, so black ink counts, while mid grey 0x80 (about 0.5),
// pure red (1.0) and the light blue highlight do not.
bool hasDarkPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                return true;
    return false;
}
} // namespace

// The framework builds a new fixture for each test, so a windowRatio changed in one test does not
// reach another.
template <typename LookAndFeelType> class PopupMenuLookTest : public ::testing::Test
{
protected:
    LookAndFeelType laf;
};

using MenuLooks = ::testing::Types<BurgerMenuButtonLookAndFeel, PresetDropdownLookAndFeel>;
TYPED_TEST_SUITE (PopupMenuLookTest, MenuLooks);

TYPED_TEST (PopupMenuLookTest, SeparatorIsAOnePixelGreyLineInsetByTwo)
{
    // The item covers rows 40 to 49, so the line belongs in row 45. With 2 pixels free at either
    // end of the 200 wide area, it runs from x 2 to x 197.
    const auto image = paintItem (this->laf, { 0, 40, 200, 10 }, true, true, false, {});
    const juce::Colour grey (0xff808080);
    EXPECT_EQ (image.getPixelAt (2, 45), grey);
    EXPECT_EQ (image.getPixelAt (197, 45), grey);
    EXPECT_EQ (image.getPixelAt (1, 45), paper);
    EXPECT_EQ (image.getPixelAt (198, 45), paper);
    EXPECT_EQ (image.getPixelAt (100, 44), paper);
    EXPECT_EQ (image.getPixelAt (100, 46), paper);
}

TYPED_TEST (PopupMenuLookTest, HighlightIsTranslucentLightBlueBehindBlackText)
{
    const juce::Rectangle<int> item (0, 0, 200, 24);
    const auto lit = paintItem (this->laf, item, false, true, true, "Load Preset...");
    const auto plain = paintItem (this->laf, item, false, true, false, "Load Preset...");

    EXPECT_TRUE (near (lit.getPixelAt (195, 2), highlightOverWhite()));
    EXPECT_EQ (plain.getPixelAt (195, 2), paper);
    EXPECT_TRUE (hasDarkPixel (plain, { 5, 0, 120, 24 }));   // black text from x 5
    EXPECT_FALSE (hasDarkPixel (plain, { 0, 0, 5, 24 }));    // nothing left of the inset
    EXPECT_FALSE (hasDarkPixel (plain, { 150, 0, 50, 24 })); // no tick, arrow or shortcut text
}

TYPED_TEST (PopupMenuLookTest, DisabledItemsAreGreyAndNeverLit)
{
    // a listed preset without a file: same place and text, but grey and not highlighted
    const juce::Rectangle<int> item (0, 10, 200, 24);
    // Highlighted is true although active is false, so the look itself has to suppress the
    // highlight. The area starts at y 10, which also checks that drawing follows the area and not
    // the top of the image.
    const auto disabled = paintItem (this->laf, item, false, false, true, "077 - 1/2D Loop");
    const auto enabled = paintItem (this->laf, item, false, true, false, "077 - 1/2D Loop");

    EXPECT_EQ (disabled.getPixelAt (195, 12), paper);
    EXPECT_FALSE (hasDarkPixel (disabled, { 0, 10, 200, 24 }));
    EXPECT_TRUE (hasDarkPixel (enabled, { 5, 10, 120, 24 }));
    // the grey text sits where the black text does
    auto inkColumns = [] (const juce::Image& image)
    {
        // Finds the leftmost column with ink in the item's rows, 10 to 33, or -1 if there is none.
        // The limit is 0.9 and not the 0.3 of hasDarkPixel(), because grey text must count too.
        int first = -1;
        for (int x = 0; x < image.getWidth() && first < 0; ++x)
            for (int y = 10; y < 34; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.9f)
                {
                    first = x;
                    break;
                }
        return first;
    };
    EXPECT_EQ (inkColumns (disabled), inkColumns (enabled));
    EXPECT_FALSE (sameImage (disabled, enabled));
}

TYPED_TEST (PopupMenuLookTest, TextScalesWithTheWindow)
{
    // at the design width the text is 16 units high, at the default window 0.72226 of that
    auto inkHeight = [this] (float ratio)
    {
        this->laf.windowRatio = ratio;
        const auto image = paintItem (this->laf, { 0, 0, 200, 60 }, false, true, false, "HHHH");
        // The stems of an H run from top to bottom, so the first and last dark rows give the
        // height of the capitals. With no ink at either ratio both results are -1 - 60 + 1 = -60,
        // and their quotient of 1 fails the check below.
        int top = 60, bottom = -1;
        for (int y = 0; y < 60; ++y)
            if (hasDarkPixel (image, { 0, y, 200, 1 }))
            {
                top = juce::jmin (top, y);
                bottom = y;
            }
        return bottom - top + 1;
    };
    const auto full = inkHeight (1.0f), small = inkHeight (0.72226f);
    // Heights are whole rows, so the quotient can miss the ratio a little. If the capitals were 11
    // rows high at full size, 8 rows would give 0.727 and 7 rows 0.636, both accepted; unscaled
    // text gives 1 and fails.
    EXPECT_NEAR ((float) small / (float) full, 0.72226f, 0.12f);
}

TYPED_TEST (PopupMenuLookTest, BackgroundIsWhiteWithABlackOutline)
{
    // The inner scope ends the graphics context before the pixels are read. The red fill would
    // show wherever the look left a pixel unpainted.
    juce::Image image (juce::Image::RGB, 100, 50, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::red);
        this->laf.drawPopupMenuBackground (g, 100, 50);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (99, 49), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (50, 25), paper);
    EXPECT_EQ (image.getPixelAt (1, 1), paper);
}

// The burger menu holds settings that are on or off and a submenu: a tick and
// an arrow at the right end say so. The preset list ticks the current preset and has no submenus.
TEST (PopupMenuMarks, TheBurgerMenuTicksSettingsAndPointsAtSubmenusThePresetListTicksTheCurrentPreset)
{
    const juce::Rectangle<int> item (0, 0, 200, 24);
    const juce::Rectangle<int> markEnd (170, 0, 30, 24);
    const struct
    {
        // The burger menu is marked for a tick or a submenu, the preset list for a tick alone.
        // With ticked false and subMenu true, the first must show a mark and the second none.
        bool ticked, subMenu, burgerMarked;
    } cases[] = { { false, false, false }, { true, false, true }, { false, true, true }, { true, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("ticked ") + (c.ticked ? "yes" : "no") + ", submenu " + (c.subMenu ? "yes" : "no"));
        BurgerMenuButtonLookAndFeel burger;
        PresetDropdownLookAndFeel presets;
        EXPECT_EQ (hasDarkPixel (paintItem (burger, item, false, true, false, "Low Latency", c.ticked, c.subMenu), markEnd),
                   c.burgerMarked);
        EXPECT_EQ (hasDarkPixel (paintItem (presets, item, false, true, false, "005 - Club", c.ticked, c.subMenu), markEnd),
                   c.ticked);
    }
    // a tick and an arrow are different marks
    BurgerMenuButtonLookAndFeel burger;
    EXPECT_FALSE (sameImage (paintItem (burger, item, false, true, false, "x", true, false),
                             paintItem (burger, item, false, true, false, "x", false, true)));
}

TEST (PresetDropdownLookAndFeel, PresetLabelIsInsetBlackAndScaled)
{
    PresetDropdownLookAndFeel laf;
    laf.windowRatio = 0.72226f;
    juce::ComboBox box;
    box.setBounds (0, 0, 261, 32);
    juce::Label label;
    laf.positionComboBoxText (box, label);

    // The inset of 5 applies to both sides: 261 - 2 * 5 = 251.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (5, 0, 251, 32));
    EXPECT_NEAR (label.getFont().getHeight(), 16.0f * 0.72226f, 0.01f);
    EXPECT_FALSE (label.getFont().isBold());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::black);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

//==============================================================================
namespace
{
// Without the second check, a component that has nothing to draw would pass as hidden. On return,
// hidden is false and the look is detached, so a caller that goes on with the control must set
// both again.
template <typename Look> void expectHiddenPaintsNothing (juce::Component& c, Look& look)
{
    c.setLookAndFeel (&look);
    look.hidden = true;
    EXPECT_FALSE (paintsAnything (c));
    look.hidden = false; // the framework's drawing comes back, so the test can see paint
    EXPECT_TRUE (paintsAnything (c));
    c.setLookAndFeel (nullptr);
}
} // namespace

TEST (TransparentLooks, HiddenControlsPaintNothingButStillTakeTheMouse)
{
    TransparentSliderLAF rotaryLook;
    juce::Slider rotary (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    rotary.setBounds (0, 0, 60, 60);
    expectHiddenPaintsNothing (rotary, rotaryLook);

    TransparentHorizontalSliderLAF horizontalLook;
    juce::Slider fader (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    fader.setBounds (0, 0, 200, 40);
    expectHiddenPaintsNothing (fader, horizontalLook);

    TransparentToggleLAF toggleLook;
    juce::ToggleButton toggle ("sync");
    toggle.setBounds (0, 0, 80, 30);
    toggle.setToggleState (true, juce::dontSendNotification);
    expectHiddenPaintsNothing (toggle, toggleLook);

    // invisible is not inert: a vertical drag still turns the knob
    rotaryLook.hidden = true;
    rotary.setLookAndFeel (&rotaryLook);
    rotary.setRange (0.0, 1.0);
    rotary.setValue (0.5);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The press point stays at (30, 30) while y gives the current position. The last argument
    // tells whether the mouse has moved since the press: false for y 30, true for y 0, which is a
    // drag of 30 pixels upwards and so raises the value.
    auto event = [&] (float y, juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, { 30.0f, y }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &rotary, &rotary, now,
                                 { 30.0f, 30.0f }, now, 1, y != 30.0f);
    };
    rotary.mouseDown (event (30.0f, juce::ModifierKeys::leftButtonModifier));
    rotary.mouseDrag (event (0.0f, juce::ModifierKeys::leftButtonModifier));
    EXPECT_GT (rotary.getValue(), 0.5);
    rotary.setLookAndFeel (nullptr);
}

TEST (TaskbarButtonLooks, ButtonsAreInvisibleClickAreasThatLiftUnderTheMouse)
{
    BurgerMenuButtonLookAndFeel burger;
    PresetNavButtonLookAndFeel nav;
    PresetSaveButtonLookAndFeel save;
    PresetDropdownLookAndFeel dropdown;
    // The list type is spelled out because the three pointers have different types and none could
    // be deduced from them.
    for (juce::LookAndFeel* look : std::initializer_list<juce::LookAndFeel*> { &burger, &nav, &save })
    {
        juce::TextButton button ("Save");
        button.setBounds (0, 0, 40, 30);
        button.setLookAndFeel (look);
        EXPECT_FALSE (paintsAnything (button));
        // under the mouse and pressed, the skin's faint veil shows where it is
        for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
        {
            // Setting the state directly replaces a real mouse. The return to normal after the
            // loop checks that the veil goes away again.
            button.setState (state);
            EXPECT_TRUE (paintsAnything (button)) << state;
        }
        button.setState (juce::Button::buttonNormal);
        EXPECT_FALSE (paintsAnything (button));
        button.setLookAndFeel (nullptr);
    }
    juce::ComboBox box;
    box.setBounds (0, 0, 200, 30);
    box.setLookAndFeel (&dropdown);
    EXPECT_FALSE (paintsAnything (box)); // no items, no text: the box itself is artwork
    box.setLookAndFeel (nullptr);
    EXPECT_FLOAT_EQ (burger.windowRatio, 1.0f);
}
