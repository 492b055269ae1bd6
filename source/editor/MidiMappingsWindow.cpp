/*
 * Shows the MIDI bindings as rows over the editor and lets the user remove them. refresh takes a
 * copy of the list with its version from the processor and rebuilds the rows; RowList draws their
 * texts and holds their remove buttons inside the viewport. The timer compares versions and
 * refreshes when they differ. removeRow sends the shown version along with the row index, because
 * the index has a meaning only in the list that is shown. Closing goes through onClose, which
 * leaves the window's destruction to its owner.
 */
#include "editor/MidiMappingsWindow.h"

#include "PluginProcessor.h"

namespace
{
constexpr int boxMargin = 24;
constexpr int titleHeight = 40;
constexpr int headingHeight = 24;
constexpr int footerHeight = 52;
constexpr int removeButtonWidth = 84;
constexpr float textHeight = 17.0f;
constexpr float cornerSize = 10.0f;
constexpr float outlineThickness = 1.5f;
// column shares of a row's width left of the remove button
constexpr float controlShare = 0.5f;
constexpr float messageShare = 0.28f;

struct Columns
{
    juce::Rectangle<int> control, message, channel, remove;
};

// The button's width comes off first, so the shares apply to what is left, and the channel takes
// the remainder so that rounding loses no pixel. A row 672 wide leaves 588: control 294, message
// 165, channel 129.
Columns columnsOf (juce::Rectangle<int> row)
{
    Columns c;
    c.remove = row.removeFromRight (removeButtonWidth).reduced (2, 3);
    const int textWidth = row.getWidth();
    c.control = row.removeFromLeft (juce::roundToInt ((float) textWidth * controlShare));
    c.message = row.removeFromLeft (juce::roundToInt ((float) textWidth * messageShare));
    c.channel = row;
    return c;
}

void styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

// The rows inside the viewport: their texts, drawn here; their remove buttons are children.
class MidiMappingsWindow::RowList : public juce::Component
{
public:
    explicit RowList (MidiMappingsWindow& w) : window (w) {}

    void paint (juce::Graphics& g) override
    {
        g.setFont (window.fontOfHeight (textHeight));
        for (int r = 0; r < (int) window.rows.size(); ++r)
        {
            const auto& texts = window.rows[(size_t) r].texts;
            const auto columns = columnsOf ({ 0, r * rowHeight, getWidth(), rowHeight });
            if (r % 2 == 1)
            {
                g.setColour (juce::Colours::white.withAlpha (0.05f));
                g.fillRect (0, r * rowHeight, getWidth(), rowHeight);
            }
            g.setColour (juce::Colour (textColour));
            g.drawFittedText (texts.control, columns.control.reduced (6, 0), juce::Justification::centredLeft, 1);
            g.drawFittedText (texts.message, columns.message.reduced (6, 0), juce::Justification::centredLeft, 1);
            g.drawFittedText (texts.channel, columns.channel.reduced (6, 0), juce::Justification::centredLeft, 1);
        }
    }

    void resized() override
    {
        // Uses the same rowHeight and columnsOf as paint, so a button sits in the row of its
        // texts: row 3 starts at y 90.
        for (int r = 0; r < (int) window.rows.size(); ++r)
            window.rows[(size_t) r].remove->setBounds (columnsOf ({ 0, r * rowHeight, getWidth(), rowHeight }).remove);
    }

private:
    MidiMappingsWindow& window;
};

MidiMappingsWindow::MidiMappingsWindow (QDGramoluxAudioProcessor& p, NameLookup names)
    : processor (p), displayNameFor (std::move (names)), rowList (std::make_unique<RowList> (*this))
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    // The false leaves ownership with rowList, which is declared before the viewport, so the
    // viewport is destroyed first.
    viewport.setViewedComponent (rowList.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    styleButton (closeButton);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
    // The rows are filled before the timer starts, so the first tick has a version to compare
    // with.
    refresh();
    startTimer (refreshIntervalMs);
}

MidiMappingsWindow::~MidiMappingsWindow()
{
    stopTimer();
}

// The outer jmin lets a window smaller than the minimum win: 300 wide gives a box 300 wide, not
// 360. A 1000 x 600 window gets 600 x 480 at (200, 60).
juce::Rectangle<int> MidiMappingsWindow::boxArea (int width, int height)
{
    constexpr int minWidth = 360, maxWidth = 720, minHeight = 180, maxHeight = 640;
    const int boxWidth = juce::jmin (width, juce::jlimit (minWidth, maxWidth, (int) (0.6f * (float) width)));
    const int boxHeight = juce::jmin (height, juce::jlimit (minHeight, maxHeight, (int) (0.8f * (float) height)));
    return { (width - boxWidth) / 2, (height - boxHeight) / 2, boxWidth, boxHeight };
}

juce::Font MidiMappingsWindow::fontOfHeight (float height) const
{
    return font.withHeight (height);
}

void MidiMappingsWindow::refresh()
{
    // List and version come in one copy; a change after this point shows up as another version at
    // the next tick.
    const auto copy = processor.getMidiMappings();
    const auto& mappings = copy.mappings;
    shownVersion = copy.version;

    for (auto& row : rows)
        rowList->removeChildComponent (row.remove.get());
    rows.clear();
    for (int r = 0; r < (int) mappings.size(); ++r)
    {
        const auto& mapping = mappings[(size_t) r];
        auto name = displayNameFor != nullptr ? displayNameFor (mapping.param) : juce::String();
        // A control the lookup cannot name is listed by its ID.
        Row row { { name.isNotEmpty() ? name : mapping.param, MidiLearnManager::describeMessage (mapping),
                    "Ch " + juce::String (mapping.ch) },
                  std::make_unique<juce::TextButton> ("Remove") };
        styleButton (*row.remove);
        row.remove->setTooltip ("Remove this MIDI mapping");
        // r is valid for this set of rows; a rebuild makes new buttons with new indices.
        row.remove->onClick = [this, r] { removeRow (r); };
        rowList->addAndMakeVisible (*row.remove);
        // Moving the row moves the pointer, not the button, so the child just added keeps its
        // address.
        rows.push_back (std::move (row));
    }
    resized();
    repaint();
}

void MidiMappingsWindow::removeRow (int row)
{
    // the list may have changed since the rows were made: then it is only shown again
    processor.removeMidiMapping (row, shownVersion);
    // after the button's own click handling has returned, as it is destroyed here
    juce::MessageManager::callAsync (
        [safeThis = SafePointer<MidiMappingsWindow> (this)]
        {
            if (safeThis != nullptr)
                safeThis->refresh();
        });
}

// Comparing the version first means the list is copied and the rows rebuilt when something
// changed, not ten times a second.
void MidiMappingsWindow::timerCallback()
{
    if (processor.getMidiMappingsVersion() != shownVersion)
        refresh();
}

void MidiMappingsWindow::resized()
{
    auto box = boxArea (getWidth(), getHeight()).reduced (boxMargin, 0);
    box.removeFromTop (titleHeight + headingHeight);
    auto footer = box.removeFromBottom (footerHeight);
    closeButton.setBounds (footer.withSizeKeepingCentre (110, 30));
    viewport.setBounds (box);
    // The scroll bar takes its width from the list once the rows are taller than the view. A box
    // 480 high leaves 480 - 64 - 52 = 364: 12 rows need 360 and fit, 13 need 390.
    const int listWidth =
        box.getWidth() - (rows.size() * rowHeight > (size_t) box.getHeight() ? viewport.getScrollBarThickness() : 0);
    rowList->setBounds (0, 0, juce::jmax (0, listWidth), (int) rows.size() * rowHeight);
}

void MidiMappingsWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (veilColour));
    const auto box = boxArea (getWidth(), getHeight());
    g.setColour (juce::Colour (boxFillColour));
    g.fillRoundedRectangle (box.toFloat(), cornerSize);
    g.setColour (juce::Colour (boxOutlineColour));
    g.drawRoundedRectangle (box.toFloat(), cornerSize, outlineThickness);

    // Title and headings are cut from the top with the heights that resized skips, so the viewport
    // starts right below them.
    auto inner = box.reduced (boxMargin, 0);
    g.setColour (juce::Colour (textColour));
    g.setFont (fontOfHeight (textHeight + 5.0f));
    g.drawFittedText ("MIDI Mappings", inner.removeFromTop (titleHeight), juce::Justification::centredBottom, 1);

    const auto headings = columnsOf (inner.removeFromTop (headingHeight));
    g.setColour (juce::Colour (dimTextColour));
    g.setFont (fontOfHeight (textHeight - 2.0f));
    g.drawFittedText ("Control", headings.control.reduced (6, 0), juce::Justification::centredLeft, 1);
    g.drawFittedText ("Message", headings.message.reduced (6, 0), juce::Justification::centredLeft, 1);
    g.drawFittedText ("Channel", headings.channel.reduced (6, 0), juce::Justification::centredLeft, 1);

    if (rows.empty())
    {
        g.setFont (fontOfHeight (textHeight));
        g.drawFittedText ("No MIDI mappings yet. Choose MIDI Learn... in the menu, move a controller or play a note, "
                          "then click a control.",
                          inner.withTrimmedBottom (footerHeight).reduced (6, 8), juce::Justification::centredTop, 3);
    }
}

bool MidiMappingsWindow::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    // The key counts as used even without an onClose, so Escape does not travel on.
    if (onClose)
        onClose();
    return true;
}
