/*
 * Offers Windows-style file calls on top of POSIX. Paths come in with either kind of slash and in
 * whatever letter case; NativePath turns them into the spelling found on disk, helped by folder
 * listings cached under one mutex, and ProgramPath turns slashes back into backslashes. Calls that
 * take a path convert it first and then make the system call, while the descriptor calls work on
 * what PlatOpen returned. CFileReplacer fills a temporary file beside its target and renames it
 * into place at Commit; CopyFile and WriteFileReplacing are built on it.
 */
#include "platform/PlatFile.h"

#include "platform/GbkCodec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool Exists(const std::string& native)
{
    struct stat st;
    return lstat(native.c_str(), &st) == 0;
}

int64_t Nanoseconds(const struct timespec& ts)
{
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The names of a folder, keyed by their upper-cased form, as last scanned. A listing is
// trusted while the folder's change time stamp is what it was, and only when that stamp
// was at least two seconds older than the scan: a change in the same clock tick as the
// scan could otherwise leave the stamp unchanged.
struct DIR_LISTING {
    // A relative key such as "." names another folder after SetCurrentDirectory; device and inode
    // reveal that, so the old names are not used.
    dev_t dev;
    ino_t ino;
    // Taken from st_mtim, which moves when a name is added, removed or renamed in the folder.
    int64_t iChangedNs;
    int64_t iScannedNs;
    std::unordered_map<std::string, std::string> mapNames;
};

const int64_t LISTING_SETTLE_NS = 2000000000;
const size_t MAX_LISTINGS = 64;

// Held during a folder scan too, so other threads' lookups wait until it ends.
std::mutex g_ListingMutex;
std::unordered_map<std::string, DIR_LISTING> g_mapListings;

std::string UpperKey(std::string_view name)
{
    std::string key(name);
    GbkUpper(key.data(), key.size());
    return key;
}

// The caller takes st before the names are read. A change during the scan then gives the folder a
// newer stamp than the stored one, and the next lookup scans again.
bool ScanFolder(const std::string& folder, const struct stat& st, DIR_LISTING* pListing)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return false;
    pListing->dev = st.st_dev;
    pListing->ino = st.st_ino;
    pListing->iChangedNs = Nanoseconds(st.st_mtim);
    pListing->iScannedNs = Nanoseconds(now);
    pListing->mapNames.clear();
    while (struct dirent* pEntry = readdir(pDir)) {
        std::string name = pEntry->d_name;
        if (name == "." || name == "..")
            continue;
        // Of names that differ only in case, the smallest wins, whatever the scan order.
        auto [it, bInserted] = pListing->mapNames.try_emplace(UpperKey(name), name);
        // With "readme" and "README" both present, "README" is kept, as upper-case letters sort
        // first.
        if (!bInserted && name < it->second)
            it->second = name;
    }
    closedir(pDir);
    return true;
}

// The on-disk spelling of a name in a folder, matched without regard to case.
bool FindNoCase(const std::string& folder, std::string_view name, std::string* pFound)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::lock_guard<std::mutex> lock(g_ListingMutex);
    auto it = g_mapListings.find(folder);
    // A folder changed at 9.0 s and scanned at 10.0 s is scanned again at the next lookup; one
    // changed at 7.5 s has settled for 2.5 s and its listing is reused.
    bool bTrusted = it != g_mapListings.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino
        && it->second.iChangedNs == Nanoseconds(st.st_mtim)
        && it->second.iScannedNs - it->second.iChangedNs >= LISTING_SETTLE_NS;
    if (!bTrusted) {
        if (it == g_mapListings.end()) {
            // A full cache is emptied as a whole. That invalidates iterators, so the new entry is
            // made afterwards.
            if (g_mapListings.size() >= MAX_LISTINGS)
                g_mapListings.clear();
            it = g_mapListings.try_emplace(folder).first;
        }
        if (!ScanFolder(folder, st, &it->second)) {
            // The entry was either just made and empty or already out of date, so it must not stay
            // behind.
            g_mapListings.erase(it);
            return false;
        }
    }
    auto itName = it->second.mapNames.find(UpperKey(name));
    if (itName == it->second.mapNames.end())
        return false;
    *pFound = itName->second;
    return true;
}

// Descriptor 0 is "no file" to the layers above; a descriptor that comes back as 0 (when
// standard input was closed) moves up.
int AvoidZero(int fd)
{
    if (fd != 0)
        return fd;
    // Duplicates to the lowest free descriptor from 1 up. Descriptor 0 is closed even when that
    // fails, and errno is kept across the close so the caller sees why it got -1.
    int fdMoved = fcntl(0, F_DUPFD_CLOEXEC, 1);
    int iError = errno;
    close(0);
    errno = iError;
    return fdMoved;
}

// Keeps the slash, so folder plus name gives the path again: "/a/b.txt" yields "/a/", and "b.txt"
// yields an empty string.
std::string FolderOf(const std::string& native)
{
    size_t uSlash = native.rfind('/');
    return uSlash == std::string::npos ? std::string() : native.substr(0, uSlash + 1);
}

// A rename is durable once the folder that holds the name reaches the disk.
void SyncFolder(const std::string& folder)
{
    // Failure is not reported: by now the rename has already taken effect.
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

// Rebuilds the path one component at a time. With "data/map.dat" on disk, "Data\\MAP.DAT" becomes
// "data/map.dat". Repeated separators collapse and trailing ones are dropped; null gives an empty
// string.
std::string NativePath(const char* szPath)
{
    if (!szPath)
        return std::string();
    std::string_view path(szPath);
    std::string out;
    if (!path.empty() && IsSeparator(path[0]))
        out = "/";
    bool bMissing = false; // below a missing folder nothing is looked up
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i]))
            i++;
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j]))
            j++;
        if (j == i)
            break;
        std::string_view comp = path.substr(i, j - i);
        i = j;
        // Taken before the slash is added; this form is also the key of the listing cache.
        std::string folder = out.empty() ? std::string(".") : out;
        if (!out.empty() && out.back() != '/')
            out += '/';
        size_t uStart = out.size();
        out += comp;
        // A name that exists exactly as written wins over other spellings and spares a folder
        // lookup.
        if (bMissing || comp == "." || comp == ".." || Exists(out))
            continue;
        std::string found;
        // A name without a match stays as the caller wrote it, which gives new files their
        // spelling.
        if (FindNoCase(folder, comp, &found))
            out.replace(uStart, std::string::npos, found);
        else
            bMissing = true;
    }
    return out;
}

std::string ProgramPath(std::string_view native)
{
    std::string out(native);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

std::string GetModuleFileName()
{
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the length it returns bounds the text.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return ProgramPath(std::string_view(buf, size_t(n)));
}

std::string GetProgramFolder()
{
    std::string path = GetModuleFileName();
    // Keeps the trailing backslash. Without one in the path, npos + 1 wraps to 0 and the result is
    // empty.
    return path.substr(0, path.rfind('\\') + 1);
}

BOOL SetCurrentDirectory(const char* szPath)
{
    if (!szPath || !*szPath)
        return FALSE;
    return chdir(NativePath(szPath).c_str()) == 0;
}

std::string GetCurrentDirectory()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return std::string();
    return ProgramPath(buf);
}

std::string GetTempPath()
{
    const char* szTmp = getenv("TMPDIR");
    std::string path = ProgramPath(szTmp && *szTmp ? szTmp : "/tmp");
    // The path has at least one character here, as an empty TMPDIR falls back to "/tmp", so back()
    // is valid.
    if (path.back() != '\\')
        path += '\\';
    return path;
}

bool GetDiskFreeSpace(const char* szPath, uint64_t* pFreeBytes)
{
    std::string native = szPath && *szPath ? NativePath(szPath) : std::string(".");
    struct statvfs sv;
    if (statvfs(native.c_str(), &sv) != 0)
        return false;
    *pFreeBytes = uint64_t(sv.f_bavail) * sv.f_frsize;
    return true;
}

// Existing contents are kept, since nothing here truncates; PF_CREATE only adds the file when it
// is missing. With neither PF_READ nor PF_WRITE the file is opened for reading.
int PlatOpen(const char* szPath, unsigned uFlags)
{
    if (!szPath || !*szPath) {
        errno = ENOENT;
        return -1;
    }
    int iFlags = O_CLOEXEC;
    if ((uFlags & PF_READ) && (uFlags & PF_WRITE))
        iFlags |= O_RDWR;
    else if (uFlags & PF_WRITE)
        iFlags |= O_WRONLY;
    else
        iFlags |= O_RDONLY;
    if (uFlags & PF_CREATE)
        iFlags |= O_CREAT;
    std::string native = NativePath(szPath);
    int fd;
    do
        fd = open(native.c_str(), iFlags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    // Opening a folder for reading succeeds on Linux, so it has to be turned down here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return AvoidZero(fd);
}

void PlatClose(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Repeats short reads until n bytes are in or the file ends. An error after 60 of 100 bytes
// returns 60; -1 means that nothing was read.
int64_t PlatRead(int fd, void* pBuf, size_t n)
{
    size_t nDone = 0;
    while (nDone < n) {
        ssize_t r = read(fd, static_cast<char*>(pBuf) + nDone, n - nDone);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return nDone ? int64_t(nDone) : -1;
        }
        if (r == 0)
            break;
        nDone += size_t(r);
    }
    return int64_t(nDone);
}

// A result below n means the write stopped early, so callers must compare it with n.
int64_t PlatWrite(int fd, const void* pBuf, size_t n)
{
    size_t nDone = 0;
    while (nDone < n) {
        ssize_t r = write(fd, static_cast<const char*>(pBuf) + nDone, n - nDone);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return nDone ? int64_t(nDone) : -1;
        }
        if (r == 0)
            break;
        nDone += size_t(r);
    }
    return int64_t(nDone);
}

int64_t PlatSeek(int fd, int64_t iOffset, int iOrigin)
{
    // Indexed by iOrigin: 0 is the start, 1 the current position, 2 the end.
    static const int s_aiWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (iOrigin < 0 || iOrigin > 2) {
        errno = EINVAL;
        return -1;
    }
    return lseek(fd, off_t(iOffset), s_aiWhence[iOrigin]);
}

int64_t PlatLength(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool PlatTruncate(int fd, int64_t iLength)
{
    return iLength >= 0 && ftruncate(fd, off_t(iLength)) == 0;
}

// True for folders as well; a link whose target is missing counts as absent.
bool FileExists(const char* szPath)
{
    struct stat st;
    return szPath && *szPath && stat(NativePath(szPath).c_str(), &st) == 0;
}

bool FolderExists(const char* szPath)
{
    struct stat st;
    return szPath && *szPath && stat(NativePath(szPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns -1 on failure, so an empty file's 0 stays distinct.
int64_t GetFileSize(const char* szPath)
{
    struct stat st;
    if (!szPath || !*szPath || stat(NativePath(szPath).c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

// Makes the last component only; its parent folder must exist.
BOOL CreateDirectory(const char* szPath)
{
    return szPath && *szPath && mkdir(NativePath(szPath).c_str(), 0777) == 0;
}

BOOL DeleteFile(const char* szPath)
{
    return szPath && *szPath && unlink(NativePath(szPath).c_str()) == 0;
}

BOOL RenameFile(const char* szFrom, const char* szTo)
{
    if (!szFrom || !*szFrom || !szTo || !*szTo)
        return FALSE;
    return rename(NativePath(szFrom).c_str(), NativePath(szTo).c_str()) == 0;
}

// After a read error the bytes read so far remain in pBytes, so only a true result means the whole
// file.
bool ReadWholeFile(const char* szPath, std::string* pBytes)
{
    pBytes->clear();
    int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return false;
    char buf[65536];
    int64_t n;
    while ((n = PlatRead(fd, buf, sizeof buf)) > 0)
        pBytes->append(buf, size_t(n));
    int iError = errno;
    PlatClose(fd);
    errno = iError;
    return n == 0;
}

// The old target stays untouched until Commit; on any earlier failure the replacer's destructor
// removes the partial copy.
BOOL CopyFile(const char* szFrom, const char* szTo, BOOL bFailIfExists)
{
    if (bFailIfExists && FileExists(szTo)) {
        errno = EEXIST;
        return FALSE;
    }
    int fd = PlatOpen(szFrom, PF_READ);
    if (fd < 0)
        return FALSE;
    CFileReplacer target(szTo);
    bool bOk = target.IsOpen();
    char buf[65536];
    while (bOk) {
        int64_t n = PlatRead(fd, buf, sizeof buf);
        if (n <= 0) {
            bOk = n == 0;
            break;
        }
        bOk = target.Write(buf, size_t(n));
    }
    PlatClose(fd);
    return bOk && target.Commit();
}

bool GetFileWriteTime(const char* szPath, int64_t* pSeconds)
{
    struct stat st;
    if (!szPath || !*szPath || stat(NativePath(szPath).c_str(), &st) != 0)
        return false;
    *pSeconds = int64_t(st.st_mtim.tv_sec);
    return true;
}

bool SetFileWriteTime(const char* szPath, int64_t iSeconds)
{
    if (!szPath || !*szPath)
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(iSeconds);
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, NativePath(szPath).c_str(), times, 0) == 0;
}

CFileMapping::~CFileMapping()
{
    Unmap();
}

// Drops any earlier mapping first, even when the new one then fails. mmap refuses a zero length,
// so empty files cannot be mapped.
bool CFileMapping::Map(int fd, size_t nSize, bool bWritable)
{
    Unmap();
    if (fd < 0 || nSize == 0)
        return false;
    void* p = mmap(nullptr, nSize, PROT_READ | (bWritable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return false;
    m_pData = p;
    m_nSize = nSize;
    return true;
}

bool CFileMapping::MapForRead(const char* szPath)
{
    Unmap();
    int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return false;
    int64_t iLength = PlatLength(fd);
    bool bOk = iLength > 0 && uint64_t(iLength) <= SIZE_MAX && Map(fd, size_t(iLength), false);
    // The mapping outlives the descriptor, so closing it here is fine.
    PlatClose(fd);
    return bOk;
}

void CFileMapping::Unmap()
{
    if (m_pData)
        munmap(m_pData, m_nSize);
    m_pData = nullptr;
    m_nSize = 0;
}

// Failure shows as a negative m_fd, after which Write and Commit return false. The temporary file
// shares the target's folder because rename cannot cross file systems.
CFileReplacer::CFileReplacer(const char* szPath)
{
    if (!szPath || !*szPath) {
        errno = ENOENT;
        return;
    }
    m_sTarget = NativePath(szPath);
    std::string folder = FolderOf(m_sTarget);
    // Hidden, unique, and short enough for any name the target may have.
    std::string base = m_sTarget.substr(folder.size()).substr(0, 200);
    static std::atomic<unsigned> s_uCounter;
    for (int iTry = 0; iTry < 100 && m_fd < 0; iTry++) {
        // For target "/d/a.txt", process 42 and counter 1 this gives "/d/.a.txt.42-1.tmp".
        m_sTemp = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(++s_uCounter) + ".tmp";
        m_fd = open(m_sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try with the next number.
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_sTemp.clear();
        return;
    }
    m_fd = AvoidZero(m_fd);
    if (m_fd < 0) {
        int iError = errno;
        unlink(m_sTemp.c_str());
        m_sTemp.clear();
        errno = iError;
        return;
    }
    struct stat st;
    // The rename puts a new file in the target's place, so the old one's permission bits are
    // copied over.
    if (stat(m_sTarget.c_str(), &st) == 0)
        fchmod(m_fd, st.st_mode & 07777);
}

CFileReplacer::~CFileReplacer()
{
    Discard();
}

// One failed or short write marks the whole replacement as failed, and Commit will then not
// rename.
bool CFileReplacer::Write(const void* pData, size_t n)
{
    if (m_fd < 0 || m_bFailed)
        return false;
    if (PlatWrite(m_fd, pData, n) != int64_t(n))
        m_bFailed = true;
    return !m_bFailed;
}

bool CFileReplacer::Commit()
{
    if (m_fd < 0)
        return false;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    bool bOk = !m_bFailed && fsync(m_fd) == 0;
    int iError = errno;
    int fd = m_fd;
    // Cleared before the close so that Discard cannot close the same number again.
    m_fd = -1;
    if (close(fd) != 0 && bOk) {
        bOk = false;
        iError = errno;
    }
    if (bOk && rename(m_sTemp.c_str(), m_sTarget.c_str()) == 0) {
        // The temporary name is gone now; clearing it keeps the destructor from unlinking it.
        m_sTemp.clear();
        SyncFolder(FolderOf(m_sTarget));
        return true;
    }
    if (bOk)
        iError = errno;
    Discard();
    errno = iError;
    return false;
}

// Can be called repeatedly, as it resets both the descriptor and the name; after a successful
// Commit it does nothing.
void CFileReplacer::Discard()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_sTemp.empty())
        unlink(m_sTemp.c_str());
    m_sTemp.clear();
}

bool WriteFileReplacing(const char* szPath, const void* pData, size_t n)
{
    CFileReplacer file(szPath);
    return file.Write(pData, n) && file.Commit();
}
