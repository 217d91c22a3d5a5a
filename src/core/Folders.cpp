#include "core/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include "shared/Errors.h"
#include "shared/Files.h"
#include "shared/logfile.h"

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

// A folder (or a link to one) of the current user's.
bool OwnFolder(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid();
#else
    return QFileInfo(path).isDir();
#endif
}

// The machine's name as a plain file name.
QString HostTag() {
    QString host = QSysInfo::machineHostName();
    for (QChar& c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-') {
            c = u'_';
        }
    }
    return host.isEmpty() ? QStringLiteral("local") : host.left(32);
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
    // A socket's whole path must fit in 107 bytes; the name in the folder takes up to about 40.
    constexpr qsizetype kMaxFolderBytes = 64;
    // Each place with the folders of ours that lead to it, each made private in turn.
    QList<QStringList> candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && OwnFolder(runtime)) {
        candidates.append({vonk::JoinPath(runtime, QStringLiteral("quorvel"))});
    }
    // Places another user cannot have made first: the user's own cache folder, named after the
    // machine for a home shared between machines, then the shared temporary folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString ours = vonk::JoinPath(cache, QStringLiteral("quorvel"));
        candidates.append({ours, vonk::JoinPath(ours, QStringLiteral("run-") + HostTag())});
    }
    candidates.append({vonk::JoinPath(QDir::tempPath(), ".quorvel-run-" + UserTag())});
    // A place whose path leaves no room for the socket still holds the lock, which is what keeps
    // one program; only a later start's call to come forward is lost there. So it is taken when
    // no other place will do.
    QStringList tried;
    for (const bool shortOnly : {true, false}) {
        for (const QStringList& chain : candidates) {
            const QString& folder = chain.back();
            const bool fits = QFile::encodeName(folder).size() <= kMaxFolderBytes;
            if (fits != shortOnly) {
                continue;
            }
            tried << folder;
            try {
                for (const QString& step : chain) {
                    EnsurePrivateFolder(step);
                }
                return folder + u'/';
            } catch (const std::exception& e) {
                logfile::Log(QStringLiteral("One instance: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    Fail(QStringLiteral("Ingen privat mappe til Quorvels lås kunne bruges (%1).")
             .arg(tried.join(QStringLiteral(", "))));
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
