#include "include/EBufferPoolLite.h"

#include "platform/core/PlatAssert.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace {

uint64_t RoundUp(uint64_t uValue, uint64_t uUnit)
{
    return (uValue + uUnit - 1) / uUnit * uUnit;
}

} // namespace

EBufferPool::EBufferPool(UINT uBufferSize, UINT uNumberOfBuffersInOneBlock, UINT uActiveBlocks, bool bPageAlign)
    : m_uPageSize(0)
    , m_uBufferSize(0)
    , m_uNumberOfBuffersInOneBlock(uNumberOfBuffersInOneBlock)
    , m_uActiveBlocks(0)
    , m_uNext(0)
    , m_pFreeHead(nullptr)
    , m_pFreeTail(nullptr)
    , m_apActive { nullptr, nullptr }
    , m_aBlocks(16)
{
    E_ASSERT((bPageAlign || uBufferSize != 0U) && uNumberOfBuffersInOneBlock != 0U, "public/EBufferPoolLite");
    // Buffer sizes keep every head word-aligned; page-aligned sizes put every buffer's data
    // on a page boundary.
    uint64_t uSize = RoundUp(uBufferSize, alignof(EBufferHead));
    if (bPageAlign) {
        m_uPageSize = static_cast<UINT>(sysconf(_SC_PAGESIZE));
        uSize = uBufferSize == 0 ? m_uPageSize - sizeof(EBufferHead)
                                 : RoundUp(uBufferSize + sizeof(EBufferHead), m_uPageSize) - sizeof(EBufferHead);
    }
    E_ASSERT(uSize <= UINT32_MAX, "public/EBufferPoolLite");
    m_uBufferSize = static_cast<UINT>(uSize);

    if (uActiveBlocks == 0)
        uActiveBlocks = std::thread::hardware_concurrency() + 2;
    if (uActiveBlocks > 2)
        uActiveBlocks = 2;
    while (m_uActiveBlocks < uActiveBlocks) {
        EBufferPoolBlock* pBlock = AddBlock();
        if (!pBlock)
            break;
        m_apActive[m_uActiveBlocks++] = pBlock;
    }
}

EBufferPool::~EBufferPool()
{
    for (int i = 0; i < m_aBlocks.GetSize(); i++)
        UnmapBlock(m_aBlocks.GetAt(i));
    m_aBlocks.RemoveAll();
}

// The block head sits just before the first buffer head. With page alignment the head area is
// rounded up to whole pages so that the first buffer's data starts on a page boundary.
size_t EBufferPool::FirstBufferOffset() const
{
    if (m_uPageSize == 0)
        return sizeof(EBufferPoolBlock);
    return RoundUp(sizeof(EBufferPoolBlock) + sizeof(EBufferHead), m_uPageSize) - sizeof(EBufferHead);
}

size_t EBufferPool::BlockBytes() const
{
    size_t uStride = static_cast<size_t>(m_uBufferSize) + sizeof(EBufferHead);
    size_t uFirst = FirstBufferOffset();
    if (m_uNumberOfBuffersInOneBlock > (SIZE_MAX - uFirst) / uStride)
        return 0;
    return uFirst + uStride * m_uNumberOfBuffersInOneBlock;
}

// Makes a block and enters it in the block array; null when either fails.
EBufferPoolBlock* EBufferPool::AddBlock()
{
    size_t uBytes = BlockBytes();
    if (uBytes == 0)
        return nullptr;
    void* pMemory = mmap(nullptr, uBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMemory == MAP_FAILED)
        return nullptr;
    unsigned char* pFirst = static_cast<unsigned char*>(pMemory) + FirstBufferOffset();
    EBufferPoolBlock* pBlock = reinterpret_cast<EBufferPoolBlock*>(pFirst) - 1;
    pBlock->m_uBuffers = m_uNumberOfBuffersInOneBlock;
    pBlock->m_uFreeBuffers = m_uNumberOfBuffersInOneBlock;
    pBlock->m_pFreeList = nullptr;
    pBlock->m_pNext = nullptr;
    pBlock->m_pPool = this;
    // Pushed in address order: the last buffer is handed out first.
    size_t uStride = static_cast<size_t>(m_uBufferSize) + sizeof(EBufferHead);
    for (UINT i = 0; i < m_uNumberOfBuffersInOneBlock; i++) {
        EBufferHead* pHead = reinterpret_cast<EBufferHead*>(pFirst + uStride * i);
        pHead->m_pBlock = pBlock;
        pHead->m_bUsed = FALSE;
        pHead->m_pNext = pBlock->m_pFreeList;
        pBlock->m_pFreeList = pHead;
    }
    if (m_aBlocks.Add(pBlock) < 0) {
        UnmapBlock(pBlock);
        return nullptr;
    }
    return pBlock;
}

void EBufferPool::UnmapBlock(EBufferPoolBlock* pBlock) const
{
    unsigned char* pMemory = reinterpret_cast<unsigned char*>(pBlock + 1) - FirstBufferOffset();
    E_ASSERT(munmap(pMemory, BlockBytes()) == 0, "public/EBufferPoolLite");
}

// Replaces the block of an active slot by the first block with free buffers, else by a new
// block. Null, the slot unchanged, when neither can be had.
EBufferPoolBlock* EBufferPool::RefillSlot(UINT uSlot)
{
    EBufferPoolBlock* pBlock = m_pFreeHead;
    if (pBlock) {
        m_pFreeHead = pBlock->m_pNext;
        if (!m_pFreeHead)
            m_pFreeTail = nullptr;
        pBlock->m_pNext = nullptr;
    } else {
        pBlock = AddBlock();
        if (!pBlock)
            return nullptr;
    }
    m_apActive[uSlot] = pBlock;
    return pBlock;
}

bool EBufferPool::IsActive(const EBufferPoolBlock* pBlock) const
{
    for (UINT i = 0; i < m_uActiveBlocks; i++)
        if (m_apActive[i] == pBlock)
            return true;
    return false;
}

void* EBufferPool::GetBuffer()
{
    EBufferHead* pHead = nullptr;
    for (UINT i = 0; i < m_uActiveBlocks && !pHead; i++) {
        UINT uSlot = m_uNext++ % m_uActiveBlocks;
        EBufferPoolBlock* pBlock = m_apActive[uSlot];
        // A slot left empty by a failed block allocation tries again.
        if (!pBlock->m_pFreeList && !(pBlock = RefillSlot(uSlot)))
            continue;
        pHead = pBlock->m_pFreeList;
        pBlock->m_pFreeList = pHead->m_pNext;
        pBlock->m_uFreeBuffers--;
        if (!pBlock->m_pFreeList)
            RefillSlot(uSlot);
    }
    if (!pHead)
        return nullptr;
    E_ASSERT(!pHead->m_bUsed, "public/EBufferPoolLite");
    pHead->m_bUsed = TRUE;
    return pHead + 1;
}

void EBufferPool::ReleaseBuffer(void* pBuffer)
{
    E_ASSERT(pBuffer != 0, "public/EBufferPoolLite");
    EBufferHead* pHead = static_cast<EBufferHead*>(pBuffer) - 1;
    E_ASSERT(pHead->m_bUsed, "public/EBufferPoolLite");
    EBufferPoolBlock* pBlock = pHead->m_pBlock;
    E_ASSERT(pBlock->m_pPool == this, "public/EBufferPoolLite");
    pHead->m_bUsed = FALSE;
    pHead->m_pNext = pBlock->m_pFreeList;
    pBlock->m_pFreeList = pHead;
    // An emptied block that left the active slots comes back through the free-block list; one
    // still in a slot (its replacement could not be made) is refilled in place.
    if (pBlock->m_uFreeBuffers == 0 && !IsActive(pBlock)) {
        if (m_pFreeTail)
            m_pFreeTail->m_pNext = pBlock;
        else
            m_pFreeHead = pBlock;
        m_pFreeTail = pBlock;
    }
    pBlock->m_uFreeBuffers++;
}
