#pragma once

// The word trie and its whole-word search; its working parts live in trie/.

#include <QChar>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "parts/trie/SearchTables.h"
#include "parts/trie/TrieNode.h"

namespace parts {

// Reports the stored word (as stored), its integer and the 0-based start of the occurrence.
// The word reference stays valid as long as the trie is neither changed nor destroyed.
using TFindCallback = std::function<void(const QString& word, int32_t wordData, int32_t position)>;

// Aho-Corasick automaton over UTF-16 code units. Calling order: Add..., Build, then any number of
// searches; Build may run again after more Add calls. A search on a trie that was changed since
// its last Build (or never built) raises std::logic_error. Searches are const and may run on
// several threads at once.
class TTrie {
  public:
    TTrie(bool autoTransformTrieWordsToLowCase, bool caseInsensitiveSearch);
    ~TTrie();
    TTrie(const TTrie&) = delete;
    TTrie& operator=(const TTrie&) = delete;

    // Stores word (lower-cased per code unit when that is switched on) with wordData; a word
    // stored again keeps the last wordData. An empty word is stored on the root and never found.
    void Add(const QString& word, int32_t wordData);
    // Sets every failure link from scratch and compiles the search tables.
    void Build();
    // Every occurrence of every stored word, in the order of their ends and, at one end, longest
    // first. White space in the text matches a space of a word, U+2010..U+2015 a hyphen-minus.
    void Find(const QString& text, const TFindCallback& callback) const;
    // The reports of Find whose neighbours in inputText are splitters or the text's ends.
    static void FindWholeWords(const TTrie& trie, const QString& inputText,
                               const TFindCallback& callback);

    // FindWholeWords for hot loops: onWholeWord(wordIndex, start) for each report, the stored
    // word named by an index (valid until the next Build); no word text is touched.
    template <typename F>
    void ForEachWholeWord(const QString& inputText, F&& onWholeWord) const;
    // The stored word of an index: its length, its integer and the word itself. Word indexes run
    // from 0 to WordCount() - 1.
    int32_t WordLength(int32_t wordIndex) const {
        return FTables.Outputs[std::size_t(wordIndex)].Length;
    }
    int32_t WordData(int32_t wordIndex) const {
        return FTables.Outputs[std::size_t(wordIndex)].Data;
    }
    int32_t WordCount() const { return int32_t(FTables.Outputs.size()); }
    const QString& Word(int32_t wordIndex) const {
        return *FTables.OutputWords[std::size_t(wordIndex)];
    }
    // Does text read as the stored word of wordIndex: the same code units but for letter case
    // (each unit lower-cased on its own, as Add does)? A found occurrence may not: white space
    // and dashes are found as a word's space and hyphen-minus.
    bool ReadsAs(QStringView text, int32_t wordIndex) const {
        const trie::TOutput& word = FTables.Outputs[std::size_t(wordIndex)];
        if (text.size() != word.Length) {
            return false;
        }
        const char16_t* w = FTables.WordUnits.data() + word.Offset;
        const char16_t* s = text.utf16();
        for (int32_t i = 0; i < word.Length; ++i) {
            if (s[i] != w[i]) {
                return SameButCase(s + i, w + i, word.Length - i);
            }
        }
        return true;
    }

    static bool isDash(QChar ch);
    static bool isSplitter(QChar ch);

    bool AutoTransformTrieWordsToLowCase() const { return FAutoTransformTrieWordsToLowCase; }
    bool CaseInsensitiveSearch() const { return FCaseInsensitiveSearch; }
    const TTrieNode& Root() const { return *FRoot; }
    // Bytes held by the compiled search tables (not the node tree).
    std::size_t SearchTableBytes() const;

  private:
    // Equal units, or units whose lower-case forms are equal.
    static bool SameButCase(const char16_t* s, const char16_t* w, int32_t length);
    template <typename F>
    void Scan(const char16_t* text, std::size_t length, F&& onMatch) const;
    void CheckBuilt() const;
    TTrieNode* ChildForAdd(TTrieNode* node, QChar c);
    void IndexWideEdge(const TTrieNode* parent, char16_t letter, TTrieNode* child);

    std::unique_ptr<TTrieNode> FRoot;
    bool FAutoTransformTrieWordsToLowCase;
    bool FCaseInsensitiveSearch;
    bool FBuilt = false;
    // (parent, letter) -> child for the nodes with many children, open addressing, so that
    // Add does not scan long sibling lists; dropped by Build, built again by a later Add.
    struct TWideEdge {
        const TTrieNode* Parent = nullptr;
        TTrieNode* Child = nullptr;
        char16_t Letter = 0;
    };
    std::vector<TWideEdge> FWideEdges;
    std::size_t FWideEdgeCount = 0;
    bool FWideEdgesValid = true;
    // Compiled by Build (trie/Compile.h).
    trie::TSearchTables FTables;
};

template <typename F>
inline void TTrie::ForEachWholeWord(const QString& inputText, F&& onWholeWord) const {
    CheckBuilt();
    const trie::TSplitters& splitter = trie::Splitters();
    const char16_t* text = QStringView(inputText).utf16();
    const qsizetype n = inputText.size();
    const trie::TState* states = FTables.States.data();
    const trie::TOutput* outputs = FTables.Outputs.data();
    int32_t state = 0;
    // A whole word ends before a splitter or at the text's end, so only there are the outputs
    // of the current state looked at; this keeps Find's order of reports.
    auto reportEndingAt = [&](qsizetype end) {
        for (int32_t o = states[state].OutLink; o >= 0; o = outputs[o].Next) {
            const qsizetype start = end - outputs[o].Length;
            if (start <= 0 || splitter(text[start - 1])) {
                onWholeWord(o, int32_t(start));
            }
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (splitter(c)) {
            reportEndingAt(i);
        }
        state = FTables.Step(state, FTables.Classes.ClassOf(c));
    }
    reportEndingAt(n);
}

}  // namespace parts
