#include "parts/trie/TrieNode.h"

#include <stdexcept>
#include <vector>

#include "parts/trie/NodePool.h"

namespace parts {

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
    return trie::AllocateNode(size);
#else
    return ::operator new(size);
#endif
}

void TTrieNode::operator delete(void* p, std::size_t size) noexcept {
#if QUORVEL_NODE_POOL
    (void)size;
    if (p) {
        trie::FreeNode(p);
    }
#else
    // Unsized: clang declares the sized form only with -fsized-deallocation.
    (void)size;
    ::operator delete(p);
#endif
}

std::size_t TTrieNode::PoolBytes() {
    return trie::NodePoolBytes();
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

}  // namespace parts
