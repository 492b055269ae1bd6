#pragma once

#include <atomic>

// A parameter's raw value as the engines take it: read through the pointer the
// parameter state hands out once, so a change costs no look-up by ID, and never
// a value that is not a finite number inside the parameter's range. A host that
// sets NaN leaves the last good value in force. Safe on any thread.
class FiniteParameterValue
{
public:
    void attach (std::atomic<float>* rawValue, float minimum, float maximum) noexcept
    {
        raw = rawValue;
        lowest = minimum;
        highest = maximum;
        const float value = raw->load();
        lastGood.store (isGood (value) ? value : minimum);
    }

    float load() const noexcept
    {
        const float value = raw->load();
        if (isGood (value))
        {
            lastGood.store (value, std::memory_order_relaxed);
            return value;
        }
        return lastGood.load (std::memory_order_relaxed);
    }

private:
    // false for NaN too
    bool isGood (float value) const noexcept { return value >= lowest && value <= highest; }

    std::atomic<float>* raw = nullptr;
    float lowest = 0.0f, highest = 0.0f;
    mutable std::atomic<float> lastGood { 0.0f };
};
