#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestHost.h"
#include "audio/PitchShifter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

// Counts heap allocations made by the thread that plays the audio thread.
// ScopedAllocationCount sees operator new (our code and JUCE); Rubber Band
// allocates with malloc and posix_memalign, so on glibc those are counted here
// as well (not under the sanitizers, which own malloc themselves).

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationsCounted = 0;

inline void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationsCounted;
}

struct AllocationCounter
{
    AllocationCounter()
    {
        allocationsCounted = 0;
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
#endif
