/*
 * Checks a pool that carves fixed-size buffers out of blocks, with a head in front of each buffer
 * that leads back to its block. Buffers come from the active blocks; when the last one of a block
 * is handed out, its slot takes a block from the free list or, if that is empty, a new one. A
 * block that has left its slot joins the free list when a buffer returns to it. The cases follow
 * this cycle through block counts and block identity, then repeat it with allocations refused.
 */
#include "include/EBufferPoolLite.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Shows the pool's sizes, slots and lists that the interface keeps to itself.
class ProbePool : public EBufferPool {
public:
    using EBufferPool::EBufferPool;
    UINT BufferSize() const { return m_uBufferSize; }
    UINT ActiveBlocks() const { return m_uActiveBlocks; }
    int Blocks() const { return m_aBlocks.GetSize(); }
    EBufferPoolBlock* Active(int i) const { return m_apActive[i]; }
    // Walks the list, so a block linked in twice would show up as a wrong count or an endless
    // loop.
    int FreeBlocks() const
    {
        int iCount = 0;
        for (EBufferPoolBlock* p = m_pFreeHead; p; p = p->m_pNext)
            iCount++;
        return iCount;
    }
};

// The head lies directly before the buffer, so stepping back by one head finds the owning block.
// The pointer must be one the pool handed out.
EBufferPoolBlock* BlockOf(void* pBuffer)
{
    return (static_cast<EBufferHead*>(pBuffer) - 1)->m_pBlock;
}

const size_t HEAD = sizeof(EBufferHead);
const size_t PAGE = static_cast<size_t>(sysconf(_SC_PAGESIZE));

} // namespace

TEST(EBufferPoolLiteTest, TwoBuffersPerBlockGiveSecondThenFirstThenANewBlock)
{
    ProbePool pool(64, 2, 1, false);
    ASSERT_EQ(pool.Blocks(), 1);
    char* p1 = static_cast<char*>(pool.GetBuffer());
    char* p2 = static_cast<char*>(pool.GetBuffer());
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    // The higher address comes out first: the second buffer of the block, then the first, one
    // buffer plus one head apart.
    EXPECT_EQ(p1 - p2, static_cast<ptrdiff_t>(64 + HEAD));
    EXPECT_EQ(BlockOf(p1), BlockOf(p2));
    // The replacement block is made as soon as the last buffer leaves, not at the next request.
    EXPECT_EQ(pool.Blocks(), 2);
    char* p3 = static_cast<char*>(pool.GetBuffer());
    EXPECT_NE(BlockOf(p3), BlockOf(p1));
    EXPECT_EQ(BlockOf(p3), pool.Active(0));
    pool.ReleaseBuffer(p1);
    pool.ReleaseBuffer(p2);
    pool.ReleaseBuffer(p3);
}

TEST(EBufferPoolLiteTest, AnEmptiedBlockComesBackThroughTheFreeListOnce)
{
    ProbePool pool(32, 2, 1, false);
    void* a1 = pool.GetBuffer();
    void* a2 = pool.GetBuffer();
    EBufferPoolBlock* pA = BlockOf(a1);
    EBufferPoolBlock* pB = pool.Active(0);
    ASSERT_NE(pA, pB);

    pool.ReleaseBuffer(a1);
    pool.ReleaseBuffer(a2);
    // Two buffers came back to A, yet it may be listed only once; a second entry would later put
    // it into service twice.
    EXPECT_EQ(pool.FreeBlocks(), 1);

    // Emptying B switches to A instead of making a block.
    void* b1 = pool.GetBuffer();
    void* b2 = pool.GetBuffer();
    EXPECT_EQ(BlockOf(b1), pB);
    EXPECT_EQ(BlockOf(b2), pB);
    EXPECT_EQ(pool.Active(0), pA);
    EXPECT_EQ(pool.FreeBlocks(), 0);
    EXPECT_EQ(pool.Blocks(), 2);

    // A was listed once: emptying it makes a new block.
    void* c1 = pool.GetBuffer();
    void* c2 = pool.GetBuffer();
    EXPECT_EQ(BlockOf(c1), pA);
    EXPECT_EQ(BlockOf(c2), pA);
    EXPECT_EQ(pool.Blocks(), 3);
    EXPECT_NE(pool.Active(0), pA);
    EXPECT_NE(pool.Active(0), pB);
    for (void* p : { b1, b2, c1, c2 })
        pool.ReleaseBuffer(p);
    // The third block is still active, so only A and B are on the list.
    EXPECT_EQ(pool.FreeBlocks(), 2);
}

TEST(EBufferPoolLiteTest, BufferSizes)
{
    // Without page alignment the size is rounded up, as 5 to 8. With it, buffer and head together
    // fill whole pages: one byte more than a page less its head takes a second page, and a size of
    // 0 gives one page.
    struct {
        UINT uAsked;
        bool bPageAlign;
        size_t uUsable;
    } cases[] = {
        { 8224, false, 8224 },
        { 65560, false, 65560 },
        { 48, false, 48 },
        { 5, false, 8 },
        { 0, true, PAGE - HEAD },
        { 1, true, PAGE - HEAD },
        { static_cast<UINT>(PAGE - HEAD), true, PAGE - HEAD },
        { static_cast<UINT>(PAGE - HEAD + 1), true, 2 * PAGE - HEAD },
        { static_cast<UINT>(PAGE + 904), true, 2 * PAGE - HEAD }, // 5000 -> 8192 - head with 4096-byte pages
    };
    for (const auto& c : cases) {
        ProbePool pool(c.uAsked, 3, 1, c.bPageAlign);
        EXPECT_EQ(pool.BufferSize(), c.uUsable) << c.uAsked;
        // Every byte of every buffer is usable without touching a head.
        std::vector<void*> buffers;
        // Seven buffers at three per block reach into a third block, so the spacing is checked
        // within blocks and across several of them.
        for (int i = 0; i < 7; i++) {
            void* p = pool.GetBuffer();
            ASSERT_NE(p, nullptr);
            // It is the buffer that starts on the page boundary, not the head before it.
            size_t uAlign = c.bPageAlign ? PAGE : alignof(EBufferHead);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uAlign, 0U) << c.uAsked;
            std::memset(p, 0xEE, pool.BufferSize());
            buffers.push_back(p);
        }
        for (void* p : buffers)
            pool.ReleaseBuffer(p);
    }
}

TEST(EBufferPoolLiteTest, ActiveBlocksAreServedRoundRobin)
{
    ProbePool pool(16, 4, 0, false);
    // Requests for 0 and for 7 active blocks both end up as 2 here, while 1 is kept.
    ASSERT_EQ(pool.ActiveBlocks(), 2U);
    EXPECT_EQ(ProbePool(16, 4, 7, false).ActiveBlocks(), 2U);
    EXPECT_EQ(ProbePool(16, 4, 1, false).ActiveBlocks(), 1U);
    void* p1 = pool.GetBuffer();
    void* p2 = pool.GetBuffer();
    void* p3 = pool.GetBuffer();
    EXPECT_NE(BlockOf(p1), BlockOf(p2));
    EXPECT_EQ(BlockOf(p1), BlockOf(p3));
    for (void* p : { p1, p2, p3 })
        pool.ReleaseBuffer(p);
}

TEST(EBufferPoolLiteTest, ReleasedBufferIsHandedOutAgain)
{
    ProbePool pool(16, 4, 1, false);
    void* p1 = pool.GetBuffer();
    pool.ReleaseBuffer(p1);
    // The block still has three other free buffers, so getting p1 back shows that the latest
    // release is served first.
    EXPECT_EQ(pool.GetBuffer(), p1);
    pool.ReleaseBuffer(p1);
}

TEST(EBufferPoolLiteTest, BlocksThatCannotBeMadeGiveNullAndTheSlotRecovers)
{
    // One buffer per block: every buffer needs a new block; the 17th block needs the block
    // array to grow.
    ProbePool pool(16, 1, 1, false);
    std::vector<void*> buffers;
    for (int i = 0; i < 15; i++)
        buffers.push_back(pool.GetBuffer());
    // The block made by the constructor plus one replacement for each of the 15 buffers taken.
    EXPECT_EQ(pool.Blocks(), 16);
    EMemFailNextAllocations(1);
    // The active block still has its one buffer to give; only making its replacement fails, so the
    // caller gets memory and the block count stays at 16.
    void* pLast = pool.GetBuffer();
    EXPECT_NE(pLast, nullptr);
    EXPECT_EQ(pool.Blocks(), 16);
    EMemFailNextAllocations(1);
    // The slot now holds an emptied block, so this request needs a new one first and fails with
    // it.
    EXPECT_EQ(pool.GetBuffer(), nullptr);

    // A release into the emptied block still in its slot refills it in place.
    pool.ReleaseBuffer(pLast);
    EXPECT_EQ(pool.FreeBlocks(), 0);
    EMemFailNextAllocations(1);
    EXPECT_EQ(pool.GetBuffer(), pLast);
    buffers.push_back(pLast);

    // Once memory is back the stuck slot gets a new block.
    EMemFailNextAllocations(0);
    void* pNew = pool.GetBuffer();
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(BlockOf(pNew), BlockOf(pLast));
    buffers.push_back(pNew);
    // One block serves pNew and another replaces it at once, taking the count from 16 to 18.
    EXPECT_EQ(pool.Blocks(), 18);
    for (void* p : buffers)
        pool.ReleaseBuffer(p);
    // 17 buffers came back to 17 different blocks; the 18th is the unused active one.
    EXPECT_EQ(pool.FreeBlocks(), 17);
}

TEST(EBufferPoolLiteTest, PoolWhoseBlockCannotBeMadeGivesNull)
{
    // Nearly 4 GiB times about a million buffers comes to some 4 PiB, more than can be allocated.
    ProbePool pool(0xFFFFFF00U, 1U << 20, 1, false);
    EXPECT_EQ(pool.ActiveBlocks(), 0U);
    EXPECT_EQ(pool.GetBuffer(), nullptr);
}

TEST(EBufferPoolLiteDeathTest, ProgramFaults)
{
    EXPECT_DEATH(EBufferPool(0, 4, 1, false), "uBufferSize != 0U.*file public/EBufferPoolLite");
    EXPECT_DEATH(EBufferPool(16, 0, 1, false), "uNumberOfBuffersInOneBlock != 0U.*file public/EBufferPoolLite");
    EXPECT_DEATH(
        {
            EBufferPool pool(16, 4, 1, false);
            pool.ReleaseBuffer(nullptr);
        },
        "pBuffer != 0, file public/EBufferPoolLite");
    EXPECT_DEATH(
        {
            EBufferPool pool(16, 4, 1, false);
            void* p = pool.GetBuffer();
            pool.ReleaseBuffer(p);
            pool.ReleaseBuffer(p);
        },
        "pHead->m_bUsed, file public/EBufferPoolLite");
    // The head names the block and the block names its pool, which is how a foreign buffer is told
    // apart.
    EXPECT_DEATH(
        {
            EBufferPool pool1(16, 4, 1, false);
            EBufferPool pool2(16, 4, 1, false);
            pool2.ReleaseBuffer(pool1.GetBuffer());
        },
        "pBlock->m_pPool == this, file public/EBufferPoolLite");
}
