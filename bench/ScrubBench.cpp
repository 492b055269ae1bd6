// Cost of the SCRUBE view and of the MIDI learn path on the audio thread.
//
// The scrub benchmarks render one second of stereo 48 kHz audio per iteration
// in blocks of 512, so the CPU time per iteration is the share of one core the
// view takes ("core_fraction"). The curve has 64 points, every segment bent,
// so each sample pays the longest search and the exponentials.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;
constexpr int secondSamples = 48000;

std::shared_ptr<juce::AudioBuffer<float>> noiseSample (int channels, int frames)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, frames);
    juce::Random random (42);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer->setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

// 64 points zig-zagging over the sample, each segment bent
ScrubCurve zigZagCurve()
{
    ScrubCurve curve;
    curve.points.clear();
    for (int i = 0; i < ScrubCurve::maxPoints; ++i)
    {
        const float x = (float) i / (float) (ScrubCurve::maxPoints - 1);
        curve.points.push_back ({ x, (i % 2 == 0) ? 0.1f + 0.8f * x : 0.9f - 0.8f * x, (i % 3 == 0) ? 0.8f : -0.5f });
    }
    return curve;
}

void reportCoreFraction (benchmark::State& state)
{
    // one iteration is one second of audio, so CPU seconds per iteration is the share of a core
    state.counters["core_fraction"] =
        benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScrubEngineRender (benchmark::State& state)
{
    const bool synced = state.range (0) != 0;
    SampleScrubEngine engine;
    engine.prepare (benchRate, 2);
    engine.publishSlotBuffer (0, noiseSample (2, 4 * secondSamples));
    engine.publishSlotCurve (0, makeCurveSnapshot (zigZagCurve()));
    engine.sync = synced;
    engine.play = true;
    engine.bars = 1;

    juce::AudioBuffer<float> wet (2, benchBlock);
    double ppq = 0.0;
    for (auto _ : state)
    {
        for (int done = 0; done < secondSamples; done += benchBlock)
        {
            const int n = std::min (benchBlock, secondSamples - done);
            engine.render (wet.getArrayOfWritePointers(), 2, n, 120.0, ppq, 4.0, true);
            ppq += n * 2.0 / benchRate;
        }
        benchmark::DoNotOptimize (wet.getReadPointer (1)[7]);
    }
    reportCoreFraction (state);
}
BENCHMARK (BM_ScrubEngineRender)->ArgName ("synced")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

// the whole processBlock in the SCRUBE view: engine, FX chain (neutral or all stages active) and output stage
void BM_ScrubeViewProcessBlock (benchmark::State& state)
{
    const bool fxActive = state.range (0) != 0;
    QDGramoluxAudioProcessor processor;
    processor.getMidiLearnManager().stopTimer();
    auto set = [&] (const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set (ParameterIDs::viewModeID, 1.0f);
    set (ParameterIDs::sampleSyncID, 0.0f);
    set (ParameterIDs::samplePlayID, 1.0f);
    if (fxActive)
    {
        set (ParameterIDs::pitchAmtID, 3.0f);
        set (ParameterIDs::distortGainID, 40.0f);
        set (ParameterIDs::bitcrushBitsID, 30.0f);
        set (ParameterIDs::degradePercentID, 30.0f);
        set (ParameterIDs::loPassFreqID, 6000.0f);
        set (ParameterIDs::hiPassFreqID, 120.0f);
        set (ParameterIDs::compThreshID, -20.0f);
        set (ParameterIDs::limitThreshID, -6.0f);
    }
    processor.prepareToPlay (benchRate, benchBlock);
    processor.setSlotSample (0, noiseSample (2, 4 * secondSamples), benchRate, "noise");
    processor.getSlotCurve (0) = zigZagCurve();
    processor.commitScrubCurve();

    juce::AudioBuffer<float> block (2, benchBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int done = 0; done < secondSamples; done += benchBlock)
        {
            const int n = std::min (benchBlock, secondSamples - done);
            block.setSize (2, n, false, false, true);
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0)[3]);
    }
    reportCoreFraction (state);
}
BENCHMARK (BM_ScrubeViewProcessBlock)->ArgName ("fx_active")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// processMidi with 512 controller changes in one block: bound ones queue, unbound ones are looked up and skipped
void BM_ProcessMidi512 (benchmark::State& state)
{
    const bool bound = state.range (0) != 0;
    QDGramoluxAudioProcessor processor;
    auto& manager = processor.getMidiLearnManager();
    manager.stopTimer();
    if (bound)
    {
        manager.startLearning();
        juce::MidiBuffer touch;
        touch.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 0);
        manager.processMidi (touch);
        manager.timerCallback();
        manager.assignLearnedControlTo (ParameterIDs::mixID);
        manager.cancelLearning();
    }

    juce::MidiBuffer midi;
    for (int i = 0; i < 512; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, i % 128), i);

    // 511 fit the queue; the 512th is dropped, as it would be in a host
    for (auto _ : state)
    {
        manager.processMidi (midi);
        state.PauseTiming();
        manager.timerCallback(); // the message thread's work is not the audio thread's cost
        state.ResumeTiming();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_ProcessMidi512)->ArgName ("bound")->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
} // namespace
