#include "platform/Gdi.h"

#include "platform/GbkCodec.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <set>
#include <utility>

namespace {

typedef std::set<std::pair<int, int>> PIXELS;

// Every pixel of the surface that is not white.
PIXELS Marked(CSurface& surface)
{
    surface.EndPainting();
    PIXELS pixels;
    const QImage& image = surface.Image();
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                pixels.insert({x, y});
    return pixels;
}

PIXELS DrawLine(int x1, int y1, int x2, int y2)
{
    CSurface surface(16, 16);
    HDC hdc = CreateSurfaceDC(&surface);
    MoveToEx(hdc, x1, y1, nullptr);
    LineTo(hdc, x2, y2);
    DeleteSurfaceDC(hdc);
    return Marked(surface);
}

TEST(GdiTest, LineIncludesItsStartAndExcludesItsEnd)
{
    struct CASE {
        int x1, y1, x2, y2;
        PIXELS want;
    };
    const CASE aCases[] = {
        {1, 1, 5, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {5, 1, 1, 1, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {2, 4, 2, 1, {{2, 4}, {2, 3}, {2, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
        {0, 0, 9, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}}},
        {4, 4, 4, 4, {}},
    };
    for (const CASE& c : aCases)
        EXPECT_EQ(DrawLine(c.x1, c.y1, c.x2, c.y2), c.want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

TEST(GdiTest, LineAndItsReverseDifferOnlyInTheLeftOutEnd)
{
    const int aLines[][4] = {{0, 0, 9, 3}, {1, 14, 12, 2}, {3, 0, 5, 13}, {15, 7, 0, 8}, {2, 2, 13, 13}};
    for (const auto& l : aLines) {
        PIXELS forward = DrawLine(l[0], l[1], l[2], l[3]);
        PIXELS reverse = DrawLine(l[2], l[3], l[0], l[1]);
        EXPECT_FALSE(forward.count({l[2], l[3]}));
        EXPECT_TRUE(forward.count({l[0], l[1]}));
        forward.insert({l[2], l[3]});
        reverse.insert({l[0], l[1]});
        EXPECT_EQ(forward, reverse);
        // One pixel per step along the major axis: no gaps, no doubled runs.
        EXPECT_EQ(forward.size(), size_t(std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1])) + 1));
    }
}

TEST(GdiTest, RectanglesExcludeRightAndBottom)
{
    CSurface surface(10, 10);
    HDC hdc = CreateSurfaceDC(&surface);
    HBRUSH hBrush = CreateSolidBrush(0x000000);
    const RECT rc{1, 2, 4, 5};
    FillRect(hdc, &rc, hBrush);
    PIXELS want;
    for (int y = 2; y < 5; y++)
        for (int x = 1; x < 4; x++)
            want.insert({x, y});
    EXPECT_EQ(Marked(surface), want);

    surface.Image().fill(Qt::white);
    const RECT rcFrame{2, 1, 6, 5};
    FrameRect(hdc, &rcFrame, hBrush);
    want.clear();
    for (int x = 2; x < 6; x++)
        want.insert({{x, 1}, {x, 4}});
    for (int y = 1; y < 5; y++)
        want.insert({{2, y}, {5, y}});
    EXPECT_EQ(Marked(surface), want);

    // Rectangle: the pen's outline on the outermost pixels, the brush inside.
    surface.Image().fill(Qt::white);
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH hInside = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(hdc, hPen);
    SelectObject(hdc, hInside);
    Rectangle(hdc, 2, 2, 7, 6);
    EXPECT_EQ(GetPixel(hdc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 6, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 7, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc, 6, 6), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc, 3, 3), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(hdc, 5, 4), RGB(0, 0, 255));
    EXPECT_EQ(Marked(surface).size(), 5u * 4u);
    DeleteSurfaceDC(hdc);
    DeleteObject(hPen);
    DeleteObject(hInside);
    DeleteObject(hBrush);
}

TEST(GdiTest, ColoursAreBlueGreenRed)
{
    CSurface surface(4, 4);
    HDC hdc = CreateSurfaceDC(&surface);
    EXPECT_EQ(SetPixel(hdc, 1, 1, 0x563412), 0x563412u);
    HBRUSH hBrush = CreateSolidBrush(0x0000FF);
    const RECT rc{2, 2, 3, 3};
    FillRect(hdc, &rc, hBrush);
    EXPECT_EQ(GetPixel(hdc, 1, 1), 0x563412u);
    EXPECT_EQ(GetPixel(hdc, 4, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(hdc, -1, 0, 0), CLR_INVALID);
    DeleteSurfaceDC(hdc);
    EXPECT_EQ(surface.Image().pixel(1, 1), qRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(surface.Image().pixel(2, 2), qRgb(255, 0, 0));
    DeleteObject(hBrush);
}

TEST(GdiTest, TextIsGbkDrawnFromTheCellTopWithItsBackground)
{
    CSurface surface(80, 30);
    HDC hdc = CreateSurfaceDC(&surface);
    HFONT hFont = CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, GBK("宋体"));
    EXPECT_EQ(QFontInfo(hFont->m_Font).family(), "WenQuanYi Micro Hei");
    SelectObject(hdc, hFont);
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32(hdc, GBK("中"), 2, &one));
    GetTextExtentPoint32(hdc, GBK("中文"), 4, &two);
    EXPECT_LE(one.cy, 12);
    EXPECT_GE(one.cy, 10);
    EXPECT_GT(one.cx, 6);
    EXPECT_EQ(two.cx, 2 * one.cx);

    // Opaque: the extent is filled with the background colour; the glyphs stay inside it.
    SetBkColor(hdc, RGB(0, 255, 0));
    SetTextColor(hdc, RGB(0, 0, 0));
    TextOut(hdc, 5, 4, GBK("中文"), 4);
    EXPECT_EQ(GetPixel(hdc, 5, 4), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(hdc, 5 + two.cx - 1, 4 + two.cy - 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(hdc, 5 + two.cx, 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc, 5, 4 + two.cy), RGB(255, 255, 255));
    int nInk = 0;
    for (const auto& [x, y] : Marked(surface)) {
        EXPECT_TRUE(x >= 5 && x < 5 + two.cx && y >= 4 && y < 4 + two.cy) << x << "," << y;
        nInk += surface.Image().pixel(x, y) == qRgb(0, 0, 0);
    }
    EXPECT_GT(nInk, 10);

    // Transparent: only the glyphs.
    surface.Image().fill(Qt::white);
    SetBkMode(hdc, TRANSPARENT);
    TextOut(hdc, 5, 4, GBK("中文"), 4);
    for (const auto& [x, y] : Marked(surface))
        EXPECT_EQ(surface.Image().pixel(x, y), qRgb(0, 0, 0));
    DeleteSurfaceDC(hdc);
    DeleteObject(hFont);
}

TEST(GdiTest, SelectedObjectOutlivesItsDeletionUntilDeselected)
{
    CSurface surface(8, 8);
    HDC hdc = CreateSurfaceDC(&surface);
    HPEN hRed = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN hDefault = SelectObject(hdc, hRed);
    ASSERT_NE(hDefault, nullptr);
    EXPECT_TRUE(DeleteObject(hRed));
    MoveToEx(hdc, 0, 0, nullptr);
    LineTo(hdc, 3, 0);
    EXPECT_EQ(GetPixel(hdc, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(SelectObject(hdc, hDefault), hRed);
    EXPECT_EQ(SelectObject(hdc, hRed), nullptr); // gone now
    EXPECT_FALSE(DeleteObject(hDefault));        // the context's default stays
    HBRUSH hBrush = CreateSolidBrush(0);
    EXPECT_EQ(SelectObject(static_cast<HDC>(nullptr), hBrush), nullptr);
    DeleteSurfaceDC(hdc);
    EXPECT_TRUE(DeleteObject(hBrush));
}

TEST(GdiTest, FontHeightsFollowThePlatformSigns)
{
    HFONT hCell = CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK("黑体"));
    HFONT hChar = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Arial");
    EXPECT_LE(hCell->m_iAscent + hCell->m_iDescent, 16);
    EXPECT_EQ(hChar->m_Font.pixelSize(), 16);
    EXPECT_GT(hChar->m_iAscent + hChar->m_iDescent, hCell->m_iAscent + hCell->m_iDescent);
    EXPECT_TRUE(hCell->m_Font.bold());
    DeleteObject(hCell);
    DeleteObject(hChar);
}

} // namespace
