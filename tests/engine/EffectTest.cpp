// The whole effect as the processor, the renderer and the benchmarks drive it, without the
// framework: its real-time promises and what a reset and a bypass do.
#include "AllocationCounter.h"
#include "controls/Routings.h"
#include "dsp/Effect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace nimbrale;

namespace
{
// The fields go in order: the modulation settings, the delay settings, which section runs first,
// and the bypass. The delay of 0.01 s is 480 samples at 48 kHz, short enough for its echoes to
// fall inside the blocks used here.
Effect::Settings settingsFor(const Routing& routing, bool bypassed = false)
{
    return {{0.6f, 5.0f, 0.5f, 0.7f, routing.chorus, routing.side},
            {0.4f, 0.01f, 0.8f, 0.6f, routing.side},
            routing.modulationFirst,
            bypassed};
}

// The same seed gives the same samples again, so the tests take a different seed for each side to
// keep left and right distinct.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = u(rng);
    return v;
}
} // namespace

// The no-allocation tests mean something only where the counter counts: on Linux and on Windows
// (outside the sanitizer builds) it must, and it must see both kinds of allocation.
TEST(Effect, TheAllocationCounterSeesMallocAndNew)
{
#if (defined(__GLIBC__) || defined(_WIN32)) && !defined(NIMBRALE_SANITIZED)
    ASSERT_TRUE(ScopedAllocationCount::available());
#endif
    if (!ScopedAllocationCount::available())
        GTEST_SKIP() << "no allocation counter in this build";
    void* (*volatile allocate)(std::size_t) = std::malloc; // not optimised away
    ScopedAllocationCount count;
    void* memory = allocate(100);
    auto* object = new std::vector<float>(1000);
    // The pointer escapes, so that no compiler may leave out the pair of new and delete (clang does).
    void* volatile escaped = object;
    EXPECT_GE(count.count(), 2u);
    delete static_cast<std::vector<float>*>(escaped);
    std::free(memory);
}

TEST(Effect, ProcessingNeverAllocatesAtAnyBlockSize)
{
    if (!ScopedAllocationCount::available())
        GTEST_SKIP() << "no allocation counter in this build";
    for (const Routing& routing : routingTable)
        for (const bool bypassed : {false, true})
        {
            Effect effect;
            effect.prepare(44100.0);
            const auto s = settingsFor(routing, bypassed);
            // Sized for the longest block below and filled before the counter starts, so the
            // test's own memory is not counted.
            auto left = noise(3 * Effect::scratchSize + 7, 1), right = noise(left.size(), 2);
            ScopedAllocationCount count;
            // The sizes include an empty block, a full scratch buffer, one sample more, and three
            // buffers with seven left over, so the splitting of long blocks is covered.
            for (const int n : {0, 1, 3, 64, 511, Effect::scratchSize, Effect::scratchSize + 1,
                                3 * Effect::scratchSize + 7})
            {
                effect.process(left.data(), right.data(), n, s);
                effect.processMono(left.data(), n, s);
            }
            // The reset is inside the counted stretch as well, so it must not allocate either.
            effect.reset();
            EXPECT_EQ(count.count(), 0u) << routing.label << (bypassed ? ", bypassed" : "");
        }
}

TEST(Effect, AResetLeavesItAsAFreshPreparationDoes)
{
    for (const Routing& routing : routingTable)
    {
        const auto s = settingsFor(routing);
        Effect played, fresh;
        played.prepare(48000.0);
        fresh.prepare(48000.0);
        // 20000 samples are many times the 480-sample delay, so the lines hold old signal that a
        // partial reset would let through into the comparison below.
        auto l = noise(20000, 3), r = noise(20000, 4);
        played.process(l.data(), r.data(), (int)l.size(), s);
        played.reset();
        EXPECT_EQ(played.meter.level(), 0.0f);

        auto a = noise(4096, 5), b = noise(4096, 6);
        // Copied before processing because process() overwrites its buffers.
        auto c = a, d = b;
        played.process(a.data(), b.data(), (int)a.size(), s);
        fresh.process(c.data(), d.data(), (int)c.size(), s);
        EXPECT_EQ(a, c) << routing.label;
        EXPECT_EQ(b, d) << routing.label;
    }
}

TEST(Effect, ABypassedBlockPassesTheInputAndTheMeterReadsNothing)
{
    Effect effect;
    effect.prepare(48000.0);
    auto l = noise(1000, 7), r = noise(1000, 8);
    // An unbypassed block comes first to raise the meter. Without it, the zero expected after the
    // bypassed block would prove nothing.
    effect.process(l.data(), r.data(), (int)l.size(), settingsFor(routingOf(5)));
    ASSERT_GT(effect.meter.level(), 0.0f);

    auto bl = noise(777, 9), br = noise(777, 10);
    const auto inL = bl, inR = br;
    effect.process(bl.data(), br.data(), (int)bl.size(), settingsFor(routingOf(5), true));
    EXPECT_EQ(bl, inL);
    EXPECT_EQ(br, inR);
    EXPECT_EQ(effect.meter.level(), 0.0f);
}
