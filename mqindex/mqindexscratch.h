// Scratch a thread keeps from one build to the next. Each use writes what it reads, so a larger
// one replaces it without its contents and unfilled.
#pragma once

#include "include/EMEMOP.h"

#include <cstddef>
#include <cstdint>
#include <new>

template <class T>
class KeptScratch {
public:
    KeptScratch() = default;
    KeptScratch(const KeptScratch&) = delete;
    KeptScratch& operator=(const KeptScratch&) = delete;
    ~KeptScratch()
    {
        if (m_p)
            EMemFree(m_p);
    }

    // Room for nItems; throws std::bad_alloc when the heap refuses.
    T* Get(size_t nItems)
    {
        T* p = GetOrNull(nItems);
        if (!p)
            throw std::bad_alloc();
        return p;
    }

    // Room for nItems; null when the heap refuses (the kept room is then gone too).
    T* GetOrNull(size_t nItems) noexcept
    {
        if (m_p && m_nItems >= nItems)
            return m_p;
        if (m_p)
            EMemFree(m_p);
        m_nItems = 0;
        m_p = nItems <= SIZE_MAX / sizeof(T) ? static_cast<T*>(EMemAllocUnfilled(sizeof(T) * nItems)) : nullptr;
        if (m_p)
            m_nItems = nItems;
        return m_p;
    }

private:
    T* m_p = nullptr;
    size_t m_nItems = 0;
};
