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
    int XSetInputFocus(_XDisplay*, unsigned long focus, int revertTo, unsigned long time);
    int XGetInputFocus(_XDisplay*, unsigned long* focus, int* revertTo);
    int XWarpPointer(_XDisplay*, unsigned long from, unsigned long to, int fromX, int fromY,
                     unsigned fromWidth, unsigned fromHeight, int toX, int toY);
    int XQueryTree(_XDisplay*, unsigned long window, unsigned long* root, unsigned long* parent,
                   unsigned long** children, unsigned* count);
    int XFree(void*);
    unsigned char XKeysymToKeycode(_XDisplay*, unsigned long keysym);
    int XTestFakeKeyEvent(_XDisplay*, unsigned keycode, int isPress, unsigned long delay);
    int XTestFakeButtonEvent(_XDisplay*, unsigned button, int isPress, unsigned long delay);
}

namespace testx11
{
// The protocol atoms that the framework only looks up (and then names atom 0 in its requests) and
// that a display no window manager has used lacks. They must exist before the framework first
// connects: a module's factory starts it.
inline void makeProtocolAtoms(_XDisplay* connection)
{
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
          "_NET_WM_STATE_SKIP_TASKBAR"})
        XInternAtom(connection, name, 0);
    XSync(connection, 0);
}

// A connection to the display named by DISPLAY; null without one.
struct Display
{
    _XDisplay* connection = XOpenDisplay(nullptr);
    Display()
    {
        if (connection != nullptr)
            makeProtocolAtoms(connection);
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

// Keys by their keysyms (X11/keysymdef.h).
enum Keysym : unsigned long
{
    space = 0x20,
    tab = 0xff09,
    up = 0xff52,
    down = 0xff54,
    home = 0xff50,
    end = 0xff57,
};

// The window the keyboard's focus is in.
inline unsigned long focusedWindow(_XDisplay* display)
{
    unsigned long window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    return window;
}

// The first child of a window (a plug-in's own window inside the host's), 0 if none.
inline unsigned long firstChild(_XDisplay* display, unsigned long window)
{
    unsigned long root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, window, &root, &parent, &children, &count);
    const unsigned long child = count > 0 ? children[0] : 0;
    if (children != nullptr)
        XFree(children);
    return child;
}

// A key pressed and released on the real keyboard, as the server delivers it: to the window with the
// focus, or to the window under the pointer when that lies inside it.
inline void typeKey(_XDisplay* display, unsigned long keysym)
{
    const unsigned code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, 1, 0);
    XTestFakeKeyEvent(display, code, 0, 0);
    XSync(display, 0);
}

// A click of the first mouse button at a place of the root window.
inline void clickAt(_XDisplay* display, int x, int y)
{
    XWarpPointer(display, 0, XDefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XTestFakeButtonEvent(display, 1, 1, 0);
    XTestFakeButtonEvent(display, 1, 0, 0);
    XSync(display, 0);
}

// Whether a test without a display fails rather than skips (set where CI gives it one).
inline bool displayRequired()
{
    return std::getenv("NIMBRALE_REQUIRE_DISPLAY") != nullptr;
}
} // namespace testx11
#endif
