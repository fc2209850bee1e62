// A trading program's library for the tests: every fEntrust call appends the record's 52
// bytes, its second argument and its folder argument to "entrust.log" beside the library,
// and answers -1 (not running) while a file "not_running" lies there.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string OwnFolder()
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname)
        return ".";
    std::string s = info.dli_fname;
    size_t i = s.rfind('/');
    return i == std::string::npos ? std::string(".") : s.substr(0, i);
}

} // namespace

// Only its 52 bytes are looked at.
struct EntrustRecord;

extern "C" {

__attribute__((visibility("default"))) int fEntrust(EntrustRecord* pRecord, int iArg, const char* szFolder)
{
    std::string sDir = OwnFolder();
    if (access((sDir + "/not_running").c_str(), F_OK) == 0)
        return -1;
    FILE* f = std::fopen((sDir + "/entrust.log").c_str(), "ab");
    if (!f)
        return -1;
    std::fwrite(pRecord, 1, 52, f);
    int32_t n = iArg;
    std::fwrite(&n, 4, 1, f);
    int32_t nLen = szFolder ? int32_t(std::strlen(szFolder)) : -1;
    std::fwrite(&nLen, 4, 1, f);
    if (nLen > 0)
        std::fwrite(szFolder, 1, size_t(nLen), f);
    std::fclose(f);
    return 1;
}

__attribute__((visibility("default"))) int fQueryAmount()
{
    return 0;
}

#ifndef FAKE_WITHOUT_IS_OPEN
__attribute__((visibility("default"))) int fIsOpen()
{
    return 1;
}
#endif
}
