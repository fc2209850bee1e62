// The antialiased line into the back buffer, smooth text and picture conversion.
#include "PaintFixture.h"

#include "support/TempFolder.h"

#include <QFile>
#include <QImageReader>

using namespace painttest;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

int Luma(COLORREF cr)
{
    return 299 * GetRValue(cr) + 587 * GetGValue(cr) + 114 * GetBValue(cr);
}

} // namespace

TEST(SmoothLine, APointIsOnePixelInFullColour)
{
    CANVAS_DIB canvas(12, 12);
    DrawSmoothLine(&canvas.dib, 5, 5, 5, 5, RGB(10, 20, 30));
    EXPECT_EQ(canvas.At(5, 5), RGB(10, 20, 30));
    EXPECT_EQ(canvas.CountNot(kWhite), 1);
}

TEST(SmoothLine, FlatLinesBlendPairsOfRowsAndEndInFullColour)
{
    CANVAS_DIB forward(16, 8), backward(16, 8);
    DrawSmoothLine(&forward.dib, 0, 0, 10, 3, kBlack);
    DrawSmoothLine(&backward.dib, 10, 3, 0, 0, kBlack);
    EXPECT_EQ(forward.At(0, 0), kBlack);
    EXPECT_EQ(forward.At(10, 3), kBlack);
    // Nine columns between the ends, each a vertically adjacent pair.
    for (int x = 1; x <= 9; x++) {
        int nTouched = 0;
        for (int y = 0; y < 8; y++)
            nTouched += forward.At(x, y) != kWhite;
        EXPECT_GE(nTouched, 1) << x;
        EXPECT_LE(nTouched, 2) << x;
    }
    EXPECT_EQ(forward.CountNot(kWhite, 11, 0, 16, 8), 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++)
            EXPECT_EQ(forward.At(x, y), backward.At(x, y)) << x << "," << y;

    // Main pixels darken as the accumulator's high byte falls: right after each wrap the
    // main pixel is darkest. adj = 3 * 65536 / 10 = 19660.
    unsigned acc = 0;
    int y = 0, nPrevW = -1;
    for (int x = 1; x <= 9; x++) {
        const unsigned old = acc;
        acc = (acc + 19660) & 0xFFFF;
        if (acc <= old)
            y++;
        const int w = static_cast<int>(acc >> 8);
        // Black over white: the main pixel is w toward white.
        EXPECT_EQ(forward.At(x, y), RGB(w, w, w)) << x;
        EXPECT_EQ(forward.At(x, y + 1), RGB(255 - w, 255 - w, 255 - w)) << x;
        if (nPrevW >= 0 && w < nPrevW) {
            EXPECT_LT(Luma(forward.At(x, y)), Luma(RGB(nPrevW, nPrevW, nPrevW)));
        }
        nPrevW = w;
    }
}

TEST(SmoothLine, SteepStraightAndDiagonalLines)
{
    CANVAS_DIB steep(8, 16);
    DrawSmoothLine(&steep.dib, 1, 0, 4, 12, kBlack);
    EXPECT_EQ(steep.At(1, 0), kBlack);
    EXPECT_EQ(steep.At(4, 12), kBlack);
    for (int y = 1; y < 12; y++) {
        int nTouched = 0;
        for (int x = 0; x < 8; x++)
            nTouched += steep.At(x, y) != kWhite;
        EXPECT_GE(nTouched, 1);
        EXPECT_LE(nTouched, 2);
    }
    // Horizontal, vertical and diagonal lines are not blended.
    CANVAS_DIB plain(16, 16);
    DrawSmoothLine(&plain.dib, 2, 2, 12, 2, kBlack);
    DrawSmoothLine(&plain.dib, 2, 4, 2, 14, kBlack);
    DrawSmoothLine(&plain.dib, 14, 4, 4, 14, kBlack);
    EXPECT_EQ(plain.Count(kBlack), 11 + 11 + 11 - 0);
    EXPECT_EQ(plain.CountNot(kWhite), plain.Count(kBlack));
}

TEST(SmoothLine, BlendsEachChannelBetweenLineAndBackground)
{
    // A red line over green: each channel lies between the line's and the background's, so
    // no pixel turns darker than both.
    CANVAS_DIB canvas(24, 12, RGB(0, 200, 0));
    DrawSmoothLine(&canvas.dib, 0, 1, 20, 8, RGB(255, 0, 0));
    int nBlended = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 24; x++) {
            const COLORREF cr = canvas.At(x, y);
            EXPECT_EQ(GetBValue(cr), 0);
            EXPECT_LE(GetGValue(cr), 200);
            if (cr != RGB(0, 200, 0) && cr != RGB(255, 0, 0)) {
                nBlended++;
                // Red runs toward the line as green runs away from the background.
                EXPECT_EQ(GetGValue(cr), 200 * (255 - GetRValue(cr)) / 255) << x << "," << y;
            }
        }
    EXPECT_GT(nBlended, 10);
}

TEST(SmoothLine, PixelsOutsideTheBufferAreNeitherReadNorWritten)
{
    CANVAS_DIB canvas(10, 10);
    // A line leaving the right edge must not wrap into the next row's left.
    DrawSmoothLine(&canvas.dib, 5, 2, 15, 5, kBlack);
    EXPECT_EQ(canvas.CountNot(kWhite, 0, 0, 3, 10), 0);
    EXPECT_EQ(GetDibPixel(&canvas.dib, 10, 3), kBlack);
    EXPECT_EQ(GetDibPixel(&canvas.dib, -1, 0), kBlack);
    SetDibPixel(&canvas.dib, 10, 0, RGB(1, 2, 3));
    SetDibPixel(&canvas.dib, 0, -1, RGB(1, 2, 3));
    EXPECT_EQ(canvas.Count(RGB(1, 2, 3)), 0);
    // Ends far away are cut to the buffer and still cross it.
    CANVAS_DIB far(10, 10);
    DrawSmoothLine(&far.dib, -100000, 5, 100000, 5, kBlack);
    EXPECT_EQ(far.Count(kBlack), 10);
}

TEST(SmoothDrawing, TextIsSmoothAndPicturesConvert)
{
    EXPECT_TRUE(IsAntialiasingReady());
    CANVAS_DIB plain(120, 30), smooth(120, 30);
    HFONT hFont = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Arial");
    for (CANVAS_DIB* p : {&plain, &smooth}) {
        HFONT hOld = SelectObject(p->dib.m_hDC, hFont);
        SetBkMode(p->dib.m_hDC, TRANSPARENT);
        if (p == &plain)
            EXPECT_TRUE(TextOut(p->dib.m_hDC, 2, 2, "Swirl 8", 7));
        else
            EXPECT_TRUE(SmoothTextOut(p->dib.m_hDC, 2, 2, "Swirl 8", 7));
        SelectObject(p->dib.m_hDC, hOld);
    }
    DeleteObject(hFont);
    // Plain text has only text and background pixels; smooth text has shades between.
    EXPECT_EQ(plain.CountNot(kWhite), plain.Count(kBlack));
    EXPECT_GT(smooth.CountNot(kWhite) - smooth.Count(kBlack), 10);
    EXPECT_GT(smooth.Count(kBlack) + smooth.CountNot(kWhite), 30);

    CTempFolder folder;
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(folder.Native("shot.bmp")), "BMP"));
    EXPECT_TRUE(SmoothConvertBitmap(folder.Program("shot.bmp").c_str(), folder.Program("shot.png").c_str()));
    QImageReader reader(QString::fromStdString(folder.Native("shot.png")));
    EXPECT_EQ(reader.format(), "png");
    const QImage converted = reader.read();
    EXPECT_EQ(converted.size(), QSize(6, 4));
    EXPECT_EQ(converted.pixel(3, 2), qRgb(10, 200, 30));
    EXPECT_FALSE(SmoothConvertBitmap(folder.Program("shot.bmp").c_str(), folder.Program("shot.xyz").c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.Native("shot.xyz"))));
    EXPECT_FALSE(SmoothConvertBitmap(folder.Program("none.bmp").c_str(), folder.Program("none.png").c_str()));
}
