#include "state/SlotAudioCodec.h"
#include "state/StateDocument.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace SlotAudioCodec
{
juce::int64 slotFrameLimit (double rate, int channels)
{
    if (channels < 1)
        return 0;
    const double wholeHertz = std::isfinite (rate) && rate >= 1.0 ? std::floor (rate) : fallbackSampleRate;
    const auto byTime = (juce::int64) (maxSlotSeconds * juce::jmin (wholeHertz, maxSlotCountingRate));
    return juce::jmin (byTime, maxSlotSamples / channels);
}

juce::int64 decodableFrames (juce::int64 claimedFrames, double streamRate, int channels)
{
    if (claimedFrames < 1)
        return 0;
    return juce::jmin (claimedFrames, slotFrameLimit (streamRate, channels));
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

namespace
{
// Decodes a FLAC stream in memory with the FLAC library directly, so that the
// slot is sized by the frames that are really in the stream. The header's
// total length is only an upper bound: a stream may claim any length, and
// filling a buffer of the claimed size with silence would let a tiny saved
// state take gigabytes.
class FlacMemoryDecoder
{
public:
    // slotRate: the rate the slot takes when the stream does not give one, so the
    // slot's length is bounded at the rate it will play at
    FlacMemoryDecoder (const void* data, size_t size, double slotRate)
        : bytes (static_cast<const FLAC__byte*> (data)), remaining (size), streamBytes (size), fallbackRate (slotRate)
    {
    }

    // The decoded audio, or null when the stream has no STREAMINFO with a
    // length, or not one frame of audio. Sets streamRate to STREAMINFO's rate.
    std::shared_ptr<juce::AudioBuffer<float>> decode (double& streamRate)
    {
        std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                               &FLAC__stream_decoder_delete);
        if (decoder == nullptr)
            return {};
        FLAC__stream_decoder_set_md5_checking (decoder.get(), false);
        if (FLAC__stream_decoder_init_stream (decoder.get(), read, nullptr, nullptr, nullptr, nullptr, write, metadata, error,
                                              this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return {};

        // A claim that fits the stream's size is believed: the audio is decoded
        // straight into place. Any other stream is collected in chunks first.
        FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
        if (channels > 0 && frameLimit > 0 &&
            (juce::uint64) frameLimit * (juce::uint64) channels * sizeof (float) <= claimBytesPerStreamByte * streamBytes)
        {
            direct = std::make_shared<juce::AudioBuffer<float>> (channels, (int) frameLimit);
            StateDocument::adviseLargePages (direct->getWritePointer (0),
                                             (size_t) channels * (size_t) frameLimit * sizeof (float));
        }
        FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
        FLAC__stream_decoder_finish (decoder.get());

        if (decodedFrames < 1)
            return {};
        streamRate = sampleRate;
        if (direct != nullptr)
        {
            if (decodedFrames < frameLimit)
                direct->setSize (channels, (int) decodedFrames, true, false, false);
            return direct;
        }
        auto audio = std::make_shared<juce::AudioBuffer<float>> (channels, (int) decodedFrames);
        StateDocument::adviseLargePages (audio->getWritePointer (0), (size_t) channels * (size_t) decodedFrames * sizeof (float));
        for (size_t k = 0; k < chunks.size(); ++k)
        {
            const auto start = (juce::int64) k * chunkFrames;
            const int frames = (int) juce::jmin ((juce::int64) chunkFrames, decodedFrames - start);
            for (int c = 0; c < channels; ++c)
                audio->copyFrom (c, (int) start, chunks[k].get() + (size_t) c * chunkFrames, frames);
            chunks[k].reset(); // the copy grows while the chunks shrink
        }
        return audio;
    }

private:
    // decoded audio is collected in chunks of this many frames per channel, so
    // growing never copies what came before
    static constexpr int chunkFrames = 1 << 16;
    // FLAC shrinks real audio to a half or a third; as floats it takes up to about
    // six times the stream's size. Silence shrinks far more, so a claim beyond
    // this many bytes of floats per stream byte is not believed.
    static constexpr juce::uint64 claimBytesPerStreamByte = 16;

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* size, void* client)
    {
        auto& self = *static_cast<FlacMemoryDecoder*> (client);
        const size_t n = juce::jmin (*size, self.remaining);
        std::memcpy (buffer, self.bytes, n);
        self.bytes += n;
        self.remaining -= n;
        *size = n;
        return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& self = *static_cast<FlacMemoryDecoder*> (client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || self.channels > 0)
            return;
        const auto& info = block->data.stream_info;
        self.channels = (int) info.channels;
        self.sampleRate = (double) info.sample_rate;
        const double slotRate = self.sampleRate > 0.0 ? self.sampleRate : self.fallbackRate;
        self.frameLimit = SlotAudioCodec::decodableFrames ((juce::int64) info.total_samples, slotRate, self.channels);
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& self = *static_cast<FlacMemoryDecoder*> (client);
        if (self.channels < 1 || self.decodedFrames >= self.frameLimit)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        // the framework's reading of integer samples: shifted to 32 bits, then scaled by 1 / (2^31 - 1)
        const int bits = juce::jlimit (1, 32, (int) frame->header.bits_per_sample);
        const auto scale = 1.0f / (float) 0x7fffffff;
        const int frameChannels = juce::jmin (self.channels, (int) frame->header.channels);
        const auto frames = juce::jmin ((juce::int64) frame->header.blocksize, self.frameLimit - self.decodedFrames);

        if (self.direct != nullptr)
        {
            for (int c = 0; c < self.channels; ++c)
            {
                float* destination = self.direct->getWritePointer (c, (int) self.decodedFrames);
                if (c >= frameChannels) // channels a frame lacks stay silent
                    std::fill_n (destination, frames, 0.0f);
                else
                    for (juce::int64 i = 0; i < frames; ++i)
                        destination[i] = (float) (FLAC__int32) ((FLAC__uint32) buffer[c][i] << (32 - bits)) * scale;
            }
            self.decodedFrames += frames;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        for (juce::int64 done = 0; done < frames;)
        {
            const auto position = self.decodedFrames + done;
            const auto chunk = (size_t) (position / chunkFrames);
            const int offset = (int) (position % chunkFrames);
            if (chunk == self.chunks.size())
            {
                self.chunks.emplace_back (new float[(size_t) self.channels * chunkFrames]);
            }
            const int count = (int) juce::jmin ((juce::int64) (chunkFrames - offset), frames - done);
            for (int c = 0; c < frameChannels; ++c)
            {
                float* destination = self.chunks[chunk].get() + (size_t) c * chunkFrames + offset;
                const FLAC__int32* source = buffer[c] + done;
                for (int i = 0; i < count; ++i)
                    destination[i] = (float) (FLAC__int32) ((FLAC__uint32) source[i] << (32 - bits)) * scale;
            }
            for (int c = frameChannels; c < self.channels; ++c) // channels a frame lacks stay silent
                std::fill_n (self.chunks[chunk].get() + (size_t) c * chunkFrames + offset, count, 0.0f);
            done += count;
        }
        self.decodedFrames += frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    const FLAC__byte* bytes;
    size_t remaining;
    const juce::uint64 streamBytes;
    const double fallbackRate;
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 frameLimit = 0;
    juce::int64 decodedFrames = 0;
    std::vector<std::unique_ptr<float[]>> chunks;
    std::shared_ptr<juce::AudioBuffer<float>> direct; // the slot's audio, when the claim is believed
};
} // namespace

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

    const auto nodeRate = static_cast<double> (node.getProperty ("fileRate", SlotAudioCodec::fallbackSampleRate));
    const double fallbackRate = std::isfinite (nodeRate) ? nodeRate : SlotAudioCodec::fallbackSampleRate;
    double streamRate = 0.0;
    auto audio = FlacMemoryDecoder (bytes->getData(), bytes->getSize(), fallbackRate).decode (streamRate);
    if (audio == nullptr)
        return {};
    outRate = streamRate > 0.0 ? streamRate : fallbackRate;
    return audio;
}
