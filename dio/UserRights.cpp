#include "dio/UserRights.h"

#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"

#include <cstring>

namespace {

int TestBit(const BYTE* pBits, DWORD uBit)
{
    return (pBits[uBit / 8] & (0x80 >> (uBit % 8))) != 0;
}

} // namespace

int UserRights::HasMarketRight(DWORD uMarket, DWORD uClass) const
{
    if (uMarket >= 48 || uClass >= 15)
        return 0;
    return TestBit(m_abMarkets, uMarket * 16 + uClass);
}

int UserRights::HasFeatureRight(DWORD uFeature) const
{
    if (uFeature == 0 || uFeature > 128)
        return 0;
    return TestBit(m_abFeatures, uFeature - 1);
}

void ApplyServerInfo(UserRights* pRights, const BYTE* pInfo)
{
    if (!pRights)
        return;
    memcpy(pRights->m_abMarkets, pInfo + SI_MARKET_RIGHTS, MARKET_RIGHTS_SIZE);
    memcpy(pRights->m_abFeatures, pInfo + SI_FEATURE_RIGHTS, FEATURE_RIGHTS_SIZE);
}

int ConnectionState()
{
    return (g_pNormalClnt ? 1 : 0) | (g_pRealDataClnt ? 2 : 0);
}
