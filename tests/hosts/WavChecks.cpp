#include "WavChecks.h"
#include "CheckLog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Recording
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

bool readRecording (const juce::File& file, Recording& recording, CheckLog& log)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (! log.check (reader != nullptr, "reads " + file.getFullPathName()))
        return false;
    recording.sampleRate = reader->sampleRate;
    recording.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&recording.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    log.info (file.getFileName() + ": " + juce::String (reader->numChannels) + " channels, " +
              juce::String ((double) reader->lengthInSamples / reader->sampleRate, 3) + " s at " +
              juce::String (reader->sampleRate) + " Hz");
    return true;
}

// Times (s) of the rising zero crossings, placed between samples by linear interpolation.
std::vector<double> risingZeroCrossings (const float* x, int numSamples, double sampleRate)
{
    std::vector<double> times;
    for (int n = 1; n < numSamples; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
            times.push_back (((double) (n - 1) + (double) x[n - 1] / (double) (x[n - 1] - x[n])) / sampleRate);
    return times;
}

struct SlowRun
{
    double start, end;
    double slowestAt, slowestCycle; // where the playback was slowest, and its cycle length
};

// A tape stop plays the recording slower than it was recorded, so the
// input sine's cycles get longer; stretches of long cycles are the gestures.
std::vector<SlowRun> findSlowRuns (const std::vector<double>& crossings, double& nominalCycle)
{
    std::vector<double> cycles;
    for (size_t k = 1; k < crossings.size(); ++k)
        cycles.push_back (crossings[k] - crossings[k - 1]);
    if (cycles.empty())
        return {};

    auto sorted = cycles;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    nominalCycle = sorted[sorted.size() / 2]; // most of the time the dry input passes

    constexpr double slowFactor = 1.15;
    constexpr double joinGap = 0.05; // s; brief returns to speed inside one gesture do not split it
    std::vector<SlowRun> runs;
    for (size_t k = 0; k < cycles.size(); ++k)
    {
        if (cycles[k] <= slowFactor * nominalCycle)
            continue;
        if (runs.empty() || crossings[k] - runs.back().end > joinGap)
            runs.push_back ({ crossings[k], crossings[k + 1], crossings[k], 0.0 });
        auto& run = runs.back();
        run.end = crossings[k + 1];
        if (cycles[k] > run.slowestCycle)
        {
            run.slowestCycle = cycles[k];
            run.slowestAt = 0.5 * (crossings[k] + crossings[k + 1]);
        }
    }
    // Anything shorter is a glitch (a late host block), not a gesture.
    constexpr double shortestRun = 0.1;
    runs.erase (std::remove_if (runs.begin(), runs.end(), [] (const SlowRun& r) { return r.end - r.start < shortestRun; }),
                runs.end());
    return runs;
}
} // namespace

int runGesturePatternCheck (const juce::File& wavFile, int channel, double periodSeconds, double gestureSeconds, bool tapeStop)
{
    CheckLog log;
    Recording recording;
    if (! readRecording (wavFile, recording, log) || ! log.check (channel < recording.audio.getNumChannels(), "channel exists"))
        return log.exitCode();

    const int numSamples = recording.audio.getNumSamples();
    const double duration = numSamples / recording.sampleRate;
    const auto crossings = risingZeroCrossings (recording.audio.getReadPointer (channel), numSamples, recording.sampleRate);
    double nominalCycle = 0.0;
    const auto runs = findSlowRuns (crossings, nominalCycle);
    log.info ("input sine " + juce::String (nominalCycle > 0.0 ? 1.0 / nominalCycle : 0.0, 1) + " Hz; " +
              juce::String ((int) runs.size()) + " slowed stretch(es)");
    for (const auto& run : runs)
        log.info ("  slowed from " + juce::String (run.start, 3) + " s to " + juce::String (run.end, 3) + " s");

    // A run cut by the start or end of the file says nothing about its length;
    // slowed cycles are long, so a cut run may begin a few of them into the file.
    constexpr double edge = 0.1;
    std::vector<SlowRun> whole;
    for (const auto& run : runs)
        if (run.start > edge && run.end < duration - edge)
            whole.push_back (run);

    log.check (whole.size() >= 2, "at least two whole gestures in " + juce::String (duration, 2) + " s",
               juce::String ((int) whole.size()) + " found");

    // The speed stays above 0.85 for the first few tens of ms, so the slow part starts a little late.
    const double shortest = 0.75 * gestureSeconds, longest = 1.1 * gestureSeconds;
    for (const auto& run : whole)
        log.check (run.end - run.start >= shortest && run.end - run.start <= longest,
                   "gesture at " + juce::String (run.start, 3) + " s lasts about " + juce::String (gestureSeconds, 2) + " s",
                   juce::String (run.end - run.start, 3) + " s");

    // "Tape Stop" brakes all the way to a halt at the gesture's end; "Scratch"
    // is slowest at its turning point and back to speed at the end.
    if (tapeStop)
        for (const auto& run : whole)
            log.check (run.slowestAt > run.start + 0.75 * (run.end - run.start),
                       "gesture at " + juce::String (run.start, 3) + " s brakes to its slowest at the end (tape stop)",
                       "slowest at " + juce::String (run.slowestAt, 3) + " s");

    for (size_t k = 1; k < runs.size(); ++k)
    {
        const double spacing = runs[k].start - runs[k - 1].start;
        // the first run may be cut by the file start, so compare the ends too
        const double endSpacing = runs[k].end - runs[k - 1].end;
        const bool onGrid = std::abs (spacing - periodSeconds) < 0.05 || std::abs (endSpacing - periodSeconds) < 0.05;
        log.check (onGrid, "gesture restarts " + juce::String (periodSeconds, 2) + " s after the previous one",
                   "starts " + juce::String (spacing, 3) + " s apart, ends " + juce::String (endSpacing, 3) + " s apart");
    }
    return log.exitCode();
}

int runPassThroughCheck (const juce::File& wavFile, int inputChannel, int outputChannel, int maxLag, int hostBlock)
{
    CheckLog log;
    Recording recording;
    if (! readRecording (wavFile, recording, log) ||
        ! log.check (juce::jmax (inputChannel, outputChannel) < recording.audio.getNumChannels(), "channels exist"))
        return log.exitCode();

    const auto* in = recording.audio.getReadPointer (inputChannel);
    const auto* out = recording.audio.getReadPointer (outputChannel);
    const int numSamples = recording.audio.getNumSamples();
    const int numBlocks = (numSamples - maxLag) / hostBlock;
    if (! log.check (numBlocks > 0, "recording is longer than the delay searched"))
        return log.exitCode();

    const float outputLevel = recording.audio.getRMSLevel (outputChannel, 0, numSamples);
    log.check (outputLevel > 0.01f, "output is not silent", "rms " + juce::String (outputLevel, 4));

    // A host block whose plug-in process did not finish in time (an xrun on a
    // busy machine) holds stale audio; count whole host blocks that match. The
    // wet path runs through the pitch shifter, which reproduces the input within
    // a few percent rather than sample for sample, so a block matches when its
    // RMS difference stays below a tenth of the input's.
    constexpr double tolerance = 0.1;
    const auto matchingBlocks = [&] (int lag, int blocksToCheck)
    {
        int matching = 0;
        for (int b = 0; b < blocksToCheck; ++b)
        {
            const int begin = maxLag + b * hostBlock;
            double difference = 0.0, reference = 0.0;
            for (int n = begin; n < begin + hostBlock; ++n)
            {
                const double d = (double) out[n] - (double) in[n - lag];
                difference += d * d;
                reference += (double) in[n - lag] * in[n - lag];
            }
            matching += (reference > 0.0 && difference < tolerance * tolerance * reference) ? 1 : 0;
        }
        return matching;
    };

    // The plug-in reports its latency and the host may run it a cycle later than
    // the source, so find the delay first, on the opening blocks.
    const int searchBlocks = juce::jmin (numBlocks, 16);
    int bestLag = 0, bestMatching = -1;
    for (int lag = 0; lag <= maxLag; ++lag)
        if (const int matching = matchingBlocks (lag, searchBlocks); matching > bestMatching)
        {
            bestMatching = matching;
            bestLag = lag;
        }
    bestMatching = matchingBlocks (bestLag, numBlocks);

    constexpr float requiredShare = 0.9f;
    log.info (juce::String (numBlocks - bestMatching) + " of " + juce::String (numBlocks) + " host blocks differ (xruns)");
    log.check ((float) bestMatching >= requiredShare * (float) numBlocks,
               "output follows the input delayed by " + juce::String (bestLag) + " samples",
               juce::String (bestMatching) + " of " + juce::String (numBlocks) + " host blocks of " + juce::String (hostBlock) +
                   " samples within 10 % RMS");
    return log.exitCode();
}
