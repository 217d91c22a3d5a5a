/*
 * Keeps the test root set at startup and builds file and event-loop helpers on it. MakeTempDir
 * creates a UUID-named folder under the root, so SetTestRoot must come first. WriteFile aborts the
 * process on any open or short-write failure. ReadFile returns empty bytes when the file cannot be
 * opened. ProcessEventsUntil polls a predicate while pumping the event loop.
 */
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

namespace quorvel::test {
namespace {
QString g_root;
}

QString TestRoot() {
    return g_root;
}
void SetTestRoot(const QString& root) {
    g_root = root;
}

QString MakeTempDir(const QString& prefix) {
    const QString path =
        g_root + "/" + prefix + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        qFatal("cannot write test file %s", qPrintable(path));
    }
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool ProcessEventsUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) {
            // Checks once more at the deadline, so a condition met during the last pass still
            // counts.
            return pred();
        }
        // Each pass handles events for at most 20 ms and then sleeps 1 ms, so polling does not
        // spin the CPU.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace quorvel::test
