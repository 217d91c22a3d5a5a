#include "forms/Application.h"

#include <QIcon>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <exception>

#include "AppInfo.h"
#include "parts/RequestsToServer.h"

namespace qv {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Desktops match the windows to the installed menu entry by this name, and show its icon
    // (from the icon theme; none when the program runs from its build folder).
    setDesktopFileName(QString::fromLatin1(kAppId));
    setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kAppId)));
    // Emitted as the event loop ends, before any window is torn down: a download still waiting
    // for a stalled server then fails within a second instead of holding up the exit.
    connect(this, &QCoreApplication::aboutToQuit, [] { parts::TRequestsToServer::AbortAll(); });
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError("Unknown error");
    }
    return false;
}

void TApplication::ShowError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, "Ombrelo", message, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void TApplication::ShowErrorLater(const QString& message) {
    static QSet<QString> pending;
    if (pending.contains(message)) {
        return;
    }
    pending.insert(message);
    QTimer::singleShot(0, qApp, [message] {
        ShowError(message);
        pending.remove(message);
    });
}

}  // namespace qv
