#include "platform/gdi/Gdi.h"

#include "platform/core/GbkCodec.h"

#include "support/GdiProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// A surface with one context using a 12-pixel Chinese font, black text on an opaque green
// background (so that the cell of every line shows where it was placed).
struct TEXTCANVAS : CANVAS {
    TEXTCANVAS(int cx, int cy)
        : CANVAS(cx, cy)
        , hFont(CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK("宋体")))
    {
        hOldFont = SelectObject(hdc, hFont);
        SetBkColor(hdc, RGB(0, 255, 0));
        SetTextColor(hdc, RGB(0, 0, 0));
    }
    ~TEXTCANVAS()
    {
        SelectObject(hdc, hOldFont);
        DeleteObject(hFont);
    }
    SIZE Extent(const char* szGbk) const
    {
        SIZE size{};
        GetTextExtentPoint32(hdc, szGbk, static_cast<int>(strlen(szGbk)), &size);
        return size;
    }
    HFONT hFont;
    HFONT hOldFont = nullptr;
};

} // namespace

TEST(GdiTextTest, DrawTextPlacesOneLineByItsFormat)
{
    const char* szText = GBK("Ab中文");
    struct CASE {
        UINT uFormat;
        int iHorizontal; // 0 left, 1 centre, 2 right
        int iVertical;   // 0 top, 1 middle, 2 bottom
    };
    const CASE aCases[] = {
        {DT_SINGLELINE, 0, 0},
        {DT_SINGLELINE | DT_CENTER, 1, 0},
        {DT_SINGLELINE | DT_RIGHT, 2, 0},
        {DT_SINGLELINE | DT_VCENTER, 0, 1},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 1, 1},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 2, 2},
        {DT_SINGLELINE | DT_BOTTOM, 0, 2},
        {DT_CENTER | DT_VCENTER, 1, 0}, // without DT_SINGLELINE the line stays at the top
    };
    for (const CASE& c : aCases) {
        TEXTCANVAS canvas(140, 60);
        const SIZE size = canvas.Extent(szText);
        RECT rc{10, 7, 121, 52}; // 111 x 45: odd spare room both ways
        const int iHeight = DrawText(canvas.hdc, szText, -1, &rc, c.uFormat);
        const int x = c.iHorizontal == 0 ? 10 : c.iHorizontal == 1 ? 10 + (111 - size.cx) / 2 : 121 - size.cx;
        const int y = c.iVertical == 0 ? 7 : c.iVertical == 1 ? 7 + (45 - size.cy) / 2 : 52 - size.cy;
        const QImage image = canvas.Image();
        EXPECT_EQ(BoxOfPixelsNotOf(image, kWhite), QRect(x, y, size.cx, size.cy)) << std::hex << c.uFormat;
        EXPECT_GT(PixelsOf(image, qRgb(0, 0, 0)).size(), 20u);
        EXPECT_EQ(iHeight, c.iVertical == 0 ? size.cy : y - 7 + size.cy);
    }
}

TEST(GdiTextTest, CalcRectMeasuresLinesAndWordBreaks)
{
    TEXTCANVAS canvas(200, 200);
    const SIZE line = canvas.Extent("Quote board");

    RECT rc{5, 6, 5, 6};
    EXPECT_EQ(DrawText(canvas.hdc, "Quote board", -1, &rc, DT_CALCRECT | DT_SINGLELINE), line.cy);
    EXPECT_EQ(rc.right, 5 + line.cx);
    EXPECT_EQ(rc.bottom, 6 + line.cy);

    rc = RECT{0, 0, 0, 0};
    DrawText(canvas.hdc, "one\ntwo\r\nthree", -1, &rc, DT_CALCRECT);
    EXPECT_EQ(rc.bottom, 3 * line.cy);
    EXPECT_EQ(rc.right, canvas.Extent("three").cx);

    // Words go to the next line where the width ends; the rectangle shrinks to the text.
    const int iWidth = canvas.Extent("aaa bbb").cx + 2;
    rc = RECT{0, 0, iWidth, 0};
    DrawText(canvas.hdc, "aaa bbb ccc", -1, &rc, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(rc.bottom, 2 * line.cy);
    EXPECT_EQ(rc.right, canvas.Extent("aaa bbb").cx);

    // Chinese text breaks between characters; no line is wider than the rectangle.
    const char* szHint = GBK("点击鼠标右键，在弹出的菜单中指定窗口内容。");
    const int iChar = canvas.Extent(GBK("点")).cx;
    RECT rcHint{20, 30, 20 + 5 * iChar, 30};
    const int iHeight = DrawText(canvas.hdc, szHint, -1, &rcHint, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(iHeight, rcHint.bottom - rcHint.top);
    EXPECT_EQ(iHeight % line.cy, 0);
    EXPECT_GE(iHeight / line.cy, 5); // 21 characters, at most 5 a line
    EXPECT_LE(rcHint.right - rcHint.left, 5 * iChar);
    // Drawn in the rectangle it measured, it fills its lines and stays inside.
    SetBkMode(canvas.hdc, TRANSPARENT);
    DrawText(canvas.hdc, szHint, -1, &rcHint, DT_WORDBREAK);
    const QImage image = canvas.Image();
    const QRect ink = BoxOfPixelsNotOf(image, kWhite);
    EXPECT_TRUE(QRect(rcHint.left, rcHint.top, rcHint.right - rcHint.left, iHeight).contains(ink));
    EXPECT_GE(ink.bottom(), rcHint.top + iHeight - line.cy); // the last line is drawn
    SaveTestPicture(image, "gdi-wordbreak.png");
}

TEST(GdiTextTest, EndEllipsisCutsTheLineToFit)
{
    TEXTCANVAS canvas(120, 20);
    const char* szCaption = GBK("一个很长很长的按钮标题");
    RECT rc{4, 2, 64, 18};
    DrawText(canvas.hdc, szCaption, -1, &rc, DT_SINGLELINE | DT_END_ELLIPSIS);
    const QRect cell = BoxOfPixelsNotOf(canvas.Image(), kWhite);
    EXPECT_EQ(cell.left(), 4);
    EXPECT_LE(cell.right(), 63);
    // What was drawn is some first characters followed by "...".
    bool bFound = false;
    for (int n = 2; n < static_cast<int>(strlen(szCaption)); n += 2) {
        std::string s(szCaption, n);
        s += "...";
        if (canvas.Extent(s.c_str()).cx == cell.width()) {
            TEXTCANVAS expected(120, 20);
            TextOut(expected.hdc, 4, 2, s.c_str(), static_cast<int>(s.size()));
            EXPECT_EQ(canvas.Image(), expected.Image()) << GbkToUtf8(s);
            bFound = true;
            break;
        }
    }
    EXPECT_TRUE(bFound);
    // A text that fits is left whole.
    TEXTCANVAS whole(120, 20), plain(120, 20);
    RECT rcWide{4, 2, 118, 18};
    DrawText(whole.hdc, "OK", 2, &rcWide, DT_SINGLELINE | DT_END_ELLIPSIS);
    DrawText(plain.hdc, "OK", 2, &rcWide, DT_SINGLELINE);
    EXPECT_EQ(whole.Image(), plain.Image());
}

TEST(GdiTextTest, PrefixMarksUnderlineUnlessNoPrefix)
{
    TEXTCANVAS canvas(100, 30);
    struct CASE {
        const char* szText;
        UINT uFormat;
        const char* szShown;
    };
    const CASE aCases[] = {
        {"&File", 0, "File"},
        {"a&&b", 0, "a&b"},
        {"&File", DT_NOPREFIX, "&File"},
        {"x&", 0, "x"},
    };
    for (const CASE& c : aCases) {
        RECT rc{0, 0, 0, 0};
        DrawText(canvas.hdc, c.szText, -1, &rc, DT_CALCRECT | DT_SINGLELINE | c.uFormat);
        EXPECT_EQ(rc.right, canvas.Extent(c.szShown).cx) << c.szText;
    }
    // The underline sits under the marked letter, one row below the baseline.
    SetBkMode(canvas.hdc, TRANSPARENT);
    RECT rc{10, 5, 90, 25};
    DrawText(canvas.hdc, "E&xit", -1, &rc, DT_SINGLELINE);
    const int xLetter = 10 + canvas.Extent("E").cx;
    const int iLetter = canvas.Extent("x").cx;
    const int yLine = 5 + canvas.hFont->m_iAscent + 1;
    const QImage image = canvas.Image();
    for (int x = xLetter; x < xLetter + iLetter; x++)
        EXPECT_EQ(image.pixel(x, yLine) & 0xFFFFFF, 0u) << x;
    EXPECT_EQ(image.pixel(10, yLine) & 0xFFFFFF, 0xFFFFFFu); // not under "E"
}

TEST(GdiTextTest, ExtTextOutFillsAndClipsToItsRectangle)
{
    TEXTCANVAS canvas(100, 30);
    SetBkMode(canvas.hdc, TRANSPARENT);
    SetBkColor(canvas.hdc, RGB(0, 0, 255));
    const RECT rc{10, 5, 30, 20};
    const char* szText = "Long text cut";
    EXPECT_TRUE(ExtTextOut(canvas.hdc, 12, 6, ETO_OPAQUE | ETO_CLIPPED, &rc, szText,
                           static_cast<UINT>(strlen(szText)), nullptr));
    const QImage image = canvas.Image();
    EXPECT_EQ(BoxOfPixelsNotOf(image, kWhite), QRect(10, 5, 20, 15));
    EXPECT_EQ(image.pixel(10, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_GT(PixelsOf(image, qRgb(0, 0, 0)).size(), 10u);
    EXPECT_FALSE(ExtTextOut(canvas.hdc, 0, 0, ETO_CLIPPED, nullptr, "x", 1, nullptr));
    const int aDx[1] = {5};
    EXPECT_FALSE(ExtTextOut(canvas.hdc, 0, 0, 0, nullptr, "x", 1, aDx));
}

TEST(GdiTextTest, TextTheFontLacksOrBrokenGbkStillDraws)
{
    // A character of the user-defined area, broken double-byte pairs, a lead byte at the end,
    // and a character outside GB2312.
    const std::string aTexts[] = {"\xAA\xA1\xAA\xA2", "ab\x81\x20" "cd", std::string("\xD6\xD0\xCE") + "", "\x81\x40",
                                  std::string(GBK("中文")) + "\xFE"};
    for (const std::string& s : aTexts) {
        TEXTCANVAS canvas(120, 30);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32(canvas.hdc, s.data(), static_cast<int>(s.size()), &size));
        EXPECT_GT(size.cx, 0);
        EXPECT_TRUE(TextOut(canvas.hdc, 2, 2, s.data(), static_cast<int>(s.size())));
        RECT rc{0, 15, 120, 30};
        EXPECT_GT(DrawText(canvas.hdc, s.data(), static_cast<int>(s.size()), &rc, DT_SINGLELINE | DT_END_ELLIPSIS), 0);
        EXPECT_FALSE(PixelsNotOf(canvas.Image(), kWhite).empty());
    }
}

TEST(GdiTextTest, MeasuringContextMeasuresWithoutDrawing)
{
    HDC hdc = CreateSurfaceDC(nullptr);
    RECT rc{0, 0, 0, 0};
    EXPECT_GT(DrawText(hdc, "Menu", -1, &rc, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_GT(rc.right, 0);
    RECT rcDraw{0, 0, 50, 20};
    EXPECT_GT(DrawText(hdc, "Menu", -1, &rcDraw, DT_SINGLELINE), 0);
    EXPECT_FALSE(TextOut(hdc, 0, 0, "Menu", 4));
    DeleteSurfaceDC(hdc);
}

TEST(GdiTextTest, SmoothTextBlendsItsEdgesAndKeepsToTheClipping)
{
    TEXTCANVAS plain(120, 30), smooth(120, 30);
    for (TEXTCANVAS* p : {&plain, &smooth}) {
        SetBkMode(p->hdc, TRANSPARENT);
        IntersectClipRect(p->hdc, 0, 0, 40, 30);
    }
    const char* szText = GBK("中文 Text");
    const int n = static_cast<int>(strlen(szText));
    EXPECT_TRUE(TextOut(plain.hdc, 2, 2, szText, n));
    EXPECT_TRUE(TextOutSmooth(smooth.hdc, 2, 2, szText, n));
    const QImage imgPlain = plain.Image(), imgSmooth = smooth.Image();
    EXPECT_EQ(PixelsNotOf(imgPlain, kWhite).size(), PixelsOf(imgPlain, qRgb(0, 0, 0)).size());
    const size_t nShades = PixelsNotOf(imgSmooth, kWhite).size() - PixelsOf(imgSmooth, qRgb(0, 0, 0)).size();
    EXPECT_GT(nShades, 10u);
    EXPECT_LE(BoxOfPixelsNotOf(imgSmooth, kWhite).right(), 39);
    // Plain text after smooth text is plain again.
    TEXTCANVAS after(120, 30);
    SetBkMode(after.hdc, TRANSPARENT);
    TextOutSmooth(after.hdc, 2, 2, szText, n);
    TEXTCANVAS second(120, 30);
    SetBkMode(second.hdc, TRANSPARENT);
    TextOut(second.hdc, 2, 2, szText, n);
    EXPECT_EQ(PixelsNotOf(second.Image(), kWhite).size(), PixelsOf(second.Image(), qRgb(0, 0, 0)).size());
}

// The Western faces of the program have faces of their own widths, not the wider fallback:
// fixed-place texts laid out for Arial and Tahoma do not run into each other.
TEST(GdiTextTest, ArialAndTahomaKeepTheirWidths)
{
    CANVAS canvas(64, 16);
    auto Width = [&](const char* szFace, int iHeight) {
        HFONT hFont = CreateFont(iHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, szFace);
        HGDIOBJ hOld = SelectObject(canvas.hdc, hFont);
        SIZE size{};
        GetTextExtentPoint32(canvas.hdc, "0123456789 Low", 14, &size);
        SelectObject(canvas.hdc, hOld);
        DeleteObject(hFont);
        return size.cx;
    };
    for (int iHeight : {-11, -12, -16}) {
        const int cxFallback = Width("DejaVu Sans", iHeight);
        EXPECT_LT(Width("Arial", iHeight), cxFallback * 92 / 100) << iHeight;
        EXPECT_LT(Width("Tahoma", iHeight), cxFallback * 92 / 100) << iHeight;
    }
}
