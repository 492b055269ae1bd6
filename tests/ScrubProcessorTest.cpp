#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParameterIDs;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;

std::shared_ptr<juce::AudioBuffer<float>> constantSample (float value, int length = 4801, int channels = 1)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer->getWritePointer (c), value, length);
    return buffer;
}

std::shared_ptr<juce::AudioBuffer<float>> rampSample (int length)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, length);
    for (int k = 0; k < length; ++k)
        buffer->setSample (0, k, (float) k / (float) (length - 1));
    return buffer;
}

// a fresh folder for a test's files, named so that tests in parallel processes never share it
juce::File makeTemporaryFolder (const juce::String& prefix)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (prefix + juce::String::toHexString (juce::Random().nextInt64()));
    folder.createDirectory();
    return folder;
}
} // namespace

class ScrubProcessorTest : public ::testing::Test
{
protected:
    ScrubProcessorTest()
    {
        processor.getMidiLearnManager().stopTimer();
        processor.setPlayHead (&playHead);
    }

    void set (const char* id, float value) { setPlain (processor, id, value); }

    // one value of the engine's output at loop position x, rendered straight from the engine
    float engineValueAt (double x)
    {
        auto& engine = processor.getScrubEngine();
        juce::AudioBuffer<float> wet (2, 1);
        // a fresh start of the transport at x, not a jump of a rolling one (which crossfades)
        engine.render (nullptr, 0, 0, 120.0, 0.0, 4.0, false);
        engine.render (wet.getArrayOfWritePointers(), 2, 1, 120.0, x * 4.0, 4.0, true);
        return wet.getSample (0, 0);
    }

    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
};

TEST_F (ScrubProcessorTest, SampleParametersReachTheEngine)
{
    auto& engine = processor.getScrubEngine();
    // defaults: slot 1, 1 bar, synced, 120 BPM, not playing, looped, 0 dB
    EXPECT_EQ (engine.currentSlot.load(), 0);
    EXPECT_EQ (engine.bars.load(), 1);
    EXPECT_TRUE (engine.sync.load());
    EXPECT_FLOAT_EQ (engine.tempo.load(), 120.0f);
    EXPECT_FALSE (engine.play.load());
    EXPECT_TRUE (engine.loop.load());

    set (scrubSlotID, 8.0f);
    set (sampleBarsID, 5.0f);
    set (sampleSyncID, 0.0f);
    set (sampleTempoID, 90.5f);
    set (samplePlayID, 1.0f);
    set (sampleLoopID, 0.0f);
    set (sampleGainID, -7.5f);
    EXPECT_EQ (engine.currentSlot.load(), 7);
    EXPECT_EQ (engine.bars.load(), 5);
    EXPECT_FALSE (engine.sync.load());
    EXPECT_FLOAT_EQ (engine.tempo.load(), 90.5f);
    EXPECT_TRUE (engine.play.load());
    EXPECT_FALSE (engine.loop.load());
    EXPECT_FLOAT_EQ (engine.gainDb.load(), -7.5f);
    EXPECT_EQ (processor.getSelectedSlot(), 7);
}

TEST_F (ScrubProcessorTest, SlotChangeCountMovesOncePerScrubSlotNotification)
{
    const auto before = processor.getScrubSlotChangeCount();
    set (scrubSlotID, 4.0f);
    EXPECT_EQ (processor.getScrubSlotChangeCount() - before, 1u);
    EXPECT_EQ (processor.getScrubEngine().currentSlot.load(), 3); // the engine has the slot before the count moves
    set (sampleBarsID, 3.0f);
    set (mixID, 20.0f);
    EXPECT_EQ (processor.getScrubSlotChangeCount() - before, 1u);
    set (scrubSlotID, 2.0f);
    EXPECT_EQ (processor.getScrubSlotChangeCount() - before, 2u);
}

TEST_F (ScrubProcessorTest, PublishingCopiesSlotAudioAndCurvesIntoTheEngine)
{
    processor.prepareToPlay (sampleRate, preparedBlock);
    processor.setSlotSample (0, rampSample (1001), 44100.0, "ramp.wav");
    EXPECT_EQ (processor.getSlotName (0), "ramp.wav");
    EXPECT_DOUBLE_EQ (processor.getSlotFileRate (0), 44100.0);

    // the curve editor changes slot 1's curve: nothing plays it until it is committed
    processor.getSlotCurve (0).points = { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } };
    EXPECT_NEAR (engineValueAt (0.25), 0.25f, 1.0e-6f);
    processor.commitScrubCurve();
    EXPECT_NEAR (engineValueAt (0.25), 0.5f, 1.0e-6f);

    // commitScrubCurve publishes the selected slot only
    processor.getSlotCurve (1).points = { { 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    processor.commitScrubCurve();
    set (scrubSlotID, 2.0f);
    processor.setSlotSample (1, rampSample (1001), 48000.0, "b.wav");
    EXPECT_NEAR (engineValueAt (0.25), 0.25f, 1.0e-6f);
    processor.pushSlotToEngine (1);
    EXPECT_NEAR (engineValueAt (0.25), 1.0f, 1.0e-6f);

    // 65 points in the slot store: the 64 with the smallest x play, flat after the last of them
    auto& curve = processor.getSlotCurve (1).points;
    curve.clear();
    for (int i = 0; i < 64; ++i)
        curve.push_back ({ (float) i / 100.0f, 0.25f, 0.0f });
    curve.push_back ({ 1.0f, 1.0f, 0.0f });
    processor.pushSlotToEngine (1);
    EXPECT_NEAR (engineValueAt (0.9), 0.25f, 1.0e-6f);

    // an empty slot store entry empties the engine's slot
    processor.setSlotSample (1, nullptr, 0.0, {});
    EXPECT_EQ (engineValueAt (0.5), 0.0f);
    EXPECT_FALSE (processor.getScrubEngine().scrubActive.load());
}

TEST_F (ScrubProcessorTest, ScrubeViewPlaysTheSelectedSlotInsteadOfTheInputAcrossSlicedBlocks)
{
    processor.prepareToPlay (sampleRate, preparedBlock);
    processor.setSlotSample (2, rampSample (96001), 48000.0, "ramp");
    set (scrubSlotID, 3.0f);
    set (viewModeID, 1.0f);
    set (mixID, 0.0f); // no effect in the SCRUBE view

    // host blocks four times longer than prepared: the song position runs on through the slices
    constexpr int hostBlock = 4 * preparedBlock;
    constexpr int numBlocks = 16;
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        playHead.ppq = 1.0 + (double) (b * hostBlock) / 24000.0;
        juce::AudioBuffer<float> block (2, hostBlock);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.9f, hostBlock); // the live input
        processor.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (1), block.getReadPointer (1) + hostBlock);
        const double lastX = (1.0 + (double) ((b + 1) * hostBlock - 1) / 24000.0) / 4.0;
        EXPECT_NEAR (processor.getScrubEngine().scrubPosition.load(), lastX, 1.0e-6) << b;
    }

    // The default curve plays the ramp from a quarter of the bar on: the input
    // is not heard. The chain's latency delays the whole path, and its pitch
    // shifter reproduces the slow ramp to within 1 % once past the ramp's onset.
    const int latency = processor.getLatencySamples();
    ASSERT_GT (latency, 0);
    for (int n = 4096; n + latency < (int) out.size(); n += 97)
    {
        const double x = 0.25 + (double) n / 96000.0;
        ASSERT_NEAR (out[(size_t) (n + latency)], x, 0.01) << n;
    }
}

TEST_F (ScrubProcessorTest, AudioThreadNeitherAllocatesNorFreesWithSlotChangesViewSwitchesAndMidi)
{
    processor.prepareToPlay (sampleRate, preparedBlock);
    for (int slot = 0; slot < QDGramoluxAudioProcessor::numSlots; ++slot)
        processor.setSlotSample (slot, constantSample (0.1f * (float) slot, 4801, 1 + slot % 2), 48000.0, "s");
    set (viewModeID, 1.0f);
    set (samplePlayID, 1.0f);

    std::vector<juce::MidiBuffer> midiBlocks (4);
    for (int i = 0; i < 300; ++i)
        midiBlocks[(size_t) (i % 4)].addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i % 128, i % 128), i);
    juce::AudioBuffer<float> audio (2, 3 * preparedBlock);

    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    for (int b = 0; b < 400; ++b)
    {
        // message-thread work between blocks: new audio for the playing slot,
        // curve edits, slot and view changes, free-running and synced playback
        const int slot = b % QDGramoluxAudioProcessor::numSlots;
        if (b % 3 == 0)
            processor.setSlotSample (processor.getSelectedSlot(), constantSample ((float) b / 400.0f), 48000.0, "new");
        if (b % 5 == 0)
        {
            processor.getSlotCurve (slot).points = { { 0.0f, 1.0f, 0.5f }, { 0.5f, 0.0f, -0.5f }, { 1.0f, 1.0f, 0.0f } };
            processor.commitScrubCurve();
        }
        if (b % 7 == 0)
            set (scrubSlotID, (float) (1 + (b / 7) % 8));
        if (b % 50 == 0)
            set (viewModeID, (b / 50) % 2 == 0 ? 1.0f : 0.0f);
        if (b % 40 == 0)
            set (sampleSyncID, (b / 40) % 2 == 0 ? 1.0f : 0.0f);
        processor.getScrubEngine().releaseRetiredBuffers();
        playHead.ppq = (double) b * audio.getNumSamples() / 24000.0;
        playHead.playing = b % 60 < 50;
        audio.clear();

        ScopedAllocationCount count;
        processor.processBlock (audio, midiBlocks[(size_t) (b % 4)]);
        allocations += count.allocations();
        deallocations += count.deallocations();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
}

namespace
{
juce::File writeWav (const juce::File& file, double rate, int channels, int frames)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, 16, {}, 0));
    juce::AudioBuffer<float> audio (channels, juce::jmax (1, frames));
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.25f * (float) (c + 1), audio.getNumSamples());
    if (frames > 0)
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}
} // namespace

TEST_F (ScrubProcessorTest, LoadingAFileKeepsAtMost60SecondsAndRefusesUnusableFiles)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();

    // 61 s at 8 kHz, stereo: the first 480000 frames stay
    const auto longFile = writeWav (folder.getChildFile ("long take.wav"), 8000.0, 2, 61 * 8000);
    EXPECT_EQ (processor.loadSampleFile (2, longFile), juce::String());
    auto loaded = processor.getSlotSample (2);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getNumSamples(), 480000);
    EXPECT_EQ (loaded->getNumChannels(), 2);
    EXPECT_NEAR (loaded->getSample (1, 479999), 0.5f, 1.0e-3f);
    EXPECT_DOUBLE_EQ (processor.getSlotFileRate (2), 8000.0);
    EXPECT_EQ (processor.getSlotName (2), "long take.wav");

    // an empty file and a text file with a .wav name leave the slot as it was
    const auto emptyFile = writeWav (folder.getChildFile ("empty.wav"), 48000.0, 1, 0);
    EXPECT_EQ (processor.loadSampleFile (2, emptyFile), "The audio file appears to be empty.");
    const auto textFile = folder.getChildFile ("notes.wav");
    textFile.replaceWithText ("not audio");
    EXPECT_EQ (processor.loadSampleFile (2, textFile), "Unsupported or unreadable audio file.");
    EXPECT_EQ (processor.getSlotSample (2), loaded);
    EXPECT_EQ (processor.getSlotName (2), "long take.wav");

    folder.deleteRecursively();
}

// A WAV header may claim any channel count and data length; what a slot keeps is
// bounded by the bytes the file really has.
TEST_F (ScrubProcessorTest, AWavHeaderThatClaimsMoreThanTheFileHoldsGetsOnlyWhatIsThere)
{
    struct Case
    {
        int channels;
        const char* message; // empty: loaded
    };
    // 65281 is 0xff01, which a signed 16-bit read turns into four billion channels
    const Case cases[] = { { 768, "" }, { 2, "" }, { 1, "" }, { 65281, "Unsupported or unreadable audio file." } };
    const auto folder = makeTemporaryFolder ("gramolux-claims-");
    for (const auto& [channels, expectedMessage] : cases)
    {
        SCOPED_TRACE (channels);
        juce::MemoryOutputStream wav;
        const auto blockAlign = (juce::uint16) (channels * 2);
        wav.write ("RIFF", 4);
        wav.writeInt (0x7ffffff0);
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (1); // PCM
        wav.writeShort ((short) channels);
        wav.writeInt (48000);
        wav.writeInt ((int) (48000u * blockAlign)); // a 32-bit field: a hostile block align wraps it
        wav.writeShort ((short) blockAlign);
        wav.writeShort (16);
        wav.write ("data", 4);
        wav.writeInt (0x7fffff00); // about 2 GB claimed, 2000 bytes there
        for (int i = 0; i < 1000; ++i)
            wav.writeShort (8192);
        const auto file = folder.getChildFile ("claims " + juce::String (channels) + ".wav");
        file.replaceWithData (wav.getData(), wav.getDataSize());

        const auto message = processor.loadSampleFile (0, file);
        EXPECT_EQ (message, expectedMessage);
        if (auto loaded = processor.getSlotSample (0); message.isEmpty())
        {
            ASSERT_NE (loaded, nullptr);
            // exactly the frames of the 2000 data bytes there are, in at most the 8 channels a saved slot carries
            EXPECT_EQ (loaded->getNumSamples(), 2000 / (channels * 2));
            EXPECT_EQ (loaded->getNumChannels(), juce::jmin (channels, 8));
            EXPECT_NEAR (loaded->getSample (0, 0), 0.25f, 1.0e-3f);
        }
    }
    folder.deleteRecursively();
}

// An AIFF header may claim any sample width. Widths the readers cannot convert
// are refused: 0 bits divided by zero in the read loop, and 255 channels of 320
// bits (a frame wider than the reader's scratch buffer) never finished loading.
TEST_F (ScrubProcessorTest, AnAiffWithASampleWidthTheReadersCannotConvertIsRefused)
{
    struct Case
    {
        int channels;
        int bits;
        const char* message; // empty: loaded
    };
    const Case cases[] = {
        { 2, 16, "" },
        { 1, 24, "" },
        { 255, 320, "Unsupported or unreadable audio file." },
        { 1, 0, "Unsupported or unreadable audio file." },
        { 1, 4, "Unsupported or unreadable audio file." },
        { 2, 12, "Unsupported or unreadable audio file." },
    };
    const auto folder = makeTemporaryFolder ("gramolux-widths-");
    for (const auto& [channels, bits, expectedMessage] : cases)
    {
        SCOPED_TRACE (juce::String (channels) + " channels, " + juce::String (bits) + " bits");
        constexpr int frames = 100;
        const int dataBytes = 4000;
        juce::MemoryOutputStream aiff;
        aiff.write ("FORM", 4);
        aiff.writeIntBigEndian (4 + 26 + 16 + dataBytes);
        aiff.write ("AIFFCOMM", 8);
        aiff.writeIntBigEndian (18);
        aiff.writeShortBigEndian ((short) channels);
        aiff.writeIntBigEndian (frames);
        aiff.writeShortBigEndian ((short) bits);
        const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit extended 48000
        aiff.write (rate48k, sizeof (rate48k));
        aiff.write ("SSND", 4);
        aiff.writeIntBigEndian (8 + dataBytes);
        aiff.writeIntBigEndian (0); // offset
        aiff.writeIntBigEndian (0); // block size
        for (int i = 0; i < dataBytes; ++i)
            aiff.writeByte (0x20);
        const auto file = folder.getChildFile ("width " + juce::String (bits) + ".aiff");
        file.replaceWithData (aiff.getData(), aiff.getDataSize());

        const auto message = processor.loadSampleFile (0, file);
        EXPECT_EQ (message, expectedMessage);
        if (auto loaded = processor.getSlotSample (0); message.isEmpty())
        {
            ASSERT_NE (loaded, nullptr);
            EXPECT_EQ (loaded->getNumChannels(), channels);
            EXPECT_EQ (loaded->getNumSamples(), frames);
            EXPECT_GT (loaded->getSample (0, 0), 0.2f); // 0x20 in the top byte: a quarter of full scale
        }
    }
    folder.deleteRecursively();
}

TEST_F (ScrubProcessorTest, LoadedFloatFilesKeepOnlyFiniteSaneSamples)
{
    // what a damaged or hostile 32-bit float file can carry, and what the slot keeps of it
    const std::pair<float, float> cases[] = {
        { 0.5f, 0.5f },
        { -2.0f, -2.0f }, // float files may go past full scale
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
        { 1.0e30f, 64.0f },
        { -std::numeric_limits<float>::max(), -64.0f },
        { 1.0e-40f, 1.0e-40f },
    };
    const juce::TemporaryFile file (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.getFile().createOutputStream().release(), 48000.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> audio (1, (int) std::size (cases));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, cases[i].first);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    ASSERT_EQ (processor.loadSampleFile (0, file.getFile()), juce::String());
    const auto loaded = processor.getSlotSample (0);
    ASSERT_NE (loaded, nullptr);
    ASSERT_EQ (loaded->getNumSamples(), (int) std::size (cases));
    for (int i = 0; i < loaded->getNumSamples(); ++i)
        EXPECT_EQ (loaded->getSample (0, i), cases[i].second) << "written " << cases[i].first;
}
