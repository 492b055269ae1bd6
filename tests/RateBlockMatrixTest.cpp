#include "PluginProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

// The whole processor at every sample rate a host may run and every block size
// it may send, including sizes that change every block and blocks longer than
// the prepared size. Each cell starts dirty: the processor first runs at another
// rate and block size with every stage engaged, then is prepared again for the
// cell, as a host does when the user changes the audio settings mid-session.
// In each cell: the latency reported is the one measured, every FX stage is
// audible when engaged, every mode and both views stay finite and below
// +24 dBFS for a 0 dBFS input, and no denormal ever leaves the plug-in.

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int varyingBlocks = 0; // block "size" of the cell whose sizes change every block
constexpr int varyingPrepared = 512;
constexpr int varyingLongest = 1500; // longer than prepared: the processor slices it
const float plus24dB = std::pow (10.0f, 24.0f / 20.0f);

struct Cell
{
    double rate;
    int block;
};

std::string cellName (const ::testing::TestParamInfo<Cell>& info)
{
    return std::to_string ((int) info.param.rate) + "Hz_" +
           (info.param.block == varyingBlocks ? std::string ("varying") : "block" + std::to_string (info.param.block));
}

// Drives one processor through a cell's block sizes, checking every block's output.
class Host
{
public:
    Host (QDGramoluxAudioProcessor& p, TestPlayHead& head) : processor (p), playHead (head) {}

    void prepare (double newRate, int block)
    {
        rate = newRate;
        blockSize = block;
        rng.seed (17u); // every processor prepared for a cell gets the same block sizes
        prepareProcessor (processor, playHead, rate, block == varyingBlocks ? varyingPrepared : block);
        buffer.setSize (2, juce::jmax (varyingLongest, block), false, true, false);
    }

    // Runs `input` (both channels) and returns the left output; `beforeBlock` gets
    // the position of each block's first sample.
    std::vector<float> run (const std::vector<float>& input, const std::function<void (int)>& beforeBlock = {})
    {
        std::vector<float> out (input.size());
        for (size_t pos = 0; pos < input.size();)
        {
            const int wanted = blockSize == varyingBlocks ? 1 + (int) (rng() % (unsigned) varyingLongest) : blockSize;
            const int n = (int) std::min<size_t> ((size_t) wanted, input.size() - pos);
            if (beforeBlock)
                beforeBlock ((int) pos);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input.data() + pos, n);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    if (! std::isfinite (y))
                        ++nonFinite;
                    else if (y != 0.0f && std::abs (y) < FLT_MIN)
                        ++denormals;
                    peak = std::max (peak, std::abs (y));
                }
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.data() + pos);
            playHead.ppq += n / rate * playHead.bpm / 60.0;
            pos += (size_t) n;
        }
        return out;
    }

    int samples (double seconds) const { return (int) std::lround (seconds * rate); }

    double rate = 0.0;
    int blockSize = 0;
    long nonFinite = 0, denormals = 0;
    float peak = 0.0f;

private:
    QDGramoluxAudioProcessor& processor;
    TestPlayHead& playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::mt19937 rng;
};

std::vector<float> noise (int length, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-amplitude, amplitude);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = u (rng);
    return x;
}

// RMS of a - b over [from, to), relative to the RMS of b there
double relativeDifference (const std::vector<float>& a, const std::vector<float>& b, int from, int to)
{
    double difference = 0.0, reference = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double d = (double) a[(size_t) i] - b[(size_t) i];
        difference += d * d;
        reference += (double) b[(size_t) i] * b[(size_t) i];
    }
    return std::sqrt (difference / juce::jmax (reference, 1.0e-30));
}

struct StageSetting
{
    const char* id;
    float engaged, neutral;
};

// each FX stage engaged strongly enough to change full-band noise clearly; the
// pitch shifter last, as back at pitch 0 its state differs from the reference's
const StageSetting stages[] = {
    { "distortGain", 80.0f, 0.0f },     { "bitcrushBits", 85.0f, 0.0f },  { "degradePercent", 80.0f, 0.0f },
    { "loPassFreq", 500.0f, 20000.0f }, { "hiPassFreq", 5000.0f, 20.0f }, { "compThresh", -40.0f, 0.0f },
    { "limitThresh", -24.0f, 0.0f },    { "pitchAmt", 7.0f, 0.0f },
};
const size_t pitchStage = std::size (stages) - 1;
} // namespace

class RateBlockMatrix : public ::testing::TestWithParam<Cell>
{
protected:
    RateBlockMatrix()
    {
        processor.getMidiLearnManager().stopTimer();
        reference.getMidiLearnManager().stopTimer();
    }

    // sets a parameter only when it changes: hosts send automation as changes, and
    // block size 1 at 384 kHz would otherwise spend the test in notifications
    void set (const char* id, float value)
    {
        if (auto* parameter = processor.getValueTreeState().getParameter (id);
            parameter->getValue() != parameter->convertTo0to1 (value))
            setPlain (processor, id, value);
    }

    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    Host host { processor, playHead };
    // the same cell with every stage neutral: the pitch shifter is not sample-exact
    // on noise even at pitch 0, so a stage is judged against this, not the input
    QDGramoluxAudioProcessor reference;
    TestPlayHead referencePlayHead;
    Host referenceHost { reference, referencePlayHead };
};

TEST_P (RateBlockMatrix, LatencyStagesModesAndViewsHoldInEveryCell)
{
    const auto cell = GetParam();

    // a dirty start at another rate and block size, every stage engaged, the turntable playing
    host.prepare (cell.rate == 48000.0 ? 44100.0 : 48000.0, 128);
    for (const auto& stage : stages)
        set (stage.id, stage.engaged);
    host.run (noise (host.samples (0.1), 0.5f, 1u));
    for (const auto& stage : stages)
        set (stage.id, stage.neutral);

    // the transport stopped and every stage neutral, the plug-in is a pure delay
    playHead.playing = referencePlayHead.playing = false;
    host.prepare (cell.rate, cell.block);
    referenceHost.prepare (cell.rate, cell.block);
    const int latency = processor.getLatencySamples();
    const int impulseAt = host.samples (0.05);
    std::vector<float> impulse ((size_t) (impulseAt + latency + host.samples (0.05)), 0.0f);
    impulse[(size_t) impulseAt] = 1.0f;
    const auto heard = host.run (impulse);
    referenceHost.run (impulse);
    const auto loudest =
        std::max_element (heard.begin(), heard.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (loudest - heard.begin(), impulseAt + latency);
    EXPECT_GT (std::abs (*loudest), 0.5f);

    // each stage alone in turn, with a neutral gap for the previous one's tail to die
    // away. The stages after the pitch shifter act on its delayed output, so their
    // turns start once the noise comes out of it, and act at once; the pitch
    // shifter's own turn is heard a latency later.
    // settings change between blocks: each stretch is longer by a block than what is measured of it
    const int slack = cell.block == varyingBlocks ? varyingLongest : cell.block;
    const int engagedLength = host.samples (0.15) + 2 * slack, gapLength = host.samples (0.1) + 2 * slack;
    const int stageLength = engagedLength + gapLength;
    const auto turnStart = [&] (size_t s) { return latency + (int) s * stageLength; };
    const auto heardFrom = [&] (size_t s) { return turnStart (s) + (s == pitchStage ? latency : 0); };
    const auto input = noise (heardFrom (pitchStage) + stageLength, 0.5f, 2u);
    const auto output = host.run (input,
                                  [&] (int pos)
                                  {
                                      for (size_t s = 0; s < std::size (stages); ++s)
                                      {
                                          const bool engaged = pos >= turnStart (s) && pos < turnStart (s) + engagedLength;
                                          set (stages[s].id, engaged ? stages[s].engaged : stages[s].neutral);
                                      }
                                  });
    const auto neutral = referenceHost.run (input);
    for (size_t s = 0; s < std::size (stages); ++s)
    {
        // the second half of the turn: the stage is heard (the neutral reference is the
        // untouched input now, so the crush's own change, about 0.2, is all there is)
        const int from = heardFrom (s) + engagedLength / 2;
        EXPECT_GT (relativeDifference (output, neutral, from, from + engagedLength / 2), 0.1) << stages[s].id;
        // and the second half of the gap: disengaged, it leaves the signal alone again
        const int gapFrom = heardFrom (s) + engagedLength + gapLength / 2;
        if (s != pitchStage)
            EXPECT_LT (relativeDifference (output, neutral, gapFrom, gapFrom + gapLength / 2), 1.0e-3) << stages[s].id;
    }

    // every mode with the transport playing, then the selected slot in SCRUBE, all
    // from a 0 dBFS sine, through every stage engaged as a user might
    host.peak = 0.0f;
    playHead.playing = true;
    set ("speedBPM", 7.0f);    // "1/16"
    set ("refreshBPM", 13.0f); // "1/4"
    for (const auto& [id, value] : { std::pair { "distortGain", 40.0f },
                                     { "bitcrushBits", 30.0f },
                                     { "degradePercent", 30.0f },
                                     { "loPassFreq", 6000.0f },
                                     { "hiPassFreq", 100.0f },
                                     { "compThresh", -18.0f },
                                     { "limitThresh", -6.0f },
                                     { "pitchAmt", 7.0f } })
        set (id, value);
    const int modeLength = host.samples (0.3) + slack + latency;
    std::vector<float> sine ((size_t) (4 * modeLength));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2.0 * pi * 880.0 * (double) i / cell.rate);
    auto sample = std::make_shared<juce::AudioBuffer<float>> (1, host.samples (0.5));
    std::copy (sine.begin(), sine.begin() + sample->getNumSamples(), sample->getWritePointer (0));
    processor.setSlotSample (0, sample, cell.rate, "sine");
    set ("samplePlay", 1.0f);
    const auto played = host.run (sine,
                                  [&] (int pos)
                                  {
                                      const int part = pos / modeLength;
                                      set ("mode", (float) juce::jmin (part, 2));
                                      set ("viewMode", part == 3 ? 1.0f : 0.0f);
                                  });
    EXPECT_LT (host.peak, plus24dB);
    // the slot's sine, scrubbed over the bar, in the last 0.3 s
    double scrubeEnergy = 0.0;
    const auto scrubeFrom = played.size() - (size_t) host.samples (0.3);
    for (size_t i = scrubeFrom; i < played.size(); ++i)
        scrubeEnergy += (double) played[i] * played[i];
    EXPECT_GT (std::sqrt (scrubeEnergy / (double) (played.size() - scrubeFrom)), 0.01) << "SCRUBE is silent";

    // silence after all that: tails decay without a denormal
    host.run (std::vector<float> ((size_t) host.samples (0.5), 0.0f));
    EXPECT_EQ (host.nonFinite, 0);
    EXPECT_EQ (host.denormals, 0);
}

INSTANTIATE_TEST_SUITE_P (EveryRateAndBlockSize, RateBlockMatrix,
                          ::testing::ValuesIn (
                              []
                              {
                                  std::vector<Cell> cells;
                                  for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
                                      for (int block : { 1, 16, 64, 512, 4096, varyingBlocks })
                                          cells.push_back ({ rate, block });
                                  return cells;
                              }()),
                          cellName);
