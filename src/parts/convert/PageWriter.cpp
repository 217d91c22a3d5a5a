#include "parts/convert/PageWriter.h"

#include <cstdint>
#include <cstring>

#include "parts/convert/PageFormat.h"

namespace parts::convert {

namespace {

// Page pieces go either to a count, to size the page, or into it.
struct TMeasure {
    qsizetype Size = 0;
    void Put(const char16_t*, qsizetype n) { Size += n; }
};

struct TWrite {
    char16_t* At;
    void Put(const char16_t* s, qsizetype n) {
        // Most pieces are a few units: a library call each would cost more than the copy.
        if (n > 16) {
            std::memcpy(At, s, std::size_t(n) * sizeof(char16_t));
            At += n;
            return;
        }
        for (qsizetype i = 0; i < n; ++i) {
            *At++ = s[i];
        }
    }
};

template <std::size_t N, typename Out>
void Put(Out& out, const char16_t (&piece)[N]) {
    out.Put(piece, Len(piece));
}

// The units the page rewrites are all below 64, so one mask tells them apart.
constexpr uint64_t Bit(char16_t c) {
    return uint64_t(1) << c;
}
constexpr uint64_t kMarkup = Bit(u'&') | Bit(u'<') | Bit(u'>');
constexpr uint64_t kBreaks = Bit(u'\n') | Bit(u'\r');

// s[0, n) with the units of `rewritten` (a mask of the above) rewritten. A CR stays unless an LF
// follows it.
template <typename Out>
void PutText(Out& out, const char16_t* s, qsizetype n, uint64_t rewritten) {
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 64 || !((rewritten >> c) & 1)) {
            continue;
        }
        out.Put(s + run, i - run);
        run = i + 1;
        switch (c) {
            case u'&':
                Put(out, kAmp);
                break;
            case u'<':
                Put(out, kLt);
                break;
            case u'>':
                Put(out, kGt);
                break;
            case u'\n':
                Put(out, kLineBreak);
                break;
            default:  // CR
                if (i + 1 < n && s[i + 1] == u'\n') {
                    Put(out, kLineBreak);
                    run = ++i + 1;
                } else {
                    run = i;
                }
        }
    }
    out.Put(s + run, n - run);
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
    TLinkHeads(const std::vector<TFound>& links, const TTrie& trie)
        : FHeads(std::size_t(links.empty() ? 0 : trie.WordCount())) {
        for (const TFound& f : links) {
            THead& head = FHeads[std::size_t(f.Word)];
            if (head.Length > 0) {
                continue;
            }
            char16_t id[11];
            const qsizetype idLength = FormatId(trie.WordData(f.Word), id);
            head.Start = FUnits.size();
            FUnits.insert(FUnits.end(), kLinkOpen, kLinkOpen + Len(kLinkOpen));
            FUnits.insert(FUnits.end(), id, id + idLength);
            FUnits.insert(FUnits.end(), kLinkMid, kLinkMid + Len(kLinkMid));
            head.Length = qsizetype(FUnits.size() - head.Start);
        }
    }

    template <typename Out>
    void Put(Out& out, int32_t word) const {
        const THead& head = FHeads[std::size_t(word)];
        out.Put(FUnits.data() + head.Start, head.Length);
    }

  private:
    struct THead {
        std::size_t Start = 0;
        qsizetype Length = 0;
    };
    std::vector<THead> FHeads;
    std::vector<char16_t> FUnits;
};

template <typename Out>
void PutPage(Out& out, const QString& text, const std::vector<TFound>& links,
             const TLinkHeads& heads, const TTrie& trie, uint64_t rewritten, bool frame) {
    if (frame) {
        Put(out, kPagePrefix);
    }
    const char16_t* s = QStringView(text).utf16();
    qsizetype pos = 0;
    for (const TFound& f : links) {
        PutText(out, s + pos, f.Pos - pos, rewritten);
        heads.Put(out, f.Word);
        pos = f.Pos + trie.WordLength(f.Word);
        out.Put(s + f.Pos, pos - f.Pos);
        Put(out, kLinkClose);
    }
    PutText(out, s + pos, text.size() - pos, rewritten);
    if (frame) {
        Put(out, kPageSuffix);
    }
}

// What put writes, measured first, so that it is allocated once.
template <typename F>
QString Written(F&& put) {
    TMeasure measure;
    put(measure);
    QString result(measure.Size, Qt::Uninitialized);
    TWrite write{reinterpret_cast<char16_t*>(result.data())};
    put(write);
    return result;
}

}  // namespace

QString Escaped(const QString& text) {
    return Written(
        [&](auto& out) { PutText(out, QStringView(text).utf16(), text.size(), kMarkup); });
}

QString WritePage(const QString& text, const std::vector<TFound>& links, const TTrie& trie,
                  bool escape, bool frame) {
    const uint64_t rewritten = escape ? kMarkup | kBreaks : kBreaks;
    const TLinkHeads heads(links, trie);
    return Written([&](auto& out) { PutPage(out, text, links, heads, trie, rewritten, frame); });
}

}  // namespace parts::convert
