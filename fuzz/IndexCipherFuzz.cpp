// The enciphered indicator files on arbitrary contents: the system file "..\cfg\MqIndexS.dat"
// and the user's "mqindexu.dat" are deciphered whole and read. The first byte says, for each
// file, whether its part of the input is the file itself (a foreign or damaged file) or a
// clear text that is enciphered with the right key first (so the reader gets past the key
// check), how many bytes to cut from the end of the enciphered system file, and whether the
// file form of the decipherer is compared with the in-memory one; the second
// splits the rest between the two files. A clear text must come back as it went in, the file
// form and the in-memory form must agree, and what is loaded must be whole.
#include "StoreFuzz.h"

#include "mqindex/desenc.h"
#include "mqindex/mqindex.h"
#include "platform/win/MsgBox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_nBoxes;

// The file's bytes: the part itself, or its clear text enciphered.
std::vector<unsigned char> FileBytes(const uint8_t* p, size_t n, bool bClear)
{
    if (!bClear)
        return std::vector<unsigned char>(p, p + n);
    std::vector<unsigned char> cipher;
    fuzz::Check(CDesEnc(g_szMqIndexKey).EncryptData(p, n, &cipher));
    return cipher;
}

void CheckLoaded(CMqIndexManager& manager)
{
    for (CMqIndexGroup* pGroup = manager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext()) {
        UINT uCount = 0;
        for (CMqIndex* pIndex = pGroup->GetFirstIndex(); pIndex; pIndex = pIndex->GetNext()) {
            fuzz::Check(pIndex->GetName()[0] && pIndex->GetParamCount() <= MQ_MAX_PARAMS);
            uCount++;
        }
        fuzz::Check(uCount == pGroup->GetCount() && pGroup->GetName()[0]);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMessageBoxRecorder([](HWND, const std::string&, const std::string&, UINT) {
        g_nBoxes++;
        return IDOK;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzz::CInTree inTree;
    BYTE byControl = data[0];
    size_t nRest = size - 2;
    size_t nSystem = nRest * data[1] / 255;
    std::vector<unsigned char> system = FileBytes(data + 2, nSystem, byControl & 1);
    std::vector<unsigned char> user = FileBytes(data + 2 + nSystem, nRest - nSystem, byControl & 2);
    size_t nCut = std::min<size_t>(system.size(), (byControl >> 2) & 15);
    system.resize(system.size() - nCut);
    fuzz::PutFile("cfg/MqIndexS.dat", system.data(), system.size());
    fuzz::PutFile("user/mqindexu.dat", user.data(), user.size());

    // The file form deciphers to what the in-memory form gives, or fails as it does.
    CDesEnc des(g_szMqIndexKey);
    std::vector<unsigned char> plain;
    bool bPlain = des.DecryptData(system.data(), system.size(), &plain);
    DeleteFile("..\\cfg\\plain.tmp");
    // Deciphering is slow: the file form is compared on some inputs only.
    bool bCompare = byControl & 64;
    BOOL bFile = bCompare && des.DecryptFile("..\\cfg\\MqIndexS.dat", "..\\cfg\\plain.tmp");
    fuzz::Check(!bCompare || bool(bFile) == bPlain);
    if (bPlain && bCompare) {
        std::vector<unsigned char> fromFile;
        if (FILE* f = std::fopen((fuzz::Tree() + "cfg/plain.tmp").c_str(), "rb")) {
            unsigned char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                fromFile.insert(fromFile.end(), buf, buf + n);
            std::fclose(f);
        }
        fuzz::Check(fromFile == plain);
    }
    if (bPlain && (byControl & 1) && nCut == 0)
        fuzz::Check(plain == std::vector<unsigned char>(data + 2, data + 2 + nSystem));
    DeleteFile("..\\cfg\\plain.tmp");

    g_nBoxes = 0;
    std::remove((fuzz::Tree() + "cfg/MqIndexS.dat.damaged").c_str());
    std::remove((fuzz::Tree() + "user/mqindexu.dat.damaged").c_str());
    CMqIndexManager manager;
    int r = manager.LoadIndexFiles();
    CheckLoaded(manager);
    // Without a readable system file the user hears of it; a load that worked shows at most
    // the notice of skipped indicators.
    if (!bPlain)
        fuzz::Check(r == 0 && g_nBoxes >= 1);
    if (r == 1)
        fuzz::Check(g_nBoxes <= 1);
    // A file set aside is kept as it was.
    const std::string sSystemAside = fuzz::GetFile("cfg/MqIndexS.dat.damaged");
    const std::string sUserAside = fuzz::GetFile("user/mqindexu.dat.damaged");
    fuzz::Check(sSystemAside.empty() || sSystemAside == std::string(system.begin(), system.end()));
    fuzz::Check(sUserAside.empty() || sUserAside == std::string(user.begin(), user.end()));
    return 0;
}
