#pragma once
// What the benchmarks that watch a program from outside, through the X server, share.
// Include after Qt's headers: X11's macros (Bool, Status) break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>

namespace bench {

inline double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A window may be gone by the time it is asked about.
inline int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

inline bool HasTitle(Display* dpy, Window w, const char* title) {
    char* name = nullptr;
    const bool match = XFetchName(dpy, w, &name) && name && std::strcmp(name, title) == 0;
    if (name) {
        XFree(name);
    }
    return match;
}

}  // namespace bench
