// Quorvel: shows a clipboard text with the words that have sign videos highlighted.
#include <QMessageBox>
#include <memory>

#include "ServerConfig.h"
#include "forms/Application.h"
#include "forms/FormMain.h"
#ifdef QUORVEL_SERVER_URL_FROM_ENV
#include "parts/TextUtils.h"
#endif

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("Quorvel");
    qv::TApplication app(argc, argv);

#ifdef QUORVEL_SERVER_URL_FROM_ENV
    // Only the tests' build of the program: the whole-process tests serve it from a port of
    // their own. The program itself has its address fixed at build time.
    const QString serverUrl =
        qEnvironmentVariable("QUORVEL_TEST_SERVER_URL", QString::fromUtf8(qv::kServerUrl));
    parts::TTextUtils::SetServerUrl(serverUrl);
#else
    const QString serverUrl = QString::fromUtf8(qv::kServerUrl);
#endif
    std::unique_ptr<qv::TFormMain> form;
    try {
        form = std::make_unique<qv::TFormMain>(serverUrl);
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
