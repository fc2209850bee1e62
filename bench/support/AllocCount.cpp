/*
 * Keeps a running count of the heap bytes held and the highest count since the last reset. Every
 * path ends in Hold or Release: sanitizer builds reach them through allocator hooks, other builds
 * by defining malloc and its kin over the C library's own entry points. ResetAllocationPeak sets
 * the starting level, and AllocationPeak reports how far the count rose above it.
 */
#include "AllocCount.h"

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(BENCH_ASAN)
#define BENCH_ASAN 1
#endif

#ifdef BENCH_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <cerrno>
#include <malloc.h>
#endif

namespace {

// Constant-initialised, so allocations made by earlier static constructors are counted too.
std::atomic<int64_t> s_nHeld {0};
std::atomic<int64_t> s_nPeak {0};
std::atomic<int64_t> s_nBase {0};

void Hold(size_t n)
{
    const int64_t nNow = s_nHeld.fetch_add(int64_t(n), std::memory_order_relaxed) + int64_t(n);
    int64_t nPeak = s_nPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads nPeak, so the loop ends once this thread's value is stored or
    // another thread has stored one at least as high.
    while (nNow > nPeak && !s_nPeak.compare_exchange_weak(nPeak, nNow, std::memory_order_relaxed)) {
    }
}

void Release(size_t n)
{
    s_nHeld.fetch_sub(int64_t(n), std::memory_order_relaxed);
}

} // namespace

void ResetAllocationPeak()
{
    const int64_t n = s_nHeld.load(std::memory_order_relaxed);
    s_nBase.store(n, std::memory_order_relaxed);
    s_nPeak.store(n, std::memory_order_relaxed);
}

int64_t AllocationPeak()
{
    return s_nPeak.load(std::memory_order_relaxed) - s_nBase.load(std::memory_order_relaxed);
}

#ifdef BENCH_ASAN

// The sanitizer's allocator owns malloc: it reports every block to hooks.
namespace {

void OnMalloc(const volatile void*, size_t n)
{
    Hold(n);
}

void OnFree(const volatile void* p)
{
    Release(__sanitizer_get_allocated_size(p));
}

[[maybe_unused]] const int s_iHooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

} // namespace

#else

// The C library's allocator under the program's own malloc and its kin: every block is counted
// at its usable size, when it is handed out and when it comes back.
extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t m);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t a, size_t n);
void* __libc_valloc(size_t n);
void* __libc_pvalloc(size_t n);
void __libc_free(void* p);
}

namespace {

void* Counted(void* p)
{
    // A failed allocation holds nothing, and its null goes back to the caller unchanged.
    if (p)
        Hold(malloc_usable_size(p));
    return p;
}

} // namespace

extern "C" {

void* malloc(size_t n) noexcept
{
    return Counted(__libc_malloc(n));
}

void* calloc(size_t n, size_t m) noexcept
{
    return Counted(__libc_calloc(n, m));
}

void free(void* p) noexcept
{
    if (p)
        Release(malloc_usable_size(p));
    __libc_free(p);
}

void* realloc(void* p, size_t n) noexcept
{
    // Read before the call, because p may no longer be valid after it.
    const size_t nOld = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, n);
    // A failed realloc leaves the block; one to size 0 frees it.
    if (q || n == 0) {
        // The old size goes first, so growing a block from 100 to 200 bytes can raise the peak to
        // 200, not 300.
        Release(nOld);
        Counted(q);
    }
    return q;
}

void* reallocarray(void* p, size_t n, size_t m) noexcept
{
    size_t nBytes = 0;
    if (__builtin_mul_overflow(n, m, &nBytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    // Counted inside realloc, so nothing is added here.
    return realloc(p, nBytes);
}

void* memalign(size_t a, size_t n) noexcept
{
    return Counted(__libc_memalign(a, n));
}

void* aligned_alloc(size_t a, size_t n) noexcept
{
    return Counted(__libc_memalign(a, n));
}

int posix_memalign(void** pp, size_t a, size_t n) noexcept
{
    // With 8-byte pointers, 24 passes the first test but fails the second: 24 & 23 is 16.
    if (a % sizeof(void*) != 0 || (a & (a - 1)) != 0)
        return EINVAL;
    void* p = Counted(__libc_memalign(a, n));
    if (!p)
        return ENOMEM;
    *pp = p;
    return 0;
}

void* valloc(size_t n) noexcept
{
    return Counted(__libc_valloc(n));
}

void* pvalloc(size_t n) noexcept
{
    return Counted(__libc_pvalloc(n));
}

} // extern "C"

#endif
