// What another thread of the test is doing, as the kernel sees it: the handshake with a
// thread that is meant to be blocked, instead of a sleep and a hope.
#pragma once

#include <sys/types.h>

#include <vector>

// The calling thread's id.
pid_t CurrentThreadId();

// The ids of this process's threads.
std::vector<pid_t> ThreadIds();

// Waits until the thread sits blocked in the system call (SYS_futex for a lock, SYS_recvfrom
// for a socket read): true, or false when it was not within iTimeoutMs.
bool WaitUntilBlockedIn(pid_t tid, long lSyscall, int iTimeoutMs = 10000);
