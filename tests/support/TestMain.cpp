// Test entry: every test process gets its own HOME, XDG_CONFIG_HOME and TMPDIR under a fresh
// directory, so no test touches the real user's folders nor session bus, and a QApplication for
// the GUI bits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <string>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);

    std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    base += "/quorvel-test-XXXXXX";
    if (!mkdtemp(base.data())) {
        return 2;
    }
    const QString root = QString::fromStdString(base);
    for (const char* sub : {"home", "home/.config", "tmp"}) {
        QDir(root).mkpath(sub);
    }
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/home/.config").c_str(), 1);
    setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    QDir(root).mkpath("runtime");
    QFile::setPermissions(root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    // No test reaches the user's session bus (the desktop portal among others): this address
    // has no bus behind it. Tests that need one start their own (support/PortalBus.h).
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + base + "/runtime/no-bus").c_str(), 1);
    const char* display = std::getenv("DISPLAY");
#if defined(__SANITIZE_THREAD__)
    // Qt's X and D-Bus threads sync through locks that ThreadSanitizer cannot see and would
    // report races inside those libraries: windows are drawn offscreen in this build.
    display = nullptr;
#endif
    if (!display || !*display || listing) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    quorvel::test::SetTestRoot(root);

    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    QDir(root).removeRecursively();
    return rc;
}
