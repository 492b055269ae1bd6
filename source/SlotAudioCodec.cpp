#include "SlotAudioCodec.h"

#include <cmath>
#include <vector>

namespace SlotAudioCodec
{
juce::int64 decodableFrames (juce::int64 claimedFrames, double streamRate, int channels)
{
    if (claimedFrames < 1 || channels < 1)
        return 0;
    auto frames = juce::jmin (claimedFrames, maxSlotSamples / channels);
    if (streamRate > 0.0 && std::isfinite (streamRate))
        frames = juce::jmin (frames, (juce::int64)std::ceil (maxSlotSeconds * streamRate));
    return frames;
}

int to24BitStep (float sample)
{
    // the reader gives back step * 256 / (2^31 - 1): this is its exact inverse, rounded
    constexpr double stepsPerUnit = 2147483647.0 / 256.0;
    if (! (sample == sample))
        return 0; // nan
    const double clipped = juce::jlimit (-1.0, 1.0, (double) sample);
    return (int) juce::jlimit<long long> (-8388608, 8388607, std::llround (clipped * stepsPerUnit));
}

juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock flac;
    if (audio.getNumSamples() <= 0 || audio.getNumChannels() <= 0)
        return flac;

    const double rate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    juce::FlacAudioFormat format;
    auto stream = std::make_unique<juce::MemoryOutputStream> (flac, false);
    // quality option 0: the encoder's default compression level
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int)audio.getNumChannels(), flacBitsPerSample, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns it now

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
            return {};
    }
    writer.reset(); // finishes the stream and flushes it into flac
    return flac;
}
} // namespace SlotAudioCodec

std::shared_ptr<juce::AudioBuffer<float>> decodeFlacFrom (const juce::ValueTree& node, double& outRate)
{
    if (!node.isValid() || !node.hasProperty ("flac"))
        return {};

    juce::MemoryOutputStream bytes;
    if (!juce::Base64::convertFromBase64 (bytes, node.getProperty ("flac").toString()) || bytes.getDataSize() == 0)
        return {};

    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (bytes.getData(), bytes.getDataSize(), false), true));
    if (reader == nullptr || reader->lengthInSamples < 1)
        return {};

    const int channels = juce::jmax (1, (int)reader->numChannels);
    const auto frames = SlotAudioCodec::decodableFrames (reader->lengthInSamples, reader->sampleRate, channels);
    if (frames < 1)
        return {};

    auto audio = std::make_shared<juce::AudioBuffer<float>> (channels, (int)frames);
    audio->clear();
    reader->read (audio.get(), 0, (int)frames, 0, true, true);

    if (reader->sampleRate > 0.0)
        outRate = reader->sampleRate;
    else
    {
        const auto stored = node.getProperty ("fileRate", SlotAudioCodec::fallbackSampleRate);
        const auto rate = static_cast<double> (stored);
        outRate = std::isfinite (rate) ? rate : SlotAudioCodec::fallbackSampleRate;
    }
    return audio;
}
