#include "AllocationCounter.h"
#include "EditHistory.h"
#include "PluginProcessor.h"
#include "TestHost.h"
#include "audio/PitchShifter.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <map>
#include <new>
#include <pthread.h>
#include <random>
#include <thread>

// Counts heap allocations made by the thread that plays the audio thread.
// ScopedAllocationCount sees operator new (our code and JUCE); Rubber Band
// allocates with malloc and posix_memalign, so on glibc those are counted here
// as well (not under the sanitizers, which own malloc themselves).

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationsCounted = 0;
thread_local long freesCounted = 0;
thread_local long blockingLocksCounted = 0;

// Call stacks of what the audio thread did, kept so a failure (or Rubber Band's
// residue) can be told apart by library; fixed storage, filled without allocating.
enum class Event
{
    allocation,
    free,
    blockingLock
};
struct RecordedEvent
{
    Event kind;
    int depth;
    void* frames[24];
};
constexpr int maxRecordedEvents = 4096;
RecordedEvent recordedEvents[maxRecordedEvents];
std::atomic<int> recordedCount { 0 };
thread_local bool recordingStacks = false;
thread_local bool insideRecorder = false;

inline void record (Event kind) noexcept
{
    if (! recordingStacks || insideRecorder)
        return;
    const int index = recordedCount.fetch_add (1);
    if (index >= maxRecordedEvents)
        return;
    insideRecorder = true;
    recordedEvents[index].kind = kind;
    recordedEvents[index].depth = backtrace (recordedEvents[index].frames, 24);
    insideRecorder = false;
}

inline void noteAllocation() noexcept
{
    if (countingAllocations)
    {
        ++allocationsCounted;
        record (Event::allocation);
    }
}

inline void noteFree() noexcept
{
    if (countingAllocations)
    {
        ++freesCounted;
        record (Event::free);
    }
}

inline void noteBlockingLock() noexcept
{
    if (countingAllocations)
    {
        ++blockingLocksCounted;
        record (Event::blockingLock);
    }
}

struct AllocationCounter
{
    AllocationCounter()
    {
        allocationsCounted = 0;
        freesCounted = 0;
        blockingLocksCounted = 0;
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    long count() const noexcept { return allocationsCounted; }
};
} // namespace

#if defined(__SANITIZE_THREAD__)
#define GRAMOLUX_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define GRAMOLUX_COUNT_MALLOC 0
#endif
#endif
#if ! defined(GRAMOLUX_COUNT_MALLOC) && defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__)
#define GRAMOLUX_COUNT_MALLOC 1
#elif ! defined(GRAMOLUX_COUNT_MALLOC)
#define GRAMOLUX_COUNT_MALLOC 0
#endif

#if GRAMOLUX_COUNT_MALLOC
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
    int posix_memalign (void** p, size_t alignment, size_t size)
    {
        noteAllocation();
        *p = __libc_memalign (alignment, size);
        return *p != nullptr ? 0 : ENOMEM;
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    void free (void* p)
    {
        if (p != nullptr)
            noteFree();
        __libc_free (p);
    }

    // a blocking lock on the audio thread: the framework's CriticalSection and
    // std::mutex both end here (try-locks do not); the real functions are
    // looked up on first use, without a guard that could itself lock
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteBlockingLock();
        using Lock = int (*) (pthread_mutex_t*);
        static std::atomic<Lock> real { nullptr };
        if (real.load() == nullptr)
            real = (Lock) dlsym (RTLD_NEXT, "pthread_mutex_lock");
        return real.load() (mutex);
    }
    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteBlockingLock();
        using Lock = int (*) (pthread_rwlock_t*);
        static std::atomic<Lock> real { nullptr };
        if (real.load() == nullptr)
            real = (Lock) dlsym (RTLD_NEXT, "pthread_rwlock_rdlock");
        return real.load() (lock);
    }
    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteBlockingLock();
        using Lock = int (*) (pthread_rwlock_t*);
        static std::atomic<Lock> real { nullptr };
        if (real.load() == nullptr)
            real = (Lock) dlsym (RTLD_NEXT, "pthread_rwlock_wrlock");
        return real.load() (lock);
    }
}
// operator new (replaced for the whole binary in AllocationCounter.cpp) reaches malloc above, so it is counted too
#endif

namespace
{
class AudioThreadAllocations : public ::testing::Test
{
protected:
    void prepare (double rate, int block)
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }

    void set (const char* id, float value) { setPlain (processor, id, value); }

    void engageEveryStage()
    {
        set ("distortGain", 40.0f);
        set ("bitcrushBits", 30.0f);
        set ("degradePercent", 60.0f);
        set ("loPassFreq", 6000.0f);
        set ("hiPassFreq", 120.0f);
        set ("compThresh", -18.0f);
        set ("limitThresh", -6.0f);
        set ("mix", 70.0f);
    }

    // Runs `seconds` of audio in blocks that vary up to twice the prepared size,
    // calling `automate` (on this, the audio thread) before each block; returns
    // the allocations counted during the blocks and the automation.
    long countDuring (double seconds, double rate, int preparedBlock, const std::function<void (int)>& automate)
    {
        std::mt19937 rng (8u);
        std::vector<int> blocks;
        for (int i = 0; i < 64; ++i)
            blocks.push_back (1 + (int) (rng() % (unsigned) (2 * preparedBlock)));
        juce::AudioBuffer<float> buffer (2, 2 * preparedBlock);
        juce::MidiBuffer midi;
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);

        AllocationCounter counter;
        ScopedAllocationCount newCount;
        int pos = 0;
        for (size_t b = 0; pos < (int) (seconds * rate); ++b)
        {
            const int n = blocks[b % blocks.size()];
            buffer.setSize (2, n, false, false, true); // never reallocates: capacity is 2 x preparedBlock
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, u (rng));
            automate (pos);
            processor.processBlock (buffer, midi);
            pos += n;
        }
        lastNewCount = (long) newCount.allocations();
        return GRAMOLUX_COUNT_MALLOC ? counter.count() : lastNewCount;
    }

    QDGramoluxAudioProcessor processor;
    long lastNewCount = 0;
};
} // namespace

TEST_F (AudioThreadAllocations, NoneWhileEveryStageRunsUnderAutomationViewSwitchesAndOnOff)
{
    engageEveryStage();
    prepare (48000.0, 512);
    // automation reaches updateParameters on this thread, as hosts do
    const long count = countDuring (8.0, 48000.0, 512,
                                    [&] (int pos)
                                    {
                                        const double t = pos / 48000.0;
                                        set ("loPassFreq", (float) (3000.0 + 2000.0 * std::sin (t)));
                                        set ("hiPassFreq", (float) (200.0 + 100.0 * std::sin (3.0 * t)));
                                        set ("compThresh", (float) (-20.0 + 10.0 * std::sin (t)));
                                        set ("limitThresh", (float) (-6.0 + 3.0 * std::sin (2.0 * t)));
                                        set ("distortInput", (float) (6.0 * std::sin (t)));
                                        set ("degradePercent", (float) (50.0 + 40.0 * std::sin (t)));
                                        set ("viewMode", (int) (t * 2.0) % 5 == 0 ? 1.0f : 0.0f);
                                        set ("on", (int) (t * 3.0) % 4 == 0 ? 0.0f : 1.0f);
                                    });
    EXPECT_EQ (count, 0);
    EXPECT_EQ (lastNewCount, 0);
}

#if GRAMOLUX_COUNT_MALLOC
TEST (PitchShifterAllocations, EveryReachablePitchAllocatesNothingAtTheUsualRates)
{
    // Rubber Band's resampler sizes its tables for each new ratio inside
    // process(); prepare visits the ratios that need the largest ones. Every
    // pitch the parameter can reach (0.01-semitone steps) is swept twice: 2401
    // changes apart, an odd number, so that each pitch comes up in both of the
    // resampler's alternating table sets.
    constexpr int steps = 2400; // -12 ... +12 semitones
    struct Rate
    {
        double rate;
        bool mustBeFree;
    };
    for (const Rate& k : { Rate { 44100.0, true }, Rate { 48000.0, true }, Rate { 88200.0, true }, Rate { 96000.0, true },
                           Rate { 192000.0, false } })
    {
        // blocks of about 5 ms: each pitch reaches the stretcher's resampler at least once
        const int block = juce::nextPowerOfTwo ((int) (k.rate / 200.0));
        PitchShifter shifter;
        shifter.prepare (k.rate, block, 2, 0.0f);
        juce::AudioBuffer<float> audio (2, block);
        std::mt19937 rng (8u);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        auto run = [&] (float semitones)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    audio.setSample (c, i, u (rng));
            shifter.process (audio.getArrayOfWritePointers(), block, semitones);
        };

        long count = 0;
        {
            AllocationCounter counter;
            for (int sweep = 0; sweep < 2; ++sweep)
            {
                for (int step = 0; step <= steps; ++step)
                    run (pitchStepSemitones (step));
            }
            count = counter.count();
        }
        RecordProperty ("rubberBandAllocations" + std::to_string ((int) k.rate), std::to_string (count));
        std::cout << "[ measured ] " << k.rate << " Hz: " << count << " allocations over two sweeps of every pitch\n";
        if (k.mustBeFree)
        {
            EXPECT_EQ (count, 0) << k.rate;
        }
    }
}

TEST (PitchShifterAllocations, JumpingOnAndOffZeroAllocatesNothing)
{
    // At 0 the stretcher stops and, when the pitch leaves 0, restarts (reset,
    // primed from the recent input): neither may allocate. Holds of a block, 50 ms
    // and 300 ms, so some returns to 0 stop the stretcher and some do not.
    for (double rate : { 44100.0, 96000.0 })
    {
        const int block = 256;
        PitchShifter shifter;
        shifter.prepare (rate, block, 2, 0.0f);
        juce::AudioBuffer<float> audio (2, block);
        std::mt19937 rng (17u);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        const float away[] = { 7.0f, -7.0f, 12.0f, -12.0f, 0.5f, 3.0f };
        long count = 0;
        int restarts = 0;
        {
            AllocationCounter counter;
            for (int jump = 0; jump < 40; ++jump)
            {
                const float semitones = jump % 2 == 0 ? away[rng() % 6] : 0.0f;
                const double holds[] = { 0.0, 0.05, 0.3 };
                const int blocks = 1 + (int) (holds[rng() % 3] * rate / block);
                const bool wasRunning = shifter.isStretcherRunning();
                for (int b = 0; b < blocks; ++b)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < block; ++i)
                            audio.setSample (c, i, u (rng));
                    shifter.process (audio.getArrayOfWritePointers(), block, semitones);
                }
                restarts += semitones != 0.0f && ! wasRunning ? 1 : 0;
            }
            count = counter.count();
        }
        EXPECT_EQ (count, 0) << rate;
        EXPECT_GE (restarts, 3) << rate; // the restart path really ran
    }
}
#endif

// ---------------------------------------------------------------------------
// The whole audio path, randomized: a minute of audio per sample rate while
// every other thread a host and the editor have does its worst at the same
// time, and the input carries what a broken upstream plug-in sends.

namespace
{
#if GRAMOLUX_COUNT_MALLOC
// The library a recorded call stack went through first, outside this test's hooks.
bool wentThroughRubberBand (const RecordedEvent& event)
{
    for (int f = 0; f < event.depth; ++f)
    {
        Dl_info info {};
        if (dladdr (event.frames[f], &info) != 0 && info.dli_fname != nullptr &&
            std::string (info.dli_fname).find ("rubberband") != std::string::npos)
            return true;
    }
    return false;
}

std::string describeStack (const RecordedEvent& event)
{
    std::string text;
    for (int f = 1; f < std::min (event.depth, 10); ++f)
    {
        Dl_info info {};
        text += "\n    ";
        if (dladdr (event.frames[f], &info) == 0)
            text += "?";
        else if (info.dli_sname != nullptr)
            text += info.dli_sname;
        else // a function the dynamic symbol table does not name: its file and offset, for addr2line
            text += std::string (info.dli_fname) + " +0x" +
                    juce::String::toHexString ((juce::pointer_sized_int) ((char*) event.frames[f] - (char*) info.dli_fbase))
                        .toStdString();
    }
    return text;
}
#endif

// What goes into the plug-in: noise, with bursts of what an upstream plug-in
// gone wrong sends: NaN, infinities, absurd levels, and stretches at denormal level.
class HostileInput
{
public:
    explicit HostileInput (double sampleRate) : rate (sampleRate) {}

    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const auto phase = position % (long) (3.0 * rate); // a three-second cycle
            float value = noise (rng);
            if (phase > (long) (1.0 * rate) && phase < (long) (1.0 * rate) + 300)
                value = bursts[(size_t) (position / 7) % std::size (bursts)];
            else if (phase > (long) (2.0 * rate) && phase < (long) (2.2 * rate))
                value *= 1.0e-38f; // denormal level
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, c == 0 ? value : -value);
        }
    }

private:
    const float bursts[5] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -std::numeric_limits<float>::max() };
    double rate;
    long position = 0;
    std::mt19937 rng { 31u };
    std::uniform_real_distribution<float> noise { -0.7f, 0.7f };
};
} // namespace

TEST (RealTimeSafety, RandomizedMinuteWithEveryThreadBusyAndHostileInputConcurrently)
{
#if GRAMOLUX_COUNT_MALLOC
    const double secondsPerRate = 60.0;
#else
    const double secondsPerRate = 6.0; // the sanitizers run the same path much slower; they look for other faults
#endif
    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    void* warmUp[4];
    backtrace (warmUp, 4); // loads the unwinder now, not in the first counted call

    for (const double rate : { 48000.0, 44100.0 })
    {
        QDGramoluxAudioProcessor processor;
        PresetManager presets (processor, documents);
        auto& midiLearn = processor.getMidiLearnManager();
        midiLearn.stopTimer(); // this test's message thread runs the 16 ms tick itself

        // learnt controllers and notes, taught the way the editor does: two knobs, and
        // buttons that toggle (Play, Mute, the view) or select a slot from the audio thread
        const struct
        {
            int number;
            bool note;
            const char* id;
        } bindings[] = { { 1, false, "mix" },  { 74, false, "loPassFreq" }, { 2, false, "samplePlay" },
                         { 3, false, "mute" }, { 70, true, "slot3" },       { 36, true, "viewMode" } };
        for (const auto& b : bindings)
        {
            midiLearn.startLearning();
            juce::MidiBuffer touch;
            touch.addEvent (b.note ? juce::MidiMessage::noteOn (1, b.number, (juce::uint8) 64)
                                   : juce::MidiMessage::controllerEvent (1, b.number, 64),
                            0);
            midiLearn.processMidi (touch);
            midiLearn.timerCallback();
            midiLearn.assignLearnedControlTo (b.id);
        }
        ASSERT_EQ (midiLearn.getMappings().size(), std::size (bindings));

        TestPlayHead playHead;
        const int preparedBlock = 512;
        prepareProcessor (processor, playHead, rate, preparedBlock);

        // everything the audio thread reads is made before it starts: the
        // controller streams and the input buffer
        std::vector<juce::MidiBuffer> controllerStreams (32);
        std::mt19937 setup (5u);
        for (auto& stream : controllerStreams)
            for (int e = 0; e < 6; ++e)
                stream.addEvent (juce::MidiMessage::controllerEvent (1, bindings[e % 4].number, (int) (setup() % 128)), e);
        // every block carries notes: mode notes, slot notes and others, ons and
        // offs, some placed past the block's end
        std::vector<juce::MidiBuffer> noteStreams (32);
        const int notes[] = { 60, 62, 64, 48, 51, 55, 70, 36 }; // 70 and 36 are bound on channel 1
        for (auto* streams : { &controllerStreams, &noteStreams })
            for (auto& stream : *streams)
                for (int e = 0; e < 4; ++e)
                {
                    const int note = notes[setup() % std::size (notes)];
                    const int channel = 1 + (int) (setup() % 3);
                    const int at = (int) (setup() % (unsigned) (3 * preparedBlock));
                    stream.addEvent (setup() % 3 == 0 ? juce::MidiMessage::noteOff (channel, note)
                                                      : juce::MidiMessage::noteOn (channel, note, (juce::uint8) (setup() % 128)),
                                     at);
                }
        std::vector<std::shared_ptr<juce::AudioBuffer<float>>> samples;
        for (int k = 0; k < 3; ++k)
        {
            auto sample = std::make_shared<juce::AudioBuffer<float>> (k % 2 + 1, (int) rate / (k + 1));
            for (int c = 0; c < sample->getNumChannels(); ++c)
                for (int i = 0; i < sample->getNumSamples(); ++i)
                    sample->setSample (c, i, (float) std::sin (0.01 * (k + 1) * i));
            samples.push_back (sample);
        }

        std::atomic<bool> audioDone { false };
        std::atomic<long> nonFinite { 0 }, allocations { 0 }, frees { 0 }, locks { 0 };
        recordedCount = 0;
        std::thread audio (
            [&]
            {
                HostileInput input (rate);
                // sized by setSize, not the constructor: the framework's constructor counts
                // the channel list smaller than setSize does, so the first block of the full
                // size would reallocate on this thread
                juce::AudioBuffer<float> buffer (2, 1);
                buffer.setSize (2, 2 * preparedBlock);
                std::mt19937 rng (11u);
                const long total = (long) (secondsPerRate * rate);
                recordingStacks = true;
                {
                    AllocationCounter counter;
                    for (long pos = 0; pos < total;)
                    {
                        // sizes vary, up to twice the prepared block (the processor slices those)
                        const int n = 1 + (int) (rng() % (unsigned) (2 * preparedBlock));
                        buffer.setSize (2, n, false, false, true);
                        input.fill (buffer, n);
                        auto& midi = rng() % 4 == 0 ? controllerStreams[rng() % controllerStreams.size()]
                                                    : noteStreams[rng() % noteStreams.size()];
                        processor.processBlock (buffer, midi);
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < n; ++i)
                                if (! std::isfinite (buffer.getSample (c, i)))
                                    ++nonFinite;
                        playHead.ppq += n / rate * playHead.bpm / 60.0;
                        pos += n;
                    }
                    allocations = allocationsCounted;
                    frees = freesCounted;
                    locks = blockingLocksCounted;
                }
                recordingStacks = false;
                audioDone = true;
            });

        // host automation of all 46 parameters, view switches and on/off among them
        std::thread automation (
            [&]
            {
                std::mt19937 rng (23u);
                std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                const auto& parameters = processor.getParameters();
                auto* pitch = processor.getValueTreeState().getParameter ("pitchAmt");
                while (! audioDone)
                {
                    parameters[(int) (rng() % (unsigned) parameters.size())]->setValueNotifyingHost (unit (rng));
                    // the pitch jumps on and off 0 too, so the stretcher stops and restarts under all this
                    if (rng() % 64 == 0)
                        pitch->setValueNotifyingHost (rng() % 2 == 0 ? pitch->convertTo0to1 (0.0f) : unit (rng));
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });

        // the host saving and restoring its project, and presets loaded from the host's own thread
        std::thread host (
            [&]
            {
                int round = 0;
                while (! audioDone)
                {
                    juce::MemoryBlock block;
                    processor.getStateInformation (block);
                    if (round % 3 == 0)
                        presets.loadFactoryPreset (round % (int) presets.factoryPresets.size());
                    else
                        processor.setStateInformation (block.getData(), (int) block.getSize());
                    ++round;
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                }
            });

        // the message thread: the sample panel swaps slot audio, the curve editor
        // edits curves, the MIDI learn tick applies the controllers
        {
            std::mt19937 rng (3u);
            for (int round = 0; ! audioDone; ++round)
            {
                const int slot = (int) (rng() % 8u);
                processor.setSlotSample (slot, round % 5 == 0 ? nullptr : samples[rng() % samples.size()], rate,
                                         "take " + juce::String (round));
                {
                    const juce::ScopedLock edit (processor.getStateLock()); // the host may be saving the curves
                    auto& curve = processor.getSlotCurve (processor.getSelectedSlot());
                    curve.points = { { 0.0f, (float) (rng() % 100) / 100.0f, 0.0f },
                                     { 0.5f, (float) (rng() % 100) / 100.0f, (float) (rng() % 7) - 3.0f },
                                     { 1.0f, (float) (rng() % 100) / 100.0f, 0.0f } };
                }
                processor.commitScrubCurve();
                // the window's edits go into the history, and undo and redo put
                // parameters, slots and bindings back, all on this thread
                auto& history = processor.getEditHistory();
                auto* knob = processor.getParameters()[(int) (rng() % (unsigned) processor.getParameters().size())];
                knob->beginChangeGesture();
                knob->setValueNotifyingHost ((float) (rng() % 100) / 100.0f);
                knob->endChangeGesture();
                const int dropSlot = (int) (rng() % 8u);
                history.perform (EditHistory::Scope::slotAt (dropSlot), "Load Sample",
                                 [&] { processor.setSlotSample (dropSlot, samples[rng() % samples.size()], rate, "drop"); });
                if (round % 7 == 0)
                {
                    // the bindings go and come back, so the controllers stay in play
                    history.perform (EditHistory::Scope::mappings(), "Clear All MIDI Mappings",
                                     [&] { midiLearn.clearAllMappings(); });
                    history.undo();
                }
                else if (round % 3 == 0)
                    history.undo();
                else if (round % 3 == 1)
                    history.redo();
                // where gestures start from and the notes' channel change while notes arrive
                processor.setTriggerSource (round % 2 == 0 ? NoteTriggers::Source::midi : NoteTriggers::Source::both);
                processor.setTriggerChannel (round % 5 == 0 ? 2 : NoteTriggers::anyChannel);
                midiLearn.timerCallback();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }
        audio.join();
        automation.join();
        host.join();

        EXPECT_EQ (nonFinite.load(), 0) << rate;
#if GRAMOLUX_COUNT_MALLOC
        // Rubber Band sizes tables for new pitch ratios inside its process call;
        // that residue is the library's and is reported, everything else must be zero
        long rubberBandAllocations = 0, rubberBandFrees = 0;
        std::map<std::string, int> ours;
        for (int e = 0; e < std::min (recordedCount.load(), maxRecordedEvents); ++e)
        {
            const auto& event = recordedEvents[e];
            if (event.kind != Event::blockingLock && wentThroughRubberBand (event))
                ++(event.kind == Event::allocation ? rubberBandAllocations : rubberBandFrees);
            else
                ++ours[(event.kind == Event::allocation ? "allocation"
                        : event.kind == Event::free     ? "free"
                                                        : "blocking lock") +
                       describeStack (event)];
        }
        ASSERT_LT (recordedCount.load(), maxRecordedEvents) << "too many events to tell apart";
        std::cout << "[ measured ] " << rate << " Hz, " << secondsPerRate << " s: Rubber Band's own residue "
                  << rubberBandAllocations << " allocations, " << rubberBandFrees << " frees; " << allocations.load()
                  << " allocations, " << frees.load() << " frees, " << locks.load() << " blocking locks in all\n";
        RecordProperty ("rubberBandResidue" + std::to_string ((int) rate),
                        std::to_string (rubberBandAllocations) + " allocations, " + std::to_string (rubberBandFrees) + " frees");
        for (const auto& [what, times] : ours)
            ADD_FAILURE() << rate << " Hz: the audio thread made " << times << " x " << what;
        EXPECT_EQ (locks.load(), 0) << rate;
#else
        // the sanitizers own malloc and cannot tell Rubber Band's residue apart;
        // they look for memory and thread faults here, the normal build counts
        juce::ignoreUnused (allocations, frees, locks);
#endif

        // once the bursts and the automation are over, the plug-in recovers: defaults, clean noise in, sound out
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        std::vector<float> clean ((size_t) processor.getLatencySamples() + (size_t) rate);
        std::mt19937 rng (41u);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        for (auto& v : clean)
            v = u (rng);
        const auto out = runThrough (processor, clean, preparedBlock);
        const auto lastQuarter = out.getRMSLevel (0, out.getNumSamples() * 3 / 4, out.getNumSamples() / 4);
        EXPECT_TRUE (std::isfinite (lastQuarter)) << rate;
        EXPECT_GT (lastQuarter, 0.05f) << rate << " Hz: still silent after the bursts";
    }
    documents.deleteRecursively();
}
