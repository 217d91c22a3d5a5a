#include "parts/AhoCorasick.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace parts {

namespace {

constexpr std::size_t kUnits = 0x10000;

bool IsWhite(char16_t u) {
    if ((u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0) {
        return true;
    }
    if (u <= 0xFF) {
        return false;
    }
    const QChar::Category cat = QChar(u).category();
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line ||
           cat == QChar::Separator_Paragraph;
}

inline char16_t LowerUnit(char16_t u) {
    if (u < 0x80) {
        return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
    }
    return QChar(u).toLower().unicode();
}

// What the search sees for each code unit of a text: [0] as is, [1] lower-cased; both with white
// space mapped to a space and the dashes to a hyphen-minus.
const std::vector<char16_t>& TextUnitMap() {
    static const std::vector<char16_t> map = [] {
        std::vector<char16_t> m(2 * kUnits);
        auto spaceOrDash = [](char16_t u) -> char16_t {
            if (IsWhite(u)) {
                return u' ';
            }
            if (TTrie::isDash(QChar(u))) {
                return u'-';
            }
            return u;
        };
        for (std::size_t u = 0; u < kUnits; ++u) {
            m[u] = spaceOrDash(char16_t(u));
            m[kUnits + u] = spaceOrDash(LowerUnit(char16_t(u)));
        }
        return m;
    }();
    return map;
}

// Splitters of U+0000..U+00FF, as ranges.
constexpr std::pair<char16_t, char16_t> kLatin1Splitters[] = {
    {0x00, 0x23}, {0x25, 0x2A}, {0x2C, 0x2F}, {0x3A, 0x3B}, {0x3F, 0x40}, {0x5B, 0x5D},
    {0x5F, 0x5F}, {0x7B, 0x7B}, {0x7D, 0x7D}, {0x7F, 0xA1}, {0xA7, 0xA7}, {0xAB, 0xAB},
    {0xAD, 0xAD}, {0xB6, 0xB7}, {0xBB, 0xBB}, {0xBF, 0xBF},
};

bool ComputeSplitter(char16_t u) {
    if (u <= 0xFF) {
        for (const auto& [first, last] : kLatin1Splitters) {
            if (u >= first && u <= last) {
                return true;
            }
        }
        return false;
    }
    switch (QChar(u).category()) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
            return true;
        default:
            return TTrie::isDash(QChar(u));
    }
}

const std::array<uint64_t, kUnits / 64>& SplitterBits() {
    static const std::array<uint64_t, kUnits / 64> bits = [] {
        std::array<uint64_t, kUnits / 64> b{};
        for (std::size_t u = 0; u < kUnits; ++u) {
            if (ComputeSplitter(char16_t(u))) {
                b[u >> 6] |= uint64_t(1) << (u & 63);
            }
        }
        return b;
    }();
    return bits;
}

inline bool SplitterAt(const std::array<uint64_t, kUnits / 64>& bits, char16_t u) {
    return (bits[u >> 6] >> (u & 63)) & 1;
}

// A lock for the few instructions of the node pool; waiters yield.
class TSpinLock {
  public:
    void lock() {
        while (FFlag.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    void unlock() { FFlag.clear(std::memory_order_release); }

  private:
    std::atomic_flag FFlag = ATOMIC_FLAG_INIT;
};

// Fixed-size blocks for trie nodes, carved from 64 KiB slabs; freed blocks go to a free list.
class TNodePool {
  public:
    void* Allocate(std::size_t size) {
        std::lock_guard<TSpinLock> lock(FMutex);
        ++FLive;
        if (FFree) {
            void* p = FFree;
            FFree = *static_cast<void**>(p);
            return p;
        }
        if (FEnd - FNext < std::ptrdiff_t(size)) {
            const std::size_t next = FNext ? FSlab + 1 : 0;
            if (next == FSlabs.size()) {
                FSlabs.push_back(
                    std::make_unique<std::max_align_t[]>(kSlab / sizeof(std::max_align_t)));
            }
            FSlab = next;
            FNext = reinterpret_cast<char*>(FSlabs[FSlab].get());
            FEnd = FNext + kSlab;
        }
        void* p = FNext;
        FNext += size;
        return p;
    }

    void Free(void* p) noexcept {
        std::lock_guard<TSpinLock> lock(FMutex);
        *static_cast<void**>(p) = FFree;
        FFree = p;
        if (--FLive == 0) {
            // Nothing is in use: hand the slabs out again from the first, in address order.
            FFree = nullptr;
            FSlab = 0;
            FNext = reinterpret_cast<char*>(FSlabs[0].get());
            FEnd = FNext + kSlab;
        }
    }

    std::size_t Bytes() {
        std::lock_guard<TSpinLock> lock(FMutex);
        return FSlabs.size() * kSlab;
    }

  private:
    static constexpr std::size_t kSlab = 64 * 1024;
    TSpinLock FMutex;
    void* FFree = nullptr;
    char* FNext = nullptr;
    char* FEnd = nullptr;
    std::size_t FSlab = 0;  // the slab FNext points into
    std::size_t FLive = 0;
    std::vector<std::unique_ptr<std::max_align_t[]>> FSlabs;
};

TNodePool& NodePool() {
    // Never destroyed: nodes may be freed by static destructors after this unit's own.
    static TNodePool* pool = new TNodePool;
    return *pool;
}

}  // namespace

// ---- TTrieNode ----

// Under AddressSanitizer every node is its own heap block, so that node lifetimes are checked.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_NODE_POOL 0
#endif
#endif
#ifndef QUORVEL_NODE_POOL
#define QUORVEL_NODE_POOL 1
#endif

void* TTrieNode::operator new(std::size_t size) {
    static_assert(sizeof(TTrieNode) % alignof(TTrieNode) == 0);
#if QUORVEL_NODE_POOL
    return NodePool().Allocate(size);
#else
    return ::operator new(size);
#endif
}

void TTrieNode::operator delete(void* p, std::size_t size) noexcept {
#if QUORVEL_NODE_POOL
    (void)size;
    if (p) {
        NodePool().Free(p);
    }
#else
    ::operator delete(p, size);
#endif
}

std::size_t TTrieNode::PoolBytes() {
    return NodePool().Bytes();
}

TTrieNode::TTrieNode() = default;

TTrieNode::TTrieNode(QChar word, TTrieNode* parent)
    : FParent(parent), FLetter(word.unicode()), FKey(word.unicode()) {}

TTrieNode::~TTrieNode() {
    if (!FFirstChild && !FNextSibling) {
        return;
    }
    // Frees the subtree (and the siblings that follow in the parent's list) one node at a time:
    // each node reaches its own destructor without children, so depth never grows the stack.
    std::vector<std::unique_ptr<TTrieNode>> pending;
    if (FFirstChild) {
        pending.push_back(std::move(FFirstChild));
    }
    if (FNextSibling) {
        pending.push_back(std::move(FNextSibling));
    }
    while (!pending.empty()) {
        std::unique_ptr<TTrieNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->FFirstChild) {
            pending.push_back(std::move(node->FFirstChild));
        }
        if (node->FNextSibling) {
            pending.push_back(std::move(node->FNextSibling));
        }
    }
}

TTrieNode* TTrieNode::get_child(QChar c) {
    const char16_t key = c.unicode();
    for (TTrieNode* n = FFirstChild.get(); n; n = n->FNextSibling.get()) {
        if (n->FKey == key) {
            return n;
        }
    }
    return nullptr;
}

const TTrieNode* TTrieNode::get_child(QChar c) const {
    return const_cast<TTrieNode*>(this)->get_child(c);
}

void TTrieNode::set_child(QChar c, std::unique_ptr<TTrieNode> value) {
    if (!value) {
        throw std::invalid_argument("A trie node's child must not be empty");
    }
    if (get_child(c)) {
        const QString msg = QStringLiteral("Can't add node \"") + c +
                            QStringLiteral("\" to the dictionary second time");
        throw std::runtime_error(msg.toStdString());
    }
    InsertChild(c, std::move(value));
}

void TTrieNode::InsertChild(QChar c, std::unique_ptr<TTrieNode> value) {
    value->FKey = c.unicode();
    value->FNextSibling = std::move(FFirstChild);
    FFirstChild = std::move(value);
    ++FChildCount;
}

// ---- TTrie ----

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
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t lower = LowerUnit(src[i]);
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
    FBuilt = false;
}

namespace {

constexpr uint32_t kWideNode = 4;  // children from which Add looks letters up in FWideEdges

inline std::size_t EdgeHash(const TTrieNode* parent, char16_t letter) {
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(parent)) ^ (uint64_t(letter) << 48);
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 24);
}

}  // namespace

void TTrie::IndexWideEdge(const TTrieNode* parent, char16_t letter, TTrieNode* child) {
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
    while (FWideEdges[i].Parent) {
        i = (i + 1) & mask;
    }
    FWideEdges[i] = TWideEdge{parent, child, letter};
    ++FWideEdgeCount;
}

TTrieNode* TTrie::ChildForAdd(TTrieNode* node, QChar c) {
    const char16_t letter = c.unicode();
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
                    if (n->FChildCount >= kWideNode) {
                        IndexWideEdge(n, l.unicode(), child);
                    }
                    pending.push_back(child);
                }
            }
            FWideEdgesValid = true;
        }
        const std::size_t mask = FWideEdges.size() - 1;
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
    Compile();
    FBuilt = true;
    // The edge index only speeds up Add; a later Add builds it again.
    FWideEdges = std::vector<TWideEdge>();
    FWideEdgeCount = 0;
    FWideEdgesValid = false;
}

void TTrie::Compile() {
    // Breadth-first numbering: a state's parent and its failure target come before it.
    std::vector<TTrieNode*> nodes{FRoot.get()};
    std::vector<int32_t> parent{-1};
    std::vector<char16_t> keys{0};  // the letter the parent's map holds the node under
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (const auto& [letter, child] : nodes[i]->ChildrenPairs()) {
            nodes.push_back(child);
            parent.push_back(int32_t(i));
            keys.push_back(letter.unicode());
        }
    }
    const std::size_t count = nodes.size();

    // Letter classes: one per distinct letter on an edge. Letters that a text can produce come
    // first, so the classes a text maps to fit 16 bits (white space other than the space is
    // never produced) even when every code unit labels some edge.
    const std::vector<char16_t>& map = TextUnitMap();
    const char16_t* unitMap = map.data() + (FCaseInsensitiveSearch ? kUnits : 0);
    std::vector<bool> producible(kUnits, false);
    for (std::size_t u = 0; u < kUnits; ++u) {
        producible[unitMap[u]] = true;
    }
    std::vector<uint32_t> letterClass(kUnits, 0);
    uint32_t classes = 0;
    for (const bool wanted : {true, false}) {
        for (std::size_t i = 1; i < count; ++i) {
            if (producible[keys[i]] == wanted && letterClass[keys[i]] == 0) {
                letterClass[keys[i]] = ++classes;
            }
        }
    }
    FClassBlocks.assign(256, 0);
    for (std::size_t hi = 0; hi < 256; ++hi) {
        FClassBlockIndex[hi] = 0;
        bool any = false;
        for (std::size_t lo = 0; lo < 256 && !any; ++lo) {
            any = letterClass[unitMap[(hi << 8) | lo]] != 0;
        }
        if (!any) {
            continue;
        }
        FClassBlockIndex[hi] = uint16_t(FClassBlocks.size() / 256);
        for (std::size_t lo = 0; lo < 256; ++lo) {
            FClassBlocks.push_back(uint16_t(letterClass[unitMap[(hi << 8) | lo]]));
        }
    }
    FClassBlocks.shrink_to_fit();

    // Goto edges, sorted by class per state (breadth-first numbering until the end).
    const std::size_t stride = std::size_t(classes) + 1;
    const uint32_t spaceClass = letterClass[u' '];
    std::vector<int32_t> edgeStart(count + 1, 0);
    std::vector<TEdge> edges;
    edges.reserve(count);
    std::vector<int32_t> rootNext(stride, 0);
    {
        std::size_t child = 1;
        for (std::size_t i = 0; i < count; ++i) {
            edgeStart[i] = int32_t(edges.size());
            const std::size_t first = child;
            while (child < count && parent[child] == int32_t(i)) {
                edges.push_back(TEdge{letterClass[keys[child]], int32_t(child)});
                ++child;
            }
            if (child - first > 1) {
                std::sort(edges.begin() + edgeStart[i], edges.end(),
                          [](const TEdge& x, const TEdge& y) { return x.Class < y.Class; });
            }
        }
        edgeStart[count] = int32_t(edges.size());
        for (int32_t k = edgeStart[0]; k < edgeStart[1]; ++k) {
            rootNext[edges[std::size_t(k)].Class] = edges[std::size_t(k)].Target;
        }
    }
    auto gotoOf = [&](std::size_t state, uint32_t cls) -> int32_t {
        const TEdge* e = edges.data() + edgeStart[state];
        const TEdge* end = edges.data() + edgeStart[state + 1];
        if (end - e <= 4) {
            for (; e != end; ++e) {
                if (e->Class == cls) {
                    return e->Target;
                }
            }
            return -1;
        }
        const TEdge* hit =
            std::lower_bound(e, end, cls, [](const TEdge& x, uint32_t c) { return x.Class < c; });
        return hit != end && hit->Class == cls ? hit->Target : -1;
    };

    // Failure links and dense rows, in one breadth-first pass: everything down a state's
    // failure chain is final before the state itself. The failure target of a state is the
    // transition of its parent's failure target on its letter, following failure links until a
    // state has a child for it (for the root's own children: the root). The root and states
    // with many children get a dense row already resolved through the failure chain, so that
    // the walk down a failure chain, here and in searches, stops at the first such state.
    // A row costs the whole alphabet: with a large one (thousands of letters) only states with
    // many children get one, which keeps the tables near the size of the node tree.
    constexpr int32_t kDenseFrom = 4;
    constexpr std::size_t kRowsPerChild = 32;
    std::vector<int32_t> fail(count, 0);
    std::vector<int32_t> rowOf(count, -1);
    std::vector<int32_t> dense(rootNext);
    std::vector<int32_t> chain;
    rowOf[0] = 0;
    FRoot->SetFail(FRoot.get());
    auto delta = [&](std::size_t state, uint32_t cls) -> int32_t {
        for (;;) {
            if (rowOf[state] >= 0) {
                return dense[std::size_t(rowOf[state]) * stride + cls];
            }
            if (const int32_t t = gotoOf(state, cls); t >= 0) {
                return t;
            }
            state = std::size_t(fail[state]);
        }
    };
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t p = std::size_t(parent[i]);
        const int32_t target = p == 0 ? 0 : delta(std::size_t(fail[p]), letterClass[keys[i]]);
        fail[i] = target;
        nodes[i]->SetFail(nodes[std::size_t(target)]);

        const int32_t n = edgeStart[i + 1] - edgeStart[i];
        if (n < kDenseFrom || stride > kRowsPerChild * std::size_t(n)) {
            continue;
        }
        const std::size_t row = dense.size() / stride;
        dense.resize(dense.size() + stride);
        int32_t* out = dense.data() + row * stride;
        // The nearest dense row down the failure chain, then the edges of the states before it,
        // the nearer ones last, then the state's own edges.
        chain.clear();
        std::size_t f = std::size_t(target);
        while (rowOf[f] < 0) {
            chain.push_back(int32_t(f));
            f = std::size_t(fail[f]);
        }
        const int32_t* base = dense.data() + std::size_t(rowOf[f]) * stride;
        std::copy(base, base + stride, out);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            for (int32_t k = edgeStart[std::size_t(*it)]; k < edgeStart[std::size_t(*it) + 1];
                 ++k) {
                out[edges[std::size_t(k)].Class] = edges[std::size_t(k)].Target;
            }
        }
        for (int32_t k = edgeStart[i]; k < edgeStart[i + 1]; ++k) {
            out[edges[std::size_t(k)].Class] = edges[std::size_t(k)].Target;
        }
        rowOf[i] = int32_t(row);
    }

    // Outputs: a state's own word first, then those down its failure chain. The transition on
    // a space, resolved the same way.
    FOutputs.clear();
    FOutputWords.clear();
    FWordUnits.clear();
    std::vector<int32_t> outLink(count, -1);
    std::vector<int32_t> spaceNext(count, 0);
    spaceNext[0] = spaceClass != 0 ? rootNext[spaceClass] : 0;
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t f = std::size_t(fail[i]);
        outLink[i] = outLink[f];
        if (const TWordTupleRef& data = nodes[i]->Data()) {
            const QString& word = data->Value1();
            FOutputs.push_back(TOutput{int32_t(word.size()), data->Value2(), outLink[i],
                                       int32_t(FWordUnits.size())});
            const QStringView units(word);
            FWordUnits.insert(FWordUnits.end(), units.utf16(), units.utf16() + units.size());
            FOutputWords.push_back(&word);
            outLink[i] = int32_t(FOutputs.size() - 1);
        }
        if (spaceClass != 0) {
            const int32_t t = gotoOf(i, spaceClass);
            spaceNext[i] = t >= 0 ? t : spaceNext[f];
        }
    }

    // Final numbering: the states with a dense row first, their number being their row, so
    // that a search reaches a row without reading the state; then the others depth-first, so
    // that walking down a word reads neighbouring records and a state's only child is usually
    // the next state.
    const int32_t denseCount = int32_t(dense.size() / stride);
    std::vector<int32_t> number(count, -1);
    {
        int32_t next = denseCount;
        std::vector<int32_t> stack{0};
        while (!stack.empty()) {
            const std::size_t s = std::size_t(stack.back());
            stack.pop_back();
            number[s] = rowOf[s] >= 0 ? rowOf[s] : next++;
            for (int32_t k = edgeStart[s + 1] - 1; k >= edgeStart[s]; --k) {
                stack.push_back(edges[std::size_t(k)].Target);
            }
        }
    }
    FStates.assign(count, TState{0, 0, -1, 0});
    FEdges.clear();
    for (std::size_t s = 0; s < count; ++s) {
        const int32_t self = number[s];
        TState& to = FStates[std::size_t(self)];
        to.Fail = number[std::size_t(fail[s])];
        to.OutLink = outLink[s];
        to.SpaceNext = number[std::size_t(spaceNext[s])];
        const int32_t n = edgeStart[s + 1] - edgeStart[s];
        uint32_t kind = kNoEdge;
        uint32_t value = 0;
        if (rowOf[s] >= 0) {
            kind = kDenseRow;
            value = uint32_t(rowOf[s]);
        } else if (n == 1 &&
                   number[std::size_t(edges[std::size_t(edgeStart[s])].Target)] == self + 1) {
            kind = kOneEdge;
            value = edges[std::size_t(edgeStart[s])].Class;
        } else if (n > 0) {
            value = uint32_t(FEdges.size());
            if (n <= 3) {
                kind = kFewEdges + uint32_t(n) - 1;
            } else {
                kind = kManyEdges;
                FEdges.push_back(TEdge{uint32_t(n), 0});  // the count, then the edges by class
            }
            for (int32_t k = edgeStart[s]; k < edgeStart[s + 1]; ++k) {
                const TEdge& e = edges[std::size_t(k)];
                FEdges.push_back(TEdge{e.Class, number[std::size_t(e.Target)]});
            }
        }
        to.Edge = int32_t((value << kKindBits) | kind);
    }
    for (int32_t& target : dense) {
        target = number[std::size_t(target)];
    }
    FDenseCount = uint32_t(denseCount);
    FDense = std::move(dense);
    FStride = stride;
    FSpaceClass = spaceClass;
    FEdges.shrink_to_fit();
    FOutputs.shrink_to_fit();
    FOutputWords.shrink_to_fit();
    FWordUnits.shrink_to_fit();
}

std::size_t TTrie::SearchTableBytes() const {
    return sizeof(FClassBlockIndex) + FClassBlocks.capacity() * sizeof(uint16_t) +
           FDense.capacity() * sizeof(int32_t) + FStates.capacity() * sizeof(TState) +
           FEdges.capacity() * sizeof(TEdge) + FOutputs.capacity() * sizeof(TOutput) +
           FOutputWords.capacity() * sizeof(const QString*) +
           FWordUnits.capacity() * sizeof(char16_t);
}

inline int32_t TTrie::Step(int32_t state, uint32_t cls) const {
    if (uint32_t(state) < FDenseCount) {
        return FDense[std::size_t(state) * FStride + cls];
    }
    if (cls == 0) {
        return 0;
    }
    if (cls == FSpaceClass) {
        return FStates[std::size_t(state)].SpaceNext;
    }
    // Ends at the latest at the root, whose row is dense.
    for (;;) {
        const TState& st = FStates[std::size_t(state)];
        const uint32_t kind = uint32_t(st.Edge) & kKindMask;
        const uint32_t value = uint32_t(st.Edge) >> kKindBits;
        if (kind == kOneEdge) {
            if (value == cls) {
                return state + 1;
            }
        } else if (kind - kFewEdges <= 2u) {
            const TEdge* e = FEdges.data() + value;
            for (uint32_t k = 0; k <= kind - kFewEdges; ++k) {
                if (e[k].Class == cls) {
                    return e[k].Target;
                }
            }
        } else if (kind == kManyEdges) {
            const TEdge* e = FEdges.data() + value + 1;
            const TEdge* end = e + FEdges[value].Class;
            const TEdge* hit = std::lower_bound(
                e, end, cls, [](const TEdge& x, uint32_t c) { return x.Class < c; });
            if (hit != end && hit->Class == cls) {
                return hit->Target;
            }
        }
        state = st.Fail;
        if (uint32_t(state) < FDenseCount) {
            return FDense[std::size_t(state) * FStride + cls];
        }
    }
}

template <typename F>
void TTrie::Scan(const char16_t* text, std::size_t length, F&& onMatch) const {
    int32_t state = 0;
    const TState* states = FStates.data();
    const TOutput* outputs = FOutputs.data();
    for (std::size_t i = 0; i < length; ++i) {
        state = Step(state, ClassOf(text[i]));
        for (int32_t o = states[state].OutLink; o >= 0; o = outputs[o].Next) {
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
    if (!callback) {
        return;
    }
    Scan(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size()),
         [&](const TOutput& out, int32_t index, std::size_t end) {
             callback(*FOutputWords[std::size_t(index)], out.Data, int32_t(end) - out.Length);
         });
}

template <typename F>
void TTrie::ScanWholeWords(const QString& inputText, F&& onWholeWord) const {
    CheckBuilt();
    const auto& bits = SplitterBits();
    const char16_t* text = reinterpret_cast<const char16_t*>(inputText.constData());
    const qsizetype n = inputText.size();
    const TState* states = FStates.data();
    const TOutput* outputs = FOutputs.data();
    int32_t state = 0;
    // A whole word ends before a splitter or at the text's end, so only there are the outputs
    // of the current state looked at; this keeps Find's order of reports.
    auto reportEndingAt = [&](qsizetype end) {
        for (int32_t o = states[state].OutLink; o >= 0; o = outputs[o].Next) {
            const qsizetype start = end - outputs[o].Length;
            if (start <= 0 || SplitterAt(bits, text[start - 1])) {
                onWholeWord(outputs[o], o, int32_t(start));
            }
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (SplitterAt(bits, c)) {
            reportEndingAt(i);
        }
        state = Step(state, ClassOf(c));
    }
    reportEndingAt(n);
}

void TTrie::FindWholeWords(const TTrie& trie, const QString& inputText,
                           const TFindCallback& callback) {
    if (!callback) {
        trie.CheckBuilt();
        return;
    }
    trie.ScanWholeWords(inputText, [&](const TOutput& out, int32_t index, int32_t start) {
        callback(*trie.FOutputWords[std::size_t(index)], out.Data, start);
    });
}

void TTrie::FindWholeWordsIndexed(const QString& inputText, TWholeWordSink sink,
                                  void* context) const {
    ScanWholeWords(inputText, [&](const TOutput& out, int32_t index, int32_t start) {
        sink(context, index, start, out.Length);
    });
}

bool TTrie::SameButCase(const char16_t* s, const char16_t* w, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        if (s[i] != w[i] && LowerUnit(s[i]) != LowerUnit(w[i])) {
            return false;
        }
    }
    return true;
}

bool TTrie::isDash(QChar ch) {
    return ch.unicode() >= 0x2010 && ch.unicode() <= 0x2015;
}

bool TTrie::isSplitter(QChar ch) {
    return SplitterAt(SplitterBits(), ch.unicode());
}

}  // namespace parts
