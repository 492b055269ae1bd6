#pragma once

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>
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

// Records the areas a component asks to have repainted. A component hands every
// repaint request to its cached image, so a spy installed as that image sees them
// all without a window. The component owns the spy; it makes the component visible
// (the framework drops repaints of hidden components).
struct RepaintSpy : juce::CachedComponentImage
{
    static RepaintSpy& watch (juce::Component& c)
    {
        c.setVisible (true);
        auto* spy = new RepaintSpy (c);
        c.setCachedComponentImage (spy);
        spy->areas.clear();
        return *spy;
    }

    // everything asked for since the last clear, as one rectangle (empty when nothing)
    juce::Rectangle<int> asked() const
    {
        juce::Rectangle<int> all;
        for (auto& r : areas)
            all = all.isEmpty() ? r : all.getUnion (r);
        return all;
    }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintSpy (juce::Component& c) : owner (c) {}
    juce::Component& owner;
};

namespace juce
{
// JUCE's own message pump step (Linux); lets a test run posted calls without a modal loop
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// true when a component paints at least one pixel that is not fully transparent
inline bool paintsAnything (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}

// Runs the calls posted to the message thread so far (button clicks, async updates).
inline void runPostedCalls()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

namespace EditorTesting
{
using ::runPostedCalls;

// The processor's preloaded images from the skin the build drew, decoded once
// for the whole run (the test binary has no skin folder beside it).
inline void giveProcessorTheSkin (QDGramoluxAudioProcessor& processor)
{
    struct Skin
    {
        juce::Image base;
        FilmstripRenderer renderer;
    };
    static const Skin skinned = []
    {
        const juce::File skin { GRAMOLUX_SKIN_DIR };
        Skin images;
        images.base = juce::ImageFileFormat::loadFrom (skin.getChildFile ("Gramolux_Base_Image.png"));
        const auto filmstrips = skin.getChildFile ("Filmstrips");
        auto& r = images.renderer;
        r.load (filmstrips);
        for (size_t i = 0; i < FilmstripRenderer::sliderNames.size(); ++i)
            for (int q = 0; q < FilmstripRenderer::numQuarters; ++q)
                r.sliderShadowQuarters[i][(size_t) q] =
                    juce::ImageFileFormat::loadFrom (filmstrips.getChildFile ("Shadows").getChildFile (
                        FilmstripRenderer::quarterFileName (FilmstripRenderer::sliderNames[i], q)));
        r.staticShadowLive = juce::ImageFileFormat::loadFrom (skin.getChildFile ("Shadow Static/static_shadow_layer.png"));
        r.staticShadowScrub =
            juce::ImageFileFormat::loadFrom (filmstrips.getChildFile ("Scrub/Shadows/Shadow_Static_filmstrip.png"));
        return images;
    }();
    processor.baseImage = skinned.base;
    processor.filmstripRenderer.copyImagesFrom (skinned.renderer);
}

inline void setPlainValue (QDGramoluxAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float plainValueOf (QDGramoluxAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// A processor with its editor, built the way a host opens the window.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<QDGramoluxAudioProcessor>();
        if (withSkin)
            giveProcessorTheSkin (*processor);
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        runPostedCalls();
        processor.reset();
        documents.deleteRecursively();
    }

    // as the host's createEditor does, with the user preset folder in a temporary place
    void openEditor()
    {
        editor.reset();
        editor = std::make_unique<QDGramoluxAudioProcessorEditor> (*processor, processor->getValueTreeState(), documents);
    }

    void set (const char* id, float plain)
    {
        setPlainValue (*processor, id, plain);
        runPostedCalls();
    }

    int sliderIndex (const char* id) const
    {
        const auto& specs = getSliderSpecs();
        for (size_t k = 0; k < specs.size(); ++k)
            if (juce::String (specs[k].paramID) == id)
                return (int) k;
        ADD_FAILURE() << "no slider for " << id;
        return 0;
    }

    juce::Slider& slider (const char* id) { return editor->getSlider (sliderIndex (id)); }
    juce::Label& label (const char* id) { return editor->getLabel (sliderIndex (id)); }

    bool withSkin = false;
    const juce::File documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-editor-documents", "");
    std::unique_ptr<QDGramoluxAudioProcessor> processor;
    std::unique_ptr<QDGramoluxAudioProcessorEditor> editor;
};
} // namespace EditorTesting
