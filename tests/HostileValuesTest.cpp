#include "PluginProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <vector>

// Everything a host hands over may be hostile: tempo and position, parameter
// values and typed texts. None of it may crash the audio thread or make the
// output anything but finite numbers.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double nanValue = std::numeric_limits<double>::quiet_NaN();
constexpr double infValue = std::numeric_limits<double>::infinity();

std::vector<float> sine (int length)
{
    std::vector<float> v ((size_t) length);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / sampleRate);
    return v;
}

// Counts output samples that are not finite numbers.
int nonFiniteSamples (const juce::AudioBuffer<float>& buffer)
{
    int count = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            count += std::isfinite (buffer.getSample (c, i)) ? 0 : 1;
    return count;
}

// Collects what is written to the process's standard error while it lives. The
// audio thread must never write to the console: Rubber Band reports every NaN
// that reaches its analysis there, one line each.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush (stderr);
        saved = dup (STDERR_FILENO);
        dup2 (fileno (file), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }

    std::string text()
    {
        restore();
        std::string all;
        std::rewind (file);
        for (int ch; (ch = std::fgetc (file)) != EOF;)
            all += (char) ch;
        return all;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        dup2 (saved, STDERR_FILENO);
        close (saved);
        saved = -1;
    }

    std::FILE* file = std::tmpfile();
    int saved = -1;
};

// A processor playing a one-second sine sample in slot 1 along a back-and-forth
// curve, or the live input, with the turntable busy: "1/16" gestures every "1/8".
struct Rig
{
    explicit Rig (bool scrubeView)
    {
        processor.getMidiLearnManager().stopTimer();
        setPlain (processor, "viewMode", scrubeView ? 1.0f : 0.0f);
        setPlain (processor, "speedBPM", 7.0f);
        setPlain (processor, "refreshBPM", 10.0f);
        prepareProcessor (processor, playHead, sampleRate, blockSize);
        const auto tone = sine ((int) sampleRate);
        auto sample = std::make_shared<juce::AudioBuffer<float>> (1, (int) tone.size());
        sample->copyFrom (0, 0, tone.data(), (int) tone.size());
        processor.setSlotSample (0, sample, sampleRate, "sine");
        auto& curve = processor.getSlotCurve (0);
        curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.3f }, { 1.0f, 0.0f, 0.0f } };
        processor.commitScrubCurve();
    }

    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
};
} // namespace

TEST (HostileValues, PlayHeadValuesNeverReachTheEnginesUnchecked)
{
    struct Case
    {
        const char* what;
        double bpm, ppq;
    };
    const Case cases[] = {
        { "NaN tempo", nanValue, 3.0 },        { "infinite tempo", infValue, 3.0 }, { "-inf tempo", -infValue, 3.0 },
        { "tempo beyond float", 1e39, 3.0 },   { "zero tempo", 0.0, 3.0 },          { "negative tempo", -120.0, 3.0 },
        { "huge tempo", 3e38, 3.0 },           { "NaN position", 120.0, nanValue }, { "infinite position", 120.0, infValue },
        { "-inf position", 120.0, -infValue }, { "huge position", 120.0, 1e300 },   { "huge negative position", 120.0, -1e300 },
    };
    const auto input = sine (blockSize);
    for (const bool scrubeView : { false, true })
    {
        Rig rig (scrubeView);
        for (const bool playing : { true, false })
            for (const auto& c : cases)
            {
                rig.playHead.bpm = c.bpm;
                rig.playHead.ppq = c.ppq;
                rig.playHead.playing = playing;
                // long enough for several gestures and loop passes
                const auto out = runThrough (rig.processor, std::vector<float> (input.size() * 40, 0.25f), blockSize);
                EXPECT_EQ (nonFiniteSamples (out), 0)
                    << c.what << (scrubeView ? ", SCRUBE" : ", LIVE") << (playing ? ", playing" : ", stopped");
            }
    }
}

TEST (HostileValues, TypedTextNeverGivesANonFiniteValue)
{
    QDGramoluxAudioProcessor processor;
    const char* texts[] = { "nan", "NaN", "inf", "-inf", "INF dB", "1e999", "-1e999", "nan %" };
    for (auto* parameter : processor.getParameters())
        for (auto* text : texts)
        {
            const float normalised = parameter->getValueForText (text);
            EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f)
                << parameter->getName (100) << " from \"" << text << "\" gave " << normalised;
        }
}

// A host that sets a parameter to NaN: the engines keep the last value they had
// and the output stays finite.
TEST (HostileValues, NonFiniteParameterValuesKeepTheLastGoodOne)
{
    for (const bool scrubeView : { false, true })
    {
        Rig rig (scrubeView);
        auto& processor = rig.processor;
        setPlain (processor, "samplePlay", 1.0f);
        auto& turntable = processor.getTurntable();
        auto& chain = processor.getFXChain();
        auto& engine = processor.getScrubEngine();
        const auto snapshot = [&]
        {
            return std::vector<double> {
                (double) turntable.speedNoteIndex,
                (double) turntable.refreshNoteIndex,
                (double) turntable.speedFreeMode,
                (double) turntable.refreshFreeMode,
                (double) turntable.speedFreeMs,
                (double) turntable.refreshFreeMs,
                (double) turntable.depthPercent,
                (double) turntable.shapePercent,
                (double) turntable.modeIndex,
                (double) turntable.offsetPercent,
                (double) turntable.inputDb,
                (double) turntable.mixPercent,
                (double) turntable.outputDb,
                (double) chain.pitchAmt,
                (double) chain.distortGain,
                (double) chain.bitcrushBits,
                (double) chain.degradePercent,
                (double) chain.loPassFreq,
                (double) chain.hiPassFreq,
                (double) chain.compThresh,
                (double) chain.limitThresh,
                (double) engine.currentSlot,
                (double) engine.bars,
                (double) engine.sync,
                (double) engine.tempo,
                (double) engine.play,
                (double) engine.loop,
                (double) engine.gainDb,
                (double) processor.getSelectedSlot(),
            };
        };

        for (auto* parameter : processor.getParameters())
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            ASSERT_NE (withId, nullptr);
            if (withId->paramID == "on" || withId->paramID == "viewMode")
                continue; // read as switches by the audio thread: NaN is simply "off"
            const auto before = snapshot();
            parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            processor.updateParameters();
            processor.updateSampleParameters();
            // the framework turns NaN into a legal value for a switch or an int
            // parameter; a float parameter hands it on
            const auto* range = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const float raw = processor.getValueTreeState().getRawParameterValue (withId->paramID)->load();
            if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            {
                ASSERT_FALSE (raw >= range->getNormalisableRange().start && raw <= range->getNormalisableRange().end)
                    << withId->paramID << " got a legal value from NaN: the case tests nothing";
                EXPECT_EQ (snapshot(), before) << withId->paramID;
            }
            const auto out = runThrough (processor, sine (blockSize * 8), blockSize);
            EXPECT_EQ (nonFiniteSamples (out), 0) << withId->paramID << (scrubeView ? ", SCRUBE" : ", LIVE");
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }
    }
}

// A burst of NaN or infinity in the input (one bad upstream plug-in) passes as
// silence: the output stays finite, and once the burst has left the latency
// behind (plus the 10 ms of a gesture edge) the level is the one heard without it.
TEST (HostileValues, NonFiniteInputBurstsLeaveNoLastingTrace)
{
    struct Case
    {
        const char* what;
        float value;
        int length;
        bool scrubeView;
        float pitch;
        float inputDb = 0.0f;
    };
    const float nanSample = std::numeric_limits<float>::quiet_NaN();
    const float infSample = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "one NaN sample", nanSample, 1, false, 0.0f },
        { "a block of +inf", infSample, blockSize, false, 7.0f },
        { "a second of -inf", -infSample, (int) sampleRate, false, -7.0f },
        { "a second of NaN", nanSample, (int) sampleRate, true, 7.0f },
        { "one +inf sample", infSample, 1, true, -7.0f },
        { "a block of NaN", nanSample, blockSize, true, 0.0f },
        // finite, but the first gain or filter would overflow them to infinity
        { "a block of 1e30", 1.0e30f, blockSize, false, 7.0f, 24.0f },
        { "one -FLT_MAX sample", -std::numeric_limits<float>::max(), 1, false, -7.0f, 6.0f },
    };
    constexpr int burstStart = (int) sampleRate;
    constexpr int length = 3 * (int) sampleRate;
    constexpr int window = 2048;

    for (const auto& c : cases)
    {
        auto render = [&] (bool withBurst)
        {
            Rig rig (c.scrubeView);
            auto& processor = rig.processor;
            rig.playHead.playing = false;
            // the sample runs freely; the live input goes through the chain unchanged by the turntable
            setPlain (processor, "sampleSync", 0.0f);
            setPlain (processor, "samplePlay", 1.0f);
            setPlain (processor, "mix", 70.0f);
            setPlain (processor, "pitchAmt", c.pitch);
            setPlain (processor, "input", c.inputDb);
            setPlain (processor, "distortGain", 30.0f);
            setPlain (processor, "bitcrushBits", 20.0f);
            setPlain (processor, "degradePercent", 20.0f);
            setPlain (processor, "loPassFreq", 5000.0f);
            setPlain (processor, "hiPassFreq", 100.0f);
            setPlain (processor, "compThresh", -20.0f);
            setPlain (processor, "limitThresh", -6.0f);
            auto input = sine (length);
            if (withBurst)
                std::fill (input.begin() + burstStart, input.begin() + burstStart + c.length, c.value);
            StandardErrorCapture console;
            auto out = runThrough (processor, input, blockSize);
            EXPECT_EQ (console.text().substr (0, 200), "") << c.what << ": written to the console while playing";
            return std::make_pair (out, processor.getLatencySamples());
        };
        const auto [clean, latency] = render (false);
        const auto [burst, unused] = render (true);
        juce::ignoreUnused (unused);

        EXPECT_EQ (nonFiniteSamples (burst), 0) << c.what;
        const int recovered = burstStart + c.length + latency + (int) (0.01 * sampleRate);
        for (int start = recovered; start + window <= length; start += window)
        {
            const float level = burst.getRMSLevel (0, start, window);
            const float expected = clean.getRMSLevel (0, start, window);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (level), juce::Decibels::gainToDecibels (expected), 1.0f)
                << c.what << ", window at " << start;
        }
    }
}
