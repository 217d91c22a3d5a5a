#pragma once

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <functional>

namespace vonk {

// folder + "/" + name; no separator is added when folder is empty or already ends with "/" or
// "\\". Raises std::runtime_error when either part holds a NUL character. Any thread.
QString JoinPath(const QString& folder, const QString& name);

// Fills a new file through write(out), raising to give up.
using TWriteFile = std::function<void(QIODevice& out)>;

// Replaces the file at path so that it is at every moment either the whole old file or the whole
// new one: write fills a temporary file beside it (QSaveFile), which is flushed to disk and
// renamed over path. A valid modified becomes the new file's modification time. Raises
// std::runtime_error when a step fails, or passes on what write raised; path then stays as it was
// and no temporary file is left. Any thread; two calls on one path must not overlap.
void ReplaceFile(const QString& path, const TWriteFile& write, const QDateTime& modified = {});

}  // namespace vonk
