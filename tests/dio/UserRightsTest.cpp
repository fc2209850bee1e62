#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/UserRights.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(UserRights, BitsAreReadMostSignificantFirst)
{
    UserRights rights {};
    struct CASE {
        DWORD uMarket, uClass;
        int iByte;
        BYTE byMask;
    } cases[] = {{0, 0, 0, 0x80}, {0, 7, 0, 0x01}, {0, 8, 1, 0x80}, {1, 0, 2, 0x80}, {47, 14, 95, 0x02}, {3, 5, 6, 0x04}};
    for (const CASE& c : cases) {
        memset(rights.m_abMarkets, 0, sizeof rights.m_abMarkets);
        EXPECT_EQ(rights.HasMarketRight(c.uMarket, c.uClass), 0);
        rights.m_abMarkets[c.iByte] = c.byMask;
        EXPECT_EQ(rights.HasMarketRight(c.uMarket, c.uClass), 1) << c.uMarket << "/" << c.uClass;
        rights.m_abMarkets[c.iByte] = BYTE(~c.byMask);
        EXPECT_EQ(rights.HasMarketRight(c.uMarket, c.uClass), 0);
    }
    memset(rights.m_abMarkets, 0xFF, sizeof rights.m_abMarkets);
    EXPECT_EQ(rights.HasMarketRight(48, 0), 0);
    EXPECT_EQ(rights.HasMarketRight(0, 15), 0);
    EXPECT_EQ(rights.HasMarketRight(0xFFFFFFFF, 0), 0);

    rights.m_abFeatures[0] = 0x80;
    rights.m_abFeatures[15] = 0x01;
    EXPECT_EQ(rights.HasFeatureRight(1), 1);
    EXPECT_EQ(rights.HasFeatureRight(2), 0);
    EXPECT_EQ(rights.HasFeatureRight(128), 1);
    EXPECT_EQ(rights.HasFeatureRight(127), 0);
    memset(rights.m_abFeatures, 0xFF, sizeof rights.m_abFeatures);
    EXPECT_EQ(rights.HasFeatureRight(0), 0);
    EXPECT_EQ(rights.HasFeatureRight(129), 0);
}

TEST(UserRights, ServerInformationFillsBothBitmapsOnly)
{
    BYTE abInfo[SERVERINFO_SIZE];
    for (int i = 0; i < SERVERINFO_SIZE; i++)
        abInfo[i] = BYTE(i);
    UserRights rights {};
    strcpy(rights.m_szUserName, "demo");
    ApplyServerInfo(&rights, abInfo);
    EXPECT_EQ(rights.m_abMarkets[0], 2);
    EXPECT_EQ(rights.m_abMarkets[95], 97);
    EXPECT_EQ(rights.m_abFeatures[0], 98);
    EXPECT_EQ(rights.m_abFeatures[15], 113);
    EXPECT_STREQ(rights.m_szUserName, "demo");
    ApplyServerInfo(nullptr, abInfo); // no record to fill
}

TEST(UserRights, ConnectionStateTellsWhichClientsExist)
{
    EXPECT_EQ(ConnectionState(), 0);
    TNormalClnt client;
    g_pNormalClnt = &client;
    EXPECT_EQ(ConnectionState(), 1);
    TRealDataClnt live;
    g_pRealDataClnt = &live;
    EXPECT_EQ(ConnectionState(), 3);
    g_pRealDataClnt = nullptr;
    g_pNormalClnt = nullptr;
}

} // namespace
