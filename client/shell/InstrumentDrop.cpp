#include "client/shell/ViewServices.h"

#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/forms/DragDrop.h"
#include "platform/msg/MsgCore.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

struct DROPENTRY {
    std::string sMarket;
    std::string sCode;
    std::chrono::steady_clock::time_point made;
};

std::map<UINT, DROPENTRY>& Entries()
{
    static std::map<UINT, DROPENTRY> s_Entries;
    return s_Entries;
}

UINT g_uLastNumber = 0;

std::string Field(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

} // namespace

std::string InstrumentDragText(STKPTR stock)
{
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pRow)
        return std::string();
    const MarketInfo& info = g_apMarkets[stock.m_byMarket]->m_sInfo;
    std::string s = Field(info.m_szCode, sizeof info.m_szCode) + "," + Field(pRow->m_szCode, sizeof pRow->m_szCode);
    return s.size() <= DRAG_TEXT_MAX ? s : std::string();
}

UINT HandOffDrop(HWND hWnd, const std::string& sText, POINT ptScreen)
{
    const auto now = std::chrono::steady_clock::now();
    ExpireDropEntries(now);
    const std::string s = sText.substr(0, sText.find('\0'));
    const size_t iComma = s.find(',');
    if (s.size() > DRAG_TEXT_MAX || iComma == std::string::npos)
        return 0;
    UINT n = g_uLastNumber + 1;
    while (n == 0 || Entries().count(n))
        n++;
    Entries()[n] = DROPENTRY {s.substr(0, iComma), s.substr(iComma + 1), now};
    const LPARAM lPoint = LPARAM(DWORD(WORD(int16_t(ptScreen.x))) | DWORD(WORD(int16_t(ptScreen.y))) << 16);
    if (!PostMessage(hWnd, UM_DROP_INSTRUMENT, WPARAM(n), lPoint)) {
        Entries().erase(n);
        return 0;
    }
    g_uLastNumber = n;
    return n;
}

bool TakeDropEntry(UINT uNumber, std::string* pMarketCode, std::string* pCode)
{
    ExpireDropEntries(std::chrono::steady_clock::now());
    auto it = Entries().find(uNumber);
    if (it == Entries().end())
        return false;
    *pMarketCode = it->second.sMarket;
    *pCode = it->second.sCode;
    Entries().erase(it);
    return true;
}

bool TakeDroppedInstrument(UINT uNumber, STKPTR* pStock)
{
    std::string sMarket, sCode;
    if (!TakeDropEntry(uNumber, &sMarket, &sCode))
        return false;
    const NameTableRow* pRow = FindRowByCode(sCode.c_str(), FindMarket(sMarket.c_str()));
    if (!pRow)
        return false;
    *pStock = STKPTR(pRow->m_byMarket, pRow->m_byClass, pRow->m_wRow);
    return true;
}

void ExpireDropEntries(std::chrono::steady_clock::time_point now)
{
    for (auto it = Entries().begin(); it != Entries().end();)
        if (now - it->second.made >= std::chrono::seconds(DROP_ENTRY_SECONDS))
            it = Entries().erase(it);
        else
            ++it;
}

int PendingDropEntries()
{
    return int(Entries().size());
}

POINT DropPointOf(LPARAM lParam)
{
    return POINT {int16_t(WORD(DWORD(lParam) & 0xFFFF)), int16_t(WORD(DWORD(lParam) >> 16))};
}

bool RegisterInstrumentDropTarget(TControl* pControl, HWND hWnd)
{
    return RegisterTextDropTarget(pControl, [hWnd](const std::string& sText, POINT pt) {
        return HandOffDrop(hWnd, sText, pt) != 0;
    });
}

void RevokeInstrumentDropTarget(TControl* pControl)
{
    RevokeTextDropTarget(pControl);
}

bool DragInstrument(TControl* pSource, STKPTR stock)
{
    const std::string s = InstrumentDragText(stock);
    return !s.empty() && DoDragText(pSource, s);
}
