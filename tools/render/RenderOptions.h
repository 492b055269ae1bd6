#pragma once

#include "RenderOutput.h"
#include "audio/ScrubCurve.h"
#include "midi/NoteTriggers.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

// A controller binding made as if it had been learnt.
struct RenderMidiBinding
{
    int cc = 0;
    int channel = 1; // 1 … 16
    juce::String parameterID;
};

// Command line of gramolux-render. Each option is one row of a table
// (name, value placeholder, help, handler), so adding an option is adding a row.
struct RenderOptions
{
    juce::StringArray inputs; // files or folders, as given with --in
    juce::String outFile;     // one input
    juce::String outDir;      // any number of inputs: each output keeps its input's base name
    int jobs = 0;             // files rendered at once; 0: one per core
    SampleFormat format = SampleFormat::int24;
    bool quiet = false;               // errors only
    bool report = false;              // peak, RMS and non-finite count per output on stdout
    std::optional<double> sampleRate; // default: the file's rate
    int blockSize = 512;
    double bpm = 120.0;
    bool playing = true;
    double ppqStart = 0.0;
    int beatsPerBar = 4;
    bool noPlayHead = false;
    std::vector<std::pair<juce::String, juce::String>> parameterSets; // ID, plain value as typed
    double tailSeconds = 0.0;
    bool mono = false;
    bool lowLatency = false; // the plug-in's low-latency mode: pitch shifter out, no latency
    bool showHelp = false;
    // presets and saved state, applied before the first block in this order:
    // state block, factory preset, preset file, then the --set values
    juce::String stateInFile, stateOutFile, presetFile;
    std::optional<int> factoryPresetNumber; // 1-based, as the preset list shows it
    bool listPresets = false;
    std::optional<bool> scrubeView;                                     // --view: false LIVE, true SCRUBE
    std::vector<std::pair<int, juce::String>> sampleFiles;              // slot 0 … 7, file
    std::vector<std::pair<int, std::vector<ScrubCurve::Point>>> curves; // slot 0 … 7, points sorted by x
    juce::String midiFile;
    std::optional<NoteTriggers::Source> trigger; // --trigger
    std::vector<RenderMidiBinding> midiBindings;
    bool printLatency = false;                  // print the reported latency after prepareToPlay and exit
    bool compensateLatency = false;             // drop the first latency samples and render as many more at the end
    std::optional<juce::uint64> automationSeed; // random automation of every parameter
    juce::String statsFile;                     // per-minute block CPU time and memory, for soak runs
};

struct RenderOption
{
    juce::String name;        // "--bpm"
    juce::String placeholder; // "X", empty for a flag
    juce::String help;
    // Stores the value; returns an error text, or an empty string when the value is fine.
    std::function<juce::String (RenderOptions&, const juce::String& value)> apply;
};

// The option table. Later features append their rows here.
const std::vector<RenderOption>& renderOptionTable();

// Parses argv (without the program name). Returns an error text on failure.
juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options);

juce::String renderHelpText();

// "x:y:c,x:y:c,..." with every value in 0 … 1 (c any finite number), sorted by x.
// Returns an error text on failure.
juce::String parseCurvePoints (const juce::String& text, std::vector<ScrubCurve::Point>& points);

// Strict number parsing for command-line values: the whole text must be a finite number.
std::optional<double> parseNumber (const juce::String& text);
