// The quote board's menu: switching the pane, block tabs and user blocks, alarms, hidden
// codes, the column editor, linkage, properties; printing the board and dropping an
// instrument on it.
#include "client/boards/AdjTitle.h"
#include "client/boards/Report.h"
#include "client/boards/TextPane.h"

#include "client/shell/Alarm.h"
#include "client/shell/EdtBlk.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/FileKeep.h"
#include "dio/HotKey.h"
#include "dio/MarketData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/Printers.h"
#include "platform/win/MsgBox.h"
#include "platform/win/PlainWnd.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>
#include <limits>

namespace {

// One less than the buffer in ReadHiddenCodes, which needs the last byte for the closing zero.
// H1Click tests a list against it before writing.
constexpr size_t kHiddenListMax = 4095; // characters of one block's hidden-code list

bool IsSystemKind(const BlockRecord* p)
{
    // Relies on the order of the kind constants: whatever is not above BLOCK_PRESET counts as a
    // system block. No block at all is neither system nor user, so callers can pass m_pCurBlock
    // unchecked.
    return p && p->m_uKind <= BLOCK_PRESET;
}

bool IsUserKind(const BlockRecord* p)
{
    return p && p->m_uKind == BLOCK_USER;
}

std::string HideFile()
{
    return std::string(g_szUserPath) + "HideCode.ini";
}

std::string NameOf(const BlockRecord* p)
{
    // Unlike the kind tests above, this reads the block at once, so the caller has to know that
    // there is one.
    return std::string(p->m_szName, strnlen(p->m_szName, sizeof p->m_szName));
}

std::string CodeOf(STKPTR stock)
{
    const NameTableRow* p = GetNameRow(stock);
    // An empty code means the instrument has no name row; H1Click then takes the row off the board
    // without saving a code.
    return p ? std::string(p->m_szCode, strnlen(p->m_szCode, sizeof p->m_szCode)) : std::string();
}

// The member index of the instrument in the block, -1 when it is not one.
int MemberIndex(const BlockRecord* p, BYTE byMarket, WORD wRow)
{
    if (!p || !p->m_pItems)
        return -1;
    // Market and row identify a member; the class is not compared, so two entries that differ in
    // class alone count as the same instrument.
    for (int i = 0; i < p->m_uCount; i++)
        if (p->m_pItems[i].m_uMarket == byMarket && p->m_pItems[i].m_uRow == wRow)
            return i;
    return -1;
}

void Renumber(BlockRecord* p)
{
    // After a member was removed, moved or inserted, the stored order has to match the array index
    // again. Flash stamps and change flags are dropped with it, so no member goes on flashing at a
    // new place.
    for (int i = 0; i < p->m_uCount; i++) {
        BlockItem& it = p->m_pItems[i];
        it.m_uOrder = WORD(i);
        it.m_uFlashStamp = 0;
        it.m_uChangeFlags = 0;
    }
}

// Boxes and dialogs run with the modal flag up: no hot key replaces the pane meanwhile.
void ErrorBox(HWND hOwner, const char* szText)
{
    const CModalFlag modal(1);
    MessageBox(hOwner, GBK(szText), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void TellHiddenCodesNotSaved(HWND hOwner)
{
    const CModalFlag modal(1);
    TellSaveFailed(hOwner, "隐藏的商品", HideFile().c_str());
}

// True when the board is still a pane of the page it was on before a modal loop.
bool StillOnPage(const TMultiViewMain* pPage, const TReport* pBoard)
{
    // The board goes in as a bare address and nothing is read from it here, because it may have
    // been destroyed during the modal loop. That is also why callers copy m_pPage to a local
    // before the loop instead of reading it afterwards.
    return pPage && pPage->LivePane(reinterpret_cast<LPARAM>(pBoard)) == pBoard;
}

// The key text of a command's hot key for a menu caption.
std::string HotkeyCaptionOf(int iCommand)
{
    char sz[64] = {};
    // Commands count from 1 and the table from 0, so command 44 is entry 43. A number out of range
    // gives an empty text.
    if (iCommand >= 1 && iCommand <= HOTKEY_COMMANDS)
        FormatHotkeyCaption(&HotKeyTable[iCommand - 1], sz, sizeof sz);
    return sz;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The menu

void TReport::BuildPopupMenu()
{
    // One menu serves the grid, the tabs and both scroll bars. What is fixed is built here once;
    // what depends on the current block is set by PopupMenu1Popup each time the menu opens.
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetAutoPopup(true);
    // A null handler leaves the item without a click, which suits submenu parents and the "-"
    // separators.
    auto add = [this](TMenuItem* pParent, const char* szCaption, void (TReport::*fn)(TObject*)) {
        auto* p = new TMenuItem(PopupMenu1);
        p->SetCaption(GBK(szCaption));
        if (fn)
            p->OnClick = [this, fn](TObject* s) { (this->*fn)(s); };
        pParent->Add(p);
        return p;
    };
    // These items differ in the message alone, so each click carries its message number to
    // ShowInPane.
    auto show = [this](TMenuItem* pParent, const char* szCaption, UINT uMsg) {
        auto* p = new TMenuItem(PopupMenu1);
        p->SetCaption(GBK(szCaption));
        p->OnClick = [this, uMsg](TObject*) { ShowInPane(uMsg); };
        pParent->Add(p);
        return p;
    };
    TMenuItem* root = PopupMenu1->Items();
    P1 = add(root, "变换画面(&P)", nullptr);
    T1 = show(P1, "闪电图(&T)", UM_PANE_SHOW_TICK);
    M1 = show(P1, "分时图(&M)", UM_PANE_SHOW_TREND);
    KK1 = show(P1, "K线图(&K)", UM_PANE_SHOW_KLINE);
    add(P1, "-", nullptr);
    N6 = show(P1, "新闻资讯      F9", UM_PANE_SHOW_NEWS);
    add(root, "-", nullptr);
    N1 = add(root, "添加板块      Ctrl+M", &TReport::N1Click);
    N3 = add(root, "关闭板块      Ctrl+C", &TReport::N3Click);
    N12 = add(root, "板块设置(&B)", &TReport::N12Click);
    add(root, "-", nullptr);
    A1 = add(root, "加入自选      Ctrl+Z", nullptr);
    N8 = add(root, "加入预警(&A)", &TReport::N8Click);
    N9 = add(root, "删除(&D)", &TReport::N9Click);
    H1 = add(root, "隐藏(&H)", &TReport::H1Click);
    // This item and W1 start hidden and appear when the menu opens over a system block.
    H1->SetVisible(false);
    W1 = add(root, "取消隐藏(&W)", &TReport::W1Click);
    W1->SetVisible(false);
    add(root, "-", nullptr);
    N10 = add(root, "编辑栏目(&E)", &TReport::N10Click);
    NSync = AddLinkItem(PopupMenu1, root->Count(), this);
    N11 = add(root, "打印(&P)", &TReport::N11Click);
    add(root, "-", nullptr);
    O1 = add(root, "属性(&O)", &TReport::O1Click);
    PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
    DrawGrid1->SetPopupMenu(PopupMenu1);
    Tabs->SetPopupMenu(PopupMenu1);
    ScrollBar1->SetPopupMenu(PopupMenu1);
    ScrollBar2->SetPopupMenu(PopupMenu1);
}

void TReport::PopupMenu1Popup(TObject*)
{
    // The submenu is rebuilt at each opening, because user blocks can be added, renamed or removed
    // in between. Without the clearing the entries would pile up.
    A1->Clear();
    for (int i = 0; i < g_nBlocks && i < MAX_BLOCKS; i++) {
        const BlockRecord& b = g_Blocks[i];
        if (!b.m_bUsed || b.m_uKind != BLOCK_USER)
            continue;
        auto* p = new TMenuItem(PopupMenu1);
        p->SetCaption(NameOf(&b));
        // The item keeps the block's id, not its place in the table. AddSelectedToBlock looks the
        // id up again at the click, so a block that has gone by then is simply not found.
        p->Tag = b.m_uId;
        p->OnClick = [this](TObject* s) { AddToUserBlock(s); };
        A1->Add(p);
    }
    // The last tab cannot be closed, so the board keeps at least one block.
    N3->SetEnabled(m_nTabs > 1);
    const BlockRecord* pBlock = m_pCurBlock;
    // Deleting belongs to user blocks, hiding and unhiding to system blocks. With no current block
    // the three items are all invisible.
    N9->SetVisible(IsUserKind(pBlock));
    H1->SetVisible(IsSystemKind(pBlock));
    W1->SetVisible(IsSystemKind(pBlock));
    // Alarms are offered once the alarm editor is there to take them.
    N8->SetEnabled(Parts().m_pfnEditAlarm != nullptr);
    NSync->SetChecked(m_bLinked != 0);
}

void TReport::UpdateHotkeyCaptions()
{
    // The numbers are 1-based commands in the hot key table. Captions are put together anew from
    // it, so the keys written in BuildPopupMenu are just the starting texts.
    N6->SetCaption(GBK("新闻资讯      ") + HotkeyCaptionOf(44));
    N1->SetCaption(GBK("添加板块      ") + HotkeyCaptionOf(63));
    N3->SetCaption(GBK("关闭板块      ") + HotkeyCaptionOf(64));
    A1->SetCaption(GBK("加入自选      ") + HotkeyCaptionOf(65));
    const std::string sAlarm = HotkeyCaptionOf(81);
    // With no key assigned the caption falls back to its access letter instead of ending in
    // blanks.
    N8->SetCaption(sAlarm.empty() ? GBK("加入预警(&A)") : GBK("加入预警      ") + sAlarm);
    TChildView::UpdateHotkeyCaptions();
}

void TReport::ShowInPane(UINT uMsg)
{
    // Posted, not sent: the menu's click handler returns before the page handles the message and
    // possibly replaces this board.
    if (HWND h = PageWindow())
        PostMessage(h, uMsg, 0, PaneParam());
}

void TReport::N1Click(TObject*)
{
    if (m_nTabs >= BOARD_MAX_TABS) {
        const CModalFlag modal(1);
        MessageBox(Handle(), GBK("最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  "), GBK("提示"),
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Kept in a local because the board may be gone when the dialog returns; StillOnPage has to be
    // asked before a member of this is touched.
    TMultiViewMain* pPage = m_pPage;
    std::unique_ptr<TEdtBlk> pDialog(MakeEdtBlk(this, m_Terminal, BLOCK_MARKET, BLOCK_USER, 0));
    pDialog->SetCaption(GBK("添加板块"));
    {
        // The braces end the modal flag as soon as the dialog closes, so the flag no longer covers
        // the work that follows.
        const CModalFlag modal(1);
        pDialog->ShowModal();
    }
    if (pDialog->m_bConfirmed && StillOnPage(pPage, this))
        AddBlockTab(pDialog->m_uChosen);
}

void TReport::N12Click(TObject*)
{
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->MenuItem144Click(nullptr);
}

void TReport::AddToUserBlock(TObject* Sender)
{
    // A sender that is not a menu item gives null here and is ignored.
    if (auto* p = dynamic_cast<TMenuItem*>(Sender))
        AddSelectedToBlock(WORD(p->Tag));
}

void TReport::AddSelectedToBlock(WORD uBlockId)
{
    // Grid row 0 is the header, so grid row 1 is m_aRows[0]. A selection on the header gives -1
    // and is refused below.
    const int i = DrawGrid1->Row() - 1;
    BlockRecord* pBlock = FindBlockById(uBlockId);
    if (i < 0 || i >= m_nRows || !pBlock || !pBlock->m_bUsed || !pBlock->m_pItems)
        return;
    // Boards never change the system blocks.
    if (!IsUserKind(pBlock))
        return;
    const BOARD_ROW& r = m_aRows[size_t(i)];
    const STKPTR stock(r.m_byMarket, r.m_byClass, r.m_wRow);
    // Saving depends on the append having succeeded, and a full block is not tried at all. The
    // views are told in either case.
    if (pBlock->m_uCount < BOARD_MAX_ROWS && AppendStockToBlock(pBlock, stock))
        SaveUserBlocksOrTell(Handle());
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->BroadcastToViews(VN_BLOCK, stock, uBlockId, nullptr);
}

void TReport::N8Click(TObject*)
{
    // The data subscription is renewed only after an alarm was really added.
    if (AddAlarmThroughEditor(this, Stock()))
        PostResubscribe();
}

void TReport::BlockMembersChanged(STKPTR stock, int iSelect)
{
    // Shared end of N9Click and DropStockOnBoard, called once the block's items are already
    // changed. The order matters: number the members, copy them to the board's rows, save, let the
    // views reload, and select last, since a reload may sort the rows. iSelect is the grid row to
    // fall back on.
    Renumber(m_pCurBlock);
    CopyBlockRows();
    SaveUserBlocksOrTell(Handle());
    // A new day while a failure was told may have rebuilt the blocks without this one: the
    // rebuild has told every view.
    if (!m_pCurBlock)
        return;
    m_bResetPos = 0;
    // Every view showing the block reloads it, this board too; one outside the main window's
    // page reloads on its own.
    const int32_t nSerial = m_nSortSerial;
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->BroadcastToViews(VN_BLOCK, stock, m_pCurBlock->m_uId, nullptr);
    // An unchanged serial shows that the broadcast did not reload this board, so it is done here;
    // a changed one avoids loading twice.
    if (m_nSortSerial == nSerial)
        ReloadCurrentTab();
    // The reload may have sorted the rows: the instrument's own row is selected.
    const int r = FindRowOf(stock);
    // FindRowOf gives a positive grid row when the instrument is on the board. After a deletion it
    // no longer is, and the caller's iSelect is used.
    SelectRowQuietly(r > 0 ? r : iSelect, false);
    DrawGrid1->Invalidate();
    if (r > 0)
        m_Attr.m_Stock.Set(stock);
}

void TReport::N9Click(TObject*)
{
    BlockRecord* pBlock = m_pCurBlock;
    const int r = DrawGrid1->Row();
    const int i = r - 1;
    // The index is tested against the board's rows and the block's count separately, because
    // hidden or not yet reloaded members can make the two differ.
    if (!IsUserKind(pBlock) || !pBlock->m_pItems || i < 0 || i >= m_nRows || i >= pBlock->m_uCount)
        return;
    // The row's own instrument goes, wherever a ranked sort put it.
    const BOARD_ROW& row = m_aRows[size_t(i)];
    const int u = MemberIndex(pBlock, row.m_byMarket, row.m_wRow);
    if (u < 0)
        return;
    const STKPTR stock(row.m_byMarket, row.m_byClass, row.m_wRow);
    // Closes the gap by moving the tail down one place. With 5 members and u = 2, the 5 - 2 - 1 =
    // 2 items behind it move; for the last member the size is zero and nothing moves.
    std::memmove(&pBlock->m_pItems[u], &pBlock->m_pItems[u + 1], size_t(pBlock->m_uCount - u - 1) * sizeof(BlockItem));
    // Lowered before the row to select is worked out: deleting grid row 5 of 5 gives min(4, 5) =
    // 4, the new last row, while deleting row 2 stays on 2, now the next instrument.
    pBlock->m_uCount--;
    // The row that took its place is selected, or the last one.
    BlockMembersChanged(stock, std::min<int>(pBlock->m_uCount, r));
}

void TReport::H1Click(TObject*)
{
    const int r = DrawGrid1->Row();
    if (!IsSystemKind(m_pCurBlock) || r < 1 || r > m_nRows)
        return;
    const BOARD_ROW& row = m_aRows[size_t(r - 1)];
    const std::string sCode = CodeOf(STKPTR(row.m_byMarket, row.m_byClass, row.m_wRow));
    const std::string sName = NameOf(m_pCurBlock);
    const std::vector<std::string> codes = ReadHiddenCodes(sName.c_str());
    // A missing code or one already on the list leaves the saved entry alone; the row is taken off
    // the board all the same.
    if (!sCode.empty() && std::find(codes.begin(), codes.end(), sCode) == codes.end()) {
        std::string sList;
        for (const std::string& s : codes)
            sList += s + ',';
        sList += sCode;
        // A list beyond the limit is not written, since ReadHiddenCodes could not read it back
        // whole. The failure message belongs to a write that was tried.
        if (sList.size() <= kHiddenListMax
            && !WritePrivateProfileString("Hide", sName.c_str(), sList.c_str(), HideFile().c_str()))
            TellHiddenCodesNotSaved(Handle());
    }
    // The row leaves the board; the block keeps it.
    const int i = r - 1;
    std::memmove(&m_aRows[size_t(i)], &m_aRows[size_t(i) + 1], size_t(m_nRows - i - 1) * sizeof(BOARD_ROW));
    // The keys run parallel to the rows, so the same gap has to be closed in both or later rows
    // would carry their neighbour's key.
    std::memmove(&m_aKeys[size_t(i)], &m_aKeys[size_t(i) + 1], size_t(m_nRows - i - 1) * sizeof(double));
    m_nRows--;
    RowsChanged();
    // The grid keeps the header and at least one body row, even when the last instrument was
    // hidden.
    DrawGrid1->SetRowCount(std::max(m_nRows + 1, 2));
    // The next row moves into the place of the hidden one and is selected; hiding row 10 of 10
    // gives min(10, 9) = 9. On an emptied board the blank row 1 is selected.
    SelectRowQuietly(std::min(r, std::max(m_nRows, 1)), false);
    UpdateVScrollBar();
    DrawGrid1->Invalidate();
}

void TReport::W1Click(TObject*)
{
    if (!IsSystemKind(m_pCurBlock))
        return;
    // Replaces the block's whole entry, so its hidden codes come back together, not one by one.
    // The reload below runs even when the write failed.
    if (!WritePrivateProfileString("Hide", NameOf(m_pCurBlock).c_str(), "", HideFile().c_str()))
        TellHiddenCodesNotSaved(Handle());
    ReloadCurrentTab();
}

void TReport::N10Click(TObject*)
{
    TAdjTitle dialog(this);
    // Opens the editor on the column table that the current block uses, which need not be the same
    // for each block.
    dialog.SelectTable(ColumnTableOf(m_pCurBlock));
    TMultiViewMain* pPage = m_pPage;
    int iResult;
    {
        const CModalFlag modal(1);
        iResult = dialog.ShowModal();
    }
    // The reload is what brings edited columns onto the board; after a cancel, or when the board
    // has left its page, nothing is touched.
    if (iResult == mrOk && StillOnPage(pPage, this))
        ReloadCurrentTab();
}

void TReport::NSyncClick(TObject*)
{
    ToggleLink(this);
}

void TReport::N11Click(TObject*)
{
    PrintView();
}

void TReport::O1Click(TObject*)
{
    TQuoteOptionDlg dialog(this, nullptr);
    dialog.m_Stock = Stock();
    // Only the wheel page: the dialog narrows to it.
    dialog.XPListBox1->SetVisible(false);
    dialog.Panel1->SetVisible(false);
    dialog.GroupBox1->SetVisible(false);
    dialog.GroupBox2->SetVisible(false);
    // The wheel panel moves to where the page list stood, and the buttons and the width are then
    // measured from its new left edge, so this has to come first.
    dialog.Panel2->SetLeft(dialog.XPListBox1->Left());
    dialog.Panel2->SetVisible(true);
    const int left = dialog.Panel2->Left();
    dialog.XPButton1->SetLeft(left + 286);
    dialog.XPButton2->SetLeft(left + 365);
    dialog.SetClientWidth(left + dialog.Panel2->Width() + 10);
    // OK keeps the choice for this board; nothing is written to the settings.
    dialog.XPButton1->OnClick = nullptr;
    const uint32_t p = m_Attr.m_uProperty;
    // The choice is 0 for neither flag, 1 for VP_WHEEL_PAGE and 2 for VP_WHEEL_STOCK; should both
    // be set, the stock flag wins. The switch below maps the same numbers back.
    dialog.XPComboBox2->SetItemIndex((p & VP_WHEEL_STOCK) ? 2 : (p & VP_WHEEL_PAGE) ? 1 : 0);
    TMultiViewMain* pPage = m_pPage;
    int iResult;
    {
        const CModalFlag modal(1);
        iResult = dialog.ShowModal();
    }
    if (iResult != mrOk || !StillOnPage(pPage, this))
        return;
    // Both flags are cleared first, so they cannot end up set together and choice 0 needs no code
    // of its own.
    m_Attr.m_uProperty &= ~uint32_t(VP_WHEEL_PAGE | VP_WHEEL_STOCK);
    switch (dialog.XPComboBox2->ItemIndex()) {
    case 1: m_Attr.m_uProperty |= VP_WHEEL_PAGE; break;
    case 2: m_Attr.m_uProperty |= VP_WHEEL_STOCK; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Printing

QImage BoardPrintImage(const QImage& picture, bool bTurned)
{
    // The four grid backgrounds of the present colour scheme are handed to PrintPicture; a turned
    // picture adds the button face colour as a fifth.
    std::vector<COLORREF> aWhite = {ColorScheme[CLR_GRID_ODD_ROW], ColorScheme[CLR_GRID_HEADER],
                                    ColorScheme[CLR_GRID_EVEN_ROW], ColorScheme[CLR_GRID_CURRENT_ROW]};
    if (bTurned)
        aWhite.push_back(ColorToRGB(clBtnFace));
    return PrintPicture(picture, bTurned, aWhite);
}

void TReport::PrintView()
{
    TMultiViewMain* pPage = m_pPage;
    TPrintDialog dialog(this);
    bool bChosen;
    {
        const CModalFlag modal(1);
        bChosen = dialog.Execute();
    }
    if (!bChosen || !StillOnPage(pPage, this))
        return;
    // Size and picture are taken after the dialog has closed and the board is known to be alive.
    // Repaint draws at once, so the picture shows the present state.
    const int w = Width();
    const int h = Height();
    Repaint();
    const QImage picture = GetWindowPicture(Handle());
    TPrinter* pPrinter = Printer();
    bool bDone = false;
    // BeginDoc stands last in the condition, so no print job is opened when there is no picture or
    // the board has no size.
    if (!picture.isNull() && w > 0 && h > 0 && pPrinter->BeginDoc()) {
        TPrinterCanvas* c = pPrinter->Canvas();
        const PRINT_PAGE page = BeginPicturePage(pPrinter);
        const int mx = page.mx, my = page.my;
        const bool bTurned = PrintTurnsPicture(page.iPrintW, page.iPrintH, w, h);
        int pw = 0, ph = 0;
        PrintPictureSize(bTurned, page.iPrintW, page.iPrintH, w, h, &pw, &ph);
        if (pw > 0 && ph > 0) {
            // The frame lies one unit outside the picture on each side, so the picture drawn next
            // does not cover it.
            c->FrameRect(RECT {mx - 1, my - 1, mx + pw + 1, my + ph + 1});
            c->StretchDraw(RECT {mx, my, mx + pw, my + ph}, BoardPrintImage(picture, bTurned));
        }
        // EndDoc comes first in the expression, so a job that was begun is ended even if the
        // scaled size came out as zero. Such an empty page still counts as not printed.
        bDone = pPrinter->EndDoc() && pw > 0 && ph > 0;
    }
    if (!bDone) {
        const CModalFlag modal(1);
        MessageBox(Handle(), GBK("资源不足，无法打印。  "), GBK("提示"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
}

// ---------------------------------------------------------------------------------------
// Dropping an instrument

int TReport::DropStockOnBoard(UINT uNumber, int x, int y)
{
    // Returns 0 when the drop was accepted, including a drop that changes nothing, and -1 when it
    // was refused.
    STKPTR stock(0, 0, STK_NO_ROW);
    if (!TakeDroppedInstrument(uNumber, &stock))
        return -1;
    BlockRecord* pBlock = m_pCurBlock;
    if (!pBlock || !pBlock->m_pItems)
        return -1;

    // The member under the point: the row's own instrument, wherever a sort put it.
    const POINT pt = DrawGrid1->ScreenToClient(POINT {x, y});
    int col = -1, gridRow = -1;
    DrawGrid1->MouseToCell(int(pt.x), int(pt.y), col, gridRow);
    int c = -1;
    const int fixed = DrawGrid1->FixedRows();
    // With one fixed row, grid row 3 is m_aRows[2]. A point on the header, beside the cells or
    // below the last row leaves c at -1, which later means the end of the block.
    if (col >= 0 && gridRow >= fixed && gridRow - fixed < m_nRows) {
        const BOARD_ROW& r = m_aRows[size_t(gridRow - fixed)];
        c = MemberIndex(pBlock, r.m_byMarket, r.m_wRow);
    }

    // Decides between the two ways on: a member of the block is moved, a stranger is inserted.
    // System blocks accept neither.
    const int u = MemberIndex(pBlock, stock.m_byMarket, stock.m_wRow);
    if (u >= 0) {
        if (IsSystemKind(pBlock))
            return -1;
        if (c < 0)
            c = pBlock->m_uCount - 1;
        // Dropped on its own place: the order stays, so nothing is saved or broadcast and the row
        // is just selected.
        if (u == c) {
            const int r = FindRowOf(stock);
            if (r > 0 && DrawGrid1->Row() != r)
                SelectRowQuietly(r, false);
            return 0;
        }
        // The item is copied out first because the shift overwrites its slot. Moving 1 to 3 shifts
        // items 2 and 3 down by one; moving 3 to 1 shifts items 1 and 2 up. In both cases slot c
        // is then free for the copy.
        const BlockItem moved = pBlock->m_pItems[u];
        if (u < c)
            std::memmove(&pBlock->m_pItems[u], &pBlock->m_pItems[u + 1], size_t(c - u) * sizeof(BlockItem));
        else
            std::memmove(&pBlock->m_pItems[c + 1], &pBlock->m_pItems[c], size_t(u - c) * sizeof(BlockItem));
        pBlock->m_pItems[c] = moved;
    } else {
        if (!IsUserKind(pBlock)) {
            ErrorBox(Handle(), "不能向系统板块中添加品种。  ");
            return -1;
        }
        // The insertion below uses one slot past the present count, so there has to be room in the
        // items array as well as on the board.
        if (pBlock->m_uCount >= BOARD_MAX_ROWS || pBlock->m_uCount >= MAX_BLOCK_ITEMS) {
            ErrorBox(Handle(), "自选品种数量太多，请加至其它自选板块。  ");
            return -1;
        }
        if (c < 0)
            c = pBlock->m_uCount;
        // Opens a gap at c by moving the tail up one place; at the end of the block the size is
        // zero.
        std::memmove(&pBlock->m_pItems[c + 1], &pBlock->m_pItems[c], size_t(pBlock->m_uCount - c) * sizeof(BlockItem));
        BlockItem& it = pBlock->m_pItems[c];
        // The slot still holds the bytes of the item that was shifted away, so it is reset before
        // the new fields are set.
        it = BlockItem {};
        it.m_uMarket = stock.m_byMarket;
        it.m_uClass = stock.m_byClass;
        it.m_uRow = stock.m_wRow;
        pBlock->m_uCount++;
    }
    // The block index becomes a grid row by adding the header row. It is used only if the
    // instrument's own row cannot be found after the reload.
    BlockMembersChanged(stock, c + 1);
    return 0;
}
