// The window's texts: typed values readable on their fields, every value fits
// its label at every window size, every shown text types back to its value,
// the Mix fader in SCRUBE, and the sample name on one line.

#include "EditorTestSupport.h"

#include "editor/SampleInterfaceComponent.h"
#include "params/ParameterIDs.h"

#include <cmath>
#include <vector>

using namespace EditorTesting;
using namespace ParameterIDs;

namespace
{
// WCAG 2 relative luminance and contrast ratio of opaque colours
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// the skin's label plate, under a label that paints no field of its own
const juce::Colour skinPlate { 0xffe2dccf };

// Every plain value whose text a label shows: each legal value of a stepped
// parameter, a sweep of the range otherwise, ends included.
std::vector<float> valuesOf (const juce::RangedAudioParameter& param, int sweepPoints)
{
    const auto& range = param.getNormalisableRange();
    const int steps = range.interval > 0.0f ? (int) std::lround ((range.end - range.start) / range.interval) + 1 : 0;
    const int points = steps > 1 && steps <= sweepPoints ? steps - 1 : sweepPoints;
    std::vector<float> values;
    for (int i = 0; i <= points; ++i)
        values.push_back (range.snapToLegalValue (range.convertFrom0to1 ((float) i / (float) points)));
    return values;
}

// the text a value label shows, from its formatter or else its parameter
juce::String shownText (const SliderSpec& spec, const juce::RangedAudioParameter& param, float plain)
{
    return spec.formatter != nullptr ? spec.formatter (plain) : param.getText (param.convertTo0to1 (plain), 1024);
}

juce::String widestOf (const juce::StringArray& texts, const juce::Font& font)
{
    juce::String widest;
    for (auto& t : texts)
        if (font.getStringWidthFloat (t) > font.getStringWidthFloat (widest))
            widest = t;
    return widest;
}

// height of a capital H from its baseline, in pixels
float capHeight (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds().getHeight();
}

// ten times as many values as the window measures its labels with
constexpr int denseSweep = 4000;

struct WindowSize
{
    int width, height;
};
const WindowSize windowSizes[] = { { 800, 503 }, { 1000, 629 }, { 1152, 724 }, { 1595, 1003 }, { 3190, 2006 } };

class EditorTextTest : public EditorFixture
{
protected:
    SampleInterfaceComponent& panel() { return *editor->getSampleInterface(); }

    // every label and field the user can type into, with the parameter it shows
    std::vector<juce::Label*> editableLabels()
    {
        std::vector<juce::Label*> all;
        for (int k = 0; k < numEditorSliders; ++k)
            all.push_back (&editor->getLabel (k));
        all.push_back (&panel().barsValueLabel);
        all.push_back (&panel().tempoValueLabel);
        return all;
    }

    // the widest text each label and field can show, from a dense sweep of its parameter
    std::vector<std::pair<juce::Label*, juce::String>> widestTexts()
    {
        std::vector<std::pair<juce::Label*, juce::String>> widest;
        const auto& specs = getSliderSpecs();
        for (size_t k = 0; k < specs.size(); ++k)
        {
            auto& label = editor->getLabel ((int) k);
            auto* param = processor->getValueTreeState().getParameter (specs[k].paramID);
            juce::StringArray texts;
            for (float v : valuesOf (*param, denseSweep))
                texts.addIfNotAlreadyThere (shownText (specs[k], *param, v));
            widest.emplace_back (&label, widestOf (texts, label.getFont().withHeight (100.0f)));
        }
        for (auto [field, id, extra] : { std::tuple { &panel().barsValueLabel, sampleBarsID, "" },
                                         std::tuple { &panel().tempoValueLabel, sampleTempoID, "Host" } })
        {
            auto* param = processor->getValueTreeState().getParameter (id);
            juce::StringArray texts { extra };
            for (float v : valuesOf (*param, denseSweep))
                texts.addIfNotAlreadyThere (param->getText (param->convertTo0to1 (v), 1024));
            widest.emplace_back (field, widestOf (texts, field->getFont().withHeight (100.0f)));
        }
        return widest;
    }
};
} // namespace

TEST_F (EditorTextTest, TypedTextCaretAndSelectionReadClearlyOnTheirField)
{
    set (sampleSyncID, 0.0f); // the tempo field takes typing only while it is not synced
    panel().timerCallback();
    for (auto* label : editableLabels())
    {
        SCOPED_TRACE (label->getText());
        label->showEditor();
        auto* typing = label->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);

        // what lies under the typed text: the editor's background over the label's field or the skin's plate
        const auto labelField = label->findColour (juce::Label::backgroundColourId);
        const auto field = (labelField.isOpaque() ? labelField : skinPlate.overlaidWith (labelField))
                               .overlaidWith (typing->findColour (juce::TextEditor::backgroundColourId));
        EXPECT_GE (contrast (typing->findColour (juce::TextEditor::textColourId), field), 7.0);

        const auto selection = field.overlaidWith (typing->findColour (juce::TextEditor::highlightColourId));
        EXPECT_GE (contrast (typing->findColour (juce::TextEditor::highlightedTextColourId), selection), 7.0);
        EXPECT_GE (contrast (selection, field), 3.0);
        EXPECT_GE (contrast (field.overlaidWith (typing->findColour (juce::CaretComponent::caretColourId)), field), 3.0);
        label->hideEditor (true);
    }
}

TEST_F (EditorTextTest, TextBeingTypedFollowsTheWindowWhenItIsResized)
{
    set (sampleSyncID, 0.0f); // the tempo field takes typing only while it is not synced
    panel().timerCallback();
    for (auto* label : editableLabels())
    {
        SCOPED_TRACE (label->getText());
        editor->setSize (1152, 724);
        label->showEditor();
        auto* typing = label->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText ("12", false);
        for (const auto& size : { juce::Point<int> (3190, 2006), juce::Point<int> (800, 503) })
        {
            editor->setSize (size.x, size.y);
            ASSERT_EQ (label->getCurrentTextEditor(), typing);
            EXPECT_EQ (typing->getFont().getHeight(), label->getFont().getHeight()) << size.x;
            EXPECT_EQ (typing->getBorder(), label->getBorderSize()) << size.x;
            EXPECT_EQ (typing->getText(), "12") << size.x;
        }
        label->hideEditor (true);
    }
    editor->setSize (1152, 724);
}

TEST_F (EditorTextTest, TheWidestTextOfEveryLabelFitsAtEverySizeAndCapitalsStayNinePixelsTall)
{
    const auto widest = widestTexts();
    for (const auto& size : windowSizes)
    {
        SCOPED_TRACE (juce::String (size.width) + "x" + juce::String (size.height));
        editor->setSize (size.width, size.height);
        for (const auto& [label, text] : widest)
        {
            SCOPED_TRACE (text);
            const auto font = label->getFont();
            const auto textArea = label->getBorderSize().subtractedFrom (label->getLocalBounds());
            EXPECT_LE (font.getStringWidthFloat (text), (float) textArea.getWidth());
            EXPECT_LE (font.getHeight(), (float) textArea.getHeight());
            // the sample panel covers the window, so its fields' bounds are window positions too
            EXPECT_TRUE (editor->getLocalBounds().contains (label->getBounds()));
            if (size.width == 800)
                EXPECT_GE (capHeight (font), 9.0f);
        }

        // fields shown together never cover each other
        for (int a = 0; a < numEditorSliders; ++a)
            for (int b = a + 1; b < numEditorSliders; ++b)
                if (editor->getLabel (a).isVisible() && editor->getLabel (b).isVisible())
                    EXPECT_FALSE (editor->getLabel (a).getBounds().intersects (editor->getLabel (b).getBounds()))
                        << getSliderSpecs()[(size_t) a].paramID << " / " << getSliderSpecs()[(size_t) b].paramID;
    }
}

TEST_F (EditorTextTest, EveryTextALabelShowsTypesBackToThatValue)
{
    const auto& specs = getSliderSpecs();
    for (size_t k = 0; k < specs.size(); ++k)
    {
        auto* param = processor->getValueTreeState().getParameter (specs[k].paramID);
        const auto values = valuesOf (*param, 40);
        for (float v : values)
        {
            set (specs[k].paramID, v);
            const auto shown = editor->getLabel ((int) k).getText();
            SCOPED_TRACE (juce::String (specs[k].paramID) + ": " + shown);
            // typed after the value moved elsewhere, so the label must set it again
            set (specs[k].paramID, v == values.front() ? values.back() : values.front());
            editor->getLabel ((int) k).setText (shown, juce::sendNotificationSync);
            runPostedCalls();
            EXPECT_EQ (editor->getLabel ((int) k).getText(), shown);
        }
    }
}

TEST_F (EditorTextTest, NamedValuesInAnyCaseAndKiloSuffixesSetThatValue)
{
    const struct
    {
        const char* id;
        const char* typed;
        const char* shown;
    } cases[] = {
        { speedBPMID, "1/8", "1/8" },           { refreshBPMID, "1 bar", "1 BAR" },      { modeID, "Tape Stop", "Tape Stop" },
        { modeID, "tape start", "Tape Start" }, { loPassFreqID, "2.5k", "2.50 kHz" },    { loPassFreqID, "2.5 khz", "2.50 kHz" },
        { hiPassFreqID, "2.5kHz", "2.50 kHz" }, { hiPassFreqID, "2.5 KHZ", "2.50 kHz" }, { speedBPMID, "13", "1/4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        label (c.id).setText (c.typed, juce::sendNotificationSync);
        runPostedCalls();
        EXPECT_EQ (label (c.id).getText(), c.shown);
    }
    EXPECT_FLOAT_EQ (plainValueOf (*processor, hiPassFreqID), 2500.0f);
}

TEST_F (EditorTextTest, SampleFieldsTakeBackWhatTheyShow)
{
    set (sampleSyncID, 0.0f);
    for (const auto& [field, id, value] : { std::tuple { &panel().barsValueLabel, sampleBarsID, 5.0f },
                                            std::tuple { &panel().tempoValueLabel, sampleTempoID, 87.25f } })
    {
        set (id, value);
        panel().timerCallback();
        const auto shown = field->getText();
        set (id, 2.0f * value);
        panel().timerCallback();
        field->setText (shown, juce::sendNotificationSync);
        panel().timerCallback();
        EXPECT_EQ (field->getText(), shown);
    }
}

//==============================================================================
class EditorScrubeMixTest : public EditorTextTest
{
protected:
    void SetUp() override
    {
        withSkin = true;
        EditorTextTest::SetUp();
    }

    // the Mix fader's picture, with its shadow
    juce::Image mixFader()
    {
        const auto area = editor->getFilmstripRenderer().sliderAreas[1].getSmallestIntegerContainer();
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, false);
        return image.getClippedImage (area).createCopy();
    }

    static double brightness (const juce::Image& image)
    {
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
};

TEST_F (EditorScrubeMixTest, InScrubeMixIsInactiveAtAHundredPercentAndLiveShowsTheStoredValue)
{
    set (mixID, 100.0f);
    const auto liveFull = mixFader();

    set (mixID, 25.0f);
    set (viewModeID, 1.0f);
    EXPECT_EQ (label (mixID).getText(), "100.0 %");
    EXPECT_FALSE (slider (mixID).isEnabled());
    EXPECT_FALSE (label (mixID).isEnabled());
    EXPECT_FLOAT_EQ (plainValueOf (*processor, mixID), 25.0f);

    // drawn at the top whatever is stored, and dimmed
    const auto scrubFader = mixFader();
    set (mixID, 100.0f);
    EXPECT_TRUE (samePixels (scrubFader, mixFader()));
    EXPECT_LT (brightness (scrubFader), 0.9 * brightness (liveFull));

    set (mixID, 25.0f);
    set (viewModeID, 0.0f);
    EXPECT_EQ (label (mixID).getText(), "25.0 %");
    EXPECT_TRUE (slider (mixID).isEnabled());
    EXPECT_TRUE (label (mixID).isEnabled());
}

//==============================================================================
TEST (SampleNameTest, ALongNameStaysOnOneLineWithAnEllipsisAtEverySize)
{
    QDGramoluxAudioProcessor processor;
    SampleInterfaceComponent panel { processor, processor.getValueTreeState(), juce::File (GRAMOLUX_SKIN_DIR) };
    auto& name = panel.sampleNameLabel;
    name.setText ("Field recording of a very long vinyl crackle loop at ninety bpm take 12 final.wav",
                  juce::dontSendNotification);
    for (const auto& size :
         { WindowSize { 800, 503 }, WindowSize { 1152, 724 }, WindowSize { 1601, 1007 }, WindowSize { 3190, 2006 } })
    {
        SCOPED_TRACE (size.width);
        panel.setBounds (0, 0, size.width, size.height);
        juce::Image image (juce::Image::ARGB, name.getWidth(), name.getHeight(), true);
        juce::Graphics g (image);
        name.paintEntireComponent (g, false);

        // the rows and columns that carry ink
        int top = image.getHeight(), bottom = -1, right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                    right = juce::jmax (right, x);
                }
        ASSERT_GE (bottom, 0);
        EXPECT_LE (bottom - top + 1, (int) std::ceil (name.getFont().getHeight())); // one line
        EXPECT_LT (right, name.getWidth());
        // the whole name is far wider than the field: it is cut, so it ends in an ellipsis
        EXPECT_GT (name.getFont().getStringWidthFloat (name.getText()), (float) name.getWidth());
    }
}
