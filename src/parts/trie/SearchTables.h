#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parts/trie/Letters.h"

namespace parts::trie {

// A stored word as the search reports it; the pair's values are read once by Build.
struct TOutput {
    int32_t Length;
    int32_t Data;
    int32_t Next;    // next output down the failure chain, or -1
    int32_t Offset;  // of its code units in TSearchTables::WordUnits
};

// Edge packs a kind (low 3 bits) and a value: no edges; one edge to the next state (value: its
// class); one to three edges, or a counted run of more (value: their start in Edges); or a
// dense row of Dense (value: the row), which already holds the transitions found down the
// failure chain.
enum : uint32_t {
    kNoEdge = 0,
    kOneEdge = 1,
    kFewEdges = 2,   // 2, 3, 4: one, two or three edges in Edges
    kManyEdges = 5,  // a count in Edges, then the edges sorted by class
    kDenseRow = 7,
    kKindBits = 3,
    kKindMask = 7
};

struct TState {
    int32_t Edge;
    int32_t Fail;
    int32_t OutLink;  // first output on the failure chain from this state, or -1
    // The transition on the space class, resolved through the failure chain, since word ends
    // are where searches would walk failure links most.
    int32_t SpaceNext;
};

struct TEdge {
    uint32_t Class;
    int32_t Target;
};

// The flat arrays that every search of a built trie walks. The states with a dense row come
// first (state i has row i; the root is 0), the others follow depth-first.
struct TSearchTables {
    TLetterClasses Classes;
    std::vector<int32_t> Dense;  // rows of Stride targets
    std::size_t Stride = 1;
    uint32_t SpaceClass = 0;
    uint32_t DenseCount = 1;
    std::vector<TState> States;
    std::vector<TEdge> Edges;
    std::vector<TOutput> Outputs;
    std::vector<const QString*> OutputWords;  // Value1 of each output's pair, kept by its node
    std::vector<char16_t> WordUnits;          // the words side by side

    // The state after reading a unit of class cls in state.
    int32_t Step(int32_t state, uint32_t cls) const;

    std::size_t Bytes() const {
        return Classes.Bytes() + Dense.capacity() * sizeof(int32_t) +
               States.capacity() * sizeof(TState) + Edges.capacity() * sizeof(TEdge) +
               Outputs.capacity() * sizeof(TOutput) +
               OutputWords.capacity() * sizeof(const QString*) +
               WordUnits.capacity() * sizeof(char16_t);
    }
};

inline int32_t TSearchTables::Step(int32_t state, uint32_t cls) const {
    if (uint32_t(state) < DenseCount) {
        return Dense[std::size_t(state) * Stride + cls];
    }
    if (cls == 0) {
        return 0;
    }
    if (cls == SpaceClass) {
        return States[std::size_t(state)].SpaceNext;
    }
    // Ends at the latest at the root, whose row is dense.
    for (;;) {
        const TState& st = States[std::size_t(state)];
        const uint32_t kind = uint32_t(st.Edge) & kKindMask;
        const uint32_t value = uint32_t(st.Edge) >> kKindBits;
        if (kind == kOneEdge) {
            if (value == cls) {
                return state + 1;
            }
        } else if (kind - kFewEdges <= 2u) {
            const TEdge* e = Edges.data() + value;
            for (uint32_t k = 0; k <= kind - kFewEdges; ++k) {
                if (e[k].Class == cls) {
                    return e[k].Target;
                }
            }
        } else if (kind == kManyEdges) {
            const TEdge* e = Edges.data() + value + 1;
            const TEdge* end = e + Edges[value].Class;
            const TEdge* hit = std::lower_bound(
                e, end, cls, [](const TEdge& x, uint32_t c) { return x.Class < c; });
            if (hit != end && hit->Class == cls) {
                return hit->Target;
            }
        }
        state = st.Fail;
        if (uint32_t(state) < DenseCount) {
            return Dense[std::size_t(state) * Stride + cls];
        }
    }
}

}  // namespace parts::trie
