// Printing over Qt Print Support: the program's printer, the canvas of its pages and the
// print dialog. Coordinates are the printer's device units (its dots).
#pragma once

#include "platform/core/PlatTypes.h"
#include "platform/forms/Classes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QImage;
class QPainter;
class QPrinter;

// Drawing on the page being printed. Texts are GBK. Valid between BeginDoc and EndDoc.
class TPrinterCanvas {
public:
    explicit TPrinterCanvas(QPainter* pPainter);

    // A font by its GBK face name and its size in points, or its height in device units.
    void SetFontPoints(std::string_view sFace, int iPoints);
    void SetFontHeight(std::string_view sFace, int iHeight);
    void SetTextColor(COLORREF cr);
    void SetPenColor(COLORREF cr);

    SIZE TextExtent(std::string_view sText) const;
    // One run of text with its top left at (x, y).
    void TextOut(int x, int y, std::string_view sText);
    // Text wrapped within the rectangle's width and cut at its bottom.
    void TextRect(const RECT& rc, std::string_view sText);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // The outline of the rectangle (right and bottom exclusive) in the pen.
    void FrameRect(const RECT& rc);
    // The image scaled into the rectangle, nearest pixel.
    void StretchDraw(const RECT& rc, const QImage& image);

private:
    QPainter* m_pPainter;
    POINT m_ptCurrent{0, 0};
    COLORREF m_crText = 0x000000;
};

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // True when the desktop knows a printer or output goes to a file.
    bool Available() const;
    // Output to a PDF file at the program path; an empty path prints to the printer again.
    void SetOutputFile(const std::string& sPath);
    std::string OutputFile() const;
    // The page's printable size in device units.
    int PageWidth() const;
    int PageHeight() const;
    int Resolution() const; // dots per inch

    // Starts a job on a fresh page. False when the printer could not be opened.
    bool BeginDoc();
    void NewPage();
    // Ends the job; false when it was not running or the output failed.
    bool EndDoc();
    // Drops the job (what was sent may still come out).
    void Abort();
    bool Printing() const { return m_pPainter != nullptr; }
    int PageNumber() const { return m_nPage; }

    // The page's canvas while printing, else null.
    TPrinterCanvas* Canvas() { return m_pCanvas.get(); }
    QPrinter* Device() { return m_pPrinter.get(); }

private:
    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<QPainter> m_pPainter;
    std::unique_ptr<TPrinterCanvas> m_pCanvas;
    int m_nPage = 0;
};

// The program's printer.
TPrinter* Printer();

// The print dialog over the program's printer: the user picks the printer, the pages and
// the copies.
class TPrintDialog : public TComponent {
public:
    explicit TPrintDialog(TComponent* AOwner);
    // Shows the dialog modally over the active window. True when the user chose to print.
    bool Execute();
};

// Tests answer print dialogs without showing them: while a runner is installed, Execute
// hands it the dialog (and the printer, to point it at a file) and returns its answer. An
// empty function restores the desktop's dialog. Returns the runner it replaced.
typedef std::function<bool(TPrintDialog& Dialog, TPrinter& Printer)> PrintDialogRunner;
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner fnRunner);
