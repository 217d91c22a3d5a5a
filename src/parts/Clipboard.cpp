#include "parts/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace parts {

QString TClipboard::GetTextFromClipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return QString();
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // hasText() also holds for a list of files, which is no text here.
    if (!data || !data->hasFormat(QStringLiteral("text/plain"))) {
        return QString();
    }
    QString text = data->text();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text;
}

}  // namespace parts
