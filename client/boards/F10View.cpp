/*
 * Shows the text sections of one stock, with two rows of tabs above a read-only text box and boxes
 * for the previous and next stock. LoadText first asks for the index; if a request is queued it
 * stops there, and VN_INFO_DATA continues the work later. Otherwise LoadIndex reads the index file
 * into m_abIndex, and ShowSection reads the chosen byte range from the text file or requests it.
 * Stepping to another stock changes m_Attr and goes through Reload, which starts this path again.
 * Painting and hit testing share F10HeaderOf and F10TabRect, so the drawn tabs and the clickable
 * ones agree.
 */
#include "client/boards/F10View.h"

#include "client/boards/TextPane.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/gdi/Gdi.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// As an offset this means the whole file: reading starts at 0 and the entry's own length is
// ignored.
constexpr uint32_t F10_WHOLE_FILE = 0xFFFFFFFFu;
constexpr size_t F10_FIRST_PIECE = 4096;

// Little-endian, put together byte by byte because the fields lie at odd offsets (155 and 159) in
// the record.
uint32_t GetU32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A field filled to nMax without a NUL is refused as well, since the code is afterwards passed on
// as a C string.
bool IsPlainCode(const char* sz, size_t nMax)
{
    const size_t n = strnlen(sz, nMax);
    if (n == 0 || n >= nMax)
        return false;
    for (size_t i = 0; i < n; i++) {
        const char c = sz[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}
} // namespace

// p must have 163 readable bytes: 64 of title from 11, 80 of server name from 75, then two 4-byte
// numbers at 155 and 159. The text fields may be full without a NUL, hence strnlen.
F10Entry ReadF10Entry(const BYTE* p)
{
    const char* szTitle = reinterpret_cast<const char*>(p + 11);
    const char* szServer = reinterpret_cast<const char*>(p + 75);
    return {std::string(szTitle, strnlen(szTitle, 64)), std::string(szServer, strnlen(szServer, 80)), GetU32(p + 155),
            GetU32(p + 159)};
}

// Fits up to eight 75-pixel tab columns between the stock's own box and the previous/next boxes. A
// width of 800 gives (800 - 210) / 75 = 7 columns, and the two boxes start at x = 105 + 525 = 630.
F10Header F10HeaderOf(int iWidth)
{
    F10Header h {};
    h.nColumns = std::clamp((iWidth - 210) / 75, 0, 8);
    if (iWidth < 210)
        h.nColumns = 0;
    const int x = 105 + 75 * h.nColumns;
    h.rcPrev = RECT {x, 2, x + 85, 26};
    h.rcNext = RECT {x, 26, x + 85, 50};
    h.bHint = iWidth < F10_WIDE;
    // The hint line takes 24 pixels, which push the separator from 56 down to 80; Resize reserves
    // the same 24.
    h.ySeparator = h.bHint ? 80 : 56;
    return h;
}

RECT F10TabRect(int r, int c)
{
    return RECT {95 + 75 * c, 2 + 24 * r, 170 + 75 * c, 26 + 24 * r};
}

// Tabs are numbered along the first row, then the second, so a tab's number depends on the width:
// with 7 columns, row 1 column 2 is 2 + 7 = 9. Right and bottom edges are excluded, so a point on
// a shared border belongs to one tab only. Gives -1 outside the tabs.
int F10TabAt(int iWidth, int x, int y)
{
    const int n = F10HeaderOf(iWidth).nColumns;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < n; c++) {
            const RECT rc = F10TabRect(r, c);
            if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
                return c + r * n;
        }
    return -1;
}

// True only when enough of the section is on disk to be shown; on false *pText is empty, so a
// caller can't display a fragment.
bool ReadF10Section(const char* szPath, uint32_t uOffset, uint32_t uLength, std::string* pText)
{
    pText->clear();
    const int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return false;
    const int64_t iSize = PlatLength(fd);
    int64_t iStart = uOffset == F10_WHOLE_FILE ? 0 : int64_t(uOffset);
    int64_t iLength = uOffset == F10_WHOLE_FILE ? iSize : int64_t(uLength);
    iLength = std::min<int64_t>(iLength, F10_TEXT_LIMIT);
    bool bPresent = false;
    // Also rejects a failed length query, an empty section and a start at or past the end of the
    // file, which keeps iSize - iStart below positive.
    if (iSize >= 0 && iLength > 0 && iStart < iSize && PlatSeek(fd, iStart, PF_SEEK_SET) == iStart) {
        const int64_t iHave = std::min(iLength, iSize - iStart);
        pText->resize(size_t(iHave));
        const int64_t iRead = PlatRead(fd, pText->data(), size_t(iHave));
        pText->resize(iRead > 0 ? size_t(iRead) : 0);
        // The first piece must be there whole, and must not begin with a NUL.
        const size_t nFirst = size_t(std::min<int64_t>(iLength, F10_FIRST_PIECE));
        // For a capped length of 10000, 5000 bytes on disk are accepted and shown as they are,
        // while 3000 fail against the 4096 needed. A section of 500 bytes must be complete.
        bPresent = pText->size() >= nFirst && (*pText)[0] != '\0';
    }
    PlatClose(fd);
    if (!bPresent)
        pText->clear();
    return bPresent;
}

namespace boards {

// Inside this namespace TTextForm is this class and ::TTextForm its base; dropping the :: from the
// base calls below would make those methods call themselves.
TTextForm::TTextForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : ::TTextForm(pPage, pAttr, pViewData, pHistory, pNode)
{
    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetParent(this);
    RichEdit1->SetReadOnly(true);
    RichEdit1->SetScrollBars(ssVertical);
    RichEdit1->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_ESCAPE) {
            // Posted rather than sent, so the key handler has returned before the page acts on the
            // message. Clearing Key keeps the box from handling Esc too.
            PostMessage(PageWindow(), UM_PANE_BACK, 0, PaneParam());
            Key = 0;
        }
    };
    RichEdit1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { MakeActive(); };
    PopupMenu1 = BuildTextBoxMenu(
        this, RichEdit1, [this] { PostMessage(PageWindow(), UM_PANE_BACK, 0, PaneParam()); }, [this] { PrintView(); },
        this, LinkItem::First);
    // Both set up the text box only once RichEdit1 exists, so they come after its creation.
    ApplyColors();
    Resize();
}

TTextForm::~TTextForm() = default;

bool TTextForm::FilePath(const char* szSuffix, char* szPath) const
{
    const STKPTR s = Stock();
    const NameTableRow* pRow = GetNameRow(s);
    if (!pRow || s.m_byMarket >= MAX_MARKETS || !g_apMarkets[s.m_byMarket])
        return false;
    // Codes from the server become path parts only when they are plain letters and digits.
    if (!IsPlainCode(pRow->m_szCode, sizeof pRow->m_szCode))
        return false;
    return StockFilePath(szPath, g_apMarkets[s.m_byMarket]->m_sInfo, "base", pRow->m_szCode, szSuffix);
}

// True only when a request was queued; LoadText then waits for the answer instead of reading the
// file.
bool TTextForm::RequestIndex()
{
    if (!g_pNormalClnt)
        return false;
    const STKPTR s = Stock();
    const NameTableRow* pRow = GetNameRow(s);
    char szPath[MAX_PATH_LEN];
    // The path itself is not used here: FilePath serves as a test, so no index is requested for a
    // stock whose file could not be located.
    if (!pRow || s.m_byMarket > 3 || !m_Terminal.HasMarketRight(s.m_byMarket, pRow->m_byClass)
        || !FilePath("1.idx", szPath))
        return false;
    const bool bQueued = g_pNormalClnt->RequestF10Index(s.m_byMarket, s.m_wRow, F10_KIND, GetRequestTag());
    m_nIndexRequests += bQueued;
    return bQueued;
}

void TTextForm::LoadIndex()
{
    m_iSection = 0;
    // Cleared before reading, so a missing or short file leaves empty titles, which the tabs,
    // ShowSection and RequestSection treat as no section.
    std::memset(m_abIndex, 0, sizeof m_abIndex);
    char szPath[MAX_PATH_LEN];
    if (FilePath("1.idx", szPath)) {
        const int fd = PlatOpen(szPath, PF_READ);
        if (fd >= 0) {
            PlatRead(fd, m_abIndex, sizeof m_abIndex);
            PlatClose(fd);
        }
    }
    Invalidate();
}

// bRequest is false when called for arrived data: if the section still can't be read, the box
// stays empty instead of asking again and again.
void TTextForm::ShowSection(bool bRequest)
{
    RichEdit1->Lines()->Clear();
    const F10Entry e = Entry(m_iSection);
    char szPath[MAX_PATH_LEN];
    if (e.sTitle.empty() || !GetNameRow(Stock()) || !FilePath("1.txt", szPath))
        return;
    std::string sText;
    if (ReadF10Section(szPath, e.uOffset, e.uLength, &sText))
        ShowPlainText(RichEdit1, sText);
    else if (bRequest)
        RequestSection();
}

void TTextForm::RequestSection()
{
    const F10Entry e = Entry(m_iSection);
    const STKPTR s = Stock();
    const NameTableRow* pRow = GetNameRow(s);
    if (e.sTitle.empty() || !pRow || !g_pNormalClnt || s.m_byMarket > 3
        || !m_Terminal.HasMarketRight(s.m_byMarket, pRow->m_byClass))
        return;
    g_pNormalClnt->RequestF10Text(s.m_byMarket, s.m_wRow, F10_KIND, e.sServer.c_str(), e.uOffset, e.uLength,
                                  GetRequestTag());
    m_nSectionRequests++;
}

void TTextForm::InitAfterShow()
{
    LoadText();
    // Opened in the active pane, the text takes the keys at once: Esc goes back unclicked.
    if (m_bActive && RichEdit1->CanFocus())
        RichEdit1->SetFocus();
}

void TTextForm::LoadText()
{
    EnableTextLinks(RichEdit1);
    if (RequestIndex())
        return;
    LoadIndex();
    ShowSection(true);
}

void TTextForm::Reload()
{
    // The old index is dropped before the request, so the previous stock's tabs are not painted
    // while the new index is on its way.
    m_iSection = 0;
    std::memset(m_abIndex, 0, sizeof m_abIndex);
    Invalidate();
    LoadText();
}

// A non-null result has at least one item and a valid position, so callers may index it and take
// remainders by its size without further checks.
const std::vector<STKPTR>* TTextForm::List() const
{
    const std::vector<STKPTR>* p = StockListItems(m_Attr.m_List.m_uListHandle);
    // A list without items or a position outside it is not followed.
    if (!p || p->empty() || m_Attr.m_List.m_nListPos < 0 || size_t(m_Attr.m_List.m_nListPos) >= p->size())
        return nullptr;
    return p;
}

// Wraps around in a list: from position 0 of 5, the previous one is (0 + 5 - 1) % 5 = 4. Without a
// list the block's order is used, and when that gives back the same stock, the market's order.
STKPTR TTextForm::Neighbour(bool bNext) const
{
    const STKPTR s = Stock();
    if (const std::vector<STKPTR>* p = List()) {
        const size_t n = p->size(), i = size_t(m_Attr.m_List.m_nListPos);
        return (*p)[bNext ? (i + 1) % n : (i + n - 1) % n];
    }
    STKPTR t = bNext ? NextStockInBlock(WORD(m_Attr.m_uBlockId), s) : PrevStockInBlock(WORD(m_Attr.m_uBlockId), s);
    if (t == s && s.m_byMarket < MAX_MARKETS && g_apMarkets[s.m_byMarket])
        t = bNext ? g_apMarkets[s.m_byMarket]->NextStock(s) : g_apMarkets[s.m_byMarket]->PrevStock(s);
    return t;
}

void TTextForm::Step(bool bNext)
{
    // Taken before m_nListPos moves, because Neighbour reads that position; the other order would
    // skip a stock.
    const STKPTR t = Neighbour(bNext);
    if (const std::vector<STKPTR>* p = List()) {
        const int n = int(p->size());
        m_Attr.m_List.m_nListPos = (m_Attr.m_List.m_nListPos + (bNext ? 1 : n - 1)) % n;
    }
    m_Attr.m_Stock.Set(t);
    Reload();
}

int TTextForm::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    switch (iCode) {
    case VN_SHOW:
        ::TTextForm::Notify(iCode, stock, iParam, pData);
        Reload();
        break;
    case VN_INFO_DATA:
        // Answers for a stock the pane has since left are ignored. An iParam of 0 restarts the
        // load from the index; other values only retry the current section from the file.
        if (stock == Stock()) {
            if (iParam == 0)
                Reload();
            else
                ShowSection(false);
        }
        break;
    case VN_TIMER:
        // Goes to the text box, where Page Down scrolls the text; the form's own KeyDown would
        // take the same key as a step to the next stock.
        if (iParam == 0)
            PostMessage(RichEdit1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
        break;
    case VN_ZOOM:
        // Keeps the step within 0 to 10. ApplyColors adds the step minus 1 to the scheme's size,
        // so a size of 9 ranges from 8 to 18.
        if ((iParam > 0 && m_nFontStep <= 9) || (iParam < 0 && m_nFontStep >= 1)) {
            m_nFontStep += iParam > 0 ? 1 : -1;
            ApplyColors();
        }
        break;
    default:
        break;
    }
    return 1;
}

void TTextForm::ApplyColors()
{
    ::TTextForm::ApplyColors();
    if (!RichEdit1)
        return;
    const FontSpec& f = FontScheme[1];
    RichEdit1->SetColor(ColorScheme[26]);
    RichEdit1->Font()->SetName(f.m_szFace);
    RichEdit1->Font()->SetSize(f.m_nSize + m_nFontStep - 1);
    RichEdit1->Font()->SetColor(ColorScheme[45]);
    SetColor(ColorScheme[26]);
}

COLORREF TTextForm::CmdBoxBackColor() const
{
    return ColorScheme[26];
}

void TTextForm::Resize()
{
    ::TTextForm::Resize();
    if (!RichEdit1)
        return;
    const RECT rc = ClientRect();
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The box fills the pane below the header: at a height of 400 its top is at 64 in a wide pane
    // and at 88 in a narrow one, 8 pixels under the separator each time. A pane lower than the
    // header gives a height of 0.
    const int iBox = std::max(0, h - 64 - (w < F10_WIDE ? 24 : 0));
    RichEdit1->SetBounds(0, h - iBox, w, iBox);
    Invalidate();
}

void TTextForm::Paint()
{
    HDC hdc = Canvas()->Handle();
    const RECT rcClient = ClientRect();
    const int w = rcClient.right - rcClient.left;
    HBRUSH hBack = CreateSolidBrush(ColorScheme[26]);
    FillRect(hdc, &rcClient, hBack);
    DeleteObject(hBack);
    const F10Header head = F10HeaderOf(w);
    HBRUSH hFrame = CreateSolidBrush(ColorScheme[58]);
    // Neighbouring frames overlap by one pixel to draw a single line: the lower box starts at 25,
    // the upper one's last row, and each tab ends at 171 where the next begins at 170.
    auto frames = [&](int l, int r) {
        RECT a {l, 2, r, 26}, b {l, 25, r, 50};
        FrameRect(hdc, &a, hFrame);
        FrameRect(hdc, &b, hFrame);
    };
    for (int c = 0; c < head.nColumns; c++)
        frames(95 + 75 * c, 171 + 75 * c);
    frames(10, 85);
    frames(head.rcPrev.left, head.rcPrev.right);
    DeleteObject(hFrame);
    HPEN hPen = CreatePen(PS_SOLID, 1, ColorScheme[45]);
    HPEN hOldPen = SelectObject(hdc, hPen);
    MoveToEx(hdc, 0, head.ySeparator, nullptr);
    LineTo(hdc, w, head.ySeparator);
    // The pen has to leave the device context before it is deleted; the font below is handled the
    // same way.
    SelectObject(hdc, hOldPen);
    DeleteObject(hPen);

    HFONT hFont = CreateFont(14, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, GBK("宋体"));
    HFONT hOldFont = SelectObject(hdc, hFont);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ColorScheme[58]);
    auto text = [&](const std::string& s, RECT rc, UINT uAlign = DT_CENTER) {
        DrawText(hdc, s.c_str(), int(s.size()), &rc, uAlign | DT_VCENTER | DT_SINGLELINE);
    };
    auto nameOf = [](STKPTR s) {
        const NameTableRow* p = GetNameRow(s);
        return p ? std::string(p->m_szName, strnlen(p->m_szName, sizeof p->m_szName)) : std::string();
    };
    if (const NameTableRow* p = GetNameRow(Stock())) {
        text(nameOf(Stock()), RECT {10, 2, 85, 26});
        text(std::string(p->m_szCode, strnlen(p->m_szCode, sizeof p->m_szCode)), RECT {10, 26, 85, 50});
    }
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < head.nColumns; c++) {
            // Must stay the numbering F10TabAt uses, or a click would open another section than
            // the one drawn there.
            const int i = c + r * head.nColumns;
            const F10Entry e = Entry(i);
            if (e.sTitle.empty())
                continue;
            SetTextColor(hdc, ColorScheme[i == m_iSection ? 59 : 58]);
            // The title's first 8 bytes, a double-byte character never split.
            text(e.sTitle.substr(0, GbkCutLength(e.sTitle, 8)), F10TabRect(r, c));
        }
    SetTextColor(hdc, ColorScheme[58]);
    if (GetNameRow(Stock())) {
        text(nameOf(Neighbour(false)) + GBK("▲"), head.rcPrev);
        text(nameOf(Neighbour(true)) + GBK("▼"), head.rcNext);
    }
    if (head.bHint)
        text(GBK("请放大窗口查看完整内容。"), RECT {10, 50, w - 10, 74}, DT_LEFT);
    SelectObject(hdc, hOldFont);
    DeleteObject(hFont);
}

void TTextForm::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    ::TTextForm::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const RECT rc = ClientRect();
    const int w = rc.right - rc.left;
    const int iTab = F10TabAt(w, X, Y);
    if (iTab >= 0) {
        // A click on the current tab or on one without a title changes nothing, but it still ends
        // here and does not reach the boxes below.
        if (iTab != m_iSection && !Entry(iTab).sTitle.empty()) {
            m_iSection = iTab;
            ShowSection(true);
            Invalidate();
        }
        return;
    }
    const F10Header head = F10HeaderOf(w);
    for (bool bNext : {false, true}) {
        const RECT& box = bNext ? head.rcNext : head.rcPrev;
        if (X >= box.left && X < box.right && Y >= box.top && Y < box.bottom) {
            const WPARAM wKey = bNext ? VK_NEXT : VK_PRIOR;
            // A click on a box becomes a Page Up or Page Down key for the form, so mouse and
            // keyboard step through the same KeyDown. The text is cleared at once, before the
            // posted key is handled.
            PostMessage(Handle(), WM_KEYDOWN, wKey, 0);
            PostMessage(Handle(), WM_KEYUP, wKey, 0);
            RichEdit1->Lines()->Clear();
        }
    }
}

// Page Up and Page Down change the stock; other keys are swallowed as well, since Key is cleared
// in each case.
void TTextForm::KeyDown(WORD& Key, TShiftState)
{
    if (Key == VK_PRIOR || Key == VK_NEXT)
        Step(Key == VK_NEXT);
    Key = 0;
}

size_t TTextForm::PrintOn(CTextPage& page, int iYear)
{
    return PrintTextLines(page, TextBoxLines(RichEdit1), iYear, false);
}

void TTextForm::PrintView()
{
    PrintTextJob(this, [this](CTextPage& page, int iYear) { return PrintOn(page, iYear); });
}

void TTextForm::WndProc(TMessage& Message)
{
    // Link messages are offered to HandleTextLink first, and those it takes don't reach the base.
    // The test of RichEdit1 covers messages that come before the box is created.
    if (RichEdit1 && HandleTextLink(this, RichEdit1, Message))
        return;
    ::TTextForm::WndProc(Message);
}

} // namespace boards

TMultiViewChild* MakeF10View(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                             EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    return new boards::TTextForm(pPage, pAttr, pViewData, pHistory, pNode);
}
