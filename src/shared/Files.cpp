#include "shared/Files.h"

#include <QSaveFile>

#include "shared/Errors.h"

namespace vonk {

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.contains(QChar(u'\0')) || name.contains(QChar(u'\0'))) {
        QString shown = folder + u'/' + name;
        shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
        Fail(QString("Illegal characters in path: \"%1\"").arg(shown));
    }
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) {
        return folder + name;
    }
    return folder + u'/' + name;
}

void ReplaceFile(const QString& path, const TWriteFile& write, const QDateTime& modified) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        Fail(QString("Cannot create file \"%1\". %2").arg(path, out.errorString()));
    }
    write(out);
    // The time is set last: a write still in the buffer would move it again.
    if (!out.flush()) {
        Fail(QString("Cannot write file \"%1\". %2").arg(path, out.errorString()));
    }
    if (modified.isValid() && !out.setFileTime(modified, QFileDevice::FileModificationTime)) {
        Fail(QString("Cannot set the file time of \"%1\"").arg(path));
    }
    // commit() syncs the temporary file to disk and renames it over path.
    if (!out.commit()) {
        Fail(QString("Cannot replace \"%1\". %2").arg(path, out.errorString()));
    }
}

}  // namespace vonk
