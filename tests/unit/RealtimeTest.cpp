/*
 * Runs processBlock under an allocation counter, in stereo and mono, for routings 1 to 8, bypass
 * and sync on and off, and block sizes from empty to the prepared maximum. A second test allocates
 * on purpose, because a count of zero proves nothing unless the counter is known to notice. Both
 * tests skip when the counter is unavailable.
 */
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

using namespace nimbrale;
using namespace testutil;

TEST(Realtime, ProcessBlockNeverAllocates)
{
    if (!ScopedAllocationCount::available())
        GTEST_SKIP() << "the allocation counter is off in sanitizer builds";
    for (bool mono : {false, true})
    {
        FixedPlayHead head;
        head.bpm = 128.0;
        NimbraleAudioProcessor p;
        if (mono)
        {
            // The layout changes before prepareToPlay, so the instance is prepared for the one
            // channel it will be given.
            ASSERT_TRUE(useMonoLayout(p));
        }
        p.setPlayHead(&head);
        p.prepareToPlay(48000.0, 4096);
        const int channels = mono ? 1 : 2;
        juce::AudioBuffer<float> buffer(channels, 4096);
        juce::MidiBuffer midi;
        for (int routing = 1; routing <= 8; ++routing)
            for (bool bypass : {false, true})
                for (bool sync : {false, true})
                    for (int size : {0, 1, 7, 4096})
                    {
                        setValue(p, ParamID::routing, (float)routing);
                        p.bypassed = bypass;
                        p.syncEnabled = sync;
                        for (int c = 0; c < channels; ++c)
                            for (int i = 0; i < 4096; ++i)
                                buffer.setSample(c, i, std::sin((float)i * 0.01f));
                        // A view of the first size samples of buffer, not a copy. It is built,
                        // like the settings above, before the counter starts, so only processBlock
                        // and reset are measured.
                        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), channels, 0, size);
                        ScopedAllocationCount allocations;
                        p.processBlock(block, midi);
                        if (size == 7)
                            p.reset(); // a host's seek, between blocks on the audio thread
                        EXPECT_EQ(allocations.count(), 0u)
                            << "routing " << routing << " bypass " << bypass << " sync " << sync << " size "
                            << size << " mono " << mono;
                    }
    }
}

TEST(Realtime, AllocationCounterSeesAllocations)
{
    if (!ScopedAllocationCount::available())
        GTEST_SKIP() << "the allocation counter is off in sanitizer builds";
    // Through a volatile pointer, so the compiler cannot drop the allocation pair.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    ScopedAllocationCount allocations;
    void* memory = allocate(100);
    EXPECT_EQ(allocations.count(), 1u);
    // Freed after the count is read, so the expected 1 stands for the malloc alone.
    std::free(memory);
}
