// A host that saves, restores and prepares from its own thread while the user
// edits on the message thread: MIDI learn rewrites the mappings in the live
// tree, the sample panel replaces slot audio, the curve editor publishes its
// curve, presets set parameters. The state lock serialises them; run under
// ThreadSanitizer by scripts/sanitize.sh thread.

#include "PluginProcessor.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (StateConcurrency, HostThreadSavesAndRestoresWhileTheMessageThreadEdits)
{
    QDGramoluxAudioProcessor processor;
    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    PresetManager presets (processor, documents);

    auto sample = std::make_shared<juce::AudioBuffer<float>> (2, 2000);
    for (int i = 0; i < sample->getNumSamples(); ++i)
        sample->setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);
    sample->copyFrom (1, 0, *sample, 0, 0, sample->getNumSamples());

    juce::MemoryBlock initial;
    processor.getStateInformation (initial);

    std::atomic<bool> stop { false };
    std::atomic<int> hostRounds { 0 };
    std::thread host (
        [&]
        {
            while (! stop)
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                processor.setStateInformation (block.getData(), (int) block.getSize());
                // a sample-rate change republishes every slot to the scrub engine
                if (hostRounds % 8 == 0)
                    processor.prepareToPlay (hostRounds % 16 == 0 ? 48000.0 : 44100.0, 512);
                ++hostRounds;
            }
        });

    auto& midiLearn = processor.getMidiLearnManager();
    for (int round = 0; round < 200 || hostRounds < 20; ++round)
    {
        processor.setSlotSample (round % 8, round % 3 == 0 ? nullptr : sample, 48000.0, "take " + juce::String (round));
        presets.loadFactoryPreset (round % 10);
        processor.commitScrubCurve(); // what the curve editor does after a drag
        midiLearn.clearAllMappings();
        if (round > 2000)
            break;
    }
    stop = true;
    host.join();

    // whatever interleaving happened, the state still saves and restores consistently
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    QDGramoluxAudioProcessor copy;
    copy.setStateInformation (first.getData(), (int) first.getSize());
    copy.getStateInformation (second);
    EXPECT_EQ (first, second);
    EXPECT_GT (hostRounds.load(), 0);
    documents.deleteRecursively();
}
