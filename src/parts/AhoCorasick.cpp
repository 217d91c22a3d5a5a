/*
 * Holds a trie of words that Add fills and Build compiles into tables, which Scan walks one UTF-16
 * unit at a time to report each word ending at each position. Add lower-cases words when either
 * flag asks, and finds or creates children through ChildForAdd. For a node with kWideNode or more
 * children, ChildForAdd looks edges up in the open-addressing table FWideEdges rather than in the
 * node. Build drops that table and sets FBuilt; any Add clears FBuilt again, and Find throws until
 * Build runs.
 */
#include "parts/AhoCorasick.h"

#include <algorithm>
#include <stdexcept>

#include "parts/trie/Compile.h"
#include "parts/trie/Letters.h"

namespace parts {

// Case-insensitive search also forces lower-cased stored words, so both sides compare in lower
// case.
TTrie::TTrie(bool autoTransformTrieWordsToLowCase, bool caseInsensitiveSearch)
    : FRoot(std::make_unique<TTrieNode>()),
      FAutoTransformTrieWordsToLowCase(autoTransformTrieWordsToLowCase || caseInsensitiveSearch),
      FCaseInsensitiveSearch(caseInsensitiveSearch) {}

TTrie::~TTrie() = default;

void TTrie::Add(const QString& word, int32_t wordData) {
    // Shares the caller's text when lower-casing changes nothing.
    QString stored = word;
    if (FAutoTransformTrieWordsToLowCase) {
        const qsizetype n = word.size();
        const char16_t* src = reinterpret_cast<const char16_t*>(word.constData());
        // Lowering happens unit by unit, so the stored word has the same length as the given one.
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t lower = trie::LowerUnit(src[i]);
            if (lower != src[i]) {
                stored.data()[i] = QChar(lower);
            }
        }
    }
    TTrieNode* node = FRoot.get();
    for (const QChar c : std::as_const(stored)) {
        node = ChildForAdd(node, c);
    }
    node->SetData(std::make_shared<vonk::TTuple<QString, int32_t>>(stored, wordData));
    // Any Add makes the compiled tables stale until the next Build.
    FBuilt = false;
}

namespace {

constexpr uint32_t kWideNode = 4;  // children from which Add looks letters up in FWideEdges

inline std::size_t EdgeHash(const TTrieNode* parent, char16_t letter) {
    // The letter is placed in the top 16 bits, away from the pointer's bits. The product's bits
    // from 24 up become the hash.
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(parent)) ^ (uint64_t(letter) << 48);
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 24);
}

}  // namespace

void TTrie::IndexWideEdge(const TTrieNode* parent, char16_t letter, TTrieNode* child) {
    // Keeps the table at most half full, so every probe meets an empty slot. Its size starts at
    // 1024 and doubles, staying a power of two, which the mask needs.
    if (2 * (FWideEdgeCount + 1) > FWideEdges.size()) {
        std::vector<TWideEdge> old = std::move(FWideEdges);
        FWideEdges.assign(std::max<std::size_t>(1024, 2 * old.size()), TWideEdge{});
        FWideEdgeCount = 0;
        for (const TWideEdge& e : old) {
            if (e.Parent) {
                IndexWideEdge(e.Parent, e.Letter, e.Child);
            }
        }
    }
    const std::size_t mask = FWideEdges.size() - 1;
    std::size_t i = EdgeHash(parent, letter) & mask;
    // Linear probing, where a null Parent marks an empty slot.
    while (FWideEdges[i].Parent) {
        i = (i + 1) & mask;
    }
    FWideEdges[i] = TWideEdge{parent, child, letter};
    ++FWideEdgeCount;
}

TTrieNode* TTrie::ChildForAdd(TTrieNode* node, QChar c) {
    const char16_t letter = c.unicode();
    // A node with fewer than 4 children is searched through its own children.
    if (node->FChildCount < kWideNode) {
        if (TTrieNode* child = node->get_child(c)) {
            return child;
        }
    } else {
        if (!FWideEdgesValid) {
            // Dropped by Build: index the wide nodes' edges again.
            FWideEdges.clear();
            FWideEdgeCount = 0;
            std::vector<TTrieNode*> pending{FRoot.get()};
            while (!pending.empty()) {
                TTrieNode* n = pending.back();
                pending.pop_back();
                for (const auto& [l, child] : n->ChildrenPairs()) {
                    // Only the edges of wide parents are indexed, while the walk still visits
                    // every node.
                    if (n->FChildCount >= kWideNode) {
                        IndexWideEdge(n, l.unicode(), child);
                    }
                    pending.push_back(child);
                }
            }
            FWideEdgesValid = true;
        }
        const std::size_t mask = FWideEdges.size() - 1;
        // Probes until an empty slot; when the letter is not found, a child is created below.
        for (std::size_t i = EdgeHash(node, letter) & mask; FWideEdges[i].Parent;
             i = (i + 1) & mask) {
            if (FWideEdges[i].Parent == node && FWideEdges[i].Letter == letter) {
                return FWideEdges[i].Child;
            }
        }
    }
    auto created = std::make_unique<TTrieNode>(c, node);
    TTrieNode* child = created.get();
    node->InsertChild(c, std::move(created));
    // When a node reaches exactly 4 children, all its edges are indexed at once; beyond that, only
    // the new one is. While the index is invalid nothing is added, and the next wide lookup
    // rebuilds it.
    if (node->FChildCount == kWideNode && FWideEdgesValid) {
        for (const auto& [l, ch] : node->ChildrenPairs()) {
            IndexWideEdge(node, l.unicode(), ch);
        }
    } else if (node->FChildCount > kWideNode && FWideEdgesValid) {
        IndexWideEdge(node, letter, child);
    }
    return child;
}

void TTrie::Build() {
    FTables = trie::Compile(*FRoot, FCaseInsensitiveSearch);
    FBuilt = true;
    // The edge index only speeds up Add; a later Add builds it again.
    FWideEdges = std::vector<TWideEdge>();
    FWideEdgeCount = 0;
    FWideEdgesValid = false;
}

std::size_t TTrie::SearchTableBytes() const {
    return FTables.Bytes();
}

template <typename F>
void TTrie::Scan(const char16_t* text, std::size_t length, F&& onMatch) const {
    // State 0 is the start; a unit's class picks the transition.
    int32_t state = 0;
    const trie::TState* states = FTables.States.data();
    const trie::TOutput* outputs = FTables.Outputs.data();
    for (std::size_t i = 0; i < length; ++i) {
        state = FTables.Step(state, FTables.Classes.ClassOf(text[i]));
        // Follows the chain of outputs for the words ending at this unit. The output index o also
        // selects the word in OutputWords.
        for (int32_t o = states[state].OutLink; o >= 0; o = outputs[o].Next) {
            // end is one past the last unit of the match.
            onMatch(outputs[o], o, i + 1);
        }
    }
}

void TTrie::CheckBuilt() const {
    if (!FBuilt) {
        throw std::logic_error(
            "The trie was changed after its last Build; build it before a search");
    }
}

void TTrie::Find(const QString& text, const TFindCallback& callback) const {
    CheckBuilt();
    // Checked after CheckBuilt, so an unbuilt trie throws even with no callback.
    if (!callback) {
        return;
    }
    Scan(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size()),
         [&](const trie::TOutput& out, int32_t index, std::size_t end) {
             // start = end - length: a 3-unit word ending at i = 4 has end 5 and start 2.
             callback(*FTables.OutputWords[std::size_t(index)], out.Data,
                      int32_t(end) - out.Length);
         });
}

void TTrie::FindWholeWords(const TTrie& trie, const QString& inputText,
                           const TFindCallback& callback) {
    // Even with no callback, an unbuilt trie is reported.
    if (!callback) {
        trie.CheckBuilt();
        return;
    }
    trie.ForEachWholeWord(inputText, [&](int32_t index, int32_t start) {
        callback(trie.Word(index), trie.WordData(index), start);
    });
}

bool TTrie::SameButCase(const char16_t* s, const char16_t* w, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        // Units match when they are equal or equal once lowered. Both s and w must hold length
        // units.
        if (s[i] != w[i] && trie::LowerUnit(s[i]) != trie::LowerUnit(w[i])) {
            return false;
        }
    }
    return true;
}

bool TTrie::isDash(QChar ch) {
    return trie::IsDash(ch.unicode());
}

bool TTrie::isSplitter(QChar ch) {
    return trie::IsSplitter(ch.unicode());
}

}  // namespace parts
