#pragma once

#include "EditHistory.h"
#include "PluginProcessor.h"
#include "editor/CurveEditor.h"
#include "editor/SkinSlider.h"
#include "editor/SlotMenus.h"
#include "skin/FilmstripRenderer.h"
#include "skin/TextFieldLAF.h"
#include "skin/TransparentSliderLAF.h"
#include "state/UserSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// The SCRUBE view's controls: eight slot buttons, loading a sample into the
// current slot (by the dialog or by dropping a file), the play, sync and loop
// switches, the mute button, the bars and tempo knobs with their value fields,
// the slot's file name and the curve editor with the engine's play head.
//
// It covers the whole editor window and paints its filmstrips over the SCRUBE
// background; only its children take clicks. Everything it shows is read from
// the parameters and the processor's slots, polled by a 33 ms timer on the
// message thread: nothing on the audio thread ever calls into it. Slot
// changes from automation or a restore reach it through the processor's
// slot-change count.
class SampleInterfaceComponent : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 33;
    // what the dialog offers and what a drop accepts
    static constexpr const char* sampleFilePattern = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";

    // Design-space rectangles (1595 × 1003) of the drawn controls.
    struct Layout
    {
        static const std::array<juce::Rectangle<float>, 8> slotButtons;
        static const juce::Rectangle<float> loadButton, playButton, muteButton, syncSwitch, loopSwitch, syncShadow, loopShadow,
            barsKnob, tempoKnob, barsField, tempoField, fileNameField, curveEditor;
    };

    SampleInterfaceComponent (QDGramoluxAudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState,
                              const juce::File& resourcesFolder = getResourcesFolder());
    ~SampleInterfaceComponent() override;

    // shows the current slot: file name, curve and waveform
    void refreshFromProcessor();

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // reads the panel's images from resources / "Filmstrips" / "Scrub"
    void loadFilmstrips (const juce::File& resourcesFolder);
    // a copy whose red, green and blue are multiplied by amount (0 … 1), alpha kept
    static juce::Image darken (const juce::Image& image, float amount);

    // opens the sample file dialog; the chosen file goes to the slot selected when it closes
    void chooseFile();
    // Reads a file into the current slot (at most its first 60 s) and publishes it;
    // a file that cannot be used leaves the slot as it was and shows "Load failed"
    // with the file's path and the reason.
    void loadSample (const juce::File& file);

    // Where the sample dialog opens: the folder a sample was last taken from (by
    // the dialog or a drop, in this or an earlier session), else the user's music folder.
    juce::File sampleDialogFolder() const;
    // The user's settings, shared by the process's windows; set by the editor.
    // Without them the panel remembers nothing.
    std::shared_ptr<UserSettings> userSettings;
    // Opens the sample dialog in a folder and answers through chosen (an empty
    // File when cancelled); the native dialog by default, replaced by tests.
    std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)> chosen)> launchFileDialog;

    // Dropping one audio file of an accepted type loads it; anything else is refused.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Shows the reason a load failed; by default the "Load failed" alert.
    std::function<void (const juce::String& message)> showLoadFailure;

    // the slot selected by `scrubSlot`, 0 … 7
    int currentSlotIndex() const noexcept;

    // A button that opens a menu on a right click instead of clicking.
    struct MenuButton : juce::TextButton
    {
        std::function<void()> onMenu;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
    };

    // the right-click menus of the slot buttons and the curve editor
    SlotMenus slotMenus;
    // Opens a menu at the mouse and answers with the chosen item (0 for none);
    // the pop-up by default, replaced by tests.
    std::function<void (juce::PopupMenu, std::function<void (int)> chosen)> showMenu;
    void showSlotMenu (int slot);
    void showCurveMenu();

    // The controls, public for the editor's tests and its snapshot tool.
    QDGramoluxAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    std::unique_ptr<TransparentSliderLAF> knobLookAndFeel;
    std::unique_ptr<TextFieldLAF> textLookAndFeel;
    SkinSlider barsKnob, tempoKnob;
    juce::TextButton loadButton, playButton, muteButton, syncButton, loopButton;
    std::array<MenuButton, 8> slotButtons;
    juce::Label sampleNameLabel, barsValueLabel, tempoValueLabel;
    CurveEditor curveEditor;
    // the curve as it was when the current curve edit began
    std::optional<EditHistory::Snapshot> curveEditBefore;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> barsAttachment, tempoAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment, loopAttachment, playAttachment;

    // The drawn controls, one row each, in drawing order (back to front).
    enum DrawnControlId
    {
        syncShadowControl,
        loopShadowControl,
        firstSlotControl,
        loadControl = firstSlotControl + 8,
        playControl,
        muteControl,
        syncControl,
        loopControl,
        barsControl,
        tempoControl,
        numDrawnControls
    };

    // What the drawn controls show, worked out once per paint or timer tick.
    struct ControlStates
    {
        int slot = 0; // `scrubSlot`: the lit slot button, 1 … 8 (another value lights none)
        bool loaded = false, play = false, mute = false, sync = false, loop = false;
        int barsFrame = 0, tempoFrame = 0;
    };

    // The picture a control shows: frame 0 (off) or 1 (on) of a two-frame strip,
    // or frame 0 … 127 of a knob, from its darkened images when `dark`.
    struct Frame
    {
        int index = -1;
        bool dark = false;
        bool operator== (const Frame& other) const noexcept { return index == other.index && dark == other.dark; }
        bool operator!= (const Frame& other) const noexcept { return ! (*this == other); }
    };

    // One drawn control: what takes its clicks, its picture, where the picture
    // sits, how far the click area reaches beyond it, and when it is lit.
    struct DrawnControl
    {
        juce::Component* control = nullptr;                    // null for a shadow: a picture only
        juce::Image strip;                                     // a button's or switch's two-frame strip
        const FilmstripRenderer::Quarters* quarters = nullptr; // a knob's filmstrip
        const FilmstripRenderer::Quarters* darkQuarters = nullptr;
        juce::Rectangle<float> design; // the picture, in design units
        float reach = 0.0f;            // design units the click area reaches above and below the picture
        std::function<Frame (const ControlStates&)> frameFor;
        juce::Rectangle<int> area; // the picture in the panel's pixels, from resized
    };
    std::array<DrawnControl, numDrawnControls> drawnControls;
    DrawnControl& slotControl (int slot) { return drawnControls[(size_t) (firstSlotControl + slot)]; }

    FilmstripRenderer::Quarters barsQuarters, tempoQuarters, tempoDarkQuarters;

    int lastSlotIndex = -1;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // number of repaints the timer asked for, for tests
    int timerRepaints = 0;

private:
    ControlStates currentStates();
    void buildDrawnControls();
    // the union of the pictures whose frame changed, clipped to the panel
    juce::Rectangle<int> areasThatChanged (const std::array<Frame, numDrawnControls>& now) const;

    void setupKnob (juce::Slider& knob, const char* parameterID,
                    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment);
    void setupToggle (juce::TextButton& button, const char* parameterID,
                      std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment);
    void setupValueLabel (juce::Label& label, const char* parameterID);
    void syncValueLabel (juce::Label& label, const char* parameterID);
    void measureWidestFieldTexts();
    static void makeTransparent (juce::TextButton& button);
    void setParameterNotifyingHost (const char* parameterID, float plainValue);
    void setDropHighlight (bool shown);

    std::atomic<float>* scrubSlotValue = nullptr;
    std::atomic<float>* sampleSyncValue = nullptr;
    std::atomic<float>* sampleLoopValue = nullptr;
    std::atomic<float>* samplePlayValue = nullptr;
    std::atomic<float>* onValue = nullptr;
    std::atomic<float>* sampleBarsValue = nullptr;
    std::atomic<float>* sampleTempoValue = nullptr;

    // the widest texts the bars and tempo fields can show, at the font height of fieldTextMeasureHeight
    static constexpr float fieldTextMeasureHeight = 100.0f;
    float widestBarsText = 0.0f, widestTempoText = 0.0f;

    // the frame each control showed at the last tick; the timer repaints a control only when it changed
    std::array<Frame, numDrawnControls> shownFrames;
    // the shown slot and whether it holds audio, from the last refresh
    int shownSlot = -1;
    bool shownSlotLoaded = false;
    // the shown slot's curve, a copy: the window never reads the processor's slots unlocked
    ScrubCurve shownCurve;
    // what the value fields last showed, so an idle tick formats no text
    float shownBars = std::numeric_limits<float>::quiet_NaN();
    float shownTempo = std::numeric_limits<float>::quiet_NaN();
    int shownSync = -1;
    // the processor's count of slot changes (the slot parameter, restores) the timer last saw
    std::uint32_t lastSlotChangeCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleInterfaceComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleInterfaceComponent)
};
