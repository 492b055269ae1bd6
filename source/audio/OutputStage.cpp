/*
 * Blends each slice in place from four signals: the processed audio, the dry signal, a gain-scaled
 * dry re-entry and the untouched input. prepare must size the buffers first; then, for each slice,
 * keepUntouched has to run before process, which reads that copy. Inside process, mix and gains
 * are computed first, then the audio rings advance, then the switch gains are made, and the last
 * loop combines them sample by sample. A slice may be longer than the latency, since the rings
 * wrap per sample, but not longer than the prepared block size.
 */
#include "audio/OutputStage.h"

#include <cmath>
#include <utility>

void OutputStage::prepare (double sampleRate, int samplesPerBlock, int numChannels, int newLatencySamples, bool on)
{
    latencySamples = juce::jmax (0, newLatencySamples);
    // At zero latency the rings keep whatever size they had; the methods that use them test
    // latencySamples before touching them.
    if (latencySamples > 0)
    {
        dryDelay.setSize (numChannels, latencySamples);
        preGainDelay.setSize (numChannels, latencySamples);
        dryGainDelay.setSize (1, latencySamples);
        dryDelay.clear();
        preGainDelay.clear();
        dryGainDelay.clear();
        onStateDelay.setSize (1, latencySamples);
        // Filled with the current state, so the first latencySamples reads don't start a fade.
        // Zeros here would fade a switched-on stage out and back in.
        juce::FloatVectorOperations::fill (onStateDelay.getWritePointer (0), on ? 1.0f : 0.0f, latencySamples);
        onStateDelayPos = 0;
        mixAndGainDelay.setSize (2, latencySamples);
    }
    delayWritePos = 0;
    // the delays hold silence, so the settings they start with are those of the first slice
    mixAndGainDelayFilled = false;
    mixAndGains.setSize (2, samplesPerBlock);

    // no fade after a prepare: the switch starts where it stands
    onFadeSamples = (int) (onFadeSeconds * sampleRate);
    // At 48 kHz the fade is 480 samples, so the position starts at 480 when on and at 0 when off.
    onFadePos = on ? onFadeSamples : 0;
    onOffGains.setSize (2, samplesPerBlock);
    onOffGains.clear();

    preGainCopy.setSize (numChannels, samplesPerBlock);
}

// The copy starts at index 0 whatever startSample is, so process reads it with the plain loop
// index.
void OutputStage::keepUntouched (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                 int numChannels) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        preGainCopy.copyFrom (c, 0, buffer, c, startSample, numSamples);
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                           const juce::AudioBuffer<float>& processed, float* dryGains, float mixAmount, float outputGain,
                           const std::atomic<float>& onValue) noexcept
{
    // before the audio delays move on: both share delayWritePos
    computeMixAndGains (numSamples, mixAmount, outputGain);
    // From here buffer, preGainCopy and dryGains hold the values from one latency ago, unless
    // undelayed is set.
    delayDryAndUntouched (buffer, startSample, numSamples, numChannels, dryGains);
    computeOnOffGains (numSamples, onValue);

    const float* onGains = onOffGains.getReadPointer (0);
    const float* offGains = onOffGains.getReadPointer (1);
    const float* mixes = mixAndGains.getReadPointer (0);
    const float* outputGains = mixAndGains.getReadPointer (1);
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = buffer.getWritePointer (c, startSample);
        const float* wet = processed.getReadPointer (c);
        const float* untouched = preGainCopy.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const float withDry = wet[i] + dryGains[i] * out[i];
            // out[i] is still the dry sample on the right-hand side. With wet 0.4, dry 0.2 and dry
            // gain 0.5, withDry is 0.5; a mix of 0.75 gives 0.375 + 0.05 = 0.425, and an output
            // gain of 2 makes 0.85 when fully on. The untouched input bypasses the output gain.
            out[i] = (withDry * mixes[i] + out[i] * (1.0f - mixes[i])) * outputGains[i] * onGains[i] + offGains[i] * untouched[i];
        }
    }
}

void OutputStage::delayDryAndUntouched (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                                        float* dryGains) noexcept
{
    const int L = latencySamples;
    if (L <= 0)
        return;

    float* gainDelay = dryGainDelay.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            if (undelayed)
            {
                dryDelay.getWritePointer (c)[delayWritePos] = buffer.getReadPointer (c, startSample)[i];
                preGainDelay.getWritePointer (c)[delayWritePos] = preGainCopy.getReadPointer (c)[i];
                continue;
            }
            // The slot holds what was stored L samples ago, so one swap reads the old sample and
            // stores the new one. With L = 3, the fourth sample lands in slot 0 and takes out the
            // first.
            std::swap (buffer.getWritePointer (c, startSample)[i], dryDelay.getWritePointer (c)[delayWritePos]);
            std::swap (preGainCopy.getWritePointer (c)[i], preGainDelay.getWritePointer (c)[delayWritePos]);
        }
        if (undelayed)
            gainDelay[delayWritePos] = dryGains[i];
        else
            std::swap (dryGains[i], gainDelay[delayWritePos]);
        // Moves once per sample, after all channels and the shared dry gain have used the slot.
        delayWritePos = (delayWritePos + 1) % L;
    }
}

// The switch ring keeps its own position because delayWritePos has already moved past this slice
// when this runs.
void OutputStage::computeOnOffGains (int numSamples, const std::atomic<float>& onValue) noexcept
{
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    const int L = latencySamples;
    float* onGains = onOffGains.getWritePointer (0);
    float* offGains = onOffGains.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        bool effectiveOn = onValue.load() >= 0.5f;
        if (L > 0)
        {
            // the switch acts the latency late, in step with the audio it switches
            float* states = onStateDelay.getWritePointer (0);
            const bool delayedOn = states[onStateDelayPos] >= 0.5f;
            states[onStateDelayPos] = effectiveOn ? 1.0f : 0.0f;
            onStateDelayPos = (onStateDelayPos + 1) % L;
            if (! undelayed)
                effectiveOn = delayedOn;
        }

        // One step per sample, so a switch flipped mid-fade turns back from the current position
        // without a jump.
        if (effectiveOn && onFadePos < onFadeSamples)
            ++onFadePos;
        else if (! effectiveOn && onFadePos > 0)
            --onFadePos;

        // equal power: sin² + cos² = 1 all through the fade; the ends are exact,
        // since cos (halfPi) in float is -4.4e-8 and would leak the untouched input into "on"
        const bool fullyOn = onFadeSamples > 0 ? onFadePos >= onFadeSamples : effectiveOn;
        const bool fullyOff = onFadeSamples > 0 ? onFadePos <= 0 : ! effectiveOn;
        // With a fade length of 0 the position can't tell on from off, so the state decides, and
        // the division below is never reached.
        if (fullyOn || fullyOff)
        {
            onGains[i] = fullyOn ? 1.0f : 0.0f;
            offGains[i] = fullyOn ? 0.0f : 1.0f;
            continue;
        }
        // Halfway, at 240 of 480, theta is a quarter of pi and both gains are about 0.707.
        const float theta = (float) onFadePos / (float) onFadeSamples * halfPi;
        onGains[i] = std::sin (theta);
        offGains[i] = std::cos (theta);
    }
}

void OutputStage::computeMixAndGains (int numSamples, float mixAmount, float outputGain) noexcept
{
    float* mixes = mixAndGains.getWritePointer (0);
    float* outputGains = mixAndGains.getWritePointer (1);
    const int L = latencySamples;
    if (L <= 0)
    {
        juce::FloatVectorOperations::fill (mixes, mixAmount, numSamples);
        juce::FloatVectorOperations::fill (outputGains, outputGain, numSamples);
        return;
    }

    float* mixDelay = mixAndGainDelay.getWritePointer (0);
    float* gainDelay = mixAndGainDelay.getWritePointer (1);
    // prepare sizes this ring without filling it, so the first slice's settings must go in before
    // anything is read.
    if (! mixAndGainDelayFilled)
    {
        juce::FloatVectorOperations::fill (mixDelay, mixAmount, L);
        juce::FloatVectorOperations::fill (gainDelay, outputGain, L);
        mixAndGainDelayFilled = true;
    }

    // A local copy, because delayDryAndUntouched still has to walk the same slots for this slice
    // and advances the member itself.
    int pos = delayWritePos;
    for (int i = 0; i < numSamples; ++i)
    {
        mixes[i] = std::exchange (mixDelay[pos], mixAmount);
        outputGains[i] = std::exchange (gainDelay[pos], outputGain);
        // The exchange above has already stored the new settings, so the ring stays current while
        // the immediate values are used.
        if (undelayed)
        {
            mixes[i] = mixAmount;
            outputGains[i] = outputGain;
        }
        pos = (pos + 1) % L;
    }
}
