#include "dsp/lanes/PhaseSine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace nimbrale;

// The oscillator's phase is a float from 0 to 1, so every argument the sine can meet is among the
// 1,065,353,217 floats in that range: the replica must give std::sin's bits for each, four at a
// time and one at a time (the end of a run).
TEST(PhaseSine, TheReplicaGivesTheLibrarysSineForEveryPhase)
{
    if (!PhaseSine::fourAtATimeAvailable())
        GTEST_SKIP() << "this processor runs the library's sine one phase at a time";
    if (!PhaseSine::libraryIsTheReference())
        GTEST_SKIP() << "this system's sine is not the one the replica copies (the stored renders hold it)";

    constexpr std::uint32_t one = 0x3f800000u;
    constexpr int run = 1 << 16;
    std::vector<float> phases(run), fast(run), single(run), reference(run);
    std::uint64_t differences = 0;
    float firstPhase = -1.0f;
    for (std::uint64_t start = 0; start <= one; start += run)
    {
        const int n = (int)std::min<std::uint64_t>(run, one + 1 - start);
        for (int i = 0; i < n; ++i)
        {
            const auto bits = (std::uint32_t)(start + (std::uint64_t)i);
            std::memcpy(&phases[(size_t)i], &bits, sizeof(float));
        }
        PhaseSine::fourAtATime(phases.data(), fast.data(), n);
        // Runs of three take the one-at-a-time form for every phase.
        for (int i = 0; i < n; i += 3)
            PhaseSine::fourAtATime(phases.data() + i, single.data() + i, std::min(3, n - i));
        PhaseSine::oneAtATime(phases.data(), reference.data(), n);
        if (std::memcmp(fast.data(), reference.data(), (size_t)n * sizeof(float)) != 0 ||
            std::memcmp(single.data(), reference.data(), (size_t)n * sizeof(float)) != 0)
            for (int i = 0; i < n; ++i)
                if (std::memcmp(&fast[(size_t)i], &reference[(size_t)i], sizeof(float)) != 0 ||
                    std::memcmp(&single[(size_t)i], &reference[(size_t)i], sizeof(float)) != 0)
                {
                    if (differences++ == 0)
                        firstPhase = phases[(size_t)i];
                }
    }
    EXPECT_EQ(differences, 0u) << "first at phase " << firstPhase;
    // And the engine uses it.
    EXPECT_NE(PhaseSine::run(), PhaseSine::Run(&PhaseSine::oneAtATime));
}

// Arguments the oscillator never makes still get the library's answer: large, negative, not a
// number, infinite, and runs whose length is not a multiple of four.
TEST(PhaseSine, OtherArgumentsFallBackToTheLibrary)
{
    if (!PhaseSine::libraryIsTheReference())
        GTEST_SKIP() << "this system's sine is not the one the replica copies";
    const std::vector<float> phases = {0.0f,
                                       -0.0f,
                                       1e-30f,
                                       0.25f,
                                       -0.3f,
                                       19.5f,
                                       20.0f,
                                       1e6f,
                                       -1e6f,
                                       std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(),
                                       0.999f,
                                       0.5f};
    for (int n = 1; n <= (int)phases.size(); ++n)
    {
        std::vector<float> fast((size_t)n), reference((size_t)n);
        PhaseSine::run()(phases.data(), fast.data(), n);
        PhaseSine::oneAtATime(phases.data(), reference.data(), n);
        EXPECT_EQ(std::memcmp(fast.data(), reference.data(), (size_t)n * sizeof(float)), 0) << n;
    }
}
