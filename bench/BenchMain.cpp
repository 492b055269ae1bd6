#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "HostDisplay.h"

#include <cstring>

// InstanceBench.cpp: this executable started again as a fresh process to measure
int runInstanceChild (int argc, char** argv);

int main (int argc, char** argv)
{
    // before JUCE opens the display: a bare virtual display (no window manager)
    // otherwise ends the process at the first window the idle benchmark opens
    prepareHostDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc > 1 && std::strcmp (argv[1], "--instance-child") == 0)
        return runInstanceChild (argc, argv);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
