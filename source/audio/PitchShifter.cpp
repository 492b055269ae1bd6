#include "audio/PitchShifter.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>

namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr Stretcher::Options stretcherOptions =
    Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionPitchHighConsistency;

// Pitches the stretcher visits once in prepare, up the whole range and back down:
// its resampler sizes its tables for each new ratio, and this way it does so
// here instead of on the audio thread.
constexpr float warmUpSemitones[] = { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 6.0f, 0.0f, -6.0f, -12.0f };

// The pitch steps (0.01 semitones, counted from -12) whose resampling ratios need
// the resampler's largest tables. At 44.1 kHz the resampler reserves less than
// those tables need (from 48 kHz up it reserves enough), so without these a
// glide there allocates on the audio thread. Found by sweeping every step the
// pitch parameter can reach with Rubber Band 3.1; the allocation test sweeps
// them all again. The resampler alternates between two table sets, so the list
// is visited twice, an odd number of pitch changes apart.
constexpr int largestTablePitchSteps[] = { 7, 8, 14, 15, 41, 54, 70, 113, 938, 1130 };

// Beyond its start delay and start pad the stretcher holds back a few dozen
// samples more, depending on how the blocks fall (up to 92 measured over 44.1 to
// 192 kHz, block sizes 1 to 4096, pitches -12 to +12 and random automation).
// An eighth of the start pad (256 samples at 48 kHz) covers that with room.
constexpr int bufferingMarginDivisor = 8;
} // namespace

float pitchStepSemitones (int step)
{
    // as the parameter's range snaps a value to its 0.01 interval, in float
    return -12.0f + 0.01f * (float) step;
}

double pitchScaleForSemitones (float semitones)
{
    return std::pow (2.0, (double) semitones / 12.0);
}

PitchShifter::PitchShifter() = default;
PitchShifter::~PitchShifter() = default;

void PitchShifter::feedSilence (int numSamples)
{
    for (auto& channel : pitchOutBuffers)
        std::fill (channel.begin(), channel.end(), 0.0f);

    for (int done = 0; done < numSamples;)
    {
        const int chunk = juce::jmin (blockSize, numSamples - done);
        // the zeroed output buffers double as the silent input
        pitchShifter->process (pitchOutPtrs.data(), (size_t) chunk, false);
        done += chunk;

        // drain what the warm-up produces; zeros still, but the buffers are re-zeroed
        for (int available = pitchShifter->available(); available > 0; available = pitchShifter->available())
            pitchShifter->retrieve (pitchOutPtrs.data(), (size_t) juce::jmin (available, blockSize));
        for (auto& channel : pitchOutBuffers)
            std::fill (channel.begin(), channel.end(), 0.0f);
    }
}

void PitchShifter::prepare (double sampleRate, int maxBlockSize, int channels, float semitones)
{
    blockSize = juce::jmax (1, maxBlockSize);
    numChannels = juce::jlimit (1, maxChannels, channels);

    pitchShifter =
        std::make_unique<Stretcher> ((size_t) juce::roundToInt (sampleRate), (size_t) numChannels, stretcherOptions, 1.0, 1.0);
    pitchShifter->setMaxProcessSize ((size_t) blockSize);
    pitchShifter->setTimeRatio (1.0);

    pitchOutBuffers.assign ((size_t) numChannels, std::vector<float> ((size_t) blockSize, 0.0f));
    pitchInPtrs.assign ((size_t) numChannels, nullptr);
    pitchOutPtrs.resize ((size_t) numChannels);
    for (size_t c = 0; c < (size_t) numChannels; ++c)
        pitchOutPtrs[c] = pitchOutBuffers[c].data();

    // The constant latency: the largest start delay (at the lowest pitch), plus
    // the start pad the stretcher buffers before it delivers, plus a margin.
    size_t startPad = 0;
    int largestStartDelay = 0;
    for (double scale : { lowestPitchScale, 1.0, highestPitchScale })
    {
        pitchShifter->setPitchScale (scale);
        startPad = std::max (startPad, pitchShifter->getPreferredStartPad());
        largestStartDelay = std::max (largestStartDelay, (int) pitchShifter->getStartDelay());
    }
    latencySamples = largestStartDelay + (int) startPad + (int) startPad / bufferingMarginDivisor;

    // Run through the pitch range once so that the resampler's allocations happen now.
    pitchShifter->setPitchScale (1.0);
    feedSilence (2 * (int) startPad);
    const int warmUpSamplesPerPitch = juce::jmax (blockSize, (int) startPad / 2);
    for (float warmUp : warmUpSemitones)
    {
        pitchShifter->setPitchScale (pitchScaleForSemitones (warmUp));
        feedSilence (warmUpSamplesPerPitch);
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int step : largestTablePitchSteps)
        {
            pitchShifter->setPitchScale (pitchScaleForSemitones (pitchStepSemitones (step)));
            feedSilence (warmUpSamplesPerPitch);
        }
        if (pass == 0)
        {
            pitchShifter->setPitchScale (1.0); // the change between the passes that makes the count odd
            feedSilence (warmUpSamplesPerPitch);
        }
    }

    // After that run a reset no longer brings the stretcher back to the delay its
    // start delay promises: its resampler stays in the path (64 samples more at
    // pitch 0 with Rubber Band 3.1). Measure the real delay with an impulse.
    pitchShifter->reset();
    pitchShifter->setPitchScale (1.0);
    alignmentOffset = measureAlignmentOffset ((int) startPad);
    latencySamples += alignmentOffset;

    // Start clean at the pitch the user has set, primed with the preferred pad of zeros.
    pitchShifter->reset();
    appliedSemitones = semitones;
    pitchShifter->setPitchScale (pitchScaleForSemitones (semitones));
    appliedStartDelay = (int) pitchShifter->getStartDelay() + alignmentOffset;
    primePad = (int) pitchShifter->getPreferredStartPad();

    // The queue holds what is read now, what a falling pitch may need again
    // after a re-alignment and the stretcher's next deliveries.
    const int queueSize = juce::nextPowerOfTwo (2 * latencySamples + 2 * blockSize + (int) startPad);
    queue.setSize (numChannels, queueSize);
    queue.clear();
    queueMask = queueSize - 1;
    writtenCount = 0;
    lateSamples = 0;
    pendingShift = 0;
    pendingFrom = 0;
    fading = false;
    fadePos = 0;
    fadeSamples = juce::jmax (1, (int) std::lround (realignFadeSeconds * sampleRate));

    // After the pad the stretcher's output sample (startDelay + n) is input sample
    // n; reading it at output sample (n + latency) sets the read position.
    feedSilence (primePad);
    retrieveIntoQueue();
    readPos = (int64_t) appliedStartDelay - (int64_t) latencySamples;

    // history: the untouched output reads it a latency back, a restart primes from
    // it up to a start pad back while the newest block goes in
    const int historySize = juce::nextPowerOfTwo (latencySamples + (int) startPad + 4 * blockSize);
    history.setSize (numChannels, historySize);
    history.clear();
    historyMask = historySize - 1;
    stretcherOut.setSize (numChannels, blockSize);
    stretcherOut.clear();
    inputCount = 0;
    fedCount = 0;
    holdSamples = juce::jmax (1, (int) std::lround (neutralHoldSeconds * sampleRate));
    shareStep = 1.0f / (float) juce::jmax (1, (int) std::lround (neutralFadeSeconds * sampleRate));
    switchHead = 0;
    switchCount = 0;

    // at 0 (or in low latency) the untouched input plays from the start and the stretcher waits
    atNeutral = semitones == 0.0f || lowLatency;
    neutralCommitted = atNeutral;
    neutralSince = -(int64_t) holdSamples;
    stretcherRunning = ! atNeutral;
    stretcherAudible = ! atNeutral;
    stretcherShare = atNeutral ? 0.0f : 1.0f;
}

int PitchShifter::measureAlignmentOffset (int startPad)
{
    // primed at pitch scale 1, an impulse at input sample n should come out at startDelay + n
    const int expected = (int) pitchShifter->getStartDelay();
    feedSilence (startPad);
    const int impulseAt = 0;
    const int window = expected + 2 * startPad + blockSize;

    std::vector<float> response;
    response.reserve ((size_t) window + (size_t) blockSize);
    std::vector<std::vector<float>> input ((size_t) numChannels, std::vector<float> ((size_t) blockSize, 0.0f));
    std::vector<float*> inputPtrs;
    for (auto& channel : input)
        inputPtrs.push_back (channel.data());

    for (int fed = 0; (int) response.size() < window && fed < 4 * window; fed += blockSize)
    {
        for (auto& channel : input)
        {
            std::fill (channel.begin(), channel.end(), 0.0f);
            if (fed == impulseAt)
                channel[0] = 1.0f;
        }
        pitchShifter->process (inputPtrs.data(), (size_t) blockSize, false);
        for (int available = pitchShifter->available(); available > 0; available = pitchShifter->available())
        {
            const int chunk = (int) pitchShifter->retrieve (pitchOutPtrs.data(), (size_t) juce::jmin (available, blockSize));
            response.insert (response.end(), pitchOutBuffers[0].begin(), pitchOutBuffers[0].begin() + chunk);
        }
    }

    int peak = 0;
    for (int i = 1; i < (int) response.size(); ++i)
        if (std::abs (response[(size_t) i]) > std::abs (response[(size_t) peak]))
            peak = i;
    const bool clearPeak = ! response.empty() && std::abs (response[(size_t) peak]) > 0.5f;
    return clearPeak ? juce::jlimit (0, maxAlignmentOffset, peak - impulseAt - expected) : 0;
}

void PitchShifter::retrieveIntoQueue() noexcept
{
    for (int available = pitchShifter->available(); available > 0; available = pitchShifter->available())
    {
        const int chunk = (int) pitchShifter->retrieve (pitchOutPtrs.data(), (size_t) juce::jmin (available, blockSize));
        if (chunk <= 0)
            break;

        const int start = (int) (writtenCount & queueMask);
        const int first = juce::jmin (chunk, queue.getNumSamples() - start);
        for (int c = 0; c < numChannels; ++c)
        {
            queue.copyFrom (c, start, pitchOutPtrs[(size_t) c], first);
            if (first < chunk)
                queue.copyFrom (c, 0, pitchOutPtrs[(size_t) c] + first, chunk - first);
        }
        writtenCount += chunk;
    }
}

float PitchShifter::queueSample (int channel, int64_t streamIndex) noexcept
{
    if (streamIndex < 0 || streamIndex >= writtenCount || streamIndex < writtenCount - queue.getNumSamples())
        return 0.0f;
    return queue.getSample (channel, (int) (streamIndex & queueMask));
}

void PitchShifter::scheduleSwitch (int64_t outputIndex, bool toStretcher) noexcept
{
    // switches come at least a hold apart, far fewer than the slots within one latency
    if (switchCount >= maxSwitches)
        return;
    switches[(size_t) ((switchHead + switchCount) % maxSwitches)] = { outputIndex, toStretcher };
    ++switchCount;
}

void PitchShifter::setLowLatency (bool shouldBeLow) noexcept
{
    if (shouldBeLow == lowLatency)
        return;
    lowLatency = shouldBeLow;
    // either way the stretcher rests, as after a long stay at 0: a pitch away
    // from 0 restarts it when the mode is left
    stretcherRunning = false;
    atNeutral = true;
    neutralCommitted = true;
    neutralSince = inputCount - holdSamples;
    switchCount = 0;
    stretcherAudible = false;
    stretcherShare = 0.0f;
}

void PitchShifter::restartFromHistory (int64_t inputIndex, float semitones) noexcept
{
    // a fresh stretcher at the new pitch, as prepare leaves it, primed with the
    // input that came just before instead of a pad of zeros
    pitchShifter->reset();
    appliedSemitones = semitones;
    pitchShifter->setPitchScale (pitchScaleForSemitones (semitones));
    appliedStartDelay = (int) pitchShifter->getStartDelay() + alignmentOffset;
    primePad = (int) pitchShifter->getPreferredStartPad();

    writtenCount = 0;
    pendingShift = 0;
    fading = false;
    fedCount = inputIndex - primePad;
    restartPoint = inputIndex;
    // the output sample `inputIndex` reads input (inputIndex - latency)
    readPos = (int64_t) appliedStartDelay - (int64_t) latencySamples;
    stretcherRunning = true;
}

void PitchShifter::feedFromHistory (int numSamples) noexcept
{
    const int size = history.getNumSamples();
    for (int done = 0; done < numSamples;)
    {
        // chunks stop at the ring's end and at the restart point, where the pad ends
        const int offset = (int) (fedCount & historyMask);
        int chunk = juce::jmin (numSamples - done, blockSize, size - offset);
        if (fedCount < restartPoint)
            chunk = (int) juce::jmin ((int64_t) chunk, restartPoint - fedCount);
        for (int c = 0; c < numChannels; ++c)
            pitchInPtrs[(size_t) c] = history.getWritePointer (c, offset);
        pitchShifter->process (pitchInPtrs.data(), (size_t) chunk, false);
        fedCount += chunk;
        done += chunk;

        if (fedCount <= restartPoint)
        {
            // what the pad yields is dropped, as in prepare
            for (int available = pitchShifter->available(); available > 0; available = pitchShifter->available())
                pitchShifter->retrieve (pitchOutPtrs.data(), (size_t) juce::jmin (available, blockSize));
        }
        else
        {
            retrieveIntoQueue();
        }
    }
}

void PitchShifter::feedStretcher (float* const* channels, int numSamples) noexcept
{
    const int64_t blockStart = inputCount - numSamples;
    if (fedCount == blockStart)
    {
        for (int c = 0; c < numChannels; ++c)
            pitchInPtrs[(size_t) c] = channels[c];
        pitchShifter->process (pitchInPtrs.data(), (size_t) numSamples, false);
        fedCount += numSamples;
        retrieveIntoQueue();
        return;
    }

    // a restarted stretcher catches up on its pad and the blocks since, at up to
    // three blocks' worth a block so no single block carries the whole pad
    const int64_t behind = inputCount - fedCount;
    feedFromHistory ((int) juce::jmin (behind, (int64_t) catchUpBlocks * numSamples));
}

void PitchShifter::readStretcherOutput (float* const* out, int numSamples) noexcept
{
    const bool heard = stretcherAudible || stretcherShare > 0.0f || switchCount > 0;
    for (int i = 0; i < numSamples; ++i)
    {
        if (pendingShift != 0 && ! fading && readPos >= pendingFrom)
        {
            fading = true;
            fadePos = 0;
            fadeFromPos = readPos;
            readPos += pendingShift;
            pendingShift = 0;
        }

        if (heard && readPos >= 0 && readPos >= writtenCount)
            ++lateSamples;

        if (fading)
        {
            // equal-gain (sin^2 / cos^2) fade: the two reads are the same music a few ms apart
            const float s = std::sin ((float) (fadePos + 1) / (float) fadeSamples * juce::MathConstants<float>::halfPi);
            const float newGain = s * s;
            for (int c = 0; c < numChannels; ++c)
                out[c][i] = newGain * queueSample (c, readPos) + (1.0f - newGain) * queueSample (c, fadeFromPos);
            ++fadeFromPos;
            if (++fadePos >= fadeSamples)
                fading = false;
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                out[c][i] = queueSample (c, readPos);
        }
        ++readPos;
    }
}

void PitchShifter::process (float* const* channels, int numSamples, float semitones) noexcept
{
    if (pitchShifter == nullptr || numSamples <= 0)
        return;
    jassert (numSamples <= blockSize);
    numSamples = juce::jmin (numSamples, blockSize);

    const int64_t blockStart = inputCount;
    const int historySize = history.getNumSamples();
    {
        const int offset = (int) (blockStart & historyMask);
        const int first = juce::jmin (numSamples, historySize - offset);
        for (int c = 0; c < numChannels; ++c)
        {
            history.copyFrom (c, offset, channels[c], first);
            if (first < numSamples)
                history.copyFrom (c, 0, channels[c] + first, numSamples - first);
        }
    }
    inputCount += numSamples;

    // undelayed and untouched: the channels already hold the output
    if (lowLatency)
        return;

    if (semitones == 0.0f)
    {
        if (! atNeutral)
        {
            atNeutral = true;
            neutralSince = blockStart;
        }
        // rested at 0 long enough: the untouched input takes over a latency later,
        // when the output reaches the input where the pitch came to 0
        if (! neutralCommitted && inputCount - neutralSince >= holdSamples)
        {
            neutralCommitted = true;
            scheduleSwitch (neutralSince + latencySamples, false);
        }
    }
    else
    {
        if (atNeutral)
        {
            atNeutral = false;
            if (neutralCommitted)
            {
                neutralCommitted = false;
                if (! stretcherRunning)
                    restartFromHistory (blockStart, semitones);
                scheduleSwitch (blockStart + latencySamples, true);
            }
        }

        if (stretcherRunning && semitones != appliedSemitones)
        {
            pitchShifter->setPitchScale (pitchScaleForSemitones (semitones));
            appliedSemitones = semitones;
            const int startDelay = (int) pitchShifter->getStartDelay() + alignmentOffset;
            // everything the stretcher delivers from now on is made at the new pitch, with its new delay
            if (pendingShift == 0)
                pendingFrom = writtenCount;
            pendingShift += startDelay - appliedStartDelay;
            appliedStartDelay = startDelay;
        }
    }

    float* wet[maxChannels] = {};
    if (stretcherRunning)
    {
        feedStretcher (channels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            wet[c] = stretcherOut.getWritePointer (c);
        readStretcherOutput (wet, numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const int64_t outputIndex = blockStart + i;
        while (switchCount > 0 && switches[(size_t) switchHead].at <= outputIndex)
        {
            stretcherAudible = switches[(size_t) switchHead].toStretcher;
            switchHead = (switchHead + 1) % maxSwitches;
            --switchCount;
        }
        if (stretcherAudible && stretcherShare < 1.0f)
            stretcherShare = juce::jmin (1.0f, stretcherShare + shareStep);
        else if (! stretcherAudible && stretcherShare > 0.0f)
            stretcherShare = juce::jmax (0.0f, stretcherShare - shareStep);

        if (stretcherShare >= 1.0f)
        {
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = wet[c][i];
            continue;
        }

        // the input exactly a latency back; silence before the first input
        const int64_t dryIndex = outputIndex - latencySamples;
        const int dryOffset = (int) (dryIndex & historyMask);
        if (stretcherShare <= 0.0f)
        {
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = dryIndex < 0 ? 0.0f : history.getSample (c, dryOffset);
            continue;
        }

        // equal power: the stretcher's sound and the input are not the same music here
        const float angle = stretcherShare * juce::MathConstants<float>::halfPi;
        const float wetGain = std::sin (angle), dryGain = std::cos (angle);
        for (int c = 0; c < numChannels; ++c)
        {
            const float dry = dryIndex < 0 ? 0.0f : history.getSample (c, dryOffset);
            channels[c][i] = dryGain * dry + wetGain * wet[c][i];
        }
    }

    // once the stretcher's sound is neither heard nor due, stop feeding it
    if (stretcherRunning && neutralCommitted && ! stretcherAudible && stretcherShare <= 0.0f && switchCount == 0)
        stretcherRunning = false;
}
