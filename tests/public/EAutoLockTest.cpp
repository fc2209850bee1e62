/*
 * Checks that a critical section can be re-entered by its owner, shuts out other threads and is
 * released by EAutoLock at the end of a scope. Whether it is free is probed from a second thread,
 * because the owner's own TryEnter succeeds while it holds the lock. The last two cases make
 * threads compete, first one blocked waiter and then four counting threads.
 */
#include "include/EAutoLock.h"

#include "support/ThreadProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/syscall.h>

namespace {

bool EnterableFromAnotherThread(ECriticalSection& cs)
{
    bool bEntered = false;
    std::thread thread([&] {
        bEntered = cs.TryEnter();
        if (bEntered)
            cs.Leave();
    });
    thread.join();
    return bEntered;
}

} // namespace

TEST(EAutoLockTest, OwnerThreadReentersAndMustLeaveAsOftenAsItEntered)
{
    ECriticalSection cs;
    EXPECT_EQ(SafeEnterCriticalSection(cs), 1);
    {
        EAutoLock lock(cs);
        EXPECT_TRUE(cs.TryEnter());
        cs.Leave();
    }
    // Three enters and two leaves so far, so this thread still holds it once.
    EXPECT_FALSE(EnterableFromAnotherThread(cs));
    cs.Leave();
    EXPECT_TRUE(EnterableFromAnotherThread(cs));
}

TEST(EAutoLockTest, ReleasesAtTheEndOfItsScope)
{
    ECriticalSection cs;
    {
        EAutoLock lock(cs);
        EXPECT_FALSE(EnterableFromAnotherThread(cs));
    }
    EXPECT_TRUE(EnterableFromAnotherThread(cs));
}

TEST(EAutoLockTest, ExcludesOtherThreadsWhileHeld)
{
    ECriticalSection cs;
    std::atomic<bool> bInside { false };
    std::atomic<pid_t> tid { 0 };
    ASSERT_EQ(SafeEnterCriticalSection(cs), 1);
    std::thread thread([&] {
        // Published before the lock is tried, so the main thread knows which thread to watch.
        tid = CurrentThreadId();
        EAutoLock lock(cs);
        bInside = true;
    });
    while (tid == 0)
        std::this_thread::yield();
    // The other thread waits on the lock, and has not got in.
    EXPECT_TRUE(WaitUntilBlockedIn(tid, SYS_futex));
    EXPECT_FALSE(bInside.load());
    cs.Leave();
    thread.join();
    EXPECT_TRUE(bInside.load());
}

TEST(EAutoLockTest, SerialisesUpdatesFromManyThreads)
{
    ECriticalSection cs;
    long lCounter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                EAutoLock lock(cs);
                long lSeen = lCounter;
                // Keeps the compiler from merging the read and the write into one increment, which
                // could hide missing exclusion.
                std::atomic_signal_fence(std::memory_order_seq_cst);
                lCounter = lSeen + 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(lCounter, 80000);
}
