// The VST3 module as a host's scanner reads it, before any instance exists: the factory's
// identity and class, and on Windows the module's version resource and dependency manifest.
#include <gtest/gtest.h>

#include "TestX11.h"
#include "Vst3Host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Steinberg;

namespace
{
#if defined(__linux__)
// Before any test loads the module: the display's protocol atoms (the module's factory connects
// to the display).
struct ProtocolAtoms : ::testing::Environment
{
    void SetUp() override { const testx11::Display display; }
};
const auto* const protocolAtoms = ::testing::AddGlobalTestEnvironment(new ProtocolAtoms);
#endif

// A parameter's normalised value, found by its title.
double parameterNamed(Vst::IEditController* controller, const char* title)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        std::string name;
        for (const auto* c = info.title; *c != 0; ++c)
            name += (char)*c;
        if (name == title)
            return controller->getParamNormalized(info.id);
    }
    ADD_FAILURE() << "no parameter " << title;
    return -1.0;
}

class Vst3ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << NIMBRALE_VST3_BINARY << ": " << module.error;
    }
    Vst3Module module{NIMBRALE_VST3_BINARY};
};
} // namespace

TEST_F(Vst3ModuleTest, ExportsTheThreeEntryPointsOfItsPlatform)
{
    EXPECT_NE(module.symbol("GetPluginFactory"), nullptr);
#if defined(_WIN32)
    EXPECT_NE(module.symbol("InitDll"), nullptr);
    EXPECT_NE(module.symbol("ExitDll"), nullptr);
#else
    EXPECT_NE(module.symbol("ModuleEntry"), nullptr);
    EXPECT_NE(module.symbol("ModuleExit"), nullptr);
#endif
    EXPECT_EQ(module.symbol("nimbraleClientGetPluginFactory"), nullptr) << "the framework's own, wrapped";
}

TEST_F(Vst3ModuleTest, FactoryNamesTheMakerAndOneEffectClass)
{
    PFactoryInfo info{};
    ASSERT_EQ(module.factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Quillmoth");
    EXPECT_STREQ(info.url, "https://quillmoth.example");
    EXPECT_STREQ(info.email, "");

    void* queried = nullptr;
    ASSERT_EQ(module.factory->queryInterface(IPluginFactory2_iid, &queried), kResultOk);
    auto* factory2 = static_cast<IPluginFactory2*>(queried);
    int effects = 0;
    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 c{};
        ASSERT_EQ(factory2->getClassInfo2(i, &c), kResultOk);
        if (std::strcmp(c.category, kVstAudioEffectClass) != 0)
            continue;
        ++effects;
        EXPECT_STREQ(c.category, "Audio Module Class");
        EXPECT_STREQ(c.name, "Nimbrale");
        EXPECT_STREQ(c.subCategories, "Fx");
        EXPECT_STREQ(c.vendor, "Quillmoth");
        EXPECT_STREQ(c.version, "1.0.0");
    }
    EXPECT_EQ(effects, 1);
    factory2->release();
}

namespace
{
// The view's content-scale interface (a reference the caller releases), or null.
IPlugViewContentScaleSupport* contentScaleSupportOf(IPlugView* view)
{
    void* scaling = nullptr;
    static const TUID contentScaleIid = INLINE_UID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    return view->queryInterface(contentScaleIid, &scaling) == kResultOk
               ? static_cast<IPlugViewContentScaleSupport*>(scaling)
               : nullptr;
}
} // namespace

// A host that runs at 150 % or 200 % tells the editor so (content scaling; Windows and Linux
// hosts); the editor then asks its host's frame for that many more pixels, and draws its dense
// pictures in them.
TEST_F(Vst3ModuleTest, EditorTakesTheHostsContentScale)
{
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();

    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    auto* contentScale = contentScaleSupportOf(view);
    ASSERT_NE(contentScale, nullptr);
    ResizingFrame frame;
    view->setFrame(&frame);
    for (const float scale : {1.0f, 1.5f, 2.0f, 1.25f, 1.0f})
    {
        ASSERT_EQ(contentScale->setContentScaleFactor(scale), kResultTrue) << scale;
        const auto width = (int32)std::lround(640.0f * scale), height = (int32)std::lround(420.0f * scale);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk) << scale;
        EXPECT_EQ(size.getWidth(), width) << scale;
        EXPECT_EQ(size.getHeight(), height) << scale;
        if (frame.requests > 0) // none at the first 1: the editor is at that size already
        {
            EXPECT_EQ(frame.last.getWidth(), width) << scale;
            EXPECT_EQ(frame.last.getHeight(), height) << scale;
        }
    }
    EXPECT_EQ(frame.requests, 4);
    view->setFrame(nullptr);
    contentScale->release();
    view->release();
}

namespace
{
// A host's frame that asks the view for its size while it handles a resize request, and answers
// with onSize only afterwards, as some hosts do.
struct AskingFrame : TestFrame
{
    ViewRect asked{}, seenDuring{};
    int requests = 0;
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        asked = *newSize;
        ++requests;
        view->getSize(&seenDuring);
        return kResultTrue;
    }
};
} // namespace

// Until the host has called onSize, the view keeps reporting the size it reported last: a host
// that asks in the middle of the editor's request would otherwise take the new size for its own
// and resize again.
TEST_F(Vst3ModuleTest, TheViewReportsItsLastSizeUntilTheHostCallsOnSize)
{
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    auto* contentScale = contentScaleSupportOf(view);
    ASSERT_NE(contentScale, nullptr);
    AskingFrame frame;
    view->setFrame(&frame);
    ViewRect before{};
    ASSERT_EQ(view->getSize(&before), kResultOk);
    EXPECT_EQ(before.getWidth(), 640);

    ASSERT_EQ(contentScale->setContentScaleFactor(2.0f), kResultTrue);
    ASSERT_EQ(frame.requests, 1);
    EXPECT_EQ(frame.asked.getWidth(), 1280);
    EXPECT_EQ(frame.asked.getHeight(), 840);
    EXPECT_EQ(frame.seenDuring.getWidth(), before.getWidth())
        << "the size asked for, reported before the host agreed";
    EXPECT_EQ(frame.seenDuring.getHeight(), before.getHeight());
    ViewRect stillBefore{};
    ASSERT_EQ(view->getSize(&stillBefore), kResultOk);
    EXPECT_EQ(stillBefore.getWidth(), before.getWidth());

    ASSERT_EQ(view->onSize(&frame.asked), kResultTrue);
    ViewRect after{};
    ASSERT_EQ(view->getSize(&after), kResultOk);
    EXPECT_EQ(after.getWidth(), 1280);
    EXPECT_EQ(after.getHeight(), 840);

    view->setFrame(nullptr);
    contentScale->release();
    view->release();
}

#if defined(_WIN32)

// A host at 150 % or 200 % that never sets a content scale (the interface is optional, and many
// hosts leave it to the plug-in): the editor takes the scale of the monitor its host window is on,
// asks for that many more pixels, and draws its dense pictures in them. The host declares itself
// aware of each monitor's scale, as today's hosts do. NIMBRALE_MONITOR_SCALE names the monitor's
// scale where the test runs (a Wine prefix whose desktop is set to 144 or 192 dots per inch);
// without it the monitor is at 100 %. NIMBRALE_EDITOR_SECONDS keeps the editor open longer (for a
// screenshot of the display).
TEST_F(Vst3ModuleTest, EditorFollowsTheMonitorWhenTheHostSetsNoScale)
{
    const char* given = std::getenv("NIMBRALE_MONITOR_SCALE");
    const float scale = given != nullptr ? std::strtof(given, nullptr) : 1.0f;
    using SetAwareness = BOOL(WINAPI*)(HANDLE);
    const auto setAwareness = reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    ASSERT_NE(setAwareness, nullptr);
    setAwareness(reinterpret_cast<HANDLE>(-4)); // per monitor, version 2

    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    HWND window = makeHostWindow();
    ASSERT_NE(window, nullptr);
    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ResizingFrame frame;
    frame.window = window;
    view->setFrame(&frame);
    ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    ASSERT_EQ(view->attached(window, kPlatformTypeHWND), kResultOk);
    deliverWindowMessages(2.0);

    ViewRect size{};
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), (int32)std::lround(640.0f * scale)) << "monitor at " << scale;
    EXPECT_EQ(size.getHeight(), (int32)std::lround(420.0f * scale)) << "monitor at " << scale;
    if (scale > 1.0f)
    {
        EXPECT_GT(frame.requests, 0) << "the host's window was not asked to grow";
        EXPECT_EQ(frame.last.getWidth(), size.getWidth());
        EXPECT_EQ(frame.last.getHeight(), size.getHeight());
    }
    // A host that is aware of the monitor's scale and sends it as a content scale too (Renoise and
    // Waveform do): the editor is not scaled twice.
    auto* contentScale = contentScaleSupportOf(view);
    ASSERT_NE(contentScale, nullptr);
    contentScale->setContentScaleFactor(scale);
    deliverWindowMessages(0.5);
    ViewRect both{};
    EXPECT_EQ(view->getSize(&both), kResultOk);
    EXPECT_EQ(both.getWidth(), (int32)std::lround(640.0f * scale))
        << "the monitor's scale and the host's, " << scale;
    EXPECT_EQ(both.getHeight(), (int32)std::lround(420.0f * scale))
        << "the monitor's scale and the host's, " << scale;
    contentScale->release();
    if (const char* seconds = std::getenv("NIMBRALE_EDITOR_SECONDS"))
        deliverWindowMessages(std::strtod(seconds, nullptr));
    view->removed();
    view->setFrame(nullptr);
    view->release();
    DestroyWindow(window);
}

// The editor animates in its host's window: its background steps at least 24 times a second, and
// each step reaches the window as a paint. The framework hands a window's repaints to Windows at
// its monitor's vertical blank; where the system cannot tell the blank (Wine, some display
// adapters) the editor must still be painted.
TEST_F(Vst3ModuleTest, TheEditorIsPaintedAsItAnimates)
{
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    HWND window = makeHostWindow();
    ASSERT_NE(window, nullptr);
    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(window, kPlatformTypeHWND), kResultOk);
    deliverCountingPaints(window, 1.0);
    const double seconds = 3.0;
    const long paints = deliverCountingPaints(window, seconds);
    view->removed();
    view->release();
    DestroyWindow(window);
    std::printf("%.1f paints a second\n", (double)paints / seconds);
    // 24 steps a second at rest; a loaded machine delays some (21 a second with two busy loops on
    // the test's two cores).
    EXPECT_GE((double)paints / seconds, 10.0) << "the editor's window was not painted as it animates";
    EXPECT_LE((double)paints / seconds, 101.0);
}

// What an open editor costs while it only animates (its background, the meters at rest): the
// process's CPU time over 10 s (NIMBRALE_EDITOR_SECONDS), beside the same time with no editor.
// A regression that redraws the whole editor at the timer's rate shows here.
TEST_F(Vst3ModuleTest, AnOpenEditorCostsLittleProcessorTime)
{
    const char* given = std::getenv("NIMBRALE_EDITOR_SECONDS");
    const double seconds = given != nullptr ? std::strtod(given, nullptr) : 10.0;
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    double before = processCpuSeconds();
    deliverWindowMessages(seconds);
    const double idle = processCpuSeconds() - before;

    HWND window = makeHostWindow();
    ASSERT_NE(window, nullptr);
    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(window, kPlatformTypeHWND), kResultOk);
    deliverWindowMessages(1.0);
    before = processCpuSeconds();
    deliverWindowMessages(seconds);
    const double open = processCpuSeconds() - before;
    view->removed();
    view->release();
    DestroyWindow(window);
    std::printf(
        "processor time over %.0f s: %.2f s with the editor open, %.2f s without (%.1f %% of a core)\n",
        seconds, open, idle, 100.0 * (open - idle) / seconds);
    EXPECT_LT(open - idle, 0.5 * seconds) << "an open editor takes half a core or more";
}

// The editor opened and closed many times in a row, as a user clicking through a mixer does; every
// fourth time the host destroys its window before it removes the view, as some hosts do. Prints
// how long each opening takes (the attach and its first paint).
TEST_F(Vst3ModuleTest, TheEditorOpensAndClosesAHundredTimes)
{
    const char* given = std::getenv("NIMBRALE_EDITOR_CYCLES");
    const int cycles = given != nullptr ? std::atoi(given) : 100;
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    double slowest = 0.0, total = 0.0, closingTotal = 0.0;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        // The first openings are timed in a shown window; the others use one never shown, since
        // Wine, on a display without a window manager, spends 2 s destroying a window once shown.
        const DWORD shown = cycle < 3 ? WS_VISIBLE : 0;
        HWND window = CreateWindowExW(0, L"STATIC", L"Nimbrale", WS_OVERLAPPEDWINDOW | shown, 0, 0, 660, 460,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr) << cycle;
        const auto start = GetTickCount64();
        IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr) << cycle;
        ASSERT_EQ(view->attached(window, kPlatformTypeHWND), kResultOk) << cycle;
        UpdateWindow(window);
        deliverWindowMessages(0.0);
        const double seconds = (double)(GetTickCount64() - start) / 1000.0;
        slowest = std::max(slowest, seconds);
        total += seconds;
        if (cycle < 3)
            std::printf("opening %d: %.3f s\n", cycle + 1, seconds);
        deliverWindowMessages(0.02);
        const auto closing = GetTickCount64();
        if (cycle % 4 == 3)
        {
            DestroyWindow(window);
            window = nullptr;
        }
        view->removed();
        const auto removed = GetTickCount64();
        view->release();
        const auto released = GetTickCount64();
        if (window != nullptr)
            DestroyWindow(window);
        const double closeSeconds = (double)(GetTickCount64() - closing) / 1000.0;
        closingTotal += closeSeconds;
        if (cycle < 3)
            std::printf("closing %d: %.3f s (removed %.3f, released %.3f)\n", cycle + 1, closeSeconds,
                        (double)(removed - closing) / 1000.0, (double)(released - removed) / 1000.0);
    }
    std::printf("%d openings: %.3f s on average, %.3f s the slowest; closing %.3f s on average\n", cycles,
                total / cycles, slowest, closingTotal / cycles);
}

namespace
{
// A host's window that counts the Spaces it receives.
int hostSpaces = 0;
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_KEYDOWN && w == VK_SPACE)
        ++hostSpaces;
    return DefWindowProcW(window, message, w, l);
}

// A key pressed and released, delivered as the system delivers the keyboard: to the window that has
// the focus. (Wine without a window manager drops SendInput's keys: no window is active to it.)
void typeKey(WORD key)
{
    HWND focused = GetFocus();
    PostMessageW(focused, WM_KEYDOWN, key, 1);
    PostMessageW(focused, WM_KEYUP, key, (LPARAM)0xC0000001u);
    deliverWindowMessages(0.2);
}

} // namespace

// The editor is a guest in the host's window: opening it leaves the keyboard's focus with the host,
// whose Space still reaches it. When the host moves the focus into the plug-in's window, the preset
// box has it, and the knob keys work after a Tab to the first knob.
TEST_F(Vst3ModuleTest, TheEditorTakesTheKeyboardOnlyWhenGivenIt)
{
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NimbraleTestHost";
    RegisterClassW(&windowClass);
    HWND host = CreateWindowExW(0, L"NimbraleTestHost", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 660,
                                460, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    SetForegroundWindow(host);
    SetFocus(host);
    deliverWindowMessages(0.2);
    ASSERT_EQ(GetFocus(), host);

    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    deliverWindowMessages(2.0);
    EXPECT_EQ(GetFocus(), host) << "the editor took the keyboard's focus on opening";
    hostSpaces = 0;
    typeKey(VK_SPACE);
    EXPECT_EQ(hostSpaces, 1) << "the host's Space went elsewhere";

    HWND plugin = GetWindow(host, GW_CHILD);
    ASSERT_NE(plugin, nullptr);
    SetFocus(plugin); // the host hands the keyboard to the plug-in's window
    deliverWindowMessages(0.3);
    EXPECT_NE(GetFocus(), host);
    const double preset = parameterNamed(instance.controller, "Presets");
    typeKey(VK_DOWN);
    deliverWindowMessages(0.3);
    EXPECT_NE(parameterNamed(instance.controller, "Presets"), preset) << "the preset box has not the focus";
    for (int i = 0; i < 5; ++i) // the next preset, bypass, videos, help, the depth knob
        typeKey(VK_TAB);
    typeKey(VK_END);
    EXPECT_NEAR(parameterNamed(instance.controller, "Depth"), 1.0, 1e-6);
    typeKey(VK_HOME);
    EXPECT_NEAR(parameterNamed(instance.controller, "Depth"), 0.0, 1e-6);

    view->removed();
    view->release();
    DestroyWindow(host);
    UnregisterClassW(L"NimbraleTestHost", GetModuleHandleW(nullptr));
}

TEST_F(Vst3ModuleTest, VersionResourceNamesTheProduct)
{
    const DWORD size = GetFileVersionInfoSizeA(NIMBRALE_VST3_BINARY, nullptr);
    ASSERT_GT(size, 0u) << "no version resource";
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(NIMBRALE_VST3_BINARY, 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    const struct
    {
        const char* key;
        const char* value;
    } strings[] = {{"CompanyName", "Quillmoth"},
                   {"FileDescription", "Nimbrale"},
                   {"ProductName", "Nimbrale"},
                   {"FileVersion", "1.0.0"},
                   {"ProductVersion", "1.0.0"}};
    for (const auto& s : strings)
    {
        char* text = nullptr;
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + s.key;
        ASSERT_TRUE(VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            << s.key;
        EXPECT_STREQ(text, s.value) << s.key;
    }
}

TEST_F(Vst3ModuleTest, CarriesADependencyManifest)
{
    // A DLL's manifest is resource 2 of type 24.
    HRSRC found = FindResourceA(module.library, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module.library, found)));
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(bytes, SizeofResource(module.library, found));
    EXPECT_NE(manifest.find("<dependency>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("processorArchitecture=\"amd64\""), std::string::npos) << manifest;
}
#endif

#if defined(__linux__)
namespace
{
// A Linux host's frame: the run loop the format asks Linux hosts to give their plug-ins, which
// serves the plug-in's descriptors and timers on the host's own thread.
struct RunLoopFrame : TestFrame, Linux::IRunLoop
{
    struct Watch
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds every;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<Watch> watches;
    std::vector<Timer> timers;

    tresult PLUGIN_API queryInterface(const TUID asked, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(asked, Linux::IRunLoop_iid))
        {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        return TestFrame::queryInterface(asked, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        return view->onSize(newSize);
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        watches.push_back({handler, fd});
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        return forget(watches, handler);
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        const std::chrono::milliseconds every{ms};
        timers.push_back({handler, every, std::chrono::steady_clock::now() + every});
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        return forget(timers, handler);
    }

    // Every registration of a handler, gone.
    template <class List, class Handler> static tresult forget(List& list, Handler* handler)
    {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [handler](const auto& r) { return r.handler == handler; }),
                   list.end());
        return kResultTrue;
    }

    // The host's loop for a while: whatever is ready is served (at least one round).
    void run(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do
        {
            std::vector<pollfd> fds;
            for (const auto& w : watches)
                fds.push_back({w.fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), seconds > 0.0 ? 5 : 0);
            const auto ready = watches; // a handler may register or unregister while served
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    ready[i].handler->onFDIsSet(ready[i].fd);
            const auto now = std::chrono::steady_clock::now();
            for (auto t : std::vector<Timer>(timers))
                if (now >= t.due)
                {
                    for (auto& kept : timers)
                        if (kept.handler == t.handler)
                            kept.due = now + kept.every;
                    t.handler->onTimer();
                }
        } while (std::chrono::steady_clock::now() < end);
    }
};

// A display for a test of the editor, or why the test cannot run.
#define NIMBRALE_NEED_DISPLAY(display)                                                                       \
    if (!(display))                                                                                          \
    {                                                                                                        \
        if (testx11::displayRequired())                                                                      \
            FAIL() << "no X display";                                                                        \
        GTEST_SKIP() << "no X display";                                                                      \
    }
} // namespace

// What an open editor costs while it only animates, in a Linux host's window: the process's CPU
// time over 10 s (NIMBRALE_EDITOR_SECONDS), beside the same time with no editor.
TEST_F(Vst3ModuleTest, AnOpenEditorCostsLittleProcessorTimeInAnX11Window)
{
    const testx11::Display display;
    NIMBRALE_NEED_DISPLAY(display);
    const char* given = std::getenv("NIMBRALE_EDITOR_SECONDS");
    const double seconds = given != nullptr ? std::strtod(given, nullptr) : 10.0;
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    RunLoopFrame frame;
    double before = processCpuSeconds();
    frame.run(seconds);
    const double idle = processCpuSeconds() - before;

    const unsigned long window = XCreateSimpleWindow(
        display.connection, XDefaultRootWindow(display.connection), 0, 0, 660, 460, 0, 0, 0);
    XMapWindow(display.connection, window);
    XSync(display.connection, 0);
    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.run(1.0);
    before = processCpuSeconds();
    frame.run(seconds);
    const double open = processCpuSeconds() - before;
    view->removed();
    view->setFrame(nullptr);
    view->release();
    XDestroyWindow(display.connection, window);
    XSync(display.connection, 0);
    frame.run(0.0);
    std::printf(
        "processor time over %.0f s: %.2f s with the editor open, %.2f s without (%.1f %% of a core)\n",
        seconds, open, idle, 100.0 * (open - idle) / seconds);
    EXPECT_LT(open - idle, 0.5 * seconds) << "an open editor takes half a core or more";
}

// The editor opened and closed many times in a row in a Linux host's X11 window, served by the
// host's run loop, the view removed before its window goes (as the format asks; a window destroyed
// first takes the editor's own window with it, and the framework's next request about it fails).
// Prints how long each opening takes. Needs a display (a virtual one in CI).
TEST_F(Vst3ModuleTest, TheEditorOpensAndClosesAHundredTimesInAnX11Window)
{
    const testx11::Display display;
    NIMBRALE_NEED_DISPLAY(display);
    const char* given = std::getenv("NIMBRALE_EDITOR_CYCLES");
    const int cycles = given != nullptr ? std::atoi(given) : 100;
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    RunLoopFrame frame;
    using Clock = std::chrono::steady_clock;
    const auto secondsSince = [](Clock::time_point t)
    { return std::chrono::duration<double>(Clock::now() - t).count(); };
    double slowest = 0.0, total = 0.0, closingTotal = 0.0;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const unsigned long window = XCreateSimpleWindow(
            display.connection, XDefaultRootWindow(display.connection), 0, 0, 660, 460, 0, 0, 0);
        XMapWindow(display.connection, window);
        XSync(display.connection, 0);
        const auto start = Clock::now();
        IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr) << cycle;
        ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        ASSERT_EQ(view->setFrame(&frame), kResultOk) << cycle;
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID), kResultOk)
            << cycle;
        ASSERT_FALSE(frame.watches.empty()) << "the plug-in's descriptors are served by the host's loop";
        frame.run(0.0);
        const double seconds = secondsSince(start);
        slowest = std::max(slowest, seconds);
        total += seconds;
        if (cycle < 3)
            std::printf("opening %d: %.3f s\n", cycle + 1, seconds);
        frame.run(0.02);
        const auto closing = Clock::now();
        ASSERT_EQ(view->removed(), kResultOk) << cycle;
        view->setFrame(nullptr);
        view->release();
        XDestroyWindow(display.connection, window);
        XSync(display.connection, 0);
        frame.run(0.0);
        closingTotal += secondsSince(closing);
    }
    std::printf("%d openings: %.3f s on average, %.3f s the slowest; closing %.3f s on average\n", cycles,
                total / cycles, slowest, closingTotal / cycles);
    // With no view left, the plug-in leaves the host's loop alone.
    EXPECT_TRUE(frame.watches.empty()) << frame.watches.size() << " descriptors still registered";
    EXPECT_TRUE(frame.timers.empty());
}

namespace
{

// A browser of the test's own, first on PATH: it records that it was started.
struct BrowserWatch
{
    std::string folder = "/tmp/nimbrale-browser-XXXXXX";
    std::string marker;
    std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    BrowserWatch()
    {
        if (mkdtemp(folder.data()) == nullptr)
            return;
        marker = folder + "/opened";
        for (const char* name : {"xdg-open", "x-www-browser", "firefox"})
        {
            std::ofstream script(folder + "/" + name);
            script << "#!/bin/sh\necho \"$@\" >> '" << marker << "'\n";
            script.close();
            chmod((folder + "/" + name).c_str(), 0755);
        }
        setenv("PATH", (folder + ":" + oldPath).c_str(), 1);
    }
    ~BrowserWatch()
    {
        setenv("PATH", oldPath.c_str(), 1);
        for (const char* name : {"xdg-open", "x-www-browser", "firefox", "opened"})
            std::remove((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    std::string opened() const
    {
        std::ifstream in(marker);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
} // namespace

// The editor is a guest in the host's window: opening it leaves the keyboard's focus where it was,
// and a Space typed with the pointer over it (which X delivers to the plug-in's window) starts
// nothing. A click in the editor gives it the focus: the preset box has it, and the knob keys work
// after a Tab to the first knob.
TEST_F(Vst3ModuleTest, TheEditorTakesTheKeyboardOnlyWhenGivenItInAnX11Window)
{
    const testx11::Display display;
    NIMBRALE_NEED_DISPLAY(display);
    const BrowserWatch browser;
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    RunLoopFrame frame;
    auto* x = display.connection;
    const unsigned long host = XCreateSimpleWindow(x, XDefaultRootWindow(x), 0, 0, 660, 460, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, 0);
    XSetInputFocus(x, host, 2 /* RevertToParent */, 0 /* CurrentTime */);
    XSync(x, 0);
    ASSERT_EQ(testx11::focusedWindow(x), host);

    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.run(2.0);
    const unsigned long plugin = testx11::firstChild(x, host);
    ASSERT_NE(plugin, 0ul);
    EXPECT_EQ(testx11::focusedWindow(x), host) << "the editor took the keyboard's focus on opening";

    XWarpPointer(x, 0, XDefaultRootWindow(x), 0, 0, 0, 0, 320, 60); // over the editor's background
    for (int i = 0; i < 3; ++i)
    {
        testx11::typeKey(x, testx11::space);
        frame.run(0.3);
    }
    frame.run(1.0);
    EXPECT_EQ(browser.opened(), "") << "a Space meant for the host opened a web page";
    EXPECT_EQ(testx11::focusedWindow(x), host);

    testx11::clickAt(x, 320, 60);
    frame.run(0.5);
    EXPECT_NE(testx11::focusedWindow(x), host) << "a click in the editor gives it the keyboard";
    const double preset = parameterNamed(instance.controller, "Presets");
    testx11::typeKey(x, testx11::down); // the preset box: the next preset
    frame.run(0.5);
    EXPECT_NE(parameterNamed(instance.controller, "Presets"), preset) << "the preset box has not the focus";
    for (int i = 0; i < 5; ++i) // the next preset, bypass, videos, help, the depth knob
    {
        testx11::typeKey(x, testx11::tab);
        frame.run(0.1);
    }
    testx11::typeKey(x, testx11::end);
    frame.run(0.3);
    EXPECT_NEAR(parameterNamed(instance.controller, "Depth"), 1.0, 1e-6);
    testx11::typeKey(x, testx11::home);
    frame.run(0.3);
    EXPECT_NEAR(parameterNamed(instance.controller, "Depth"), 0.0, 1e-6);
    EXPECT_EQ(browser.opened(), "");

    view->removed();
    view->setFrame(nullptr);
    view->release();
    XDestroyWindow(x, host);
    XSync(x, 0);
    frame.run(0.0);
}
#endif

namespace
{
// A class identity as moduleinfo.json writes it: the identifier's four words in hex (a COM
// GUID's fields on Windows, the bytes in order elsewhere).
std::string moduleInfoIdentity(const TUID id)
{
    std::string hex;
    char two[3];
#if defined(_WIN32)
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
    const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    for (int i : order)
    {
        std::snprintf(two, sizeof two, "%02X", (unsigned char)id[i]);
        hex += two;
    }
    return hex;
}
} // namespace

// The bundle carries moduleinfo.json (hosts of VST 3.7.5 and later scan with it instead of loading
// the module), and what it says is what the module's factory says.
TEST_F(Vst3ModuleTest, TheModuleInfoIsWhatTheFactorySays)
{
    std::string path = NIMBRALE_VST3_BINARY;
    for (int up = 0; up < 2; ++up)
        path = path.substr(0, path.find_last_of("/\\"));
    path += "/Resources/moduleinfo.json";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream read;
    read << in.rdbuf();
    const std::string json = read.str();
    const auto has = [&json](const std::string& s) { return json.find(s) != std::string::npos; };

    PFactoryInfo info{};
    ASSERT_EQ(module.factory->getFactoryInfo(&info), kResultOk);
    EXPECT_TRUE(has("\"Vendor\": \"" + std::string(info.vendor) + "\"")) << json;
    EXPECT_TRUE(has("\"URL\": \"" + std::string(info.url) + "\"")) << json;
    EXPECT_TRUE(has("\"Unicode\": true")) << json;
    EXPECT_TRUE(has("\"Name\": \"Nimbrale\",\n  \"Version\": \"1.0.0\"")) << json;

    void* queried = nullptr;
    ASSERT_EQ(module.factory->queryInterface(IPluginFactory2_iid, &queried), kResultOk);
    auto* factory2 = static_cast<IPluginFactory2*>(queried);
    int classes = 0;
    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 c{};
        ASSERT_EQ(factory2->getClassInfo2(i, &c), kResultOk);
        const auto at = json.find("\"CID\": \"" + moduleInfoIdentity(c.cid) + "\"");
        ASSERT_NE(at, std::string::npos) << c.category << " " << moduleInfoIdentity(c.cid) << "\n" << json;
        const auto entry = json.substr(at, json.find('}', at) - at);
        EXPECT_NE(entry.find("\"Category\": \"" + std::string(c.category) + "\""), std::string::npos)
            << entry;
        EXPECT_NE(entry.find("\"Name\": \"" + std::string(c.name) + "\""), std::string::npos) << entry;
        EXPECT_NE(entry.find("\"Version\": \"" + std::string(c.version) + "\""), std::string::npos) << entry;
        EXPECT_NE(entry.find("\"SDKVersion\": \"" + std::string(c.sdkVersion) + "\""), std::string::npos)
            << entry;
        EXPECT_NE(entry.find("\"Cardinality\": " + std::to_string(c.cardinality)), std::string::npos)
            << entry;
        ++classes;
    }
    factory2->release();
    EXPECT_GE(classes, 2); // the component and its controller (and, in later frameworks, more)
    // Every class in the file is one of the module's.
    size_t cids = 0;
    for (auto at = json.find("\"CID\""); at != std::string::npos; at = json.find("\"CID\"", at + 1))
        ++cids;
    EXPECT_EQ(cids, (size_t)classes);
}
