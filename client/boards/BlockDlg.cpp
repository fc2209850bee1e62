/*
 * Provides a dialog that edits a block's name and members, and a chooser that lists blocks and can
 * add, edit or delete them. The editor works in its own member buffer; once it is accepted, the
 * chooser copies name, count and items into the global block slot, saves the blocks and tells the
 * main window. Name tables and blocks can change while a dialog is open, so the editor follows
 * moved rows and compares members by the codes it noted at load, and the chooser checks a slot
 * again after a modal step before changing it.
 */
#include "client/boards/BlockDlg.h"

#include "client/shell/Terminal.h"
#include "client/shell/MultiView.h"
#include "dio/DataIO.h"
#include "dio/NameTableMove.h"
#include "dio/StockRef.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int MAX_CANDIDATES = 8192;

std::string NameOf(const BlockItem& item)
{
    // The name may fill its field without a terminating zero, hence strnlen. A member without a
    // name row still yields "?", which keeps list rows and members aligned.
    const NameTableRow* r = GetNameRow(STKPTR(item.m_uMarket, 0, item.m_uRow));
    return r ? std::string(r->m_szName, strnlen(r->m_szName, sizeof r->m_szName)) : std::string("?");
}

std::string MarketCode(int iMarket)
{
    // An unknown or empty market gives an empty code, which CodesOf passes on as "names no
    // instrument".
    if (iMarket < 0 || iMarket >= std::min(g_nMarketCount, int(MAX_MARKETS)) || !g_apMarkets[iMarket])
        return std::string();
    const char* sz = g_apMarkets[iMarket]->m_sInfo.m_szCode;
    return std::string(sz, strnlen(sz, sizeof g_apMarkets[iMarket]->m_sInfo.m_szCode));
}

// The item's instrument as "<market code> <code>"; empty when its row names none.
std::string CodesOf(const BlockItem& item)
{
    // Codes still identify an instrument after name table rows are renumbered, which the row
    // number in a BlockItem does not. Members are therefore compared with the loaded state in this
    // form.
    const NameTableRow* r = GetNameRow(STKPTR(item.m_uMarket, 0, item.m_uRow));
    const std::string sMarket = MarketCode(item.m_uMarket);
    if (!r || sMarket.empty())
        return std::string();
    return sMarket + " " + std::string(r->m_szCode, strnlen(r->m_szCode, sizeof r->m_szCode));
}

bool SameCodes(const std::string& a, const std::string& b)
{
    return GbkStrICmp(a.c_str(), b.c_str()) == 0;
}

bool Holds(const std::vector<std::string>& aCodes, const std::string& s)
{
    return std::any_of(aCodes.begin(), aCodes.end(), [&](const std::string& t) { return SameCodes(t, s); });
}

int Warn(TForm* pForm, const std::string& sText, const char* szCaption, UINT uIcon)
{
    // The caption is converted here, while sText must already be GBK.
    return MessageBox(pForm->Handle(), sText.c_str(), GBK(szCaption), uIcon | MB_TOPMOST);
}

} // namespace

// Set once an editor is fully built. Its destructor clears the pointer only if it still refers to
// that editor, so one registered later is not lost.
TModiBk* g_pModiBk = nullptr;

std::string BlockNameOf(const BlockRecord& b)
{
    return std::string(b.m_szName, strnlen(b.m_szName, sizeof b.m_szName));
}

// ---- member editor ----------------------------------------------------------------------

TModiBk::TModiBk(TComponent* AOwner)
    : TForm(AOwner)
{
    SetBorderStyle(bsDialog);
    SetCaption(GBK("编辑板块股"));
    m_pPyLevel2 = &ReloadPinyinLevel2();
    SetPosition(poOwnerFormCenter);
    SetClientWidth(514);
    SetClientHeight(315);
    m_pMembers = static_cast<BlockItem*>(EMemAlloc(sizeof(BlockItem) * MAX_BLOCK_ITEMS));
    m_pCandItems = static_cast<BlockItem*>(EMemAlloc(sizeof(BlockItem) * MAX_CANDIDATES));
    // If either buffer is missing, a limit of 0 makes LoadBlock copy nothing and AddMember refuse
    // everything.
    if (!m_pMembers || !m_pCandItems)
        m_nMaxMembers = 0;
    auto label = [this](int x, int y, const char* sz) {
        auto* l = new TLabel(this);
        l->SetParent(this);
        l->SetBounds(x, y, 80, 16);
        l->SetCaption(GBK(sz));
    };
    auto button = [this](int x, int y, const char* sz, void (TModiBk::*fn)(TObject*)) {
        auto* b = new TButton(this);
        b->SetParent(this);
        b->SetBounds(x, y, 80, 24);
        b->SetCaption(GBK(sz));
        b->OnClick = [this, fn](TObject* s) { (this->*fn)(s); };
        return b;
    };
    label(8, 10, "板块名称:");
    Edit1 = new TEdit(this);
    Edit1->SetParent(this);
    Edit1->SetBounds(80, 8, 150, 21);
    Edit1->SetMaxLength(15);
    label(8, 38, "已选商品");
    ListBox1 = new TListBox(this);
    ListBox1->SetParent(this);
    ListBox1->SetBounds(8, 56, 200, 250);
    ListBox1->SetColumns(2);
    ListBox1->SetMultiSelect(true);
    ListBox1->SetExtendedSelect(true);
    ListBox1->OnDblClick = [this](TObject* s) { RemoveSelected(s); };
    Button2 = button(216, 56, "添加 <-", &TModiBk::AddSelected);
    Button3 = button(216, 86, "删除 ->", &TModiBk::RemoveSelected);
    Button1 = button(216, 116, "全选 <-", &TModiBk::AddAll);
    Button4 = button(216, 146, "全清 ->", &TModiBk::RemoveAll);
    Button7 = button(216, 186, "上移", &TModiBk::MoveUp);
    Button8 = button(216, 216, "下移", &TModiBk::MoveDown);
    Button5 = button(216, 252, "确定", &TModiBk::Button5Click);
    Button6 = button(216, 282, "取消", nullptr);
    // The helper has just installed a handler that would call through a null member pointer, so it
    // is taken off again; Cancel closes by its modal result.
    Button6->OnClick = nullptr;
    Button6->SetModalResult(mrCancel);
    Button6->SetCancel(true);
    ComboBox1 = new TComboBox(this);
    ComboBox1->SetParent(this);
    ComboBox1->SetBounds(304, 8, 202, 21);
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };
    label(304, 38, "待选商品");
    ListBox2 = new TListBox(this);
    ListBox2->SetParent(this);
    ListBox2->SetBounds(304, 56, 202, 222);
    ListBox2->SetColumns(3);
    ListBox2->SetMultiSelect(true);
    ListBox2->SetExtendedSelect(true);
    ListBox2->OnDblClick = [this](TObject* s) { AddSelected(s); };
    label(304, 287, "键入代码");
    Edit2 = new TEdit(this);
    Edit2->SetParent(this);
    Edit2->SetBounds(384, 284, 122, 21);
    Edit2->SetMaxLength(6);
    Edit2->OnChange = [this](TObject* s) { Edit2Change(s); };
    Edit2->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { Edit2KeyDown(s, k, sh); };

    // The first g_nMarketCount slots of g_Blocks fill the combo box, and ComboBox1Change uses the
    // row as the slot number, so the two must keep the same order.
    for (int i = 0; i < g_nMarketCount && i < MAX_BLOCKS; i++)
        ComboBox1->Items()->Add(BlockNameOf(g_Blocks[i]));
    if (ComboBox1->Items()->Count() > 0)
        ComboBox1->SetItemIndex(0);
    // Called by hand to list the candidates of the market preselected above.
    ComboBox1Change(ComboBox1);
    m_Block.m_pItems = m_pMembers;
    // Checked as the dialog closes: nothing can join the block between this and the caller.
    OnCloseQuery = [this](TObject*, bool& CanClose) {
        // Runs after Button5Click has accepted the input. If members that rejoined the block do
        // not fit, the dialog stays open and the acceptance is withdrawn, so the user can remove
        // some and press OK again. Cancel is not held up.
        if (ModalResult() == mrOk && m_bAccepted && !RoomForJoined()) {
            m_bAccepted = false;
            CanClose = false;
        }
    };
    g_pModiBk = this;
    DoCreate();
}

TModiBk::~TModiBk()
{
    if (g_pModiBk == this)
        g_pModiBk = nullptr;
    EMemFree(m_pMembers);
    EMemFree(m_pCandItems);
}

void TModiBk::LoadBlock(int iBlockId)
{
    m_nMembers = 0;
    // Holds the codes the block had when it was opened; what the user removed and what joined
    // later are both worked out against it.
    m_aLoaded.clear();
    ListBox1->Clear();
    // A negative id asks for a new block, and an id that is not found is treated the same way.
    const BlockRecord* b = iBlockId >= 0 ? FindBlockById(WORD(iBlockId)) : nullptr;
    m_iEditedId = b ? iBlockId : -1;
    if (!b) {
        // A provisional id for a new block; NewBlock assigns the real one. Being just past the
        // slots handed out, it makes the name check in Button5Click compare against all blocks in
        // use.
        m_Block.m_uId = uint16_t(g_nBlocks);
        m_Block.m_uKind = BLOCK_USER;
        std::memset(m_Block.m_szName, 0, sizeof m_Block.m_szName);
        std::strncpy(m_Block.m_szName, GBK("新板块"), sizeof m_Block.m_szName - 1);
    } else {
        m_Block = *b;
        // Every member is kept and listed, one without a name row as "?", so rows and
        // members stay aligned.
        const int n = std::min<int>(b->m_uCount, m_nMaxMembers);
        for (int i = 0; i < n && b->m_pItems; i++) {
            m_pMembers[m_nMembers++] = b->m_pItems[i];
            ListBox1->Items()->Add(NameOf(b->m_pItems[i]));
            const std::string sCodes = CodesOf(b->m_pItems[i]);
            if (!sCodes.empty())
                m_aLoaded.push_back(sCodes);
        }
    }
    Edit1->SetText(BlockNameOf(m_Block));
    m_Block.m_uCount = uint16_t(m_nMembers);
    // Copying the record also copied the block's own item pointer. Pointing back at the buffer
    // keeps the edits out of the shared block.
    m_Block.m_pItems = m_pMembers;
}

void TModiBk::ComboBox1Change(TObject*)
{
    // No selection, -1, falls back to the first market.
    m_nMarketBlock = std::max(ComboBox1->ItemIndex(), 0);
    ListCandidates("");
}

void TModiBk::ListCandidates(const std::string& sFilter)
{
    ListBox2->Clear();
    m_nCandidates = 0;
    if (!m_pCandItems || m_nMarketBlock >= g_nMarketCount || m_nMarketBlock >= MAX_BLOCKS)
        return;
    const BlockRecord& b = g_Blocks[m_nMarketBlock];
    if (!b.m_bUsed || !b.m_pItems)
        return;
    const int n = std::min<int>(b.m_uCount, MAX_BLOCK_ITEMS);
    for (int i = 0; i < n && m_nCandidates < MAX_CANDIDATES; i++) {
        // Items without a name row are skipped in the array and the list alike, so row k of
        // ListBox2 stays entry k of m_pCandItems.
        const NameTableRow* r = GetNameRow(STKPTR(b.m_pItems[i].m_uMarket, 0, b.m_pItems[i].m_uRow));
        if (!r)
            continue;
        // An empty filter takes every named item; otherwise a match on the start of the code, the
        // start of the name or the pinyin is enough.
        const std::string_view name = FieldText(r->m_szName, sizeof r->m_szName);
        if (!sFilter.empty() && !MatchPrefix(sFilter, FieldText(r->m_szCode, sizeof r->m_szCode)) &&
            !MatchPrefix(sFilter, name) && !MatchPinyin(name, sFilter, m_pPyLevel2))
            continue;
        m_pCandItems[m_nCandidates++] = b.m_pItems[i];
        ListBox2->Items()->Add(std::string(r->m_szName, strnlen(r->m_szName, sizeof r->m_szName)));
    }
    // The first row is preselected only in the unfiltered list. While a code is being typed, Enter
    // goes by the number of candidates, not by a selection.
    if (sFilter.empty() && m_nCandidates > 0)
        ListBox2->SetSelected(0, true);
}

void TModiBk::Edit2Change(TObject*)
{
    std::string s = Edit2->Text();
    if (s.size() > 7)
        s.resize(7);
    ListCandidates(s);
    if (!s.empty() && m_nCandidates == 0 && Edit2->CanFocus())
        Edit2->SetFocus();
}

void TModiBk::Edit2KeyDown(TObject*, WORD& Key, TShiftState)
{
    // Enter adds a member only when the filter has narrowed the list to exactly one candidate.
    if (Key != VK_RETURN || m_nCandidates != 1)
        return;
    AddMember(m_pCandItems[0]);
    Edit2->SetText("");
}

bool TModiBk::AddMember(const BlockItem& item)
{
    // Refuses when the list is full, when the item has no name row, and below when the same market
    // and row are already present. The callers may therefore offer the same item repeatedly
    // without creating duplicates.
    if (m_nMembers >= m_nMaxMembers || !GetNameRow(STKPTR(item.m_uMarket, 0, item.m_uRow)))
        return false;
    for (int i = 0; i < m_nMembers; i++)
        if (m_pMembers[i].m_uMarket == item.m_uMarket && m_pMembers[i].m_uRow == item.m_uRow)
            return false;
    m_pMembers[m_nMembers++] = item;
    ListBox1->Items()->Add(NameOf(item));
    return true;
}

void TModiBk::RemoveMember(int i)
{
    if (i < 0 || i >= m_nMembers)
        return;
    // With 5 members and i = 1, three items move down. The list row goes too, so the index means
    // the same in both.
    std::memmove(&m_pMembers[i], &m_pMembers[i + 1], sizeof(BlockItem) * size_t(m_nMembers - i - 1));
    m_nMembers--;
    ListBox1->Items()->Delete(i);
}

void TModiBk::FollowNameTableMove(const CNameTableMove& move)
{
    if (!move.Moved())
        return;
    // Goes backwards because RemoveMember shifts the later members down; those have already been
    // handled.
    for (int i = m_nMembers - 1; i >= 0; i--) {
        BlockItem& it = m_pMembers[i];
        STKPTR stock(it.m_uMarket, it.m_uClass, it.m_uRow);
        if (it.m_uMarket != move.Market())
            continue;
        // On success Follow leaves the new position in stock, which is then looked up again. A
        // member that cannot be followed, or has no name row at its new place, is dropped.
        const NameTableRow* pRow = move.Follow(&stock) ? GetNameRow(stock) : nullptr;
        if (!pRow) {
            // Not the user's removal: listed again, the block takes it back.
            const std::string sCode = move.OldCode(it.m_uRow);
            if (!sCode.empty()) {
                // Built from the old code, since the old row number may by now name another
                // instrument. Without the entry in m_aLoaded, RemovedMembers does not report the
                // member as the user's removal, and JoinedMembers picks it up if the block regains
                // it.
                const std::string sLeft = MarketCode(it.m_uMarket) + " " + sCode;
                std::erase_if(m_aLoaded, [&](const std::string& s) { return SameCodes(s, sLeft); });
            }
            RemoveMember(i);
            continue;
        }
        it.m_uRow = stock.m_wRow;
        it.m_uClass = pRow->m_byClass;
    }
    // The candidates hold row numbers from before the move as well, so they are listed anew with
    // the filter that is in the box.
    std::string sFilter = Edit2->Text();
    if (sFilter.size() > 7)
        sFilter.resize(7);
    ListCandidates(sFilter);
}

std::vector<BlockItem> TModiBk::JoinedMembers(const BlockRecord& block) const
{
    std::vector<BlockItem> aJoined;
    for (int k = 0; k < block.m_uCount && block.m_pItems; k++) {
        const BlockItem& item = block.m_pItems[k];
        const std::string sCodes = CodesOf(item);
        // An instrument held at load is either still listed or was removed by the user, and must
        // not return. With A and B loaded, B removed and the block now holding A, B and C, only C
        // counts as joined.
        if (sCodes.empty() || Holds(m_aLoaded, sCodes))
            continue;
        // Skips an instrument the user has added in the meantime on their own.
        const bool bListed = std::any_of(m_pMembers, m_pMembers + m_nMembers, [&](const BlockItem& m) {
            return m.m_uMarket == item.m_uMarket && m.m_uRow == item.m_uRow;
        });
        if (!bListed)
            aJoined.push_back(item);
    }
    return aJoined;
}

void TModiBk::KeepJoinedMembers(const BlockRecord& block)
{
    // JoinedMembers returns a finished list, so AddMember can extend the members during the loop
    // without affecting it.
    for (const BlockItem& item : JoinedMembers(block))
        AddMember(item);
    // The added members came with their order numbers from the block, so all are numbered again by
    // position.
    for (int i = 0; i < m_nMembers; i++)
        m_pMembers[i].m_uOrder = WORD(i);
    m_Block.m_uCount = uint16_t(m_nMembers);
}

bool TModiBk::RoomForJoined()
{
    // A new block, one that no longer exists or one that is not a user block has no joined members
    // to make room for.
    const BlockRecord* pBlock = m_iEditedId >= 0 ? FindBlockById(WORD(m_iEditedId)) : nullptr;
    if (!pBlock || pBlock->m_uKind < BLOCK_USER)
        return true;
    const std::vector<BlockItem> aJoined = JoinedMembers(*pBlock);
    // If the limit were 500, then 498 members and 3 joined ones would give 1, the number the user
    // has to remove first.
    const int nOver = m_nMembers + int(aJoined.size()) - m_nMaxMembers;
    if (nOver <= 0)
        return true;
    std::string sCodes;
    // The message spells out at most three instruments and marks the remainder with "等".
    for (size_t i = 0; i < aJoined.size() && i < 3; i++)
        sCodes += (i ? std::string(GBK("、")) : std::string()) + CodesOf(aJoined[i]);
    if (aJoined.size() > 3)
        sCodes += GBK("等");
    char sz[320];
    std::snprintf(sz, sizeof sz, GBK("编辑期间有%d个商品重新加入了板块（%s），板块最多%d个商品，请先删除%d个商品。  "),
                  int(aJoined.size()), sCodes.c_str(), m_nMaxMembers, nOver);
    Warn(this, sz, "警告", MB_ICONWARNING);
    return false;
}

std::vector<std::string> TModiBk::RemovedMembers() const
{
    std::vector<std::string> aMembers, aRemoved;
    // A member whose codes cannot be found gives an empty string here. It matches nothing, because
    // LoadBlock puts only non-empty codes into m_aLoaded.
    for (int i = 0; i < m_nMembers; i++)
        aMembers.push_back(CodesOf(m_pMembers[i]));
    for (const std::string& s : m_aLoaded)
        if (!Holds(aMembers, s))
            aRemoved.push_back(s);
    return aRemoved;
}

void TModiBk::AddSelected(TObject*)
{
    // An added candidate stays in the list and only loses its selection.
    for (int i = 0; i < m_nCandidates && i < ListBox2->Count(); i++)
        if (ListBox2->Selected(i)) {
            AddMember(m_pCandItems[i]);
            ListBox2->SetSelected(i, false);
        }
}

void TModiBk::AddAll(TObject*)
{
    // Takes what is listed, so a typed filter narrows it; AddMember turns away duplicates and
    // whatever exceeds the limit.
    for (int i = 0; i < m_nCandidates; i++)
        AddMember(m_pCandItems[i]);
}

void TModiBk::RemoveSelected(TObject*)
{
    // From the last row up, so that a removal does not shift rows still to be tested.
    for (int i = std::min(m_nMembers, ListBox1->Count()) - 1; i >= 0; i--)
        if (ListBox1->Selected(i))
            RemoveMember(i);
}

void TModiBk::RemoveAll(TObject*)
{
    // m_aLoaded is left alone, so each loaded member now counts as removed by the user.
    m_nMembers = 0;
    ListBox1->Clear();
}

void TModiBk::SwapMembers(int i, int j)
{
    std::swap(m_pMembers[i], m_pMembers[j]);
    const std::string a = ListBox1->Items()->Get(i), b = ListBox1->Items()->Get(j);
    // The selection is read before the texts are replaced and set afterwards, crosswise, so it
    // travels with the members even if replacing a row resets it.
    const bool sa = ListBox1->Selected(i), sb = ListBox1->Selected(j);
    ListBox1->Items()->Put(i, b);
    ListBox1->Items()->Put(j, a);
    ListBox1->SetSelected(i, sb);
    ListBox1->SetSelected(j, sa);
}

void TModiBk::MoveUp(TObject*)
{
    // Each selected row moves up one place unless the row above is selected too. With rows 1 and 2
    // selected, 1 goes to 0 and 2 follows; with rows 0 and 1, nothing moves.
    for (int i = 1; i < m_nMembers; i++)
        if (ListBox1->Selected(i) && !ListBox1->Selected(i - 1))
            SwapMembers(i, i - 1);
}

void TModiBk::MoveDown(TObject*)
{
    // Must run from the bottom: from the top, a row just moved down would be met again and carried
    // on to the end.
    for (int i = m_nMembers - 2; i >= 0; i--)
        if (ListBox1->Selected(i) && !ListBox1->Selected(i + 1))
            SwapMembers(i, i + 1);
}

void TModiBk::Button5Click(TObject*)
{
    if (m_nMembers == 0) {
        Warn(this, GBK("请先选择商品。  "), "警告", MB_ICONWARNING);
        return;
    }
    std::string sName = Edit1->Text();
    // Cuts at a character boundary: eight double-byte characters, 16 bytes, become seven, 14
    // bytes.
    sName.resize(GbkCutLength(sName, 15));
    // The block is a section of the blocks file, which matches section names trimmed and
    // without regard to case: a name it cannot keep apart from another would lose members.
    std::vector<std::string> aTaken;
    for (int i = 0; i < g_nBlocks && i < MAX_BLOCKS; i++)
        if (g_Blocks[i].m_bUsed && i != m_Block.m_uId)
            aTaken.push_back(BlockNameOf(g_Blocks[i]));
    // The name the block has, which an older version may have stored, is only held apart
    // from the other blocks' names.
    const bool bKept = sName == BlockNameOf(m_Block);
    PROFILE_NAME_CHECK eCheck = PROFILE_NAME_OK;
    if (!bKept)
        eCheck = CheckProfileName(sName, {BLOCK_FILE_INFO}, aTaken);
    else if (std::any_of(aTaken.begin(), aTaken.end(), [&](const std::string& t) { return SameProfileName(sName, t); }))
        eCheck = PROFILE_NAME_TAKEN;
    const char* szRefused = nullptr;
    switch (eCheck) {
    case PROFILE_NAME_OK:
        break;
    case PROFILE_NAME_BLANK:
        szRefused = "板块名称不能为空。  ";
        break;
    case PROFILE_NAME_BREAKING:
        // '=' and brackets would break the blocks file and the hidden-codes file.
        szRefused = "板块名称不能含有“=”、“[”或“]”。  ";
        break;
    case PROFILE_NAME_COMMENT:
        // The hidden-codes file keys its lists by block name.
        szRefused = "板块名称不能以“;”开头。  ";
        break;
    case PROFILE_NAME_RESERVED:
        szRefused = "“%s”是板块文件保留的名称，请使用其它的板块名称。  ";
        break;
    case PROFILE_NAME_TAKEN:
        szRefused = "板块“%s”已存在，请使用其它的板块名称。  ";
        break;
    }
    // A new name is stored in the form ProfileName gives it, while a kept one stays byte for byte
    // as it was.
    if (!bKept)
        sName = std::string(ProfileName(sName));
    if (szRefused) {
        char sz[160];
        // Only the texts for a reserved and a taken name contain %s; for the others the extra
        // argument is ignored.
        std::snprintf(sz, sizeof sz, GBK(szRefused), sName.c_str());
        Warn(this, sz, "警告", MB_ICONWARNING);
        return;
    }
    m_Block.m_uCount = uint16_t(m_nMembers);
    // The position in the list becomes the stored order.
    for (int i = 0; i < m_nMembers; i++)
        m_pMembers[i].m_uOrder = WORD(i);
    std::memset(m_Block.m_szName, 0, sizeof m_Block.m_szName);
    std::memcpy(m_Block.m_szName, sName.data(), sName.size());
    // The chooser asks for this flag as well as mrOk, and the close query can still take it back.
    m_bAccepted = true;
    SetModalResult(mrOk);
}

// ---- chooser ----------------------------------------------------------------------------

TBlockChooser::TBlockChooser(TComponent* AOwner, TTerminal& terminal, int iLowKind, int iHighKind, int iMode)
    : TEdtBlk(AOwner, iMode == 1 || iMode == 2 ? BLOCK_USER : iLowKind,
              iMode == 1 || iMode == 2 ? BLOCK_USER : iHighKind, iMode)
    , m_nMode(iMode)
    , m_Terminal(terminal)
{
    // Modes 1 and 2 edit and list user blocks only; any other mode lists the kinds the caller
    // asked for and hides the three editing buttons.
    SetCaption(GBK(iMode == 0 ? "选择板块" : "编辑板块"));
    Button1->OnClick = [this](TObject* s) { OkClick(s); };
    ListBox1->OnDblClick = [this](TObject* s) { ListBox1DblClick(s); };
    Button5 = new TButton(this);
    Button5->SetParent(this);
    Button5->SetBounds(Button4->Left(), Button4->Top() + 32, Button4->Width(), Button4->Height());
    Button5->SetCaption(GBK("删除"));
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button4->OnClick = [this](TObject* s) { Button4Click(s); };
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
    const bool bEdit = iMode == 1 || iMode == 2;
    for (TButton* b : {Button3, Button4, Button5}) {
        b->SetEnabled(bEdit);
        b->SetVisible(bEdit);
    }
}

void TBlockChooser::OkClick(TObject*)
{
    const int i = ListBox1->ItemIndex();
    const bool bRow = i >= 0 && size_t(i) < m_aBlocks.size();
    // The dialog closes with mrOk even when no row is selected, so a caller has to look at
    // m_bConfirmed before using m_uChosen.
    m_bConfirmed = bRow ? 1 : 0;
    m_uChosen = bRow ? m_aBlocks[size_t(i)] : 0;
    SetModalResult(mrOk);
}

void TBlockChooser::ListBox1DblClick(TObject* Sender)
{
    if (m_nMode == 1)
        Button4Click(Sender);
    else
        OkClick(Sender);
}

void TBlockChooser::Button3Click(TObject*)
{
    // A slot is free when one was freed again or not all were handed out.
    bool bFree = g_nBlocks < MAX_BLOCKS;
    for (int i = 0; i < g_nBlocks && i < MAX_BLOCKS && !bFree; i++)
        bFree = !g_Blocks[i].m_bUsed;
    // Tested before the editor opens, so the user does not fill in a block that has no slot.
    if (!bFree) {
        Warn(this, GBK("自定义板块个数达到上限，无法添加。   "), "错误", MB_ICONERROR);
        return;
    }
    BlockGroupRecord* pGroup = FindUserBlockGroup();
    if (!pGroup)
        return;
    TModiBk editor(this);
    editor.LoadBlock(-1);
    if (editor.ShowModal() != mrOk || !editor.m_bAccepted)
        return;
    // Slots may have been used up while the editor was open, so the result is tested again. If the
    // slot is there but the group is full, clearing m_bUsed gives the slot back.
    BlockRecord* b = NewBlock();
    if (!b || pGroup->m_uBlockCount >= MAX_BLOCKS) {
        if (b)
            b->m_bUsed = 0;
        Warn(this, GBK("自定义板块个数达到上限，无法添加。   "), "错误", MB_ICONERROR);
        return;
    }
    // Name and items are copied into the slot's own storage; the editor's buffer is freed when the
    // editor goes out of scope.
    std::memcpy(b->m_szName, editor.m_Block.m_szName, sizeof b->m_szName);
    b->m_uKind = BLOCK_USER;
    b->m_uCount = uint16_t(editor.m_nMembers);
    std::memcpy(b->m_pItems, editor.m_pMembers, sizeof(BlockItem) * size_t(editor.m_nMembers));
    b->m_uGroup = pGroup->m_uIndex;
    // The count before the addition is the new block's place: in a group of 4 it gets 4, and the
    // count becomes 5.
    b->m_uSubIndex = pGroup->m_uBlockCount;
    pGroup->m_auBlockIds[pGroup->m_uBlockCount++] = b->m_uId;
    SaveUserBlocksOrTell(Handle());
    ListBox1->Items()->Add(BlockNameOf(*b));
    // Entry i of m_aBlocks is the block behind row i of ListBox1, so both grow together.
    m_aBlocks.push_back(b->m_uId);
    ListBox1->SetItemIndex(ListBox1->Count() - 1);
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->BuildUserBlockMenu();
}

namespace {

// The slot still holds the user block it held before a modal step.
bool SameUserBlock(size_t uSlot, uint16_t uId)
{
    // The id is compared too, since a slot that is in use again may hold a different block.
    const BlockRecord& b = g_Blocks[uSlot];
    return b.m_bUsed && b.m_uKind >= BLOCK_USER && b.m_uId == uId;
}

} // namespace

void TBlockChooser::Button4Click(TObject*)
{
    const int i = ListBox1->ItemIndex();
    if (i < 0 || size_t(i) >= m_aBlocks.size())
        return;
    const size_t uSlot = m_aBlocks[size_t(i)] % MAX_BLOCKS;
    BlockRecord& b = g_Blocks[uSlot];
    if (b.m_uKind < BLOCK_USER || !b.m_pItems)
        return;
    // Kept by value, because b refers to the live slot, whose contents may change during the modal
    // step.
    const uint16_t uId = b.m_uId;
    TModiBk editor(this);
    editor.LoadBlock(uId);
    {
        CModalFlag guard(1);
        if (editor.ShowModal() != mrOk || !editor.m_bAccepted)
            return;
    }
    // The blocks may have been rebuilt while the editor was open.
    if (!SameUserBlock(uSlot, uId) || !b.m_pItems || ListBox1->ItemIndex() != i)
        return;
    // Members the tables gave the block back while the editor was open stay; the user's
    // removals go, also those the block kept by their codes when they left the tables.
    editor.KeepJoinedMembers(b);
    // Copied only after the joined members were merged in: the merge reads the block's present
    // items and changes the editor's count.
    std::memcpy(b.m_szName, editor.m_Block.m_szName, sizeof b.m_szName);
    b.m_uCount = uint16_t(editor.m_nMembers);
    std::memcpy(b.m_pItems, editor.m_pMembers, sizeof(BlockItem) * size_t(editor.m_nMembers));
    // Lets the block forget these codes, so that an instrument the user took out is not kept for a
    // later return.
    for (const std::string& sRemoved : editor.RemovedMembers())
        ForgetKeptItem(b, sRemoved);
    SaveUserBlocksOrTell(Handle());
    ListBox1->Items()->Put(i, BlockNameOf(b));
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->BroadcastToViews(VN_BLOCK, STKPTR(0, 0, STK_NO_ROW), b.m_uId, nullptr);
}

void TBlockChooser::Button5Click(TObject*)
{
    const int i = ListBox1->ItemIndex();
    if (i < 0 || size_t(i) >= m_aBlocks.size())
        return;
    const size_t uSlot = m_aBlocks[size_t(i)] % MAX_BLOCKS;
    BlockRecord& b = g_Blocks[uSlot];
    if (b.m_uKind < BLOCK_USER)
        return;
    const uint16_t uId = b.m_uId;
    {
        CModalFlag guard(1);
        if (Warn(this, GBK("确实要删除选中的板块吗？  "), "确认", MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
    }
    // The blocks may have been rebuilt while the question was open.
    if (!SameUserBlock(uSlot, uId) || ListBox1->ItemIndex() != i)
        return;
    // Row and id are removed together, or later rows would stand for the wrong blocks.
    ListBox1->Items()->Delete(i);
    m_aBlocks.erase(m_aBlocks.begin() + i);
    ListBox1->SetItemIndex(m_aBlocks.empty() ? -1 : 0);
    // Freeing only clears the flag; the record keeps its id, which the steps below still use.
    b.m_bUsed = 0;
    if (BlockGroupRecord* g = FindUserBlockGroup()) {
        for (int k = 0; k < g->m_uBlockCount && k < MAX_BLOCKS; k++)
            if (g->m_auBlockIds[k] == b.m_uId) {
                // Closes the gap in the group's id list: with 6 ids and k = 2, three move down.
                std::memmove(&g->m_auBlockIds[k], &g->m_auBlockIds[k + 1],
                             sizeof(uint16_t) * size_t(g->m_uBlockCount - k - 1));
                g->m_uBlockCount--;
                break;
            }
        SaveUserBlocksOrTell(Handle());
    }
    if (TMainWindow* pMain = m_Terminal.Main()) {
        pMain->BuildUserBlockMenu();
        // SendMessage returns only after the window has handled the message, so the deletion is
        // dealt with before this handler ends.
        SendMessage(pMain->Window(), UM_BLOCK_DELETED, b.m_uId, 0);
    }
}
