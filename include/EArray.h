// Growable array of plain records. Elements are moved by byte copy and never destroyed, so
// an element type may hold no pointer into itself. Storage comes from the guarded heap and
// is zero-filled: slots past the count that were never written read as zero.
#pragma once

#include "include/EMEMOP.h"
#include "platform/core/PlatAssert.h"

#include <climits>
#include <cstring>
#include <new>

template <class T>
class EArray {
public:
    explicit EArray(int iGrowBy)
        : m_pData(nullptr)
        , m_iMax(0)
        , m_iUsed(0)
        , m_iGrowBy(iGrowBy)
    {
        E_ASSERT(iGrowBy >= 1, "include/EArray");
        m_pData = Allocate(iGrowBy);
        if (m_pData)
            m_iMax = iGrowBy;
    }

    virtual ~EArray()
    {
        if (m_pData)
            EMemFree(m_pData);
    }

    EArray(const EArray&) = delete;
    EArray& operator=(const EArray&) = delete;

    int GetSize() const { return m_iUsed; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    T& GetAt(int iIndex)
    {
        E_ASSERT(iIndex >= 0 && iIndex < m_iUsed, "include/EArray");
        return m_pData[iIndex];
    }
    const T& GetAt(int iIndex) const
    {
        E_ASSERT(iIndex >= 0 && iIndex < m_iUsed, "include/EArray");
        return m_pData[iIndex];
    }

    // Appends a copy; the index of the new element, or -1 (array unchanged) when it cannot grow.
    // Every growth doubles the step: a step of 20 gives capacities 20, 40, 80, 160...
    int Add(const T& element)
    {
        if (m_iUsed == m_iMax) {
            if (m_iGrowBy > INT_MAX - m_iMax)
                return -1;
            int iNewMax = m_iMax + m_iGrowBy;
            T* pNew = Allocate(iNewMax);
            if (!pNew)
                return -1;
            if (m_iUsed > 0)
                std::memcpy(static_cast<void*>(pNew), m_pData, sizeof(T) * m_iUsed);
            // The element may live in the old storage: copy it before that goes.
            new (&pNew[m_iUsed]) T(element);
            if (m_pData)
                EMemFree(m_pData);
            m_pData = pNew;
            m_iMax = iNewMax;
            m_iGrowBy = iNewMax;
        } else {
            new (&m_pData[m_iUsed]) T(element);
        }
        return m_iUsed++;
    }

    // Sets the count, growing the storage to n + step when n exceeds the capacity. False, with
    // count and storage unchanged, when the storage cannot grow.
    bool SetSize(int iNewSize)
    {
        E_ASSERT(iNewSize >= 0, "include/EArray");
        if (iNewSize > m_iMax) {
            if (m_iGrowBy > INT_MAX - iNewSize)
                return false;
            int iNewMax = iNewSize + m_iGrowBy;
            T* pNew = Allocate(iNewMax);
            if (!pNew)
                return false;
            if (m_iUsed > 0)
                std::memcpy(static_cast<void*>(pNew), m_pData, sizeof(T) * m_iUsed);
            if (m_pData)
                EMemFree(m_pData);
            m_pData = pNew;
            m_iMax = iNewMax;
        }
        m_iUsed = iNewSize;
        return true;
    }

    // Removes iCount elements from iIndex; a range past the end cuts the array at iIndex.
    void RemoveAt(int iIndex, int iCount)
    {
        E_ASSERT(iIndex >= 0 && iCount >= 0, "include/EArray");
        if (iCount == 0 || iIndex >= m_iUsed)
            return;
        if (iCount < m_iUsed - iIndex) {
            std::memmove(static_cast<void*>(m_pData + iIndex), m_pData + iIndex + iCount,
                sizeof(T) * (m_iUsed - iIndex - iCount));
            m_iUsed -= iCount;
        } else {
            m_iUsed = iIndex;
        }
    }

    void RemoveAll() { m_iUsed = 0; }

protected:
    static T* Allocate(int iCount)
    {
        return static_cast<T*>(EMemAlloc(sizeof(T) * static_cast<size_t>(iCount)));
    }

    T* m_pData;
    int m_iMax;
    int m_iUsed;
    int m_iGrowBy;
};
