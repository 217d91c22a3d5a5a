/*
 * Feeds libcurl's header lines one at a time into the latest answer's status and header list,
 * which Header then searches in arrival order.
 */
#include "parts/HttpAnswerHead.h"

namespace parts {

void THttpAnswerHead::AddLine(QByteArrayView line) {
    const QByteArray trimmed = line.toByteArray().trimmed();
    if (trimmed.startsWith("HTTP/")) {
        FStatusLine = trimmed;
        // "HTTP/1.1 304 Not Modified" gives 304; a line with no second piece, or one that is not a
        // number, gives 0.
        FStatus = trimmed.split(' ').value(1).toInt();
        FHeaders.clear();
    } else if (const qsizetype colon = trimmed.indexOf(':'); colon > 0) {
        FHeaders.append({trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed()});
    }
}

QByteArray THttpAnswerHead::Header(const QByteArray& name) const {
    for (const auto& h : FHeaders) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

}  // namespace parts
