#pragma once

#include <array>

// Five-point Lagrange interpolation (the framework's Lagrange kernel): `nodes`
// holds five samples, oldest first; offset 0 gives nodes[2], offset 1 nodes[3],
// values between interpolate between them.
float lagrangeFivePoint (const std::array<float, 5>& nodes, float offset) noexcept;

// One channel of the degrade effect: the signal resampled down to a reduced
// rate and back up to the full rate, both by five-point Lagrange interpolation,
// without any other anti-alias filtering.
//
// It works sample by sample on one continuous stream: the read phase of the
// reduced rate and both interpolators' histories carry over from block to block,
// so the sound never depends on how the host splits its audio (a reduced block
// rounded to whole samples would drop or repeat part of a sample at every block
// edge, and a block shorter than one reduced sample would come out silent).
// Delay: two reduced-rate samples plus one input sample.
class DegradeResampler
{
public:
    // the reduced rate never falls below 1 % of the full rate
    static constexpr double minRateShare = 0.01;

    // message thread, audio stopped: forget the history
    void reset() noexcept;

    // audio thread: `numSamples` samples in place; `rateShare` is the reduced
    // rate as a share of the full rate (0.01 ... 1), taken at the block start
    void process (float* samples, int numSamples, double rateShare) noexcept;

private:
    std::array<float, 5> inputHistory {};
    std::array<float, 5> reducedHistory {};
    // input samples from the down pass's interpolation point (between the third
    // and fourth newest input) to the next reduced-rate sample; 1 or more between samples
    double nextReducedPos = 1.0;
    double appliedShare = 1.0;
};
