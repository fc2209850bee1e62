// Panes for the indicator painter's tests: a back buffer over a DIB section, a colour scheme
// of plain colours, and indicators whose results are set directly or computed by the engine.
#pragma once

#include "FormulaRunner.h"

#include "dio/UtilData.h"
#include "include/EDibBitmap.h"
#include "mqindex/mqindex.h"
#include "mqindex/mqindexpaint.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace painttest {

// Plain colours the tests look for.
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kFalling = RGB(0, 160, 0);
constexpr COLORREF kRising = RGB(220, 0, 0);
constexpr COLORREF kHistogram = RGB(0, 0, 200);
constexpr COLORREF kAxis = RGB(90, 90, 90);
constexpr COLORREF kTitle = RGB(10, 20, 30);
constexpr COLORREF kReference = RGB(200, 120, 0);
constexpr COLORREF kMarkerText = RGB(0, 90, 200);
constexpr COLORREF kLineValue = RGB(120, 0, 120);

// A back buffer of the given size filled with one colour, selected into its memory context.
inline void MakeDib(EDibBitmap* pDib, int cx, int cy, COLORREF crFill = kBackground)
{
    pDib->m_hBitmap = CreateDibSection(cx, cy, &pDib->m_pBits, &pDib->m_nStride);
    ASSERT_NE(pDib->m_hBitmap, nullptr);
    pDib->m_nWidth = cx;
    pDib->m_nHeight = cy;
    pDib->m_nBytesPerRow = -pDib->m_nStride;
    pDib->m_uImageSize = static_cast<UINT>(cy * pDib->m_nBytesPerRow);
    pDib->m_hDC = CreateCompatibleDC(nullptr);
    SelectObject(pDib->m_hDC, pDib->m_hBitmap);
    for (int y = 0; y < cy; y++)
        for (int x = 0; x < cx; x++)
            SetDibPixel(pDib, x, y, crFill);
}

struct CANVAS_DIB {
    CANVAS_DIB(int cx, int cy, COLORREF crFill = kBackground) { MakeDib(&dib, cx, cy, crFill); }
    COLORREF At(int x, int y) const { return GetDibPixel(&dib, x, y); }
    QImage Image() const { return DcImage(dib.m_hDC); }
    // Pixels of colour cr inside the rectangle [x0, x1) x [y0, y1).
    int Count(COLORREF cr, int x0 = 0, int y0 = 0, int x1 = 1 << 20, int y1 = 1 << 20) const
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, dib.m_nHeight); y++)
            for (int x = std::max(x0, 0); x < std::min(x1, dib.m_nWidth); x++)
                n += At(x, y) == cr;
        return n;
    }
    int CountNot(COLORREF cr, int x0 = 0, int y0 = 0, int x1 = 1 << 20, int y1 = 1 << 20) const
    {
        const int w = std::min(x1, dib.m_nWidth) - std::max(x0, 0), h = std::min(y1, dib.m_nHeight) - std::max(y0, 0);
        return std::max(w, 0) * std::max(h, 0) - Count(cr, x0, y0, x1, y1);
    }
    EDibBitmap dib;
};

// Saves and restores the colours, fonts and painter switches the tests change.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(m_acrColors, ColorScheme, sizeof ColorScheme);
        std::memcpy(m_aFonts, FontScheme, sizeof FontScheme);
        m_nKLineMode = g_nKLineMode;
        m_bAntiAlias = g_bAntiAlias;
        ColorScheme[CLR_BACKGROUND] = kBackground;
        ColorScheme[CLR_FALLING] = kFalling;
        ColorScheme[CLR_RISING] = kRising;
        ColorScheme[CLR_HISTOGRAM] = kHistogram;
        ColorScheme[CLR_AXIS] = kAxis;
        ColorScheme[CLR_TITLE_TEXT] = kTitle;
        ColorScheme[CLR_REFERENCE_LINE] = kReference;
        ColorScheme[CLR_MARKER_TEXT] = kMarkerText;
        ColorScheme[CLR_FLASH_ABOVE] = kLineValue;
        FontScheme[5] = FontSpec{0, "Arial", 12};
        g_nKLineMode = 0;
        g_bAntiAlias = 0;
    }
    void TearDown() override
    {
        std::memcpy(ColorScheme, m_acrColors, sizeof ColorScheme);
        std::memcpy(FontScheme, m_aFonts, sizeof FontScheme);
        g_nKLineMode = m_nKLineMode;
        g_bAntiAlias = m_bAntiAlias;
    }

private:
    COLORREF m_acrColors[CLR_COUNT];
    FontSpec m_aFonts[FONT_COUNT];
    int m_nKLineMode = 0;
    int m_bAntiAlias = 1;
};

// An indicator over a bar series whose chart shows the same bars (times from the series,
// or given apart); prices are scaled by kTestPriceRate.
struct TEST_INDEX {
    explicit TEST_INDEX(std::vector<BarRecord> series)
        : bars(std::move(series))
    {
        row.m_uPriceDivisor = kTestPriceRate;
        row.m_byDecimals = 2;
        for (const BarRecord& bar : bars)
            times.push_back(bar.m_tTime);
        index.m_pNameRow = &row;
        index.m_uLastCount = static_cast<UINT>(bars.size());
    }
    // A further indicator chained after the last one (owned by the chain); the following
    // Add calls fill it.
    CMqIndex* Chain(UINT uFlags)
    {
        CMqIndex* pNext = new CMqIndex;
        pNext->SetFlags(uFlags);
        pNext->m_pNameRow = &row;
        pNext->m_uLastCount = static_cast<UINT>(bars.size());
        CMqIndex* pLast = &index;
        while (pLast->m_pNextIndex)
            pLast = pLast->m_pNextIndex;
        pLast->SetNext(pNext);
        target = pNext;
        return pNext;
    }
    explicit TEST_INDEX(UINT uCount)
        : TEST_INDEX(BarsFromCloses(std::vector<double>(uCount, 10.0)))
    {
    }

    // A shown variable of the style with one value per bar (NaN: none).
    CMqIndexVariable* AddValues(BYTE byStyle, const std::vector<double>& values, COLORREF crOwn = RGB(0, 0, 255),
        bool bColorGiven = false, UINT uThick = 1)
    {
        CMqIndexVariable* pVar = NewVariable(byStyle, crOwn, bColorGiven, uThick);
        for (UINT i = 0; i < values.size() && i < bars.size(); i++)
            pVar->m_pdResults[i] = values[i];
        return pVar;
    }
    // A candle or bar variable over the series' own bars.
    CMqIndexVariable* AddBars(BYTE byStyle, COLORREF crOwn = 0, bool bColorGiven = false)
    {
        CMqIndexVariable* pVar = NewVariable(byStyle, crOwn, bColorGiven, 1);
        for (UINT i = 0; i < bars.size(); i++)
            const_cast<BarRecord*>(pVar->GetBarResults())[i] = bars[i];
        return pVar;
    }
    CMqIndexVariable* AddTowers(const std::vector<TOWER_RECORD>& records)
    {
        CMqIndexVariable* pVar = NewVariable(VS_TOWERSTICK, 0, false, 1);
        for (UINT i = 0; i < records.size() && i < bars.size(); i++)
            const_cast<TOWER_RECORD*>(pVar->GetTowerResults())[i] = records[i];
        return pVar;
    }
    CMqIndexVariable* NewVariable(BYTE byStyle, COLORREF crOwn, bool bColorGiven, UINT uThick)
    {
        CMqIndexVariable* pVar = new CMqIndexVariable;
        pVar->m_byStyle = byStyle;
        pVar->SetVisible(true);
        pVar->m_crColor = crOwn;
        pVar->SetColorGiven(bColorGiven);
        pVar->m_uLineThick = uThick;
        EXPECT_TRUE(pVar->ReserveResults(static_cast<UINT>(bars.size())));
        target->AddVariable(pVar);
        return pVar;
    }
    // A drawing item with its condition set at every bar (or the given ones) and its value
    // arrays filled from the columns given.
    CMqIndexDraw* AddItem(DWORD dwKind, const std::vector<std::vector<double>>& arrays, COLORREF crColor = RGB(0, 0, 0),
        const std::vector<bool>& condition = {})
    {
        CMqIndexDraw* pDraw = new CMqIndexDraw;
        pDraw->m_dwKind = dwKind;
        pDraw->m_crColor = crColor;
        pDraw->m_dwAlign = 0x00010001;
        pDraw->m_uLineThick = 1;
        EXPECT_TRUE(pDraw->ReserveResults(static_cast<UINT>(bars.size())));
        for (UINT a = 0; a < arrays.size() && a < 4; a++) {
            if (!pDraw->m_apdValues[a])
                continue;
            for (UINT i = 0; i < arrays[a].size() && i < bars.size(); i++)
                pDraw->m_apdValues[a][i] = arrays[a][i];
        }
        if (pDraw->m_pConditionBits)
            for (UINT i = 0; i < bars.size(); i++)
                if (condition.empty() || (i < condition.size() && condition[i]))
                    pDraw->m_pConditionBits[i >> 3] |= static_cast<BYTE>(1 << (i & 7));
        target->AddDraw(pDraw);
        return pDraw;
    }

    RECT Pane(int cx, int cy) const { return RECT{0, 0, cx, cy}; }
    UINT Count() const { return static_cast<UINT>(bars.size()); }

    void Draw(CANVAS_DIB& canvas, const RECT& rc, double dWidth, double dGap, double dMin, double dMax,
        bool bReversed = false, UINT uFirst = 0, bool bSmooth = true, double dLineValue = NAN)
    {
        index.DrawIndexCurves(&canvas.dib, &rc, uFirst, Count() - uFirst, times.data(), static_cast<UINT>(times.size()),
            bars.data(), Count(), dWidth, dGap, dMin, dMax, bReversed, true, bSmooth, dLineValue);
    }
    bool Range(const RECT& rc, double* pdMin, double* pdMax, bool bReversed = false, bool bChain = true, UINT uFirst = 0)
    {
        return index.GetValueRange(&rc, uFirst, Count() - uFirst, times.data(), static_cast<UINT>(times.size()),
            bars.data(), Count(), pdMin, pdMax, bReversed, bChain);
    }

    std::vector<BarRecord> bars;
    std::vector<PackedDateTime> times;
    NameTableRow row{};
    CMqIndex index;
    CMqIndex* target = &index;
};

} // namespace painttest
