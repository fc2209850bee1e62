/*
 * Polls the kernel's per-thread files under /proc/self/task, a millisecond apart, until a thread
 * shows both the sleeping state and the awaited system call's number.
 */
#include "support/ThreadProbe.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

pid_t CurrentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

std::vector<pid_t> ThreadIds()
{
    std::vector<pid_t> ids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
        ids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return ids;
}

namespace {

// Sleeping in the kernel ("S") inside the system call.
bool IsBlockedIn(pid_t tid, long lSyscall)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The command name in parentheses may itself hold blanks or ')', so the last ')' counts: in "7
    // (a) b) S 1" the state stands two past it.
    size_t iEnd = line.rfind(')');
    if (iEnd == std::string::npos || iEnd + 2 >= line.size() || line[iEnd + 2] != 'S')
        return false;
    std::ifstream call(task + "/syscall");
    std::string sNumber;
    // Compared as text, since a running thread's file says "running" in place of a number.
    return call >> sNumber && sNumber == std::to_string(lSyscall);
}

} // namespace

bool WaitUntilBlockedIn(pid_t tid, long lSyscall, int iTimeoutMs)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    // Checked before the clock, so a timeout of 0 still looks once.
    while (!IsBlockedIn(tid, lSyscall)) {
        if (std::chrono::steady_clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
