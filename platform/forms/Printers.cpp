/*
 * Prints through one QPrinter. BeginDoc opens a QPainter on it and wraps that painter in a canvas,
 * drawing goes through the canvas, and EndDoc or Abort takes both down again. Between jobs painter
 * and canvas are null, and the painter's presence is what marks a job as running. The canvas
 * borrows the painter, so it has to go first. The print dialog works on the same QPrinter, so what
 * the user picks there holds for the job started next.
 */
#include "platform/forms/Printers.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <utility>

namespace {

PrintDialogRunner& Runner()
{
    // Made on first use, whatever the order of static initialisation, and returned by reference so
    // that SetPrintDialogRunner can swap it in place.
    static PrintDialogRunner s_fnRunner;
    return s_fnRunner;
}

QColor QColorOf(COLORREF cr)
{
    // Red sits in the low byte: 0x0000FF gives QColor(255, 0, 0).
    return QColor(int(cr & 0xFF), int((cr >> 8) & 0xFF), int((cr >> 16) & 0xFF));
}

QRect QRectOf(const RECT& rc)
{
    // This QRect constructor takes inclusive corners, so {0, 0, 10, 5} becomes (0, 0) to (9, 4),
    // still 10 wide and 5 high.
    return QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
}

} // namespace

TPrinterCanvas::TPrinterCanvas(QPainter* pPainter)
    : m_pPainter(pPainter)
{
    // A pen of width 0 is cosmetic: one device dot at whatever scale.
    m_pPainter->setPen(QPen(Qt::black, 0));
    m_pPainter->setBrush(Qt::NoBrush);
}

void TPrinterCanvas::SetFontPoints(std::string_view sFace, int iPoints)
{
    QFont font(GbkToQString(sFace));
    font.setPointSize(std::max(1, iPoints));
    // Points resolve against the printer's resolution, not the screen's.
    m_pPainter->setFont(QFont(font, m_pPainter->device()));
}

void TPrinterCanvas::SetFontHeight(std::string_view sFace, int iHeight)
{
    QFont font(GbkToQString(sFace));
    font.setPixelSize(std::max(1, iHeight));
    m_pPainter->setFont(QFont(font, m_pPainter->device()));
}

void TPrinterCanvas::SetTextColor(COLORREF cr)
{
    // Only stored: TextOut and TextRect use it while they draw, so the line pen keeps its own
    // colour.
    m_crText = cr;
}

void TPrinterCanvas::SetPenColor(COLORREF cr)
{
    m_pPainter->setPen(QPen(QColorOf(cr), 0));
}

SIZE TPrinterCanvas::TextExtent(std::string_view sText) const
{
    const QFontMetrics fm(m_pPainter->font(), m_pPainter->device());
    return SIZE{fm.horizontalAdvance(GbkToQString(sText)), fm.height()};
}

void TPrinterCanvas::TextOut(int x, int y, std::string_view sText)
{
    const QPen pen = m_pPainter->pen();
    m_pPainter->setPen(QColorOf(m_crText));
    const QFontMetrics fm(m_pPainter->font(), m_pPainter->device());
    // drawText places the baseline at y, so the ascent is added: with y 100 and an ascent of 40
    // the baseline lies at 140.
    m_pPainter->drawText(QPoint(x, y + fm.ascent()), GbkToQString(sText));
    m_pPainter->setPen(pen);
}

void TPrinterCanvas::TextRect(const RECT& rc, std::string_view sText)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    const QPen pen = m_pPainter->pen();
    // Saved because the clip set below must not outlast this call.
    m_pPainter->save();
    m_pPainter->setPen(QColorOf(m_crText));
    const QRect r = QRectOf(rc);
    m_pPainter->setClipRect(r);
    m_pPainter->drawText(r, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere), GbkToQString(sText));
    m_pPainter->restore();
    m_pPainter->setPen(pen);
}

void TPrinterCanvas::MoveTo(int x, int y)
{
    m_ptCurrent = POINT{x, y};
}

void TPrinterCanvas::LineTo(int x, int y)
{
    m_pPainter->drawLine(QPoint(m_ptCurrent.x, m_ptCurrent.y), QPoint(x, y));
    // The end becomes the next start, so successive calls draw a connected line.
    m_ptCurrent = POINT{x, y};
}

void TPrinterCanvas::FrameRect(const RECT& rc)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    m_pPainter->save();
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->drawRect(QRectOf(rc));
    m_pPainter->restore();
}

void TPrinterCanvas::StretchDraw(const RECT& rc, const QImage& image)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top || image.isNull())
        return;
    m_pPainter->save();
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_pPainter->drawImage(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), image);
    m_pPainter->restore();
}

TPrinter::TPrinter()
    : m_pPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

TPrinter::~TPrinter()
{
    Abort();
}

bool TPrinter::Available() const
{
    // A PDF file needs no installed printer, so this is checked afresh before the remembered
    // printer list.
    if (m_pPrinter->outputFormat() == QPrinter::PdfFormat && !m_pPrinter->outputFileName().isEmpty())
        return true;
    // Asking the printing system may block: it is asked once per run.
    static const bool s_bPrinters = !QPrinterInfo::availablePrinterNames().isEmpty();
    return s_bPrinters;
}

void TPrinter::SetOutputFile(const std::string& sPath)
{
    if (sPath.empty()) {
        m_pPrinter->setOutputFileName(QString());
        m_pPrinter->setOutputFormat(QPrinter::NativeFormat);
        return;
    }
    // Set outright, so a file name without a .pdf ending still gives a PDF.
    m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
    m_pPrinter->setOutputFileName(QFile::decodeName(QByteArray::fromStdString(NativePath(sPath.c_str()))));
}

std::string TPrinter::OutputFile() const
{
    return ProgramPath(QFile::encodeName(m_pPrinter->outputFileName()).toStdString());
}

int TPrinter::PageWidth() const
{
    return m_pPrinter->width();
}

int TPrinter::PageHeight() const
{
    return m_pPrinter->height();
}

int TPrinter::Resolution() const
{
    return m_pPrinter->resolution();
}

bool TPrinter::BeginDoc()
{
    if (m_pPainter)
        return false;
    auto pPainter = std::make_unique<QPainter>();
    // The painter stays local until it has opened, so a failure leaves no half-started job behind.
    if (!pPainter->begin(m_pPrinter.get()))
        return false;
    m_pPainter = std::move(pPainter);
    m_pCanvas = std::make_unique<TPrinterCanvas>(m_pPainter.get());
    m_nPage = 1;
    return true;
}

void TPrinter::NewPage()
{
    if (m_pPainter && m_pPrinter->newPage())
        m_nPage++;
}

bool TPrinter::EndDoc()
{
    if (!m_pPainter)
        return false;
    m_pCanvas.reset();
    const bool bOk = m_pPainter->end();
    m_pPainter.reset();
    m_nPage = 0;
    return bOk;
}

void TPrinter::Abort()
{
    if (!m_pPainter)
        return;
    // Comes before end(), which would otherwise finish the job instead of dropping it.
    m_pPrinter->abort();
    m_pCanvas.reset();
    m_pPainter->end();
    m_pPainter.reset();
    m_nPage = 0;
}

TPrinter* Printer()
{
    // Not deleted, so no printer is torn down during static destruction, when the application
    // object may be gone.
    static TPrinter* s_pPrinter = new TPrinter;
    return s_pPrinter;
}

PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner fnRunner)
{
    return std::exchange(Runner(), std::move(fnRunner));
}

TPrintDialog::TPrintDialog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

bool TPrintDialog::Execute()
{
    if (Runner())
        return Runner()(*this, *Printer());
    QPrintDialog dialog(Printer()->Device(), QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
