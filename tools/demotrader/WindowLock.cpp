#include "tools/demotrader/WindowLock.h"

#include "tools/demotrader/Install.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string LockPath(const std::string& sFolder)
{
    return (sFolder.empty() ? std::string(".") : sFolder) + "/" + TRADER_LOCK_NAME;
}

bool IsSet(const char* szName)
{
    const char* sz = std::getenv(szName);
    return sz && *sz;
}

} // namespace

bool HasDisplay()
{
    const char* szPlatforms = std::getenv("QT_QPA_PLATFORM");
    if (!szPlatforms || !*szPlatforms)
        return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
    // Qt tries the platforms of a list in turn; a name may carry options after ':'.
    const std::string sPlatforms = szPlatforms;
    for (size_t at = 0; at <= sPlatforms.size();) {
        size_t end = sPlatforms.find(';', at);
        if (end == std::string::npos)
            end = sPlatforms.size();
        const std::string sName = sPlatforms.substr(at, std::min(end, sPlatforms.find(':', at)) - at);
        at = end + 1;
        if (sName.empty())
            continue;
        if (sName == "xcb") {
            if (IsSet("DISPLAY"))
                return true;
        } else if (sName.rfind("wayland", 0) == 0) {
            if (IsSet("WAYLAND_DISPLAY"))
                return true;
        } else {
            return true; // offscreen and the like
        }
    }
    return false;
}

int LockOrderWindow(const std::string& sFolder)
{
    const int fd = open(LockPath(sFolder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // A lock of the open file, not of the process: looking at the lock from this process
    // (another descriptor opened and closed) leaves it held.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        close(fd);
        return -1;
    }
    const std::string sPid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, sPid.data(), sPid.size(), 0) != ssize_t(sPid.size())) {
        // Held all the same: only the id is missing.
    }
    return fd;
}

long OrderWindowProcess(const std::string& sFolder)
{
    const int fd = open(LockPath(sFolder).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    long iPid = 0;
    if (fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
        char sz[32] = {};
        const ssize_t n = pread(fd, sz, sizeof sz - 1, 0);
        iPid = n > 0 ? std::strtol(sz, nullptr, 10) : 0;
        if (iPid <= 0)
            iPid = -1; // held by a window that has not written its id yet
    }
    close(fd);
    return iPid;
}

void StartOrderWindow(const std::string& sFolder)
{
    if (!HasDisplay() || OrderWindowProcess(sFolder) != 0)
        return;
    std::string sProgram = (sFolder.empty() ? std::string(".") : sFolder) + "/" + TRADER_PROGRAM_NAME;
    char* argv[] = {sProgram.data(), nullptr};
    // The window is the child's child: the caller (perhaps the terminal, which loaded the
    // library) waits only for the child, which ends at once, and never for the window.
    // Between fork and exec only calls that are safe in the child of a threaded process.
    const pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        if (fork() == 0) {
            setsid();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int i = 1; i < NSIG; i++)
                sigaction(i, &dfl, nullptr);
            // Nothing reads what the window prints.
            const int fdNull = open("/dev/null", O_RDWR);
            if (fdNull >= 0) {
                dup2(fdNull, 0);
                dup2(fdNull, 1);
                dup2(fdNull, 2);
                if (fdNull > 2)
                    close(fdNull);
            }
            execve(argv[0], argv, environ);
            _exit(127);
        }
        _exit(0);
    }
    int iStatus = 0;
    while (waitpid(child, &iStatus, 0) < 0 && errno == EINTR) {
    }
}
