// Chained hash map of word-sized keys and values (window handles to objects). Nodes come
// from blocks of the guarded heap through a free list; an emptied map holds no memory.
#pragma once

#include "include/EMEMOP.h"
#include "platform/core/PlatAssert.h"

#include <cstdint>
#include <type_traits>

// One block of a map's node chain: the link word, then the nodes.
struct EMapBlock {
    EMapBlock* m_pNext;
    void* Data() { return this + 1; }
};

// Allocates a block of uCount elements of uElementSize bytes and links it in front of *ppHead;
// null (chain unchanged) when the heap refuses.
EMapBlock* AllocMapBlock(EMapBlock** ppHead, unsigned uCount, unsigned uElementSize);
// Frees every block of a chain.
void FreeMapBlocks(EMapBlock* pFirst);

template <class K, class V>
class EMap {
public:
    struct EMapNode {
        EMapNode* m_pNext;
        uintptr_t m_uBucket;
        K m_key;
        V m_value;
    };

    explicit EMap(int iBlockSize)
        : m_pHashTable(nullptr)
        , m_uHashSize(17)
        , m_iCount(0)
        , m_pFreeList(nullptr)
        , m_pNodeBlocks(nullptr)
        , m_iBlockSize(iBlockSize)
    {
        E_ASSERT(iBlockSize > 0, "include/EMap");
    }

    virtual ~EMap()
    {
        RemoveAll();
        E_ASSERT(m_iCount == 0, "include/EMap");
    }

    EMap(const EMap&) = delete;
    EMap& operator=(const EMap&) = delete;

    // Only on an empty map. Frees the old table; allocates a zeroed one when bAllocNow.
    void SetHashSize(unsigned uHashSize, bool bAllocNow)
    {
        E_ASSERT(m_iCount == 0, "include/EMap");
        E_ASSERT(uHashSize > 0, "include/EMap");
        if (m_pHashTable) {
            EMemFree(m_pHashTable);
            m_pHashTable = nullptr;
        }
        if (bAllocNow)
            m_pHashTable = static_cast<EMapNode**>(EMemAlloc(sizeof(EMapNode*) * uHashSize));
        m_uHashSize = uHashSize;
    }

    bool Lookup(K key, V& value) const
    {
        const EMapNode* pNode = Find(key);
        if (!pNode)
            return false;
        value = pNode->m_value;
        return true;
    }

    // The entry's value slot, created with value 0 when absent. Running out of memory here
    // ends the process; callers that can refuse use SetAt.
    V& operator[](K key)
    {
        EMapNode* pNode = Find(key);
        if (!pNode)
            pNode = NewEntry(key);
        E_ASSERT(pNode != 0, "include/EMap");
        return pNode->m_value;
    }

    // Sets the entry's value; false when a new entry cannot be allocated.
    bool SetAt(K key, V value)
    {
        EMapNode* pNode = Find(key);
        if (!pNode)
            pNode = NewEntry(key);
        if (!pNode)
            return false;
        pNode->m_value = value;
        return true;
    }

    bool RemoveKey(K key)
    {
        if (!m_pHashTable)
            return false;
        EMapNode** ppLink = &m_pHashTable[Bucket(key)];
        while (*ppLink && !((*ppLink)->m_key == key))
            ppLink = &(*ppLink)->m_pNext;
        EMapNode* pNode = *ppLink;
        if (!pNode)
            return false;
        *ppLink = pNode->m_pNext;
        pNode->m_pNext = m_pFreeList;
        m_pFreeList = pNode;
        m_iCount--;
        E_ASSERT(m_iCount >= 0, "include/EMap");
        if (m_iCount == 0)
            RemoveAll();
        return true;
    }

    void RemoveAll()
    {
        if (m_pHashTable) {
            EMemFree(m_pHashTable);
            m_pHashTable = nullptr;
        }
        m_iCount = 0;
        m_pFreeList = nullptr;
        FreeMapBlocks(m_pNodeBlocks);
        m_pNodeBlocks = nullptr;
    }

    int GetCount() const { return m_iCount; }

protected:
    static_assert(sizeof(K) <= sizeof(void*) && sizeof(V) <= sizeof(void*), "keys and values are words");

    unsigned Bucket(K key) const
    {
        uintptr_t uKey;
        if constexpr (std::is_pointer_v<K>)
            uKey = reinterpret_cast<uintptr_t>(key);
        else
            uKey = static_cast<uintptr_t>(key);
        return static_cast<unsigned>((uKey >> 4) % m_uHashSize);
    }

    EMapNode* Find(K key) const
    {
        if (!m_pHashTable)
            return nullptr;
        for (EMapNode* pNode = m_pHashTable[Bucket(key)]; pNode; pNode = pNode->m_pNext)
            if (pNode->m_key == key)
                return pNode;
        return nullptr;
    }

    // A new entry of value 0 at the head of its bucket chain; null when memory runs out.
    EMapNode* NewEntry(K key)
    {
        if (!m_pHashTable) {
            m_pHashTable = static_cast<EMapNode**>(EMemAlloc(sizeof(EMapNode*) * m_uHashSize));
            if (!m_pHashTable)
                return nullptr;
        }
        if (!m_pFreeList) {
            EMapBlock* pBlock = AllocMapBlock(&m_pNodeBlocks, static_cast<unsigned>(m_iBlockSize), sizeof(EMapNode));
            if (!pBlock)
                return nullptr;
            // Threaded from the last node so that the block's first node is handed out first.
            EMapNode* pNodes = static_cast<EMapNode*>(pBlock->Data());
            for (int i = m_iBlockSize - 1; i >= 0; i--) {
                pNodes[i].m_pNext = m_pFreeList;
                m_pFreeList = &pNodes[i];
            }
        }
        EMapNode* pNode = m_pFreeList;
        m_pFreeList = pNode->m_pNext;
        m_iCount++;
        E_ASSERT(m_iCount > 0, "include/EMap");
        unsigned uBucket = Bucket(key);
        pNode->m_uBucket = uBucket;
        pNode->m_key = key;
        pNode->m_value = V();
        pNode->m_pNext = m_pHashTable[uBucket];
        m_pHashTable[uBucket] = pNode;
        return pNode;
    }

    EMapNode** m_pHashTable;
    unsigned m_uHashSize;
    int m_iCount;
    EMapNode* m_pFreeList;
    EMapBlock* m_pNodeBlocks;
    int m_iBlockSize;
};
