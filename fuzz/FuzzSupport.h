#pragma once

#include <juce_events/juce_events.h>

// The processor's parameter state runs timers and async updates: the message
// manager has to exist for the whole run. It is never shut down: the fuzzer
// ends with exit(), and a static initialiser's destructor would then run after
// the framework's own statics are gone and free their memory a second time.
inline void initialiseJuceForFuzzing()
{
    static const auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

// A broken invariant must stop the fuzzer with a crash it can report.
#define GRAMOLUX_FUZZ_CHECK(condition)                                                                                           \
    do                                                                                                                           \
    {                                                                                                                            \
        if (! (condition))                                                                                                       \
            __builtin_trap();                                                                                                    \
    } while (false)
