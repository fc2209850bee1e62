/*
 * Checks a hash map from window handles to pointers, using a probe that sees its table, node
 * blocks and free list. The bucket is the handle shifted right by four bits, modulo the table
 * size, so handles differing only in their low four bits collide and must be told apart by the
 * full key. Nodes are made in blocks, reused through the free list and released with the table
 * once the last entry goes. Refused allocations show the difference between SetAt, which returns
 * false, and the index operator, which stops the program.
 */
#include "include/EMap.h"

#include "platform/core/PlatTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

// Shows the table, node blocks and free list that the interface keeps to itself.
class ProbeMap : public EMap<HWND, void*> {
public:
    using EMap::EMap;
    bool HasTable() const { return m_pHashTable != nullptr; }
    bool HasBlocks() const { return m_pNodeBlocks != nullptr; }
    bool HasFreeNodes() const { return m_pFreeList != nullptr; }
    unsigned HashSize() const { return m_uHashSize; }
    unsigned BucketOf(HWND h) const { return Bucket(h); }
    int BlockCount() const
    {
        // Counts the blocks by following their links, since the tests care when a new one is made.
        int iBlocks = 0;
        for (EMapBlock* p = m_pNodeBlocks; p; p = p->m_pNext)
            iBlocks++;
        return iBlocks;
    }
};

HWND Handle(uintptr_t u)
{
    return reinterpret_cast<HWND>(u);
}

void* Value(uintptr_t u)
{
    return reinterpret_cast<void*>(u);
}

} // namespace

TEST(EMapTest, EmptyMapHoldsNothing)
{
    ProbeMap map(10);
    void* pValue = Value(1);
    EXPECT_EQ(map.HashSize(), 17U);
    EXPECT_FALSE(map.HasTable());
    EXPECT_FALSE(map.Lookup(Handle(0x1000), pValue));
    // A failed lookup leaves the caller's variable as it was.
    EXPECT_EQ(pValue, Value(1));
    EXPECT_FALSE(map.RemoveKey(Handle(0x1000)));
}

TEST(EMapTest, InsertLookupRemoveAgainstAReference)
{
    // Three nodes per block make the random run cross block boundaries often.
    ProbeMap map(3);
    map.SetHashSize(131, true);
    std::map<uintptr_t, uintptr_t> reference;
    // Handles spaced 16 apart fill many buckets; spaced 131*16 apart they share one.
    uint32_t uSeed = 12345;
    for (int iStep = 0; iStep < 4000; iStep++) {
        // A fixed seed and wrapping unsigned arithmetic give the same sequence on every run, so a
        // failure can be repeated.
        uSeed = uSeed * 1103515245 + 12345;
        // A step of 131 * 16 changes the shifted key by 131, which vanishes modulo the table size
        // of 131, so those keys pile up in one bucket. The last term varies the low four bits,
        // which the bucket ignores.
        uintptr_t uKey = 0x10000 + ((uSeed >> 8) % 64) * ((uSeed & 1) ? 16 : 131 * 16) + ((uSeed >> 4) & 15);
        switch ((uSeed >> 20) % 3) {
        case 0:
            map[Handle(uKey)] = Value(iStep + 1);
            reference[uKey] = iStep + 1;
            break;
        case 1:
            // Removing an absent key must return false, just as erase then returns 0.
            EXPECT_EQ(map.RemoveKey(Handle(uKey)), reference.erase(uKey) == 1);
            break;
        default: {
            void* pValue = nullptr;
            bool bFound = map.Lookup(Handle(uKey), pValue);
            auto it = reference.find(uKey);
            ASSERT_EQ(bFound, it != reference.end()) << uKey;
            if (bFound) {
                EXPECT_EQ(pValue, Value(it->second));
            }
        }
        }
        ASSERT_EQ(map.GetCount(), static_cast<int>(reference.size()));
    }
}

TEST(EMapTest, KeysDifferingInTheLowBitsShareABucketAndStayApart)
{
    ProbeMap map(10);
    for (uintptr_t u = 0; u < 16; u++)
        map[Handle(0x4560 + u)] = Value(100 + u);
    for (uintptr_t u = 0; u < 16; u++) {
        EXPECT_EQ(map.BucketOf(Handle(0x4560 + u)), map.BucketOf(Handle(0x4560)));
        void* pValue = nullptr;
        ASSERT_TRUE(map.Lookup(Handle(0x4560 + u), pValue));
        EXPECT_EQ(pValue, Value(100 + u));
    }
    // 0x4560 >> 4 is 1110, and 1110 % 17 is 5.
    EXPECT_EQ(map.BucketOf(Handle(0x4560)), (0x4560U >> 4) % 17);
    // Taking one key out of a shared chain must leave its neighbours linked, as the lookup of
    // 0x4568 shows.
    EXPECT_TRUE(map.RemoveKey(Handle(0x4567)));
    void* pValue = nullptr;
    EXPECT_FALSE(map.Lookup(Handle(0x4567), pValue));
    EXPECT_TRUE(map.Lookup(Handle(0x4568), pValue));
    EXPECT_EQ(map.GetCount(), 15);
}

TEST(EMapTest, NewEntriesStartAtZeroAndBlocksComeAsNeeded)
{
    ProbeMap map(2);
    // Reading through the index operator inserts the key with a zero value, so this line already
    // makes the first block.
    EXPECT_EQ(map[Handle(0x10)], nullptr);
    EXPECT_EQ(map.BlockCount(), 1);
    map[Handle(0x20)] = Value(2);
    // Both nodes of the first block are in use, so the next new key needs another block.
    EXPECT_FALSE(map.HasFreeNodes());
    map[Handle(0x30)] = Value(3);
    EXPECT_EQ(map.BlockCount(), 2);
    // A removed node is reused before a new block is made.
    EXPECT_TRUE(map.RemoveKey(Handle(0x20)));
    map[Handle(0x40)] = Value(4);
    map[Handle(0x50)] = Value(5);
    // The removed node and the spare one in the second block serve the two new keys.
    EXPECT_EQ(map.BlockCount(), 2);
    EXPECT_EQ(map.GetCount(), 4);
}

TEST(EMapTest, RemovingTheLastEntryFreesEverything)
{
    ProbeMap map(4);
    map.SetHashSize(131, true);
    for (uintptr_t u = 1; u <= 9; u++)
        map[Handle(u * 0x100)] = Value(u);
    // Nine entries at four per block take three blocks, which all go when the count reaches 0.
    for (uintptr_t u = 1; u <= 9; u++)
        EXPECT_TRUE(map.RemoveKey(Handle(u * 0x100)));
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_FALSE(map.HasTable());
    EXPECT_FALSE(map.HasBlocks());
    EXPECT_FALSE(map.HasFreeNodes());
    void* pValue = nullptr;
    EXPECT_FALSE(map.Lookup(Handle(0x100), pValue));
    EXPECT_FALSE(map.RemoveKey(Handle(0x100)));

    map[Handle(0x300)] = Value(33);
    EXPECT_TRUE(map.HasTable());
    // The chosen table size outlives the table, so the next insertion rebuilds it with 131 buckets
    // rather than the default 17.
    EXPECT_EQ(map.HashSize(), 131U);
    ASSERT_TRUE(map.Lookup(Handle(0x300), pValue));
    EXPECT_EQ(pValue, Value(33));
}

TEST(EMapTest, SetHashSizeWithoutAllocationDefersTheTable)
{
    ProbeMap map(4);
    map.SetHashSize(5, false);
    EXPECT_FALSE(map.HasTable());
    map[Handle(0x70)] = Value(7);
    // 0x70 >> 4 is 7, and 7 % 5 is 2, so the deferred size is in force.
    EXPECT_EQ(map.BucketOf(Handle(0x70)), 2U);
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_FALSE(map.HasTable());
    EXPECT_FALSE(map.HasBlocks());
}

TEST(EMapTest, SetAtReportsAnEntryItCannotAllocate)
{
    ProbeMap map(4);
    EMemFailNextAllocations(1); // the table
    EXPECT_FALSE(map.SetAt(Handle(0x10), Value(1)));
    EXPECT_EQ(map.GetCount(), 0);
    EMemFailNextAllocations(0);

    ASSERT_TRUE(map.SetAt(Handle(0x10), Value(1)));
    // Fills the remaining three nodes of the first block, so that the fifth key has to allocate.
    for (uintptr_t u = 2; u <= 4; u++)
        ASSERT_TRUE(map.SetAt(Handle(u * 0x10), Value(u)));
    EMemFailNextAllocations(1); // the second node block
    EXPECT_FALSE(map.SetAt(Handle(0x50), Value(5)));
    EMemFailNextAllocations(0);
    EXPECT_EQ(map.GetCount(), 4);
    void* pValue = nullptr;
    EXPECT_FALSE(map.Lookup(Handle(0x50), pValue));
    // An existing key needs no memory.
    EMemFailNextAllocations(1);
    // The refusal is still armed here, so success proves that overwriting asks for no allocation.
    EXPECT_TRUE(map.SetAt(Handle(0x20), Value(22)));
    EMemFailNextAllocations(0);
    ASSERT_TRUE(map.Lookup(Handle(0x20), pValue));
    EXPECT_EQ(pValue, Value(22));
}

TEST(EMapDeathTest, ProgramFaults)
{
    // A new table size would change the buckets of stored entries, so it may be set only while the
    // map is empty.
    EXPECT_DEATH(
        {
            ProbeMap map(4);
            map[Handle(0x10)] = Value(1);
            map.SetHashSize(131, true);
        },
        "m_iCount == 0, file include/EMap");
    EXPECT_DEATH(
        {
            ProbeMap map(4);
            map.SetHashSize(0, true);
        },
        "uHashSize > 0, file include/EMap");
    EXPECT_DEATH(ProbeMap map(0), "iBlockSize > 0, file include/EMap");
    // The index operator has no way to report failure to its caller, so it stops. The refusal is
    // armed inside the death statement, which runs in a child process, and does not reach the
    // other tests.
    EXPECT_DEATH(
        {
            ProbeMap map(4);
            EMemFailNextAllocations(1);
            map[Handle(0x10)] = Value(1);
        },
        "pNode != 0, file include/EMap");
}
