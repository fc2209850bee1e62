// Base library containers and guarded heap against their standard counterparts.
#include "include/EArray.h"
#include "include/EMEMOP.h"
#include "include/EMap.h"
#include "platform/core/PlatTypes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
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

void ArrayAppendOurs(benchmark::State& state)
{
    for (auto _ : state) {
        EArray<ITEM> a(20);
        for (int i = 0; i < state.range(0); i++)
            a.Add(ITEM { i, 1.5f, 2.0f, i });
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ArrayAppendRef(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<ITEM> a;
        for (int i = 0; i < state.range(0); i++)
            a.push_back(ITEM { i, 1.5f, 2.0f, i });
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Window handles look like heap addresses: 16 bytes or more apart.
std::vector<HWND> Handles(int iCount)
{
    std::vector<HWND> handles;
    for (int i = 0; i < iCount; i++)
        handles.push_back(reinterpret_cast<HWND>(0x5a0000 + static_cast<uintptr_t>(i) * 48));
    return handles;
}

void MapLookupOurs(benchmark::State& state)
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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MapLookupRef(benchmark::State& state)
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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MemAllocOurs(benchmark::State& state)
{
    size_t uSize = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = EMemAlloc(uSize);
        benchmark::DoNotOptimize(p);
        EMemFree(p);
    }
}

void MemAllocRef(benchmark::State& state)
{
    size_t uSize = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(uSize);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

} // namespace

BENCHMARK(ArrayAppendOurs)->Name("ArrayAppend/ours")->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK(ArrayAppendRef)->Name("ArrayAppend/ref")->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK(MapLookupOurs)->Name("MapLookup/ours")->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(MapLookupRef)->Name("MapLookup/ref")->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(MemAllocOurs)->Name("MemAlloc/ours")->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(MemAllocRef)->Name("MemAlloc/ref")->Arg(16)->Arg(256)->Arg(4096);
