#include "editor/SampleInterfaceComponent.h"
#include "EditHistory.h"
#include "params/ValueLabels.h"

#include "editor/ControlTooltips.h"
#include "midi/MidiControls.h"

#include <cmath>

using namespace ParameterIDs;

namespace
{
constexpr float designWidth = 1595.0f;
constexpr float designHeight = 1003.0f;
// the sync and loop switches take clicks this far (design units) above and below their picture
constexpr float switchClickMargin = 8.0f;
// room between a value field's text and its edges, in font heights, and its rim
constexpr float fieldSidePadding = 0.2f;
constexpr float fieldEndPadding = 0.1f;
constexpr int fieldEdges = 2;
constexpr float tempoDarkAmount = 0.5f;

const juce::Colour valueTextColour { 0xff2a2a2a };
const juce::Colour fileNameColour { 0xffe8951c };

const char* const emptySlotName = "-";
const char* const hostTempoText = "Host";
const char* const dialogTitle = "Select an audio sample to load";
const char* const loadFailedTitle = "Load failed";

juce::Rectangle<int> scaled (juce::Rectangle<float> design, float sx, float sy)
{
    // roundToInt takes an exact half to the even neighbour: 466.5 gives 466, 355.5 gives 356
    return { juce::roundToInt (design.getX() * sx), juce::roundToInt (design.getY() * sy),
             juce::roundToInt (design.getWidth() * sx), juce::roundToInt (design.getHeight() * sy) };
}

// Draws frame 0 (left half, off) or 1 (right half, on) of a two-frame strip.
void drawTwoFrameStrip (juce::Graphics& g, const juce::Image& strip, bool on, juce::Rectangle<int> area)
{
    if (! strip.isValid() || strip.getWidth() < 2)
        return;
    const int frameWidth = strip.getWidth() / 2;
    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), on ? frameWidth : 0, 0, frameWidth,
                 strip.getHeight());
}

void drawKnob (juce::Graphics& g, const FilmstripRenderer::Quarters& quarters, int frame, juce::Rectangle<int> area)
{
    const auto& image = quarters[(size_t) (frame / FilmstripRenderer::framesPerQuarter)];
    if (! image.isValid() || image.getWidth() < FilmstripRenderer::framesPerQuarter)
        return;
    const int frameWidth = image.getWidth() / FilmstripRenderer::framesPerQuarter;
    g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 frameWidth * (frame % FilmstripRenderer::framesPerQuarter), 0, frameWidth, image.getHeight());
}

int knobFrame (juce::Slider& knob)
{
    return filmstripFrameForProportion (knob.valueToProportionOfLength (knob.getValue()));
}
} // namespace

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

SampleInterfaceComponent::SampleInterfaceComponent (QDGramoluxAudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                                    const juce::File& resourcesFolder)
    : processor (p), valueTreeState (state)
{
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
    launchFileDialog = [this] (const juce::File& startFolder, std::function<void (const juce::File&)> chosen)
    {
        fileChooser = std::make_unique<juce::FileChooser> (dialogTitle, startFolder, sampleFilePattern);
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                                  { chosen (chooser.getResult()); });
    };

    loadFilmstrips (resourcesFolder);
    knobLookAndFeel = std::make_unique<TransparentSliderLAF>();
    knobLookAndFeel->hidden = true;

    setupKnob (barsKnob, sampleBarsID, barsAttachment);
    setupKnob (tempoKnob, sampleTempoID, tempoAttachment);
    textLookAndFeel = std::make_unique<TextFieldLAF>();
    setupValueLabel (barsValueLabel, sampleBarsID);
    setupValueLabel (tempoValueLabel, sampleTempoID);
    measureWidestFieldTexts();

    for (int k = 1; k <= (int) slotButtons.size(); ++k)
    {
        auto& button = slotButtons[(size_t) k - 1];
        makeTransparent (button);
        // which button is lit comes from the parameter, so the buttons keep no state
        button.onClick = [this, k] { setParameterNotifyingHost (scrubSlotID, (float) k); };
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
    muteButton.onClick = [this] { setParameterNotifyingHost (onID, onValue->load() >= 0.5f ? 0.0f : 1.0f); };
    ControlTooltips::attach (muteButton, MidiControls::muteID);
    muteButton.setTooltip ("Mute: switches the effect off and passes the input through unchanged");
    addAndMakeVisible (muteButton);

    curveEditor.curve = &processor.getSlotCurve (currentSlotIndex());
    curveEditor.curveLock = &processor.getStateLock();
    curveEditor.repaint();
    curveEditor.onCurveEdited = [this]
    {
        const juce::ScopedLock stateEdit (processor.getStateLock());
        processor.commitScrubCurve();
    };
    // one step of the edit history per drag, double click or deleted point
    curveEditor.onEditStarted = [this]
    {
        // the slot whose curve is shown, which a slot change not yet drawn may have left behind
        int shown = currentSlotIndex();
        for (int slot = 0; slot < QDGramoluxAudioProcessor::numSlots; ++slot)
            if (curveEditor.curve == &processor.getSlotCurve (slot))
                shown = slot;
        curveEditBefore = processor.getEditHistory().capture (EditHistory::Scope::curveOf (shown));
    };
    curveEditor.onEditFinished = [this]
    {
        if (curveEditBefore.has_value())
            processor.getEditHistory().record ("Edit Curve", std::move (*curveEditBefore));
        curveEditBefore.reset();
    };
    curveEditor.setInterceptsMouseClicks (true, true);
    addAndMakeVisible (curveEditor);

    sampleNameLabel.setText (emptySlotName, juce::dontSendNotification);
    sampleNameLabel.setJustificationType (juce::Justification::centred);
    sampleNameLabel.setColour (juce::Label::textColourId, fileNameColour);
    sampleNameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    sampleNameLabel.setLookAndFeel (textLookAndFeel.get());
    sampleNameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (sampleNameLabel);

    lastSlotChangeCount = processor.getScrubSlotChangeCount();
    refreshFromProcessor();
    shownFrames = currentFrames();
    startTimer (timerIntervalMs);
}

SampleInterfaceComponent::~SampleInterfaceComponent()
{
    stopTimer();
    barsKnob.setLookAndFeel (nullptr);
    tempoKnob.setLookAndFeel (nullptr);
    for (auto* label : { &barsValueLabel, &tempoValueLabel, &sampleNameLabel })
        label->setLookAndFeel (nullptr);
    // an open dialog closes without running its completion
    fileChooser.reset();
}

int SampleInterfaceComponent::currentSlotIndex() const noexcept
{
    return processor.getSelectedSlot();
}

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

    for (int k = 0; k < (int) slotImages.size(); ++k)
        slotImages[(size_t) k] = load ("Btn_" + juce::String (k + 1) + "_filmstrip.png");
    loadImage = load ("Btn_LoadSample_filmstrip.png");
    playImage = load ("Btn_Play_filmstrip.png");
    muteImage = load ("Btn_Mute_filmstrip.png");
    syncImage = load ("Toggle_BPM_filmstrip.png");
    loopImage = load ("Toggle_Loop_filmstrip.png");
    syncShadowImage = load ("Shadows/Toggle_BPM_filmstrip.png");
    loopShadowImage = load ("Shadows/Toggle_Loop_filmstrip.png");
    for (int q = 0; q < FilmstripRenderer::numQuarters; ++q)
    {
        barsQuarters[(size_t) q] = load (FilmstripRenderer::quarterFileName ("Knob_Bars", q));
        tempoQuarters[(size_t) q] = load (FilmstripRenderer::quarterFileName ("Knob_Tempo", q));
    }
    for (int q = 0; q < FilmstripRenderer::numQuarters; ++q)
        tempoDarkQuarters[(size_t) q] = darken (tempoQuarters[(size_t) q], tempoDarkAmount);
}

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
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (valueTreeState, parameterID, knob);
}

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
    TextFieldStyle::applyEditingColours (label);
    label.setLookAndFeel (textLookAndFeel.get());
    label.setEditable (true, false, false);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    ControlTooltips::attach (label, parameterID);
    label.setTooltip (label.getTooltip() + "\nClick to type a value");
    addAndMakeVisible (label);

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

void SampleInterfaceComponent::measureWidestFieldTexts()
{
    const juce::Font font (fieldTextMeasureHeight);
    const auto parameterText = [this] (const char* id)
    {
        return [parameter = valueTreeState.getParameter (id)] (float plain)
        { return parameter->getText (parameter->convertTo0to1 (plain), 1024); };
    };
    if (auto* bars = valueTreeState.getParameter (sampleBarsID))
        widestBarsText = widestText (*bars, parameterText (sampleBarsID), font).width;
    if (auto* tempo = valueTreeState.getParameter (sampleTempoID))
        widestTempoText =
            juce::jmax (widestText (*tempo, parameterText (sampleTempoID), font).width, font.getStringWidthFloat (hostTempoText));
}

void SampleInterfaceComponent::syncValueLabel (juce::Label& label, const char* parameterID)
{
    if (label.isBeingEdited())
        return;
    if (auto* parameter = valueTreeState.getParameter (parameterID))
        label.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
}

void SampleInterfaceComponent::makeTransparent (juce::TextButton& button)
{
    button.setButtonText ({});
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId, juce::TextButton::textColourOffId,
                     juce::TextButton::textColourOnId })
        button.setColour (id, juce::Colours::transparentBlack);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SampleInterfaceComponent::refreshFromProcessor()
{
    const int slot = currentSlotIndex();
    std::shared_ptr<juce::AudioBuffer<float>> sample;
    juce::String name;
    {
        // a host may be restoring the slots on another thread
        const juce::ScopedLock reading (processor.getStateLock());
        name = processor.getSlotName (slot);
        sample = processor.getSlotSample (slot);
    }

    sampleNameLabel.setText (name.isEmpty() ? juce::String (emptySlotName) : name, juce::dontSendNotification);

    curveEditor.curve = &processor.getSlotCurve (slot);
    curveEditor.repaint();
    curveEditor.sample = std::move (sample);
    curveEditor.rebuildWaveformPeaks();
    curveEditor.repaint();

    repaint();
}

void SampleInterfaceComponent::chooseFile()
{
    if (! launchFileDialog)
        return;
    launchFileDialog (sampleDialogFolder(),
                      [safeThis = juce::WeakReference<SampleInterfaceComponent> (this)] (const juce::File& chosen)
                      {
                          if (safeThis != nullptr)
                              safeThis->loadSample (chosen);
                      });
}

juce::File SampleInterfaceComponent::sampleDialogFolder() const
{
    auto fallback = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (! fallback.isDirectory())
        fallback = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return userSettings != nullptr ? userSettings->getFolder (UserSettings::lastSampleFolderKey, fallback) : fallback;
}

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
    juce::String reason;
    processor.getEditHistory().perform (EditHistory::Scope::slotAt (slot), "Load Sample",
                                        [&] { reason = processor.loadSampleFile (slot, file); });
    refreshFromProcessor();
    if (reason.isNotEmpty() && showLoadFailure)
        showLoadFailure ("Cannot load " + file.getFullPathName() + ": " + reason);
}

bool SampleInterfaceComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (juce::String (sampleFilePattern).removeCharacters ("*"));
}

void SampleInterfaceComponent::setDropHighlight (bool shown)
{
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
    if (isInterestedInFileDrag (files))
        loadSample (juce::File (files[0]));
}

void SampleInterfaceComponent::resized()
{
    const float sx = (float) getWidth() / designWidth;
    const float sy = (float) getHeight() / designHeight;

    for (size_t k = 0; k < slotButtons.size(); ++k)
    {
        slotAreas[k] = scaled (Layout::slotButtons[k], sx, sy);
        slotButtons[k].setBounds (slotAreas[k]);
    }
    loadArea = scaled (Layout::loadButton, sx, sy);
    loadButton.setBounds (loadArea);
    playArea = scaled (Layout::playButton, sx, sy);
    playButton.setBounds (playArea);
    muteArea = scaled (Layout::muteButton, sx, sy);
    muteButton.setBounds (muteArea);

    syncArea = scaled (Layout::syncSwitch, sx, sy);
    loopArea = scaled (Layout::loopSwitch, sx, sy);
    const int margin = juce::roundToInt (switchClickMargin * (float) getHeight() / designHeight);
    auto clickArea = [margin] (juce::Rectangle<int> image)
    {
        return juce::Rectangle<int> (image.getX(), image.getY() - margin, juce::jmax (0, image.getWidth()),
                                     juce::jmax (0, image.getHeight() + 2 * margin));
    };
    syncButton.setBounds (clickArea (syncArea));
    loopButton.setBounds (clickArea (loopArea));
    syncShadowArea = scaled (Layout::syncShadow, sx, sy);
    loopShadowArea = scaled (Layout::loopShadow, sx, sy);

    barsArea = scaled (Layout::barsKnob, sx, sy);
    barsKnob.setBounds (barsArea);
    tempoArea = scaled (Layout::tempoKnob, sx, sy);
    tempoKnob.setBounds (tempoArea);

    // the fields' text is the value labels' size; a field grows around its plate
    // where the widest text it can show needs more room
    const float fontHeight = TextFieldStyle::valueFontHeight (sy);
    const int sidePadding = juce::roundToInt (fieldSidePadding * fontHeight);
    const int fieldHeight = (int) std::ceil (fontHeight * (1.0f + 2.0f * fieldEndPadding)) + fieldEdges;
    for (auto* field : { &barsValueLabel, &tempoValueLabel })
    {
        const auto plate = scaled (field == &barsValueLabel ? Layout::barsField : Layout::tempoField, sx, sy);
        const float widest = field == &barsValueLabel ? widestBarsText : widestTempoText;
        const int textWidth = (int) std::ceil (widest * fontHeight / fieldTextMeasureHeight);
        // never smaller than the plate with its rim, which would show around the field
        const int width = juce::jmax (plate.getWidth() + fieldEdges, textWidth + 2 * sidePadding + fieldEdges);
        const int height = juce::jmax (plate.getHeight() + fieldEdges, fieldHeight);
        field->setFont (juce::Font (fontHeight));
        field->setBorderSize ({ 0, sidePadding, 0, sidePadding });
        field->setBounds (juce::Rectangle<int> (width, height).withCentre (plate.getCentre()));
    }
    // the file name keeps to its field's height; a long one ends in an ellipsis
    const auto nameField = scaled (Layout::fileNameField, sx, sy);
    sampleNameLabel.setFont (juce::Font (juce::jmin (fontHeight, (float) nameField.getHeight())));
    sampleNameLabel.setBounds (nameField);
    curveEditor.setBounds (scaled (Layout::curveEditor, sx, sy));
}

SampleInterfaceComponent::ControlFrames SampleInterfaceComponent::currentFrames()
{
    ControlFrames frames;
    frames.slot = (int) scrubSlotValue->load();
    {
        // the load button is lit while the slot holds a file
        const juce::ScopedTryLock reading (processor.getStateLock());
        frames.loadLit = reading.isLocked() ? processor.getSlotName (currentSlotIndex()).isNotEmpty() : shownFrames.loadLit;
    }
    frames.playLit = samplePlayValue->load() >= 0.5f;
    frames.muteLit = onValue->load() < 0.5f;
    frames.syncLit = sampleSyncValue->load() >= 0.5f;
    frames.loopLit = sampleLoopValue->load() >= 0.5f;
    frames.barsFrame = knobFrame (barsKnob);
    frames.tempoFrame = knobFrame (tempoKnob);
    return frames;
}

juce::Rectangle<int> SampleInterfaceComponent::areasThatChanged (const ControlFrames& before, const ControlFrames& now) const
{
    juce::Rectangle<int> dirty;
    auto add = [&dirty] (juce::Rectangle<int> area)
    {
        if (! area.isEmpty())
            dirty = dirty.isEmpty() ? area : dirty.getUnion (area);
    };

    if (before.slot != now.slot)
        for (auto& area : slotAreas)
            add (area);
    if (before.loadLit != now.loadLit)
        add (loadArea);
    if (before.playLit != now.playLit)
        add (playArea);
    if (before.muteLit != now.muteLit)
        add (muteArea);
    if (before.syncLit != now.syncLit)
    {
        // the tempo knob darkens with sync
        add (syncArea);
        add (syncShadowArea);
        add (tempoArea);
    }
    if (before.loopLit != now.loopLit)
    {
        add (loopArea);
        add (loopShadowArea);
    }
    if (before.barsFrame != now.barsFrame)
        add (barsArea);
    if (before.tempoFrame != now.tempoFrame)
        add (tempoArea);
    return dirty.getIntersection (getLocalBounds());
}

void SampleInterfaceComponent::timerCallback()
{
    // play head
    const float position = processor.getScrubEngine().scrubPosition.load();
    const bool active = processor.getScrubEngine().scrubActive.load();
    if (std::abs (position - curveEditor.playheadPosition) > 0.0001f || active != curveEditor.playheadActive)
    {
        curveEditor.playheadPosition = position;
        curveEditor.playheadActive = active;
        curveEditor.repaint();
    }

    // slot changes from the host, MIDI or a preset, and slots replaced by a restore
    const int slot = (int) scrubSlotValue->load() - 1;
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
    if (bars != shownBars)
    {
        shownBars = bars;
        syncValueLabel (barsValueLabel, sampleBarsID);
    }
    const float tempo = sampleTempoValue->load();
    if ((int) sync != shownSync || tempo != shownTempo)
    {
        shownSync = (int) sync;
        shownTempo = tempo;
        tempoKnob.setEnabled (! sync);
        tempoValueLabel.setEnabled (! sync);
        tempoValueLabel.setEditable (! sync, false, false);
        if (! sync)
            syncValueLabel (tempoValueLabel, sampleTempoID);
        else if (! tempoValueLabel.isBeingEdited())
            tempoValueLabel.setText (hostTempoText, juce::dontSendNotification);
    }

    // repaint only the controls whose picture changed
    const auto frames = currentFrames();
    const auto dirty = areasThatChanged (shownFrames, frames);
    shownFrames = frames;
    if (! dirty.isEmpty())
    {
        ++timerRepaints;
        repaint (dirty);
    }
}

void SampleInterfaceComponent::paint (juce::Graphics& g)
{
    const bool sync = sampleSyncValue->load() >= 0.5f;
    drawTwoFrameStrip (g, syncShadowImage, sync, syncShadowArea);
    drawTwoFrameStrip (g, loopShadowImage, sampleLoopValue->load() >= 0.5f, loopShadowArea);

    const int litSlot = (int) scrubSlotValue->load();
    for (size_t k = 0; k < slotImages.size(); ++k)
        drawTwoFrameStrip (g, slotImages[k], litSlot == (int) k + 1, slotAreas[k]);

    bool loaded = shownFrames.loadLit;
    {
        const juce::ScopedTryLock reading (processor.getStateLock());
        if (reading.isLocked())
            loaded = processor.getSlotName (currentSlotIndex()).isNotEmpty();
    }
    drawTwoFrameStrip (g, loadImage, loaded, loadArea);

    drawTwoFrameStrip (g, playImage, samplePlayValue->load() >= 0.5f, playArea);
    drawTwoFrameStrip (g, muteImage, onValue->load() < 0.5f, muteArea);
    drawTwoFrameStrip (g, syncImage, sync, syncArea);
    drawTwoFrameStrip (g, loopImage, sampleLoopValue->load() >= 0.5f, loopArea);

    drawKnob (g, barsQuarters, knobFrame (barsKnob), barsArea);
    drawKnob (g, sync ? tempoDarkQuarters : tempoQuarters, knobFrame (tempoKnob), tempoArea);
}
