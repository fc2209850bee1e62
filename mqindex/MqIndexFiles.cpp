// The indicator files (system and user, DES-enciphered whole), the parameter file and the
// background save. Clear text stays in memory: it is never written to disk.
#include "mqindex/mqindex.h"

#include "dio/FileKeep.h"
#include "dio/UtilData.h"
#include "mqindex/desenc.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"
#include "platform/core/PlatFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Turns the manager's group list into two enciphered files, one of system indicators and one of
// user indicators, and back; parameter values per period go to a third file of fixed-size records
// that is not enciphered. Loading runs from the raw file through deciphering and record parsing to
// formula compilation, and each outcome decides whether the file is kept as it is, set aside or
// reported. Saving runs the other way and consults the m_abLeftAlone flags that loading set, so
// LoadIndexFiles has to come before a save. Background saves read the group list under m_Lock, and
// FinishSaves waits for them.
const char g_szMqIndexKey[17] = "K7Q2MX9R4TLV8WZ3";

namespace {

// Seven single characters with no terminator, so sizeof gives exactly the 7 bytes that are written
// and compared. As a string literal it would be 8 and change the file layout.
const char kMagic[7] = { 'M', 'q', 'I', 'n', 'd', 'e', 'x' };
// ReadIndexFile accepts this value only, so raising it makes every file already saved read as
// IFR_FOREIGN.
const uint32_t kVersion = 1;
const char kSystemFile[] = "..\\cfg\\MqIndexS.dat";
const char kUserFileName[] = "mqindexu.dat";
const char kParamFileName[] = "iparam.dat";
// Indicator files are small; anything larger is not one of ours.
const int64_t kMaxFileSize = 64 * 1024 * 1024;

constexpr UINT kParamColumns = 16;
// 16 bytes of name plus 8 bytes for each parameter and column: 2064 = 16 + 16 * 16 * 8, which also
// fixes MQ_MAX_PARAMS at 16. Changing either count changes the file format, and the assertion
// below stops the build.
constexpr size_t kParamRecordSize = 16 + MQ_MAX_PARAMS * kParamColumns * sizeof(double);
static_assert(kParamRecordSize == 2064, "a parameter record is 2064 bytes");

// The name is appended with no separator between, so g_szUserPath has to end with one already.
std::string UserFile(const char* pszName)
{
    return std::string(g_szUserPath) + pszName;
}

// The whole file; false when it is missing, unreadable or too large.
bool ReadWholeFile(const char* pszPath, std::vector<unsigned char>* pData)
{
    int fd = PlatOpen(pszPath, PF_READ);
    if (fd < 0)
        return false;
    int64_t iSize = PlatLength(fd);
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    bool bOk = iSize >= 0 && iSize <= kMaxFileSize;
    if (bOk) {
        pData->resize(static_cast<size_t>(iSize));
        // A read that gives fewer bytes than the length counts as a failure; pData may then hold
        // part of the file and must not be used.
        bOk = PlatRead(fd, pData->data(), pData->size()) == iSize;
    }
    PlatClose(fd);
    return bOk;
}

// Whether a file that ReadWholeFile did not give is missing, out of reach, or too large to
// be one of ours.
INDEX_FILE_READ WhyNotRead(const char* pszPath)
{
    // Size is asked first because an oversized file exists too and would otherwise pass for
    // unreadable. The difference matters: an undeciphered file is set aside and may be replaced,
    // an unreadable one is left alone.
    if (GetFileSize(pszPath) > kMaxFileSize)
        return IFR_UNDECIPHERED;
    return FileExists(pszPath) ? IFR_UNREADABLE : IFR_ABSENT;
}

// pPlain is meaningful only with IFR_WHOLE, which here says that the deciphering succeeded;
// whether the records make sense is for ReadIndexFile to find out.
INDEX_FILE_READ ReadDeciphered(const char* pszPath, std::vector<unsigned char>* pPlain)
{
    std::vector<unsigned char> cipher;
    if (!ReadWholeFile(pszPath, &cipher))
        return WhyNotRead(pszPath);
    return CDesEnc(g_szMqIndexKey).DecryptData(cipher.data(), cipher.size(), pPlain) ? IFR_WHOLE : IFR_UNDECIPHERED;
}

void ShowError(const char* pszUtf8)
{
    MessageBox(nullptr, GBK(pszUtf8), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// The text must already be GBK while the caption is still UTF-8, since callers join converted
// messages with paths. Converting the text again here would garble it.
void ShowNotice(const std::string& sGbk, const char* pszCaptionUtf8, UINT uIcon)
{
    MessageBox(nullptr, sGbk.c_str(), GBK(pszCaptionUtf8), MB_OK | uIcon | MB_TOPMOST);
}

// Reads little-endian fields, each checked against the bytes left.
class CRecordReader {
public:
    // Holds a pointer into the caller's buffer, not a copy, so the buffer must outlive the reader.
    CRecordReader(const unsigned char* pData, size_t nSize)
        : m_p(pData)
        , m_nLeft(nSize)
    {
    }
    bool AtEnd() const { return m_nLeft == 0; }
    bool Bytes(void* pOut, size_t n)
    {
        // A request beyond the data left consumes nothing and leaves pOut untouched, so the caller
        // must not use the output after false.
        if (n > m_nLeft)
            return false;
        std::memcpy(pOut, m_p, n);
        Skip(n);
        return true;
    }
    bool U32(uint32_t* pu)
    {
        // Put together byte by byte so that the result does not depend on the machine's byte
        // order: 00 02 00 00 gives 512.
        unsigned char b[4];
        if (!Bytes(b, 4))
            return false;
        *pu = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool U8(unsigned char* pb) { return Bytes(pb, 1); }
    // A length field of at most uLimit bytes that the data left still holds.
    bool Length(uint32_t uLimit, uint32_t* pu) { return U32(pu) && *pu <= uLimit && *pu <= m_nLeft; }
    // A text of n bytes (the length was checked), terminated.
    std::string Text(uint32_t n)
    {
        // There is no bounds check here: n must come from a successful Length() with no other read
        // in between. All n bytes are skipped even when a NUL cuts the text short, which keeps the
        // reader at the next field.
        std::string s(reinterpret_cast<const char*>(m_p), n);
        Skip(n);
        return s.c_str(); // a NUL inside ends the text
    }

private:
    void Skip(size_t n)
    {
        m_p += n;
        m_nLeft -= n;
    }
    const unsigned char* m_p;
    size_t m_nLeft;
};

class CRecordWriter {
public:
    void Bytes(const void* p, size_t n) { m_data.insert(m_data.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n); }
    void U8(unsigned char b) { m_data.push_back(b); }
    void U32(uint32_t u)
    {
        unsigned char b[4] = { static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
            static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24) };
        Bytes(b, 4);
    }
    void Text(const char* psz)
    {
        // A null text is written as length 0 and reads back as an empty one. The terminator is not
        // stored; Length() and Text() on the reading side expect just the count and the bytes.
        uint32_t n = psz ? static_cast<uint32_t>(std::strlen(psz)) : 0;
        U32(n);
        Bytes(psz, n);
    }
    std::vector<unsigned char> m_data;
};

// The clear text of one file: every group, each with the records of one kind.
std::vector<unsigned char> BuildIndexFile(CMqIndexGroup* pFirstGroup, bool bSystem)
{
    // The layout has to match ReadIndexFile field by field, as nothing in a record names its
    // fields. A group is its name, then records that each begin with marker 1, then a 0 marker.
    CRecordWriter out;
    out.Bytes(kMagic, sizeof(kMagic));
    out.U32(kVersion);
    for (CMqIndexGroup* pGroup = pFirstGroup; pGroup; pGroup = pGroup->m_pNext) {
        // The group is written even when it has no index of the wanted kind, so both files carry
        // every group and keep their order. Such a group is just its name and the closing 0.
        out.Bytes(pGroup->m_szName, sizeof(pGroup->m_szName));
        for (CMqIndex* pIndex = pGroup->m_pFirstIndex; pIndex; pIndex = pIndex->m_pNextIndex) {
            if (pIndex->IsSystem() != bSystem)
                continue;
            // Tells the reader that another record follows; the 0 after the loop tells it that the
            // group ends. No count is stored, so skipping indexes of the other kind needs no
            // counting beforehand.
            out.U8(1);
            out.Bytes(pIndex->m_szName, sizeof(pIndex->m_szName));
            out.Bytes(pIndex->m_szPassword, sizeof(pIndex->m_szPassword));
            out.Text(pIndex->m_szDescription);
            out.U32(pIndex->m_uParamCount);
            for (UINT i = 0; i < pIndex->m_uParamCount; i++) {
                const CMqIndexParam& param = pIndex->m_aParams[i];
                out.Bytes(param.m_szName, sizeof(param.m_szName));
                for (double d : { param.m_dMin, param.m_dMax, param.m_dDefault, param.m_dExtra, param.m_dValue })
                    out.Bytes(&d, sizeof(d));
            }
            out.Text(pIndex->m_pszFormula);
            out.Text(pIndex->m_pszNotes);
            out.U32(pIndex->m_uFlags);
        }
        out.U8(0);
    }
    return std::move(out.m_data);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Loading

// Groups and records to the end of the data. A damaged record (a length or count beyond its
// limit or the bytes left, an empty name, a short read) stops the file; what came before
// stays loaded.
INDEX_FILE_READ CMqIndexManager::ReadIndexFile(const unsigned char* pData, size_t nSize, bool bUserFile, int* pnSkipped)
{
    CRecordReader in(pData, nSize);
    char acMagic[7];
    uint32_t uVersion = 0;
    // The checks run left to right, so the version is read only after the magic has matched.
    // Nothing has been added to the manager yet when IFR_FOREIGN is returned.
    if (!in.Bytes(acMagic, sizeof(acMagic)) || std::memcmp(acMagic, kMagic, sizeof(kMagic)) != 0 || !in.U32(&uVersion)
        || uVersion != kVersion)
        return IFR_FOREIGN;

    bool bDamaged = false;
    while (!bDamaged && !in.AtEnd()) {
        char szGroup[32];
        bDamaged = !in.Bytes(szGroup, sizeof(szGroup));
        // The name comes from the file and may fill all 32 bytes, so it is terminated before it is
        // used as a string.
        szGroup[31] = 0;
        bDamaged = bDamaged || !szGroup[0];
        if (bDamaged)
            break;
        // User records join a group of the same name that is already loaded, which is why the
        // system file is loaded first. In the system file each group is created anew without a
        // lookup.
        CMqIndexGroup* pGroup = bUserFile ? FindGroup(szGroup) : nullptr;
        bool bNewGroup = pGroup == nullptr;
        if (bNewGroup) {
            pGroup = new (std::nothrow) CMqIndexGroup;
            if (!pGroup) {
                bDamaged = true;
                break;
            }
            pGroup->SetName(szGroup);
        }
        for (;;) {
            unsigned char byMarker = 0;
            if (!in.U8(&byMarker)) {
                bDamaged = true;
                break;
            }
            if (!byMarker)
                break;
            // Owned here until AddIndex takes it over, so every break or continue below frees a
            // half-read index.
            std::unique_ptr<CMqIndex> pIndex(new (std::nothrow) CMqIndex);
            char szName[16];
            char szPassword[32];
            uint32_t uLen = 0;
            if (!pIndex || !in.Bytes(szName, sizeof(szName)) || !in.Bytes(szPassword, sizeof(szPassword))
                || !in.Length(511, &uLen)) {
                bDamaged = true;
                break;
            }
            szName[15] = 0;
            szPassword[31] = 0;
            std::string sDescription = in.Text(uLen);
            uint32_t uParams = 0;
            // The count is checked before the loop that uses it, so a damaged count cannot ask for
            // more than MQ_MAX_PARAMS parameters.
            if (!szName[0] || !in.U32(&uParams) || uParams > MQ_MAX_PARAMS) {
                bDamaged = true;
                break;
            }
            pIndex->SetName(szName);
            pIndex->SetPassword(szPassword);
            pIndex->SetDescription(sDescription.c_str());
            for (uint32_t i = 0; i < uParams && !bDamaged; i++) {
                CMqIndexParam param;
                // Same order as BuildIndexFile writes them: minimum, maximum, default, extra,
                // value. They are copied as raw doubles, 40 bytes after the name.
                double ad[5];
                bDamaged = !in.Bytes(param.m_szName, sizeof(param.m_szName)) || !in.Bytes(ad, sizeof(ad));
                param.m_szName[31] = 0;
                bDamaged = bDamaged || !param.m_szName[0];
                param.m_dMin = ad[0];
                param.m_dMax = ad[1];
                param.m_dDefault = ad[2];
                param.m_dExtra = ad[3];
                param.m_dValue = ad[4];
                if (!bDamaged)
                    pIndex->AddParam(param);
            }
            // UINT32_MAX sets no limit of its own; the length is still held to the bytes left in
            // the data.
            if (bDamaged || !in.Length(UINT32_MAX, &uLen)) {
                bDamaged = true;
                break;
            }
            std::string sFormula = in.Text(uLen);
            // Compiled after the parameters were added and before the notes and flags are read. A
            // failure is only remembered, because the rest of the record must be consumed first or
            // the next marker would be read from the middle of this one.
            bool bCompiled = pIndex->CompileFormula(sFormula.c_str(), MQ_MODE_LOADING);
            uint32_t uFlags = 0;
            if (!in.Length(UINT32_MAX, &uLen)) {
                bDamaged = true;
                break;
            }
            std::string sNotes = in.Text(uLen);
            if (!in.U32(&uFlags)) {
                bDamaged = true;
                break;
            }
            if (!bCompiled) {
                (*pnSkipped)++;
                // A formula that does not compile costs only its own record. It is counted so that
                // LoadIndexFiles sets the file aside, since the next save would write the file
                // without it.
                continue;
            }
            pIndex->SetNotes(sNotes.c_str());
            pIndex->SetFlags(uFlags);
            pGroup->AddIndex(pIndex.release());
        }
        // Reached after damage as well, so a new group keeps the records read before the damaged
        // one and is not leaked.
        if (bNewGroup)
            AddGroup(pGroup);
    }
    return bDamaged ? IFR_DAMAGED : IFR_WHOLE;
}

INDEX_FILE_READ CMqIndexManager::LoadIndexFile(const char* pszPath, bool bUserFile, int* pnSkipped)
{
    std::vector<unsigned char> plain;
    const INDEX_FILE_READ read = ReadDeciphered(pszPath, &plain);
    return read == IFR_WHOLE ? ReadIndexFile(plain.data(), plain.size(), bUserFile, pnSkipped) : read;
}

std::string CMqIndexManager::KeepIndexFileAside(int iFile, const char* pszPath)
{
    // iFile is the index into m_abLeftAlone as well: 0 is the system file, 1 the user file.
    const bool bSystem = iFile == 0;
    const char* pszWhat = bSystem ? "系统指标" : "自定义指标";
    // Despite its use as text below, this holds the enciphered form of what was loaded; it is
    // handed to KeepFileAside together with the number of records in it.
    std::vector<unsigned char> readable;
    size_t nRecords = 0;
    for (CMqIndexGroup* pGroup = m_pFirstGroup; pGroup; pGroup = pGroup->m_pNext)
        for (CMqIndex* pIndex = pGroup->m_pFirstIndex; pIndex; pIndex = pIndex->m_pNextIndex)
            nRecords += pIndex->IsSystem() == bSystem;
    // What memory holds of the file is what the next save writes into it.
    const std::vector<unsigned char> plain = BuildIndexFile(m_pFirstGroup, bSystem);
    std::string sText;
    if (CDesEnc(g_szMqIndexKey).EncryptData(plain.data(), plain.size(), &readable)
        && !KeepFileAside(pszPath, pszWhat, std::string(readable.begin(), readable.end()), nRecords, &sText).empty())
        return sText;
    // With no copy set aside, the original is the only one, so WriteIndexFiles must refuse from
    // now on. The flag lasts until LoadIndexFiles runs again.
    m_abLeftAlone[iFile] = true;
    return Utf8ToGbk(std::string(pszWhat) + "文件已损坏或版本不符，也无法另存，已原样保留，不会写入：\n") + ShownPath(pszPath);
}

// A file not read whole is set aside and told once, with its full path; one that cannot be
// read is left alone, so that no save replaces what it holds.
int CMqIndexManager::LoadIndexFiles()
{
    const std::string sUserFile = UserFile(kUserFileName);
    // The second pointer refers to sUserFile's buffer, so that string must stay alive and
    // unchanged as long as the array is used.
    const char* const apszPaths[2] = { kSystemFile, sUserFile.c_str() };
    INDEX_FILE_READ aRead[2];
    int anSkipped[2] = {};
    for (int i = 0; i < 2; i++) {
        m_abLeftAlone[i] = false;
        // The user file is read also when the system file is not: a save must not lose it.
        aRead[i] = LoadIndexFile(apszPaths[i], i == 1, &anSkipped[i]);
    }

    std::string sSkipped; // the files set aside only for their skipped records
    for (int i = 0; i < 2; i++) {
        std::string sText;
        // A missing system file is an error, but a missing user file gets no message: it falls
        // through every case here and stays silent.
        if (i == 0 && aRead[0] != IFR_WHOLE)
            sText = GBK(aRead[0] == IFR_FOREIGN || aRead[0] == IFR_DAMAGED
                    ? "系统指标配置文件出错，请重新安装本软件。  "
                    : "读取系统指标配置文件时出现错误，请重新安装本软件。  ");
        else if (i == 1 && aRead[1] == IFR_UNREADABLE)
            sText = GBK("读取自定义指标配置文件时出现错误。  ");
        // The three cases exclude each other. The second relies on the order of the
        // INDEX_FILE_READ values, with those from IFR_UNDECIPHERED up meaning that the content was
        // reached but not wholly understood; keep that order when adding one.
        if (aRead[i] == IFR_UNREADABLE) {
            m_abLeftAlone[i] = true;
            sText += Utf8ToGbk("\n文件无法读取，其中的指标没有载入；为免覆盖，本次不会写入：\n") + ShownPath(apszPaths[i]);
        } else if (aRead[i] >= IFR_UNDECIPHERED) {
            sText += (sText.empty() ? "" : "\n") + KeepIndexFileAside(i, apszPaths[i]);
        } else if (anSkipped[i]) {
            sSkipped += "\n" + KeepIndexFileAside(i, apszPaths[i]);
        }
        if (!sText.empty())
            ShowNotice(sText, i == 0 ? "错误" : "提示", i == 0 ? MB_ICONERROR : MB_ICONWARNING);
    }
    if (anSkipped[0] || anSkipped[1])
        ShowNotice(GBK("部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  ") + sSkipped, "提示", MB_ICONWARNING);
    // Skipped records do not turn the result into 0, but a missing user file does, although it is
    // not reported.
    return aRead[0] == IFR_WHOLE && aRead[1] == IFR_WHOLE ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Saving

// Both files are written beside their targets first; only when both are complete do they
// replace the old ones.
const char* CMqIndexManager::WriteIndexFiles(CMqIndexGroup* pFirstGroup)
{
    // One flag blocks both files, so a save never updates one and leaves the other behind.
    if (m_abLeftAlone[0] || m_abLeftAlone[1])
        return m_abLeftAlone[0] ? "系统指标配置文件无法读取，为免覆盖其中的指标，没有保存。  "
                                : "自定义指标配置文件无法读取，为免覆盖其中的指标，没有保存。  ";
    CDesEnc des(g_szMqIndexKey);
    std::vector<unsigned char> aCipher[2];
    for (int i = 0; i < 2; i++) {
        // Both files are built and enciphered in memory before either is opened, so an error up to
        // here touches nothing on disk.
        std::vector<unsigned char> plain = BuildIndexFile(pFirstGroup, i == 0);
        if (!des.EncryptData(plain.data(), plain.size(), &aCipher[i]))
            return "保存指标时出现错误：无法写入文件。  ";
        // A file the loader would not read is not written.
        if (aCipher[i].size() > static_cast<uint64_t>(kMaxFileSize))
            return "保存指标时出现错误：指标内容过多，无法写入文件。  ";
    }
    std::string sUserFile = UserFile(kUserFileName);
    CFileReplacer system(kSystemFile);
    CFileReplacer user(sUserFile.c_str());
    if (!system.IsOpen() || !user.IsOpen())
        return "保存指标时出现错误：打开文件失败。  ";
    if (!system.Write(aCipher[0].data(), aCipher[0].size()) || !user.Write(aCipher[1].data(), aCipher[1].size()))
        return "保存指标时出现错误：无法写入文件。  ";
    if (!system.Commit() || !user.Commit())
        return "保存指标时出现错误：无法写入文件。  ";
    return nullptr;
}

// Runs on the caller's thread and takes no lock itself, so the list given must not change until it
// returns.
int CMqIndexManager::SaveIndexFiles(CMqIndexGroup* pFirstGroup)
{
    const char* pszError = WriteIndexFiles(pFirstGroup);
    if (pszError) {
        ShowError(pszError);
        return 0;
    }
    return 1;
}

int IndexSaveThread(CMqIndexManager* pManager)
{
    const char* pszError;
    {
        // Keeps the group list still while it is walked. The message returned is a string literal,
        // so it stays valid after the lock is gone.
        EAutoLock lock(pManager->m_Lock);
        pszError = pManager->WriteIndexFiles(pManager->m_pFirstGroup);
    }
    // Reported after the lock is left: the message box waits for the GUI thread.
    if (pszError)
        ShowError(pszError);
    return 0;
}

BOOL CMqIndexManager::SaveInBackground()
{
    std::lock_guard<std::mutex> guard(m_SaveJobsLock);
    // Finished jobs are removed here, before a new one starts, so the list does not grow with
    // every save. After an erase i stays, because the next job has moved into its place.
    for (size_t i = 0; i < m_apSaveJobs.size();) {
        if (m_apSaveJobs[i]->bDone) {
            m_apSaveJobs[i]->thread.join();
            m_apSaveJobs.erase(m_apSaveJobs.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            i++;
        }
    }
    auto pJob = std::make_unique<SAVE_JOB>();
    // The thread gets the plain pointer because pJob is moved into the list below; the move
    // changes the owner, not the object's address.
    SAVE_JOB* p = pJob.get();
    try {
        p->thread = std::thread([this, p] {
            IndexSaveThread(this);
            // Set last, so whoever sees it can join without waiting for a save or a message box.
            p->bDone = true;
        });
    } catch (const std::system_error&) {
        return FALSE;
    }
    m_apSaveJobs.push_back(std::move(pJob));
    return TRUE;
}

void CMqIndexManager::FinishSaves()
{
    std::vector<std::unique_ptr<SAVE_JOB>> apJobs;
    {
        // The jobs are taken out under the lock and awaited without it. ProcessMessages below may
        // run a handler that calls SaveInBackground, which would block for good on a mutex this
        // thread still held.
        std::lock_guard<std::mutex> guard(m_SaveJobsLock);
        apJobs.swap(m_apSaveJobs);
    }
    for (auto& pJob : apJobs) {
        // Polls instead of joining at once: a save that failed shows a message box that needs the
        // GUI thread, and a bare join on that thread would leave both waiting for each other.
        while (!pJob->bDone) {
            if (IsGuiThread())
                ProcessMessages();
            Sleep(2);
        }
        pJob->thread.join();
    }
}

// ---------------------------------------------------------------------------------------
// Parameter values per period

namespace {

// Copied to and from the file as it lies in memory. Values are grouped by parameter, then by
// period: parameter 2, period 5 is at byte 16 + (2 * 16 + 5) * 8 = 312 of the record.
struct PARAM_RECORD {
    char szName[16];
    double adValues[MQ_MAX_PARAMS][kParamColumns];
};
static_assert(sizeof(PARAM_RECORD) == kParamRecordSize, "PARAM_RECORD is the file's record");

// How the parameter file was read.
enum PARAM_FILE_READ {
    PARAM_ABSENT,
    PARAM_UNREADABLE, // there, but it cannot be read
    PARAM_FOREIGN,    // short, too large or of another version: no records
    PARAM_PART,       // the whole records of a file that ends inside one
    PARAM_WHOLE,
};

// The whole records of the parameter file.
PARAM_FILE_READ ReadParamFile(std::vector<PARAM_RECORD>* pRecords)
{
    pRecords->clear();
    std::vector<unsigned char> data;
    const std::string sPath = UserFile(kParamFileName);
    if (!ReadWholeFile(sPath.c_str(), &data)) {
        const INDEX_FILE_READ why = WhyNotRead(sPath.c_str());
        return why == IFR_ABSENT ? PARAM_ABSENT : why == IFR_UNREADABLE ? PARAM_UNREADABLE : PARAM_FOREIGN;
    }
    // Stays 0 for a file shorter than 4 bytes, which is then refused as foreign. That also keeps
    // the size() - 4 below from wrapping around.
    int32_t nVersion = 0;
    if (data.size() >= 4)
        std::memcpy(&nVersion, data.data(), 4);
    if (nVersion != 1)
        return PARAM_FOREIGN;
    // Rounds down to whole records: a file of 5000 bytes has 4996 after the version, giving 2
    // records and 868 bytes over, hence PARAM_PART.
    size_t nRecords = (data.size() - 4) / kParamRecordSize;
    pRecords->resize(nRecords);
    if (nRecords)
        std::memcpy(pRecords->data(), data.data() + 4, nRecords * kParamRecordSize);
    return (data.size() - 4) % kParamRecordSize == 0 ? PARAM_WHOLE : PARAM_PART;
}

std::vector<unsigned char> BuildParamFile(const std::vector<PARAM_RECORD>& records)
{
    std::vector<unsigned char> data(4 + records.size() * kParamRecordSize);
    int32_t nVersion = 1;
    std::memcpy(data.data(), &nVersion, 4);
    if (!records.empty())
        std::memcpy(data.data() + 4, records.data(), records.size() * kParamRecordSize);
    return data;
}

// The result points into the vector and is invalid once a record is added. If a name occurs twice,
// the first record wins.
PARAM_RECORD* FindParamRecord(std::vector<PARAM_RECORD>& records, const char* pszName)
{
    for (PARAM_RECORD& record : records) {
        // The name in a record may fill all 16 bytes with no terminator, so it is compared through
        // a copy one byte longer.
        char szName[17] = {};
        std::memcpy(szName, record.szName, 16);
        if (GbkStrICmp(szName, pszName) == 0)
            return &record;
    }
    return nullptr;
}

bool IsCycle(int nCycle)
{
    return nCycle >= 0 && nCycle < static_cast<int>(kParamColumns);
}

} // namespace

// Works on this index and all that follow it in its chain, from the last to the first, and reads
// the file at most once, when the first index that has a name and parameters needs it.
void CMqIndex::LoadParamValues(int nCycle)
{
    std::vector<CMqIndex*> apChain;
    for (CMqIndex* p = this; p; p = p->m_pNextIndex)
        apChain.push_back(p);
    std::vector<PARAM_RECORD> records;
    bool bFile = false;
    bool bRead = false;
    for (auto it = apChain.rbegin(); it != apChain.rend(); ++it) {
        CMqIndex* pIndex = *it;
        if (!pIndex->m_szName[0] || !pIndex->m_uParamCount || !IsCycle(nCycle))
            continue;
        if (!bRead) {
            bRead = true;
            const PARAM_FILE_READ read = ReadParamFile(&records);
            bFile = read == PARAM_WHOLE || read == PARAM_PART;
            // A file of another version stays as it is, and so do the values.
            if (!bFile && read != PARAM_ABSENT)
                return;
        }
        // With no parameter file, the values come from the manager's index of the same name. An
        // index that is itself the definition keeps its own.
        if (!bFile) {
            const CMqIndex* pDefinition = g_IndexManager.FindIndex(pIndex->m_szName);
            if (pDefinition && pDefinition != pIndex)
                for (UINT p = 0; p < pIndex->m_uParamCount && p < pDefinition->m_uParamCount; p++)
                    pIndex->m_aParams[p].m_dValue = pDefinition->m_aParams[p].m_dValue;
            continue;
        }
        PARAM_RECORD* pRecord = FindParamRecord(records, pIndex->m_szName);
        if (!pRecord)
            continue;
        for (UINT p = 0; p < pIndex->m_uParamCount; p++) {
            CMqIndexParam& param = pIndex->m_aParams[p];
            double v = pRecord->adValues[p][nCycle];
            // Infinity and NaN fall back to the default, finite values are brought into range:
            // with 1 to 100, 250 becomes 100 and -3 becomes 1. The minimum is applied last and so
            // wins if the limits are crossed.
            if (std::isfinite(v)) {
                if (v > param.m_dMax)
                    v = param.m_dMax;
                if (!(v >= param.m_dMin))
                    v = param.m_dMin;
            } else {
                v = param.m_dDefault;
            }
            param.m_dValue = v;
        }
    }
}

// Period 0 stands for all periods: its values fill every column. Any other period changes its own
// column only.
void CMqIndex::SaveParamValues(int nCycle)
{
    if (!m_szName[0] || !m_uParamCount || !IsCycle(nCycle))
        return;
    const CMqIndex* pDefinition = g_IndexManager.FindIndex(m_szName);
    // A complete record, used when the file has none for this name or when period 0 replaces it.
    // For period 5 column 5 gets the current values and the other 15 get the definition's, or this
    // index's own where there is no separate definition. Rows past m_uParamCount stay 0.
    PARAM_RECORD fresh {};
    std::memcpy(fresh.szName, m_szName, sizeof(fresh.szName));
    for (UINT p = 0; p < m_uParamCount; p++) {
        double dDefined = pDefinition && pDefinition != this && p < pDefinition->m_uParamCount
            ? pDefinition->m_aParams[p].m_dValue
            : m_aParams[p].m_dValue;
        for (UINT c = 0; c < kParamColumns; c++)
            fresh.adValues[p][c] = nCycle == 0 || c == static_cast<UINT>(nCycle) ? m_aParams[p].m_dValue : dDefined;
    }

    // The file is rewritten whole through a temporary file: a failed write leaves it as it was.
    // One that cannot be read is never replaced; one not read whole is set aside first, what
    // was read of it written back.
    const std::string sPath = UserFile(kParamFileName);
    std::vector<PARAM_RECORD> records;
    const PARAM_FILE_READ read = ReadParamFile(&records);
    if (read == PARAM_UNREADABLE) {
        ShowNotice(Utf8ToGbk("指标参数文件无法读取，为免覆盖其中的参数，没有保存：\n") + ShownPath(sPath.c_str()), "错误",
            MB_ICONERROR);
        return;
    }
    // A foreign file gave no records, so what is written afterwards holds only this index; a
    // partial one keeps its whole records. Either way the old file must be set aside before the
    // write below, or the save is given up.
    if (read == PARAM_FOREIGN || read == PARAM_PART) {
        const std::vector<unsigned char> readable = BuildParamFile(records);
        std::string sText;
        if (KeepFileAside(sPath.c_str(), "指标参数", std::string(readable.begin(), readable.end()), records.size(), &sText)
                .empty()) {
            ShowNotice(Utf8ToGbk("指标参数文件已损坏或版本不符，也无法另存，已原样保留，没有保存：\n")
                    + ShownPath(sPath.c_str()),
                "错误", MB_ICONERROR);
            return;
        }
        ShowNotice(sText, "提示", MB_ICONWARNING);
    }
    PARAM_RECORD* pRecord = FindParamRecord(records, m_szName);
    if (!pRecord) {
        records.push_back(fresh);
    } else if (nCycle == 0) {
        *pRecord = fresh;
    } else {
        // Only this period's column changes; the values saved for the other periods stay.
        for (UINT p = 0; p < m_uParamCount; p++)
            pRecord->adValues[p][nCycle] = m_aParams[p].m_dValue;
    }
    const std::vector<unsigned char> data = BuildParamFile(records);
    if (!WriteFileReplacing(sPath.c_str(), data.data(), data.size()))
        ShowNotice(Utf8ToGbk("指标参数无法保存：\n") + ShownPath(sPath.c_str()), "错误", MB_ICONERROR);
}
