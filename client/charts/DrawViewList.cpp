// The list below the quote page: the trade details of the day (all, the recent ones, or the
// big trades only), the index instruments of an index's market, or the broker queue.
#include "client/charts/DrawView.h"

#include "client/charts/BigAmount.h"
#include "client/charts/ChartAgent.h"
#include "client/charts/ChartStock.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/DbfTable.h"
#include "dio/NormalClnt.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "include/EToolTip.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

TDbfTable* g_BrokerTable = nullptr;

namespace {

const char* const BROKER_FILE = "..\\cfg\\Brokerlist.dbf";

enum { DETAIL_TRADES, DETAIL_INDEX, DETAIL_BROKER };

enum { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTRE };

} // namespace

const char* TradeNature(int iInterestChange, int iVolume, int iSide)
{
    if (iInterestChange == 0)
        return GBK(iSide == 0 ? "多换" : "空换");
    if (iInterestChange == iVolume)
        return GBK("双开");
    if (iInterestChange == -iVolume)
        return GBK("双平");
    if (iInterestChange < 0)
        return GBK(iSide == 0 ? "空平" : "多平");
    return GBK(iSide == 0 ? "多开" : "空开");
}

UINT TDrawView::DetailTicks(const TickRecord** ppTicks, UINT* puFirst) const
{
    const int32_t hAgent = IsAgentHandle(m_nTickAgent) ? m_nTickAgent : m_nPartTickAgent;
    const UINT n = AgentItems(hAgent, ppTicks);
    if (puFirst)
        *puFirst = n > 0 && !AgentOf(hAgent)->m_bFirstIsTrade ? 1 : 0;
    return n;
}

int TDrawView::DetailTickIndex(int iDataRow) const
{
    const TickRecord* pTicks = nullptr;
    UINT uFirst = 0;
    const UINT n = DetailTicks(&pTicks, &uFirst);
    return TickIndexOf(iDataRow, n, uFirst);
}

int TDrawView::TickIndexOf(int iDataRow, UINT n, UINT uFirst) const
{
    if (iDataRow < 0 || iDataRow >= m_nDetailRows)
        return -1;
    int i = iDataRow + int(uFirst);
    if (m_nBigOrder >= 1) {
        if (size_t(iDataRow) >= m_aBigRows.size())
            return -1;
        i = m_aBigRows[size_t(iDataRow)];
    }
    // An agent reloaded since the last refill may hold fewer trades than the rows.
    return i >= int(uFirst) && UINT(i) < n ? i : -1;
}

double TDrawView::DetailInterestChange(int iTick)
{
    const TickRecord* pTicks = nullptr;
    const UINT n = DetailTicks(&pTicks);
    return InterestChangeOf(pTicks, n, iTick);
}

double TDrawView::InterestChangeOf(const TickRecord* pTicks, UINT n, int iTick)
{
    if (!pTicks || iTick < 0 || UINT(iTick) >= n)
        return 0;
    if (iTick > 0)
        return double(pTicks[iTick].m_fAmount) - double(pTicks[iTick - 1].m_fAmount);
    const SnapshotRow* pSnap = ChartSnapshot(&m_Attr);
    m_bSnapshotKnown = pSnap && pSnap->m_bFilled;
    return m_bSnapshotKnown ? double(pTicks[0].m_fAmount) - double(pSnap->m_fVolumeBase) : 0.0;
}

void TDrawView::FillDetailList(bool bForce)
{
    // Measured by ApplyColors at every font change.
    const int d = m_nFontDigit;
    const int c = m_nFontWide;
    const int rowH = m_nListRowHeight;
    TStringGrid* g = StringGrid1;
    if (rowH != g->DefaultRowHeight()) {
        g->SetDefaultRowHeight(rowH);
        Panel1Resize(Panel1);
    }
    const int W = g->Width();
    auto width = [g](int iCol, int w) { g->SetColWidths(iCol, std::max(w, 0)); };
    g->SetOptions(g->Options() | goRowSelect);
    g->SetLeftCol(0);

    const int iKind = ChartMarketKind(&m_Attr);
    const TMarketData* pMarket = ChartMarket(&m_Attr);
    if (IsIndexClass(&m_Attr) && pMarket) {
        m_nDetailMode = DETAIL_INDEX;
        g->SetColCount(3);
        const int first = 4 * c + d;
        width(0, first);
        width(1, (W - first - 20) / 2);
        width(2, (W - first - 20) / 2);
        // The market's index rows, found again only when its name table was loaded again.
        const IndexRowsKey key {pMarket, pMarket->m_uNameLoads, pMarket->m_uStockCount};
        if (!(key == m_IndexRowsKey)) {
            m_IndexRowsKey = key;
            m_nIndexCount = 0;
            for (DWORD r = 0; r < pMarket->m_uStockCount && m_nIndexCount < 64; r++) {
                const MarketClassInfo* pClass = pMarket->GetClassInfo(pMarket->GetClass(int(r)));
                if (pClass && pClass->m_bNoOrderBook)
                    m_anIndexRows[m_nIndexCount++] = int32_t(r);
            }
        }
        g->SetFixedRows(0);
        g->SetRowCount(m_nIndexCount);
        m_nDetailRows = m_nIndexCount;
    } else if (m_bShowBroker && iKind == 6) {
        m_nDetailMode = DETAIL_BROKER;
        g->SetOptions(g->Options() & ~goRowSelect);
        g->SetColCount(2);
        g->SetDefaultColWidth(std::max((W - 20) / 2, 0));
        g->SetRowCount(BROKER_QUEUE_LEN + 1);
        g->SetFixedRows(1);
        m_nDetailRows = BROKER_QUEUE_LEN;
    } else {
        m_nDetailMode = DETAIL_TRADES;
        const int time = std::max(5 * d, 3 * c) + d;
        if (iKind == 2) {
            const int price = std::max(6 * d, 2 * c) + d;
            const int volume = std::max(5 * d, 2 * c) + d;
            g->SetColCount(5);
            width(0, time);
            width(1, price);
            width(2, volume);
            width(3, volume);
            width(4, W - time - price - 2 * volume - 20);
        } else {
            g->SetColCount(3);
            width(0, time);
            width(1, (W - time - 20) / 2);
            width(2, (W - time - 20) / 2);
        }
        const TickRecord* pTicks = nullptr;
        UINT uFirst = 0;
        const UINT n = DetailTicks(&pTicks, &uFirst);
        int nRows = n > uFirst ? int(n - uFirst) : 0;
        if (m_nBigOrder >= 1) {
            const NameTableRow* pRow = ChartNameRow(&m_Attr);
            const float fUnit = pRow && pRow->m_uVolumeUnit ? float(pRow->m_uVolumeUnit) : 1.0f;
            const float fThreshold = float(m_nBigOrder) * fUnit;
            m_aBigRows.clear();
            try {
                for (UINT i = uFirst; i < n && m_bBigRowsUsable; i++)
                    if (pTicks[i].m_fVolume >= fThreshold)
                        m_aBigRows.push_back(int32_t(i));
            } catch (const std::bad_alloc&) {
                // No room to grow: the list keeps the trades found so far.
            }
            nRows = int(m_aBigRows.size());
        }
        m_nDetailRows = nRows;
        const int nCount = nRows + 1;
        g->SetFixedRows(0);
        g->SetRowCount(nCount);
        g->SetFixedRows(nCount >= 2 ? 1 : 0);
        if (!m_bBrowsing || bForce)
            ScrollDetail();
    }
    if (m_Attr.m_uProperty & VP_DETAIL_BOTTOM_UP)
        g->Invalidate();
    g->Update();
}

void TDrawView::ScrollDetail()
{
    TStringGrid* g = StringGrid1;
    const int nRows = g->RowCount();
    const int nFixed = g->FixedRows();
    if (nRows < 1)
        return;
    const int h = std::max(g->DefaultRowHeight(), 1);
    const int v = std::min(std::max(g->Height() / h, 1), nRows) - nFixed;
    TNotifyEvent fnSaved = std::move(g->OnTopLeftChanged);
    g->OnTopLeftChanged = nullptr;
    if (m_Attr.m_uProperty & VP_DETAIL_BOTTOM_UP) {
        g->SetTopRow(nFixed);
        g->SetRow(nFixed);
    } else {
        g->SetTopRow(std::max(nRows - v, nFixed));
        g->SetRow(nRows - 1);
    }
    g->OnTopLeftChanged = std::move(fnSaved);
}

void TDrawView::AutoScrollDetail()
{
    if (m_bShowBroker || !Panel1->Visible() || StringGrid1->Height() < 1 || m_bBrowsing)
        return;
    ScrollDetail();
}

void TDrawView::ScrollDetailToNewest()
{
    m_bSnapshotKnown = false;
    m_bBrowsing = false;
    ScrollDetail();
}

void TDrawView::SetViewStock(STKPTR stock)
{
    if (!(stock == Stock()))
        m_bBrowsing = false;
    m_Attr.m_Stock.Set(stock);
}

void TDrawView::StepDetailRow(int iStep)
{
    TStringGrid* g = StringGrid1;
    const int nRows = g->RowCount();
    if (iStep == VK_UP) {
        if (nRows > 2 && g->Row() > g->FixedRows())
            g->SetRow(g->Row() - 1);
    } else if (iStep == VK_DOWN) {
        if (nRows > 2 && g->Row() < nRows - 1)
            g->SetRow(g->Row() + 1);
    }
}

void TDrawView::AskBrokerQueue()
{
    if (g_pNormalClnt && ChartMarketKind(&m_Attr) == 6)
        g_pNormalClnt->RequestBrokerQueue(Stock().m_byMarket, Stock().m_wRow);
}

void TDrawView::RequestBrokerQueue()
{
    if (m_bShowBroker)
        AskBrokerQueue();
}

void TDrawView::RepaintDetailList()
{
    StringGrid1->Invalidate();
}

void TDrawView::DrawListCell(HDC hdc, const RECT& rc, const char* szText, int iAlign) const
{
    SIZE size {};
    const int n = int(std::strlen(szText));
    GetTextExtentPoint32(hdc, szText, n, &size);
    const int y = rc.top + (rc.bottom - rc.top - size.cy) / 2;
    const int w = rc.right - rc.left;
    if (size.cx > w) {
        TextOut(hdc, rc.left, y, "***", 3);
        return;
    }
    int x = rc.left + 5;
    if (iAlign == ALIGN_RIGHT)
        x = rc.right - 1 - size.cx;
    else if (iAlign == ALIGN_CENTRE)
        x = rc.left + (w - size.cx) / 2;
    TextOut(hdc, x, y, szText, n);
}

void TDrawView::StringGrid1DrawCell(TObject*, int ACol, int ARow, const RECT& Rect, TGridDrawState)
{
    TStringGrid* g = StringGrid1;
    HDC hdc = g->Canvas()->Handle();
    RECT rcFill = Rect;
    rcFill.right += 1;
    FillRect(hdc, &rcFill, ListBackBrush());
    HGDIOBJ hOldFont = SelectObject(hdc, g_apViewFonts[2]);
    SetBkMode(hdc, TRANSPARENT);
    const bool bBottomUp = (m_Attr.m_uProperty & VP_DETAIL_BOTTOM_UP) != 0;
    const int nRows = g->RowCount();
    const int iDataRow = bBottomUp ? nRows - ARow - 1 : ARow - 1;
    char sz[64];
    auto text = [&](int iFont, int iColor, const char* szText, int iAlign) {
        SelectObject(hdc, g_apViewFonts[iFont]);
        SetTextColor(hdc, ColorScheme[iColor]);
        DrawListCell(hdc, Rect, szText, iAlign);
    };

    if (Panel1->Height() > m_nInfoHeight) {
        const TMarketData* pMarket = ChartMarket(&m_Attr);
        const NameTableRow* pOwn = ChartNameRow(&m_Attr);
        if (m_nDetailMode == DETAIL_INDEX) {
            if (pMarket && ARow >= 0 && ARow < m_nIndexCount && ARow < 64) {
                const STKPTR s(pMarket->m_byMarket, 0, WORD(m_anIndexRows[ARow]));
                const NameTableRow* pRow = GetNameRow(s);
                const RealDataRecord* pReal = pRow ? &pMarket->m_pRealData[s.m_wRow] : nullptr;
                if (pRow && pReal) {
                    const double fDivisor = pRow->m_uPriceDivisor ? double(pRow->m_uPriceDivisor) : 1.0;
                    if (ACol == 0) {
                        std::snprintf(sz, sizeof sz, "%.*s", int(strnlen(pRow->m_szName, sizeof pRow->m_szName)),
                                      pRow->m_szName);
                        text(1, CLR_NAME_TEXT, sz, ALIGN_LEFT);
                    } else if (ACol == 1 || ACol == 2) {
                        const double f = ACol == 1 ? double(pReal->m_uLast)
                                                   : double(pReal->m_uLast) - double(pReal->m_uPrevClose);
                        if (pReal->m_uLast == 0)
                            std::snprintf(sz, sizeof sz, "%s.%s", "-----", "--");
                        else
                            std::snprintf(sz, sizeof sz, "%8.2f", f / fDivisor);
                        SelectObject(hdc, g_apViewFonts[2]);
                        SetTextColor(hdc, ACol == 1 ? UpDownColor(int32_t(pReal->m_uLast), int32_t(pReal->m_uPrevClose))
                                                    : ColorScheme[CLR_NAME_TEXT]);
                        DrawListCell(hdc, Rect, sz, ALIGN_RIGHT);
                    }
                }
            }
        } else if (m_nDetailMode == DETAIL_BROKER) {
            const BrokerQueueRow* pQueue = pMarket && pMarket->m_pBrokerQueues && GetNameRow(Stock())
                                               ? &pMarket->m_pBrokerQueues[Stock().m_wRow]
                                               : nullptr;
            if (ARow == 0) {
                if (ACol == 0 || ACol == 1)
                    text(1, CLR_PANEL_CAPTION, GBK(ACol == 0 ? "买队列" : "卖队列"), ALIGN_RIGHT);
            } else if (pQueue && ARow <= BROKER_QUEUE_LEN && (ACol == 0 || ACol == 1)) {
                const int nCount = ACol == 0 ? pQueue->m_wBidCount : pQueue->m_wAskCount;
                if (ARow <= nCount) {
                    const BrokerQueueEntry& e = (ACol == 0 ? pQueue->m_aBid : pQueue->m_aAsk)[ARow - 1];
                    if (e.m_byFlag == 0)
                        std::snprintf(sz, sizeof sz, "%04d", int(e.m_wValue));
                    else
                        std::snprintf(sz, sizeof sz, ACol == 0 ? "  -%i" : "  +%i", int(e.m_wValue));
                    text(2, CLR_PANEL_CAPTION, sz, ALIGN_RIGHT);
                }
            }
        } else if (pOwn) {
            const int iKind = ChartMarketKind(&m_Attr);
            const bool bHeader = ARow == 0 && (nRows == 1 || g->FixedRows() == 1);
            if (bHeader) {
                if (ACol == 0) {
                    const int iMarket = Stock().m_byMarket;
                    const int iClass = std::max(ChartClass(&m_Attr), 0);
                    const TimeZoneEntry& z = g_TimeZoneTable.m_aEntries[iMarket][iClass % MAX_CLASSES];
                    std::snprintf(sz, sizeof sz, "%.*s", int(strnlen(z.m_szName, sizeof z.m_szName)), z.m_szName);
                    text(1, CLR_DETAIL_HEADER, sz, ALIGN_LEFT);
                } else {
                    static const char* const s_aszHeads[] = {"价格", "现手", "仓差", "性质"};
                    if (ACol <= 2 || (iKind == 2 && ACol <= 4))
                        text(1, CLR_DETAIL_HEADER, GBK(s_aszHeads[ACol - 1]), ALIGN_RIGHT);
                }
            } else {
                const TickRecord* pTicks = nullptr;
                UINT uFirst = 0;
                const UINT nTicks = DetailTicks(&pTicks, &uFirst);
                const int i = TickIndexOf(iDataRow, nTicks, uFirst);
                if (i >= 0 && pTicks) {
                    const TickRecord& t = pTicks[i];
                    const double fDivisor = pOwn->m_uPriceDivisor ? double(pOwn->m_uPriceDivisor) : 1.0;
                    const double fUnit = pOwn->m_uVolumeUnit ? double(pOwn->m_uVolumeUnit) : 1.0;
                    const int iSideColor = t.m_bySide == 0 ? CLR_ABOVE : t.m_bySide == 1 ? CLR_BELOW : CLR_EQUAL;
                    const RealDataRecord* pReal = ChartRealData(&m_Attr);
                    const uint32_t uPrev = pReal ? pReal->m_uPrevClose : 0;
                    switch (ACol) {
                    case 0: {
                        int iHour = int(DateTimeHour(t.m_tTime));
                        g_TimeZoneTable.ConvertHour(Stock().m_byMarket, std::max(ChartClass(&m_Attr), 0), &iHour);
                        std::snprintf(sz, sizeof sz, "%02d:%02d", iHour, int(DateTimeMinute(t.m_tTime)));
                        text(2, CLR_PANEL_CAPTION, sz, ALIGN_LEFT);
                        break;
                    }
                    case 1: {
                        char szFormat[16];
                        std::snprintf(szFormat, sizeof szFormat, "%%.%df", int(pOwn->m_byDecimals));
                        std::snprintf(sz, sizeof sz, szFormat, double(t.m_uPrice) / fDivisor);
                        SelectObject(hdc, g_apViewFonts[2]);
                        SetTextColor(hdc, UpDownColor(int32_t(t.m_uPrice), int32_t(uPrev)));
                        DrawListCell(hdc, Rect, sz, ALIGN_RIGHT);
                        break;
                    }
                    case 2:
                        std::snprintf(sz, sizeof sz, "%.0f", double(t.m_fVolume) / fUnit);
                        text(2, iSideColor, sz, ALIGN_RIGHT);
                        break;
                    case 3:
                    case 4: {
                        if (iKind != 2)
                            break;
                        const double fChange = InterestChangeOf(pTicks, nTicks, i);
                        if (ACol == 3) {
                            std::snprintf(sz, sizeof sz, "%+.0f", fChange);
                            text(2, CLR_VOLUME, sz, ALIGN_RIGHT);
                        } else {
                            const int iVolume = int(std::trunc(double(t.m_fVolume) / fUnit));
                            text(1, iSideColor, TradeNature(int(std::trunc(fChange)), iVolume, t.m_bySide),
                                 ALIGN_RIGHT);
                        }
                        break;
                    }
                    default:
                        break;
                    }
                }
            }
        }
    }

    if (m_bBrowsing && nRows > 1 && ARow == g->Row()) {
        HPEN hPen = CreatePen(PS_SOLID, 1, ColorScheme[CLR_CHART_FRAME]);
        HGDIOBJ hOldPen = SelectObject(hdc, hPen);
        MoveToEx(hdc, Rect.left, Rect.top, nullptr);
        LineTo(hdc, Rect.right + 1, Rect.top);
        MoveToEx(hdc, Rect.left, Rect.bottom - 1, nullptr);
        LineTo(hdc, Rect.right + 1, Rect.bottom - 1);
        if (ACol == 0) {
            MoveToEx(hdc, Rect.left + 1, Rect.top, nullptr);
            LineTo(hdc, Rect.left + 1, Rect.bottom);
        }
        if (ACol == g->ColCount() - 1) {
            MoveToEx(hdc, Rect.right - 1, Rect.top, nullptr);
            LineTo(hdc, Rect.right - 1, Rect.bottom);
        }
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
    }
    SelectObject(hdc, hOldFont);
}

void TDrawView::StringGrid1DblClick(TObject*)
{
    if (m_bShowBroker && ChartMarketKind(&m_Attr) == 6) {
        return;
    }
    m_bBrowsing = !m_bBrowsing;
    if (!m_bBrowsing) {
        ScrollDetailToNewest();
    } else {
        if (!IsAgentHandle(m_nTickAgent))
            m_nTickAgent = CDataAgent::Open(Stock(), DA_TICK, 0, Handle(), DA_USER_WINDOW);
        StringGrid1->Invalidate();
        FillDetailList(true);
        StringGrid1->Update();
    }
    StringGrid1->Invalidate();
}

void TDrawView::StringGrid1SelectCell(TObject*, int, int ARow, bool&)
{
    TStringGrid* g = StringGrid1;
    if (m_nDetailMode == DETAIL_BROKER) {
        g->Tag = 0;
        return;
    }
    const int h = std::max(g->DefaultRowHeight(), 1);
    const int v = std::min(std::max(g->Height() / h, 1), std::max(g->RowCount(), 1)) - g->FixedRows();
    g->Tag = std::clamp(ARow - g->TopRow(), 0, std::max(v - 1, 0));
}

void TDrawView::StringGrid1TopLeftChanged(TObject*)
{
    if (!m_bBrowsing || m_nDetailMode == DETAIL_BROKER)
        return;
    TStringGrid* g = StringGrid1;
    g->SetRow(std::min(g->TopRow() + g->Tag, g->RowCount() - 1));
}

void TDrawView::StringGrid1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    GridMouseDown(StringGrid1, Button, X, Y);
}

void TDrawView::GetBrokerName(int iSide, int iRow, char* szName, size_t nSize) const
{
    if (nSize == 0)
        return;
    szName[0] = 0;
    const TMarketData* pMarket = ChartMarket(&m_Attr);
    if (iRow <= 0 || iRow > BROKER_QUEUE_LEN || (iSide != 0 && iSide != 1) || !g_BrokerTable || !pMarket ||
        !pMarket->m_pBrokerQueues || !GetNameRow(Stock()))
        return;
    const BrokerQueueRow& q = pMarket->m_pBrokerQueues[Stock().m_wRow];
    // Entries past the side's count are left over from an older queue: the cell is empty.
    if (iRow > (iSide == 0 ? q.m_wBidCount : q.m_wAskCount))
        return;
    const BrokerQueueEntry& e = (iSide == 0 ? q.m_aBid : q.m_aAsk)[iRow - 1];
    if (e.m_byFlag != 0 || e.m_wValue == 0)
        return;
    // The mouse moves over one cell many times: the table is searched once per broker id.
    if (m_BrokerTip.pTable != g_BrokerTable || m_BrokerTip.wId != e.m_wValue) {
        m_BrokerTip.pTable = g_BrokerTable;
        m_BrokerTip.wId = e.m_wValue;
        m_BrokerTip.sName.clear();
        const int iRecord = g_BrokerTable->FindFloor("IDS", long(e.m_wValue));
        const char* szField = iRecord >= 0 && g_BrokerTable->GoTo(iRecord) ? g_BrokerTable->GetField("BROKERNAME")
                                                                            : nullptr;
        if (szField) {
            std::string sName(szField, strnlen(szField, 63));
            // The field comes padded with blanks.
            while (!sName.empty() && sName.back() == ' ')
                sName.pop_back();
            m_BrokerTip.sName = std::move(sName);
        }
    }
    std::snprintf(szName, std::min<size_t>(nSize, 64), "%s", m_BrokerTip.sName.c_str());
}

void TDrawView::StringGrid1MouseMove(TObject*, TShiftState, int X, int Y)
{
    if (!m_bShowBroker || ChartMarketKind(&m_Attr) != 6)
        return;
    TStringGrid* g = StringGrid1;
    if (g_BrokerTable && X > 5 && X <= g->Width() - 6 && Y > 5 && Y <= g->Height() - 6) {
        int iCol = -1;
        int iRow = -1;
        g->MouseToCell(X, Y, iCol, iRow);
        if ((iCol != 0 && iCol != 1) || iRow <= 0)
            return;
        char szName[64];
        GetBrokerName(iCol, iRow, szName, sizeof szName);
        const POINT ptScreen = g->ClientToScreen(POINT {X, Y});
        if (szName[0])
            m_Terminal.ShowTip(POINT {ptScreen.x - 5 * int(std::strlen(szName)), ptScreen.y - 18}, szName);
        else
            m_Terminal.HideTip();
        return;
    }
    m_Terminal.HideTip();
}

void TDrawView::dadantiquClick(TObject*)
{
    if (!Panel1->Visible())
        return;
    CModalFlag modal(1);
    auto* pDialog = new TBigAmount(this);
    pDialog->SetAmount(m_nBigOrder);
    const int iResult = pDialog->ShowModal();
    // The pane may have been closed under the dialog: its agents stay closed.
    if (iResult == mrOk && !m_bClosed) {
        // OK closes the box only on a threshold in its range.
        pDialog->Amount(&m_nBigOrder);
        if (!IsAgentHandle(m_nTickAgent))
            m_nTickAgent = CDataAgent::Open(Stock(), DA_TICK, 0, Handle(), DA_USER_WINDOW);
        StringGrid1->Invalidate();
        FillDetailList(true);
        StringGrid1->Update();
    }
    delete pDialog;
}

void TDrawView::showbrokerClick(TObject*)
{
    if (ChartMarketKind(&m_Attr) != 6)
        return;
    if (m_bShowBroker) {
        showbroker->SetCaption(GBK("显示经纪队列(&B)"));
        m_bShowBroker = false;
    } else {
        if (!g_BrokerTable) {
            if (!FileExists(BROKER_FILE)) {
                MessageBox(Handle(), GBK("经纪商序号文件丢失，无法显示经纪队列。  "), GBK("警告"),
                           MB_ICONWARNING | MB_TOPMOST);
                return;
            }
            auto* pTable = new TDbfTable(BROKER_FILE);
            if (!pTable->Open(false) || pTable->FindField("IDS") < 0 || pTable->FindField("BROKERNAME") < 0) {
                delete pTable;
                MessageBox(Handle(), GBK("经纪商序号文件格式错误，无法显示经纪队列。  "), GBK("警告"),
                           MB_ICONWARNING | MB_TOPMOST);
                return;
            }
            g_BrokerTable = pTable;
        }
        AskBrokerQueue();
        showbroker->SetCaption(GBK("显示成交明细(&B)"));
        m_bShowBroker = true;
    }
    MsgPage->Invalidate();
}
