#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

// One line per check on stdout, so ctest's output says exactly which host
// check failed and with what value.
class CheckLog
{
public:
    bool check (bool passed, const juce::String& what, const juce::String& detail = {})
    {
        std::cout << (passed ? "PASS " : "FAIL ") << what;
        if (detail.isNotEmpty())
            std::cout << " (" << detail << ")";
        std::cout << std::endl;
        if (! passed)
            ++failures;
        return passed;
    }

    void info (const juce::String& what) { std::cout << "INFO " << what << std::endl; }

    int exitCode() const
    {
        std::cout << (failures == 0 ? "all host checks passed" : juce::String (failures) + " host check(s) failed") << std::endl;
        return failures == 0 ? 0 : 1;
    }

private:
    int failures = 0;
};
