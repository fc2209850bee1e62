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

#include <exception>
#include <vector>

QImage PrintPicture(const QImage& view, bool bTurned)
{
    const std::vector<COLORREF> aWhite = {ColorScheme[CLR_BACKGROUND], ColorScheme[16], ColorScheme[CLR_GRID_HEADER],
                                          ColorScheme[CLR_GRID_EVEN_ROW], ColorScheme[CLR_GRID_CURRENT_ROW],
                                          ColorToRGB(clBtnFace)};
    return PrintPicture(view, bTurned, aWhite);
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
            const PRINT_PAGE page = BeginPicturePage(pPrinter);
            const int mx = page.mx;
            const int my = page.my;
            const int iPrintW = page.iPrintW;
            const int iPrintH = page.iPrintH;

            const bool bTurned = PrintTurnsPicture(iPrintW, iPrintH, w, h);
            int p = 0;
            int q = 0;
            PrintPictureSize(bTurned, iPrintW, iPrintH, w, h, &p, &q);
            pCanvas->FrameRect(RECT {mx - 1, my - 1, mx + p + 2, my + q + 2});

            const QImage view = OuterWidget()->grab().toImage();
            const QImage mono = view.isNull() ? QImage() : PrintPicture(view.scaled(w, h), bTurned);
            // Drawn scaled into the page: a copy at the printer's resolution would take
            // hundreds of megabytes and fill the print file with it.
            if (!mono.isNull() && p > 0 && q > 0) {
                pCanvas->StretchDraw(RECT {mx, my, mx + p, my + q}, mono);
                bPrinted = true;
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
