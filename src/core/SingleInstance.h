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

    enum class TClaim {
        First,       // this process holds the lock from now on; Activated comes when one asks
        AskedFirst,  // another process runs and has been asked to come forward
        NoAnswer,    // another process holds the lock but did not take the question in time
    };
    // Takes the lock or asks its holder. A holder that is quitting (no longer listening) is
    // waited for, up to timeoutMs, and then this process is the first. Raises when the folder
    // cannot be made private.
    TClaim Claim(int timeoutMs = 5000);
    // No more questions: called as the event loop ends, so that a start while this one quits
    // waits for the lock instead of asking a program that is going away.
    void StopListening();
    // The held lock (empty unless First), for the caller to release once the application object
    // is gone: a task that ends only then may still remove the kernel's temporary folder, and the
    // next program must not have made its own there yet.
    std::unique_ptr<QLockFile> TakeLock();

    // The name for this process's display: DISPLAY (a local one without its screen number), or
    // WAYLAND_DISPLAY without it, made safe for a file name.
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
