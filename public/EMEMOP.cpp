#include "include/EMEMOP.h"

#include "platform/core/PlatAssert.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <malloc.h>

namespace {

// The process heap: the C heap with a small bookkeeping record in front of each allocation that
// keeps the exact requested size (the C allocator's own size rounds up). The record is 12 bytes
// so that the guarded block's data, 4 bytes into the allocation, is 16-byte aligned.
struct HEAPREC {
    uint64_t uSize;
    uint32_t uMagic;
};
constexpr size_t HEAP_REC_SIZE = 12;
constexpr uint32_t HEAP_MAGIC = 0x48454150;
static_assert(offsetof(HEAPREC, uMagic) + sizeof(uint32_t) == HEAP_REC_SIZE);

std::atomic<int> g_iFailAllocations { 0 };
std::atomic<int> g_iUnfilledByte { -1 };

// Freed memory stays in the process for the next blocks (the C heap would hand blocks from
// 128 KB on back to the system at once): memory new from the system costs a page fault per
// page when it is first written, many times the writing itself. The heap takes its first
// megabytes from the system and writes them once at the first allocation, so that the work
// that first needs them (a chart's first calculation) finds them ready.
constexpr size_t HEAP_WARM_BYTES = 4 * 1024 * 1024;

bool KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    if (void* p = std::malloc(HEAP_WARM_BYTES)) {
        // A byte of every page, through volatile so that the writes stay before the free.
        volatile unsigned char* pPage = static_cast<unsigned char*>(p);
        for (size_t i = 0; i < HEAP_WARM_BYTES; i += 4096)
            pPage[i] = 0;
        std::free(p);
    }
    return true;
}

unsigned char* ProcHeapAlloc(size_t uSize, bool bZero)
{
    static const bool s_bKept = KeepFreedMemory();
    (void)s_bKept;
    if (g_iFailAllocations.load() > 0 && g_iFailAllocations.fetch_sub(1) > 0)
        return nullptr;
    if (uSize > SIZE_MAX - 16)
        return nullptr;
    // malloc and memset rather than calloc: calloc bypasses the C heap's per-thread cache.
    unsigned char* pRaw = static_cast<unsigned char*>(std::malloc(uSize + 16));
    if (!pRaw)
        return nullptr;
    if (bZero)
        std::memset(pRaw + HEAP_REC_SIZE, 0, uSize);
    HEAPREC rec { uSize, HEAP_MAGIC };
    std::memcpy(pRaw, &rec, HEAP_REC_SIZE);
    return pRaw + HEAP_REC_SIZE;
}

// The size of an allocation, or (size_t)-1 for memory the heap did not hand out.
size_t ProcHeapSize(const unsigned char* pt)
{
    HEAPREC rec;
    std::memcpy(&rec, pt - HEAP_REC_SIZE, HEAP_REC_SIZE);
    return rec.uMagic == HEAP_MAGIC ? static_cast<size_t>(rec.uSize) : static_cast<size_t>(-1);
}

bool ProcHeapFree(unsigned char* pt)
{
    if (ProcHeapSize(pt) == static_cast<size_t>(-1))
        return false;
    unsigned char* pRaw = pt - HEAP_REC_SIZE;
    std::memset(pRaw, 0, HEAP_REC_SIZE);
    std::free(pRaw);
    return true;
}

// The checks shared by free and size; returns the heap allocation and its size.
unsigned char* CheckBlock(const void* p, size_t* puSize)
{
    E_ASSERT(p != 0, "public/EMEMOP");
    unsigned char* pt = static_cast<unsigned char*>(const_cast<void*>(p)) - 4;
    E_ASSERT(memcmp(pt, "$$$$", 4) == 0, "public/EMEMOP");
    size_t uSize = ProcHeapSize(pt);
    E_ASSERT(uSize != (size_t)-1, "public/EMEMOP");
    E_ASSERT(uSize >= 8U, "public/EMEMOP");
    E_ASSERT(memcmp(pt + uSize - 4U, "$$$$", 4) == 0, "public/EMEMOP");
    *puSize = uSize;
    return pt;
}

void* GuardedAlloc(size_t uSize, bool bZero)
{
    if (uSize > SIZE_MAX - 8 - 16)
        return nullptr;
    unsigned char* pt = ProcHeapAlloc(uSize + 8, bZero);
    if (!pt)
        return nullptr;
    std::memcpy(pt, "$$$$", 4);
    std::memcpy(pt + 4 + uSize, "$$$$", 4);
    return pt + 4;
}

} // namespace

void* EMemAlloc(size_t uSize)
{
    return GuardedAlloc(uSize, true);
}

void* EMemAllocUnfilled(size_t uSize)
{
    void* p = GuardedAlloc(uSize, false);
    const int iByte = g_iUnfilledByte.load(std::memory_order_relaxed);
    if (p && iByte >= 0)
        std::memset(p, iByte, uSize);
    return p;
}

void EMemFree(void* p)
{
    size_t uSize;
    unsigned char* pt = CheckBlock(p, &uSize);
    E_ASSERT(ProcHeapFree(pt), "public/EMEMOP");
}

size_t EMemSize(const void* p)
{
    size_t uSize;
    CheckBlock(p, &uSize);
    return uSize - 8;
}

void EMemFailNextAllocations(int iCount)
{
    g_iFailAllocations.store(iCount);
}

void EMemFillUnfilledBlocks(int iByte)
{
    g_iUnfilledByte.store(iByte);
}
