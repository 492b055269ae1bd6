#include "state/SlotAudioCodec.h"
#include "state/StateDocument.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace SlotAudioCodec
{
juce::int64 decodableFrames (juce::int64 claimedFrames, double streamRate, int channels)
{
    if (claimedFrames < 1 || channels < 1)
        return 0;
    auto frames = juce::jmin (claimedFrames, maxSlotSamples / channels);
    if (streamRate > 0.0 && std::isfinite (streamRate))
        frames = juce::jmin (frames, (juce::int64) std::ceil (maxSlotSeconds * streamRate));
    return frames;
}

namespace
{
    std::unique_ptr<juce::AudioFormatWriter> createFlacWriter (juce::OutputStream* stream, double sampleRate, int numChannels)
    {
        const double rate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
        juce::FlacAudioFormat format;
        // quality option 0: the encoder's default compression level
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) numChannels, flacBitsPerSample, {}, 0));
        if (writer == nullptr)
            delete stream; // not taken
        return writer;
    }

    // Writes a buffer's samples through a FLAC writer, then finishes the stream.
    bool writeSamples (std::unique_ptr<juce::AudioFormatWriter> writer, const juce::AudioBuffer<float>& audio)
    {
        // Samples are rounded to the nearest 24-bit step (clipped to -1 ... +1). The
        // framework's own conversion rounds to 32 bits and then drops the low byte,
        // which can take a sample that came from 24 bits one step lower: every save of
        // a restored project would wear the audio down a little further.
        const int channels = audio.getNumChannels();
        std::vector<std::vector<int>> scratch ((size_t) channels, std::vector<int> ((size_t) conversionBlockFrames));
        std::vector<const int*> channelPointers ((size_t) channels + 1, nullptr);
        for (int start = 0; start < audio.getNumSamples(); start += conversionBlockFrames)
        {
            const int frames = juce::jmin (conversionBlockFrames, audio.getNumSamples() - start);
            for (int c = 0; c < channels; ++c)
            {
                const float* source = audio.getReadPointer (c, start);
                auto& destination = scratch[(size_t) c];
                for (int i = 0; i < frames; ++i)
                    destination[(size_t) i] = to24BitStep (source[i]) * 256; // the writer takes 32-bit samples
                channelPointers[(size_t) c] = destination.data();
            }
            if (! writer->write (channelPointers.data(), frames))
                return false;
        }
        writer.reset(); // finishes the stream and flushes it
        return true;
    }
} // namespace

bool canEncode (int numChannels, double sampleRate)
{
    juce::MemoryBlock header;
    return numChannels > 0 && createFlacWriter (new juce::MemoryOutputStream (header, false), sampleRate, numChannels) != nullptr;
}

juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock flac;
    if (audio.getNumSamples() <= 0 || audio.getNumChannels() <= 0)
        return flac;
    auto writer = createFlacWriter (new juce::MemoryOutputStream (flac, false), sampleRate, audio.getNumChannels());
    if (writer == nullptr || ! writeSamples (std::move (writer), audio))
        return {};
    return flac;
}

// An output stream into the scratch memory that keeps its capacity; the FLAC
// writer moves back to the start at the end to complete the stream's header.
class FlacScratch::Stream : public juce::OutputStream
{
public:
    explicit Stream (FlacScratch& s) : scratch (s) { scratch.used = 0; }

    void flush() override {}
    juce::int64 getPosition() override { return (juce::int64) position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0 || (size_t) newPosition > scratch.used)
            return false;
        position = (size_t) newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        const auto end = position + numBytes;
        if (end > scratch.capacity)
        {
            const auto newCapacity = juce::jmax (end, scratch.capacity * 2, (size_t) 1 << 20);
            scratch.bytes.realloc (newCapacity);
            scratch.capacity = newCapacity;
        }
        std::memcpy (scratch.bytes.get() + position, data, numBytes);
        position = end;
        scratch.used = juce::jmax (scratch.used, end);
        return true;
    }

private:
    FlacScratch& scratch;
    size_t position = 0;
};

bool FlacScratch::encode (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    used = 0;
    if (audio.getNumSamples() <= 0 || audio.getNumChannels() <= 0)
        return false;
    auto writer = createFlacWriter (new Stream (*this), sampleRate, audio.getNumChannels());
    if (writer == nullptr || ! writeSamples (std::move (writer), audio))
    {
        used = 0;
        return false;
    }
    return true;
}
} // namespace SlotAudioCodec

std::shared_ptr<juce::AudioBuffer<float>> decodeFlacFrom (const juce::ValueTree& node, double& outRate)
{
    if (! node.isValid() || ! node.hasProperty ("flac"))
        return {};

    // a restored state block brings the stream already decoded from its text
    const auto& stored = node.getProperty ("flac");
    juce::MemoryBlock decoded;
    const juce::MemoryBlock* bytes = stored.getBinaryData();
    if (bytes == nullptr)
    {
        const auto text = stored.toString();
        if (! StateDocument::fromBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8(), decoded))
            return {};
        bytes = &decoded;
    }
    if (bytes->getSize() == 0)
        return {};

    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (*bytes, false), true));
    if (reader == nullptr || reader->lengthInSamples < 1)
        return {};

    const int channels = juce::jmax (1, (int) reader->numChannels);
    const auto frames = SlotAudioCodec::decodableFrames (reader->lengthInSamples, reader->sampleRate, channels);
    if (frames < 1)
        return {};

    auto audio = std::make_shared<juce::AudioBuffer<float>> (channels, (int) frames);
    StateDocument::adviseLargePages (audio->getWritePointer (0), (size_t) channels * (size_t) frames * sizeof (float));
    audio->clear();
    reader->read (audio.get(), 0, (int) frames, 0, true, true);

    if (reader->sampleRate > 0.0)
        outRate = reader->sampleRate;
    else
    {
        const auto rate = static_cast<double> (node.getProperty ("fileRate", SlotAudioCodec::fallbackSampleRate));
        outRate = std::isfinite (rate) ? rate : SlotAudioCodec::fallbackSampleRate;
    }
    return audio;
}
