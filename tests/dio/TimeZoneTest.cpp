#include "dio/TimeZone.h"

#include "StoreFixture.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <gtest/gtest.h>

namespace {

class TimeZoneTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        m_table = TimeZoneTable();
    }

    std::string StoredChoice() const
    {
        char szValue[32] = "";
        GetPrivateProfileString("Parameter", "TimeZone", "", szValue, sizeof(szValue),
                                (std::string(g_szUserPath) + "SETTING.INI").c_str());
        return szValue;
    }

    // Markets 0 and 1 run eight hours ahead, market 2 five hours behind; their own zones
    // have offset 0, and market 2's second class one hour.
    void WriteZones()
    {
        ASSERT_TRUE(WriteTimeZoneFile({ 8, 8, -5 },
                                      { { { 0, "北京" } }, { { 0, "北京" } }, { { 0, "纽约" }, { 1, "芝加哥" } } },
                                      { { 0, "当地时间" }, { 8, "北京时间" }, { 0, "格林尼治" }, { -5, "纽约时间" } }));
    }

    TimeZoneTable m_table;
};

} // namespace

TEST_F(TimeZoneTest, BeforeAnyFileEveryConversionIsTheIdentity)
{
    PackedDateTime t = PackDateTime(2024, 3, 1, 1, 10);
    m_table.ConvertTime(0, 0, &t);
    EXPECT_EQ(t, PackDateTime(2024, 3, 1, 1, 10));
    m_table.Load(); // no file: nothing changes
    EXPECT_EQ(m_table.m_nZoneCount, 0);
    EXPECT_FALSE(m_table.Select(0)); // no zone to select
    EXPECT_EQ(m_table.m_nSelected, 0);
    EXPECT_EQ(StoredChoice(), "");
    int iHour = 23;
    m_table.ConvertHour(5, 3, &iHour);
    EXPECT_EQ(iHour, 23);
}

TEST_F(TimeZoneTest, ZonesShiftEachMarketByTheirDifference)
{
    WriteZones();
    m_table.Load();
    EXPECT_EQ(m_table.m_nZoneCount, 4);
    EXPECT_EQ(m_table.m_nSelected, 0);
    EXPECT_EQ(StoredChoice(), "0");
    EXPECT_EQ(GbkToUtf8(m_table.m_aEntries[2][1].m_szName), "芝加哥");

    struct ConvertCase {
        int iZone;
        int iMarket;
        int iClass;
        PackedDateTime tFrom;
        PackedDateTime tTo;
    };
    const ConvertCase cases[] = {
        { 0, 0, 0, PackDateTime(2024, 3, 6, 15, 30), PackDateTime(2024, 3, 6, 15, 30) },
        { 0, 2, 1, PackDateTime(2024, 3, 6, 23, 30), PackDateTime(2024, 3, 7, 0, 30) },
        { 1, 0, 0, PackDateTime(2024, 3, 6, 15, 30), PackDateTime(2024, 3, 6, 15, 30) },
        { 1, 2, 0, PackDateTime(2024, 3, 6, 15, 30), PackDateTime(2024, 3, 7, 4, 30) },
        { 3, 0, 0, PackDateTime(2024, 3, 1, 10, 10), PackDateTime(2024, 2, 29, 21, 10) },
        { 2, 1, 0, PackDateTime(2024, 3, 1, 1, 10), PackDateTime(2024, 2, 29, 17, 10) },
        { 2, 1, 0, PackDateTime(2023, 3, 1, 1, 10), PackDateTime(2023, 2, 28, 17, 10) },
    };
    for (const ConvertCase& c : cases) {
        EXPECT_TRUE(m_table.Select(c.iZone));
        PackedDateTime t = c.tFrom;
        m_table.ConvertTime(c.iMarket, c.iClass, &t);
        EXPECT_EQ(t, c.tTo) << c.iZone << " " << c.iMarket;
    }
    EXPECT_EQ(StoredChoice(), "2");
    EXPECT_TRUE(m_table.Select(1));
    EXPECT_EQ(m_table.m_aEntries[2][0].m_cOffset, 13);
    EXPECT_EQ(GbkToUtf8(m_table.m_aEntries[2][0].m_szName), "北京时间");

    // The hour alone wraps around the day.
    EXPECT_TRUE(m_table.Select(3));
    int iHour = 2;
    m_table.ConvertHour(0, 0, &iHour); // -13
    EXPECT_EQ(iHour, 13);
    EXPECT_TRUE(m_table.Select(0));
    iHour = 23;
    m_table.ConvertHour(2, 1, &iHour);
    EXPECT_EQ(iHour, 0);

    // A zone out of range changes nothing.
    EXPECT_FALSE(m_table.Select(4));
    EXPECT_FALSE(m_table.Select(-1));
    EXPECT_EQ(m_table.m_nSelected, 0);
    EXPECT_EQ(StoredChoice(), "0");
}

TEST_F(TimeZoneTest, TheStoredChoiceIsAppliedAtLoad)
{
    WriteZones();
    std::string settings = std::string(g_szUserPath) + "SETTING.INI";
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "TimeZone", "3", settings.c_str()));
    m_table.Load();
    EXPECT_EQ(m_table.m_nSelected, 3);
    EXPECT_EQ(m_table.m_aEntries[0][4].m_cOffset, -13);

    EXPECT_TRUE(WritePrivateProfileString("Parameter", "TimeZone", "9", settings.c_str()));
    m_table.Load();
    EXPECT_EQ(m_table.m_nSelected, 0);
    EXPECT_EQ(StoredChoice(), "0");
}

TEST_F(TimeZoneTest, OddFilesAreReadSafely)
{
    WriteZones();
    std::string file = TakeFile(Native("cfg/systime.dat"));
    ASSERT_EQ(file.size(), 24872U);

    // A zone count beyond the table offers the 32 zones; a name without its terminator
    // keeps 31 bytes; an offset beyond a day counts as none.
    std::string big = file;
    int32_t iCount = 40;
    std::memcpy(&big[0], &iCount, 4);
    std::memset(&big[23816 + 33 * 31 + 1], 'Z', 32);
    big[8 + 2] = static_cast<char>(100);
    PutFile(Native("cfg/systime.dat"), big);
    m_table.Load();
    EXPECT_EQ(m_table.m_nZoneCount, 32);
    EXPECT_EQ(std::string(m_table.m_aZones[31].m_szName), std::string(31, 'Z'));
    EXPECT_EQ(m_table.m_acBaseOffset[2], 0);
    EXPECT_TRUE(m_table.Select(31));
    EXPECT_EQ(m_table.m_nSelected, 31);

    // A short file fills what it holds; the rest reads as zero.
    PutFile(Native("cfg/systime.dat"), file.substr(0, 60));
    m_table.Load();
    EXPECT_EQ(m_table.m_nZoneCount, 4);
    EXPECT_EQ(m_table.m_acBaseOffset[2], -5);
    EXPECT_EQ(m_table.m_aZones[1].m_cOffset, 0);
    EXPECT_EQ(m_table.m_aZones[1].m_szName[0], 0);
}

TEST_F(TimeZoneTest, SystemTimesArePackedToTheMinuteAndShifted)
{
    WriteZones();
    m_table.Load();
    struct SystemCase {
        int iZone;
        int iMarket;
        int iClass;
        SYSTEMTIME st; // year, month, day of week, day, hour, minute, second, millisecond
        PackedDateTime tTo;
    };
    const SystemCase cases[] = {
        { 0, 0, 0, { 2024, 4, 2, 30, 23, 59, 59, 999 }, PackDateTime(2024, 4, 30, 23, 59) },
        { 0, 2, 1, { 2024, 2, 4, 29, 23, 5, 30, 0 }, PackDateTime(2024, 3, 1, 0, 5) },
        { 1, 2, 0, { 2024, 12, 2, 31, 15, 30, 45, 0 }, PackDateTime(2025, 1, 1, 4, 30) },
        { 3, 0, 0, { 2025, 1, 3, 1, 10, 10, 59, 0 }, PackDateTime(2024, 12, 31, 21, 10) },
        { 2, 1, 0, { 2024, 5, 3, 1, 7, 45, 0, 0 }, PackDateTime(2024, 4, 30, 23, 45) },
    };
    for (const SystemCase& c : cases) {
        EXPECT_TRUE(m_table.Select(c.iZone));
        EXPECT_EQ(m_table.ConvertSystemTime(c.iMarket, c.iClass, &c.st), c.tTo) << c.iZone << " " << c.iMarket;
    }
    EXPECT_EQ(m_table.ConvertSystemTime(0, 0, nullptr), 0u);
}
