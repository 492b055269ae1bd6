// What the SCRUBE view's controls cost: loading a full-length (60 s stereo
// 48 kHz) sample into a slot in each format, with JUCE's reader alone as the
// yardstick; rebuilding the waveform; painting the curve editor; and the sample
// panel's 33 ms timer tick when nothing changed.

#include "PluginProcessor.h"
#include "editor/CurveEditor.h"
#include "editor/SampleInterfaceComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
constexpr double fileRate = 48000.0;
constexpr int fileSeconds = 60;
constexpr int fileFrames = (int) fileRate * fileSeconds;

juce::AudioBuffer<float> musicLikeAudio (int frames)
{
    // two detuned tones with a slow swell, so every codec has real work to do
    juce::AudioBuffer<float> audio (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / fileRate;
            audio.setSample (
                c, i,
                (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + c) * t) * (0.6 + 0.4 * std::sin (t))));
        }
    return audio;
}

// The 60 s test files, written once per run into a temporary folder; null when a
// format cannot be written here (MP3 needs Debian's lame).
juce::File benchFile (const juce::String& extension)
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gramolux-sample-bench");
        f.createDirectory();
        return f;
    }();
    static std::map<juce::String, juce::File> written;
    if (auto it = written.find (extension); it != written.end())
        return it->second;

    const auto audio = musicLikeAudio (fileFrames);
    auto write = [&] (juce::AudioFormat& format, const juce::File& file, int bits)
    {
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (file.createOutputStream().release(), fileRate, 2, bits, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return juce::File();
        return file;
    };

    juce::File file;
    if (extension == "wav")
    {
        juce::WavAudioFormat wav;
        file = write (wav, folder.getChildFile ("take.wav"), 24);
    }
    else if (extension == "flac")
    {
        juce::FlacAudioFormat flac;
        file = write (flac, folder.getChildFile ("take.flac"), 24);
    }
    else if (extension == "mp3")
    {
        juce::WavAudioFormat wav;
        const auto source = write (wav, folder.getChildFile ("for-mp3.wav"), 16);
        const auto target = folder.getChildFile ("take.mp3");
        juce::ChildProcess lame;
        if (source.existsAsFile() &&
            lame.start (
                juce::StringArray { "lame", "--quiet", "-b", "192", source.getFullPathName(), target.getFullPathName() }) &&
            lame.waitForProcessToFinish (120000) && target.existsAsFile())
            file = target;
    }
    written[extension] = file;
    return file;
}

void loadIntoSlot (benchmark::State& state, const char* extension)
{
    const auto file = benchFile (extension);
    if (! file.existsAsFile())
    {
        state.SkipWithError ("cannot write the test file in this format here");
        return;
    }
    QDGramoluxAudioProcessor processor;
    for (auto _ : state)
    {
        const auto message = processor.loadSampleFile (0, file);
        if (message.isNotEmpty())
            state.SkipWithError (message.toRawUTF8());
        state.PauseTiming();
        processor.setSlotSample (0, nullptr, 0.0, {}); // free the audio outside the timing
        processor.getScrubEngine().releaseRetiredBuffers();
        state.ResumeTiming();
    }
    state.counters["fileMB"] = (double) file.getSize() / (1024.0 * 1024.0);
}

// the yardstick: JUCE's reader alone, into a buffer of the same size
void readWithReaderOnly (benchmark::State& state)
{
    const auto file = benchFile ("wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

void BM_LoadWav60s (benchmark::State& state)
{
    loadIntoSlot (state, "wav");
}
void BM_LoadFlac60s (benchmark::State& state)
{
    loadIntoSlot (state, "flac");
}
void BM_LoadMp3_60s (benchmark::State& state)
{
    loadIntoSlot (state, "mp3");
}
void BM_ReadWav60sWithJuceReaderOnly (benchmark::State& state)
{
    readWithReaderOnly (state);
}

void BM_WaveformRebuild60sStereo (benchmark::State& state)
{
    const auto audio = musicLikeAudio (fileFrames);
    for (auto _ : state)
        benchmark::DoNotOptimize (computeWaveformPeaks (&audio, 249));
}

// a full paint of the curve editor at its design size with 64 bent points over a waveform
void BM_CurveEditorPaint64Points (benchmark::State& state)
{
    ScrubCurve curve;
    curve.points.clear();
    for (int i = 0; i < ScrubCurve::maxPoints; ++i)
        curve.points.push_back ({ (float) i / 63.0f, 0.5f + 0.45f * std::sin ((float) i * 0.7f), i % 2 == 0 ? 0.8f : -0.6f });

    CurveEditor editor;
    editor.setBounds (0, 0, 844, 269);
    editor.curve = &curve;
    editor.sample = std::make_shared<juce::AudioBuffer<float>> (musicLikeAudio ((int) fileRate * 4));
    editor.rebuildWaveformPeaks();
    editor.playheadPosition = 0.4f;
    editor.playheadActive = true;

    juce::Image image (juce::Image::ARGB, 844, 269, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
}

// the panel's timer when nothing changed: no repaint, a handful of atomic reads
void BM_PanelTimerTickIdle (benchmark::State& state)
{
    QDGramoluxAudioProcessor processor;
    SampleInterfaceComponent panel (processor, processor.getValueTreeState());
    panel.setBounds (0, 0, 1152, 724);
    panel.timerCallback();
    panel.timerCallback();
    const int repaintsBefore = panel.timerRepaints;
    for (auto _ : state)
        panel.timerCallback();
    state.counters["repaints"] = panel.timerRepaints - repaintsBefore;
}
} // namespace

BENCHMARK (BM_ReadWav60sWithJuceReaderOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadWav60s)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadFlac60s)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadMp3_60s)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WaveformRebuild60sStereo)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CurveEditorPaint64Points)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanelTimerTickIdle)->Unit (benchmark::kMicrosecond);
