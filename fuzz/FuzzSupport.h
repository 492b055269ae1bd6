#pragma once

#include <juce_events/juce_events.h>

// The processor's parameter state runs timers and async updates: the message
// manager has to exist for the whole run.
inline void initialiseJuceForFuzzing()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

// A broken invariant must stop the fuzzer with a crash it can report.
#define GRAMOLUX_FUZZ_CHECK(condition)                                                                                           \
    do                                                                                                                           \
    {                                                                                                                            \
        if (!(condition))                                                                                                        \
            __builtin_trap();                                                                                                    \
    } while (false)
