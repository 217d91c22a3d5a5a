/*
 * Compacts the finds, sorted by descending start, in place to non-overlapping ones that read as
 * their word, then reverses them into ascending order.
 */
#include "parts/convert/PickLinks.h"

#include <algorithm>

namespace parts::convert {

void PickLinks(const QString& text, std::vector<TFound>& finds, const TTrie& trie) {
    const char16_t* s = QStringView(text).utf16();
    // Holds the start of the link kept last; it begins at the text's end, so any kept find ends
    // within the text.
    qsizetype front = text.size();
    std::size_t kept = 0;
    for (const TFound& f : finds) {
        const qsizetype length = trie.WordLength(f.Word);
        if (f.Pos + length <= front && trie.ReadsAs(QStringView(s + f.Pos, length), f.Word)) {
            finds[kept++] = f;
            front = f.Pos;
        }
    }
    finds.resize(kept);
    std::reverse(finds.begin(), finds.end());
}

}  // namespace parts::convert
