#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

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

    // Nodes come from a shared slab pool (trie/NodePool.h); PoolBytes is what it holds.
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

}  // namespace parts
