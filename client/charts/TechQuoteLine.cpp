// Numbers of the K-line chart as text: the live quote line in the caption strip, the numbers
// panel over the main pane's value axis, and the data list that replaces the chart.
#include "client/charts/TechForm.h"
#include "client/charts/TechGeometry.h"

#include "client/shell/MVCmdBox.h"
#include "client/shell/ViewServices.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/PlainWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const TMarketData* MarketOf(const NameTableRow* pRow)
{
    return pRow && pRow->m_byMarket < MAX_MARKETS ? g_apMarkets[pRow->m_byMarket] : nullptr;
}

int MarketKind(const NameTableRow* pRow)
{
    const TMarketData* p = MarketOf(pRow);
    return p ? p->m_sInfo.m_byKind : 0;
}

const RealDataRecord* RealOf(const NameTableRow* pRow)
{
    const TMarketData* p = MarketOf(pRow);
    return p && p->m_pRealData ? &p->m_pRealData[pRow->m_wRow] : nullptr;
}

bool IntradayCycle(int iCycle) { return iCycle < CYC_DAY || iCycle > CYC_NDAY; }

double Divisor(const NameTableRow* pRow) { return pRow && pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0; }

// "%.<d>f" of a price / divisor, or "---" for 0.
void PriceText(char* sz, size_t n, DWORD uPrice, const NameTableRow* pRow)
{
    if (uPrice == 0) {
        std::snprintf(sz, n, "---");
        return;
    }
    char szFormat[16];
    std::snprintf(szFormat, sizeof szFormat, "%%.%df", pRow ? pRow->m_byDecimals : 2);
    std::snprintf(sz, n, szFormat, uPrice / Divisor(pRow));
}

// Label11 ... Label20 as indexes into the value labels; the captions Label2 ... Label10.
enum { V_TIME, V_CHANGE, V_PERCENT, V_CLOSE, V_OPEN, V_HIGH, V_LOW, V_VOLUME, V_AMOUNT, V_SHARES };
enum { C_CHANGE, C_PERCENT, C_CLOSE, C_OPEN, C_HIGH, C_LOW, C_VOLUME, C_AMOUNT, C_SHARES };

} // namespace

void AmountText(char* sz, size_t n, double a)
{
    if (a >= 1e12)
        std::snprintf(sz, n, "%.2f%s", a / 1e12, GBK("万亿"));
    else if (a >= 1e8)
        std::snprintf(sz, n, "%.2f%s", a / 1e8, GBK("亿"));
    else if (a >= 1e4)
        std::snprintf(sz, n, "%.2f%s", a / 1e4, GBK("万"));
    else
        std::snprintf(sz, n, "%8.2f", a);
}

PackedDateTime LastWeekday(PackedDateTime tDate)
{
    for (int i = 0; i < 7; i++) {
        const int wd = GetWeekDay(tDate);
        if (wd != 0 && wd != 6)
            break;
        const PackedDateTime tBefore = tDate;
        DecDay(&tDate);
        if (tDate == tBefore)
            break;
    }
    return tDate;
}

int TTechForm::QuoteLineRight() const
{
    // The buttons stand over the caption strip's right end where the strip is placed with the
    // information window off: the chart's, then the pane's.
    const int nChart = m_pChartCmdBox ? std::max(m_pChartCmdBox->m_nCount, 0) : 0;
    const int nPane = m_pCmdBox ? std::max(m_pCmdBox->m_nCount, 0) : 0;
    if (nChart + nPane == 0)
        return ClientWidth() - 1;
    const POINT pt = ChartStripPosition(ClientRect(), false, 0, nChart, nPane);
    return std::min(ClientWidth() - 1, static_cast<int>(pt.x) - 4);
}

std::vector<TechQuoteRun> TTechForm::LayQuoteLine(HDC hdc) const
{
    std::vector<TechQuoteRun> runs;
    if (m_nLoadPercent != 100 || (Panel1 && Panel1->Visible()))
        return runs;
    const NameTableRow* pRow = MainNameRow();
    const RealDataRecord* pReal = RealOf(pRow);
    if (!pRow || !pReal)
        return runs;
    // Items of a caption and its value; the time ahead of the first.
    struct Item {
        std::string sCaption, sValue;
        COLORREF cr;
    };
    const DWORD t = pReal->m_uChangeTime;
    int iHour = static_cast<int>((t >> 12) & 0x1F);
    g_TimeZoneTable.ConvertHour(pRow->m_byMarket, pRow->m_byClass, &iHour);
    char szTime[32];
    std::snprintf(szTime, sizeof szTime, "[%02d:%02d:%02d] ", iHour, static_cast<int>((t >> 6) & 0x3F),
                  static_cast<int>(t & 0x3F));
    const DWORD uPrev = pReal->m_uPrevClose;
    char sz[96];
    if (pReal->m_uLast == 0 || uPrev == 0) {
        std::snprintf(sz, sizeof sz, "---");
    } else {
        char szFormat[24];
        std::snprintf(szFormat, sizeof szFormat, "%%.%df %%+.2f%%%%", pRow->m_byDecimals);
        std::snprintf(sz, sizeof sz, szFormat, pReal->m_uLast / Divisor(pRow),
                      (static_cast<double>(pReal->m_uLast) - uPrev) * 100.0 / uPrev);
    }
    std::vector<Item> items;
    items.push_back({GBK("最新:"), sz, ColorScheme[UpDownColorIndex(pReal->m_uLast, uPrev)]});
    const struct {
        const char* szCaption;
        DWORD uValue;
    } prices[3] = {{"今开:", pReal->m_uOpen}, {"最高:", pReal->m_uHigh}, {"最低:", pReal->m_uLow}};
    for (const auto& price : prices) {
        PriceText(sz, sizeof sz, price.uValue, pRow);
        items.push_back({GBK(price.szCaption), sz, ColorScheme[UpDownColorIndex(price.uValue, uPrev)]});
    }
    PriceText(sz, sizeof sz, uPrev, pRow);
    items.push_back({GBK("昨收:"), sz, ColorScheme[CLR_EQUAL]});

    // From 180 px into the chart, or sooner right after the title; up to the buttons. What
    // does not fit so loses the spaces between the items, then the time; an item that still
    // does not fit whole is left out.
    const int nTitle = TextExtent(hdc, TitleText().c_str()).cx;
    const int xStart = std::min(m_rcChart.left + 180, m_rcChart.left + 2 + nTitle + 12);
    const int xEnd = QuoteLineRight();
    const int nTime = TextExtent(hdc, szTime).cx;
    auto Width = [&](const Item& item) {
        return TextExtent(hdc, item.sCaption.c_str()).cx + TextExtent(hdc, item.sValue.c_str()).cx;
    };
    int nItems = 0;
    for (const Item& item : items)
        nItems += Width(item);
    const int nGaps = static_cast<int>(items.size()) - 1;
    int nGap = 8;
    bool bTime = true;
    if (xStart + nTime + nItems + nGap * nGaps > xEnd) {
        nGap = 4;
        if (xStart + nTime + nItems + nGap * nGaps > xEnd)
            bTime = false;
    }
    int x = xStart;
    const COLORREF crCaption = ColorScheme[CLR_CAPTION];
    for (size_t i = 0; i < items.size(); i++) {
        const Item& item = items[i];
        const int nLead = i == 0 && bTime ? nTime : 0;
        const int nCaption = TextExtent(hdc, item.sCaption.c_str()).cx;
        if (x + nLead + Width(item) > xEnd)
            break;
        runs.push_back({x, (nLead ? std::string(szTime) : std::string()) + item.sCaption, crCaption});
        x += nLead + nCaption;
        runs.push_back({x, item.sValue, item.cr});
        x += TextExtent(hdc, item.sValue.c_str()).cx + nGap;
    }
    return runs;
}

void TTechForm::DrawQuoteLine(HDC hdc)
{
    if (!hdc)
        return;
    HFONT hFont = CreateSchemeFont(15);
    HFONT hOldFont = SelectObject(hdc, hFont);
    const std::vector<TechQuoteRun> runs = LayQuoteLine(hdc);
    if (!runs.empty()) {
        const RECT rc {runs.front().x, 3, ClientWidth() - 1, g_nTitleHeight};
        HBRUSH hBack = CreateSolidBrush(ColorScheme[CLR_BACKGROUND]);
        FillRect(hdc, &rc, hBack);
        DeleteObject(hBack);
        const int nOldMode = SetBkMode(hdc, TRANSPARENT);
        const COLORREF crOld = SetTextColor(hdc, runs.front().cr);
        for (const TechQuoteRun& r : runs) {
            SetTextColor(hdc, r.cr);
            TextAt(hdc, r.x, 3, r.sText.c_str());
        }
        SetTextColor(hdc, crOld);
        SetBkMode(hdc, nOldMode);
    }
    SelectObject(hdc, hOldFont);
    DeleteObject(hFont);
}

void TTechForm::LayoutNumbersPanel()
{
    if (!Panel2)
        return;
    static const char* const kCaptions[9] = {"涨    跌", "幅    度", "收    盘", "开    盘", "最    高",
                                             "最    低", "成 交 量", "成交金额", "股    本"};
    // Rows from the top: the time, then caption and value of open, high, low, close, volume,
    // amount, change, percent and the hidden share capital.
    static const int kOrder[9][2] = {{C_OPEN, V_OPEN},     {C_HIGH, V_HIGH},       {C_LOW, V_LOW},
                                     {C_CLOSE, V_CLOSE},   {C_VOLUME, V_VOLUME},   {C_AMOUNT, V_AMOUNT},
                                     {C_CHANGE, V_CHANGE}, {C_PERCENT, V_PERCENT}, {C_SHARES, V_SHARES}};
    const int w = Panel2->Width();
    const int h = 14;
    int y = 2;
    if (m_apValueLabels[V_TIME])
        m_apValueLabels[V_TIME]->SetBounds(2, y, w - 4, h);
    y += h + 2;
    for (const auto& row : kOrder) {
        TLabel* pCaption = m_apNameLabels[row[0]];
        TLabel* pValue = m_apValueLabels[row[1]];
        if (pCaption) {
            if (row[0] != C_AMOUNT)
                pCaption->SetCaption(GBK(kCaptions[row[0]]));
            pCaption->SetBounds(2, y, w - 4, h);
        }
        if (pValue)
            pValue->SetBounds(2, y + h, w - 4, h);
        if (row[0] == C_SHARES) {
            if (pCaption)
                pCaption->Hide();
            if (pValue) {
                pValue->SetCaption("------");
                pValue->Hide();
            }
            Panel2->SetBounds(Panel2->Left(), Panel2->Top(), w, y + 1);
        }
        y += 2 * h + 2;
    }
}

void TTechForm::UpdateNumbersPanel()
{
    if (!Panel2 || !Panel2->Visible())
        return;
    m_Counters.uNumbersUpdates++;
    const NameTableRow* pRow = MainNameRow();
    const int iKind = MarketKind(pRow);
    Panel2->Font()->SetColor(ColorScheme[CLR_PANEL_CAPTION]);
    LayoutNumbersPanel();
    if (TLabel* p = m_apNameLabels[C_AMOUNT])
        p->SetCaption(GBK(iKind == 2 || iKind == 7 ? "持    仓" : "成交金额"));
    int iBar = -1;
    if (m_nCursorBar >= 0 && static_cast<uint32_t>(m_nCursorBar) < m_nTimes && m_pTimes && m_aBars)
        iBar = FindBarByTime(m_aBars, static_cast<int>(m_nBars), m_pTimes[m_nCursorBar]);
    auto Set = [this](int i, const char* sz, COLORREF cr) {
        if (TLabel* p = m_apValueLabels[i]) {
            p->SetCaption(sz);
            p->Font()->SetColor(cr);
        }
    };
    if (iBar < 0) {
        for (int i = V_TIME; i <= V_SHARES; i++)
            if (m_apValueLabels[i])
                m_apValueLabels[i]->SetCaption("------");
        return;
    }
    const BarRecord& bar = m_aBars[iBar];
    const double dDiv = Divisor(pRow);
    const int iCycle = Cycle();
    DWORD uRef = 0;
    if (iBar > 0) {
        const BarRecord& prev = m_aBars[iBar - 1];
        uRef = iCycle == CYC_DAY && prev.m_uSettle != 0 ? prev.m_uSettle : prev.m_uClose;
    }
    double dChange = (static_cast<double>(bar.m_uClose) - uRef) / dDiv;
    double dPercent = uRef ? (static_cast<double>(bar.m_uClose) - uRef) / uRef * 100.0 : 0.0;
    if (iCycle == CYC_DAY) {
        const TMarketData* pMarket = MarketOf(pRow);
        const RealDataRecord* pReal = RealOf(pRow);
        if (pMarket && pReal &&
            DateTimeDate(LastWeekday(pMarket->m_sToday)) == DateTimeDate(static_cast<PackedDateTime>(bar.m_tTime))) {
            uRef = pReal->m_uPrevClose;
            dChange = (static_cast<double>(pReal->m_uLast) - uRef) / dDiv;
            dPercent = uRef ? (static_cast<double>(pReal->m_uLast) - uRef) / uRef * 100.0 : 0.0;
        }
    }
    char sz[64], szFormat[16];
    PackedDateTime t = bar.m_tTime;
    if (IntradayCycle(iCycle)) {
        if (pRow)
            g_TimeZoneTable.ConvertTime(pRow->m_byMarket, pRow->m_byClass, &t);
        std::snprintf(sz, sizeof sz, "%02u%02u%02u%02u", DateTimeMonth(t), DateTimeDay(t), DateTimeHour(t),
                      DateTimeMinute(t));
    } else {
        std::snprintf(sz, sizeof sz, "%04u%02u%02u", DateTimeYear(t), DateTimeMonth(t), DateTimeDay(t));
    }
    Set(V_TIME, sz, ColorScheme[CLR_PANEL_CAPTION]);
    const int nDecimals = pRow ? pRow->m_byDecimals : 2;
    const COLORREF crClose = ColorScheme[UpDownColorIndex(bar.m_uClose, uRef)];
    std::snprintf(szFormat, sizeof szFormat, "%%+.%df", nDecimals);
    std::snprintf(sz, sizeof sz, szFormat, dChange);
    Set(V_CHANGE, sz, crClose);
    std::snprintf(sz, sizeof sz, "%+.2f%%", dPercent);
    Set(V_PERCENT, sz, crClose);
    std::snprintf(szFormat, sizeof szFormat, "%%.%df", nDecimals);
    const struct {
        int iLabel;
        DWORD uPrice;
    } prices[4] = {{V_CLOSE, bar.m_uClose}, {V_OPEN, bar.m_uOpen}, {V_HIGH, bar.m_uHigh}, {V_LOW, bar.m_uLow}};
    for (const auto& p : prices) {
        std::snprintf(sz, sizeof sz, szFormat, p.uPrice / dDiv);
        Set(p.iLabel, sz, ColorScheme[UpDownColorIndex(p.uPrice, uRef)]);
    }
    std::snprintf(sz, sizeof sz, "%.0f", static_cast<double>(bar.m_fVolume));
    Set(V_VOLUME, sz, ColorScheme[CLR_VOLUME]);
    if (iKind == 2 || iKind == 7)
        std::snprintf(sz, sizeof sz, "%.0f", static_cast<double>(bar.m_fAmount));
    else
        AmountText(sz, sizeof sz, bar.m_fAmount);
    Set(V_AMOUNT, sz, ColorScheme[CLR_VOLUME]);
}

void TTechForm::DrawGrid1DrawCell(TObject* /*Sender*/, int ACol, int ARow, const RECT& Rect, unsigned /*State*/)
{
    if (!DrawGrid1)
        return;
    HDC hdc = DrawGrid1->Canvas()->Handle();
    if (!hdc)
        return;
    const int iBack = ARow == DrawGrid1->Row() ? CLR_GRID_CURRENT_ROW
                      : ARow == 0              ? CLR_GRID_HEADER
                      : ARow % 2 == 0          ? CLR_GRID_EVEN_ROW
                                               : CLR_GRID_ODD_ROW;
    RECT rc = Rect;
    rc.right += 1;
    HBRUSH hBack = CreateSolidBrush(ColorScheme[iBack]);
    FillRect(hdc, &rc, hBack);
    DeleteObject(hBack);
    const int nOldMode = SetBkMode(hdc, TRANSPARENT);
    const NameTableRow* pRow = MainNameRow();
    const int iKind = MarketKind(pRow);
    char sz[64];
    if (ARow == 0) {
        static const char* const kHeaders[7] = {"时间", "开", "高", "低", "收", "成交量", "成交额"};
        const char* szHeader = ACol == 6 && iKind == 2 ? "持仓量" : kHeaders[std::clamp(ACol, 0, 6)];
        const COLORREF crOld = SetTextColor(hdc, ColorScheme[CLR_HEADER_TEXT]);
        DrawCellText(hdc, Rect, GBK(szHeader), ACol == 0 ? 0 : 2, 0);
        SetTextColor(hdc, crOld);
        SetBkMode(hdc, nOldMode);
        return;
    }
    const int iBar = ARow - 1;
    if (!m_aBars || iBar < 0 || static_cast<uint32_t>(iBar) >= m_nBars || ACol < 0 || ACol > 6) {
        SetBkMode(hdc, nOldMode);
        return;
    }
    const BarRecord& bar = m_aBars[iBar];
    COLORREF cr = ColorScheme[CLR_PANEL_CAPTION];
    int iAlign = 2;
    if (ACol == 0) {
        PackedDateTime t = bar.m_tTime;
        if (IntradayCycle(Cycle())) {
            if (pRow)
                g_TimeZoneTable.ConvertTime(pRow->m_byMarket, pRow->m_byClass, &t);
            std::snprintf(sz, sizeof sz, "%02u-%02u %02u:%02u", DateTimeMonth(t), DateTimeDay(t), DateTimeHour(t),
                          DateTimeMinute(t));
        } else {
            std::snprintf(sz, sizeof sz, "%02u-%02u-%02u", DateTimeYear(t), DateTimeMonth(t), DateTimeDay(t));
        }
        iAlign = 0;
    } else if (ACol <= 4) {
        const DWORD auPrice[4] = {bar.m_uOpen, bar.m_uHigh, bar.m_uLow, bar.m_uClose};
        const DWORD uPrice = auPrice[ACol - 1];
        char szFormat[16];
        std::snprintf(szFormat, sizeof szFormat, "%%-8.%df", pRow ? pRow->m_byDecimals : 2);
        std::snprintf(sz, sizeof sz, szFormat, uPrice / Divisor(pRow));
        cr = iBar == 0 ? ColorScheme[CLR_EQUAL] : ColorScheme[UpDownColorIndex(uPrice, m_aBars[iBar - 1].m_uClose)];
    } else if (ACol == 5) {
        const double dUnit = pRow && pRow->m_uVolumeUnit ? pRow->m_uVolumeUnit : 1.0;
        std::snprintf(sz, sizeof sz, "%8.0f", bar.m_fVolume / dUnit);
    } else if (iKind == 1 || iKind == 6) {
        std::snprintf(sz, sizeof sz, "%8.2f", bar.m_fAmount / 10000.0);
    } else {
        std::snprintf(sz, sizeof sz, "%8.0f", static_cast<double>(bar.m_fAmount));
    }
    const COLORREF crOld = SetTextColor(hdc, cr);
    DrawCellText(hdc, Rect, sz, iAlign, 0);
    SetTextColor(hdc, crOld);
    SetBkMode(hdc, nOldMode);
}

void TTechForm::ConnectNumberViews()
{
    if (DrawGrid1) {
        DrawGrid1->SetColCount(7);
        DrawGrid1->SetFixedCols(0);
        DrawGrid1->SetDefaultDrawing(false);
        DrawGrid1->OnDrawCell = [this](TObject* Sender, int c, int r, const RECT& rc, TGridDrawState s) {
            DrawGrid1DrawCell(Sender, c, r, rc, s);
        };
        DrawGrid1->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
            GridMouseDown(DrawGrid1, b, x, y);
        };
        DrawGrid1->OnContextPopup = [this](TObject*, POINT pt, bool& bHandled) {
            GridContextPopup(DrawGrid1, pt, bHandled);
        };
    }
    for (TMenuItem* p : {N7, N8, N9, N10, N18, N19})
        if (p)
            p->OnClick = [this](TObject* Sender) { N7Click(Sender); };
    LayoutNumbersPanel();
}
