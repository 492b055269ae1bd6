// How long a host waits for a Gramolux instance, and what the skin costs in
// memory. The first instance in a process decodes the skin (in parallel); every
// later one shares those pixels and only builds its parameters and engines.

#include "PluginProcessor.h"
#include "skin/FilmstripRenderer.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{
// resident memory of this process in MB (Linux), 0 elsewhere
double residentMB()
{
    std::ifstream status ("/proc/self/status");
    std::string key;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            double kb = 0.0;
            status >> kb;
            return kb / 1024.0;
        }
        std::getline (status, key);
    }
    return 0.0;
}

// waitForPixels: until every background decode has finished, the worst case
// for an editor opened the moment the instance exists
void firstInstance (benchmark::State& state, bool waitForPixels)
{
    double rssBefore = 0.0, rssAfter = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SkinImages::releaseUnused(); // no other instance: nothing decoded yet
        rssBefore = residentMB();
        state.ResumeTiming();

        auto processor = std::make_unique<QDGramoluxAudioProcessor>();
        if (waitForPixels)
            SkinImages::waitUntilDecoded();

        state.PauseTiming();
        if (processor->baseImage.isNull())
            state.SkipWithError ("no skin beside the benchmark (Resources folder missing)");
        SkinImages::waitUntilDecoded();
        rssAfter = residentMB();
        processor.reset();
        state.ResumeTiming();
    }
    state.counters["skinMB"] = 0.0;
    state.counters["rssGrowthMB"] = rssAfter - rssBefore;
    state.counters["rssAfterFirstMB"] = rssAfter;
    {
        QDGramoluxAudioProcessor probe;
        state.counters["skinMB"] = (double) SkinImages::sharedBytes() / 1048576.0;
        state.counters["skinImages"] = SkinImages::numShared();
    }
}

void nextInstance (benchmark::State& state)
{
    QDGramoluxAudioProcessor first; // keeps the skin decoded, as an open instance in a host does
    SkinImages::waitUntilDecoded();
    for (auto _ : state)
    {
        auto processor = std::make_unique<QDGramoluxAudioProcessor>();
        benchmark::DoNotOptimize (processor->filmstripRenderer.speedQuarters[0].getPixelData());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
    state.counters["rssMB"] = residentMB();
}

// what an editor does when it opens: take the processor's handles, no pixels copied
void editorCopiesImages (benchmark::State& state)
{
    QDGramoluxAudioProcessor processor;
    for (auto _ : state)
    {
        FilmstripRenderer editorRenderer;
        editorRenderer.copyImagesFrom (processor.filmstripRenderer);
        benchmark::DoNotOptimize (editorRenderer.sliderShadowQuarters[2][3].getPixelData());
    }
}
} // namespace

BENCHMARK_CAPTURE (firstInstance, constructed, false)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK_CAPTURE (firstInstance, allPixelsDecoded, true)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK (nextInstance)->Unit (benchmark::kMillisecond)->Iterations (20)->UseRealTime();
BENCHMARK (editorCopiesImages)->Unit (benchmark::kMicrosecond);
