#pragma once

#include "Console.h"
#include "RenderOptions.h"
#include "RenderOutput.h"

#include <atomic>
#include <mutex>

// What every job of a batch shares.
struct RenderContext
{
    const RenderOptions& options;
    Console& console;
    // Plug-in instances are created, set up and destroyed one at a time: those
    // steps reach process-wide state (the shared skin, the framework's timers);
    // rendering itself runs in parallel.
    std::mutex& setupLock;
    std::atomic<juce::int64>& audioNanosecondsDone; // progress, over all jobs
    bool showSetupNotes = true;                     // a batch shows the clamping notes once, not per file
};

struct RenderResult
{
    juce::String error; // empty when the file was rendered
    juce::File output;
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 frames = 0; // written
    int latency = 0;        // reported after prepareToPlay
    LevelMeter levels;
};

// Renders one input into one output with a fresh plug-in instance, so the
// result does not depend on what else runs. With --print-latency it stops after
// prepareToPlay and returns the latency.
RenderResult renderFile (const RenderContext& context, const juce::File& input, const juce::File& output);

// Applies every setting to a throwaway instance, so that a batch stops before
// its first file when the settings themselves are wrong; returns an error text.
juce::String checkSettings (const RenderContext& context);

// The latency of an instance prepared without an input file (--print-latency alone).
juce::String latencyWithoutInput (const RenderContext& context, int& latency);
