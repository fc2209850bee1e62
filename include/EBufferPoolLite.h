// Fixed-size buffers carved from large blocks of virtual memory, with a small head in front
// of every buffer. Getting and releasing a buffer are a few pointer moves; block memory goes
// back to the system only when the pool is destroyed. A pool takes no lock: one thread at a time.
#pragma once

#include "include/EArray.h"
#include "platform/core/PlatTypes.h"

class EBufferPool;
struct EBufferHead;

// The head of one block.
struct EBufferPoolBlock {
    UINT m_uBuffers;
    UINT m_uFreeBuffers;
    EBufferHead* m_pFreeList;
    EBufferPoolBlock* m_pNext; // next block of the pool's list of blocks with free buffers
    EBufferPool* m_pPool;
};

// In front of every buffer; the caller gets the address just behind it.
struct EBufferHead {
    EBufferPoolBlock* m_pBlock;
    EBufferHead* m_pNext; // next free buffer of the block
    BOOL m_bUsed;
};

// Two counts and three pointers (20 bytes with 4-byte pointers); three words for a buffer head
// (12 bytes with 4-byte pointers).
static_assert(sizeof(EBufferPoolBlock) == 2 * sizeof(UINT) + 3 * sizeof(void*));
static_assert(sizeof(EBufferHead) == 3 * sizeof(void*));

class EBufferPool {
public:
    // uBufferSize 0 (page-aligned pools only) means one page minus the buffer head; uActiveBlocks
    // 0 means the processor count + 2; at most 2 blocks are served round-robin.
    EBufferPool(UINT uBufferSize, UINT uNumberOfBuffersInOneBlock, UINT uActiveBlocks, bool bPageAlign);
    virtual ~EBufferPool();
    EBufferPool(const EBufferPool&) = delete;
    EBufferPool& operator=(const EBufferPool&) = delete;

    // A free buffer (contents as they were), or null when no block can be had.
    void* GetBuffer();
    void ReleaseBuffer(void* pBuffer);

protected:
    size_t FirstBufferOffset() const;
    size_t BlockBytes() const;
    EBufferPoolBlock* AddBlock();
    void UnmapBlock(EBufferPoolBlock* pBlock) const;
    EBufferPoolBlock* RefillSlot(UINT uSlot);
    bool IsActive(const EBufferPoolBlock* pBlock) const;

    UINT m_uPageSize;
    UINT m_uBufferSize;
    UINT m_uNumberOfBuffersInOneBlock;
    UINT m_uActiveBlocks;
    UINT m_uNext;
    EBufferPoolBlock* m_pFreeHead;
    EBufferPoolBlock* m_pFreeTail;
    EBufferPoolBlock* m_apActive[2];
    EArray<EBufferPoolBlock*> m_aBlocks;
};
