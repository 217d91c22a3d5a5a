#include "forms/Application.h"

#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <exception>

namespace qv {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
