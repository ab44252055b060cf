#pragma once

// The host's side of a VST3 instance, for the tests' minimal host and the benchmarks that use it:
// the frame a view is attached with, the audio side run as a host runs it, and the process's CPU
// time.
#include "Vst3Module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

// What every frame of the minimal host answers as an object: its interface, and counts it does not
// keep (it lives as long as its user).
struct TestFrame : Steinberg::IPlugFrame
{
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID asked, void** obj) override
    {
        using namespace Steinberg;
        if (FUnknownPrivate::iidEqual(asked, IPlugFrame_iid) ||
            FUnknownPrivate::iidEqual(asked, FUnknown_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// A host's window frame: takes the editor's requests for another size, fits its window around the
// view, as a host does, and tells the view its new size.
struct ResizingFrame : TestFrame
{
#if defined(_WIN32)
    HWND window = nullptr;
#endif
    Steinberg::ViewRect last{};
    int requests = 0;
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override
    {
        last = *newSize;
        ++requests;
#if defined(_WIN32)
        if (window != nullptr)
        {
            RECT outer{0, 0, newSize->getWidth(), newSize->getHeight()};
            AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
            SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
#endif
        return view->onSize(newSize);
    }
};

// The audio side of an instance, set up, active and processing as a host runs it (stereo in and
// out, 32-bit samples); blocks of any size. `processor` is null where the component has none.
struct Vst3Processing
{
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    Vst3Processing(const Vst3Instance& instance, double rate, Steinberg::int32 maximumBlock)
        : component(instance.component)
    {
        void* made = nullptr;
        if (component != nullptr && instance.ready() &&
            component->queryInterface(Steinberg::Vst::IAudioProcessor_iid, &made) == Steinberg::kResultOk)
            processor = static_cast<Steinberg::Vst::IAudioProcessor*>(made);
        if (processor != nullptr)
            start(rate, maximumBlock);
    }
    ~Vst3Processing()
    {
        if (processor != nullptr)
        {
            stop();
            processor->release();
        }
    }
    Vst3Processing(const Vst3Processing&) = delete;
    Vst3Processing& operator=(const Vst3Processing&) = delete;

    void start(double rate, Steinberg::int32 maximumBlock)
    {
        using namespace Steinberg;
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maximumBlock, rate};
        processor->setupProcessing(setup);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive(true);
        processor->setProcessing(true);
    }
    void stop()
    {
        processor->setProcessing(false);
        component->setActive(false);
    }
    bool process(const float* inL, const float* inR, float* outL, float* outR, Steinberg::int32 n)
    {
        using namespace Steinberg;
        float* ins[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
        float* outs[2] = {outL, outR};
        Vst::AudioBusBuffers in{}, out{};
        in.numChannels = 2;
        in.channelBuffers32 = ins;
        out.numChannels = 2;
        out.channelBuffers32 = outs;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        return processor->process(data) == kResultOk;
    }
};

#if defined(_WIN32)
// The CPU time a thread or process has taken, from its kernel and user times.
inline double cpuSeconds(const FILETIME& kernel, const FILETIME& user)
{
    const auto seconds = [](const FILETIME& t)
    { return (double)(((unsigned long long)t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

// A host's top-level window for a view, as the tests' host makes one: 660 x 460, shown.
inline HWND makeHostWindow(const wchar_t* title = L"Nimbrale")
{
    return CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 660, 460, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A host's message loop for `seconds` (and at least one round): waits for messages as a host's
// loop does, delivers them, and counts the paints of every window but the host's own (its
// guest's).
inline long deliverCountingPaints(HWND host, double seconds)
{
    long paints = 0;
    const ULONGLONG end = GetTickCount64() + (ULONGLONG)(seconds * 1000.0);
    ULONGLONG now = GetTickCount64();
    do
    {
        MsgWaitForMultipleObjectsEx(0, nullptr, end > now ? (DWORD)(end - now) : 0, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_PAINT && message.hwnd != host)
                ++paints;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        now = GetTickCount64();
    } while (now < end);
    return paints;
}

// Delivers the thread's window messages for `seconds` (at least once), as a host's loop does.
inline void deliverWindowMessages(double seconds)
{
    deliverCountingPaints(nullptr, seconds);
}
#endif

// The CPU time the whole process has taken, every thread's, in seconds.
inline double processCpuSeconds()
{
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return cpuSeconds(kernel, user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}
