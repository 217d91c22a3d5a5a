#include "parts/TextUtils.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define QUORVEL_SSE2 1
#endif

#include "ServerConfig.h"

namespace parts {

namespace {

// The big buffers of a long text (the page, the escaped text, the finds) are written once, front
// to back: on huge pages they cost a few hundred page faults instead of tens of thousands.
void AdviseHugePages(void* data, std::size_t bytes) {
#ifdef Q_OS_LINUX
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t first = reinterpret_cast<uintptr_t>(data);
    const uintptr_t last = first + bytes;
    const uintptr_t begin = (first + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = last & ~(kHuge - 1);
    if (end > begin + 2 * kHuge) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

void AdviseHugePages(QString& buffer) {
    AdviseHugePages(buffer.data(), std::size_t(buffer.size()) * sizeof(char16_t));
}

// The same for the room reserved in a vector.
template <typename T>
void AdviseHugePages(std::vector<T>& v) {
    AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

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

inline const char16_t* Units(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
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

int IdLength(int32_t id) {
    const uint32_t v = id < 0 ? 0u - uint32_t(id) : uint32_t(id);
    int len = id < 0 ? 1 : 0;
    len += v < 10           ? 1
           : v < 100        ? 2
           : v < 1000       ? 3
           : v < 10000      ? 4
           : v < 100000     ? 5
           : v < 1000000    ? 6
           : v < 10000000   ? 7
           : v < 100000000  ? 8
           : v < 1000000000 ? 9
                            : 10;
    return len;
}

qsizetype LinkLength(int32_t id, qsizetype inner) {
    return Len(kLinkOpen) + IdLength(id) + Len(kLinkMid) + inner + Len(kLinkClose);
}

// The first "&", "<" or ">" at or after i, or n.
qsizetype NextSpecial(const char16_t* s, qsizetype i, qsizetype n) {
#ifdef QUORVEL_SSE2
    const __m128i amp = _mm_set1_epi16(u'&');
    const __m128i lt = _mm_set1_epi16(u'<');
    const __m128i gt = _mm_set1_epi16(u'>');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, lt)), _mm_cmpeq_epi16(v, gt));
        if (const int mask = _mm_movemask_epi8(hit)) {
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
        }
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == u'&' || s[i] == u'<' || s[i] == u'>') {
            return i;
        }
    }
    return n;
}

struct TSpecialCounts {
    qsizetype Amps = 0;
    qsizetype Angles = 0;  // "<" and ">"
    qsizetype LineFeeds = 0;
};

TSpecialCounts CountSpecials(const char16_t* s, qsizetype n) {
    TSpecialCounts c;
    qsizetype i = 0;
#ifdef QUORVEL_SSE2
    const __m128i amp = _mm_set1_epi16(u'&');
    const __m128i lt = _mm_set1_epi16(u'<');
    const __m128i gt = _mm_set1_epi16(u'>');
    const __m128i lf = _mm_set1_epi16(u'\n');
    // Per 16-bit lane, minus the number of hits; lanes are summed before they could overflow.
    while (i + 8 <= n) {
        __m128i amps = _mm_setzero_si128();
        __m128i angles = _mm_setzero_si128();
        __m128i lfs = _mm_setzero_si128();
        const qsizetype blockEnd = std::min(n - 7, i + 8 * 0x7FFF);
        for (; i < blockEnd; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            amps = _mm_add_epi16(amps, _mm_cmpeq_epi16(v, amp));
            angles =
                _mm_add_epi16(angles, _mm_or_si128(_mm_cmpeq_epi16(v, lt), _mm_cmpeq_epi16(v, gt)));
            lfs = _mm_add_epi16(lfs, _mm_cmpeq_epi16(v, lf));
        }
        auto sum = [](__m128i v) {
            alignas(16) int16_t lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
            qsizetype total = 0;
            for (const int16_t x : lanes) {
                total -= x;
            }
            return total;
        };
        c.Amps += sum(amps);
        c.Angles += sum(angles);
        c.LineFeeds += sum(lfs);
    }
#endif
    for (; i < n; ++i) {
        c.Amps += s[i] == u'&';
        c.Angles += (s[i] == u'<') | (s[i] == u'>');
        c.LineFeeds += s[i] == u'\n';
    }
    return c;
}

// "&", "<" and ">" as entities; every other unit unchanged. Counts the line feeds on the way.
QString Escape(const QString& src, qsizetype& lineFeeds) {
    const qsizetype n = src.size();
    const char16_t* s = Units(src);
    const TSpecialCounts counts = CountSpecials(s, n);
    lineFeeds = counts.LineFeeds;
    if (counts.Amps + counts.Angles == 0) {
        return src;
    }
    QString out(n + 4 * counts.Amps + 3 * counts.Angles, Qt::Uninitialized);
    AdviseHugePages(out);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype run = 0;
    for (qsizetype i = NextSpecial(s, 0, n); i < n; i = NextSpecial(s, i + 1, n)) {
        d = std::copy(s + run, s + i, d);
        run = i + 1;
        if (s[i] == u'&') {
            d = std::copy_n(u"&amp;", 5, d);
        } else if (s[i] == u'<') {
            d = std::copy_n(u"&lt;", 4, d);
        } else {
            d = std::copy_n(u"&gt;", 4, d);
        }
    }
    std::copy(s + run, s + n, d);
    return out;
}

inline char16_t Lower(char16_t u) {
    if (u < 0x80) {
        return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
    }
    return QChar(u).toLower().unicode();
}

// Equal but for letter case, unit by unit.
inline bool SameButCase(const char16_t* s, const char16_t* w, qsizetype length) {
    for (qsizetype i = 0; i < length; ++i) {
        if (s[i] != w[i] && Lower(s[i]) != Lower(w[i])) {
            return false;
        }
    }
    return true;
}

// One found word: its start and the trie's index of the stored word. Small, as a long text has
// millions of them to sort.
struct TFound {
    int32_t Pos;
    int32_t Word;
};

// Units whose lowered form the search maps further (white space other than the space, dashes),
// as a bitmap; empty when some letter does not lower to itself, which the quick reading check
// below relies on.
const std::vector<uint64_t>& MappedUnits() {
    static const std::vector<uint64_t> bits = [] {
        std::vector<uint64_t> b(0x10000 / 64, 0);
        for (uint32_t u = 0; u < 0x10000; ++u) {
            const char16_t l = Lower(char16_t(u));
            if (Lower(l) != l) {
                return std::vector<uint64_t>();
            }
            if (TTrie::SearchedForm(QChar(char16_t(u)), true).unicode() != l) {
                b[u >> 6] |= uint64_t(1) << (u & 63);
            }
        }
        return b;
    }();
    return bits;
}

// For a word a case-insensitive search found at s: does s read as the word but for letter case?
// The search saw each unit lowered and mapped, so the word is exactly that; as lowering is
// idempotent, the two differ only where the mapping changed a unit.
inline bool FoundReadsAsWord(const uint64_t* mapped, const char16_t* s, qsizetype length) {
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t u = s[i];
        if ((mapped[u >> 6] >> (u & 63)) & 1) {
            return false;
        }
    }
    return true;
}

// Makes units[0, count) resident, one store per page, until stop is set.
void Prefault(char16_t* units, qsizetype count, const std::atomic<bool>& stop) {
    constexpr std::size_t kPage = 4096;
    char* const first = reinterpret_cast<char*>(units);
    const std::size_t bytes = std::size_t(count) * sizeof(char16_t);
    for (std::size_t k = 0; k < bytes && !stop.load(std::memory_order_relaxed); k += kPage) {
        *reinterpret_cast<volatile char*>(first + k) = 0;
    }
}

// Runs `here` on this thread and `there` on a second one, side by side; raises what either raised.
// When no thread can be started, runs them one after the other: every caller's result is the
// same either way.
template <typename A, typename B>
void SideBySide(A&& here, B&& there) {
    std::exception_ptr failed;
    std::thread other;
    try {
        other = std::thread([&] {
            try {
                there();
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        here();
        there();
        return;
    }
    try {
        here();
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (failed) {
        std::rethrow_exception(failed);
    }
}

// Line feeds, and CR LF pairs, in s[0, n).
qsizetype CountLf(const char16_t* s, qsizetype n) {
    return std::count(s, s + n, u'\n');
}
qsizetype CountCrLf(const char16_t* s, qsizetype n) {
    qsizetype pairs = 0;
    for (qsizetype i = 1; i < n; ++i) {
        pairs += s[i] == u'\n' && s[i - 1] == u'\r';
    }
    return pairs;
}

std::atomic<int> g_threads{2};

void SetThreadCount(int threads) {
    g_threads = threads;
}

bool TwoCores() {
    return g_threads >= 2 && std::thread::hardware_concurrency() >= 2;
}

// Below these sizes a second thread costs more than it saves.
constexpr qsizetype kParallelSearchFrom = qsizetype(1) << 20;
constexpr qsizetype kParallelSortFrom = qsizetype(1) << 16;

// One partition step of the list sort; leaves [lo, j] and [i, hi] to be sorted.
void Partition(TFound* a, qsizetype lo, qsizetype hi, qsizetype& i, qsizetype& j) {
    // compare(A, B) = B.Pos - A.Pos: negative when A lies further right.
    const int32_t pivot = a[lo + (hi - lo) / 2].Pos;
    i = lo;
    j = hi;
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
}

// The non-stable quicksort of the found-word list, by descending start. Equal starts come out in
// the order this exact procedure leaves them, which decides which word at one start is linked.
void ListSort(TFound* a, qsizetype lo, qsizetype hi) {
    while (lo < hi) {
        if (hi - lo == 1) {
            if (a[lo].Pos < a[hi].Pos) {
                std::swap(a[lo], a[hi]);
            }
            return;
        }
        qsizetype i = 0;
        qsizetype j = 0;
        Partition(a, lo, hi, i, j);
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

// ListSort with the two ranges of the first partition sorted side by side. They are disjoint and
// each is sorted by the same steps as before, so the order comes out the same.
void ListSortAll(std::vector<TFound>& found) {
    const qsizetype hi = qsizetype(found.size()) - 1;
    if (hi < 1) {
        return;
    }
    if (hi < kParallelSortFrom || !TwoCores()) {
        ListSort(found.data(), 0, hi);
        return;
    }
    TFound* a = found.data();
    qsizetype i = 0;
    qsizetype j = 0;
    Partition(a, 0, hi, i, j);
    SideBySide(
        [&] {
            if (0 < j) {
                ListSort(a, 0, j);
            }
        },
        [&] {
            if (i < hi) {
                ListSort(a, i, hi);
            }
        });
}

void AppendFound(void* list, int32_t word, int32_t pos, int32_t) {
    static_cast<std::vector<TFound>*>(list)->push_back(TFound{pos, word});
}

// The whole-word reports in the order of the search. A long text is searched in two halves side
// by side; the second half's reports follow the first's, as in one search.
std::vector<TFound> FindAll(const TTrie& trie, const QString& searched) {
    // Room for a find per four units: a text full of short words needs no more, and the pages
    // of an unused end are never touched.
    const qsizetype n = searched.size();
    std::vector<TFound> found;
    found.reserve(std::size_t(n / 4));
    AdviseHugePages(found);
    if (n < kParallelSearchFrom || !TwoCores()) {
        trie.FindWholeWordsIndexed(searched, &AppendFound, &found);
        return found;
    }
    const qsizetype middle = n / 2;
    std::vector<TFound> second;
    second.reserve(std::size_t((n - middle) / 4));
    AdviseHugePages(second);
    SideBySide([&] { trie.FindWholeWordsIndexed(searched, 0, middle, &AppendFound, &found); },
               [&] { trie.FindWholeWordsIndexed(searched, middle, n, &AppendFound, &second); });
    found.insert(found.end(), second.begin(), second.end());
    return found;
}

// The text being rewritten, from right to left. Everything left of Front is the escaped text R
// unchanged; from Front on it is a list of pieces, each a range of R, a default link around a
// range of R, or a range of a stored text (a generated replacement, or a piece cut apart).
class TRewrite {
  public:
    TRewrite(const QString& r, std::size_t expectedReplacements) : FR(Units(r)), FFront(r.size()) {
        FPieces.reserve(2 * expectedReplacements + 1);
    }

    // Does the current text at pos read as the word (lower-cased per code unit on both sides)?
    bool Matches(qsizetype pos, const char16_t* w, qsizetype length) const {
        if (pos + length <= FFront) {
            return SameButCase(FR + pos, w, length);
        }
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

    // Removes length code units at pos and puts the default link for id around them there.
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
    // Removes length code units at pos and puts replacement there.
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

    // The length of the current text plus four units per line feed in it: room enough for the
    // line breaks written as "<br/>".
    qsizetype OutputBound(qsizetype lineFeedsInR) const {
        qsizetype total = FFront + 4 * lineFeedsInR;
        for (const TPiece& p : FPieces) {
            total += PieceLength(p);
        }
        for (const QString& t : FTexts) {
            total += 4 * t.count(QChar(u'\n'));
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

    static QString LinkText(int32_t id, const QString& occurrence) {
        char16_t digits[12];
        const int nd = FormatId(id, digits);
        QString s;
        s.reserve(LinkLength(id, occurrence.size()));
        s.append(reinterpret_cast<const QChar*>(kLinkOpen), Len(kLinkOpen));
        s.append(reinterpret_cast<const QChar*>(digits), nd);
        s.append(reinterpret_cast<const QChar*>(kLinkMid), Len(kLinkMid));
        s.append(occurrence);
        s.append(reinterpret_cast<const QChar*>(kLinkClose), Len(kLinkClose));
        return s;
    }

    static qsizetype PieceLength(const TPiece& p) {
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
                return run(Units(FTexts[std::size_t(p.Ref)]) + p.Begin, qsizetype(p.End - p.Begin));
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
                FTexts.push_back(LinkText(
                    p.Ref, QString(reinterpret_cast<const QChar*>(FR + p.Begin), p.End - p.Begin)));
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

// The opening tags of the links of one conversion, each written once per word rather than once
// per link, and followed by room for a block copy.
class TLinkHeads {
  public:
    static constexpr qsizetype kMaxHead = 48;  // units; a head is at most 41

    explicit TLinkHeads(const TTrie& trie) : FTrie(trie), FHeads(std::size_t(trie.WordCount())) {}

    void Ensure(int32_t word) {
        THead& h = FHeads[std::size_t(word)];
        if (h.Length > 0) {
            return;
        }
        const qsizetype at = qsizetype(FUnits.size());
        FUnits.resize(std::size_t(at + kMaxHead));
        char16_t* d = FUnits.data() + at;
        d = std::copy_n(kLinkOpen, Len(kLinkOpen), d);
        d += FormatId(FTrie.WordData(word), d);
        d = std::copy_n(kLinkMid, Len(kLinkMid), d);
        h = THead{int32_t(at), int32_t(d - (FUnits.data() + at))};
    }
    // Valid for a word passed to Ensure, once all Ensure calls are done; kMaxHead units can be
    // read from it.
    const char16_t* Head(int32_t word) const {
        return FUnits.data() + FHeads[std::size_t(word)].Start;
    }
    qsizetype HeadLength(int32_t word) const { return FHeads[std::size_t(word)].Length; }

  private:
    struct THead {
        int32_t Start = 0;
        int32_t Length = 0;
    };
    const TTrie& FTrie;
    std::vector<THead> FHeads;
    std::vector<char16_t> FUnits;
};

// Copies runs to d with CR LF and LF as "<br/>"; a CR at the end of one run pairs with an LF at
// the start of the next. The caller provides room for four more units per line feed. Nothing is
// stored at or past limit; short pieces are copied as whole blocks when there is room for that
// before limit (kSlack units), the usual case for the many small pieces of a page.
class TLineBreakWriter {
  public:
    static constexpr qsizetype kSlack = 128;

    TLineBreakWriter(char16_t* d, const char16_t* limit) : FD(d), FLimit(limit) {}

    void Write(const char16_t* s, qsizetype n) {
        qsizetype i = 0;
        if (FPendingCR && n > 0) {
            FPendingCR = false;
            if (s[0] == u'\n') {
                Put(kLineBreak, Len(kLineBreak));
                i = 1;
            } else {
                *FD++ = u'\r';
            }
        }
        qsizetype runStart = i;
        for (; i < n; ++i) {
            const char16_t c = s[i];
            if (c > u'\r') {
                continue;
            }
            if (c == u'\n') {
                Put(s + runStart, i - runStart);
                Put(kLineBreak, Len(kLineBreak));
                runStart = i + 1;
            } else if (c == u'\r') {
                if (i + 1 == n) {
                    Put(s + runStart, i - runStart);
                    FPendingCR = true;
                    runStart = n;
                } else if (s[i + 1] == u'\n') {
                    Put(s + runStart, i - runStart);
                    Put(kLineBreak, Len(kLineBreak));
                    ++i;
                    runStart = i + 1;
                }
            }
        }
        Put(s + runStart, n - runStart);
    }

    // The text s[0, n) and then the default link around an occurrence that holds no CR and no
    // LF, its opening tag (readable for TLinkHeads::kMaxHead units) given. Both texts lie in a
    // text that may be read up to textEnd.
    void TextAndLink(const char16_t* s, qsizetype n, const char16_t* head, qsizetype headLength,
                     const char16_t* occurrence, qsizetype occurrenceLength,
                     const char16_t* textEnd) {
        if (FPendingCR || FLimit - FD < kSlack || n > 8 || textEnd - s < 8 ||
            occurrenceLength > 16 || textEnd - occurrence < 16 || !ShortTextWithoutBreaks(s, n)) {
            Write(s, n);
            Link(head, headLength, occurrence, occurrenceLength);
            return;
        }
        std::memcpy(FD, s, 8 * sizeof(char16_t));
        FD += n;
        std::memcpy(FD, head, TLinkHeads::kMaxHead * sizeof(char16_t));
        FD += headLength;
        std::memcpy(FD, occurrence, 16 * sizeof(char16_t));
        FD += occurrenceLength;
        std::memcpy(FD, kLinkClose, Len(kLinkClose) * sizeof(char16_t));
        FD += Len(kLinkClose);
    }

    // The default link around an occurrence that holds no CR and no LF, its opening tag given.
    void Link(const char16_t* head, qsizetype headLength, const char16_t* occurrence, qsizetype n) {
        if (FPendingCR) {
            *FD++ = u'\r';
            FPendingCR = false;
        }
        Put(head, headLength);
        Put(occurrence, n);
        Put(kLinkClose, Len(kLinkClose));
    }

    void Put(const char16_t* s, qsizetype n) {
        if (n > 0) {
            std::memcpy(FD, s, std::size_t(n) * sizeof(char16_t));
            FD += n;
        }
    }

    void SetLimit(const char16_t* limit) { FLimit = limit; }

    // Units written since begin.
    qsizetype Written(const char16_t* begin) const { return FD - begin; }

    // Writes a CR still held back; returns the end of what was written.
    char16_t* Finish() {
        if (FPendingCR) {
            *FD++ = u'\r';
            FPendingCR = false;
        }
        return FD;
    }

  private:
    // No CR and no LF among s[0, n), n <= 8, eight units readable.
    static bool ShortTextWithoutBreaks(const char16_t* s, qsizetype n) {
#ifdef QUORVEL_SSE2
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'\n')),
                                         _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\r')));
        const unsigned lanes = (1u << (2 * n)) - 1;
        return (unsigned(_mm_movemask_epi8(hit)) & lanes) == 0;
#else
        for (qsizetype i = 0; i < n; ++i) {
            if (s[i] == u'\n' || s[i] == u'\r') {
                return false;
            }
        }
        return true;
#endif
    }

    char16_t* FD;
    const char16_t* FLimit;
    bool FPendingCR = false;
};

}  // namespace

TTextUtils::TWordInText TTextUtils::TWordInText::Create(const QString& wordText, int32_t wordId,
                                                        int32_t wordPos0) {
    return TWordInText{wordText, wordId, wordPos0};
}

QString TTextUtils::ConvertToHtml(const QString& srcText, const TTrie& trie, bool addMetaAndBody,
                                  const TGenerateLocaleUrl& funcGenerateLocaleUrl) {
    qsizetype lineFeeds = 0;
    const QString r = Escape(srcText, lineFeeds);

    // With a case-insensitive trie the ASCII lowering of the searched text changes nothing the
    // search sees (it lowers every unit itself, and lowering keeps splitters splitters).
    QString lowered;
    if (!trie.CaseInsensitiveSearch()) {
        lowered = r;
        char16_t* d = nullptr;
        const char16_t* s = Units(r);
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

    std::vector<TFound> found = FindAll(trie, searched);
    ListSortAll(found);

    const qsizetype frame = addMetaAndBody ? Len(kPagePrefix) + Len(kPageSuffix) : 0;
    const char16_t* rUnits = Units(r);

    // Default links: an accepted word ends at or before the link accepted last (the text right
    // of it starts with "<", which no found word holds), so the accepted entries alone describe
    // the text. They are kept, right to left, in the front of `found`.
    std::size_t accepted = 0;
    std::size_t next = 0;
    if (!funcGenerateLocaleUrl) {
        TLinkHeads heads(trie);
        auto walk = [&] {
            const std::vector<uint64_t>& mapped = MappedUnits();
            const bool quickCompare = trie.CaseInsensitiveSearch() && !mapped.empty();
            qsizetype front = r.size();
            for (; next < found.size(); ++next) {
                const TFound f = found[next];
                const qsizetype length = trie.WordLength(f.Word);
                if (f.Pos + length <= front) {
                    if (quickCompare
                            ? FoundReadsAsWord(mapped.data(), rUnits + f.Pos, length)
                            : SameButCase(rUnits + f.Pos, trie.WordUnits(f.Word), length)) {
                        found[accepted++] = f;
                        front = f.Pos;
                        heads.Ensure(f.Word);
                    }
                    continue;
                }
                if (Lower(trie.WordUnits(f.Word)[front - f.Pos]) != Lower(u'<')) {
                    continue;
                }
                break;  // a word that could read into a link: left to the general rewrite below
            }
        };
        // Room for the longest id in every link (no more links than units); the unused end is
        // never touched.
        const bool twoThreads = r.size() >= kParallelSearchFrom && TwoCores();
        const qsizetype links = std::min(qsizetype(found.size()), r.size());
        QString out(r.size() + 4 * lineFeeds + links * LinkLength(INT32_MIN, 0) + frame +
                        TLineBreakWriter::kSlack,
                    Qt::Uninitialized);
        AdviseHugePages(out);
        char16_t* begin = reinterpret_cast<char16_t*>(out.data());
        if (twoThreads) {
            // While this thread picks the links, the other one makes the page's memory resident
            // (the kernel zeroes every fresh page), as far as links of a usual length reach.
            std::atomic<bool> walked{false};
            const qsizetype expected = std::min(
                out.size(), r.size() + 4 * lineFeeds + links * LinkLength(99999, 5) + frame);
            SideBySide(
                [&] {
                    walk();
                    walked = true;
                },
                [&] { Prefault(begin, expected, walked); });
        } else {
            walk();
        }
        if (next == found.size()) {
            const char16_t* limit = begin + out.size();
            const char16_t* textEnd = rUnits + r.size();
            TLineBreakWriter writer(begin, limit);
            if (addMetaAndBody) {
                writer.Put(kPagePrefix, Len(kPagePrefix));
            }
            // The links accepted[from..to), right to left in `found`, and the text between them,
            // from text position pos on.
            auto writeLinks = [&](TLineBreakWriter& w, std::size_t from, std::size_t to,
                                  qsizetype pos) {
                for (std::size_t k = to; k-- > from;) {
                    const TFound& f = found[k];
                    const qsizetype length = trie.WordLength(f.Word);
                    // The occurrence equals a found word but for case: no CR and no LF in it.
                    w.TextAndLink(rUnits + pos, f.Pos - pos, heads.Head(f.Word),
                                  heads.HeadLength(f.Word), rUnits + f.Pos, length, textEnd);
                    pos = f.Pos + length;
                }
                return pos;
            };
            if (twoThreads && accepted >= 2) {
                // A long page is written in two halves side by side, split before a link: the
                // first half's length is known from the text, its links and its line breaks.
                const std::size_t middle = accepted / 2;
                const qsizetype split = found[middle].Pos;
                qsizetype firstLength = writer.Written(begin) + split - CountCrLf(rUnits, split) +
                                        4 * CountLf(rUnits, split);
                for (std::size_t k = middle + 1; k < accepted; ++k) {
                    firstLength += heads.HeadLength(found[k].Word) + Len(kLinkClose);
                }
                TLineBreakWriter second(begin + firstLength, limit);
                writer.SetLimit(begin + firstLength);
                SideBySide(
                    [&] {
                        const qsizetype pos = writeLinks(writer, middle + 1, accepted, 0);
                        writer.Write(rUnits + pos, split - pos);
                        writer.Finish();
                    },
                    [&] {
                        const qsizetype pos = writeLinks(second, 0, middle + 1, split);
                        second.Write(rUnits + pos, r.size() - pos);
                    });
                writer = second;
            } else {
                const qsizetype pos = writeLinks(writer, 0, accepted, 0);
                writer.Write(rUnits + pos, r.size() - pos);
            }
            char16_t* end = writer.Finish();
            if (addMetaAndBody) {
                end = std::copy_n(kPageSuffix, Len(kPageSuffix), end);
            }
            out.truncate(end - begin);
            // Gives back what was made resident beyond the page.
            out.squeeze();
            return out;
        }
    }

    // The general rewrite: generated replacements, or the rare word that reads into a link.
    TRewrite text(r, found.size() - next + accepted);
    for (std::size_t k = 0; k < accepted; ++k) {
        const TFound& f = found[k];
        text.ReplaceWithLink(f.Pos, trie.WordLength(f.Word), trie.WordData(f.Word));
    }
    for (; next < found.size(); ++next) {
        const TFound& f = found[next];
        const qsizetype length = trie.WordLength(f.Word);
        if (!text.Matches(f.Pos, trie.WordUnits(f.Word), length)) {
            continue;
        }
        if (funcGenerateLocaleUrl) {
            const QString occurrence = text.Occurrence(f.Pos, length);
            text.Replace(f.Pos, length,
                         funcGenerateLocaleUrl(
                             TWordInText::Create(trie.Word(f.Word), trie.WordData(f.Word), f.Pos),
                             occurrence));
        } else {
            text.ReplaceWithLink(f.Pos, length, trie.WordData(f.Word));
        }
    }

    QString out(text.OutputBound(lineFeeds) + frame, Qt::Uninitialized);
    char16_t* begin = reinterpret_cast<char16_t*>(out.data());
    TLineBreakWriter writer(begin, begin + out.size());
    if (addMetaAndBody) {
        writer.Put(kPagePrefix, Len(kPagePrefix));
    }
    text.Emit([&](const char16_t* s, qsizetype n) { writer.Write(s, n); });
    char16_t* end = writer.Finish();
    if (addMetaAndBody) {
        end = std::copy_n(kPageSuffix, Len(kPageSuffix), end);
    }
    out.truncate(end - begin);
    return out;
}

void TTextUtils::SetThreads(int threads) {
    SetThreadCount(threads);
}

namespace {
QString& ServerUrl() {
    static QString url = QString::fromUtf8(qv::kServerUrl);
    return url;
}
}  // namespace

QString TTextUtils::GetUrlByLocalUrl(const QString& wordId) {
    return ServerUrl() + QStringLiteral("/video/") + wordId + QStringLiteral(".mp4");
}

void TTextUtils::SetServerUrl(const QString& serverUrl) {
    ServerUrl() = serverUrl;
}

}  // namespace parts
