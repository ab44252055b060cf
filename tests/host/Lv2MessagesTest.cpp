// The LV2 build's control messages, through a small lilv host: the values the plug-in reports
// after activation, and its answers when a host asks for values (patch:Get), as a host's generic
// window does when it opens.
#include "Lv2Chain.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
        // The bundle's folder, not the bundle: lilv scans LV2_PATH's folders for bundles.
        const std::string dir = NIMBRALE_LV2_DIR;
        setenv("LV2_PATH", dir.substr(0, dir.find_last_of('/')).c_str(), 1);
        world = lilv_world_new();
        lilv_world_load_all(world);
        LilvNode* node = lilv_new_uri(world, uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
        lilv_node_free(node);
        ASSERT_NE(plugin, nullptr);
        instance = std::make_unique<peers::Lv2Plugin>(world, plugin, 48000.0, block, urids);
        ASSERT_TRUE(instance->ok()) << instance->error;
    }
    void TearDown() override
    {
        instance.reset();
        lilv_world_free(world);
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
    LilvWorld* world = nullptr;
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
