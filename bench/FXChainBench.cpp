#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <random>

// CPU time per second of stereo 48 kHz audio at block 512: each iteration
// processes one second, so the time per iteration is the real-time factor
// (0.13 s = 13 % of one core). The stretcher alone is the yardstick; run these
// together and compare ratios from one run.

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;
constexpr int blocksPerSecond = (int) benchRate / benchBlock; // 93 blocks, 47616 samples

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> block (2, benchBlock);
    std::mt19937 rng (1u);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < benchBlock; ++i)
            block.setSample (c, i, u (rng));
    return block;
}

void StretcherAlone (benchmark::State& state)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    Stretcher stretcher ((size_t) benchRate, 2,
                         Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionPitchHighConsistency);
    stretcher.setMaxProcessSize (benchBlock);
    stretcher.setPitchScale (std::pow (2.0, (double) state.range (0) / 12.0));
    const auto input = noiseBlock();
    juce::AudioBuffer<float> output (2, benchBlock);
    // a second untimed, as the plug-in's stretcher is primed in prepare: a cold
    // stretcher only buffers its first window, which would flatter a short run
    for (int b = 0; b < blocksPerSecond; ++b)
    {
        stretcher.process (input.getArrayOfReadPointers(), benchBlock, false);
        if (stretcher.available() >= benchBlock)
            stretcher.retrieve (output.getArrayOfWritePointers(), benchBlock);
    }
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            stretcher.process (input.getArrayOfReadPointers(), benchBlock, false);
            if (stretcher.available() >= benchBlock)
                stretcher.retrieve (output.getArrayOfWritePointers(), benchBlock);
        }
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }
}

void setParameter (QDGramoluxAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void WholePlugin (benchmark::State& state, bool engaged)
{
    QDGramoluxAudioProcessor processor;
    setParameter (processor, "pitchAmt", (float) state.range (0));
    if (engaged)
    {
        setParameter (processor, "distortGain", 40.0f);
        setParameter (processor, "bitcrushBits", 30.0f);
        setParameter (processor, "degradePercent", 50.0f);
        setParameter (processor, "loPassFreq", 8000.0f);
        setParameter (processor, "hiPassFreq", 100.0f);
        setParameter (processor, "compThresh", -20.0f);
        setParameter (processor, "limitThresh", -6.0f);
        setParameter (processor, "mix", 70.0f);
    }
    processor.setPlayConfigDetails (2, 2, benchRate, benchBlock);
    processor.prepareToPlay (benchRate, benchBlock);
    const auto input = noiseBlock();
    juce::AudioBuffer<float> block (2, benchBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            block.makeCopyOf (input, true);
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["latencySamples"] = processor.getLatencySamples();
}

void PluginAllNeutral (benchmark::State& state)
{
    WholePlugin (state, false);
}

void PluginAllEngaged (benchmark::State& state)
{
    WholePlugin (state, true);
}

void ChainPrepare (benchmark::State& state)
{
    // prepare runs the stretcher over the pitch range and measures its delay: the cost of a host's prepareToPlay
    FXChain chain;
    for (auto _ : state)
        chain.prepare ((float) state.range (0), benchBlock, 2);
    state.counters["latencySamples"] = chain.getLatencySamples();
}
} // namespace

// argument: pitch in semitones
BENCHMARK (StretcherAlone)->Arg (0)->Arg (7)->Arg (-7)->Unit (benchmark::kMillisecond)->MinTime (2.0);
// at 0 the stretcher rests and the plug-in should cost next to nothing; at +-7 about the stretcher alone
BENCHMARK (PluginAllNeutral)->Arg (0)->Arg (7)->Arg (-7)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (PluginAllEngaged)->Arg (0)->Arg (7)->Unit (benchmark::kMillisecond)->MinTime (2.0);
// argument: sample rate
BENCHMARK (ChainPrepare)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
