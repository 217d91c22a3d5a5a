#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "parts/AhoCorasick.h"

namespace quorvel::test {

using TWords = std::vector<std::pair<QString, int32_t>>;

// A built trie of the words, in order; by default as the text view makes it (both switches on).
inline std::unique_ptr<parts::TTrie> MakeTrie(const TWords& words, bool lower = true,
                                              bool ci = true) {
    auto trie = std::make_unique<parts::TTrie>(lower, ci);
    for (const auto& [w, d] : words) {
        trie->Add(w, d);
    }
    trie->Build();
    return trie;
}

}  // namespace quorvel::test
