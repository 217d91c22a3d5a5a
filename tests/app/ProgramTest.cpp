// The whole program as a process on the X server, with private HOME, XDG_CONFIG_HOME, TMPDIR and
// XDG_RUNTIME_DIR, its server a real HTTP server on 127.0.0.1. Windows are closed as a window
// manager's close button does (a WM_DELETE_WINDOW message); clicks and keys are real input
// through the X server's test extension; which window is on top is read from the X server's
// stacking order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>

#include "support/HttpTestServer.h"
#include "support/PortalBus.h"
#include "support/TestEnv.h"

// Last: Xlib defines macros (None, Status, Bool) that Qt's and GoogleTest's headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace quorvel::test;
using quorvel::test::WriteFile;

namespace {

// The program's mapped top-level windows called title.
std::vector<Window> FindWindows(Display* display, const char* title, qint64 pid) {
    std::vector<Window> found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        char* name = nullptr;
        const bool named = XFetchName(display, children[i], &name) && name &&
                           QByteArray(name) == QByteArray(title);
        if (name) {
            XFree(name);
        }
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (named &&
            XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data) {
            if (items == 1 && format == 32 &&
                qint64(*reinterpret_cast<unsigned long*>(data)) == pid) {
                found.push_back(children[i]);
            }
            XFree(data);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// What a window manager sends when the user clicks a window's close button.
void SendClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// The windows on the screen from bottom to top.
std::vector<Window> StackingOrder(Display* display) {
    std::vector<Window> order;
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        order.assign(children, children + count);
    }
    if (children) {
        XFree(children);
    }
    return order;
}

// Whether upper lies above lower on the screen.
bool IsAbove(Display* display, Window upper, Window lower) {
    const std::vector<Window> order = StackingOrder(display);
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

// A plain window of the test's own over the middle of the screen, as another program's window
// that the user brought up over Quorvel. No window manager runs: it goes on top at once.
Window CoverTheScreen(Display* display) {
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100,
                            unsigned(DisplayWidth(display, screen) - 200),
                            unsigned(DisplayHeight(display, screen) - 200), 0,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "other program");
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}

// A real click (button 1 or 3) at x, y of window, through the X server's test extension.
void Click(Display* display, Window window, int x, int y, unsigned button) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void PressKey(Display* display, KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

// How many pixels of window have exactly each of colours (0xRRGGBB), as the X server holds them.
std::vector<long> CountColours(Display* display, Window window,
                               const std::vector<unsigned long>& colours) {
    std::vector<long> counts(colours.size(), 0);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return counts;
    }
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        return counts;
    }
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            for (std::size_t i = 0; i < colours.size(); ++i) {
                counts[i] += pixel == colours[i] ? 1 : 0;
            }
        }
    }
    XDestroyImage(image);
    return counts;
}

// A server that takes the word list's request and then says nothing until released.
void StallTheWordList(THttpTestServer& server) {
    THttpResponse silent = THttpResponse::Make(200, "OK", "SignWordArray=[\"1:a\"];");
    silent.StallBeforeHead = true;
    server.SetResponse("/video/velko_video.js", silent);
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FDisplay = XOpenDisplay(nullptr);
        if (!FDisplay) {
            GTEST_SKIP() << "needs an X server";
        }
        FRoot = MakeTempDir("program");
        for (const char* sub : {"home", "config", "tmp"}) {
            QDir(FRoot).mkpath(sub);
        }
        // Short: a socket's path may not be longer than 107 bytes. Programs of earlier tests are
        // gone, and what they left is taken over.
        FRun = TestRoot() + "/run";
        QDir().mkpath(FRun);
        QFile::setPermissions(FRun, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (QProcess* program : {&FProgram, &FSecond}) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(10000);
            }
        }
        if (FDisplay && FCover) {
            XDestroyWindow(FDisplay, FCover);
        }
        if (FDisplay) {
            XCloseDisplay(FDisplay);
        }
    }

    // The user's environment as a test gives it: private folders (the runtime folder too, where
    // the one-instance lock lives), a session without Wayland.
    QProcessEnvironment Environment(const QString& serverUrl) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", FRoot + "/home");
        env.insert("XDG_CONFIG_HOME", FRoot + "/config");
        env.insert("TMPDIR", FRoot + "/tmp");
        env.insert("XDG_RUNTIME_DIR", FRun);
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("QUORVEL_TEST_SERVER_URL", serverUrl);
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        return env;
    }
    void Start(const QString& serverUrl) { Start(FProgram, Environment(serverUrl)); }
    static void Start(QProcess& program, const QProcessEnvironment& env) {
        program.setProcessEnvironment(env);
        program.start(QUORVEL_TEST_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // A file of the running program's in its temporary folder, as a cached clip is.
    QString PlantClip() {
        return WriteFile(TempFolder() + "/12-{C0FFEE00-0000-4000-8000-000000000012}.mp4",
                         QByteArray(4096, 'v'));
    }
    QString TempFolder() const { return FRoot + "/tmp/.quorvel-" + QString::number(::getuid()); }
    // The program's window called title, once it is on screen; 0 when it does not come.
    Window WaitForWindow(const char* title) { return WaitForWindow(FProgram, title); }
    Window WaitForWindow(QProcess& program, const char* title, int timeoutMs = 60000) {
        Window window = 0;
        ProcessEventsUntil(
            [&] {
                const std::vector<Window> found = FindWindows(FDisplay, title, program.processId());
                window = found.empty() ? 0 : found.front();
                return window != 0 || program.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return window;
    }

    Display* FDisplay = nullptr;
    QString FRoot;
    QString FRun;
    QProcess FProgram;
    QProcess FSecond;
    Window FCover = 0;
};

// The main window closed while the word list's request waits for a server that says nothing:
// the process ends within two seconds, cleanly, and its temporary folder is gone.
TEST_F(ProgramTest, QuitWhileTheWordListRefreshStallsEndsWithinTwoSeconds) {
    THttpTestServer server;
    StallTheWordList(server);
    Start(server.BaseUrl());
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
    ASSERT_TRUE(server.WaitForRequests(1, 30000));
    ASSERT_TRUE(QFileInfo(TempFolder()).isDir());

    QElapsedTimer clock;
    clock.start();
    SendClose(FDisplay, window);
    const bool ended = FProgram.waitForFinished(20000);
    const qint64 ms = clock.elapsed();
    ASSERT_TRUE(ended) << "still running";
    EXPECT_LE(ms, 2000) << "the exit waited for the server";
    EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProgram.exitCode(), 0) << FProgram.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
    EXPECT_EQ(server.Requests().size(), 1);
    server.ReleaseStalls();
}

// A temporary folder planted as a link to another folder: the program tells the user that it
// cannot start (a message box), writes nothing through the link, and ends with an error code.
TEST_F(ProgramTest, PlantedTemporaryFolderStopsTheStartWithAMessage) {
    const QString elsewhere = FRoot + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, TempFolder()));
    THttpTestServer server;
    Start(server.BaseUrl());
    const Window box = WaitForWindow("Ombrelo");
    ASSERT_NE(box, 0UL) << "no message";
    EXPECT_EQ(FProgram.state(), QProcess::Running) << "the message waits for the user";
    SendClose(FDisplay, box);
    ASSERT_TRUE(FProgram.waitForFinished(20000));
    EXPECT_EQ(FProgram.exitCode(), 1);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(QFileInfo(TempFolder()).isSymLink()) << "the link is left alone";
    EXPECT_TRUE(server.Requests().isEmpty());
}

// A second start while the program runs: the first's window comes up over the window that
// covered it, the second ends with status 0 and a line on stderr within a second, and the first
// keeps every file of its temporary folder; the first quitting still removes its folder.
TEST_F(ProgramTest, ASecondStartBringsTheFirstForwardAndLosesNothingOfIt) {
    THttpTestServer server;
    Start(server.BaseUrl());
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
    const QString clip = PlantClip();
    FCover = CoverTheScreen(FDisplay);
    ASSERT_TRUE(IsAbove(FDisplay, FCover, window));

    QElapsedTimer clock;
    clock.start();
    Start(FSecond, Environment(server.BaseUrl()));
    ASSERT_TRUE(FSecond.waitForFinished(20000));
    const qint64 ms = clock.elapsed();
    EXPECT_LE(ms, 1000);
    EXPECT_EQ(FSecond.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FSecond.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(FSecond.readAllStandardError())
                    .contains(QString::fromUtf8("Quorvel kører allerede")));
    EXPECT_TRUE(ProcessEventsUntil([&] { return IsAbove(FDisplay, window, FCover); }, 5000))
        << "the running window was not brought forward";

    EXPECT_EQ(FProgram.state(), QProcess::Running);
    EXPECT_EQ(QByteArray(ReadFile(clip)), QByteArray(4096, 'v')) << "the first's clip is lost";
    EXPECT_EQ(FindWindows(FDisplay, "Ombrelo", FProgram.processId()).size(), 1U);

    SendClose(FDisplay, window);
    ASSERT_TRUE(FProgram.waitForFinished(20000));
    EXPECT_EQ(FProgram.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
}

// While the text view is open the main window is hidden: a second start brings the text view
// forward, the window the user works in.
TEST_F(ProgramTest, ASecondStartBringsTheOpenTextViewForward) {
    THttpTestServer server;
    server.SetResponse("/video/velko_video.js",
                       THttpResponse::Make(200, "OK", "SignWordArray=[\"12:hus\"];"));
    Start(server.BaseUrl());
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
    Click(FDisplay, window, 32 + 72, 16 + 16, 1);  // "Indsæt tekst"
    const Window view = WaitForWindow("Vis tekst ");
    ASSERT_NE(view, 0UL) << "the text view did not open";
    FCover = CoverTheScreen(FDisplay);
    ASSERT_TRUE(IsAbove(FDisplay, FCover, view));

    Start(FSecond, Environment(server.BaseUrl()));
    ASSERT_TRUE(FSecond.waitForFinished(20000));
    EXPECT_EQ(FSecond.exitCode(), 0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return IsAbove(FDisplay, view, FCover); }, 5000))
        << "the text view was not brought forward";
    EXPECT_TRUE(FindWindows(FDisplay, "Ombrelo", FProgram.processId()).empty())
        << "the main window stays hidden while the text view is open";
}

// Two starts at one moment: one program runs, the other ends with status 0.
TEST_F(ProgramTest, TwoStartsAtOneMomentGiveOneProgram) {
    THttpTestServer server;
    const QProcessEnvironment env = Environment(server.BaseUrl());
    Start(FProgram, env);
    Start(FSecond, env);
    QProcess* ended = nullptr;
    ProcessEventsUntil(
        [&] {
            for (QProcess* p : {&FProgram, &FSecond}) {
                if (p->state() == QProcess::NotRunning) {
                    ended = p;
                }
            }
            return ended != nullptr;
        },
        20000);
    ASSERT_NE(ended, nullptr) << "both still run";
    EXPECT_EQ(ended->exitCode(), 0);
    QProcess& running = ended == &FProgram ? FSecond : FProgram;
    const Window window = WaitForWindow(running, "Ombrelo");
    ASSERT_NE(window, 0UL);
    ProcessEventsUntil([] { return false; }, 1000);
    EXPECT_EQ(running.state(), QProcess::Running) << "the other ended too";
    SendClose(FDisplay, window);
    ASSERT_TRUE(running.waitForFinished(20000));
    EXPECT_EQ(running.exitCode(), 0);
}

// A start while the first program quits, slowly because a request stalls: the new one waits for
// the first to be gone, then runs, and the first's clean-up does not take the new one's folder.
TEST_F(ProgramTest, AStartWhileTheFirstQuitsWaitsAndThenRuns) {
    THttpTestServer server;
    StallTheWordList(server);
    Start(server.BaseUrl());
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
    ASSERT_TRUE(server.WaitForRequests(1, 30000));
    const QString socket = FRun + "/quorvel/dk.quorvel.Quorvel-" +
                           QString::fromLocal8Bit(qgetenv("DISPLAY")).replace(':', '_') + ".socket";
    ASSERT_TRUE(QFileInfo::exists(socket));

    SendClose(FDisplay, window);
    // The first no longer takes questions but is still ending.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !QFileInfo::exists(socket); }, 10000));
    Start(FSecond, Environment(server.BaseUrl()));
    const Window second = WaitForWindow(FSecond, "Ombrelo");
    ASSERT_NE(second, 0UL) << FSecond.readAllStandardError().toStdString();
    ASSERT_TRUE(FProgram.state() == QProcess::NotRunning || FProgram.waitForFinished(20000));
    EXPECT_EQ(FProgram.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(TempFolder()).isDir()) << "the first removed the new program's folder";
    const QString clip = PlantClip();
    ProcessEventsUntil([] { return false; }, 1000);
    EXPECT_TRUE(QFileInfo::exists(clip)) << "the first took the new program's folder";
    EXPECT_EQ(FSecond.state(), QProcess::Running);
    server.ReleaseStalls();
}

// "Afslut" from the right-click menu, with the mouse and the keyboard as a user does.
TEST_F(ProgramTest, AfslutInTheRightClickMenuEndsTheProgram) {
    THttpTestServer server;
    Start(server.BaseUrl());
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
    const QString clip = PlantClip();
    Click(FDisplay, window, 8, 8, 3);
    // The menu is a window of its own, untitled, over the main window.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            const std::vector<Window> order = StackingOrder(FDisplay);
            XWindowAttributes attributes{};
            return !order.empty() && order.back() != window &&
                   XGetWindowAttributes(FDisplay, order.back(), &attributes) &&
                   attributes.map_state == IsViewable;
        },
        5000));
    PressKey(FDisplay, XK_Up);  // from nothing chosen to the last item, "Afslut"
    PressKey(FDisplay, XK_Return);
    ASSERT_TRUE(FProgram.waitForFinished(20000)) << "still running";
    EXPECT_EQ(FProgram.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
}

// The session ending (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) while the text view
// is open: the program ends with status 0 as "Afslut" ends it, its temporary folder with the
// clips is gone, and the next start is the first program again.
TEST_F(ProgramTest, QuitSignalsEndTheProgramAndLeaveNothingBehind) {
    THttpTestServer server;
    server.SetResponse("/video/velko_video.js",
                       THttpResponse::Make(200, "OK", "SignWordArray=[\"12:hus\"];"));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Start(server.BaseUrl());
        const Window window = WaitForWindow("Ombrelo");
        ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
        Click(FDisplay, window, 32 + 72, 16 + 16, 1);  // "Indsæt tekst"
        ASSERT_NE(WaitForWindow("Vis tekst "), 0UL) << "the text view did not open";
        const QString clip = PlantClip();

        ASSERT_EQ(::kill(pid_t(FProgram.processId()), signal), 0);
        ASSERT_TRUE(FProgram.waitForFinished(20000)) << "still running";
        EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit) << "killed by the signal";
        EXPECT_EQ(FProgram.exitCode(), 0) << FProgram.readAllStandardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(clip));
        EXPECT_FALSE(QFileInfo::exists(TempFolder()));
    }
    // The lock was let go: a new start runs and shows its window.
    Start(server.BaseUrl());
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
    SendClose(FDisplay, window);
    ASSERT_TRUE(FProgram.waitForFinished(20000));
    EXPECT_EQ(FProgram.exitCode(), 0);
}
// Started as "nohup quorvel &" or by a script's "quorvel &": the signals that were ignored (the
// terminal closing, Ctrl+C in it) leave the program running; the session's TERM still ends it.
TEST_F(ProgramTest, SignalsIgnoredAtTheStartLeaveTheProgramRunning) {
    THttpTestServer server;
    server.SetResponse("/video/velko_video.js",
                       THttpResponse::Make(200, "OK", "SignWordArray=[\"12:hus\"];"));
    FProgram.setChildProcessModifier([] {
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGINT, SIG_IGN);
    });
    Start(server.BaseUrl());
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();
    for (const int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(::kill(pid_t(FProgram.processId()), signal), 0);
        EXPECT_FALSE(FProgram.waitForFinished(1500)) << "ended by an ignored signal";
    }
    ASSERT_EQ(::kill(pid_t(FProgram.processId()), SIGTERM), 0);
    ASSERT_TRUE(FProgram.waitForFinished(20000)) << "still running";
    EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProgram.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
}

// On a Wayland session (WAYLAND_DISPLAY and XDG_SESSION_TYPE=wayland beside DISPLAY) the program
// runs on X11 and its window is on the X display; a platform the user set is used as it stands.
TEST_F(ProgramTest, OnAWaylandSessionTheProgramRunsOnX11UnlessTheUserChose) {
    THttpTestServer server;
    struct TCase {
        const char* Name;
        const char* UserPlatform;
        const char* Logged;
        bool OnX;
    };
    for (const TCase& c :
         {TCase{"wayland session", nullptr, "Platform: xcb (chosen for a Wayland session)", true},
          TCase{"user's platform", "offscreen", "Platform: offscreen\n", false}}) {
        SCOPED_TRACE(c.Name);
        QProcessEnvironment env = Environment(server.BaseUrl());
        env.insert("WAYLAND_DISPLAY", "wayland-quorvel-test");
        env.insert("XDG_SESSION_TYPE", "wayland");
        env.insert("QT_LOGGING_RULES", "quorvel.log.debug=true");
        if (c.UserPlatform) {
            env.insert("QT_QPA_PLATFORM", c.UserPlatform);
        }
        QProcess program;
        Start(program, env);
        QByteArray log;
        ProcessEventsUntil(
            [&] {
                log += program.readAllStandardError();
                return log.contains("Platform: ") || program.state() == QProcess::NotRunning;
            },
            30000);
        ProcessEventsUntil([&] { return log.contains("\n"); }, 5000);
        EXPECT_TRUE(log.contains(c.Logged)) << log.toStdString();
        const Window window = WaitForWindow(program, "Ombrelo", c.OnX ? 60000 : 3000);
        EXPECT_EQ(window != 0, c.OnX);
        EXPECT_EQ(program.state(), QProcess::Running);
        if (window) {
            SendClose(FDisplay, window);
        } else {
            program.terminate();
        }
        EXPECT_TRUE(program.waitForFinished(20000));
    }
}

// The user of a dark desktop (the desktop portal on the session bus says so) marks a sentence in
// a terminal and middle-clicks "Indsæt tekst": the text view shows it on the dark page, its word
// highlighted. Read back from the X server's pixels: the page's dark and the highlight's gold. A
// shot of the display at QUORVEL_SCREENSHOT_PROGRAM_DARK.
TEST_F(ProgramTest, OnADarkDesktopAMiddleClickShowsTheMarkedTextOnADarkPage) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.IsUp());
    TPortalSettings portal(bus, 1);
    THttpTestServer server;
    server.SetResponse(
        "/video/velko_video.js",
        THttpResponse::Make(200, "OK", "SignWordArray=[\"12:hus\"];CallBackFromWordsFile();"));
    QProcessEnvironment env = Environment(server.BaseUrl());
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    Start(FProgram, env);
    const Window window = WaitForWindow("Ombrelo");
    ASSERT_NE(window, 0UL) << FProgram.readAllStandardError().toStdString();

    QProcess xclip;
    xclip.start("xclip", {"-selection", "primary", "-i"});
    ASSERT_TRUE(xclip.waitForStarted(5000)) << "xclip (Debian package xclip)";
    xclip.write(QString::fromUtf8("Et hus på bakken, et hus ved åen og et hus i byen.").toUtf8());
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));
    struct TTakeBack {
        // Ends xclip, which holds the selection until another program takes it.
        ~TTakeBack() { QGuiApplication::clipboard()->setText(QString(), QClipboard::Selection); }
    } takeBack;

    Click(FDisplay, window, 32 + 72, 16 + 16, 2);  // "Indsæt tekst", the middle button
    const Window view = WaitForWindow("Vis tekst ");
    ASSERT_NE(view, 0UL) << "the text view did not open";
    constexpr unsigned long kPage = 0x181818;
    constexpr unsigned long kHighlight = 0x7D6600;
    std::vector<long> counts;
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            counts = CountColours(FDisplay, view, {kPage, kHighlight});
            return counts[0] > 100000 && counts[1] > 300;
        },
        30000))
        << "dark page pixels " << counts[0] << ", highlight pixels " << counts[1];
    if (!qEnvironmentVariable("QUORVEL_SCREENSHOT_PROGRAM_DARK").isEmpty()) {
        QProcess::execute("sh", {"-c", "xwd -root -silent | convert xwd:- \"$0\"",
                                 qEnvironmentVariable("QUORVEL_SCREENSHOT_PROGRAM_DARK")});
    }
    EXPECT_GT(portal.Reads(), 0) << "the program asked the portal on its session bus";
}

}  // namespace
