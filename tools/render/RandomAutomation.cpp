/*
 * Moves a processor's parameters at random, block by block. The constructor gives each one a lane,
 * starting at its present value with a random time for its first target; advance() picks targets
 * that have fallen due, moves the values and notifies the host. The lanes share one generator, so
 * their order affects the moves.
 */
#include "RandomAutomation.h"

#include <cmath>

namespace
{
// parameters with at most this many steps (on/off, modes, views) jump instead of gliding
constexpr int mostStepsOfAJump = 8;
} // namespace

RandomAutomation::RandomAutomation (juce::AudioProcessor& processor, juce::uint64 seed, double rate)
    : random (seed), sampleRate (rate)
{
    for (auto* parameter : processor.getParameters())
    {
        Lane lane;
        lane.parameter = parameter;
        lane.jumps = parameter->isBoolean() || parameter->getNumSteps() <= mostStepsOfAJump;
        lane.value = lane.target = parameter->getValue();
        lane.nextTarget = randomInterval (lane.jumps ? meanJumpInterval : meanGlideInterval);
        lanes.push_back (lane);
    }
}

juce::int64 RandomAutomation::randomInterval (double meanSeconds)
{
    // exponential waiting times: changes come at random, on average every meanSeconds
    const double seconds = -meanSeconds * std::log (1.0 - random.nextUniform());
    return (juce::int64) std::ceil (seconds * sampleRate);
}

void RandomAutomation::advance (int numSamples)
{
    const juce::int64 blockEnd = position + numSamples;
    for (auto& lane : lanes)
    {
        if (lane.nextTarget < blockEnd)
        {
            lane.target = (float) random.nextUniform();
            lane.glideLeft = lane.jumps ? 0 : (juce::int64) (random.nextUniform() * longestGlide * sampleRate);
            lane.nextTarget = blockEnd + randomInterval (lane.jumps ? meanJumpInterval : meanGlideInterval);
        }

        if (lane.value == lane.target)
            continue;
        // Jumping lanes have no glide left, so they land at once.
        if (lane.glideLeft <= numSamples)
        {
            lane.value = lane.target;
            lane.glideLeft = 0;
        }
        else
        {
            // Takes the block's share of the remaining time, which gives a straight line: 100 of
            // 400 samples covers a quarter of the way left.
            lane.value += (lane.target - lane.value) * (float) numSamples / (float) lane.glideLeft;
            lane.glideLeft -= numSamples;
        }
        lane.parameter->setValueNotifyingHost (lane.value);
    }
    position = blockEnd;
}
