#pragma once

#include <cstddef>

namespace parts::trie {

// Fixed-size blocks for trie nodes, carved from 64 KiB slabs and shared by every trie: no
// allocator header per node, neighbours in memory, quick to make and free. Freed blocks are
// reused; the slabs stay. Thread-safe.
void* AllocateNode(std::size_t size);
void FreeNode(void* p) noexcept;
// Bytes held in slabs.
std::size_t NodePoolBytes();

}  // namespace parts::trie
