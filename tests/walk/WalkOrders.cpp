// The walk's orders: the demo trading program installed into the walked tree as its
// installer does it (slot 0, handed orders through its library TRADEIF.DLL), the user's
// placings (the conditional-order form, the triggered-conditions window, the quick-order
// strip), and every order the library wrote to the program's log checked against the placing
// or the batching condition it came from.
#include "Walker.h"

#include "client/shell/Alarm.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/QuickDeal.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/Consign.h"
#include "client/trading/DealForm.h"
#include "client/trading/TradingViews.h"
#include "client/trading/TriggeredDeals.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/PageViews.h"
#include "dio/StockRef.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Forms.h"
#include "platform/msg/MsgCore.h"
#include "support/FormInput.h"
#include "tools/demogen/DemoTree.h"
#include "tools/demotrader/Install.h"
#include "tools/demotrader/TraderLog.h"
#include "tools/demotrader/WindowLock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// How a leg's price is taken at the moment of its order.
enum PRICE_RULE { RULE_LAST, RULE_ASK, RULE_BID, RULE_FIXED };

const char* const g_aszDirections[] = {"买入", "卖出"};
const char* const g_aszOffsets[] = {"开仓", "平仓", "平今"};

std::string Money(double f)
{
    char sz[48];
    std::snprintf(sz, sizeof sz, "%.4f", f);
    return sz;
}

} // namespace

// One order the walk expects: from a placing (once), or the batches of a condition placed in
// batches (until its lots are sent).
struct WALKORDER {
    std::string sWhat;  // the placing as the walk logged it
    std::string sCode;  // the trading code the order carries
    std::string sName;  // the instrument's name-table code, to find its row after a table moves
    int iMarket = 0;
    int iDirection = 0, iOffset = 0, iLots = 0;
    PRICE_RULE eRule = RULE_LAST;
    double fFixed = 0;     // the fixed price, or the adjustment of a spread leg
    double fThen = 0;      // the price at the last check
    size_t nBoxesBefore = 0; // the step's boxes when it was placed
    bool bMaySayNothing = false; // an Enter that may have pressed another button
    // A price condition placed in batches: what its timer has left to send.
    int iBatchLots = 0, iBatchLeft = 0;
};

// Sees the Enter keys that reach a window; the walk's keys go where the focus is, and one that
// lands in the triggered-conditions window is the user's 下单 there.
class CEnterWatch : public QObject {
public:
    std::function<void(QWidget*)> fnEnter;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::KeyPress && pObject->isWidgetType() && pObject == QApplication::focusWidget()) {
            const int iKey = static_cast<QKeyEvent*>(pEvent)->key();
            if ((iKey == Qt::Key_Return || iKey == Qt::Key_Enter) && fnEnter)
                fnEnter(static_cast<QWidget*>(pObject));
        }
        return false;
    }
};

struct CWalker::ORDERS {
    CEnterWatch enterWatch;
    std::string sTrader;   // the program's folder (POSIX)
    int fdLock = -1;       // the order window's lock, held by the walk: no window is started
    size_t uRead = 0;      // bytes of the log already checked
    std::vector<WALKORDER> aOnce;
    std::vector<WALKORDER> aBatches;
    bool bReady = false;
    QObject timerOwner;
    bool bPicking = false; // the picker the form opens takes pickStock
    STKPTR pickStock {0, 0, 0};
};

namespace {

// The price a rule gives now; 0 when the instrument or its quote is gone.
double PriceNow(const WALKORDER& o)
{
    if (o.eRule == RULE_FIXED)
        return o.fFixed;
    WORD wMarket = WORD(o.iMarket);
    const NameTableRow* pRow = FindNameRowByCode(o.sName.c_str(), &wMarket, false);
    if (!pRow || pRow->m_uPriceDivisor == 0 || wMarket >= g_nMarketCount || !g_apMarkets[wMarket])
        return 0;
    const RealDataRecord& r = g_apMarkets[wMarket]->m_pRealData[pRow->m_wRow];
    const double fDivisor = pRow->m_uPriceDivisor;
    switch (o.eRule) {
    case RULE_LAST: return r.m_uLast / fDivisor;
    case RULE_ASK: return r.m_aAsk[0].m_uPrice ? r.m_aAsk[0].m_uPrice / fDivisor + o.fFixed : 0;
    case RULE_BID: return r.m_aBid[0].m_uPrice ? r.m_aBid[0].m_uPrice / fDivisor - o.fFixed : 0;
    default: return 0;
    }
}

// The log writes the price of the record to two decimals; the record holds it rounded to the
// instrument's ticks.
bool PriceFits(double fLogged, double fExpected)
{
    return fExpected > 0 && std::fabs(fLogged - fExpected) <= 0.0101;
}

std::string Describe(const WALKORDER& o)
{
    return o.sCode + " " + g_aszDirections[o.iDirection & 1] + g_aszOffsets[std::clamp(o.iOffset, 0, 2)] + " " +
           std::to_string(o.iLots) + " at " + Money(o.fThen) + "/" + Money(PriceNow(o)) + " (" + o.sWhat + ")";
}

TAlarmStore* Store()
{
    return dynamic_cast<TAlarmStore*>(g_pAlarm);
}

// The legs a triggered condition's placing hands over, as its row stands now.
std::vector<WALKORDER> LegsOf(const DealData& d)
{
    std::vector<WALKORDER> a;
    auto leg = [&](STKPTR s, int iDirection, int iOffset, int iLots) {
        WALKORDER o;
        char szCode[7] = {};
        if (!GetTradeCode(s, szCode, false))
            szCode[0] = 0;
        o.sCode = szCode;
        o.sName = CodeOfRow(s);
        o.iMarket = s.m_byMarket;
        o.iDirection = iDirection;
        o.iOffset = iOffset;
        o.iLots = iLots;
        if (d.nType == DT_PRICE && d.nPriceMode == 2) {
            o.eRule = RULE_FIXED;
            o.fFixed = double(d.fPrice);
        } else if (d.nPriceMode == 1) {
            o.eRule = iDirection == 0 ? RULE_ASK : RULE_BID;
            o.fFixed = d.nType == DT_SPREAD ? double(d.fPrice) : 0;
        } else {
            o.eRule = RULE_LAST;
        }
        o.fThen = PriceNow(o);
        a.push_back(o);
    };
    if (d.nType == DT_PRICE) {
        const bool bBatches = d.nBatch == 1 && d.uBatchLots >= 1 && d.uBatchLots < d.uLots1;
        leg(d.stk1, d.nDirection1, d.nOffset1, bBatches ? d.uBatchLots : d.uLots1);
        if (bBatches) {
            a.back().iBatchLots = d.uBatchLots;
            a.back().iBatchLeft = d.uLots1 - d.uBatchLots;
        }
    } else if (d.nType == DT_SPREAD) {
        if (d.uLots1)
            leg(d.stk1, d.nDirection1, d.nOffset1, d.uLots1);
        if (d.uLots2)
            leg(d.stk2, d.nDirection2, d.nOffset2, d.uLots2);
    }
    return a;
}

// An instrument the demo trading program takes (one of the traded futures), or now and then
// the active pane's, which it may not.
STKPTR PickTraded(int iPick, STKPTR pane)
{
    if (DEMO_MARKET_TRADED >= g_nMarketCount || !g_apMarkets[DEMO_MARKET_TRADED])
        return pane;
    const TMarketData* pMarket = g_apMarkets[DEMO_MARKET_TRADED];
    std::vector<STKPTR> a;
    for (unsigned r = 0; r < pMarket->m_uStockCount; r++) {
        const NameTableRow* pRow = GetNameRow(STKPTR(DEMO_MARKET_TRADED, 0, WORD(r)));
        if (!pRow)
            continue;
        const STKPTR s(pRow->m_byMarket, pRow->m_byClass, pRow->m_wRow);
        char sz[7];
        if (GetTradeCode(s, sz, false))
            a.push_back(s);
    }
    if (a.empty() || iPick < 0)
        return pane;
    return a[size_t(iPick) % a.size()];
}

} // namespace

void CWalker::OrdersSetUp()
{
    m_pOrders = new ORDERS;
    ORDERS& o = *m_pOrders;
    // The tree is the folder above the program's.
    std::error_code ec;
    const fs::path tree = fs::current_path(ec).parent_path();
    std::string sReport;
    if (!InstallDemoTrader(DEMO_TRADER_DIR, tree.string(), 2, &sReport)) {
        Fail("the demo trading program cannot be installed: " + sReport);
        return;
    }
    o.sTrader = (tree / "trader").string();
    // The walk stands for the program's order window, which reads the orders from the log:
    // the library starts no window while the lock is held.
    o.fdLock = LockOrderWindow(o.sTrader);
    if (o.fdLock < 0) {
        Fail("cannot hold the demo trading program's window lock");
        return;
    }
    o.uRead = size_t(fs::exists(o.sTrader + "/" + TRADER_LOG_NAME, ec) ? fs::file_size(o.sTrader + "/" + TRADER_LOG_NAME, ec) : 0);
    // The desk reads the settings again at the next order.
    TradingDesk().Reset();
    o.enterWatch.fnEnter = [this](QWidget* pTo) {
        auto* pWin = dynamic_cast<TTriggeredDeals*>(g_pSmartDealTriggeredDlg);
        if (pWin && pWin->Visible() && pTo->window() == pWin->Widget()->window())
            ExpectTriggeredPlacing(*pWin, pWin->StringGrid1->Row(), "Enter in the triggered-conditions window", true);
    };
    QApplication::instance()->installEventFilter(&o.enterWatch);
    o.bReady = true;
}

void CWalker::OrdersTearDown()
{
    if (!m_pOrders)
        return;
    TradingDesk().Reset();
    QApplication::instance()->removeEventFilter(&m_pOrders->enterWatch);
    if (m_pOrders->fdLock >= 0)
        close(m_pOrders->fdLock);
    delete m_pOrders;
    m_pOrders = nullptr;
}

// ---- the user's placings ------------------------------------------------------------------

void CWalker::OrderForm()
{
    if (!m_pOrders || !Store())
        return;
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    const STKPTR pane = pPane ? pPane->Stock() : STKPTR(0, 0, 0);
    // The draws for the whole form first: the steps under it draw their own.
    const bool bSpread = Chance(25);
    const int iPick1 = Chance(90) ? Pick(1000) : -1, iPick2 = Pick(1000);
    const int iDir1 = Pick(2), iOff1 = Pick(3), iDir2 = Pick(2), iOff2 = Pick(3);
    const int iLots1 = 1 + Pick(8), iLots2 = Pick(4);
    const int iPriceMode = Pick(3);
    const bool bBatch = !bSpread && Chance(40);
    const int iBatchLots = 1 + Pick(3), iBatchSeconds = 5 + Pick(6);
    const bool bAlways = Chance(70);
    const int iAdjust = Pick(3);
    const bool bClose = Chance(60);
    Log(std::string("conditional-order form: a ") + (bSpread ? "spread" : "price") + " condition");
    ModalFormHook fnWalker;
    bool bFilled = false;
    fnWalker = SetModalFormHook([&, this](TForm& form) {
        if (auto* pDeal = dynamic_cast<TDealForm*>(&form); pDeal && !bFilled) {
            bFilled = true;
            const uintptr_t hForm = reinterpret_cast<uintptr_t>(form.Handle());
            QTimer::singleShot(0, &m_pOrders->timerOwner, [&, this, pDeal, hForm] {
                if (!IsWindow(reinterpret_cast<HWND>(hForm)))
                    return;
                TDealForm& f = *pDeal;
                // The instruments, as the keyboard wizard hands them to the picker.
                const STKPTR s1 = PickTraded(iPick1, pane);
                STKPTR s2 = PickTraded(iPick2, pane);
                if (s2.m_byMarket == s1.m_byMarket && s2.m_wRow == s1.m_wRow)
                    s2 = PickTraded(iPick2 + 1, pane);
                auto pick = [&](TControl* pButton, STKPTR s) {
                    Log("  picks " + CodeOfRow(s));
                    m_pOrders->pickStock = s;
                    m_pOrders->bPicking = true;
                    ClickAt(pButton, QPoint(8, 8));
                    m_pOrders->bPicking = false;
                };
                if (bSpread) {
                    f.PageControl1->SetActivePageIndex(2);
                    f.PageControl1Change(f.PageControl1);
                    pick(f.SpeedButton3, s1);
                    pick(f.SpeedButton4, s2);
                    f.ComboBox8->SetItemIndex(iDir1);
                    f.ComboBox9->SetItemIndex(iOff1);
                    f.UpDown12->SetPosition(iLots1 > 4 ? 0 : iLots1);
                    f.ComboBox11->SetItemIndex(iDir2);
                    f.ComboBox12->SetItemIndex(iOff2);
                    f.UpDown13->SetPosition(iLots2);
                    // At or below a spread no pair reaches: it triggers at the next quote.
                    f.ComboBox13->SetItemIndex(1);
                    f.Edit20->SetText(bAlways ? "999999" : "0");
                    f.ComboBox14->SetItemIndex(iPriceMode == 1 ? 1 : 0);
                    f.ComboBox14Change(f.ComboBox14);
                    if (iPriceMode == 1)
                        f.Edit21->SetText(std::to_string(iAdjust).c_str());
                    Log("  legs " + std::to_string(iDir1) + "/" + std::to_string(iOff1) + "/" +
                        std::to_string(f.UpDown12->Position()) + " and " + std::to_string(iDir2) + "/" + std::to_string(iOff2) +
                        "/" + std::to_string(iLots2) + ", price mode " + std::to_string(f.ComboBox14->ItemIndex()));
                } else {
                    pick(f.SpeedButton5, s1);
                    f.ComboBox2->SetItemIndex(iDir1);
                    f.ComboBox3->SetItemIndex(iOff1);
                    f.UpDown7->SetPosition(iLots1);
                    // The last price at or above 0.01 (met at once), or at or below a price
                    // near the last.
                    WALKORDER probe;
                    probe.sName = CodeOfRow(s1);
                    probe.iMarket = s1.m_byMarket;
                    const double fLast = PriceNow(probe);
                    f.ComboBox4->SetItemIndex(0);
                    f.ComboBox5->SetItemIndex(bAlways ? 0 : 1);
                    // Prices as the instrument writes them, to its decimals.
                    const NameTableRow* pRow = GetNameRow(s1);
                    const int iDecimals = pRow ? std::clamp(int(pRow->m_byDecimals), 0, 4) : 2;
                    char sz[32];
                    std::snprintf(sz, sizeof sz, "%.*f", iDecimals, bAlways ? std::pow(10.0, -iDecimals) : fLast > 0 ? fLast : 1.0);
                    f.Edit14->SetText(sz);
                    f.ComboBox6->SetItemIndex(iPriceMode);
                    f.ComboBox6Change(f.ComboBox6);
                    if (iPriceMode == 2) {
                        char szPrice[32];
                        std::snprintf(szPrice, sizeof szPrice, "%.*f", iDecimals, fLast > 0 ? fLast : 10.0);
                        f.Edit15->SetText(szPrice);
                    }
                    if (bBatch) {
                        f.CheckBox3->SetChecked(true);
                        f.CheckBox3Click(f.CheckBox3);
                        f.UpDown10->SetPosition(iBatchLots);
                        f.UpDown11->SetPosition(iBatchSeconds);
                    }
                    Log("  " + std::string(g_aszDirections[iDir1]) + g_aszOffsets[iOff1] + " " + std::to_string(iLots1) +
                        (bAlways ? " at once" : " at or below " + std::string(sz)) + ", price mode " +
                        std::to_string(iPriceMode) +
                        (bBatch ? ", batches of " + std::to_string(iBatchLots) + " every " + std::to_string(iBatchSeconds) + " s"
                                : std::string()));
                }
                if (IsWindow(reinterpret_cast<HWND>(hForm)) && f.Modal()) {
                    Log("  确定 in the conditional-order form");
                    ClickAt(f.Button3, QPoint(20, 10));
                }
                if (bClose && IsWindow(reinterpret_cast<HWND>(hForm)) && f.Modal()) {
                    Log("  关闭 in the conditional-order form");
                    ClickAt(f.Button4, QPoint(20, 10));
                } else if (fnWalker) {
                    // Left to the walk: steps under it, then answered as any dialog.
                    fnWalker(f);
                }
            });
            return;
        }
        if (Parts().m_pfnPickerTakeStock && m_pOrders->bPicking) {
            m_pOrders->bPicking = false;
            const STKPTR s = m_pOrders->pickStock;
            QTimer::singleShot(0, &m_pOrders->timerOwner, [s] { Parts().m_pfnPickerTakeStock(s); });
            return;
        }
        if (fnWalker)
            fnWalker(form);
    });
    m_frame.SmartDealClick(nullptr);
    SetModalFormHook(std::move(fnWalker));
}

// The placing of a row of the triggered-conditions window, as the row shows it.
void CWalker::ExpectTriggeredPlacing(TTriggeredDeals& win, int iRow, const std::string& sHow, bool bMaySayNothing)
{
    TAlarmStore* pStore = Store();
    if (!m_pOrders || !pStore)
        return;
    const int nRows = int(win.m_aRowIds.size());
    std::string sShown;
    for (int c = 1; c < 6; c++)
        sShown += (c > 1 ? " | " : "") + GbkToUtf8(win.StringGrid1->Cells(c, iRow));
    const std::string sWhat = sHow + " triggered row " + std::to_string(iRow) + " [" + sShown + "]";
    Log(sWhat);
    const uint32_t uId = iRow >= 1 && iRow <= nRows ? win.m_aRowIds[size_t(iRow - 1)] : 0;
    const int i = uId ? pStore->FindDeal(uId) : -1;
    if (i < 0 || pStore->m_aDeals.GetAt(i).nState != DS_TRIGGERED)
        return;
    for (WALKORDER& o : LegsOf(pStore->m_aDeals.GetAt(i))) {
        o.sWhat = sWhat;
        o.nBoxesBefore = m_aBoxes.size();
        o.bMaySayNothing = bMaySayNothing;
        m_pOrders->aOnce.push_back(o);
    }
}

void CWalker::PlaceTriggered()
{
    auto* pWin = dynamic_cast<TTriggeredDeals*>(g_pSmartDealTriggeredDlg);
    TAlarmStore* pStore = Store();
    if (!m_pOrders || !pWin || !pStore || !pWin->Visible()) {
        Log("triggered conditions: the window is not shown");
        return;
    }
    const int nRows = int(pWin->m_aRowIds.size());
    const int iRow = 1 + Pick(std::max(1, nRows));
    const bool bDouble = Chance(50);
    // The row the user clicks, and what it shows.
    pWin->StringGrid1->SetRow(iRow);
    ProcessMessages();
    ExpectTriggeredPlacing(*pWin, iRow, bDouble ? "double-click on" : "下单 with", false);
    if (bDouble) {
        const RECT rc = pWin->StringGrid1->CellRect(1, iRow);
        MouseDoubleClick(pWin->StringGrid1, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    } else {
        ClickAt(pWin->Button1, QPoint(20, 10));
    }
}

void CWalker::QuickOrder()
{
    EQuickDeal& strip = TMFrameAccess::m_QuickDeal(m_frame);
    if (!m_pOrders || !strip.m_hWnd)
        return;
    if (!TMFrameAccess::Panel4(m_frame)->Visible()) {
        Log("闪电手 shown with its tool button");
        TMFrameAccess::ToolButton17(m_frame)->SetDown(true);
        m_frame.ToolButton17Click(nullptr);
        ProcessMessages();
        if (!TMFrameAccess::Panel4(m_frame)->Visible())
            return;
    }
    static const struct {
        int iDirection, iOffset;
        bool bAsk;
    } kSlots[6] = {{0, 0, true}, {1, 0, false}, {0, 2, true}, {1, 2, false}, {0, 1, true}, {1, 1, false}};
    static const char* const kLots[] = {"", "0", "1", "1", "2", "3", "5", "10", "10000", "10001"};
    const int iSlot = Pick(6);
    const std::string sLots = kLots[Pick(int(std::size(kLots)))];
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    if (pPane && Chance(60)) {
        // The instrument chosen first: its intraday chart, as its code typed to the keyboard
        // wizard opens it.
        const STKPTR chosen = PickTraded(Pick(1000), pPane->Stock());
        Log("opens the intraday chart of " + CodeOfRow(chosen));
        m_frame.ShowLinkedChart(VIEW_REND, chosen);
        Settle();
        pPage = TMFrameAccess::m_pPage(m_frame);
        pPane = pPage ? pPage->ActivePane() : nullptr;
    }
    const STKPTR s = pPane ? pPane->Stock() : STKPTR(0, 0, 0);
    const std::string sWhat = "闪电手 slot " + std::to_string(iSlot) + " with \"" + sLots + "\" lots on " +
                              (pPane && GetNameRow(s) ? CodeOfRow(s) : std::string("no instrument"));
    Log(sWhat);
    SendMessage(strip.m_hEdits[iSlot], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    for (char c : sLots)
        SendMessage(strip.m_hEdits[iSlot], WM_CHAR, WPARAM(BYTE(c)), 0);
    const long lLots = sLots.empty() ? 0 : std::atol(sLots.c_str());
    if (pPane && GetNameRow(s) && lLots >= 1 && lLots <= EQuickDeal::MAX_LOTS) {
        WALKORDER o;
        char szCode[7] = {};
        if (!GetTradeCode(s, szCode, false))
            szCode[0] = 0;
        o.sWhat = sWhat;
        o.sCode = szCode;
        o.sName = CodeOfRow(s);
        o.iMarket = s.m_byMarket;
        o.iDirection = kSlots[iSlot].iDirection;
        o.iOffset = kSlots[iSlot].iOffset;
        o.iLots = int(lLots);
        o.eRule = kSlots[iSlot].bAsk ? RULE_ASK : RULE_BID;
        o.fThen = PriceNow(o);
        o.nBoxesBefore = m_aBoxes.size();
        m_pOrders->aOnce.push_back(o);
    }
    const RECT& rc = strip.m_rcButtons[iSlot];
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    SendMessage(strip.m_hWnd, WM_MOUSEMOVE, 0, at);
    SendMessage(strip.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(strip.m_hWnd, WM_LBUTTONUP, 0, at);
}

// ---- the invariant ------------------------------------------------------------------------

// Every order the trading program's log gained since the last look came from a placing of the
// user's or from the batches of a condition the user placed in batches, with its instrument,
// direction, offset and lots, at the price its rule gives from the quote of that moment (at
// the last look or now: no quote moves between a hand-off and the next look but by a step).
// At the end of a top-level step, a placing that handed nothing over told the user why.
void CWalker::CheckOrders(bool bStepEnd)
{
    if (!m_pOrders || !m_pOrders->bReady)
        return;
    ORDERS& o = *m_pOrders;
    std::string sNew;
    {
        std::ifstream in(o.sTrader + "/" + TRADER_LOG_NAME, std::ios::binary);
        if (in) {
            in.seekg(std::streamoff(o.uRead));
            std::ostringstream s;
            s << in.rdbuf();
            sNew = s.str();
        }
    }
    const size_t nWhole = sNew.rfind('\n');
    sNew = nWhole == std::string::npos ? std::string() : sNew.substr(0, nWhole + 1);
    o.uRead += sNew.size();
    for (const TRADER_LOG_ROW& row : ParseTraderLog(sNew)) {
        if (m_bFound)
            break;
        std::string sLine;
        // The computer's time and the tree's folder differ from run to run: a seed's log does not.
        for (const auto& [sName, sValue] : row.fields)
            if (sName != "本机时间" && sName != "目录")
                sLine += " " + sName + "=" + sValue;
        Log("  the trading program got:" + sLine);
        if (row.Field("结果").rfind("拒绝", 0) == 0) {
            Fail("the trading program refused the record of an order:" + sLine);
            break;
        }
        const std::string sCode = row.Field("代码");
        const int iDirection = row.Field("买卖") == "买入" ? 0 : row.Field("买卖") == "卖出" ? 1 : -1;
        const std::string sOffset = row.Field("开平");
        const int iOffset = sOffset == "开仓" ? 0 : sOffset == "平仓" ? 1 : sOffset == "平今" ? 2 : -1;
        const int iLots = std::atoi(row.Field("手数").c_str());
        const double fPrice = std::atof(row.Field("价格").c_str());
        auto fits = [&](const WALKORDER& w, int iWantLots) {
            return w.sCode == sCode && w.iDirection == iDirection && w.iOffset == iOffset && iWantLots == iLots &&
                   (PriceFits(fPrice, w.fThen) || PriceFits(fPrice, PriceNow(w)));
        };
        bool bExplained = false;
        for (size_t k = 0; k < o.aOnce.size() && !bExplained; k++) {
            if (!fits(o.aOnce[k], o.aOnce[k].iLots))
                continue;
            bExplained = true;
            if (o.aOnce[k].iBatchLeft > 0)
                o.aBatches.push_back(o.aOnce[k]);
            o.aOnce.erase(o.aOnce.begin() + std::ptrdiff_t(k));
        }
        for (size_t k = 0; k < o.aBatches.size() && !bExplained; k++) {
            WALKORDER& w = o.aBatches[k];
            if (!fits(w, std::min(w.iBatchLots, w.iBatchLeft)))
                continue;
            bExplained = true;
            w.iBatchLeft -= iLots;
            if (w.iBatchLeft <= 0)
                o.aBatches.erase(o.aBatches.begin() + std::ptrdiff_t(k));
        }
        if (!bExplained) {
            std::string s = "an order no placing of the user's explains went to the trading program:" + sLine + "; expected:";
            for (const WALKORDER& w : o.aOnce)
                s += " [" + Describe(w) + "]";
            for (const WALKORDER& w : o.aBatches)
                s += " [batches of " + std::to_string(w.iBatchLots) + ", " + std::to_string(w.iBatchLeft) + " left: " +
                     Describe(w) + "]";
            Fail(s);
        }
    }
    if (bStepEnd && !m_bFound) {
        for (const WALKORDER& w : o.aOnce)
            if (m_aBoxes.size() <= w.nBoxesBefore && !w.bMaySayNothing)
                Fail("a placing handed no order over and told the user nothing: " + Describe(w));
        o.aOnce.clear();
    }
    for (WALKORDER& w : o.aOnce)
        w.fThen = PriceNow(w);
    for (WALKORDER& w : o.aBatches)
        w.fThen = PriceNow(w);
}
