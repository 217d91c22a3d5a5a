#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace qv {

// One running program per user and display. The first start holds a lock file for as long as it
// runs and listens on a local socket beside it; a later start finds the lock taken, asks the
// first over that socket to come forward, and ends. A lock left by a crashed process is taken
// over (its process is gone), and so is its socket. Main thread.
class TSingleInstance : public QObject {
    Q_OBJECT
  public:
    // folder: where the lock and the socket live, made private to the user by Claim; key: their
    // name, one per display. Nothing is claimed yet.
    TSingleInstance(const QString& folder, const QString& key, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True: this process is the first; it holds the lock from now on, and Activated comes when a
    // later start asks. False: another process runs; it has been asked to come forward when its
    // socket answered within timeoutMs. Raises when the folder cannot be made private.
    bool Claim(int timeoutMs = 1000);

    // The name for this process's display: DISPLAY, or WAYLAND_DISPLAY without it, made safe for
    // a file name.
    static QString DisplayKey();

  signals:
    // A later start asked this one to come forward.
    void Activated();

  private:
    void OnNewConnection();

    QString FBasePath;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
};

}  // namespace qv
