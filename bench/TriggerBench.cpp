// What listening for trigger notes costs when none arrives: processBlock in the
// LIVE view, 48 kHz stereo, 512-sample blocks, transport running, with the
// Trigger switch at "Grid", "MIDI" and "Grid + MIDI" side by side. Each block
// brings a MIDI buffer with a controller change and no note, as a host with a
// controller attached sends. Run it with BM_LiveViewProcessBlock/512 (the
// same block without MIDI) in one run to compare.

#include "BenchHost.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_TriggerNoNoteProcessBlock (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto source = (NoteTriggers::Source) state.range (0);
    QDGramoluxAudioProcessor processor;
    RollingPlayHead playHead;
    prepareStereo (processor, playHead, rate, block);
    processor.setTriggerSource (source);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (1);
    // a mod-wheel move on channel 1, nothing learnt to it: read, and no note in it
    juce::MidiBuffer midi;
    const auto controller = juce::MidiMessage::controllerEvent (1, 1, 64);
    juce::int64 samples = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        midi.clear();
        midi.addEvent (controller, block / 2);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += block;
    }
    state.SetLabel (source == NoteTriggers::Source::grid ? "grid" : source == NoteTriggers::Source::midi ? "midi" : "both");
    // seconds of CPU per second of audio = fraction of a core
    state.counters["core_share"] =
        benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_TriggerNoNoteProcessBlock)
    ->Arg ((int) NoteTriggers::Source::grid)
    ->Arg ((int) NoteTriggers::Source::midi)
    ->Arg ((int) NoteTriggers::Source::both)
    ->Unit (benchmark::kMicrosecond);
} // namespace
