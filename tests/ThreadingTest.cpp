#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The audio thread renders while another thread automates every parameter, as
// a host's automation or the editor does. Run under ThreadSanitizer
// (scripts/sanitize.sh thread) this proves the hand-over to the engines is race-free; in
// the normal build it checks the output stays sane throughout.
TEST (Threading, ParameterChangesWhileTheAudioThreadRuns)
{
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    prepareProcessor (processor, playHead, 48000.0, 256);

    // Random settings may stack +24 dB gains and trims; what must never happen
    // is a NaN, an infinity or a runaway level far beyond any gain staging.
    constexpr float maxLevel = 1.0e4f;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> sane { true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (5);
            while (! done.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        block.setSample (c, i, random.nextFloat() - 0.5f);
                processor.processBlock (block, midi);
                for (int i = 0; i < 256; i += 17)
                    if (! std::isfinite (block.getSample (0, i)) || std::abs (block.getSample (0, i)) > maxLevel)
                        sane = false;
                ++blocks;
            }
        });

    const auto& parameters = processor.getParameters();
    juce::Random random (9);
    for (int round = 0; round < 4000 || blocks.load() < 200; ++round)
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->setValueNotifyingHost (random.nextFloat());
        if (round % 64 == 0)
            std::this_thread::yield();
    }
    done = true;
    audio.join();

    EXPECT_TRUE (sane.load());
    EXPECT_GE (blocks.load(), 200);
}
