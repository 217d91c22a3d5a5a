#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "shared/Tuples.h"

namespace parts {

using TWordTuple = vonk::ITuple<QString, int32_t>;
using TWordTupleRef = std::shared_ptr<TWordTuple>;

// One node of the word trie. A node owns its children (freeing a node frees its subtree, without
// recursion, so very long words are safe); Parent and Fail are plain references into the same tree.
class TTrieNode final {
  public:
    // The root: letter 0, no parent.
    TTrieNode();
    // A node for `word` below `parent`; it is not entered into the parent's children by this.
    TTrieNode(QChar word, TTrieNode* parent);
    ~TTrieNode();
    TTrieNode(const TTrieNode&) = delete;
    TTrieNode& operator=(const TTrieNode&) = delete;

    // Nodes come from a shared slab pool: no allocator header per node, neighbours in memory,
    // quick to make and free. Freed nodes are reused; the pool keeps its slabs (PoolBytes).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static std::size_t PoolBytes();

    QChar Letter() const { return QChar(FLetter); }
    TTrieNode* Parent() { return FParent; }
    const TTrieNode* Parent() const { return FParent; }

    // The child for letter c, or nullptr.
    TTrieNode* get_child(QChar c);
    const TTrieNode* get_child(QChar c) const;
    // Enters value as the child for c and takes it over. Raises std::runtime_error
    // "Can't add node "c" to the dictionary second time" when c has a child already (value is
    // then freed and nothing changes), std::invalid_argument for a null value.
    void set_child(QChar c, std::unique_ptr<TTrieNode> value);

    // The (letter, child) pairs in no particular order.
    class TChildIterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<QChar, TTrieNode*>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        TChildIterator() = default;
        explicit TChildIterator(TTrieNode* node) : FNode(node) {}
        value_type operator*() const { return {QChar(FNode->FKey), FNode}; }
        TChildIterator& operator++() {
            FNode = FNode->FNextSibling.get();
            return *this;
        }
        TChildIterator operator++(int) {
            TChildIterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const TChildIterator& other) const { return FNode == other.FNode; }

      private:
        TTrieNode* FNode = nullptr;
    };
    struct TChildRange {
        TTrieNode* First;
        TChildIterator begin() const { return TChildIterator(First); }
        TChildIterator end() const { return TChildIterator(); }
    };
    TChildRange ChildrenPairs() const { return {FFirstChild.get()}; }

    // The pair stored where a word ends; empty elsewhere. Through a const node the pair is
    // read-only, so a built trie's words cannot change behind its search tables.
    const TWordTupleRef& Data() { return FWordData; }
    std::shared_ptr<const TWordTuple> Data() const { return FWordData; }
    void SetData(TWordTupleRef value) { FWordData = std::move(value); }

    // The failure link; nullptr until the trie is built.
    TTrieNode* Fail() { return FFailNode; }
    const TTrieNode* Fail() const { return FFailNode; }
    void SetFail(TTrieNode* value) { FFailNode = value; }

    // The letter as a one-character text.
    QString ToString() const { return QString(QChar(FLetter)); }

  private:
    friend class TTrie;
    // set_child without the duplicate check, for callers that just looked the letter up.
    void InsertChild(QChar c, std::unique_ptr<TTrieNode> value);

    // Children form a singly linked, owning sibling list: a map that costs two pointers per node
    // and no separate allocation. FKey is the letter the parent's map knows this node by.
    TWordTupleRef FWordData;
    TTrieNode* FParent = nullptr;
    TTrieNode* FFailNode = nullptr;
    std::unique_ptr<TTrieNode> FFirstChild;
    std::unique_ptr<TTrieNode> FNextSibling;
    char16_t FLetter = 0;
    char16_t FKey = 0;
    uint32_t FChildCount = 0;
};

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

    // FindWholeWords for hot loops: each report names the stored word by an index (valid until
    // the next Build) and its length, and costs one plain call; no word text is touched.
    using TWholeWordSink = void (*)(void* context, int32_t wordIndex, int32_t position,
                                    int32_t length);
    void FindWholeWordsIndexed(const QString& inputText, TWholeWordSink sink, void* context) const;
    // The stored word of an index: its length, its integer and the word itself. Word indexes run
    // from 0 to WordCount() - 1.
    int32_t WordLength(int32_t wordIndex) const { return FOutputs[std::size_t(wordIndex)].Length; }
    int32_t WordData(int32_t wordIndex) const { return FOutputs[std::size_t(wordIndex)].Data; }
    int32_t WordCount() const { return int32_t(FOutputs.size()); }
    const QString& Word(int32_t wordIndex) const { return *FOutputWords[std::size_t(wordIndex)]; }
    // Does text read as the stored word of wordIndex: the same code units but for letter case
    // (each unit lower-cased on its own, as Add does)? A found occurrence may not: white space
    // and dashes are found as a word's space and hyphen-minus.
    bool ReadsAs(QStringView text, int32_t wordIndex) const {
        const TOutput& word = FOutputs[std::size_t(wordIndex)];
        if (text.size() != word.Length) {
            return false;
        }
        const char16_t* w = FWordUnits.data() + word.Offset;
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
    // A stored word as the search reports it; the pair's values are read once by Build.
    struct TOutput {
        int32_t Length;
        int32_t Data;
        int32_t Next;    // next output down the failure chain, or -1
        int32_t Offset;  // of its code units in FWordUnits
    };

    // Equal units, or units whose lower-case forms are equal.
    static bool SameButCase(const char16_t* s, const char16_t* w, int32_t length);
    template <typename F>
    void Scan(const char16_t* text, std::size_t length, F&& onMatch) const;
    template <typename F>
    void ScanWholeWords(const QString& inputText, F&& onWholeWord) const;
    int32_t Step(int32_t state, uint32_t cls) const;
    uint16_t ClassOf(char16_t c) const {
        return FClassBlocks[(std::size_t(FClassBlockIndex[c >> 8]) << 8) | (c & 0xFFu)];
    }
    void Compile();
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

    // Compiled by Build. A text code unit maps (lower-casing and the white space/dash mapping
    // included) to a letter class, 0 for letters on no edge. The states with a dense row come
    // first (state i has row i; the root is 0), the others follow depth-first. Edge packs a
    // kind (low 3 bits) and a value: no edges; one edge to the next state (value: its class);
    // one to three edges, or a counted run of more (value: their start in FEdges); or a dense
    // row of FDense (value: the row), which already holds the transitions found down the
    // failure chain. Rows go to the root and to states with many children. SpaceNext is the
    // transition on the space class, resolved through the failure chain, since word ends are
    // where searches would walk failure links most.
    enum : uint32_t {
        kNoEdge = 0,
        kOneEdge = 1,
        kFewEdges = 2,   // 2, 3, 4: one, two or three edges in FEdges
        kManyEdges = 5,  // a count in FEdges, then the edges sorted by class
        kDenseRow = 7,
        kKindBits = 3,
        kKindMask = 7
    };
    struct TState {
        int32_t Edge;
        int32_t Fail;
        int32_t OutLink;  // first output on the failure chain from this state, or -1
        int32_t SpaceNext;
    };
    struct TEdge {
        uint32_t Class;
        int32_t Target;
    };
    uint16_t FClassBlockIndex[256] = {};
    std::vector<uint16_t> FClassBlocks;
    std::vector<int32_t> FDense;  // rows of FStride targets
    std::size_t FStride = 1;
    uint32_t FSpaceClass = 0;
    uint32_t FDenseCount = 1;
    std::vector<TState> FStates;
    std::vector<TEdge> FEdges;
    std::vector<TOutput> FOutputs;
    std::vector<const QString*> FOutputWords;  // Value1 of each output's pair, kept by its node
    std::vector<char16_t> FWordUnits;          // the words side by side, for ReadsAs
};

}  // namespace parts
