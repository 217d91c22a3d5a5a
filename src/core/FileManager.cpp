/*
 * Manages a private temporary folder. Unique paths are built from a word id and a GUID, the paths
 * handed out are kept in FMap for deletion, and downloaded files are cached per word with a
 * last-used time taken from the clock that was passed in. AddToCache triggers expiry, which
 * deletes the files of stale entries through DeleteFile. These calls nest, so they share one
 * recursive mutex. The destructor removes the registered files and then the whole folder.
 */
#include "core/FileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <stdexcept>

#include "core/Folders.h"
#include "shared/Errors.h"
#include "shared/Files.h"
#include "shared/logfile.h"

namespace qv {
namespace {

// Quoted for a message, a NUL made visible.
std::string Printable(const QString& text) {
    // A NUL is replaced with a visible "\0", so the message is not cut short when read through
    // what().
    return "\"" + QString(text).replace(QChar(u'\0'), QStringLiteral("\\0")).toStdString() + "\"";
}

// The word id becomes part of a file name: it must not lead out of the temporary folder.
void CheckWordId(const QString& wordId) {
    // The two dot names and separators are refused. An empty id passes, and GetNewTempPath puts
    // "qv" in its place.
    if (wordId.contains(QLatin1Char('/')) || wordId.contains(QLatin1Char('\\')) ||
        wordId.contains(QChar(u'\0')) || wordId == QLatin1String(".") ||
        wordId == QLatin1String("..")) {
        throw std::invalid_argument("Invalid word identifier for a temporary file name: " +
                                    Printable(wordId));
    }
}

}  // namespace

TFileManager::TFileManager(const QString& tempPath, TClock clock)
    : FTempPath(tempPath), FClock(std::move(clock)) {
    // Other users must not be able to plant or read our downloads.
    TFolders::EnsurePrivateFolder(FTempPath);
}

TFileManager::~TFileManager() {
    // Failures are ignored here, since the recursive removal of the folder follows.
    for (auto it = FMap.constBegin(); it != FMap.constEnd(); ++it) {
        QFile::remove(it.key());
    }
    FMap.clear();
    FFileCache.clear();
    if (!FTempPath.isEmpty()) {
        QDir dir(FTempPath);
        if (dir.exists()) {
            dir.removeRecursively();
        }
    }
}

vonk::TDateTime TFileManager::CurrentTime() const {
    return FClock ? FClock() : vonk::Now();
}

QString TFileManager::GetNewTempPath(const QString& wordId) const {
    CheckWordId(wordId);
    // For example, id "hus" gives "hus-{GUID in capitals}.mp4", and an empty id gives
    // "qv-{...}.mp4".
    const QString prefix = wordId.isEmpty() ? QStringLiteral("qv") : wordId;
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull()) {
        vonk::Fail("Cannot generate a GUID for a temporary file name");
    }
    const QString fileName = prefix + QLatin1Char('-') +
                             guid.toString(QUuid::WithBraces).toUpper() + QStringLiteral(".mp4");
    return vonk::JoinPath(FTempPath, fileName);
}

QString TFileManager::RegisterNewPath(const QString& wordId) {
    std::lock_guard lock(FLock);
    const QString path = GetNewTempPath(wordId);
    // The value is always empty: the map serves only as a set of registered paths.
    FMap.insert(path, QString());
    return path;
}

void TFileManager::DeleteFile(const QString& path) {
    std::lock_guard lock(FLock);
    // A cache entry whose path was never registered is forgotten by expiry, but its file stays.
    if (!FMap.contains(path)) {
        return;
    }
    QFile file(path);
    // On failure the registration is kept, so the destructor tries again.
    if (file.remove()) {
        FMap.remove(path);
    } else {
        logfile::Log("DeleteFile: cannot delete \"" + path + "\": " + file.errorString());
    }
}

void TFileManager::AddToCache(const QString& wordId, const QString& path) {
    std::lock_guard lock(FLock);
    // An existing entry keeps its old LastUsed time; only TryToGetFromCache refreshes it.
    if (!FFileCache.contains(wordId)) {
        FFileCache.insert(wordId, TCachedWordFile(wordId, path, CurrentTime()));
    }
    RemoveExpiredFromCache();
}

void TFileManager::RemoveExpiredFromCache() {
    // Must be recursive: AddToCache already holds the lock, and DeleteFile takes it again.
    std::lock_guard lock(FLock);
    QStringList stale;
    for (auto it = FFileCache.constBegin(); it != FFileCache.constEnd(); ++it) {
        // llabs lets a clock that went backwards still age entries. Whole minutes are compared, so
        // 179999 ms is 2 minutes and is kept, while 180000 ms is 3 minutes and is dropped.
        const qint64 ms = std::llabs(vonk::MilliSecondsBetween(it->LastUsed, CurrentTime()));
        const qint64 minutes = ms / 60000;
        if (minutes > kCacheLifetimeMinutes || !QFileInfo::exists(it->FilePath)) {
            stale.append(it.key());
        }
    }
    // Keys are collected first and erased afterwards, so the first loop never walks a map that is
    // changing.
    for (const QString& key : stale) {
        auto it = FFileCache.find(key);
        if (it == FFileCache.end()) {
            continue;
        }
        // Copied before erase, since erase invalidates it.
        const TCachedWordFile entry = *it;
        FFileCache.erase(it);
        DeleteFile(entry.FilePath);
    }
}

bool TFileManager::TryToGetFromCache(const QString& wordId, QString& path) {
    path.clear();
    std::lock_guard lock(FLock);
    auto it = FFileCache.find(wordId);
    if (it == FFileCache.end()) {
        return false;
    }
    // Erased and reinserted under the same key with the new time, so the map's order does not
    // change.
    TCachedWordFile entry = *it;
    entry.LastUsed = CurrentTime();
    FFileCache.erase(it);
    FFileCache.insert(wordId, entry);
    path = entry.FilePath;
    return true;
}

}  // namespace qv
