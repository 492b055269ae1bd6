#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// How a sample slot's audio is kept in the plug-in state and in user presets:
// a complete 24-bit FLAC stream, as base64 text in the slot's "flac" attribute.
namespace SlotAudioCodec
{
constexpr int flacBitsPerSample = 24;
// rate written when a slot does not know its file's rate
constexpr double fallbackSampleRate = 44100.0;

// How much audio a slot may hold. Loading a file and restoring a saved slot both
// ask slotFrameLimit, so whatever loads comes back whole. A slot keeps at most
// 60 s of its file, counted at no more than 768 kHz (a damaged header can claim
// any rate), and at most as many samples as 60 s of 8 channels at 192 kHz
// (92 160 000 samples, 369 MB as floats): every file up to 192 kHz and 8
// channels, and every stereo file, keeps its 60 s.
constexpr double maxSlotSeconds = 60.0;
constexpr double maxSlotCountingRate = 768000.0;
// a FLAC stream carries at most 8 channels; a file with more keeps its first 8
constexpr int maxSlotChannels = 8;
constexpr juce::int64 maxSlotSamples = (juce::int64) (60.0 * 192000.0 * 8.0);

// The most frames a slot of this rate and channel count holds. The rate counts
// in whole hertz, as a FLAC stream stores it; one below 1 Hz (or not a finite
// number) counts as fallbackSampleRate.
juce::int64 slotFrameLimit (double rate, int channels);

// The most frames a slot may decode from a stream of this rate, channel count and
// claimed length: the claim only bounds the frames actually decoded.
juce::int64 decodableFrames (juce::int64 claimedFrames, double streamRate, int channels);

// frames converted to integers at a time while encoding
constexpr int conversionBlockFrames = 4096;

// A float sample as a signed 24-bit step, rounded to the nearest (halves away
// from zero) and clipped: the exact inverse of the decoder's step * 256 /
// (2^31 - 1), so audio that came from a saved state is saved again unchanged.
// Inline and free of library calls because it runs once per saved sample.
inline int to24BitStep (float sample) noexcept
{
    constexpr double stepsPerUnit = 2147483647.0 / 256.0;
    if (! (sample == sample))
        return 0; // nan
    const double scaled = (sample > 1.0f ? 1.0 : (sample < -1.0f ? -1.0 : (double) sample)) * stepsPerUnit;
    auto step = (int) scaled; // towards zero; the fraction left is exact in double
    const double fraction = scaled - step;
    // comparisons, not branches: the fraction of real audio is random, so a
    // branch would be mispredicted half the time
    step += (int) (fraction >= 0.5) - (int) (fraction <= -0.5);
    return step > 8388607 ? 8388607 : step;
}

// The FLAC stream of a buffer at the given rate (or fallbackSampleRate when it is
// not above 0); empty when the buffer is empty or cannot be encoded.
juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio, double sampleRate);

// Memory that FLAC streams are encoded into one after another, kept between
// them: saving eight full slots then touches fresh memory for one stream only.
class FlacScratch
{
public:
    // Encodes as encodeFlac does; false (and no data) when it cannot.
    bool encode (const juce::AudioBuffer<float>& audio, double sampleRate);
    const char* data() const noexcept { return bytes.get(); }
    size_t size() const noexcept { return used; }

private:
    class Stream;
    juce::HeapBlock<char> bytes;
    size_t capacity = 0, used = 0;
};

// True when a buffer of this many channels at this rate can be encoded.
bool canEncode (int numChannels, double sampleRate);
} // namespace SlotAudioCodec

// The audio of a "SLOT" (or legacy "SAMPLE_DATA") node, decoded from its "flac"
// attribute (its base64 text, or the decoded bytes a restored state block brings);
// null when it has none, it is not strict base64, or not a FLAC stream
// with at least one frame. Sets outRate only when it returns audio: the stream's
// own rate, else the node's "fileRate" (44100 when missing or not a finite number).
std::shared_ptr<juce::AudioBuffer<float>> decodeFlacFrom (const juce::ValueTree& node, double& outRate);
