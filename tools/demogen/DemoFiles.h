// Writers of the configuration and market-data cache files, for the demo tree and for test
// fixtures. Paths are those of the store: relative to the program folder, which must be the
// current directory ("..\cfg", "..\data\<market>\..."). Every file is replaced whole.
#pragma once

#include "include/DataStruct.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

struct DemoSession {
    WORD wOpen; // minute of day
    WORD wClose;
};

// A class with its trading periods; names are UTF-8 and stored as GBK.
MarketClassInfo MakeClassInfo(const char* szName, std::initializer_list<DemoSession> sessions, WORD wDayStart,
                              bool bNoOrderBook = false);
MarketInfo MakeMarketInfo(int iKind, const char* szName, const char* szCode, const char* szExt, int iHourOffset,
                          int iCapacity, std::initializer_list<MarketClassInfo> classes);
NameTableRow MakeNameRow(int iMarket, int iClass, const char* szCode, const char* szName, DWORD uDivisor,
                         int iDecimals, DWORD uVolumeUnit = 1);

bool WriteMarketConfig(const std::vector<MarketInfo>& markets);
bool WriteNameTable(const MarketInfo& info, const std::vector<NameTableRow>& rows);
// Writes [PYLEVEL2] of ..\cfg\SETTING.INI: per initial letter, the GB2312 level-2
// characters of the demo names (those the pinyin ranges of level 1 cannot place).
bool WritePinyinTable();
// [WEB] of "..\cfg\SETTING.INI": the exchanges' and the regulator's sites for the 网站 menu.
bool WriteWebLinks();
// [TableDef2] and [TableDef7] of "..\cfg\SETTING.INI": the boards of stock markets and of
// blocks keep their default columns, the volume column ten digits wide (an index trades 1e8
// lots and more a day).
bool WriteBoardColumns();
bool WriteTradeCodes(const MarketInfo& info, const std::vector<TradeCodeRow>& rows);
// Base bar files: BAR_FILE_1MIN, BAR_FILE_5MIN, BAR_FILE_60MIN or BAR_FILE_DAY.
bool WriteBarFile(const MarketInfo& info, const char* szCode, int iBaseFile, const std::vector<BarRecord>& bars);
// The day's files; their last-write time is set to tWritten (market time), converted to
// UTC with the market's hour offset.
bool WriteTickFile(const MarketInfo& info, const char* szCode, const std::vector<TickRecord>& ticks,
                   PackedDateTime tWritten);
bool WritePartTickFile(const MarketInfo& info, const char* szCode, const std::vector<TickRecord>& ticks,
                       PackedDateTime tWritten);
bool WriteTodayTrendFile(const MarketInfo& info, const char* szCode, const TrendFileHeader& header,
                         const std::vector<TrendRecord>& points, PackedDateTime tWritten);
// One downloaded past day ("<code><date>.trn").
bool WriteTrendDayFile(const MarketInfo& info, const char* szCode, PackedDateTime tDate,
                       const std::vector<TrendDayPoint>& points);

// The time-zone file: zone count, the markets' base offsets, per market and class the zone
// of their own time, and the selectable zones (offset, UTF-8 name).
struct DemoZone {
    int iOffset;
    const char* szName;
};
bool WriteTimeZoneFile(const std::vector<int>& baseOffsets, const std::vector<std::vector<DemoZone>>& ownZones,
                       const std::vector<DemoZone>& zones);

// The start minute of every trading minute of a class.
std::vector<int> MinuteGrid(const MarketClassInfo& cls);

// Seconds since 1970 (UTC) of a market time.
int64_t MarketTimeToUtc(PackedDateTime tMarket, int iHourOffset);
