// The VST3 build through a minimal host of our own, on the SDK's interface headers alone: the
// framework's host follows one order of set-up calls, and the VST3 documents allow others. A
// changed tail must reach the host whether it hands over its component handler before or after
// connecting the component and the controller.
#include <gtest/gtest.h>

#include "Vst3Host.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/Vst3Interfaces.h"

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

// The module loaded, its factory at hand; a test's parameter of type Param.
template <class Param> class ModuleTest : public ::testing::TestWithParam<Param>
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

class Vst3Order : public ModuleTest<bool>
{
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

namespace
{
// A host's component handler that counts its references and every call that reaches it after
// its controller was terminated: a host may free it then.
struct CountedHandler : Vst::IComponentHandler
{
    std::atomic<int> references{1}; // the host's own
    std::atomic<bool> retired{false};
    std::atomic<int> lateCalls{0};
    void called()
    {
        if (retired.load())
            ++lateCalls;
    }
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        called();
        if (same(wanted, FUnknown_iid) || same(wanted, Vst::IComponentHandler_iid))
        {
            *obj = this;
            ++references;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override
    {
        called();
        return (uint32)++references;
    }
    uint32 PLUGIN_API release() override
    {
        called();
        return (uint32)--references;
    }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return called(), kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return called(), kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return called(), kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return called(), kResultOk; }
};

// A state in memory, as a host keeps it.
struct MemoryStream : IBStream
{
    std::vector<char> bytes;
    int64 position = 0;
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (same(wanted, FUnknown_iid) || same(wanted, IBStream_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void* buffer, int32 count, int32* done) override
    {
        const auto n = (int32)std::max<int64>(0, std::min<int64>(count, (int64)bytes.size() - position));
        std::memcpy(buffer, bytes.data() + position, (size_t)n);
        position += n;
        if (done != nullptr)
            *done = n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 count, int32* done) override
    {
        if (position + count > (int64)bytes.size())
            bytes.resize((size_t)(position + count));
        std::memcpy(bytes.data() + position, buffer, (size_t)count);
        position += count;
        if (done != nullptr)
            *done = count;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        position =
            mode == kIBSeekSet ? pos : (mode == kIBSeekCur ? position + pos : (int64)bytes.size() + pos);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
};

void setEveryParameter(Vst::IEditController* controller, bool toTop)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk)
            controller->setParamNormalized(info.id, toTop ? 1.0 : info.defaultNormalizedValue);
    }
}

void dispatchFor(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until)
    {
        Vst3Module::dispatchMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The interface through which a host terminates the controller: the one it was made with, or
// another it holds (asked for IPluginBase, as a host that keeps one pointer to it does).
struct TeardownWay
{
    const char* name;
    bool controllerFirst;
    const TUID* through; // null: the controller itself
};

void PrintTo(const TeardownWay& way, std::ostream* out)
{
    *out << way.name;
}

class Vst3Teardown : public ModuleTest<TeardownWay>
{
};

// What the controller may be terminated through.
IPluginBase* pluginBaseThrough(Vst::IEditController* controller, const TUID* through)
{
    if (through == nullptr)
        return controller;
    auto* other = query<FUnknown>(controller, *through);
    if (other == nullptr)
        return nullptr;
    auto* base = query<IPluginBase>(other, IPluginBase_iid);
    other->release();
    if (base != nullptr)
        base->release(); // the host's own reference stays with `controller`
    return base;
}
} // namespace

// The documented teardown: disconnect, then terminate and release each side, the controller
// first or the component first. The handler the host gave the controller is not called once that
// controller is terminated (here a state restored afterwards would change the tail), and every
// reference taken on it is given back.
TEST_P(Vst3Teardown, TheHandlerIsLetGoWithItsController)
{
    const bool controllerFirst = GetParam().controllerFirst;
    Host host;
    CountedHandler handler;
    {
        Vst3Instance instance(factory, &host);
        ASSERT_TRUE(instance.ready()) << instance.error;
        auto* component = instance.component;
        auto* controller = instance.controller;
        instance.connect();
        controller->setComponentHandler(&handler);
        auto* processor = query<Vst::IAudioProcessor>(component, Vst::IAudioProcessor_iid);
        ASSERT_NE(processor, nullptr);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);

        // A state with a much longer tail, kept; then the defaults again, and the host reads
        // the tail that goes with them.
        setEveryParameter(controller, true);
        MemoryStream longTail;
        ASSERT_EQ(component->getState(&longTail), kResultOk);
        setEveryParameter(controller, false);
        dispatchFor(std::chrono::milliseconds(600));
        processor->getTailSamples();

        instance.disconnect();
        if (!controllerFirst)
        {
            component->setActive(false);
            processor->release();
            instance.dropComponent();
        }
        auto* base = pluginBaseThrough(controller, GetParam().through);
        ASSERT_NE(base, nullptr) << "the controller has no " << GetParam().name;
        base->terminate();
        handler.retired = true;
        controller->release();
        instance.controller = nullptr;
        if (controllerFirst)
        {
            longTail.position = 0;
            ASSERT_EQ(component->setState(&longTail), kResultOk);
            dispatchFor(std::chrono::milliseconds(1500)); // six of the notice's checks
            component->setActive(false);
            processor->release();
        }
    }
    dispatchFor(std::chrono::milliseconds(100));
    EXPECT_EQ(handler.lateCalls.load(), 0)
        << "calls that reached the handler after its controller's terminate";
    EXPECT_EQ(handler.references.load(), 1) << "references the plug-in took on the handler and kept";
}

INSTANTIATE_TEST_SUITE_P(Orders, Vst3Teardown,
                         ::testing::Values(TeardownWay{"ControllerFirst", true, nullptr},
                                           TeardownWay{"ComponentFirst", false, nullptr},
                                           TeardownWay{"ThroughIEditController2", true,
                                                       &Vst::IEditController2_iid},
                                           TeardownWay{"ThroughIUnitInfo", false, &Vst::IUnitInfo_iid}),
                         [](const ::testing::TestParamInfo<TeardownWay>& way)
                         { return std::string(way.param.name); });

// Every interface a host may ask the controller for belongs to one object: asked for FUnknown
// (COM's test of identity) or for IPluginBase, each leads to the same pointer.
TEST_F(Vst3Order, EveryInterfaceOfTheControllerIsOneObject)
{
    Host host;
    Vst3Instance instance(factory, &host);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    auto* identity = query<FUnknown>(instance.controller, FUnknown_iid);
    auto* base = query<IPluginBase>(instance.controller, IPluginBase_iid);
    ASSERT_NE(identity, nullptr);
    ASSERT_NE(base, nullptr);
    const struct
    {
        const char* name;
        const TUID& iid;
    } interfaces[] = {
        {"IEditController", Vst::IEditController_iid},
        {"IEditController2", Vst::IEditController2_iid},
        {"IConnectionPoint", Vst::IConnectionPoint_iid},
        {"IMidiMapping", Vst::IMidiMapping_iid},
        {"IUnitInfo", Vst::IUnitInfo_iid},
        {"IInfoListener", Vst::ChannelContext::IInfoListener_iid},
        {"IPluginBase", IPluginBase_iid},
    };
    for (const auto& each : interfaces)
    {
        auto* held = query<FUnknown>(instance.controller, each.iid);
        if (held == nullptr)
        {
            ADD_FAILURE() << "the controller has no " << each.name;
            continue;
        }
        auto* heldIdentity = query<FUnknown>(held, FUnknown_iid);
        auto* heldBase = query<IPluginBase>(held, IPluginBase_iid);
        EXPECT_EQ(heldIdentity, identity) << each.name << " asked for FUnknown";
        EXPECT_EQ(heldBase, base) << each.name << " asked for IPluginBase";
        auto* back = query<FUnknown>(held, each.iid);
        EXPECT_EQ(back, held) << each.name << " asked for itself";
        for (auto* p : {heldIdentity, static_cast<FUnknown*>(heldBase), back, held})
            if (p != nullptr)
                p->release();
    }
    base->release();
    identity->release();
    instance.disconnect();
}

namespace
{
std::string utf8(const Vst::String128 text)
{
    std::string s;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        s += (char)text[i];
    return s;
}
} // namespace

// What a host's scan reads and the format's validator checks: the one program in the program list
// has a name, and whole-number parameters come in steps (a host shows them as such), floating
// ones without.
TEST_F(Vst3Order, ProgramsAreNamedAndWholeNumbersComeInSteps)
{
    Host host;
    Vst3Instance instance(factory, &host);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    auto* units = query<Vst::IUnitInfo>(instance.controller, Vst::IUnitInfo_iid);
    ASSERT_NE(units, nullptr);
    ASSERT_GE(units->getProgramListCount(), 1);
    for (int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Vst::ProgramListInfo info{};
        ASSERT_EQ(units->getProgramListInfo(list, info), kResultOk);
        for (int32 program = 0; program < info.programCount; ++program)
        {
            Vst::String128 name{};
            ASSERT_EQ(units->getProgramName(info.id, program, name), kResultOk);
            EXPECT_FALSE(utf8(name).empty()) << "program " << program << " of list " << utf8(info.name);
        }
    }
    units->release();

    const std::map<std::string, int32> steps{{"Routing", 7},    {"Sync", 1},     {"Presets", 9},
                                             {"DepthInner", 3}, {"LfoRate", 99}, {"VelocityAttack", 99},
                                             {"Depth", 0},      {"Delay", 0},    {"FeedbackDelay", 0}};
    int seen = 0;
    for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(instance.controller->getParameterInfo(i, info), kResultOk);
        const auto found = steps.find(utf8(info.title));
        if (found == steps.end())
            continue;
        ++seen;
        EXPECT_EQ(info.stepCount, found->second) << utf8(info.title);
    }
    EXPECT_EQ(seen, (int)steps.size());
}

// A scanner lets go of the factory, and the host asks for it again (several times in one
// process): each factory it is given works, whatever became of the last one.
TEST_F(Vst3Order, TheFactoryCanBeFetchedAgainOnceEveryReferenceIsGone)
{
    using GetFactory = IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory>(module.symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    const int32 classes = module.factory->countClasses();
    module.factory->release();
    module.factory = nullptr;
    for (int round = 0; round < 3; ++round)
    {
        IPluginFactory* again = getFactory();
        ASSERT_NE(again, nullptr) << "round " << round;
        EXPECT_EQ(again->countClasses(), classes) << "round " << round;
        {
            Host host;
            Vst3Instance instance(again, &host);
            EXPECT_TRUE(instance.ready()) << instance.error << " in round " << round;
        }
        again->release();
    }
    module.factory = getFactory(); // for the fixture, which releases it
}

namespace
{
// One instance set up, active and processing, as a host runs it; blocks of any size.
struct Running
{
    Host host;
    Vst3Instance instance;
    std::unique_ptr<Vst3Processing> audio;

    Running(IPluginFactory* factory, double rate, int32 maximumBlock) : instance(factory, &host)
    {
        if (instance.ready())
            instance.connect();
        audio = std::make_unique<Vst3Processing>(instance, rate, maximumBlock);
    }
    // The whole signal in blocks of the given sizes, taken in turn.
    std::vector<float> render(const std::vector<float>& left, const std::vector<float>& right,
                              const std::vector<int32>& sizes)
    {
        const auto frames = (int32)left.size();
        std::vector<float> outL((size_t)frames), outR((size_t)frames), both;
        size_t turn = 0;
        for (int32 at = 0; at < frames;)
        {
            const int32 n = std::min(sizes[turn++ % sizes.size()], frames - at);
            // A block of no samples is a call all the same (FL Studio makes them).
            if (!audio->process(left.data() + at, right.data() + at, outL.data() + at, outR.data() + at, n))
                return {};
            at += n;
        }
        both = outL;
        both.insert(both.end(), outR.begin(), outR.end());
        return both;
    }
};

std::vector<float> noise(int32 frames, unsigned seed)
{
    std::vector<float> v((size_t)frames);
    unsigned x = seed;
    for (auto& s : v)
    {
        x = x * 1664525u + 1013904223u;
        s = ((float)(x >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
    return v;
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}
} // namespace

// Blocks of every size, as FL Studio sends them: none, one, odd sizes, and more than the size
// the host set up as its largest. The output is the same, sample for sample, as in blocks of the
// set-up size.
TEST_F(Vst3Order, BlocksOfEverySizeGiveTheSameSamples)
{
    const int32 frames = 30000;
    const auto left = noise(frames, 1), right = noise(frames, 2);
    Running steady(factory, 48000.0, 512), uneven(factory, 48000.0, 512);
    ASSERT_NE(steady.audio->processor, nullptr) << steady.instance.error;
    ASSERT_NE(uneven.audio->processor, nullptr) << uneven.instance.error;
    const auto expected = steady.render(left, right, {512});
    const auto got = uneven.render(left, right, {0, 1, 7, 33, 4097, 0, 512, 1500, 3});
    ASSERT_EQ(expected.size(), (size_t)frames * 2);
    ASSERT_EQ(got.size(), expected.size()) << "a process call failed";
    const auto at = firstDifference(expected, got);
    EXPECT_EQ(at, std::string::npos) << "first different sample at " << at % (size_t)frames << " of channel "
                                     << at / (size_t)frames;
    float peak = 0.0f;
    for (float s : expected)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f) << "the effect's output";
}

// A host that sets up no usable largest block (0 or below), or one of a single sample, then sends
// blocks of every size: every call is served within the plug-in's buffers, and the output is the
// same as with a proper set-up.
TEST_F(Vst3Order, SetUpsWithNoUsableLargestBlockServeEveryBlockSize)
{
    const int32 frames = 12000;
    const auto left = noise(frames, 3), right = noise(frames, 4);
    Running proper(factory, 48000.0, 512);
    ASSERT_NE(proper.audio->processor, nullptr) << proper.instance.error;
    const auto expected = proper.render(left, right, {512});
    for (const int32 largest : {0, -1, 1, -2147483647 - 1})
        for (const int32 block : {1, 64, 512, 4096})
        {
            Running odd(factory, 48000.0, largest);
            ASSERT_NE(odd.audio->processor, nullptr) << odd.instance.error;
            const auto got = odd.render(left, right, {block});
            ASSERT_EQ(got.size(), expected.size()) << "set up with " << largest << ", blocks of " << block;
            const auto at = firstDifference(expected, got);
            EXPECT_EQ(at, std::string::npos) << "set up with " << largest << ", blocks of " << block
                                             << ": first different sample at " << at % (size_t)frames;
        }
}

// A host changes the sample rate while the plug-in runs: deactivated, set up at 96 kHz,
// activated, and processing goes on. The output is what a plug-in set up at 96 kHz from the start
// gives.
TEST_F(Vst3Order, ASampleRateChangeWhileRunningGivesWhatTheNewRateGives)
{
    const int32 frames = 20000;
    const auto left = noise(frames, 3), right = noise(frames, 4);
    Running changed(factory, 48000.0, 256), fresh(factory, 96000.0, 256);
    ASSERT_NE(changed.audio->processor, nullptr) << changed.instance.error;
    ASSERT_NE(fresh.audio->processor, nullptr) << fresh.instance.error;
    ASSERT_FALSE(changed.render(left, right, {256}).empty());
    changed.audio->stop();
    changed.audio->start(96000.0, 256);
    const auto got = changed.render(left, right, {256});
    const auto expected = fresh.render(left, right, {256});
    ASSERT_EQ(got.size(), expected.size());
    const auto at = firstDifference(expected, got);
    EXPECT_EQ(at, std::string::npos) << "first different sample at " << at % (size_t)frames;
    float peak = 0.0f;
    for (float s : got)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f);
}

// FL Studio calls setActive while process runs on another thread. The plug-in neither crashes
// nor races (this runs under ThreadSanitizer too): a block that meets a change of activation is
// silence, and every other block is processed.
TEST_F(Vst3Order, ActivationWhileProcessingOnAnotherThread)
{
    Running running(factory, 48000.0, 256);
    ASSERT_NE(running.audio->processor, nullptr) << running.instance.error;
    const auto left = noise(256, 5), right = noise(256, 6);
    std::vector<float> outL(256), outR(256);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, failures{0};
    std::thread audio(
        [&]
        {
            while (!done.load())
            {
                if (!running.audio->process(left.data(), right.data(), outL.data(), outR.data(), 256))
                    ++failures;
                for (float s : outL)
                    if (!std::isfinite(s))
                        ++failures;
                ++blocks;
            }
        });
    for (int i = 0; i < 100; ++i)
    {
        running.instance.component->setActive(false);
        running.instance.component->setActive(true);
        if (i % 10 == 0)
        {
            running.instance.component->setActive(false);
            Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, i % 20 == 0 ? 96000.0 : 44100.0};
            running.audio->processor->setupProcessing(setup);
            running.instance.component->setActive(true);
        }
    }
    while (blocks.load() < 200)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(blocks.load(), 200);
}
