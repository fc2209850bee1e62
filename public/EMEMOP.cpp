#include "include/EMEMOP.h"

#include "platform/core/PlatAssert.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

unsigned char* ProcHeapAlloc(size_t uSize)
{
    if (g_iFailAllocations.load() > 0 && g_iFailAllocations.fetch_sub(1) > 0)
        return nullptr;
    if (uSize > SIZE_MAX - 16)
        return nullptr;
    // malloc and memset rather than calloc: calloc bypasses the C heap's per-thread cache.
    unsigned char* pRaw = static_cast<unsigned char*>(std::malloc(uSize + 16));
    if (!pRaw)
        return nullptr;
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

} // namespace

void* EMemAlloc(size_t uSize)
{
    if (uSize > SIZE_MAX - 8 - 16)
        return nullptr;
    unsigned char* pt = ProcHeapAlloc(uSize + 8);
    if (!pt)
        return nullptr;
    std::memcpy(pt, "$$$$", 4);
    std::memcpy(pt + 4 + uSize, "$$$$", 4);
    return pt + 4;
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
