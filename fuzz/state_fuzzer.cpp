// Feeds arbitrary bytes to setStateInformation, then checks that every
// parameter is a finite number and that the state saves and restores again.

#include "FuzzSupport.h"
#include "PluginProcessor.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuceForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    QDGramoluxAudioProcessor processor;
    processor.setStateInformation (data, (int)std::min (size, (size_t)std::numeric_limits<int>::max()));

    for (auto* parameter : processor.getParameters())
        GRAMOLUX_FUZZ_CHECK (std::isfinite (parameter->getValue()));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    QDGramoluxAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int)saved.getSize());
    const auto& original = processor.getParameters();
    const auto& copy = reloaded.getParameters();
    for (int i = 0; i < original.size(); ++i)
        GRAMOLUX_FUZZ_CHECK (original[i]->getValue() == copy[i]->getValue());
    return 0;
}
