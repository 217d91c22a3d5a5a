#pragma once

#include <QApplication>

namespace qv {

// The application object with the program's default error handling: an exception that escapes
// an event handler is shown in a message box instead of ending the program.
class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    static void ShowError(const QString& message);
};

}  // namespace qv
