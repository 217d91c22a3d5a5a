#include "parts/convert/Finds.h"

#include <utility>

namespace parts::convert {

namespace {

// The text the search reads: "<" and ">" as "&"; for a trie that does not lower the text itself,
// A to Z lowered. Shares the user's text when nothing changes.
QString SearchedText(const QString& text, bool lowerAscii) {
    QString searched = text;
    if (!lowerAscii && !text.contains(u'<') && !text.contains(u'>')) {
        return searched;
    }
    const char16_t* s = QStringView(text).utf16();
    char16_t* d = nullptr;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t to = s[i];
        if (to == u'<' || to == u'>') {
            to = u'&';
        } else if (lowerAscii && to >= u'A' && to <= u'Z') {
            to = char16_t(to + (u'a' - u'A'));
        }
        if (to != s[i]) {
            if (!d) {
                d = reinterpret_cast<char16_t*>(searched.data());
            }
            d[i] = to;
        }
    }
    return searched;
}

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

}  // namespace

std::vector<TFound> FindWords(const QString& text, const TTrie& trie) {
    // Words found only across one of "&", "<" and ">", which the page holds as an entity.
    std::vector<char> holdsAmp(std::size_t(trie.WordCount()));
    for (int32_t word = 0; word < trie.WordCount(); ++word) {
        holdsAmp[std::size_t(word)] = trie.Word(word).contains(u'&');
    }
    std::vector<TFound> finds;
    // Room for a find per four units, which a text of short words comes near; the pages of an
    // unused end are never touched.
    finds.reserve(std::size_t(text.size() / 4));
    trie.ForEachWholeWord(SearchedText(text, !trie.CaseInsensitiveSearch()),
                          [&](int32_t word, int32_t pos) {
                              if (!holdsAmp[std::size_t(word)]) {
                                  finds.push_back(TFound{pos, word});
                              }
                          });
    return finds;
}

void SortFinds(std::vector<TFound>& finds) {
    if (finds.size() >= 2) {
        ListSort(finds.data(), 0, qsizetype(finds.size()) - 1);
    }
}

}  // namespace parts::convert
