#include "parts/trie/Compile.h"

#include <algorithm>

namespace parts::trie {

namespace {

// The compilation's working state, filled phase by phase; states are numbered breadth-first
// until the last phase.
struct TScratch {
    // Numbering: a state's parent and its failure target come before it.
    std::vector<TTrieNode*> Nodes;
    std::vector<int32_t> Parent;
    std::vector<char16_t> Keys;  // the letter the parent's map holds the node under
    // Letter classes.
    std::vector<uint32_t> LetterClass;
    std::size_t Stride = 1;
    // Edges, sorted by class per state: state i's are Edges[EdgeStart[i], EdgeStart[i + 1]).
    std::vector<int32_t> EdgeStart;
    std::vector<TEdge> Edges;
    // Failure links and dense rows (RowOf: -1 for a state without one).
    std::vector<int32_t> Fail;
    std::vector<int32_t> RowOf;
    std::vector<int32_t> Dense;
    // Outputs and the transitions on a space.
    std::vector<int32_t> OutLink;
    std::vector<int32_t> SpaceNext;

    std::size_t Count() const { return Nodes.size(); }

    // The goto edge of state on class cls, or -1.
    int32_t Goto(std::size_t state, uint32_t cls) const {
        const TEdge* e = Edges.data() + EdgeStart[state];
        const TEdge* end = Edges.data() + EdgeStart[state + 1];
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
    }

    // The transition on cls, down the failure chain as far as it is final.
    int32_t Delta(std::size_t state, uint32_t cls) const {
        for (;;) {
            if (RowOf[state] >= 0) {
                return Dense[std::size_t(RowOf[state]) * Stride + cls];
            }
            if (const int32_t t = Goto(state, cls); t >= 0) {
                return t;
            }
            state = std::size_t(Fail[state]);
        }
    }

    // Writes state's own edges into a row.
    void PutEdges(std::size_t state, int32_t* row) const {
        for (int32_t k = EdgeStart[state]; k < EdgeStart[state + 1]; ++k) {
            row[Edges[std::size_t(k)].Class] = Edges[std::size_t(k)].Target;
        }
    }
};

void NumberBreadthFirst(TScratch& s, TTrieNode& root) {
    s.Nodes = {&root};
    s.Parent = {-1};
    s.Keys = {0};
    for (std::size_t i = 0; i < s.Nodes.size(); ++i) {
        for (const auto& [letter, child] : s.Nodes[i]->ChildrenPairs()) {
            s.Nodes.push_back(child);
            s.Parent.push_back(int32_t(i));
            s.Keys.push_back(letter.unicode());
        }
    }
}

void ClassifyLetters(TScratch& s, TSearchTables& t, bool caseInsensitive) {
    s.LetterClass =
        t.Classes.Build(std::vector<char16_t>(s.Keys.begin() + 1, s.Keys.end()), caseInsensitive);
    s.Stride = std::size_t(t.Classes.Count()) + 1;
    t.SpaceClass = s.LetterClass[u' '];
}

void SortEdges(TScratch& s) {
    const std::size_t count = s.Count();
    s.EdgeStart.assign(count + 1, 0);
    s.Edges.reserve(count);
    std::size_t child = 1;
    for (std::size_t i = 0; i < count; ++i) {
        s.EdgeStart[i] = int32_t(s.Edges.size());
        for (; child < count && s.Parent[child] == int32_t(i); ++child) {
            s.Edges.push_back(TEdge{s.LetterClass[s.Keys[child]], int32_t(child)});
        }
        std::sort(s.Edges.begin() + s.EdgeStart[i], s.Edges.end(),
                  [](const TEdge& x, const TEdge& y) { return x.Class < y.Class; });
    }
    s.EdgeStart[count] = int32_t(s.Edges.size());
}

// A dense row for state i, whose failure target is target: the nearest dense row down the
// failure chain, then the edges of the states before it, the nearer ones last, then the state's
// own edges.
void AddDenseRow(TScratch& s, std::size_t i, std::size_t target) {
    std::vector<std::size_t> chain;
    std::size_t f = target;
    for (; s.RowOf[f] < 0; f = std::size_t(s.Fail[f])) {
        chain.push_back(f);
    }
    const std::size_t row = s.Dense.size() / s.Stride;
    s.Dense.resize(s.Dense.size() + s.Stride);
    int32_t* out = s.Dense.data() + row * s.Stride;
    const int32_t* base = s.Dense.data() + std::size_t(s.RowOf[f]) * s.Stride;
    std::copy(base, base + s.Stride, out);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        s.PutEdges(*it, out);
    }
    s.PutEdges(i, out);
    s.RowOf[i] = int32_t(row);
}

// Failure links and dense rows, in one breadth-first pass: everything down a state's failure
// chain is final before the state itself. The failure target of a state is the transition of its
// parent's failure target on its letter (for the root's own children: the root). The root and
// states with many children get a dense row already resolved through the failure chain, so that
// the walk down a failure chain, here and in searches, stops at the first such state. A row
// costs the whole alphabet: with a large one (thousands of letters) only states with many
// children get one, which keeps the tables near the size of the node tree.
void LinkFailuresAndRows(TScratch& s) {
    constexpr int32_t kDenseFrom = 4;
    constexpr std::size_t kRowsPerChild = 32;
    const std::size_t count = s.Count();
    s.Fail.assign(count, 0);
    s.RowOf.assign(count, -1);
    s.Dense.assign(s.Stride, 0);
    s.PutEdges(0, s.Dense.data());
    s.RowOf[0] = 0;
    s.Nodes[0]->SetFail(s.Nodes[0]);
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t p = std::size_t(s.Parent[i]);
        const int32_t target =
            p == 0 ? 0 : s.Delta(std::size_t(s.Fail[p]), s.LetterClass[s.Keys[i]]);
        s.Fail[i] = target;
        s.Nodes[i]->SetFail(s.Nodes[std::size_t(target)]);
        const int32_t n = s.EdgeStart[i + 1] - s.EdgeStart[i];
        if (n >= kDenseFrom && s.Stride <= kRowsPerChild * std::size_t(n)) {
            AddDenseRow(s, i, std::size_t(target));
        }
    }
}

// A state's own word first, then those down its failure chain; the transition on a space,
// resolved the same way.
void CollectOutputs(TScratch& s, TSearchTables& t) {
    const std::size_t count = s.Count();
    s.OutLink.assign(count, -1);
    s.SpaceNext.assign(count, 0);
    s.SpaceNext[0] = t.SpaceClass != 0 ? std::max(s.Goto(0, t.SpaceClass), 0) : 0;
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t f = std::size_t(s.Fail[i]);
        s.OutLink[i] = s.OutLink[f];
        if (const TWordTupleRef& data = s.Nodes[i]->Data()) {
            const QString& word = data->Value1();
            t.Outputs.push_back(TOutput{int32_t(word.size()), data->Value2(), s.OutLink[i],
                                        int32_t(t.WordUnits.size())});
            const QStringView units(word);
            t.WordUnits.insert(t.WordUnits.end(), units.utf16(), units.utf16() + units.size());
            t.OutputWords.push_back(&word);
            s.OutLink[i] = int32_t(t.Outputs.size() - 1);
        }
        if (t.SpaceClass != 0) {
            const int32_t next = s.Goto(i, t.SpaceClass);
            s.SpaceNext[i] = next >= 0 ? next : s.SpaceNext[f];
        }
    }
}

// The final numbering: the states with a dense row first, their number being their row, so that
// a search reaches a row without reading the state; then the others depth-first, so that walking
// down a word reads neighbouring records and a state's only child is usually the next state.
std::vector<int32_t> NumberForSearch(const TScratch& s) {
    std::vector<int32_t> number(s.Count(), -1);
    int32_t next = int32_t(s.Dense.size() / s.Stride);
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        const std::size_t state = std::size_t(stack.back());
        stack.pop_back();
        number[state] = s.RowOf[state] >= 0 ? s.RowOf[state] : next++;
        for (int32_t k = s.EdgeStart[state + 1] - 1; k >= s.EdgeStart[state]; --k) {
            stack.push_back(s.Edges[std::size_t(k)].Target);
        }
    }
    return number;
}

// State's edge information in the packed form, in the final numbering.
int32_t PackEdges(const TScratch& s, const std::vector<int32_t>& number, std::size_t state,
                  std::vector<TEdge>& packed) {
    const int32_t first = s.EdgeStart[state];
    const int32_t n = s.EdgeStart[state + 1] - first;
    uint32_t kind = kNoEdge;
    uint32_t value = 0;
    if (s.RowOf[state] >= 0) {
        kind = kDenseRow;
        value = uint32_t(s.RowOf[state]);
    } else if (n == 1 &&
               number[std::size_t(s.Edges[std::size_t(first)].Target)] == number[state] + 1) {
        kind = kOneEdge;
        value = s.Edges[std::size_t(first)].Class;
    } else if (n > 0) {
        value = uint32_t(packed.size());
        kind = n <= 3 ? kFewEdges + uint32_t(n) - 1 : kManyEdges;
        if (kind == kManyEdges) {
            packed.push_back(TEdge{uint32_t(n), 0});  // the count, then the edges by class
        }
        for (int32_t k = first; k < first + n; ++k) {
            const TEdge& e = s.Edges[std::size_t(k)];
            packed.push_back(TEdge{e.Class, number[std::size_t(e.Target)]});
        }
    }
    return int32_t((value << kKindBits) | kind);
}

void Pack(TScratch& s, TSearchTables& t) {
    const std::vector<int32_t> number = NumberForSearch(s);
    t.States.assign(s.Count(), TState{0, 0, -1, 0});
    for (std::size_t state = 0; state < s.Count(); ++state) {
        TState& to = t.States[std::size_t(number[state])];
        to.Fail = number[std::size_t(s.Fail[state])];
        to.OutLink = s.OutLink[state];
        to.SpaceNext = number[std::size_t(s.SpaceNext[state])];
        to.Edge = PackEdges(s, number, state, t.Edges);
    }
    for (int32_t& target : s.Dense) {
        target = number[std::size_t(target)];
    }
    t.DenseCount = uint32_t(s.Dense.size() / s.Stride);
    t.Dense = std::move(s.Dense);
    t.Stride = s.Stride;
    t.Edges.shrink_to_fit();
    t.Outputs.shrink_to_fit();
    t.OutputWords.shrink_to_fit();
    t.WordUnits.shrink_to_fit();
}

}  // namespace

TSearchTables Compile(TTrieNode& root, bool caseInsensitive) {
    TScratch scratch;
    TSearchTables tables;
    NumberBreadthFirst(scratch, root);
    ClassifyLetters(scratch, tables, caseInsensitive);
    SortEdges(scratch);
    LinkFailuresAndRows(scratch);
    CollectOutputs(scratch, tables);
    Pack(scratch, tables);
    return tables;
}

}  // namespace parts::trie
