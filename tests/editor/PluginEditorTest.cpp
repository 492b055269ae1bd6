/*
 * Tests the plug-in's editor through its own interface, with no host and no real mouse or MIDI
 * input. Each test changes a parameter, calls a mouse handler or picks a menu item, then checks
 * bounds, visibility, label texts, filmstrip frames or painted pixels. Many editor updates are
 * posted to the message thread, so the order matters: after `setPlainValue`, `triggerClick` or a
 * controller move, the tests call `runPostedCalls` before they read the refreshed display. Paint
 * tests replace the processor's images with plain colours and open a new editor on them, so that a
 * pixel's colour tells what drew it.
 */
#include "EditorTestSupport.h"

#include "params/ParameterIDs.h"

#include <cmath>

using namespace EditorTesting;
using namespace ParameterIDs;

namespace
{
// A mouse drag as the window system delivers it: down, one move, up.
void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    // The handlers are called directly, so no hit testing takes place: the component receives the
    // gesture even if another one covers it. Positions are local to that component.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // `from` is captured as the mouse-down position of all three events, because a drag distance
    // is measured from there. Passing `at` instead would make each drag zero pixels long.
    auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods, bool dragged) {
        return juce::MouseEvent (source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, from, now, 1,
                                 dragged);
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (event (from, left, false));
    component.mouseDrag (event (to, left, true));
    // On release no button is held any more, hence the empty modifiers. The dragged flag stays
    // true so that the gesture doesn't count as a plain click.
    component.mouseUp (event (to, {}, true));
}

// Renders the component in software, without a window. An empty area stands for the whole editor;
// otherwise the area plays the part of the dirty region of a partial repaint.
juce::Image paintEditor (juce::Component& editor, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = editor.getLocalBounds();
    // The image keeps the editor's full size even for a partial repaint, so image and editor
    // coordinates agree. It starts out black, and whatever the clip excludes stays black, which
    // lets a test search the whole picture for colours that must not appear.
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    g.reduceClipRegion (area);
    editor.paintEntireComponent (g, false);
    return image;
}

juce::Image solid (int w, int h, juce::Colour c)
{
    // The pixels start uninitialised, which is fine because the next call fills them all.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), c);
    return image;
}

// One exactly equal pixel is enough. There is no tolerance, so blended edge pixels don't count;
// the plain areas inside a scaled solid image are what gets found.
bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPixelARGB().getNativeARGB() == c.getPixelARGB().getNativeARGB())
                return true;
    return false;
}

// Where the window system delivers a file drop: the component under the point,
// or its nearest parent that takes file drops and wants these files.
juce::FileDragAndDropTarget* dropTargetAt (juce::Component& window, juce::Point<int> point, const juce::StringArray& files)
{
    // The search starts at the deepest visible component under the point and climbs through the
    // parents, so a knob that takes no files itself still leads to a panel or window that does.
    for (auto* c = window.getComponentAt (point); c != nullptr; c = c->getParentComponent())
        if (auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (c);
            target != nullptr && target->isInterestedInFileDrag (files))
            return target;
    return nullptr;
}

// Rounds outwards, so partly covered edge pixels are included: x from 1129.5 to 1455.5 becomes
// 1129 to 1456, which is 327 pixels for a width of 326.
juce::Rectangle<int> pixelsOf (juce::Rectangle<float> r)
{
    return r.getSmallestIntegerContainer();
}
} // namespace

//==============================================================================
class EditorLayoutTest : public EditorFixture
{
};

TEST_F (EditorLayoutTest, OpensAtTheInitialSizeWithTheControlsWhereTheArtworkHasThem)
{
    // The height follows from the width and the fixed ratio: 1152 * 2006 / 3190 = 724.4, so 724.
    EXPECT_EQ (editor->getWidth(), 1152);
    EXPECT_EQ (editor->getHeight(), 724);
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 3190.0 / 2006.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 480);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3190);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1261);

    EXPECT_EQ (slider (inputID).getBounds(), juce::Rectangle<int> (169, 640, 176, 75));
    // the view switch takes clicks 8 design units above and below its picture
    EXPECT_EQ (editor->getViewToggleArea(), juce::Rectangle<int> (1029, 43, 96, 19));
    // At this height 8 design units are 8 * 724 / 1003 = 5.8, so 6 pixels are added on both sides
    // of the picture: 43 - 6 = 37 for the top and 19 + 12 = 31 for the height.
    EXPECT_EQ (editor->getViewModeButton().getBounds(), juce::Rectangle<int> (1029, 37, 96, 31));
}

TEST_F (EditorLayoutTest, AtTheDesignSizeEveryControlSitsOnItsDesignCoordinatesWithHalvesRoundedToEven)
{
    // At 1595 x 1003 one design unit is one pixel, so the numbers in the specs can be compared
    // with the bounds without any scaling.
    editor->setSize (1595, 1003);
    const auto& specs = getSliderSpecs();
    for (int k = 0; k < numEditorSliders; ++k)
    {
        SCOPED_TRACE (specs[(size_t) k].paramID);
        const auto& s = specs[(size_t) k];
        // The casts cut off fractions, so this holds for specs with whole-number coordinates. The
        // label's x can be a half and goes through `nearbyint` below, which in the default
        // rounding mode takes halves to the even neighbour.
        EXPECT_EQ (editor->getSlider (k).getBounds(), juce::Rectangle<int> ((int) s.x, (int) s.y, (int) s.w, (int) s.h));
        // a value's field is its plate, grown around it where the text needs more room
        const juce::Rectangle<int> plate ((int) std::nearbyint (s.labelX), (int) s.labelY, (int) s.labelW, 20);
        EXPECT_TRUE (editor->getLabel (k).getBounds().contains (plate));
        // One pixel of slack, because a centre in whole pixels is halved with integer division and
        // can shift by one when the width grows by an odd amount.
        EXPECT_LE (std::abs (editor->getLabel (k).getBounds().getCentreX() - plate.getCentreX()), 1);
    }
    // the halves: 1221.5 goes up to the even 1222, 552.5 down to the even 552
    EXPECT_EQ (label (refreshBPMID).getBounds().getCentreX(), 1222 + 143 / 2);
    // The same integer halving as in `getCentreX`: 552 + 71 / 2 = 552 + 35 = 587. Rounding 552.5
    // up would give 588 and fail.
    EXPECT_EQ (label (shapeID).getBounds().getCentreX(), 552 + 71 / 2);

    const auto& buttons = getButtonSpecs();
    for (int k = 0; k < numEditorButtons; ++k)
        EXPECT_EQ (editor->getSwitchButton (k).getBounds(),
                   juce::Rectangle<int> ((int) buttons[(size_t) k].x, (int) buttons[(size_t) k].y, (int) buttons[(size_t) k].w,
                                         (int) buttons[(size_t) k].h));
    EXPECT_EQ (editor->getViewToggleArea(), juce::Rectangle<int> (1424, 60, 133, 27));

    const auto& r = editor->getFilmstripRenderer();
    // Filmstrip areas stay in floats: the half in 1129.5 is kept here, whereas component bounds
    // are rounded to whole pixels.
    EXPECT_EQ (r.turntableAreas[1], juce::Rectangle<float> (1129.5f, 259, 326, 326));
    // The shadow canvas is larger than the window and centred on it, hence the negative origin:
    // (1595 - 1920) / 2 = -162.5 and (1003 - 1080) / 2 = -38.5.
    EXPECT_EQ (r.staticShadowLiveArea, juce::Rectangle<float> (-162.5f, -38.5f, 1920, 1080));
    EXPECT_EQ (r.staticShadowScrubArea, r.staticShadowLiveArea);
    EXPECT_EQ (r.sliderShadowAreas[1], juce::Rectangle<float> (653.5f, 715.5f, 364, 297));
    EXPECT_EQ (r.switchAreas[1], juce::Rectangle<float> (740, 456, 116, 47));
}

TEST_F (EditorLayoutTest, FilmstripAreasScaleAsFloatsWithTheWindow)
{
    editor->setSize (3190, 2006);
    const auto& r = editor->getFilmstripRenderer();
    // Both factors are exactly 2, so the turntable's x of 1129.5 lands on 2259. An area rounded
    // before scaling would land on 2258 or 2260 instead.
    const float sx = 3190.0f / 1595.0f, sy = 2006.0f / 1003.0f;
    EXPECT_FLOAT_EQ (r.fxAreas[7].getX(), 1372.0f * sx);
    EXPECT_FLOAT_EQ (r.fxAreas[7].getHeight(), 53.0f * sy);
    EXPECT_FLOAT_EQ (r.turntableAreas[1].getX(), 1129.5f * sx);
    // Slider bounds scale too, but as whole pixels: halved, this is 1117, 887, 244, 104 in design
    // units.
    EXPECT_EQ (slider (outputID).getBounds(), juce::Rectangle<int> (2234, 1774, 488, 208));
}

//==============================================================================
class EditorViewTest : public EditorFixture
{
};

TEST_F (EditorViewTest, SyncSwitchesChooseBetweenNoteValueAndFreeTime)
{
    // sync on (default): the note value shows, with the parameter's own text
    EXPECT_TRUE (slider (speedBPMID).isVisible());
    EXPECT_FALSE (slider (speedFreeID).isVisible());
    EXPECT_EQ (label (speedBPMID).getText(), processor->getValueTreeState().getParameter (speedBPMID)->getCurrentValueAsText());

    // The free time is changed while its slider is still hidden. Switching sync off must then show
    // this value and not an outdated one.
    set (speedFreeID, 250.0f);
    set (speedSyncOnID, 0.0f);
    EXPECT_FALSE (slider (speedBPMID).isVisible());
    EXPECT_FALSE (label (speedBPMID).isVisible());
    EXPECT_TRUE (slider (speedFreeID).isVisible());
    EXPECT_TRUE (label (speedFreeID).isVisible());
    EXPECT_EQ (label (speedFreeID).getText(), "250 ms");
    // the refresh pair is not touched by the speed switch
    EXPECT_TRUE (slider (refreshBPMID).isVisible());

    // the turntable follows the free time: 250 ms is this far along its skewed range
    auto& free = slider (speedFreeID);
    // The expected frame is computed through the slider's own skewed range, because 250 ms is not
    // at a linear position between the range's ends.
    const int freeFrame = filmstripFrameForProportion (free.valueToProportionOfLength (250.0));
    EXPECT_EQ (editor->getFilmstripRenderer().turntableFrames[0], freeFrame);

    setPlainValue (*processor, speedSyncOnID, 1.0f);
    EXPECT_TRUE (slider (speedFreeID).isVisible()); // nothing changes before the posted update runs
    runPostedCalls();
    EXPECT_TRUE (slider (speedBPMID).isVisible());
    EXPECT_FALSE (slider (speedFreeID).isVisible());
    auto& note = slider (speedBPMID);
    // Both speed sliders share turntable 0. Once sync is on again, its frame must come from the
    // note value, although the free time still holds 250 ms.
    EXPECT_EQ (editor->getFilmstripRenderer().turntableFrames[0],
               filmstripFrameForProportion (note.valueToProportionOfLength (note.getValue())));
}

TEST_F (EditorViewTest, ScrubeHidesTheTurntableSectionAndLiveBringsItBackAsTheSwitchesSay)
{
    // Moves the refresh pair away from its default before the view changes, so that a return to
    // LIVE which merely showed the defaults would be noticed below.
    set (refreshSyncOnID, 0.0f);
    set (viewModeID, 1.0f);
    EXPECT_TRUE (editor->isScrubViewShown());
    EXPECT_EQ (editor->getViewModeButton().getButtonText(), "LIVE");
    // Slider indices 0 to 7 form the turntable section and disappear with their labels; those from
    // 8 upwards stay in both views.
    for (int k = 0; k < numEditorSliders; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (editor->getSlider (k).isVisible(), k >= 8);
        EXPECT_EQ (editor->getLabel (k).isVisible(), k >= 8);
    }
    for (int k = 0; k < numEditorButtons; ++k)
        EXPECT_FALSE (editor->getSwitchButton (k).isVisible());

    // a label refresh in the SCRUBE view must not bring a turntable back
    set (refreshFreeID, 300.0f);
    EXPECT_FALSE (slider (refreshFreeID).isVisible());

    set (viewModeID, 0.0f);
    EXPECT_FALSE (editor->isScrubViewShown());
    EXPECT_EQ (editor->getViewModeButton().getButtonText(), "SCRUBE");
    // The two pairs come back in different states, speed on its note value and refresh on its free
    // time, which shows that each follows its own sync switch.
    EXPECT_TRUE (slider (speedBPMID).isVisible());
    EXPECT_FALSE (slider (speedFreeID).isVisible());
    EXPECT_FALSE (slider (refreshBPMID).isVisible());
    EXPECT_TRUE (slider (refreshFreeID).isVisible());
    EXPECT_TRUE (slider (shapeID).isVisible());
    for (int k = 0; k < numEditorButtons; ++k)
        EXPECT_TRUE (editor->getSwitchButton (k).isVisible());
    // the view button stays in front of every control
    const int viewButton = editor->getIndexOfChildComponent (&editor->getViewModeButton());
    for (int k = 0; k < numEditorSliders; ++k)
        EXPECT_LT (editor->getIndexOfChildComponent (&editor->getLabel (k)), viewButton);
}

TEST_F (EditorViewTest, InScrubeAFileDroppedAnywhereInTheWindowLoadsIntoTheSelectedSlot)
{
    const juce::TemporaryFile wavFile (".wav");
    {
        // The writer lives in a scope of its own: its destructor completes the WAV header and
        // closes the file, which has to happen before the editor reads it. 4800 samples at 48 kHz
        // are a tenth of a second of silence.
        juce::AudioBuffer<float> audio (1, 4800);
        audio.clear();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (wavFile.getFile().createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    const juce::StringArray files { wavFile.getFile().getFullPathName() };
    editor->setVisible (true); // the window system finds components only in a shown window

    // at 1152 x 724: bare artwork in the upper panel, a gap in the FX panel, a knob, the curve editor
    const juce::Point<int> points[] = { { 60, 150 }, { 100, 560 }, slider (pitchAmtID).getBounds().getCentre(), { 575, 350 } };
    set (viewModeID, 1.0f);
    // The slot parameter counts from 1 and the processor's slots from 0, so slot 4 is looked up as
    // index 3 below.
    set (scrubSlotID, 4.0f);
    for (const auto point : points)
        EXPECT_NE (dropTargetAt (*editor, point, files), nullptr) << point.toString();

    auto* target = dropTargetAt (*editor, points[1], files);
    ASSERT_NE (target, nullptr);
    // Enter comes before drop, the order in which a real drag reaches its target.
    target->fileDragEnter (files, points[1].x, points[1].y);
    target->filesDropped (files, points[1].x, points[1].y);
    // An assertion and not an expectation, since the next line dereferences the sample.
    ASSERT_NE (processor->getSlotSample (3), nullptr);
    EXPECT_EQ (processor->getSlotSample (3)->getNumSamples(), 4800);
    EXPECT_EQ (processor->getSlotName (3), wavFile.getFile().getFileName());

    // the LIVE view has no sample to load
    set (viewModeID, 0.0f);
    // A null result covers both ways to refuse: no component on the path takes files, or those
    // that do aren't interested in them.
    for (const auto point : points)
        EXPECT_EQ (dropTargetAt (*editor, point, files), nullptr) << point.toString();
}

TEST_F (EditorViewTest, ClickingTheViewSwitchChangesTheViewAtOnce)
{
    editor->getViewModeButton().triggerClick();
    // `triggerClick` only posts the click, so the button's action happens in here.
    runPostedCalls();
    EXPECT_EQ (plainValueOf (*processor, viewModeID), 1.0f);
    EXPECT_TRUE (editor->isScrubViewShown());
}

TEST_F (EditorViewTest, ANewEditorShowsTheCurrentState)
{
    set (viewModeID, 1.0f);
    set (mixID, 25.0f);
    // The old editor is destroyed before the new one opens. What the new one shows can therefore
    // come only from the processor's state.
    editor.reset();
    openEditor();
    EXPECT_TRUE (editor->isScrubViewShown());
    // 25 % of the way through frames 0 to 127 is 0.25 * 127 = 31.75, shown as frame 32.
    EXPECT_EQ (editor->getFilmstripRenderer().sliderFrames[1], 32);
    set (viewModeID, 0.0f);
    EXPECT_EQ (label (mixID).getText(), "25.0 %");
}

//==============================================================================
class EditorControlTest : public EditorFixture
{
};

TEST_F (EditorControlTest, DraggingTheMixFaderMovesTheParameterAndItsFrame)
{
    EXPECT_EQ (editor->getFilmstripRenderer().sliderFrames[1], 127); // mix starts at 100 %
    auto& mix = slider (mixID);
    const auto centre = mix.getLocalBounds().getCentre().toFloat();
    // a full drag is 250 pixels; half of it to the left halves the mix
    drag (mix, centre, centre.translated (-125.0f, 0.0f));
    // Parameter and frame are checked before any posted call runs: a drag changes both at once,
    // while the label's text arrives with the posted refresh. From 100 %, 125 of 250 pixels take
    // away half the range.
    EXPECT_NEAR (plainValueOf (*processor, mixID), 50.0f, 0.01f);
    // 0.5 * 127 = 63.5, which rounds to 64.
    EXPECT_EQ (editor->getFilmstripRenderer().sliderFrames[1], 64);
    runPostedCalls();
    EXPECT_EQ (label (mixID).getText(), "50.0 %");

    // a rotary knob is dragged vertically: upwards raises it
    auto& depth = slider (depthID);
    const auto knobCentre = depth.getLocalBounds().getCentre().toFloat();
    // Screen y grows downwards, so -50 is an upward drag. 50 of 250 pixels add a fifth of the
    // range, which takes the depth from 50 to 70.
    drag (depth, knobCentre, knobCentre.translated (0.0f, -50.0f));
    EXPECT_NEAR (plainValueOf (*processor, depthID), 70.0f, 0.01f);
    EXPECT_EQ (editor->getFilmstripRenderer().knobFrames[1], filmstripFrameForProportion (0.7));
}

TEST_F (EditorControlTest, TypedValuesSetTheParameterAndTheLabelShowsItsOwnFormat)
{
    struct Case
    {
        const char* id;
        const char* typed;
        // The parameter's plain value, checked straight after the text is entered.
        float expected;
        // The label's text once the posted refresh has replaced what was typed with the
        // parameter's own format.
        const char* shown;
    };
    // The rows share one editor and run in order, so values carry over: "nan" can expect 100 only
    // because the row before it left the mix there. Text without a number reads as 0, and 250 is
    // limited to 100. For the note value the typed 13 is the plain value, which the label then
    // shows as 1/4.
    const Case cases[] = {
        { loPassFreqID, "2.5 kHz", 2500.0f, "2.50 kHz" },
        { inputID, "-inf", -24.0f, "-inf dB" },
        { speedFreeID, "1.5 s", 1500.0f, "1.50 s" },
        { mixID, "abc", 0.0f, "0 %" },
        { mixID, "250", 100.0f, "100.0 %" },
        { mixID, "nan", 100.0f, "100.0 %" }, // refused: the label falls back to the value it had
        { loPassFreqID, "2.5kHz", 2500.0f, "2.50 kHz" },
        { speedBPMID, "13", 13.0f, "1/4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The synchronous notification calls the label's listeners before `setText` returns, as a
        // finished edit by the user would.
        label (c.id).setText (c.typed, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plainValueOf (*processor, c.id), c.expected);
        runPostedCalls();
        EXPECT_EQ (label (c.id).getText(), c.shown);
    }
}

TEST_F (EditorControlTest, SwitchButtonsToggleTheirParameters)
{
    // Fixes the starting state, so that the toggle must end at 0.
    set (onID, 1.0f);
    editor->getSwitchButton (0).triggerClick();
    runPostedCalls();
    EXPECT_EQ (plainValueOf (*processor, onID), 0.0f);
}

TEST_F (EditorControlTest, LowLatencyFromTheBurgerMenuDrawsThePitchKnobInactiveReadingOff)
{
    set (pitchAmtID, 5.0f);
    runPostedCalls();
    // Remembered so that the end of the test can check that the same reading returns, whatever its
    // format.
    const auto shown = label (pitchAmtID).getText();
    // Calls the handler for a chosen menu item directly, without opening a popup. The checks below
    // run without `runPostedCalls`, so the knob and its label have to change before this call
    // returns.
    editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::lowLatencyItem);
    EXPECT_TRUE (processor->isLowLatency());
    EXPECT_EQ (label (pitchAmtID).getText(), "Off");
    EXPECT_FALSE (slider (pitchAmtID).isEnabled());
    EXPECT_FALSE (label (pitchAmtID).isEditableOnDoubleClick());
    // A control next to the pitch knob stays usable, so low latency doesn't simply switch off the
    // whole panel.
    EXPECT_TRUE (slider (distortGainID).isEnabled());

    // The same item switches the mode back. The label must then give up "Off" and show its former
    // reading again, and accept typing.
    editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::lowLatencyItem);
    EXPECT_FALSE (processor->isLowLatency());
    EXPECT_EQ (label (pitchAmtID).getText(), shown);
    EXPECT_TRUE (slider (pitchAmtID).isEnabled());
    EXPECT_TRUE (label (pitchAmtID).isEditableOnDoubleClick());
}

//==============================================================================
class EditorNotificationTest : public EditorFixture
{
};

TEST_F (EditorNotificationTest, ChangesFromAnotherThreadReachTheLabelsOnlyOnTheMessageThread)
{
    // The thread is joined before anything is read. The change is therefore complete, but its
    // refresh still waits for the message thread, which makes the next check repeatable.
    std::thread automation ([this] { setPlainValue (*processor, compThreshID, -12.5f); });
    automation.join();
    EXPECT_EQ (label (compThreshID).getText(), "0 dB"); // untouched until the message thread runs
    runPostedCalls();
    EXPECT_EQ (label (compThreshID).getText(), "-12.50 dB");
    EXPECT_EQ (editor->getFilmstripRenderer().fxFrames[6],
               filmstripFrameForProportion (slider (compThreshID).valueToProportionOfLength (-12.5)));
}

TEST_F (EditorNotificationTest, AViewChangeFollowedByAValueShowsBothWhateverRunsFirst)
{
    // Three changes queue up before any refresh runs. The view ends where it began, so an editor
    // that skips the view update must still pick up the new sync state in between.
    setPlainValue (*processor, viewModeID, 1.0f);
    setPlainValue (*processor, speedSyncOnID, 0.0f);
    setPlainValue (*processor, viewModeID, 0.0f);
    runPostedCalls();
    EXPECT_FALSE (editor->isScrubViewShown());
    EXPECT_TRUE (slider (speedFreeID).isVisible());
    EXPECT_FALSE (slider (speedBPMID).isVisible());
}

TEST_F (EditorNotificationTest, RefreshesPostedBeforeTheEditorClosesNeverRun)
{
    setPlainValue (*processor, mixID, 10.0f);
    label (inputID).setText ("3", juce::sendNotificationSync); // the typed value posts a refresh too
    // At this point refreshes from both the parameter change and the typed text are still waiting,
    // and their target goes away.
    editor.reset();
    runPostedCalls(); // would touch the destroyed editor if anything were left
    // The typed value had reached the parameter synchronously, so closing the editor doesn't lose
    // it.
    EXPECT_FLOAT_EQ (plainValueOf (*processor, inputID), 3.0f);
    setPlainValue (*processor, mixID, 20.0f); // no listener left behind
    runPostedCalls();
}

//==============================================================================
class EditorPaintTest : public EditorFixture
{
protected:
    // Four opaque colours that differ from each other and from the black background, so an exact
    // match names the kind of filmstrip that drew the pixel.
    const juce::Colour turntableColour { 0xffff0000 }, knobColour { 0xff00ff00 }, fxColour { 0xff0000ff },
        switchColour { 0xffffff00 };

    // every filmstrip one plain colour, so a painted picture tells which were drawn
    void useSolidFilmstrips()
    {
        auto& r = processor->filmstripRenderer;
        // Drops all images first, so only those assigned below can show up in a picture.
        r = {};
        // Each strip is a single colour throughout, so the checks don't depend on which frame the
        // current parameter value selects.
        for (auto& q : r.speedQuarters)
            q = solid (32 * 4, 4, turntableColour);
        for (auto& knob : r.knobQuarters)
            for (auto& q : knob)
                q = solid (32 * 4, 4, knobColour);
        for (auto& knob : r.fxKnobQuarters)
            for (auto& q : knob)
                q = solid (32 * 4, 4, fxColour);
        r.toggleLeftImage = solid (8, 4, switchColour);
        processor->baseImage = solid (3190, 2006, juce::Colours::black);
        // Opened after the images are in place, so the editor starts out with them and not with
        // those the fixture's first editor saw.
        openEditor();
    }
};

TEST_F (EditorPaintTest, ScrubeDrawsNoTurntableSectionButTheEffectKnobs)
{
    useSolidFilmstrips();
    const auto& r = editor->getFilmstripRenderer();
    auto live = paintEditor (*editor);
    EXPECT_TRUE (containsColour (live, pixelsOf (r.turntableAreas[0]), turntableColour));
    EXPECT_TRUE (containsColour (live, pixelsOf (r.knobAreas[0]), knobColour));
    EXPECT_TRUE (containsColour (live, pixelsOf (r.switchAreas[0]), switchColour));
    EXPECT_TRUE (containsColour (live, pixelsOf (r.fxAreas[0]), fxColour));

    set (viewModeID, 1.0f);
    auto scrub = paintEditor (*editor);
    // The absent colours are searched for in the whole picture and not just in their old areas, so
    // a strip drawn in the wrong place fails too.
    EXPECT_FALSE (containsColour (scrub, scrub.getBounds(), turntableColour));
    EXPECT_FALSE (containsColour (scrub, scrub.getBounds(), knobColour));
    EXPECT_FALSE (containsColour (scrub, scrub.getBounds(), switchColour));
    EXPECT_TRUE (containsColour (scrub, pixelsOf (r.fxAreas[7]), fxColour));
}

TEST_F (EditorPaintTest, ARepaintOfOneKnobDrawsNoOtherFilmstrip)
{
    useSolidFilmstrips();
    const auto& r = editor->getFilmstripRenderer();
    // Rounded outwards to whole pixels, since a clip region built from the float area has to cover
    // the knob's edges.
    const auto knob = pixelsOf (r.fxAreas[0]);
    auto image = paintEditor (*editor, knob);
    EXPECT_TRUE (containsColour (image, knob, fxColour));
    // The search covers the full image: everything outside the clip stayed black, and inside it no
    // other filmstrip may have left a pixel.
    EXPECT_FALSE (containsColour (image, image.getBounds(), turntableColour));
    EXPECT_FALSE (containsColour (image, image.getBounds(), knobColour));
}

TEST_F (EditorPaintTest, BackgroundsOfTheWindowRatioAreDrawnWholeAndWiderCanvasesCropped)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> window; // where the plug-in's picture lies in the image
    };
    // The second canvas has the picture in its centre: (3840 - 3190) / 2 = 325 and (2160 - 2006) /
    // 2 = 77 pixels of margin.
    const Case cases[] = { { 3190, 2006, { 0, 0, 3190, 2006 } }, { 3840, 2160, { 325, 77, 3190, 2006 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // red margins, a green picture with a blue bottom-right corner
        auto background = solid (c.width, c.height, juce::Colours::red);
        background.clear (c.window, juce::Colours::lime);
        // Marks the last 100 x 100 pixels of the picture. At a window width of 1152 they shrink to
        // about 100 * 1152 / 3190 = 36 pixels, so the point checked 30 pixels from the right edge
        // still lies in the blue.
        background.clear (c.window.withTrimmedLeft (c.window.getWidth() - 100).withTrimmedTop (c.window.getHeight() - 100),
                          juce::Colours::blue);
        processor->baseImage = background;
        processor->filmstripRenderer = {};
        openEditor();
        auto image = paintEditor (*editor);
        // A single pure red pixel means that the margin was drawn instead of being cropped.
        EXPECT_FALSE (containsColour (image, image.getBounds(), juce::Colours::red));
        // Green close to the top left corner shows that the crop starts at the picture's origin
        // and the scaled background reaches the edge.
        EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::lime);
        // left of the resize corner, which is drawn over the bottom-right pixels
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 30, image.getHeight() - 3), juce::Colours::blue);
    }
}

// The background and static shadow are scaled once and kept; a view change or
// a new size must never show the kept picture of the old one.
TEST_F (EditorPaintTest, TheKeptBackdropFollowsTheViewAndTheSize)
{
    // colours nothing else in the window uses
    const juce::Colour background { 0xff2468ac }, liveShadow { 0xff13579b }, scrubShadow { 0xff9b5713 };
    auto& r = processor->filmstripRenderer;
    r = {};
    // The shadows are opaque here, so where they are drawn they replace the background colour.
    // Their small size doesn't matter, as a single colour stays the same when stretched.
    r.staticShadowLive = solid (64, 64, liveShadow);
    r.staticShadowScrub = solid (64, 64, scrubShadow);
    processor->baseImage = solid (3190, 2006, background);

    // Wherever both pictures show the backdrop they must show the same part of
    // it; the controls drawn over it (the sample panel keeps its own state) are
    // left out.
    const auto isBackdrop = [=] (juce::Colour c) { return c == background || c == liveShadow || c == scrubShadow; };
    // Returns nothing because ASSERT macros need a void function. A failed one leaves just this
    // lambda, and the test goes on with its next step.
    const auto expectSameBackdrop =
        [=] (const juce::Image& shown, const juce::Image& expected, juce::Colour shadow, const char* step)
    {
        SCOPED_TRACE (step);
        // The loop below reads both pictures at the same coordinates, so different sizes have to
        // stop it here.
        ASSERT_EQ (shown.getBounds(), expected.getBounds());
        int shadowPixels = 0;
        // Every third pixel in both directions is enough for areas this large: at 1152 x 724 that
        // is 384 * 242 = 92,928 samples.
        for (int y = 0; y < expected.getHeight(); y += 3)
            for (int x = 0; x < expected.getWidth(); x += 3)
            {
                const auto want = expected.getPixelAt (x, y), got = shown.getPixelAt (x, y);
                if (isBackdrop (want) && isBackdrop (got))
                    ASSERT_EQ (got, want) << x << ", " << y;
                shadowPixels += want == shadow ? 1 : 0;
            }
        // Without this count the comparison could pass on pictures that show no backdrop at all,
        // since pixels of other colours are skipped.
        EXPECT_GT (shadowPixels, 1000);
    };
    // what a window opened in that view and at that size shows
    const auto freshPicture = [this] (float view, int width)
    {
        set (viewModeID, view);
        // A second editor on the same processor, alive only for this one picture. It has painted
        // nothing before, so it can't hold a picture from another view or size.
        auto other = std::make_unique<QDGramoluxAudioProcessorEditor> (*processor, processor->getValueTreeState(), documents);
        // The height is derived from the width just as the window's is: 1152 gives 724 and 1595
        // gives 1003, which matches the `setSize` in the last step below.
        other->setSize (width, juce::roundToInt (width / QDGramoluxAudioProcessorEditor::aspectRatio));
        // Lets updates that are still waiting reach the new editor before it is painted.
        runPostedCalls();
        return paintEditor (*other);
    };
    const auto liveAt1152 = freshPicture (0.0f, 1152), scrubAt1152 = freshPicture (1.0f, 1152);
    const auto liveAt1595 = freshPicture (0.0f, 1595);

    // The reference pictures share the view parameter with the real editor, so the view is set
    // again before the sequence starts.
    set (viewModeID, 0.0f);
    openEditor();
    // From here on one editor goes through all the steps. Its first painting can fill the kept
    // backdrop, and each later step must replace it; comparing with fresh pictures reveals one
    // that is out of date.
    expectSameBackdrop (paintEditor (*editor), liveAt1152, liveShadow, "opened in LIVE");
    set (viewModeID, 1.0f);
    expectSameBackdrop (paintEditor (*editor), scrubAt1152, scrubShadow, "switched to SCRUBE");
    set (viewModeID, 0.0f);
    expectSameBackdrop (paintEditor (*editor), liveAt1152, liveShadow, "back to LIVE");
    editor->setSize (1595, 1003);
    expectSameBackdrop (paintEditor (*editor), liveAt1595, liveShadow, "resized");
}

TEST_F (EditorPaintTest, WithoutAnyImageTheWindowIsBlackAndStillWorks)
{
    processor->baseImage = {};
    processor->filmstripRenderer = {};
    openEditor();
    auto image = paintEditor (*editor);
    EXPECT_EQ (image.getPixelAt (600, 400), juce::Colours::black);
    // The controls have to keep working without pictures: a parameter change still reaches its
    // label.
    set (mixID, 40.0f);
    EXPECT_EQ (label (mixID).getText(), "40.0 %");
}

//==============================================================================
class EditorMidiLearnTest : public EditorFixture
{
};

TEST_F (EditorMidiLearnTest, ControlLookupFindsOnlyVisibleSlidersAndSwitches)
{
    // `getBounds` is relative to the parent, so the centre is already in the coordinates
    // `controlAtPoint` expects; local bounds would all point near the window's corner.
    const auto centreOf = [] (juce::Component& c) { return c.getBounds().getCentre(); };
    EXPECT_EQ (editor->controlAtPoint (centreOf (slider (inputID))), "input");
    EXPECT_EQ (editor->controlAtPoint (centreOf (slider (speedBPMID))), "speedBPM");
    EXPECT_EQ (editor->controlAtPoint (centreOf (editor->getSwitchButton (0))), "on");
    EXPECT_EQ (editor->controlAtPoint (centreOf (label (mixID))), "");
    EXPECT_EQ (editor->controlAtPoint ({ 2, 2 }), "");
    // right and bottom edges are outside
    const auto input = slider (inputID).getBounds();
    // `getRight` is one past the last pixel: for x = 169 and a width of 176 it is 345, and 344 is
    // the last column that belongs to the slider.
    EXPECT_EQ (editor->controlAtPoint ({ input.getRight(), input.getCentreY() }), "");
    EXPECT_EQ (editor->controlAtPoint (input.getTopLeft()), "input");

    set (viewModeID, 1.0f);
    // A hidden slider keeps its bounds, so the same point is asked about again. Now visibility has
    // to decide, not position.
    EXPECT_EQ (editor->controlAtPoint (centreOf (slider (speedBPMID))), "");
    EXPECT_EQ (editor->controlAtPoint (centreOf (slider (mixID))), "mix");
}

TEST_F (EditorMidiLearnTest, NamesComeFromTheParameters)
{
    EXPECT_EQ (editor->displayNameFor ("input"), "Input");
    EXPECT_EQ (editor->displayNameFor ("speedBPM"), "Speed BPM");
    // An ID that no parameter has gives an empty name.
    EXPECT_EQ (editor->displayNameFor ("noSuchParameter"), "");
}

TEST_F (EditorLayoutTest, TheTaskbarSitsInTheHeaderAtEverySize)
{
    // The design coordinates are scaled first and rounded afterwards: 535.6 * 1152 / 1595 = 386.8
    // gives 387, and 33.5 * 724 / 1003 = 24.2 gives 24.
    EXPECT_EQ (editor->getTaskbar().getBounds(), juce::Rectangle<int> (387, 24, 379, 32));
    EXPECT_FLOAT_EQ (editor->getTaskbar().getWindowRatio(), 1152.0f / 1595.0f);
    editor->setSize (1595, 1003);
    // 535.6 and 43.7 round to the nearest, 33.5 to the even 34
    EXPECT_EQ (editor->getTaskbar().getBounds(), juce::Rectangle<int> (536, 34, 524, 44));
    EXPECT_FLOAT_EQ (editor->getTaskbar().getWindowRatio(), 1.0f);
}

namespace
{
// Sends a mouse-down alone, which is enough for the learn overlay to pick a target. The position
// is local to the component; the overlay covers the editor from its origin, so editor coordinates
// can be passed unchanged.
void clickAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    component.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                           juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                           &component, now, position.toFloat(), now, 1, false));
}

// In front of every control, the taskbar and the view switch (only the framework's
// resize corner and the tooltip popup, which keep themselves in front, may lie
// above it; the overlay has no tooltip, so none shows over it).
void expectOverlayInFront (QDGramoluxAudioProcessorEditor& editor)
{
    const int overlay = editor.getIndexOfChildComponent (editor.getMidiLearnOverlay());
    // The index is -1 if there is no overlay or it isn't a child of the editor. Stopping here
    // keeps the loop from comparing against that.
    ASSERT_GE (overlay, 0);
    for (auto* child : editor.getChildren())
        if (child != editor.getMidiLearnOverlay() && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr &&
            dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
            EXPECT_LT (editor.getIndexOfChildComponent (child), overlay);
}

// a controller moved on the hardware: the audio thread sees it, the manager's 16 ms tick takes it
void moveController (MidiLearnManager& manager, int channel, int cc)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 90), 0);
    // Only hands the controller over. The learn state moves on in the timer callback, which is
    // called by hand here so that no test has to wait for the tick.
    manager.processMidi (midi);
    manager.timerCallback();
}
} // namespace

TEST_F (EditorMidiLearnTest, ALearnCycleBindsTheClickedControlAndClosesOnOk)
{
    auto& manager = processor->getMidiLearnManager();
    editor->startMidiLearn();
    // A plain pointer to a component the editor owns. It is valid until the overlay is removed
    // after OK, and from then on the test asks the editor again.
    auto* overlay = editor->getMidiLearnOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    expectOverlayInFront (*editor);
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);
    EXPECT_EQ (overlay->getMessageText(), "Touch a MIDI control to begin");

    moveController (manager, 1, 20);
    runPostedCalls();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
    EXPECT_TRUE (overlay->getCancelButton().isVisible());

    // The click goes to the overlay, not to the slider beneath it; the overlay finds the control
    // by its position.
    clickAt (*overlay, slider (inputID).getBounds().getCentre());
    runPostedCalls();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Mapped);
    EXPECT_EQ (overlay->getMessageText(), "Input is now mapped to CC 20  (Ch 1)");
    EXPECT_TRUE (overlay->getOkButton().isVisible());
    EXPECT_FALSE (overlay->getCancelButton().isVisible());
    // The lookup takes channel, then controller number, the same pair that `moveController` sent
    // above.
    EXPECT_EQ (manager.getBoundParameter (1, 20), processor->getValueTreeState().getParameter (inputID));

    // the overlay is only removed once the manager's operation has returned
    overlay->getOkButton().triggerClick();
    runPostedCalls();
    EXPECT_EQ (editor->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Idle);
}

TEST_F (EditorMidiLearnTest, InScrubeAClickWhereATurntableWasFindsNothing)
{
    set (viewModeID, 1.0f);
    auto& manager = processor->getMidiLearnManager();
    editor->startMidiLearn();
    moveController (manager, 2, 7);
    runPostedCalls();
    // The hidden slider still reports its old bounds, so this hits the place where the turntable
    // was.
    clickAt (*editor->getMidiLearnOverlay(), slider (speedBPMID).getBounds().getCentre());
    runPostedCalls();
    // A click that finds no control leaves the manager waiting, so the user can try again without
    // moving the controller a second time.
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
    EXPECT_EQ (manager.getBoundParameter (2, 7), nullptr);
}

TEST_F (EditorMidiLearnTest, StartingTwiceLeavesOneOverlayAndClearAllLeavesItAlone)
{
    auto& manager = processor->getMidiLearnManager();
    editor->startMidiLearn();
    moveController (manager, 1, 20);
    runPostedCalls();
    clickAt (*editor->getMidiLearnOverlay(), slider (mixID).getBounds().getCentre());
    runPostedCalls();
    // Makes sure there is a mapping to clear; otherwise the check for an empty list at the end
    // would prove nothing.
    ASSERT_EQ (manager.getMappings().size(), 1u);

    // The first call starts over from the finished mapping, whose overlay was not closed with OK;
    // the second one interrupts a cycle that is still waiting for MIDI.
    editor->startMidiLearn();
    editor->startMidiLearn();
    runPostedCalls();
    int overlays = 0;
    // Counts the children by type, because `getMidiLearnOverlay` returns a single pointer and
    // couldn't reveal a second overlay.
    for (auto* child : editor->getChildren())
        overlays += dynamic_cast<MidiLearnOverlay*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (overlays, 1);
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);

    // as the burger menu's "Clear All MIDI Mappings" does it, once the user agreed
    editor->confirmClearMidiMappings = [] (std::function<void (bool)> answer) { answer (true); };
    // The confirmation was replaced above by one that agrees at once, so the mappings are cleared
    // without a dialog that would wait for a user.
    editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::clearMidiMappingsItem);
    runPostedCalls();
    EXPECT_TRUE (manager.getMappings().empty());
    // Clearing the mappings is separate from learning: the cycle in progress keeps both its
    // overlay and its state.
    EXPECT_NE (editor->getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);
}

TEST_F (EditorMidiLearnTest, TheOverlayStaysInFrontWhenTheViewChangesUnderIt)
{
    editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::midiLearnItem);
    ASSERT_NE (editor->getMidiLearnOverlay(), nullptr);
    set (viewModeID, 1.0f); // automation switches the view while learning
    expectOverlayInFront (*editor);
    editor->setSize (1595, 1003);
    // The overlay must grow with the window, or clicks outside its old area would reach the
    // controls beneath it.
    EXPECT_EQ (editor->getMidiLearnOverlay()->getBounds(), editor->getLocalBounds());
}

TEST_F (EditorMidiLearnTest, ClosingTheEditorWhileLearningLeavesTheManagerWorking)
{
    auto& manager = processor->getMidiLearnManager();
    editor->startMidiLearn();
    editor.reset();
    // An empty `std::function` converts to false. The editor has to take its callback back when it
    // closes, or the next change of state would call into a destroyed object.
    EXPECT_FALSE (manager.onLearnStateChanged);
    moveController (manager, 1, 30); // the learn state survives the editor
    runPostedCalls();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
    openEditor();
    // A new editor doesn't reopen the overlay by itself, even though the manager is still waiting
    // for a target.
    EXPECT_EQ (editor->getMidiLearnOverlay(), nullptr);
    manager.cancelLearning();
}
