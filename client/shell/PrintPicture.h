// Printing a view's picture, as the quote boards and the charts do: black on white, turned a
// quarter when the page and the window lie differently, scaled uniformly into the page within
// margins of a twentieth of the page, under a copyright line.
#pragma once

#include "platform/core/PlatTypes.h"

#include <QImage>

#include <vector>

class TPrinter;

// True when the picture of w x h turns a quarter on a printable area of iPrintW x iPrintH: the
// two lie differently, neither of them square.
bool PrintTurnsPicture(int iPrintW, int iPrintH, int w, int h);
// The printed size p x q of a w x h picture, scaled uniformly to fit the printable area (its
// sides exchanged when turned), one pixel less each way; 0 x 0 for an empty picture.
void PrintPictureSize(bool bTurned, int iPrintW, int iPrintH, int w, int h, int* p, int* q);
// The picture in two colours: transparent pixels and pixels of the white colours print white
// (index 0), all others black (index 1); turned a quarter clockwise (the top edge on the
// right) when bTurned.
QImage PrintPicture(const QImage& view, bool bTurned, const std::vector<COLORREF>& aWhite);

// The page of a printer whose document has begun: margins and the printable area.
struct PRINT_PAGE {
    int mx, my;             // margins: a twentieth of the page's width and height
    int iPrintW, iPrintH;   // the page less both margins
};
// Measures the page, sets a black pen and text and writes "Copyright (C) <year> Telvaro" above
// the picture's place.
PRINT_PAGE BeginPicturePage(TPrinter* pPrinter);
