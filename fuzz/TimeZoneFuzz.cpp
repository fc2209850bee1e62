// The time-zone reader on arbitrary files: whatever the file holds, every zone it offers
// converts valid times into valid times.
#include "StoreFuzz.h"

#include "dio/MarketCache.h"
#include "dio/TimeZone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    fuzz::PutFile("cfg/systime.dat", data, size);
    static TimeZoneTable s_table;
    s_table = TimeZoneTable();
    s_table.Load();
    fuzz::Check(s_table.m_nZoneCount >= 0 && s_table.m_nZoneCount <= MAX_TIME_ZONES);
    fuzz::Check(s_table.m_nSelected >= 0 && (s_table.m_nSelected < s_table.m_nZoneCount || s_table.m_nSelected == 0));
    const PackedDateTime times[] = { PackDateTime(2024, 2, 29, 23, 59), PackDateTime(2024, 1, 1, 0, 0),
                                     PackDateTime(2023, 12, 31, 12, 30) };
    for (int z = 0; z < s_table.m_nZoneCount; z += 5) {
        (void)s_table.Select(z); // the settings file is not what is fuzzed
        for (int m = 0; m < MAX_MARKETS; m += 7) {
            for (int c = 0; c < MAX_CLASSES; c += 4) {
                fuzz::Check(strnlen(s_table.m_aEntries[m][c].m_szName, 32) < 32);
                for (PackedDateTime t : times) {
                    s_table.ConvertTime(m, c, &t);
                    fuzz::Check(IsValidDateTime(t));
                }
                int iHour = 23;
                s_table.ConvertHour(m, c, &iHour);
                fuzz::Check(iHour >= 0 && iHour < 24);
            }
        }
    }
    return 0;
}
