// Writes the audio fuzzer's starting inputs: short files in every format the
// slot loader reads, each prefixed with the byte that makes the fuzzer give the
// file its extension (see audio_fuzzer.cpp).
//   gramolux-fuzz-audio-seeds OUTPUT_FOLDER

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
struct Seed
{
    const char* name;
    // Has to point at the same entry as extension below: the seed is encoded by extension, but the
    // fuzzer names the file by this index, and a mismatch would hand the bytes to another format's
    // reader.
    int extensionIndex; // into audio_fuzzer.cpp's list
    const char* extension;
    double rate;
    int channels, bits, frames;
};

// Returns false when no format handles the extension, when the format refuses the rate, channels
// or bit depth, or when the file can't be written.
bool writeSeed (juce::AudioFormatManager& formats, const juce::File& folder, const Seed& seed)
{
    auto* format = formats.findFormatForFileExtension (seed.extension);
    if (format == nullptr)
        return false;
    juce::MemoryBlock encoded;
    {
        // The writer owns this stream once it exists. Its destructor at the end of this block
        // finishes the file, so encoded is complete only after the block.
        auto* stream = new juce::MemoryOutputStream (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream, seed.rate, (unsigned int) seed.channels, seed.bits, {}, 0));
        if (writer == nullptr)
        {
            // A failed createWriterFor leaves the stream with the caller.
            delete stream;
            return false;
        }
        juce::AudioBuffer<float> audio (seed.channels, seed.frames);
        // A sine at half of full scale, so nothing clips. Channel 1 runs 7 frames ahead of channel
        // 0, so the channels differ.
        for (int c = 0; c < seed.channels; ++c)
            for (int i = 0; i < seed.frames; ++i)
                audio.setSample (c, i, (float) (0.5 * std::sin (0.05 * (i + 7 * c))));
        writer->writeFromAudioSampleBuffer (audio, 0, seed.frames);
    }
    juce::MemoryBlock file;
    // Appends one byte of the int, the low one on a little-endian machine. For FLAC that is 2, and
    // 2 % 7 picks ".flac" in the fuzzer.
    file.append (&seed.extensionIndex, 1);
    file.append (encoded.getData(), encoded.getSize());
    return folder.getChildFile (seed.name).replaceWithData (file.getData(), file.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: gramolux-fuzz-audio-seeds OUTPUT_FOLDER\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const Seed seeds[] = {
        { "wav-16bit-stereo", 0, ".wav", 44100.0, 2, 16, 300 },   { "wav-24bit-mono", 0, ".wav", 48000.0, 1, 24, 200 },
        { "wav-float-stereo", 0, ".wav", 96000.0, 2, 32, 100 },   { "aiff-16bit-mono", 1, ".aiff", 22050.0, 1, 16, 200 },
        { "aiff-24bit-stereo", 1, ".aiff", 44100.0, 2, 24, 150 }, { "flac-16bit-stereo", 2, ".flac", 44100.0, 2, 16, 600 },
        { "flac-24bit-mono", 2, ".flac", 48000.0, 1, 24, 400 },   { "ogg-stereo", 3, ".ogg", 44100.0, 2, 16, 2000 },
    };
    bool ok = true;
    // One failed seed doesn't stop the others, but the exit code becomes 1.
    for (const auto& seed : seeds)
        if (! writeSeed (formats, folder, seed))
        {
            std::cerr << "could not write " << seed.name << "\n";
            ok = false;
        }
    return ok ? 0 : 1;
}
