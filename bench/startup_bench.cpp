// Time from starting a program to its main window on screen, as the X server sees it: the
// window "Ombrelo" is mapped, and then drawn (its pixels are more than a plain background).
// Watched from outside the program through the X server, so the program runs as users start it.
//   startup_bench RUNS PROGRAM [ARG ...]   one line per run: mapped_ms=X drawn_ms=X
//   startup_bench --bare                   the reference: a bare Qt window of the same title
//                                          with one button, and nothing else
// Every run gets one warm-up first; the program is ended (SIGTERM) once its window is drawn.
// Qt's headers go before X11's, whose macros (Bool, Status) they cannot stand.
#include <QApplication>
#include <QPushButton>
// clang-format off
#include "XWatch.h"
// clang-format on
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kTitle = "Ombrelo";
constexpr double kTimeoutMs = 30000;

using bench::HasTitle;
using bench::IgnoreXError;
using bench::NowMs;

// More than a handful of colours: the window holds a drawn button, not just a background.
bool IsDrawn(Display* dpy, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) {
        return false;
    }
    XImage* img = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) {
        return false;
    }
    std::set<unsigned long> colours;
    for (int y = 0; y < a.height && colours.size() <= 8; y += 2) {
        for (int x = 0; x < a.width && colours.size() <= 8; x += 2) {
            colours.insert(XGetPixel(img, x, y));
        }
    }
    XDestroyImage(img);
    return colours.size() > 8;
}

struct TRun {
    double MappedMs = -1;
    double DrawnMs = -1;
};

// Starts the program and waits for its window; ends the program either way.
TRun RunOnce(Display* dpy, char** argv) {
    TRun run;
    XSync(dpy, True);
    const double start = NowMs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::perror("posix_spawn");
        return run;
    }
    Window window = 0;
    while (run.DrawnMs < 0 && NowMs() - start < kTimeoutMs) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && !window && HasTitle(dpy, e.xmap.window, kTitle)) {
                window = e.xmap.window;
                run.MappedMs = NowMs() - start;
            }
        }
        if (window && IsDrawn(dpy, window)) {
            run.DrawnMs = NowMs() - start;
            break;
        }
        usleep(window ? 1000 : 2000);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

int Bare(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(kTitle);
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* button = new QPushButton(QStringLiteral("Indsæt tekst"), &window);
    button->move(10, 10);
    window.resize(180, 60);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) {
        return Bare(argc, argv);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM [ARG ...] | --bare\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(&IgnoreXError);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    const int runs = std::atoi(argv[1]);
    for (int i = 0; i <= runs; ++i) {
        const TRun r = RunOnce(dpy, argv + 2);
        if (i > 0) {
            std::printf("mapped_ms=%.1f drawn_ms=%.1f\n", r.MappedMs, r.DrawnMs);
            std::fflush(stdout);
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
