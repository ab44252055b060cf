#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>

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
          {"feedbackDelay", 0.7f}}}, // "abc" is not a number: the default, not a clamped 0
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

TEST(StateFixtures, OurReaderRestoresExactlyWhatTheFrameworkReaderDid)
{
    // Every state the plug-in has written, and every odd one kept as a fixture, gives the same
    // parameters and the same saved bytes whichever parser read it. (The framework's parser is
    // run here on these known files only.)
    for (const char* file : {"every-parameter.bin", "upper-case-root.bin", "missing-params.bin",
                             "unknown-ids.bin", "out-of-range.bin", "non-finite.bin"})
    {
        const auto block = fixture(file);
        NimbraleAudioProcessor ours;
        restore(ours, block);
        ours.prepareToPlay(44100.0, 64);

        // The same restore with the framework's reader: its tree, then our own rules.
        NimbraleAudioProcessor theirs;
        const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
        ASSERT_NE(xml, nullptr) << file;
        const auto fromFramework = stateFromXml(xml->toString(juce::XmlElement::TextFormat().singleLine()));
        restore(theirs, fromFramework);
        theirs.prepareToPlay(44100.0, 64);

        for (const auto& spec : parameterTable)
            EXPECT_TRUE(identical(valueOf(ours, spec.id), valueOf(theirs, spec.id)))
                << file << " " << spec.id;
        EXPECT_EQ(save(ours), save(theirs)) << file;
    }
}

TEST(StateFixtures, DamagedTextThatHangsTheFrameworkParserIsRefusedQuickly)
{
    const auto block = fixture("xml-parser-hang.bin");
    ASSERT_EQ(block.getSize(), 120u);
    auto restoreIt = std::async(std::launch::async,
                                [&]
                                {
                                    NimbraleAudioProcessor p;
                                    setValue(p, ParamID::delay, 0.7f);
                                    restore(p, block);
                                    return valueOf(p, ParamID::delay);
                                });
    if (restoreIt.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
    {
        std::fprintf(stderr, "restoring xml-parser-hang.bin did not return within 5 s\n");
        std::abort(); // the thread cannot be stopped: fail the whole run instead of hanging it
    }
    EXPECT_FLOAT_EQ(restoreIt.get(), 0.7f); // refused: nothing changed
}

TEST(StateFixtures, UnknownElementWithNaNNeverReachesTheSave)
{
    const auto block = fixture("unknown-element-nan.bin");
    ASSERT_EQ(block.getSize(), 137u);
    NimbraleAudioProcessor p;
    setValue(p, ParamID::delay, 1.2f);
    restore(p, block);
    const auto saved = save(p); // under UBSan this is where NaN was turned into an integer
    const juce::String text(juce::CharPointer_UTF8(static_cast<const char*>(saved.getData()) + 8),
                            saved.getSize() - 9);
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    for (auto* e : xml->getChildIterator())
    {
        EXPECT_EQ(e->getTagName(), "PARAM");
        const auto v = e->getStringAttribute("value");
        EXPECT_FALSE(v.containsIgnoreCase("nan") || v.containsIgnoreCase("inf")) << e->toString();
    }
    EXPECT_TRUE(std::isfinite(valueOf(p, ParamID::delay)));
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::delay), 1.2f);
}
