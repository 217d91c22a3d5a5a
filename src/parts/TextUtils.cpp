#include "parts/TextUtils.h"

#include <algorithm>
#include <vector>

#include "ServerConfig.h"

namespace parts {

namespace {

constexpr char16_t kPagePrefix[] =
    u"<head> <meta charset=\"utf-8\"><span class=\"txt\"><style>.wh {  background-color: yellow; "
    u"}.txt {  font-size: $$QUORVEL_FONT_SIZE$$%; font-family: Verdana, Arial, Helvetica, "
    u"sans-serif;}</style></head><body>";
constexpr char16_t kPageSuffix[] = u"</span></body>";
constexpr char16_t kLinkOpen[] = u"<a href=\"file:///";
constexpr char16_t kLinkMid[] = u"\" class=\"wh\">";
constexpr char16_t kLinkClose[] = u"</a>";
constexpr char16_t kLineBreak[] = u"<br/>";

template <std::size_t N>
constexpr qsizetype Len(const char16_t (&)[N]) {
    return qsizetype(N - 1);
}

template <std::size_t N>
const QChar* Q(const char16_t (&s)[N]) {
    return reinterpret_cast<const QChar*>(s);
}

// The decimal form of an id into buf (room for 11 units); returns its length.
int FormatId(int32_t id, char16_t* buf) {
    char16_t tmp[12];
    int n = 0;
    int64_t v = id;
    const bool negative = v < 0;
    if (negative) {
        v = -v;
    }
    do {
        tmp[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    int len = 0;
    if (negative) {
        buf[len++] = u'-';
    }
    while (n > 0) {
        buf[len++] = tmp[--n];
    }
    return len;
}

// "&", "<" and ">" as entities; every other unit unchanged.
QString Escape(const QString& src) {
    const qsizetype n = src.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(src.constData());
    qsizetype extra = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'&') {
            extra += 4;
        } else if (c == u'<' || c == u'>') {
            extra += 3;
        }
    }
    if (extra == 0) {
        return src;
    }
    QString out(n + extra, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'&') {
            d = std::copy_n(u"&amp;", 5, d);
        } else if (c == u'<') {
            d = std::copy_n(u"&lt;", 4, d);
        } else if (c == u'>') {
            d = std::copy_n(u"&gt;", 4, d);
        } else {
            *d++ = c;
        }
    }
    return out;
}

inline char16_t Lower(char16_t u) {
    return QChar(u).toLower().unicode();
}

// The non-stable quicksort of the found-word list, by descending start. Equal starts come out in
// the order this exact procedure leaves them, which decides which word at one start is linked.
struct TKey {
    int32_t Pos;
    int32_t Index;
};

void ListSort(TKey* a, qsizetype lo, qsizetype hi) {
    // compare(A, B) = B.Pos - A.Pos: negative when A lies further right.
    while (lo < hi) {
        if (hi - lo == 1) {
            if (a[lo].Pos < a[hi].Pos) {
                std::swap(a[lo], a[hi]);
            }
            return;
        }
        const int32_t pivot = a[lo + (hi - lo) / 2].Pos;
        qsizetype i = lo;
        qsizetype j = hi;
        do {
            while (a[i].Pos > pivot) {
                ++i;
            }
            while (a[j].Pos < pivot) {
                --j;
            }
            if (i <= j) {
                if (i != j) {
                    std::swap(a[i], a[j]);
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo > hi - i) {
            if (i < hi) {
                ListSort(a, i, hi);
            }
            hi = j;
        } else {
            if (lo < j) {
                ListSort(a, lo, j);
            }
            lo = i;
        }
    }
}

// The text being rewritten, from right to left. Everything left of Front is the escaped text R
// unchanged; from Front on it is a list of pieces, each a range of R, a default link around a
// range of R, or a range of a stored text (a generated replacement, or a piece cut apart).
class TRewrite {
  public:
    explicit TRewrite(const QString& r)
        : FR(reinterpret_cast<const char16_t*>(r.constData())), FFront(r.size()) {}

    // Does the current text at pos read as word (lower-cased per code unit on both sides)?
    bool Matches(qsizetype pos, const QString& word) const {
        const char16_t* w = reinterpret_cast<const char16_t*>(word.constData());
        const qsizetype length = word.size();
        qsizetype k = 0;
        bool equal = true;
        ForEachRun(pos, [&](const char16_t* s, qsizetype n) {
            const qsizetype m = std::min(n, length - k);
            for (qsizetype i = 0; i < m; ++i) {
                if (s[i] != w[k + i] && Lower(s[i]) != Lower(w[k + i])) {
                    equal = false;
                    return false;
                }
            }
            k += m;
            return k < length;
        });
        return equal && k == length;
    }

    // The length code units of the current text at pos (they exist: Matches said so).
    QString Occurrence(qsizetype pos, qsizetype length) const {
        QString o;
        o.reserve(length);
        ForEachRun(pos, [&](const char16_t* s, qsizetype n) {
            const qsizetype m = std::min(n, length - o.size());
            o.append(reinterpret_cast<const QChar*>(s), m);
            return o.size() < length;
        });
        return o;
    }

    // Removes length code units at pos and puts the default link (id around the removed text)
    // or the given replacement there.
    void ReplaceWithLink(qsizetype pos, qsizetype length, int32_t id) {
        if (pos + length <= FFront) {
            Remove(pos, length);
            FPieces.push_back(TPiece{kLink, int32_t(pos), int32_t(pos + length), id});
            return;
        }
        QString link = LinkText(id, Occurrence(pos, length));
        Remove(pos, length);
        PushText(std::move(link));
    }
    void Replace(qsizetype pos, qsizetype length, QString replacement) {
        Remove(pos, length);
        PushText(std::move(replacement));
    }

    // Streams the whole current text, from its first code unit, to sink(units, count).
    template <typename F>
    void Emit(F&& sink) const {
        sink(FR, FFront);
        for (auto it = FPieces.rbegin(); it != FPieces.rend(); ++it) {
            EmitPiece(*it, [&](const char16_t* s, qsizetype n) {
                sink(s, n);
                return true;
            });
        }
    }

    qsizetype Length() const {
        qsizetype total = FFront;
        for (const TPiece& p : FPieces) {
            total += PieceLength(p);
        }
        return total;
    }

  private:
    enum TKind : int32_t { kOrig, kLink, kText };
    struct TPiece {
        TKind Kind;
        int32_t Begin;
        int32_t End;
        int32_t Ref;  // the id of a link, the index of a stored text
    };

    static qsizetype LinkLength(int32_t id, qsizetype inner) {
        char16_t digits[12];
        return Len(kLinkOpen) + FormatId(id, digits) + Len(kLinkMid) + inner + Len(kLinkClose);
    }

    static QString LinkText(int32_t id, const QString& occurrence) {
        char16_t digits[12];
        const int nd = FormatId(id, digits);
        QString s;
        s.reserve(LinkLength(id, occurrence.size()));
        s.append(Q(kLinkOpen), Len(kLinkOpen));
        s.append(reinterpret_cast<const QChar*>(digits), nd);
        s.append(Q(kLinkMid), Len(kLinkMid));
        s.append(occurrence);
        s.append(Q(kLinkClose), Len(kLinkClose));
        return s;
    }

    qsizetype PieceLength(const TPiece& p) const {
        const qsizetype inner = p.End - p.Begin;
        return p.Kind == kLink ? LinkLength(p.Ref, inner) : inner;
    }

    // Calls run(units, count) for the runs of one piece until run returns false; returns false
    // when it was stopped.
    template <typename F>
    bool EmitPiece(const TPiece& p, F&& run) const {
        switch (p.Kind) {
            case kOrig:
                return run(FR + p.Begin, qsizetype(p.End - p.Begin));
            case kText:
                return run(reinterpret_cast<const char16_t*>(FTexts[p.Ref].constData()) + p.Begin,
                           qsizetype(p.End - p.Begin));
            case kLink: {
                char16_t digits[12];
                const int nd = FormatId(p.Ref, digits);
                return run(kLinkOpen, Len(kLinkOpen)) && run(digits, nd) &&
                       run(kLinkMid, Len(kLinkMid)) &&
                       run(FR + p.Begin, qsizetype(p.End - p.Begin)) &&
                       run(kLinkClose, Len(kLinkClose));
            }
        }
        return true;
    }

    // The current text from pos on, run by run, until run returns false.
    template <typename F>
    void ForEachRun(qsizetype pos, F&& run) const {
        if (pos < FFront && !run(FR + pos, FFront - pos)) {
            return;
        }
        for (auto it = FPieces.rbegin(); it != FPieces.rend(); ++it) {
            if (!EmitPiece(*it, run)) {
                return;
            }
        }
    }

    void Remove(qsizetype pos, qsizetype length) {
        if (pos + length <= FFront) {
            if (pos + length < FFront) {
                FPieces.push_back(TPiece{kOrig, int32_t(pos + length), int32_t(FFront), 0});
            }
            FFront = pos;
            return;
        }
        qsizetype rest = length - (FFront - pos);
        FFront = pos;
        while (rest > 0 && !FPieces.empty()) {
            TPiece& p = FPieces.back();
            const qsizetype n = PieceLength(p);
            if (n <= rest) {
                rest -= n;
                FPieces.pop_back();
                continue;
            }
            if (p.Kind == kLink) {
                QString whole = LinkText(
                    p.Ref, QString(reinterpret_cast<const QChar*>(FR + p.Begin), p.End - p.Begin));
                FTexts.push_back(std::move(whole));
                p = TPiece{kText, 0, int32_t(n), int32_t(FTexts.size() - 1)};
            }
            p.Begin += int32_t(rest);
            rest = 0;
        }
    }

    void PushText(QString text) {
        if (text.isEmpty()) {
            return;
        }
        const int32_t n = int32_t(text.size());
        FTexts.push_back(std::move(text));
        FPieces.push_back(TPiece{kText, 0, n, int32_t(FTexts.size() - 1)});
    }

    const char16_t* FR;
    qsizetype FFront;
    std::vector<TPiece> FPieces;  // back() is the leftmost piece
    std::vector<QString> FTexts;
};

// Appends runs to out with CR LF and LF as "<br/>"; a CR at the end of one run pairs with an LF
// at the start of the next.
class TLineBreakWriter {
  public:
    explicit TLineBreakWriter(QString& out) : FOut(out) {}

    void Write(const char16_t* s, qsizetype n) {
        qsizetype i = 0;
        if (FPendingCR && n > 0) {
            FPendingCR = false;
            if (s[0] == u'\n') {
                FOut.append(Q(kLineBreak), Len(kLineBreak));
                i = 1;
            } else {
                FOut.append(QChar(u'\r'));
            }
        }
        qsizetype runStart = i;
        for (; i < n; ++i) {
            const char16_t c = s[i];
            if (c > u'\r') {
                continue;
            }
            if (c == u'\n') {
                Flush(s, runStart, i);
                FOut.append(Q(kLineBreak), Len(kLineBreak));
                runStart = i + 1;
            } else if (c == u'\r') {
                if (i + 1 == n) {
                    Flush(s, runStart, i);
                    FPendingCR = true;
                    runStart = n;
                } else if (s[i + 1] == u'\n') {
                    Flush(s, runStart, i);
                    FOut.append(Q(kLineBreak), Len(kLineBreak));
                    ++i;
                    runStart = i + 1;
                }
            }
        }
        Flush(s, runStart, n);
    }

    void Finish() {
        if (FPendingCR) {
            FOut.append(QChar(u'\r'));
            FPendingCR = false;
        }
    }

  private:
    void Flush(const char16_t* s, qsizetype from, qsizetype to) {
        if (to > from) {
            FOut.append(reinterpret_cast<const QChar*>(s + from), to - from);
        }
    }

    QString& FOut;
    bool FPendingCR = false;
};

struct TFound {
    const QString* Word;  // owned by the trie, which outlives the conversion
    int32_t Id;
    int32_t Pos;
};

}  // namespace

TTextUtils::TWordInText TTextUtils::TWordInText::Create(const QString& wordText, int32_t wordId,
                                                        int32_t wordPos0) {
    return TWordInText{wordText, wordId, wordPos0};
}

QString TTextUtils::ConvertToHtml(const QString& srcText, const TTrie& trie, bool addMetaAndBody,
                                  const TGenerateLocaleUrl& funcGenerateLocaleUrl) {
    const QString r = Escape(srcText);

    // With a case-insensitive trie the ASCII lowering of the searched text changes nothing the
    // search sees (it lowers every unit itself, and lowering keeps splitters splitters).
    QString lowered;
    if (!trie.CaseInsensitiveSearch()) {
        lowered = r;
        char16_t* d = nullptr;
        const char16_t* s = reinterpret_cast<const char16_t*>(r.constData());
        for (qsizetype i = 0; i < r.size(); ++i) {
            if (s[i] >= u'A' && s[i] <= u'Z') {
                if (!d) {
                    d = reinterpret_cast<char16_t*>(lowered.data());
                }
                d[i] = char16_t(s[i] + (u'a' - u'A'));
            }
        }
    }
    const QString& searched = trie.CaseInsensitiveSearch() ? r : lowered;

    std::vector<TFound> found;
    TTrie::FindWholeWords(trie, searched, [&](const QString& word, int32_t id, int32_t pos) {
        found.push_back(TFound{&word, id, pos});
    });

    std::vector<TKey> order(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        order[i] = TKey{found[i].Pos, int32_t(i)};
    }
    if (order.size() >= 2) {
        ListSort(order.data(), 0, qsizetype(order.size()) - 1);
    }

    TRewrite text(r);
    for (const TKey& key : order) {
        const TFound& f = found[std::size_t(key.Index)];
        const QString& word = *f.Word;
        if (!text.Matches(f.Pos, word)) {
            continue;
        }
        if (funcGenerateLocaleUrl) {
            const QString occurrence = text.Occurrence(f.Pos, word.size());
            text.Replace(f.Pos, word.size(),
                         funcGenerateLocaleUrl(TWordInText::Create(word, f.Id, f.Pos), occurrence));
        } else {
            text.ReplaceWithLink(f.Pos, word.size(), f.Id);
        }
    }

    QString out;
    qsizetype lineFeeds = 0;
    for (const QChar c : r) {
        lineFeeds += c == u'\n';
    }
    out.reserve(text.Length() + 4 * lineFeeds +
                (addMetaAndBody ? Len(kPagePrefix) + Len(kPageSuffix) : 0));
    if (addMetaAndBody) {
        out.append(Q(kPagePrefix), Len(kPagePrefix));
    }
    TLineBreakWriter writer(out);
    text.Emit([&](const char16_t* s, qsizetype n) { writer.Write(s, n); });
    writer.Finish();
    if (addMetaAndBody) {
        out.append(Q(kPageSuffix), Len(kPageSuffix));
    }
    return out;
}

QString TTextUtils::GetUrlByLocalUrl(const QString& wordId) {
    return QString::fromUtf8(qv::kServerUrl) + QStringLiteral("/video/") + wordId +
           QStringLiteral(".mp4");
}

}  // namespace parts
