// Quorvel: shows a clipboard text with the words that have sign videos highlighted.
#include <QMessageBox>
#include <memory>

#include "ServerConfig.h"
#include "forms/Application.h"
#include "forms/FormMain.h"

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("Quorvel");
    qv::TApplication app(argc, argv);

    std::unique_ptr<qv::TFormMain> form;
    try {
        form = std::make_unique<qv::TFormMain>(QString::fromUtf8(qv::kServerUrl));
    } catch (const std::exception& e) {
        qv::TApplication::ShowError(
            QString("Quorvel kunne ikke starte:\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    form->show();
    const int rc = app.exec();
    form.reset();
    return rc;
}
