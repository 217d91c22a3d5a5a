#include "core/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "shared/Errors.h"
#include "shared/Files.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv {
namespace {

using vonk::Fail;

QString UserTag() {
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

}  // namespace

QString TFolders::SettingsFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return vonk::JoinPath(base, ".quorvel") + u'/';
}

QString TFolders::TempFolder() {
    return vonk::JoinPath(QDir::tempPath(), ".quorvel-" + UserTag()) + u'/';
}

QString TFolders::InstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime.endsWith(u'/') ? runtime : runtime + u'/';
    }
    return vonk::JoinPath(QDir::tempPath(), ".quorvel-run-" + UserTag()) + u'/';
}

void TFolders::ForceDirectories(const QString& path) {
    if (path.trimmed().isEmpty()) {
        Fail("Cannot create a folder with an empty name");
    }
    const QString full = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(full)) {
        QDir().mkpath(full);
    }
}

void TFolders::EnsurePrivateFolder(const QString& path) {
    if (path.trimmed().isEmpty()) {
        Fail("Cannot create a folder with an empty name");
    }
    QString full = QFileInfo(path).absoluteFilePath();
    while (full.size() > 1 && full.endsWith(u'/')) {
        full.chop(1);
    }
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(full);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        const QString parent = QFileInfo(full).absolutePath();
        if (!QDir().mkpath(parent)) {
            Fail(QString("Cannot create the folder %1").arg(parent));
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            Fail(QString("Cannot create the folder %1").arg(full));
        }
        if (::lstat(native.constData(), &st) != 0) {
            Fail(QString("Cannot create the folder %1").arg(full));
        }
    }
    if (S_ISLNK(st.st_mode)) {
        Fail(QString("The temporary folder %1 is a symbolic link; refusing to use it").arg(full));
    }
    if (!S_ISDIR(st.st_mode)) {
        Fail(QString("The temporary folder %1 is not a folder").arg(full));
    }
    if (st.st_uid != ::getuid()) {
        Fail(QString("The temporary folder %1 belongs to another user; refusing to use it")
                 .arg(full));
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        Fail(QString("Cannot make the temporary folder %1 private").arg(full));
    }
#else
    const QFileInfo info(full);
    if (info.isSymLink()) {
        Fail(QString("The temporary folder %1 is a symbolic link; refusing to use it").arg(full));
    }
    if (info.exists() && !info.isDir()) {
        Fail(QString("The temporary folder %1 is not a folder").arg(full));
    }
    if (!info.exists() && !QDir().mkpath(full)) {
        Fail(QString("Cannot create the folder %1").arg(full));
    }
#endif
}

}  // namespace qv
