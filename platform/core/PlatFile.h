// Files, folders and paths over POSIX.
//
// Paths are written as the program writes them: '\' between components (a '/' is taken
// too), names in any case ("..\CFG\Setting.INI"). An existing file or folder is found
// without regard to case in each component (the exact name first, the folder is scanned
// only on a miss); a new one takes the name as given. Paths this module hands out use '\'
// as well, so they go back into it unchanged. What a lookup reads from a folder is kept,
// for all threads, while the folder's change time stamp shows it unchanged, whoever
// changes it.
//
// Descriptors allow any number of readers and writers at the same time, in this process
// and others; nothing is locked.
#pragma once

#include "platform/core/PlatTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The POSIX path that a program path names.
std::string NativePath(const char* szPath);
// A POSIX path (from a dialog, the environment) written the program's way.
std::string ProgramPath(std::string_view native);
// A program path as messages show it to the user: the absolute POSIX path, as GBK text.
std::string ShownPath(const char* szPath);

// The running program's file, its folder (ending with '\'), and the current directory
// (without a trailing '\').
std::string GetModuleFileName();
std::string GetProgramFolder();
BOOL SetCurrentDirectory(const char* szPath);
std::string GetCurrentDirectory();
// The folder for temporary files, ending with '\'.
std::string GetTempPath();
// A new folder under the temporary folder that only this user may enter (mode 0700), ending
// with '\'; empty when none could be made. RemoveFolderTree takes it away with its files.
std::string MakePrivateTempFolder(const char* szPrefix);
bool RemoveFolderTree(const char* szPath);
// Bytes free for this user on the file system that holds the path.
bool GetDiskFreeSpace(const char* szPath, uint64_t* pFreeBytes);

// Descriptors. PlatOpen gives -1 on failure (errno tells why) and never 0, a value the
// file layer above treats as no file.
enum : unsigned {
    PF_READ = 0x1,
    PF_WRITE = 0x2,
    PF_CREATE = 0x4, // create the file when it is missing; an existing one is kept whole
    PF_NEW = 0x8, // with PF_CREATE: fail (errno EEXIST) when the file exists
};
enum : int {
    PF_SEEK_SET = 0,
    PF_SEEK_CUR = 1,
    PF_SEEK_END = 2,
};
int PlatOpen(const char* szPath, unsigned uFlags);
void PlatClose(int fd);
// Reads or writes all n bytes unless the file ends or an error comes; the count moved, or
// -1 on an error before anything moved.
int64_t PlatRead(int fd, void* pBuf, size_t n);
[[nodiscard]] int64_t PlatWrite(int fd, const void* pBuf, size_t n);
// As PlatRead and PlatWrite, from byte iOffset on, leaving the file position where it was.
int64_t PlatReadAt(int fd, void* pBuf, size_t n, int64_t iOffset);
[[nodiscard]] int64_t PlatWriteAt(int fd, const void* pBuf, size_t n, int64_t iOffset);
// n1 bytes from p1 and then n2 from p2, written at iOffset by one call where they fit.
[[nodiscard]] int64_t PlatWriteTwoAt(int fd, const void* p1, size_t n1, const void* p2, size_t n2, int64_t iOffset);
int64_t PlatSeek(int fd, int64_t iOffset, int iOrigin); // new position, -1 on failure
int64_t PlatLength(int fd);                             // -1 on failure
// The length and the last-write time (seconds since 1970, UTC) of an open file.
bool PlatLengthAndWriteTime(int fd, int64_t* pLength, int64_t* pSeconds);
[[nodiscard]] bool PlatTruncate(int fd, int64_t iLength);

// Whole files and folders.
bool FileExists(const char* szPath); // a file or a folder
bool FolderExists(const char* szPath);
int64_t GetFileSize(const char* szPath); // -1 when missing
BOOL CreateDirectory(const char* szPath); // one folder; FALSE when it exists already
BOOL DeleteFile(const char* szPath);
BOOL RenameFile(const char* szFrom, const char* szTo); // replaces an existing target
// Never replaces: FALSE with errno EEXIST when the target exists, also when it appears at the
// same moment.
BOOL RenameFileNoReplace(const char* szFrom, const char* szTo);
// For a file that holds secrets: created empty when missing, readable and writable by its
// owner only; an existing one loses every right of others. Replacing writes (CFileReplacer,
// the profile functions) keep those rights.
enum OWNER_ONLY_RESULT : int {
    OWNER_ONLY_KEPT = 0,
    OWNER_ONLY_FOREIGN, // the file belongs to another account: its rights are not ours to set
    OWNER_ONLY_REFUSED, // the file system refused the change (one without Unix modes, say)
    OWNER_ONLY_MISSING, // the file could not be made or looked at
};
OWNER_ONLY_RESULT MakeFileOwnerOnly(const char* szPath);
// False when the rights could not be set.
inline bool KeepFileOwnerOnly(const char* szPath)
{
    return MakeFileOwnerOnly(szPath) == OWNER_ONLY_KEPT;
}
// The whole file; false when it is missing (errno ENOENT) or cannot be read.
bool ReadWholeFile(const char* szPath, std::string* pBytes);
// The copy replaces the target whole (see CFileReplacer).
[[nodiscard]] BOOL CopyFile(const char* szFrom, const char* szTo, BOOL bFailIfExists);
// Last-write time in seconds since 1970 (UTC), and the nanoseconds within that second.
bool GetFileWriteTime(const char* szPath, int64_t* pSeconds, int32_t* pNanoseconds = nullptr);
// Sets the time at that whole second (nanoseconds 0).
bool SetFileWriteTime(const char* szPath, int64_t iSeconds);
// The same for an open descriptor.
bool PlatSetWriteTime(int fd, int64_t iSeconds);

// A view of the first bytes of a file. The file may be closed while the view stays.
class CFileMapping {
public:
    CFileMapping() = default;
    ~CFileMapping();
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    // Maps nSize bytes of an open descriptor (read-only, or shared read-write so that
    // stores reach the file). False for a size of 0.
    bool Map(int fd, size_t nSize, bool bWritable);
    // Maps a whole file for reading; false when it is missing or empty.
    bool MapForRead(const char* szPath);
    void Unmap();

    bool IsMapped() const { return m_pData != nullptr; }
    unsigned char* Data() const { return static_cast<unsigned char*>(m_pData); }
    size_t Size() const { return m_nSize; }

private:
    void* m_pData = nullptr;
    size_t m_nSize = 0;
};

// Replaces a file whole without ever leaving it half written: the bytes go to a temporary
// file beside the target, which is flushed to disk and renamed over the target by Commit.
// When anything fails, or the object goes away without Commit, the old file stays as it
// was and the temporary file is removed. A commit also removes the temporary files of the
// same target that writers which ended before their commit (their process gone) left.
class CFileReplacer {
public:
    explicit CFileReplacer(const char* szPath);
    ~CFileReplacer();
    CFileReplacer(const CFileReplacer&) = delete;
    CFileReplacer& operator=(const CFileReplacer&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Descriptor of the temporary file, for writers that seek; -1 when not open.
    int Handle() const { return m_fd; }
    [[nodiscard]] bool Write(const void* pData, size_t n);
    // True when the target now holds exactly what was written.
    [[nodiscard]] bool Commit();

private:
    void Discard();

    std::string m_sTarget;
    std::string m_sTemp;
    int m_fd = -1;
    bool m_bFailed = false;
};

[[nodiscard]] bool WriteFileReplacing(const char* szPath, const void* pData, size_t n);
