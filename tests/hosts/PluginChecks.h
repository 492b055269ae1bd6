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
