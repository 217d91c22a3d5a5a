#include "core/SingleInstance.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>

#include "core/Folders.h"
#include "shared/Files.h"
#include "shared/logfile.h"

namespace qv {
namespace {

const QByteArray kRaise = "raise\n";

}  // namespace

TSingleInstance::TSingleInstance(const QString& folder, const QString& key, QObject* parent)
    : QObject(parent), FBasePath(vonk::JoinPath(folder, key)) {}

TSingleInstance::~TSingleInstance() {
    if (FServer) {
        FServer->close();
    }
}

QString TSingleInstance::DisplayKey() {
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    }
    if (display.isEmpty()) {
        display = QStringLiteral("none");
    }
    // ":0", ":0.0" and "unix:0" name one X server, whose windows the user sees together.
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch m = local.match(display);
    if (m.hasMatch()) {
        display = u':' + m.captured(1);
    }
    // ":0" and "/run/user/1000/wayland-0" alike become one plain file name.
    for (QChar& c : display) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-') {
            c = u'_';
        }
    }
    return display;
}

TSingleInstance::TClaim TSingleInstance::Claim(int timeoutMs) {
    TFolders::EnsurePrivateFolder(QFileInfo(FBasePath).absolutePath());
    FLock = std::make_unique<QLockFile>(FBasePath + QStringLiteral(".lock"));
    // The lock is held all day: only a holder that is gone makes it stale, never its age.
    FLock->setStaleLockTime(0);
    const QString socketPath = FBasePath + QStringLiteral(".socket");
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (FLock->tryLock(0)) {
            // A socket file left by a crash would make listen fail.
            QLocalServer::removeServer(socketPath);
            FServer = new QLocalServer(this);
            FServer->setSocketOptions(QLocalServer::UserAccessOption);
            connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
            if (!FServer->listen(socketPath)) {
                // Still the only one; a later start just cannot bring this one forward.
                logfile::Log(QStringLiteral("One instance: cannot listen on %1: %2")
                                 .arg(socketPath, FServer->errorString()));
            }
            return TClaim::First;
        }
        // The holder may have taken the lock a moment ago and not listen yet, or be quitting.
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(100)) {
            socket.write(kRaise);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            FLock.reset();
            return TClaim::AskedFirst;
        }
        if (deadline.hasExpired()) {
            logfile::Log(QStringLiteral("One instance: the running program did not answer on %1")
                             .arg(socketPath));
            FLock.reset();
            return TClaim::NoAnswer;
        }
        QThread::msleep(20);
    }
}

void TSingleInstance::StopListening() {
    if (FServer) {
        FServer->close();
    }
}

std::unique_ptr<QLockFile> TSingleInstance::TakeLock() {
    return std::move(FLock);
}

void TSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(kRaise.trimmed())) {
                emit Activated();
            }
        });
        // The message may have come with the connection.
        if (socket->bytesAvailable() > 0 && socket->readAll().contains(kRaise.trimmed())) {
            emit Activated();
        }
    }
}

}  // namespace qv
