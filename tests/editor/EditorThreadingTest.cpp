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

    // The automation thread runs a given number of sweeps over every parameter,
    // handed to it while an editor opens, refreshes and closes. A thread that
    // never paused would livelock the test: the message queue is drained in one
    // go and would never be empty.
    std::atomic<bool> stop { false };
    std::atomic<int> sweepsLeft { 0 };
    std::atomic<int> rounds { 0 };
    std::thread automation (
        [&]
        {
            juce::Random random (42);
            while (! stop.load())
            {
                if (sweepsLeft.load() <= 0)
                {
                    std::this_thread::yield();
                    continue;
                }
                for (auto* id : ParameterIDs::hostOrder)
                    if (auto* parameter = state.getParameter (id))
                        parameter->setValueNotifyingHost (random.nextFloat());
                rounds.fetch_add (1);
                sweepsLeft.fetch_sub (1);
            }
        });
    auto pumpUntilTheSweepsAreDone = [&]
    {
        while (sweepsLeft.load() > 0)
        {
            runPostedCalls();
            std::this_thread::yield();
        }
        runPostedCalls();
    };

    std::uint32_t lastSlotChange = processor.getScrubSlotChangeCount();
    int slotChangesSeen = 0;
    for (int i = 0; i < 40; ++i)
    {
        sweepsLeft.store (10); // while the editor is built
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        pumpUntilTheSweepsAreDone();
        // what a slot panel's timer does: poll the counter
        const auto now = processor.getScrubSlotChangeCount();
        slotChangesSeen += now != lastSlotChange ? 1 : 0;
        lastSlotChange = now;
        sweepsLeft.store (3);
        editor.reset(); // notifications keep coming while it goes
        pumpUntilTheSweepsAreDone();
    }

    stop.store (true);
    automation.join();
    runPostedCalls();

    EXPECT_GT (rounds.load(), 0);
    EXPECT_GT (slotChangesSeen, 0);
}
