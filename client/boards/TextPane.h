// What the text views share: texts loaded as plain GBK, link presses, copy, save as and the
// printed page layout.
#pragma once

#include "client/shell/ViewServices.h"

#include "platform/core/PlatTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TMenuItem;
class TMultiViewChild;
class TPopupMenu;
class TPrinter;
class TListBox;
class TRichEdit;
class TWinControl;
struct TMessage;

// Text read from a cached file: a text that begins with "{\rtf" keeps only its words
// (control words, groups' braces and hidden groups dropped, \par as a line break).
std::string PlainText(std::string_view sBytes);
// Reads at most nLimit bytes of a file. False when it cannot be opened or read.
bool ReadTextFile(const char* szPath, size_t nLimit, std::string* pBytes);
// Replaces the box's text by the plain text of the bytes.
void ShowPlainText(TRichEdit* pEdit, std::string_view sBytes);
// The height of a text (UTF-8) in a list's font, measured on the list's canvas, which takes
// that font.
int ListTextHeight(TListBox* pList, const char* szUtf8);

// Links in the boxes: EnableTextLinks and HandleTextLink of the message windows.

// Copies the selection, or the whole text when nothing is selected.
void CopyTextBox(TRichEdit* pEdit);

// The name a text is saved under: ".txt" is added unless the last path part has a dot.
std::string TextSaveName(std::string_view sName);
// The lines, each followed by "\r\n", replacing the file whole. False when it failed.
[[nodiscard]] bool SaveTextLines(const char* szPath, const std::vector<std::string>& aLines);
// The save dialog, an overwrite question, then the box's lines; a failure is reported.
// False when nothing was written.
bool SaveTextBoxAs(TWinControl* pOwner, TRichEdit* pEdit);
std::vector<std::string> TextBoxLines(TRichEdit* pEdit);

// An article box goes back to its list on Esc, Enter or a double press of the left button
// (within 300 ms, timed in *puLastPress); fnPressed runs first on every press.
void WireArticleBox(TRichEdit* pEdit, uint32_t* puLastPress, std::function<void()> fnBack,
                    std::function<void()> fnPressed);

// Where a pane's menu carries its hidden "联动(&S)" item.
enum class LinkItem { None, First, Last };

// The hidden "联动(&S)" item at iIndex of a pane's menu: on popup its check mark shows the
// pane's link flag; a click toggles the flag, and switching it off also unchecks the main
// window's link item.
TMenuItem* AddLinkItem(TPopupMenu* pMenu, int iIndex, TMultiViewChild* pPane);
void ToggleLink(TMultiViewChild* pPane);

// The text box's menu: "后退        ESC", copy, save as and print, with the pane's link item
// where eLink puts it. Without a printer, or without fnPrint, the print item is disabled.
TPopupMenu* BuildTextBoxMenu(TWinControl* pOwner, TRichEdit* pEdit, std::function<void()> fnBack,
                             std::function<void()> fnPrint, TMultiViewChild* pPane = nullptr,
                             LinkItem eLink = LinkItem::None);

// The menu of a pane's list and of the pane itself: the hidden link item, the back item
// (caption szBack, UTF-8), a separator and "打印(&P)". The caller hands it to the list and
// the pane.
TPopupMenu* BuildListMenu(TMultiViewChild* pPane, const char* szBack, std::function<void()> fnBack,
                          std::function<void()> fnPrint);

// A printed page as the layout needs it, in device units.
class CTextPage {
public:
    virtual ~CTextPage() = default;
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual SIZE TextExtent(std::string_view sGbk) const = 0;
    // Draws the text from (x, y), wrapped within the width, clipped to the height.
    virtual void DrawText(int x, int y, int iWidth, int iHeight, std::string_view sGbk) = 0;
    virtual void NewPage() = 0;
};

enum : int { PRINT_MARGIN = 200 };

// Where the next line goes after a text printed at y: (w / (page width - 200) + 1.2) x h
// below it, the division an integer one.
int PrintAdvance(const CTextPage& page, int y, std::string_view sGbk);
// The copyright line of the year, the dashes, then the lines from the top margin on. Lines
// that do not fit go to a new page; a line taller than a whole page is printed on a page of
// its own, clipped, and printing goes on. With bOnePage printing stops at the first line
// that does not fit. Returns the lines printed.
size_t PrintTextLines(CTextPage& page, const std::vector<std::string>& aLines, int iYear, bool bOnePage);

// What a text view prints: the article when it is shown (all pages), else the list's rows from
// the top one in view (one page).
size_t PrintArticleOrList(CTextPage& page, int iYear, bool bArticle, TRichEdit* pEdit, TListBox* pList);

// The program's printer as a text page: "宋体" 9 points, black, a line wrapped inside its
// rectangle. Valid while the printer's job runs.
class CPrinterTextPage : public CTextPage {
public:
    explicit CPrinterTextPage(TPrinter* pPrinter);
    int PageWidth() const override;
    int PageHeight() const override;
    SIZE TextExtent(std::string_view sGbk) const override;
    void DrawText(int x, int y, int iWidth, int iHeight, std::string_view sGbk) override;
    void NewPage() override;

private:
    TPrinter* m_pPrinter;
};

// The print dialog, then one job on the program's printer, fnPrintOn laying out its pages
// with the current year. A job that cannot start or end is reported. False when nothing
// was printed.
bool PrintTextJob(TWinControl* pOwner, const std::function<size_t(CTextPage& page, int iYear)>& fnPrintOn);
