#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// The word list file "velko_video.js": a script with one line
// `SignWordArray=[...];CallBackFromWordsFile` whose brackets hold a JSON array, one element a
// word ("id:word"). Reading it is separate from fetching it (TSignWordsManager), so the format
// can be read and tested on its own.
class TSignWordsFile {
  public:
    TSignWordsFile() = delete;

    // The plain text of each element of the file's array in file order: a string's content, a
    // number as written, true/false/null as words, a nested array or object as "". A missing file
    // gives an empty list; so does a wrong format, which is logged. Raises std::runtime_error when
    // the file exists but cannot be read. Any thread.
    static QStringList ReadElements(const QString& path);

    // ReadElements on the file's bytes (UTF-8, a byte-order mark skipped). Never raises.
    static QStringList ParseElements(QByteArray bytes);
};

}  // namespace qv
