#include <QStringList>

#include "PageCheck.h"
#include "Targets.h"
#include "parts/AhoCorasick.h"
#include "parts/TextUtils.h"

namespace quorvel::fuzz {
namespace {

using parts::TTextUtils;
using parts::TTrie;

enum : uint8_t {
    kUtf16 = 1,         // the rest is UTF-16 (any code units), else UTF-8
    kLowerWords = 2,    // the trie stores its words lower-cased
    kIgnoreCase = 4,    // the trie searches without regard to case
    kFrame = 8,         // the page comes in its frame
    kReplacement = 16,  // the general rewrite, with a generator that gives each word back
};

QString Decode(const QByteArray& bytes, bool utf16) {
    if (!utf16) {
        return QString::fromUtf8(bytes);
    }
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        text[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    }
    return text;
}

bool SameButCase(QStringView a, QStringView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && a[i].toLower() != b[i].toLower()) {
            return false;
        }
    }
    return true;
}

// A word's neighbour in the page: a splitter, or a character the page writes as an entity.
bool Bounds(QChar c) {
    return TTrie::isSplitter(c) || c == u'<' || c == u'>' || c == u'&';
}

}  // namespace

QString CheckConvert(const QByteArray& input) {
    if (input.isEmpty()) {
        return {};
    }
    const uint8_t flags = uint8_t(input[0]);
    QStringList parts = Decode(input.mid(1), flags & kUtf16).split(QChar(0));
    const QString text = parts.takeLast();
    const QStringList& words = parts;

    TTrie trie(flags & kLowerWords, flags & kIgnoreCase);
    for (qsizetype i = 0; i < words.size(); ++i) {
        trie.Add(words[i], int32_t(i + 1));
    }
    trie.Build();
    const bool frame = flags & kFrame;

    if (flags & kReplacement) {
        const QString page = TTextUtils::ConvertToHtml(
            text, trie, frame,
            [](const TTextUtils::TWordInText&, const QString& occurrence) { return occurrence; });
        return PageFaults(page, text, frame, [](int32_t, QStringView, qsizetype, QStringView) {
            return QStringLiteral("a link in a page whose words were given back as they were");
        });
    }
    const QString page = TTextUtils::ConvertToHtml(text, trie, frame);
    return PageFaults(
        page, text, frame,
        [&](int32_t id, QStringView occurrence, qsizetype pos, QStringView shown) -> QString {
            if (id < 1 || id > words.size()) {
                return QString("no word has the id %1").arg(id);
            }
            if (!SameButCase(occurrence, words[id - 1])) {
                return QString("it does not read as the word \"%1\"").arg(words[id - 1]);
            }
            const qsizetype end = pos + occurrence.size();
            if ((pos > 0 && !Bounds(shown[pos - 1])) ||
                (end < shown.size() && !Bounds(shown[end]))) {
                return QStringLiteral("it is not a whole word");
            }
            return {};
        });
}

}  // namespace quorvel::fuzz
