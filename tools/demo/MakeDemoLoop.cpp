// gramolux-demo-loop: writes a synthetic drum loop (kick, snare, hi-hat) as a
// 24-bit WAV, so the plug-in can be heard and tested without shipping audio.
//
// usage: gramolux-demo-loop OUT.wav [--bars N] [--bpm X] [--sample-rate HZ]

#include "state/WholeFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double twoPi = 6.283185307179586;

// One bar of 16 sixteenths: which drums hit on each step.
constexpr bool kickSteps[16] = { 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0 };
// Hits on beats two and four, plus a last sixteenth that leads back into the start of the loop.
constexpr bool snareSteps[16] = { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1 };

// Adds to what is already in out, so drums can overlap. A hit that would run past length is cut
// off there, which keeps the writes inside the buffer.
void addKick (float* out, juce::int64 start, juce::int64 length, double rate)
{
    double phase = 0.0;
    for (juce::int64 i = 0; i < (juce::int64) (0.35 * rate) && start + i < length; ++i)
    {
        const double t = (double) i / rate;
        const double frequency = 45.0 + 110.0 * std::exp (-t * 30.0); // pitch drops like a kick drum
        // The phase is summed sample by sample because the frequency keeps falling, from 155 Hz
        // towards 45; multiplying the current frequency by t would bend the pitch wrongly.
        phase += twoPi * frequency / rate;
        out[start + i] += (float) (0.8 * std::sin (phase) * std::exp (-t * 9.0));
    }
}

// Noise with a fading level, and a sine under it when toneHz is above zero: the snare passes 190,
// the hi-hat 0. Hits share one random generator, so their order affects the noise each gets.
void addNoiseHit (float* out, juce::int64 start, juce::int64 length, double rate, double seconds, double decay, float level,
                  juce::Random& random, double toneHz)
{
    for (juce::int64 i = 0; i < (juce::int64) (seconds * rate) && start + i < length; ++i)
    {
        const double t = (double) i / rate;
        const double noise = random.nextFloat() * 2.0 - 1.0;
        const double tone = toneHz > 0.0 ? 0.5 * std::sin (twoPi * toneHz * t) : 0.0;
        out[start + i] += (float) (level * (noise + tone) * std::exp (-t * decay));
    }
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: gramolux-demo-loop OUT.wav [--bars N] [--bpm X] [--sample-rate HZ]\n";
        return 1;
    }
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    int bars = 4;
    double bpm = 120.0, rate = 48000.0;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        // Text that is not a number reads as 0 and is then raised to the option's lower limit,
        // such as 1 bar.
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--bars")
            bars = juce::jlimit (1, 64, value.getIntValue());
        else if (option == "--bpm")
            bpm = juce::jlimit (20.0, 300.0, value.getDoubleValue());
        else if (option == "--sample-rate")
            rate = juce::jlimit (8000.0, 192000.0, value.getDoubleValue());
        else
        {
            std::cerr << "gramolux-demo-loop: error: unknown option " << option << "\n";
            return 1;
        }
    }

    // A step is a quarter of a beat: 0.125 s at 120 bpm, so 4 bars at 48000 Hz make 384000
    // samples. Even the largest settings allowed above stay within an int.
    const double stepSeconds = 60.0 / bpm / 4.0;
    const auto length = (juce::int64) std::llround (bars * 16 * stepSeconds * rate);
    juce::AudioBuffer<float> loop (1, (int) length);
    loop.clear();
    float* out = loop.getWritePointer (0);
    juce::Random random (1234); // fixed seed: the same loop every time

    for (int step = 0; step < bars * 16; ++step)
    {
        // Worked out from the step number rather than added up, so rounding errors don't pile up.
        const auto start = (juce::int64) std::llround (step * stepSeconds * rate);
        if (kickSteps[step % 16])
            addKick (out, start, length, rate);
        if (snareSteps[step % 16])
            addNoiseHit (out, start, length, rate, 0.2, 18.0, 0.35f, random, 190.0);
        if (step % 2 == 0)
            addNoiseHit (out, start, length, rate, 0.05, 70.0, 0.12f, random, 0.0);
    }
    // Overlapping hits can pass full scale, so the peak is brought to 0.7 at the end; the lower
    // bound prevents a division by zero.
    loop.applyGain (0.7f / juce::jmax (0.001f, loop.getMagnitude (0, (int) length)));

    WholeFileOutputStream stream (outFile);
    juce::WavAudioFormat wav;
    auto borrowed = std::make_unique<BorrowedOutputStream> (stream);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (borrowed.get(), rate, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        borrowed.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (loop, 0, (int) length);
    }
    writer.reset(); // writes the header
    // Must follow the writer's reset, or the commit would come before the finished header.
    if (const auto written = stream.commit(); written.failed())
    {
        std::cerr << "gramolux-demo-loop: error: " << written.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
