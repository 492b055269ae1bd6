// Replays the inputs the fuzzers found interesting (fuzz/corpus/): each must
// restore or load without a crash, leave every parameter finite and, for state
// blocks, save and restore again to the same values.

#include "PluginProcessor.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> corpusFiles (const char* folderName)
{
    return juce::File (GRAMOLUX_FUZZ_CORPUS_DIR).getChildFile (folderName).findChildFiles (juce::File::findFiles, false);
}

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

        QDGramoluxAudioProcessor processor;
        processor.setStateInformation (input.getData(), (int) input.getSize());
        expectFiniteParameters (processor, file);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        QDGramoluxAudioProcessor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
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
        manager.loadPresetFromXml (parsePresetDocument (static_cast<const char*> (input.getData()), input.getSize()));
        expectFiniteParameters (processor, file);
    }
    documents.deleteRecursively();
}
