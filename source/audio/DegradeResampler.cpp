#include "audio/DegradeResampler.h"

#include <algorithm>

namespace
{
inline void push (std::array<float, 5>& history, float value) noexcept
{
    history[0] = history[1];
    history[1] = history[2];
    history[2] = history[3];
    history[3] = history[4];
    history[4] = value;
}
} // namespace

float lagrangeFivePoint (const std::array<float, 5>& nodes, float offset) noexcept
{
    // nodes at -2 ... 2 around nodes[2]; each weight is the product of (t - other node) over (this node - other node)
    const float a = offset + 2.0f, b = offset + 1.0f, c = offset, d = offset - 1.0f, e = offset - 2.0f;
    return nodes[0] * (b * c * d * e) * (1.0f / 24.0f) - nodes[1] * (a * c * d * e) * (1.0f / 6.0f) +
           nodes[2] * (a * b * d * e) * (1.0f / 4.0f) - nodes[3] * (a * b * c * e) * (1.0f / 6.0f) +
           nodes[4] * (a * b * c * d) * (1.0f / 24.0f);
}

void DegradeResampler::reset() noexcept
{
    inputHistory.fill (0.0f);
    reducedHistory.fill (0.0f);
    nextReducedPos = 1.0;
    appliedShare = 1.0;
}

void DegradeResampler::process (float* samples, int numSamples, double rateShare) noexcept
{
    rateShare = std::clamp (rateShare, minRateShare, 1.0);
    if (rateShare != appliedShare)
    {
        // a new rate keeps the share of the reduced-rate period still to go, so
        // the up pass's position moves on smoothly
        nextReducedPos = 1.0 + (nextReducedPos - 1.0) * appliedShare / rateShare;
        appliedShare = rateShare;
    }
    const double period = 1.0 / rateShare; // input samples per reduced-rate sample, at least 1

    for (int i = 0; i < numSamples; ++i)
    {
        push (inputHistory, samples[i]);
        nextReducedPos -= 1.0;
        // down: a reduced-rate sample whenever its instant falls in the newest interval (at most one, as period >= 1)
        while (nextReducedPos < 1.0)
        {
            push (reducedHistory, lagrangeFivePoint (inputHistory, (float) nextReducedPos));
            nextReducedPos += period;
        }
        // up: where this output lies from the third newest reduced sample (0) to the second newest (1)
        const double offset = 1.0 - (nextReducedPos - 1.0) * rateShare;
        samples[i] = lagrangeFivePoint (reducedHistory, (float) offset);
    }
}
