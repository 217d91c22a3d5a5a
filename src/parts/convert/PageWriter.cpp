#include "parts/convert/PageWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "parts/convert/PageFormat.h"

namespace parts::convert {

namespace {

// The units the page rewrites are all below 64, so one mask tells them apart.
constexpr uint64_t Bit(char16_t c) {
    return uint64_t(1) << c;
}
constexpr uint64_t kMarkup = Bit(u'&') | Bit(u'<') | Bit(u'>');
constexpr uint64_t kBreaks = Bit(u'\n') | Bit(u'\r');

// Writes into a page whose length was computed beforehand, plus kSlack units. The many short
// pieces of a page (text between links, occurrences, opening tags) are copied as whole blocks
// where the source can be read that far, as a library call each would cost more than the copy.
struct TWriter {
    static constexpr qsizetype kBlock = 8;
    static constexpr qsizetype kHeadBlock = 48;  // a default link's opening tag: at most 41 units
    static constexpr qsizetype kSlack = kHeadBlock;

    char16_t* At;
    const char16_t* TextEnd;  // the text's pieces may be read up to here

    void Put(const char16_t* s, qsizetype n) {
        // An empty string's data may be null, which memcpy must not get even for no bytes.
        if (n > 0) {
            std::memcpy(At, s, std::size_t(n) * sizeof(char16_t));
            At += n;
        }
    }
    template <std::size_t N>
    void Put(const char16_t (&piece)[N]) {
        Put(piece, Len(piece));
    }
    // A piece of the text.
    void PutFromText(const char16_t* s, qsizetype n) {
        if (n <= kBlock && TextEnd - s >= kBlock) {
            std::memcpy(At, s, kBlock * sizeof(char16_t));
            At += n;
        } else {
            Put(s, n);
        }
    }
    // n <= kHeadBlock units, readable for kHeadBlock.
    void PutHead(const char16_t* s, qsizetype n) {
        std::memcpy(At, s, kHeadBlock * sizeof(char16_t));
        At += n;
    }

    // s[0, n) with the units of `rewritten` (a mask of the above) rewritten. A CR stays unless
    // an LF follows it.
    void PutText(const char16_t* s, qsizetype n, uint64_t rewritten) {
        qsizetype run = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (c > u'>' || !((rewritten >> c) & 1)) {
                continue;
            }
            PutFromText(s + run, i - run);
            run = i + 1;
            switch (c) {
                case u'&':
                    Put(kAmp);
                    break;
                case u'<':
                    Put(kLt);
                    break;
                case u'>':
                    Put(kGt);
                    break;
                case u'\n':
                    Put(kLineBreak);
                    break;
                default:  // CR
                    if (i + 1 < n && s[i + 1] == u'\n') {
                        Put(kLineBreak);
                        run = ++i + 1;
                    } else {
                        run = i;
                    }
            }
        }
        PutFromText(s + run, n - run);
    }
};

// The length of s[0, n) once PutText has rewritten it. Plain counting loops, which the compiler
// turns into vector code.
qsizetype TextLength(const char16_t* s, qsizetype n, uint64_t rewritten) {
    qsizetype amps = 0;
    qsizetype angles = 0;
    qsizetype lineFeeds = 0;
    qsizetype crLfs = 0;
    for (qsizetype i = 0; i < n; ++i) {
        amps += s[i] == u'&';
        angles += (s[i] == u'<') + (s[i] == u'>');
        lineFeeds += s[i] == u'\n';
    }
    for (qsizetype i = 1; i < n; ++i) {
        crLfs += (s[i] == u'\n') & (s[i - 1] == u'\r');
    }
    qsizetype length = n;
    if (rewritten & kMarkup) {
        length += amps * (Len(kAmp) - 1) + angles * (Len(kLt) - 1);
    }
    if (rewritten & kBreaks) {
        length += lineFeeds * (Len(kLineBreak) - 1) - crLfs;
    }
    return length;
}

// The decimal form of id into buf (room for 11 units); returns its length.
qsizetype FormatId(int32_t id, char16_t* buf) {
    char16_t reversed[11];
    qsizetype n = 0;
    int64_t v = id < 0 ? -int64_t(id) : int64_t(id);
    do {
        reversed[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    qsizetype length = 0;
    if (id < 0) {
        buf[length++] = u'-';
    }
    while (n > 0) {
        buf[length++] = reversed[--n];
    }
    return length;
}

// The opening tag of each linked word's link, formatted once per conversion rather than once
// per link.
class TLinkHeads {
  public:
    TLinkHeads(const std::vector<TFound>& links, const TTrie& trie,
               const std::vector<TFormLink>* formLinks)
        : FHeads(links.empty()
                     ? 0
                     : std::size_t(trie.WordCount()) + (formLinks ? formLinks->size() : 0)) {
        for (const TFound& f : links) {
            THead& head = FHeads[std::size_t(f.Word)];
            if (head.Length > 0) {
                continue;
            }
            head.Start = FUnits.size();
            if (f.Word < trie.WordCount()) {
                Append(kLinkOpen, trie.WordData(f.Word), kLinkMid);
            } else {
                const TFormLink& link = (*formLinks)[std::size_t(f.Word - trie.WordCount())];
                AppendPiece(kLinkOpen);
                for (std::size_t k = 0; k < link.Entries.size(); ++k) {
                    if (k > 0) {
                        AppendPiece(link.Compound ? kCompoundIdSeparator : kBaseFormIdSeparator);
                    }
                    AppendId(trie.WordData(link.Entries[k]));
                }
                AppendPiece(link.Compound ? kCompoundMid : kBaseFormMid);
                AppendTitle(link.Title);
                AppendPiece(kBaseFormTitleEnd);
            }
            head.Length = qsizetype(FUnits.size() - head.Start);
        }
        FUnits.resize(FUnits.size() + TWriter::kHeadBlock);
    }

    qsizetype Length(int32_t word) const { return FHeads[std::size_t(word)].Length; }
    void Put(TWriter& out, int32_t word) const {
        const THead& head = FHeads[std::size_t(word)];
        if (head.Length <= TWriter::kHeadBlock) {
            out.PutHead(FUnits.data() + head.Start, head.Length);
        } else {
            out.Put(FUnits.data() + head.Start, head.Length);
        }
    }

  private:
    struct THead {
        std::size_t Start = 0;
        qsizetype Length = 0;
    };
    template <std::size_t N, std::size_t M>
    void Append(const char16_t (&open)[N], int32_t id, const char16_t (&mid)[M]) {
        AppendPiece(open);
        AppendId(id);
        AppendPiece(mid);
    }
    template <std::size_t N>
    void AppendPiece(const char16_t (&piece)[N]) {
        FUnits.insert(FUnits.end(), piece, piece + Len(piece));
    }
    void AppendId(int32_t id) {
        char16_t digits[11];
        const qsizetype idLength = FormatId(id, digits);
        FUnits.insert(FUnits.end(), digits, digits + idLength);
    }
    // The title as an attribute value in double quotes.
    void AppendTitle(const QString& title) {
        for (const QChar c : title) {
            const char16_t u = c.unicode();
            const std::u16string_view piece = u == u'&'   ? std::u16string_view(kAmp)
                                              : u == u'<' ? std::u16string_view(kLt)
                                              : u == u'>' ? std::u16string_view(kGt)
                                              : u == u'"' ? std::u16string_view(kQuot)
                                                          : std::u16string_view(&u, 1);
            FUnits.insert(FUnits.end(), piece.begin(), piece.end());
        }
    }

    std::vector<THead> FHeads;
    std::vector<char16_t> FUnits;
};

}  // namespace

QString Escaped(const QString& text) {
    const char16_t* s = QStringView(text).utf16();
    const qsizetype length = TextLength(s, text.size(), kMarkup);
    QString escaped(length + TWriter::kSlack, Qt::Uninitialized);
    TWriter out{reinterpret_cast<char16_t*>(escaped.data()), s + text.size()};
    out.PutText(s, text.size(), kMarkup);
    escaped.truncate(length);
    return escaped;
}

QString WritePage(const QString& text, const std::vector<TFound>& links, const TTrie& trie,
                  bool escape, bool frame, const std::vector<TFormLink>* formLinks) {
    const uint64_t rewritten = escape ? kMarkup | kBreaks : kBreaks;
    const char16_t* s = QStringView(text).utf16();
    const TLinkHeads heads(links, trie, formLinks);
    const int32_t wordCount = trie.WordCount();
    // The occurrence's length: the word's, or a base-form or compound link's own.
    auto occurrence = [&](int32_t word) -> qsizetype {
        return word < wordCount ? trie.WordLength(word)
                                : (*formLinks)[std::size_t(word - wordCount)].Length;
    };
    // The rules for base-form and compound links only on a page that has such a link, so that
    // a page without one is the plain page byte for byte.
    const bool rules = formLinks && std::any_of(links.begin(), links.end(), [&](const TFound& f) {
                           return f.Word >= wordCount;
                       });
    // The links hold no unit that the text's rewriting changes.
    qsizetype length = TextLength(s, text.size(), rewritten);
    if (frame) {
        length += Len(kPageHead) + Len(kPageHeadEnd) + Len(kPageSuffix);
        length += rules ? Len(kBaseFormRule) + Len(kCompoundRule) : 0;
    }
    for (const TFound& f : links) {
        length += heads.Length(f.Word) + Len(kLinkClose);
    }
    QString page(length + TWriter::kSlack, Qt::Uninitialized);
    TWriter out{reinterpret_cast<char16_t*>(page.data()), s + text.size()};
    if (frame) {
        out.Put(kPageHead);
        if (rules) {
            out.Put(kBaseFormRule);
            out.Put(kCompoundRule);
        }
        out.Put(kPageHeadEnd);
    }
    qsizetype pos = 0;
    for (const TFound& f : links) {
        out.PutText(s + pos, f.Pos - pos, rewritten);
        heads.Put(out, f.Word);
        pos = f.Pos + occurrence(f.Word);
        out.PutFromText(s + f.Pos, pos - f.Pos);
        out.Put(kLinkClose);
    }
    out.PutText(s + pos, text.size() - pos, rewritten);
    if (frame) {
        out.Put(kPageSuffix);
    }
    Q_ASSERT(out.At == reinterpret_cast<const char16_t*>(page.constData()) + length);
    page.truncate(length);
    return page;
}

}  // namespace parts::convert
