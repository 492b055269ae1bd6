// Feeds arbitrary bytes as a preset document (the path a user preset file
// takes), then checks that every parameter is a finite number.

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "presets/PresetManager.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuceForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gramolux-fuzz-documents");
    QDGramoluxAudioProcessor processor;
    PresetManager manager (processor, documents);

    manager.loadPresetFromXml (parsePresetDocument (reinterpret_cast<const char*> (data), size));

    for (auto* parameter : processor.getParameters())
        GRAMOLUX_FUZZ_CHECK (std::isfinite (parameter->getValue()));
    return 0;
}
