// Sample files loaded into slots: a slot keeps only what it can save and restore
// whole, and only the frames a file really holds, whatever its header claims.

#include "PluginProcessor.h"
#include "SlotAudioTestSupport.h"
#include "state/SlotAudioCodec.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A file of the given format made of `audio`, in memory.
juce::MemoryBlock encodeFile (const char* extension, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (extension);
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset(); // completes the header
    return bytes;
}

// channel c holds the constant (c + 1) / 32, so each channel is known by its level
juce::AudioBuffer<float> numberedChannels (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), (float) (c + 1) / 32.0f, frames);
    return audio;
}

juce::MemoryBlock roundTrip (QDGramoluxAudioProcessor& source, QDGramoluxAudioProcessor& target)
{
    juce::MemoryBlock state;
    source.getStateInformation (state);
    target.setStateInformation (state.getData(), (int) state.getSize());
    return state;
}

// A FLAC stream whose STREAMINFO claims another sample rate (20 bits from byte 18 on).
juce::MemoryBlock withClaimedRate (juce::MemoryBlock flac, juce::uint32 rate)
{
    auto* field = static_cast<juce::uint8*> (flac.getData()) + 4 + 4 + 10;
    field[0] = (juce::uint8) (rate >> 12);
    field[1] = (juce::uint8) (rate >> 4);
    field[2] = (juce::uint8) ((field[2] & 0x0f) | ((rate & 0x0f) << 4));
    return flac;
}

// The Ogg page checksum: CRC-32, polynomial 0x04c11db7, no reflection, starting at 0.
juce::uint32 oggChecksum (const juce::uint8* page, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) page[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// An Ogg file whose last page claims another end position (granule), its checksum
// recomputed so the page is believed.
juce::MemoryBlock withClaimedOggEnd (juce::MemoryBlock ogg, juce::uint64 granule)
{
    auto* bytes = static_cast<juce::uint8*> (ogg.getData());
    size_t last = 0;
    for (size_t i = 0; i + 27 <= ogg.getSize(); ++i)
        if (std::memcmp (bytes + i, "OggS", 4) == 0)
            last = i;
    auto* page = bytes + last;
    for (int i = 0; i < 8; ++i)
        page[6 + i] = (juce::uint8) (granule >> (8 * i));
    std::memset (page + 22, 0, 4);
    const auto crc = oggChecksum (page, ogg.getSize() - last);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = (juce::uint8) (crc >> (8 * i));
    return ogg;
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t size)
{
    return juce::MemoryBlock (bytes.getData(), juce::jmin (size, bytes.getSize()));
}

// A 16-bit mono WAV header claiming about 2 GB of data, followed by `frames` real frames.
juce::MemoryBlock wavClaiming2GB (int frames)
{
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (0x7ffffff0);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1); // PCM
    wav.writeShort (1);
    wav.writeInt (48000);
    wav.writeInt (96000);
    wav.writeShort (2);
    wav.writeShort (16);
    wav.write ("data", 4);
    wav.writeInt (0x7fffff00);
    for (int i = 0; i < frames; ++i)
        wav.writeShort (8192); // a quarter of full scale
    return wav.getMemoryBlock();
}

class SlotFileTest : public ::testing::Test
{
protected:
    SlotFileTest()
    {
        processor.getMidiLearnManager().stopTimer();
        folder.createDirectory();
    }
    ~SlotFileTest() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("gramolux-slot-files-" +
                                                 juce::String::toHexString (juce::Random().nextInt64())) };
    QDGramoluxAudioProcessor processor;
};
} // namespace

// A saved slot is a FLAC stream, which carries at most 8 channels, and rates up
// to 65535 Hz or multiples of 10 Hz up to 655350 Hz. A file beyond that must
// never load into a slot that then vanishes from the saved project.
TEST_F (SlotFileTest, WhatASlotKeepsOfAFileComesBackWholeFromASavedState)
{
    struct Case
    {
        int channels;
        double rate;
        int keptChannels; // 0: refused
    };
    const Case cases[] = {
        { 1, 48000.0, 1 },  { 2, 44100.0, 2 },  { 8, 96000.0, 8 },
        { 10, 48000.0, 8 }, { 24, 48000.0, 8 }, { 2, 655350.0, 2 }, // the highest rate a slot's stream stores
        { 2, 768000.0, 0 }, { 2, 96001.0, 0 },  { 2, 2000000.0, 0 },
    };
    for (const auto& [channels, rate, keptChannels] : cases)
    {
        SCOPED_TRACE (juce::String (channels) + " channels at " + juce::String (rate) + " Hz");
        constexpr int frames = 1000;
        const auto file = write ("numbered.wav", encodeFile (".wav", numberedChannels (channels, frames), rate, 16));
        const auto before = processor.getSlotSample (4);
        const auto message = processor.loadSampleFile (4, file);
        if (keptChannels == 0)
        {
            EXPECT_EQ (message, "The audio file's sample rate (" + juce::String (rate, 0) + " Hz) is not supported.");
            EXPECT_EQ (processor.getSlotSample (4), before);
            continue;
        }
        ASSERT_EQ (message, juce::String());

        QDGramoluxAudioProcessor restored;
        roundTrip (processor, restored);
        for (auto* slot : { &processor, &restored })
        {
            const auto audio = slot->getSlotSample (4);
            ASSERT_NE (audio, nullptr) << (slot == &processor ? "loaded" : "restored");
            EXPECT_EQ (slot->getSlotFileRate (4), rate);
            ASSERT_EQ (audio->getNumChannels(), keptChannels);
            ASSERT_EQ (audio->getNumSamples(), frames);
            for (int c = 0; c < keptChannels; ++c) // the file's first channels, in order
                EXPECT_NEAR (audio->getSample (c, frames - 1), (float) (c + 1) / 32.0f, 1.0e-4f) << c;
        }
    }
}

// Loading and restoring ask the same limit, so a slot that loads restores whole.
TEST_F (SlotFileTest, ASlotAsLongAsLoadingAllowsRestoresWhole)
{
    struct Limit
    {
        int channels;
        double rate;
        juce::int64 frames;
    };
    // 60 s, counted at no more than 768 kHz, and at most 60 s of 8 channels at 192 kHz
    const Limit limits[] = {
        { 8, 96000.0, 5760000 },       { 4, 192000.0, 11520000 }, { 2, 384000.0, 23040000 }, { 8, 192000.0, 11520000 },
        { 8, 384000.0, 11520000 },     { 2, 768000.0, 46080000 }, { 1, 1.0e9, 46080000 },    { 2, 44100.5, 2646000 },
        { 2, std::nan (""), 2646000 }, // a rate the loader replaces by 44.1 kHz
        { 2, 0.5, 2646000 },           { 0, 48000.0, 0 },
    };
    for (const auto& [channels, rate, frames] : limits)
        EXPECT_EQ (SlotAudioCodec::slotFrameLimit (rate, channels), frames) << channels << " channels at " << rate << " Hz";

    // 8 channels at 48001 Hz for 60 s: 23 040 480 samples, just past what
    // restoring once kept (92 MB as floats, twice over, for about a second)
    constexpr int channels = 8;
    constexpr double rate = 48001.0;
    const auto length = (int) SlotAudioCodec::slotFrameLimit (rate, channels);
    auto audio = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    audio->clear();
    for (int c = 0; c < channels; ++c)
        audio->setSample (c, length - 1, 0.5f); // the last frame shows the slot is whole
    processor.setSlotSample (6, audio, rate, "long.wav");
    audio.reset();

    QDGramoluxAudioProcessor restored;
    roundTrip (processor, restored);
    const auto back = restored.getSlotSample (6);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getNumChannels(), channels);
    ASSERT_EQ (back->getNumSamples(), length);
    EXPECT_NEAR (back->getSample (7, length - 1), 0.5f, 1.0e-6f);
}

// A header's length only bounds what is read: a file holds the frames that really
// decode from its bytes, and one that ends early ends there, with no silence after.
TEST_F (SlotFileTest, DamagedHeadersAndFilesCutShortKeepOnlyTheFramesReallyThere)
{
    constexpr int realFrames = 24000;
    // a 0.5 s tone, 5 s of it for Ogg (whose headers alone take 4 KB)
    const auto makeTone = [] (int frames)
    {
        juce::AudioBuffer<float> tone (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                tone.setSample (c, i, 0.5f * std::sin (0.05f * (float) i + (float) c));
        return tone;
    };
    const auto tone = makeTone (realFrames);
    constexpr int oggFrames = 10 * realFrames;
    const auto flac = encodeFile (".flac", tone, 48000.0, 24);
    const auto ogg = encodeFile (".ogg", makeTone (oggFrames), 48000.0, 16);
    const auto aiff = encodeFile (".aiff", tone, 48000.0, 16);
    const auto eightChannelFlac = encodeFile (".flac", noiseAudio (8, 4800, 5, 0.5f), 48000.0, 24);

    struct Case
    {
        const char* what;
        const char* name;
        juce::MemoryBlock bytes;
        int minFrames, maxFrames;
        double rate;
        const char* message = ""; // empty: loaded
    };
    const Case cases[] = {
        { "FLAC claiming ten times its length", "ten.flac", withClaimedLength (flac, 10 * realFrames), realFrames, realFrames,
          48000.0 },
        // the framework's reader takes this claim as 2^32 - 1 frames: 60 s of 8 channels at 768 kHz, 1.5 GB
        // the framework's reader takes these claims as 2^32 - 1 frames: 60 s of 8 channels,
        // 369 MB at 192 kHz, 1.5 GB at 768 kHz (a rate a saved slot cannot store)
        { "8-channel FLAC claiming 192 kHz and 2^36 - 1 frames", "huge.flac",
          withClaimedRate (withClaimedLength (eightChannelFlac, ((juce::uint64) 1 << 36) - 1), 192000), 4800, 4800, 192000.0 },
        { "8-channel FLAC claiming 768 kHz and 2^36 - 1 frames", "huge768.flac",
          withClaimedRate (withClaimedLength (eightChannelFlac, ((juce::uint64) 1 << 36) - 1), 768000), 0, 0, 0.0,
          "The audio file's sample rate (768000 Hz) is not supported." },
        { "FLAC cut to a third", "cut.flac", firstBytes (flac, flac.getSize() / 3), 1, realFrames / 2, 48000.0 },
        { "Ogg whose last page claims 2^32 - 16 frames", "claim.ogg", withClaimedOggEnd (ogg, 0xfffffff0u), oggFrames - 2048,
          oggFrames + 2048, 48000.0 },
        { "Ogg cut to half", "cut.ogg", firstBytes (ogg, ogg.getSize() / 2), 1, oggFrames * 6 / 10, 48000.0 },
        { "AIFF cut short", "cut.aiff", firstBytes (aiff, 54 + 4 * 1000 + 2), 1000, 1000, 48000.0 },
        { "WAV of 1000 frames claiming 2 GB", "claim.wav", wavClaiming2GB (1000), 1000, 1000, 48000.0 },
        { "WAV header alone claiming 2 GB", "header.wav", wavClaiming2GB (0), 0, 0, 0.0, "The audio file appears to be empty." },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        const auto message = processor.loadSampleFile (1, write (k.name, k.bytes));
        if (juce::String (k.message).isNotEmpty())
        {
            EXPECT_EQ (message, k.message);
            continue;
        }
        ASSERT_EQ (message, juce::String());
        const auto audio = processor.getSlotSample (1);
        ASSERT_NE (audio, nullptr);
        EXPECT_EQ (processor.getSlotFileRate (1), k.rate);
        EXPECT_GE (audio->getNumSamples(), k.minFrames);
        EXPECT_LE (audio->getNumSamples(), k.maxFrames);
        // what was kept is the file's audio up to its last frame, not silence
        const int tail = juce::jmin (100, audio->getNumSamples());
        EXPECT_GT (audio->getMagnitude (0, audio->getNumSamples() - tail, tail), 0.05f);
    }
}
