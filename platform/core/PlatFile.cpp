#include "platform/core/PlatFile.h"

#include "platform/core/GbkCodec.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool Exists(const std::string& native)
{
    struct stat st;
    return lstat(native.c_str(), &st) == 0;
}

int64_t Nanoseconds(const struct timespec& ts)
{
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t NowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

// A folder and its change time stamp. What was read from a folder holds while the folder is
// the same and its stamp is unchanged, provided the stamp had settled before the reading: a
// change in the same tick of the stamping clock leaves the stamp as it was.
struct FOLDER_STAMP {
    dev_t dev;
    ino_t ino;
    int64_t iChangedNs;

    bool operator==(const FOLDER_STAMP&) const = default;
};

// Stamps with a part below the millisecond come from the kernel's clock, which ticks in
// steps of 10 ms at most; coarser ones (whole seconds, two on FAT) may take two seconds.
const int64_t SETTLE_NS = 2000000000;
const int64_t FINE_SETTLE_NS = 50000000;

bool Settled(const FOLDER_STAMP& stamp, int64_t iNowNs)
{
    int64_t iSettleNs = stamp.iChangedNs % 1000000 != 0 ? FINE_SETTLE_NS : SETTLE_NS;
    return iNowNs - stamp.iChangedNs >= iSettleNs;
}

FOLDER_STAMP StampOf(const struct stat& st)
{
    return FOLDER_STAMP { st.st_dev, st.st_ino, Nanoseconds(st.st_mtim) };
}

// False when the path is missing or not a folder.
bool StatFolder(const std::string& folder, FOLDER_STAMP* pStamp)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *pStamp = StampOf(st);
    return true;
}

// The smallest of the names that differ only in case; bOthers when there are more.
struct SPELLING {
    std::string sName;
    bool bOthers;
};

// The names of a folder, keyed by their upper-cased form.
struct DIR_LISTING {
    FOLDER_STAMP stamp;
    std::unordered_map<std::string, SPELLING> mapNames;
};

// A folder path as written and the path on disk it was found at, with the folders whose
// listings chose a spelling on the way. It holds while each of those folders keeps its
// stamp and the path on disk is still a folder: the components found as written are
// checked by that last test.
struct FOLDER_RESOLUTION {
    std::string sNative;
    std::vector<std::pair<std::string, FOLDER_STAMP>> vDeciders;
};

const size_t MAX_LISTINGS = 64;
const size_t MAX_RESOLUTIONS = 256;

// Shared by all threads. Entries are only kept when they hold until their folders' stamps
// change, and are replaced, never changed.
struct FILE_CACHES {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const DIR_LISTING>> mapListings; // by path on disk
    std::unordered_map<std::string, std::shared_ptr<const FOLDER_RESOLUTION>> mapResolutions; // as written
};

// Never destroyed: destructors of other globals may still use files at exit.
FILE_CACHES& Caches()
{
    static FILE_CACHES& s_caches = *new FILE_CACHES;
    return s_caches;
}

template <typename MAP>
typename MAP::mapped_type Cached(const MAP& map, const std::string& key)
{
    std::lock_guard<std::mutex> lock(Caches().mutex);
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

template <typename MAP>
void Keep(MAP* pMap, const std::string& key, typename MAP::mapped_type pEntry, size_t nMax)
{
    std::lock_guard<std::mutex> lock(Caches().mutex);
    if (pMap->size() >= nMax && !pMap->count(key))
        pMap->clear();
    (*pMap)[key] = std::move(pEntry);
}

std::string UpperKey(std::string_view name)
{
    std::string key(name);
    GbkUpper(key.data(), key.size());
    return key;
}

// All names of a folder; null when it cannot be read to the end.
std::shared_ptr<const DIR_LISTING> ScanFolder(const std::string& folder)
{
    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return nullptr;
    auto pListing = std::make_shared<DIR_LISTING>();
    struct stat st;
    // The stamp of the folder that is read, taken before its names.
    bool bOk = fstat(dirfd(pDir), &st) == 0;
    if (bOk) {
        pListing->stamp = StampOf(st);
        errno = 0;
        while (struct dirent* pEntry = readdir(pDir)) {
            std::string_view name = pEntry->d_name;
            if (name == "." || name == "..")
                continue;
            // The smallest wins, whatever the scan order.
            auto [it, bInserted] = pListing->mapNames.try_emplace(UpperKey(name), SPELLING { std::string(name), false });
            if (!bInserted) {
                it->second.bOthers = true;
                if (name < it->second.sName)
                    it->second.sName = name;
            }
        }
        bOk = errno == 0;
    }
    closedir(pDir);
    return bOk ? pListing : nullptr;
}

// The smallest spelling of an upper-cased name among a folder's names, read without keeping
// them.
bool ScanForName(const std::string& folder, const std::string& key, std::string* pFound)
{
    DIR* pDir = opendir(folder.c_str());
    if (!pDir)
        return false;
    bool bFound = false;
    std::string upper;
    while (struct dirent* pEntry = readdir(pDir)) {
        std::string_view name = pEntry->d_name;
        if (name.size() != key.size())
            continue;
        upper.assign(name);
        GbkUpper(upper.data(), upper.size());
        if (upper == key && (!bFound || name < *pFound)) {
            pFound->assign(name);
            bFound = true;
        }
    }
    closedir(pDir);
    return bFound;
}

// The same answer for a name with few letters, found by trying its other spellings in
// ascending order (upper case sorts first) instead of reading the folder, which may hold
// thousands of names; false when the name has more letters than are worth trying.
const int MAX_PROBED_LETTERS = 3;

bool ProbeSpellings(const std::string& folder, std::string_view name, std::string* pFound, bool* pbFound)
{
    size_t auLetters[MAX_PROBED_LETTERS];
    int nLetters = 0;
    for (size_t i = 0; i < name.size(); i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsGbkLead(c)) {
            i++; // the trail byte keeps its case
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (nLetters == MAX_PROBED_LETTERS)
                return false;
            auLetters[nLetters++] = i;
        }
    }
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    const size_t uStart = path.size();
    path += name;
    *pbFound = false;
    // Bit nLetters - 1 - k set: the k-th letter in lower case.
    for (unsigned uMask = 0; uMask < 1u << nLetters; uMask++) {
        for (int k = 0; k < nLetters; k++) {
            char& c = path[uStart + auLetters[k]];
            bool bLower = uMask >> (nLetters - 1 - k) & 1;
            c = bLower ? char(c | 0x20) : char(c & ~0x20);
        }
        if (path.compare(uStart, std::string::npos, name) != 0 && Exists(path)) {
            pFound->assign(path, uStart);
            *pbFound = true;
            break;
        }
    }
    return true;
}

const SPELLING* FindSpelling(const DIR_LISTING& listing, std::string_view name)
{
    auto it = listing.mapNames.find(UpperKey(name));
    return it == listing.mapNames.end() ? nullptr : &it->second;
}

// The on-disk spelling of a name that does not exist as written in a folder, matched without
// regard to case. *pbLasting tells whether the answer holds until the folder's stamp changes
// from *pStamp. pKnown: the folder's stamp when the caller has just taken it.
bool FindNoCase(const std::string& folder, std::string_view name, std::string* pFound, FOLDER_STAMP* pStamp,
                bool* pbLasting, const FOLDER_STAMP* pKnown)
{
    *pbLasting = false;
    if (pKnown)
        *pStamp = *pKnown;
    else if (!StatFolder(folder, pStamp))
        return false;
    std::shared_ptr<const DIR_LISTING> pListing = Cached(Caches().mapListings, folder);
    bool bLasting = pListing && pListing->stamp == *pStamp;
    if (!bLasting) {
        int64_t iNowNs = NowNs();
        // A folder that changed just now is asked for this name alone: a listing of it could
        // not be kept.
        if (!Settled(*pStamp, iNowNs)) {
            bool bFound;
            if (ProbeSpellings(folder, name, pFound, &bFound))
                return bFound;
            return ScanForName(folder, UpperKey(name), pFound);
        }
        pListing = ScanFolder(folder);
        if (!pListing)
            return false;
        *pStamp = pListing->stamp;
        bLasting = Settled(*pStamp, iNowNs);
        if (bLasting)
            Keep(&Caches().mapListings, folder, pListing, MAX_LISTINGS);
    }
    *pbLasting = bLasting;
    const SPELLING* pSpelling = FindSpelling(*pListing, name);
    if (!pSpelling)
        return false;
    *pFound = pSpelling->sName;
    return true;
}

// Descriptor 0 is "no file" to the layers above; a descriptor that comes back as 0 (when
// standard input was closed) moves up.
int AvoidZero(int fd)
{
    if (fd != 0)
        return fd;
    int fdMoved = fcntl(0, F_DUPFD_CLOEXEC, 1);
    int iError = errno;
    close(0);
    errno = iError;
    return fdMoved;
}

std::string FolderOf(const std::string& native)
{
    size_t uSlash = native.rfind('/');
    return uSlash == std::string::npos ? std::string() : native.substr(0, uSlash + 1);
}

// A rename is durable once the folder that holds the name reaches the disk.
void SyncFolder(const std::string& folder)
{
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool IsDots(std::string_view comp)
{
    return comp == "." || comp == "..";
}

// Appends a component to a path on disk: the name as it exists there, matched without regard
// to case (the exact name first), or as written when it is missing. Below a missing
// component nothing is looked up. A spelling chosen from a folder's listing is recorded in
// pResolution, when given; false when it came from a listing that does not last. pKnown: the
// folder's stamp when the caller has just taken it.
bool AppendComponent(std::string* pOut, std::string_view comp, bool* pbMissing, FOLDER_RESOLUTION* pResolution,
                     const FOLDER_STAMP* pKnown = nullptr)
{
    std::string folder = pOut->empty() ? std::string(".") : *pOut;
    if (!pOut->empty() && pOut->back() != '/')
        *pOut += '/';
    size_t uStart = pOut->size();
    *pOut += comp;
    if (*pbMissing || IsDots(comp) || Exists(*pOut))
        return true;
    std::string found;
    FOLDER_STAMP stamp;
    bool bLasting;
    if (!FindNoCase(folder, comp, &found, &stamp, &bLasting, pKnown)) {
        *pbMissing = true;
        return true;
    }
    pOut->replace(uStart, std::string::npos, found);
    if (bLasting && pResolution)
        pResolution->vDeciders.emplace_back(std::move(folder), stamp);
    return bLasting;
}

bool Holds(const FOLDER_RESOLUTION& resolution, FOLDER_STAMP* pStamp)
{
    for (const auto& [folder, stamp] : resolution.vDeciders) {
        FOLDER_STAMP now;
        if (!StatFolder(folder, &now) || !(now == stamp))
            return false;
    }
    return StatFolder(resolution.sNative, pStamp);
}

// Appends the folders of a path to *pOut (empty, or the root). True when a kept resolution
// that still holds gave them; *pStamp is then the stamp of the folder reached.
bool ResolveFolder(const std::vector<std::string_view>& comps, std::string* pOut, bool* pbMissing,
                   FOLDER_STAMP* pStamp)
{
    if (comps.empty())
        return false;
    std::string key = *pOut;
    for (size_t i = 0; i < comps.size(); i++) {
        if (i > 0)
            key += '/';
        key += comps[i];
    }
    std::shared_ptr<const FOLDER_RESOLUTION> pKept = Cached(Caches().mapResolutions, key);
    if (pKept && Holds(*pKept, pStamp)) {
        *pOut = pKept->sNative;
        return true;
    }
    auto pResolution = std::make_shared<FOLDER_RESOLUTION>();
    bool bLasting = true;
    for (std::string_view comp : comps)
        bLasting = AppendComponent(pOut, comp, pbMissing, pResolution.get()) && bLasting;
    if (bLasting && !*pbMissing) {
        pResolution->sNative = *pOut;
        Keep(&Caches().mapResolutions, key, std::move(pResolution), MAX_RESOLUTIONS);
    }
    return false;
}

} // namespace

std::string NativePath(const char* szPath)
{
    if (!szPath)
        return std::string();
    std::string_view path(szPath);
    std::vector<std::string_view> comps;
    for (size_t i = 0; i < path.size();) {
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j]))
            j++;
        if (j > i)
            comps.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    std::string out;
    if (!path.empty() && IsSeparator(path[0]))
        out = "/";
    if (comps.empty())
        return out;
    std::string_view name = comps.back();
    comps.pop_back();
    bool bMissing = false;
    FOLDER_STAMP stamp;
    const bool bKept = ResolveFolder(comps, &out, &bMissing, &stamp);
    if (bKept && !IsDots(name)) {
        // The folder's listing, when it still holds, tells the name's spelling.
        std::shared_ptr<const DIR_LISTING> pListing = Cached(Caches().mapListings, out);
        if (pListing && pListing->stamp == stamp) {
            const SPELLING* pSpelling = FindSpelling(*pListing, name);
            out += '/';
            if (pSpelling && pSpelling->sName != name && !(pSpelling->bOthers && Exists(out + std::string(name))))
                name = pSpelling->sName;
            out += name;
            return out;
        }
    }
    AppendComponent(&out, name, &bMissing, nullptr, bKept ? &stamp : nullptr);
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
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return ProgramPath(std::string_view(buf, size_t(n)));
}

std::string GetProgramFolder()
{
    std::string path = GetModuleFileName();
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
    if (path.back() != '\\')
        path += '\\';
    return path;
}

std::string MakePrivateTempFolder(const char* szPrefix)
{
    std::string native = NativePath(GetTempPath().c_str());
    if (!native.empty() && native.back() != '/')
        native += '/';
    native += szPrefix;
    native += "XXXXXX";
    std::vector<char> buf(native.begin(), native.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) // made with mode 0700
        return std::string();
    std::string path = ProgramPath(buf.data());
    if (path.back() != '\\')
        path += '\\';
    return path;
}

bool RemoveFolderTree(const char* szPath)
{
    std::string native = NativePath(szPath);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty() || native == "/")
        return false;
    auto removeOne = [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); };
    return nftw(native.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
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
        iFlags |= (uFlags & PF_NEW) ? O_CREAT | O_EXCL : O_CREAT;
    std::string native = NativePath(szPath);
    int fd;
    do
        fd = open(native.c_str(), iFlags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // A folder opened for writing is refused by open itself.
    struct stat st;
    if ((iFlags & O_ACCMODE) == O_RDONLY && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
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

namespace {

// Repeats fnStep(nDone) (read or write the rest from byte nDone on) until n bytes are done
// or a step moves none; a step cut by a signal is tried again. The bytes done, or -1 when
// the first step failed.
template <class FStep>
int64_t WholeTransfer(size_t n, FStep fnStep)
{
    size_t nDone = 0;
    while (nDone < n) {
        const ssize_t r = fnStep(nDone);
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

} // namespace

int64_t PlatRead(int fd, void* pBuf, size_t n)
{
    return WholeTransfer(n, [&](size_t nDone) { return read(fd, static_cast<char*>(pBuf) + nDone, n - nDone); });
}

int64_t PlatReadAt(int fd, void* pBuf, size_t n, int64_t iOffset)
{
    if (iOffset < 0) {
        errno = EINVAL;
        return -1;
    }
    return WholeTransfer(n, [&](size_t nDone) {
        return pread(fd, static_cast<char*>(pBuf) + nDone, n - nDone, off_t(iOffset + int64_t(nDone)));
    });
}

int64_t PlatWriteAt(int fd, const void* pBuf, size_t n, int64_t iOffset)
{
    if (iOffset < 0) {
        errno = EINVAL;
        return -1;
    }
    return WholeTransfer(n, [&](size_t nDone) {
        return pwrite(fd, static_cast<const char*>(pBuf) + nDone, n - nDone, off_t(iOffset + int64_t(nDone)));
    });
}

int64_t PlatWriteTwoAt(int fd, const void* p1, size_t n1, const void* p2, size_t n2, int64_t iOffset)
{
    if (iOffset < 0) {
        errno = EINVAL;
        return -1;
    }
    return WholeTransfer(n1 + n2, [&](size_t nDone) {
        const off_t at = off_t(iOffset + int64_t(nDone));
        if (nDone >= n1)
            return pwrite(fd, static_cast<const char*>(p2) + (nDone - n1), n1 + n2 - nDone, at);
        iovec aParts[2] = {{const_cast<char*>(static_cast<const char*>(p1)) + nDone, n1 - nDone},
                           {const_cast<void*>(p2), n2}};
        return pwritev(fd, aParts, 2, at);
    });
}

int64_t PlatWrite(int fd, const void* pBuf, size_t n)
{
    return WholeTransfer(n,
                         [&](size_t nDone) { return write(fd, static_cast<const char*>(pBuf) + nDone, n - nDone); });
}

int64_t PlatSeek(int fd, int64_t iOffset, int iOrigin)
{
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

bool PlatLengthAndWriteTime(int fd, int64_t* pLength, int64_t* pSeconds)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    *pLength = int64_t(st.st_size);
    *pSeconds = int64_t(st.st_mtim.tv_sec);
    return true;
}

bool PlatTruncate(int fd, int64_t iLength)
{
    return iLength >= 0 && ftruncate(fd, off_t(iLength)) == 0;
}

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

int64_t GetFileSize(const char* szPath)
{
    struct stat st;
    if (!szPath || !*szPath || stat(NativePath(szPath).c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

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

BOOL RenameFileNoReplace(const char* szFrom, const char* szTo)
{
    if (!szFrom || !*szFrom || !szTo || !*szTo) {
        errno = ENOENT;
        return FALSE;
    }
    const std::string from = NativePath(szFrom);
    const std::string to = NativePath(szTo);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return FALSE;
    // A file system without that rename: a second name, which is never made over an existing
    // one, then the first name goes.
    if (link(from.c_str(), to.c_str()) != 0)
        return FALSE;
    if (unlink(from.c_str()) != 0) {
        const int iError = errno;
        unlink(to.c_str());
        errno = iError;
        return FALSE;
    }
    return TRUE;
}

std::string ShownPath(const char* szPath)
{
    const QString sNative = QFile::decodeName(QByteArray::fromStdString(NativePath(szPath)));
    return QStringToGbk(QDir::cleanPath(QDir::current().absoluteFilePath(sNative)));
}

namespace {

// Why the rights of a file of that owner could not be set.
OWNER_ONLY_RESULT Refused(uid_t uOwner)
{
    return uOwner != geteuid() ? OWNER_ONLY_FOREIGN : OWNER_ONLY_REFUSED;
}

} // namespace

OWNER_ONLY_RESULT MakeFileOwnerOnly(const char* szPath)
{
    if (!szPath || !*szPath)
        return OWNER_ONLY_MISSING;
    const std::string sNative = NativePath(szPath);
    struct stat st;
    if (stat(sNative.c_str(), &st) != 0) {
        const int fd = open(sNative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return OWNER_ONLY_MISSING;
        // A file system without Unix modes gives the file the modes it gives every file.
        const bool bKept = fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || fchmod(fd, 0600) == 0);
        const bool bHeld = bKept && fstat(fd, &st) == 0 && (st.st_mode & 077) == 0;
        close(fd);
        return bHeld ? OWNER_ONLY_KEPT : OWNER_ONLY_REFUSED;
    }
    if ((st.st_mode & 077) == 0)
        return OWNER_ONLY_KEPT;
    if (chmod(sNative.c_str(), st.st_mode & 07700) != 0)
        return Refused(st.st_uid);
    // Some file systems take the change without making it.
    if (stat(sNative.c_str(), &st) != 0)
        return OWNER_ONLY_MISSING;
    if ((st.st_mode & 077) != 0) {
        errno = EPERM;
        return Refused(st.st_uid);
    }
    return OWNER_ONLY_KEPT;
}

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

bool GetFileWriteTime(const char* szPath, int64_t* pSeconds, int32_t* pNanoseconds)
{
    struct stat st;
    if (!szPath || !*szPath || stat(NativePath(szPath).c_str(), &st) != 0)
        return false;
    *pSeconds = int64_t(st.st_mtim.tv_sec);
    if (pNanoseconds)
        *pNanoseconds = int32_t(st.st_mtim.tv_nsec);
    return true;
}

namespace {

// The access time left alone, the write time set.
void WriteTimes(int64_t iSeconds, struct timespec* pTimes)
{
    pTimes[0].tv_sec = 0;
    pTimes[0].tv_nsec = UTIME_OMIT;
    pTimes[1].tv_sec = time_t(iSeconds);
    pTimes[1].tv_nsec = 0;
}

} // namespace

bool SetFileWriteTime(const char* szPath, int64_t iSeconds)
{
    if (!szPath || !*szPath)
        return false;
    struct timespec times[2];
    WriteTimes(iSeconds, times);
    return utimensat(AT_FDCWD, NativePath(szPath).c_str(), times, 0) == 0;
}

bool PlatSetWriteTime(int fd, int64_t iSeconds)
{
    struct timespec times[2];
    WriteTimes(iSeconds, times);
    return futimens(fd, times) == 0;
}

CFileMapping::~CFileMapping()
{
    Unmap();
}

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

namespace {

// Temporary files are named ".<target name>.<pid>-<n>.tmp", the name cut to this length.
const size_t TEMP_BASE_MAX = 200;
// A temporary file written to this long ago is no writer's that is still at work.
const int64_t STALE_TEMP_SECONDS = 600;

// The decimal number of a temporary file's name: 1 to nMaxDigits digits, no leading zero.
bool ParseTempNumber(std::string_view digits, size_t nMaxDigits, long long* pValue)
{
    if (digits.empty() || digits.size() > nMaxDigits || digits[0] == '0')
        return false;
    long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *pValue = v;
    return true;
}

// The process that made a temporary file of the target, or 0 when the name is not exactly
// that of one.
pid_t TempFileOwner(std::string_view name, std::string_view prefix)
{
    const std::string_view suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix
        || name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t uDash = middle.find('-');
    long long iPid = 0, iCounter = 0;
    if (uDash == std::string_view::npos || !ParseTempNumber(middle.substr(0, uDash), 9, &iPid)
        || !ParseTempNumber(middle.substr(uDash + 1), 10, &iCounter))
        return 0;
    return pid_t(iPid);
}

// A temporary file that a writer left when its process ended before the commit. Not one: those
// of this process (another thread may be writing), of a process that runs (also one that took
// a dead writer's number: no one can tell them apart) or that is another user's, and those
// written to lately (a writer this system cannot see, on a shared folder).
bool IsStaleTemporary(int fdFolder, const char* szName, std::string_view prefix, pid_t self, int64_t iNow)
{
    const pid_t pid = TempFileOwner(szName, prefix);
    if (pid <= 0 || pid == self || kill(pid, 0) == 0 || errno != ESRCH)
        return false;
    struct stat st;
    return fstatat(fdFolder, szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && iNow - int64_t(st.st_mtim.tv_sec) >= STALE_TEMP_SECONDS;
}

// The target a name of the temporaries' form is of ("." target "." number "-" number ".tmp"),
// or empty.
std::string_view TempFileTarget(std::string_view name)
{
    const std::string_view suffix = ".tmp";
    if (name.size() <= 1 + suffix.size() || name[0] != '.' || name.substr(name.size() - suffix.size()) != suffix)
        return {};
    const size_t uDot = name.substr(0, name.size() - suffix.size()).rfind('.');
    return uDot == std::string_view::npos || uDot < 2 ? std::string_view() : name.substr(1, uDot - 1);
}

// Each folder is read once a process, at its first commit that can read it: the temporaries
// that ended writers left there, by target. A target's are removed at its commits; the folder
// is not read again (a folder of thousands of files written one by one would be read
// thousands of times).
// Kept past the static objects' end: files are still written as the process ends.
struct TempSweeps {
    std::mutex mutex;
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> folders;
};
TempSweeps& Sweeps()
{
    static TempSweeps* const s_pSweeps = new TempSweeps;
    return *s_pSweeps;
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& base)
{
    if (base.empty() || base.size() > TEMP_BASE_MAX)
        return;
    TempSweeps& sweeps = Sweeps();
    std::lock_guard<std::mutex> lock(sweeps.mutex);
    auto [itFolder, bNew] = sweeps.folders.try_emplace(folder);
    const pid_t self = getpid();
    const int64_t iNow = int64_t(time(nullptr));
    if (bNew) {
        DIR* pDir = opendir(folder.empty() ? "." : folder.c_str());
        if (!pDir) {
            sweeps.folders.erase(itFolder); // not read: tried again at the next commit
            return;
        }
        while (struct dirent* pEntry = readdir(pDir)) {
            const std::string_view target = TempFileTarget(pEntry->d_name);
            if (!target.empty() && target.size() <= TEMP_BASE_MAX
                && IsStaleTemporary(dirfd(pDir), pEntry->d_name, "." + std::string(target) + ".", self, iNow))
                itFolder->second[std::string(target)].emplace_back(pEntry->d_name);
        }
        closedir(pDir);
    }
    auto itTarget = itFolder->second.find(base);
    if (itTarget == itFolder->second.end())
        return;
    const std::vector<std::string> names = std::move(itTarget->second);
    itFolder->second.erase(itTarget);
    const std::string prefix = "." + base + ".";
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Still as it was when the folder was read: no writer took its name since.
    for (const std::string& name : names)
        if (IsStaleTemporary(fd, name.c_str(), prefix, self, iNow))
            unlinkat(fd, name.c_str(), 0);
    close(fd);
}

// The process's file-creation mask, read without changing it (umask would, for a moment, for
// every thread). Owner-only when it cannot be read.
mode_t CreationMask()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 077;
    char sz[4096];
    const ssize_t n = read(fd, sz, sizeof sz - 1);
    close(fd);
    if (n <= 0)
        return 077;
    sz[n] = 0;
    static const char kField[] = "\nUmask:";
    const char* p = std::strstr(sz, kField);
    if (!p)
        return 077;
    p += sizeof kField - 1;
    char* pEnd = nullptr;
    const unsigned long u = std::strtoul(p, &pEnd, 8);
    return pEnd != p && u <= 0777 ? mode_t(u) : mode_t(077);
}

} // namespace

CFileReplacer::CFileReplacer(const char* szPath)
{
    if (!szPath || !*szPath) {
        errno = ENOENT;
        return;
    }
    m_sTarget = NativePath(szPath);
    std::string folder = FolderOf(m_sTarget);
    // Hidden, unique, and short enough for any name the target may have.
    std::string base = m_sTarget.substr(folder.size()).substr(0, TEMP_BASE_MAX);
    static std::atomic<unsigned> s_uCounter;
    for (int iTry = 0; iTry < 100 && m_fd < 0; iTry++) {
        m_sTemp = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(++s_uCounter) + ".tmp";
        // The owner's only while the bytes go in: nobody else can open it meanwhile.
        m_fd = open(m_sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
}

CFileReplacer::~CFileReplacer()
{
    Discard();
}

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
    // Written: the rights the target has, or a new file's.
    if (!m_bFailed) {
        struct stat st;
        fchmod(m_fd, stat(m_sTarget.c_str(), &st) == 0 ? st.st_mode & 07777 : 0666 & ~CreationMask());
    }
    bool bOk = !m_bFailed && fsync(m_fd) == 0;
    int iError = errno;
    int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0 && bOk) {
        bOk = false;
        iError = errno;
    }
    if (bOk && rename(m_sTemp.c_str(), m_sTarget.c_str()) == 0) {
        m_sTemp.clear();
        const std::string folder = FolderOf(m_sTarget);
        SyncFolder(folder);
        RemoveStaleTemporaries(folder, m_sTarget.substr(folder.size()));
        return true;
    }
    if (bOk)
        iError = errno;
    Discard();
    errno = iError;
    return false;
}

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
