#include "audio/SampleScrubEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// a curvature c bends its segment by e^(6c): c = 1 stays near its start for most of the segment
constexpr double curvatureScale = 6.0;
// below these the segment is played straight
constexpr float minCurvature = 1.0e-4f;
constexpr double minExpDistance = 1.0e-6;
// segments narrower than this jump straight to their end value
constexpr double minSegmentWidth = 1.0e-9;
// gains at or below this are silence
constexpr float silentSampleGainDb = -100.0f;
// retired buffers are checked this often until the audio thread has let go of all of them
constexpr int retiredBufferCheckMs = 250;
constexpr double defaultHostTempo = 120.0;
constexpr double defaultBeatsPerBar = 4.0;
// guards the free-running loop length against a tempo that is not positive
constexpr double fallbackSecondsPerBeat = 0.5;

// (e^(k t) - 1) / (e^k - 1), written so that it neither overflows nor loses
// precision for any curvature the editor might store.
double bendSegmentTime (double t, double k)
{
    if (k > 0.0)
        return std::exp (k * (t - 1.0)) * std::expm1 (-k * t) / std::expm1 (-k);
    return std::expm1 (k * t) / std::expm1 (k);
}

// loop position (0 … 1) of a song position; before the song start the position
// counts down, but x still runs 0 … 1 within each loop
double loopPositionOf (double ppq, double loopBeats) noexcept
{
    const double q = ppq / loopBeats;
    double x = q - std::trunc (q);
    if (x < 0.0)
        x += 1.0;
    return x;
}
} // namespace

SampleScrubEngine::CurveSnapshot makeCurveSnapshot (const ScrubCurve& curve) noexcept
{
    SampleScrubEngine::CurveSnapshot snapshot;
    snapshot.numPoints = (int) std::min (curve.points.size(), (size_t) SampleScrubEngine::maxCurvePoints);
    for (int i = 0; i < snapshot.numPoints; ++i)
    {
        const auto& point = curve.points[(size_t) i];
        snapshot.x[i] = point.x;
        snapshot.y[i] = point.y;
        snapshot.c[i] = point.c;
    }
    for (int i = snapshot.numPoints; i < SampleScrubEngine::maxCurvePoints; ++i)
        snapshot.x[i] = snapshot.y[i] = snapshot.c[i] = 0.0f;
    return snapshot;
}

double evaluateScrubCurve (const SampleScrubEngine::CurveSnapshot& curve, double x) noexcept
{
    const int n = juce::jmin (curve.numPoints, SampleScrubEngine::maxCurvePoints);
    if (n < 1)
        return 0.0;
    if (n == 1)
        return curve.y[0];
    if (x <= curve.x[0])
        return curve.y[0];
    if (x >= curve.x[n - 1])
        return curve.y[n - 1];

    // the first segment that reaches x; where two points share an x the curve jumps there
    int i = 0;
    while (i < n - 2 && x > curve.x[i + 1])
        ++i;

    const double width = (double) curve.x[i + 1] - (double) curve.x[i];
    double t = width > minSegmentWidth ? (x - (double) curve.x[i]) / width : 0.0;
    t = juce::jlimit (0.0, 1.0, t);

    const float c = curve.c[i];
    const double k = curvatureScale * (double) c;
    if (std::abs (c) >= minCurvature && std::abs (std::expm1 (k)) >= minExpDistance)
        t = bendSegmentTime (t, k);

    return (double) curve.y[i] + ((double) curve.y[i + 1] - (double) curve.y[i]) * t;
}

float interpolateSampleFrame (const float* frames, int length, double p) noexcept
{
    const int last = length - 1;
    p = juce::jlimit (0.0, (double) last, p);
    const int j = (int) p;
    // the fraction alone is small enough for a float
    const float f = (float) (p - (double) j);

    const float xm1 = frames[std::max (j, 1) - 1];
    const float x0 = frames[j];
    const float x1 = frames[std::min (j + 1, last)];
    const float x2 = frames[std::min (j + 2, last)];
    const float a0 = x2 - x1 - xm1 + x0;
    const float a1 = xm1 - x0 - a0;
    const float a2 = x1 - xm1;
    return ((a0 * f + a1) * f + a2) * f + x0;
}

SampleScrubEngine::SampleScrubEngine() = default;

SampleScrubEngine::~SampleScrubEngine()
{
    retiredBufferTimer.stopTimer();
}

void SampleScrubEngine::prepare (double newSampleRate, int outputChannels)
{
    sampleRate = newSampleRate;
    numChannels = outputChannels;
    phase = 0.0;
    lastPlay = false;
    running = false;
    notePlaying = false;
    playingNote = -1;
    followingHost = false;
    resyncFadeSamples = juce::jmax (1, (int) (resyncFadeSeconds * sampleRate));
    resyncFadeRemaining = 0;
}

void SampleScrubEngine::publishSlotBuffer (int slot, SharedSample buffer)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    // a buffer without frames is an empty slot
    if (buffer != nullptr && buffer->getNumSamples() < 1)
        buffer = nullptr;

    // republishing what the slot holds (every prepare does) changes nothing
    if (buffer == slotBuffers[(size_t) slot])
        return;

    {
        const juce::SpinLock::ScopedLockType hold (lock);
        std::swap (slotBuffers[(size_t) slot], buffer);
    }
    // `buffer` now holds the replaced audio, which the audio thread may still be
    // playing; it leaves the engine only if no other slot holds it too
    if (std::find (slotBuffers.begin(), slotBuffers.end(), buffer) == slotBuffers.end())
        retire (std::move (buffer));
}

void SampleScrubEngine::publishSlotCurve (int slot, const CurveSnapshot& snapshot)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    const juce::SpinLock::ScopedLockType hold (lock);
    slotSnapshots[(size_t) slot] = snapshot;
}

void SampleScrubEngine::retire (SharedSample buffer)
{
    if (buffer == nullptr)
        return;
    {
        // a buffer listed twice would keep itself alive: each entry sees the other's reference
        const juce::ScopedLock hold (retiredLock);
        if (std::find (retiredBuffers.begin(), retiredBuffers.end(), buffer) == retiredBuffers.end())
            retiredBuffers.push_back (std::move (buffer));
    }
    if (releaseRetiredBuffers() > 0)
        retiredBufferTimer.startTimer (retiredBufferCheckMs);
}

int SampleScrubEngine::releaseRetiredBuffers()
{
    const juce::ScopedLock hold (retiredLock);
    // A retired buffer is out of slotBuffers, so the audio thread cannot take a new
    // reference to it: once only this list holds it, it can go. Other owners (the
    // processor's slot store) are message-thread code and free it there too.
    retiredBuffers.erase (
        std::remove_if (retiredBuffers.begin(), retiredBuffers.end(), [] (const SharedSample& b) { return b.use_count() <= 1; }),
        retiredBuffers.end());
    return (int) retiredBuffers.size();
}

void SampleScrubEngine::RetiredBufferTimer::timerCallback()
{
    if (engine.releaseRetiredBuffers() == 0)
        stopTimer();
}

void SampleScrubEngine::startNote (int note, int slot) noexcept
{
    notePlaying = true;
    playingNote = note;
    noteSlot = juce::jlimit (0, numSlots - 1, slot);
    phase = 0.0;
    // the curve's start is not where the loop was: no fade from there
    resyncFadeRemaining = 0;
}

void SampleScrubEngine::stopNote (int note) noexcept
{
    if (notePlaying && (note == playingNote || note < 0))
    {
        notePlaying = false;
        playingNote = -1;
    }
}

void SampleScrubEngine::takeSelectedSlot() noexcept
{
    // Never wait for the message thread: while it holds the lock, this block
    // plays the previous block's buffer and curve.
    if (! lock.tryEnter())
        return;
    const auto slot = (size_t) juce::jlimit (0, numSlots - 1, notePlaying ? noteSlot : currentSlot.load());
    // The reference dropped here is never the last one: a buffer replaced in
    // slotBuffers stays in retiredBuffers until the audio thread has let it go.
    currentBuffer = slotBuffers[slot];
    currentSnapshot = slotSnapshots[slot];
    lock.exit();
}

void SampleScrubEngine::render (float* const* wet, int wetChannels, int numSamples, double hostBpm, double hostPpqPosition,
                                double hostBeatsPerBar, bool hostIsPlaying) noexcept
{
    takeSelectedSlot();

    const bool synced = sync.load();
    const bool playSwitch = play.load();
    const bool repeat = loop.load();

    // a note's playback runs freely from where the note started it, whatever the host does
    const bool byNote = notePlaying;
    const bool followsHost = synced && ! byNote;

    bool playing;
    if (byNote)
    {
        lastPlay = playSwitch;
        playing = true;
    }
    else if (synced)
    {
        lastPlay = playSwitch;
        playing = hostIsPlaying && switchesPlay;
    }
    else
    {
        // every switch-on starts from the loop start
        if (playSwitch && ! lastPlay)
        {
            running = true;
            phase = 0.0;
        }
        else if (! playSwitch && lastPlay)
        {
            running = false;
        }
        lastPlay = playSwitch;
        playing = running && switchesPlay;
    }

    const float gain = juce::Decibels::decibelsToGain (gainDb.load(), silentSampleGainDb);

    const SampleBuffer* sample = currentBuffer.get();
    if (sample == nullptr || sample->getNumSamples() < 1 || sample->getNumChannels() < 1 || ! playing)
    {
        for (int ch = 0; ch < wetChannels; ++ch)
            juce::FloatVectorOperations::clear (wet[ch], numSamples);
        scrubActive = false;
        followingHost = false;
        return;
    }

    const double hostTempo = hostBpm > 0.0 ? hostBpm : defaultHostTempo;
    const double beatsPerBar = hostBeatsPerBar > 0.0 ? hostBeatsPerBar : defaultBeatsPerBar;
    const double loopBeats = beatsPerBar * (double) bars.load();
    const double loopTempo = synced ? hostTempo : (double) tempo.load();
    const double secondsPerBeat = loopTempo > 0.0 ? 60.0 / loopTempo : fallbackSecondsPerBeat;
    const double loopSamples = std::max (1.0, secondsPerBeat * loopBeats * sampleRate);
    const double step = 1.0 / loopSamples;
    const double ppqStep = hostTempo / 60.0 / sampleRate;

    double followedStep = ppqStep;
    if (! followsHost)
    {
        followingHost = false;
        resyncFadeRemaining = 0;
    }
    else if (! followingHost)
    {
        // the transport starts: the loop starts where the host says
        followedPpq = hostPpqPosition;
        followingHost = true;
        resyncFadeRemaining = 0;
    }
    else
    {
        const double disagreement = hostPpqPosition - followedPpq;
        const double disagreementSeconds = disagreement * 60.0 / hostTempo;
        if (! (std::abs (disagreementSeconds) <= resyncThresholdSeconds))
        {
            fadingPpq = followedPpq;
            followedPpq = hostPpqPosition;
            resyncFadeRemaining = resyncFadeSamples;
        }
        else
        {
            // worked off over followSeconds, spread evenly over the block
            const double blockSeconds = (double) numSamples / sampleRate;
            followedStep += disagreement * std::min (1.0, blockSeconds / followSeconds) / (double) numSamples;
        }
    }

    const int length = sample->getNumSamples();
    const int sampleChannels = sample->getNumChannels();
    const double lastFrame = (double) (length - 1);
    const auto* const* channelFrames = sample->getArrayOfReadPointers();

    double x = (double) scrubPosition.load (std::memory_order_relaxed);
    bool stopped = false;
    int phaseIndex = 0; // the sample at which the free-running loop stood at `phase`

    for (int i = 0; i < numSamples; ++i)
    {
        if (followsHost)
        {
            x = loopPositionOf (followedPpq + (double) i * followedStep, loopBeats);
        }
        else
        {
            // counted from the block's start (or the last wrap), not summed sample by
            // sample: a sum drifts by a good part of a frame over a long sample
            x = phase + (double) (i - phaseIndex) * step;
            const double next = phase + (double) (i + 1 - phaseIndex) * step;
            if (next >= 1.0)
            {
                if (repeat)
                {
                    phase = next - std::floor (next);
                    phaseIndex = i + 1;
                }
                else
                {
                    stopped = true;
                }
            }
        }

        const double p = evaluateScrubCurve (currentSnapshot, x) * lastFrame;
        for (int ch = 0; ch < wetChannels; ++ch)
            wet[ch][i] = interpolateSampleFrame (channelFrames[std::min (ch, sampleChannels - 1)], length, p) * gain;

        if (resyncFadeRemaining > 0)
        {
            // equal power: where the loop left fades out as the new position fades in
            const double pLeft = evaluateScrubCurve (currentSnapshot, loopPositionOf (fadingPpq, loopBeats)) * lastFrame;
            fadingPpq += ppqStep;
            const float theta = (float) resyncFadeRemaining / (float) resyncFadeSamples * juce::MathConstants<float>::halfPi;
            const float newGain = std::cos (theta), leftGain = std::sin (theta) * gain;
            for (int ch = 0; ch < wetChannels; ++ch)
            {
                const float* frames = channelFrames[std::min (ch, sampleChannels - 1)];
                wet[ch][i] = wet[ch][i] * newGain + interpolateSampleFrame (frames, length, pLeft) * leftGain;
            }
            --resyncFadeRemaining;
        }

        if (stopped)
        {
            // a single run ends here; it stays silent until play is switched off and on, or the next note
            for (int ch = 0; ch < wetChannels; ++ch)
                juce::FloatVectorOperations::clear (wet[ch] + i + 1, numSamples - i - 1);
            if (byNote)
                notePlaying = false;
            else
                running = false;
            break;
        }
    }
    if (followsHost)
        followedPpq += (double) numSamples * followedStep;
    else
        phase = stopped ? 1.0 : phase + (double) (numSamples - phaseIndex) * step;

    // the play head only needs the last position of the block
    scrubPosition = (float) x;
    scrubActive = ! stopped;
}
