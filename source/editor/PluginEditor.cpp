/*
 * Lays sliders and buttons over pictures drawn from filmstrips and keeps both in step with the
 * parameters. Two spec tables drive it: the position k in a table ties a control to its attachment
 * and its place in the design space, which resized scales to the window. A moved slider stores its
 * frame and repaints its picture, while parameterChanged just sets flags that
 * handlePendingRefreshes works off later. Skin images are shared through the processor, so a set
 * is retained before its images are taken and released after this window has let go of them.
 */
#include "editor/PluginEditor.h"
#include "EditHistory.h"
#include "editor/HistoryCommands.h"
#include "skin/SkinGeometry.h"

#include "params/ParameterIDs.h"
#include "params/ValueLabels.h"

#include <BinaryData.h>

#include <cmath>

using namespace ParameterIDs;

namespace
{
constexpr int rotary = 0, linear = 1;
// A spec's group picks the renderer's set of areas and frames, and its index the place within it.
// In the switch statements below the fader is the default case.
constexpr int turntable = 0, turntableKnob = 1, effectKnob = 2, fader = 3;
// Relies on the order of getSliderSpecs: entries 0 to 7 are the turntables and their four knobs,
// which the SCRUBE view hides, and 8 to 18 stay.
constexpr int firstAlwaysVisibleSlider = 8; // effect knobs and faders are in both views
constexpr float labelHeight = 20.0f;
// room between a value's text and the edges of its field, in font heights
constexpr float labelSidePadding = 0.2f;
constexpr float labelEndPadding = 0.1f;
constexpr int labelFieldEdges = 2; // the field's dark rim, one pixel each side
// the Trigger switch: its centre and text height in the design space
constexpr juce::Point<float> triggerCentre { 797.5f, 378.0f };
constexpr float triggerTextHeight = 14.0f;
constexpr float viewToggleReach = 8.0f;     // the view switch takes clicks this far above and below its picture
constexpr float inactiveKnobOpacity = 0.5f; // a knob whose stage is out of the path

// A background drawn for a 3840 x 2160 canvas holds the window at (325, 77), 3190 x 2006.
constexpr float canvasLeft = 0.084635414f, canvasTop = 0.03564815f;
constexpr float canvasWidth = 0.8307292f, canvasHeight = 0.9287037f;
// A picture this close to the window's ratio is taken as already cut to the window. The full
// canvas has 3840 / 2160 = 1.778 and its window part 3190 / 2006 = 1.590, so the two differ by far
// more than the tolerance.
constexpr float ratioTolerance = 0.02f;

const juce::Colour invisible { 0x00000000 };

constexpr size_t mixFader = 1;            // the faders: input, mix, output
constexpr float scrubMixPercent = 100.0f; // SCRUBE always plays fully wet
constexpr float inactiveDarkening = 0.5f; // as the sample panel's synced tempo knob
constexpr int maxLabelTextLength = 1024;
// the user's choice of tooltips, kept in the user settings between sessions
constexpr const char* showTooltipsKey = "showTooltips";

// every parameter the window shows; the notifications of these refresh it
const char* const listenedIDs[] = { speedBPMID,   refreshBPMID, speedFreeID,   refreshFreeID,   shapeID,        depthID,
                                    modeID,       offsetID,     pitchAmtID,    distortGainID,   bitcrushBitsID, degradePercentID,
                                    loPassFreqID, hiPassFreqID, compThreshID,  limitThreshID,   inputID,        mixID,
                                    outputID,     onID,         speedSyncOnID, refreshSyncOnID, viewModeID };

// Position and size are rounded separately, so a picture 1.6 wide covers 2 pixels wherever it
// starts. sliderValueChanged rounds its repaint area the same way, which keeps it in line with the
// clip test in drawQuarterStrip.
juce::Rectangle<int> wholePixels (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}

// The window's areas, design space: the renderer's filmstrips, the taskbar and the view switch.
struct FilmstripAreas
{
    juce::Rectangle<float> taskbar { 535.6f, 33.5f, 524.4f, 43.7f };
    juce::Rectangle<float> viewToggle { 1424.5f, 59.5f, 133.0f, 27.0f }, viewToggleShadow { 1355.5f, 28.5f, 320.0f, 133.0f };
    juce::Rectangle<float> speedSync { 476, 338, 78, 32 }, on { 740, 456, 116, 47 }, refreshSync { 1042, 338, 78, 32 };
    std::array<juce::Rectangle<float>, 2> turntables { { { 139, 259, 326, 326 }, { 1129.5f, 259, 326, 326 } } };
    std::array<juce::Rectangle<float>, 4> knobs {
        { { 556, 540, 63, 57 }, { 698, 541, 60, 56 }, { 838, 541, 60, 56 }, { 977, 541, 63, 56 } }
    };
    std::array<juce::Rectangle<float>, 8> effects { { { 363, 732, 54, 52 },
                                                      { 702, 732, 49, 52 },
                                                      { 1038, 732, 52, 52 },
                                                      { 1372, 732, 57, 52 },
                                                      { 362, 807, 55, 53 },
                                                      { 702, 807, 49, 53 },
                                                      { 1038, 807, 52, 53 },
                                                      { 1372, 807, 57, 53 } } };
    std::array<juce::Rectangle<float>, 3> faders { { { 229, 904, 244, 80 }, { 679, 904, 238, 80 }, { 1123, 904, 244, 80 } } };
    // The whole canvas at half size, moved by half of (325, 77), so that the window's corner in
    // the picture falls on (0, 0). The window in the design space is therefore 1595 x 1003, half
    // of 3190 x 2006.
    juce::Rectangle<float> staticShadow { -162.5f, -38.5f, 1920, 1080 };
    std::array<juce::Rectangle<float>, 3> faderShadows {
        { { 220.5f, 790.5f, 356, 222 }, { 653.5f, 715.5f, 364, 297 }, { 1095.5f, 789.5f, 360, 223 } }
    };
};

const FilmstripAreas designAreas;

void drawQuarterStrip (juce::Graphics& g, const FilmstripRenderer::Quarters& quarters, int frame, juce::Rectangle<float> area,
                       float darkening = 0.0f)
{
    // skipped when the area lies outside what is being repainted
    const auto pixels = wholePixels (area);
    // paint runs for small areas while a knob turns; a strip that does not touch the clip is left
    // out before any image work. An area that has not been laid out yet is empty and is skipped as
    // well.
    if (pixels.isEmpty() || ! g.getClipBounds().intersects (pixels))
        return;
    FilmstripRenderer::drawQFilmstrip (g, quarters.data(), frame, area, darkening);
}
} // namespace

// The table behind sliders, labels and attachments, which share its index. Speed and refresh have
// two entries each on the same spot, one shown while the sync switch is on and one while it is
// off. Both use the same group and index, so they share a picture. An entry without a switch goes
// by its default visibility. The static is built on first use and serves every window of the
// process.
const std::array<SliderSpec, numEditorSliders>& getSliderSpecs()
{
    static const std::array<SliderSpec, numEditorSliders> specs { {
        { speedBPMID, rotary, turntable, 0, 1, 141, 261, 322, 321, 230, 224, 144, nullptr, speedSyncOnID, 1 },
        { refreshBPMID, rotary, turntable, 1, 1, 1132, 261, 322, 321, 1221.5f, 224, 143, nullptr, refreshSyncOnID, 1 },
        { speedFreeID, rotary, turntable, 0, 0, 141, 261, 322, 321, 230, 224, 144, fmtMs, speedSyncOnID, 0 },
        { refreshFreeID, rotary, turntable, 1, 0, 1132, 261, 322, 321, 1221.5f, 224, 143, fmtMs, refreshSyncOnID, 0 },
        { shapeID, rotary, turntableKnob, 0, 1, 562, 545, 52, 49, 552.5f, 510, 71, fmtPercent, nullptr, 0 },
        { depthID, rotary, turntableKnob, 1, 1, 703, 545, 50, 49, 692.5f, 509, 71, fmtPercent, nullptr, 0 },
        { modeID, rotary, turntableKnob, 2, 1, 842, 545, 50, 49, 831.5f, 509, 71, nullptr, nullptr, 0 },
        { offsetID, rotary, turntableKnob, 3, 1, 981, 545, 52, 49, 971.5f, 510, 71, nullptr, nullptr, 0 },
        { pitchAmtID, rotary, effectKnob, 0, 1, 366, 738, 42, 42, 351.5f, 694, 71, fmtSemitones, nullptr, 0 },
        { distortGainID, rotary, effectKnob, 1, 1, 705, 738, 42, 42, 691, 695, 70, fmtPercent, nullptr, 0 },
        { bitcrushBitsID, rotary, effectKnob, 2, 1, 1044, 738, 42, 42, 1030, 694, 70, fmtPercent, nullptr, 0 },
        { degradePercentID, rotary, effectKnob, 3, 1, 1383, 738, 42, 42, 1369, 694, 70, fmtPercent, nullptr, 0 },
        { loPassFreqID, rotary, effectKnob, 4, 1, 366, 814, 42, 42, 351.5f, 874, 71, fmtFreq, nullptr, 0 },
        { hiPassFreqID, rotary, effectKnob, 5, 1, 705, 814, 42, 42, 690.5f, 874, 71, fmtFreq, nullptr, 0 },
        { compThreshID, rotary, effectKnob, 6, 1, 1044, 814, 42, 42, 1029.5f, 874, 71, fmtDB, nullptr, 0 },
        { limitThreshID, rotary, effectKnob, 7, 1, 1383, 814, 42, 42, 1368.5f, 874, 71, fmtDB, nullptr, 0 },
        { inputID, linear, fader, 0, 1, 234, 887, 244, 104, 133, 930, 71, fmtGainInf, nullptr, 0 },
        { mixID, linear, fader, 1, 1, 675, 887, 244, 104, 576, 930, 71, fmtPercent, nullptr, 0 },
        { outputID, linear, fader, 2, 1, 1117, 887, 244, 104, 1020, 930, 70, fmtGainInf, nullptr, 0 },
    } };
    return specs;
}

// Note the order: ON comes first here, while the renderer's switchAreas and switchStates run speed
// sync, ON, refresh sync.
const std::array<ButtonSpec, numEditorButtons>& getButtonSpecs()
{
    static const std::array<ButtonSpec, numEditorButtons> specs { {
        { onID, 741, 457, 113, 44 },
        { speedSyncOnID, 477, 340, 75, 28 },
        { refreshSyncOnID, 1043, 340, 75, 28 },
    } };
    return specs;
}

//==============================================================================
QDGramoluxAudioProcessorEditor::QDGramoluxAudioProcessorEditor (QDGramoluxAudioProcessor& p,
                                                                juce::AudioProcessorValueTreeState& state,
                                                                const juce::File& documentsFolder)
    : AudioProcessorEditor (p), processor (p), parameters (state), taskbar (p, state, documentsFolder)
{
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio (aspectRatio);
    // setSize calls resized at once, before the controls are set up; controlsInitialised makes it
    // stop early. The size must be known before the skin set is picked from it below.
    setSize (initialWidth, initialHeight);

    skinSet = skinSetFolderForWidth (getResourcesFolder(), expectedPhysicalWidth());
    prefetchSkin (skinSet);
    // Retained before initializeControls, which copies the processor's images into this window.
    processor.retainSkin (skinSet);

    for (auto* id : listenedIDs)
        parameters.addParameterListener (id, this);

    initializeControls();
}

QDGramoluxAudioProcessorEditor::~QDGramoluxAudioProcessorEditor()
{
    // The callback captures this, and the manager is reached through the processor, which outlives
    // the window.
    processor.getMidiLearnManager().onLearnStateChanged = nullptr;

    // once removed, no notification is running or can start (the parameter
    // state calls its listeners under a lock), so the refresh can be cancelled for good
    for (auto* id : listenedIDs)
        parameters.removeParameterListener (id, this);
    pendingRefresh.cancelPendingUpdate();

    // A control must not keep a look-and-feel that is destroyed before it, whatever the order of
    // the members.
    for (auto& slider : sliders)
        slider.setLookAndFeel (nullptr);
    for (auto& button : switchButtons)
        button.setLookAndFeel (nullptr);
    for (auto& slider : sliders)
        slider.removeListener (this);
    for (auto& label : labels)
        label.setLookAndFeel (nullptr);

    // every handle of this window goes before the skin is given back, so the
    // last window of the process leaves no pixels behind
    sampleInterface.reset();
    filmstripRenderer = {};
    baseImage = scrubBaseImage = viewToggleImage = viewToggleShadowImage = {};
    backdrop = {};
    processor.releaseSkin();
}

int QDGramoluxAudioProcessorEditor::expectedPhysicalWidth() const
{
    // the display the window most likely shows on, until a paint knows for sure
    float displayScale = 1.0f;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayScale = (float) display->scale;
    // An 800 wide window on a display of scale 2 with a global factor of 1 counts as 1600 pixels.
    // Without a display the scale stays 1.
    return juce::roundToInt ((float) getWidth() * displayScale * juce::Desktop::getInstance().getGlobalScaleFactor());
}

// Lists the picture files by need: first the background, the static shadow and the one quarter of
// each shown strip that holds the current frame, then the remaining files. addIfNotAlreadyThere
// keeps a file at its earlier place in the list.
void QDGramoluxAudioProcessorEditor::prefetchSkin (const juce::File& set) const
{
    const bool scrub = plainValue (viewModeID) >= 0.5f;
    juce::StringArray names;
    names.add (scrub ? "Gramolux_Scrub_Base_Image.png" : "Gramolux_Base_Image.png");
    names.add (scrub ? "Filmstrips/Scrub/Shadows/Shadow_Static_filmstrip.png" : "Shadow Static/static_shadow_layer.png");

    // the quarter file that holds each shown control's current frame
    const auto quarterOf = [this] (const SliderSpec& spec)
    {
        auto* parameter = parameters.getParameter (spec.paramID);
        // getValue is the 0 to 1 proportion; a missing parameter counts as 0. The whole-number
        // division then turns a frame into its quarter: with n frames in a quarter, frame n - 1 is
        // in quarter 0 and frame n in quarter 1.
        const int frame = filmstripFrameForProportion (parameter != nullptr ? parameter->getValue() : 0.0f);
        return frame / FilmstripRenderer::framesPerQuarter;
    };
    for (const auto& spec : getSliderSpecs())
    {
        const bool shown = spec.switchParamID != nullptr ? (spec.showWhenSwitchOn != 0) == switchIsOn (spec.switchParamID)
                                                         : spec.defaultVisible != 0;
        // Of two sliders sharing a dial just the shown one counts, and the SCRUBE view needs the
        // effect knobs and faders alone.
        if (! shown || (scrub && spec.group != effectKnob && spec.group != fader))
            continue;
        const auto i = (size_t) spec.index;
        const int q = quarterOf (spec);
        switch (spec.group)
        {
        case turntable:
            names.add ("Filmstrips/" + FilmstripRenderer::quarterFileName (i == 0 ? "Turntable_Speed" : "Turntable_Time", q));
            break;
        case turntableKnob:
            names.add ("Filmstrips/" + FilmstripRenderer::quarterFileName (FilmstripRenderer::knobNames[i], q));
            break;
        case effectKnob:
            names.add ("Filmstrips/" + FilmstripRenderer::quarterFileName (FilmstripRenderer::fxKnobNames[i], q));
            break;
        default:
            names.add ("Filmstrips/" + FilmstripRenderer::quarterFileName (FilmstripRenderer::sliderNames[i], q));
            // A fader's shadow moves with it, so the shadow has a strip and quarters of its own.
            names.add ("Filmstrips/Shadows/" + FilmstripRenderer::quarterFileName (FilmstripRenderer::sliderNames[i], q));
            break;
        }
    }

    // then the rest, in the background
    for (auto& name : FilmstripRenderer::preloadedFileNames())
        names.addIfNotAlreadyThere (name);
    names.addIfNotAlreadyThere ("Gramolux_Scrub_Base_Image.png");

    std::vector<juce::File> files;
    for (auto& name : names)
        files.push_back (set.getChildFile (name));
    SkinImages::prefetch (files);
}

// Call after retainSkin and with skinSet already naming the same set: the background and strips
// are taken from the processor, while the view switch pictures and the SCRUBE background are
// loaded from the skinSet folder.
void QDGramoluxAudioProcessorEditor::takeSkinImages()
{
    baseImage = processor.baseImage;
    filmstripRenderer.copyImagesFrom (processor.filmstripRenderer);

    const auto scrubFolder = skinSet.getChildFile ("Filmstrips").getChildFile ("Scrub");
    viewToggleImage = juce::ImageFileFormat::loadFrom (scrubFolder.getChildFile ("Toggle_Mode_filmstrip.png"));
    viewToggleShadowImage =
        juce::ImageFileFormat::loadFrom (scrubFolder.getChildFile ("Shadows").getChildFile ("Toggle_Mode_filmstrip.png"));
    // shared with every editor of the process, as the processor's images are: the
    // framework's image cache forgets it a few seconds after the window closes,
    // and decoding it again made every reopening take a third of a second
    scrubBaseImage = SkinImages::load (skinSet.getChildFile ("Gramolux_Scrub_Base_Image.png"));
}

// Swaps the pictures when the width asks for another set and does nothing otherwise, so resized
// and paintBackdrop can call it every time. sampleInterface is used unchecked; both callers get
// here after controlsInitialised is set.
void QDGramoluxAudioProcessorEditor::useSkinSetFor (int physicalWidth)
{
    const auto wanted = skinSetFolderForWidth (getResourcesFolder(), physicalWidth);
    if (wanted == skinSet)
        return;

    // a window grown past the reduced set, or moved to a HiDPI screen: the
    // other set is decoded while this one is still held, then this one goes
    prefetchSkin (wanted);
    processor.retainSkin (wanted);
    // skinSet changes before takeSkinImages, which reads it. The release waits until the sample
    // panel has moved to the new files too, so the window has replaced its handles by then.
    skinSet = wanted;
    takeSkinImages();
    sampleInterface->loadFilmstrips (skinSet);
    processor.releaseSkin();
    SkinImages::releaseUnused();
}

// Builds the controls in an order that matters: style and listener before the attachment, and all
// controls before controlsInitialised is set and the first labels, frames and layout are worked
// out.
void QDGramoluxAudioProcessorEditor::initializeControls()
{
    rotaryLaf.hidden = true;
    toggleLaf.hidden = true;
    horizontalLaf.hidden = true;

    // Set before resized lays out the labels, because their widths are measured with this font.
    editorFont = juce::Font (
        juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf, (size_t) BinaryData::DMSansRegular_ttfSize));

    const auto& specs = getSliderSpecs();
    for (size_t k = 0; k < specs.size(); ++k)
    {
        auto& slider = sliders[k];
        if (specs[k].style == linear)
        {
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setLookAndFeel (&horizontalLaf);
            // a drag moves the fader from where it was instead of jumping to the click
            slider.setSliderSnapsToMousePosition (false);
        }
        else
        {
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setLookAndFeel (&rotaryLaf);
        }
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        slider.addListener (this);
        ControlTooltips::attach (slider, specs[k].paramID);
        addAndMakeVisible (slider);
        // The attachment gives the slider its parameter's range and value, so it is made once the
        // style and the listener are in place.
        sliderAttachments[k] =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, specs[k].paramID, slider);
    }

    const auto& buttonSpecs = getButtonSpecs();
    for (size_t k = 0; k < buttonSpecs.size(); ++k)
    {
        auto& button = switchButtons[k];
        button.setClickingTogglesState (true);
        button.setLookAndFeel (&toggleLaf);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        ControlTooltips::attach (button, buttonSpecs[k].paramID);
        addAndMakeVisible (button);
        buttonAttachments[k] =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, buttonSpecs[k].paramID, button);
    }

    for (size_t k = 0; k < specs.size(); ++k)
    {
        auto& label = labels[k];
        label.setLookAndFeel (&textFieldLaf);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
        label.setColour (juce::Label::backgroundColourId, TextFieldStyle::fieldTop);
        TextFieldStyle::styleForTyping (label);
        // A single click does nothing, a double click opens the text editor, and leaving that
        // editor keeps the typed text instead of discarding it.
        label.setEditable (false, true, false);
        // The callback lets the handler have the labels rewritten from the parameters.
        TypedValueHandler::install (label, TypedValueHandler (parameters, specs[k].paramID, *this, [this] { updateLabels(); }));
        ControlTooltips::attach (label, specs[k].paramID);
        // Appends to the text that attach has just set, so it must follow it.
        label.setTooltip (label.getTooltip() + "\nDouble-click to type a value");
        addAndMakeVisible (label);
    }

    triggerSwitch.setFont (editorFont);
    triggerSwitch.setSource (processor.getTriggerSource());
    triggerSwitch.onChange = [this] (NoteTriggers::Source source)
    {
        processor.getEditHistory().perform (EditHistory::Scope::triggerSettings(), "Trigger",
                                            [&] { processor.setTriggerSource (source); });
    };
    triggerSwitch.readSource = [this] { return processor.getTriggerSource(); };
    addAndMakeVisible (triggerSwitch);

    addAndMakeVisible (taskbar);
    // a click on the window's background keeps the keys (undo, redo) in the window
    setWantsKeyboardFocus (true);
    taskbar.onMidiLearnRequested = [this] { startMidiLearn(); };
    taskbar.onClearMidiMappingsRequested = [this] { askToClearAllMidiMappings(); };
    taskbar.onMidiMappingsRequested = [this] { showMidiMappings(); };
    taskbar.onTooltipsShownChanged = [this] (bool shown) { showTooltips (shown); };
    // Low latency takes the pitch shifter out: updateLabels disables its knob and changes its text
    // to Off, and the repaint dims the picture.
    taskbar.onLowLatencyChanged = [this]
    {
        updateLabels();
        repaint();
    };

    sampleInterface = std::make_unique<SampleInterfaceComponent> (processor, parameters, skinSet);
    sampleInterface->userSettings = taskbar.getUserSettings();
    // Added hidden; updateViewMode shows it when the SCRUBE view is on.
    addChildComponent (*sampleInterface);
    takeSkinImages();

    // a click selects the segment it lands on instead of flipping the view
    viewModeButton.setClickingTogglesState (false);
    // only the framework's hover and press highlight remains of the button's drawing
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId, juce::TextButton::textColourOffId,
                     juce::TextButton::textColourOnId })
        viewModeButton.setColour (id, invisible);
    viewModeButton.setColour (juce::ComboBox::outlineColourId, invisible);
    viewModeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    viewModeButton.onClick = [this] { updateViewMode(); };
    ControlTooltips::attach (viewModeButton, viewModeID);
    addAndMakeVisible (viewModeButton);
    viewModeAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, viewModeID, viewModeButton);

    showTooltips (userSettings()->getBool (showTooltipsKey, true));

    // Set before the calls below, as updateLabels and updateViewMode return at once without it and
    // resized stops after the overlays. The resized call that came from setSize did no more than
    // that, so the controls get their first layout here.
    controlsInitialised = true;
    updateLabels();
    syncFilmstripFrames();
    updateViewMode();
    resized();
}

//==============================================================================
void QDGramoluxAudioProcessorEditor::resized()
{
    using namespace SkinGeometry;
    const auto s = scaleOf (*this);

    taskbar.setWindowRatio (s.x);
    // The overlays are sized ahead of the early return and take the whole window, so that their
    // coordinates equal the editor's, as controlAtPoint expects.
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds (getLocalBounds());
    if (midiMappingsWindow != nullptr)
        midiMappingsWindow->setBounds (getLocalBounds());
    if (! controlsInitialised)
        return;

    const auto& a = designAreas;
    taskbar.setBounds (toPixels (a.taskbar, s));

    viewToggleArea = toPixels (a.viewToggle, s);
    // The clickable strip is higher than the picture by the reach on both sides; viewToggleArea
    // keeps the picture's own size for painting.
    viewModeButton.setBounds (withReach (viewToggleArea, viewToggleReach, s));
    viewToggleShadowArea = toPixels (a.viewToggleShadow, s);
    sampleInterface->setBounds (getLocalBounds());

    auto& r = filmstripRenderer;
    // The order is speed sync, ON, refresh sync, as paint fills switchStates and draws the three
    // switches.
    r.switchAreas = { toArea (a.speedSync, s), toArea (a.on, s), toArea (a.refreshSync, s) };
    for (size_t i = 0; i < a.turntables.size(); ++i)
        r.turntableAreas[i] = toArea (a.turntables[i], s);
    for (size_t i = 0; i < a.knobs.size(); ++i)
        r.knobAreas[i] = toArea (a.knobs[i], s);
    for (size_t i = 0; i < a.effects.size(); ++i)
        r.fxAreas[i] = toArea (a.effects[i], s);
    for (size_t i = 0; i < a.faders.size(); ++i)
    {
        r.sliderAreas[i] = toArea (a.faders[i], s);
        r.sliderShadowAreas[i] = toArea (a.faderShadows[i], s);
    }
    r.staticShadowLiveArea = r.staticShadowScrubArea = toArea (a.staticShadow, s);
    backdrop = {}; // redrawn at the new size by the next paint
    // A host that opens the window larger than it was built gets the full set
    // before the reduced one is decoded for nothing; a smaller window goes back
    // to the reduced set at its next paint, which knows the real pixel scale.
    if (expectedPhysicalWidth() > reducedSkinMaxWidth)
        useSkinSetFor (expectedPhysicalWidth());

    const auto& specs = getSliderSpecs();
    for (size_t k = 0; k < specs.size(); ++k)
    {
        const auto& spec = specs[k];
        sliders[k].setBounds (toPixels ({ spec.x, spec.y, spec.w, spec.h }, s));
    }
    layOutLabels (s.x, s.y);
    const auto& buttonSpecs = getButtonSpecs();
    for (size_t k = 0; k < buttonSpecs.size(); ++k)
    {
        const auto& b = buttonSpecs[k];
        switchButtons[k].setBounds (toPixels ({ b.x, b.y, b.w, b.h }, s));
    }

    // centred in the free space between the two sync switches, above the ON panel
    triggerSwitch.setTextHeight (triggerTextHeight * juce::jmin (s.x, s.y));
    // The text height is set first, because the bounds the switch needs follow from its text; the
    // smaller of the two scales keeps the text from outgrowing either direction.
    triggerSwitch.setBounds (
        triggerSwitch.getNeededBounds ({ toPixels (triggerCentre.x, s.x), toPixels (triggerCentre.y, s.y) }));
}

bool QDGramoluxAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape goes to the learn overlay first and then to the mappings window, so with both open
    // one press reaches one of them. This serves the case where the focus is elsewhere in the
    // editor; with the focus they get the key themselves.
    if (key == juce::KeyPress::escapeKey && midiLearnOverlay != nullptr)
        return midiLearnOverlay->keyPressed (key);
    if (key == juce::KeyPress::escapeKey && midiMappingsWindow != nullptr)
        return midiMappingsWindow->keyPressed (key);
    // the controls pass Ctrl keys on, so undo and redo work wherever the focus is
    return HistoryCommands::runKey (processor.getEditHistory(), key);
}

// Applies the choice, stores it when it differs from the stored one, and creates or destroys the
// tooltip window. Calling it again with the same value changes nothing. The stored value defaults
// to shown, here as in initializeControls, so the two defaults must stay equal.
void QDGramoluxAudioProcessorEditor::showTooltips (bool shown)
{
    // a settings file that cannot be written still keeps the choice for this process
    if (userSettings()->getBool (showTooltipsKey, true) != shown)
        userSettings()->setBool (showTooltipsKey, shown);
    taskbar.tooltipsShown = shown;
    // The lambda fetches the mappings when it is called, so a binding made after the tooltip
    // window was created is included.
    if (shown && tooltipWindow == nullptr)
        tooltipWindow =
            std::make_unique<ControlTooltips::Window> (*this, [this] { return processor.getMidiMappings().mappings; });
    else if (! shown)
        tooltipWindow.reset();
}

std::shared_ptr<UserSettings> QDGramoluxAudioProcessorEditor::userSettings()
{
    // beside the user presets, shared by every window of the process
    return UserSettings::open (UserSettings::fileIn (taskbar.getPresetManager().presetFolder));
}

juce::String QDGramoluxAudioProcessorEditor::tooltipFor (juce::Component& component) const
{
    return ControlTooltips::textFor (component, [this] { return processor.getMidiMappings().mappings; });
}

//==============================================================================
void QDGramoluxAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    if (! controlsInitialised)
        return;

    const bool scrub = plainValue (viewModeID) >= 0.5f;
    paintBackdrop (g, scrub);

    auto& r = filmstripRenderer;
    // Read afresh at each paint, so a drawn switch follows its parameter.
    r.switchStates = { switchIsOn (speedSyncOnID), switchIsOn (onID), switchIsOn (refreshSyncOnID) };

    // SCRUBE is fully wet: the Mix fader is drawn dimmed at its top, whatever LIVE stores
    const auto faderFrame = [&r, scrub] (size_t i)
    { return scrub && i == mixFader ? filmstripFrameForProportion (1.0) : r.sliderFrames[i]; };
    const auto faderDarkening = [scrub] (size_t i) { return scrub && i == mixFader ? inactiveDarkening : 0.0f; };
    // Shadows are painted before the switches, knobs and faders so that they fall beneath them.
    // The Mix shadow uses the same frame as its fader.
    for (size_t i = 0; i < r.sliderShadowQuarters.size(); ++i)
        drawQuarterStrip (g, r.sliderShadowQuarters[i], faderFrame (i), r.sliderShadowAreas[i]);

    if (! scrub)
    {
        // Frame 1 is drawn while the switch is on and 0 while it is off. These switches and the
        // dials after them belong to the LIVE view.
        FilmstripRenderer::drawLEDFilmstrip (g, r.toggleLeftImage, r.switchStates[0] ? 1 : 0, r.switchAreas[0]);
        FilmstripRenderer::drawLEDFilmstrip (g, r.buttonOnImage, r.switchStates[1] ? 1 : 0, r.switchAreas[1]);
        FilmstripRenderer::drawLEDFilmstrip (g, r.toggleRightImage, r.switchStates[2] ? 1 : 0, r.switchAreas[2]);
        drawQuarterStrip (g, r.speedQuarters, r.turntableFrames[0], r.turntableAreas[0]);
        drawQuarterStrip (g, r.timeQuarters, r.turntableFrames[1], r.turntableAreas[1]);
        for (size_t i = 0; i < r.knobQuarters.size(); ++i)
            drawQuarterStrip (g, r.knobQuarters[i], r.knobFrames[i], r.knobAreas[i]);
    }

    for (size_t i = 0; i < r.fxKnobQuarters.size(); ++i)
    {
        // the pitch knob (the first) is out in low latency: drawn at half strength, like a synced tempo knob
        juce::Graphics::ScopedSaveState state (g);
        // The saved state ends with this pass of the loop, so the lower opacity does not reach the
        // next knob.
        if (i == 0 && processor.isLowLatency())
            g.setOpacity (inactiveKnobOpacity);
        drawQuarterStrip (g, r.fxKnobQuarters[i], r.fxFrames[i], r.fxAreas[i]);
    }
    for (size_t i = 0; i < r.sliderQuarters.size(); ++i)
        drawQuarterStrip (g, r.sliderQuarters[i], faderFrame (i), r.sliderAreas[i], faderDarkening (i));

    SkinGeometry::drawTwoFrameStrip (g, viewToggleShadowImage, scrub, viewToggleShadowArea);
    SkinGeometry::drawTwoFrameStrip (g, viewToggleImage, scrub, viewToggleArea);
}

//==============================================================================
void QDGramoluxAudioProcessorEditor::paintBackdrop (juce::Graphics& g, bool scrub)
{
    // The backdrop is kept at physical size: an 800 x 500 window at scale 1.5 gets a 1200 x 750
    // image. Turning a knob then costs a copy from it instead of scaling the large background and
    // shadow again.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) getWidth() * pixelScale);
    const int h = juce::roundToInt ((float) getHeight() * pixelScale);
    if (w < 1 || h < 1)
        return;

    // Size, view and scale are the key of the cache; resized empties it as well.
    if (backdrop.image.getWidth() != w || backdrop.image.getHeight() != h || backdrop.scrub != scrub ||
        backdrop.pixelScale != pixelScale)
    {
        // The physical width is certain here. The set is chosen before drawing, because a change
        // replaces the images that drawStaticLayers reads.
        useSkinSetFor (w);
        backdrop.image = juce::Image (juce::Image::RGB, w, h, true);
        juce::Graphics layers (backdrop.image);
        layers.addTransform (juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
        drawStaticLayers (layers, scrub, (float) getWidth(), (float) getHeight());
        backdrop.scrub = scrub;
        backdrop.pixelScale = pixelScale;
    }

    // one pixel of the cache per physical pixel: a plain copy, no resampling
    g.drawImageTransformed (backdrop.image,
                            juce::AffineTransform::scale ((float) getWidth() / (float) w, (float) getHeight() / (float) h));
}

void QDGramoluxAudioProcessorEditor::drawStaticLayers (juce::Graphics& g, bool scrub, float width, float height)
{
    // If the SCRUBE background did not load, the LIVE one stands in.
    const auto& background = scrub && scrubBaseImage.isValid() ? scrubBaseImage : baseImage;
    if (background.isValid())
    {
        const float iw = (float) background.getWidth(), ih = (float) background.getHeight();
        // A picture with the window's ratio is stretched to fit. Any other is treated as a full
        // canvas: 3840 x 2160 is moved by (-325, -77) and, for a window of 1595 x 1003, halved, so
        // (325, 77) lands on (0, 0) and (3515, 2083) on (1595, 1003).
        if (std::abs (iw / ih - (float) aspectRatio) < ratioTolerance)
            g.drawImageTransformed (background, juce::AffineTransform::scale (width / iw, height / ih));
        else
            g.drawImageTransformed (background, juce::AffineTransform::translation (-canvasLeft * iw, -canvasTop * ih)
                                                    .scaled (width / (canvasWidth * iw), height / (canvasHeight * ih)));
    }

    const auto& r = filmstripRenderer;
    const auto& shadow = scrub ? r.staticShadowScrub : r.staticShadowLive;
    const auto shadowArea = scrub ? r.staticShadowScrubArea : r.staticShadowLiveArea;
    if (shadow.isValid())
    {
        const juce::Graphics::ScopedSaveState saved (g);
        // Scaled to the size of the area first, then moved; the other way round the offset would
        // be scaled too.
        g.drawImageTransformed (shadow, juce::AffineTransform::scale (shadowArea.getWidth() / (float) shadow.getWidth(),
                                                                      shadowArea.getHeight() / (float) shadow.getHeight())
                                            .translated (shadowArea.getX(), shadowArea.getY()));
    }
}

float QDGramoluxAudioProcessorEditor::plainValue (const char* paramID) const
{
    // The value is in the parameter's own units, not 0 to 1, and is read atomically. An unknown ID
    // gives 0, which for viewModeID would mean the LIVE view.
    if (auto* value = parameters.getRawParameterValue (paramID))
        return value->load();
    return 0.0f;
}

int QDGramoluxAudioProcessorEditor::frameFor (int k)
{
    return SkinGeometry::frameOf (sliders[(size_t) k]);
}

// Writes the frame to the slot that paint reads. The two sliders of a dial share a slot, so the
// one stored last is what is drawn.
void QDGramoluxAudioProcessorEditor::storeFrame (const SliderSpec& spec, int frame)
{
    auto& r = filmstripRenderer;
    const auto i = (size_t) spec.index;
    switch (spec.group)
    {
    case turntable:
        r.turntableFrames[i] = frame;
        break;
    case turntableKnob:
        r.knobFrames[i] = frame;
        break;
    case effectKnob:
        r.fxFrames[i] = frame;
        break;
    default:
        r.sliderFrames[i] = frame;
        break;
    }
}

juce::Rectangle<float> QDGramoluxAudioProcessorEditor::rendererArea (const SliderSpec& spec) const
{
    const auto& r = filmstripRenderer;
    const auto i = (size_t) spec.index;
    switch (spec.group)
    {
    case turntable:
        return r.turntableAreas[i];
    case turntableKnob:
        return r.knobAreas[i];
    case effectKnob:
        return r.fxAreas[i];
    default:
        break;
    }
    // a fader also moves its shadow
    const auto area = r.sliderAreas[i], shadow = r.sliderShadowAreas[i];
    // Before the first layout either can be empty; the other then counts alone, and two empty ones
    // give an empty result that sliderValueChanged does not repaint.
    if (area.isEmpty())
        return shadow;
    if (shadow.isEmpty())
        return area;
    return area.getUnion (shadow);
}

void QDGramoluxAudioProcessorEditor::updateLabels()
{
    if (! controlsInitialised)
        return;

    const auto& specs = getSliderSpecs();
    for (size_t k = 0; k < specs.size(); ++k)
    {
        const auto& spec = specs[k];
        // Picks one slider of each pair: with speed sync on, the entry with showWhenSwitchOn 1 is
        // visible and the one with 0 is not. In the SCRUBE view updateViewMode has hidden both,
        // and setting the visibility here would bring one back.
        if (! scrubViewActive && spec.switchParamID != nullptr)
        {
            const bool visible = (spec.showWhenSwitchOn != 0) == switchIsOn (spec.switchParamID);
            sliders[k].setVisible (visible);
            labels[k].setVisible (visible);
        }

        // SCRUBE is fully wet: its Mix fader is shown inactive at 100 %, the stored value kept for LIVE;
        // in low latency the pitch shifter is out: its knob is drawn inactive and reads "Off"
        const bool inactiveMix = scrubViewActive && juce::String (spec.paramID) == mixID;
        const bool pitchOut = juce::String (spec.paramID) == pitchAmtID && processor.isLowLatency();
        const bool inactive = inactiveMix || pitchOut;
        // A disabled slider ignores the mouse, so the stored value cannot be changed by dragging a
        // control that has no effect at the moment.
        sliders[k].setEnabled (! inactive);
        labels[k].setEnabled (! inactive);
        labels[k].setEditable (false, ! inactive, false);
        // The text is set without notification, as it comes from the parameter and must not be
        // taken for a typed value. In the SCRUBE view the Mix label reads 100 % even if the
        // parameter holds, say, 40.
        labels[k].setText (pitchOut ? juce::String ("Off")
                                    : labelTextFor ((int) k, inactiveMix ? scrubMixPercent : plainValue (spec.paramID)),
                           juce::dontSendNotification);
    }
    // A switch may have changed which slider of a pair is shown, so the shared frames are stored
    // again.
    syncFilmstripFrames();
}

juce::String QDGramoluxAudioProcessorEditor::labelTextFor (int k, float plain) const
{
    const auto& spec = getSliderSpecs()[(size_t) k];
    // The entry's own formatter comes first. Otherwise the parameter makes the text, and it wants
    // the 0 to 1 proportion, so the plain value is converted.
    if (spec.formatter != nullptr)
        return spec.formatter (plain);
    if (auto* param = parameters.getParameter (spec.paramID))
        return param->getText (param->convertTo0to1 (plain), maxLabelTextLength);
    return {};
}

const std::array<WidestText, numEditorSliders>& QDGramoluxAudioProcessorEditor::getWidestLabelTexts() const
{
    // every window of the process has the same parameters and font: measured once
    static const auto widest = [this]
    {
        std::array<WidestText, numEditorSliders> texts;
        // Measured at one fixed height; layOutLabels scales the widths to the font in use, so a
        // resize needs no new measuring.
        const auto font = editorFont.withHeight (widestTextFontHeight);
        const auto& specs = getSliderSpecs();
        for (size_t k = 0; k < specs.size(); ++k)
            if (auto* param = parameters.getParameter (specs[k].paramID))
                texts[k] = widestText (
                    *param, [this, k] (float plain) { return labelTextFor ((int) k, plain); }, font);
        return texts;
    }();
    return widest;
}

void QDGramoluxAudioProcessorEditor::layOutLabels (float sx, float sy)
{
    // the font follows the window's height; each field is the skin's plate, grown
    // around its centre where the widest text the label can show needs more room
    const float fontHeight = TextFieldStyle::valueFontHeight (sy);
    const auto font = editorFont.withHeight (fontHeight);
    const int sidePadding = juce::roundToInt (labelSidePadding * fontHeight);
    // With a font height of 16 and a plate of 71 x 20, the side padding is 3 and the field height
    // 20 + 2 = 22, the same as the plate with its rim. Text 60 wide needs 68, so the plate's 73
    // wins; text 70 wide needs 78 and the field grows.
    const int fieldHeight = (int) std::ceil (fontHeight * (1.0f + 2.0f * labelEndPadding)) + labelFieldEdges;
    const auto& widest = getWidestLabelTexts();
    const auto& specs = getSliderSpecs();
    for (size_t k = 0; k < specs.size(); ++k)
    {
        const auto& s = specs[k];
        const auto plate = SkinGeometry::toPixels ({ s.labelX, s.labelY, s.labelW, labelHeight }, { sx, sy });
        const int textWidth = (int) std::ceil (widest[k].width * fontHeight / widestTextFontHeight);
        // never smaller than the plate with its rim, which would show around the field
        const int width = juce::jmax (plate.getWidth() + labelFieldEdges, textWidth + 2 * sidePadding + labelFieldEdges);
        const int height = juce::jmax (plate.getHeight() + labelFieldEdges, fieldHeight);
        auto& label = labels[k];
        TextFieldStyle::setFieldFont (label, font, { 0, sidePadding, 0, sidePadding });
        // a fader's caption sits right above its value: that field grows downwards only
        auto field = juce::Rectangle<int> (width, height).withCentre (plate.getCentre());
        // Starts one pixel above the plate, so the upper rim still covers it, and puts the extra
        // height below.
        if (s.group == fader)
            field.setY (plate.getY() - labelFieldEdges / 2);
        label.setBounds (field);
    }
}

// Stores the frame of the shown slider alone, since its hidden partner would overwrite the shared
// slot. It tests the switch rather than isVisible, so the LIVE dials keep the right frames while
// the SCRUBE view hides them.
void QDGramoluxAudioProcessorEditor::syncFilmstripFrames()
{
    const auto& specs = getSliderSpecs();
    for (size_t k = 0; k < specs.size(); ++k)
    {
        const auto& spec = specs[k];
        const bool shown = spec.switchParamID != nullptr ? (spec.showWhenSwitchOn != 0) == switchIsOn (spec.switchParamID)
                                                         : spec.defaultVisible != 0;
        if (shown)
            storeFrame (spec, frameFor ((int) k));
    }
}

void QDGramoluxAudioProcessorEditor::updateViewMode()
{
    if (! controlsInitialised)
        return;

    // updateLabels reads this flag, so it is set before that call.
    scrubViewActive = plainValue (viewModeID) >= 0.5f;
    // In the LIVE view this shows both sliders of each pair for a moment; updateLabels below then
    // hides the one its switch rules out, so it must run after this loop.
    for (int k = 0; k < numEditorSliders; ++k)
    {
        const bool visible = k >= firstAlwaysVisibleSlider || ! scrubViewActive;
        sliders[(size_t) k].setVisible (visible);
        labels[(size_t) k].setVisible (visible);
    }
    for (auto& button : switchButtons)
        button.setVisible (! scrubViewActive);
    triggerSwitch.setVisible (! scrubViewActive);
    sampleInterface->setVisible (scrubViewActive);

    updateLabels();

    // the text names the view a click switches to; it is drawn invisibly
    viewModeButton.setButtonText (scrubViewActive ? "LIVE" : "SCRUBE");
    // The sample panel fills the window, so the taskbar and the view switch are raised to the
    // front; false leaves the keyboard focus where it is.
    taskbar.toFront (false);
    viewModeButton.toFront (false);
    // an open MIDI learn overlay must keep covering everything, or a view change
    // under it would let clicks through to the taskbar and the view switch
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->toFront (false);
    repaint();
}

//==============================================================================
void QDGramoluxAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float)
{
    // A host may change parameters from a thread other than the message thread, so no component is
    // touched here. A view change needs no labels flag, because updateViewMode updates the labels
    // itself.
    if (parameterID == viewModeID)
        pendingRefresh.viewMode.store (true);
    else
        pendingRefresh.labels.store (true);
    pendingRefresh.triggerAsyncUpdate();
}

void QDGramoluxAudioProcessorEditor::handlePendingRefreshes()
{
    // Drops an update that is still posted, as its work is done here. Each flag is fetched and
    // reset in one step, so a change arriving meanwhile sets it again and triggers a new update.
    // The view goes first, as the labels depend on it.
    pendingRefresh.cancelPendingUpdate();
    if (pendingRefresh.viewMode.exchange (false))
        updateViewMode();
    if (pendingRefresh.labels.exchange (false))
        updateLabels();
}

void QDGramoluxAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    const auto& specs = getSliderSpecs();
    for (size_t k = 0; k < specs.size(); ++k)
    {
        if (&sliders[k] != slider)
            continue;

        storeFrame (specs[k], frameFor ((int) k));
        // The repaint covers the picture, not the slider, and for a fader its shadow too. The
        // input fader with its shadow spans y 790.5 to 1012.5 in the design space, beyond the
        // window's 1003, so the area is cut to the window.
        const auto area = rendererArea (specs[k]);
        const int left = juce::roundToInt (area.getX()), top = juce::roundToInt (area.getY());
        const auto dirty =
            juce::Rectangle<int> (left, top, juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()))
                .getIntersection (getLocalBounds());
        if (! dirty.isEmpty())
            repaint (dirty);
        return;
    }
}

//==============================================================================
juce::String QDGramoluxAudioProcessorEditor::controlAtPoint (juce::Point<int> position) const
{
    // a rectangle holds x <= p.x < x + w, as Rectangle::contains does
    const auto& specs = getSliderSpecs();
    // The visibility test decides between the two sliders on one dial, as their bounds are the
    // same.
    for (size_t k = 0; k < specs.size(); ++k)
        if (sliders[k].isVisible() && sliders[k].getBounds().contains (position))
            return specs[k].paramID;

    const auto& buttonSpecs = getButtonSpecs();
    for (size_t k = 0; k < buttonSpecs.size(); ++k)
        if (switchButtons[k].isVisible() && switchButtons[k].getBounds().contains (position))
            return buttonSpecs[k].paramID;

    // the view switch, and in the SCRUBE view the sample panel's buttons and knobs
    if (viewModeButton.isVisible() && viewModeButton.getBounds().contains (position))
        return viewModeID;
    // The panel looks up the point in its own coordinates, hence the subtraction.
    if (sampleInterface->isVisible())
        return ControlTooltips::learnableControlAt (*sampleInterface, position - sampleInterface->getPosition());
    // Empty tells the overlay that no control was hit, and it goes on waiting.
    return {};
}

juce::String QDGramoluxAudioProcessorEditor::displayNameFor (const juce::String& paramID) const
{
    if (auto* param = parameters.getParameter (paramID))
        return param->getName (256);
    // An ID that is not a parameter has no name there, so the tooltips supply it.
    return ControlTooltips::controlName (paramID);
}

void QDGramoluxAudioProcessorEditor::startMidiLearn()
{
    auto& manager = processor.getMidiLearnManager();
    // Learning starts before the overlay is built, because its constructor reads the state to
    // choose the button.
    manager.startLearning();

    // the new overlay replaces one that is still open
    midiLearnOverlay = std::make_unique<MidiLearnOverlay> (
        manager, [this] (juce::Point<int> p) { return controlAtPoint (p); },
        [this] (const juce::String& id) { return displayNameFor (id); });
    midiLearnOverlay->overlayFont = editorFont;
    midiLearnOverlay->bindAround = [this] (const std::function<void()>& bind)
    { processor.getEditHistory().perform (EditHistory::Scope::mappings(), "MIDI Learn", bind); };
    midiLearnOverlay->repaint();
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (getLocalBounds());
    // true also asks for the keyboard focus, so that Escape reaches the overlay.
    midiLearnOverlay->toFront (true);

    // Set once the overlay is in place. It captures this, so the destructor clears it.
    manager.onLearnStateChanged = [this] { learnStateChanged(); };
}

void QDGramoluxAudioProcessorEditor::learnStateChanged()
{
    // the manager is in the middle of its operation: change the overlay after it returned
    juce::MessageManager::callAsync (
        [safeEditor = juce::Component::SafePointer<QDGramoluxAudioProcessorEditor> (this)]
        {
            if (safeEditor != nullptr)
                safeEditor->refreshMidiLearnOverlay();
        });
}

void QDGramoluxAudioProcessorEditor::refreshMidiLearnOverlay()
{
    if (midiLearnOverlay == nullptr)
        return;
    // The state is read now, not when the message was posted, so after several quick changes the
    // overlay shows the latest one.
    if (processor.getMidiLearnManager().getLearnState() == MidiLearnManager::Idle)
        midiLearnOverlay.reset();
    else
        midiLearnOverlay->updateFromLearnState();
}

void QDGramoluxAudioProcessorEditor::clearAllMidiMappings()
{
    processor.getEditHistory().perform (EditHistory::Scope::mappings(), "Clear All MIDI Mappings",
                                        [this] { processor.getMidiLearnManager().clearAllMappings(); });
}

void QDGramoluxAudioProcessorEditor::askToClearAllMidiMappings()
{
    // The answer may arrive after the window was closed; the pointer is then null and nothing is
    // cleared.
    confirmClearMidiMappings (
        [safeEditor = juce::Component::SafePointer<QDGramoluxAudioProcessorEditor> (this)] (bool clear)
        {
            if (safeEditor != nullptr && clear)
                safeEditor->clearAllMidiMappings();
        });
}

void QDGramoluxAudioProcessorEditor::askToClear (std::function<void (bool clear)> answer)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Clear All MIDI Mappings")
                             .withMessage ("Remove every MIDI controller and note binding of this plug-in?")
                             .withButton ("Clear All")
                             .withButton ("Cancel");
    // Result 1 is the first button, Clear All. Any other result is passed on as false.
    juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) { answer (result == 1); });
}

void QDGramoluxAudioProcessorEditor::showMidiMappings()
{
    // A new window replaces one that is still open. Its constructor already calls displayNameFor
    // to fill the rows; the font can follow, as it is used in painting and not in that first
    // filling.
    midiMappingsWindow =
        std::make_unique<MidiMappingsWindow> (processor, [this] (const juce::String& id) { return displayNameFor (id); });
    midiMappingsWindow->font = editorFont;
    midiMappingsWindow->onClose = [this]
    {
        // after the Close button's click has returned, as the button goes with the window
        juce::MessageManager::callAsync (
            [safeEditor = juce::Component::SafePointer<QDGramoluxAudioProcessorEditor> (this)]
            {
                if (safeEditor != nullptr)
                    safeEditor->midiMappingsWindow.reset();
            });
    };
    addAndMakeVisible (*midiMappingsWindow);
    midiMappingsWindow->setBounds (getLocalBounds());
    midiMappingsWindow->toFront (true);
}

bool QDGramoluxAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Files are taken in the SCRUBE view alone, where the sample panel is visible.
    return sampleInterface->isVisible() && sampleInterface->isInterestedInFileDrag (files);
}

void QDGramoluxAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    // The panel fills the editor from its corner, so x and y need no conversion.
    sampleInterface->fileDragEnter (files, x, y);
}

void QDGramoluxAudioProcessorEditor::fileDragExit (const juce::StringArray& files)
{
    sampleInterface->fileDragExit (files);
}

// A drop after the view has changed is passed on as an exit, so the panel gets an end to the drag
// that fileDragEnter announced.
void QDGramoluxAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // the view may have changed while the file was dragged
    if (isInterestedInFileDrag (files))
        sampleInterface->filesDropped (files, x, y);
    else
        sampleInterface->fileDragExit (files);
}
