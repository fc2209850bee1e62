// The main window of the live-quote fuzz targets: every notice the live quote application
// sends must name a loaded instrument, a time of the day or a bounded title.
#pragma once

#include "fuzz/StoreFuzz.h"

#include "dio/LiveQuote.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "platform/msg/MsgCore.h"

#include <cstring>

namespace fuzz {

// bAdviceOnly: the only information notice allowed is advice.
template <bool bAdviceOnly>
LRESULT CheckLiveNotice(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == UM_FRAME_NOTIFY && wParam == NOTIFY_QUOTE_CHANGED) {
        const auto* pSlot = reinterpret_cast<const _mqapp_pkg_*>(lParam);
        Check(pSlot >= g_aQuoteNotices && pSlot < g_aQuoteNotices + QUOTE_RING_SIZE);
        Check(GetNameRow(pSlot->m_stock) != nullptr);
    } else if (uMsg == UM_FRAME_NOTIFY && wParam == NOTIFY_SERVER_TIME) {
        Check(lParam >= 0 && lParam < 24 * 60);
    } else if (uMsg == UM_NEWS_FLASH) {
        const auto* pNews = reinterpret_cast<const NewsIndexRecord*>(lParam);
        Check(strnlen(pNews->m_szTitle, sizeof pNews->m_szTitle) < sizeof pNews->m_szTitle);
    } else if (uMsg == UM_INFO_ARRIVED && (bAdviceOnly || wParam == INFO_ADVICE)) {
        Check(wParam == INFO_ADVICE);
        STKPTR stock(reinterpret_cast<const BYTE*>(&lParam));
        Check(GetNameRow(stock) != nullptr);
    }
    return 0;
}

} // namespace fuzz
