#include "forms/Application.h"

#include <QMessageBox>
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

}  // namespace qv
