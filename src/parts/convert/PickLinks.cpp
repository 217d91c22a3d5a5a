#include "parts/convert/PickLinks.h"

#include <algorithm>

namespace parts::convert {

std::vector<TFound> PickLinks(const QString& text, const std::vector<TFound>& sorted,
                              const TTrie& trie) {
    std::vector<TFound> links;
    links.reserve(sorted.size());
    qsizetype front = text.size();
    for (const TFound& f : sorted) {
        const qsizetype length = trie.WordLength(f.Word);
        if (f.Pos + length <= front && trie.ReadsAs(QStringView(text).mid(f.Pos, length), f.Word)) {
            links.push_back(f);
            front = f.Pos;
        }
    }
    std::reverse(links.begin(), links.end());
    return links;
}

}  // namespace parts::convert
