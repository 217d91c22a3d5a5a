#pragma once

#include <QObject>

class QSocketNotifier;

namespace qv {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, a closed terminal) into
// Received on the main thread, so that the program can end as "Afslut" ends it: the temporary
// folder removed and the one-instance lock let go. The handler only writes a byte into a
// socket pair; a second such signal before the program is gone ends it at once, as without this
// object. A signal that was ignored when the object came (nohup, a background job of a script)
// stays ignored. One object at a time; main thread.
class TQuitSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers for the signals not ignored now. Without a socket pair nothing is
    // installed and the signals keep what they had.
    explicit TQuitSignals(QObject* parent = nullptr);
    // Restores the handlers that were there before.
    ~TQuitSignals() override;

  signals:
    void Received(int signal);

  private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
};

}  // namespace qv
