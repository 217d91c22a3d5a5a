#include "core/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "AppInfo.h"
#include "shared/Errors.h"
#include "shared/Files.h"

namespace qv {

QString TAutostart::EntryPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return vonk::JoinPath(vonk::JoinPath(base, QStringLiteral("autostart")),
                          QString::fromUtf8(kAppId) + QStringLiteral(".desktop"));
}

bool TAutostart::IsEnabled() {
    return QFileInfo::exists(EntryPath());
}

QString TAutostart::ExecArgument(const QString& program) {
    // Inside double quotes a backslash escapes '"', '`', '$' and '\'; the key's value is then
    // read with the string escapes, so each backslash is written twice. '%' starts a field code.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    bool needsQuotes = program.isEmpty();
    for (const QChar c : program) {
        if (reserved.contains(c)) {
            needsQuotes = true;
        }
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += QStringLiteral("\\\\");
        }
        if (c == u'%') {
            quoted += u'%';
        }
        quoted += c;
    }
    return needsQuotes ? u'"' + quoted + u'"' : quoted;
}

QByteArray TAutostart::EntryText(const QString& program) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quorvel\n"
               "Comment=Viser en tekst med de ord, der har en tegnsprogsvideo, markeret\n"
               "Exec=%1\n"
               "Icon=%2\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(ExecArgument(program), QString::fromUtf8(kAppId))
        .toUtf8();
}

void TAutostart::Enable(const QString& program) {
    const QString path = EntryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        vonk::Fail(QStringLiteral("Start ved login kunne ikke slås til: mappen %1 kunne ikke "
                                  "oprettes.")
                       .arg(QDir::toNativeSeparators(folder)));
    }
    const QByteArray text = EntryText(program);
    QString reason;
    try {
        vonk::ReplaceFile(path, [&](QIODevice& out) {
            if (out.write(text) != text.size()) {
                reason = out.errorString();
                vonk::Fail(reason);
            }
        });
    } catch (const std::exception&) {
        vonk::Fail(QStringLiteral("Start ved login kunne ikke slås til: der kan ikke skrives i "
                                  "mappen %1.")
                       .arg(QDir::toNativeSeparators(folder)) +
                   (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
    }
}

void TAutostart::Disable() {
    const QString path = EntryPath();
    QFile file(path);
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
        return;
    }
    if (!file.remove()) {
        vonk::Fail(QStringLiteral("Start ved login kunne ikke slås fra: %1 kunne ikke slettes, "
                                  "fordi der ikke kan skrives i mappen %2.")
                       .arg(QDir::toNativeSeparators(path),
                            QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    }
}

}  // namespace qv
