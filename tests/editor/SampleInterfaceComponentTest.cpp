/*
 * Runs a real processor and its sample panel together, mostly without an editor window, and checks
 * both sides after each step. Input goes in as parameter changes, files, typed text or mouse
 * events; results are read back from the processor's slots, the labels, the curve editor and the
 * pixels the panel paints. Polled changes reach the labels and the curve editor only when a test
 * calls timerCallback, and button clicks only after runPostedCalls. The slot parameter counts from
 * 1 while the processor's slots and the slot buttons count from 0, so parameter value 3 means
 * index 2.
 */
#include "editor/SampleInterfaceComponent.h"
#include "PluginProcessor.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTesting;

#include <thread>

using namespace ParameterIDs;

namespace
{
const juce::File testData { GRAMOLUX_TEST_DATA_DIR };

juce::File writeWav (const juce::File& file, double rate, int channels, int frames)
{
    // JUCE's file output stream appends to an existing file, so old content has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream and completes the WAV header when it is destroyed,
    // so the file is ready to read only after this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, 16, {}, 0));
    constexpr int chunk = 48000;
    juce::AudioBuffer<float> audio (channels, chunk);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.25f * (float) (c + 1), chunk);
    // The same chunk is written again and again and the last write is cut to what is left: 1000
    // frames take one write of 1000, and 90 * 48000 frames take 90 full ones. With 0 frames the
    // loop never runs, which leaves a valid header without audio.
    for (int done = 0; done < frames; done += chunk)
        writer->writeFromAudioSampleBuffer (audio, 0, juce::jmin (chunk, frames - done));
    return file;
}

// the alert for a file that could not be loaded: it names the file and says why
juce::String loadFailed (const juce::File& file, const juce::String& reason)
{
    return "Cannot load " + file.getFullPathName() + ": " + reason;
}

// a sample whose frame i holds i / (frames - 1): the played value tells the curve's y
std::shared_ptr<juce::AudioBuffer<float>> rampSample (int frames)
{
    // Needs at least two frames, because the divisor is frames - 1. With 1000 frames, frame 0
    // holds 0, frame 250 about 0.25 and the last frame exactly 1.
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer->setSample (0, i, (float) i / (float) (frames - 1));
    return buffer;
}

// Googletest builds a new fixture for each test, so no slot, parameter, alert or file carries over
// from one test to the next.
struct SampleInterfaceTest : public ::testing::Test
{
    SampleInterfaceTest()
    {
        folder.createDirectory();
        // This is the design size, so the scale is 1 until a test sets other bounds.
        panel.setBounds (0, 0, 1595, 1003);
        // Failure messages are collected in order instead of being shown, so a test can compare
        // the whole list and notice a missing or a second alert.
        panel.showLoadFailure = [this] (const juce::String& message) { alerts.add (message); };
    }
    ~SampleInterfaceTest() override { folder.deleteRecursively(); }

    // Takes the value in the parameter's own units. setValueNotifyingHost expects 0 to 1, hence
    // the conversion, which also applies the parameter's range.
    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
    // Reads the plain value, not the 0 to 1 one, so it compares directly with what was given to
    // set.
    float value (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    // the panel's pixels in one area, drawn over black as the editor's background would be
    juce::Image render (juce::Rectangle<int> area)
    {
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Moves the panel's origin so that the area's top left corner lands on pixel (0, 0). For
        // an area at (1292, 380) the panel is drawn from (-1292, -380), and what falls outside the
        // image is clipped.
        g.setOrigin (-area.getPosition());
        // Calling paint directly draws only the panel itself. Child components such as knobs and
        // labels are left out, so the pixels show the drawn controls alone.
        panel.paint (g);
        return image;
    }

    // Whether the panel draws a two-frame strip's right (lit) half in an area:
    // compared with both halves drawn into the same area.
    bool isLit (const juce::Image& strip, juce::Rectangle<int> area)
    {
        auto drawn = render (area);
        // Draws one half of the strip, 0 for the left and 1 for the right, stretched to the area
        // over the same black ground as render uses, so that the two images can be compared pixel
        // by pixel.
        auto half = [&] (int frame)
        {
            juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            const int w = strip.getWidth() / 2;
            g.drawImage (strip, 0, 0, area.getWidth(), area.getHeight(), frame * w, 0, w, strip.getHeight());
            return image;
        };
        // Sums the brightness differences over every second pixel of every second row. A quarter
        // of the pixels is enough to tell which half is nearer, and small differences in scaling
        // do not decide the result.
        auto distance = [&] (const juce::Image& other)
        {
            double sum = 0.0;
            for (int y = 0; y < drawn.getHeight(); y += 2)
                for (int x = 0; x < drawn.getWidth(); x += 2)
                    sum += std::abs (drawn.getPixelAt (x, y).getBrightness() - other.getPixelAt (x, y).getBrightness());
            return sum;
        };
        const double toOn = distance (half (1)), toOff = distance (half (0));
        // Equal distances would come out as "not lit" below and let an EXPECT_FALSE pass without
        // proof, so a tie is reported as a failure of its own.
        EXPECT_NE (toOn, toOff) << "the strip's halves look alike";
        return toOn < toOff;
    }

    // The average includes the black background around the picture, so only values taken from the
    // same area can be compared with each other.
    double meanBrightness (juce::Rectangle<int> area)
    {
        const auto image = render (area);
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum / (image.getWidth() * image.getHeight());
    }

    // createTempFile only picks an unused name. The constructor makes it a directory and the
    // destructor deletes it with everything in it.
    const juce::File folder = juce::File::createTempFile ("panel");
    // Declared before the panel, which refers to it: members are destroyed in reverse order, so
    // the panel goes first.
    QDGramoluxAudioProcessor processor;
    SampleInterfaceComponent panel { processor, processor.getValueTreeState(), juce::File (GRAMOLUX_SKIN_DIR) };
    juce::StringArray alerts;
};
} // namespace

TEST_F (SampleInterfaceTest, LayoutScalesTheDesignRectanglesRoundingHalvesToEven)
{
    // at the design size every control sits at its design rectangle, halves rounded to even
    EXPECT_EQ (panel.slotButtons[0].getBounds(), juce::Rectangle<int> (356, 286, 104, 35));
    EXPECT_EQ (panel.slotButtons[1].getBounds(), juce::Rectangle<int> (466, 286, 104, 35));
    EXPECT_EQ (panel.loadButton.getBounds(), juce::Rectangle<int> (62, 414, 245, 55));
    EXPECT_EQ (panel.curveEditor.getBounds(), juce::Rectangle<int> (376, 354, 844, 269));
    // the switches take clicks 8 units above and below their picture
    EXPECT_EQ (panel.drawnControls[SampleInterfaceComponent::syncControl].area, juce::Rectangle<int> (1292, 380, 122, 22));
    // The click area grows at both ends: 380 - 8 = 372 for the top and 22 + 2 * 8 = 38 for the
    // height, while the picture's area above stays as it is.
    EXPECT_EQ (panel.syncButton.getBounds(), juce::Rectangle<int> (1292, 372, 122, 38));
    // the value fields' text is the value labels' size, and a field never shrinks below its plate
    EXPECT_EQ (panel.barsValueLabel.getFont().getHeight(), TextFieldStyle::valueFontHeight (1.0f));
    EXPECT_TRUE (panel.barsValueLabel.getBounds().contains (juce::Rectangle<int> (76, 602, 71, 22)));

    // at the initial window size: sx = 1152 / 1595, sy = 724 / 1003
    panel.setBounds (0, 0, 1152, 724);
    // The scale is applied to the design value before any rounding: 375.5 * 1152 / 1595 = 271.2
    // gives 271. Starting from the 376 seen at the design size would give 271.6 and so 272.
    EXPECT_EQ (panel.curveEditor.getBounds(), juce::Rectangle<int> (271, 256, 610, 194)); // 271.2, 255.9, 609.6, 194.2
    EXPECT_EQ (panel.tempoKnob.getBounds(), juce::Rectangle<int> (153, 388, 50, 40));     // 153.5 -> even, 388.0, 49.8, 40.4
    // The click margin is scaled and rounded as well: 8 * 724 / 1003 = 5.8 becomes 6, which is
    // taken off the top and added twice to the height.
    EXPECT_EQ (panel.loopButton.getBounds(), juce::Rectangle<int> (1024, 268, 89, 28));   // e = 6: 274 - 6, 16 + 12

    // only the children take clicks
    bool panelTakesClicks = true, childrenTakeClicks = false;
    // Both flags start with the opposite of the expected answer, so the checks cannot pass on
    // values that were never written.
    panel.getInterceptsMouseClicks (panelTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (panelTakesClicks);
    EXPECT_TRUE (childrenTakeClicks);
}

TEST_F (SampleInterfaceTest, LoadingKeepsSixtySecondsInTheSlotSelectedWhenTheDialogCloses)
{
    // an empty slot: "-" and the load button unlit
    EXPECT_EQ (panel.sampleNameLabel.getText(), "-");
    EXPECT_FALSE (isLit (panel.drawnControls[SampleInterfaceComponent::loadControl].strip,
                         panel.drawnControls[SampleInterfaceComponent::loadControl].area));

    // 90 seconds is longer than the limit, so the cut at 60 seconds shows in the frame count.
    const auto kick = writeWav (folder.getChildFile ("kick.wav"), 48000.0, 2, 90 * 48000);
    // The slot is chosen just before loadSample runs, because the target is the slot selected at
    // that moment. Value 3 is index 2.
    set (scrubSlotID, 3.0f);
    panel.loadSample (kick);

    auto loaded = processor.getSlotSample (2);
    ASSERT_NE (loaded, nullptr);
    // 60 * 48000 = 2,880,000 of the 4,320,000 frames in the file.
    EXPECT_EQ (loaded->getNumSamples(), 2880000);
    EXPECT_EQ (loaded->getNumChannels(), 2);
    EXPECT_EQ (processor.getSlotFileRate (2), 48000.0);
    EXPECT_EQ (processor.getSlotName (2), "kick.wav");
    EXPECT_EQ (panel.sampleNameLabel.getText(), "kick.wav");
    // Compares pointers: the editor holds the very buffer the processor holds, not a copy with the
    // same content.
    EXPECT_EQ (panel.curveEditor.sample, loaded);
    EXPECT_EQ (panel.curveEditor.peaks.size(), 249u);
    EXPECT_TRUE (isLit (panel.drawnControls[SampleInterfaceComponent::loadControl].strip,
                        panel.drawnControls[SampleInterfaceComponent::loadControl].area));
    EXPECT_TRUE (alerts.isEmpty());
    EXPECT_EQ (processor.getSlotSample (0), nullptr);

    // cancelling the dialog or choosing a folder does nothing
    panel.loadSample ({});
    // The folder exists, so mere existence of the chosen path is not enough to start a load. Both
    // calls have to leave the slot as it was without raising an alert.
    panel.loadSample (folder);
    EXPECT_EQ (processor.getSlotSample (2), loaded);
    EXPECT_TRUE (alerts.isEmpty());
}

TEST_F (SampleInterfaceTest, UnusableFilesGiveTheAlertAndKeepTheSlot)
{
    set (scrubSlotID, 2.0f);
    panel.loadSample (writeWav (folder.getChildFile ("good.wav"), 44100.0, 1, 1000));
    // Kept as a pointer, so the later comparisons fail even if the slot were refilled with a
    // buffer of equal content.
    const auto kept = processor.getSlotSample (1);
    ASSERT_NE (kept, nullptr);

    struct Case
    {
        const char* name;
        const char* content;
        const char* message;
    };
    // Plain text under audio extensions: the name passes, so the refusal has to come from reading
    // the content.
    const char* notAudio = "this is a text file, not audio";
    const Case cases[] = {
        { "notes.wav", notAudio, "Unsupported or unreadable audio file." },
        { "nothing.wav", "", "Unsupported or unreadable audio file." },
        { "notes.flac", notAudio, "Unsupported or unreadable audio file." },
        { "notes.ogg", notAudio, "Unsupported or unreadable audio file." },
        { "notes.aiff", notAudio, "Unsupported or unreadable audio file." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared for each case, so the comparison below demands exactly one alert for each file.
        alerts.clear();
        const auto file = folder.getChildFile (c.name);
        file.replaceWithText (c.content);
        panel.loadSample (file);
        EXPECT_EQ (alerts, juce::StringArray (loadFailed (file, c.message)));
        EXPECT_EQ (processor.getSlotSample (1), kept);
        EXPECT_EQ (panel.sampleNameLabel.getText(), "good.wav");
    }

    alerts.clear();
    // Unlike the zero-byte "nothing.wav" above, this file has a readable header and merely no
    // frames, so it gets the message about an empty file and not the one about an unreadable file.
    const auto empty = writeWav (folder.getChildFile ("empty.wav"), 48000.0, 1, 0);
    panel.loadSample (empty);
    EXPECT_EQ (alerts, juce::StringArray (loadFailed (empty, "The audio file appears to be empty.")));
    EXPECT_EQ (processor.getSlotSample (1), kept);
}

// The MP3 fixtures: a 0.5 s 440 Hz sine at half scale, 44.1 kHz mono, made with
// "lame -b 64 -m m"; "tone-truncated.mp3" is its first third, "tone-garbage.mp3"
// its first four bytes (a valid frame header) followed by 3000 random bytes.
TEST_F (SampleInterfaceTest, Mp3FilesLoadAndBrokenOnesKeepTheSlot)
{
    // No slot is selected here, so the load goes to index 0, the default selection.
    panel.loadSample (testData.getChildFile ("tone-440hz.mp3"));
    ASSERT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("; ");
    auto tone = processor.getSlotSample (0);
    ASSERT_NE (tone, nullptr);
    EXPECT_EQ (processor.getSlotFileRate (0), 44100.0);
    EXPECT_EQ (tone->getNumChannels(), 1);
    // half a second, plus the encoder's padding
    EXPECT_GE (tone->getNumSamples(), 22050);
    // An MP3 frame holds 1152 samples, so up to four frames of padding are allowed: the length
    // must lie from 22050 to below 26658.
    EXPECT_LT (tone->getNumSamples(), 22050 + 4 * 1152);
    // a 440 Hz sine at about half scale
    EXPECT_NEAR (tone->getMagnitude (0, 4000, 8000), 0.49f, 0.05f);
    EXPECT_EQ (panel.sampleNameLabel.getText(), "tone-440hz.mp3");

    // Cut to its first third: the decodable part stays (MP3 lengths are
    // estimates, so a shortfall alone cannot refuse a file), the missing
    // rest is not padded with silence.
    panel.loadSample (testData.getChildFile ("tone-truncated.mp3"));
    EXPECT_TRUE (alerts.isEmpty());
    auto cut = processor.getSlotSample (0);
    ASSERT_NE (cut, nullptr);
    EXPECT_GT (cut->getNumSamples(), 0);
    EXPECT_LT (cut->getNumSamples(), 22050 / 2);
    // The last 1000 samples span about ten periods of 440 Hz at 44.1 kHz, so a real tail reaches
    // its peak in them, while added silence would read close to 0.
    EXPECT_GT (cut->getMagnitude (0, cut->getNumSamples() - 1000, 1000), 0.3f);

    // noise after a valid first header decodes to nothing: the alert, and the slot keeps its audio
    panel.loadSample (testData.getChildFile ("tone-garbage.mp3"));
    EXPECT_EQ (alerts, juce::StringArray (
                           loadFailed (testData.getChildFile ("tone-garbage.mp3"), "Unsupported or unreadable audio file.")));
    // The slot still holds the cut tone from the step before, the last load that worked.
    EXPECT_EQ (processor.getSlotSample (0), cut);
    EXPECT_EQ (panel.sampleNameLabel.getText(), "tone-truncated.mp3");
}

TEST_F (SampleInterfaceTest, DroppingOneAudioFileLoadsItAndOtherDragsAreRefused)
{
    struct Case
    {
        juce::StringArray files;
        bool accepted;
    };
    // The test creates none of these paths, so the answer rests on the number of files and on the
    // extension, whatever its case. "/a/wav" has no dot and so no extension, and two audio files
    // are refused although each alone would be accepted.
    const Case cases[] = {
        { { "/a/loop.wav" }, true },
        { { "/a/LOOP.WAV" }, true },
        { { "/a/x.aif" }, true },
        { { "/a/x.aiff" }, true },
        { { "/a/x.flac" }, true },
        { { "/a/x.mp3" }, true },
        { { "/a/x.ogg" }, true },
        { { "/a/x.txt" }, false },
        { { "/a/wav" }, false },
        { { "/a/x.wav", "/a/y.wav" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (panel.isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (", ");

    // The highlight is on from enter until exit or drop. The point (500, 400) lies inside the
    // curve editor's bounds.
    panel.fileDragEnter ({ "/a/loop.wav" }, 500, 400);
    EXPECT_TRUE (panel.curveEditor.dropHighlight);
    panel.fileDragExit ({ "/a/loop.wav" });
    EXPECT_FALSE (panel.curveEditor.dropHighlight);

    set (scrubSlotID, 6.0f);
    const auto loop = writeWav (folder.getChildFile ("loop.wav"), 44100.0, 2, 4410);
    panel.fileDragEnter ({ loop.getFullPathName() }, 500, 400);
    panel.filesDropped ({ loop.getFullPathName() }, 500, 400);
    // No fileDragExit was sent after the second enter, so the drop itself has to switch the
    // highlight off.
    EXPECT_FALSE (panel.curveEditor.dropHighlight);
    ASSERT_NE (processor.getSlotSample (5), nullptr);
    EXPECT_EQ (processor.getSlotSample (5)->getNumSamples(), 4410);
    EXPECT_EQ (panel.sampleNameLabel.getText(), "loop.wav");

    // a dropped MP3 goes the same way
    const auto mp3 = testData.getChildFile ("tone-440hz.mp3");
    // A drop also works without a preceding enter, and it replaces what the slot held.
    panel.filesDropped ({ mp3.getFullPathName() }, 500, 400);
    EXPECT_EQ (processor.getSlotName (5), "tone-440hz.mp3");

    // an unreadable drop gives the alert like the dialog does
    const auto text = folder.getChildFile ("text.ogg");
    text.replaceWithText ("not audio");
    panel.filesDropped ({ text.getFullPathName() }, 500, 400);
    EXPECT_EQ (alerts, juce::StringArray (loadFailed (text, "Unsupported or unreadable audio file.")));
    EXPECT_EQ (processor.getSlotName (5), "tone-440hz.mp3");
}

TEST_F (SampleInterfaceTest, TheDialogOpensWhereTheLastSampleCameFromInThisAndLaterSessions)
{
    // The settings live in the test's own folder, so the user's real settings are neither read nor
    // changed.
    const auto settingsFile = UserSettings::fileIn (folder);
    panel.userSettings = UserSettings::open (settingsFile);
    juce::File openedIn;
    std::function<void (const juce::File&)> answer;
    // Stands in for the dialog: it notes the start folder and keeps the callback, so the test
    // decides when, and whether, a file is chosen.
    panel.launchFileDialog = [&] (const juce::File& start, std::function<void (const juce::File&)> chosen)
    {
        openedIn = start;
        answer = std::move (chosen);
    };
    // Plays one complete dialog. The ASSERT inside leaves only this lambda, not the test around
    // it.
    auto chooseAndLoad = [&] (const juce::File& file)
    {
        panel.chooseFile();
        ASSERT_TRUE (answer != nullptr);
        // Empties answer before calling the callback, so a later chooseFile that opens no dialog
        // cannot pass on the old one.
        std::exchange (answer, nullptr) (file);
    };

    const auto breaks = folder.getChildFile ("Breaks");
    const auto vocals = folder.getChildFile ("Vocals");
    ASSERT_TRUE (breaks.createDirectory() && vocals.createDirectory());
    const auto loop = writeWav (breaks.getChildFile ("loop.wav"), 44100.0, 1, 441);

    chooseAndLoad (loop);
    EXPECT_EQ (processor.getSlotName (0), "loop.wav");
    // Opened only to see where it starts. Its callback stays unanswered, like a dialog left open.
    panel.chooseFile();
    EXPECT_EQ (openedIn, breaks);

    // a drop counts, and so does a file that could not be used: the user was there
    const auto notAudio = vocals.getChildFile ("notes.wav");
    notAudio.replaceWithText ("not audio");
    panel.filesDropped ({ notAudio.getFullPathName() }, 500, 400);
    EXPECT_EQ (alerts.size(), 1);
    panel.chooseFile();
    EXPECT_EQ (openedIn, vocals);

    // the next session's window, in another instance
    panel.userSettings.reset();
    // Drops the callback of the last unanswered dialog, which belongs to the first panel.
    answer = nullptr;
    QDGramoluxAudioProcessor otherProcessor;
    SampleInterfaceComponent other { otherProcessor, otherProcessor.getValueTreeState(), juce::File (GRAMOLUX_SKIN_DIR) };
    other.userSettings = UserSettings::open (settingsFile);
    EXPECT_EQ (other.sampleDialogFolder(), vocals);

    // the folder is gone: the nearest one left
    ASSERT_TRUE (vocals.deleteRecursively());
    // Vocals no longer exists, so its parent, the test's folder, is the nearest directory still
    // there.
    EXPECT_EQ (other.sampleDialogFolder(), folder);
    // and without any settings, never the process's working directory
    other.userSettings.reset();
    EXPECT_NE (other.sampleDialogFolder(), juce::File::getCurrentWorkingDirectory());
    EXPECT_TRUE (other.sampleDialogFolder().isDirectory());
}

TEST_F (SampleInterfaceTest, SyncHandsTheTempoToTheHost)
{
    // Set explicitly so that the first half of the test does not depend on the parameter's
    // default.
    set (sampleSyncID, 0.0f);
    panel.timerCallback();
    // Measured while the tempo belongs to the user, as the reference for the ratio taken after
    // sync is switched on.
    const double lightTempo = meanBrightness (panel.drawnControls[SampleInterfaceComponent::tempoControl].area);
    EXPECT_TRUE (panel.tempoKnob.isEnabled());
    EXPECT_EQ (panel.tempoValueLabel.getText(),
               processor.getValueTreeState().getParameter (sampleTempoID)->getCurrentValueAsText());

    set (sampleSyncID, 1.0f);
    panel.timerCallback();
    EXPECT_FALSE (panel.tempoKnob.isEnabled());
    EXPECT_FALSE (panel.tempoValueLabel.isEnabled());
    // The label is checked separately from the knob: typing must be blocked too, since its text is
    // now the word "Host" and not a number.
    EXPECT_FALSE (panel.tempoValueLabel.isEditableOnSingleClick());
    EXPECT_EQ (panel.tempoValueLabel.getText(), "Host");
    EXPECT_TRUE (isLit (panel.drawnControls[SampleInterfaceComponent::syncControl].strip,
                        panel.drawnControls[SampleInterfaceComponent::syncControl].area));
    // the darkened copy: half as bright
    EXPECT_NEAR (meanBrightness (panel.drawnControls[SampleInterfaceComponent::tempoControl].area) / lightTempo, 0.5, 0.05);

    // Switching back has to undo all of it, so the disabled state must follow the parameter on
    // each tick and not just once.
    set (sampleSyncID, 0.0f);
    panel.timerCallback();
    EXPECT_TRUE (panel.tempoKnob.isEnabled());
    EXPECT_TRUE (panel.tempoValueLabel.isEditableOnSingleClick());
    EXPECT_NE (panel.tempoValueLabel.getText(), "Host");
}

TEST_F (SampleInterfaceTest, DarkenHalvesColourAndKeepsAlpha)
{
    juce::Image image (juce::Image::ARGB, 2, 1, true);
    image.setPixelAt (0, 0, juce::Colour (0xffc86400));
    image.setPixelAt (1, 0, juce::Colour (0x80ffffff));
    const auto dark = SampleInterfaceComponent::darken (image, 0.5f);
    // Each colour channel is halved and alpha stays: c8 (200) becomes 64 (100), and 64 (100)
    // becomes 32 (50).
    EXPECT_EQ (dark.getPixelAt (0, 0), juce::Colour (0xff643200));
    const auto translucent = dark.getPixelAt (1, 0);
    EXPECT_NEAR (translucent.getAlpha(), 128, 1);
    EXPECT_NEAR (translucent.getRed(), 128, 4); // through premultiplied storage
    // the original is untouched
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xffc86400));
    // An invalid image gives an invalid image back, so a picture that could not be loaded can be
    // passed in without a check.
    EXPECT_FALSE (SampleInterfaceComponent::darken ({}, 0.5f).isValid());
}

TEST_F (SampleInterfaceTest, TypedValuesGoThroughTheParametersOwnText)
{
    struct Case
    {
        const char* typed;
        float expectedTempo;
    };
    const Case cases[] = {
        { "140", 140.0f },
        { "  95.5 ", 95.5f },
        { "1e30", 300.0f }, // clamped to the range
        { "-5", 20.0f },
    };
    for (const auto& c : cases)
    {
        // The synchronous notification runs the label's listeners before setText returns, so the
        // parameter can be read on the next line without a tick.
        panel.tempoValueLabel.setText (c.typed, juce::sendNotificationSync);
        EXPECT_NEAR (value (sampleTempoID), c.expectedTempo, 0.01f) << c.typed;
    }

    // text that is no number leaves a finite value in the range
    for (auto typed : { "nan", "inf", "-inf", "", "fast" })
    {
        panel.tempoValueLabel.setText (typed, juce::sendNotificationSync);
        const float tempo = value (sampleTempoID);
        // Only the range is promised here. Which value a text without a number leads to is left
        // open.
        EXPECT_TRUE (std::isfinite (tempo) && tempo >= 20.0f && tempo <= 300.0f) << typed << " gave " << tempo;
    }

    // the field shows the stored value again on the next tick
    set (sampleSyncID, 0.0f);
    set (sampleTempoID, 128.0f);
    panel.tempoValueLabel.setText ("fast", juce::sendNotificationSync);
    panel.timerCallback();
    // Compared with the parameter's present text and not with a fixed 128, because the unreadable
    // entry may itself have changed the value.
    EXPECT_EQ (panel.tempoValueLabel.getText(),
               processor.getValueTreeState().getParameter (sampleTempoID)->getCurrentValueAsText());

    panel.barsValueLabel.setText ("5", juce::sendNotificationSync);
    EXPECT_EQ (value (sampleBarsID), 5.0f);
}

TEST_F (SampleInterfaceTest, MuteShowsAndSwitchesTheInverseOfOn)
{
    // No tick runs between this change and the check below, so the picture has to follow the
    // parameter without the timer's help. The button is lit when the parameter is 0.
    set (onID, 0.0f); // switched off elsewhere
    EXPECT_TRUE (isLit (panel.drawnControls[SampleInterfaceComponent::muteControl].strip,
                        panel.drawnControls[SampleInterfaceComponent::muteControl].area));
    panel.muteButton.triggerClick();
    runPostedCalls(); // button clicks are delivered asynchronously
    EXPECT_EQ (value (onID), 1.0f);
    EXPECT_FALSE (isLit (panel.drawnControls[SampleInterfaceComponent::muteControl].strip,
                         panel.drawnControls[SampleInterfaceComponent::muteControl].area));
    panel.muteButton.triggerClick();
    runPostedCalls();
    EXPECT_EQ (value (onID), 0.0f);
}

TEST_F (SampleInterfaceTest, SlotButtonsSelectAndLightTheirSlot)
{
    panel.slotButtons[3].triggerClick();
    runPostedCalls();
    EXPECT_EQ (value (scrubSlotID), 4.0f);
    // Looks at all eight slots, so a button that stays lit from the earlier selection fails as
    // surely as one that does not light.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (isLit (panel.slotControl (k).strip, panel.slotControl (k).area), k == 3) << "slot " << k + 1;
}

TEST_F (SampleInterfaceTest, SlotChangesFromAnotherThreadShowWithinOneTick)
{
    // Index 4 is slot 5. It is filled before it is selected, so the later selection is the only
    // thing left for the tick to notice.
    processor.setSlotSample (4, rampSample (100), 48000.0, "slot five.wav");
    // host automation on the audio thread
    std::thread automation ([this] { set (scrubSlotID, 5.0f); });
    // The change is complete before the tick, and the display work then happens on the test's own
    // thread inside timerCallback.
    automation.join();

    panel.timerCallback();
    EXPECT_EQ (panel.sampleNameLabel.getText(), "slot five.wav");
    EXPECT_EQ (panel.curveEditor.curve->points.size(), processor.getSlotSummary (4).curve.points.size());
    EXPECT_EQ (panel.curveEditor.sample, processor.getSlotSample (4));

    // a restore that replaces the shown slot's audio, the slot unchanged
    QDGramoluxAudioProcessor other;
    // This state also selects slot 5, so restoring it leaves the slot parameter where it was. A
    // tick that watched only the slot number would keep showing the old name and audio.
    other.setSlotSample (4, rampSample (50), 48000.0, "restored.wav");
    auto* otherSlot = other.getValueTreeState().getParameter (scrubSlotID);
    otherSlot->setValueNotifyingHost (otherSlot->convertTo0to1 (5.0f));
    juce::MemoryBlock state;
    other.getStateInformation (state);
    std::thread host ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    panel.timerCallback();
    EXPECT_EQ (panel.sampleNameLabel.getText(), "restored.wav");
    // 50 frames mark the restored buffer; the one before it had 100.
    EXPECT_EQ (panel.curveEditor.sample->getNumSamples(), 50);
}

TEST_F (SampleInterfaceTest, PlayHeadAndControlsRepaintOnlyWhenSomethingChanged)
{
    panel.timerCallback();
    panel.timerCallback();
    // Two ticks let the panel take in its starting state; the counter is read after them and later
    // values are compared with it.
    const int settled = panel.timerRepaints;
    for (int i = 0; i < 5; ++i)
        panel.timerCallback();
    EXPECT_EQ (panel.timerRepaints, settled);

    set (samplePlayID, 1.0f);
    panel.timerCallback();
    // One change costs exactly one repaint: the tick after it adds 1 and the next one adds
    // nothing.
    EXPECT_EQ (panel.timerRepaints, settled + 1);
    panel.timerCallback();
    EXPECT_EQ (panel.timerRepaints, settled + 1);

    // the engine's play position reaches the curve editor
    processor.getScrubEngine().scrubPosition = 0.25f;
    processor.getScrubEngine().scrubActive = true;
    panel.timerCallback();
    EXPECT_EQ (panel.curveEditor.playheadPosition, 0.25f);
    EXPECT_TRUE (panel.curveEditor.playheadActive);
}

TEST_F (SampleInterfaceTest, CurveEditsReachTheEngineAndSurviveASaveAndRestore)
{
    processor.prepareToPlay (48000.0, 256);
    // With a ramp as the sample, an output value equals the curve's height at that moment, so the
    // first sample played reveals the height of the first point.
    processor.setSlotSample (0, rampSample (1000), 48000.0, "ramp.wav");
    auto& engine = processor.getScrubEngine();
    engine.play = true;
    // Without sync the loop starts from its own beginning and not from a place given by the host.
    engine.sync = false;

    // Renders one block with play off and then one with play on, so each call hears a newly
    // started loop. Without the first block a second call would continue where the last one
    // stopped.
    auto firstPlayed = [&engine]
    {
        engine.play = false;
        juce::AudioBuffer<float> out (2, 16);
        engine.render (out.getArrayOfWritePointers(), 2, 16, 120.0, 0.0, 4.0, false);
        engine.play = true;
        engine.render (out.getArrayOfWritePointers(), 2, 16, 120.0, 0.0, 4.0, false);
        return out.getSample (0, 0);
    };
    EXPECT_NEAR (firstPlayed(), 0.0f, 1e-4f); // the default curve starts at the sample's start

    // drag the first point to the top: the loop now starts at the sample's end
    auto& editor = panel.curveEditor;
    // Turns the curve's coordinates into the editor's pixels, so the mouse lands on the point
    // whatever the editor's size.
    const auto first = editor.pointPosition ({ 0.0f, 0.0f, 0.0f });
    editor.mouseDown (mouseEventAt (editor, first));
    editor.mouseDrag (mouseEventAt (editor, { first.x, 10.0f }));
    editor.mouseUp (mouseEventAt (editor, { first.x, 10.0f }));
    // and add a point in the middle
    editor.mouseDown (mouseEventAt (editor, editor.pointPosition ({ 0.5f, 0.25f, 0.0f }), 2));

    const auto& edited = processor.getSlotCurve (0).points;
    // The default curve's two end points and the one just added. The test stops here if the number
    // differs, because the lines below index into the points.
    ASSERT_EQ (edited.size(), 3u);
    EXPECT_EQ (edited[0].y, 1.0f);
    // A height of 1 selects the ramp's last frame, which holds 1.
    EXPECT_NEAR (firstPlayed(), 1.0f, 1e-4f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // A processor of its own starts with default curves, so the points found in it can only come
    // from the saved state.
    QDGramoluxAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto& points = restored.getSlotCurve (0).points;
    ASSERT_EQ (points.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (points[i].x, edited[i].x);
        EXPECT_FLOAT_EQ (points[i].y, edited[i].y);
    }
}

// Uses the shared fixture with a complete editor and adds nothing; the separate class only gives
// these tests a suite name of their own.
class EditorSamplePanelTest : public EditorFixture
{
};

TEST_F (EditorSamplePanelTest, PanelCoversTheWindowAndShowsOnlyInTheScrubeView)
{
    auto* panel = editor->getSampleInterface();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), editor->getLocalBounds());
    // After a resize the panel must again fill the window, here at the design size.
    editor->setSize (1595, 1003);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1595, 1003));

    set (viewModeID, 0.0f);
    EXPECT_FALSE (panel->isVisible());
    set (viewModeID, 1.0f);
    EXPECT_TRUE (panel->isVisible());
    // in front of the editor's own controls, behind the view switch
    const int panelIndex = editor->getIndexOfChildComponent (panel);
    // A higher child index is nearer the front. The panel has to be above the last of the editor's
    // own labels to cover them, and below the view switch so that the user can still leave the
    // view.
    EXPECT_GT (panelIndex, editor->getIndexOfChildComponent (&editor->getLabel (numEditorSliders - 1)));
    EXPECT_LT (panelIndex, editor->getIndexOfChildComponent (&editor->getViewModeButton()));
    set (viewModeID, 0.0f);
    EXPECT_FALSE (panel->isVisible());
}
