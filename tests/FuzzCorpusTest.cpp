// Replays the inputs the fuzzers found interesting (fuzz/corpus/): each must
// restore or load without a crash, leave every parameter finite and, for state
// blocks, save and restore again to the same values; audio files load into a
// slot with finite samples or are refused and leave the slot alone.

#include "PluginProcessor.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

namespace
{
// Not recursive, so files in subfolders are not replayed. A missing folder yields an empty array,
// which is why each test first asserts that it got files.
juce::Array<juce::File> corpusFiles (const char* folderName)
{
    return juce::File (GRAMOLUX_FUZZ_CORPUS_DIR).getChildFile (folderName).findChildFiles (juce::File::findFiles, false);
}

// A failed check does not stop the loop, so one bad input reports all its non-finite parameters.
void expectFiniteParameters (QDGramoluxAudioProcessor& processor, const juce::File& input)
{
    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << input.getFileName();
}
} // namespace

TEST (FuzzCorpus, StateBlocksRestoreSafelyAndRoundTrip)
{
    const auto files = corpusFiles ("state");
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));

        // A new processor per file keeps values left by one input from hiding or causing a failure
        // in the next.
        QDGramoluxAudioProcessor processor;
        processor.setStateInformation (input.getData(), (int) input.getSize());
        expectFiniteParameters (processor, file);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        QDGramoluxAudioProcessor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        // Both processors are of the same class, so index i means the same parameter in each. The
        // comparison is exact, with no tolerance for rounding in the saved form.
        for (int i = 0; i < processor.getParameters().size(); ++i)
            EXPECT_EQ (processor.getParameters()[i]->getValue(), reloaded.getParameters()[i]->getValue())
                << file.getFileName() << " " << processor.getParameters()[i]->getName (64);
    }
}

TEST (FuzzCorpus, PresetDocumentsLoadSafely)
{
    const auto files = corpusFiles ("preset");
    ASSERT_FALSE (files.isEmpty());
    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));

        QDGramoluxAudioProcessor processor;
        PresetManager manager (processor, documents);
        // The length goes along with the pointer because the loaded bytes carry no terminating
        // zero.
        manager.loadPresetFromXml (parsePresetDocument (static_cast<const char*> (input.getData()), input.getSize()));
        expectFiniteParameters (processor, file);
    }
    documents.deleteRecursively();
}

TEST (FuzzCorpus, AudioFilesLoadIntoASlotOrAreRefused)
{
    // the first byte picks the file name's extension, as in fuzz/audio_fuzzer.cpp
    const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".bwf", ".aif" };
    const auto files = corpusFiles ("audio");
    ASSERT_FALSE (files.isEmpty());
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-audio", "");
    folder.createDirectory();
    QDGramoluxAudioProcessor processor;
    int loaded = 0;
    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));
        // Must come before bytes[0] is read and 1 is subtracted from the size.
        ASSERT_GT (input.getSize(), 0u) << file.getFileName();
        const auto* bytes = static_cast<const uint8_t*> (input.getData());
        // With seven extensions, a first byte of 9 gives 9 % 7 = 2, so the file is named .flac.
        const auto audioFile = folder.getChildFile (file.getFileName() + extensions[bytes[0] % std::size (extensions)]);
        // The selector byte is not part of the audio, so a one-byte input becomes an empty file.
        ASSERT_TRUE (audioFile.replaceWithData (bytes + 1, input.getSize() - 1));

        // The processor is shared by all files. Without this, a refused file would still find the
        // previous file's sample in the slot and fail the null check.
        processor.setSlotSample (2, nullptr, 0.0, {});
        // A non-empty result is the refusal message.
        if (processor.loadSampleFile (2, audioFile).isNotEmpty())
        {
            EXPECT_EQ (processor.getSlotSample (2), nullptr) << file.getFileName();
            continue;
        }
        ++loaded;
        const auto sample = processor.getSlotSample (2);
        ASSERT_NE (sample, nullptr) << file.getFileName();
        const double rate = processor.getSlotFileRate (2);
        EXPECT_TRUE (std::isfinite (rate) && rate > 0.0) << file.getFileName();
        // At most 60 seconds plus one sample: 2,646,001 at 44100 Hz. Capping the rate at 768000
        // keeps the product within an int, at 46,080,001.
        EXPECT_LE (sample->getNumSamples(), 60 * (int) std::min (rate, 768000.0) + 1) << file.getFileName();
        // The assertion ends the test at the first bad sample instead of printing one failure for
        // each.
        for (int c = 0; c < sample->getNumChannels(); ++c)
            for (int i = 0; i < sample->getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (sample->getSample (c, i))) << file.getFileName();
    }
    // Refused files skip the count, so a loader that turned everything away would otherwise pass.
    EXPECT_GT (loaded, 0); // the corpus holds good files of each format, not only broken ones
    folder.deleteRecursively();
}
