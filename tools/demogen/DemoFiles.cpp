#include "tools/demogen/DemoFiles.h"

#include "dio/CachePath.h"
#include "dio/MarketData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"

#include <cstdio>
#include <iterator>
#include <cstring>
#include <ctime>
#include <string>

namespace {

void CopyGbk(char* szField, size_t nSize, const char* szUtf8)
{
    std::string gbk = Utf8ToGbk(szUtf8);
    std::memset(szField, 0, nSize);
    std::memcpy(szField, gbk.data(), gbk.size() < nSize - 1 ? gbk.size() : nSize - 1);
}

void CopyText(char* szField, size_t nSize, const char* szText)
{
    std::memset(szField, 0, nSize);
    std::strncpy(szField, szText, nSize - 1);
}

// Writes a file whole, creating its folder first.
template <class T>
bool WriteRecords(const char* szPath, const void* pHeader, size_t nHeader, const std::vector<T>& records)
{
    std::string folder(szPath);
    folder.erase(folder.rfind('\\') + 1);
    if (!CreateFolderPath(folder.c_str()))
        return false;
    CFileReplacer file(szPath);
    return (!nHeader || file.Write(pHeader, nHeader))
        && (records.empty() || file.Write(records.data(), sizeof(T) * records.size())) && file.Commit();
}

template <class T>
bool WriteStockFile(const MarketInfo& info, const char* szFolder, const char* szCode, const char* szSuffix,
                    const void* pHeader, size_t nHeader, const std::vector<T>& records, int64_t iWritten = -1)
{
    char szPath[MAX_PATH_LEN];
    if (!StockFilePath(szPath, info, szFolder, szCode, szSuffix) || !WriteRecords(szPath, pHeader, nHeader, records))
        return false;
    return iWritten < 0 || SetFileWriteTime(szPath, iWritten);
}

} // namespace

MarketClassInfo MakeClassInfo(const char* szName, std::initializer_list<DemoSession> sessions, WORD wDayStart,
                              bool bNoOrderBook)
{
    MarketClassInfo cls;
    std::memset(&cls, 0, sizeof(cls));
    cls.m_bNoOrderBook = bNoOrderBook ? 1 : 0;
    CopyGbk(cls.m_szName, sizeof(cls.m_szName), szName);
    for (const DemoSession& s : sessions) {
        if (cls.m_byPeriodCount == MAX_PERIODS)
            break;
        cls.m_awOpen[cls.m_byPeriodCount] = s.wOpen;
        cls.m_awClose[cls.m_byPeriodCount] = s.wClose;
        cls.m_byPeriodCount++;
    }
    cls.m_wDayStart = wDayStart;
    return cls;
}

MarketInfo MakeMarketInfo(int iKind, const char* szName, const char* szCode, const char* szExt, int iHourOffset,
                          int iCapacity, std::initializer_list<MarketClassInfo> classes)
{
    MarketInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_byKind = static_cast<BYTE>(iKind);
    CopyGbk(info.m_szName, sizeof(info.m_szName), szName);
    CopyText(info.m_szCode, sizeof(info.m_szCode), szCode);
    CopyText(info.m_szExt, sizeof(info.m_szExt), szExt);
    info.m_sHourOffset = static_cast<int16_t>(iHourOffset);
    info.m_wCapacity = static_cast<WORD>(iCapacity);
    for (const MarketClassInfo& cls : classes) {
        if (info.m_wClassCount == MAX_CLASSES)
            break;
        info.m_aClasses[info.m_wClassCount++] = cls;
    }
    return info;
}

NameTableRow MakeNameRow(int iMarket, int iClass, const char* szCode, const char* szName, DWORD uDivisor,
                         int iDecimals, DWORD uVolumeUnit)
{
    NameTableRow row;
    std::memset(&row, 0, sizeof(row));
    row.m_byMarket = static_cast<BYTE>(iMarket);
    row.m_byClass = static_cast<BYTE>(iClass);
    CopyText(row.m_szCode, sizeof(row.m_szCode), szCode);
    CopyGbk(row.m_szName, sizeof(row.m_szName), szName);
    row.m_uPriceDivisor = uDivisor;
    row.m_uVolumeUnit = uVolumeUnit;
    row.m_byDecimals = static_cast<BYTE>(iDecimals);
    return row;
}

bool WriteMarketConfig(const std::vector<MarketInfo>& markets)
{
    char szPath[MAX_PATH_LEN];
    std::snprintf(szPath, sizeof(szPath), "%scfg\\mkinfo.cfg", g_szRoot);
    return WriteRecords(szPath, nullptr, 0, markets);
}

bool WriteNameTable(const MarketInfo& info, const std::vector<NameTableRow>& rows)
{
    char szPath[MAX_PATH_LEN];
    return MarketFilePath(szPath, info, "nametbl") && WriteRecords(szPath, nullptr, 0, rows);
}

bool WritePinyinTable()
{
    // The rare characters of the demo names by the initial of their reading.
    const struct {
        char cLetter;
        const char* szChars;
    } table[] = {
        {'H', "蘅珩濠"}, {'J', "霁"}, {'L', "岚翎"}, {'M', "沐湄"}, {'S', "朔"},
        {'T', "汀檀棠"}, {'X', "岫溪鑫"}, {'Y', "琰筠漪砚滢"}, {'Z', "芷"},
    };
    for (const auto& row : table) {
        const char* szGbk = GBK(row.szChars);
        std::string sLevel2;
        for (size_t i = 0; szGbk[i] && szGbk[i + 1]; i += 2)
            if (static_cast<unsigned char>(szGbk[i]) >= 0xD8 && static_cast<unsigned char>(szGbk[i + 1]) >= 0xA1)
                sLevel2.append(szGbk + i, 2);
        if (sLevel2.empty())
            continue;
        const char szKey[2] = {row.cLetter, 0};
        if (!WritePrivateProfileString("PYLEVEL2", szKey, sLevel2.c_str(), "..\\cfg\\SETTING.INI"))
            return false;
    }
    return true;
}

bool WriteWebLinks()
{
    const char* const aszLinks[] = {
        "上海证券交易所:http://www.sse.com.cn/", "深圳证券交易所:http://www.szse.cn/",
        "上海期货交易所:http://www.shfe.com.cn/", "大连商品交易所:http://www.dce.com.cn/",
        "中国证监会:http://www.csrc.gov.cn/",
    };
    for (size_t i = 0; i < std::size(aszLinks); i++) {
        const std::string sKey = "Web" + std::to_string(i + 1);
        if (!WritePrivateProfileString("WEB", sKey.c_str(), GBK(aszLinks[i]), "..\\cfg\\SETTING.INI"))
            return false;
    }
    return true;
}

bool WriteBoardColumns()
{
    // The widths only: the board's default columns stay its own, the eighth being the volume.
    for (const char* szSection : {"TableDef2", "TableDef7"})
        if (!WritePrivateProfileString(szSection, "ColWidth", "8,8,8,8,8,8,8,10,8,8,8,8,8,8,8,8", "..\\cfg\\SETTING.INI"))
            return false;
    return true;
}

bool WriteTradeCodes(const MarketInfo& info, const std::vector<TradeCodeRow>& rows)
{
    char szPath[MAX_PATH_LEN];
    return MarketFilePath(szPath, info, "nametble") && WriteRecords(szPath, nullptr, 0, rows);
}

bool WriteBarFile(const MarketInfo& info, const char* szCode, int iBaseFile, const std::vector<BarRecord>& bars)
{
    switch (iBaseFile) {
    case BAR_FILE_1MIN:
        return WriteStockFile(info, "min1", szCode, ".m1", nullptr, 0, bars);
    case BAR_FILE_5MIN:
        return WriteStockFile(info, "min", szCode, ".min", nullptr, 0, bars);
    case BAR_FILE_60MIN:
        return WriteStockFile(info, "hour", szCode, ".hr", nullptr, 0, bars);
    case BAR_FILE_DAY:
        return WriteStockFile(info, "day", szCode, ".day", nullptr, 0, bars);
    default:
        return false;
    }
}

bool WriteTickFile(const MarketInfo& info, const char* szCode, const std::vector<TickRecord>& ticks,
                   PackedDateTime tWritten)
{
    return WriteStockFile(info, "tick", szCode, ".tik", nullptr, 0, ticks, MarketTimeToUtc(tWritten, info.m_sHourOffset));
}

bool WritePartTickFile(const MarketInfo& info, const char* szCode, const std::vector<TickRecord>& ticks,
                       PackedDateTime tWritten)
{
    return WriteStockFile(info, "tick", szCode, ".nnt", nullptr, 0, ticks, MarketTimeToUtc(tWritten, info.m_sHourOffset));
}

bool WriteTodayTrendFile(const MarketInfo& info, const char* szCode, const TrendFileHeader& header,
                         const std::vector<TrendRecord>& points, PackedDateTime tWritten)
{
    return WriteStockFile(info, "tick", szCode, ".trd", &header, sizeof(header), points,
                          MarketTimeToUtc(tWritten, info.m_sHourOffset));
}

bool WriteTrendDayFile(const MarketInfo& info, const char* szCode, PackedDateTime tDate,
                       const std::vector<TrendDayPoint>& points)
{
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof(szSuffix), "%u.trn", DateTimeDate(tDate));
    return WriteStockFile(info, "trend", szCode, szSuffix, nullptr, 0, points);
}

bool WriteTimeZoneFile(const std::vector<int>& baseOffsets, const std::vector<std::vector<DemoZone>>& ownZones,
                       const std::vector<DemoZone>& zones)
{
    std::vector<unsigned char> file(24872, 0);
    int32_t iCount = static_cast<int32_t>(zones.size());
    std::memcpy(&file[0], &iCount, 4);
    auto putEntry = [&](size_t nAt, const DemoZone& zone) {
        file[nAt] = static_cast<unsigned char>(static_cast<int8_t>(zone.iOffset));
        std::string gbk = Utf8ToGbk(zone.szName);
        std::memcpy(&file[nAt + 1], gbk.data(), gbk.size() < 31 ? gbk.size() : 31);
    };
    for (size_t i = 0; i < baseOffsets.size() && i < MAX_MARKETS; i++)
        file[8 + i] = static_cast<unsigned char>(static_cast<int8_t>(baseOffsets[i]));
    for (size_t i = 0; i < ownZones.size() && i < MAX_MARKETS; i++) {
        for (size_t j = 0; j < ownZones[i].size() && j < MAX_CLASSES; j++)
            putEntry(56 + (i * MAX_CLASSES + j) * 33, ownZones[i][j]);
    }
    for (size_t i = 0; i < zones.size() && i < 32; i++)
        putEntry(23816 + i * 33, zones[i]);
    char szPath[MAX_PATH_LEN];
    std::snprintf(szPath, sizeof(szPath), "%scfg\\systime.dat", g_szRoot);
    return WriteRecords(szPath, nullptr, 0, file);
}

int64_t MarketTimeToUtc(PackedDateTime tMarket, int iHourOffset)
{
    struct tm when;
    std::memset(&when, 0, sizeof(when));
    when.tm_year = static_cast<int>(DateTimeYear(tMarket)) - 1900;
    when.tm_mon = static_cast<int>(DateTimeMonth(tMarket)) - 1;
    when.tm_mday = static_cast<int>(DateTimeDay(tMarket));
    when.tm_hour = static_cast<int>(DateTimeHour(tMarket));
    when.tm_min = static_cast<int>(DateTimeMinute(tMarket));
    return static_cast<int64_t>(timegm(&when)) - static_cast<int64_t>(iHourOffset) * 3600;
}

std::vector<int> MinuteGrid(const MarketClassInfo& cls)
{
    std::vector<int> grid;
    for (int s = 0; s < cls.m_byPeriodCount; s++) {
        for (int m = cls.m_awOpen[s]; m < cls.m_awClose[s]; m++)
            grid.push_back(m);
    }
    return grid;
}
