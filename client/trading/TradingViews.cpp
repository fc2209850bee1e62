#include "client/trading/TradingViews.h"

#include "client/shell/Terminal.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/Consign.h"
#include "client/trading/DealForm.h"
#include "client/trading/DealPlacer.h"
#include "client/trading/TriggeredDeals.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "dio/NormalClnt.h"
#include "platform/core/GbkCodec.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<CDealPlacer> g_pPlacer;
TAlarmStore* g_pPlacerStore = nullptr;

class TTradingAlarm : public TAlarmStore {
public:
    explicit TTradingAlarm(TTerminal& terminal)
    {
        g_pPlacer = std::make_unique<CDealPlacer>(
            this,
            [&terminal](const ORDER_TICKET& t) {
                TMainWindow* pMain = terminal.Main();
                if (!pMain)
                    return ORDER_RESULT {ORDER_REFUSED, GBK("主窗口不存在，未下单。  ")};
                return pMain->PlaceOrder(t.stock, t.iDirection, t.iOffset, t.iLots, t.fPrice, t.bConfirm ? 1 : 0);
            },
            std::function<DWORD()>(), [] { return TradingDesk().IsBusy(); });
        g_pPlacerStore = this;
        // A condition that triggered is listed in the triggered window, shown at once.
        m_fnNotify = [fnNotify = m_fnNotify](int iNotes) {
            if (fnNotify)
                fnNotify(iNotes);
            if ((iNotes & NOTE_DEAL) && g_pSmartDealTriggeredDlg)
                PostMessage(g_pSmartDealTriggeredDlg->Handle(), TTriggeredDeals::UM_DEALS_TRIGGERED, 0, 0);
        };
        // The orders a previous run left in the hand-off, saves that failed, files set aside
        // and a silent sound are reported at the next tick, once the main window stands and
        // outside the quote check: a box during either would run messages half-built.
        m_fnTimer = [this] {
            ReportUnknownOrders(g_hMainFrame);
            ReportSaveFailures(g_hMainFrame);
            ReportNotices(g_hMainFrame);
            if (g_pPlacer)
                g_pPlacer->OnTimer();
        };
    }
    ~TTradingAlarm() override
    {
        if (g_pPlacerStore == this) {
            g_pPlacer.reset();
            g_pPlacerStore = nullptr;
        }
    }
};

} // namespace

TAlarm* MakeTradingAlarm(TTerminal& terminal)
{
    return new TTradingAlarm(terminal);
}

CConsignDesk& TradingDesk()
{
    static CConsignDesk desk;
    return desk;
}

CDealPlacer* TradingPlacer()
{
    return g_pPlacer.get();
}

bool PickInstrument(TComponent* pOwner, STKPTR* pStock)
{
    if (!Parts().m_pfnPickStock)
        return false;
    StockPick pick {};
    const CModalFlag modal(0);
    if (!PickStock(pOwner, 0, 3, &pick))
        return false;
    *pStock = pick.m_Stock;
    return true;
}

void ShowPaneDealForm(TTerminal& terminal)
{
    TMultiViewMain* pPage = terminal.Main() ? terminal.Main()->Page() : nullptr;
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    ShowDealForm(terminal, pPane ? pPane->Stock() : STKPTR(0, 0, 0));
}
