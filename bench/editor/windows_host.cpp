// What the open editor costs in a Windows host's window: the Windows VST3 attached to a window of
// the tests' minimal host, on whatever scale the desktop has (its dots per inch; the host is aware
// of each monitor's scale and sets no content scale, as most Windows hosts), while its audio is
// processed in real time on a thread of its own (256 samples at 48 kHz, silence or loud noise)
// and the host's message loop waits for messages as a host's does. After 3 s it measures the
// process's CPU time over SECONDS and the paints the editor's windows receive, and prints them on
// one line:
//   cpu 3.1 % audio 0.4 % paints 59.9 view 1280x840
// With "closed", the host's window stays empty (what the host costs without the editor).
//   nimbrale-editor-window MODULE.vst3 SECONDS silent|loud [closed]
#include "Vst3Host.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <windows.h>

using namespace Steinberg;

namespace
{
double threadCpuSeconds(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(thread, &created, &exited, &kernel, &user);
    return cpuSeconds(kernel, user);
}

// The audio device: a block every 256 / 48000 s, on time, until told to stop.
struct AudioThread
{
    static constexpr int block = 256;
    Vst3Processing& audio;
    const bool loud;
    std::atomic<bool> running{true};
    std::atomic<HANDLE> handle{nullptr};
    std::thread thread;

    AudioThread(Vst3Processing& a, bool l) : audio(a), loud(l), thread([this] { run(); })
    {
        while (handle == nullptr)
            std::this_thread::yield();
    }
    ~AudioThread()
    {
        running = false;
        thread.join();
        if (HANDLE h = handle.load(); h != nullptr)
            CloseHandle(h);
    }
    void run()
    {
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        handle = self;
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        std::vector<float> inL(block), inR(block), outL(block), outR(block);
        unsigned seed = 12345u;
        const auto period = std::chrono::microseconds(1000000 * block / 48000);
        auto due = std::chrono::steady_clock::now();
        while (running)
        {
            for (int i = 0; i < block; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float white = ((float)(seed >> 8) / 16777216.0f - 0.5f) * 1.8f;
                inL[(size_t)i] = loud ? white : 0.0f;
                inR[(size_t)i] = loud ? -white : 0.0f;
            }
            audio.process(inL.data(), inR.data(), outL.data(), outR.data(), block);
            due += period;
            std::this_thread::sleep_until(due);
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    const bool closed = argc == 5 && std::strcmp(argv[4], "closed") == 0;
    if ((argc != 4 && !closed) || (std::strcmp(argv[3], "silent") != 0 && std::strcmp(argv[3], "loud") != 0))
    {
        std::fprintf(stderr, "usage: %s MODULE.vst3 SECONDS silent|loud [closed]\n", argv[0]);
        return 2;
    }
    const double seconds = std::strtod(argv[2], nullptr);
    using SetAwareness = BOOL(WINAPI*)(HANDLE);
    if (const auto setAwareness = reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        setAwareness(reinterpret_cast<HANDLE>(-4)); // per monitor, version 2

    Vst3Module module(argv[1]);
    if (module.factory == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], module.error.c_str());
        return 1;
    }
    int failed = 0;
    {
        Vst3Instance instance(module.factory, nullptr);
        if (!instance.ready())
        {
            std::fprintf(stderr, "%s\n", instance.error.c_str());
            return 1;
        }
        instance.connect();
        Vst3Processing audio(instance, 48000.0, AudioThread::block);
        HWND window = makeHostWindow();
        IPlugView* view = closed ? nullptr : instance.controller->createView(Vst::ViewType::kEditor);
        if (audio.processor == nullptr || window == nullptr || (view == nullptr && !closed))
        {
            std::fprintf(stderr, "no processor, window or view\n");
            return 1;
        }
        ResizingFrame frame;
        frame.window = window;
        if (view != nullptr)
        {
            view->setFrame(&frame);
            failed = view->attached(window, kPlatformTypeHWND) == kResultOk ? 0 : 1;
        }
        {
            AudioThread device(audio, std::strcmp(argv[3], "loud") == 0);
            deliverCountingPaints(window, 3.0);
            const double before = processCpuSeconds(), audioBefore = threadCpuSeconds(device.handle);
            const long paints = deliverCountingPaints(window, seconds);
            const double cpu = processCpuSeconds() - before,
                         audioCpu = threadCpuSeconds(device.handle) - audioBefore;
            ViewRect size{};
            if (view != nullptr)
                view->getSize(&size);
            std::printf("cpu %.1f %% audio %.1f %% paints %.1f view %dx%d\n", 100.0 * cpu / seconds,
                        100.0 * audioCpu / seconds, (double)paints / seconds, (int)size.getWidth(),
                        (int)size.getHeight());
        }
        if (view != nullptr)
        {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        DestroyWindow(window);
    }
    return failed;
}
