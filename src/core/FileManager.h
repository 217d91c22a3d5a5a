#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <mutex>

#include "shared/DateTime.h"

namespace qv {

// The program's private temporary folder: fresh unique file paths in it, a registry of the paths
// handed out (deleted on request and at destruction), and a per-word cache of downloaded videos.
// Every operation that touches the registry or the cache holds one re-entrant lock, so the
// manager may be used from any thread. The destructor removes the whole folder.
class TFileManager {
  public:
    struct TCachedWordFile {
        QString WordId;
        QString FilePath;
        vonk::TDateTime LastUsed = 0;

        TCachedWordFile() = default;
        TCachedWordFile(const QString& wordId, const QString& filePath, vonk::TDateTime lastUsed)
            : WordId(wordId), FilePath(filePath), LastUsed(lastUsed) {}
    };

    // Current local time; an empty clock means the wall clock. Tests set their own.
    using TClock = std::function<vonk::TDateTime()>;

    // Entries idle for more than two whole minutes are dropped by the next AddToCache.
    static constexpr qint64 kCacheLifetimeMinutes = 2;

    // Creates the folder (private to the user) when it is missing. Raises when it cannot be
    // created, or when the path is a symbolic link, not a folder, or owned by someone else.
    explicit TFileManager(const QString& tempPath, TClock clock = {});
    // Deletes every registered file, then the temporary folder with everything in it.
    // Failures are swallowed.
    ~TFileManager();

    TFileManager(const TFileManager&) = delete;
    TFileManager& operator=(const TFileManager&) = delete;

    // "<wordId or qv>-{GUID}.mp4" in the temporary folder; creates and registers nothing.
    // Raises for a word id that could name a file elsewhere ("/", "\\", NUL, "." or "..").
    QString GetNewTempPath(const QString& wordId) const;
    // GetNewTempPath, registered for deletion; no file is created.
    QString RegisterNewPath(const QString& wordId);
    // Deletes a registered file and forgets it; an unregistered path is left alone. A failed
    // deletion keeps the registration and is not reported.
    void DeleteFile(const QString& path);
    // Caches path for wordId unless the word already has an entry (which then stays as it is),
    // then drops stale entries and deletes their files.
    void AddToCache(const QString& wordId, const QString& path);
    // The cached path of wordId, making the entry fresh; false and an empty path when there is
    // none. Whether the file still exists is the caller's check.
    bool TryToGetFromCache(const QString& wordId, QString& path);

  private:
    void RemoveExpiredFromCache();
    vonk::TDateTime CurrentTime() const;

    QMap<QString, QString> FMap;
    QString FTempPath;
    QMap<QString, TCachedWordFile> FFileCache;
    TClock FClock;
    mutable std::recursive_mutex FLock;
};

}  // namespace qv
