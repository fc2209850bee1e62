// The scratch folder of a fuzz target: made once under TELVARO_FUZZ_SCRATCH (ctest names a
// memory file system there, where saving files costs no disk syncs), else under the temporary
// folder the environment names (TMPDIR, else /tmp); removed with everything in it as the
// process ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

namespace detail {

// Plain storage: it must outlive every object destroyed at exit.
inline char g_szScratch[4096];

// Built before the program's other static objects (of the libraries too), so destroyed after
// all of them: what they save as the process ends lands in the folder before it goes.
struct CScratchRemover {
    ~CScratchRemover()
    {
        if (g_szScratch[0]) {
            std::error_code ec;
            std::filesystem::remove_all(g_szScratch, ec);
        }
    }
};

} // namespace detail

// POSIX path of the folder, ending with '/'; szName names it for a person who finds it left
// behind by a crash.
inline const std::string& ScratchFolder(const char* szName)
{
    static const std::string s_sFolder = [szName] {
        auto make = [szName](const std::filesystem::path& root) {
            std::string pattern = (root / (std::string(szName) + "-XXXXXX")).string();
            if (pattern.size() >= sizeof detail::g_szScratch || !mkdtemp(pattern.data()))
                pattern.clear();
            return pattern;
        };
        std::string pattern;
        if (const char* szScratch = std::getenv("TELVARO_FUZZ_SCRATCH"); szScratch && *szScratch)
            pattern = make(szScratch);
        if (pattern.empty()) {
            std::error_code ec;
            std::filesystem::path root = std::filesystem::temp_directory_path(ec);
            pattern = make(ec ? std::filesystem::path("/tmp") : root);
        }
        if (pattern.empty())
            abort();
        std::snprintf(detail::g_szScratch, sizeof detail::g_szScratch, "%s", pattern.c_str());
        return pattern + "/";
    }();
    return s_sFolder;
}

// Aborts when the condition fails, so that the fuzzer keeps the input.
inline void Check(bool bCondition)
{
    if (!bCondition)
        abort();
}

// Writes the bytes as the whole file at a POSIX path; aborts when it cannot be made.
inline void WriteWholeFile(const std::string& sPath, const void* pData, size_t nSize)
{
    FILE* f = std::fopen(sPath.c_str(), "wb");
    if (!f)
        abort();
    if (nSize)
        std::fwrite(pData, 1, nSize, f);
    std::fclose(f);
}

} // namespace fuzz

// One per target program: each target includes this header from its one source file.
[[maybe_unused]] static fuzz::detail::CScratchRemover s_scratchRemover __attribute__((init_priority(101)));
