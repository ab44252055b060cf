// Saved states at the reader's limits: every shape restores promptly, the limits hold exactly,
// and what is saved afterwards stays small.
#include "HostileStates.h"
#include "TestHelpers.h"
#include "state/SavedState.h"
#include "state/StateXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

using namespace nimbrale;
using namespace testutil;

namespace
{
constexpr float before = 0.7f; // the delay before each restore: still there if it was refused
constexpr size_t smallSave = 4096;

// Restores `block` into `p` on another thread and gives it 10 s: a restore that takes longer
// fails the whole run rather than hanging it (the thread cannot be stopped). Returns the seconds
// the restore took.
double restoreGuarded(NimbraleAudioProcessor& p, const juce::MemoryBlock& block, const std::string& what)
{
    auto run =
        std::async(std::launch::async,
                   [&]
                   {
                       const auto start = std::chrono::steady_clock::now();
                       restore(p, block);
                       return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                   });
    if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    {
        std::fprintf(stderr, "restoring %s did not return within 10 s\n", what.c_str());
        std::abort();
    }
    return run.get();
}

std::unique_ptr<juce::XmlElement> savedXml(const juce::MemoryBlock& saved)
{
    return juce::parseXML(juce::String(juce::CharPointer_UTF8(static_cast<const char*>(saved.getData()) + 8),
                                       saved.getSize() - 9));
}

int paramsWhoseId(const juce::XmlElement& xml, const std::function<bool(const juce::String&)>& matches)
{
    int n = 0;
    for (auto* e : xml.getChildIterator())
        n += matches(e->getStringAttribute("id")) ? 1 : 0;
    return n;
}

std::string params(int count, const std::function<std::string(int)>& item)
{
    std::string text = hostile::declaration + "<Nimbrale>";
    for (int i = 0; i < count; ++i)
        text += item(i);
    return text + "</Nimbrale>";
}
} // namespace

TEST(StateLimits, EveryShapeAtTheReadersSizeLimitRestoresPromptlyAndSavesSmall)
{
    struct Row
    {
        const char* shape;
        float delay;       // after the restore: `before` where the state is refused
        size_t savedBelow; // bytes
    };
    // What a state keeps of what this version does not know, written out, beside the rest.
    constexpr size_t keptUnknown = smallSave + UsableParamLimits::maxKeptUnknownBytes;
    const Row rows[] = {
        {"entities", before, smallSave},    // a document type declaration is never ours
        {"children", before, smallSave},    // more PARAMs than a state can hold
        {"attributes", before, smallSave},  // more attributes than an element can hold
        {"unknown ids", before, smallSave}, // more PARAMs than a state can hold
        // Accepted: what grows when written is kept only as far as the next reader takes it.
        {"non-ASCII root attribute", 0.5f, keptUnknown},
        {"escaping root attribute", 0.5f, keptUnknown},
        {"unknown ids of emoji", 0.5f, keptUnknown},
        {"longest value", 0.5f, smallSave}, // one long number: accepted, and saved short
    };
    const auto shapes = hostile::shapes();
    for (const auto& row : rows)
    {
        const auto shape =
            std::find_if(shapes.begin(), shapes.end(),
                         [&](const hostile::Shape& s) { return std::string(s.name) == row.shape; });
        ASSERT_NE(shape, shapes.end()) << row.shape;
        const auto text = shape->xml((size_t)StateXmlLimits::maxTextBytes);
        ASSERT_EQ(text.size(), (size_t)StateXmlLimits::maxTextBytes) << row.shape;

        NimbraleAudioProcessor p;
        setValue(p, ParamID::delay, before);
        const double seconds = restoreGuarded(p, hostile::stateBytes(text), row.shape);
        EXPECT_LT(seconds, 2.0) << row.shape;
        EXPECT_NEAR(valueOf(p, ParamID::delay), row.delay, 1e-6f) << row.shape;
        p.prepareToPlay(48000.0, 64);
        const auto saved = save(p);
        EXPECT_LT(saved.getSize(), row.savedBelow) << row.shape;

        // What was saved restores to the same bytes.
        NimbraleAudioProcessor q;
        restore(q, saved);
        q.prepareToPlay(48000.0, 64);
        EXPECT_EQ(save(q), saved) << row.shape;
    }
}

TEST(StateLimits, TextOneBytePastTheLimitIsRefused)
{
    const auto shapes = hostile::shapes();
    const auto& longest = shapes.back();
    ASSERT_STREQ(longest.name, "longest value");
    for (const auto size : {(size_t)StateXmlLimits::maxTextBytes, (size_t)StateXmlLimits::maxTextBytes + 1})
    {
        NimbraleAudioProcessor p;
        setValue(p, ParamID::delay, before);
        restoreGuarded(p, hostile::stateBytes(longest.xml(size)), "a long value");
        EXPECT_NEAR(valueOf(p, ParamID::delay), size == (size_t)StateXmlLimits::maxTextBytes ? 0.5f : before,
                    1e-6f)
            << size << " bytes";
    }
}

TEST(StateLimits, ElementLimitsHoldExactly)
{
    const int children = StateXmlLimits::maxChildren, attributes = StateXmlLimits::maxAttributes;
    const auto unknown = [](int i) { return "<PARAM id=\"future" + std::to_string(i) + "\" value=\"1\"/>"; };
    const auto withAttributes = [](int count)
    {
        std::string e = "<PARAM id=\"delay\" value=\"0.5\"";
        for (int i = 2; i < count; ++i)
            e += " a" + std::to_string(i) + "=\"0\"";
        return e + "/>";
    };
    struct Row
    {
        const char* what;
        std::string xml;
        float delay;        // after the restore
        int futureIdsSaved; // PARAMs of unknown ids in the next save
    };
    const std::string longText(UsableParamLimits::maxUnknownTextLength, '7');
    const Row rows[] = {
        {"the most children, all unknown", params(children, unknown), before,
         UsableParamLimits::maxUnknownIds},
        {"one child too many", params(children + 1, unknown), before, 0},
        {"the most attributes", params(1, [&](int) { return withAttributes(attributes); }), 0.5f, 0},
        {"one attribute too many", params(1, [&](int) { return withAttributes(attributes + 1); }), before, 0},
        {"duplicates of a known id: the first wins",
         params(children, [](int i)
                { return "<PARAM id=\"delay\" value=\"" + std::to_string(0.3 + 0.001 * i) + "\"/>"; }),
         0.3f, 0},
        {"a document type without entities", hostile::declaration + "<!DOCTYPE Nimbrale><Nimbrale/>", before,
         0},
        {"duplicates of an unknown id: the first is kept",
         params(3, [](int) { return std::string("<PARAM id=\"future1\" value=\"2\"/>"); }), before, 1},
        {"an unknown id with the longest value kept",
         params(1, [&](int) { return "<PARAM id=\"future1\" value=\"" + longText + "\"/>"; }), before, 1},
        {"an unknown id with a longer value dropped",
         params(1, [&](int) { return "<PARAM id=\"future1\" value=\"" + longText + "7\"/>"; }), before, 0},
    };
    for (const auto& row : rows)
    {
        NimbraleAudioProcessor p;
        setValue(p, ParamID::delay, before);
        restoreGuarded(p, hostile::stateBytes(row.xml), row.what);
        EXPECT_NEAR(valueOf(p, ParamID::delay), row.delay, 1e-6f) << row.what;
        const auto saved = save(p);
        EXPECT_LT(saved.getSize(), smallSave) << row.what;
        const auto xml = savedXml(saved);
        ASSERT_NE(xml, nullptr) << row.what;
        EXPECT_EQ(paramsWhoseId(*xml, [](const juce::String& id) { return id.startsWith("future"); }),
                  row.futureIdsSaved)
            << row.what;
        EXPECT_EQ(paramsWhoseId(*xml, [](const juce::String& id) { return id == "delay"; }), 1) << row.what;
        for (auto* e : xml->getChildIterator())
            EXPECT_EQ(e->getNumAttributes(), 2) << row.what << ": " << e->toString();
        if (row.futureIdsSaved == UsableParamLimits::maxUnknownIds)
        {
            EXPECT_NE(xml->getChildByAttribute("id", "future63"), nullptr) << "the first ones are kept";
        }
    }
}
