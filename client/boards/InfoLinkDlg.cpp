/*
 * Runs the information-item window held in g_pInfoLinkDlg. ShowInfoItems creates or reuses it,
 * FillList reads the newest index entries from the cache file and lists them in reverse, and
 * OpenRow swaps the list for a text box with one item's text. A text the cache lacks is requested
 * from the quote service; the answer comes back through InfoItemsArrived, which refills the list
 * or redraws the open item without asking again. List rows and entry numbers run in opposite
 * directions, so converting one to the other depends on m_nEntries from the last load.
 */
#include "client/boards/InfoLinkDlg.h"

#include "client/boards/F10View.h"
#include "client/boards/TextPane.h"
#include "client/shell/Terminal.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Assembles the value low byte first, one byte at a time, so it works at the unaligned offsets 3
// and 7 that FillList passes and on a host of either byte order.
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

TInfoLinkDlg::TInfoLinkDlg(TComponent* AOwner, TTerminal& terminal, int iKind, int iEntry, STKPTR stock)
    : TForm(AOwner)
    , m_Stock(stock)
    , m_iKind(iKind)
    , m_Terminal(terminal)
{
    SetCaption(GBK("信息地雷"));
    SetBorderIcons(biSystemMenu | biMaximize);
    SetClientWidth(592);
    SetClientHeight(416);
    SetPosition(poDesktopCenter);
    SetFormStyle(fsStayOnTop);
    ListBox1 = new TListBox(this);
    ListBox1->SetParent(this);
    ListBox1->SetAlign(alClient);
    ListBox1->SetItemHeight(16);
    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetParent(this);
    RichEdit1->SetAlign(alClient);
    RichEdit1->SetReadOnly(true);
    RichEdit1->SetScrollBars(ssVertical);
    // The list and the text box both fill the client area, so one has to be hidden while the other
    // shows.
    RichEdit1->Hide();
    EnableTextLinks(RichEdit1);
    // Hiding instead of freeing keeps g_pInfoLinkDlg valid, and the next ShowInfoItems reuses the
    // window with its loaded entries.
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    ListBox1->OnDblClick = [this](TObject* s) { ListBox1DblClick(s); };
    ListBox1->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_RETURN)
            ListBox1DblClick(nullptr);
        else if (Key == VK_ESCAPE)
            Hide();
        else
            return;
        // A zero key counts as handled. Keys other than Enter and Escape returned above and keep
        // their normal effect in the list.
        Key = 0;
    };
    WireArticleBox(RichEdit1, &m_uLastPress, [this] { BackToList(); }, nullptr);
    BuildTextBoxMenu(this, RichEdit1, [this] { BackToList(); }, nullptr);
    ApplyColors();
    FillList();
    // Has to follow FillList, because RowOfEntry answers -1 until m_nEntries is set.
    ListBox1->SetItemIndex(RowOfEntry(iEntry));
}

TInfoLinkDlg::~TInfoLinkDlg()
{
    if (g_pInfoLinkDlg == this)
        g_pInfoLinkDlg = nullptr;
}

// The code becomes part of a file name, so only ASCII letters and digits pass; an empty code, or
// one that fills its field with no terminator, is refused. Also false when the instrument has no
// name row or its market is not set up.
bool TInfoLinkDlg::FilePath(const char* szExtension, char* szPath) const
{
    const NameTableRow* pRow = GetNameRow(m_Stock);
    if (!pRow || m_Stock.m_byMarket >= MAX_MARKETS || !g_apMarkets[m_Stock.m_byMarket])
        return false;
    const size_t n = strnlen(pRow->m_szCode, sizeof pRow->m_szCode);
    if (n == 0 || n >= sizeof pRow->m_szCode)
        return false;
    for (size_t i = 0; i < n; i++) {
        const char c = pRow->m_szCode[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof szSuffix, "%u%s", unsigned(uint8_t(m_iKind)), szExtension);
    return StockFilePath(szPath, g_apMarkets[m_Stock.m_byMarket]->m_sInfo, "base", pRow->m_szCode, szSuffix);
}

// Keeps the last 128 whole entries at most, in file order, so entry 0 is the oldest one loaded.
// The count is zeroed first and stays 0 on any failure, which leaves the list empty.
void TInfoLinkDlg::LoadEntries()
{
    m_nEntries = 0;
    m_nIndexReads++;
    char szPath[MAX_PATH_LEN];
    if (!FilePath(".idx", szPath))
        return;
    const int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return;
    // The division drops an incomplete entry at the end. With 300 entries, m is 128 and reading
    // starts at entry 172, byte 44032.
    const int64_t n = std::max<int64_t>(0, PlatLength(fd)) / F10_ENTRY_SIZE;
    const int64_t m = std::min<int64_t>(n, INFO_ITEMS_KEPT);
    if (m > 0) {
        // Allocated once at full size, so later loads of any count fit without a new buffer.
        if (!m_pEntries)
            m_pEntries.reset(new uint8_t[size_t(INFO_ITEMS_KEPT) * F10_ENTRY_SIZE]);
        if (PlatSeek(fd, (n - m) * F10_ENTRY_SIZE, PF_SEEK_SET) == (n - m) * F10_ENTRY_SIZE) {
            const int64_t iRead = PlatRead(fd, m_pEntries.get(), size_t(m) * F10_ENTRY_SIZE);
            m_nEntries = iRead > 0 ? int(iRead / F10_ENTRY_SIZE) : 0;
        }
    }
    PlatClose(fd);
}

void TInfoLinkDlg::FillList()
{
    ListBox1->Items()->Clear();
    BackToList();
    LoadEntries();
    // From the last entry to the first, so row 0 is the newest; OpenRow and RowOfEntry undo this
    // order.
    for (int i = m_nEntries; i-- > 0;) {
        const uint8_t* p = m_pEntries.get() + size_t(i) * F10_ENTRY_SIZE;
        const F10Entry e = ReadF10Entry(p);
        // At most 63 bytes, a double-byte character never split.
        const std::string sTitle = e.sTitle.substr(0, GbkCutLength(e.sTitle, 63));
        const int nChars = e.uOffset == 0xFFFFFFFFu ? 0 : int(e.uLength / 2);
        char sz[160];
        // Kind 2 shows a decimal date from byte 3: 20240315 prints as 2024.03.15. Other kinds show
        // a time from byte 7: 93005 prints as 09:30:05.
        if (m_iKind == 2) {
            const uint32_t d = GetU32(p + 3);
            std::snprintf(sz, sizeof sz, "%u.%02u.%02u %s (%i", d / 10000, d / 100 % 100, d % 100, sTitle.c_str(),
                          nChars);
        } else {
            const uint32_t t = GetU32(p + 7);
            std::snprintf(sz, sizeof sz, "%02u:%02u:%02u %s (%i", t / 10000, t / 100 % 100, t % 100, sTitle.c_str(),
                          nChars);
        }
        ListBox1->Items()->Add(std::string(sz) + GBK("字)"));
    }
}

void TInfoLinkDlg::ShowItems(int iKind, int iEntry, STKPTR stock)
{
    if (!(stock == m_Stock) || iKind != m_iKind) {
        m_Stock = stock;
        m_iKind = iKind;
        FillList();
    }
    ListBox1->SetItemIndex(RowOfEntry(iEntry));
    BackToList();
}

void TInfoLinkDlg::OpenRow(bool bRequest)
{
    const int iRow = ListBox1->ItemIndex();
    if (iRow < 0 || iRow >= m_nEntries)
        return;
    RichEdit1->Lines()->Clear();
    ListBox1->Hide();
    RichEdit1->Show();
    // Turns the row back into an entry number: with 5 entries, row 0 is entry 4.
    ShowItemText(m_nEntries - iRow - 1, bRequest);
}

void TInfoLinkDlg::ListBox1DblClick(TObject*)
{
    OpenRow(true);
}

void TInfoLinkDlg::ShowItemText(int iEntry, bool bRequest)
{
    const F10Entry e = ReadF10Entry(m_pEntries.get() + size_t(iEntry) * F10_ENTRY_SIZE);
    char szPath[MAX_PATH_LEN];
    std::string sText;
    if (FilePath(".txt", szPath) && ReadF10Section(szPath, e.uOffset, e.uLength, &sText)) {
        ShowPlainText(RichEdit1, sText);
    } else if (bRequest) {
        const NameTableRow* pRow = GetNameRow(m_Stock);
        // Without a client, a name row or the right to the market nothing is asked, and the box
        // stays empty.
        if (g_pNormalClnt && pRow && m_Terminal.HasMarketRight(m_Stock.m_byMarket, pRow->m_byClass)) {
            g_pNormalClnt->RequestF10Text(m_Stock.m_byMarket, m_Stock.m_wRow, m_iKind, e.sServer.c_str(), e.uOffset,
                                          e.uLength, 0);
            m_nTextRequests++;
        }
    }
    if (RichEdit1->CanFocus())
        RichEdit1->SetFocus();
}

// The answer is matched by kind and instrument, not by item, so the selected row's text is simply
// read again. Passing false keeps a text that is still missing from being requested over and over.
void TInfoLinkDlg::ReloadItemText(int iKind, STKPTR stock)
{
    if (iKind == m_iKind && stock == m_Stock && RichEdit1->Visible())
        OpenRow(false);
}

void TInfoLinkDlg::BackToList()
{
    RichEdit1->Hide();
    ListBox1->Show();
    // FillList also calls this from the constructor, when the window may not be able to take the
    // focus yet.
    if (ListBox1->CanFocus())
        ListBox1->SetFocus();
}

void TInfoLinkDlg::ApplyColors()
{
    SetColor(ColorScheme[26]);
    const FontSpec& f = FontScheme[1];
    for (TWinControl* p : {static_cast<TWinControl*>(ListBox1), static_cast<TWinControl*>(RichEdit1)}) {
        p->SetColor(ColorScheme[26]);
        p->Font()->SetName(f.m_szFace);
        p->Font()->SetSize(f.m_nSize);
        p->Font()->SetColor(ColorScheme[45]);
    }
    // Rows 1.6 times the height of a character in the list's font.
    ListBox1->SetItemHeight(int(1.6 * ListTextHeight(ListBox1, "啊")));
}

void TInfoLinkDlg::WndProc(TMessage& Message)
{
    if (RichEdit1 && HandleTextLink(this, RichEdit1, Message))
        return;
    TForm::WndProc(Message);
}

void InfoItemsArrived(unsigned uType, unsigned uKind, STKPTR stock)
{
    TInfoLinkDlg* p = g_pInfoLinkDlg;
    if (!p || !p->Visible() || uKind == F10_KIND)
        return;
    // An index answer for another instrument or kind is dropped here; for a text answer
    // ReloadItemText makes the same test.
    if (uType == 40 && int(uKind) == p->m_iKind && stock == p->m_Stock)
        p->FillList();
    else if (uType == 41)
        p->ReloadItemText(int(uKind), stock);
}

void ShowInfoItems(TTerminal& terminal, int iKind, int iEntry, STKPTR stock)
{
    if (g_pInfoLinkDlg)
        g_pInfoLinkDlg->ShowItems(iKind, iEntry, stock);
    else
        g_pInfoLinkDlg = new TInfoLinkDlg(terminal.WindowForm(), terminal, iKind, iEntry, stock);
    g_pInfoLinkDlg->Show();
    g_pInfoLinkDlg->SetFocus();
}
