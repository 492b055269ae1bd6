#pragma once

#include "midi/MidiLearnManager.h"

class QDGramoluxAudioProcessor;

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The list of MIDI bindings, laid over the editor like the MIDI learn overlay:
// one row per binding (control, CC or note, channel) with a button that
// removes it, and Close. It follows the manager's list while it is open (a
// host restore may replace it). Message thread only.
class MidiMappingsWindow : public juce::Component, private juce::Timer
{
public:
    // control ID -> the name the user knows the control by
    using NameLookup = std::function<juce::String (const juce::String&)>;

    static constexpr int rowHeight = 30;
    static constexpr int refreshIntervalMs = 100;
    static constexpr juce::uint32 veilColour = 0xb8000000;
    static constexpr juce::uint32 boxFillColour = 0xff1c1c1c;
    static constexpr juce::uint32 boxOutlineColour = 0x40ffffff;
    static constexpr juce::uint32 textColour = 0xffffffff;
    static constexpr juce::uint32 dimTextColour = 0xffa0a0a0;

    // the processor hands out the list and removes from it (a host may restore on another thread)
    MidiMappingsWindow (QDGramoluxAudioProcessor& processor, NameLookup displayNameFor);
    ~MidiMappingsWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Escape closes, as Close does
    bool keyPressed (const juce::KeyPress&) override;

    // Rebuilds the rows from the manager's list.
    void refresh();

    // the message box for a window of width x height
    static juce::Rectangle<int> boxArea (int width, int height);

    // Run by Close and Escape; the editor destroys the window.
    std::function<void()> onClose;
    // The editor sets its DM Sans face here.
    juce::Font font;

    // For tests and the snapshot tool.
    struct RowTexts
    {
        juce::String control, message, channel;
    };
    int getNumRows() const noexcept { return (int) rows.size(); }
    RowTexts getRowTexts (int row) const { return rows[(size_t) row].texts; }
    juce::Button& getRemoveButton (int row) { return *rows[(size_t) row].remove; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

private:
    class RowList;

    struct Row
    {
        RowTexts texts;
        std::unique_ptr<juce::TextButton> remove;
    };

    void timerCallback() override;
    void removeRow (int row);
    juce::Font fontOfHeight (float height) const;

    QDGramoluxAudioProcessor& processor;
    NameLookup displayNameFor;
    std::vector<Row> rows;
    int shownVersion = -1; // the manager's mapping version the rows show

    std::unique_ptr<RowList> rowList;
    juce::Viewport viewport;
    juce::TextButton closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingsWindow)
};
