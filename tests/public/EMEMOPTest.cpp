/*
 * Checks an allocator that puts a four-byte mark before and after each block and remembers the
 * exact size asked for. Both EMemFree and EMemSize verify the marks, so the cases write over every
 * usable byte and then call them, or damage a mark and expect the program to stop. Two test hooks
 * are covered as well: one refuses a number of coming allocations, the other sets the byte that
 * fills unfilled blocks.
 */
#include "include/EMEMOP.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EMEMOPTest, BlocksAreZeroFilledWithExactSize)
{
    for (size_t uSize : { 0, 1, 3, 4, 7, 8, 13, 16, 24, 100, 4093, 65536 }) {
        unsigned char* p = static_cast<unsigned char*>(EMemAlloc(uSize));
        ASSERT_NE(p, nullptr) << uSize;
        EXPECT_EQ(EMemSize(p), uSize);
        for (size_t i = 0; i < uSize; i++)
            ASSERT_EQ(p[i], 0) << "byte " << i << " of " << uSize;
        // Fill every usable byte: the marks must survive it.
        std::memset(p, 0xA5, uSize);
        // Asking for the size again also checks both marks, so a usable area that overlapped one
        // would stop here.
        EXPECT_EQ(EMemSize(p), uSize);
        EMemFree(p);
    }
}

// Unfilled blocks are guarded and measured like the others; the test fill shows in every byte
// and stops again, and zero-filled blocks never take it.
TEST(EMEMOPTest, UnfilledBlocksAreGuardedAndTakeTheTestFill)
{
    for (size_t uSize : { 0, 1, 13, 4093, 200000 }) {
        EMemFillUnfilledBlocks(0x41);
        unsigned char* p = static_cast<unsigned char*>(EMemAllocUnfilled(uSize));
        // Made while the test fill is on, to show that zero-filled blocks ignore it.
        unsigned char* pZero = static_cast<unsigned char*>(EMemAlloc(uSize));
        // Switched off ahead of the assertions, so an early return from a failed one cannot leave
        // the fill on for later tests.
        EMemFillUnfilledBlocks(-1);
        ASSERT_NE(p, nullptr) << uSize;
        ASSERT_NE(pZero, nullptr) << uSize;
        EXPECT_EQ(EMemSize(p), uSize);
        for (size_t i = 0; i < uSize; i++) {
            ASSERT_EQ(p[i], 0x41) << "byte " << i << " of " << uSize;
            ASSERT_EQ(pZero[i], 0) << "byte " << i << " of " << uSize;
        }
        std::memset(p, 0xA5, uSize);
        EXPECT_EQ(EMemSize(p), uSize);
        EMemFree(p);
        EMemFree(pZero);
    }
    EMemFailNextAllocations(1);
    EXPECT_EQ(EMemAllocUnfilled(10), nullptr) << "the failure hook holds for unfilled blocks";
    // Adding the two four-byte marks would wrap the total round to 3, so the request must be
    // refused rather than served with a tiny block.
    EXPECT_EQ(EMemAllocUnfilled(SIZE_MAX - 4), nullptr);
}

TEST(EMEMOPTest, BlocksSuitWordAlignedRecords)
{
    void* p = EMemAlloc(24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0U);
    EMemFree(p);
}

TEST(EMEMOPTest, FailureHookRefusesTheNextAllocations)
{
    EMemFailNextAllocations(2);
    EXPECT_EQ(EMemAlloc(10), nullptr);
    // A request for zero bytes uses up one of the refusals too.
    EXPECT_EQ(EMemAlloc(0), nullptr);
    void* p = EMemAlloc(10);
    EXPECT_NE(p, nullptr);
    EMemFree(p);
}

TEST(EMEMOPTest, HugeRequestIsRefused)
{
    EXPECT_EQ(EMemAlloc(SIZE_MAX - 4), nullptr);
}

TEST(EMEMOPDeathTest, FreeingNullStops)
{
    EXPECT_DEATH(EMemFree(nullptr), "p != 0, file public/EMEMOP");
    EXPECT_DEATH(EMemSize(nullptr), "p != 0, file public/EMEMOP");
}

TEST(EMEMOPDeathTest, OverrunsAreCaughtAtFreeAndSize)
{
    // The patterns are regular expressions, so the brackets, plus and dollar signs of the assert
    // text are escaped.
    const char* szLeading = "memcmp\\(pt, \"\\$\\$\\$\\$\", 4\\) == 0, file public/EMEMOP";
    const char* szTrailing = "memcmp\\(pt \\+ uSize - 4U, \"\\$\\$\\$\\$\", 4\\) == 0, file public/EMEMOP";
    // Offsets count from the start of the usable bytes. For size 10 the leading mark covers -4 to
    // -1 and the trailing one 10 to 13, so the cases hit both ends of each; for size 0 the
    // trailing mark begins at offset 0.
    struct {
        size_t uSize;
        long iOffset;
        const char* szCondition;
    } cases[] = {
        { 10, 10, szTrailing },
        { 10, -1, szLeading },
        { 0, 0, szTrailing },
        { 0, -1, szLeading },
        { 10, 13, szTrailing },
        { 10, -4, szLeading },
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                char* p = static_cast<char*>(EMemAlloc(c.uSize));
                p[c.iOffset] = 'x';
                EMemFree(p);
            },
            c.szCondition)
            << "size " << c.uSize << ", offset " << c.iOffset;
        EXPECT_DEATH(
            {
                char* p = static_cast<char*>(EMemAlloc(c.uSize));
                p[c.iOffset] = 'x';
                EMemSize(p);
            },
            c.szCondition)
            << "size " << c.uSize << ", offset " << c.iOffset;
    }
}
