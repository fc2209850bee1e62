/*
 * Draws through memory contexts, bitmaps, DIB sections and surfaces, then reads the pixels back
 * with GetPixel, DcImage or the raw bits and compares them with values worked out beforehand. A
 * bitmap is drawn on by selecting it into a memory context; SelectObject hands back the previous
 * bitmap, which goes back in before the context and the bitmap are deleted. New bitmaps start
 * black and new surfaces white, and many expectations rest on that difference. The pool of spare
 * pictures outlives a single test, so the test that counts them empties it first.
 */
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDc.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include "support/GdiProbe.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <string>

namespace {

// Passed to BoxOfPixelsNotOf, so that the box it returns encloses whatever a copy put on an
// untouched or whitened surface.
const QRgb kWhite = qRgb(255, 255, 255);

// A memory context with a bitmap of its own; both go away with the object.
struct MEMDC {
    MEMDC(int cx, int cy)
        : hdc(CreateCompatibleDC(nullptr))
        , hBitmap(CreateCompatibleBitmap(hdc, cx, cy))
    {
        // The context's own bitmap is remembered because the destructor needs something to select
        // in place of hBitmap.
        hOld = SelectObject(hdc, hBitmap);
    }
    ~MEMDC()
    {
        // hBitmap has to leave the context first: deleting a selected bitmap is postponed, so the
        // order here lets DeleteObject take effect at once.
        SelectObject(hdc, hOld);
        DeleteDC(hdc);
        DeleteObject(hBitmap);
    }
    // Must stay declared before hBitmap. Members are initialised in declaration order, and
    // hBitmap's initialiser already uses hdc.
    HDC hdc;
    HBITMAP hBitmap;
    HBITMAP hOld = nullptr;
};

// Paints columns l to r - 1 and rows t to b - 1, since FillRect leaves out the right and bottom
// edges: 2, 2, 5, 5 sets 3 x 3 pixels.
void Fill(HDC hdc, int l, int t, int r, int b, COLORREF cr)
{
    HBRUSH hBrush = CreateSolidBrush(cr);
    const RECT rc{l, t, r, b};
    FillRect(hdc, &rc, hBrush);
    // The brush was passed to FillRect and never selected into hdc, so it can be deleted without
    // restoring anything.
    DeleteObject(hBrush);
}

} // namespace

TEST(GdiBitmapTest, MemoryContextDrawsOnItsBitmapAndCopiesOut)
{
    MEMDC mem(20, 10);
    EXPECT_EQ(GetPixel(mem.hdc, 0, 0), RGB(0, 0, 0)); // a new bitmap is black
    Fill(mem.hdc, 2, 2, 5, 5, RGB(255, 0, 0));
    CSurface window(40, 30);
    HDC hdc = CreateSurfaceDC(&window);
    // The copy shifts everything by (10, 10): the red pixel at (2, 2) arrives at (12, 12), while
    // (1, 1), still black, arrives at (11, 11).
    EXPECT_TRUE(BitBlt(hdc, 10, 10, 20, 10, mem.hdc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(hdc, 12, 12), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 11, 11), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 9, 9), RGB(255, 255, 255));
    // Black and red both differ from white, so the box is the full 20 x 10 target and not just the
    // red square.
    EXPECT_EQ(BoxOfPixelsNotOf(DcImage(hdc), kWhite), QRect(10, 10, 20, 10));

    // A source reaching past its bitmap copies only what is there.
    Fill(hdc, 0, 0, 40, 30, RGB(255, 255, 255));
    // From (10, 5) the 20 x 10 bitmap has only 10 x 5 pixels left of the 30 x 30 asked for. The
    // call still succeeds and the rest of the target stays white.
    EXPECT_TRUE(BitBlt(hdc, 0, 0, 30, 30, mem.hdc, 10, 5, SRCCOPY));
    EXPECT_EQ(BoxOfPixelsNotOf(DcImage(hdc), kWhite), QRect(0, 0, 10, 5));
    EXPECT_FALSE(BitBlt(hdc, 0, 0, 5, 5, mem.hdc, 0, 0, 0x00660046)); // SRCINVERT is not built

    // Stretching doubles each pixel.
    MEMDC checker(2, 2);
    SetPixel(checker.hdc, 0, 0, RGB(255, 255, 255));
    SetPixel(checker.hdc, 1, 1, RGB(255, 255, 255));
    Fill(hdc, 0, 0, 40, 30, RGB(0, 0, 255));
    // Target pixel (x, y) comes from source pixel (x / 2, y / 2). For x = 3, y = 1 that is (1, 0),
    // which was never set and is black.
    EXPECT_TRUE(StretchBlt(hdc, 4, 4, 4, 4, checker.hdc, 0, 0, 2, 2, SRCCOPY));
    const QImage image = DcImage(hdc);
    // The mask drops the alpha byte, so only the colour is compared.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(image.pixel(4 + x, 4 + y) & 0xFFFFFF, (x / 2 == y / 2) ? 0xFFFFFFu : 0u) << x << "," << y;
    // The column just left of the target keeps its blue. A QRgb holds blue in its lowest byte,
    // where a COLORREF holds red.
    EXPECT_EQ(image.pixel(3, 4) & 0xFFFFFF, 0x0000FFu);
    SaveTestPicture(image, "gdi-stretch.png");
    DeleteSurfaceDC(hdc);
}

// Source and target are the same context and overlap, so the result must be as if the source had
// been read in full before the first write.
TEST(GdiBitmapTest, CopyWithinOnePictureReadsTheOldPixels)
{
    CSurface surface(10, 3);
    HDC hdc = CreateSurfaceDC(&surface);
    // Each column gets its own red, 0 to 180, so a pixel taken from the wrong column shows up.
    for (int x = 0; x < 10; x++)
        SetPixel(hdc, x, 1, RGB(x * 20, 0, 0));
    // Copying in place from left to right would spread column 0 over the row: column 1 becomes 0,
    // then column 2 reads that 0. Column 9 must instead end up with column 8's 160.
    EXPECT_TRUE(BitBlt(hdc, 1, 0, 9, 3, hdc, 0, 0, SRCCOPY)); // scroll right by one
    for (int x = 1; x < 10; x++)
        EXPECT_EQ(GetPixel(hdc, x, 1), RGB((x - 1) * 20, 0, 0)) << x;
    DeleteSurfaceDC(hdc);
}

// Follows one bitmap through selection, refusal by a second context, postponed deletion and
// release, and checks what its handle still answers at each stage.
TEST(GdiBitmapTest, BitmapsGoIntoOneMemoryContextAtATime)
{
    HDC hdcA = CreateCompatibleDC(nullptr);
    HDC hdcB = CreateCompatibleDC(nullptr);
    CSurface window(4, 4);
    HDC hdcWindow = CreateSurfaceDC(&window);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdcA, 8, 8);
    // The stock bitmap returned here is the way to get hBitmap out of hdcA again later.
    HBITMAP hStock = SelectObject(hdcA, hBitmap);
    ASSERT_NE(hStock, nullptr);
    EXPECT_EQ(SelectObject(hdcB, hBitmap), nullptr);      // already in hdcA
    EXPECT_EQ(SelectObject(hdcWindow, hBitmap), nullptr); // not a memory context
    Fill(hdcA, 0, 0, 8, 8, RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObject(hBitmap)); // postponed while selected
    EXPECT_EQ(GetPixel(hdcA, 7, 7), RGB(1, 2, 3));
    // Selecting the stock bitmap back still returns hBitmap as the previous one, but it also
    // completes the postponed deletion. From here on the handle is refused by SelectObject, and
    // GetObject returns 0 for it.
    EXPECT_EQ(SelectObject(hdcA, hStock), hBitmap);
    EXPECT_EQ(SelectObject(hdcB, hBitmap), nullptr); // gone now
    // The stock 1 x 1 bitmap holds one pixel.
    EXPECT_EQ(SetPixel(hdcB, 1, 0, 0), CLR_INVALID);
    BITMAP bm{};
    EXPECT_EQ(GetObject(hBitmap, sizeof(bm), &bm), 0);
    // A zero or negative side yields no bitmap at all.
    EXPECT_EQ(CreateCompatibleBitmap(hdcA, 0, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(hdcA, 5, -1), nullptr);
    DeleteDC(hdcA);
    DeleteDC(hdcB);
    DeleteSurfaceDC(hdcWindow);
    // hdcA was deleted above, so a second deletion reports failure.
    EXPECT_FALSE(DeleteDC(hdcA));
}

// Blends a plain band over a plain background, so that one formula gives the expected colour for
// the whole target, and then tries the requests that must be refused.
TEST(GdiBitmapTest, AlphaBlendMixesWithTheConstantAlpha)
{
    MEMDC band(6, 2);
    Fill(band.hdc, 0, 0, 6, 2, RGB(200, 100, 0));
    CSurface surface(10, 4);
    HDC hdc = CreateSurfaceDC(&surface);
    Fill(hdc, 0, 0, 10, 4, RGB(0, 100, 250));
    struct CASE {
        BYTE alpha;
        COLORREF want;
    };
    // (s * a + d * (255 - a) + 127) / 255 per colour.
    const CASE aCases[] = {{72, RGB(56, 100, 179)}, {255, RGB(200, 100, 0)}, {0, RGB(0, 100, 250)}};
    // With alpha 72, red is (200 * 72 + 0 * 183 + 127) / 255 = 14527 / 255 = 56 and blue is (0 *
    // 72 + 250 * 183 + 127) / 255 = 45877 / 255 = 179, both cut to whole numbers. Green is 100 on
    // both sides and stays 100.
    for (const CASE& c : aCases) {
        // The background is repainted for each case, because the previous blend changed it and
        // would otherwise feed into the next result.
        Fill(hdc, 0, 0, 10, 4, RGB(0, 100, 250));
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, c.alpha, 0};
        EXPECT_TRUE(AlphaBlend(hdc, 2, 1, 6, 2, band.hdc, 0, 0, 6, 2, blend));
        // The target covers columns 2 to 7 and rows 1 to 2. The first two checks are its opposite
        // corners, the next two lie just outside it.
        EXPECT_EQ(GetPixel(hdc, 2, 1), c.want) << int(c.alpha);
        EXPECT_EQ(GetPixel(hdc, 7, 2), c.want);
        EXPECT_EQ(GetPixel(hdc, 8, 2), RGB(0, 100, 250));
        EXPECT_EQ(GetPixel(hdc, 2, 3), RGB(0, 100, 250));
    }
    // Three rows are asked of a band two rows high. BitBlt would cut such a source, but AlphaBlend
    // refuses the whole call.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 72, 0};
    EXPECT_FALSE(AlphaBlend(hdc, 0, 0, 6, 3, band.hdc, 0, 0, 6, 3, blend)); // past the source
    EXPECT_FALSE(AlphaBlend(hdc, 0, 0, 0, 2, band.hdc, 0, 0, 6, 2, blend));
    // The last field asks for alpha taken from the pixels themselves, which is refused; only the
    // constant alpha is used for mixing.
    const BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 72, 1};
    EXPECT_FALSE(AlphaBlend(hdc, 0, 0, 6, 2, band.hdc, 0, 0, 6, 2, perPixel));
    DeleteSurfaceDC(hdc);
}

// Checks both the pixels that are skipped and the number that are drawn, first without clipping
// and then with it.
TEST(GdiBitmapTest, TransparentBltSkipsTheKeyColour)
{
    MEMDC icon(3, 3);
    Fill(icon.hdc, 0, 0, 3, 3, RGB(0, 128, 0));
    // The two key pixels, (1, 1) and (0, 2), fall on (3, 3) and (2, 4) of the surface, where the
    // background must show through.
    SetPixel(icon.hdc, 1, 1, RGB(255, 0, 255));
    SetPixel(icon.hdc, 0, 2, RGB(255, 0, 255));
    CSurface surface(8, 8);
    HDC hdc = CreateSurfaceDC(&surface);
    Fill(hdc, 0, 0, 8, 8, RGB(10, 20, 30));
    EXPECT_TRUE(TransparentBlt(hdc, 2, 2, 3, 3, icon.hdc, 0, 0, 3, 3, RGB(255, 0, 255)));
    EXPECT_EQ(GetPixel(hdc, 3, 3), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(hdc, 2, 4), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(hdc, 2, 2), RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(hdc, 4, 4), RGB(0, 128, 0));
    // Nine icon pixels less two of the key colour.
    EXPECT_EQ(PixelsOf(DcImage(hdc), qRgb(0, 128, 0)).size(), 7u);
    // Clipped to the context's clipping like every other drawing.
    Fill(hdc, 0, 0, 8, 8, RGB(10, 20, 30));
    // Only columns 0 to 2 stay drawable, so just the icon's left column can land. Its lowest pixel
    // has the key colour, which leaves two.
    IntersectClipRect(hdc, 0, 0, 3, 8);
    TransparentBlt(hdc, 2, 2, 3, 3, icon.hdc, 0, 0, 3, 3, RGB(255, 0, 255));
    EXPECT_EQ(PixelsOf(DcImage(hdc), qRgb(0, 128, 0)).size(), 2u);
    DeleteSurfaceDC(hdc);
}

// Checks both directions: bytes stored through the pointer are read by GetPixel, and drawing by
// the context is read from the bytes.
TEST(GdiBitmapTest, DibPixelsWrittenDirectlyAgreeWithTheContext)
{
    // Receives the start of the bottom row, not of the top one. With a stride of -16, row 3 is at
    // pBits and row 0 lies 48 bytes before it.
    unsigned char* pBits = nullptr;
    int nStride = 0;
    HBITMAP hDib = CreateDibSection(5, 4, &pBits, &nStride);
    ASSERT_NE(hDib, nullptr);
    EXPECT_EQ(nStride, -16); // 15 bytes of pixels padded to 16, rows top-down in memory
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hOld = SelectObject(hdc, hDib);
    EXPECT_EQ(GetPixel(hdc, 4, 3), RGB(0, 0, 0));
    // Written the way the charts write: blue, green, red at (height - y - 1) * stride + 3x.
    auto PixelAt = [&](int x, int y) { return pBits + (4 - y - 1) * nStride + 3 * x; };
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
            unsigned char* p = PixelAt(x, y);
            p[0] = static_cast<unsigned char>(10 * y); // blue
            p[1] = static_cast<unsigned char>(x);      // green
            p[2] = 200;                                // red
        }
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(GetPixel(hdc, x, y), RGB(200, x, 10 * y)) << x << "," << y;
    // Drawn by the context, read the direct way.
    MoveToEx(hdc, 1, 3, nullptr);
    // LineTo leaves out its end point, so columns 1 to 3 turn black. Their red byte was 200
    // before, so a zero proves that the line reached the memory.
    LineTo(hdc, 4, 3);
    Fill(hdc, 0, 0, 1, 1, RGB(1, 2, 3));
    for (int x = 1; x < 4; x++) {
        const unsigned char* p = PixelAt(x, 3);
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << x;
    }
    // RGB(1, 2, 3) is stored as blue, green, red, so the bytes read 3, 2, 1.
    EXPECT_EQ(PixelAt(0, 0)[0], 3);
    EXPECT_EQ(PixelAt(0, 0)[1], 2);
    EXPECT_EQ(PixelAt(0, 0)[2], 1);
    BITMAP bm{};
    ASSERT_EQ(GetObject(hDib, sizeof(bm), &bm), int(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 4);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    // GetObject reports the same bottom-row address that CreateDibSection handed out.
    EXPECT_EQ(bm.bmBits, pBits);
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    DeleteObject(hDib);
    EXPECT_EQ(CreateDibSection(0, 4, &pBits, &nStride), nullptr);
}

TEST(GdiBitmapTest, DibAndWindowBufferDrawTheSamePicture)
{
    // The same drawing on a 24-bit DIB and on a window's buffer, the DIB then copied over.
    unsigned char* pBits = nullptr;
    int nStride = 0;
    HBITMAP hDib = CreateDibSection(120, 50, &pBits, &nStride);
    HDC hdcDib = CreateCompatibleDC(nullptr);
    HBITMAP hOld = SelectObject(hdcDib, hDib);
    CSurface window(120, 50), copy(120, 50);
    HDC hdcWindow = CreateSurfaceDC(&window);
    HDC hdcCopy = CreateSurfaceDC(&copy);
    HFONT hFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK("宋体"));
    // Both contexts run through identical steps. The pens are made and deleted in each pass, while
    // the font is shared and is deleted only after both contexts have let go of it.
    for (HDC hdc : {hdcDib, hdcWindow}) {
        Fill(hdc, 0, 0, 120, 50, RGB(0, 0, 0));
        HPEN hPen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
        HPEN hOldPen = SelectObject(hdc, hPen);
        HFONT hOldFont = SelectObject(hdc, hFont);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, RGB(255, 255, 0));
        MoveToEx(hdc, 0, 45, nullptr);
        LineTo(hdc, 119, 3);
        // The length counts GBK bytes, not characters: two Chinese characters take 4, the space 1
        // and the digits with the point 5, in all 10.
        TextOut(hdc, 4, 4, GBK("最新 12.50"), static_cast<int>(strlen(GBK("最新 12.50"))));
        // From here the white pen inverts what is already there, so the vertical line also depends
        // on each format being read back correctly.
        SetROP2(hdc, R2_XORPEN);
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
        hPen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        hOldPen = SelectObject(hdc, hPen);
        MoveToEx(hdc, 60, 0, nullptr);
        LineTo(hdc, 60, 50);
        SelectObject(hdc, hOldPen);
        SelectObject(hdc, hOldFont);
        DeleteObject(hPen);
    }
    // Carries the finished 24-bit picture over to a surface, so the first comparison below tests
    // the copy and the second the drawing itself.
    BitBlt(hdcCopy, 0, 0, 120, 50, hdcDib, 0, 0, SRCCOPY);
    EXPECT_EQ(DcImage(hdcCopy), DcImage(hdcWindow));
    EXPECT_EQ(DcImage(hdcDib), DcImage(hdcWindow));
    SaveTestPicture(DcImage(hdcDib), "gdi-dib.png");
    DeleteSurfaceDC(hdcWindow);
    DeleteSurfaceDC(hdcCopy);
    SelectObject(hdcDib, hOld);
    DeleteDC(hdcDib);
    DeleteObject(hDib);
    DeleteObject(hFont);
}

// Writes a real bitmap file and a damaged one, then loads them through program paths, which use
// backslashes and may differ in case from the names on disk.
TEST(GdiBitmapTest, LoadImageReadsBitmapFilesByProgramPaths)
{
    CTempFolder folder;
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 255));
    picture.setPixel(2, 1, qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    PutFile(folder.Native("cfg/Icon/Icon1.bmp"), std::string(bytes.constData(), size_t(bytes.size())));
    PutFile(folder.Native("cfg/Icon/Icon2.bmp"), "not a bitmap");

    // The file was stored as cfg/Icon/Icon1.bmp, so finding it depends on the separators being
    // converted and the case being ignored.
    HBITMAP hBitmap = LoadImage(nullptr, folder.Program("CFG\\icon\\ICON1.BMP").c_str(), IMAGE_BITMAP, 0, 0,
                                LR_LOADFROMFILE);
    ASSERT_NE(hBitmap, nullptr);
    BITMAP bm{};
    GetObject(hBitmap, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 6);
    EXPECT_EQ(bm.bmHeight, 4);
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hOld = SelectObject(hdc, hBitmap);
    EXPECT_EQ(GetPixel(hdc, 2, 1), RGB(10, 200, 30));
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(255, 0, 255));
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    DeleteObject(hBitmap);

    const UINT uFile = LR_LOADFROMFILE;
    // Three ways to get no bitmap: contents that are no picture, a file that is not there, and a
    // good file asked for without LR_LOADFROMFILE.
    EXPECT_EQ(LoadImage(nullptr, folder.Program("cfg\\Icon\\Icon2.bmp").c_str(), IMAGE_BITMAP, 0, 0, uFile), nullptr);
    EXPECT_EQ(LoadImage(nullptr, folder.Program("cfg\\Icon\\Icon3.bmp").c_str(), IMAGE_BITMAP, 0, 0, uFile), nullptr);
    EXPECT_EQ(LoadImage(nullptr, folder.Program("cfg\\Icon\\Icon1.bmp").c_str(), IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST(GdiBitmapTest, DrawImagePutsAQtPictureInsideTheClipping)
{
    CSurface surface(10, 10);
    HDC hdc = CreateSurfaceDC(&surface);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 255, 255));
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0)); // transparent corner
    // The picture covers columns 2 to 5 but only columns up to 4 stay drawable. That leaves 3 x 4
    // pixels, less the transparent corner: 11.
    IntersectClipRect(hdc, 0, 0, 5, 10);
    EXPECT_TRUE(DrawImage(hdc, 2, 3, picture));
    const PIXELS blue = PixelsOf(DcImage(hdc), qRgb(0, 0, 255));
    EXPECT_EQ(blue.size(), 3u * 4u - 1u);
    EXPECT_EQ(GetPixel(hdc, 2, 3), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(hdc, 4, 6), RGB(0, 0, 255));
    DeleteSurfaceDC(hdc);
}

// The extension of the target selects the encoding, in either case, and a failed conversion must
// not touch a file that already exists.
TEST(GdiBitmapTest, ConvertImageFileWritesTheTargetsFormat)
{
    CTempFolder folder;
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(QColor(200, 10, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(folder.Native("a.bmp")), "BMP"));
    for (const char* szExt : {"png", "PNG", "jpg", "bmp"}) {
        const std::string sTarget = std::string("out.") + szExt;
        EXPECT_TRUE(ConvertImageFile(folder.Program("a.bmp").c_str(), folder.Program(sTarget).c_str())) << szExt;
        std::string encoded;
        ASSERT_TRUE(ReadWholeFile(folder.Program(sTarget).c_str(), &encoded));
        QImage back;
        EXPECT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(encoded.data()), static_cast<int>(encoded.size()),
            QByteArray(szExt).toUpper().constData())) << szExt;
        // Only the size is compared, since JPEG is lossy and need not give back the exact colours.
        EXPECT_EQ(back.size(), QSize(5, 3)) << szExt;
    }
    // An unknown format or a missing source leaves the target as it was.
    EXPECT_TRUE(WriteFileReplacing(folder.Program("keep.png").c_str(), "old", 3));
    EXPECT_FALSE(ConvertImageFile(folder.Program("a.bmp").c_str(), folder.Program("keep.zz").c_str()));
    // The target exists and its format is known, so only the missing source stops this call. The
    // bytes read back below show that the old contents survived.
    EXPECT_FALSE(ConvertImageFile(folder.Program("gone.bmp").c_str(), folder.Program("keep.png").c_str()));
    EXPECT_FALSE(ConvertImageFile(folder.Program("a.bmp").c_str(), folder.Program("noextension").c_str()));
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(folder.Program("keep.png").c_str(), &bytes));
    EXPECT_EQ(bytes, "old");
}

// Copies of the same size between 32-bit bitmaps and 24-bit DIB sections, in every pairing,
// with odd widths and offsets, the destination clipped or partly outside its picture: every
// pixel inside the destination's drawable part comes from its source pixel, no other changes.
TEST(GdiBitmapTest, SameSizeCopiesBetweenFormatsKeepEveryPixel)
{
    const int cx = 37, cy = 23;
    // Holds a bitmap of either format, selected into its own context. The pointer and stride of a
    // DIB section are dropped because the pixels here are set through the context.
    struct PICTURE {
        PICTURE(bool bDib, int w, int h)
        {
            unsigned char* pBits = nullptr;
            int nStride = 0;
            hBitmap = bDib ? CreateDibSection(w, h, &pBits, &nStride) : CreateCompatibleBitmap(nullptr, w, h);
            hdc = CreateCompatibleDC(nullptr);
            hOld = SelectObject(hdc, hBitmap);
        }
        ~PICTURE()
        {
            SelectObject(hdc, hOld);
            DeleteDC(hdc);
            DeleteObject(hBitmap);
        }
        HBITMAP hBitmap;
        HDC hdc;
        HBITMAP hOld;
    };
    // x, y, w and h give the target rectangle and x1, y1 the source corner. bClip narrows the
    // target further.
    struct CASE {
        bool bSrcDib, bDestDib;
        int x, y, w, h, x1, y1;
        bool bClip;
    };
    const CASE aCases[] = {
        {true, false, 0, 0, cx, cy, 0, 0, false},  {false, true, 0, 0, cx, cy, 0, 0, false},
        {true, true, 0, 0, cx, cy, 0, 0, false},   {false, false, 0, 0, cx, cy, 0, 0, false},
        {true, false, 3, 2, 29, 17, 5, 1, false},  {true, false, 1, 1, 6, 5, 0, 0, false},
        {true, false, -4, -3, 30, 20, 2, 2, false}, {true, false, 20, 10, 30, 20, 0, 0, false},
        {true, false, 2, 1, 33, 21, 1, 1, true},   {false, true, 2, 1, 33, 21, 1, 1, true},
        {true, true, 9, 4, 13, 11, 3, 7, true},    {false, false, 5, 5, 3, 3, 30, 18, true},
        {true, false, 0, 0, 20, 10, 30, 18, false}, // the source cut at its edges
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.bSrcDib << c.bDestDib << " " << c.x << "," << c.y << " " << c.w << "x"
                                        << c.h << " from " << c.x1 << "," << c.y1 << (c.bClip ? " clipped" : ""));
        PICTURE src(c.bSrcDib, cx, cy), dest(c.bDestDib, cx, cy);
        for (int y = 0; y < cy; y++)
            for (int x = 0; x < cx; x++) {
                SetPixel(src.hdc, x, y, RGB(x * 7, y * 11, (x ^ y) * 5));
                // No source pixel can equal one of these: green is 3 here, while the source's
                // green is a multiple of 11 up to 242. A missed or stray copy therefore cannot go
                // unnoticed.
                SetPixel(dest.hdc, x, y, RGB(255 - x, 3, 200 - y));
            }
        const QImage before = DcImage(dest.hdc);
        // QRect::right() and bottom() name the last column and row inside, here 23 and 14.
        // IntersectClipRect wants the edges just past them, hence the + 1 below.
        const QRect rcClip(4, 3, 20, 12);
        if (c.bClip)
            IntersectClipRect(dest.hdc, rcClip.left(), rcClip.top(), rcClip.right() + 1, rcClip.bottom() + 1);
        EXPECT_TRUE(BitBlt(dest.hdc, c.x, c.y, c.w, c.h, src.hdc, c.x1, c.y1, SRCCOPY));
        const QImage after = DcImage(dest.hdc);
        int nCopied = 0;
        for (int y = 0; y < cy; y++)
            for (int x = 0; x < cx; x++) {
                // Maps a target pixel back to its source. With c.x = -4 and c.x1 = 2, target
                // column 0 comes from source column 6.
                const int sx = x - c.x + c.x1, sy = y - c.y + c.y1;
                // A pixel changes only if it lies in the target rectangle, its source lies in the
                // picture and the clipping admits it. In the last case 20 x 10 from (30, 18)
                // shrinks to 7 x 5.
                const bool bCopied = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && sx >= 0 && sx < cx
                                     && sy >= 0 && sy < cy && (!c.bClip || rcClip.contains(x, y));
                // The blue term can pass 255: at source (35, 20) it is 55 * 5 = 275. qRgb keeps
                // the low byte, 19, which is also what the source pixel holds.
                const QRgb want = bCopied ? qRgb(sx * 7, sy * 11, (sx ^ sy) * 5) : before.pixel(x, y);
                ASSERT_EQ(after.pixel(x, y), want) << x << "," << y;
                nCopied += bCopied;
            }
        // Without this a case that copies nothing would pass merely because the target stayed
        // unchanged.
        EXPECT_GT(nCopied, 0);
    }
}

// A fill on a 24-bit DIB section sets exactly the pixels a fill on a 32-bit bitmap sets.
TEST(GdiBitmapTest, FillsOnDibsMatchThirtyTwoBitBitmaps)
{
    unsigned char* pBits = nullptr;
    int nStride = 0;
    HBITMAP hDib = CreateDibSection(31, 17, &pBits, &nStride);
    HDC hdcDib = CreateCompatibleDC(nullptr);
    HBITMAP hOldDib = SelectObject(hdcDib, hDib);
    MEMDC mem(31, 17);
    // The fills overlap, so their order matters and is the same for both contexts. The third
    // starts left of the picture and runs past its bottom, leaving columns 0 to 6 and rows 9 to
    // 16; the last is a single pixel.
    for (HDC hdc : {hdcDib, mem.hdc}) {
        Fill(hdc, 0, 0, 31, 17, RGB(10, 20, 30));
        Fill(hdc, 3, 2, 30, 15, RGB(250, 128, 1));
        Fill(hdc, -5, 9, 7, 40, RGB(0, 255, 64));
        Fill(hdc, 12, 5, 13, 6, RGB(1, 2, 3));
    }
    EXPECT_EQ(DcImage(hdcDib), DcImage(mem.hdc));
    // The second fill ends before column 30 and row 15, so (29, 14) is its last pixel and (30, 14)
    // still shows the first fill.
    EXPECT_EQ(GetPixel(hdcDib, 29, 14), RGB(250, 128, 1));
    EXPECT_EQ(GetPixel(hdcDib, 30, 14), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(hdcDib, 12, 5), RGB(1, 2, 3));
    SelectObject(hdcDib, hOldDib);
    DeleteDC(hdcDib);
    DeleteObject(hDib);
}

// A deleted bitmap's picture may serve a later bitmap of its size: the new one still starts
// black, and the old one's contexts are not disturbed.
TEST(GdiBitmapTest, NewBitmapsStartBlackAfterOthersOfTheirSizeWereDeleted)
{
    for (int i = 0; i < 3; i++) {
        MEMDC mem(64, 48);
        // An empty QRect means that no pixel differs from black.
        EXPECT_EQ(BoxOfPixelsNotOf(DcImage(mem.hdc), qRgb(0, 0, 0)), QRect()) << i;
        // Leaves the picture white when mem goes away, so a later pass that gets it back uncleared
        // would fail the check above.
        Fill(mem.hdc, 0, 0, 64, 48, RGB(255, 255, 255));
    }
}

// The pictures of deleted compatible bitmaps wait for new ones of their size, two at most;
// a bitmap loaded from a file neither takes one nor leaves its own, and a picture kept for a
// size is used once.
TEST(GdiBitmapTest, OnlyCompatibleBitmapsShareThePoolAndItStaysSmall)
{
    CTempFolder folder;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    PutFile(folder.Native("cfg/Pic.bmp"), std::string(bytes.constData(), size_t(bytes.size())));
    auto Load = [&] {
        return LoadImage(nullptr, folder.Program("cfg\\Pic.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    };
    // Bitmaps deleted by earlier tests in the same process may have left pictures, and the counts
    // below start from zero.
    FreeSpareBitmaps();
    ASSERT_EQ(SpareBitmapCount(), 0u);

    HBITMAP hLoaded = Load();
    ASSERT_NE(hLoaded, nullptr);
    EXPECT_TRUE(DeleteObject(hLoaded));
    EXPECT_EQ(SpareBitmapCount(), 0u) << "a loaded picture is not kept";

    HBITMAP hMade = CreateCompatibleBitmap(nullptr, 64, 48);
    // The address has to be taken before the bitmap is deleted. constBits() does not detach a
    // shared QImage, whereas bits() might and would then give another address.
    const uchar* pPixels = hMade->m_pSurface->Image().constBits();
    DeleteObject(hMade);
    ASSERT_EQ(SpareBitmapCount(), 1u);
    // The file's picture is 64 x 48 like the kept one, so a loader that used the pool would take
    // it and the count would drop to 0.
    hLoaded = Load();
    ASSERT_NE(hLoaded, nullptr);
    EXPECT_EQ(SpareBitmapCount(), 1u) << "a loaded picture takes no kept one";
    {
        HDC hdc = CreateCompatibleDC(nullptr);
        HBITMAP hOld = SelectObject(hdc, hLoaded);
        EXPECT_EQ(GetPixel(hdc, 63, 47), RGB(200, 100, 50));
        SelectObject(hdc, hOld);
        DeleteDC(hdc);
    }
    DeleteObject(hLoaded);
    EXPECT_EQ(SpareBitmapCount(), 1u);
    hMade = CreateCompatibleBitmap(nullptr, 64, 48);
    EXPECT_EQ(hMade->m_pSurface->Image().constBits(), pPixels) << "the kept picture serves its size";
    EXPECT_EQ(SpareBitmapCount(), 0u);
    DeleteObject(hMade);

    // Many sizes, one after another (a view resized step by step): two pictures at most.
    for (int i = 0; i < 6; i++)
        DeleteObject(CreateCompatibleBitmap(nullptr, 100 + 10 * i, 80));
    // One picture was already kept before the loop and six more were deleted in it, each of a
    // different size, yet the count stops at two.
    EXPECT_EQ(SpareBitmapCount(), 2u);
    // A bitmap deleted while selected leaves its picture when its context lets go of it.
    FreeSpareBitmaps();
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hSelected = CreateCompatibleBitmap(hdc, 30, 20);
    HBITMAP hOld = SelectObject(hdc, hSelected);
    // Deletion reports success, but hdc still draws on the picture, so it joins the pool only when
    // hOld is selected back.
    EXPECT_TRUE(DeleteObject(hSelected));
    EXPECT_EQ(SpareBitmapCount(), 0u);
    SelectObject(hdc, hOld);
    EXPECT_EQ(SpareBitmapCount(), 1u);
    DeleteDC(hdc);
    FreeSpareBitmaps();
    EXPECT_EQ(SpareBitmapCount(), 0u);
}
