// The idle program's memory as the user leaves it: anonymous memory (what the process itself
// holds, not the shared libraries' pages) summed over the program and the engine's helper
// processes it starts, read from /proc/PID/smaps_rollup:
//   start   some seconds after its window is drawn, nothing pressed;
//   shown   a text on the clipboard, "Indsæt tekst" pressed, the text view up for a while;
//   closed  the text view closed, and the program idle again for a while.
// The program runs as users start it and is driven from outside through the X server (a real
// click, the window manager's close message), so nothing in it knows it is measured.
//   memory_bench SECONDS TEXTFILE PROGRAM [ARG ...]
// prints one line per stage: stage=start anon_kib=N processes=N
// The caller gives the program its environment (settings folder, video server).
// Qt's headers go before X11's, whose macros (Bool, Status) they cannot stand.
#include <QDir>
#include <QFile>
#include <QString>
// clang-format off
#include "XWatch.h"
#include <X11/extensions/XTest.h>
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
#include <thread>

extern char** environ;

namespace {

constexpr double kTimeoutMs = 60000;

using bench::HasTitle;
using bench::IgnoreXError;
using bench::NowMs;

// The first window of that title mapped from now on (0 on timeout).
Window WaitMapped(Display* dpy, const char* title) {
    const double start = NowMs();
    while (NowMs() - start < kTimeoutMs) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && HasTitle(dpy, e.xmap.window, title)) {
                return e.xmap.window;
            }
        }
        usleep(2000);
    }
    return 0;
}

bool WaitUnmapped(Display* dpy, Window w) {
    const double start = NowMs();
    while (NowMs() - start < kTimeoutMs) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// The process and all its descendants, from /proc.
std::set<pid_t> Tree(pid_t root) {
    std::set<pid_t> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool ok = false;
            const pid_t pid = entry.toInt(&ok);
            if (!ok || tree.count(pid)) {
                continue;
            }
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            // pid (comm) state ppid ...: comm may hold spaces, so read after its last ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && tree.count(rest[1].toInt())) {
                tree.insert(pid);
                grew = true;
            }
        }
    }
    return tree;
}

long AnonKib(pid_t pid) {
    QFile rollup(QString("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Anonymous:")) {
            return line.mid(10).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

void Report(const char* stage, pid_t program) {
    const std::set<pid_t> tree = Tree(program);
    long total = 0;
    std::string each;
    for (pid_t pid : tree) {
        const long kib = AnonKib(pid);
        total += kib;
        each += (each.empty() ? "" : ",") + std::to_string(kib);
    }
    std::printf("stage=%s anon_kib=%ld processes=%zu each_kib=%s\n", stage, total, tree.size(),
                each.c_str());
    std::fflush(stdout);
}

void ClickAt(Display* dpy, Window w, int x, int y) {
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

// What the window manager sends when the user closes a window.
void AskToClose(Display* dpy, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XFlush(dpy);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SECONDS TEXTFILE PROGRAM [ARG ...]\n", argv[0]);
        return 2;
    }
    const auto idle = std::chrono::seconds(std::atoi(argv[1]));
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(&IgnoreXError);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    // The user's pointer is not where the window opens.
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 0, 0);
    XSync(dpy, False);
    pid_t program = 0;
    if (posix_spawn(&program, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    int rc = 1;
    if (const Window main = WaitMapped(dpy, "Ombrelo")) {
        std::this_thread::sleep_for(idle);
        Report("start", program);
        // xclip keeps the clipboard's text in a process of its own until someone takes it.
        const std::string clip =
            std::string("xclip -selection clipboard -i '") + argv[2] + "' >/dev/null 2>&1";
        if (std::system(clip.c_str()) == 0) {
            XWindowAttributes a{};
            XGetWindowAttributes(dpy, main, &a);
            ClickAt(dpy, main, a.width / 2, a.height / 2);
            if (const Window view = WaitMapped(dpy, "Vis tekst ")) {
                std::this_thread::sleep_for(idle);
                Report("shown", program);
                AskToClose(dpy, view);
                if (WaitUnmapped(dpy, view)) {
                    std::this_thread::sleep_for(idle);
                    Report("closed", program);
                    rc = 0;
                }
            }
        }
    }
    if (rc != 0) {
        std::fprintf(stderr, "the program did not go through every stage\n");
    }
    kill(program, SIGTERM);
    int status = 0;
    waitpid(program, &status, 0);
    XCloseDisplay(dpy);
    return rc;
}
