// Printing a chart view: its picture in black and white, turned a quarter when the page and
// the window differ in orientation, scaled uniformly into the page within margins of a
// twentieth.
#include "client/charts/DrawView.h"

#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Printers.h"
#include "platform/win/MsgBox.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

bool PrintTurnsPicture(int iPrintW, int iPrintH, int w, int h)
{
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
        const float s = std::min(float(iPrintH) / fW, float(iPrintW) / fH);
        *p = int(fH * s) - 1;
        *q = int(fW * s) - 1;
    } else {
        const float s = std::min(float(iPrintW) / fW, float(iPrintH) / fH);
        *p = int(fW * s) - 1;
        *q = int(fH * s) - 1;
    }
}

bool PrintsWhite(QRgb rgb)
{
    if (qAlpha(rgb) == 0)
        return true;
    const COLORREF cr = RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
    static const int s_aiWhite[] = {CLR_BACKGROUND, 16, CLR_GRID_HEADER, CLR_GRID_EVEN_ROW, CLR_GRID_CURRENT_ROW};
    for (int i : s_aiWhite)
        if (cr == ColorScheme[i])
            return true;
    return cr == ColorToRGB(clBtnFace);
}

QImage PrintPicture(const QImage& view, bool bTurned)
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
    const QImage argb = view.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; y++) {
        const auto* pLine = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; x++) {
            const uint index = PrintsWhite(pLine[x]) ? 0 : 1;
            if (bTurned)
                mono.setPixel(h - 1 - y, x, index);
            else
                mono.setPixel(x, y, index);
        }
    }
    return mono;
}

void TDrawView::PrintView()
{
    if (!PrintDialog1->Execute())
        return;
    try {
        const int w = Width();
        const int h = Height();
        m_uPrintFlags = 3;
        Invalidate();
        Repaint();
        m_uPrintFlags = 2;

        TPrinter* pPrinter = Printer();
        bool bPrinted = false;
        if (pPrinter->BeginDoc()) {
            TPrinterCanvas* pCanvas = pPrinter->Canvas();
            pCanvas->SetPenColor(0x000000);
            const int P = pPrinter->PageWidth();
            const int Q = pPrinter->PageHeight();
            const int mx = P / 20;
            const int my = Q / 20;
            const int iPrintW = P - 2 * mx;
            const int iPrintH = Q - 2 * my;

            const std::time_t now = std::time(nullptr);
            std::tm local {};
            localtime_r(&now, &local);
            char szCopyright[96];
            std::snprintf(szCopyright, sizeof szCopyright, "Copyright (C) %d Telvaro", local.tm_year + 1900);
            pCanvas->SetTextColor(0x000000);
            pCanvas->SetFontHeight(GBK("宋体"), 48);
            pCanvas->TextOut(mx, my - 56, szCopyright);

            const bool bTurned = PrintTurnsPicture(iPrintW, iPrintH, w, h);
            int p = 0;
            int q = 0;
            PrintPictureSize(bTurned, iPrintW, iPrintH, w, h, &p, &q);
            pCanvas->FrameRect(RECT {mx - 1, my - 1, mx + p + 2, my + q + 2});

            const QImage view = OuterWidget()->grab().toImage();
            const QImage mono = view.isNull() ? QImage() : PrintPicture(view.scaled(w, h), bTurned);
            if (!mono.isNull() && p > 0 && q > 0) {
                const QImage scaled = mono.scaled(p, q, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                if (!scaled.isNull()) {
                    pCanvas->StretchDraw(RECT {mx, my, mx + p, my + q}, scaled);
                    bPrinted = true;
                }
            }
            pPrinter->EndDoc();
        }
        if (!bPrinted)
            MessageBox(Handle(), GBK("系统资源不足，打印失败。  "), GBK("错误"), MB_ICONERROR | MB_TOPMOST);
    } catch (const std::exception&) {
        MessageBox(Handle(), GBK("准备打印时出现错误。  "), GBK("错误"), MB_ICONERROR | MB_TOPMOST);
    }
    Invalidate();
    Repaint();
}
