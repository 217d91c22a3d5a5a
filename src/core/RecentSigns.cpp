/*
 * Keeps the list newest first with no duplicates by removing any earlier entry for the word before
 * prepending it.
 */
#include "core/RecentSigns.h"

namespace qv {

void TRecentSigns::Add(const QString& wordId, const QString& wordText) {
    if (wordId.isEmpty()) {
        return;
    }
    FSigns.removeIf([&wordId](const TSign& sign) { return sign.WordId == wordId; });
    FSigns.prepend(TSign{wordId, wordText});
    if (FSigns.size() > kCapacity) {
        FSigns.resize(kCapacity);
    }
}

}  // namespace qv
