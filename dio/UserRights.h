// The logged-in user's rights: markets and instrument classes, and 128 features (among them
// the news types), filled from the login's server information.
#pragma once

#include "platform/core/PlatTypes.h"

struct UserRights {
    BYTE m_abMarkets[96]; // right m * 16 + c, most significant bit of each byte first
    BYTE m_abFeatures[16]; // feature n is right n - 1
    char m_szUserName[32];
    char m_szPassword[32];

    // 1 when granted; 0 for a market of 48 or more, a class of 15 or more, a feature of 0 or
    // above 128.
    int HasMarketRight(DWORD uMarket, DWORD uClass) const;
    int HasFeatureRight(DWORD uFeature) const;
};
static_assert(sizeof(UserRights) == 176);

// Copies the two bitmaps of a 128-byte server information block.
void ApplyServerInfo(UserRights* pRights, const BYTE* pInfo);

// Bit 0: the request client exists; bit 1: the real-time client exists.
int ConnectionState();
