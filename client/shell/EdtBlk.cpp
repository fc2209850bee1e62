/*
 * Lets the user pick one block out of those whose kind lies in a given range, and reports failed
 * saves of the user blocks. The constructor fills the list and m_aBlocks side by side, so a row
 * number leads to an index in g_Blocks. Confirming stores that index for the caller, who reads it
 * after the dialog has closed.
 */
#include "client/shell/EdtBlk.h"

#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "dio/BlockGroup.h"
#include "dio/FileKeep.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <cstring>
#include <string>

TEdtBlk* g_pEdtBlk = nullptr;

TEdtBlk* MakeEdtBlk(TComponent* AOwner, TTerminal& terminal, int iLowKind, int iHighKind, int iMode)
{
    // A registered maker takes precedence and also gets the terminal; the plain dialog here does
    // without it.
    if (Parts().m_pfnMakeEdtBlk)
        return Parts().m_pfnMakeEdtBlk(AOwner, terminal, iLowKind, iHighKind, iMode);
    return new TEdtBlk(AOwner, iLowKind, iHighKind, iMode);
}

TEdtBlk::TEdtBlk(TComponent* AOwner, int iLowKind, int iHighKind, int iMode)
    : TForm(AOwner)
{
    (void)iMode; // user-block editing modes come with the block dialogs
    SetBorderStyle(bsDialog);
    SetCaption(GBK("选择板块"));
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 260, 300);
    ListBox1 = new TListBox(this);
    ListBox1->SetParent(this);
    ListBox1->SetBounds(8, 8, 160, 250);
    auto button = [this](int y, const char* szCaption, int iResult) {
        auto* p = new TButton(this);
        p->SetParent(this);
        p->SetBounds(176, y, 72, 24);
        p->SetCaption(GBK(szCaption));
        p->SetModalResult(iResult);
        return p;
    };
    // Has no modal result of its own: Button1Click closes the dialog, and only when a valid row is
    // selected.
    Button1 = button(8, "确定", mrNone);
    Button1->SetDefault(true);
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    Button2 = button(40, "取消", mrCancel);
    Button2->SetCancel(true);
    Button3 = button(72, "新建", mrNone);
    Button4 = button(104, "修改", mrNone);
    Button3->SetEnabled(false);
    Button4->SetEnabled(false);
    for (int i = 0; i < g_nBlocks && i < MAX_BLOCKS; i++) {
        const BlockRecord& b = g_Blocks[i];
        if (!b.m_bUsed || b.m_uKind < iLowKind || b.m_uKind > iHighKind)
            continue;
        // One byte longer than the field, so a name that fills it completely still ends in a zero.
        char szName[sizeof b.m_szName + 1] = {};
        std::memcpy(szName, b.m_szName, sizeof b.m_szName);
        ListBox1->Items()->Add(szName);
        // Must go together with the Add above, or rows and blocks no longer match.
        m_aBlocks.push_back(WORD(i));
    }
    if (!m_aBlocks.empty())
        ListBox1->SetItemIndex(0);
    g_pEdtBlk = this;
    DoCreate();
}

TEdtBlk::~TEdtBlk()
{
    // Another dialog may have taken the pointer since; it is cleared only if it still names this
    // one.
    if (g_pEdtBlk == this)
        g_pEdtBlk = nullptr;
}

// Takes an index into g_Blocks, not a block id; -1 when the block is not listed.
int TEdtBlk::RowOfBlock(WORD uIndex) const
{
    for (size_t i = 0; i < m_aBlocks.size(); i++)
        if (m_aBlocks[i] == uIndex)
            return int(i);
    return -1;
}

void TEdtBlk::Button1Click(TObject*)
{
    int i = ListBox1->ItemIndex();
    if (i < 0 || size_t(i) >= m_aBlocks.size())
        return;
    m_bConfirmed = 1;
    m_uChosen = m_aBlocks[size_t(i)];
    SetModalResult(mrOk);
}

bool SaveUserBlocksOrTell(HWND hOwner)
{
    if (SaveUserBlocks())
        return true;
    // No hot key under the box: it would replace the view that goes on once it is closed.
    const CModalFlag modal(1);
    const BlockGroupRecord* pGroup = FindUserBlockGroup();
    const std::string sPath = pGroup ? std::string(pGroup->m_szFile) : std::string(g_szUserPath) + "blocks.ini";
    // A file that was kept because it could not be read gets its own message; every other failure,
    // a missing group included, gets the general one.
    if (pGroup && BlockFileKept(pGroup))
        TellSaveFailures(hOwner, {Utf8ToGbk("用户板块文件无法识别，为免覆盖其中的板块，没有保存：") + ShownPath(sPath.c_str())});
    else
        TellSaveFailed(hOwner, "用户板块", sPath.c_str());
    return false;
}
