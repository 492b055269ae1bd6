#pragma once

#include <juce_core/juce_core.h>

struct HostCheckOptions
{
    juce::String formatName; // "VST3" or "LV2"
    juce::String plugin;     // VST3: bundle path; LV2: plug-in URI
    juce::String lv2Bundle;  // LV2: the bundle folder
};

// Loads the built plug-in through JUCE's hosting classes and checks what a host sees.
int runPluginChecks (const HostCheckOptions& options);

// Opens and closes the plug-in's editor `cycles` times while another thread
// runs audio through it; checks that every editor opens and memory stays put.
int runEditorCycles (const HostCheckOptions& options, int cycles);
