// The history client as the fuzz targets and the exchange model drive it: answer parts handed
// to its dispatcher with the header the frame layer gives them, and the rights of every market.
#pragma once

#include "dio/NormalClnt.h"
#include "dio/UserRights.h"
#include "include/QuoteFrame.h"

#include <cstring>
#include <string>

namespace fuzz {

// One part of an answer of byType (part wIndex of wCount); the dispatcher's result, 0 when it
// took the part.
inline int DispatchAnswerPart(TNormalClnt& client, BYTE byType, const BYTE* pBody, size_t nLen, WORD wCount, WORD wIndex)
{
    client.m_Head = MakeFrameHeader(byType, WORD(nLen), wCount, wIndex);
    return client.DispatchInfo(pBody, int(nLen));
}

inline int DispatchAnswerPart(TNormalClnt& client, BYTE byType, const std::string& sBody, WORD wCount, WORD wIndex)
{
    return DispatchAnswerPart(client, byType, reinterpret_cast<const BYTE*>(sBody.data()), sBody.size(), wCount, wIndex);
}

// Rights to every market, for a client that is not logged in.
inline UserRights* AllMarketRights()
{
    static UserRights s_rights = [] {
        UserRights r {};
        memset(r.m_abMarkets, 0xFF, sizeof r.m_abMarkets);
        return r;
    }();
    return &s_rights;
}

} // namespace fuzz
