// Time zones: the display zone the user picks, and the hour offset it gives each market and
// instrument class, applied to packed date-times and hours.
#pragma once

#include "include/DataStruct.h"

constexpr int MAX_TIME_ZONES = 32;

#pragma pack(push, 1)
struct TimeZoneEntry {
    int8_t m_cOffset; // hours
    char m_szName[32]; // GBK, at most 31 bytes
};
#pragma pack(pop)
static_assert(sizeof(TimeZoneEntry) == 33);

class TimeZoneTable {
public:
    // Every conversion is the identity until a file is loaded.
    TimeZoneTable();

    // Reads "..\cfg\systime.dat" and selects the zone stored in the user's settings; a
    // missing file leaves the table as it is.
    void Load();
    // Makes a zone the displayed one and stores the choice. False when it is out of range
    // (nothing changes) or the choice could not be stored (it holds for this run).
    [[nodiscard]] bool Select(int iZone);
    // Shifts a time of a market and class into the displayed zone, rolling the date.
    void ConvertTime(int iMarket, int iClass, PackedDateTime* pTime) const;
    // A system time to the minute (seconds dropped), shifted as ConvertTime; 0 without a time.
    PackedDateTime ConvertSystemTime(int iMarket, int iClass, const SYSTEMTIME* pTime) const;
    // The hour of day only.
    void ConvertHour(int iMarket, int iClass, int* pHour) const;

    int m_nZoneCount;
    int m_nSelected; // 0: every market shows its own time
    int8_t m_acBaseOffset[MAX_MARKETS];
    TimeZoneEntry m_aFileEntries[MAX_MARKETS][MAX_CLASSES]; // in force with zone 0
    TimeZoneEntry m_aEntries[MAX_MARKETS][MAX_CLASSES]; // in force now
    TimeZoneEntry m_aZones[MAX_TIME_ZONES];

private:
    int Offset(int iMarket, int iClass) const;
};

extern TimeZoneTable g_TimeZoneTable;
