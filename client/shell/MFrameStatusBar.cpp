#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/ViewServices.h"
#include "dio/DataIO.h"
#include "dio/NewsIndex.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const COLORREF CR_BLUE = 0xFF0000;
const COLORREF CR_RED = 0x0000FF;
const COLORREF CR_DARK_GREEN = 0x007F00;

int TextWidth(HDC hdc, const char* sz)
{
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, sz, int(std::strlen(sz)), &size);
    return size.cx;
}

// Rows between the cell top of a text and its first inked row in the font selected into hdc:
// Tahoma's own cell leaves four above its capitals, a face standing in for it may leave
// fewer. Measured once per text and face.
int InkTop(HDC hdc, const char* szText)
{
    struct INKTOP {
        std::string sKey;
        int iTop;
    };
    static std::vector<INKTOP> s_aKnown;
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, szText, int(std::strlen(szText)), &size);
    HGDIOBJ hFont = GetCurrentObject(hdc, OBJ_FONT);
    const LOGFONT& lf = static_cast<HFONT>(hFont)->m_lf;
    std::string sKey = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)) + "/" +
                       std::to_string(lf.lfHeight) + "/" + std::to_string(lf.lfWeight) + "/" + szText;
    for (const INKTOP& k : s_aKnown)
        if (k.sKey == sKey)
            return k.iTop;
    int iTop = 0;
    if (size.cx > 0 && size.cy > 0) {
        HDC hMem = CreateCompatibleDC(hdc);
        HBITMAP hBitmap = CreateCompatibleBitmap(hdc, size.cx, size.cy);
        HGDIOBJ hOldBitmap = SelectObject(hMem, hBitmap);
        HGDIOBJ hOldFont = SelectObject(hMem, hFont);
        RECT rc {0, 0, size.cx, size.cy};
        HBRUSH hWhite = CreateSolidBrush(0xFFFFFF);
        FillRect(hMem, &rc, hWhite);
        DeleteObject(hWhite);
        SetBkMode(hMem, TRANSPARENT);
        SetTextColor(hMem, 0);
        TextOut(hMem, 0, 0, szText, int(std::strlen(szText)));
        const QImage image = DcImage(hMem);
        iTop = size.cy;
        for (int y = 0; y < image.height() && iTop == size.cy; y++)
            for (int x = 0; x < image.width(); x++)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    iTop = y;
                    break;
                }
        SelectObject(hMem, hOldFont);
        SelectObject(hMem, hOldBitmap);
        DeleteObject(hBitmap);
        DeleteDC(hMem);
    }
    if (s_aKnown.size() >= 16)
        s_aKnown.clear();
    s_aKnown.push_back({std::move(sKey), iTop});
    return iTop;
}

void FillFramed(HDC hdc, RECT rc, COLORREF crFill, COLORREF crFrame)
{
    HBRUSH hFill = CreateSolidBrush(crFill);
    FillRect(hdc, &rc, hFill);
    DeleteObject(hFill);
    HBRUSH hFrame = CreateSolidBrush(crFrame);
    FrameRect(hdc, &rc, hFrame);
    DeleteObject(hFrame);
}

void Line(HDC hdc, int x0, int y0, int x1, int y1)
{
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
}

// The price divisor of row 0 of a market. None is taken as 1000, which that row then keeps,
// so that the boards show its prices as the bar does.
double RowZeroDivisor(int iMarket)
{
    TMarketData* pMarket = iMarket < MAX_MARKETS ? g_apMarkets[iMarket] : nullptr;
    if (!pMarket || pMarket->m_uStockCount == 0 || !pMarket->m_pNameTable)
        return 1000.0;
    NameTableRow& row = pMarket->m_pNameTable[0];
    if (row.m_uPriceDivisor == 0)
        row.m_uPriceDivisor = 1000;
    return double(row.m_uPriceDivisor);
}

} // namespace

// The index bar's texts of one side in drawing order (name, last price, change, amount,
// unit) and the form's places for them: the name's and the unit's left edges, the values'
// right edges.
struct IndexBarSide {
    std::string asText[5];
    COLORREF crValue;
    int axForm[5];
};

namespace {

constexpr int INDEX_NAME_GAP = 0;
constexpr int INDEX_VALUE_GAP = 4;

// The left edges of one side's texts: the form's places, each text moved right, with those
// after it, as far as it must to keep clear of the text before it (an index of five digits,
// a change of three or a turnover of four would run into their neighbours at the form's
// places). The side starts no further left than xFrom. Returns the right edge of its last
// text.
int PlaceIndexSide(HDC hdc, const IndexBarSide& side, int xFrom, int aLeft[5])
{
    int dx = std::max(0, xFrom - side.axForm[0]);
    int xEnd = 0;
    for (int i = 0; i < 5; i++) {
        const int w = TextWidth(hdc, side.asText[i].c_str());
        int x = (i >= 1 && i <= 3 ? side.axForm[i] - w : side.axForm[i]) + dx;
        if (i > 0 && i < 4) {
            const int xLeast = xEnd + (i == 1 ? INDEX_NAME_GAP : INDEX_VALUE_GAP);
            if (x < xLeast) {
                dx += xLeast - x;
                x = xLeast;
            }
        }
        aLeft[i] = x;
        xEnd = x + w;
    }
    return xEnd;
}

} // namespace

void TMFrame::IndexBarTexts(IndexBarSide aSides[2]) const
{
    struct VALUES {
        const char* szName;
        int iMarket;
        uint32_t uRow;
        uint32_t uPrevClose;
        uint32_t uLast;
        float fAmount;
        int axForm[5];
    } aValues[] = {
        {"沪", 0, m_nShIndexRow, m_uShPrevClose, m_uShLastPrice, m_fShAmount, {2, 70, 122, 162, 163}},
        {"深", 1, m_nSzIndexRow, m_uSzPrevClose, m_uSzLastPrice, m_fSzAmount, {189, 258, 310, 350, 351}},
    };
    for (int k = 0; k < 2; k++) {
        const VALUES& v = aValues[k];
        IndexBarSide& side = aSides[k];
        const double fDivisor = RowZeroDivisor(v.iMarket);
        const double fChange = v.uPrevClose ? (double(v.uLast) - double(v.uPrevClose)) / fDivisor : 0.0;
        side.crValue = v.uLast == v.uPrevClose ? m_crSkinCtrlBorder : v.uLast > v.uPrevClose ? CR_RED : CR_DARK_GREEN;
        char sz[64];
        side.asText[0] = GBK(v.szName);
        std::copy(std::begin(v.axForm), std::end(v.axForm), side.axForm);
        // An index the name table lacks shows no values at all.
        if (v.uRow == 0xFFFFFFFF)
            continue;
        std::snprintf(sz, sizeof sz, "%4.2f", v.uLast / fDivisor);
        side.asText[1] = sz;
        std::snprintf(sz, sizeof sz, "%3.2f", fChange);
        side.asText[2] = sz;
        std::snprintf(sz, sizeof sz, "%.1f", double(v.fAmount) * 1e-8);
        side.asText[3] = sz;
        side.asText[4] = GBK("亿");
    }
}

int TMFrame::PlaceIndexBar(HDC hdc, int aaLeft[2][5]) const
{
    IndexBarSide aSides[2];
    IndexBarTexts(aSides);
    CFontIn font(hdc, "Arial", 15, FW_BOLD);
    const int xShEnd = PlaceIndexSide(hdc, aSides[0], 0, aaLeft[0]);
    return PlaceIndexSide(hdc, aSides[1], xShEnd + INDEX_VALUE_GAP + INDEX_VALUE_GAP, aaLeft[1]);
}

void TMFrame::FitIndexBar()
{
    HDC hdc = CreateCompatibleDC(nullptr);
    int aaLeft[2][5];
    const int xEnd = PlaceIndexBar(hdc, aaLeft);
    DeleteDC(hdc);
    // The bar widens to hold what it shows and keeps its width after.
    if (xEnd + INDEX_VALUE_GAP > Panel2->Width())
        Panel2->SetWidth(xEnd + INDEX_VALUE_GAP);
}

void TMFrame::Panel2Draw(TObject*, HDC hdc, RECT& rc)
{
    FillFramed(hdc, RECT {rc.left, rc.top - 1, rc.right, rc.bottom}, m_crSkinBackground, m_crSkinBorder);
    IndexBarSide aSides[2];
    IndexBarTexts(aSides);
    int aaLeft[2][5];
    PlaceIndexBar(hdc, aaLeft);
    CFontIn font(hdc, "Arial", 15, FW_BOLD);
    SetBkMode(hdc, TRANSPARENT);
    for (int k = 0; k < 2; k++) {
        const IndexBarSide& side = aSides[k];
        const COLORREF acr[5] = {CR_BLUE, side.crValue, side.crValue, m_crSkinCtrlBorder, m_crSkinCtrlBorder};
        for (int i = 0; i < 5; i++) {
            SetTextColor(hdc, acr[i]);
            TextOut(hdc, aaLeft[k][i], -1, side.asText[i].c_str(), int(side.asText[i].size()));
        }
    }
}

void TickerStrip::Free()
{
    for (int i = 0; i < 2; i++) {
        if (ahDC[i]) {
            DeleteObject(SelectObject(ahDC[i], ahOldBitmap[i]));
            DeleteDC(ahDC[i]);
        }
        ahDC[i] = nullptr;
    }
    titles.clear();
    widths.clear();
}

namespace {

// Whether the strip holds the titles the ticker draws within its width, as they are now.
bool StripHolds(const TickerStrip& strip, const NewsTickerItem* pHead)
{
    size_t i = 0;
    int x = strip.w;
    for (const NewsTickerItem* p = pHead; p; p = p->m_pNext, i++) {
        if (i >= strip.titles.size() || p->m_nWidth != strip.widths[i] || strip.titles[i] != p->m_szText)
            return false;
        if (x >= strip.cx)
            return true;
        x += p->m_nWidth + 30;
    }
    return i == strip.titles.size();
}

} // namespace

void TMFrame::Panel1Draw(TObject*, HDC hdc, RECT& rc)
{
    RECT frame {rc.left - 1, rc.top - 1, rc.right, rc.bottom};
    if (!m_pTickerHead) {
        FillFramed(hdc, frame, m_crSkinBackground, m_crSkinBorder);
        return;
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w < 1 || h < 1)
        return;
    TickerStrip& strip = m_TickerStrip;
    const COLORREF crText = ColorScheme[CLR_TICKER_TEXT];
    if (strip.w != w || strip.h != h || strip.crBack != m_crSkinBackground || strip.crBorder != m_crSkinBorder ||
        strip.crText != crText || m_nTickerOffset + w > strip.cx ||
        !StripHolds(strip, m_pTickerHead)) {
        // Panel x lies at x + offset of the strip: reach to the head's end leaving the left edge.
        const int cx = std::max(m_nTickerOffset, m_pTickerHead->m_nWidth + w) + w;
        strip.Free();
        strip.w = w;
        strip.h = h;
        strip.cx = cx;
        strip.crBack = m_crSkinBackground;
        strip.crBorder = m_crSkinBorder;
        strip.crText = crText;
        for (int i = 0; i < 2; i++) {
            HDC hMem = CreateCompatibleDC(hdc);
            strip.ahDC[i] = hMem;
            strip.ahOldBitmap[i] = SelectObject(hMem, CreateCompatibleBitmap(hdc, cx, h));
            if (i == 0)
                FillFramed(hMem, RECT {-1, -1, cx + 1, h}, m_crSkinBackground, m_crSkinBorder);
            else
                FillFramed(hMem, RECT {0, 0, cx, h}, m_crSkinBorder, m_crSkinBorder);
            CFontIn font(hMem, "Arial", 15, 400);
            SetTextColor(hMem, crText);
            SetBkMode(hMem, TRANSPARENT);
            int x = w;
            for (NewsTickerItem* p = m_pTickerHead; p; p = p->m_pNext) {
                TextOut(hMem, x, 0, p->m_szText, int(std::strlen(p->m_szText)));
                if (i == 0) {
                    strip.titles.emplace_back(p->m_szText);
                    strip.widths.push_back(p->m_nWidth);
                }
                if (x >= cx)
                    break;
                x += p->m_nWidth + 30;
            }
        }
    }
    // Before the head reaches the panel the strip's first w pixels show. The right edge's
    // column is the border under the text.
    const int xFrom = std::max(m_nTickerOffset, 0);
    if (w > 1)
        BitBlt(hdc, rc.left, rc.top, w - 1, h, strip.ahDC[0], xFrom, 0, SRCCOPY);
    BitBlt(hdc, rc.left + w - 1, rc.top, 1, h, strip.ahDC[1], xFrom + w - 1, 0, SRCCOPY);
}

void TMFrame::Panel2DblClick(TObject*)
{
    // Where the double-click was, not where the pointer has gone since.
    const POINT pt = LastPointerPos();
    // The Shanghai half reaches to 6 pixels before the Shenzhen name.
    HDC hdc = CreateCompatibleDC(nullptr);
    int aaLeft[2][5];
    PlaceIndexBar(hdc, aaLeft);
    DeleteDC(hdc);
    RunCommand(Panel2->ScreenToClient(pt).x < aaLeft[1][0] - 6 ? 32 : 34);
}

NewsTickerItem* TMFrame::TickerItemAt(int x) const
{
    int xAlong = x + m_nTickerOffset - Panel1->Width();
    if (xAlong < -15)
        return nullptr;
    for (NewsTickerItem* p = m_pTickerHead; p; p = p->m_pNext) {
        if (xAlong < p->m_nWidth + 15)
            return p;
        xAlong -= p->m_nWidth + 30;
    }
    return nullptr;
}

void TMFrame::Panel1DblClick(TObject*)
{
    // Where the double-click was, not where the pointer has gone since.
    const POINT pt = LastPointerPos();
    NewsTickerItem* pItem = TickerItemAt(Panel1->ScreenToClient(pt).x);
    if (!pItem || !m_pPage) {
        RunCommand(44);
        return;
    }
    // The item may go with the next tick of the ticker: keep its title.
    const std::string sTitle = pItem->m_szText;
    VIEW_ATTR_12 attr;
    InitDefaultViewAttr(VIEW_MSG, &attr);
    TMultiViewChild* pView = m_pPage->FindView(VIEW_MSG, true);
    if (pView) {
        pView->MakeActive();
        if (m_pPage->HasZoomedPane() && m_pPage->m_pZoomed != pView)
            PostMessage(m_pPage->Handle(), UM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(pView));
    } else if (TMultiViewChild* pPane = m_pPage->ActivePane()) {
        pView = m_pPage->ReplaceView(pPane->m_pNode, &attr, true);
    }
    NewsIndexRecord rec;
    if (pView && g_NewsIndex.FindByTitle(0, sTitle.c_str(), &rec))
        PostMessage(pView->Handle(), UM_NEWS_OPEN, WPARAM(rec.m_uFlags >> 1), LPARAM(rec.m_uId));
}

void TMFrame::Timer2Timer(TObject*)
{
    if (!m_pTickerHead)
        return;
    m_nTickerOffset++;
    int w = Panel1->Width();
    if (m_nTickerOffset >= m_pTickerHead->m_nWidth + w) {
        m_nTickerOffset = 0;
        if (m_pTickerHead->m_pNext) {
            NewsTickerItem* pOld = m_pTickerHead;
            m_pTickerHead = pOld->m_pNext;
            std::free(pOld);
            m_nTickerOffset = w - 30;
        }
    }
    InvalidateRect(Panel1->Handle(), nullptr, FALSE);
    UpdateWindow(Panel1->Handle());
}

void TMFrame::FreeTicker()
{
    Timer2->SetEnabled(false);
    while (m_pTickerHead) {
        NewsTickerItem* p = m_pTickerHead;
        m_pTickerHead = p->m_pNext;
        std::free(p);
    }
}

void TMFrame::Panel3Draw(TObject*, HDC hdc, RECT& rc)
{
    HBRUSH hFill = CreateSolidBrush(ColorScheme[CLR_PAGE_LABEL_BACKGROUND]);
    FillRect(hdc, &rc, hFill);
    DeleteObject(hFill);
    CFontIn font(hdc, "Tahoma", 14, FW_BOLD);
    SetTextColor(hdc, ColorScheme[CLR_PAGE_LABEL_TEXT]);
    SetBkMode(hdc, TRANSPARENT);
    TextOut(hdc, 2, -1, m_szPageLabel, int(strnlen(m_szPageLabel, sizeof m_szPageLabel)));
}

void TMFrame::Panel5Draw(TObject*, HDC hdc, RECT& rc)
{
    HBRUSH hFill = CreateSolidBrush(m_crSkinBackground);
    FillRect(hdc, &rc, hFill);
    DeleteObject(hFill);
    HPEN hBorder = CreatePen(PS_SOLID, 1, m_crSkinBorder);
    HGDIOBJ hOldPen = SelectObject(hdc, hBorder);
    Line(hdc, rc.left, rc.top, rc.left, rc.bottom - 1);
    LineTo(hdc, rc.right - 1, rc.bottom - 1);
    LineTo(hdc, rc.right - 1, rc.top - 1);

    int x = rc.left + 4;
    int iTag = Panel5->Tag;
    {
        CFontIn font(hdc, "Tahoma", 16, FW_BOLD);
        // The letters' ink starts one row below the top, where Tahoma's own cell placed 3
        // rows up puts it; a face with less room above its letters is placed lower, its cell
        // then reaching the frame below: drawn over the filled background, not in a box.
        const int iOldMode = SetBkMode(hdc, TRANSPARENT);
        std::string sLetters;
        for (int i = 0; i < 4; i++)
            sLetters += m_szTitleLetters[i];
        const int y = rc.top + 1 - InkTop(hdc, sLetters.c_str());
        for (int i = 0; i < 4; i++) {
            SetTextColor(hdc, i == std::abs(iTag) - 1 ? CR_RED : CR_BLUE);
            TextOut(hdc, x, y, m_szTitleLetters[i], int(std::strlen(m_szTitleLetters[i])));
            x += TextWidth(hdc, m_szTitleLetters[i]);
        }
        SetBkMode(hdc, iOldMode);
    }
    Line(hdc, x + 4, rc.top, x + 4, rc.bottom);
    SelectObject(hdc, hOldPen);
    DeleteObject(hBorder);

    // The plug: two lines, a narrowing head, two prongs.
    COLORREF cr = iTag < 0 ? CR_RED : CR_BLUE;
    int px = x + 10, py = rc.top;
    HPEN hPen = CreatePen(PS_SOLID, 1, cr);
    hOldPen = SelectObject(hdc, hPen);
    Line(hdc, px + 1, py + 1, px + 9, py + 1);
    Line(hdc, px + 1, py + 2, px + 9, py + 2);
    Line(hdc, px + 2, py + 3, px + 8, py + 3);
    Line(hdc, px + 3, py + 4, px + 7, py + 4);
    Line(hdc, px + 4, py + 5, px + 4, py + 12);
    Line(hdc, px + 5, py + 5, px + 5, py + 12);
    SelectObject(hdc, hOldPen);
    DeleteObject(hPen);

    HBRUSH hMark = CreateSolidBrush(cr);
    auto bar = [&](int xLeft, int iHeight) {
        RECT r {px + xLeft, py + 13 - iHeight, px + xLeft + 2, py + 13};
        FillRect(hdc, &r, hMark);
    };
    if (iTag == 0) {
        for (int i = 0; i < 7; i++) {
            RECT a {px + 11 + i, py + 5 + i, px + 13 + i, py + 6 + i};
            RECT b {px + 17 - i, py + 5 + i, px + 19 - i, py + 6 + i};
            FillRect(hdc, &a, hMark);
            FillRect(hdc, &b, hMark);
        }
    } else if (iTag < 0) {
        bar(10, 2);
        bar(11, 2);
        bar(13, 5);
    } else {
        for (int i = 0; i < 4; i++)
            bar(10 + i * 3, 2 + i * 3);
    }
    DeleteObject(hMark);
}

void TMFrame::Panel6Draw(TObject*, HDC hdc, RECT& rc)
{
    FillFramed(hdc, RECT {rc.left - 1, rc.top - 1, rc.right, rc.bottom}, m_crSkinBackground, m_crSkinBorder);
    int iHour = (m_nServerMinutes / 60 + 8) % 24;
    g_TimeZoneTable.ConvertHour(0, 0, &iHour);
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02d:%02d", iHour, m_nServerMinutes % 60);
    CFontIn font(hdc, "Arial", 16, 400);
    SetTextColor(hdc, CR_BLUE);
    SetBkMode(hdc, TRANSPARENT);
    TextOut(hdc, 1, -1, sz, int(std::strlen(sz)));
}
