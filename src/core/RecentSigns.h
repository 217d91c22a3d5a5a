#pragma once

#include <QList>
#include <QString>

namespace qv {

// The signs seen lately, newest first: at most kCapacity, each word once. Kept in memory for
// the program's run only (never in the settings). Main thread only.
class TRecentSigns {
  public:
    static constexpr int kCapacity = 10;

    struct TSign {
        QString WordId;
        QString WordText;
        bool operator==(const TSign&) const = default;
    };

    // wordId was seen: it goes to the front with wordText, out of the place it had; the oldest
    // falls off past kCapacity. An empty wordId is ignored.
    void Add(const QString& wordId, const QString& wordText);
    // Newest first.
    const QList<TSign>& Signs() const { return FSigns; }
    bool IsEmpty() const { return FSigns.isEmpty(); }

  private:
    QList<TSign> FSigns;
};

}  // namespace qv
