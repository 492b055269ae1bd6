// Cost of the LIVE view: processBlock with the transport playing, reported as
// the fraction of one core that a second of stereo 48 kHz audio takes.

#include "BenchHost.h"
#include "PluginProcessor.h"
#include "audio/Gramolux.h"
#include "audio/PitchShifter.h"
#include "skin/FilmstripRenderer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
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

// Heap one more instance holds after prepareToPlay. The skin's images are
// decoded once per process and shared by every instance, so a first instance
// is prepared and its decoding finished before the one measured is made.
// The counters split the total into the pieces that dominate it.
void BM_InstanceMemoryAfterPrepare (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    constexpr int block = 512;
    RollingPlayHead playHead;

    const auto beforeFirst = heapInUse();
    auto first = std::make_unique<QDGramoluxAudioProcessor>();
    prepareStereo (*first, playHead, rate, block);
    SkinImages::waitUntilDecoded();
    const auto firstBytes = (double) (heapInUse() - beforeFirst);

    double heldBytes = 0.0;
    for (auto _ : state)
    {
        const auto before = heapInUse();
        auto processor = std::make_unique<QDGramoluxAudioProcessor>();
        prepareStereo (*processor, playHead, rate, block);
        heldBytes = (double) (heapInUse() - before);
        benchmark::DoNotOptimize (processor.get());
    }

    const auto heldBy = [] (auto&& make)
    {
        const auto before = heapInUse();
        auto held = make();
        return (double) (heapInUse() - before);
    };
    const double stretcherBytes = heldBy (
        [rate]
        {
            auto shifter = std::make_unique<PitchShifter>();
            shifter->prepare (rate, block, 2, 0.0f);
            return shifter;
        });
    const double recordingBytes = heldBy (
        [rate]
        {
            auto turntable = std::make_unique<Gramolux>();
            turntable->prepare ((float) rate, block, 2);
            return turntable;
        });

    constexpr double mebibyte = 1024.0 * 1024.0;
    state.counters["held_MB"] = heldBytes / mebibyte;
    state.counters["pitch_MB"] = stretcherBytes / mebibyte;
    state.counters["recording_MB"] = recordingBytes / mebibyte;
    state.counters["rest_MB"] = (heldBytes - stretcherBytes - recordingBytes) / mebibyte;
    state.counters["first_with_skin_MB"] = firstBytes / mebibyte;
}
BENCHMARK (BM_InstanceMemoryAfterPrepare)->Arg (48000)->Arg (192000)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
