#include "parts/convert/Rewrite.h"

#include <algorithm>

#include "parts/convert/PageFormat.h"
#include "parts/convert/PageWriter.h"

namespace parts::convert {

namespace {

// Positions of the user's text in its escaped form, asked for from right to left.
class TEscapedPositions {
  public:
    TEscapedPositions(const QString& text, qsizetype escapedSize)
        : FText(text), FAt(text.size()), FShift(escapedSize - text.size()) {}

    qsizetype operator()(qsizetype pos) {
        for (; FAt > pos; --FAt) {
            const QChar c = FText[FAt - 1];
            FShift -= c == u'&' ? Len(kAmp) - 1 : (c == u'<' || c == u'>') ? Len(kLt) - 1 : 0;
        }
        return pos + FShift;
    }

  private:
    const QString& FText;
    qsizetype FAt;
    qsizetype FShift;  // units the escape adds before FAt
};

}  // namespace

QString Rewrite(const QString& text, const std::vector<TFound>& sorted, const TTrie& trie,
                const TReplace& replace) {
    const QString escaped = Escaped(text);
    TEscapedPositions escapedPos(text, escaped.size());
    // The current text is escaped[0, front) followed by tail, which grows at its front.
    QString tail;
    qsizetype front = escaped.size();
    for (const TFound& f : sorted) {
        const qsizetype pos = escapedPos(f.Pos);
        const qsizetype length = trie.WordLength(f.Word);
        const qsizetype inTail = std::max<qsizetype>(0, pos + length - front);
        const QString occurrence = escaped.mid(pos, length - inTail) + tail.left(inTail);
        if (!trie.ReadsAs(occurrence, f.Word)) {
            continue;
        }
        const QString replacement = replace(f.Word, int32_t(pos), occurrence);
        if (inTail > 0) {
            tail.remove(0, inTail);
        } else {
            tail.prepend(QStringView(escaped).mid(pos + length, front - pos - length));
        }
        tail.prepend(replacement);
        front = pos;
    }
    return escaped.left(front) + tail;
}

}  // namespace parts::convert
