#include "parts/trie/NodePool.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace parts::trie {

namespace {

// Fixed-size blocks for trie nodes, carved from 64 KiB slabs; freed blocks go to a free list.
class TNodePool {
  public:
    void* Allocate(std::size_t size) {
        std::lock_guard<std::mutex> lock(FMutex);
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
        std::lock_guard<std::mutex> lock(FMutex);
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
        std::lock_guard<std::mutex> lock(FMutex);
        return FSlabs.size() * kSlab;
    }

  private:
    static constexpr std::size_t kSlab = 64 * 1024;
    std::mutex FMutex;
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

void* AllocateNode(std::size_t size) {
    return NodePool().Allocate(size);
}

void FreeNode(void* p) noexcept {
    NodePool().Free(p);
}

std::size_t NodePoolBytes() {
    return NodePool().Bytes();
}

}  // namespace parts::trie
