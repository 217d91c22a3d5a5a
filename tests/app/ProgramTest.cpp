// The whole program as a process on the X server, with private HOME, XDG_CONFIG_HOME and
// TMPDIR, its server a real HTTP server on 127.0.0.1. Windows are closed as a window manager's
// close button does: a WM_DELETE_WINDOW message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <vector>

#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

// Last: Xlib defines macros (None, Status, Bool) that Qt's and GoogleTest's headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace quorvel::test;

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
    }
    void TearDown() override {
        if (FProgram.state() != QProcess::NotRunning) {
            FProgram.kill();
            FProgram.waitForFinished(10000);
        }
        if (FDisplay) {
            XCloseDisplay(FDisplay);
        }
    }

    void Start(const QString& serverUrl) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", FRoot + "/home");
        env.insert("XDG_CONFIG_HOME", FRoot + "/config");
        env.insert("TMPDIR", FRoot + "/tmp");
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("QUORVEL_TEST_SERVER_URL", serverUrl);
        FProgram.setProcessEnvironment(env);
        FProgram.start(QUORVEL_TEST_PROGRAM, {});
        ASSERT_TRUE(FProgram.waitForStarted(10000));
    }
    QString TempFolder() const { return FRoot + "/tmp/.quorvel-" + QString::number(::getuid()); }
    // The program's window called title, once it is on screen; 0 when it does not come.
    Window WaitForWindow(const char* title) {
        Window window = 0;
        ProcessEventsUntil(
            [&] {
                const std::vector<Window> found =
                    FindWindows(FDisplay, title, FProgram.processId());
                window = found.empty() ? 0 : found.front();
                return window != 0 || FProgram.state() == QProcess::NotRunning;
            },
            60000);
        return window;
    }

    Display* FDisplay = nullptr;
    QString FRoot;
    QProcess FProgram;
};

// The main window closed while the word list's request waits for a server that says nothing:
// the process ends within two seconds, cleanly, and its temporary folder is gone.
TEST_F(ProgramTest, QuitWhileTheWordListRefreshStallsEndsWithinTwoSeconds) {
    THttpTestServer server;
    THttpResponse silent = THttpResponse::Make(200, "OK", "SignWordArray=[\"1:a\"];");
    silent.StallBeforeHead = true;
    server.SetResponse("/video/velko_video.js", silent);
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

}  // namespace
