#include "dio/TimeZone.h"

#include "dio/CachePath.h"
#include "dio/DayStep.h"
#include "dio/UtilData.h"
#include "platform/core/Profile.h"

#include <cstdio>
#include <cstring>
#include <string>

TimeZoneTable g_TimeZoneTable;

namespace {

// Layout of "systime.dat".
enum : size_t {
    TZ_BASE_OFFSETS = 8,
    TZ_FILE_ENTRIES = TZ_BASE_OFFSETS + MAX_MARKETS,
    TZ_ZONES = TZ_FILE_ENTRIES + sizeof(TimeZoneEntry) * MAX_MARKETS * MAX_CLASSES,
    TZ_FILE_SIZE = TZ_ZONES + sizeof(TimeZoneEntry) * MAX_TIME_ZONES,
};
static_assert(TZ_FILE_SIZE == 24872);

// An offset beyond a day is not a time zone: it counts as none.
int8_t DayOffset(int8_t cOffset)
{
    return cOffset >= -23 && cOffset <= 23 ? cOffset : 0;
}

void ReadEntry(TimeZoneEntry* pEntry, const unsigned char* pBytes)
{
    std::memcpy(pEntry, pBytes, sizeof(*pEntry));
    pEntry->m_cOffset = DayOffset(pEntry->m_cOffset);
    pEntry->m_szName[sizeof(pEntry->m_szName) - 1] = 0;
}

std::string SettingsPath()
{
    return std::string(g_szUserPath) + "SETTING.INI";
}

} // namespace

TimeZoneTable::TimeZoneTable()
    : m_nZoneCount(0)
    , m_nSelected(0)
    , m_acBaseOffset()
    , m_aFileEntries()
    , m_aEntries()
    , m_aZones()
{
}

void TimeZoneTable::Load()
{
    char szPath[MAX_PATH_LEN];
    std::snprintf(szPath, sizeof(szPath), "%scfg\\systime.dat", g_szRoot);
    int hFile = FileOpen(szPath, "rb");
    if (hFile == -1)
        return;
    static unsigned char s_abFile[TZ_FILE_SIZE];
    std::memset(s_abFile, 0, sizeof(s_abFile));
    FileRead(hFile, s_abFile, 1, sizeof(s_abFile));
    FileClose(hFile);

    int32_t iCount;
    std::memcpy(&iCount, s_abFile, 4);
    m_nZoneCount = iCount < 0 ? 0 : iCount > MAX_TIME_ZONES ? MAX_TIME_ZONES : iCount;
    for (int i = 0; i < MAX_MARKETS; i++) {
        m_acBaseOffset[i] = DayOffset(static_cast<int8_t>(s_abFile[TZ_BASE_OFFSETS + i]));
        for (int j = 0; j < MAX_CLASSES; j++)
            ReadEntry(&m_aFileEntries[i][j], s_abFile + TZ_FILE_ENTRIES + sizeof(TimeZoneEntry) * (i * MAX_CLASSES + j));
    }
    for (int i = 0; i < MAX_TIME_ZONES; i++)
        ReadEntry(&m_aZones[i], s_abFile + TZ_ZONES + sizeof(TimeZoneEntry) * i);

    int iZone = GetPrivateProfileInt("Parameter", "TimeZone", 0, SettingsPath().c_str());
    // The stored choice is only written back: unwritten, the file reads the same next time.
    (void)Select(iZone >= 0 && iZone < m_nZoneCount ? iZone : 0);
}

bool TimeZoneTable::Select(int iZone)
{
    if (iZone < 0 || iZone >= m_nZoneCount)
        return false;
    for (int i = 0; i < MAX_MARKETS; i++) {
        for (int j = 0; j < MAX_CLASSES; j++) {
            TimeZoneEntry& entry = m_aEntries[i][j];
            if (iZone == 0) {
                entry = m_aFileEntries[i][j];
            } else {
                entry.m_cOffset = static_cast<int8_t>(m_aZones[iZone].m_cOffset - m_acBaseOffset[i]);
                std::memcpy(entry.m_szName, m_aZones[iZone].m_szName, sizeof(entry.m_szName));
            }
        }
    }
    m_nSelected = iZone;
    char szValue[16];
    std::snprintf(szValue, sizeof(szValue), "%i", iZone);
    return WritePrivateProfileString("Parameter", "TimeZone", szValue, SettingsPath().c_str());
}

int TimeZoneTable::Offset(int iMarket, int iClass) const
{
    if (iMarket < 0 || iMarket >= MAX_MARKETS || iClass < 0 || iClass >= MAX_CLASSES)
        return 0;
    return m_aEntries[iMarket][iClass].m_cOffset;
}

void TimeZoneTable::ConvertTime(int iMarket, int iClass, PackedDateTime* pTime) const
{
    ShiftHours(pTime, Offset(iMarket, iClass));
}

PackedDateTime TimeZoneTable::ConvertSystemTime(int iMarket, int iClass, const SYSTEMTIME* pTime) const
{
    if (!pTime)
        return 0;
    PackedDateTime t = PackDateTime(pTime->wYear, pTime->wMonth, pTime->wDay, pTime->wHour, pTime->wMinute);
    ConvertTime(iMarket, iClass, &t);
    return t;
}

void TimeZoneTable::ConvertHour(int iMarket, int iClass, int* pHour) const
{
    *pHour = ((*pHour + Offset(iMarket, iClass)) % 24 + 24) % 24;
}
