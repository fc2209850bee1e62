/*
 * Runs a real proxy program as a child process for the tests and ends it again. Each Start method
 * gives Run a function that turns a port into a command line, writing a configuration file first
 * where the program needs one. Run picks the port, forks, and polls /proc until that very child
 * listens on it, so a true result means that the proxy can be used at once. Stop, also called by
 * the destructor, ends and reaps the child.
 */
#include "ProxyProcess.h"

#include "support/TestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Whether the process holds a socket listening on 127.0.0.1:uPort. Another program may have
// taken the port between its choice and the proxy's bind, so connecting proves nothing.
bool IsListeningIn(int iPid, uint16_t uPort)
{
    char szWanted[16];
    std::snprintf(szWanted, sizeof szWanted, "0100007F:%04X", unsigned(uPort));
    std::ifstream tcp("/proc/net/tcp");
    std::string sLine;
    std::getline(tcp, sLine); // the column names
    std::string sInode;
    while (sInode.empty() && std::getline(tcp, sLine)) {
        std::istringstream fields(sLine);
        std::string sSlot, sLocal, sRemote, sState, sQueues, sTimer, sRetransmits, sUid, sTimeout, s;
        // The inode is the tenth field, since the queue and timer pairs are each joined by a
        // colon. State 0A is a listening socket.
        if (fields >> sSlot >> sLocal >> sRemote >> sState >> sQueues >> sTimer >> sRetransmits >> sUid >> sTimeout >> s
            && sLocal == szWanted && sState == "0A")
            sInode = s;
    }
    if (sInode.empty())
        return false;
    // A descriptor of a socket is a link with this text, which ties the inode to the process that
    // holds it.
    const std::string sTarget = "socket:[" + sInode + "]";
    std::error_code error;
    // With the error code, a process that has already gone gives an empty listing and not an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(iPid) + "/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError).string() == sTarget)
            return true;
    }
    // The port is being listened on, but by another process.
    return false;
}

// The programs live in sbin or bin; PATH may lack sbin.
std::string FindProgram(const std::string& sName)
{
    for (const char* szDir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
        std::string s = szDir + sName;
        if (access(s.c_str(), X_OK) == 0)
            return s;
    }
    return std::string();
}

} // namespace

CProxyProcess::~CProxyProcess()
{
    Stop();
}

// Returns true once the child listens on m_uPort; otherwise m_sError says why not. fnArgs is
// called anew for each attempt because the port changes, and its first string is the program's
// name.
bool CProxyProcess::Run(const std::function<std::vector<std::string>(uint16_t)>& fnArgs)
{
    // The port is chosen here and bound by the proxy: another program may take it in between,
    // and the proxy then leaves at once. Another port is tried then.
    for (int iAttempt = 0; iAttempt < 5; iAttempt++) {
        m_uPort = CTestServer::GetClosedPort();
        std::vector<std::string> args = fnArgs(m_uPort);
        std::string sProgram = FindProgram(args[0]);
        if (sProgram.empty()) {
            // Another port would not help here, so there is no further attempt.
            m_sError = args[0] + " is not installed";
            return false;
        }
        std::string sLog = m_folder.Native("proxy.log");
        pid_t pid = fork();
        if (pid == 0) {
            // Truncating the log leaves only the output of the latest attempt for the error text.
            int fd = open(sLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(sProgram.c_str()));
            for (size_t i = 1; i < args.size(); i++)
                argv.push_back(const_cast<char*>(args[i].c_str()));
            argv.push_back(nullptr);
            execv(sProgram.c_str(), argv.data());
            // Reached only when execv fails. _exit leaves the buffers and exit handlers copied
            // from the parent alone, and the parent sees an ordinary early exit.
            _exit(127);
        }
        if (pid < 0) {
            m_sError = "fork failed";
            return false;
        }
        m_iPid = pid;
        bool bExited = false;
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!bExited && std::chrono::steady_clock::now() < tEnd) {
            if (IsListeningIn(m_iPid, m_uPort))
                return true;
            int iStatus;
            if (waitpid(m_iPid, &iStatus, WNOHANG) == m_iPid) {
                // The child has been reaped and its number may be reused, so Stop must not signal
                // it.
                m_iPid = -1;
                bExited = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        m_sError = args[0] + " did not start: " + TakeFile(sLog);
        Stop();
        // A child that is still running after ten seconds did not lose its port to another
        // program, so a new port is not tried.
        if (!bExited)
            return false;
    }
    return false;
}

bool CProxyProcess::StartDante()
{
    return Run([this](uint16_t uPort) {
        std::string sConf = m_folder.Native("danted.conf");
        // Logging to stderr puts dante's messages into the log that Run reads. The method "none"
        // is the only one allowed, so a client that offers just a password is turned away.
        PutFile(sConf, "logoutput: stderr\n"
                       "internal: 127.0.0.1 port = " + std::to_string(uPort) + "\n"
                       "external: 127.0.0.1\n"
                       "clientmethod: none\n"
                       "socksmethod: none\n"
                       "user.privileged: root\n"
                       "user.unprivileged: nobody\n"
                       "client pass {\n"
                       "        from: 127.0.0.0/8 to: 0.0.0.0/0\n"
                       "}\n"
                       "socks pass {\n"
                       "        from: 127.0.0.0/8 to: 0.0.0.0/0\n"
                       "        command: connect\n"
                       "}\n");
        // There is no -D, so danted stays in the foreground as the child that Run watches.
        return std::vector<std::string> {"danted", "-f", sConf, "-N", "1"};
    });
}

bool CProxyProcess::StartMicrosocks(const std::string& sUser, const std::string& sPassword)
{
    return Run([&](uint16_t uPort) {
        return std::vector<std::string> {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(uPort), "-u", sUser, "-P", sPassword};
    });
}

bool CProxyProcess::StartTinyproxy(uint16_t uAllowedPort, const std::string& sUser, const std::string& sPassword)
{
    return Run([&](uint16_t uPort) {
        std::string sConf = m_folder.Native("tinyproxy.conf");
        // ConnectPort limits CONNECT to the one given port; tinyproxy answers 403 for others.
        std::string sText = "Port " + std::to_string(uPort) + "\n"
                            "Listen 127.0.0.1\n"
                            "Timeout 30\n"
                            "MaxClients 16\n"
                            "Allow 127.0.0.1\n"
                            "LogLevel Warning\n"
                            "ConnectPort " + std::to_string(uAllowedPort) + "\n";
        // Without this line tinyproxy asks for no credentials.
        if (!sUser.empty())
            sText += "BasicAuth " + sUser + " " + sPassword + "\n";
        PutFile(sConf, sText);
        // -d keeps tinyproxy in the foreground. As a daemon it would leave the watched child, and
        // Run would take that for a failed start.
        return std::vector<std::string> {"tinyproxy", "-d", "-c", sConf};
    });
}

void CProxyProcess::Stop()
{
    // Calling this again, or after the child has already been reaped, does nothing.
    if (m_iPid > 0) {
        // A proxy that does not end within three seconds of SIGTERM is killed.
        kill(m_iPid, SIGTERM);
        int iStatus;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // waitpid also reaps the child, so no zombie stays behind.
        while (waitpid(m_iPid, &iStatus, WNOHANG) != m_iPid) {
            if (std::chrono::steady_clock::now() >= tEnd) {
                kill(m_iPid, SIGKILL);
                // SIGKILL cannot be caught, so this wait may block without a limit.
                waitpid(m_iPid, &iStatus, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_iPid = -1;
    }
}
