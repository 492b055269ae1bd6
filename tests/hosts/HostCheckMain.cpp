// gramolux-host-check: a small plug-in host for the test suite. It links
// JUCE's hosting classes only, never the plug-in's code, so it sees the built
// VST3 and LV2 binaries exactly as a host does.

#include "HostDisplay.h"
#include "PluginChecks.h"
#include "WavChecks.h"

#include <iostream>

namespace
{
// An LV2 binary names its plug-in in the first field of the descriptor it
// returns; hosts match that against the URI in the bundle's .ttl files.
struct Lv2DescriptorStart
{
    // Only the leading field is declared, so this struct may be read through a pointer but never
    // copied, sized or indexed as a whole descriptor.
    const char* uri;
};
using Lv2DescriptorFunction = const Lv2DescriptorStart* (*) (uint32_t index);

// Prints the bare URI on stdout and sends errors to stderr, so a script can capture the output as
// it is. Returns 0 on success, 1 when the binary can't be loaded or yields no descriptor.
int printLv2BinaryUri (const juce::File& binary)
{
    // Must stay open until the URI is printed: the string lives in the loaded binary, and this
    // object's destructor unloads it.
    juce::DynamicLibrary library;
    if (! library.open (binary.getFullPathName()))
    {
        std::cerr << "cannot load " << binary.getFullPathName() << "\n";
        return 1;
    }
    auto descriptor = reinterpret_cast<Lv2DescriptorFunction> (library.getFunction ("lv2_descriptor"));
    // Asks for index 0 only, so a binary with several plug-ins reports just its first. LV2 returns
    // null for an index past the last one.
    const auto* first = descriptor != nullptr ? descriptor (0) : nullptr;
    if (first == nullptr || first->uri == nullptr)
    {
        std::cerr << binary.getFullPathName() << " has no LV2 descriptor\n";
        return 1;
    }
    std::cout << first->uri << "\n";
    return 0;
}

const char* usage = R"(usage:
  gramolux-host-check plugin --format VST3|LV2 --plugin BUNDLE_OR_URI [--lv2-bundle FOLDER]
  gramolux-host-check gesture-pattern --wav FILE [--channel N] --period SECONDS --gesture SECONDS [--mode tape-stop]
  gramolux-host-check pass-through --wav FILE --input-channel N --output-channel N [--max-lag SAMPLES] [--host-block SAMPLES]
  gramolux-host-check lv2-binary-uri --binary FILE
  gramolux-host-check editor-cycles --format VST3|LV2 --plugin BUNDLE_OR_URI [--lv2-bundle FOLDER] [--cycles N]
)";

// Returns 2 so that callers can write "return fail (...)" and a wrong command line stays distinct
// from a failed check, which gives 1.
int fail (const juce::String& message)
{
    std::cerr << message << "\n" << usage;
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
        return fail ("no command given");
    prepareHostDisplay(); // before JUCE or a plug-in touches Xlib

    // every option takes one value: --name VALUE
    const juce::String command (argv[1]);
    // Pairs start after the command. A trailing name without a value is dropped: in "plugin
    // --format VST3 --plugin", argc is 5, so i = 4 ends the loop and --plugin counts as not given.
    // A repeated option keeps its last value.
    juce::StringPairArray values;
    for (int i = 2; i + 1 < argc; i += 2)
        values.set (argv[i], argv[i + 1]);
    // The fallback applies only when the option is absent; a value given as empty text stays
    // empty, which the required-option tests below treat as missing.
    const auto option = [&values] (const char* name, const juce::String& fallback = {})
    { return values.containsKey (name) ? values[name] : fallback; };

    if (command == "plugin")
    {
        // Filled by position, so the order must match the struct's declaration.
        HostCheckOptions options { option ("--format"), option ("--plugin"), option ("--lv2-bundle") };
        if ((options.formatName != "VST3" && options.formatName != "LV2") || options.plugin.isEmpty())
            return fail ("plugin needs --format VST3|LV2 and --plugin");
        return runPluginChecks (options);
    }
    if (command == "gesture-pattern")
    {
        if (option ("--wav").isEmpty() || option ("--period").isEmpty() || option ("--gesture").isEmpty())
            return fail ("gesture-pattern needs --wav, --period and --gesture");
        // Any mode other than "tape-stop", or none, passes false.
        return runGesturePatternCheck (juce::File (option ("--wav")), option ("--channel", "0").getIntValue(),
                                       option ("--period").getDoubleValue(), option ("--gesture").getDoubleValue(),
                                       option ("--mode") == "tape-stop");
    }
    if (command == "pass-through")
    {
        if (option ("--wav").isEmpty() || option ("--input-channel").isEmpty() || option ("--output-channel").isEmpty())
            return fail ("pass-through needs --wav, --input-channel and --output-channel");
        return runPassThroughCheck (juce::File (option ("--wav")), option ("--input-channel").getIntValue(),
                                    option ("--output-channel").getIntValue(), option ("--max-lag", "2048").getIntValue(),
                                    option ("--host-block", "1024").getIntValue());
    }
    if (command == "editor-cycles")
    {
        HostCheckOptions options { option ("--format"), option ("--plugin"), option ("--lv2-bundle") };
        if ((options.formatName != "VST3" && options.formatName != "LV2") || options.plugin.isEmpty())
            return fail ("editor-cycles needs --format VST3|LV2 and --plugin");
        // The memory growth check needs more than the 20 warm-up cycles to count; with 20 or fewer
        // it passes regardless.
        return runEditorCycles (options, option ("--cycles", "200").getIntValue());
    }
    if (command == "lv2-binary-uri")
    {
        if (option ("--binary").isEmpty())
            return fail ("lv2-binary-uri needs --binary");
        return printLv2BinaryUri (juce::File (option ("--binary")));
    }
    return fail ("unknown command " + command);
}
