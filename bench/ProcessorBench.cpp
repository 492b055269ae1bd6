// Cost of the LIVE view: processBlock with the transport playing, reported as
// the fraction of one core that a second of stereo 48 kHz audio takes.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
class RollingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (0.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
};

void prepareStereo (QDGramoluxAudioProcessor& processor, juce::AudioPlayHead& playHead, double rate, int block)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

void BM_LiveViewProcessBlock (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int block = (int) state.range (0);
    QDGramoluxAudioProcessor processor;
    RollingPlayHead playHead;
    prepareStereo (processor, playHead, rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (1);
    juce::MidiBuffer midi;
    juce::int64 samples = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += block;
    }
    // seconds of CPU per second of audio = fraction of a core
    state.counters["audio_s"] = benchmark::Counter ((double) samples / rate);
    state.counters["core_share"] =
        benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_LiveViewProcessBlock)->Arg (64)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);

// heap in use, counting the large blocks malloc hands out as separate mappings
std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap one instance holds after prepareToPlay (the turntable's 24 s recording dominates).
void BM_InstanceMemoryAfterPrepare (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    double heldBytes = 0.0;
    for (auto _ : state)
    {
        const auto before = heapInUse();
        {
            auto processor = std::make_unique<QDGramoluxAudioProcessor>();
            RollingPlayHead playHead;
            prepareStereo (*processor, playHead, rate, 512);
            heldBytes = (double) (heapInUse() - before);
            benchmark::DoNotOptimize (processor.get());
        }
    }
    state.counters["held_MB"] = heldBytes / (1024.0 * 1024.0);
}
BENCHMARK (BM_InstanceMemoryAfterPrepare)->Arg (48000)->Arg (192000)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
