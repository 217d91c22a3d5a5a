// The one-instance lock and socket within one process: a second claim on the same folder and key
// is refused and brings the first forward, leftovers of a crashed program are taken over, and
// another display's key is a program of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/SingleInstance.h"
#include "support/TestEnv.h"

using quorvel::test::MakeTempDir;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::WriteFile;
using qv::TSingleInstance;

namespace {

// The pid of a process that has ended.
qint64 EndedPid() {
    QProcess p;
    p.start("true", {});
    p.waitForFinished(10000);
    return p.processId() ? p.processId() : 999999;
}

TEST(SingleInstanceTest, ASecondClaimIsRefusedAndBringsTheFirstForward) {
    const QString folder = MakeTempDir("instance");
    TSingleInstance first(folder, "app-_0");
    ASSERT_EQ(first.Claim(), TSingleInstance::TClaim::First);
    QSignalSpy activated(&first, &TSingleInstance::Activated);

    TSingleInstance second(folder, "app-_0");
    EXPECT_EQ(second.Claim(), TSingleInstance::TClaim::AskedFirst);
    EXPECT_TRUE(ProcessEventsUntil([&] { return activated.count() == 1; }, 5000));

    // Another display: a program of its own.
    TSingleInstance otherDisplay(folder, "app-_1");
    EXPECT_EQ(otherDisplay.Claim(), TSingleInstance::TClaim::First);

    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteGroup),
              QFileDevice::Permissions());
}

TEST(SingleInstanceTest, TheLockIsFreeAgainOnceTheFirstEnds) {
    const QString folder = MakeTempDir("instance");
    auto first = std::make_unique<TSingleInstance>(folder, "app");
    ASSERT_EQ(first->Claim(), TSingleInstance::TClaim::First);
    first.reset();
    TSingleInstance next(folder, "app");
    EXPECT_EQ(next.Claim(), TSingleInstance::TClaim::First);
}

TEST(SingleInstanceTest, LeftoversOfACrashedProgramAreTakenOver) {
    const QString folder = MakeTempDir("instance");
    // What a program killed while running leaves: its lock, naming a process that is gone, and
    // a socket file that nobody listens on.
    {
        QLockFile lock(folder + "/probe.lock");
        ASSERT_TRUE(lock.tryLock(0));
        QList<QByteArray> lines = quorvel::test::ReadFile(folder + "/probe.lock").split('\n');
        ASSERT_EQ(lines.value(0), QByteArray::number(QCoreApplication::applicationPid()));
        lines[0] = QByteArray::number(EndedPid());
        WriteFile(folder + "/app.lock", lines.join('\n'));
    }
    const QByteArray socketPath = QFile::encodeName(folder + "/app.socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(folder + "/app.socket"));

    TSingleInstance first(folder, "app");
    ASSERT_EQ(first.Claim(), TSingleInstance::TClaim::First);
    QSignalSpy activated(&first, &TSingleInstance::Activated);
    TSingleInstance second(folder, "app");
    EXPECT_EQ(second.Claim(), TSingleInstance::TClaim::AskedFirst);
    EXPECT_TRUE(ProcessEventsUntil([&] { return activated.count() == 1; }, 5000))
        << "the first listens where the dead one's socket was";
}

// A holder that no longer listens (quitting) is reported as not answering within the time
// given; one that lets go while the next start waits makes that start the first.
TEST(SingleInstanceTest, AHolderThatStoppedListeningIsWaitedFor) {
    const QString folder = MakeTempDir("instance");
    {
        TSingleInstance quitting(folder, "app");
        ASSERT_EQ(quitting.Claim(), TSingleInstance::TClaim::First);
        quitting.StopListening();
        TSingleInstance next(folder, "app");
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(next.Claim(300), TSingleInstance::TClaim::NoAnswer);
        EXPECT_GE(clock.elapsed(), 300);
    }
    // A program of this user that quits on another thread: its lock goes after 300 ms.
    QLockFile holder(folder + "/app.lock");
    holder.setStaleLockTime(0);
    ASSERT_TRUE(holder.tryLock(0));
    std::thread quits([&] {
        QThread::msleep(300);
        holder.unlock();
    });
    TSingleInstance next(folder, "app");
    EXPECT_EQ(next.Claim(5000), TSingleInstance::TClaim::First);
    quits.join();
}

TEST(SingleInstanceTest, AFolderPlantedAsALinkIsRefused) {
    const QString root = MakeTempDir("instance");
    QDir(root).mkpath("elsewhere");
    ASSERT_TRUE(QFile::link(root + "/elsewhere", root + "/run"));
    TSingleInstance first(root + "/run", "app");
    EXPECT_THROW(first.Claim(), std::runtime_error);
    EXPECT_TRUE(QDir(root + "/elsewhere").isEmpty());
}

TEST(SingleInstanceTest, DisplayKeyIsAPlainFileName) {
    // Put back as they were, set or not.
    const auto saved = [](const char* name) {
        return std::pair{
            name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt};
    };
    const auto kept = {saved("DISPLAY"), saved("WAYLAND_DISPLAY")};
    // The same local X server however it is written; other hosts and servers stay apart.
    const std::pair<const char*, const char*> displays[] = {
        {":0", "_0"},
        {":0.1", "_0"},
        {"unix:0.0", "_0"},
        {":12", "_12"},
        {"localhost:10.0", "localhost_10.0"},
        {":0.x", "_0.x"},
    };
    for (const auto& [display, key] : displays) {
        qputenv("DISPLAY", display);
        EXPECT_EQ(TSingleInstance::DisplayKey(), key) << display;
    }
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "/run/user/1000/wayland-0");
    EXPECT_EQ(TSingleInstance::DisplayKey(), "_run_user_1000_wayland-0");
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(TSingleInstance::DisplayKey(), "none");
    for (const auto& [name, value] : kept) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
}

}  // namespace
