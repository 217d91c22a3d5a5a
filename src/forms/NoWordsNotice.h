#pragma once

#include <QString>

namespace qv {

// What the text view says at the top of a page when the program has no words to mark at all.
class TNoWordsNotice {
  public:
    TNoWordsNotice() = delete;

    // The notice as HTML, the server's address escaped.
    static QString Html(const QString& serverUrl);
    // page with the notice put first in its body (at its start when it has none).
    static void InsertInto(QString& page, const QString& serverUrl);
};

}  // namespace qv
