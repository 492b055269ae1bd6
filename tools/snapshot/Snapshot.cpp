// Renders the real plug-in window headlessly to a PNG file: the editor a host
// would open, built on a processor set up from a factory preset, a saved state
// and single parameter values, at any window size, in either view; in the
// SCRUBE view with samples loaded into slots, drawn curves and the play head.
//
//   gramolux-snapshot --out <file.png> [options]   (--help lists them)

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "params/ParameterIDs.h"
#include "presets/PresetManager.h"
#include "state/WholeFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// JUCE's message pump step: runs what the editor posted without a modal loop
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace
{
// What parse collects and setUp and main read. A default-constructed File, an empty string and an
// empty optional all mean that the option was not given, so a default picture needs nothing but
// outFile.
struct SnapshotOptions
{
    juce::File outFile;
    int width = QDGramoluxAudioProcessorEditor::initialWidth;
    int height = QDGramoluxAudioProcessorEditor::initialHeight;
    std::optional<bool> scrubeView;
    std::optional<int> factoryPresetNumber; // as the preset list shows it, from 1
    juce::File stateFile;
    std::vector<std::pair<juce::String, juce::String>> sets; // ID, plain value
    std::vector<std::pair<int, juce::File>> samples;         // slot 0 … 7, audio file
    std::vector<std::pair<int, std::vector<ScrubCurve::Point>>> curves;
    std::optional<float> playhead;                              // the engine's loop position, shown as playing
    juce::String midiLearn;                                     // "", awaiting-midi, awaiting-target or mapped
    bool midiMappings = false;                                  // the list of MIDI mappings open, with a few example bindings
    juce::StringArray userPresets;                              // saved as user presets; the first becomes current
    std::vector<std::pair<juce::String, juce::String>> changes; // ID, plain value, set after that
    bool presetListEnd = false;                                 // draw the end of the preset list instead of the window
    bool longestTexts = false;                                  // every value label and field at its widest text
    bool showHelp = false;
};

// Goes to stdout for --help and to stderr below a parse error. The limits quoted here are plain
// text, so a change to a range checked in parse has to be repeated by hand.
const char* const usage = R"(usage: gramolux-snapshot --out FILE.png [options]

  --out FILE          PNG file to write
  --size WxH          window size in pixels (default 1152x724); the plug-in
                      takes 480..3190 wide, at 3190:2006
  --view live|scrube  the view to show (default: what the state says)
  --preset N          load factory preset N (1-based, as the list numbers it)
  --state FILE        restore a host state block saved by the plug-in
  --set ID=VALUE      set a parameter to a plain value (repeatable)
  --sample SLOT=FILE  load an audio file into sample slot 1..8 (repeatable)
  --curve SLOT=x:y:c,...
                      scrub curve of a slot: points with x, y in 0..1 and a
                      curvature c in -1..1, at most 64 (repeatable)
  --playhead X        the scrub engine playing at loop position X (0..1)
  --midi-learn STEP   the MIDI learn overlay open at a step: awaiting-midi,
                      awaiting-target (CC 20 on channel 1 was moved) or
                      mapped (then bound to Input)
  --user-presets A,B,...
                      save the state as user presets of these names and load
                      the first (the list shows them in their own section)
  --change ID=VALUE   set a parameter after that, so the preset shows as
                      changed (repeatable)
  --preset-list-end   draw the end of the preset list (the last factory
                      presets and the user presets) instead of the window
  --midi-mappings     the MIDI Mappings window open over six example bindings
                      (controllers and notes, knobs and buttons of both views)
  --longest-texts     every value label and sample field set to the value
                      whose text is the widest it can show (the sample tempo
                      unsynced, so its field shows a number)

Applied in this order: state, preset, samples, curves, --set values,
--longest-texts, --view.
)";

// Returns an empty string on success, otherwise the message for the user, with o filled up to the
// faulty option. A repeated single-value option overwrites the earlier one, while --set, --change,
// --sample and --curve append.
juce::String parse (const juce::StringArray& args, SnapshotOptions& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Parsing goes on after --help, so a mistake further along is still reported instead of
        // the help.
        if (arg == "--help" || arg == "-h")
        {
            o.showHelp = true;
            continue;
        }
        if (arg == "--preset-list-end")
        {
            o.presetListEnd = true;
            continue;
        }
        if (arg == "--midi-mappings")
        {
            o.midiMappings = true;
            continue;
        }
        if (arg == "--longest-texts")
        {
            o.longestTexts = true;
            continue;
        }
        // The flags have all been dealt with above, so whatever is left needs a value. This also
        // means an unknown option at the very end is reported as lacking its value.
        if (i + 1 >= args.size())
            return "missing value after " + arg;
        // Steps i past the value, so the loop does not take it for the next option.
        const auto value = args[++i];
        // getChildFile takes an absolute path as it stands and resolves a relative one against the
        // working directory.
        if (arg == "--out")
            o.outFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--size")
        {
            // The search ignores case, so 1152X724 works too. Without an x the whole text lands in
            // w and h stays empty, which the next test refuses; in 10x20x30 the second x ends up
            // in h and fails the digit test.
            const auto w = value.upToFirstOccurrenceOf ("x", false, true), h = value.fromFirstOccurrenceOf ("x", false, true);
            if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty())
                return "--size wants WxH, e.g. 1152x724";
            o.width = w.getIntValue();
            o.height = h.getIntValue();
            if (o.width < 1 || o.height < 1 || o.width > 8192 || o.height > 8192)
                return "--size: width and height must be 1 to 8192";
        }
        else if (arg == "--view")
        {
            if (value.equalsIgnoreCase ("live"))
                o.scrubeView = false;
            else if (value.equalsIgnoreCase ("scrube"))
                o.scrubeView = true;
            else
                return "--view wants live or scrube";
        }
        else if (arg == "--preset")
        {
            // containsOnly is true for an empty text, hence the separate isEmpty. Whether the
            // number exists is checked in setUp, where the preset library is at hand.
            if (! value.containsOnly ("0123456789") || value.isEmpty())
                return "--preset wants a preset number";
            o.factoryPresetNumber = value.getIntValue();
        }
        else if (arg == "--user-presets")
        {
            // "A, ,B" becomes A and B. A value of nothing but commas leaves the list empty, which
            // main treats like no option.
            o.userPresets = juce::StringArray::fromTokens (value, ",", {});
            o.userPresets.trim();
            o.userPresets.removeEmptyStrings();
        }
        else if (arg == "--change")
        {
            // The first equals sign divides ID from value, so any further one stays in the value.
            if (! value.contains ("="))
                return "--change wants ID=VALUE";
            o.changes.emplace_back (value.upToFirstOccurrenceOf ("=", false, false),
                                    value.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg == "--midi-learn")
        {
            // Checked here because showMidiLearnStep compares with only two of the names and would
            // show a misspelt step as awaiting-target.
            if (! juce::StringArray { "awaiting-midi", "awaiting-target", "mapped" }.contains (value))
                return "--midi-learn wants awaiting-midi, awaiting-target or mapped";
            o.midiLearn = value;
        }
        else if (arg == "--state")
            o.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--set")
        {
            if (! value.contains ("="))
                return "--set wants ID=VALUE";
            // The ID and the number are only split here; setUp checks them against the processor's
            // parameters.
            o.sets.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                 value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--sample" || arg == "--curve")
        {
            const auto slotText = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto rest = value.fromFirstOccurrenceOf ("=", false, false).trim();
            // Users count slots from 1, the processor from 0: "3=kick.wav" gives slot 2 and the
            // rest "kick.wav". A missing slot number reads as 0, becomes -1 and is refused below.
            const int slot = slotText.getIntValue() - 1;
            if (! value.contains ("=") || ! slotText.containsOnly ("0123456789") || slot < 0 || slot > 7 || rest.isEmpty())
                return arg + " wants SLOT=..., with a slot from 1 to 8";
            if (arg == "--sample")
                o.samples.emplace_back (slot, juce::File::getCurrentWorkingDirectory().getChildFile (rest));
            else
            {
                std::vector<ScrubCurve::Point> points;
                for (const auto& item : juce::StringArray::fromTokens (rest, ",", {}))
                {
                    const auto fields = juce::StringArray::fromTokens (item, ":", {});
                    if (fields.size() != 3)
                        return "--curve: a point is x:y:c, got " + item;
                    const ScrubCurve::Point p { fields[0].getFloatValue(), fields[1].getFloatValue(), fields[2].getFloatValue() };
                    // Written as a negated range test because every comparison with NaN is false,
                    // so NaN is refused along with values out of range.
                    if (! (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.c >= -1.0f && p.c <= 1.0f))
                        return "--curve: x and y must lie in 0..1 and c in -1..1, got " + item;
                    points.push_back (p);
                }
                if (points.empty() || (int) points.size() > ScrubCurve::maxPoints)
                    return "--curve: 1 to 64 points";
                // The points may be typed in any order. The stable sort keeps points that share an
                // x as typed, so 0.5:0:0,0.5:1:0 remains a step from 0 up to 1.
                std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.x < b.x; });
                o.curves.emplace_back (slot, std::move (points));
            }
        }
        else if (arg == "--playhead")
        {
            const float x = value.getFloatValue();
            // Text without a number reads as 0, which would pass as a valid position, so at least
            // one digit is demanded.
            if (! value.trim().containsAnyOf ("0123456789") || ! (x >= 0.0f && x <= 1.0f))
                return "--playhead wants a loop position from 0 to 1";
            o.playhead = x;
        }
        else
            return "unknown option " + arg;
    }
    if (! o.showHelp && o.outFile == juce::File())
        return "--out is required";
    return {};
}

// Stands in for the message loop, which this program never enters: work that the editor has posted
// or put off is done here. Call it after each change that must show in the picture. Pass nullptr
// once the editor is gone, to empty the queue alone.
void runPostedCalls (QDGramoluxAudioProcessorEditor* editor)
{
#if JUCE_LINUX || JUCE_BSD
    // Stops as soon as the queue is empty. The cap of 1000 keeps a message that posts itself again
    // from holding the program for ever.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
#endif
    if (editor != nullptr)
        editor->handlePendingRefreshes();
}

// Opens MIDI learn in the editor and walks it to a step as a user would: a
// controller moved (CC 20, channel 1), then a click that binds it to Input.
void showMidiLearnStep (QDGramoluxAudioProcessor& processor, QDGramoluxAudioProcessorEditor& editor, const juce::String& step)
{
    // Learning has to be on before the controller event arrives. The steps build on each other:
    // awaiting-midi stops here, awaiting-target after the captured event, and mapped goes through
    // both.
    editor.startMidiLearn();
    auto& manager = processor.getMidiLearnManager();
    if (step != "awaiting-midi")
    {
        juce::MidiBuffer midi;
        // The arguments are channel 1, controller 20 and value 64, placed at sample 0 of the
        // buffer.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 0);
        manager.processMidi (midi);
        manager.timerCallback(); // the manager's 16 ms tick completes the capture
    }
    // The control is looked up from the centre of slider 16, so the binding goes through the same
    // point lookup that a position in the window would.
    if (step == "mapped")
        manager.assignLearnedControlTo (editor.controlAtPoint (editor.getSlider (16).getBounds().getCentre()));
    runPostedCalls (&editor);
}

// Binds six controls as a user would (a controller or a note, then a click on
// the control) and opens the MIDI Mappings window over them.
void showMidiMappings (QDGramoluxAudioProcessor& processor, QDGramoluxAudioProcessorEditor& editor)
{
    auto& manager = processor.getMidiLearnManager();
    // One row for each example binding; note decides whether number is a note or a controller
    // number.
    const struct
    {
        int channel, number;
        bool note;
        const char* control;
    } bindings[] = {
        { 1, 20, false, "input" }, { 1, 21, false, "mix" },   { 1, 64, false, "samplePlay" },
        { 10, 36, true, "slot1" }, { 10, 37, true, "slot2" }, { 10, 42, true, "mute" },
    };
    for (const auto& b : bindings)
    {
        // Each binding is a full round of learning, and the order matters: start, feed the event,
        // tick the timer so the capture completes, then assign. Cancelling at the end closes the
        // round before the next begins.
        manager.startLearning();
        juce::MidiBuffer midi;
        // The 100 serves as velocity for a note and as controller value otherwise.
        midi.addEvent (b.note ? juce::MidiMessage::noteOn (b.channel, b.number, (juce::uint8) 100)
                              : juce::MidiMessage::controllerEvent (b.channel, b.number, 100),
                       0);
        manager.processMidi (midi);
        manager.timerCallback();
        manager.assignLearnedControlTo (b.control);
        manager.cancelLearning();
    }
    // Opened after the loop, so that all six bindings exist when the window appears.
    editor.showMidiMappings();
    runPostedCalls (&editor);
}

// The last lines of the preset list as the drop-down's look draws them when it
// opens: the last few factory presets, then the user presets under their heading.
juce::Image drawPresetListEnd (QDGramoluxAudioProcessorEditor& editor)
{
    constexpr int factoryLinesShown = 4;
    auto& dropdown = editor.getTaskbar().getPresetDropdown();
    auto& look = dropdown.getLookAndFeel();
    const int standardHeight = dropdown.getHeight();
    const int width = dropdown.getWidth();

    std::vector<juce::PopupMenu::Item> items;
    // The iterator stays on the top level of the menu, and the items are copied so they can be
    // indexed from the end.
    for (juce::PopupMenu::MenuItemIterator it (*dropdown.getRootMenu()); it.next();)
        items.push_back (it.getItem());
    // from a few lines above the user section (or the list's end)
    size_t first = items.size();
    // Only the first separator counts. If there is none, first stays at the list's end and the
    // picture shows the last four lines.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].isSeparator)
        {
            first = i;
            break;
        }
    // A separator at index 40 starts the picture at 36. One at index 2 starts it at 0, since the
    // unsigned subtraction would otherwise wrap round to a huge index.
    first = first >= (size_t) factoryLinesShown ? first - (size_t) factoryLinesShown : 0;

    // Used both for adding up the image height and for placing the lines, so the two agree. The
    // ideal width is dropped because the list is drawn as wide as the drop-down.
    const auto lineHeight = [&] (const juce::PopupMenu::Item& item)
    {
        int idealWidth = 0, idealHeight = 0;
        look.getIdealPopupMenuItemSize (item.text, item.isSeparator, standardHeight, idealWidth, idealHeight);
        return idealHeight;
    };
    int height = 0;
    for (size_t i = first; i < items.size(); ++i)
        height += lineHeight (items[i]);

    // An image needs at least one row, even when the menu has no items. The last argument clears
    // it to transparent first.
    juce::Image image (juce::Image::ARGB, width, juce::jmax (1, height), true);
    juce::Graphics g (image);
    look.drawPopupMenuBackground (g, width, height);
    int y = 0;
    for (size_t i = first; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const juce::Rectangle<int> area (0, y, width, lineHeight (item));
        // Headers have a drawing method of their own; separators go through the item method, told
        // apart by a flag.
        if (item.isSectionHeader)
            look.drawPopupMenuSectionHeader (g, area, item.text);
        else
            look.drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, false,
                                    item.itemID != 0 && item.itemID == dropdown.getSelectedId(), false, item.text, {}, nullptr,
                                    nullptr);
        y += area.getHeight();
    }
    return image;
}

// Brings the processor into the wanted state before an editor exists. It returns an empty string
// on success and otherwise stops at the first problem, leaving earlier steps applied. Whole states
// come first and single values after them, so that --set can adjust what a state or preset has
// loaded.
juce::String setUp (QDGramoluxAudioProcessor& processor, const SnapshotOptions& o, const juce::File& documents)
{
    if (o.stateFile != juce::File())
    {
        juce::MemoryBlock block;
        if (! o.stateFile.loadFileAsData (block))
            return "cannot read " + o.stateFile.getFullPathName();
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    if (o.factoryPresetNumber)
    {
        // This manager lives only for this block and works on the throwaway documents folder; the
        // editor has its own later on.
        PresetManager presets (processor, documents);
        const int index = *o.factoryPresetNumber - 1;
        // Number 1 is index 0, so a typed 0 becomes -1 and is refused here.
        if (index < 0 || index >= (int) presets.factoryPresets.size())
            return "--preset: the library numbers its presets 1 to " + juce::String ((int) presets.factoryPresets.size());
        int size = 0;
        // Asked before loading, because nothing is read back from loadFactoryPreset that could
        // tell of missing data.
        if (findEmbeddedResource (presets.factoryPresets[(size_t) index].filename, size) == nullptr)
            return "--preset " + juce::String (*o.factoryPresetNumber) + ": listed, but not built into the plug-in";
        presets.loadFactoryPreset (index);
    }

    for (const auto& [slot, file] : o.samples)
        if (const auto problem = processor.loadSampleFile (slot, file); problem.isNotEmpty())
            return "--sample " + file.getFullPathName() + ": " + problem;
    for (const auto& [slot, points] : o.curves)
    {
        // Writing the points changes the processor's curve; the push then passes the slot on to
        // the engine. With two curves for one slot the later one stays.
        processor.getSlotCurve (slot).points = points;
        processor.pushSlotToEngine (slot);
    }
    if (o.playhead)
    {
        processor.getScrubEngine().scrubPosition = *o.playhead;
        processor.getScrubEngine().scrubActive = true;
    }

    auto& state = processor.getValueTreeState();
    for (const auto& [id, text] : o.sets)
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            return "--set: no parameter " + id;
        const auto value = text.getFloatValue();
        // Words read as 0, so a digit is required as well as a finite value; otherwise a typing
        // error would quietly set the parameter to zero.
        if (! std::isfinite (value) || ! text.trim().containsAnyOf ("0123456789"))
            return "--set " + id + ": not a number: " + text;
        // Hosts and parameters exchange values from 0 to 1. On a linear range of 0 to 200, a typed
        // 50 would be sent as 0.25, and the limit holds the result inside that range.
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (value)));
    }
    // Tests whether --view was given, not which view it names; the value itself is read below.
    // Coming after the loop, it wins over a --set of viewMode.
    if (o.scrubeView)
        if (auto* view = state.getParameter ("viewMode"))
            view->setValueNotifyingHost (*o.scrubeView ? 1.0f : 0.0f);
    return {};
}
// Sets every value label's parameter, and the sample panel's bars and tempo,
// to the value whose text is the widest the label can show.
void setLongestTexts (QDGramoluxAudioProcessor& processor, QDGramoluxAudioProcessorEditor& editor)
{
    auto& state = processor.getValueTreeState();
    // Takes a plain value as shown to the user and does nothing for an ID that has no parameter.
    const auto setPlain = [&state] (const juce::String& id, float plain)
    {
        if (auto* parameter = state.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };

    const auto& specs = getSliderSpecs();
    const auto& widest = editor.getWidestLabelTexts();
    // The two lists run in parallel: entry k of widest belongs to the slider in entry k of specs,
    // so their order must match.
    for (size_t k = 0; k < specs.size(); ++k)
        setPlain (specs[k].paramID, widest[k].plainValue);

    // the tempo field shows its number, not "Host"
    setPlain (ParameterIDs::sampleSyncID, 0.0f);
    const juce::Font font (QDGramoluxAudioProcessorEditor::widestTextFontHeight);
    // These two fields are not covered by the slider list, so their widest text is searched for
    // here. The lambda gives the text for a plain value, by way of the 0 to 1 value that getText
    // expects.
    for (const char* id : { ParameterIDs::sampleBarsID, ParameterIDs::sampleTempoID })
        if (auto* parameter = state.getParameter (id))
            setPlain (id,
                      widestText (
                          *parameter,
                          [parameter] (float plain) { return parameter->getText (parameter->convertTo0to1 (plain), 1024); }, font)
                          .plainValue);
    runPostedCalls (&editor);
}
} // namespace

// Exit codes: 0 for success, 1 when setting up, saving a preset or writing the picture fails, 2
// for a faulty command line.
int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last: components and the message queue need JUCE
    // running for as long as they exist.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    SnapshotOptions options;
    juce::StringArray args;
    // Starts at 1 to leave out the program name. Decoding as UTF-8 keeps file and preset names
    // with accents or other scripts intact.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    if (const auto error = parse (args, options); error.isNotEmpty())
    {
        std::cerr << error << "\n\n" << usage;
        return 2;
    }
    if (options.showHelp)
    {
        std::cout << usage;
        return 0;
    }

    // a throwaway documents folder: taking a picture never creates the user's preset folder
    const auto documents = juce::File::createTempFile ("gramolux-snapshot");
    // createTempFile only picks an unused name, so the folder itself has to be made.
    documents.createDirectory();
    int result = 0;
    {
        QDGramoluxAudioProcessor processor;
        if (const auto error = setUp (processor, options, documents); error.isNotEmpty())
        {
            std::cerr << error << std::endl;
            // This return skips the clean-up at the end of main, so the folder is removed here
            // too.
            documents.deleteRecursively();
            return 1;
        }

        // Created after setUp, so it is built on the finished state, and declared after the
        // processor it refers to. It gets the same throwaway folder for its presets.
        auto editor = std::make_unique<QDGramoluxAudioProcessorEditor> (processor, processor.getValueTreeState(), documents);
        if (options.longestTexts)
            setLongestTexts (processor, *editor);
        // The layout follows from the size, so this comes before the MIDI steps, one of which
        // looks up a control by its position.
        editor->setSize (options.width, options.height);
        runPostedCalls (editor.get());
        // one tick of the sample panel's timer: the play head and the current slot
        if (auto* panel = editor->getSampleInterface())
            panel->timerCallback();
        if (options.midiLearn.isNotEmpty())
            showMidiLearnStep (processor, *editor, options.midiLearn);
        if (options.midiMappings)
            showMidiMappings (processor, *editor);
        if (! options.userPresets.isEmpty())
        {
            // The editor's own manager is used, not a separate one, so the taskbar and the list
            // know of the new presets.
            auto& presets = editor->getTaskbar().getPresetManager();
            for (const auto& name : options.userPresets)
                if (const auto saved = presets.saveUserPreset (presets.userPresetFolder.getChildFile (name + ".grlx"));
                    saved.failed())
                {
                    // A failed save is reported and marks the exit code, but the remaining names
                    // are still tried and the picture is still written.
                    std::cerr << saved.getErrorMessage() << std::endl;
                    result = 1;
                }
            presets.loadUserPreset (presets.userPresetFolder.getChildFile (options.userPresets[0] + ".grlx"));
            runPostedCalls (editor.get()); // the bar takes the loaded preset as current before anything changes
        }
        // Comes after the user preset has been loaded, since the values must differ from the
        // stored ones for the preset to show as changed.
        for (const auto& [id, text] : options.changes)
            if (auto* parameter = processor.getValueTreeState().getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (text.getFloatValue()));
        editor->getTaskbar().updatePresetDisplay();
        runPostedCalls (editor.get());

        // The scale of 1.0 gives one image pixel for each pixel of the editor's bounds, whatever
        // the scaling of a display.
        const auto image = options.presetListEnd ? drawPresetListEnd (*editor)
                                                 : editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        // Lets --out name a folder that does not exist yet; it has to be there before the stream
        // opens its file.
        options.outFile.getParentDirectory().createDirectory();
        WholeFileOutputStream out (options.outFile);
        juce::PNGImageFormat().writeImageToStream (image, out);
        // Writing is finished only with commit, whose result decides whether the run counts as
        // failed.
        if (const auto written = out.commit(); written.failed())
        {
            std::cerr << written.getErrorMessage() << std::endl;
            result = 1;
        }
        // The editor goes first while the processor it refers to still lives. Calls posted during
        // its destruction are then run with no editor left to refresh.
        editor.reset();
        runPostedCalls (nullptr);
    }
    // By now the inner block has ended and the processor is gone, so nothing made there can still
    // be using the folder.
    documents.deleteRecursively();
    return result;
}
