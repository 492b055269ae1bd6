#include "state/AudioFileSource.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Files are read in pieces of this many frames. An MP3 cut short ends with a
// block of zeros the reader makes up and then a piece that fails; the failing
// piece is dropped whole, so the made-up block goes with it.
constexpr int readPieceFrames = 8192;

// WAV and AIFF: the framework's reader, bounded by the bytes of the data chunk
// that are really in the file (the reader fills a missing tail with zeros).
// MP3: the framework's reader, ending at the first piece that cannot be decoded
// (the reader fills it with zeros too).
class ReaderSource : public AudioFileSource
{
public:
    ReaderSource (std::unique_ptr<juce::AudioFormatReader> r, juce::int64 bound, bool boundInFile) : reader (std::move (r))
    {
        sampleRate = reader->sampleRate;
        numChannels = (int) reader->numChannels;
        lengthBound = bound;
        lengthInFile = boundInFile;
    }

    int read (juce::AudioBuffer<float>& dest, int startInDest, int frames) override
    {
        int done = 0;
        while (done < frames && ! ended)
        {
            const int piece =
                (int) juce::jmin ((juce::int64) juce::jmin (readPieceFrames, frames - done), lengthBound - position);
            if (piece < 1 || ! reader->read (&dest, startInDest + done, piece, position, true, true))
            {
                ended = true;
                break;
            }
            position += piece;
            done += piece;
        }
        return done;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 position = 0;
    bool ended = false;
};

bool isSupportedSampleWidth (unsigned int bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The frames an uncompressed file's data chunk really holds: the header's claim,
// cut to the bytes from the start of the data to the end of the file. Mapping
// the file reads none of it; the mapping ends at the file's end.
juce::int64 uncompressedFramesPresent (juce::AudioFormat& format, const juce::AudioFormatReader& reader, const juce::File& file)
{
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> layout (format.createMemoryMappedReader (file));
    if (layout == nullptr || ! layout->mapEntireFile())
        return 0;
    return juce::jlimit ((juce::int64) 0, reader.lengthInSamples, layout->getMappedSection().getEnd());
}

// FLAC, decoded with the library directly: frames are counted as they decode,
// so a stream cut short ends at its last whole frame, and a damaged length in
// STREAMINFO (even one the framework's reader reads as 32 bits) adds nothing.
class FlacSource : public AudioFileSource
{
public:
    explicit FlacSource (std::unique_ptr<juce::InputStream> in) : input (std::move (in)) {}

    ~FlacSource() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool open()
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return false;
        FLAC__stream_decoder_set_md5_checking (decoder, false);
        if (FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, nullptr, writeFrame, metadata, error,
                                              this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        FLAC__stream_decoder_process_until_end_of_metadata (decoder);
        return numChannels > 0 && sampleRate > 0.0;
    }

    int read (juce::AudioBuffer<float>& dest, int startInDest, int frames) override
    {
        const int channels = juce::jmin (numChannels, dest.getNumChannels());
        int done = 0;
        while (done < frames)
        {
            if (available == 0)
            {
                if (ended || position >= lengthBound)
                    break;
                // past READ_FRAME are the end of the stream and the states it cannot leave
                if (FLAC__stream_decoder_get_state (decoder) > FLAC__STREAM_DECODER_READ_FRAME ||
                    ! FLAC__stream_decoder_process_single (decoder))
                    ended = true;
                continue;
            }
            const int count = (int) juce::jmin ((juce::int64) juce::jmin (available, frames - done), lengthBound - position);
            if (count < 1)
            {
                available = 0;
                ended = true;
                break;
            }
            for (int c = 0; c < channels; ++c)
                std::memcpy (dest.getWritePointer (c, startInDest + done), frame[(size_t) c].data() + consumed,
                             (size_t) count * sizeof (float));
            consumed += count;
            available -= count;
            done += count;
            position += count;
        }
        return done;
    }

private:
    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* size, void* client)
    {
        auto& self = *static_cast<FlacSource*> (client);
        const auto wanted = (int) juce::jmin (*size, (size_t) 1 << 20);
        const auto got = self.input->read (buffer, wanted);
        *size = got > 0 ? (size_t) got : 0;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& self = *static_cast<FlacSource*> (client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || self.numChannels > 0)
            return;
        const auto& info = block->data.stream_info;
        self.numChannels = (int) info.channels;
        self.sampleRate = (double) info.sample_rate;
        // 0 means the encoder did not know the length
        self.lengthBound = info.total_samples > 0 ? (juce::int64) info.total_samples : unknownLength;
        self.frame.assign ((size_t) self.numChannels, {});
    }

    static FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* header,
                                                      const FLAC__int32* const buffer[], void* client)
    {
        auto& self = *static_cast<FlacSource*> (client);
        if (self.numChannels < 1)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        // the framework's reading of integer samples: shifted to 32 bits, then scaled by 1 / (2^31 - 1)
        const int bits = juce::jlimit (1, 32, (int) header->header.bits_per_sample);
        const auto scale = 1.0f / (float) 0x7fffffff;
        const int frameChannels = juce::jmin (self.numChannels, (int) header->header.channels);
        const auto frames = (size_t) header->header.blocksize;
        for (int c = 0; c < self.numChannels; ++c)
        {
            auto& samples = self.frame[(size_t) c];
            samples.resize (frames); // at most 65535 frames: the buffers settle after the first frames
            if (c >= frameChannels)  // channels a frame lacks stay silent
                std::fill (samples.begin(), samples.end(), 0.0f);
            else
                for (size_t i = 0; i < frames; ++i)
                    samples[i] = (float) (FLAC__int32) ((FLAC__uint32) buffer[c][i] << (32 - bits)) * scale;
        }
        self.available = (int) frames;
        self.consumed = 0;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // a damaged frame is skipped by the library, which searches for the next one
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    std::unique_ptr<juce::InputStream> input;
    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<std::vector<float>> frame; // the last decoded frame, per channel
    int available = 0, consumed = 0;
    juce::int64 position = 0;
    bool ended = false;
};

// Ogg Vorbis through the library directly, for the same reason: the length the
// last page claims only bounds what is decoded.
class OggSource : public AudioFileSource
{
public:
    explicit OggSource (std::unique_ptr<juce::InputStream> in) : input (std::move (in)) {}

    ~OggSource() override
    {
        if (opened)
            ov_clear (&file);
    }

    bool open()
    {
        const ov_callbacks callbacks { readBytes, seek, nullptr, tell };
        opened = ov_open_callbacks (input.get(), &file, nullptr, 0, callbacks) == 0;
        if (! opened)
            return false;
        const auto* info = ov_info (&file, -1);
        if (info == nullptr)
            return false;
        numChannels = info->channels;
        sampleRate = (double) info->rate;
        const auto total = ov_pcm_total (&file, -1);
        lengthBound = total > 0 ? (juce::int64) total : unknownLength;
        return numChannels > 0;
    }

    int read (juce::AudioBuffer<float>& dest, int startInDest, int frames) override
    {
        const int channels = juce::jmin (numChannels, dest.getNumChannels());
        int done = 0;
        while (done < frames && ! ended)
        {
            const int wanted = (int) juce::jmin ((juce::int64) (frames - done), lengthBound - position);
            if (wanted < 1)
            {
                ended = true;
                break;
            }
            float** samples = nullptr;
            int section = 0;
            const auto got = ov_read_float (&file, &samples, wanted, &section);
            if (got == OV_HOLE)
                continue; // a gap in the pages: decoding resumes after it
            if (got <= 0 || ov_info (&file, section) == nullptr || ov_info (&file, section)->channels < channels)
            {
                ended = true; // the end, or a stream that cannot be decoded further
                break;
            }
            for (int c = 0; c < channels; ++c)
                std::memcpy (dest.getWritePointer (c, startInDest + done), samples[c], (size_t) got * sizeof (float));
            done += (int) got;
            position += got;
        }
        return done;
    }

private:
    static size_t readBytes (void* target, size_t size, size_t count, void* source)
    {
        if (size == 0)
            return 0;
        const auto bytes = (int) juce::jmin (size * count, (size_t) 1 << 20);
        const auto got = static_cast<juce::InputStream*> (source)->read (target, bytes);
        return got > 0 ? (size_t) got / size : 0;
    }

    static int seek (void* source, ogg_int64_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (source);
        if (whence == SEEK_CUR)
            offset += in->getPosition();
        else if (whence == SEEK_END)
            offset += in->getTotalLength();
        return in->setPosition (offset) ? 0 : -1;
    }

    static long tell (void* source) { return (long) static_cast<juce::InputStream*> (source)->getPosition(); }

    std::unique_ptr<juce::InputStream> input;
    OggVorbis_File file {};
    bool opened = false;
    juce::int64 position = 0;
    bool ended = false;
};

} // namespace

std::unique_ptr<AudioFileSource> AudioFileSource::open (juce::AudioFormatManager& formats, const juce::File& file)
{
    // the framework finds the format (by extension first) and reads the header
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    // A header may claim any channel count; a 16-bit count read as signed even
    // wraps to four billion, and reading such a file never ends.
    if (reader->numChannels < 1 || reader->numChannels > (unsigned int) maxChannels)
        return {};

    const auto formatName = reader->getFormatName();
    if (formatName == "FLAC file" || formatName == "Ogg-Vorbis file")
    {
        reader.reset();
        std::unique_ptr<juce::InputStream> input (file.createInputStream());
        if (input == nullptr)
            return {};
        if (formatName == "FLAC file")
        {
            auto source = std::make_unique<FlacSource> (std::move (input));
            return source->open() && source->getNumChannels() <= maxChannels ? std::move (source) : nullptr;
        }
        auto source = std::make_unique<OggSource> (std::move (input));
        return source->open() && source->getNumChannels() <= maxChannels ? std::move (source) : nullptr;
    }

    if (formatName == "WAV file" || formatName == "AIFF file")
    {
        // The readers convert 8, 16, 24 and 32-bit samples only. An AIFF header
        // may claim any width: 0 bits makes a frame 0 bytes (their read loop
        // divides by it), and a frame wider than their 5760-byte scratch buffer
        // moves 0 frames per pass, so the read never ends.
        if (! isSupportedSampleWidth (reader->bitsPerSample))
            return {};
        juce::AudioFormat* format = nullptr;
        for (int i = 0; i < formats.getNumKnownFormats() && format == nullptr; ++i)
            if (formats.getKnownFormat (i)->getFormatName() == formatName)
                format = formats.getKnownFormat (i);
        if (format == nullptr)
            return {};
        const auto present = uncompressedFramesPresent (*format, *reader, file);
        return std::make_unique<ReaderSource> (std::move (reader), present, true);
    }

    // MP3 (and any other registered format): the reader's own length bounds it
    const auto bound = juce::jmax ((juce::int64) 0, reader->lengthInSamples);
    return std::make_unique<ReaderSource> (std::move (reader), bound, false);
}

std::shared_ptr<juce::AudioBuffer<float>> decodeLeadingFrames (AudioFileSource& source, int channels, juce::int64 maxFrames)
{
    constexpr int chunkFrames = 1 << 16;
    if (channels < 1 || maxFrames < 1)
        return {};

    // frames whose bytes are in the file are read straight into place
    if (source.isLengthInFile())
    {
        const int frames = (int) juce::jmin (maxFrames, source.getLengthBound());
        if (frames < 1)
            return {};
        auto audio = std::make_shared<juce::AudioBuffer<float>> (channels, frames);
        const int got = source.read (*audio, 0, frames);
        if (got < 1)
            return {};
        if (got < frames) // a read error part way
            audio->setSize (channels, got, true, false, false);
        return audio;
    }

    // Anything else is decoded in chunks, so memory follows the frames really
    // decoded and never the length a header claims; the chunks are then copied
    // into one buffer, each freed as soon as it is copied.
    std::vector<juce::AudioBuffer<float>> chunks;
    juce::int64 decoded = 0;
    while (decoded < maxFrames)
    {
        const int wanted = (int) juce::jmin ((juce::int64) chunkFrames, maxFrames - decoded);
        chunks.emplace_back (channels, wanted);
        const int got = source.read (chunks.back(), 0, wanted);
        decoded += got;
        if (got < wanted)
            break;
    }
    if (decoded < 1)
        return {};

    auto audio = std::make_shared<juce::AudioBuffer<float>> (channels, (int) decoded);
    juce::int64 start = 0;
    for (auto& chunk : chunks)
    {
        const int frames = (int) juce::jmin ((juce::int64) chunk.getNumSamples(), decoded - start);
        for (int c = 0; c < channels && frames > 0; ++c)
            audio->copyFrom (c, (int) start, chunk, c, 0, frames);
        start += frames;
        chunk.setSize (0, 0); // the copy grows while the chunks shrink
    }
    return audio;
}
