#pragma once

#include "PluginProcessor.h"
#include "editor/ControlTooltips.h"
#include "editor/MidiLearnComponent.h"
#include "editor/MidiMappingsWindow.h"
#include "editor/SampleInterfaceComponent.h"
#include "editor/SkinButtons.h"
#include "editor/SkinSlider.h"
#include "editor/TaskbarComponent.h"
#include "editor/TriggerSwitch.h"
#include "params/ValueLabels.h"
#include "skin/FilmstripRenderer.h"
#include "skin/TextFieldLAF.h"
#include "skin/TransparentHorizontalSliderLAF.h"
#include "skin/TransparentSliderLAF.h"
#include "skin/TransparentToggleLAF.h"
#include "state/UserSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

// One knob, turntable or fader of the window: what it drives, how it is
// dragged, which filmstrip shows it and where, in the 1595 x 1003 design space.
struct SliderSpec
{
    const char* paramID;
    int style; // 0 = rotary, dragged vertically; 1 = linear horizontal
    int group; // filmstrip family: 0 turntable, 1 turntable knob, 2 effect knob, 3 fader
    int index; // position inside the family
    int defaultVisible;
    float x, y, w, h;
    float labelX, labelY, labelW;      // the value label is always 20 units high
    juce::String (*formatter) (float); // null: the parameter's own value text
    const char* switchParamID;         // sync switch that decides between a pair, or null
    int showWhenSwitchOn;
};

// The three switches of the LIVE view.
struct ButtonSpec
{
    const char* paramID;
    float x, y, w, h;
};

inline constexpr int numEditorSliders = 19;
inline constexpr int numEditorButtons = 3;

const std::array<SliderSpec, numEditorSliders>& getSliderSpecs();
const std::array<ButtonSpec, numEditorButtons>& getButtonSpecs();

// The plug-in window. Everything is drawn from the skin's bitmaps; the sliders
// and buttons on top are invisible and only take the mouse and carry the
// parameter attachments.
class QDGramoluxAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::AudioProcessorValueTreeState::Listener,
                                       public juce::Slider::Listener,
                                       public juce::FileDragAndDropTarget
{
public:
    // positions are given in the artwork's design units (skin/SkinGeometry.h)
    static constexpr int initialWidth = 1152;
    static constexpr int initialHeight = 724;
    static constexpr int minWidth = 480, minHeight = 189, maxWidth = 3190, maxHeight = 1261;
    static constexpr double aspectRatio = 1.5902293120638085; // 3190 / 2006

    // documentsFolder holds the user preset folder (the taskbar's); tests and the
    // snapshot tool pass a temporary one so they never touch the user's documents.
    QDGramoluxAudioProcessorEditor (
        QDGramoluxAudioProcessor&, juce::AudioProcessorValueTreeState&,
        const juce::File& documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    ~QDGramoluxAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Escape closes an open MIDI learn overlay, whichever control has the keys
    bool keyPressed (const juce::KeyPress&) override;

    // Tooltips on every control, switched by the burger menu; the choice is
    // remembered for the next window.
    void showTooltips (bool shown);
    bool areTooltipsShown() const noexcept { return tooltipWindow != nullptr; }
    // what the tooltip of a component says now, MIDI bindings included
    juce::String tooltipFor (juce::Component&) const;

    // In the SCRUBE view a file dropped anywhere in the window goes to the sample
    // panel: the panel covers the window but lets clicks through to the controls
    // below it, so a drop on its empty parts lands here.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Any thread (host automation may call it on the audio thread): only marks
    // what must be refreshed and wakes the message thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void sliderValueChanged (juce::Slider*) override;

    // Opens MIDI learn: arms the manager and lays the overlay over the window.
    void startMidiLearn();

    // MIDI learn, message thread: the parameter whose visible control lies under
    // a point (editor coordinates), empty when there is none; a parameter's name.
    juce::String controlAtPoint (juce::Point<int> position) const;
    juce::String displayNameFor (const juce::String& paramID) const;
    // Removes every MIDI binding; the learn state is left as it is.
    void clearAllMidiMappings();
    // "Clear All MIDI Mappings": asks first, and clears when the user agrees.
    void askToClearAllMidiMappings();
    // How the question is asked: an alert by default, answered later; tests replace it.
    std::function<void (std::function<void (bool clear)>)> confirmClearMidiMappings = askToClear;
    static void askToClear (std::function<void (bool clear)> answer);
    // "MIDI Mappings...": lays the list of bindings over the window (replacing an open one).
    void showMidiMappings();
    MidiMappingsWindow* getMidiMappingsWindow() { return midiMappingsWindow.get(); }

    // For tests and the snapshot tool.
    SkinSlider& getSlider (int k) { return sliders[(size_t) k]; }
    juce::Label& getLabel (int k) { return labels[(size_t) k]; }
    TriggerSwitch& getTriggerSwitch() { return triggerSwitch; }
    juce::ImageButton& getSwitchButton (int k) { return switchButtons[(size_t) k]; }
    juce::TextButton& getViewModeButton() { return viewModeButton; }
    TaskbarComponent& getTaskbar() { return taskbar; }
    MidiLearnOverlay* getMidiLearnOverlay() { return midiLearnOverlay.get(); }
    const FilmstripRenderer& getFilmstripRenderer() const noexcept { return filmstripRenderer; }
    juce::Rectangle<int> getViewToggleArea() const noexcept { return viewToggleArea; }
    bool isScrubViewShown() const noexcept { return scrubViewActive; }
    SampleInterfaceComponent* getSampleInterface() noexcept { return sampleInterface.get(); }
    // The text value label k shows for a plain value of its parameter.
    juce::String labelTextFor (int k, float plainValue) const;
    // The widest text each value label can show and the value that shows it,
    // measured in the labels' font at a height of widestTextFontHeight.
    static constexpr float widestTextFontHeight = 100.0f;
    const std::array<WidestText, numEditorSliders>& getWidestLabelTexts() const;
    // Runs the refreshes that parameter notifications have asked for, now.
    void handlePendingRefreshes();

private:
    // Refreshes asked for by parameter notifications, run on the message thread.
    // The flags are plain atomics and the updater is allocated with the editor,
    // so a notification from the audio thread neither allocates nor touches a
    // component. Several notifications before the refresh runs collapse into
    // one: the refreshes read the current values, so the window ends up the same.
    class PendingRefresh : public juce::AsyncUpdater
    {
    public:
        explicit PendingRefresh (QDGramoluxAudioProcessorEditor& e) : editor (e) {}
        ~PendingRefresh() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { editor.handlePendingRefreshes(); }

        std::atomic<bool> labels { false };
        std::atomic<bool> viewMode { false };

    private:
        QDGramoluxAudioProcessorEditor& editor;
    };

    void initializeControls();
    // the user's settings file (next to the user presets)
    std::shared_ptr<UserSettings> userSettings();

    // The skin set for a window this many physical pixels wide; takes it from
    // the processor when it differs from the one shown (message thread).
    void useSkinSetFor (int physicalWidth);
    int expectedPhysicalWidth() const;
    // Starts decoding the set's files, those the first paint of the shown view
    // touches first, so the window is complete as early as possible.
    void prefetchSkin (const juce::File& set) const;
    void takeSkinImages();
    void updateLabels();
    void layOutLabels (float sx, float sy);
    void syncFilmstripFrames();
    void updateViewMode();

    // the manager's learn state changed: refresh the overlay once that change has returned
    void learnStateChanged();
    void refreshMidiLearnOverlay();

    float plainValue (const char* paramID) const;
    bool switchIsOn (const char* paramID) const { return plainValue (paramID) != 0.0f; }
    int frameFor (int k);
    void storeFrame (const SliderSpec& spec, int frame);
    juce::Rectangle<float> rendererArea (const SliderSpec& spec) const;

    QDGramoluxAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    bool controlsInitialised = false;
    TaskbarComponent taskbar;
    FilmstripRenderer filmstripRenderer;
    bool scrubViewActive = false;

    TransparentSliderLAF rotaryLaf;
    TransparentToggleLAF toggleLaf;
    TransparentHorizontalSliderLAF horizontalLaf;
    TextFieldLAF textFieldLaf;
    juce::Font editorFont;

    juce::File skinSet; // the skin set the images below come from
    juce::Image baseImage, scrubBaseImage, viewToggleImage, viewToggleShadowImage;
    juce::Rectangle<int> viewToggleArea, viewToggleShadowArea;

    // The view's background and static shadow, scaled once to the window's
    // physical pixels: scaling them on every paint cost more than a 60 Hz frame.
    struct Backdrop
    {
        juce::Image image;
        bool scrub = false;
        float pixelScale = 0.0f;
    };
    Backdrop backdrop;
    void paintBackdrop (juce::Graphics& g, bool scrub);
    void drawStaticLayers (juce::Graphics& g, bool scrub, float width, float height);

    // controls first, attachments after them: attachments are destroyed first
    std::array<SkinSlider, numEditorSliders> sliders;
    std::array<juce::Label, numEditorSliders> labels;
    std::array<SkinSwitchButton, numEditorButtons> switchButtons;
    ViewSwitchButton viewModeButton;
    // LIVE view, between the turntables: what starts gestures
    TriggerSwitch triggerSwitch;
    // the SCRUBE view's controls, over the whole window; shown only in that view
    std::unique_ptr<SampleInterfaceComponent> sampleInterface;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numEditorSliders> sliderAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, numEditorButtons> buttonAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> viewModeAttachment;

    std::unique_ptr<MidiLearnOverlay> midiLearnOverlay;     // while MIDI learn is open
    std::unique_ptr<MidiMappingsWindow> midiMappingsWindow; // while the list of bindings is open

    PendingRefresh pendingRefresh { *this };

    // last, so it goes first: it is a child of the window while tooltips are shown
    std::unique_ptr<ControlTooltips::Window> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QDGramoluxAudioProcessorEditor)
};
