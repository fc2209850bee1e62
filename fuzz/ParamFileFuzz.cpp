// The parameter file "iparam.dat" on arbitrary contents: a chain of two indicators takes its
// values for the period the first byte picks (some past the last period), then saves them and
// reads them back. Values must stay within their parameter's limits, a file of another
// version must leave them alone, a file not read whole must be set aside as it was and told
// before the save, and what was saved must read back the same, from a file of whole records.
#include "StoreFuzz.h"

#include "mqindex/mqindex.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

int g_nBoxes;

struct INDICATOR {
    const char* szName;
    double adLimits[3][3]; // minimum, maximum, value
};

const INDICATOR kIndicators[] = {
    {"MACD", {{2, 200, 12}, {2, 200, 26}, {2, 200, 9}}},
    {"kdj", {{1, 100, 9}, {-5, 5, 0.5}, {0, 1e9, 3}}},
};

// The two indicators chained as a chart holds them (the first owns the rest of the chain),
// with the values they start from.
std::unique_ptr<CMqIndex> MakeChain()
{
    CMqIndex* apIndex[2] = {new CMqIndex, new CMqIndex};
    for (int i = 0; i < 2; i++) {
        apIndex[i]->SetName(kIndicators[i].szName);
        for (int p = 0; p < 3; p++) {
            CMqIndexParam param {};
            std::snprintf(param.m_szName, sizeof param.m_szName, "P%d", p + 1);
            param.m_dMin = kIndicators[i].adLimits[p][0];
            param.m_dMax = kIndicators[i].adLimits[p][1];
            param.m_dDefault = param.m_dValue = kIndicators[i].adLimits[p][2];
            fuzz::Check(apIndex[i]->AddParam(param));
        }
    }
    apIndex[0]->SetNext(apIndex[1]);
    return std::unique_ptr<CMqIndex>(apIndex[0]);
}

// The chain's indicators by position.
struct CHAIN {
    CMqIndex* apIndex[2];
    explicit CHAIN(CMqIndex* pFirst) : apIndex {pFirst, pFirst->GetNext()} {}
    CMqIndex& operator[](int i) { return *apIndex[i]; }
};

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
    if (size < 1)
        return 0;
    fuzz::CInTree inTree;
    int nCycle = data[0] % 18;
    fuzz::PutFile("user/iparam.dat", data + 1, size - 1);
    const std::string sAside = fuzz::Tree() + "user/iparam.dat.damaged";
    std::remove(sAside.c_str());
    g_nBoxes = 0;

    std::unique_ptr<CMqIndex> pChain = MakeChain();
    CHAIN chain(pChain.get());
    chain[0].LoadParamValues(nCycle);
    int32_t nVersion = 0;
    if (size >= 5)
        std::memcpy(&nVersion, data + 1, 4);
    for (int i = 0; i < 2; i++) {
        for (UINT p = 0; p < chain[i].m_uParamCount; p++) {
            const CMqIndexParam& param = chain[i].m_aParams[p];
            fuzz::Check(param.m_dValue >= param.m_dMin && param.m_dValue <= param.m_dMax);
            if (nVersion != 1)
                fuzz::Check(param.m_dValue == kIndicators[i].adLimits[p][2]);
        }
    }

    // What is saved reads back the same, into indicators that start from other values.
    for (int i = 0; i < 2; i++)
        chain[i].SaveParamValues(nCycle);
    if (nCycle >= 16)
        return 0;
    const bool bWhole = nVersion == 1 && (size - 5) % 2064 == 0;
    if (bWhole)
        fuzz::Check(g_nBoxes == 0 && !FileExists(ProgramPath(sAside).c_str()));
    else
        fuzz::Check(g_nBoxes == 1 && fuzz::GetFile("user/iparam.dat.damaged") == std::string(data + 1, data + size));
    std::string sFile = fuzz::GetFile("user/iparam.dat");
    fuzz::Check(sFile.size() >= 4 + 2 * 2064 && (sFile.size() - 4) % 2064 == 0);
    fuzz::Check(sFile.compare(0, 4, std::string("\1\0\0\0", 4)) == 0);
    std::unique_ptr<CMqIndex> pAgain = MakeChain();
    CHAIN again(pAgain.get());
    for (int i = 0; i < 2; i++)
        for (UINT p = 0; p < again[i].m_uParamCount; p++)
            again[i].m_aParams[p].m_dValue = again[i].m_aParams[p].m_dMin;
    again[0].LoadParamValues(nCycle);
    for (int i = 0; i < 2; i++)
        for (UINT p = 0; p < chain[i].m_uParamCount; p++)
            fuzz::Check(again[i].m_aParams[p].m_dValue == chain[i].m_aParams[p].m_dValue);
    return 0;
}
