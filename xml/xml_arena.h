// Bump allocation in blocks for the items a reader builds, freed as a whole
// when the last item made in it (and its reader) lets go of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

class TXMLArena {
    static constexpr size_t kMaxBlock = size_t(1) << 20;

public:
    TXMLArena() = default;
    // Blocks grow from FirstBlock to MaxBlock: small ones for trees built
    // by code, which grow a little at a time and should waste little.
    explicit TXMLArena(size_t FirstBlock, size_t MaxBlock = kMaxBlock) : FNextSize(FirstBlock), FMaxBlock(MaxBlock) {}
    ~TXMLArena() {
        while (FHead) {
            Block* next = FHead->Next;
            std::free(FHead);
            FHead = next;
        }
    }
    TXMLArena(const TXMLArena&) = delete;
    TXMLArena& operator=(const TXMLArena&) = delete;

    void AddRef() { ++FRefs; }
    void Release() {
        if (--FRefs == 0) delete this;
    }

    void* Allocate(size_t size, size_t align) {
        uintptr_t cur = (reinterpret_cast<uintptr_t>(FCur) + (align - 1)) & ~(uintptr_t)(align - 1);
        if (FCur && cur + size <= reinterpret_cast<uintptr_t>(FLimit)) {
            FCur = reinterpret_cast<char*>(cur + size);
            return reinterpret_cast<void*>(cur);
        }
        return AllocateSlow(size, align);
    }

private:
    struct Block {
        Block* Next;
        size_t Size;
    };

    void* AllocateSlow(size_t size, size_t align) {
        size_t need = size + align + sizeof(Block);
        // A large piece gets a block of its own, so the current one stays usable.
        if (need > FNextSize / 4) return NewBlock(need, size, align, FCur == nullptr);
        size_t blockSize = FNextSize;
        if (FNextSize < FMaxBlock) FNextSize *= 2;
        return NewBlock(blockSize, size, align, true);
    }

    void* NewBlock(size_t blockSize, size_t size, size_t align, bool makeCurrent) {
        auto* b = static_cast<Block*>(std::malloc(blockSize));
        if (!b) throw std::bad_alloc();
        b->Next = FHead;
        b->Size = blockSize;
        FHead = b;
        char* start = reinterpret_cast<char*>(b + 1);
        uintptr_t cur = (reinterpret_cast<uintptr_t>(start) + (align - 1)) & ~(uintptr_t)(align - 1);
        if (makeCurrent) {
            FCur = reinterpret_cast<char*>(cur + size);
            FLimit = reinterpret_cast<char*>(b) + blockSize;
        }
        return reinterpret_cast<void*>(cur);
    }

    Block* FHead = nullptr;
    char* FCur = nullptr;
    char* FLimit = nullptr;
    size_t FNextSize = 64 * 1024;
    size_t FMaxBlock = kMaxBlock;
    size_t FRefs = 1;
};
