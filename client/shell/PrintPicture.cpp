#include "client/shell/ViewServices.h"

#include "platform/core/GbkCodec.h"
#include "platform/forms/Printers.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

bool PrintTurnsPicture(int iPrintW, int iPrintH, int w, int h)
{
    // A square on either side rules out turning. A print area of 1800 x 2700 with a picture of 800
    // x 600 gives true: one is upright, the other wide.
    return iPrintW != iPrintH && w != h && ((iPrintW > iPrintH) != (h < w));
}

void PrintPictureSize(bool bTurned, int iPrintW, int iPrintH, int w, int h, int* p, int* q)
{
    *p = *q = 0;
    if (w <= 0 || h <= 0)
        return;
    const float fW = float(w);
    const float fH = float(h);
    if (bTurned) {
        // Turned, the picture's width runs along the paper's height. For 800 x 600 on 1800 x 2700,
        // s = min(3.375, 3.0) = 3.0, giving 1799 x 2399.
        const float s = std::min(float(iPrintH) / fW, float(iPrintW) / fH);
        *p = int(fH * s) - 1;
        *q = int(fW * s) - 1;
    } else {
        const float s = std::min(float(iPrintW) / fW, float(iPrintH) / fH);
        *p = int(fW * s) - 1;
        *q = int(fH * s) - 1;
    }
}

QImage PrintPicture(const QImage& view, bool bTurned, const std::vector<COLORREF>& aWhite)
{
    const int w = view.width();
    const int h = view.height();
    if (w <= 0 || h <= 0)
        return QImage();
    QImage mono(bTurned ? h : w, bTurned ? w : h, QImage::Format_Mono);
    if (mono.isNull())
        return mono;
    mono.setColor(0, qRgb(255, 255, 255));
    mono.setColor(1, qRgb(0, 0, 0));
    // The white colours as the picture's pixels hold them, once for the whole picture.
    std::vector<QRgb> aWhiteRgb;
    aWhiteRgb.reserve(aWhite.size());
    // COLORREF keeps red in its low byte and QRgb keeps blue there, so the colours are rebuilt;
    // alpha is masked off to match the comparison below.
    for (COLORREF cr : aWhite)
        aWhiteRgb.push_back(qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)) & 0xFFFFFF);
    const QImage argb = view.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; y++) {
        const auto* pLine = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; x++) {
            const QRgb px = pLine[x];
            const bool bWhite = qAlpha(px) == 0 ||
                                std::find(aWhiteRgb.begin(), aWhiteRgb.end(), px & 0xFFFFFF) != aWhiteRgb.end();
            const uint index = bWhite ? 0 : 1;
            // This is a quarter turn clockwise: with h 600, the view's top left pixel (0, 0) lands
            // at (599, 0), the top right.
            if (bTurned)
                mono.setPixel(h - 1 - y, x, index);
            else
                mono.setPixel(x, y, index);
        }
    }
    return mono;
}

PRINT_PAGE BeginPicturePage(TPrinter* pPrinter)
{
    PRINT_PAGE page {};
    const int P = pPrinter->PageWidth();
    const int Q = pPrinter->PageHeight();
    // Each margin is a twentieth of the page: a width of 4000 leaves 200 on both sides and 3600 to
    // print on.
    page.mx = P / 20;
    page.my = Q / 20;
    page.iPrintW = P - 2 * page.mx;
    page.iPrintH = Q - 2 * page.my;
    TPrinterCanvas* pCanvas = pPrinter->Canvas();
    pCanvas->SetPenColor(0x000000);
    pCanvas->SetTextColor(0x000000);
    pCanvas->SetFontHeight(GBK("宋体"), 48);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char szCopyright[96];
    std::snprintf(szCopyright, sizeof szCopyright, "Copyright (C) %d Telvaro", local.tm_year + 1900);
    pCanvas->TextOut(page.mx, page.my - 56, szCopyright);
    return page;
}
