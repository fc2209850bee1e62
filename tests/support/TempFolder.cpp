#include "support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Where scratch folders are made: in memory when the machine has room there and TMPDIR
// names no other place. The file layer syncs every file it replaces, which on a disk
// takes far longer than the tests' own work.
fs::path ScratchRoot()
{
    const char* szMemory = "/dev/shm";
    struct statvfs st;
    if (!std::getenv("TMPDIR") && access(szMemory, W_OK | X_OK) == 0 && statvfs(szMemory, &st) == 0
        && static_cast<unsigned long long>(st.f_bavail) * st.f_frsize >= (1ULL << 30))
        return szMemory;
    return fs::temp_directory_path();
}

std::string MakeScratch(const char* szName)
{
    std::string pattern = (ScratchRoot() / (std::string(szName) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Removes a tree whatever its tests left unwritable in it.
void RemoveTree(const fs::path& root)
{
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

} // namespace

CTempFolder::CTempFolder()
{
    m_sNative = MakeScratch("telvaro-test") + "/";
}

CTempFolder::~CTempFolder()
{
    RemoveTree(m_sNative);
}

CRunFolder::CRunFolder()
    : m_sPath(MakeScratch("telvaro-run"))
{
    setenv("TMPDIR", m_sPath.c_str(), 1);
}

CRunFolder::~CRunFolder()
{
    RemoveTree(m_sPath);
}

std::string CTempFolder::Program() const
{
    std::string path = m_sNative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string CTempFolder::Program(const std::string& relative) const
{
    std::string path = Program() + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void PutFile(const std::string& native, const std::string& bytes)
{
    fs::path path(native);
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TakeFile(const std::string& native)
{
    std::ifstream in(native, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool IsFile(const std::string& native)
{
    return fs::is_regular_file(native);
}

std::string ListFolder(const std::string& native)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(native))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

std::string ShotFolder()
{
    const char* szShots = std::getenv("TELVARO_SHOTS");
    const fs::path dir = szShots && *szShots ? fs::path(szShots) : fs::temp_directory_path() / "shots";
    fs::create_directories(dir);
    return dir.string();
}
