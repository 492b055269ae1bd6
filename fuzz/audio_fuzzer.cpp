// Feeds arbitrary bytes as an audio file to the slot loader, the path a file
// dropped on the sample panel takes. The first byte picks the file name's
// extension (the format manager chooses a reader by it), the rest is the file.
// A file either loads into the slot, within the 60 s limit and with every
// sample a finite number, or is refused with a message and leaves the slot as
// it was.

#include "FuzzSupport.h"
#include "PluginProcessor.h"

#include <cmath>
#include <unistd.h>

namespace
{
const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".bwf", ".aif" };

QDGramoluxAudioProcessor& processor()
{
    static auto* instance = new QDGramoluxAudioProcessor(); // never destroyed, see FuzzSupport.h
    return *instance;
}

juce::File scratchFile (const char* extension)
{
    const auto folder = juce::File ("/dev/shm").isDirectory() ? juce::File ("/dev/shm")
                                                              : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return folder.getChildFile ("gramolux-fuzz-audio-" + juce::String ((int) getpid()) + extension);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuceForFuzzing();
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto file = scratchFile (extensions[data[0] % std::size (extensions)]);
    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    auto& plugin = processor();
    constexpr int slot = 2;
    const auto before = plugin.getSlotSample (slot);
    const auto message = plugin.loadSampleFile (slot, file);
    const auto after = plugin.getSlotSample (slot);
    if (message.isNotEmpty())
    {
        GRAMOLUX_FUZZ_CHECK (after == before);
    }
    else
    {
        GRAMOLUX_FUZZ_CHECK (after != nullptr && after->getNumChannels() >= 1 && after->getNumSamples() >= 1);
        const double rate = plugin.getSlotFileRate (slot);
        GRAMOLUX_FUZZ_CHECK (std::isfinite (rate) && rate > 0.0);
        // at most the first 60 s, counted at the file's rate (no file plays faster than 768 kHz)
        GRAMOLUX_FUZZ_CHECK (after->getNumSamples() <= 60 * (int) std::min (rate, 768000.0) + 1);
        for (int c = 0; c < after->getNumChannels(); ++c)
            for (int i = 0; i < after->getNumSamples(); ++i)
                GRAMOLUX_FUZZ_CHECK (std::isfinite (after->getSample (c, i)));
    }
    plugin.setSlotSample (slot, nullptr, 0.0, {});
    file.deleteFile();
    return 0;
}
