// Quorvel: shows a clipboard text with the words that have sign videos highlighted.
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "AppInfo.h"
#include "ServerConfig.h"
#include "core/Folders.h"
#include "core/PlatformChoice.h"
#include "core/QuitSignals.h"
#include "core/SingleInstance.h"
#include "forms/Application.h"
#include "forms/FormMain.h"
#include "shared/logfile.h"
#ifdef QUORVEL_SERVER_URL_FROM_ENV
#include "parts/TextUtils.h"
#endif

namespace {

// The program with its application object; lock receives the one-instance lock when this is the
// first program of the user on this display.
int Run(int argc, char** argv, std::unique_ptr<QLockFile>& lock) {
    // On a Wayland desktop only an X11 window can be kept on top; decided before Qt picks.
    const QByteArray chosen = qv::TPlatformChoice::Apply();
    QCoreApplication::setApplicationName("Quorvel");
    qv::TApplication app(argc, argv);
    logfile::Log(
        QStringLiteral("Platform: %1%2")
            .arg(QGuiApplication::platformName(),
                 chosen.isEmpty() ? QString() : QStringLiteral(" (chosen for a Wayland session)")));

    // Decided before the main window exists: it is the kernel that claims the temporary folder,
    // which a second program of the same user must leave alone.
    std::unique_ptr<qv::TSingleInstance> instance;
    try {
        instance = std::make_unique<qv::TSingleInstance>(
            qv::TFolders::InstanceFolder(),
            QString::fromUtf8(qv::kAppId) + u'-' + qv::TSingleInstance::DisplayKey());
        switch (instance->Claim()) {
            case qv::TSingleInstance::TClaim::First:
                break;
            case qv::TSingleInstance::TClaim::AskedFirst:
                std::fputs("Quorvel kører allerede; det åbne vindue er hentet frem.\n", stderr);
                return 0;
            case qv::TSingleInstance::TClaim::NoAnswer:
                qv::TApplication::ShowError("Quorvel kører allerede, men svarer ikke.");
                return 1;
        }
    } catch (const std::exception& e) {
        qv::TApplication::ShowError(
            QString("Quorvel kunne ikke starte:\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    lock = instance->TakeLock();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, instance.get(),
                     &qv::TSingleInstance::StopListening);
    // The session ending or Ctrl+C ends the program as "Afslut" does: no clips left behind.
    qv::TQuitSignals quitSignals;
    QObject::connect(&quitSignals, &qv::TQuitSignals::Received, &app,
                     [] { QCoreApplication::exit(0); });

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
    QObject::connect(instance.get(), &qv::TSingleInstance::Activated,
                     [&form] { qv::TFormMain::BringForward(form.get()); });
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

}  // namespace

int main(int argc, char** argv) {
    // Released last: the application object waits for every task, and the last of them may
    // remove the temporary folder.
    std::unique_ptr<QLockFile> lock;
    return Run(argc, argv, lock);
}
