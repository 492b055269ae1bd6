#pragma once

// What a host must see of Gramolux's parameters, written out here on purpose
// instead of taken from the plug-in's own headers: the unit tests check the
// parameter layout against it and the host checks the built binary from the
// outside, so a typo or a reordering in the plug-in shows up as a difference
// instead of being copied into the expectation.

#include <array>
#include <cmath>

namespace HostExpectations
{
enum class Kind
{
    floating,
    boolean,
    integer
};

struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, interval, skew;
    float defaultValue;      // plain units
    const char* defaultText; // the plug-in's own text for the default
};

constexpr int numParameters = 46;

// host order, which is the index hosts use for automation
inline constexpr std::array<Parameter, numParameters> parameters { {
    { "on", "On", Kind::boolean, 0, 1, 1, 1, 1, "On" },
    { "speedBPM", "Speed BPM", Kind::floating, 0, 19, 1, 1, 13, "1/4" },
    { "refreshBPM", "Refresh BPM", Kind::floating, 0, 19, 1, 1, 18, "1 BAR" },
    { "speedSyncOn", "Speed Sync On", Kind::boolean, 0, 1, 1, 1, 1, "On" },
    { "refreshSyncOn", "Refresh Sync On", Kind::boolean, 0, 1, 1, 1, 1, "On" },
    { "speedFree", "Speed Free", Kind::floating, 10, 10000, 1, 0.3f, 500, "500" },
    { "refreshFree", "Refresh Free", Kind::floating, 10, 10000, 1, 0.3f, 2000, "2000" },
    { "mode", "Mode", Kind::floating, 0, 2, 1, 1, 0, "Scratch" },
    { "depth", "Depth", Kind::floating, 0, 100, 0.01f, 1, 50, "50.00" },
    { "shape", "Shape", Kind::floating, 0, 100, 0.01f, 1, 50, "50.00" },
    { "offset", "Offset", Kind::floating, -50, 50, 0.01f, 1, 0, "0 %" },
    { "input", "Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0 dB" },
    { "mix", "Mix", Kind::floating, 0, 100, 0.01f, 1, 100, "100.00 %" },
    { "output", "Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0 dB" },
    { "viewMode", "View Mode", Kind::boolean, 0, 1, 1, 1, 0, "Off" },
    { "scrubSlot", "Scrub Slot", Kind::integer, 1, 8, 1, 1, 1, "1" },
    { "sampleBars", "Sample Bars", Kind::integer, 1, 8, 1, 1, 1, "1" },
    { "sampleSync", "Sample Sync", Kind::boolean, 0, 1, 1, 1, 1, "On" },
    { "sampleTempo", "Sample Tempo", Kind::floating, 20, 300, 0.01f, 1, 120, "120.0 BPM" },
    { "samplePlay", "Sample Play", Kind::boolean, 0, 1, 1, 1, 0, "Off" },
    { "sampleLoop", "Sample Loop", Kind::boolean, 0, 1, 1, 1, 1, "On" },
    { "sampleGain", "Sample Gain", Kind::floating, -24, 24, 0.01f, 1, 0, "0 dB" },
    { "pitchAmt", "Pitch Amount", Kind::floating, -12, 12, 0.01f, 1, 0, "0.00" },
    { "pitchInput", "Pitch Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "pitchOutput", "Pitch Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "distortGain", "Distort Gain", Kind::floating, 0, 100, 0.01f, 1, 0, "0.00" },
    { "distortInput", "Distort Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "distortOutput", "Distort Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "bitcrushBits", "Bitcrush Bits", Kind::floating, 0, 100, 0.01f, 1, 0, "0.00" },
    { "bitcrushInput", "Bitcrush Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "bitcrushOutput", "Bitcrush Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "degradePercent", "Degrade Percent", Kind::floating, 0, 100, 0.01f, 1, 0, "0.00" },
    { "degradeInput", "Degrade Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "degradeOutput", "Degrade Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "loPassFreq", "Lo Pass Freq", Kind::floating, 20, 20000, 1, 0.3f, 20000, "20000" },
    { "loPassInput", "Lo Pass Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "loPassOutput", "Lo Pass Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "hiPassFreq", "Hi Pass Freq", Kind::floating, 20, 20000, 1, 0.3f, 20, "20" },
    { "hiPassInput", "Hi Pass Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "hiPassOutput", "Hi Pass Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "compThresh", "Comp Thresh", Kind::floating, -60, 0, 0.01f, 1, 0, "0.00" },
    { "compInput", "Comp Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "compOutput", "Comp Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "limitThresh", "Limit Thresh", Kind::floating, -60, 0, 0.01f, 1, 0, "0.00" },
    { "limitInput", "Limit Input", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
    { "limitOutput", "Limit Output", Kind::floating, -24, 24, 0.01f, 1, 0, "0.00" },
} };

// host indices (0-based) of the parameters the checks move
constexpr int onIndex = 0;
constexpr int speedBPMIndex = 1;
constexpr int refreshBPMIndex = 2;
constexpr int modeIndex = 7;
constexpr int depthIndex = 8;
constexpr int offsetIndex = 10;
constexpr int inputIndex = 11;
constexpr int mixIndex = 12;
constexpr int outputIndex = 13;
constexpr int sampleGainIndex = 21;

// A VST3 host sees the plug-in's own normalised value, with the skew applied:
// normalised = ((value - min) / (max - min)) ^ skew.
inline float skewedNormalised (const Parameter& p, float plain)
{
    return std::pow ((plain - p.min) / (p.max - p.min), p.skew);
}

// An LV2 host only knows the plain minimum and maximum from the .ttl and
// normalises linearly between them.
inline float linearNormalised (const Parameter& p, float plain)
{
    return (plain - p.min) / (p.max - p.min);
}

// Texts a host reads and types, in the plug-in's own words. Normalised values
// are those a VST3 host uses.
struct TextCase
{
    int index;
    float normalised;
    const char* text;
};

// clang-format off
// value to text
inline constexpr TextCase textsShown[] {
    { inputIndex, 0.0f, "-inf dB" }, // the bottom of the range means silence
    { outputIndex, 0.375f, "-6.00 dB" },
    { sampleGainIndex, 0.0f, "-24.00 dB" }, // no "-inf" for the sample gain
    { offsetIndex, 0.0f, "-50.00 %" },
    { modeIndex, 0.5f, "Tape Stop" },
    { modeIndex, 1.0f, "Tape Start" },
    { speedBPMIndex, 0.0f, "1/64 T" },
    { speedBPMIndex, 1.0f, "2 BARS" },
};

// text to value
inline constexpr TextCase textsTyped[] {
    { speedBPMIndex, 11.0f / 19.0f, "1/8 D" },
    { speedBPMIndex, 7.0f / 19.0f, "1/8 d" }, // case matters: falls back to "1/16"
    { refreshBPMIndex, 16.0f / 19.0f, "no such note" }, // falls back to "1/2"
    { modeIndex, 0.5f, "Tape Stop" },
    { outputIndex, 0.0f, "-INF" },
    { outputIndex, 0.375f, "-6 dB" },
};
// clang-format on
} // namespace HostExpectations
