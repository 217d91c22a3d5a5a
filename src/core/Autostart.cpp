/*
 * Manages the program's desktop autostart entry, a .desktop file named after the app id in the
 * autostart folder of the user's config location. IsEnabled reads that file as the desktop does,
 * Enable writes the entry that EntryText builds through ReplaceFile, and Disable removes it.
 * Failures are raised through vonk::Fail with a Danish message naming the folder or file.
 * StringValue and ExecArgument apply the Desktop Entry escapes for a plain string value and for
 * the Exec key.
 */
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
    QFile file(EntryPath());
    // No readable file means no entry, so autostart is off.
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // What the desktop reads: a switched-off entry ("Hidden", or GNOME's own switch) is off.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Each group header sets inEntry; keys count only inside [Desktop Entry], so the same keys
        // in another group are ignored.
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inEntry || eq < 0) {
            continue;
        }
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    // Any readable file without a switch-off key counts as on.
    return true;
}

// Escapes a string value, e.g. " a\b" becomes "\sa\\b".
QString TAutostart::StringValue(const QString& text) {
    QString value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            value += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            value += QStringLiteral("\\n");
        } else if (c == u'\t') {
            value += QStringLiteral("\\t");
        } else if (c == u'\r') {
            value += QStringLiteral("\\r");
        } else if (c == u' ' && i == 0) {
            value += QStringLiteral("\\s");  // a leading space would be read as none
        } else {
            value += c;
        }
    }
    return value;
}

QString TAutostart::ExecArgument(const QString& program) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString argument;
    // An empty program still needs quotes, giving "" rather than no argument.
    bool needsQuotes = program.isEmpty();
    for (const QChar c : program) {
        needsQuotes = needsQuotes || reserved.contains(c);
        // Inside double quotes a backslash escapes '"', '`', '$' and '\'.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            argument += u'\\';
        }
        // '%' starts a field code.
        if (c == u'%') {
            // Doubled to "%%" so it is read as a literal percent sign.
            argument += u'%';
        }
        argument += c;
    }
    // E.g. "/a b/$x": the space needs quotes and '$' gets a backslash, giving "/a b/\$x" in
    // quotes, and the string escape below then makes that backslash "\\".
    if (needsQuotes) {
        argument = u'"' + argument + u'"';
    }
    // The key's value is read with the string escapes first: each backslash is written twice.
    return argument.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\r', QStringLiteral("\\r"));
}

QByteArray TAutostart::EntryText(const QString& program) {
    // Arguments fill by number, not by order: Exec gets the quoted argument, TryExec the escaped
    // plain path and Icon the app id.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quorvel\n"
               "Comment=Viser en tekst med de ord, der har en tegnsprogsvideo, markeret\n"
               "Exec=%1\n"
               "TryExec=%3\n"
               "Icon=%2\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(ExecArgument(program), QString::fromUtf8(kAppId), StringValue(program))
        .toUtf8();
}

void TAutostart::Enable(const QString& program) {
    const QString path = EntryPath();
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder exists already.
    if (!QDir().mkpath(folder)) {
        vonk::Fail(QStringLiteral("Start ved login kunne ikke slås til: mappen %1 kunne ikke "
                                  "oprettes.")
                       .arg(QDir::toNativeSeparators(folder)));
    }
    const QByteArray text = EntryText(program);
    QString reason;
    try {
        // A short write records the device's error text and raises; the catch turns any failure
        // into one message that adds that reason when there is one.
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
    // A dangling symlink does not exist for QFileInfo but is still removed, so both tests are
    // needed.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
        return;
    }
    // Removing needs write access to the folder, so the message names it.
    if (!file.remove()) {
        vonk::Fail(QStringLiteral("Start ved login kunne ikke slås fra: %1 kunne ikke slettes, "
                                  "fordi der ikke kan skrives i mappen %2.")
                       .arg(QDir::toNativeSeparators(path),
                            QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    }
}

}  // namespace qv
