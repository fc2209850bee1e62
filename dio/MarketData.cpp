/*
 * Owns the in-memory tables of one market and converts between minutes of the day and positions in
 * a class's trading day. The constructor allocates the tables and sets the clock and class days;
 * Load then fills the names, whose count bounds the later work on rows, and after them the cached
 * quotes. The name table gives each row its class, and the class's periods drive the minute
 * functions. A failed allocation sets m_uError, which makes Load refuse and keeps the destructor
 * from writing the quote cache.
 */
#include "dio/MarketData.h"

#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/HistoryRequests.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
T* AllocTable(DWORD uRows)
{
    return static_cast<T*>(EMemAlloc(sizeof(T) * static_cast<size_t>(uRows)));
}

template <class T>
void FreeTable(T*& pTable)
{
    if (pTable)
        EMemFree(pTable);
    pTable = nullptr;
}

// Cuts the blanks after the last other byte of a fixed field, which ends terminated.
void CutTrailingBlanks(char* szField, size_t nSize)
{
    // The last byte is given up for the terminator, so an 8-byte field holds at most 7 characters.
    szField[nSize - 1] = 0;
    size_t n = std::strlen(szField);
    while (n > 0 && szField[n - 1] == ' ')
        n--;
    szField[n] = 0;
}

int PeriodCount(const MarketClassInfo* pClass)
{
    // The count comes with the market's data, so it is capped to keep loops over the open and
    // close arrays inside them.
    return pClass->m_byPeriodCount < MAX_PERIODS ? pClass->m_byPeriodCount : MAX_PERIODS;
}

void ShowError(const char* szUtf8Text)
{
    MessageBox(nullptr, GBK(szUtf8Text), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

} // namespace

void ClearRealRecords(RealDataRecord* pRecords, DWORD uCount)
{
    std::memset(pRecords, 0, sizeof(RealDataRecord) * static_cast<size_t>(uCount));
    // Zero could pass for a real change, so an unfilled value needs its own mark after the memset.
    for (DWORD i = 0; i < uCount; i++)
        pRecords[i].m_fQuickChange = QUICK_CHANGE_UNFILLED;
}

TMarketData::TMarketData(int iMarket, MarketInfo info)
    : m_byMarket(iMarket >= 0 && iMarket < MAX_MARKETS ? static_cast<BYTE>(iMarket) : 0)
    , m_uCapacity(info.m_wCapacity)
    , m_sInfo(info)
    , m_uError(0)
    , m_uStockCount(0)
    , m_sToday(0)
    , m_asClassDate()
    , m_wCurrentMinute(0)
    , m_wLongestDay(0)
    , m_pNameTable(nullptr)
    , m_pTradeCodes(nullptr)
    , m_pRealData(nullptr)
    , m_pRecentPrices(nullptr)
    , m_pSnapshots(nullptr)
    , m_pBrokerQueues(nullptr)
{
    char szFolder[MAX_PATH_LEN];
    std::snprintf(szFolder, sizeof(szFolder), "%sdata", g_szRoot);
    CreateFolderPath(szFolder);

    m_pNameTable = AllocTable<NameTableRow>(m_uCapacity);
    if (m_byMarket == 3)
        m_pTradeCodes = AllocTable<TradeCodeRow>(m_uCapacity);
    m_pRealData = AllocTable<RealDataRecord>(m_uCapacity);
    m_pRecentPrices = AllocTable<RecentPricesRow>(m_uCapacity);
    m_pSnapshots = AllocTable<SnapshotRow>(m_uCapacity);
    m_pBrokerQueues = AllocTable<BrokerQueueRow>(m_uCapacity);
    // m_pTradeCodes is left out of this test: it stays null for markets other than 3, and
    // LoadNameTable checks it before use.
    if (!m_pNameTable || !m_pRealData || !m_pRecentPrices || !m_pSnapshots || !m_pBrokerQueues) {
        m_uError = MARKET_ERROR_MEMORY;
        return;
    }

    int iClasses = m_sInfo.m_wClassCount < MAX_CLASSES ? m_sInfo.m_wClassCount : MAX_CLASSES;
    for (int i = 0; i < iClasses; i++) {
        WORD wMinutes = TradingMinutes(i);
        m_sInfo.m_aClasses[i].m_wTradingMinutes = wMinutes;
        if (wMinutes > m_wLongestDay)
            m_wLongestDay = wMinutes;
    }

    // The order matters from here on: the minute is taken from the shifted today, and both the
    // minute indexes and the class days are worked out from that minute.
    m_sToday = TUtilData::m_sCurrentTime;
    ShiftHours(&m_sToday, m_sInfo.m_sHourOffset);
    m_wCurrentMinute = static_cast<WORD>(DateTimeHour(m_sToday) * 60 + DateTimeMinute(m_sToday));
    for (int i = 0; i < iClasses; i++)
        m_sInfo.m_aClasses[i].m_wMinuteIndex = MinuteIndex(m_wCurrentMinute, i);
    SetClassDaysFromToday();
}

bool TMarketData::SetClassDaysFromToday()
{
    bool bChanged = false;
    const int iClasses = m_sInfo.m_wClassCount < MAX_CLASSES ? m_sInfo.m_wClassCount : MAX_CLASSES;
    for (int i = 0; i < iClasses; i++) {
        PackedDateTime tDay = m_sToday;
        // A class that has not started yet still belongs to the day before, so its date stays
        // behind m_sToday. The result compares dates alone, so a mere change of time reports
        // false.
        if (!IsDayStarted(i))
            DecDay(&tDay);
        bChanged |= DateTimeDate(tDay) != DateTimeDate(m_asClassDate[i]);
        m_asClassDate[i] = tDay;
    }
    return bChanged;
}

TMarketData::~TMarketData()
{
    // Must come before the tables are freed. After a failed allocation m_pRealData may be null,
    // hence the test.
    if (m_uError == 0)
        WriteRealDataFile(m_uStockCount);
    FreeTable(m_pNameTable);
    FreeTable(m_pTradeCodes);
    FreeTable(m_pRealData);
    FreeTable(m_pRecentPrices);
    FreeTable(m_pSnapshots);
    FreeTable(m_pBrokerQueues);
}

const MarketClassInfo* TMarketData::GetClassInfo(int iClass) const
{
    if (iClass < 0 || iClass >= m_sInfo.m_wClassCount || iClass >= MAX_CLASSES)
        return nullptr;
    return &m_sInfo.m_aClasses[iClass];
}

bool TMarketData::Load(int iFlag)
{
    if (m_uError != 0)
        return false;
    // A zero flag keeps the names already loaded and refreshes just the quotes. Otherwise the
    // names come from the local file when there is no history client, and through the client when
    // there is one.
    if (iFlag) {
        if (!g_pHistoryClient) {
            char szPath[MAX_PATH_LEN];
            if (!MarketFilePath(szPath, m_sInfo, "nametbl") || !FileExists(szPath)) {
                ShowError("市场信息不存在，不能脱机浏览。请连接服务器查看。");
                return false;
            }
            LoadNameTable();
        } else if (!SyncNameTable()) {
            return false;
        }
    }

    ClearRealRecords(m_pRealData, m_uCapacity);
    char szPath[MAX_PATH_LEN];
    if (MarketFilePath(szPath, m_sInfo, "real")) {
        int hFile = FileOpen(szPath, "rb");
        if (hFile != -1) {
            DWORD uSize = FileLength(hFile);
            if (uSize % sizeof(RealDataRecord) == 0) {
                DWORD uRecords = uSize / sizeof(RealDataRecord);
                // Quotes are matched to names by row alone, so records past the last named row are
                // left out. The name table therefore has to be loaded first.
                if (uRecords > m_uStockCount)
                    uRecords = m_uStockCount;
                if (FileRead(hFile, m_pRealData, sizeof(RealDataRecord), uRecords) != sizeof(RealDataRecord) * uRecords)
                    ClearRealRecords(m_pRealData, m_uCapacity);
            }
            FileClose(hFile);
        }
    }

    std::memset(m_pRecentPrices, 0, sizeof(RecentPricesRow) * m_uCapacity);
    ClearAllSnapshotRows();
    return true;
}

bool TMarketData::SyncNameTable()
{
    if (g_pHistoryClient && g_pHistoryClient->DownloadNameTables(m_byMarket) >= 0)
        return true;
    // The client is shared through a global, so one failed download takes it away from its other
    // users too, and the next Load with a flag takes the offline path.
    delete g_pHistoryClient;
    g_pHistoryClient = nullptr;
    ShowError("网络故障，下载市场信息失败。");
    return false;
}

void TMarketData::LoadNameTable()
{
    char szPath[MAX_PATH_LEN];
    if (!MarketFilePath(szPath, m_sInfo, "nametbl"))
        return;
    int hFile = FileOpen(szPath, "rb");
    if (hFile == -1)
        return;
    DWORD uRows = FileLength(hFile) / sizeof(NameTableRow);
    if (uRows > m_uCapacity)
        uRows = m_uCapacity;
    DWORD uRead = FileRead(hFile, m_pNameTable, sizeof(NameTableRow), uRows);
    FileClose(hFile);
    m_uStockCount = uRead / sizeof(NameTableRow);
    m_uNameLoads++;

    int iLastClass = m_sInfo.m_wClassCount > 0 ? m_sInfo.m_wClassCount - 1 : 0;
    for (DWORD i = 0; i < m_uStockCount; i++) {
        NameTableRow& row = m_pNameTable[i];
        row.m_wRow = static_cast<WORD>(i);
        // The row belongs to this market whatever the file says, and its class indexes the
        // market's class table.
        row.m_byMarket = m_byMarket;
        // With 5 classes a row claiming class 9 gets class 4. With none it gets 0, for which
        // GetClassInfo returns null.
        if (row.m_byClass >= m_sInfo.m_wClassCount)
            row.m_byClass = static_cast<BYTE>(iLastClass);
        CutTrailingBlanks(row.m_szCode, sizeof(row.m_szCode));
        CutTrailingBlanks(row.m_szName, sizeof(row.m_szName));
    }

    if (m_byMarket != 3 || !m_pTradeCodes || !MarketFilePath(szPath, m_sInfo, "nametble"))
        return;
    hFile = FileOpen(szPath, "rb");
    if (hFile == -1)
        return;
    // Trade codes are matched to names by row, so no more than m_uStockCount are read and that
    // count has to be set before.
    FileRead(hFile, m_pTradeCodes, sizeof(TradeCodeRow), m_uStockCount);
    FileClose(hFile);
}

void TMarketData::WriteRealDataFile(DWORD uRecords) const
{
    char szPath[MAX_PATH_LEN];
    if (!MarketFilePath(szPath, m_sInfo, "real"))
        return;
    // The quotes' cache, kept at the market's end with nothing left to tell: the next login
    // brings them again.
    (void)WriteFileReplacing(szPath, m_pRealData, sizeof(RealDataRecord) * static_cast<size_t>(uRecords));
}

int TMarketData::ClearRealData(int iClass)
{
    for (DWORD i = 0; i < m_uStockCount; i++) {
        if (m_pNameTable[i].m_byClass != iClass)
            continue;
        RealDataRecord& real = m_pRealData[i];
        // In a market of kind 2 this field holds the open interest, which has to survive the
        // clearing of the day's quotes.
        float fOpenInterest = real.m_fAmount;
        ClearRealRecords(&real, 1);
        if (m_sInfo.m_byKind == 2)
            real.m_fAmount = fOpenInterest;
        std::memset(&m_pRecentPrices[i], 0, sizeof(RecentPricesRow));
    }
    char szPath[MAX_PATH_LEN];
    if (!MarketFilePath(szPath, m_sInfo, "real"))
        return 0;
    return WriteFileReplacing(szPath, m_pRealData, sizeof(RealDataRecord) * static_cast<size_t>(m_uCapacity)) ? 1 : 0;
}

void TMarketData::ClearSnapshotRows(int iClass)
{
    for (DWORD i = 0; i < m_uStockCount; i++) {
        if (m_pNameTable[i].m_byClass == iClass)
            std::memset(&m_pSnapshots[i], 0, sizeof(SnapshotRow));
    }
}

void TMarketData::ClearAllSnapshotRows()
{
    std::memset(m_pSnapshots, 0, sizeof(SnapshotRow) * m_uStockCount);
}

void TMarketData::ResetClass(int iClass)
{
    ClearRealData(iClass);
    ClearSnapshotRows(iClass);
}

WORD TMarketData::TradingMinutes(int iClass) const
{
    const MarketClassInfo* pClass = GetClassInfo(iClass);
    if (!pClass)
        return 0;
    unsigned uMinutes = 0;
    // Periods of 570-690 and 780-900 give 120 + 120 = 240 minutes; the closing minute itself is
    // not counted.
    for (int s = 0; s < PeriodCount(pClass); s++)
        uMinutes += pClass->m_awClose[s] - pClass->m_awOpen[s];
    return static_cast<WORD>(uMinutes);
}

WORD TMarketData::MinuteIndex(int iMinute, int iClass) const
{
    const MarketClassInfo* pClass = GetClassInfo(iClass);
    int iTotal = TradingMinutes(iClass);
    if (!pClass || iTotal == 0)
        return 0;
    const WORD* o = pClass->m_awOpen;
    const WORD* c = pClass->m_awClose;
    int iCount = PeriodCount(pClass);
    int iIndex = 0;
    // With periods 570-690 and 780-900, minute 575 gives 5. In the break, 720 lies before the
    // middle, 735, and gives 119, the last morning minute; 740 lies after it and gives 120, the
    // first afternoon one. Minutes up to the first open give 0, and 900 adds up to 240, which the
    // return caps at 239.
    for (int s = 0; s < iCount; s++) {
        if (o[s] >= iMinute)
            break;
        if (c[s] > iMinute) {
            iIndex += iMinute - o[s];
            break;
        }
        // In a break, the first half counts as the period's last minute.
        if (s + 1 < iCount && (c[s] + o[s + 1]) / 2 > iMinute) {
            iIndex += c[s] - 1 - o[s];
            break;
        }
        iIndex += c[s] - o[s];
    }
    return static_cast<WORD>(iIndex < iTotal - 1 ? iIndex : iTotal - 1);
}

namespace {

// MinuteOfDay of a class with iTotal trading minutes.
WORD ClassMinuteOfDay(const MarketClassInfo* pClass, int iTotal, int iIndex)
{
    if (!pClass || iTotal == 0)
        return 0;
    if (iIndex >= iTotal)
        iIndex = iTotal - 1;
    if (iIndex < 0)
        iIndex = 0;
    int iCount = PeriodCount(pClass);
    for (int s = 0; s < iCount; s++) {
        // Undoes MinuteIndex inside the periods: with 570-690 and 780-900, index 119 gives 689,
        // while 120 uses up the first period and gives 780. An index of 500 was cut to 239 above
        // and gives 899.
        int iLength = pClass->m_awClose[s] - pClass->m_awOpen[s];
        if (iLength > iIndex)
            return static_cast<WORD>(pClass->m_awOpen[s] + iIndex);
        iIndex -= iLength;
    }
    return static_cast<WORD>(pClass->m_awClose[iCount - 1] - 1);
}

} // namespace

WORD TMarketData::MinuteOfDay(int iIndex, int iClass) const
{
    return ClassMinuteOfDay(GetClassInfo(iClass), TradingMinutes(iClass), iIndex);
}

void TMarketData::MinutesOfDay(int iClass, WORD* pMinutes, int n) const
{
    // The class and its total are looked up once for the whole run. Entries past the trading day
    // repeat its last minute.
    const MarketClassInfo* pClass = GetClassInfo(iClass);
    const int iTotal = TradingMinutes(iClass);
    for (int i = 0; i < n; i++)
        pMinutes[i] = ClassMinuteOfDay(pClass, iTotal, i);
}

bool TMarketData::IsDayStarted(int iClass) const
{
    return IsDayStartedAt(iClass, m_wCurrentMinute);
}

bool TMarketData::IsDayStartedAt(int iClass, int iMinute) const
{
    const MarketClassInfo* pClass = GetClassInfo(iClass);
    // The day counts as started two minutes after its nominal start: with m_wDayStart 540, from
    // minute 542 on. An unknown class never starts.
    return pClass && iMinute >= pClass->m_wDayStart + 2;
}

bool TMarketData::IsTradingToday(int iClass) const
{
    if (iClass < 0 || iClass >= MAX_CLASSES)
        return false;
    const int iDay = GetWeekDay(m_sToday);
    return iDay != 0 && iDay != 6 && DateTimeDate(m_asClassDate[iClass]) == DateTimeDate(m_sToday);
}

WORD TMarketData::TrendPointsSoFar(int iClass) const
{
    const MarketClassInfo* pClass = GetClassInfo(iClass);
    if (!pClass)
        return 0;
    const WORD wAll = pClass->m_wTradingMinutes;
    if (!IsTradingToday(iClass))
        return wAll;
    // The index counts from 0, so index 119 means 120 points; the cap keeps the result within the
    // day.
    return static_cast<WORD>(std::min<int>(pClass->m_wMinuteIndex + 1, wAll));
}

double TMarketData::VolumeRatio(int iClass, double dVolume, double dBase) const
{
    // A base near zero or implausibly large gives the neutral ratio 1 instead of an extreme one.
    if (dBase <= 0.01 || dBase >= 100000000.0)
        return 1.0;
    const MarketClassInfo* pClass = GetClassInfo(iClass);
    const double dMinutes = pClass ? pClass->m_wTradingMinutes : 0.0;
    // Scales the volume so far to a full day and divides by the base. With 240 minutes, 60 points
    // so far, volume 3000 and base 6000 it is 240 * 3000 / 6000 / 60 = 2. The floor of 1 prevents
    // a division by zero when there are no points.
    return dMinutes * dVolume / dBase / std::max<double>(TrendPointsSoFar(iClass), 1.0);
}
