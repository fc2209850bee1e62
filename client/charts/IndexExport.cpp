/*
 * Turns indicator groups and definitions into one byte buffer and back, and enciphers that buffer
 * as a whole on its way to disk. CExportWriter appends to m_aData; CExportReader walks the same
 * layout with the cursor m_nPos, so the field order in WriteIndex and ReadIndex has to change
 * together. A reader calls ReadHeader, then FirstIsGroup and ReadGroupName, then Next until the
 * data ends or an item is broken. Definitions read are compiled into the caller's scratch
 * indicator.
 */
#include "client/charts/IndexExport.h"

#include "mqindex/desenc.h"
#include "platform/core/PlatFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>

const char g_szExportKey[17] = "R8KTW2QJ6NXD4HMV";

namespace {

const char kMagic[8] = {'P', 'i', 'O', 'u', 't', 'p', 'r', 't'};
constexpr int32_t kVersion = 1;

// A parameter the indicator files take back: named, its numbers finite and in order.
bool IsSoundParam(const CMqIndexParam& p)
{
    // Finiteness is tested besides the order because an infinite default and maximum would pass
    // the comparisons.
    return p.m_szName[0] && std::isfinite(p.m_dMin) && std::isfinite(p.m_dMax) && std::isfinite(p.m_dDefault) &&
           std::isfinite(p.m_dExtra) && std::isfinite(p.m_dValue) && p.m_dMin <= p.m_dDefault &&
           p.m_dDefault <= p.m_dMax;
}

} // namespace

CExportWriter::CExportWriter()
{
    Put(kMagic, sizeof kMagic);
    Put(&kVersion, 4);
}

void CExportWriter::Put(const void* p, size_t n)
{
    const auto* pb = static_cast<const unsigned char*>(p);
    m_aData.insert(m_aData.end(), pb, pb + n);
}

void CExportWriter::PutText(const char* sz)
{
    const int32_t n = static_cast<int32_t>(std::strlen(sz));
    Put(&n, 4);
    Put(sz, static_cast<size_t>(n));
}

void CExportWriter::WriteGroup(const CMqIndexGroup* pGroup)
{
    char szName[32] = {};
    // Copying at most 31 bytes into a zeroed buffer keeps the name terminated and the rest of the
    // field zero.
    std::memcpy(szName, pGroup->GetName(), strnlen(pGroup->GetName(), 31));
    m_aData.push_back(0);
    Put(szName, sizeof szName);
}

void CExportWriter::WriteIndex(const CMqIndex* pIndex)
{
    char szName[16] = {};
    char szPassword[32] = {};
    std::memcpy(szName, pIndex->GetName(), strnlen(pIndex->GetName(), 15));
    std::memcpy(szPassword, pIndex->GetPassword(), strnlen(pIndex->GetPassword(), 31));
    m_aData.push_back(1);
    Put(szName, sizeof szName);
    Put(szPassword, sizeof szPassword);
    PutText(pIndex->GetDescription());
    const int32_t nParams = static_cast<int32_t>(pIndex->GetParamCount());
    Put(&nParams, 4);
    // The parameters go out as raw memory, 72 bytes each: the name of 32 and five doubles. A
    // changed CMqIndexParam changes the file format.
    Put(pIndex->m_aParams, sizeof(CMqIndexParam) * static_cast<size_t>(nParams));
    PutText(pIndex->GetFormula());
    PutText(pIndex->GetNotes());
    const uint32_t uFlags = pIndex->GetFlags();
    Put(&uFlags, 4);
}

bool WriteExportFile(const char* szPath, const std::vector<unsigned char>& aPlain)
{
    std::vector<unsigned char> aCipher;
    // The limit applies to the enciphered size, the one ReadExportFile compares.
    if (!CDesEnc(g_szExportKey).EncryptData(aPlain.data(), aPlain.size(), &aCipher) || aCipher.size() > kExportMaxBytes)
        return false;
    return WriteFileReplacing(szPath, aCipher.data(), aCipher.size());
}

bool ReadExportFile(const char* szPath, std::vector<unsigned char>* pPlain)
{
    // A larger file is not read into memory.
    const int64_t nSize = GetFileSize(szPath);
    if (nSize < 0 || static_cast<uint64_t>(nSize) > kExportMaxBytes)
        return false;
    std::string sCipher;
    // Checked again because the file may have grown since its size was asked.
    if (!ReadWholeFile(szPath, &sCipher) || sCipher.size() > kExportMaxBytes)
        return false;
    return CDesEnc(g_szExportKey).DecryptData(sCipher.data(), sCipher.size(), pPlain);
}

// The data is not copied and must outlive the reader.
CExportReader::CExportReader(const unsigned char* pData, size_t nSize)
    : m_pData(pData)
    , m_nSize(nSize)
{
}

bool CExportReader::Take(void* p, size_t n)
{
    // Written as a subtraction, which cannot wrap because m_nPos does not pass m_nSize, whereas
    // m_nPos + n could overflow. A refused read moves nothing.
    if (n > m_nSize - m_nPos)
        return false;
    std::memcpy(p, m_pData + m_nPos, n);
    m_nPos += n;
    return true;
}

// A length field: within its cap and the bytes left, else *pFailure says why not.
bool CExportReader::TakeLength(size_t nCap, size_t* pn, ITEM* pFailure)
{
    int32_t n;
    if (!Take(&n, 4)) {
        *pFailure = ITEM_SHORT;
        return false;
    }
    // With the cap of 511, a description length of 600 is damage even if the bytes are there,
    // while 400 with 100 bytes left is a short file.
    if (n < 0 || static_cast<size_t>(n) > nCap) {
        *pFailure = ITEM_DAMAGED;
        return false;
    }
    if (static_cast<size_t>(n) > m_nSize - m_nPos) {
        *pFailure = ITEM_SHORT;
        return false;
    }
    *pn = static_cast<size_t>(n);
    return true;
}

CExportReader::HEADER CExportReader::ReadHeader()
{
    char acMagic[8];
    if (!Take(acMagic, 8) || std::memcmp(acMagic, kMagic, 8) != 0)
        return HEADER_MAGIC;
    int32_t nVersion;
    if (!Take(&nVersion, 4) || nVersion != kVersion)
        return HEADER_VERSION;
    return HEADER_OK;
}

// Uses up the tag byte, so ReadGroupName has to follow, not Next.
bool CExportReader::FirstIsGroup()
{
    unsigned char byTag;
    return Take(&byTag, 1) && byTag == 0;
}

CExportReader::ITEM CExportReader::ReadGroupName()
{
    if (!Take(m_szGroup, sizeof m_szGroup))
        return ITEM_SHORT;
    m_szGroup[31] = 0;
    // The indicator files hold no group without a name.
    return m_szGroup[0] ? ITEM_GROUP : ITEM_DAMAGED;
}

// Data that stops before a tag ended on an item boundary. After ITEM_SKIPPED the cursor is at the
// next item and reading can go on; after ITEM_SHORT or ITEM_DAMAGED it may stand inside an item,
// so the caller has to stop.
CExportReader::ITEM CExportReader::Next(CMqIndex* pScratch)
{
    unsigned char byTag;
    if (!Take(&byTag, 1))
        return ITEM_END;
    if (byTag == 0)
        return ReadGroupName();
    if (byTag != 1)
        return ITEM_DAMAGED;
    return ReadIndex(pScratch);
}

// Reads the whole definition before judging it, so a skipped one leaves the cursor behind it. The
// scratch indicator is complete only on ITEM_INDEX.
CExportReader::ITEM CExportReader::ReadIndex(CMqIndex* pScratch)
{
    pScratch->Clear();
    char szName[16];
    char szPassword[32];
    if (!Take(szName, sizeof szName) || !Take(szPassword, sizeof szPassword))
        return ITEM_SHORT;
    szName[15] = 0;
    szPassword[31] = 0;
    ITEM failure = ITEM_SHORT;
    size_t n = 0;
    if (!TakeLength(kExportMaxDescription, &n, &failure))
        return failure;
    std::string sDescription(reinterpret_cast<const char*>(m_pData + m_nPos), n);
    m_nPos += n;
    if (!TakeLength(MQ_MAX_PARAMS, &n, &failure))
        return failure;
    bool bSound = true;
    CMqIndexParam aParams[MQ_MAX_PARAMS];
    const size_t nParams = n;
    for (size_t i = 0; i < nParams; i++) {
        // TakeLength compared the count itself with the bytes left, not the size it stands for: 3
        // parameters need 216 bytes, so Take checks again for each.
        if (!Take(&aParams[i], sizeof(CMqIndexParam)))
            return ITEM_SHORT;
        aParams[i].m_szName[31] = 0;
        bSound = bSound && IsSoundParam(aParams[i]);
    }
    if (!TakeLength(kExportMaxBytes, &n, &failure))
        return failure;
    const std::string sFormula(reinterpret_cast<const char*>(m_pData + m_nPos), n);
    m_nPos += n;
    if (!TakeLength(kExportMaxBytes, &n, &failure))
        return failure;
    const std::string sNotes(reinterpret_cast<const char*>(m_pData + m_nPos), n);
    m_nPos += n;
    uint32_t uFlags;
    if (!Take(&uFlags, 4))
        return ITEM_SHORT;
    if (!bSound || !szName[0])
        return ITEM_SKIPPED;

    pScratch->SetName(szName);
    pScratch->SetPassword(szPassword);
    pScratch->SetDescription(sDescription.c_str());
    // Added before the compile, as the formula may name them.
    for (size_t i = 0; i < nParams; i++)
        pScratch->AddParam(aParams[i]);
    // Texts end at their first zero byte, as the writer's did.
    if (!pScratch->CompileFormula(sFormula.c_str(), MQ_MODE_LOADING))
        return ITEM_SKIPPED;
    pScratch->SetNotes(sNotes.c_str());
    // The compile, not the file, decides whether the definition needs full recalculation.
    pScratch->SetFlags((uFlags & ~UINT(MIF_FULL_RECALC)) | (pScratch->GetFlags() & MIF_FULL_RECALC));
    return ITEM_INDEX;
}
