#include "audio/Gramolux.h"
#include "params/NoteValues.h"

#include <cmath>
#include <limits>

namespace
{
// +3 dB of drive into the tanh soft clip of the played-back recording
constexpr float playbackDrive = 1.4125376f;
// gesture edges fade over 10 samples, or over 10 ms where a tape stop ends or a tape start begins
constexpr float shortFadeSamples = 10.0f;
constexpr float longFadeSeconds = 0.01f;
} // namespace

float noteValueBeats (int noteIndex)
{
    return NoteValues::table[(size_t) juce::jlimit (0, NoteValues::count - 1, noteIndex)].beats;
}

double turntableReadPosition (int t, int L, int modeIndex, float shapePercent, float depthPercent, float offsetPercent)
{
    const double e = 2.0 + 4.0 * (double) shapePercent / 100.0;
    const double d = (double) depthPercent / 100.0;
    const double length = (double) L;

    double F, G;
    if (modeIndex == Gramolux::tapeStop)
    {
        F = length;
        G = 0.0;
    }
    else if (modeIndex == Gramolux::tapeStart)
    {
        F = 0.0;
        G = length;
    }
    else
    {
        const double turn = (double) offsetPercent / 100.0 + 0.5;
        F = turn * length;
        G = (1.0 - turn) * length;
    }

    const double time = (double) t;
    double p;
    if (time < F)
    {
        // braking: speed d(1-u) + (1-d)(1-u)^(e-1), integrated
        const double u = time / F;
        p = F * (d * (u - u * u / 2.0) + (1.0 - d) * (1.0 - std::pow (1.0 - u, e)) / e);
    }
    else
    {
        // spin-up: speed d v + (1-d) v^(e-1), integrated, after the braking phase's distance
        const double v = G > 0.0 ? (time - F) / G : 0.0;
        p = F * (d / 2.0 + (1.0 - d) / e) + G * (d * v * v / 2.0 + (1.0 - d) * std::pow (v, e) / e);
    }

    if (p >= length)
        p -= length;
    if (p < 0.0)
        p += length;
    return p;
}

void Gramolux::prepare (float newSampleRate, int samplesPerBlock, int outputChannels)
{
    sampleRate = newSampleRate;
    blockSize = samplesPerBlock;
    numChannels = outputChannels;

    const int capacity = (int) (captureSeconds * sampleRate);
    if (captureBuffer.getNumChannels() != numChannels || captureBuffer.getNumSamples() != capacity)
        captureBuffer.setSize (numChannels, capacity);
    captureBuffer.clear();
    captureIsClear = true;

    onRampSamples = (int) (0.01f * sampleRate);
    onRamp = 0.0f;
    isOn = false;
    wasOn = false;
    restart();
}

int Gramolux::lengthInSamples (bool freeMode, float freeMs, int noteIndex) const noexcept
{
    const float seconds = freeMode ? freeMs / 1000.0f : 60.0f / bpm * noteValueBeats (noteIndex);
    const float samples = seconds * sampleRate;
    if (! (samples > 0.0f)) // also catches NaN from a zero tempo
        return 0;
    return (int) juce::jmin (samples, (float) std::numeric_limits<int>::max() / 2.0f);
}

void Gramolux::recomputeLengths() noexcept
{
    // The recording is finite: a "2 BARS" gesture below 20 BPM would outgrow it,
    // so the gesture is cut at the end of the recording.
    speedSamples = juce::jmin (lengthInSamples (speedFreeMode.load(), speedFreeMs.load(), speedNoteIndex.load()),
                               captureBuffer.getNumSamples());
    refreshSamples = lengthInSamples (refreshFreeMode.load(), refreshFreeMs.load(), refreshNoteIndex.load());
}

void Gramolux::clearCapture() noexcept
{
    // Each gesture records from the start of the buffer, one sample after the
    // other, so the recording holds audio only below the write position: clearing
    // that much empties it. Clearing all 24 s at every restart would cost more
    // than a small block's time at high sample rates.
    if (! captureIsClear)
    {
        for (int c = 0; c < captureBuffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::clear (captureBuffer.getWritePointer (c), writePos);
        captureIsClear = true;
    }
}

void Gramolux::restart() noexcept
{
    recomputeLengths();
    clearCapture();
    writePos = 0;
    refreshCounter = 0;
    gestureEnd = speedSamples;
    gestureMode = -1;
    gestureNote = -1;
}

void Gramolux::startNoteGesture (int note, int noteMode) noexcept
{
    recomputeLengths();
    clearCapture();
    writePos = 0;
    gestureEnd = speedSamples;
    gestureMode = noteMode;
    gestureNote = note;
}

void Gramolux::releaseGesture (float fadeOutSamples) noexcept
{
    // a gesture that has not played a sample yet just does not start
    if (writePos == 0)
    {
        gestureEnd = 0;
        return;
    }
    gestureEnd = juce::jmin (gestureEnd, writePos + (int) std::ceil (fadeOutSamples));
}

void Gramolux::process (float* const* channels, int channelCount, float* dryGain, int numSamples, float hostBpm,
                        bool transportPlaying, const NoteTriggers::NoteEvent* notes, int numNotes)
{
    const auto source = triggerSource.load();
    const bool notesOn = NoteTriggers::noteStarts (source);
    const bool gridOn = NoteTriggers::gridStarts (source) && transportPlaying;

    if (! transportPlaying && ! notesOn)
    {
        recomputeLengths();
        clearCapture();
        writePos = 0;
        refreshCounter = 0;
        gestureEnd = 0; // nothing runs until the transport or a note starts a gesture
        wasPlaying = false;
        onRamp = 0.0f;
        wasOn = false;
        return;
    }

    if ((int) (bpm * 100.0f) != (int) (hostBpm * 100.0f))
        bpm = hostBpm;

    if (transportPlaying)
    {
        if (! wasPlaying && gridOn)
            restart();
        wasPlaying = true;
    }
    else
    {
        wasPlaying = false;
    }

    const bool on = isOn.load();
    if (on && ! wasOn && gridOn)
        restart();
    wasOn = on;

    // one consistent set of curve settings for the whole block
    const int knobMode = modeIndex.load();
    const float shape = shapePercent.load();
    const float depth = depthPercent.load();
    const float offset = offsetPercent.load();

    // the gesture's mode and fade lengths; a note can change them mid-block
    int mode = knobMode;
    float fadeOutSamples = 0.0f, fadeInSamples = 0.0f;
    const auto takeGestureMode = [&]
    {
        mode = gestureMode >= 0 ? gestureMode : knobMode;
        fadeOutSamples = mode == tapeStop ? longFadeSeconds * sampleRate : shortFadeSamples;
        fadeInSamples = mode == tapeStart ? longFadeSeconds * sampleRate : shortFadeSamples;
    };
    takeGestureMode();

    // without the grid only notes start gestures: one the grid started fades out
    if (! gridOn && gestureNote < 0 && writePos < gestureEnd)
        releaseGesture (fadeOutSamples);

    const float rampTarget = on ? 1.0f : 0.0f;
    const float rampStep = onRampSamples < 1 ? 1.0f : 1.0f / (float) onRampSamples;
    const int recordedChannels = juce::jmin (channelCount, captureBuffer.getNumChannels());
    int nextNote = notesOn && notes != nullptr ? 0 : numNotes;

    for (int i = 0; i < numSamples; ++i)
    {
        if (gridOn && refreshCounter >= refreshSamples)
        {
            restart();
            takeGestureMode();
        }

        // a note at the same sample as the grid wins
        for (; nextNote < numNotes && notes[nextNote].sample <= i; ++nextNote)
        {
            const auto& note = notes[nextNote];
            if (note.on)
            {
                startNoteGesture (note.note, NoteTriggers::gestureModeForNote (note.note));
                takeGestureMode();
            }
            else if (note.note == gestureNote && writePos < gestureEnd)
            {
                releaseGesture (fadeOutSamples);
            }
        }

        if (onRamp < rampTarget)
            onRamp = juce::jmin (rampTarget, onRamp + rampStep);
        else if (onRamp > rampTarget)
            onRamp = juce::jmax (rampTarget, onRamp - rampStep);

        const int L = speedSamples;
        const int t = writePos;

        if (t < gestureEnd)
        {
            const float fadeOut = juce::jlimit (0.0f, 1.0f, (float) (gestureEnd - 1 - t) / fadeOutSamples);
            const float fadeIn = juce::jlimit (0.0f, 1.0f, (float) t / fadeInSamples);
            const float theta = juce::jmin (fadeOut, fadeIn) * juce::MathConstants<float>::halfPi;
            const float effectGain = std::sin (theta) * onRamp;
            dryGain[i] = std::cos (theta);

            const double p = turntableReadPosition (t, L, mode, shape, depth, offset);
            const int i0 = (int) std::floor (p);
            const int i1 = juce::jmin ((int) std::ceil (p), t);
            const float frac = (float) (p - (double) i0);

            for (int c = 0; c < recordedChannels; ++c)
            {
                float* recording = captureBuffer.getWritePointer (c);
                recording[t] = channels[c][i];
                const float x0 = recording[i0];
                const float x1 = recording[i1];
                channels[c][i] = effectGain * std::tanh (playbackDrive * (x0 + frac * (x1 - x0)));
            }
            for (int c = recordedChannels; c < channelCount; ++c)
                channels[c][i] = 0.0f;

            captureIsClear = false;
            writePos = t + 1;
        }
        else
        {
            dryGain[i] = 1.0f;
            for (int c = 0; c < channelCount; ++c)
                channels[c][i] = 0.0f;
        }

        // without the grid the count stays at its end, so the grid restarts at once when it returns
        if (gridOn)
            ++refreshCounter;
        else
            refreshCounter = refreshSamples;
    }
}
