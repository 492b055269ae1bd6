// What the window costs on the software renderer: opening it, a full repaint
// at the initial and the largest size, the repaint one knob asks for, a hover
// on and off, one
// parameter change from the host until its pixels are drawn, and how often an
// idle window repaints (needs a display, e.g. xvfb-run; skipped without one).

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "params/ParameterIDs.h"
#include "skin/FilmstripRenderer.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// JUCE's message pump step (Linux): runs what the editor posted
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void runPostedCalls()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

std::unique_ptr<QDGramoluxAudioProcessorEditor> openEditor (QDGramoluxAudioProcessor& processor)
{
    return std::unique_ptr<QDGramoluxAudioProcessorEditor> (
        dynamic_cast<QDGramoluxAudioProcessorEditor*> (processor.createEditor()));
}

// A processor whose windows find the skin decoded: the skin lives while any
// window of the process is open, so another instance keeps one open, as in a
// host with a second plug-in window showing.
struct SkinnedProcessor
{
    explicit SkinnedProcessor (benchmark::State& state)
    {
        keeperWindow = openEditor (keeper);
        SkinImages::waitUntilDecoded();
        if (keeper.baseImage.isNull())
            state.SkipWithError ("no skin beside the benchmark (Resources folder missing)");
    }
    ~SkinnedProcessor()
    {
        keeperWindow.reset();
        processor.reset();
    }
    QDGramoluxAudioProcessor* operator->() { return processor.get(); }
    QDGramoluxAudioProcessor& operator*() { return *processor; }

    QDGramoluxAudioProcessor keeper;
    std::unique_ptr<QDGramoluxAudioProcessorEditor> keeperWindow;
    std::unique_ptr<QDGramoluxAudioProcessor> processor = std::make_unique<QDGramoluxAudioProcessor>();
};

void paintArea (juce::Component& editor, juce::Image& canvas, juce::Rectangle<int> area)
{
    juce::Graphics g (canvas);
    g.reduceClipRegion (area);
    editor.paintEntireComponent (g, false);
}

// construct + first layout + first full paint, with the skin decoded (another
// window of the process is open)
void BM_EditorOpen (benchmark::State& state)
{
    SkinnedProcessor processor (state);
    juce::Image canvas (juce::Image::RGB, QDGramoluxAudioProcessorEditor::initialWidth,
                        QDGramoluxAudioProcessorEditor::initialHeight, true);
    openEditor (*processor).reset();
    runPostedCalls();
    for (auto _ : state)
    {
        auto editor = openEditor (*processor);
        paintArea (*editor, canvas, editor->getLocalBounds());
        state.PauseTiming();
        editor.reset();
        runPostedCalls();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_EditorOpen)->Unit (benchmark::kMillisecond)->UseRealTime();

// state.range(0): window width; range(1): 0 LIVE, 1 SCRUBE
void BM_EditorFullRepaint (benchmark::State& state)
{
    SkinnedProcessor processor (state);
    if (state.range (1) != 0)
        processor->getValueTreeState().getParameter (ParameterIDs::viewModeID)->setValueNotifyingHost (1.0f);
    auto editor = openEditor (*processor);
    const int width = (int) state.range (0);
    editor->setSize (width, juce::roundToInt (width / QDGramoluxAudioProcessorEditor::aspectRatio));
    runPostedCalls();
    juce::Image canvas (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    // a large window draws from the full set: decoded before measuring
    paintArea (*editor, canvas, editor->getLocalBounds());
    SkinImages::waitUntilDecoded();
    for (auto _ : state)
        paintArea (*editor, canvas, editor->getLocalBounds());
    state.counters["pixels"] = (double) editor->getWidth() * editor->getHeight();
}
BENCHMARK (BM_EditorFullRepaint)
    ->Args ({ 1152, 0 })
    ->Args ({ 1152, 1 })
    ->Args ({ 3190, 0 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// the area a moved effect knob repaints
void BM_EditorKnobRepaint (benchmark::State& state)
{
    SkinnedProcessor processor (state);
    auto editor = openEditor (*processor);
    juce::Image canvas (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    const auto knob = editor->getFilmstripRenderer().fxAreas[1].getSmallestIntegerContainer();
    for (auto _ : state)
        paintArea (*editor, canvas, knob);
}
BENCHMARK (BM_EditorKnobRepaint)->Unit (benchmark::kMicrosecond)->UseRealTime();

// The mouse enters and leaves a control: the hover lift on and off, each time
// with the area the control asks for drawn. state.range(0): slider index (an
// effect knob, and the speed turntable, the largest control).
void BM_EditorHover (benchmark::State& state)
{
    SkinnedProcessor processor (state);
    auto editor = openEditor (*processor);
    juce::Image canvas (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    auto& control = editor->getSlider ((int) state.range (0));
    const auto area = control.getBounds();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &control, &control, now, {}, now, 1, false);
    for (auto _ : state)
    {
        control.mouseEnter (event);
        paintArea (*editor, canvas, area);
        control.mouseExit (event);
        paintArea (*editor, canvas, area);
    }
}
BENCHMARK (BM_EditorHover)->Arg (9)->Arg (0)->Unit (benchmark::kMicrosecond)->UseRealTime();

// a host moves the mix: notification, the posted refresh, the slider's own
// update, then the fader with its shadow and its label drawn
void BM_EditorParameterChange (benchmark::State& state)
{
    SkinnedProcessor processor (state);
    auto editor = openEditor (*processor);
    runPostedCalls();
    juce::Image canvas (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    auto* mix = processor->getValueTreeState().getParameter (ParameterIDs::mixID);
    const auto& r = editor->getFilmstripRenderer();
    const auto dirty = r.sliderAreas[1]
                           .getUnion (r.sliderShadowAreas[1])
                           .getSmallestIntegerContainer()
                           .getUnion (editor->getLabel (17).getBounds());
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value > 0.9f ? 0.0f : value + 0.05f;
        mix->setValueNotifyingHost (value);
        runPostedCalls();
        paintArea (*editor, canvas, dirty);
    }
}
BENCHMARK (BM_EditorParameterChange)->Unit (benchmark::kMicrosecond)->UseRealTime();

// A window on the desktop left alone for the benchmark's time: counts paints.
class CountingEditor : public juce::Component
{
public:
    explicit CountingEditor (juce::Component& editorToWatch) : editor (editorToWatch)
    {
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }
    void paintOverChildren (juce::Graphics&) override { ++paints; }
    int paints = 0;

private:
    juce::Component& editor;
};

void BM_EditorIdle (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }
    SkinnedProcessor processor (state);
    auto editor = openEditor (*processor);
    CountingEditor window (*editor);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    // let the first paints of the new window happen
    for (int i = 0; i < 50; ++i)
    {
        runPostedCalls();
        juce::Thread::sleep (10);
    }
    window.paints = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        runPostedCalls();
        juce::Thread::sleep (20);
        seconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }
    state.counters["paintsPerSecond"] = seconds > 0.0 ? window.paints / seconds : 0.0;
    window.removeChildComponent (editor.get());
    window.removeFromDesktop();
}
BENCHMARK (BM_EditorIdle)->Iterations (50)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
