#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>

// The audio of a file, decoded from its start, that trusts nothing its header
// claims about the length: a file holds the frames that can really be decoded
// from its bytes, and a file that ends early (cut short, damaged) ends there.
// A header's length only bounds the frames, never adds silence. Used by the
// sample loader and the offline renderer.
class AudioFileSource
{
public:
    virtual ~AudioFileSource() = default;

    // The source of a file, or null when no registered format reads it or its
    // header is unusable (no channels, more than maxChannels, a sample width the
    // readers cannot convert).
    static std::unique_ptr<AudioFileSource> open (juce::AudioFormatManager& formats, const juce::File& file);

    // header values: the rate may be anything a file can store (0, NaN, huge)
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    // The most frames the file can hold: its header's claim, cut to what its bytes
    // can carry where that is known. Decoding may end earlier.
    juce::int64 getLengthBound() const noexcept { return lengthBound; }
    // True when the bound is the frames whose bytes are in the file (uncompressed
    // formats): a buffer of that size can be taken before decoding.
    bool isLengthInFile() const noexcept { return lengthInFile; }

    // Decodes the next frames into channels 0 ... min(dest channels, file channels) - 1
    // of dest from startInDest on; returns the frames decoded, fewer than asked
    // only at the end of the audio (then 0 on every later call).
    virtual int read (juce::AudioBuffer<float>& dest, int startInDest, int frames) = 0;

    // the length bound of a file whose header gives no length
    static constexpr juce::int64 unknownLength = std::numeric_limits<juce::int64>::max();

    // more channels than any real recording format carries
    static constexpr int maxChannels = 1024;

protected:
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthBound = 0;
    bool lengthInFile = false;
};

// The first frames of a file, at most maxFrames of them, in the file's first
// `channels` channels (no more than it has). Null when
// not one frame decodes; throws std::bad_alloc when memory runs out.
std::shared_ptr<juce::AudioBuffer<float>> decodeLeadingFrames (AudioFileSource& source, int channels, juce::int64 maxFrames);
