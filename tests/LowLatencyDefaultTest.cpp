#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// GRAMOLUX_LOW_LATENCY_DEFAULT=1 starts every new instance in Low Latency, so a
// validator that cannot reach the setting runs the plug-in in that mode. Only
// "1" counts, and a project's state still decides for itself.

namespace
{
constexpr const char* variable = "GRAMOLUX_LOW_LATENCY_DEFAULT";

// sets (or, given nothing, removes) the variable for one scope
struct ScopedVariable
{
    explicit ScopedVariable (std::optional<std::string> value)
    {
        if (const char* old = std::getenv (variable))
            previous = old;
        if (value)
            setenv (variable, value->c_str(), 1);
        else
            unsetenv (variable);
    }
    ~ScopedVariable()
    {
        if (previous)
            setenv (variable, previous->c_str(), 1);
        else
            unsetenv (variable);
    }
    std::optional<std::string> previous;
};
} // namespace

TEST (LowLatencyDefault, OnlyTheValueOneStartsAnInstanceInLowLatency)
{
    struct Case
    {
        std::optional<std::string> value;
        bool low;
    };
    for (const Case& k :
         { Case { std::nullopt, false }, Case { "1", true }, Case { "0", false }, Case { "", false }, Case { "yes", false },
           Case { " 1", false }, Case { "11", false }, Case { "1\n", false }, Case { "-1", false } })
    {
        const ScopedVariable scoped (k.value);
        const auto name = k.value ? "\"" + *k.value + "\"" : std::string ("unset");
        QDGramoluxAudioProcessor processor;
        EXPECT_EQ (processor.isLowLatency(), k.low) << name;
        if (k.low)
        {
            // the host hears of no latency from the first prepare on
            processor.setPlayConfigDetails (2, 2, 48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            EXPECT_EQ (processor.getLatencySamples(), 0) << name;
        }
    }
}

TEST (LowLatencyDefault, AProjectSavedInTheNormalModeStillRestoresIt)
{
    juce::MemoryBlock normalProject;
    {
        const ScopedVariable scoped (std::nullopt);
        QDGramoluxAudioProcessor saver;
        saver.getStateInformation (normalProject);
    }
    const ScopedVariable scoped (std::string ("1"));
    QDGramoluxAudioProcessor processor;
    ASSERT_TRUE (processor.isLowLatency());

    juce::MemoryBlock lowProject;
    processor.getStateInformation (lowProject);
    processor.setStateInformation (normalProject.getData(), (int) normalProject.getSize());
    EXPECT_FALSE (processor.isLowLatency());
    processor.setStateInformation (lowProject.getData(), (int) lowProject.getSize());
    EXPECT_TRUE (processor.isLowLatency());
}
