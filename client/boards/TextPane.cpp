/*
 * Loads, shows, copies, saves and prints the texts of the text views, and builds their menus and
 * key and mouse handlers. Raw bytes pass through PlainText, which strips RTF, before they reach a
 * rich edit; copying, saving and printing then read the text back from that control. Printing runs
 * from PrintTextJob, which opens the job and wraps the printer in a CPrinterTextPage, to a
 * callback such as one calling PrintArticleOrList, and on to PrintTextLines, which sees only the
 * abstract CTextPage. The menu and input closures keep raw pointers to panes and edits, so those
 * must live as long as the handlers can fire.
 */
#include "client/boards/TextPane.h"

#include "client/shell/Terminal.h"
#include "client/shell/MultiView.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Graphics.h"
#include "platform/gdi/Gdi.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/Desktop.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Menus.h"
#include "platform/forms/Printers.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Words of an RTF text: groups that start with "\*" or a destination that holds no text
// are skipped; control words end at a blank or a non-letter; hex escapes give their byte.
std::string RtfWords(std::string_view s)
{
    static const char* const s_aHidden[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer"};
    std::string sOut;
    // One skip flag per open group, the innermost last; the first entry stands for text outside
    // all groups.
    std::vector<bool> aSkip {false};
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '{') {
            // A nested group inherits the flag, so everything inside a hidden group stays hidden
            // however deep it goes.
            aSkip.push_back(aSkip.back());
            i++;
        } else if (c == '}') {
            // The bottom entry is never popped, so surplus closing braces cannot leave back()
            // without an element.
            if (aSkip.size() > 1)
                aSkip.pop_back();
            i++;
        } else if (c == '\\') {
            i++;
            if (i >= s.size())
                break;
            if (IsLetter(s[i])) {
                size_t j = i;
                while (j < s.size() && IsLetter(s[j]))
                    j++;
                const std::string_view sWord = s.substr(i, j - i);
                // A numeric parameter belongs to the control word and is dropped with it. In
                // "\fs20 A" the word is "fs", "20" and the one blank after it are passed over, and
                // "A" comes out as text.
                if (j < s.size() && (s[j] == '-' || (s[j] >= '0' && s[j] <= '9'))) {
                    j++;
                    while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                        j++;
                }
                if (j < s.size() && s[j] == ' ')
                    j++;
                // Only the innermost group is marked, so the text resumes once its closing brace
                // pops the flag.
                for (const char* h : s_aHidden)
                    if (sWord == h)
                        aSkip.back() = true;
                // The whole word is compared, so "\pard" gives no line break.
                if (!aSkip.back() && (sWord == "par" || sWord == "line"))
                    sOut += "\r\n";
                else if (!aSkip.back() && sWord == "tab")
                    sOut += '\t';
                i = j;
            } else if (s[i] == '*') {
                aSkip.back() = true;
                i++;
            } else if (s[i] == '\'') {
                auto hex = [](char h) {
                    return h >= '0' && h <= '9' ? h - '0' : (h | 0x20) >= 'a' && (h | 0x20) <= 'f' ? (h | 0x20) - 'a' + 10 : -1;
                };
                // Bounds are checked for each digit, so an escape cut off by the end of the text
                // yields -1 and no byte. "\'b4" gives 11 * 16 + 4 = 180.
                const int a = i + 1 < s.size() ? hex(s[i + 1]) : -1;
                const int b = i + 2 < s.size() ? hex(s[i + 2]) : -1;
                if (a >= 0 && b >= 0 && !aSkip.back())
                    sOut += char(a * 16 + b);
                // Steps over the quote and two digits even when they are not hex; i may pass the
                // end, which the loop condition stops.
                i += 3;
            } else {
                // An escaped backslash or brace is literal text; other control symbols are
                // dropped.
                if (!aSkip.back() && (s[i] == '\\' || s[i] == '{' || s[i] == '}'))
                    sOut += s[i];
                i++;
            }
        } else {
            // Raw line ends in RTF are only source layout; breaks come from \par and \line.
            if (!aSkip.back() && c != '\r' && c != '\n')
                sOut += c;
            i++;
        }
    }
    return sOut;
}

} // namespace

std::string PlainText(std::string_view sBytes)
{
    // A NUL ends the text, as it would a box loaded from the file.
    const size_t nEnd = std::min(sBytes.size(), sBytes.find('\0'));
    // Without a NUL, find gives npos and the minimum keeps the full length.
    sBytes = sBytes.substr(0, nEnd);
    if (sBytes.substr(0, 5) == "{\\rtf")
        return RtfWords(sBytes);
    return std::string(sBytes);
}

bool ReadTextFile(const char* szPath, size_t nLimit, std::string* pBytes)
{
    pBytes->clear();
    const int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return false;
    const int64_t iLength = PlatLength(fd);
    bool bOk = iLength >= 0;
    if (bOk) {
        // The minimum is taken in 64 bits before narrowing, so a long file is cut to nLimit rather
        // than wrapped.
        const size_t n = size_t(std::min<int64_t>(iLength, int64_t(nLimit)));
        pBytes->resize(n);
        // An empty file, or a limit of 0, skips the read and counts as success with no bytes.
        const int64_t iRead = n ? PlatRead(fd, pBytes->data(), n) : 0;
        bOk = iRead >= 0;
        // A short read trims the buffer to what arrived; a failed one leaves it empty.
        pBytes->resize(bOk ? size_t(iRead) : 0);
    }
    PlatClose(fd);
    return bOk;
}

void ShowPlainText(TRichEdit* pEdit, std::string_view sBytes)
{
    pEdit->Lines()->SetText(PlainText(sBytes));
}

int ListTextHeight(TListBox* pList, const char* szUtf8)
{
    pList->Canvas()->Font()->Assign(*pList->Font());
    // The list's canvas draws only while the list paints: the text is measured on a context
    // of its own.
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc)
        return 0;
    // The previous font is kept and put back before the context is deleted, so the list's font is
    // not still selected in it then.
    const HGDIOBJ hOld = SelectObject(hdc, pList->Font()->Handle());
    const std::string_view s = GBK(szUtf8);
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, s.data(), int(s.size()), &size);
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    return size.cy;
}

void CopyTextBox(TRichEdit* pEdit)
{
    if (pEdit->SelLength() > 0) {
        pEdit->CopyToClipboard();
        return;
    }
    // The control copies only its selection, so the whole text is selected for the moment of the
    // copy and the selection is then collapsed.
    pEdit->SelectAll();
    pEdit->CopyToClipboard();
    pEdit->SetSelLength(0);
}

std::string TextSaveName(std::string_view sName)
{
    // Only the part after the last separator of either kind is searched for a dot: "C:\v1.2\note"
    // becomes "C:\v1.2\note.txt", while "note.md" stays as it is.
    const size_t nSlash = sName.find_last_of("\\/");
    const std::string_view sLast = nSlash == std::string_view::npos ? sName : sName.substr(nSlash + 1);
    std::string s(sName);
    if (sLast.find('.') == std::string_view::npos)
        s += ".txt";
    return s;
}

bool SaveTextLines(const char* szPath, const std::vector<std::string>& aLines)
{
    CFileReplacer file(szPath);
    if (!file.IsOpen())
        return false;
    // A failed write returns before Commit, which is reached only when every line and its line end
    // were accepted.
    for (const std::string& s : aLines)
        if (!file.Write(s.data(), s.size()) || !file.Write("\r\n", 2))
            return false;
    return file.Commit();
}

std::vector<std::string> TextBoxLines(TRichEdit* pEdit)
{
    std::vector<std::string> aLines;
    const TStrings* pLines = pEdit->Lines();
    for (int i = 0; i < pLines->Count(); i++)
        aLines.push_back(pLines->Get(i));
    return aLines;
}

bool SaveTextBoxAs(TWinControl* pOwner, TRichEdit* pEdit)
{
    // No hot key may replace the view while its dialog or a box is up.
    const CModalFlag modal(1);
    TSaveDialog dlg(nullptr);
    dlg.Filter = GBK("文本文件(*.txt)|*.txt");
    if (!dlg.Execute())
        return false;
    const std::string sPath = TextSaveName(dlg.FileName);
    // Asked about the final path, since ".txt" may have been added after the dialog closed. Any
    // answer but Yes ends the save like a cancel.
    if (FileExists(sPath.c_str())
        && MessageBox(pOwner->Handle(), GBK("文件已存在，是否替换？"), GBK("另存为"),
                      MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return false;
    if (!SaveTextLines(sPath.c_str(), TextBoxLines(pEdit))) {
        MessageBox(pOwner->Handle(), GBK("无法保存文件。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    return true;
}

namespace {

// Appends an item owned by the menu. An empty fn gives a greyed item, except for the caption "-",
// which stays enabled as a separator.
TMenuItem* AddMenuItem(TPopupMenu* pMenu, const char* szUtf8, std::function<void()> fn)
{
    auto* pItem = new TMenuItem(pMenu);
    pItem->SetCaption(GBK(szUtf8));
    if (fn)
        pItem->OnClick = [fn](TObject*) { fn(); };
    else
        pItem->SetEnabled(std::string_view(szUtf8) == "-");
    pMenu->Items()->Add(pItem);
    return pItem;
}

TMenuItem* AddPrintItem(TPopupMenu* pMenu, std::function<void()> fnPrint)
{
    // The printer is looked up once, while the menu is built; a printer that appears later does
    // not enable the item.
    const bool bPrint = fnPrint && Printer()->Available();
    return AddMenuItem(pMenu, "打印(&P)", bPrint ? std::move(fnPrint) : nullptr);
}

} // namespace

// The flag is changed first, and Unlink runs only on the way from on to off.
void ToggleLink(TMultiViewChild* pPane)
{
    pPane->m_bLinked = pPane->m_bLinked ? 0 : 1;
    if (!pPane->m_bLinked)
        pPane->m_Terminal.Unlink();
}

TMenuItem* AddLinkItem(TPopupMenu* pMenu, int iIndex, TMultiViewChild* pPane)
{
    auto* pItem = new TMenuItem(pMenu);
    pItem->SetCaption(GBK("联动(&S)"));
    pItem->SetVisible(false);
    pItem->OnClick = [pPane](TObject*) { ToggleLink(pPane); };
    pMenu->Items()->Insert(iIndex, pItem);
    // This takes the menu's single OnPopup slot, replacing an earlier handler, so a menu can keep
    // only one link item's check mark current.
    pMenu->OnPopup = [pItem, pPane](TObject*) { pItem->SetChecked(pPane->m_bLinked != 0); };
    return pItem;
}

TPopupMenu* BuildTextBoxMenu(TWinControl* pOwner, TRichEdit* pEdit, std::function<void()> fnBack,
                             std::function<void()> fnPrint, TMultiViewChild* pPane, LinkItem eLink)
{
    auto* pMenu = new TPopupMenu(pOwner);
    AddMenuItem(pMenu, "后退        ESC", std::move(fnBack));
    AddMenuItem(pMenu, "-", nullptr);
    AddMenuItem(pMenu, "复制(&C)", [pEdit] { CopyTextBox(pEdit); });
    AddMenuItem(pMenu, "另存为(&A)", [pOwner, pEdit] { SaveTextBoxAs(pOwner, pEdit); });
    AddMenuItem(pMenu, "-", nullptr);
    AddPrintItem(pMenu, std::move(fnPrint));
    // Runs after the other items are in, so that Count() is the position behind the print item.
    if (pPane && eLink != LinkItem::None)
        AddLinkItem(pMenu, eLink == LinkItem::First ? 0 : pMenu->Items()->Count(), pPane);
    pEdit->SetPopupMenu(pMenu);
    return pMenu;
}

TPopupMenu* BuildListMenu(TMultiViewChild* pPane, const char* szBack, std::function<void()> fnBack,
                          std::function<void()> fnPrint)
{
    auto* pMenu = new TPopupMenu(pPane);
    AddMenuItem(pMenu, szBack, std::move(fnBack));
    AddMenuItem(pMenu, "-", nullptr);
    AddPrintItem(pMenu, std::move(fnPrint));
    // Inserted last at index 0, which pushes the back item down to second place.
    AddLinkItem(pMenu, 0, pPane);
    return pMenu;
}

// Gives the y below a text from its unwrapped extent. With a page width of 2400 the line width is
// 2200; a text 5000 wide and 50 high wraps 5000 / 2200 = 2 times and advances (2 + 1.2) * 50 =
// 160, a short one 60. The extra 0.2 is line spacing, and the floor of 1 avoids a division by zero
// on a tiny page.
int PrintAdvance(const CTextPage& page, int y, std::string_view sGbk)
{
    const SIZE size = page.TextExtent(sGbk);
    const int iWidth = std::max(1, page.PageWidth() - PRINT_MARGIN);
    const int nWraps = int(size.cx / iWidth);
    return y + int((double(nWraps) + 1.2) * double(size.cy));
}

size_t PrintTextLines(CTextPage& page, const std::vector<std::string>& aLines, int iYear, bool bOnePage)
{
    const int iBottom = page.PageHeight() - PRINT_MARGIN;
    const int iWidth = std::max(1, page.PageWidth() - PRINT_MARGIN);
    char szCopyright[96];
    std::snprintf(szCopyright, sizeof szCopyright, "Copyright (C) %d Telvaro", iYear);
    int y = PRINT_MARGIN;
    page.DrawText(PRINT_MARGIN, y, iWidth, PrintAdvance(page, y, szCopyright) - y, szCopyright);
    const int iStep = PrintAdvance(page, y, szCopyright) - y;
    y += iStep;
    const std::string sDashes(41, '-');
    page.DrawText(PRINT_MARGIN, y, iWidth, iStep, sDashes);
    y += iStep;
    bool bFresh = false; // nothing printed yet on the current page
    size_t nPrinted = 0;
    for (const std::string& s : aLines) {
        int iNext = PrintAdvance(page, y, s);
        // The bFresh test stops a line taller than a page from asking for new pages without end.
        // With bOnePage an overlong first line ends the loop and 0 is returned.
        if (iNext > iBottom && !bFresh) {
            if (bOnePage)
                break;
            page.NewPage();
            y = PRINT_MARGIN;
            bFresh = true;
            // Measured again because y has moved back to the top margin.
            iNext = PrintAdvance(page, y, s);
        }
        // Taller than a page: it gets the page to itself and is cut at the bottom.
        const int iHeight = std::min(iNext, iBottom) - y;
        page.DrawText(PRINT_MARGIN, y, iWidth, std::max(0, iHeight), s);
        nPrinted++;
        bFresh = false;
        // After a clipped line y lies below the bottom limit, so the next line starts another
        // page.
        y = iNext;
    }
    return nPrinted;
}

// Font and colours are set here, before any measuring, because TextExtent and DrawText both use
// the canvas as it stands.
CPrinterTextPage::CPrinterTextPage(TPrinter* pPrinter)
    : m_pPrinter(pPrinter)
{
    TPrinterCanvas* pCanvas = m_pPrinter->Canvas();
    pCanvas->SetFontPoints(GBK("宋体"), 9);
    pCanvas->SetTextColor(0x000000);
    pCanvas->SetPenColor(0x000000);
}

int CPrinterTextPage::PageWidth() const
{
    return m_pPrinter->PageWidth();
}

int CPrinterTextPage::PageHeight() const
{
    return m_pPrinter->PageHeight();
}

SIZE CPrinterTextPage::TextExtent(std::string_view sGbk) const
{
    return m_pPrinter->Canvas()->TextExtent(sGbk);
}

void CPrinterTextPage::DrawText(int x, int y, int iWidth, int iHeight, std::string_view sGbk)
{
    // The canvas takes corners, not sizes: x 200 with width 50 gives a right edge of 250.
    m_pPrinter->Canvas()->TextRect(RECT{x, y, x + iWidth, y + iHeight}, sGbk);
}

void CPrinterTextPage::NewPage()
{
    m_pPrinter->NewPage();
}

bool PrintTextJob(TWinControl* pOwner, const std::function<size_t(CTextPage& page, int iYear)>& fnPrintOn)
{
    // No hot key may replace the view while its dialog or a box is up.
    const CModalFlag modal(1);
    TPrintDialog dlg(pOwner);
    if (!dlg.Execute())
        return false;
    TPrinter* pPrinter = Printer();
    // The job must be open before the page object is built and drawn on; when it cannot start,
    // fnPrintOn is not called.
    if (!pPrinter->BeginDoc()) {
        MessageBox(pOwner->Handle(), GBK("无法打印。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&now, &tmNow);
    CPrinterTextPage page(pPrinter);
    // tm_year counts from 1900, so 100 means 2000. The number of lines returned is not used: an
    // ended job counts as printed.
    fnPrintOn(page, tmNow.tm_year + 1900);
    if (!pPrinter->EndDoc()) {
        MessageBox(pOwner->Handle(), GBK("无法打印。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    return true;
}

// Both handlers copy the callbacks but share the caller's *puLastPress, which must outlive them.
void WireArticleBox(TRichEdit* pEdit, uint32_t* puLastPress, std::function<void()> fnBack,
                    std::function<void()> fnPressed)
{
    pEdit->OnKeyDown = [fnBack](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_ESCAPE || Key == VK_RETURN) {
            fnBack();
            // Zeroing the key marks it as handled, so the edit does not act on it as well.
            Key = 0;
        }
    };
    pEdit->OnMouseDown = [puLastPress, fnBack, fnPressed](TObject*, TMouseButton Button, TShiftState, int, int) {
        if (fnPressed)
            fnPressed();
        if (Button != mbLeft)
            return;
        // 0 in *puLastPress means that no press is pending, so a tick count of 0 is stored as 1.
        DWORD uNow = GetTickCount();
        if (uNow == 0)
            uNow = 1;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. A hit clears the time before going back, so a third quick press starts a new
        // pair.
        if (*puLastPress && uNow - *puLastPress < 300) {
            *puLastPress = 0;
            fnBack();
        } else {
            *puLastPress = uNow;
        }
    };
}

size_t PrintArticleOrList(CTextPage& page, int iYear, bool bArticle, TRichEdit* pEdit, TListBox* pList)
{
    if (bArticle)
        return PrintTextLines(page, TextBoxLines(pEdit), iYear, false);
    std::vector<std::string> aRows;
    // A negative top index is raised to 0 so that Get is not asked for a row before the first.
    for (int i = std::max(0, pList->TopIndex()); i < pList->Count(); i++)
        aRows.push_back(pList->Items()->Get(i));
    return PrintTextLines(page, aRows, iYear, true);
}
