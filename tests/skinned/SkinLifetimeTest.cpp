// When the skin's pixels exist: this binary has the built skin beside it, as a
// plug-in has, so a processor finds it the way it does in a host.

#include "editor/EditorTestSupport.h"
#include "skin/FilmstripRenderer.h"

namespace
{
juce::Image paintEditor (juce::Component& editor)
{
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}

class SkinLifetime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (getResourcesFolder().getChildFile ("Gramolux_Base_Image.png").existsAsFile())
            << "no skin beside the test binary";
        ASSERT_EQ (SkinImages::numShared(), 0);
    }

    void TearDown() override
    {
        runPostedCalls();
        documents.deleteRecursively();
    }

    std::unique_ptr<QDGramoluxAudioProcessorEditor> openEditor (QDGramoluxAudioProcessor& processor)
    {
        return std::make_unique<QDGramoluxAudioProcessorEditor> (processor, processor.getValueTreeState(), documents);
    }

    const juce::File documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-skin-documents", "");
};

TEST_F (SkinLifetime, AnInstanceWithoutAWindowDecodesNoImage)
{
    auto first = std::make_unique<QDGramoluxAudioProcessor>();
    QDGramoluxAudioProcessor second;
    for (auto* p : { first.get(), &second })
    {
        p->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
    }
    EXPECT_EQ (SkinImages::numShared(), 0);
    EXPECT_EQ (SkinImages::sharedBytes(), 0);
    EXPECT_TRUE (first->baseImage.isNull());
    first.reset();
    EXPECT_EQ (SkinImages::numShared(), 0);
}

TEST_F (SkinLifetime, WindowsShareTheSkinAndTheLastOneToCloseReleasesIt)
{
    QDGramoluxAudioProcessor a, b;
    auto editorA = openEditor (a);
    EXPECT_GT (SkinImages::numShared(), 80);
    const auto images = SkinImages::numShared();
    const auto bytes = SkinImages::sharedBytes();

    // another instance's window decodes nothing more and draws the same pixels
    auto editorB = openEditor (b);
    EXPECT_EQ (SkinImages::numShared(), images);
    EXPECT_EQ (SkinImages::sharedBytes(), bytes);
    EXPECT_EQ (editorA->getFilmstripRenderer().speedQuarters[0].getPixelData(),
               editorB->getFilmstripRenderer().speedQuarters[0].getPixelData());

    editorA.reset();
    a.releaseIdleSkin();                         // as the release delay would
    EXPECT_EQ (SkinImages::numShared(), images); // still shown by the other window
    EXPECT_TRUE (a.baseImage.isNull());

    // the last window to close leaves the skin for the release delay only
    editorB.reset();
    EXPECT_EQ (SkinImages::numShared(), images);
    b.releaseIdleSkin();
    EXPECT_EQ (SkinImages::numShared(), 0);
    EXPECT_EQ (SkinImages::sharedBytes(), 0);
    EXPECT_TRUE (b.baseImage.isNull());

    // and the next window finds it again
    auto again = openEditor (a);
    EXPECT_EQ (SkinImages::numShared(), images);
    again.reset();
    a.releaseIdleSkin();
    EXPECT_EQ (SkinImages::numShared(), 0);
}

TEST_F (SkinLifetime, AWindowHoldsTheSetDrawnForItsSize)
{
    // frame widths of the speed turntable in the reduced and the full set
    const int reducedFrame = juce::roundToInt (326.0f * reducedSkinDetail), fullFrame = 326;

    QDGramoluxAudioProcessor processor;
    auto editor = openEditor (processor);
    const auto& r = editor->getFilmstripRenderer();
    paintEditor (*editor);
    EXPECT_EQ (r.speedQuarters[0].getWidth(), FilmstripRenderer::framesPerQuarter * reducedFrame);
    const auto reducedBytes = SkinImages::sharedBytes();

    // grown past the reduced set: the full set replaces it
    editor->setSize (1595, 1003);
    paintEditor (*editor);
    EXPECT_EQ (r.speedQuarters[0].getWidth(), FilmstripRenderer::framesPerQuarter * fullFrame);
    const auto fullBytes = SkinImages::sharedBytes();
    EXPECT_GT (fullBytes, reducedBytes * 3 / 2);

    // and back: the full set goes
    editor->setSize (QDGramoluxAudioProcessorEditor::initialWidth, QDGramoluxAudioProcessorEditor::initialHeight);
    paintEditor (*editor);
    EXPECT_EQ (r.speedQuarters[0].getWidth(), FilmstripRenderer::framesPerQuarter * reducedFrame);
    EXPECT_EQ (SkinImages::sharedBytes(), reducedBytes);

    editor.reset();
    processor.releaseIdleSkin();
    EXPECT_EQ (SkinImages::numShared(), 0);
}

TEST_F (SkinLifetime, AWindowReopenedWithinTheReleaseDelayDecodesNothingAndTheDelayReleasesIt)
{
    QDGramoluxAudioProcessor processor;
    openEditor (processor).reset();
    const auto images = SkinImages::numShared();
    ASSERT_GT (images, 0);

    // a host rebuilding its editor finds the same pixels
    const auto before = processor.filmstripRenderer.speedQuarters[0].getPixelData();
    auto editor = openEditor (processor);
    EXPECT_EQ (editor->getFilmstripRenderer().speedQuarters[0].getPixelData(), before);
    EXPECT_EQ (SkinImages::numShared(), images);
    editor.reset();

    // the timer lets it go once the delay is over
    const auto deadline = juce::Time::getMillisecondCounter() + QDGramoluxAudioProcessor::skinReleaseDelayMs + 2000;
    while (SkinImages::numShared() > 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        runPostedCalls();
        juce::Thread::sleep (20);
    }
    EXPECT_EQ (SkinImages::numShared(), 0);
}
} // namespace
