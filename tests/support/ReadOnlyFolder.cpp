#include "support/ReadOnlyFolder.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

namespace {

bool SetPassModes(bool bOn)
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct aCaps[2] {};
    if (syscall(SYS_capget, &header, aCaps) != 0)
        return false;
    const unsigned uBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER);
    if (bOn)
        aCaps[0].effective |= aCaps[0].permitted & uBits;
    else
        aCaps[0].effective &= ~uBits;
    return syscall(SYS_capset, &header, aCaps) == 0;
}

} // namespace

CReadOnlyFolder::CReadOnlyFolder(const std::string& sNative)
{
    namespace fs = std::filesystem;
    std::vector<std::string> aPaths;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(sNative, ec))
        aPaths.push_back(e.path().string());
    aPaths.push_back(sNative);
    for (const std::string& s : aPaths) {
        struct stat st {};
        if (stat(s.c_str(), &st) == 0 && chmod(s.c_str(), (st.st_mode & 07777) & ~0222) == 0)
            m_aModes.emplace_back(s, st.st_mode & 07777);
    }
    m_bSet = SetPassModes(false);
}

CReadOnlyFolder::~CReadOnlyFolder()
{
    SetPassModes(true);
    for (auto it = m_aModes.rbegin(); it != m_aModes.rend(); ++it)
        chmod(it->first.c_str(), it->second);
}
