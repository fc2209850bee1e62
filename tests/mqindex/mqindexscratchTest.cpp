// The scratch a thread keeps between builds: a room that serves every smaller request, a larger
// room when asked for more, and a refusal as null or as std::bad_alloc, as the caller asks.
#include "mqindex/mqindexscratch.h"

#include "include/EMEMOP.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

template <class T>
void CheckGrowsAndKeeps()
{
    KeptScratch<T> scratch;
    T* p = scratch.Get(100);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(EMemSize(p), 100 * sizeof(T));
    for (size_t n : { size_t { 0 }, size_t { 1 }, size_t { 100 } })
        EXPECT_EQ(scratch.GetOrNull(n), p) << n;
    T* pLarger = scratch.GetOrNull(1000);
    ASSERT_NE(pLarger, nullptr);
    EXPECT_GE(EMemSize(pLarger), 1000 * sizeof(T));
    pLarger[999] = T {};
    EXPECT_EQ(scratch.Get(500), pLarger);
}

TEST(KeptScratch, ServesSmallerRequestsFromItsRoomAndGrowsForLarger)
{
    CheckGrowsAndKeeps<double>();
    CheckGrowsAndKeeps<uint32_t>();
}

TEST(KeptScratch, ARefusedRequestGivesNullOrThrowsAndTheNextOneIsServed)
{
    KeptScratch<double> scratch;
    ASSERT_NE(scratch.Get(10), nullptr);
    // More items than bytes can count, and more bytes than the heap's frame leaves.
    for (size_t n : { SIZE_MAX, SIZE_MAX / sizeof(double) + 1, SIZE_MAX / sizeof(double) }) {
        EXPECT_EQ(scratch.GetOrNull(n), nullptr) << n;
        EXPECT_THROW(scratch.Get(n), std::bad_alloc) << n;
        double* p = scratch.GetOrNull(10);
        ASSERT_NE(p, nullptr) << n;
        p[9] = 1.0;
    }
}

} // namespace
