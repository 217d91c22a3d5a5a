#include "core/QuitSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "shared/logfile.h"

namespace qv {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kCount = std::size(kSignals);

// Written by the handler, read by the notifier.
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[kCount];
// Which signals got the handler: one ignored when the program started (nohup, a script's
// background job) stays ignored, as shells and daemons leave it.
bool gInstalled[kCount] = {};

extern "C" void OnQuitSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing to do when the pair is full: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    // The next one ends the process, even while the program is busy quitting.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    errno = saved;
}

}  // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) {
        gPipe[0] = gPipe[1] = -1;
        logfile::Log(QStringLiteral("Quit signals: no socket pair (errno %1)").arg(errno));
        return;
    }
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TQuitSignals::Read);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kCount; ++i) {
        struct sigaction now {};
        sigaction(kSignals[i], nullptr, &now);
        if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) {
            continue;
        }
        gInstalled[i] = sigaction(kSignals[i], &action, &gPrevious[i]) == 0;
    }
}

TQuitSignals::~TQuitSignals() {
    for (std::size_t i = 0; i < kCount; ++i) {
        if (gInstalled[i]) {
            sigaction(kSignals[i], &gPrevious[i], nullptr);
            gInstalled[i] = false;
        }
    }
    delete FNotifier;
    for (int& fd : gPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void TQuitSignals::Read() {
    unsigned char bytes[16];
    const ssize_t n = ::read(gPipe[0], bytes, sizeof bytes);
    if (n > 0) {
        logfile::Log(QStringLiteral("Quit signal %1").arg(bytes[0]));
        emit Received(bytes[0]);
    }
}

}  // namespace qv
