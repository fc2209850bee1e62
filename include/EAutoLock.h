// A critical section owned by an object, and the scoped lock over it. Like the platform's
// critical section it is re-entrant on its owner thread: every Enter needs its Leave.
#pragma once

#include <mutex>

class ECriticalSection {
public:
    ECriticalSection() = default;
    ECriticalSection(const ECriticalSection&) = delete;
    ECriticalSection& operator=(const ECriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Enters the section: 1 when entered, 0 when the platform refused (the caller then must not
// leave it).
int SafeEnterCriticalSection(ECriticalSection& cs);

// Holds the section for the length of a scope; leaves only when it was entered.
class EAutoLock {
public:
    explicit EAutoLock(ECriticalSection& cs)
        : m_bHeld(SafeEnterCriticalSection(cs) != 0)
        , m_pSection(&cs)
    {
    }
    ~EAutoLock()
    {
        if (m_bHeld)
            m_pSection->Leave();
    }
    EAutoLock(const EAutoLock&) = delete;
    EAutoLock& operator=(const EAutoLock&) = delete;

private:
    bool m_bHeld;
    ECriticalSection* m_pSection;
};
