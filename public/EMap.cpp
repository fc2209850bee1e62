/*
 * Keeps the storage of a map as a singly linked list of blocks, each a header with its elements
 * behind it in one allocation.
 */
#include "include/EMap.h"

#include <cstddef>

EMapBlock* AllocMapBlock(EMapBlock** ppHead, unsigned uCount, unsigned uElementSize)
{
    size_t uBytes = static_cast<size_t>(uCount) * uElementSize;
    EMapBlock* pBlock = static_cast<EMapBlock*>(EMemAlloc(sizeof(EMapBlock) + uBytes));
    if (!pBlock)
        return nullptr;
    pBlock->m_pNext = *ppHead;
    *ppHead = pBlock;
    return pBlock;
}

void FreeMapBlocks(EMapBlock* pFirst)
{
    while (pFirst) {
        // Read before the free, since the link lies inside the block.
        EMapBlock* pNext = pFirst->m_pNext;
        EMemFree(pFirst);
        pFirst = pNext;
    }
}
