// Slot audio as stored in the state: 24-bit FLAC in base64, and its decoding
// when the stored text or stream is damaged or lies about its size.

#include "state/SlotAudioCodec.h"
#include "SlotAudioTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> noise (int channels, int frames, unsigned seed, float peak = 1.2f)
{
    return noiseAudio (channels, frames, seed, peak);
}

juce::ValueTree slotWithFlac (const juce::MemoryBlock& flac)
{
    juce::ValueTree slot ("SLOT");
    slot.setProperty ("flac", juce::Base64::toBase64 (flac.getData(), flac.getSize()), nullptr);
    return slot;
}

} // namespace

TEST (SlotAudioCodec, MonoAndStereoComeBackQuantisedTo24BitsWithTheStreamsRate)
{
    for (const auto& [channels, rate] : std::vector<std::pair<int, double>> { { 1, 48000.0 }, { 2, 44100.0 }, { 2, 96000.0 } })
    {
        const auto original = noise (channels, 10007, (unsigned) channels);
        const auto flac = SlotAudioCodec::encodeFlac (original, rate);
        ASSERT_GT (flac.getSize(), 0u);

        auto slot = slotWithFlac (flac);
        slot.setProperty ("fileRate", 22050.0, nullptr); // the stream's own rate wins
        double decodedRate = 0.0;
        const auto decoded = decodeFlacFrom (slot, decodedRate);
        ASSERT_NE (decoded, nullptr);
        EXPECT_EQ (decodedRate, rate);
        ASSERT_EQ (decoded->getNumChannels(), channels);
        ASSERT_EQ (decoded->getNumSamples(), original.getNumSamples());

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < original.getNumSamples(); ++i)
                ASSERT_NEAR (decoded->getSample (c, i), through24Bits (original.getSample (c, i)), 1.0e-7f) << c << " " << i;

        // audio that came from 24 bits is saved again unchanged, however often
        EXPECT_EQ (SlotAudioCodec::encodeFlac (*decoded, rate), flac);
    }
}

TEST (SlotAudioCodec, DamagedTextOrStreamsDecodeToNothing)
{
    const auto flac = SlotAudioCodec::encodeFlac (noise (1, 500, 3), 48000.0);
    const auto base64 = juce::Base64::toBase64 (flac.getData(), flac.getSize());

    const std::vector<std::pair<const char*, juce::String>> cases {
        { "line break", base64.substring (0, 40) + "\n" + base64.substring (40) },
        { "space", base64.substring (0, 40) + " " + base64.substring (40) },
        { "foreign character", base64.replaceSection (10, 1, "*") },
        { "empty", "" },
        { "not flac", juce::Base64::toBase64 ("RIFF0000WAVEfmt ", 16) },
        { "truncated header", base64.substring (0, 12) },
    };
    for (const auto& [what, text] : cases)
    {
        juce::ValueTree slot ("SLOT");
        slot.setProperty ("flac", text, nullptr);
        double rate = -1.0;
        EXPECT_EQ (decodeFlacFrom (slot, rate), nullptr) << what;
        EXPECT_EQ (rate, -1.0) << what;
    }

    double rate = -1.0;
    EXPECT_EQ (decodeFlacFrom (juce::ValueTree ("SLOT"), rate), nullptr);
    EXPECT_EQ (decodeFlacFrom (juce::ValueTree(), rate), nullptr);
}

TEST (SlotAudioCodec, AStreamIsSizedByTheFramesItHoldsNotByWhatItsHeaderClaims)
{
    const int realFrames = 4096;
    const auto original = noise (2, realFrames, 9, 0.5f);
    const auto flac = SlotAudioCodec::encodeFlac (original, 48000.0);

    struct Claim
    {
        juce::uint64 frames;
        int expectedFrames;
    };
    // a claim above what is there gives what is there (never silence up to the claim);
    // a claim below it still cuts the audio to the claim
    for (const Claim& k : { Claim { (juce::uint64) 1 << 35, realFrames }, Claim { (juce::uint64) 1 << 31, realFrames },
                            Claim { 1000000000, realFrames }, Claim { realFrames + 1, realFrames }, Claim { 1000, 1000 } })
    {
        double rate = 0.0;
        const auto decoded = decodeFlacFrom (slotWithFlac (withClaimedLength (flac, k.frames)), rate);
        ASSERT_NE (decoded, nullptr) << k.frames;
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (decoded->getNumSamples(), k.expectedFrames) << k.frames;
        for (int i = 0; i < k.expectedFrames; ++i)
            ASSERT_NEAR (decoded->getSample (1, i), through24Bits (original.getSample (1, i)), 1.0e-7f) << k.frames;
    }

    // a stream that says nothing of its length is not taken
    double rate = -1.0;
    EXPECT_EQ (decodeFlacFrom (slotWithFlac (withClaimedLength (flac, 0)), rate), nullptr);

    // the bound: the claim, within what a slot may hold (60 s, and 60 s of 8 channels at 192 kHz)
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1LL << 40, 48000.0, 2), 2880000);
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1LL << 40, 655350.0, 2), 39321000);
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1LL << 40, 384000.0, 8), 11520000);
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1000, 48000.0, 2), 1000);
    EXPECT_EQ (SlotAudioCodec::decodableFrames (0, 48000.0, 2), 0);
}

TEST (SlotAudioCodec, AnUnknownRateIsWrittenAs44100AndEmptyAudioNotAtAll)
{
    const auto flac = SlotAudioCodec::encodeFlac (noise (1, 100, 4), 0.0);
    double rate = 0.0;
    ASSERT_NE (decodeFlacFrom (slotWithFlac (flac), rate), nullptr);
    EXPECT_EQ (rate, 44100.0);

    EXPECT_EQ (SlotAudioCodec::encodeFlac (juce::AudioBuffer<float> (2, 0), 48000.0).getSize(), 0u);
}
