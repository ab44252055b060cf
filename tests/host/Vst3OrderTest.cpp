// The VST3 build through a minimal host of our own, on the SDK's interface headers alone: the
// framework's host follows one order of set-up calls, and the VST3 documents allow others. A
// changed tail must reach the host whether it hands over its component handler before or after
// connecting the component and the controller.
#include <gtest/gtest.h>

#include "Vst3Module.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace Steinberg;

namespace
{
bool same(const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual(a, b);
}

// Objects on the host's side live as long as the test: their counts are not kept.
struct Host : Vst::IHostApplication
{
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (same(wanted, FUnknown_iid) || same(wanted, Vst::IHostApplication_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char* text = "order test";
        for (size_t i = 0; i <= std::strlen(text); ++i)
            name[i] = (Vst::TChar)text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

struct Handler : Vst::IComponentHandler
{
    std::atomic<int> tailRestarts{0};
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (same(wanted, FUnknown_iid) || same(wanted, Vst::IComponentHandler_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if ((flags & Vst::kLatencyChanged) != 0)
            ++tailRestarts;
        return kResultOk;
    }
};

template <typename Interface> Interface* query(FUnknown* object, const TUID iid)
{
    void* out = nullptr;
    return object->queryInterface(iid, &out) == kResultOk ? static_cast<Interface*>(out) : nullptr;
}

class Vst3Order : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << NIMBRALE_VST3_BINARY << ": " << module.error;
        factory = module.factory;
    }
    Vst3Module module{NIMBRALE_VST3_BINARY};
    IPluginFactory* factory = nullptr;
};
} // namespace

TEST_P(Vst3Order, ATailChangeReachesTheHostWhicheverOrderItGivesItsHandler)
{
    const bool handlerAfterConnecting = GetParam();
    Host host;
    Handler handler;

    Vst3Instance instance(factory, &host);
    ASSERT_TRUE(instance.ready()) << instance.error;
    auto* component = instance.component;
    auto* controller = instance.controller;

    if (!handlerAfterConnecting)
        controller->setComponentHandler(&handler);
    instance.connect();
    if (handlerAfterConnecting)
        controller->setComponentHandler(&handler);

    auto* processor = query<Vst::IAudioProcessor>(component, Vst::IAudioProcessor_iid);
    ASSERT_NE(processor, nullptr);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component->setActive(true), kResultOk);
    const auto before = processor->getTailSamples(); // the host reads the tail as it activates

    // Every parameter to its top: the longest delay and feedback, a much longer tail.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk)
            controller->setParamNormalized(info.id, 1.0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (handler.tailRestarts.load() == 0 && std::chrono::steady_clock::now() < deadline)
    {
        Vst3Module::dispatchMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(handler.tailRestarts.load(), 1)
        << "no restart within 5 s; the handler was given " << (handlerAfterConnecting ? "after" : "before")
        << " connecting";
    EXPECT_GT(processor->getTailSamples(), before) << "the tail the host reads again";

    component->setActive(false);
    controller->setComponentHandler(nullptr);
    processor->release();
}

INSTANTIATE_TEST_SUITE_P(Orders, Vst3Order, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& order)
                         { return std::string(order.param ? "HandlerAfterConnecting" : "HandlerFirst"); });
