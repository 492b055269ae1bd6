/*
 * Draws the sample panel from filmstrip pictures and lays invisible JUCE buttons and sliders over
 * them to take the mouse. Clicks and drags change parameters or the processor's slots, and a timer
 * polls those same parameters, so the host, MIDI and the panel's own controls all reach the screen
 * by one path. The drawnControls table ties each picture to its control, its design rectangle and
 * the rule that picks its frame; resized(), paint() and the timer all walk it. The curve and
 * waveform on show are the panel's copy of one slot, renewed by refreshFromProcessor() after each
 * load, menu edit or slot change.
 */
#include "editor/SampleInterfaceComponent.h"
#include "EditHistory.h"
#include "params/ValueLabels.h"

#include "editor/ControlTooltips.h"
#include "midi/MidiControls.h"
#include "skin/SkinGeometry.h"

#include <cmath>

using namespace ParameterIDs;

namespace
{
// the sync and loop switches take clicks this far (design units) above and below their picture
constexpr float switchClickMargin = 8.0f;
// room between a value field's text and its edges, in font heights, and its rim
constexpr float fieldSidePadding = 0.2f;
constexpr float fieldEndPadding = 0.1f;
constexpr int fieldEdges = 2;
// Factor applied to red, green and blue for the tempo knob's dark pictures: 0.5 halves them, so a
// channel of 200 becomes 100.
constexpr float tempoDarkAmount = 0.5f;
// Has to agree with the size of the button array and of Layout::slotButtons, since loops up to
// this number index both.
constexpr int numSlotButtons = 8;

const juce::Colour valueTextColour { 0xff2a2a2a };
const juce::Colour fileNameColour { 0xffe8951c };

// Stands in the name field for a slot whose summary has an empty name.
const char* const emptySlotName = "-";
// Shown in the tempo field in place of a number while sync is on, so it also counts when the
// field's width is measured.
const char* const hostTempoText = "Host";
const char* const dialogTitle = "Select an audio sample to load";
const char* const loadFailedTitle = "Load failed";

// A knob's frames are spread over several images, each a horizontal row of framesPerQuarter cells.
// Dividing the frame number picks the image and the remainder picks the cell: frame
// framesPerQuarter + 2 is cell 2 of the second image. The frame must lie within the quarters, as
// the index is not checked here.
void drawKnob (juce::Graphics& g, const FilmstripRenderer::Quarters& quarters, int frame, juce::Rectangle<int> area)
{
    const auto& image = quarters[(size_t) (frame / FilmstripRenderer::framesPerQuarter)];
    // A picture that did not load draws nothing. One narrower than its number of cells would give
    // a cell width of zero.
    if (! image.isValid() || image.getWidth() < FilmstripRenderer::framesPerQuarter)
        return;
    const int frameWidth = image.getWidth() / FilmstripRenderer::framesPerQuarter;
    g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 frameWidth * (frame % FilmstripRenderer::framesPerQuarter), 0, frameWidth, image.getHeight());
}

} // namespace

// Design units, turned into pixels by resized(). Each button is 104 wide and the left edges are
// 110 or 111 apart, so the gaps are 6 or 7: the first button ends at 459.5 and the second starts
// at 466.5.
const std::array<juce::Rectangle<float>, 8> SampleInterfaceComponent::Layout::slotButtons = []
{
    // one row of equal buttons; the gaps between them differ by a unit
    const float lefts[] = { 355.5f, 466.5f, 577.5f, 688.5f, 798.5f, 908.5f, 1019.5f, 1129.5f };
    std::array<juce::Rectangle<float>, 8> buttons;
    for (size_t k = 0; k < buttons.size(); ++k)
        buttons[k] = { lefts[k], 285.5f, 104.0f, 35.0f };
    return buttons;
}();
const juce::Rectangle<float> SampleInterfaceComponent::Layout::loadButton { 62.5f, 413.5f, 245.0f, 55.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::playButton { 1287.5f, 448.5f, 245.0f, 62.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::muteButton { 1287.5f, 532.5f, 245.0f, 62.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::syncSwitch { 1292.5f, 379.5f, 122.0f, 22.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::loopSwitch { 1417.5f, 379.5f, 123.0f, 22.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::syncShadow { 1228.5f, 346.5f, 300.0f, 133.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::loopShadow { 1347.5f, 345.5f, 321.0f, 137.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::barsKnob { 75.5f, 537.5f, 71.0f, 56.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::tempoKnob { 212.5f, 537.5f, 69.0f, 56.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::barsField { 75.5f, 602.5f, 71.0f, 22.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::tempoField { 212.5f, 602.5f, 69.0f, 22.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::fileNameField { 53.5f, 369.5f, 267.0f, 33.0f };
const juce::Rectangle<float> SampleInterfaceComponent::Layout::curveEditor { 375.5f, 354.5f, 844.0f, 269.0f };

// Order matters here: the look-and-feels exist before the setup calls that hand them out, the
// drawing table is filled before its frame functions are called, and the timer starts last because
// its callback uses all of it.
SampleInterfaceComponent::SampleInterfaceComponent (QDGramoluxAudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                                    const juce::File& resourcesFolder)
    : slotMenus (p), processor (p), valueTreeState (state)
{
    // These pointers are kept for the life of the panel and read later without a null test, so
    // each of these IDs must exist in the parameter tree.
    scrubSlotValue = valueTreeState.getRawParameterValue (scrubSlotID);
    sampleSyncValue = valueTreeState.getRawParameterValue (sampleSyncID);
    sampleLoopValue = valueTreeState.getRawParameterValue (sampleLoopID);
    samplePlayValue = valueTreeState.getRawParameterValue (samplePlayID);
    onValue = valueTreeState.getRawParameterValue (onID);
    sampleBarsValue = valueTreeState.getRawParameterValue (sampleBarsID);
    sampleTempoValue = valueTreeState.getRawParameterValue (sampleTempoID);

    // the panel lies over the whole window: only its controls take the mouse
    setInterceptsMouseClicks (false, true);

    showLoadFailure = [] (const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, loadFailedTitle, message); };
    // The chooser is held in a member because the dialog runs asynchronously and has to outlive
    // this call; opening another one replaces it. A cancelled dialog hands on an empty file, which
    // loadSample() turns away.
    launchFileDialog = [this] (const juce::File& startFolder, std::function<void (const juce::File&)> chosen)
    {
        fileChooser = std::make_unique<juce::FileChooser> (dialogTitle, startFolder, sampleFilePattern);
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                                  { chosen (chooser.getResult()); });
    };

    buildDrawnControls();
    loadFilmstrips (resourcesFolder);
    // The sliders handle dragging while paint() draws the knob pictures, so this has to be ready
    // before setupKnob() passes it on.
    knobLookAndFeel = std::make_unique<TransparentSliderLAF>();
    knobLookAndFeel->hidden = true;

    setupKnob (barsKnob, sampleBarsID, barsAttachment);
    setupKnob (tempoKnob, sampleTempoID, tempoAttachment);
    textLookAndFeel = std::make_unique<TextFieldLAF>();
    setupValueLabel (barsValueLabel, sampleBarsID);
    setupValueLabel (tempoValueLabel, sampleTempoID);
    // Needs the parameters but no window size: resized() scales the measured widths later.
    measureWidestFieldTexts();

    for (int k = 1; k <= (int) slotButtons.size(); ++k)
    {
        auto& button = slotButtons[(size_t) k - 1];
        makeTransparent (button);
        // which button is lit comes from the parameter, so the buttons keep no state
        button.onClick = [this, k] { setParameterNotifyingHost (scrubSlotID, (float) k); };
        // The parameter counts slots from 1 and the menus count from 0: the third button writes 3
        // on a click and opens the menu of slot 2.
        button.onMenu = [this, k] { showSlotMenu (k - 1); };
        ControlTooltips::attach (button, MidiControls::slotID (k));
        addAndMakeVisible (button);
    }

    setupToggle (syncButton, sampleSyncID, syncAttachment);
    setupToggle (loopButton, sampleLoopID, loopAttachment);
    setupToggle (playButton, samplePlayID, playAttachment);

    makeTransparent (loadButton);
    loadButton.onClick = [this] { chooseFile(); };
    loadButton.setTooltip ("Load a sample into the selected slot (or drop an audio file on the panel)");
    addAndMakeVisible (loadButton);

    // mute is the inverse of `on`: lit while the plug-in is switched off
    makeTransparent (muteButton);
    // Works from the current parameter value and not from a state of the button, so it stays right
    // when the host has changed `on` in between. A value of 1 becomes 0, and the mute picture
    // lights.
    muteButton.onClick = [this] { setParameterNotifyingHost (onID, onValue->load() >= 0.5f ? 0.0f : 1.0f); };
    ControlTooltips::attach (muteButton, MidiControls::muteID);
    muteButton.setTooltip ("Mute: switches the effect off and passes the input through unchanged");
    addAndMakeVisible (muteButton);

    // the editor draws the panel's copy; each edit is made by the processor on the slot shown
    curveEditor.curve = &shownCurve;
    // The processor returns the curve as it stands after the edit, and that result replaces the
    // copy the editor draws, so the screen follows what was stored and not what was asked for. An
    // edit is dropped while no valid slot is shown.
    curveEditor.editCurve = [this] (const CurveEditor::CurveEdit& edit)
    {
        if (juce::isPositiveAndBelow (shownSlot, QDGramoluxAudioProcessor::numSlots))
            shownCurve = processor.editSlotCurve (shownSlot, edit);
    };
    curveEditor.onContextMenu = [this] { showCurveMenu(); };
    // one step of the edit history per drag, double click or deleted point
    curveEditor.onEditStarted = [this]
    {
        // the slot whose curve is shown, which a slot change not yet drawn may have left behind
        const int shown =
            juce::isPositiveAndBelow (shownSlot, QDGramoluxAudioProcessor::numSlots) ? shownSlot : currentSlotIndex();
        // Taken before the first change of the gesture, so the history step can lead back to the
        // curve as it was.
        curveEditBefore = processor.getEditHistory().capture (EditHistory::Scope::curveOf (shown));
    };
    curveEditor.onEditFinished = [this]
    {
        if (curveEditBefore.has_value())
            processor.getEditHistory().record ("Edit Curve", std::move (*curveEditBefore));
        // Moving the value out leaves the optional engaged, so without this reset a second finish
        // with no start would record an emptied state.
        curveEditBefore.reset();
    };
    curveEditor.setInterceptsMouseClicks (true, true);

    // The menu answers asynchronously, possibly after the editor window has closed; the safe
    // pointer then turns null and the choice is dropped. Dismissing the menu also calls back, with
    // a result of 0.
    showMenu = [safeThis = juce::Component::SafePointer<SampleInterfaceComponent> (this)] (juce::PopupMenu menu,
                                                                                           std::function<void (int)> chosen)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                            [safeThis, chosen = std::move (chosen)] (int result)
                            {
                                if (safeThis != nullptr)
                                    chosen (result);
                            });
    };
    slotMenus.onLoadRequested = [this] (int slot)
    {
        // the dialog fills the selected slot, so the slot whose menu it was becomes the selected one
        setParameterNotifyingHost (scrubSlotID, (float) (slot + 1));
        chooseFile();
    };
    // Menu actions change the slot inside the processor, so the panel's copies of its name, curve
    // and sample have to be fetched again.
    slotMenus.onSlotEdited = [this] { refreshFromProcessor(); };
    addAndMakeVisible (curveEditor);

    sampleNameLabel.setText (emptySlotName, juce::dontSendNotification);
    sampleNameLabel.setJustificationType (juce::Justification::centred);
    sampleNameLabel.setColour (juce::Label::textColourId, fileNameColour);
    sampleNameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    sampleNameLabel.setLookAndFeel (textLookAndFeel.get());
    sampleNameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (sampleNameLabel);

    // Read before the refresh: if the count moves between the two calls, the next tick sees a
    // difference and refreshes again, so the change is not missed.
    lastSlotChangeCount = processor.getScrubSlotChangeCount();
    refreshFromProcessor();
    const auto states = currentStates();
    // Starting point for the timer's comparison, so the first tick repaints just what differs from
    // these frames.
    for (size_t i = 0; i < drawnControls.size(); ++i)
        shownFrames[i] = drawnControls[i].frameFor (states);
    startTimer (timerIntervalMs);
}

SampleInterfaceComponent::~SampleInterfaceComponent()
{
    // Stopped first, so that no tick runs while the controls are being taken apart.
    stopTimer();
    // The look-and-feels belong to this object, and JUCE expects no component to be using one when
    // it is destroyed.
    barsKnob.setLookAndFeel (nullptr);
    tempoKnob.setLookAndFeel (nullptr);
    for (auto* label : { &barsValueLabel, &tempoValueLabel, &sampleNameLabel })
        label->setLookAndFeel (nullptr);
    // an open dialog closes without running its completion
    fileChooser.reset();
}

// Counts from 0, as the processor's slot calls do, while the slot parameter counts from 1.
int SampleInterfaceComponent::currentSlotIndex() const noexcept
{
    return processor.getSelectedSlot();
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range that hosts work
// with. An unknown ID does nothing.
void SampleInterfaceComponent::setParameterNotifyingHost (const char* parameterID, float plainValue)
{
    if (auto* parameter = valueTreeState.getParameter (parameterID))
    {
        // a click is one gesture, for the host and for undo
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

void SampleInterfaceComponent::loadFilmstrips (const juce::File& resourcesFolder)
{
    const auto folder = resourcesFolder.getChildFile ("Filmstrips").getChildFile ("Scrub");
    // shared with every other panel and instance: decoded once per process
    auto load = [&folder] (const juce::String& name) { return SkinImages::load (folder.getChildFile (name)); };

    // The files are numbered from 1 and the controls from 0: slotControl (0) gets
    // Btn_1_filmstrip.png.
    for (int k = 0; k < numSlotButtons; ++k)
        slotControl (k).strip = load ("Btn_" + juce::String (k + 1) + "_filmstrip.png");
    drawnControls[loadControl].strip = load ("Btn_LoadSample_filmstrip.png");
    drawnControls[playControl].strip = load ("Btn_Play_filmstrip.png");
    drawnControls[muteControl].strip = load ("Btn_Mute_filmstrip.png");
    drawnControls[syncControl].strip = load ("Toggle_BPM_filmstrip.png");
    drawnControls[loopControl].strip = load ("Toggle_Loop_filmstrip.png");
    drawnControls[syncShadowControl].strip = load ("Shadows/Toggle_BPM_filmstrip.png");
    drawnControls[loopShadowControl].strip = load ("Shadows/Toggle_Loop_filmstrip.png");
    for (int q = 0; q < FilmstripRenderer::numQuarters; ++q)
    {
        barsQuarters[(size_t) q] = load (FilmstripRenderer::quarterFileName ("Knob_Bars", q));
        tempoQuarters[(size_t) q] = load (FilmstripRenderer::quarterFileName ("Knob_Tempo", q));
    }
    // Runs after the tempo quarters are loaded, since the dark set is computed from them. A
    // quarter that failed to load gives an empty dark one, which drawKnob() skips.
    for (int q = 0; q < FilmstripRenderer::numQuarters; ++q)
        tempoDarkQuarters[(size_t) q] = darken (tempoQuarters[(size_t) q], tempoDarkAmount);
}

// Returns a new image and leaves the given one as it was. The amount is clamped to 0 to 1, so a
// scaled channel cannot rise above its pixel's alpha, which premultiplied colour requires.
juce::Image SampleInterfaceComponent::darken (const juce::Image& image, float amount)
{
    if (! image.isValid())
        return {};

    // Scaling the premultiplied colour scales the plain colour by the same
    // amount and keeps alpha, so the bytes are scaled in place: the knob
    // quarters are large and this runs each time a window opens.
    auto copy = image.convertedToFormat (juce::Image::ARGB).createCopy();
    const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);
    const float factor = juce::jlimit (0.0f, 1.0f, amount);
    // One rounding per possible byte value, done once, replaces three float multiplications per
    // pixel. With a factor of 0.5, entry 200 holds 100 and entry 51 holds 26 or 25 by rounding.
    std::array<juce::uint8, 256> scaledByte {};
    for (int v = 0; v < 256; ++v)
        scaledByte[(size_t) v] = (juce::uint8) juce::roundToInt ((float) v * factor);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x, ++pixel)
            pixel->setARGB (pixel->getAlpha(), scaledByte[pixel->getRed()], scaledByte[pixel->getGreen()],
                            scaledByte[pixel->getBlue()]);
    }
    return copy;
}

void SampleInterfaceComponent::setupKnob (juce::Slider& knob, const char* parameterID,
                                          std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel (knobLookAndFeel.get());
    knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    ControlTooltips::attach (knob, parameterID);
    addAndMakeVisible (knob);
    // Made last: the attachment gives the slider the parameter's range and current value, then
    // keeps the two in step. The caller's member owns it, and the link ends when that member is
    // destroyed.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (valueTreeState, parameterID, knob);
}

// The attachment carries the button's toggle state to the parameter and back. The picture does not
// look at the button: currentStates() reads the parameter, so a change by the host lights it just
// the same.
void SampleInterfaceComponent::setupToggle (juce::TextButton& button, const char* parameterID,
                                            std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment)
{
    makeTransparent (button);
    button.setClickingTogglesState (true);
    ControlTooltips::attach (button, parameterID);
    addAndMakeVisible (button);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (valueTreeState, parameterID, button);
}

void SampleInterfaceComponent::setupValueLabel (juce::Label& label, const char* parameterID)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, valueTextColour);
    label.setColour (juce::Label::backgroundColourId, TextFieldStyle::fieldTop);
    TextFieldStyle::styleForTyping (label);
    label.setLookAndFeel (textLookAndFeel.get());
    // One click opens the text editor, a double click is not needed, and leaving the field keeps
    // what was typed.
    label.setEditable (true, false, false);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    ControlTooltips::attach (label, parameterID);
    label.setTooltip (label.getTooltip() + "\nClick to type a value");
    addAndMakeVisible (label);

    // The label is captured by reference, which holds because the callback is stored in that label
    // and cannot outlive it. Setting the stored value to NaN at the end forces a refresh, as NaN
    // differs from every number.
    label.onTextChange = [this, &label, parameterID]
    {
        if (auto* parameter = valueTreeState.getParameter (parameterID))
        {
            // typed text is read by the parameter's own conversion; what cannot be read changes nothing
            const float normalised = parameter->getValueForText (label.getText().trim());
            if (std::isfinite (normalised))
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
                parameter->endChangeGesture();
            }
        }
        // the next tick shows the stored value again, even when it did not change
        if (&label == &barsValueLabel)
            shownBars = std::numeric_limits<float>::quiet_NaN();
        else
            shownTempo = std::numeric_limits<float>::quiet_NaN();
    };
}

// Measures at one fixed font height, so the texts need not be measured again each time the window
// is resized; resized() scales the result in proportion to its font.
void SampleInterfaceComponent::measureWidestFieldTexts()
{
    const juce::Font font (fieldTextMeasureHeight);
    const auto parameterText = [this] (const char* id)
    {
        return [parameter = valueTreeState.getParameter (id)] (float plain)
        { return parameter->getText (parameter->convertTo0to1 (plain), 1024); };
    };
    // The text comes from the parameter's own formatting, so the width covers units and decimals
    // as the field will show them.
    if (auto* bars = valueTreeState.getParameter (sampleBarsID))
        widestBarsText = widestText (*bars, parameterText (sampleBarsID), font).width;
    if (auto* tempo = valueTreeState.getParameter (sampleTempoID))
        widestTempoText =
            juce::jmax (widestText (*tempo, parameterText (sampleTempoID), font).width, font.getStringWidthFloat (hostTempoText));
}

// Leaves the field alone while the user is typing, or a parameter change from the host would
// overwrite the half-typed text. No notification is sent, because that would run onTextChange and
// write the value back.
void SampleInterfaceComponent::syncValueLabel (juce::Label& label, const char* parameterID)
{
    if (label.isBeingEdited())
        return;
    if (auto* parameter = valueTreeState.getParameter (parameterID))
        label.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
}

// The button still takes clicks and shows the hand cursor, but its text, fill and outline vanish
// so the picture painted beneath stays visible.
void SampleInterfaceComponent::makeTransparent (juce::TextButton& button)
{
    button.setButtonText ({});
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId, juce::TextButton::textColourOffId,
                     juce::TextButton::textColourOnId })
        button.setColour (id, juce::Colours::transparentBlack);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Fetches one summary of the selected slot and renews all that depends on it: name, load light,
// curve and waveform. Call it after any change to a slot made outside the curve editor's own
// edits.
void SampleInterfaceComponent::refreshFromProcessor()
{
    const int slot = currentSlotIndex();
    auto summary = processor.getSlotSummary (slot);

    sampleNameLabel.setText (summary.name.isEmpty() ? juce::String (emptySlotName) : summary.name, juce::dontSendNotification);
    shownSlotLoaded = summary.name.isNotEmpty();

    // a point selected on another slot's curve is not selected on this one
    if (slot != shownSlot)
        curveEditor.selectedIndex = -1;
    // Set after the comparison above, which needs the previous slot to tell a slot change from a
    // reload of the same one.
    shownSlot = slot;
    shownCurve = std::move (summary.curve);
    curveEditor.repaint();
    // The name was read earlier, so the curve and sample can be moved out of the summary. The new
    // sample goes in before the peaks are rebuilt.
    curveEditor.sample = std::move (summary.sample);
    curveEditor.rebuildWaveformPeaks();
    curveEditor.repaint();

    repaint();
}

void SampleInterfaceComponent::chooseFile()
{
    if (! launchFileDialog)
        return;
    // The answer may come long after this call returns. The weak reference turns null if the panel
    // is gone by then.
    launchFileDialog (sampleDialogFolder(),
                      [safeThis = juce::WeakReference<SampleInterfaceComponent> (this)] (const juce::File& chosen)
                      {
                          if (safeThis != nullptr)
                              safeThis->loadSample (chosen);
                      });
}

// The last folder used, if there are settings to ask; otherwise the music folder, or the home
// folder where no music folder exists.
juce::File SampleInterfaceComponent::sampleDialogFolder() const
{
    auto fallback = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (! fallback.isDirectory())
        fallback = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return userSettings != nullptr ? userSettings->getFolder (UserSettings::lastSampleFolderKey, fallback) : fallback;
}

// Shared by the file dialog and by dropped files. The load is one step of the edit history, and
// the panel is refreshed whether it worked or not.
void SampleInterfaceComponent::loadSample (const juce::File& file)
{
    // cancelled, nothing chosen, or a folder
    if (! file.existsAsFile())
        return;

    // the user was in that folder, whether or not this file can be used
    if (userSettings != nullptr)
        userSettings->setFolder (UserSettings::lastSampleFolderKey, file.getParentDirectory());

    // the slot selected now, which may differ from the one when the dialog opened
    const int slot = currentSlotIndex();
    // Stays empty on success; otherwise it holds the text for the failure message. The lambda
    // fills it by reference, so it is read after perform() returns.
    juce::String reason;
    processor.getEditHistory().perform (EditHistory::Scope::slotAt (slot), "Load Sample",
                                        [&] { reason = processor.loadSampleFile (slot, file); });
    refreshFromProcessor();
    if (reason.isNotEmpty() && showLoadFailure)
        showLoadFailure ("Cannot load " + file.getFullPathName() + ": " + reason);
}

// A menu click is kept from the base class, so the button is never pressed down and onClick does
// not run. On macOS a control-click counts as a menu click too.
void SampleInterfaceComponent::MenuButton::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::TextButton::mouseDown (e);
    else if (onMenu)
        onMenu();
}

void SampleInterfaceComponent::MenuButton::mouseUp (const juce::MouseEvent& e)
{
    // a right click opened the menu and selects nothing
    if (! e.mods.isPopupMenu())
        juce::TextButton::mouseUp (e);
}

void SampleInterfaceComponent::showSlotMenu (int slot)
{
    if (! showMenu)
        return;
    // Set before the menu is built, so the menu's scale follows the present size of the window.
    slotMenus.lookAndFeel.windowRatio = SkinGeometry::scaleOf (*this).x;
    // The slot is captured by value: the choice acts on the slot that was clicked, even if another
    // is selected while the menu is open.
    showMenu (slotMenus.slotMenu (slot), [this, slot] (int item) { slotMenus.perform (slot, item); });
}

void SampleInterfaceComponent::showCurveMenu()
{
    if (! showMenu)
        return;
    slotMenus.lookAndFeel.windowRatio = SkinGeometry::scaleOf (*this).x;
    // the menu acts on the slot whose curve it was opened on
    const int slot = shownSlot;
    showMenu (slotMenus.curveMenu (slot), [this, slot] (int item) { slotMenus.perform (slot, item); });
}

// Accepts exactly one file. Removing the asterisks turns a pattern such as "*.wav;*.aiff" into
// ".wav;.aiff", the list form that hasFileExtension() takes.
bool SampleInterfaceComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (juce::String (sampleFilePattern).removeCharacters ("*"));
}

void SampleInterfaceComponent::setDropHighlight (bool shown)
{
    // Repaints on a real change, so repeated calls with the same state cost nothing.
    if (curveEditor.dropHighlight != shown)
    {
        curveEditor.dropHighlight = shown;
        curveEditor.repaint();
    }
}

void SampleInterfaceComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    setDropHighlight (true);
}

void SampleInterfaceComponent::fileDragExit (const juce::StringArray&)
{
    setDropHighlight (false);
}

void SampleInterfaceComponent::filesDropped (const juce::StringArray& files, int, int)
{
    setDropHighlight (false);
    // Tests the files again, so a drop of several files or of another type loads nothing.
    if (isInterestedInFileDrag (files))
        loadSample (juce::File (files[0]));
}

// Turns the design rectangles into pixels for the current window size. The areas stored here are
// the ones paint() draws into and areasThatChanged() repaints, so picture and repaint region
// cannot drift apart.
void SampleInterfaceComponent::resized()
{
    using namespace SkinGeometry;
    const auto s = scaleOf (*this);

    for (auto& row : drawnControls)
    {
        // The shadow rows have an area to draw but no control to place.
        row.area = toPixels (row.design, s);
        // a switch takes clicks a little above and below its picture
        if (row.control != nullptr)
            row.control->setBounds (withReach (row.area, row.reach, s));
    }

    // the fields' text is the value labels' size; a field grows around its plate
    // where the widest text it can show needs more room
    const float fontHeight = TextFieldStyle::valueFontHeight (s.y);
    // With a font height of 16 the side padding is 3 and the field height is 20 + 2 = 22. A text
    // 40 wide then needs 40 + 6 + 2 = 48, which wins over a plate 30 wide, since the plate asks
    // for 32.
    const int sidePadding = juce::roundToInt (fieldSidePadding * fontHeight);
    const int fieldHeight = (int) std::ceil (fontHeight * (1.0f + 2.0f * fieldEndPadding)) + fieldEdges;
    for (auto* field : { &barsValueLabel, &tempoValueLabel })
    {
        const auto plate = toPixels (field == &barsValueLabel ? Layout::barsField : Layout::tempoField, s);
        const float widest = field == &barsValueLabel ? widestBarsText : widestTempoText;
        const int textWidth = (int) std::ceil (widest * fontHeight / fieldTextMeasureHeight);
        // never smaller than the plate with its rim, which would show around the field
        const int width = juce::jmax (plate.getWidth() + fieldEdges, textWidth + 2 * sidePadding + fieldEdges);
        const int height = juce::jmax (plate.getHeight() + fieldEdges, fieldHeight);
        TextFieldStyle::setFieldFont (*field, juce::Font (fontHeight), { 0, sidePadding, 0, sidePadding });
        // Centred on the plate, so any extra size spreads evenly to both sides.
        field->setBounds (juce::Rectangle<int> (width, height).withCentre (plate.getCentre()));
    }
    // the file name keeps to its field's height; a long one ends in an ellipsis
    const auto nameField = toPixels (Layout::fileNameField, s);
    sampleNameLabel.setFont (juce::Font (juce::jmin (fontHeight, (float) nameField.getHeight())));
    sampleNameLabel.setBounds (nameField);
    curveEditor.setBounds (toPixels (Layout::curveEditor, s));
}

// Fills one row per picture. The row's ID is its index in the table and so also its place in the
// drawing order, as paint() goes through the table from the start.
void SampleInterfaceComponent::buildDrawnControls()
{
    auto twoFrame = [] (bool lit) { return Frame { lit ? 1 : 0, false }; };
    auto row = [this] (DrawnControlId id, juce::Component* control, juce::Rectangle<float> design,
                       std::function<Frame (const ControlStates&)> frameFor, float reach = 0.0f)
    {
        auto& r = drawnControls[(size_t) id];
        r.control = control;
        r.design = design;
        r.reach = reach;
        r.frameFor = std::move (frameFor);
    };

    row (syncShadowControl, nullptr, Layout::syncShadow, [=] (const ControlStates& s) { return twoFrame (s.sync); });
    row (loopShadowControl, nullptr, Layout::loopShadow, [=] (const ControlStates& s) { return twoFrame (s.loop); });
    // The functions run long after this method has returned, so k and twoFrame are captured by
    // value. The slot in the states counts from 1: the button with k = 2 lights when the slot is
    // 3.
    for (int k = 0; k < numSlotButtons; ++k)
        row ((DrawnControlId) (firstSlotControl + k), &slotButtons[(size_t) k], Layout::slotButtons[(size_t) k],
             [=] (const ControlStates& s) { return twoFrame (s.slot == k + 1); });
    // the load button is lit while the slot holds a file
    row (loadControl, &loadButton, Layout::loadButton, [=] (const ControlStates& s) { return twoFrame (s.loaded); });
    row (playControl, &playButton, Layout::playButton, [=] (const ControlStates& s) { return twoFrame (s.play); });
    row (muteControl, &muteButton, Layout::muteButton, [=] (const ControlStates& s) { return twoFrame (s.mute); });
    row (
        syncControl, &syncButton, Layout::syncSwitch, [=] (const ControlStates& s) { return twoFrame (s.sync); },
        switchClickMargin);
    row (
        loopControl, &loopButton, Layout::loopSwitch, [=] (const ControlStates& s) { return twoFrame (s.loop); },
        switchClickMargin);
    row (barsControl, &barsKnob, Layout::barsKnob, [] (const ControlStates& s) { return Frame { s.barsFrame, false }; });
    // the tempo knob darkens while the host sets the tempo
    row (tempoControl, &tempoKnob, Layout::tempoKnob, [] (const ControlStates& s) { return Frame { s.tempoFrame, s.sync }; });
    // A row with quarters is drawn as a knob and the others as two-frame strips. The pointers
    // refer to members, so images loaded into them later are found without setting these again.
    drawnControls[barsControl].quarters = &barsQuarters;
    drawnControls[tempoControl].quarters = &tempoQuarters;
    drawnControls[tempoControl].darkQuarters = &tempoDarkQuarters;
}

// Used by both the timer and paint(), so they choose frames by the same rules. Switches count as
// on from 0.5 upwards. The load light comes from the last refresh, and the knob frames from the
// sliders' positions.
SampleInterfaceComponent::ControlStates SampleInterfaceComponent::currentStates()
{
    ControlStates states;
    states.slot = (int) scrubSlotValue->load();
    states.loaded = shownSlotLoaded;
    states.play = samplePlayValue->load() >= 0.5f;
    states.mute = onValue->load() < 0.5f; // mute shows the inverse of `on`
    states.sync = sampleSyncValue->load() >= 0.5f;
    states.loop = sampleLoopValue->load() >= 0.5f;
    states.barsFrame = SkinGeometry::frameOf (barsKnob);
    states.tempoFrame = SkinGeometry::frameOf (tempoKnob);
    return states;
}

// Returns one rectangle around all changed pictures, empty if none changed. Going from slot 1 to
// slot 3 covers button 2 as well, since it lies between them. Rows not yet laid out have an empty
// area and are passed over.
juce::Rectangle<int> SampleInterfaceComponent::areasThatChanged (const std::array<Frame, numDrawnControls>& now) const
{
    juce::Rectangle<int> dirty;
    for (size_t i = 0; i < drawnControls.size(); ++i)
    {
        const auto& area = drawnControls[i].area;
        if (shownFrames[i] != now[i] && ! area.isEmpty())
            dirty = dirty.isEmpty() ? area : dirty.getUnion (area);
    }
    return dirty.getIntersection (getLocalBounds());
}

// Compares the processor's state with what was last shown and updates just what differs, so a
// panel at rest costs no painting. The slot refresh comes before the frames are computed, because
// it sets the flag that lights the load button.
void SampleInterfaceComponent::timerCallback()
{
    // play head
    const float position = processor.getScrubEngine().scrubPosition.load();
    const bool active = processor.getScrubEngine().scrubActive.load();
    // Movements of up to 0.0001 are ignored to spare repaints. The stored position then stays as
    // it was, so slow movement adds up until it passes the limit.
    if (std::abs (position - curveEditor.playheadPosition) > 0.0001f || active != curveEditor.playheadActive)
    {
        curveEditor.playheadPosition = position;
        curveEditor.playheadActive = active;
        curveEditor.repaint();
    }

    // slot changes from the host, MIDI or a preset, and slots replaced by a restore
    const int slot = (int) scrubSlotValue->load() - 1;
    // The slot number alone would miss new content in the slot already selected; the count is
    // compared for that case.
    const auto slotChanges = processor.getScrubSlotChangeCount();
    if (slot != lastSlotIndex || slotChanges != lastSlotChangeCount)
    {
        lastSlotIndex = slot;
        lastSlotChangeCount = slotChanges;
        refreshFromProcessor();
    }

    // sync hands the tempo to the host
    const bool sync = sampleSyncValue->load() >= 0.5f;
    const float bars = sampleBarsValue->load();
    // Also true after typing in the field, which sets shownBars to NaN, so rejected text is
    // replaced by the stored value.
    if (bars != shownBars)
    {
        shownBars = bars;
        syncValueLabel (barsValueLabel, sampleBarsID);
    }
    const float tempo = sampleTempoValue->load();
    // Sync is part of the test because switching it changes the field even when the tempo stays
    // the same: from a number to "Host", or back.
    if ((int) sync != shownSync || tempo != shownTempo)
    {
        shownSync = (int) sync;
        shownTempo = tempo;
        // With sync on, both the knob and the field stop taking input, as the host's tempo
        // applies.
        tempoKnob.setEnabled (! sync);
        tempoValueLabel.setEnabled (! sync);
        tempoValueLabel.setEditable (! sync, false, false);
        if (! sync)
            syncValueLabel (tempoValueLabel, sampleTempoID);
        else if (! tempoValueLabel.isBeingEdited())
            tempoValueLabel.setText (hostTempoText, juce::dontSendNotification);
    }

    // repaint only the controls whose picture changed
    const auto states = currentStates();
    std::array<Frame, numDrawnControls> frames;
    for (size_t i = 0; i < drawnControls.size(); ++i)
        frames[i] = drawnControls[i].frameFor (states);
    // Has to come before shownFrames is overwritten, since it compares the new frames with the old
    // ones.
    const auto dirty = areasThatChanged (frames);
    shownFrames = frames;
    if (! dirty.isEmpty())
    {
        ++timerRepaints;
        repaint (dirty);
    }
}

// Reads the states afresh instead of using shownFrames, so a repaint asked for by the window
// system shows the present values even between two ticks.
void SampleInterfaceComponent::paint (juce::Graphics& g)
{
    const auto states = currentStates();
    for (const auto& row : drawnControls)
    {
        const auto frame = row.frameFor (states);
        // The dark set is used when the frame asks for it and the row has one. The bars knob has
        // none and keeps its normal pictures.
        if (row.quarters != nullptr)
            drawKnob (g, frame.dark && row.darkQuarters != nullptr ? *row.darkQuarters : *row.quarters, frame.index, row.area);
        else
            SkinGeometry::drawTwoFrameStrip (g, row.strip, frame.index == 1, row.area);
    }
}
