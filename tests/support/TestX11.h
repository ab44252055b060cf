#pragma once

// A few calls of Xlib for tests that put windows on an X display (a virtual one in CI), declared
// here because Xlib's header defines macros that clash with the framework's and the SDK's names.
#if defined(__linux__)
#include <cstdlib>

extern "C"
{
    struct _XDisplay;
    _XDisplay* XOpenDisplay(const char*);
    int XCloseDisplay(_XDisplay*);
    unsigned long XInternAtom(_XDisplay*, const char*, int);
    unsigned long XDefaultRootWindow(_XDisplay*);
    unsigned long XCreateSimpleWindow(_XDisplay*, unsigned long parent, int x, int y, unsigned width,
                                      unsigned height, unsigned borderWidth, unsigned long border,
                                      unsigned long background);
    int XMapWindow(_XDisplay*, unsigned long);
    int XDestroyWindow(_XDisplay*, unsigned long);
    int XSync(_XDisplay*, int discard);
}

namespace testx11
{
// A connection to the display named by DISPLAY; null without one.
struct Display
{
    _XDisplay* connection = XOpenDisplay(nullptr);
    Display()
    {
        // A display that no window manager has used lacks the protocol atoms the framework only
        // looks up (and then names atom 0 in its requests): make them.
        if (connection != nullptr)
            for (const char* name :
                 {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR"})
                XInternAtom(connection, name, 0);
    }
    ~Display()
    {
        if (connection != nullptr)
            XCloseDisplay(connection);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    explicit operator bool() const noexcept { return connection != nullptr; }
};

// Whether a test without a display fails rather than skips (set where CI gives it one).
inline bool displayRequired()
{
    return std::getenv("NIMBRALE_REQUIRE_DISPLAY") != nullptr;
}
} // namespace testx11
#endif
