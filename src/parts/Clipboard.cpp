/*
 * Reads plain text from the system clipboard or the X11 selection through QClipboard, with both
 * calls going through TextOf.
 */
#include "parts/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace parts {

namespace {

QString TextOf(QClipboard::Mode mode) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return QString();
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    // hasText() also holds for a list of files, which is no text here.
    if (!data || !data->hasFormat(QStringLiteral("text/plain"))) {
        return QString();
    }
    QString text = data->text();
    // Text is cut at its first NUL: "ab\0cd" gives "ab".
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text;
}

}  // namespace

QString TClipboard::GetTextFromClipboard() {
    return TextOf(QClipboard::Clipboard);
}

QString TClipboard::GetTextFromSelection() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        !QGuiApplication::clipboard()->supportsSelection()) {
        return QString();
    }
    return TextOf(QClipboard::Selection);
}

}  // namespace parts
