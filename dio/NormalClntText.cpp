// The answers that carry texts and lists: the server's error texts, the password change,
// news headlines and texts, notes lists and texts, F10 texts, indexes and sections,
// rankings, and the system and real-time messages.
#include "dio/NormalClnt.h"

#include "dio/AnswerStock.h"
#include "dio/CacheMerge.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/PageViews.h"
#include "dio/RequestQueue.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

char g_szTempPath[260];

namespace {

enum : DWORD {
    ERROR_HEAD = 3, // 2 bytes and the code
    ERROR_SHOWN_FROM = 20, // smaller codes say nothing to the user
    NEWS_HEAD = 2,
    NEWS_RECORD = 90,
    NOTES_HEAD = 2,
    NOTE_WIRE_RECORD = 108,
    F10_TEXT_HEAD = 13,
    F10_INDEX_HEAD = 14,
    F10_ROW = 256,
    F10_SECTION_HEAD = 98,
    MESSAGES_HEAD = 4,
    FAST_CHANGE_RECORD = 11,
};
constexpr int64_t F10_ZERO_PIECE = 1024;
constexpr int RANKING_NAMES = 32768; // "<temp folder><n>.tmp", n below it

enum : BYTE {
    NEWS_HEADLINES = 0,
    NEWS_TEXT = 2,
    NOTES_LIST = 0,
    NOTE_TEXT = 1,
};

WORD IndexDetail(BYTE byIndex)
{
    return WORD(int16_t(int8_t(byIndex)));
}

// A notes list record as the file keeps it.
void ConvertNoteRecord(const BYTE* pWire, BYTE* pFile)
{
    memset(pFile, 0, NOTE_RECORD_SIZE);
    memcpy(pFile, pWire, 6);
    PutWireU16(pFile + 6, 1);
    memcpy(pFile + 8, pWire + 6, 80);
    memcpy(pFile + NOTE_NAME_AT, pWire + 90, 16);
    PutWireU32(pFile + 104, GetWireU32(pWire + 86) & 0x3FFFFFFF);
}

std::string SortDataPath()
{
    return std::string(g_szTempPath) + "sortdata.tmp";
}

// The views of the page window, the last first; a view may go while it is told.
template <class F>
void ForViewsLastFirst(F fn)
{
    std::vector<CPageView*> views = g_apPageViews;
    for (size_t i = views.size(); i-- > 0;) {
        if (!fn(views[i]))
            return;
    }
}

} // namespace

// Answer 2: an error or information text; codes of 20 and above are shown.
void TNormalClnt::OnErrorText(const BYTE* pBody, DWORD nLen)
{
    if (nLen < ERROR_HEAD || pBody[2] < ERROR_SHOWN_FROM)
        return;
    TakeErrorText(pBody, nLen);
    PostMessage(g_hNoticeWindow, UM_SERVER_TEXT, 0, 0);
}

void TNormalClnt::OnPasswordChanged(const BYTE*, DWORD)
{
    std::snprintf(m_szText, sizeof m_szText, "%s", GBK("用户密码修改成功，下次登录时请使用新密码。  "));
    PostMessage(g_hNoticeWindow, UM_SERVER_TEXT, 0, 0);
}

// Answer 15: news headlines into the news index, or a news text whose first part only
// opens it.
void TNormalClnt::OnNews(const BYTE* pBody, DWORD nLen)
{
    if (nLen < NEWS_HEAD)
        return;
    if (pBody[0] == NEWS_HEADLINES) {
        if (IsFirstPart())
            m_uNewsNewest = g_NewsIndex.GetEdgeId(false, 0);
        DWORD nRecords = (nLen - NEWS_HEAD) / NEWS_RECORD;
        g_NewsIndex.Reserve(nRecords);
        for (DWORD i = 0; i < nRecords; i++) {
            const BYTE* p = pBody + NEWS_HEAD + i * NEWS_RECORD;
            NewsIndexRecord record {};
            record.m_uFlags = uint32_t(p[1]) << 1;
            record.m_sTime = GetWireU32(p + 6);
            record.m_uId = GetWireU32(p + 2);
            memcpy(record.m_szTitle, p + 10, sizeof record.m_szTitle - 1);
            g_NewsIndex.Add(record, true);
        }
        if (IsLastPart() && !g_NewsIndex.m_bListPending) {
            // What the quiet connection asked for refreshes the views' rows only.
            const RequestRecord* pAsked = AnswerOwner();
            PostInfo(15, pAsked && pAsked->m_uCookie == NEWS_QUIET_COOKIE ? NEWS_NOTICE_ROWS : NEWS_NOTICE_LIST, 0);
        }
        return;
    }
    if (pBody[0] != NEWS_TEXT)
        return;
    if (IsFirstPart()) {
        // Stored under its owner's id: the text itself names nothing.
        const RequestRecord* pOwner = AnswerOwner();
        m_iNewsTextId = pOwner && pOwner->m_byKind == REQ_NEWS ? int(pOwner->m_uValueA) : -1;
        if (m_iNewsTextId >= 0) {
            char szPath[MAX_PATH_LEN];
            std::snprintf(szPath, sizeof szPath, "%sdata\\info", g_szRoot);
            CreateFolderPath(szPath);
            std::snprintf(szPath, sizeof szPath, "%sdata\\info\\%08u.txt", g_szRoot, unsigned(m_iNewsTextId));
            BeginPartFile(szPath);
        }
        if (!IsLastPart())
            return;
    } else if (m_iNewsTextId >= 0) {
        WritePartFile(pBody + NEWS_HEAD, nLen - NEWS_HEAD);
    }
    if (IsLastPart() && m_iNewsTextId >= 0) {
        (void)CommitPartFile(); // the views read what the cache holds
        PostInfo(15, 2, LPARAM(m_iNewsTextId));
        m_iNewsTextId = -1;
    }
}

// Answer 16: a notes list, or a note's text.
void TNormalClnt::OnNotes(const BYTE* pBody, DWORD nLen)
{
    if (nLen < NOTES_HEAD)
        return;
    char szPath[MAX_PATH_LEN];
    if (pBody[0] == NOTES_LIST) {
        if (IsFirstPart()) {
            std::snprintf(szPath, sizeof szPath, "%sdata\\notes", g_szRoot);
            CreateFolderPath(szPath);
            std::snprintf(szPath, sizeof szPath, "%sdata\\notes\\notes%d.ls2", g_szRoot, int(pBody[1]));
            BeginPartFile(szPath);
        }
        BYTE abRecord[NOTE_RECORD_SIZE];
        for (DWORD i = 0; i + NOTE_WIRE_RECORD <= nLen - NOTES_HEAD; i += NOTE_WIRE_RECORD) {
            ConvertNoteRecord(pBody + NOTES_HEAD + i, abRecord);
            WritePartFile(abRecord, sizeof abRecord);
        }
        if (IsLastPart()) {
            (void)CommitPartFile(); // the views read what the cache holds
            PostInfo(16, 0, LPARAM(pBody[1]));
        }
        return;
    }
    if (pBody[0] != NOTE_TEXT)
        return;
    if (IsFirstPart()) {
        m_szNoteName[0] = 0;
        char szName[17] = {};
        const RequestRecord* pOwner = AnswerOwner();
        if (pOwner && pOwner->m_byKind == REQ_NOTE_TEXT)
            memcpy(szName, pOwner->m_szExtra, 16);
        if (szName[0] && IsSafeFileName(szName, 16)) {
            memcpy(m_szNoteName, szName, sizeof m_szNoteName);
            std::snprintf(szPath, sizeof szPath, "%sdata\\notes", g_szRoot);
            CreateFolderPath(szPath);
            std::snprintf(szPath, sizeof szPath, "%sdata\\notes\\%s", g_szRoot, m_szNoteName);
            BeginPartFile(szPath);
        }
    }
    if (!m_szNoteName[0])
        return;
    WritePartFile(pBody + NOTES_HEAD, nLen - NOTES_HEAD);
    if (!IsLastPart())
        return;
    (void)CommitPartFile(); // the views read what the cache holds
    std::string sName = m_szNoteName;
    m_szNoteName[0] = 0;
    ForViewsLastFirst([&](CPageView* pView) {
        const BYTE* pKept = pView->GetViewType() == VIEW_ZQNOTE && pView->IsNoteTextVisible() ? pView->GetKeptNote() : nullptr;
        if (pKept && strncmp(reinterpret_cast<const char*>(pKept) + NOTE_NAME_AT, sName.c_str(), 16) == 0) {
            BYTE abRecord[NOTE_RECORD_SIZE];
            memcpy(abRecord, pKept, sizeof abRecord);
            pView->ShowNote(abRecord);
        }
        return true;
    });
}

// Answer 21: an instrument's F10 text (the server's own push), which replaces the file whole.
void TNormalClnt::OnF10Text(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < F10_TEXT_HEAD || !TakeStock(pBody, 0, 5, &s))
        return;
    char szPath[MAX_PATH_LEN];
    if (IsFirstPart() && StockPath(s, "base", ".Txt", szPath))
        BeginPartFile(szPath);
    WritePartFile(pBody + F10_TEXT_HEAD, nLen - F10_TEXT_HEAD);
    if (IsLastPart()) {
        (void)CommitPartFile(); // the views read what the cache holds
        PostInfo(21, 0, StockParam(s));
    }
}

// Answer 40: F10 index rows. An answer to a request for the rows beyond those held extends
// the file from those rows, as its owner counted them; any other replaces it whole.
void TNormalClnt::OnF10Index(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < F10_INDEX_HEAD || !TakeStock(pBody, 0, 1, &s))
        return;
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof szSuffix, "%u.idx", unsigned(pBody[9]));
    char szPath[MAX_PATH_LEN];
    if (!StockPath(s, "base", szSuffix, szPath))
        return;
    DWORD nBytes = (nLen - F10_INDEX_HEAD) / F10_ROW * F10_ROW;
    if (IsFirstPart()) {
        const RequestRecord* pOwner = AnswerOwner();
        m_bAppendRows = pOwner && pOwner->m_byKind == REQ_F10_INDEX && pOwner->m_uValueB > 0 ? 1 : 0;
        if (!m_bAppendRows)
            BeginPartFile(szPath);
        else
            m_iRecordsAt = int64_t(pOwner->m_uValueB) * F10_ROW;
    }
    if (!m_bAppendRows) {
        WritePartFile(pBody + F10_INDEX_HEAD, nBytes);
    } else if (m_iRecordsAt >= 0) {
        // Rows go only where the file still reaches: one deleted since drops the rest, and
        // the index is asked again.
        auto whole = [](DWORD n, int64_t) { return n; };
        m_iRecordsAt = WriteRecordsAt(szPath, m_iRecordsAt, 0, F10_ROW, pBody + F10_INDEX_HEAD, nBytes, whole);
        if (m_iRecordsAt == RECORDS_LOST)
            m_bDayAnswerDropped = 1;
    }
    if (!IsLastPart())
        return;
    if (!m_bAppendRows)
        (void)CommitPartFile(); // the views read what the cache holds
    else if (m_iRecordsAt >= 0)
        StampCacheFile(szPath);
    PostInfo(40, IndexDetail(pBody[9]), StockParam(s));
}

// Answer 41: one F10 section, written into the instrument's text file at the offset its
// index gives. An offset beyond F10_TEXT_LIMIT is not followed.
void TNormalClnt::OnF10Section(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < F10_SECTION_HEAD || !TakeStock(pBody, 0, 1, &s))
        return;
    int32_t iOffset = int32_t(GetWireU32(pBody + 90));
    DWORD uAt = iOffset < 0 ? 0 : DWORD(iOffset);
    if (IsFirstPart())
        m_uF10Offset = 0;
    DWORD nText = nLen - F10_SECTION_HEAD;
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof szSuffix, "%u.txt", unsigned(pBody[9]));
    // A section the limit refuses is neither written nor announced, so that no view asks
    // for it again and again.
    if (uAt > F10_TEXT_LIMIT || nText > F10_TEXT_LIMIT - uAt || m_uF10Offset > F10_TEXT_LIMIT - uAt - nText)
        return;
    char szPath[MAX_PATH_LEN];
    if (StockPath(s, "base", szSuffix, szPath)) {
        int fd = PlatOpen(szPath, PF_READ | PF_WRITE | PF_CREATE);
        if (fd >= 0) {
            int64_t iLength = PlatLength(fd);
            if (IsFirstPart() && iLength >= 0 && iLength < int64_t(uAt)) {
                static const BYTE s_abZeros[F10_ZERO_PIECE] = {};
                PlatSeek(fd, iLength, PF_SEEK_SET);
                for (int64_t iLeft = int64_t(uAt) - iLength; iLeft > 0;) {
                    size_t n = size_t(iLeft < F10_ZERO_PIECE ? iLeft : F10_ZERO_PIECE);
                    if (PlatWrite(fd, s_abZeros, n) != int64_t(n))
                        break;
                    iLeft -= int64_t(n);
                }
            }
            int64_t iAt = int64_t(uAt) + m_uF10Offset;
            if (PlatSeek(fd, iAt, PF_SEEK_SET) == iAt) {
                int64_t nWritten = PlatWrite(fd, pBody + F10_SECTION_HEAD, nText);
                if (nWritten > 0)
                    m_uF10Offset += DWORD(nWritten);
            }
            PlatClose(fd);
        }
    }
    if (IsLastPart())
        PostInfo(41, IndexDetail(pBody[9]), StockParam(s));
}

// Answer 101: a server-side ranking, collected in "sortdata.tmp" of the temporary folder.
void TNormalClnt::OnRanking(const BYTE* pBody, DWORD nLen)
{
    if (IsFirstPart())
        BeginPartFile(SortDataPath().c_str());
    WritePartFile(pBody + 1, nLen - 1);
    if (IsLastPart() && CommitPartFile())
        FinishRanking();
}

// Hands the ranking file to the view that asked: under a free name for a normal ranking,
// into the live snapshots for a fast-change one. Without a ranking owning it, it stays.
void TNormalClnt::FinishRanking()
{
    const RequestRecord* pOwner = AnswerOwner();
    if (!pOwner || pOwner->m_byKind != REQ_RANKING)
        return;
    const DWORD uCookie = pOwner->m_uCookie, uSerial = pOwner->m_uValueC;
    const int iFlag = pOwner->m_wTarget;
    std::string sData = SortDataPath();
    if (iFlag == 0) {
        std::minstd_rand random(unsigned(std::time(nullptr)));
        int iFirst = int(random() % RANKING_NAMES);
        char szName[sizeof g_szTempPath + 16];
        int n = -1;
        // The search ends after every name was tried once.
        for (int i = 0; i < RANKING_NAMES && n < 0; i++) {
            std::snprintf(szName, sizeof szName, "%s%d.tmp", g_szTempPath, (iFirst + i) % RANKING_NAMES);
            if (!FileExists(szName))
                n = (iFirst + i) % RANKING_NAMES;
        }
        if (n < 0 || !RenameFile(sData.c_str(), szName))
            return;
        ForViewsLastFirst([&](CPageView* pView) {
            if (pView->GetRequestTag() != uCookie)
                return true;
            PostMessage(pView->GetHandle(), UM_SORT_ANSWER, WPARAM(n), LPARAM(uSerial));
            return false;
        });
        return;
    }
    std::string sRecords;
    ReadWholeFile(sData.c_str(), &sRecords);
    DeleteFile(sData.c_str());
    for (size_t i = 0; i + FAST_CHANGE_RECORD <= sRecords.size(); i += FAST_CHANGE_RECORD) {
        const BYTE* p = reinterpret_cast<const BYTE*>(sRecords.data()) + i;
        TMarketData* pMarket = AnswerMarket(p[0]);
        WORD wRow = GetWireU16(p + 1);
        if (!pMarket || wRow >= pMarket->m_uStockCount)
            continue;
        float fCurrent, fBase;
        memcpy(&fCurrent, p + 3, 4);
        memcpy(&fBase, p + 7, 4);
        // A base below 1 in size truncates to 0 and gives no change; so does a value that is
        // no number, which must not reach the boards.
        float fChange = std::fabs(fBase) < 1.0f ? 0.0f : (fCurrent - fBase) * 100.0f / fBase;
        pMarket->m_pRealData[wRow].m_fQuickChange = std::isfinite(fChange) ? fChange : 0.0f;
    }
    ForViewsLastFirst([&](CPageView* pView) {
        if (pView->GetRequestTag() != uCookie || pView->GetViewType() != VIEW_REPORT)
            return true;
        pView->RepaintFastChangeColumn();
        return false;
    });
}

// Answers 203 and 204: the system messages and the real-time messages, each file replaced
// whole.
void TNormalClnt::OnServerMessages(const BYTE* pBody, DWORD nLen)
{
    if (nLen < MESSAGES_HEAD)
        return;
    bool bRealTime = m_Head.m_byType == 204;
    if (IsFirstPart())
        BeginPartFile(bRealTime ? ".\\RTMSG.TXT" : ".\\SYSMSG.TXT");
    WritePartFile(pBody + MESSAGES_HEAD, nLen - MESSAGES_HEAD);
    if (!IsLastPart())
        return;
    (void)CommitPartFile(); // the views read what the cache holds
    if (bRealTime)
        NetLog("即时消息接收完毕 (DispatchInfo)");
    PostInfo(m_Head.m_byType, 0, bRealTime ? LPARAM(GetWireU32(pBody)) : 0);
}
