#include "EditorTestSupport.h"

#include "params/ParameterIDs.h"

using namespace EditorTesting;
using NoteTriggers::Source;

namespace
{
class TriggerSwitchTest : public EditorFixture
{
};
} // namespace

// A click on a segment sets the processor's setting; a setting changed
// elsewhere (a restored project, a preset) shows at the next poll; the SCRUBE
// view hides the switch.
TEST_F (TriggerSwitchTest, ClicksChooseAndOutsideChangesShow)
{
    auto& trigger = editor->getTriggerSwitch();
    ASSERT_TRUE (trigger.isVisible());
    EXPECT_EQ (trigger.getSource(), Source::grid);

    const Source order[] = { Source::grid, Source::midi, Source::both };
    const auto areas = trigger.getSegmentAreas();
    for (const int i : { 2, 1, 0 })
    {
        trigger.mouseDown (mouseEventAt (trigger, areas[(size_t) i].getCentre()));
        EXPECT_EQ (processor->getTriggerSource(), order[i]) << i;
    }

    processor->setTriggerSource (Source::midi);
    // the message loop's timer tick, pumped until it came or a good while passed
    for (int waited = 0; trigger.getSource() != Source::midi && waited < 40 * TriggerSwitch::pollIntervalMs; waited += 10)
    {
        juce::Thread::sleep (10);
        runPostedCalls();
    }
    EXPECT_EQ (trigger.getSource(), Source::midi);

    set (ParameterIDs::viewModeID, 1.0f);
    EXPECT_FALSE (trigger.isVisible());
}

// Readable at every window size: the text never shrinks below its minimum,
// its segments never overlap and the switch stays inside the window.
TEST_F (TriggerSwitchTest, StaysReadableAndInsideTheWindowAtEverySize)
{
    for (const auto& [w, h] :
         { std::pair { QDGramoluxAudioProcessorEditor::minWidth, QDGramoluxAudioProcessorEditor::minHeight },
           std::pair { 1152, 724 },
           std::pair { QDGramoluxAudioProcessorEditor::maxWidth, QDGramoluxAudioProcessorEditor::maxHeight } })
    {
        editor->setSize (w, h);
        const auto& trigger = editor->getTriggerSwitch();
        EXPECT_TRUE (editor->getLocalBounds().contains (trigger.getBounds())) << w;
        const auto areas = trigger.getSegmentAreas();
        EXPECT_GE (areas[0].getHeight(), TriggerSwitch::minTextHeight) << w;
        for (size_t i = 1; i < areas.size(); ++i)
            EXPECT_LE (areas[i - 1].getRight(), areas[i].getX() + 0.01f) << w;
    }
}
