/*
 * Turns the command line into a filled RenderOptions and prints the help, both driven by one
 * static table in which each row pairs an option name with its placeholder, help text and a
 * callback that checks and stores the value. parseRenderOptions walks the arguments, finds the
 * row, hands the callback its value and stops at the first error text; an empty string means
 * success throughout. The helpers numberOption, flagOption and parseSlotPrefix build rows or split
 * values so that ranges and messages stay beside the option they belong to. Checks here cover only
 * the text itself: whether files exist or parameter IDs are known is found out later, when
 * RenderJob.cpp applies the settings.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Accepts a number only when the whole trimmed text is one: " 1e3 " gives 1000, while "12x", ""
// and "1,5" give nullopt. RenderJob.cpp uses it for --set values too, so a change here also
// changes which parameter values are accepted.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Needs a name of its own: strtod leaves `end` pointing into this string's buffer, which must
    // still exist when `end` is compared and read below.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // Three separate refusals: no digits were consumed, something follows the number, or the
    // result is not finite. strtod itself reads "inf" and "nan" and turns 1e999 into infinity, so
    // the last test is what keeps those out of the range checks that follow.
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

namespace
{
// Serves both the --jobs check and its error text, so the limit and the message cannot drift
// apart.
constexpr int maxJobs = 256;

juce::String notANumber (const juce::String& option, const juce::String& value)
{
    return option + " expects a number, got \"" + value + "\"";
}

// Wraps `store` so that it runs only with a finite number; text that does not parse is answered
// here. The callbacks rely on this: a test such as v <= 0.0 || v > 1000.0 is false for NaN and
// would let it through. `name` is captured as a bare pointer, so it must be a string literal or
// outlive the table.
RenderOption numberOption (const char* name, const char* placeholder, const char* help,
                           std::function<juce::String (RenderOptions&, double)> store)
{
    return { name, placeholder, help,
             [name, store] (RenderOptions& o, const juce::String& v) -> juce::String
             {
                 if (auto number = parseNumber (v))
                     return store (o, *number);
                 return notANumber (name, v);
             } };
}

// "N=REST" with N a slot number 1 … 8; returns the slot index 0 … 7 or an error
juce::String parseSlotPrefix (const juce::String& option, const juce::String& value, int& slot, juce::String& rest)
{
    // Without this test a value lacking "=" would be read whole as the slot number, and "3" would
    // pass as slot 3 with nothing after it.
    if (! value.contains ("="))
        return option + " expects SLOT=..., got \"" + value + "\"";
    // Splits at the first "=" only, so a file name may contain more of them: "3=a=b.wav" gives
    // slot index 2 and rest "a=b.wav".
    const auto number = parseNumber (value.upToFirstOccurrenceOf ("=", false, false));
    if (! number || *number < 1.0 || *number > 8.0 || *number != std::floor (*number))
        return option + ": the slot must be a whole number from 1 to 8, got \"" + value + "\"";
    // Users count slots from 1, the code from 0. Both outputs are written only after the checks
    // pass; `rest` can still be empty, which the caller has to deal with.
    slot = (int) *number - 1;
    rest = value.fromFirstOccurrenceOf ("=", false, false).trim();
    return {};
}

// The empty placeholder is what marks a switch: parseRenderOptions then takes no following
// argument and passes an empty value, which the callback ignores. A flag cannot fail.
RenderOption flagOption (const char* name, const char* help, std::function<void (RenderOptions&)> set)
{
    return { name,
             {},
             help,
             [set] (RenderOptions& o, const juce::String&) -> juce::String
             {
                 set (o);
                 return {};
             } };
}
} // namespace

// The table is built on the first call and lives until the program ends, so references to it and
// its rows stay valid. Row order is the order of the help text. When an option is given twice,
// rows that assign keep the last value, while rows that append (inputs, --set, --sample, --curve,
// --map) keep both in command-line order.
const std::vector<RenderOption>& renderOptionTable()
{
    static const std::vector<RenderOption> table {
        { "--in", "FILE|DIR",
          "input audio file (WAV, AIFF, FLAC, Ogg Vorbis), or a folder: its audio files, not its subfolders (repeatable)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              o.inputs.add (v);
              return {};
          } },
        { "--out", "FILE", "output WAV file, when there is one input",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              o.outFile = v;
              return {};
          } },
        { "--out-dir", "DIR", "output folder (created if missing); each output is named after its input with the extension .wav",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              o.outDir = v;
              return {};
          } },
        numberOption ("--jobs", "N", "files rendered at once, one plug-in instance each (default: one per core)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          // The range and whole-number tests come before the cast to int, so 2.5
                          // is refused instead of becoming 2 and no value too large for int
                          // reaches the cast.
                          if (v < 1.0 || v > maxJobs || v != std::floor (v))
                              return "--jobs must be a whole number from 1 to " + juce::String (maxJobs);
                          o.jobs = (int) v;
                          return {};
                      }),
        { "--format", "f32|24|16",
          "output samples: 32-bit float (keeps levels above 0 dBFS and non-finite samples), 24-bit (default) or "
          "16-bit with TPDF dither; the integer formats clip at 0 dBFS and write non-finite samples as 0",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              if (auto format = parseSampleFormat (v))
              {
                  o.format = *format;
                  return {};
              }
              return "--format expects f32, 24 or 16, got \"" + v + "\"";
          } },
        flagOption ("--quiet", "print nothing but errors (and the --report lines)", [] (RenderOptions& o) { o.quiet = true; }),
        flagOption ("--report",
                    "print per output on stdout: peak and RMS level in dBFS (a full-scale sine has RMS -3.01), "
                    "non-finite samples, and samples clipped by an integer format",
                    [] (RenderOptions& o) { o.report = true; }),
        numberOption ("--sample-rate", "HZ",
                      "rate the plug-in is prepared at (default: the file's rate; samples are not resampled)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          // The same bounds stand as minSampleRate and maxSampleRate in
                          // RenderJob.cpp, where they judge the rate in a file's header; change
                          // both together. Left unset, the option stays empty and each file's own
                          // rate is used.
                          if (v < 8000.0 || v > 768000.0)
                              return "--sample-rate must lie between 8000 and 768000";
                          o.sampleRate = v;
                          return {};
                      }),
        numberOption ("--block", "N", "block size in samples (default 512)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          // This size is used for prepareToPlay and for the buffers of the render
                          // loop, which advances by it; zero would keep the loop from ever moving
                          // on.
                          if (v < 1.0 || v > 65536.0 || v != std::floor (v))
                              return "--block must be a whole number from 1 to 65536";
                          o.blockSize = (int) v;
                          return {};
                      }),
        numberOption ("--bpm", "X", "host tempo (default 120)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          // The play head multiplies elapsed seconds by bpm / 60: at 120 BPM,
                          // 24000 samples at 48 kHz move the song position by one quarter note.
                          if (v <= 0.0 || v > 1000.0)
                              return "--bpm must lie above 0 and at most 1000";
                          o.bpm = v;
                          return {};
                      }),
        flagOption ("--stopped", "host transport not playing (default: playing)", [] (RenderOptions& o) { o.playing = false; }),
        numberOption ("--ppq", "START", "song position of the first sample in quarter notes (default 0)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          // Any finite start is allowed, negative ones included. The play head
                          // rounds down to find the bar start, so at -1 with 4 beats per bar the
                          // last bar began at -4.
                          o.ppqStart = v;
                          return {};
                      }),
        numberOption ("--beats-per-bar", "N", "time-signature numerator (default 4)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          // The play head divides by this number to find the bar start, so it must
                          // not be 0: position 9.5 with 4 beats gives floor (2.375) * 4 = 8. The
                          // denominator of the time signature is fixed at 4.
                          if (v < 1.0 || v > 64.0 || v != std::floor (v))
                              return "--beats-per-bar must be a whole number from 1 to 64";
                          o.beatsPerBar = (int) v;
                          return {};
                      }),
        flagOption ("--no-playhead", "the host supplies no play head", [] (RenderOptions& o) { o.noPlayHead = true; }),
        { "--set", "ID=VALUE", "set a parameter in plain units before the first block (repeatable)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              if (! v.contains ("="))
                  return "--set expects ID=VALUE, got \"" + v + "\"";
              // Both halves stay text, because only a live processor knows the IDs and ranges;
              // applyParameterSets parses and clamps them. Entries are applied in the order given,
              // so the last value for a repeated ID wins.
              o.parameterSets.emplace_back (v.upToFirstOccurrenceOf ("=", false, false).trim(),
                                            v.fromFirstOccurrenceOf ("=", false, false).trim());
              return {};
          } },
        numberOption ("--tail", "SECONDS", "silent input appended after the file (default 0)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          if (v < 0.0 || v > 3600.0)
                              return "--tail must lie between 0 and 3600";
                          // Kept in seconds because the rate may not be known until the input is
                          // opened; renderFile rounds it to samples then, so 0.5 s at 44100 Hz
                          // becomes 22050.
                          o.tailSeconds = v;
                          return {};
                      }),
        flagOption ("--mono", "mono bus layout (default stereo)", [] (RenderOptions& o) { o.mono = true; }),
        flagOption ("--low-latency", "low-latency mode: the pitch shifter is out of the path and the latency is 0",
                    [] (RenderOptions& o) { o.lowLatency = true; }),
        numberOption ("--preset", "N", "apply factory preset number N (1-based, as --list-presets shows)",
                      [] (RenderOptions& o, double v) -> juce::String
                      {
                          // The upper bound only keeps the cast within int. How many presets exist
                          // is known once a PresetManager is made, so applyStateAndPresets checks
                          // that and subtracts 1 for the index.
                          if (v < 1.0 || v != std::floor (v) || v > 1.0e6)
                              return "--preset expects a preset number from 1 (see --list-presets)";
                          o.factoryPresetNumber = (int) v;
                          return {};
                      }),
        { "--preset-file", "FILE", "apply a preset file (.grlx)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              // Can be combined with --preset and --state-in. Wherever they stand on the command
              // line, the state block is applied first, then the factory preset, then this file,
              // then the --set values, so later steps override earlier ones.
              o.presetFile = v;
              return {};
          } },
        { "--state-in", "FILE", "restore a saved plug-in state block before rendering",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              o.stateInFile = v;
              return {};
          } },
        { "--state-out", "FILE", "write the plug-in state block after rendering",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              o.stateOutFile = v;
              return {};
          } },
        flagOption ("--list-presets", "print the factory presets and exit", [] (RenderOptions& o) { o.listPresets = true; }),
        { "--view", "live|scrube",
          "LIVE: the turntable works on the input; SCRUBE: the selected sample slot plays instead (default: the viewMode "
          "parameter)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              if (v.equalsIgnoreCase ("live") || v.equalsIgnoreCase ("scrube"))
              {
                  // One comparison is enough here, since the outer test has left only the two
                  // words. The option holds three states: true, false, or unset, which leaves the
                  // viewMode parameter as the state or preset set it.
                  o.scrubeView = v.equalsIgnoreCase ("scrube");
                  return {};
              }
              return "--view expects live or scrube, got \"" + v + "\"";
          } },
        { "--sample", "SLOT=FILE",
          "load at most the first 60 s (and first 8 channels) of an audio file into sample slot 1 ... 8 (repeatable)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              int slot = 0;
              juce::String file;
              if (auto error = parseSlotPrefix ("--sample", v, slot, file); error.isNotEmpty())
                  return error;
              if (file.isEmpty())
                  return "--sample " + v + ": no file given";
              // The slot is stored zero-based: "2=kick.wav" becomes index 1. RenderJob.cpp adds 1
              // again for its error messages.
              o.sampleFiles.emplace_back (slot, file);
              return {};
          } },
        { "--curve", "SLOT=x:y:c,...", "scrub curve of a slot: points (x, y in 0 ... 1, curvature c), at most 64 (repeatable)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              int slot = 0;
              juce::String text;
              if (auto error = parseSlotPrefix ("--curve", v, slot, text); error.isNotEmpty())
                  return error;
              // Points are parsed into a local vector and moved over only on success, so a faulty
              // curve adds nothing to the options. If a slot is given twice, the later curve
              // replaces the earlier one when they are applied.
              std::vector<ScrubCurve::Point> points;
              if (auto error = parseCurvePoints (text, points); error.isNotEmpty())
                  return "--curve " + v + ": " + error;
              o.curves.emplace_back (slot, std::move (points));
              return {};
          } },
        { "--midi", "FILE.mid",
          "controller changes, note-ons and note-offs from a standard MIDI file, delivered in the blocks where they fall",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              o.midiFile = v;
              return {};
          } },
        { "--trigger", "grid|midi|both",
          "what starts gestures and samples: the host's grid and the switches, MIDI notes, or both (default: as the "
          "state or preset says, else grid)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              for (const auto& [name, source] :
                   { std::pair { "grid", NoteTriggers::Source::grid }, std::pair { "midi", NoteTriggers::Source::midi },
                     std::pair { "both", NoteTriggers::Source::both } })
                  if (v.equalsIgnoreCase (name))
                  {
                      // Left unset, applyScrubAndMidiOptions does not touch the trigger source,
                      // and the one from the state or preset stands.
                      o.trigger = source;
                      return {};
                  }
              return "--trigger expects grid, midi or both, got \"" + v + "\"";
          } },
        { "--map", "CC:CH=ID",
          "bind controller CC (0 ... 127) on channel CH (1 ... 16) to a parameter, as if learnt (repeatable)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              // For "7:1=ID" the pieces are "7", "1" and "ID". All are cut before anything is
              // checked, which is harmless because JUCE returns the whole text or an empty one
              // when a separator is absent; the combined test below then refuses the value.
              const auto controller = v.upToFirstOccurrenceOf (":", false, false);
              const auto channel = v.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("=", false, false);
              const auto id = v.fromFirstOccurrenceOf ("=", false, false).trim();
              const auto cc = parseNumber (controller);
              const auto ch = parseNumber (channel);
              if (! v.contains (":") || ! v.contains ("=") || id.isEmpty() || ! cc || ! ch)
                  return "--map expects CC:CH=ID, got \"" + v + "\"";
              // Reading *cc and *ch is allowed from here on because the test above has already
              // returned when either is empty.
              if (*cc < 0.0 || *cc > 127.0 || *cc != std::floor (*cc))
                  return "--map: the controller must be a whole number from 0 to 127, got \"" + controller + "\"";
              if (*ch < 1.0 || *ch > 16.0 || *ch != std::floor (*ch))
                  return "--map: the channel must be a whole number from 1 to 16, got \"" + channel + "\"";
              o.midiBindings.push_back ({ (int) *cc, (int) *ch, id });
              return {};
          } },
        flagOption ("--print-latency",
                    "print the latency (samples) the plug-in reports after prepareToPlay at the given rate "
                    "(--sample-rate, else the file's, else 48000) and block size, then exit",
                    [] (RenderOptions& o) { o.printLatency = true; }),
        flagOption ("--compensate-latency",
                    "align the output with the input: drop the first latency samples and render as "
                    "many more at the end (default: output as a host hears it, latency samples late)",
                    [] (RenderOptions& o) { o.compensateLatency = true; }),
        { "--automate", "SEED",
          "random automation of every parameter before each block: continuous ones glide, switches and choices "
          "jump; the same seed gives the same moves",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              const auto digits = v.trim();
              // Eighteen digits always fit a signed 64-bit integer, so getLargeIntValue cannot
              // overflow. parseNumber is not used because a double holds whole numbers exactly
              // only up to 2^53, about 9.0e15, and larger neighbouring seeds would merge into one.
              if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
                  return "--automate expects a whole number from 0 to 999999999999999999, got \"" + v + "\"";
              // Zero is a valid seed: automation is switched on by the optional holding a value,
              // not by the number being non-zero.
              o.automationSeed = (juce::uint64) digits.getLargeIntValue();
              return {};
          } },
        { "--stats", "FILE", "write CPU time per block and memory use once per minute of audio (CSV; one input only)",
          [] (RenderOptions& o, const juce::String& v) -> juce::String
          {
              o.statsFile = v;
              return {};
          } },
        flagOption ("--help", "show this text", [] (RenderOptions& o) { o.showHelp = true; }),
    };
    return table;
}

// Parses "x:y:c,x:y:c,..." into points sorted by x. On an error `points` may hold those read so
// far, so callers must discard it. Two points at the same x form a step in the order written:
// "0.5:0:0,0.5:1:0" goes from 0 to 1 at 0.5.
juce::String parseCurvePoints (const juce::String& text, std::vector<ScrubCurve::Point>& points)
{
    points.clear();
    const auto items = juce::StringArray::fromTokens (text, ",", {});
    if (text.trim().isEmpty())
        return "no points given";
    for (const auto& item : items)
    {
        const auto fields = juce::StringArray::fromTokens (item, ":", {});
        // Also catches empty items: "0:0:0,,1:1:0" fails at its middle item, which has no fields.
        // Past this test the three fields can be indexed.
        if (fields.size() != 3)
            return "a point must be x:y:c, got \"" + item + "\"";
        const auto x = parseNumber (fields[0]);
        const auto y = parseNumber (fields[1]);
        const auto c = parseNumber (fields[2]);
        if (! x || ! y || ! c)
            return "a point must hold three numbers, got \"" + item + "\"";
        // Compared as doubles before the narrowing to float, so a value just above 1 is refused
        // rather than rounded to 1.
        if (*x < 0.0 || *x > 1.0 || *y < 0.0 || *y > 1.0)
            return "x and y must lie in 0 ... 1, got \"" + item + "\"";
        points.push_back ({ (float) *x, (float) *y, (float) *c });
    }
    // Checked after the loop so that the message can give the full count.
    if ((int) points.size() > ScrubCurve::maxPoints)
        return "at most " + juce::String (ScrubCurve::maxPoints) + " points, got " + juce::String ((int) points.size());
    // the curve editor keeps points in ascending x; equal x keep their order (a jump)
    std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.x < b.x; });
    return {};
}

// Works from left to right and returns at the first error, with the options before it already
// stored in `options`. On failure the caller should use only the error text.
juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options)
{
    const auto& table = renderOptionTable();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Names must match exactly, case and dashes included, and "--bpm=90" is unknown because
        // the value has to be a separate argument.
        auto row = std::find_if (table.begin(), table.end(), [&] (const RenderOption& r) { return r.name == arg; });
        if (row == table.end())
            return "unknown option \"" + arg + "\" (see --help)";

        juce::String value;
        if (row->placeholder.isNotEmpty())
        {
            if (i + 1 >= args.size())
                return arg + " needs a value (" + row->placeholder + ")";
            // The next argument is taken as the value whatever it looks like, which is what makes
            // "--ppq -4" work. Advancing `i` here keeps the loop from reading the value as an
            // option.
            value = args[++i];
        }
        if (auto error = row->apply (options, value); error.isNotEmpty())
            return error;
    }

    // These three modes are exempt from needing inputs and outputs, so the test must come before
    // the ones below. It comes after the loop so that a mistake elsewhere on the line is still
    // reported.
    if (options.showHelp || options.listPresets || options.printLatency)
        return {};
    if (options.inputs.isEmpty() || (options.outFile.isEmpty() && options.outDir.isEmpty()))
        return "--in and either --out FILE or --out-dir DIR are required (see --help)";
    // Together with the test above this leaves exactly one of outFile and outDir set for an
    // ordinary render.
    if (options.outFile.isNotEmpty() && options.outDir.isNotEmpty())
        return "give either --out FILE or --out-dir DIR, not both";
    return {};
}

// The option list comes from the same table the parser uses, so a new row appears here by itself.
juce::String renderHelpText()
{
    juce::String text = "gramolux-render: runs audio files through the Gramolux plug-in offline, block by block,\n"
                        "with a simulated host transport, and writes WAV files.\n\n"
                        "usage: gramolux-render --in FILE --out FILE [options]\n"
                        "       gramolux-render --in FILE|DIR [--in FILE|DIR ...] --out-dir DIR [--jobs N] [options]\n\n";
    for (const auto& row : renderOptionTable())
    {
        auto left = "  " + row.name + (row.placeholder.isNotEmpty() ? " " + row.placeholder : juce::String());
        // paddedRight fills up to 24 characters but never cuts. "  --sample-rate HZ" has 18 and
        // gets 6 spaces; "  --trigger grid|midi|both" has 26 and gets none, so the separate space
        // is what keeps it apart from its help text.
        text << left.paddedRight (' ', 24) << " " << row.help << "\n";
    }
    text << "\nParameter values are plain units as in the README's parameter table; values outside a\n"
            "parameter's range are clamped (and reported on stderr). Song position advances with the audio.\n"
            "Every file of a batch is rendered by its own plug-in instance from the same settings, so it comes out\n"
            "exactly as it would alone. A file that fails gets one error line and the batch goes on; the exit\n"
            "status is 1 when any file failed. When stderr is a terminal a progress line is shown.\n";
    return text;
}
