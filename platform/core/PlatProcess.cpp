/*
 * Starts, waits for and ends child programs with posix_spawn, and loads shared objects with
 * dlopen. SpawnProgram settles program path, folder, arguments and environment in the parent
 * before the child exists. The id it returns goes to WaitProgram, which reaps the child, and to
 * EndProgram, which only signals it. The library functions share one mutex, which also guards the
 * text LoadLibraryError returns.
 */
#include "platform/core/PlatProcess.h"

#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// This process's environment with the entries of aSet over it.
std::vector<char*> ChildEnvironment(const std::vector<std::string>& aSet)
{
    // The pointers are borrowed from environ and aSet, so both must stay unchanged until the spawn
    // has returned.
    std::vector<char*> env;
    for (char** p = environ; p && *p; p++) {
        const std::string_view entry(*p);
        // The comparison includes the '=': "PATH=/x" has n = 4 and compares five characters, so it
        // replaces "PATH=/bin" but not "PATHEXT=1".
        const bool bReplaced = std::any_of(aSet.begin(), aSet.end(), [&](const std::string& s) {
            const size_t n = s.find('=');
            return n != std::string::npos && entry.size() > n && entry.compare(0, n + 1, s, 0, n + 1) == 0;
        });
        if (!bReplaced)
            env.push_back(*p);
    }
    for (const std::string& s : aSet) {
        if (s.find('=') != std::string::npos)
            env.push_back(const_cast<char*>(s.c_str()));
    }
    env.push_back(nullptr);
    return env;
}

} // namespace

long SpawnProgram(const char* szProgram, const std::vector<std::string>& aArgs, const char* szFolder,
                  bool bDetached, int* pError, const std::vector<std::string>& aEnvironment)
{
    int iDummy = 0;
    // A null pError is bound to a dummy, so the code below can store an error without testing the
    // pointer.
    int& iError = pError ? *pError : iDummy;
    iError = 0;
    if (!szProgram || !*szProgram) {
        iError = ENOENT;
        return -1;
    }
    std::string sProgram = NativePath(szProgram);
    if (!sProgram.empty() && sProgram[0] != '/') {
        // The child changes its folder before the exec: a relative name would point elsewhere.
        char szCwd[4096];
        if (!getcwd(szCwd, sizeof szCwd)) {
            iError = errno;
            return -1;
        }
        sProgram = std::string(szCwd) + "/" + sProgram;
    }
    std::string sFolder;
    if (szFolder && *szFolder) {
        sFolder = NativePath(szFolder);
        if (!FolderExists(szFolder)) {
            iError = ENOENT;
            return -1;
        }
    }
    if (access(sProgram.c_str(), X_OK) != 0) {
        iError = errno;
        return -1;
    }
    // posix_spawn wants a null-ended array of pointers; sProgram and aArgs own the characters.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(sProgram.c_str()));
    for (const std::string& s : aArgs)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child, so the current directory shared by this process's
    // threads does not move.
    if (!sFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, sFolder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the default signal mask and dispositions, whatever threads of
    // this process have blocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // glibc reports a failed chdir or exec of the child as the result.
    std::vector<char*> env = aEnvironment.empty() ? std::vector<char*>() : ChildEnvironment(aEnvironment);
    // An empty env means no entries were given and the child gets environ itself.
    // ChildEnvironment's result holds at least its closing null, so it is not taken for empty.
    int iResult = posix_spawn(&pid, sProgram.c_str(), &actions, &attr, argv.data(), env.empty() ? environ : env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno.
    if (iResult != 0) {
        iError = iResult;
        return -1;
    }
    // Without a wait the ended child would stay a zombie. The thread outlives this call, so it
    // captures pid by value.
    if (bDetached) {
        std::thread([pid] {
            int iStatus = 0;
            while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return long(pid);
}

int WaitProgram(long iPid)
{
    // waitpid reads 0 and negative ids as groups of children, so the -1 of a failed spawn must not
    // reach it.
    if (iPid <= 0)
        return -1;
    int iStatus = 0;
    pid_t r;
    while ((r = waitpid(pid_t(iPid), &iStatus, 0)) < 0 && errno == EINTR) {
    }
    // A program that exits with 3 gives 3; one killed by SIGTERM has no exit code and gives -1.
    if (r < 0 || !WIFEXITED(iStatus))
        return -1;
    return WEXITSTATUS(iStatus);
}

void EndProgram(long iPid)
{
    // For kill, 0 or a negative id would signal a whole group of processes.
    if (iPid > 0)
        kill(pid_t(iPid), SIGTERM);
}

namespace {
std::mutex g_dlMutex;
std::string g_sDlError;
} // namespace

HMODULE LoadLibrary(const char* szPath)
{
    // The lock is held while the object's initialisers run inside dlopen; the mutex is not
    // recursive, so they must not call these functions.
    std::lock_guard<std::mutex> lock(g_dlMutex);
    g_sDlError.clear();
    if (!szPath || !*szPath) {
        g_sDlError = "no path";
        return nullptr;
    }
    std::string sPath = NativePath(szPath);
    if (sPath.empty() || sPath[0] != '/') {
        // dlopen would search the library path for a bare name.
        g_sDlError = "not an absolute path";
        return nullptr;
    }
    void* h = dlopen(sPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        g_sDlError = e ? e : "dlopen failed";
    }
    return h;
}

void* GetProcAddress(HMODULE hModule, const char* szName)
{
    if (!hModule || !szName)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_dlMutex);
    dlerror();
    return dlsym(hModule, szName);
}

BOOL FreeLibrary(HMODULE hModule)
{
    if (!hModule)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_dlMutex);
    // dlopen counts references, so the object can stay loaded until its last handle is closed.
    return dlclose(hModule) == 0 ? TRUE : FALSE;
}

std::string LoadLibraryError()
{
    std::lock_guard<std::mutex> lock(g_dlMutex);
    return g_sDlError;
}
