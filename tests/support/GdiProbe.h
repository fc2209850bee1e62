// Looking at pictures drawn by the drawing context in tests.
#pragma once

#include "platform/gdi/Gdi.h"

#include <QImage>
#include <QRect>

#include <set>
#include <utility>

typedef std::set<std::pair<int, int>> PIXELS;

// The pixels of an image whose colour is (or is not) the given one.
PIXELS PixelsOf(const QImage& image, QRgb rgb);
PIXELS PixelsNotOf(const QImage& image, QRgb rgb);
// The smallest rectangle holding every pixel not of the given colour (null when none).
QRect BoxOfPixelsNotOf(const QImage& image, QRgb rgb);
// Writes the image as a PNG named szName in the current folder (the test's working folder),
// for a person to look at.
void SaveTestPicture(const QImage& image, const char* szName);

// A white surface with one context; the context is deleted first.
struct CANVAS {
    CANVAS(int cx, int cy)
        : surface(cx, cy)
        , hdc(CreateSurfaceDC(&surface))
    {
    }
    ~CANVAS() { DeleteSurfaceDC(hdc); }
    CANVAS(const CANVAS&) = delete;
    CANVAS& operator=(const CANVAS&) = delete;
    QImage Image() const { return DcImage(hdc); }
    CSurface surface;
    HDC hdc;
};
