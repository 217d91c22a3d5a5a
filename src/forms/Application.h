#pragma once

#include <QApplication>

namespace qv {

// The application object with the program's default error handling: an exception that escapes
// an event handler is shown in a message box instead of ending the program. It also owns the
// exit's rule for the network: when its event loop ends, every server request is aborted
// (TRequestsToServer::AbortAll, for the rest of the process), so no task waits for a stalled
// server while the program closes. One per process, on the main thread.
class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // A modal message box with the message.
    static void ShowError(const QString& message);
    // The same, from the event loop once the caller has returned: for failures inside handlers
    // that must not open a modal loop themselves (resizes, track-bar moves). A message that is
    // already waiting or shown is not shown twice at once.
    static void ShowErrorLater(const QString& message);
};

}  // namespace qv
