// What a Gramolux instance costs a host in memory and start-up, with and
// without its window. Every figure comes from a fresh child process (this
// executable started again with --instance-child), so nothing an earlier
// benchmark decoded or allocated is counted, and the first window really is
// the first of its process.
//
//   instanceMemory: resident MB after each step of one sequence: one instance
//     prepared at 48 kHz that never opened its window, the next such instance,
//     the first one's window open at 1152 x 724 (all pixels decoded), the next
//     instance with its window open too, both windows closed, the next
//     instance after that; then one window at 1595 x 1003.
//   firstWindow: milliseconds from the start of the window's construction to
//     the end of its first complete paint, in a fresh process; and the
//     instance's creation before it.

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "skin/FilmstripRenderer.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

double skinMB()
{
    return (double) SkinImages::sharedBytes() / 1048576.0;
}

const juce::File documents = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gramolux-bench-documents");

std::unique_ptr<QDGramoluxAudioProcessor> preparedInstance()
{
    auto processor = std::make_unique<QDGramoluxAudioProcessor>();
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

// a window at a size, painted once completely (the paint waits for every pixel it draws)
std::unique_ptr<QDGramoluxAudioProcessorEditor> openWindow (QDGramoluxAudioProcessor& processor, int width)
{
    auto editor = std::make_unique<QDGramoluxAudioProcessorEditor> (processor, processor.getValueTreeState(), documents);
    editor->setSize (width, juce::roundToInt (width / QDGramoluxAudioProcessorEditor::aspectRatio));
    juce::Image canvas (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (canvas);
    editor->paintEntireComponent (g, false);
    return editor;
}

void print (const char* name, double value)
{
    std::cout << name << " " << value << std::endl;
}

void memoryChild()
{
    print ("startMB", residentMB());
    auto first = preparedInstance();
    print ("oneNeverOpenedMB", residentMB());
    print ("oneNeverOpenedSkinMB", skinMB());
    auto next = preparedInstance();
    SkinImages::waitUntilDecoded();
    print ("nextNeverOpenedMB", residentMB());
    next.reset();

    auto window = openWindow (*first, QDGramoluxAudioProcessorEditor::initialWidth);
    SkinImages::waitUntilDecoded();
    print ("window1152MB", residentMB());
    print ("window1152SkinMB", skinMB());
    next = preparedInstance();
    auto nextWindow = openWindow (*next, QDGramoluxAudioProcessorEditor::initialWidth);
    SkinImages::waitUntilDecoded();
    print ("nextWithWindow1152MB", residentMB());

    nextWindow.reset();
    next.reset();
    window.reset();
    first->releaseIdleSkin(); // what the release delay after the last window does
    SkinImages::waitUntilDecoded();
    print ("windowClosedMB", residentMB());
    print ("windowClosedSkinMB", skinMB());
    next = preparedInstance();
    SkinImages::waitUntilDecoded();
    print ("nextAfterClosedMB", residentMB());
    next.reset();

    window = openWindow (*first, 1595);
    SkinImages::waitUntilDecoded();
    print ("window1595MB", residentMB());
    print ("window1595SkinMB", skinMB());
}

void firstWindowChild (int width)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto processor = preparedInstance();
    const auto created = juce::Time::getMillisecondCounterHiRes();
    auto window = openWindow (*processor, width);
    const auto shown = juce::Time::getMillisecondCounterHiRes();
    print ("createMs", created - start);
    print ("firstWindowMs", shown - created);
    window.reset();
    processor.reset();
}

// Runs this executable as a child and reads its "name value" lines.
std::map<std::string, double> runChild (const juce::StringArray& arguments, benchmark::State& state)
{
    juce::StringArray command;
    command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    command.addArray (arguments);
    juce::ChildProcess child;
    std::map<std::string, double> figures;
    if (! child.start (command))
    {
        state.SkipWithError ("cannot start the child process");
        return figures;
    }
    const auto output = child.readAllProcessOutput();
    if (child.getExitCode() != 0)
        state.SkipWithError (("child failed: " + output.toStdString()).c_str());
    for (auto& line : juce::StringArray::fromLines (output))
    {
        const auto name = line.upToFirstOccurrenceOf (" ", false, false);
        const auto value = line.fromFirstOccurrenceOf (" ", false, false);
        if (name.isNotEmpty() && value.containsOnly ("0123456789.-e"))
            figures[name.toStdString()] = value.getDoubleValue();
    }
    return figures;
}

bool skinIsBeside (benchmark::State& state)
{
    if (getResourcesFolder().getChildFile ("Gramolux_Base_Image.png").existsAsFile())
        return true;
    state.SkipWithError ("no skin beside the benchmark (Resources folder missing)");
    return false;
}

void instanceMemory (benchmark::State& state)
{
    if (! skinIsBeside (state))
        return;
    std::map<std::string, double> figures;
    for (auto _ : state)
        figures = runChild ({ "--instance-child", "memory" }, state);
    for (auto& [name, value] : figures)
        state.counters[name] = value;
}

// median of the runs: a fresh process each time
void firstWindow (benchmark::State& state)
{
    if (! skinIsBeside (state))
        return;
    std::map<std::string, std::vector<double>> runs;
    for (auto _ : state)
        for (auto& [name, value] : runChild ({ "--instance-child", "window", juce::String (state.range (0)) }, state))
            runs[name].push_back (value);
    for (auto& [name, values] : runs)
    {
        std::sort (values.begin(), values.end());
        state.counters[name] = values[values.size() / 2];
        state.counters[name + "Max"] = values.back();
    }
}
} // namespace

BENCHMARK (instanceMemory)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (firstWindow)->Arg (1152)->Arg (1595)->Iterations (7)->Unit (benchmark::kMillisecond)->UseRealTime();

// this executable as the child of the benchmarks above
int runInstanceChild (int argc, char** argv)
{
    const juce::String mode = argc > 2 ? argv[2] : "";
    if (mode == "memory")
        memoryChild();
    else if (mode == "window")
        firstWindowChild (argc > 3 ? juce::String (argv[3]).getIntValue() : QDGramoluxAudioProcessorEditor::initialWidth);
    else
        return 2;
    documents.deleteRecursively();
    return 0;
}
