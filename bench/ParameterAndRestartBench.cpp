// Two costs a host feels at the edges of the audio thread: one parameter change
// (host automation may notify on the audio thread, and every change copies all
// the engine settings), and the block in which a turntable gesture restarts.

#include "PluginProcessor.h"
#include "audio/Gramolux.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// One automated parameter change, as a host sends it: the value set with
// notification, which runs the processor's listener.
void BM_OneParameterChange (benchmark::State& state)
{
    QDGramoluxAudioProcessor processor;
    auto* depth = processor.getValueTreeState().getParameter ("depth");
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value > 0.5f ? 0.25f : 0.75f;
        depth->setValueNotifyingHost (value);
    }
}
BENCHMARK (BM_OneParameterChange)->Unit (benchmark::kMicrosecond);

// The block in which a gesture restarts, with free speed and refresh at their
// 10 ms minimum, stereo, 64-sample blocks: the restart is the most work the
// turntable does in one block. Only restart blocks are timed; budget_share is
// that time over the block's duration.
void BM_TurntableRestartBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    constexpr int block = 64;
    Gramolux turntable;
    turntable.prepare ((float) rate, block, 2);
    turntable.speedFreeMode = true;
    turntable.refreshFreeMode = true;
    turntable.speedFreeMs = 10.0f;
    turntable.refreshFreeMs = 10.0f;
    turntable.isOn = true;

    juce::AudioBuffer<float> buffer (2, block);
    std::vector<float> dryGain ((size_t) block);
    juce::Random random (3);
    double restartSeconds = 0.0;
    for (auto _ : state)
    {
        for (;;)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            const int counterBefore = turntable.getRefreshCounter();
            const auto start = std::chrono::steady_clock::now();
            turntable.process (buffer.getArrayOfWritePointers(), 2, dryGain.data(), block, 120.0f, true);
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            // the counter starts again from 0 at a restart
            if (turntable.getRefreshCounter() < counterBefore + block)
            {
                state.SetIterationTime (elapsed);
                restartSeconds += elapsed;
                break;
            }
        }
    }
    const double blockSeconds = (double) block / rate;
    state.counters["budget_share"] = restartSeconds / ((double) state.iterations() * blockSeconds);
}
BENCHMARK (BM_TurntableRestartBlock)->Arg (48000)->Arg (192000)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
