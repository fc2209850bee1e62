// Looking at what controls painted into their back buffers, in the program's 0xBBGGRR colours.
#pragma once

#include "platform/forms/Controls.h"

#include <QImage>

#include <cstdio>
#include <string>

// The control painted anew, as its back buffer holds it.
inline QImage PaintedImage(TControl* pControl)
{
    pControl->Repaint();
    return GetWindowBuffer(pControl->Handle());
}

// The smallest rectangle holding every pixel where two pictures of one size differ (null
// when none does).
inline QRect ChangedBox(const QImage& image, const QImage& before)
{
    QRect box;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if (image.pixel(x, y) != before.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A pixel a test expects, by place and colour.
struct PIXEL_AT {
    int x;
    int y;
    COLORREF cr;
};

inline COLORREF ColorAt(const QImage& image, int x, int y)
{
    const QRgb rgb = image.pixel(x, y);
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

inline std::string HexColor(COLORREF cr)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%06X", static_cast<unsigned>(cr));
    return sz;
}

// A pixel of an image has a colour (shown in hex when it has not).
#define EXPECT_PIXEL(image, x, y, cr) \
    EXPECT_EQ(HexColor(ColorAt(image, x, y)), HexColor(cr)) << "at (" << (x) << ", " << (y) << ")"
