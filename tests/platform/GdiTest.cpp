/*
 * Checks a GDI-style drawing interface whose pictures are Qt images, mostly by comparing exact
 * pixel positions and colours. A typical test makes a surface and a context on it, selects pens,
 * brushes or fonts, draws, then turns the picture into a set of marked points and compares that
 * with a set worked out by hand or taken from a second drawing. The first half manages contexts
 * and handles by explicit calls, and the later half leans on scoped helpers that undo selections.
 * Order matters throughout: a selected object is normally put back before it is deleted, and a
 * context ends before the surface it draws on. Several tests also need particular fonts to be
 * resolved by Qt.
 */
#include "platform/gdi/Gdi.h"

#include "platform/core/GbkCodec.h"

#include "support/GdiProbe.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QRegion>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <utility>

namespace {

// Points as (x, y), sorted by x first. In a set taken from a picture one row high, begin() is
// therefore the leftmost marked column and rbegin() the rightmost, which the row checks further
// down depend on. Being a set, it also swallows points that a test inserts twice, such as corners.
typedef std::set<std::pair<int, int>> PIXELS;

// Every pixel of the surface that is not white.
PIXELS Marked(CSurface& surface)
{
    // Painting is ended before the image is looked at. The context on the surface stays usable
    // afterwards: the rectangle test calls this between shapes and goes on drawing with the same
    // handle.
    surface.EndPainting();
    PIXELS pixels;
    const QImage& image = surface.Image();
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                pixels.insert({x, y});
    return pixels;
}

// Draws one line on a fresh white 16 x 16 surface with the pen a new context starts with, and
// returns the points it marked. Coordinates outside 0 to 15 would lose pixels at the edge, so
// callers keep within that range. A white starting pen would make every result empty.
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
    // Each step moves one pixel along the longer axis and rounds the other to the nearest pixel.
    // For 0,0 to 9,3 the ideal height at x = 1 is 0.33, giving row 0, at x = 2 it is 0.67, giving
    // row 1, and at x = 5 it is 1.67, giving row 2. The last case has equal ends: its single pixel
    // is the left-out end, so nothing is drawn.
    const CASE aCases[] = {
        {1, 1, 5, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {5, 1, 1, 1, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {2, 4, 2, 1, {{2, 4}, {2, 3}, {2, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
        {0, 0, 9, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}}},
        {2, 1, 2, 4, {{2, 1}, {2, 2}, {2, 3}}},
        {1, 4, 4, 1, {{1, 4}, {2, 3}, {3, 2}}},
        {4, 1, 1, 4, {{4, 1}, {3, 2}, {2, 3}}},
        {1, 0, 2, 5, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {4, 4, 4, 4, {}},
    };
    for (const CASE& c : aCases)
        EXPECT_EQ(DrawLine(c.x1, c.y1, c.x2, c.y2), c.want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

TEST(GdiTest, LineAndItsReverseDifferOnlyInTheLeftOutEnd)
{
    // The second line is the delicate one. It runs 11 across and 12 up, so after six steps its
    // ideal x is 1 + 5.5 = 6.5, exactly between two pixels, and the same halfway point is met from
    // the other end. Both directions must settle such a tie on the same pixel, or the comparison
    // below fails.
    const int aLines[][4] = {{0, 0, 9, 3}, {1, 14, 12, 2}, {3, 0, 5, 13}, {15, 7, 0, 8}, {2, 2, 13, 13}};
    for (const auto& l : aLines) {
        PIXELS forward = DrawLine(l[0], l[1], l[2], l[3]);
        PIXELS reverse = DrawLine(l[2], l[3], l[0], l[1]);
        EXPECT_FALSE(forward.count({l[2], l[3]}));
        EXPECT_TRUE(forward.count({l[0], l[1]}));
        // Each direction leaves out the point it ends on, so the missing end is added to each set
        // before they are compared. For 0,0 to 9,3 the completed set must then hold max(9, 3) + 1
        // = 10 points.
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
    // Right and bottom are the first column and row outside, so this covers columns 1 to 3 and
    // rows 2 to 4, nine pixels in all.
    const RECT rc{1, 2, 4, 5};
    FillRect(hdc, &rc, hBrush);
    PIXELS want;
    for (int y = 2; y < 5; y++)
        for (int x = 1; x < 4; x++)
            want.insert({x, y});
    EXPECT_EQ(Marked(surface), want);

    // Whitening the picture directly removes the previous shape, so that the next count sees the
    // frame alone.
    surface.Image().fill(Qt::white);
    const RECT rcFrame{2, 1, 6, 5};
    FrameRect(hdc, &rcFrame, hBrush);
    want.clear();
    // The corners are inserted by both loops and kept once by the set: a frame around 4 x 4 pixels
    // has 12 border pixels, not 16.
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
    // Covers columns 2 to 6 and rows 2 to 5. The checks below probe two opposite corners, the
    // first pixels beyond the right and bottom edges, and two opposite corners of the inside; the
    // total of 5 x 4 = 20 marked pixels rules out holes and overhang.
    Rectangle(hdc, 2, 2, 7, 6);
    EXPECT_EQ(GetPixel(hdc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 6, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 7, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc, 6, 6), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc, 3, 3), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(hdc, 5, 4), RGB(0, 0, 255));
    EXPECT_EQ(Marked(surface).size(), 5u * 4u);
    // The pen and the inside brush are still selected here. Ending the context first means that
    // nothing holds them when they are deleted.
    DeleteSurfaceDC(hdc);
    DeleteObject(hPen);
    DeleteObject(hInside);
    DeleteObject(hBrush);
}

TEST(GdiTest, ColoursAreBlueGreenRed)
{
    CSurface surface(4, 4);
    HDC hdc = CreateSurfaceDC(&surface);
    // A colour value keeps red in its lowest byte, so 0x563412 is red 0x12, green 0x34, blue 0x56.
    // Qt's image keeps red in the higher byte, and the last checks read the image directly to
    // prove that the channels are swapped on the way rather than copied.
    EXPECT_EQ(SetPixel(hdc, 1, 1, 0x563412), 0x563412u);
    HBRUSH hBrush = CreateSolidBrush(0x0000FF);
    const RECT rc{2, 2, 3, 3};
    FillRect(hdc, &rc, hBrush);
    EXPECT_EQ(GetPixel(hdc, 1, 1), 0x563412u);
    // Columns run from 0 to 3 here, so x = 4 is the first one outside. Reading or writing outside
    // the picture reports CLR_INVALID instead of a colour.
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
    // QFontInfo tells which family Qt really matched, not the one that was asked for. The test
    // therefore passes only where this substitute family is available to Qt.
    EXPECT_EQ(QFontInfo(hFont->m_Font).family(), "WenQuanYi Micro Hei");
    SelectObject(hdc, hFont);
    SIZE one{}, two{};
    // Lengths are given in bytes, and a Chinese character takes two bytes in GBK: 2 means one
    // character and 4 means two. The two-character extent must be exactly double, so widths add up
    // without kerning or rounding loss.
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
    // With the text placed at 5,4, the first and last pixels of the extent must show the
    // background, while the pixels just right of it and just below it stay white. This pins the
    // text origin to the top left of the cell, not to the baseline.
    EXPECT_EQ(GetPixel(hdc, 5, 4), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(hdc, 5 + two.cx - 1, 4 + two.cy - 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(hdc, 5 + two.cx, 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc, 5, 4 + two.cy), RGB(255, 255, 255));
    // Counts pure black pixels, so that a plain green box without glyphs cannot pass. The same
    // loop checks that neither ink nor background leaves the extent.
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
    // Each marked pixel must be exactly the text colour. A glyph edge blended with the white
    // ground would fail here, so this also demands text drawn without smoothing.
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
    // Selecting hands back the object selected before. That handle has to be kept, because putting
    // it back is what releases the red pen later.
    HPEN hDefault = SelectObject(hdc, hRed);
    ASSERT_NE(hDefault, nullptr);
    EXPECT_TRUE(DeleteObject(hRed));
    MoveToEx(hdc, 0, 0, nullptr);
    LineTo(hdc, 3, 0);
    EXPECT_EQ(GetPixel(hdc, 1, 0), RGB(255, 0, 0));
    // The pen was deleted while selected, so its handle comes back here just as a value to
    // compare. The next line shows that it can no longer be selected, since the context has let go
    // of it.
    EXPECT_EQ(SelectObject(hdc, hDefault), hRed);
    EXPECT_EQ(SelectObject(hdc, hRed), nullptr); // gone now
    EXPECT_FALSE(DeleteObject(hDefault));        // the context's default stays
    HBRUSH hBrush = CreateSolidBrush(0);
    // A null context is refused without touching the brush, which can still be deleted normally at
    // the end.
    EXPECT_EQ(SelectObject(static_cast<HDC>(nullptr), hBrush), nullptr);
    DeleteSurfaceDC(hdc);
    EXPECT_TRUE(DeleteObject(hBrush));
}

// A context or object is refused once deleted, also right after it was in use (handles
// found live are remembered between calls).
TEST(GdiTest, DeletedContextsAndObjectsAreRefusedRightAfterUse)
{
    CSurface surface(8, 8);
    HDC hdc = CreateSurfaceDC(&surface);
    HBRUSH hBrush = CreateSolidBrush(RGB(255, 0, 0));
    const RECT rc{0, 0, 2, 2};
    // The first fill succeeds with a live brush, and the same call with the same arguments must
    // return 0 straight after the deletion. A remembered lookup that was not dropped would still
    // return 1.
    EXPECT_EQ(FillRect(hdc, &rc, hBrush), 1);
    EXPECT_TRUE(DeleteObject(hBrush));
    EXPECT_EQ(FillRect(hdc, &rc, hBrush), 0);
    EXPECT_FALSE(DeleteObject(hBrush));
    EXPECT_TRUE(SetPixelV(hdc, 3, 3, RGB(0, 0, 255)));
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_FALSE(SetPixelV(hdc, 3, 3, RGB(0, 0, 255)));
    EXPECT_FALSE(DeleteDC(hdc));
    EXPECT_EQ(surface.Image().pixel(1, 1), qRgb(255, 0, 0));
}

// A handle the caller deleted is refused from then on, also while a context still holds it
// selected (the context keeps drawing with it until it lets go) and also on a thread that used
// it just before (handles found live are remembered per thread).
TEST(GdiTest, DeletedHandlesAreNeverTakenForLiveOnes)
{
    CSurface surface(8, 8);
    HDC hdc = CreateSurfaceDC(&surface);
    const RECT rc {0, 0, 2, 2};
    HBRUSH hBrush = CreateSolidBrush(RGB(255, 0, 0));
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    EXPECT_EQ(FillRect(hdc, &rc, hBrush), 1); // remembered as live
    // Both objects stay selected while their handles are deleted. From here on the context owns
    // the last use of them: it may draw with them, but the handles passed in by a caller must be
    // refused.
    HGDIOBJ hOldBrush = SelectObject(hdc, hBrush);
    HGDIOBJ hOldPen = SelectObject(hdc, hPen);
    EXPECT_TRUE(DeleteObject(hBrush));
    EXPECT_TRUE(DeleteObject(hPen));
    EXPECT_EQ(FillRect(hdc, &rc, hBrush), 0);
    EXPECT_FALSE(DeleteObject(hBrush));
    EXPECT_FALSE(DeleteObject(hPen));
    CSurface other(4, 4);
    HDC hdcOther = CreateSurfaceDC(&other);
    // A second context has never seen these handles, so this shows that the refusal belongs to the
    // handle itself and not to the context that holds it.
    EXPECT_EQ(SelectObject(hdcOther, hPen), nullptr);
    EXPECT_EQ(SelectObject(hdcOther, hBrush), nullptr);
    MoveToEx(hdc, 0, 5, nullptr);
    LineTo(hdc, 4, 5);
    EXPECT_EQ(GetPixel(hdc, 2, 5), RGB(0, 0, 255)) << "the context still draws with its pen";
    // Putting the old objects back still returns the deleted handles. They are compared as values
    // and must not be used for anything else.
    EXPECT_EQ(SelectObject(hdc, hOldPen), hPen);
    EXPECT_EQ(SelectObject(hdc, hOldBrush), hBrush);

    // Used on one thread, deleted on another, refused on the first.
    HBRUSH hShared = CreateSolidBrush(RGB(0, 255, 0));
    int iBefore = -1, iAfter = -1;
    bool bDeleted = false;
    std::mutex mx;
    std::condition_variable cv;
    // Hands the turn between the two threads: 0 at the start, 1 once the other thread has filled
    // with the brush, 2 once this thread has deleted it. It is read and written under the mutex,
    // and both waits test it, so a notification sent before the other side waits is not lost.
    int iStep = 0;
    std::thread user([&] {
        iBefore = FillRect(hdcOther, &rc, hShared);
        {
            std::unique_lock<std::mutex> lock(mx);
            iStep = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return iStep == 2; });
        }
        // The same thread fills again after the deletion elsewhere, which is the case where a
        // per-thread memory of live handles could go stale.
        iAfter = FillRect(hdcOther, &rc, hShared);
    });
    {
        std::unique_lock<std::mutex> lock(mx);
        cv.wait(lock, [&] { return iStep == 1; });
        bDeleted = DeleteObject(hShared) != FALSE;
        iStep = 2;
        cv.notify_all();
    }
    // The thread writes iBefore and iAfter and draws through hdcOther, all captured by reference.
    // It has to be joined before the results are read and before that context is deleted.
    user.join();
    EXPECT_EQ(iBefore, 1);
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(iAfter, 0);
    DeleteSurfaceDC(hdcOther);
    DeleteSurfaceDC(hdc);
}

// Text widths are kept with the resolved font, so fonts made again for each paint measure
// from what earlier ones measured; a font of another description keeps its own widths.
TEST(GdiTest, FontsMadeAgainShareTheirTextWidths)
{
    const char* szText = GBK("最新 12.50");
    // The length is in bytes: two Chinese characters make 4, the space 1 and "12.50" 5, so 10
    // bytes for 8 characters. The pointer is used again after further GBK calls in the loop, so it
    // must stay valid across them.
    const int n = static_cast<int>(strlen(szText));
    struct FONTCASE {
        int nHeight;
        int fnWeight;
    } const aCases[] = {{12, FW_NORMAL}, {12, FW_BOLD}, {-20, FW_NORMAL}};
    HDC hdc = CreateSurfaceDC(nullptr);
    std::vector<int> aWidths;
    // The fonts of the first round are deleted before the second round makes them again. The
    // second round therefore measures with new handles, and each result is still checked against a
    // fresh measurement by Qt, so wrongly kept widths would show.
    for (int iRound = 0; iRound < 2; iRound++)
        for (const FONTCASE& c : aCases) {
            HFONT hFont = CreateFont(c.nHeight, 0, 0, 0, c.fnWeight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK("宋体"));
            HFONT hOld = SelectObject(hdc, hFont);
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32(hdc, szText, n, &size));
            EXPECT_EQ(size.cx, QFontMetrics(hFont->m_Font).horizontalAdvance(QString::fromUtf8("最新 12.50")))
                << c.nHeight << " " << c.fnWeight;
            if (iRound == 0)
                aWidths.push_back(size.cx);
            SelectObject(hdc, hOld);
            // The twin is made while the first font is still alive. Equal width pointers then
            // prove real sharing and cannot come from freed memory being handed out again.
            HFONT hTwin = CreateFont(c.nHeight, 0, 0, 0, c.fnWeight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK("宋体"));
            EXPECT_EQ(hTwin->m_pWidths, hFont->m_pWidths);
            DeleteObject(hTwin);
            DeleteObject(hFont);
        }
    // The indexes follow aCases: 0 is height 12 and 2 is height -20, both of normal weight.
    EXPECT_NE(aWidths[0], aWidths[2]); // the sizes differ, and so do their widths
    DeleteSurfaceDC(hdc);
}

TEST(GdiTest, FontHeightsFollowThePlatformSigns)
{
    HFONT hCell = CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK("黑体"));
    HFONT hChar = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Arial");
    // A positive height limits the whole cell, ascent plus descent, to 16 pixels. A negative
    // height sets the character size itself to 16, and ascent and descent together then come out
    // taller than the first font's cell.
    EXPECT_LE(hCell->m_iAscent + hCell->m_iDescent, 16);
    EXPECT_EQ(hChar->m_Font.pixelSize(), 16);
    EXPECT_GT(hChar->m_iAscent + hChar->m_iDescent, hCell->m_iAscent + hCell->m_iDescent);
    EXPECT_TRUE(hCell->m_Font.bold());
    DeleteObject(hCell);
    DeleteObject(hChar);
}

// A font made again with the same description is resolved as the first one was, and one
// differing in any part that resolving reads is resolved on its own.
TEST(GdiTest, FontsMadeAgainResolveAlike)
{
    struct CASE {
        int nHeight;
        int fnWeight;
        DWORD fdwItalic, fdwUnderline, fdwStrikeOut;
        const char* szFace;
    };
    // Entries 1 to 7 each differ from entry 0 in a single field, so that a lookup ignoring that
    // field would return entry 0's font and fail the pairwise check at the end. The last entry has
    // height 0, where the test accepts a cell of at most 16 pixels.
    const CASE aCases[] = {
        {13, FW_NORMAL, 0, 0, 0, "Tahoma"}, {14, FW_NORMAL, 0, 0, 0, "Tahoma"}, {-11, FW_NORMAL, 0, 0, 0, "Tahoma"},
        {13, FW_BOLD, 0, 0, 0, "Tahoma"},   {13, FW_NORMAL, 1, 0, 0, "Tahoma"}, {13, FW_NORMAL, 0, 1, 0, "Tahoma"},
        {13, FW_NORMAL, 0, 0, 1, "Tahoma"}, {13, FW_NORMAL, 0, 0, 0, "Arial"},  {0, FW_NORMAL, 0, 0, 0, ""},
    };
    auto Make = [](const CASE& c) {
        return CreateFont(c.nHeight, 0, 0, 0, c.fnWeight, c.fdwItalic, c.fdwUnderline, c.fdwStrikeOut, DEFAULT_CHARSET,
                          0, 0, 0, 0, c.szFace);
    };
    // These fonts stay alive until the end, as they are compared first with the ones made again
    // and then with each other.
    std::vector<HFONT> aFirst;
    for (const CASE& c : aCases)
        aFirst.push_back(Make(c));
    for (size_t i = 0; i < std::size(aCases); i++) {
        const CASE& c = aCases[i];
        HFONT hAgain = Make(c);
        EXPECT_EQ(hAgain->m_Font, aFirst[i]->m_Font) << i;
        EXPECT_EQ(hAgain->m_iAscent, aFirst[i]->m_iAscent) << i;
        EXPECT_EQ(hAgain->m_iDescent, aFirst[i]->m_iDescent) << i;
        EXPECT_EQ(hAgain->m_Font.bold(), c.fnWeight == FW_BOLD) << i;
        EXPECT_EQ(hAgain->m_Font.italic(), c.fdwItalic != 0) << i;
        EXPECT_EQ(hAgain->m_Font.underline(), c.fdwUnderline != 0) << i;
        EXPECT_EQ(hAgain->m_Font.strikeOut(), c.fdwStrikeOut != 0) << i;
        // Height -11 must give a pixel size of exactly 11, while height 13 just caps ascent plus
        // descent at 13, since the closest fitting size may leave a pixel unused.
        if (c.nHeight < 0)
            EXPECT_EQ(hAgain->m_Font.pixelSize(), -c.nHeight) << i;
        else
            EXPECT_LE(hAgain->m_iAscent + hAgain->m_iDescent, c.nHeight != 0 ? c.nHeight : 16) << i;
        DeleteObject(hAgain);
    }
    // No two descriptions share a resolution.
    for (size_t i = 0; i < aFirst.size(); i++)
        for (size_t j = i + 1; j < aFirst.size(); j++)
            EXPECT_NE(aFirst[i]->m_Font, aFirst[j]->m_Font) << i << " " << j;
    for (HFONT h : aFirst)
        DeleteObject(h);
}

} // namespace

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// Selects a new pen or brush for the life of the object, then deletes it.
template <class H>
struct SELECTED {
    SELECTED(HDC hdc, H hNew)
        : hdc(hdc)
        , hNew(hNew)
        , hOld(SelectObject(hdc, hNew))
    {
    }
    // Restores first and deletes second, so the object is no longer selected when it goes. The
    // context must still exist at this point: declare the helper after the canvas, or in an inner
    // block that closes before the context is deleted.
    ~SELECTED()
    {
        SelectObject(hdc, hOld);
        DeleteObject(hNew);
    }
    // A copy would restore the old object and delete the new one a second time.
    SELECTED(const SELECTED&) = delete;
    SELECTED& operator=(const SELECTED&) = delete;
    HDC hdc;
    H hNew;
    H hOld;
};
using PEN = SELECTED<HPEN>;
using BRUSH = SELECTED<HBRUSH>;

// "#" where the row y of the image has colour rgb, "." elsewhere, over columns 0 .. n - 1.
std::string RowPattern(const QImage& image, int y, int n, QRgb rgb)
{
    // The top byte is masked off on both sides, so an alpha difference between image formats does
    // not count as another colour. The caller keeps n within the image's width.
    std::string s;
    for (int x = 0; x < n; x++)
        s += (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF) ? '#' : '.';
    return s;
}

// Repeats the unit and cuts the last copy: "###..." to 50 characters is eight whole copies and
// then "##". The unit must not be empty when n is above 0, or the loop would not end.
std::string Repeat(const std::string& unit, size_t n)
{
    std::string s;
    while (s.size() < n)
        s += unit;
    return s.substr(0, n);
}

} // namespace

TEST(GdiTest, ClippedLinesKeepThePixelsOfTheWholeLine)
{
    const int aLines[][4] = {{-5, 3, 40, 17}, {2, 30, 35, -4}, {17, 0, 20, 39}, {39, 39, 0, 1}, {0, 20, 39, 20}};
    for (const auto& l : aLines) {
        // The same line is drawn with and without a clip, and the clipped one must equal the whole
        // one cut down to the box. Shortening a line to the edge of the clip and stepping from
        // there would restart the rounding and shift some pixels, which is the mistake this
        // catches.
        CANVAS whole(40, 40), clipped(40, 40);
        EXPECT_EQ(IntersectClipRect(clipped.hdc, 8, 6, 30, 25), SIMPLEREGION);
        for (CANVAS* p : {&whole, &clipped}) {
            MoveToEx(p->hdc, l[0], l[1], nullptr);
            LineTo(p->hdc, l[2], l[3]);
        }
        PIXELS want;
        // The clip box 8,6,30,25 leaves out its right and bottom, so columns 8 to 29 and rows 6 to
        // 24 remain.
        for (const auto& [x, y] : PixelsNotOf(whole.Image(), kWhite))
            if (x >= 8 && x < 30 && y >= 6 && y < 25)
                want.insert({x, y});
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(PixelsNotOf(clipped.Image(), kWhite), want) << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }

    // A line from far outside crosses the picture on its ideal path, without walking the
    // millions of steps outside.
    CANVAS canvas(100, 100);
    // The line spans 200,000,000 steps each way. A product of two such lengths is about 4 x 10^16
    // and no longer fits 32 bits, so the jump to the first visible step needs wider arithmetic.
    // Both ends lie on x = y, so the visible part is the exact diagonal.
    MoveToEx(canvas.hdc, -99999950, -99999950, nullptr);
    LineTo(canvas.hdc, 100000050, 100000050);
    PIXELS diagonal;
    for (int i = 0; i < 100; i++)
        diagonal.insert({i, i});
    EXPECT_EQ(PixelsNotOf(canvas.Image(), kWhite), diagonal);
}

TEST(GdiTest, StyledPensFollowTheirPixelPatterns)
{
    const QRgb kRed = qRgb(255, 0, 0);
    struct CASE {
        DWORD dwStyle;
        bool bGeometric;
        // One period of the pattern, one character per pixel, "#" for the pen and "." for a gap.
        // The plain pens work in groups of three pixels: a dash is 18 on and 6 off, a dash-dot 9,
        // 6, 3 and 6. The geometric pens of width 1 count in single pixels.
        const char* szUnit;
    };
    const CASE aCases[] = {
        {PS_DOT, false, "###..."},
        {PS_DASH, false, "##################......"},
        {PS_DASHDOT, false, "#########......###......"},
        {PS_DOT, true, "#."},
        {PS_DASH, true, "###."},
        {PS_SOLID, false, "#"},
    };
    for (const CASE& c : aCases) {
        CANVAS canvas(60, 6);
        const LOGBRUSH brush{BS_SOLID, RGB(255, 0, 0), 0};
        // The pen is declared after the canvas, so it is put back and deleted while the canvas's
        // context still exists.
        PEN pen(canvas.hdc, c.bGeometric ? ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | c.dwStyle, 1, &brush, 0, nullptr)
                                         : CreatePen(static_cast<int>(c.dwStyle), 1, RGB(255, 0, 0)));
        ASSERT_NE(pen.hNew, nullptr);
        SetBkMode(canvas.hdc, TRANSPARENT);
        MoveToEx(canvas.hdc, 0, 1, nullptr);
        LineTo(canvas.hdc, 50, 1);
        // Vertical and backwards lines count along their own direction.
        MoveToEx(canvas.hdc, 55, 0, nullptr);
        // The left-out end lies just outside the picture, so rows 0 to 5 are all drawn. The
        // backwards line ends at -1 for the same reason, so that column 0 is included and 50
        // pixels result. The two rows stop at column 49 and never touch column 55.
        LineTo(canvas.hdc, 55, 6);
        MoveToEx(canvas.hdc, 49, 3, nullptr);
        LineTo(canvas.hdc, -1, 3);
        const QImage image = canvas.Image();
        const std::string want = Repeat(c.szUnit, 50);
        EXPECT_EQ(RowPattern(image, 1, 50, kRed), want) << c.szUnit;
        std::string column, backwards;
        for (int y = 0; y < 6; y++)
            column += (image.pixel(55, y) & 0xFFFFFF) == (kRed & 0xFFFFFF) ? '#' : '.';
        // Read from 49 down to 0, in the order the line was drawn, so the pattern must begin with
        // its first "#" at column 49.
        for (int x = 49; x >= 0; x--)
            backwards += (image.pixel(x, 3) & 0xFFFFFF) == (kRed & 0xFFFFFF) ? '#' : '.';
        EXPECT_EQ(column, want.substr(0, 6));
        EXPECT_EQ(backwards, want);
    }
}

TEST(GdiTest, DotPatternStartsAtEachLineToAndRunsOnAlongAPolyline)
{
    CANVAS canvas(30, 4);
    PEN pen(canvas.hdc, CreatePen(PS_DOT, 1, RGB(0, 0, 255)));
    // Opaque background: the gaps take the background colour.
    SetBkColor(canvas.hdc, RGB(0, 255, 0));
    MoveToEx(canvas.hdc, 0, 0, nullptr);
    LineTo(canvas.hdc, 4, 0);
    LineTo(canvas.hdc, 13, 0);
    const POINT apt[3] = {{0, 2}, {4, 2}, {13, 2}};
    Polyline(canvas.hdc, apt, 3);
    const QImage image = canvas.Image();
    auto Row = [&](int y) {
        std::string s;
        for (int x = 0; x < 14; x++) {
            const QRgb rgb = image.pixel(x, y) & 0xFFFFFF;
            s += rgb == 0x0000FF ? '#' : rgb == 0x00FF00 ? '-' : '.';
        }
        return s;
    };
    // In row 0 the first LineTo gives "###-" over four pixels, and the second starts the period
    // again at column 4 with "###---###". In row 2 the polyline keeps counting over all 13 pixels,
    // so column 4 is still a gap. Both leave out column 13, their last point.
    EXPECT_EQ(Row(0), "###-###---###.");
    EXPECT_EQ(Row(2), "###---###---#.");
}

TEST(GdiTest, XorDrawingTwiceRestoresThePicture)
{
    CANVAS canvas(40, 30);
    // A picture with colours to invert.
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            SetPixel(canvas.hdc, x, y, RGB(x * 6, y * 8, (x + y) * 3));
    const QImage before = canvas.Image();
    SetBkMode(canvas.hdc, TRANSPARENT);
    // Without a brush the rubber band changes just its outline and leaves the picture inside
    // alone.
    HBRUSH hNull = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    struct CASE {
        int iRop2;
        int iStyle;
        int iBkMode;
    };
    // Both modes undo themselves. XOR gives v ^ p, and a second pass gives v again. Not-XOR gives
    // ~(v ^ p), and ~(~(v ^ p) ^ p) is also v. With OPAQUE the gaps of the dotted pen are mixed as
    // well, so they must vanish on the second drawing too.
    const CASE aCases[] = {{R2_XORPEN, PS_SOLID, TRANSPARENT},
                           {R2_XORPEN, PS_DOT, OPAQUE},
                           {R2_NOTXORPEN, PS_SOLID, TRANSPARENT},
                           {R2_NOTXORPEN, PS_DOT, OPAQUE}};
    for (const CASE& c : aCases) {
        PEN pen(canvas.hdc, CreatePen(c.iStyle, 1, RGB(255, 255, 255)));
        HBRUSH hOldBrush = SelectObject(canvas.hdc, hNull);
        // SetROP2 returns the mode in force before. Getting R2_COPYPEN here confirms both the
        // starting mode and the reset at the end of the previous round.
        EXPECT_EQ(SetROP2(canvas.hdc, c.iRop2), R2_COPYPEN);
        SetBkMode(canvas.hdc, c.iBkMode);
        // The shapes cross on purpose. At 20,4 the vertical line meets the top of the band, so one
        // solid drawing mixes that pixel twice. The test of a single drawing therefore probes
        // points that one shape alone touches, and a band corner drawn by two edges would show up
        // there as unchanged.
        auto Draw = [&] {
            MoveToEx(canvas.hdc, 2, 15, nullptr); // cross-hair
            LineTo(canvas.hdc, 38, 15);
            MoveToEx(canvas.hdc, 20, 1, nullptr);
            LineTo(canvas.hdc, 20, 29);
            Rectangle(canvas.hdc, 5, 4, 33, 26); // rubber band
            MoveToEx(canvas.hdc, 3, 2, nullptr);
            LineTo(canvas.hdc, 37, 27);
        };
        Draw();
        const QImage once = canvas.Image();
        if (c.iRop2 == R2_XORPEN && c.iStyle == PS_SOLID) {
            // XOR with white inverts, once per pixel: corners of the band too.
            for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 4}, {32, 25}, {32, 4}, {10, 15}})
                EXPECT_EQ(once.pixel(x, y) & 0xFFFFFF, ~before.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        }
        if (c.iRop2 == R2_NOTXORPEN && c.iStyle == PS_SOLID) {
            EXPECT_EQ(once.pixel(10, 15), before.pixel(10, 15)); // not-XOR with white keeps
        }
        Draw();
        EXPECT_EQ(canvas.Image(), before) << c.iRop2 << " " << c.iStyle;
        SetROP2(canvas.hdc, R2_COPYPEN);
        SelectObject(canvas.hdc, hOldBrush);
    }
    // Not-XOR with black inverts.
    SetROP2(canvas.hdc, R2_NOTXORPEN);
    // The scoped pens have put the context's first pen back, and the inversion expected here takes
    // that pen to be black.
    MoveToEx(canvas.hdc, 0, 7, nullptr);
    LineTo(canvas.hdc, 40, 7);
    EXPECT_EQ(canvas.Image().pixel(9, 7) & 0xFFFFFF, ~before.pixel(9, 7) & 0xFFFFFF);
    // An unknown mode is refused with 0, which is none of the modes used above.
    EXPECT_EQ(SetROP2(canvas.hdc, 99), 0);
}

// One-pixel lines on 32-bit and 24-bit (DIB section) images are written in place; on other
// formats they go run by run, pixel by pixel. All must give the same pixels for every mix
// mode, pen style and clip.
TEST(GdiTest, LinesOnThirtyTwoBitImagesMatchOtherFormats)
{
    const int cx = 90, cy = 70;
    // The picture varies from pixel to pixel, so a mix that read the wrong destination pixel would
    // give a visibly different result. On a flat ground it could go unnoticed.
    QImage picture(cx, cy, QImage::Format_RGB32);
    for (int y = 0; y < cy; y++)
        for (int x = 0; x < cx; x++)
            picture.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) & 0xFF));
    // Lines across the edges, steep and shallow both ways, single steps, diagonals, far
    // outside, then pseudo-random ones; each goes out as its own LineTo.
    std::vector<std::pair<POINT, POINT>> aLines = {
        {{-20, 5}, {120, 60}},  {{45, -30}, {50, 100}},   {{89, 69}, {0, 0}},      {{10, 10}, {11, 10}},
        {{10, 12}, {10, 13}},   {{30, 30}, {30, 30}},     {{5, 60}, {60, 5}},      {{0, 35}, {89, 36}},
        {{44, 0}, {45, 69}},    {{70, 3}, {20, 4}},       {{3, 66}, {4, 2}},       {{-1000000, -999990}, {1000000, 1000010}},
        {{60, -5}, {-5, 60}},   {{88, 1}, {1, 68}},       {{40, 40}, {47, 33}},    {{0, 69}, {89, 69}},
    };
    // A fixed seed makes the same lines on each run, so a failure can be repeated. The generator
    // relies on unsigned wrap-around, which is well defined.
    uint32_t seed = 12345;
    // Returns a value from lo to hi, both included: Next(-15, 105) picks one of 121 values, so
    // many ends fall outside the 90 x 70 picture. The calls below stand in braces, which are
    // evaluated from left to right, so the sequence does not depend on the compiler.
    auto Next = [&](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int i = 0; i < 60; i++)
        aLines.push_back({{Next(-15, cx + 15), Next(-15, cy + 15)}, {Next(-15, cx + 15), Next(-15, cy + 15)}});
    const POINT aPolyline[] = {{2, 50}, {30, 52}, {31, 20}, {80, 25}, {85, 68}, {10, 67}};

    struct CASE {
        int iRop2;
        DWORD dwStyle;
        bool bGeometric;
        int iBkMode;
        bool bClip;
    };
    const CASE aCases[] = {
        {R2_COPYPEN, PS_SOLID, false, TRANSPARENT, false}, {R2_XORPEN, PS_SOLID, false, TRANSPARENT, false},
        {R2_XORPEN, PS_DOT, false, TRANSPARENT, false},    {R2_XORPEN, PS_DOT, false, OPAQUE, true},
        {R2_NOTXORPEN, PS_DASH, false, OPAQUE, false},     {R2_NOTXORPEN, PS_DASHDOT, false, TRANSPARENT, true},
        {R2_COPYPEN, PS_DASHDOT, true, OPAQUE, false},     {R2_XORPEN, PS_DOT, true, TRANSPARENT, true},
        {R2_XORPEN, PS_SOLID, false, OPAQUE, true},
    };
    for (const CASE& c : aCases) {
        // Draws the same scene for one case on whichever surface it is given and returns the
        // picture. Mix mode, background and clip are set before the first line and hold for the
        // polyline and the rectangle as well.
        auto Draw = [&](CSurface& surface) {
            HDC hdc = CreateSurfaceDC(&surface);
            const LOGBRUSH brush{BS_SOLID, RGB(200, 120, 40), 0};
            {
                // The inner block ends the pen's life before the context is deleted; otherwise its
                // destructor would select into a dead context.
                PEN pen(hdc, c.bGeometric ? ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | c.dwStyle, 1, &brush, 0, nullptr)
                                          : CreatePen(static_cast<int>(c.dwStyle), 1, RGB(200, 120, 40)));
                SetROP2(hdc, c.iRop2);
                SetBkMode(hdc, c.iBkMode);
                SetBkColor(hdc, RGB(10, 250, 90));
                if (c.bClip)
                    IntersectClipRect(hdc, 7, 5, 71, 58);
                for (const auto& [a, b] : aLines) {
                    MoveToEx(hdc, a.x, a.y, nullptr);
                    LineTo(hdc, b.x, b.y);
                }
                Polyline(hdc, aPolyline, 6);
                Rectangle(hdc, 12, 9, 40, 33);
            }
            QImage image = DcImage(hdc);
            DeleteSurfaceDC(hdc);
            return image;
        };
        // Serves as the reference for this case. The formats compared here all hold eight bits per
        // channel, so converting the picture loses nothing and exact equality is a fair demand.
        // Each surface gets its own converted copy, and the common picture stays as it was.
        CSurface runs(picture.convertToFormat(QImage::Format_RGB888));
        const QImage imageRuns = Draw(runs);
        EXPECT_NE(imageRuns, picture) << c.iRop2 << " " << c.dwStyle;
        for (QImage::Format eFormat : {QImage::Format_RGB32, QImage::Format_BGR888}) {
            CSurface direct(picture.convertToFormat(eFormat));
            EXPECT_EQ(Draw(direct), imageRuns) << eFormat << ": " << c.iRop2 << " " << c.dwStyle << " " << c.bGeometric
                                               << " " << c.iBkMode << " " << c.bClip;
        }
    }
}

TEST(GdiTest, ClippingKeepsEveryDrawingInside)
{
    CANVAS canvas(40, 30);
    IntersectClipRect(canvas.hdc, 5, 4, 30, 25);
    // The new clip is the overlap of both boxes: the larger left and top, 10 and 8, and the
    // smaller right and bottom, 30 and 25.
    EXPECT_EQ(IntersectClipRect(canvas.hdc, 10, 8, 35, 28), SIMPLEREGION); // narrows to (10,8,30,25)
    BRUSH brush(canvas.hdc, CreateSolidBrush(RGB(0, 0, 255)));
    const RECT rcAll{0, 0, 40, 30};
    FrameRect(canvas.hdc, &rcAll, brush.hNew);
    Rectangle(canvas.hdc, 2, 2, 20, 20);
    MoveToEx(canvas.hdc, 0, 29, nullptr);
    LineTo(canvas.hdc, 40, 0);
    TextOut(canvas.hdc, 0, 6, "Clipped text", 12);
    // Column 9 is just outside the clip and column 10 just inside it. Pixels outside the clip can
    // be neither written nor read, although they lie within the picture.
    EXPECT_EQ(SetPixel(canvas.hdc, 9, 9, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(canvas.hdc, 10, 9, 0), 0u);
    EXPECT_EQ(GetPixel(canvas.hdc, 31, 9), CLR_INVALID);
    // The clip 10,8,30,25 is 20 columns wide and 17 rows high, which is the rectangle tested
    // below. The shapes above all reach beyond it, so an ignored clip would widen the box.
    const QRect box = BoxOfPixelsNotOf(canvas.Image(), kWhite);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_TRUE(QRect(10, 8, 20, 17).contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x"
                                                   << box.height();
    // Nothing at all after a clip to an empty area.
    EXPECT_EQ(IntersectClipRect(canvas.hdc, 0, 0, 5, 5), NULLREGION);
    // With nothing left of the clip even a fill of the whole picture must leave the marked box as
    // it was.
    FillRect(canvas.hdc, &rcAll, brush.hNew);
    EXPECT_EQ(BoxOfPixelsNotOf(canvas.Image(), kWhite), box);
}

// A clip of two strips crossing (a paint's invalid region): every kind of drawing leaves
// exactly the pixels it leaves without the clip, inside the strips, and nothing else.
TEST(GdiTest, AClipRegionKeepsEveryDrawingInsideItsParts)
{
    // Rows 10 to 12 across the whole width, and columns 40 to 42 over the whole height. The two
    // meet in a 3 x 3 block that must be drawn once, which matters for the XOR case.
    const QRegion rgnStrips = QRegion(0, 10, 60, 3) + QRegion(40, 0, 3, 40);
    struct CASE {
        const char* szWhat;
        // Each drawing runs once on a whole canvas and once on a clipped one, both new for the
        // case. It may therefore leave a changed mix mode or colour behind without affecting the
        // next.
        std::function<void(HDC)> fnDraw;
    };
    const CASE aCases[] = {
        {"fill",
         [](HDC hdc) {
             BRUSH brush(hdc, CreateSolidBrush(RGB(0, 0, 255)));
             const RECT rc{0, 0, 60, 40};
             FillRect(hdc, &rc, brush.hNew);
         }},
        {"thin lines",
         [](HDC hdc) {
             PEN pen(hdc, CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
             MoveToEx(hdc, 0, 0, nullptr);
             LineTo(hdc, 59, 39);
             LineTo(hdc, 0, 11);
         }},
        {"xor rectangle",
         [](HDC hdc) {
             SetROP2(hdc, R2_XORPEN);
             Rectangle(hdc, 5, 5, 50, 35);
         }},
        {"wide pen and polygon",
         [](HDC hdc) {
             PEN pen(hdc, CreatePen(PS_SOLID, 5, RGB(0, 128, 0)));
             const POINT apt[3] = {{2, 2}, {58, 20}, {10, 38}};
             Polygon(hdc, apt, 3);
         }},
        {"text",
         [](HDC hdc) {
             SetBkColor(hdc, RGB(200, 200, 0));
             TextOut(hdc, 30, 5, "Wide text", 9);
         }},
        {"block copy",
         [](HDC hdc) {
             // The source lives inside the drawing itself, so the whole and the clipped canvas
             // each copy from an identical picture. Its brush is declared after it and thus goes
             // first.
             CANVAS source(60, 40);
             BRUSH brush(source.hdc, CreateSolidBrush(RGB(9, 99, 199)));
             const RECT rc{0, 0, 60, 40};
             FillRect(source.hdc, &rc, brush.hNew);
             BitBlt(hdc, 0, 0, 60, 40, source.hdc, 0, 0, SRCCOPY);
         }},
        {"pixels",
         [](HDC hdc) {
             // The slanting row of pixels meets the strips in six places: i = 10 to 12 in the
             // horizontal one, and i = 30 to 32, at columns 40 to 42, in the vertical one.
             for (int i = 0; i < 40; i++)
                 SetPixel(hdc, i + 10, i, RGB(255, 0, 255));
         }},
    };
    for (const CASE& c : aCases) {
        CANVAS whole(60, 40), clipped(60, 40);
        SelectClipRegion(clipped.hdc, rgnStrips);
        c.fnDraw(whole.hdc);
        c.fnDraw(clipped.hdc);
        PIXELS want;
        for (const auto& [x, y] : PixelsNotOf(whole.Image(), kWhite))
            if (rgnStrips.contains(QPoint(x, y)))
                want.insert({x, y});
        EXPECT_FALSE(want.empty()) << c.szWhat;
        EXPECT_EQ(PixelsNotOf(clipped.Image(), kWhite), want) << c.szWhat;
        // The check above compared positions alone. Here the colours are compared too, at the
        // wanted points, since the unclipped picture has others besides.
        const QImage imageWhole = whole.Image(), imageClipped = clipped.Image();
        for (const auto& [x, y] : want)
            ASSERT_EQ(imageClipped.pixel(x, y), imageWhole.pixel(x, y)) << c.szWhat << " " << x << "," << y;
    }

    // Narrowed by a rectangle the region stays a region, then one rectangle, then nothing.
    CANVAS canvas(60, 40);
    SelectClipRegion(canvas.hdc, rgnStrips);
    EXPECT_EQ(ClipRegionOf(canvas.hdc), rgnStrips);
    EXPECT_EQ(IntersectClipRect(canvas.hdc, 30, 0, 60, 40), COMPLEXREGION);
    EXPECT_EQ(ClipRegionOf(canvas.hdc), rgnStrips.intersected(QRect(30, 0, 30, 40)));
    // From row 20 down just the upright strip is left, so the region shrinks to columns 40 to 42,
    // rows 20 to 39, and is reported as a single rectangle. The next box lies above and left of
    // that and leaves nothing.
    EXPECT_EQ(IntersectClipRect(canvas.hdc, 35, 20, 60, 40), SIMPLEREGION);
    EXPECT_EQ(ClipRegionOf(canvas.hdc), QRegion(40, 20, 3, 20));
    EXPECT_EQ(IntersectClipRect(canvas.hdc, 0, 0, 10, 10), NULLREGION);
    EXPECT_TRUE(ClipRegionOf(canvas.hdc).isEmpty());
}

TEST(GdiTest, RoundRectCutsItsCornersAlongTheEllipse)
{
    CANVAS canvas(14, 10);
    PEN pen(canvas.hdc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    BRUSH brush(canvas.hdc, CreateSolidBrush(RGB(0, 0, 255)));
    // The rectangle covers columns 1 to 11 and rows 1 to 8. Corners rounded by a 5 x 5 ellipse
    // lose one pixel each, so the top row starts at column 2 while the next one starts at column
    // 1.
    RoundRect(canvas.hdc, 1, 1, 12, 9, 5, 5);
    const QImage image = canvas.Image();
    auto Row = [&](int y) {
        std::string s;
        for (int x = 0; x < 14; x++) {
            const QRgb rgb = image.pixel(x, y) & 0xFFFFFF;
            s += rgb == 0xFF0000 ? '#' : rgb == 0x0000FF ? 'o' : '.';
        }
        return s;
    };
    const char* aWant[] = {
        "..............", //
        "..#########...", //
        ".#ooooooooo#..", //
        ".#ooooooooo#..", //
        ".#ooooooooo#..", //
        ".#ooooooooo#..", //
        ".#ooooooooo#..", //
        ".#ooooooooo#..", //
        "..#########...", //
        "..............", //
    };
    for (int y = 0; y < 10; y++)
        EXPECT_EQ(Row(y), aWant[y]) << "row " << y;
    // The smallest circle: a 5 x 5 ellipse.
    CANVAS circle(5, 5);
    PEN black(circle.hdc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    SelectObject(circle.hdc, GetStockObject(NULL_BRUSH));
    // The corner ellipse is as large as the rectangle, so the four rounded corners meet and form a
    // full circle. Its top row ".###." shows the same one-pixel cut as the corners above.
    RoundRect(circle.hdc, 0, 0, 5, 5, 5, 5);
    const char* aCircle[] = {".###.", "#...#", "#...#", "#...#", ".###."};
    for (int y = 0; y < 5; y++)
        EXPECT_EQ(RowPattern(circle.Image(), y, 5, qRgb(0, 0, 0)), aCircle[y]) << "row " << y;
}

TEST(GdiTest, PolygonFillsInsideItsOutline)
{
    CANVAS canvas(12, 12);
    PEN pen(canvas.hdc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    BRUSH brush(canvas.hdc, CreateSolidBrush(RGB(0, 0, 0)));
    const int cx = 5, cy = 6; // the arrow triangle of a spin button
    // The points are 3,6 and 7,2 and 7,10. A polygon's corners belong to it, unlike the right and
    // bottom of Rectangle, so the box is 5 columns by 9 rows.
    const POINT apt[3] = {{cx - 2, cy}, {cx + 2, cy - 4}, {cx + 2, cy + 4}};
    EXPECT_TRUE(Polygon(canvas.hdc, apt, 3));
    const QImage image = canvas.Image();
    EXPECT_EQ(BoxOfPixelsNotOf(image, kWhite), QRect(cx - 2, cy - 4, 5, 9));
    for (const POINT& pt : apt)
        EXPECT_EQ(image.pixel(pt.x, pt.y) & 0xFFFFFF, 0u);
    // Each row one run, mirrored about the middle row, widening towards it.
    int iLastWidth = 0;
    for (int y = cy - 4; y <= cy; y++) {
        // Each row is copied out as a picture one pixel high, so its points all have y = 0 and two
        // rows can be compared directly. Row 2 is paired with 2 * 6 - 2 = 10, and the middle row 6
        // with itself.
        const PIXELS row = PixelsNotOf(image.copy(0, y, 12, 1), kWhite);
        const PIXELS mirror = PixelsNotOf(image.copy(0, 2 * cy - y, 12, 1), kWhite);
        EXPECT_EQ(row, mirror);
        ASSERT_FALSE(row.empty());
        const int iWidth = row.rbegin()->first - row.begin()->first + 1;
        // The span from first to last column equals the number of marked pixels just when the row
        // has no gap, so this finds a seam between the inside and the outline.
        EXPECT_EQ(static_cast<size_t>(iWidth), row.size());
        EXPECT_GE(iWidth, iLastWidth);
        EXPECT_EQ(row.rbegin()->first, cx + 2);
        iLastWidth = iWidth;
    }
    // A single point is no polygon and is refused.
    EXPECT_FALSE(Polygon(canvas.hdc, apt, 1));
}

TEST(GdiTest, FocusRectangleInvertsEveryOtherBorderPixel)
{
    CANVAS canvas(12, 10);
    HBRUSH hBrush = CreateSolidBrush(RGB(200, 180, 160));
    const RECT rcAll{0, 0, 12, 10};
    FillRect(canvas.hdc, &rcAll, hBrush);
    const QImage before = canvas.Image();
    // Covers columns 3 to 8 and rows 3 to 6. A border pixel changes when x + y is even: corner 3,3
    // (sum 6) does and corner 8,3 (sum 11) does not. A corner belongs to two edges yet must be
    // inverted just once, or it would look untouched.
    const RECT rc{3, 3, 9, 7};
    DrawFocusRect(canvas.hdc, &rc);
    const PIXELS changed = PixelsNotOf(canvas.Image(), qRgb(200, 180, 160));
    PIXELS want;
    for (int x = 3; x < 9; x++)
        for (int y : {3, 6})
            if ((x + y) % 2 == 0)
                want.insert({x, y});
    for (int y = 3; y < 7; y++)
        for (int x : {3, 8})
            if ((x + y) % 2 == 0)
                want.insert({x, y});
    EXPECT_EQ(changed, want);
    // 200, 180, 160 is 0xC8B4A0, and flipping the bits gives 0x37, 0x4B and 0x5F.
    EXPECT_EQ(canvas.Image().pixel(3, 3) & 0xFFFFFF, 0x374B5Fu); // inverted
    DrawFocusRect(canvas.hdc, &rc);
    EXPECT_EQ(canvas.Image(), before);
    DeleteObject(hBrush);
}

TEST(GdiTest, WidePensCoverTheirWidthAroundTheLine)
{
    CANVAS canvas(30, 20);
    PEN pen(canvas.hdc, CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
    MoveToEx(canvas.hdc, 5, 10, nullptr);
    LineTo(canvas.hdc, 25, 10);
    const QRect box = BoxOfPixelsNotOf(canvas.Image(), kWhite);
    // Three pixels centred on row 10 take rows 9 to 11 exactly. The left and right checks are
    // looser and let the ends of a wide line reach past its end points.
    EXPECT_EQ(box.top(), 9);
    EXPECT_EQ(box.bottom(), 11);
    EXPECT_LE(box.left(), 5);
    EXPECT_GE(box.right(), 24);
    POINT pt{};
    MoveToEx(canvas.hdc, 0, 0, &pt);
    EXPECT_EQ(pt.x, 25); // the position moved to the end
    EXPECT_EQ(pt.y, 10);
}

TEST(GdiTest, EmptyAndReversedSizesDrawNothing)
{
    CANVAS canvas(20, 20);
    BRUSH brush(canvas.hdc, CreateSolidBrush(0));
    // Zero width, right before left, bottom above top, and all zero. These calls treat a reversed
    // rectangle as empty, whereas Rectangle sorts its corners, as the end of the test shows.
    const RECT aEmpty[] = {{5, 5, 5, 9}, {5, 5, 3, 9}, {5, 9, 9, 5}, {0, 0, 0, 0}};
    for (const RECT& rc : aEmpty) {
        FillRect(canvas.hdc, &rc, brush.hNew);
        FrameRect(canvas.hdc, &rc, brush.hNew);
        DrawFocusRect(canvas.hdc, &rc);
        // DrawText takes a rectangle it may write to, so it gets a copy and the constant table
        // stays unchanged.
        RECT rcText = rc;
        DrawText(canvas.hdc, "text", 4, &rcText, DT_LEFT);
    }
    Rectangle(canvas.hdc, 2, 2, 2, 9);
    Rectangle(canvas.hdc, 2, 2, 9, 2);
    RoundRect(canvas.hdc, 2, 2, 2, 9, 5, 5);
    MoveToEx(canvas.hdc, 3, 3, nullptr);
    LineTo(canvas.hdc, 3, 3);
    const POINT pt{4, 4};
    Polyline(canvas.hdc, &pt, 1);
    EXPECT_EQ(PixelsNotOf(canvas.Image(), kWhite), PIXELS());
    // Reversed corners are put in order, as the platform does.
    Rectangle(canvas.hdc, 9, 9, 2, 2);
    // The corners 9,9 and 2,2 are sorted to 2,2,9,9 and still leave out the right and bottom,
    // hence 7 x 7 pixels from 2,2.
    EXPECT_EQ(BoxOfPixelsNotOf(canvas.Image(), kWhite), QRect(2, 2, 7, 7));
}

TEST(GdiTest, PenAndBrushCreationRefusesWhatIsNotBuilt)
{
    EXPECT_EQ(CreatePen(7, 1, 0), nullptr);
    EXPECT_EQ(CreatePen(-1, 1, 0), nullptr);
    const LOGBRUSH hatched{2, 0, 0};
    // This first call fails for its brush, which is not BS_SOLID. The second one below has a solid
    // brush but brings its own dash lengths, and is refused for that.
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_DOT, 1, &hatched, 0, nullptr), nullptr);
    const LOGBRUSH solid{BS_SOLID, 0, 0};
    const DWORD aUser[2] = {1, 2};
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_DOT, 1, &solid, 2, aUser), nullptr);
    EXPECT_EQ(GetStockObject(0), nullptr);
    // A stock object cannot be deleted by a caller, just like the default objects of a context.
    EXPECT_FALSE(DeleteObject(GetStockObject(NULL_BRUSH)));
}

TEST(GdiTest, ShapesStayInsideTheirRectangles)
{
    // Each shape drawn from rectangle (l,t,r,b) stays in columns l..r-1 and rows t..b-1 and
    // reaches every edge of it. The picture, enlarged, is saved for a person to look at.
    CANVAS canvas(130, 40);
    PEN pen(canvas.hdc, CreatePen(PS_SOLID, 1, RGB(0, 60, 116)));
    BRUSH brush(canvas.hdc, CreateSolidBrush(RGB(183, 207, 251)));
    // One box per shape, in the order drawn below. Four blank columns lie between neighbours, so a
    // shape that spills over leaves marks in the gap instead of hiding in the next box.
    const RECT aBoxes[] = {{2, 2, 22, 17}, {26, 2, 50, 17}, {54, 2, 70, 30}, {74, 2, 100, 17}, {104, 2, 126, 38}};
    Rectangle(canvas.hdc, 2, 2, 22, 17);
    RoundRect(canvas.hdc, 26, 2, 50, 17, 5, 5);
    // The corner size 16 x 28 equals the width 70 - 54 and the height 30 - 2, so no straight edge
    // is left.
    RoundRect(canvas.hdc, 54, 2, 70, 30, 16, 28); // the corners meet: an ellipse
    FrameRect(canvas.hdc, &aBoxes[3], brush.hNew);
    // The outermost points are column 125 and row 37, one less than the box's 126 and 38, because
    // a polygon includes its corners.
    const POINT apt[4] = {{104, 2}, {125, 2}, {121, 37}, {108, 37}}; // a slanted tab
    Polygon(canvas.hdc, apt, 4);
    const QImage image = canvas.Image();
    PIXELS inBoxes;
    for (const RECT& rc : aBoxes) {
        const QImage part = image.copy(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        // Cut out alone, the shape's marked box must equal the whole part, so the shape touches
        // all four edges. Its points are then moved back to picture coordinates, and their union
        // must account for everything marked anywhere.
        EXPECT_EQ(BoxOfPixelsNotOf(part, kWhite), part.rect()) << rc.left;
        for (const auto& [x, y] : PixelsNotOf(part, kWhite))
            inBoxes.insert({rc.left + x, rc.top + y});
    }
    EXPECT_EQ(PixelsNotOf(image, kWhite), inBoxes);
    // No gap between the polygon's inside and its outline: each row is one run.
    for (int y = 2; y < 38; y++) {
        const PIXELS row = PixelsNotOf(image.copy(104, y, 22, 1), kWhite);
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(size_t(row.rbegin()->first - row.begin()->first + 1), row.size()) << "row " << y;
    }
    SaveTestPicture(image.scaled(image.size() * 6), "gdi-shapes.png");
}

namespace {

// Tells whether a point lies in at least one of the rectangles, edges included. An empty list
// covers nothing.
bool Covered(const std::vector<QRect>& aRects, int x, int y)
{
    for (const QRect& rc : aRects)
        if (rc.contains(x, y))
            return true;
    return false;
}

} // namespace

TEST(GdiTest, ContextsRecordTheRectanglesTheyDrewOn)
{
    struct CASE {
        const char* szName;
        std::function<void(HDC)> fnDraw;
        // The largest area the record may name, and it may be wider than the drawing itself. The
        // column line leaves out row 0 yet its box allows it, and the box for the wide pen gives
        // four pixels of room on each side of the line from 20,20 to 60,20.
        QRect rcMost; // the record stays inside
    };
    const CASE aCases[] = {
        {"not-xor row",
         [](HDC hdc) {
             SetROP2(hdc, R2_NOTXORPEN);
             MoveToEx(hdc, 0, 40, nullptr);
             LineTo(hdc, 200, 40);
         },
         QRect(0, 40, 200, 1)},
        {"column", [](HDC hdc) {
             MoveToEx(hdc, 70, 90, nullptr);
             LineTo(hdc, 70, 0);
         }, QRect(70, 0, 1, 91)},
        {"diagonal", [](HDC hdc) {
             MoveToEx(hdc, 10, 10, nullptr);
             LineTo(hdc, 30, 50);
         }, QRect(10, 10, 21, 41)},
        {"wide pen",
         [](HDC hdc) {
             HPEN hPen = CreatePen(PS_SOLID, 5, RGB(0, 0, 255));
             HPEN hOld = SelectObject(hdc, hPen);
             MoveToEx(hdc, 20, 20, nullptr);
             LineTo(hdc, 60, 20);
             SelectObject(hdc, hOld);
             DeleteObject(hPen);
         },
         QRect(16, 16, 49, 9)},
        {"fill", [](HDC hdc) {
             HBRUSH hBrush = CreateSolidBrush(RGB(255, 0, 0));
             const RECT rc{5, 6, 25, 16};
             FillRect(hdc, &rc, hBrush);
             DeleteObject(hBrush);
         },
         QRect(5, 6, 20, 10)},
        {"pixel", [](HDC hdc) { SetPixel(hdc, 199, 99, 0); }, QRect(199, 99, 1, 1)},
        {"text", [](HDC hdc) { TextOut(hdc, 50, 30, "12:34", 5); }, QRect(30, 10, 100, 60)},
        {"rectangle", [](HDC hdc) { Rectangle(hdc, 100, 50, 120, 60); }, QRect(100, 50, 20, 10)},
        {"clipped",
         [](HDC hdc) {
             IntersectClipRect(hdc, 10, 10, 50, 50);
             MoveToEx(hdc, 0, 20, nullptr);
             LineTo(hdc, 200, 20);
         },
         QRect(10, 20, 40, 1)},
        {"scattered pixels",
         [](HDC hdc) {
             // Thirty separate pixels, while the check below accepts at most eight rectangles. The
             // record has to merge them, which may take in untouched pixels but must not lose a
             // drawn one.
             for (int i = 0; i < 30; i++)
                 SetPixel(hdc, (i * 37) % 200, (i * 53) % 100, 0);
         },
         QRect(0, 0, 200, 100)},
    };
    for (const CASE& c : aCases) {
        CANVAS canvas(200, 100);
        c.fnDraw(canvas.hdc);
        // The record is checked from both sides: each rectangle must stay within rcMost, and each
        // marked pixel must lie in some rectangle. Too large a record would fail the first check
        // and too small a one the second.
        const std::vector<QRect> aRects = TakeDrawnRects(canvas.hdc);
        EXPECT_FALSE(aRects.empty()) << c.szName;
        EXPECT_LE(aRects.size(), 8u) << c.szName;
        for (const QRect& rc : aRects)
            EXPECT_TRUE(c.rcMost.contains(rc)) << c.szName;
        const QImage image = canvas.Image();
        const PIXELS drawn = PixelsNotOf(image, qRgb(255, 255, 255));
        EXPECT_FALSE(drawn.empty()) << c.szName;
        for (const auto& [x, y] : drawn)
            EXPECT_TRUE(Covered(aRects, x, y)) << c.szName << " at " << x << ", " << y;
        // Asking starts the record anew.
        EXPECT_TRUE(TakeDrawnRects(canvas.hdc).empty()) << c.szName;
    }
    // A context that only measures draws nowhere.
    HDC hdc = CreateSurfaceDC(nullptr);
    TextOut(hdc, 0, 0, "x", 1);
    EXPECT_TRUE(TakeDrawnRects(hdc).empty());
    DeleteSurfaceDC(hdc);
}
