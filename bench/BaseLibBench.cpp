// Base library containers and guarded heap against their standard counterparts.
#include "include/EArray.h"
#include "include/EMEMOP.h"
#include "include/EMap.h"
#include "platform/core/PlatTypes.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A long-running program's heap: fixed trim and mmap thresholds, so that neither side of a pair
// pays for the C heap returning memory or moving its thresholds in the middle of a run.
[[maybe_unused]] const bool g_bSteadyHeap = mallopt(M_TRIM_THRESHOLD, 256 << 20) && mallopt(M_MMAP_THRESHOLD, 32 << 20);

struct ITEM {
    int iCode;
    float fPrice;
    float fVolume;
    int iTime;
};

void ArrayAppendOurs(BenchState& state)
{
    for (auto _ : state) {
        EArray<ITEM> a(20);
        for (int i = 0; i < state.range(0); i++)
            a.Add(ITEM { i, 1.5f, 2.0f, i });
        benchmark::DoNotOptimize(a.GetData());
    }
}

void ArrayAppendRef(BenchState& state)
{
    for (auto _ : state) {
        std::vector<ITEM> a;
        for (int i = 0; i < state.range(0); i++)
            a.push_back(ITEM { i, 1.5f, 2.0f, i });
        benchmark::DoNotOptimize(a.data());
    }
}

// Window handles look like heap addresses: 16 bytes or more apart.
std::vector<HWND> Handles(int iCount)
{
    std::vector<HWND> handles;
    for (int i = 0; i < iCount; i++)
        handles.push_back(reinterpret_cast<HWND>(0x5a0000 + static_cast<uintptr_t>(i) * 48));
    return handles;
}

void MapLookupOurs(BenchState& state)
{
    std::vector<HWND> handles = Handles(static_cast<int>(state.range(0)));
    EMap<HWND, void*> map(10);
    map.SetHashSize(131, true);
    for (HWND h : handles)
        map[h] = h;
    for (auto _ : state) {
        for (HWND h : handles) {
            void* pValue = nullptr;
            benchmark::DoNotOptimize(map.Lookup(h, pValue));
            benchmark::DoNotOptimize(pValue);
        }
    }
}

void MapLookupRef(BenchState& state)
{
    std::vector<HWND> handles = Handles(static_cast<int>(state.range(0)));
    std::unordered_map<HWND, void*> map;
    for (HWND h : handles)
        map[h] = h;
    for (auto _ : state) {
        for (HWND h : handles) {
            auto it = map.find(h);
            benchmark::DoNotOptimize(it);
        }
    }
}

void MemAllocOurs(BenchState& state)
{
    size_t uSize = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = EMemAlloc(uSize);
        benchmark::DoNotOptimize(p);
        EMemFree(p);
    }
}

// The guarded heap hands out zero-filled blocks.
void MemAllocRef(BenchState& state)
{
    size_t uSize = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::calloc(1, uSize);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

} // namespace

BENCH_REGISTER = [] {
    for (int64_t n : {64, 4096, 262144})
        RegisterPair("ArrayAppend/" + std::to_string(n), ArrayAppendOurs, ArrayAppendRef, BenchClock::Cpu, n);
    for (int64_t n : {16, 128, 1024})
        RegisterPair("MapLookup/" + std::to_string(n), MapLookupOurs, MapLookupRef, BenchClock::Cpu, n);
    for (int64_t n : {16, 256, 4096})
        RegisterPair("MemAlloc/" + std::to_string(n), MemAllocOurs, MemAllocRef, BenchClock::Cpu, n);
    return true;
}();
