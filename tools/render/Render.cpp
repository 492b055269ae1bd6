// gramolux-render: the plug-in's offline renderer. Reads audio files, runs each
// through its own instance of the processor the hosts load, block by block, with
// a simulated host transport, and writes WAV files; several files at once on
// several cores.

#include "PluginProcessor.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "presets/PresetManager.h"
#include "state/AudioFileSource.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <thread>
#include <vector>

namespace
{
struct Task
{
    juce::File input, output;
};

void listFactoryPresets (Console& console)
{
    QDGramoluxAudioProcessor processor;
    PresetManager presets (processor, juce::File::getSpecialLocation (juce::File::tempDirectory));
    for (const auto& preset : presets.factoryPresets)
    {
        int size = 0;
        const bool builtIn = findEmbeddedResource (preset.filename, size) != nullptr;
        console.out (preset.name + (builtIn ? "" : "  (no built-in file)"));
    }
}

// --in arguments to input files: a folder gives its audio files (not those of
// its subfolders, not hidden ones) in name order; anything else is taken as a
// file, and a missing one fails when its turn comes. Returns an error text.
juce::String expandInputs (const juce::StringArray& arguments, juce::Array<juce::File>& inputs)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& argument : arguments)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        if (! path.isDirectory())
        {
            inputs.add (path);
            continue;
        }
        auto files = path.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false);
        files.sort();
        int found = 0;
        for (const auto& file : files)
            if (formats.findFormatForFileExtension (file.getFileExtension()) != nullptr)
            {
                inputs.add (file);
                ++found;
            }
        if (found == 0)
            return "no audio files in folder " + path.getFullPathName();
    }
    return {};
}

// What makes two names one file: device and inode for a file that exists, so
// symbolic and hard links to it match; for one that does not yet, its folder's
// real path (links resolved) and its name.
juce::String fileIdentity (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return "inode " + juce::String ((juce::int64) info.st_dev) + ":" + juce::String ((juce::int64) info.st_ino);
    if (char* folder = ::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), nullptr))
    {
        const auto identity = "path " + juce::String::fromUTF8 (folder) + "/" + file.getFileName();
        std::free (folder);
        return identity;
    }
    return "path " + file.getFullPathName();
}

// Every file the render reads, by identity, with the name it was given.
std::map<juce::String, juce::File> filesRead (const RenderOptions& options, const juce::Array<juce::File>& inputs)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::map<juce::String, juce::File> read;
    const auto add = [&read] (const juce::File& file) { read.emplace (fileIdentity (file), file); };
    for (const auto& input : inputs)
        add (input);
    for (const auto* name : { &options.stateInFile, &options.presetFile, &options.midiFile })
        if (name->isNotEmpty())
            add (cwd.getChildFile (*name));
    for (const auto& [slot, name] : options.sampleFiles)
        if (name.isNotEmpty())
            add (cwd.getChildFile (name));
    return read;
}

// Pairs inputs with outputs; refuses what would lose data: two inputs writing
// one output, or any file the render writes (outputs, --stats, --state-out)
// replacing a file it reads or another file it writes, by whatever name or
// link. Returns an error text.
juce::String planOutputs (const RenderOptions& options, const juce::Array<juce::File>& inputs, std::vector<Task>& tasks)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.outFile.isNotEmpty() && inputs.size() > 1)
        return "--out names one file, but there are " + juce::String (inputs.size()) + " inputs: give --out-dir DIR for a batch";
    if (options.outDir.isNotEmpty())
    {
        const auto folder = cwd.getChildFile (options.outDir);
        if (folder.existsAsFile())
            return "--out-dir " + folder.getFullPathName() + " is a file, not a folder";
        if (! folder.isDirectory() && ! folder.createDirectory())
            return "cannot create the output folder " + folder.getFullPathName();
    }
    if (inputs.size() > 1 && options.stateOutFile.isNotEmpty())
        return "--state-out writes one state: give one input";
    if (inputs.size() > 1 && options.statsFile.isNotEmpty())
        return "--stats follows one render: give one input";

    const auto read = filesRead (options, inputs);
    const auto replacesInput = [&read] (const juce::String& what, const juce::File& file) -> juce::String
    {
        if (const auto found = read.find (fileIdentity (file)); found != read.end())
            return what + " " + file.getFullPathName() + " would replace an input (" + found->second.getFullPathName() + ")";
        return {};
    };

    std::map<juce::String, juce::File> outputOwners;
    for (const auto& input : inputs)
    {
        const auto output = options.outFile.isNotEmpty()
                                ? cwd.getChildFile (options.outFile)
                                : cwd.getChildFile (options.outDir).getChildFile (input.getFileNameWithoutExtension() + ".wav");
        if (auto error = replacesInput ("the output", output); error.isNotEmpty())
            return error;
        const auto [owner, added] = outputOwners.emplace (fileIdentity (output), input);
        if (! added)
            return owner->second.getFullPathName() + " and " + input.getFullPathName() + " would both write " +
                   output.getFullPathName();
        tasks.push_back ({ input, output });
    }

    std::map<juce::String, juce::String> written; // identity to the option that writes it
    for (const auto& task : tasks)
        written.emplace (fileIdentity (task.output), "the output " + task.output.getFullPathName());
    for (const auto& [option, name] :
         { std::pair { "--stats", &options.statsFile }, std::pair { "--state-out", &options.stateOutFile } })
    {
        if (name->isEmpty())
            continue;
        const auto file = cwd.getChildFile (*name);
        if (auto error = replacesInput (option, file); error.isNotEmpty())
            return error;
        const auto [other, added] = written.emplace (fileIdentity (file), juce::String (option) + " " + file.getFullPathName());
        if (! added)
            return juce::String (option) + " " + file.getFullPathName() + " is the same file as " + other->second;
    }
    return {};
}

double secondsOf (juce::int64 nanoseconds)
{
    return (double) nanoseconds * 1.0e-9;
}

// audio length of the inputs, for the progress line (unreadable files count 0)
double totalAudioSeconds (const RenderOptions& options, const std::vector<Task>& tasks)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    double total = 0.0;
    for (const auto& task : tasks)
        if (auto source = AudioFileSource::open (formats, task.input);
            source != nullptr && source->getSampleRate() > 0.0 && source->getLengthBound() != AudioFileSource::unknownLength)
        {
            const double rate = options.sampleRate.value_or (source->getSampleRate());
            total += (double) source->getLengthBound() / rate + options.tailSeconds;
        }
    return total;
}

juce::String formatDuration (double seconds)
{
    const auto whole = (int) std::ceil (seconds);
    if (whole < 60)
        return juce::String (whole) + " s";
    return juce::String (whole / 60) + " min " + juce::String (whole % 60).paddedLeft ('0', 2) + " s";
}

juce::String progressLine (double done, double total, double wallSeconds, int filesDone, int files)
{
    const double speed = wallSeconds > 0.0 ? done / wallSeconds : 0.0;
    juce::String line = "gramolux-render: ";
    if (files > 1)
        line << filesDone << "/" << files << " files, ";
    line << juce::String (total > 0.0 ? juce::roundToInt (juce::jmin (100.0, 100.0 * done / total)) : 0) << "%, "
         << juce::String (done, 1) << " of " << juce::String (total, 1) << " s audio, " << juce::String (speed, 1)
         << "x real time, ";
    line << (speed > 0.0 ? formatDuration (juce::jmax (0.0, total - done) / speed) : juce::String ("--")) << " left";
    return line;
}

// Renders every task, `jobs` at a time, each with its own instance; prints the
// per-file lines, the reports in input order and, for a batch, the summary.
// Returns the exit status: 1 when any file failed.
int renderAll (RenderContext& context, const std::vector<Task>& tasks)
{
    const auto& options = context.options;
    auto& console = context.console;
    const bool batch = tasks.size() > 1;
    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus());
    const int jobs = juce::jmin (options.jobs > 0 ? options.jobs : cores, (int) tasks.size());
    const double totalSeconds = console.showsProgress() ? totalAudioSeconds (options, tasks) : 0.0;

    std::vector<RenderResult> results (tasks.size());
    std::atomic<size_t> nextTask { 0 };
    std::atomic<int> filesDone { 0 };
    juce::WaitableEvent fileFinished;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    auto work = [&]
    {
        for (size_t i = nextTask++; i < tasks.size(); i = nextTask++)
        {
            results[i] = renderFile (context, tasks[i].input, tasks[i].output);
            if (results[i].error.isNotEmpty())
                console.error (results[i].error);
            else
                console.note ("wrote " + tasks[i].output.getFullPathName() + " (" + juce::String (results[i].frames) +
                              " samples, " + juce::String (results[i].channels) + " channel" +
                              (results[i].channels == 1 ? "" : "s") + ", " + juce::String (results[i].sampleRate) + " Hz)");
            ++filesDone;
            fileFinished.signal();
        }
    };

    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back (work);
    while (filesDone < (int) tasks.size())
    {
        fileFinished.wait (250);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;
        console.progress (
            progressLine (secondsOf (context.audioNanosecondsDone), totalSeconds, wall, filesDone, (int) tasks.size()));
    }
    for (auto& worker : workers)
        worker.join();
    console.endProgress();
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;

    int failures = 0;
    double audioSeconds = 0.0;
    for (const auto& result : results)
    {
        if (result.error.isNotEmpty())
        {
            ++failures;
            continue;
        }
        audioSeconds += (double) result.frames / result.sampleRate;
        if (options.report)
            console.out (result.output.getFullPathName() + ": peak " + formatDb (result.levels.peakDb()) + " dBFS, RMS " +
                         formatDb (result.levels.rmsDb()) + " dBFS, non-finite " + juce::String (result.levels.nonFiniteSamples) +
                         ", clipped " + juce::String (result.levels.clippedSamples));
    }

    if (batch)
        console.note (juce::String ((int) tasks.size() - failures) + " rendered, " + juce::String (failures) + " failed, " +
                      juce::String (audioSeconds, 1) + " s of audio in " + juce::String (wallSeconds, 1) + " s (" +
                      juce::String (wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0, 1) + "x real time)");
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // a file-size limit (ulimit -f) then fails a write with an error we report,
    // instead of ending the process halfway through a file
    std::signal (SIGXFSZ, SIG_IGN);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    const auto parseError = parseRenderOptions (args, options);
    Console console (options.quiet, isatty (STDERR_FILENO) != 0);
    const auto fail = [&console] (const juce::String& error)
    {
        console.error (error);
        return 1;
    };
    if (parseError.isNotEmpty())
        return fail (parseError);
    if (options.showHelp)
    {
        console.out (renderHelpText().trimEnd());
        return 0;
    }
    if (options.listPresets)
    {
        listFactoryPresets (console);
        return 0;
    }

    std::mutex setupLock;
    std::atomic<juce::int64> audioNanosecondsDone { 0 };
    RenderContext context { options, console, setupLock, audioNanosecondsDone };

    if (options.printLatency && options.inputs.isEmpty())
    {
        int latency = 0;
        if (auto error = latencyWithoutInput (context, latency); error.isNotEmpty())
            return fail (error);
        console.out (juce::String (latency));
        return 0;
    }

    juce::Array<juce::File> inputs;
    std::vector<Task> tasks;
    if (auto error = expandInputs (options.inputs, inputs); error.isNotEmpty())
        return fail (error);
    if (options.printLatency)
    {
        // the rate of the first input
        const auto result = renderFile (context, inputs.getFirst(), {});
        if (result.error.isNotEmpty())
            return fail (result.error);
        console.out (juce::String (result.latency));
        return 0;
    }
    if (auto error = planOutputs (options, inputs, tasks); error.isNotEmpty())
        return fail (error);

    if (tasks.size() > 1)
    {
        // wrong settings fail once, before the first file, instead of once per file
        if (auto error = checkSettings (context); error.isNotEmpty())
            return fail (error);
        context.showSetupNotes = false;
    }

    return renderAll (context, tasks);
}
