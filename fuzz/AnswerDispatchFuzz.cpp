// The answer dispatcher on one scripted server reply per input: a request in flight (after an
// expired one, when the input says so), then the parts of one answer, each handed to the
// dispatcher with its header as the frame layer would. Input: byte 0 the request, byte 1 the
// answer type, byte 2 the number of parts, then each part as a u16 length and its bytes.
#include "StoreFuzz.h"
#include "fuzz/support/AnswerParts.h"
#include "fuzz/support/FuzzSock.h"

#include "dio/CachePath.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/PageViews.h"
#include "dio/RequestQueue.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"

#include <filesystem>

namespace {

const BYTE g_abAnswerTypes[] = {ANSWER_ERROR, 6, 9, 10, 11, 12, 15, 16, 18, 20, 21, ANSWER_PASSWORD_CHANGED,
                                31, 33, 40, 41, 101, 102, 203, 204};

// A notes view waiting for a note and a quote board, both with request tag 1.
class CFuzzView : public CPageView {
public:
    explicit CFuzzView(int iType) : m_iType(iType)
    {
        memcpy(m_abNote + NOTE_NAME_AT, "N0_01.TXT", 10);
    }
    int GetViewType() const override { return m_iType; }
    DWORD GetRequestTag() const override { return 1; }
    HWND GetHandle() const override { return nullptr; }
    bool IsNoteTextVisible() const override { return true; }
    const BYTE* GetKeptNote() const override { return m_abNote; }

private:
    int m_iType;
    BYTE m_abNote[NOTE_RECORD_SIZE] = {};
};

void Ask(TNormalClnt& client, int iWhich)
{
    switch (iWhich % 10) {
    case 0: {
        NewsIndexRecord news {};
        news.m_uId = 5;
        client.RequestNewsText(news);
        break;
    }
    case 1: client.RequestNoteText(0, "N0_01.TXT", 1); break;
    case 2:
    case 3: {
        auto* pList = static_cast<STKMS*>(EMemAlloc(2 * sizeof(STKMS)));
        pList[0] = pList[1] = STKMS {0, 1};
        client.RequestSortData(1, 11, 2, pList, 1, iWhich % 10 == 3);
        break;
    }
    case 4: client.RequestHistory(0, 1, CYC_5MIN, 0, 0, 1); break;
    case 5: client.RequestF10Index(0, 1, 3, 1); break;
    case 6: client.RequestNewsList(0, 0); break;
    case 7: client.RequestTrendDay(0, 1, PackDateTime(2024, 3, 5), 1); break;
    case 8: client.RequestNameTable(0); break;
    default: client.RequestSysMsg(); break;
    }
}

// What the answers wrote, cleared now and then so that appended files stay small.
void ClearTree()
{
    std::error_code error;
    for (const char* szSub : {"data/SH/tick", "data/SH/advice", "data/SH/base", "data/SH/weight", "data/SH/trend",
                              "data/SH/min", "data/SH/min1", "data/SH/hour", "data/SH/day", "data/info", "data/notes", "tmp"})
        std::filesystem::remove_all(fuzz::Tree() + szSub, error);
    std::filesystem::create_directories(fuzz::Tree() + "tmp", error);
    g_NewsIndex.Load();
    // A name-table answer may have replaced the market's rows.
    fuzz::PutMarket(0, fuzz::StockInfo(16), 16);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzz::StartApplication(pArgc, pArgv);
    fuzz::CInTree inTree;
    std::snprintf(g_szTempPath, sizeof g_szTempPath, "%s\\", ProgramPath(fuzz::Tree() + "tmp").c_str());
    static CFuzzView s_notes(VIEW_ZQNOTE), s_board(VIEW_REPORT);
    g_apPageViews = {&s_notes, &s_board};
    ClearTree();
    fuzz::EndInTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static unsigned s_nInputs;
    fuzz::CInTree inTree;
    if (++s_nInputs % 64 == 0)
        ClearTree();
    fuzz::FollowClock(g_apMarkets[0]);

    TNormalClnt client;
    client.m_pRights = fuzz::AllMarketRights();
    ResetRequestQueue();
    g_NewsIndex.m_bListPending = data[0] & 0x80;
    if (data[0] & 0x40) {
        // An expired request of the same kind first: its answer may be the one that comes.
        Ask(client, data[0]);
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
    }
    Ask(client, data[0]);

    BYTE byType = g_abAnswerTypes[data[1] % sizeof g_abAnswerTypes];
    WORD wCount = WORD(1 + data[2] % 8);
    size_t at = 3;
    for (WORD i = 0; i < wCount && at <= size; i++) {
        size_t n = size - at;
        if (i + 1 < wCount && n >= 2) {
            n = std::min<size_t>(size - at - 2, data[at] | data[at + 1] << 8);
            at += 2;
        }
        n = std::min<size_t>(n, FRAME_UNPACK_ROOM);
        if (fuzz::DispatchAnswerPart(client, byType, data + at, n, wCount, i) != 0)
            abort();
        at += n;
    }
    fuzz::Check(strnlen(client.m_szText, sizeof client.m_szText) < sizeof client.m_szText);
    fuzz::Check(g_nReqCount >= 0 && g_nReqCount <= 2);
    fuzz::Check(g_apMarkets[0]->m_uStockCount <= g_apMarkets[0]->m_uCapacity);
    ResetRequestQueue();
    return 0;
}
