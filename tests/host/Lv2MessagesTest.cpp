// The LV2 build's control messages, through a small lilv host: the values the plug-in reports
// after activation, and its answers when a host asks for values (patch:Get), as a host's generic
// window does when it opens.
#include "Lv2Chain.h"

#include <gtest/gtest.h>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string uri = NIMBRALE_LV2_URI;
std::string property(const char* id)
{
    return uri + ":" + id;
}

class Lv2Messages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::make_unique<peers::Lv2Folder>(peers::Lv2Folder::testedFolder(NIMBRALE_LV2_DIR), uri);
        ASSERT_NE(folder->plugin, nullptr);
        instance = newInstance();
        ASSERT_TRUE(instance->ok()) << instance->error;
    }
    void TearDown() override
    {
        instance.reset();
        folder.reset();
    }
    std::unique_ptr<peers::Lv2Plugin> newInstance()
    {
        return std::make_unique<peers::Lv2Plugin>(folder->world, folder->plugin, 48000.0, block, urids);
    }
    // One block of silence; returns the values the plug-in sent in it, by property.
    std::map<std::string, std::vector<float>> runBlock()
    {
        std::vector<float> in(block, 0.0f), outL(block), outR(block);
        instance->run(in.data(), in.data(), outL.data(), outR.data(), block);
        std::map<std::string, std::vector<float>> sent;
        for (const auto& [name, value] : instance->patchValuesSent())
            sent[name].push_back(value);
        return sent;
    }
    // Exactly one value of `id` was sent, equal to `value` within float rounding (a value goes
    // out as the parameter's normalised value converted back).
    static void expectOne(std::map<std::string, std::vector<float>>& sent, const char* id, float value)
    {
        const auto& values = sent[property(id)];
        ASSERT_EQ(values.size(), 1u) << id << ": " << ::testing::PrintToString(values);
        EXPECT_FLOAT_EQ(values[0], value) << id;
    }
    static constexpr int block = 256;
    std::unique_ptr<peers::Lv2Folder> folder;
    peers::UridMap urids;
    std::unique_ptr<peers::Lv2Plugin> instance;
};
} // namespace

TEST_F(Lv2Messages, EveryValueIsReportedOnceAfterActivation)
{
    auto first = runBlock();
    EXPECT_EQ(first.size(), 24u);
    expectOne(first, "delay", 0.4f);
    expectOne(first, "routing", 8.0f);
    EXPECT_TRUE(runBlock().empty()) << "reported again without a change or a request";
}

TEST_F(Lv2Messages, AHostsRequestForAllValuesIsAnswered)
{
    runBlock();
    instance->setPatchParameter(property("delay"), 1.5f);
    runBlock();
    instance->requestPatchValues();
    auto answer = runBlock();
    ASSERT_EQ(answer.size(), 24u) << ::testing::PrintToString(answer);
    expectOne(answer, "delay", 1.5f);
    expectOne(answer, "feedbackDelay", 0.7f);
    expectOne(answer, "bypass", 1.0f);
    EXPECT_TRUE(runBlock().empty());
}

// Instances are found by their handle in pages of slots: one past the first page answers too.
TEST_F(Lv2Messages, AnyNumberOfLiveInstancesAnswer)
{
    std::vector<std::unique_ptr<peers::Lv2Plugin>> others;
    for (int i = 0; i < 300; ++i)
    {
        others.push_back(newInstance());
        ASSERT_TRUE(others.back()->ok()) << others.back()->error;
    }
    std::swap(instance, others.back());
    runBlock();
    instance->setPatchParameter(property("routing"), 4.0f);
    runBlock();
    instance->requestPatchValues(property("routing"));
    auto answer = runBlock();
    ASSERT_EQ(answer.size(), 1u) << ::testing::PrintToString(answer);
    expectOne(answer, "routing", 4.0f);
}

TEST_F(Lv2Messages, ARequestForOneValueIsAnsweredWithThatValue)
{
    runBlock();
    instance->setPatchParameter(property("routing"), 3.0f);
    runBlock();
    instance->requestPatchValues(property("routing"));
    auto answer = runBlock();
    ASSERT_EQ(answer.size(), 1u) << ::testing::PrintToString(answer);
    expectOne(answer, "routing", 3.0f);
}

namespace
{
// What is wrong with an atom output of `capacity` bytes of room, or "" if nothing: it must be a
// sequence of complete events that claims no more than the room (or, with less room than a
// sequence's header needs, the null atom), with every patch:Set carrying a property and a value.
std::string malformation(const LV2_Atom_Sequence& out, unsigned capacity, peers::UridMap& urids)
{
    if (capacity < sizeof(LV2_Atom_Sequence_Body))
        return out.atom.size == 0
                   ? ""
                   : "claims " + std::to_string(out.atom.size) + " bytes with no room for a sequence";
    if (out.atom.type != urids.map(LV2_ATOM__Sequence))
        return "not a sequence but " + urids.unmap(out.atom.type);
    if (out.atom.size < sizeof(LV2_Atom_Sequence_Body) || out.atom.size > capacity)
        return "claims " + std::to_string(out.atom.size) + " bytes";
    const auto* body = reinterpret_cast<const uint8_t*>(&out.body);
    const uint32_t size = out.atom.size;
    const unsigned object = urids.map(LV2_ATOM__Object), set = urids.map(LV2_PATCH__Set),
                   property = urids.map(LV2_PATCH__property), value = urids.map(LV2_PATCH__value);
    int64_t lastTime = 0;
    uint32_t at = sizeof(LV2_Atom_Sequence_Body);
    for (int n = 0; at < size; ++n)
    {
        const auto where = "event " + std::to_string(n) + " at " + std::to_string(at) + ": ";
        if (size - at < sizeof(LV2_Atom_Event))
            return where + "a header cut off";
        const auto& event = *reinterpret_cast<const LV2_Atom_Event*>(body + at);
        if (event.body.size > size - at - sizeof(LV2_Atom_Event))
            return where + "a body cut off";
        if (event.time.frames < lastTime)
            return where + "out of time order";
        lastTime = event.time.frames;
        if (event.body.type == object)
        {
            if (event.body.size < sizeof(LV2_Atom_Object_Body))
                return where + "an object without its header";
            const auto& obj = *reinterpret_cast<const LV2_Atom_Object*>(&event.body);
            bool hasProperty = false, hasValue = false;
            uint32_t p = sizeof(LV2_Atom_Object_Body);
            while (p < obj.atom.size)
            {
                if (obj.atom.size - p < sizeof(LV2_Atom_Property_Body))
                    return where + "a property cut off";
                const auto& prop = *reinterpret_cast<const LV2_Atom_Property_Body*>(
                    reinterpret_cast<const uint8_t*>(&obj.body) + p);
                if (prop.value.size > obj.atom.size - p - sizeof(LV2_Atom_Property_Body))
                    return where + "a property value cut off";
                hasProperty = hasProperty || prop.key == property;
                hasValue = hasValue || prop.key == value;
                p += (uint32_t)sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(prop.value.size);
            }
            if (obj.body.otype == set && !(hasProperty && hasValue))
                return where + "a patch:Set without its property or value";
        }
        at += (uint32_t)sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event.body.size);
    }
    return at == size ? "" : "the size ends inside the last event's padding";
}

// Capacities from nothing to a few events, and odd ones at and above the declared minimum (9920).
std::vector<unsigned> capacities()
{
    std::vector<unsigned> all;
    for (unsigned c = 0; c <= 200; ++c)
        all.push_back(c);
    for (unsigned c : {9920u, 9921u, 9927u, 9935u, 10001u, 10009u})
        all.push_back(c);
    return all;
}
constexpr unsigned declaredMinimum = 9920;
constexpr unsigned roomForOneAnswer = 8 + 72; // the sequence's header and one patch:Set of a float
} // namespace

// At every room a host may offer, every run's output is well formed and within the room, with
// nothing written past it; from the declared minimum up every answer comes in the run that was
// asked, and with room for at least one, every answer arrives within a few runs.
TEST_F(Lv2Messages, EveryOutputIsWellFormedWithinItsRoom)
{
    struct Scenario
    {
        const char* what;
        std::function<void()> ask;
        size_t answers; // values owed
        bool answered;  // all owed values arrive, in later runs where the room is short
    };
    const Scenario scenarios[] = {
        {"the report after activation", [] {}, 24, true},
        {"one patch:Get for all", [&] { instance->requestPatchValues(); }, 24, true},
        {"24 single requests in one block",
         [&]
         {
             for (const auto& spec : std::vector<const char*>{"depth",
                                                              "mixMod",
                                                              "rateMod",
                                                              "feedbackMod",
                                                              "depthInner",
                                                              "mixModInner",
                                                              "rateModInner",
                                                              "feedbackModInner",
                                                              "balance",
                                                              "delay",
                                                              "feedbackDelay",
                                                              "mixDelay",
                                                              "balanceInner",
                                                              "delayInner",
                                                              "feedbackDelayInner",
                                                              "mixDelayInner",
                                                              "routing",
                                                              "velocityAttack",
                                                              "velocityRelease",
                                                              "lfoAmount",
                                                              "lfoRate",
                                                              "sync",
                                                              "bypass",
                                                              "presets"})
                 instance->requestPatchValues(property(spec));
         },
         24, true},
        {"one request for a single property", [&] { instance->requestPatchValues(property("delay")); }, 1,
         true},
    };
    for (const unsigned capacity : capacities())
    {
        instance = newInstance();
        ASSERT_TRUE(instance->ok()) << instance->error;
        instance->setOutputCapacity(capacity);
        for (const auto& scenario : scenarios)
        {
            scenario.ask();
            std::map<std::string, int> arrived;
            size_t inFirstRun = 0;
            for (int run = 0; run < 30; ++run)
            {
                const auto sent = runBlock();
                const auto wrong = malformation(*instance->output(), capacity, urids);
                ASSERT_EQ(wrong, "") << scenario.what << ", capacity " << capacity << ", run " << run;
                ASSERT_TRUE(instance->guardIntact()) << scenario.what << ", capacity " << capacity;
                for (const auto& [name, values] : sent)
                    arrived[name] += (int)values.size();
                if (run == 0)
                    inFirstRun = arrived.size();
            }
            if (capacity >= declaredMinimum)
            {
                EXPECT_EQ(inFirstRun, scenario.answers) << scenario.what << ", capacity " << capacity;
            }
            else if (capacity >= roomForOneAnswer && scenario.answered)
            {
                // Answers that did not fit came in the next runs.
                EXPECT_EQ(arrived.size(), scenario.answers) << scenario.what << ", capacity " << capacity;
            }
        }
    }
}
