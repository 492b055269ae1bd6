#include "EditorTestSupport.h"

#include "params/ParameterIDs.h"

#include <atomic>
#include <thread>

using namespace EditorTesting;

// Host automation arrives on the host's own thread while the user opens and
// closes the window. Run under ThreadSanitizer (scripts/sanitize.sh thread) this proves
// that the editor's notifications and the slot-change signal share no data
// without synchronisation, and that no refresh outlives its editor.
TEST (EditorThreading, AutomationOfEveryParameterWhileEditorsOpenAndClose)
{
    QDGramoluxAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread automation (
        [&]
        {
            juce::Random random (42);
            while (! stop.load())
            {
                for (auto* id : ParameterIDs::hostOrder)
                    if (auto* parameter = state.getParameter (id))
                        parameter->setValueNotifyingHost (random.nextFloat());
                rounds.fetch_add (1);
            }
        });

    std::uint32_t lastSlotChange = processor.getScrubSlotChangeCount();
    int slotChangesSeen = 0;
    for (int i = 0; i < 40; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        for (int pump = 0; pump < 5; ++pump)
        {
            runPostedCalls();
            juce::Thread::sleep (1);
        }
        // what a slot panel's timer does: poll the counter
        const auto now = processor.getScrubSlotChangeCount();
        slotChangesSeen += now != lastSlotChange ? 1 : 0;
        lastSlotChange = now;
        editor.reset(); // notifications keep coming while it goes
    }

    stop.store (true);
    automation.join();
    runPostedCalls();

    EXPECT_GT (rounds.load(), 0);
    EXPECT_GT (slotChangesSeen, 0);
}
