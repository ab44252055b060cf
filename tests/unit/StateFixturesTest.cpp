#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace nimbrale;
using namespace testutil;

namespace
{
juce::MemoryBlock fixture(const char* name)
{
    juce::MemoryBlock block;
    juce::File(NIMBRALE_FIXTURES_DIR).getChildFile(name).loadFileAsData(block);
    return block;
}
} // namespace

TEST(StateFixtures, RestoreToTheExpectedValues)
{
    struct Expect
    {
        const char* id;
        float value;
    };
    struct Row
    {
        const char* file;
        std::vector<Expect> values;
    };
    // Starting values, set before each restore, show which parameters a state leaves alone.
    const std::vector<Expect> before{{"delay", 0.8f}, {"depth", 0.4f}, {"routing", 2.0f}, {"mixMod", 0.9f}};
    const std::vector<Row> rows{
        {"every-parameter.bin",
         {{"balance", 0.73f},
          {"delay", 1.25f},
          {"depth", 0.66f},
          {"feedbackDelay", 0.42f},
          {"rateMod", 7.35f},
          {"routing", 3},
          {"lfoAmount", 64},
          {"velocityRelease", 7},
          {"presets", 9},
          {"sync", 1},
          {"bypass", 0},
          {"depthInner", 5},
          {"balanceInner", 4}}},
        {"upper-case-root.bin", {{"balance", 0.73f}, {"delay", 1.25f}, {"routing", 3}}},
        {"missing-params.bin", {{"delay", 1.5f}, {"routing", 5}, {"depth", 0.4f}, {"mixMod", 0.9f}}},
        {"unknown-ids.bin", {{"delay", 0.9f}, {"depth", 0.4f}, {"routing", 2}}},
        {"out-of-range.bin",
         {{"delay", 2.0f},
          {"depth", 0.01f},
          {"routing", 8},
          {"lfoRate", 1},
          {"presets", 10},
          {"rateMod", 20.0f},
          {"feedbackDelay", 0.01f}}},
        {"non-finite.bin", {{"delay", 0.4f}, {"feedbackDelay", 0.7f}, {"routing", 8}, {"depth", 0.5f}}},
    };
    for (const auto& row : rows)
    {
        NimbraleAudioProcessor p;
        for (const auto& b : before)
            setValue(p, b.id, b.value);
        const auto block = fixture(row.file);
        ASSERT_GT(block.getSize(), 9u) << row.file;
        restore(p, block);
        for (const auto& e : row.values)
            EXPECT_NEAR(valueOf(p, e.id), e.value, 1e-5f) << row.file << " " << e.id;

        // Whatever came in, a save and a restore into a fresh instance give the same bytes again.
        p.prepareToPlay(44100.0, 128);
        const auto first = save(p);
        NimbraleAudioProcessor q;
        restore(q, first);
        q.prepareToPlay(44100.0, 128);
        EXPECT_EQ(save(q), first) << row.file;
    }
}

TEST(StateFixtures, ControlStateOfAFullState)
{
    NimbraleAudioProcessor p;
    restore(p, fixture("every-parameter.bin"));
    p.prepareToPlay(48000.0, 256);
    EXPECT_TRUE(p.depthColour == "yellow");
    EXPECT_TRUE(p.balanceColour == "pink");
    EXPECT_TRUE(p.delayColour == "yellow");
    EXPECT_TRUE(p.mixDelayColour == "pink");
    EXPECT_TRUE(p.rateModColour == "pink");
    EXPECT_TRUE(p.feedbackModColour == "red");
    EXPECT_TRUE(p.bypassed.load());
    EXPECT_TRUE(p.syncEnabled.load());
    EXPECT_EQ(p.presetIndex.load(), 9);
}
