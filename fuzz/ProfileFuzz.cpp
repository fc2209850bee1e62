// The profile reader on arbitrary file contents: lists every section and its lines, reads
// every key, then sets one key in the first sections and checks that it reads back.
#include "fuzz/support/Scratch.h"
#include "platform/core/Profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string& FilePath()
{
    static const std::string s_sPath = [] {
        return fuzz::ScratchFolder("telvaro-profile-fuzz") + "fuzz.ini";
    }();
    return s_sPath;
}

std::vector<std::string> SplitList(const char* buf, DWORD n)
{
    std::vector<std::string> items;
    for (DWORD i = 0; i < n; i += DWORD(strlen(buf + i)) + 1)
        items.emplace_back(buf + i);
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = FilePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);

    static char buf[65536];
    std::vector<std::string> sections = SplitList(buf, GetPrivateProfileSectionNames(buf, sizeof buf, path.c_str()));
    char value[64];
    for (const std::string& section : sections) {
        DWORD n = GetPrivateProfileSection(section.c_str(), buf, sizeof buf, path.c_str());
        for (const std::string& line : SplitList(buf, n)) {
            std::string key = line.substr(0, line.find('='));
            GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, path.c_str());
            GetPrivateProfileInt(section.c_str(), key.c_str(), 0, path.c_str());
        }
    }
    // Small buffers exercise the cutting rules.
    GetPrivateProfileSectionNames(value, 7, path.c_str());
    // A few sections only: every write goes to the disk.
    if (sections.size() > 4)
        sections.resize(4);
    for (const std::string& section : sections) {
        if (!WritePrivateProfileString(section.c_str(), "FuzzKey", "set", path.c_str()))
            abort();
        GetPrivateProfileString(section.c_str(), "FuzzKey", "", value, sizeof value, path.c_str());
        if (strcmp(value, "set") != 0)
            abort();
    }
    return 0;
}
