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

// A FLAC stream whose header claims another length: STREAMINFO's total-samples
// field is the low 36 bits of bytes 18 ... 25 of the stream ("fLaC", block header, ...).
juce::MemoryBlock withClaimedLength (juce::MemoryBlock flac, juce::uint64 claimedFrames)
{
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    auto* field = bytes + 4 + 4 + 13; // after "fLaC", the block header and 13 bytes of STREAMINFO
    field[0] = (juce::uint8) ((field[0] & 0xf0) | ((claimedFrames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        field[1 + i] = (juce::uint8) (claimedFrames >> (8 * (3 - i)));
    return flac;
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

TEST (SlotAudioCodec, AStreamClaimingAnEnormousLengthIsCutToTheSlotLimit)
{
    const auto original = noise (2, 4096, 9, 0.5f);
    const auto flac = SlotAudioCodec::encodeFlac (original, 48000.0);

    for (const juce::uint64 claimed : { (juce::uint64) 1 << 35, (juce::uint64) 1 << 31, (juce::uint64) 100000000 })
    {
        double rate = 0.0;
        const auto decoded = decodeFlacFrom (slotWithFlac (withClaimedLength (flac, claimed)), rate);
        if (decoded == nullptr)
            continue; // a reader may also refuse the stream outright
        // 60 s at 48 kHz at most, and the audio that is really there comes first
        EXPECT_LE (decoded->getNumSamples(), 60 * 48000) << claimed;
        for (int i = 0; i < juce::jmin (4096, decoded->getNumSamples()); ++i)
            ASSERT_NEAR (decoded->getSample (1, i), through24Bits (original.getSample (1, i)), 1.0e-7f);
    }

    // the bound itself, computed from its definition
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1LL << 40, 48000.0, 2), 2880000);
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1LL << 40, 655350.0, 2), 11520000);
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1LL << 40, 48000.0, 8), 2880000);
    EXPECT_EQ (SlotAudioCodec::decodableFrames (1LL << 40, 192000.0, 8), 2880000);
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
