#include "dsp/lanes/PhaseSine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <limits>
#include <vector>

using namespace nimbrale;

// The oscillator's phase is a float from 0 to 1, so every argument the sine can meet is among the
// 1,065,353,217 floats in that range: the replica must give std::sin's bits for each, four at a
// time, one at a time (the end of a run) and in its portable form.
TEST(PhaseSine, TheReplicaGivesTheLibrarysSineForEveryPhase)
{
    if (!PhaseSine::fourAtATimeAvailable())
        GTEST_SKIP() << "this processor runs the library's sine one phase at a time";
    if (!PhaseSine::libraryIsTheReference())
        GTEST_SKIP() << "this system's sine is not the one the replica copies (the stored renders hold it)";

    constexpr std::uint32_t one = 0x3f800000u;
    constexpr int run = 1 << 16;
    std::vector<float> phases(run), fast(run), single(run), reference(run), portable(run);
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
        PhaseSine::portable(phases.data(), portable.data(), n);
        if (std::memcmp(fast.data(), reference.data(), (size_t)n * sizeof(float)) != 0 ||
            std::memcmp(single.data(), reference.data(), (size_t)n * sizeof(float)) != 0 ||
            std::memcmp(portable.data(), reference.data(), (size_t)n * sizeof(float)) != 0)
            for (int i = 0; i < n; ++i)
                if (std::memcmp(&fast[(size_t)i], &reference[(size_t)i], sizeof(float)) != 0 ||
                    std::memcmp(&single[(size_t)i], &reference[(size_t)i], sizeof(float)) != 0 ||
                    std::memcmp(&portable[(size_t)i], &reference[(size_t)i], sizeof(float)) != 0)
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

namespace
{
// The sine of every 61st phase from 0 to 1 (17.5 million of them; the odd stride meets every
// pattern of the low bits), hashed in blocks of 2^20 phases' bits, so that a system without the
// reference library (arm64, under emulation) checks its replica against the bits that glibc's
// sine gives on x86-64, stored with the sources.
std::vector<std::uint64_t> blockHashes(PhaseSine::Run sine)
{
    constexpr std::uint32_t one = 0x3f800000u, stride = 61u, block = 1u << 20;
    std::vector<std::uint64_t> hashes;
    std::vector<float> phases, sines;
    for (std::uint64_t start = 0; start <= one; start += block)
    {
        phases.clear();
        for (std::uint64_t bits = (start + stride - 1) / stride * stride; bits < start + block && bits <= one;
             bits += stride)
        {
            const auto b = (std::uint32_t)bits;
            float f;
            std::memcpy(&f, &b, sizeof f);
            phases.push_back(f);
        }
        sines.resize(phases.size());
        sine(phases.data(), sines.data(), (int)phases.size());
        std::uint64_t h = 1469598103934665603ull;
        for (float v : sines)
        {
            std::uint32_t b;
            std::memcpy(&b, &v, sizeof b);
            h = (h ^ b) * 1099511628211ull;
        }
        hashes.push_back(h);
    }
    return hashes;
}
} // namespace

TEST(PhaseSine, ThePortableFormGivesTheStoredReferenceBits)
{
    const std::string path = std::string(NIMBRALE_FIXTURES_DIR) + "/phase-sine-reference.txt";
    if (std::getenv("NIMBRALE_REGENERATE_GOLDEN") != nullptr)
    {
        if (!PhaseSine::libraryIsTheReference() || !PhaseSine::fourAtATimeAvailable())
            GTEST_SKIP() << "the reference is written where the library's sine is the one copied";
        std::ofstream out(path);
        for (const auto h : blockHashes(&PhaseSine::oneAtATime))
            out << h << '\n';
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::vector<std::uint64_t> stored;
    for (std::uint64_t h; in >> h;)
        stored.push_back(h);
    const auto portable = blockHashes(&PhaseSine::portable);
    ASSERT_EQ(portable.size(), stored.size());
    int differing = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        if (portable[i] != stored[i] && ++differing <= 5)
            ADD_FAILURE() << "phases from block " << i << " (of 2^20 phases' bits) differ";
    EXPECT_EQ(differing, 0);
    // And what the engine runs here gives them too.
    EXPECT_EQ(blockHashes(PhaseSine::run()), stored);
}

// The test switch that puts an x86-64 with FMA onto the portable form reaches the engine.
TEST(PhaseSine, TheSwitchPutsTheEngineOnThePortableForm)
{
    if (!PhaseSine::portableForced())
        GTEST_SKIP() << "NIMBRALE_SINE=portable is not set";
    EXPECT_EQ(PhaseSine::run(), PhaseSine::Run(&PhaseSine::portable));
}
