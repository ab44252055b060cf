// The VST3 module as hosts that scan and re-scan treat it: loaded and unloaded hundreds of times
// in one process, each time with an instance made and taken down; and instances made on several
// threads at once. A module that leaks something per load (a thread-local slot of a statically
// linked threads library, say) makes hosts abort after a few hundred cycles.
#include <gtest/gtest.h>

#include "host/Vst3Interfaces.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Steinberg;

namespace
{
struct Loaded
{
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(NIMBRALE_VST3_BINARY);
    void* symbol(const char* name) const
    {
        return reinterpret_cast<void*>(GetProcAddress(library, name));
    }
    bool enter() const
    {
        using Init = bool (*)();
        auto init = reinterpret_cast<Init>(symbol("InitDll"));
        return init == nullptr || init();
    }
    void leave() const
    {
        using Exit = bool (*)();
        if (auto exit = reinterpret_cast<Exit>(symbol("ExitDll")))
            exit();
    }
    ~Loaded()
    {
        if (library != nullptr)
            FreeLibrary(library);
    }
#else
    void* library = dlopen(NIMBRALE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    void* symbol(const char* name) const
    {
        return dlsym(library, name);
    }
    bool enter() const
    {
        using Entry = bool (*)(void*);
        auto entry = reinterpret_cast<Entry>(symbol("ModuleEntry"));
        return entry == nullptr || entry(library);
    }
    void leave() const
    {
        using Exit = bool (*)();
        if (auto exit = reinterpret_cast<Exit>(symbol("ModuleExit")))
            exit();
    }
    ~Loaded()
    {
        if (library != nullptr)
            dlclose(library);
    }
#endif
    IPluginFactory* factory() const
    {
        using GetFactory = IPluginFactory* (*)();
        auto get = reinterpret_cast<GetFactory>(symbol("GetPluginFactory"));
        return get != nullptr ? get() : nullptr;
    }
};

// Makes the audio component, initialises it with no host context, sets it up and activates it,
// then takes it down; true when every step answered as it should.
bool makeAndTakeDown(IPluginFactory* factory)
{
    TUID componentClass{};
    bool found = false;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) == kResultOk &&
            std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy(componentClass, info.cid, sizeof(TUID));
            found = true;
        }
    }
    if (!found)
        return false;
    void* made = nullptr;
    if (factory->createInstance(componentClass, Vst::IComponent_iid, &made) != kResultOk || made == nullptr)
        return false;
    auto* component = static_cast<Vst::IComponent*>(made);
    bool ok = component->initialize(nullptr) == kResultOk;
    void* processorPointer = nullptr;
    if (ok && component->queryInterface(Vst::IAudioProcessor_iid, &processorPointer) == kResultOk)
    {
        auto* processor = static_cast<Vst::IAudioProcessor*>(processorPointer);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 48000.0};
        ok = processor->setupProcessing(setup) == kResultOk && component->setActive(true) == kResultOk &&
             component->setActive(false) == kResultOk;
        processor->release();
    }
    else
        ok = false;
    component->terminate();
    component->release();
    return ok;
}
} // namespace

TEST(Vst3Cycles, LoadedAndUnloadedFiveHundredTimes)
{
    const int cycles =
        std::getenv("NIMBRALE_VST3_CYCLES") != nullptr ? std::atoi(std::getenv("NIMBRALE_VST3_CYCLES")) : 500;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        Loaded module;
        ASSERT_NE(module.library, nullptr) << "cycle " << cycle;
        ASSERT_TRUE(module.enter()) << "cycle " << cycle;
        IPluginFactory* factory = module.factory();
        ASSERT_NE(factory, nullptr) << "cycle " << cycle;
        ASSERT_TRUE(makeAndTakeDown(factory)) << "cycle " << cycle;
        factory->release();
        module.leave();
    }
}

// Instances made and taken down on four threads at once, in many rounds: every time the last
// instance goes while another is being made, the framework's shut-down meets its start (on Linux
// a crash or a hang of the client's message thread: before the mend 16 of 20 runs of 100 rounds hung).
// NIMBRALE_VST3_ROUNDS sets the rounds.
TEST(Vst3Cycles, InstancesMadeOnSeveralThreadsAtOnce)
{
    const int rounds =
        std::getenv("NIMBRALE_VST3_ROUNDS") != nullptr ? std::atoi(std::getenv("NIMBRALE_VST3_ROUNDS")) : 300;
    Loaded module;
    ASSERT_NE(module.library, nullptr);
    ASSERT_TRUE(module.enter());
    IPluginFactory* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    std::atomic<int> failures{0};
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < 10; ++i)
                        if (!makeAndTakeDown(factory))
                            ++failures;
                });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    factory->release();
    module.leave();
}
