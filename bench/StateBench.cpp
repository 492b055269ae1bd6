// Saving and restoring the plug-in state with all eight sample slots full
// (60 s of stereo 48 kHz each), beside libFLAC alone encoding and decoding the
// same audio through the framework's FLAC writer and reader in the same run.
//
// The decode baseline keeps all eight decoded buffers until the end of an
// iteration, as a restore does; with the argument 1 it gives them the same
// large-page hint the restore gives its slot buffers (StateDocument::adviseLargePages),
// which on Linux saves most of the page faults of first writing them. The
// restore goes into a new instance each time, as when a project is opened.
// Nothing is measured while a new instance decodes its skin images in the
// background: on two cores that would take one of them.
//
// Counters: stateMB = size of the state block; peakMemoryRatio = the most
// resident memory the operation added, over the slots' raw float audio size
// (8 x 60 s x 48000 x 2 channels x 4 bytes = 184 MB). Peak resident memory is
// reset through /proc/self/clear_refs before each measured operation.

#include "PluginProcessor.h"
#include "skin/FilmstripRenderer.h"
#include "state/SlotAudioCodec.h"
#include "state/StateDocument.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

namespace
{
constexpr double slotRate = 48000.0;
constexpr int slotFrames = (int) (60.0 * slotRate);
constexpr int slotChannels = 2;
constexpr double rawSlotBytes = (double) QDGramoluxAudioProcessor::numSlots * slotFrames * slotChannels * sizeof (float);

// Music-like test audio: a few decaying tones over filtered noise at about -18 dBFS,
// different in every slot, so FLAC compresses it about as well as real material.
std::shared_ptr<juce::AudioBuffer<float>> slotAudio (unsigned seed)
{
    auto audio = std::make_shared<juce::AudioBuffer<float>> (slotChannels, slotFrames);
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int c = 0; c < slotChannels; ++c)
    {
        float smoothed = 0.0f;
        auto* out = audio->getWritePointer (c);
        for (int i = 0; i < slotFrames; ++i)
        {
            const double t = i / slotRate;
            const double beat = std::fmod (t, 0.5);
            smoothed += 0.2f * (noise (random) - smoothed);
            out[i] = (float) (0.2 * std::exp (-6.0 * beat) *
                                  std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 55.0 * (seed % 4)) * t) +
                              0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + c) * t)) +
                     smoothed;
        }
    }
    return audio;
}

const std::vector<std::shared_ptr<juce::AudioBuffer<float>>>& allSlotAudio()
{
    static const auto audio = []
    {
        std::vector<std::shared_ptr<juce::AudioBuffer<float>>> slots;
        for (int i = 0; i < QDGramoluxAudioProcessor::numSlots; ++i)
            slots.push_back (slotAudio ((unsigned) i + 1));
        return slots;
    }();
    return audio;
}

void fillSlots (QDGramoluxAudioProcessor& processor)
{
    const auto& audio = allSlotAudio();
    for (int i = 0; i < QDGramoluxAudioProcessor::numSlots; ++i)
        processor.setSlotSample (i, audio[(size_t) i], slotRate, "slot " + juce::String (i + 1));
}

long readStatusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stol (line.substr (std::strlen (field)));
    return 0;
}

// Resident memory before an operation, with the peak counter reset to it.
long startPeakMeasurement()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
    return readStatusKilobytes ("VmRSS:");
}

double peakAddedBytes (long baselineKilobytes)
{
    return (double) (readStatusKilobytes ("VmHWM:") - baselineKilobytes) * 1024.0;
}

void BM_FlacEncodeAlone (benchmark::State& state)
{
    const auto& audio = allSlotAudio();
    double peak = 0.0;
    for (auto _ : state)
    {
        const auto baseline = startPeakMeasurement();
        size_t bytes = 0;
        for (const auto& slot : audio)
        {
            juce::MemoryBlock flac;
            juce::FlacAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (new juce::MemoryOutputStream (flac, false), slotRate, slotChannels, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (*slot, 0, slot->getNumSamples());
            writer.reset();
            bytes += flac.getSize();
        }
        peak = std::max (peak, peakAddedBytes (baseline));
        benchmark::DoNotOptimize (bytes);
        state.counters["flacMB"] = (double) bytes / 1.0e6;
    }
    state.counters["peakMemoryRatio"] = peak / rawSlotBytes;
}

void BM_FlacDecodeAlone (benchmark::State& state)
{
    std::vector<juce::MemoryBlock> streams;
    for (const auto& slot : allSlotAudio())
        streams.push_back (SlotAudioCodec::encodeFlac (*slot, slotRate));

    for (auto _ : state)
    {
        // all eight kept until the end, as a restore keeps them
        std::vector<juce::AudioBuffer<float>> slots;
        for (const auto& flac : streams)
        {
            juce::FlacAudioFormat format;
            std::unique_ptr<juce::AudioFormatReader> reader (
                format.createReaderFor (new juce::MemoryInputStream (flac, false), true));
            auto& audio = slots.emplace_back ((int) reader->numChannels, (int) reader->lengthInSamples);
            if (state.range (0) != 0)
                StateDocument::adviseLargePages (audio.getWritePointer (0), (size_t) audio.getNumChannels() *
                                                                                (size_t) audio.getNumSamples() * sizeof (float));
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }
    }
}

void BM_SaveStateEightFullSlots (benchmark::State& state)
{
    QDGramoluxAudioProcessor processor;
    fillSlots (processor);
    // a new instance decodes the skin images in the background: not while measuring
    SkinImages::waitUntilDecoded();
    double peak = 0.0;
    size_t size = 0;
    for (auto _ : state)
    {
        const auto baseline = startPeakMeasurement();
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        peak = std::max (peak, peakAddedBytes (baseline));
        size = block.getSize();
    }
    state.counters["stateMB"] = (double) size / 1.0e6;
    state.counters["peakMemoryRatio"] = peak / rawSlotBytes;
}

void BM_RestoreStateEightFullSlots (benchmark::State& state)
{
    juce::MemoryBlock block;
    {
        QDGramoluxAudioProcessor source;
        fillSlots (source);
        source.getStateInformation (block);
    }
    // an instance that lives throughout, so that the skin images every instance
    // shares stay decoded, as in a host with the plug-in loaded
    const QDGramoluxAudioProcessor keeper;
    SkinImages::waitUntilDecoded();
    double peak = 0.0;
    for (auto _ : state)
    {
        // a project being opened: the state goes into a new instance
        state.PauseTiming();
        auto processor = std::make_unique<QDGramoluxAudioProcessor>();
        SkinImages::waitUntilDecoded();
        const auto baseline = startPeakMeasurement();
        state.ResumeTiming();

        processor->setStateInformation (block.getData(), (int) block.getSize());

        state.PauseTiming();
        peak = std::max (peak, peakAddedBytes (baseline));
        processor.reset();
        state.ResumeTiming();
    }
    state.counters["stateMB"] = (double) block.getSize() / 1.0e6;
    state.counters["peakMemoryRatio"] = peak / rawSlotBytes;
}
} // namespace

BENCHMARK (BM_FlacEncodeAlone)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_SaveStateEightFullSlots)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_FlacDecodeAlone)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_RestoreStateEightFullSlots)->Unit (benchmark::kMillisecond)->Iterations (3);
