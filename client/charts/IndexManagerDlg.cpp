/*
 * Lets the user browse, create, edit, delete, export and import the indicator definitions held in
 * g_IndexManager. The tree and the two lists carry bare pointers to the manager's groups and
 * definitions, so whatever deletes an object must also take out its entries. Changes go straight
 * into the manager's linked lists; m_bModified records them and the destructor saves, whichever
 * button closed the dialog. The main window gets a message when an edit alters what a definition
 * computes, and before a definition is deleted. EditDefinition also works without this dialog and
 * takes the manager's lock itself.
 */
#include "client/charts/IndexManagerDlg.h"

#include "client/charts/FormulaDialogs.h"
#include "client/charts/IndexEditorDlg.h"
#include "client/charts/IndexExport.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Dialogs.h"
#include "platform/win/MsgBox.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Takes in definitions that have no other group: those of a deleted group and new ones made
// without a group selected. It is UTF-8 here and must pass through GBK() before it is compared
// with a group's name.
const char* const kOtherGroup = "其它";

// The values are tab positions and must follow the order in which the constructor adds the
// captions.
enum { TAB_TREE = 0, TAB_ALL = 1, TAB_OWN = 2 };

// Letter case is ignored, so "vol" matches "VOL".
bool NameIn(const char* szName, std::initializer_list<const char*> names)
{
    for (const char* sz : names)
        if (GbkStrICmp(szName, sz) == 0)
            return true;
    return false;
}

// Names of changed definitions posted to the main window live until it has read them.
char* KeptNameBuffer(const char* szName)
{
    // A posted message is read after the sender has moved on, so a local buffer would be gone by
    // then. The slots are used in turn: the 65th call overwrites the first name, which limits how
    // many messages may be pending. Names are cut to 15 bytes, leaving a terminator.
    static char s_aszNames[64][16];
    static unsigned s_uNext = 0;
    char* p = s_aszNames[s_uNext++ % 64];
    std::memset(p, 0, 16);
    std::memcpy(p, szName, strnlen(szName, 15));
    return p;
}

// The name comes first, so the sorted lists are ordered by it.
std::string EntryText(const CMqIndex* pIndex)
{
    return std::string(pIndex->GetName()) + " " + pIndex->GetDescription();
}

} // namespace

// Tells whether charts would calculate differently. Formula, parameters, mode and, in mode 1, the
// relative flag count; an edit limited to the name, description or notes gives false, as does one
// that only changes letter case in the formula.
bool ChangesComputation(const CMqIndex* pOld, const CMqIndex* pNew)
{
    if (GbkStrICmp(pOld->GetFormula(), pNew->GetFormula()) != 0 || pOld->GetParamCount() != pNew->GetParamCount())
        return true;
    // The counts are known to be equal here, so one length fits both arrays. The comparison is
    // bytewise and covers everything stored in a parameter.
    if (std::memcmp(pOld->m_aParams, pNew->m_aParams, sizeof(CMqIndexParam) * pOld->GetParamCount()) != 0)
        return true;
    const UINT uMode = pOld->GetFlags() & MIF_MODE_MASK;
    if (uMode != (pNew->GetFlags() & MIF_MODE_MASK))
        return true;
    // The relative flag matters in mode 1 only: switching it in another mode returns false.
    return uMode == 1 && (pOld->GetFlags() & MIF_RELATIVE) != (pNew->GetFlags() & MIF_RELATIVE);
}

// A definition takes another's contents while keeping its place in its group's list.
void TakeDefinition(CMqIndex* pTarget, const CMqIndex* pSource)
{
    // The link is set aside around the copy so that the target neither loses its successor nor
    // gains the source's. The object itself stays the same, which keeps the pointers in the tree
    // and lists valid.
    CMqIndex* pNext = pTarget->GetNext();
    pTarget->SetNext(nullptr);
    pTarget->CopyDefinition(pSource);
    pTarget->SetNext(pNext);
}

// Returns true only when the editor was confirmed and the definition replaced; each refusal,
// cancel or unknown name gives false and leaves the definition as it was.
bool EditDefinition(TForm* pOwner, TTerminal& terminal, const char* szName, bool bSaveNow)
{
    const HWND hOwner = pOwner->Handle();
    char szKey[17] = {};
    std::memcpy(szKey, szName, strnlen(szName, 16));
    // These names are refused before the lock is tried, as nothing will be read or written for
    // them.
    if (NameIn(szKey, {"K", "TWR", "BAR", "OX"})) {
        char sz[96];
        std::snprintf(sz, sizeof sz, "指标 %s 不可修改。  ", GbkToUtf8(szKey).c_str());
        FormulaMessage(hOwner, sz, "提示", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Without the lock the dialogs would race a background save of the indicator files.
    if (!EnterIndexManagerLock(hOwner, "指标文件正在保存，暂时不能修改公式，请稍后再试。  "))
        return false;
    // Leaves the lock on every return path below, so it must be declared right after the lock was
    // obtained.
    struct LockHeld {
        ~LockHeld() { g_IndexManager.m_Lock.Leave(); }
    } held;
    CMqIndex* pIndex = g_IndexManager.FindIndex(szKey);
    if (!pIndex)
        return false;
    if (pIndex->IsSystem()
        && FormulaMessage(hOwner, "确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ",
                          "确认", MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return false;
    CModalFlag modal(1);
    if ((pIndex->GetFlags() & MIF_PASSWORD) && !AskIndexPassword(pOwner, pIndex))
        return false;
    TIndexEditorDlg editor(pOwner);
    editor.LoadIndex(pIndex);
    // The editor's result sits in its own m_Index, so a cancel here needs no undoing.
    if (RunFormulaDialog(editor) != mrOk)
        return false;
    // Has to be worked out before TakeDefinition, after which old and new would no longer differ.
    const bool bChanged = ChangesComputation(pIndex, &editor.m_Index);
    TakeDefinition(pIndex, &editor.m_Index);
    // A save thread waits for the lock, which is left on return. Without a thread the files
    // are written here (the lock is ours; a failure is reported there).
    if (bSaveNow && !g_IndexManager.SaveInBackground())
        g_IndexManager.SaveIndexFiles(g_IndexManager.GetFirstGroup());
    // The name is read after the replacement, so the message carries the edited one.
    if (bChanged && terminal.Main())
        PostMessage(terminal.Main()->Window(), UM_INDEX_SELECT, reinterpret_cast<WPARAM>(KeptNameBuffer(pIndex->GetName())), 0);
    return true;
}

TIndexManagerDlg::TIndexManagerDlg(TComponent* AOwner, TTerminal& terminal)
    : TForm(AOwner)
    , m_Terminal(terminal)
{
    SetCaption(GBK("指标管理"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(520);
    SetClientHeight(400);

    MainMenu1 = new TMainMenu(this);
    auto item = [this](TMenuItem* pParent, const char* szUtf8, std::function<void()> fn) {
        TMenuItem* p = new TMenuItem(this);
        p->SetCaption(GBK(szUtf8));
        // The two top-level menus pass nullptr and get no handler, since they only open their
        // submenus.
        if (fn)
            p->OnClick = [fn](TObject*) { fn(); };
        pParent->Add(p);
        return p;
    };
    G1 = item(MainMenu1->Items(), "分组管理(&G)", nullptr);
    C1 = item(G1, "新建分组(&C)", [this] { C1Click(); });
    D1 = item(G1, "删除分组(&D)", [this] { D1Click(); });
    P1 = item(MainMenu1->Items(), "导入导出(&P)", nullptr);
    I1 = item(P1, "导入(&I)", [this] { I1Click(); });
    O1 = item(P1, "导出(&O)", [this] { O1Click(); });

    TabControl1 = new TTabControl(this);
    TabControl1->SetBounds(8, 8, 300, 24);
    for (const char* sz : {"分组", "全部", "自编"})
        TabControl1->Tabs()->Add(GBK(sz));
    // Only a real tab change passes true; calls from code pass false so that the focus stays where
    // it is.
    TabControl1->OnChange = [this](TObject*) { TabControl1Change(true); };
    TreeView1 = new TTreeView(this);
    TreeView1->SetBounds(8, 32, 300, 360);
    TreeView1->SetReadOnly(true);
    TreeView1->OnChange = [this](TObject*, TTreeNode*) { ShowNotes(); };
    TreeView1->OnDblClick = [this](TObject*) { Button4Click(); };
    ListBox1 = new TListBox(this);
    ListBox2 = new TListBox(this);
    // Both lists share the tree's rectangle and the same handlers. The handlers find out through
    // ShownList which one is in front.
    for (TListBox* p : {ListBox1, ListBox2}) {
        p->SetBounds(8, 32, 300, 360);
        p->SetSorted(true);
        p->SetMultiSelect(true);
        p->OnClick = [this](TObject*) { ShowNotes(); };
        p->OnDblClick = [this](TObject*) { Button4Click(); };
    }
    Memo1 = new TMemo(this);
    Memo1->SetBounds(316, 32, 196, 200);
    Memo1->SetScrollBars(ssVertical);
    auto button = [this](int y, const char* szUtf8, std::function<void()> fn) {
        TButton* p = new TButton(this);
        p->SetBounds(376, y, 75, 24);
        p->SetCaption(GBK(szUtf8));
        if (fn)
            p->OnClick = [fn](TObject*) { fn(); };
        return p;
    };
    Button3 = button(244, "新建", [this] { Button3Click(); });
    Button4 = button(274, "修改", [this] { Button4Click(); });
    Button5 = button(304, "删除", [this] { Button5Click(); });
    Button8 = button(338, "确定", nullptr);
    Button8->SetDefault(true);
    Button8->SetModalResult(mrOk);
    Button9 = button(368, "取消", nullptr);
    Button9->SetCancel(true);
    Button9->SetModalResult(mrCancel);

    SetMenu(MainMenu1);
    // The menu bar takes its height from the client area.
    SetClientHeight(400);
    FillLists();
    // Shows the tree and hides the two lists lying over it. No focus is set, as the dialog is not
    // on screen yet.
    TabControl1->SetTabIndex(TAB_TREE);
    TabControl1Change(false);
    DoCreate();
}

TIndexManagerDlg::~TIndexManagerDlg()
{
    // The dialog holds no lock of its own, so the direct write must take it, unlike in
    // EditDefinition, where it is already held.
    if (m_bModified) {
        m_bModified = false;
        // Without a thread the files are written here; a failure is reported there.
        if (!g_IndexManager.SaveInBackground()) {
            EAutoLock lock(g_IndexManager.m_Lock);
            g_IndexManager.SaveIndexFiles(g_IndexManager.GetFirstGroup());
        }
    }
}

int TIndexManagerDlg::Message(const std::string& sUtf8, const char* szCaption, UINT uType)
{
    return FormulaMessage(Handle(), sUtf8, szCaption, uType);
}

// Rebuilds all three views from the manager. A user's own definition appears three times, in the
// tree and both lists; a system one is left out of ListBox2. In the tree, level 0 always holds a
// CMqIndexGroup and level 1 a CMqIndex, and the casts of Data() elsewhere depend on that.
void TIndexManagerDlg::FillLists()
{
    TreeView1->Items()->Clear();
    ListBox1->Clear();
    ListBox2->Clear();
    for (CMqIndexGroup* pGroup = g_IndexManager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext()) {
        TTreeNode* pNode = TreeView1->Items()->AddObject(nullptr, pGroup->GetName(), pGroup);
        for (CMqIndex* pIndex = pGroup->GetFirstIndex(); pIndex; pIndex = pIndex->GetNext()) {
            const std::string sText = EntryText(pIndex);
            TreeView1->Items()->AddChildObject(pNode, sText, pIndex);
            ListBox1->Items()->AddObject(sText, pIndex);
            if (!pIndex->IsSystem())
                ListBox2->Items()->AddObject(sText, pIndex);
        }
    }
    ShowNotes();
}

// A null result means the tree tab is in front, and callers branch on it.
TListBox* TIndexManagerDlg::ShownList() const
{
    const int iTab = TabControl1->TabIndex();
    return iTab == TAB_ALL ? ListBox1 : iTab == TAB_OWN ? ListBox2 : nullptr;
}

void TIndexManagerDlg::TabControl1Change(bool bByUser)
{
    const int iTab = TabControl1->TabIndex();
    TreeView1->SetVisible(iTab == TAB_TREE);
    ListBox1->SetVisible(iTab == TAB_ALL);
    ListBox2->SetVisible(iTab == TAB_OWN);
    if (bByUser) {
        TWinControl* pShown = ShownList() ? static_cast<TWinControl*>(ShownList()) : TreeView1;
        if (pShown->CanFocus())
            pShown->SetFocus();
    }
    ShowNotes();
}

void TIndexManagerDlg::ShowNotes()
{
    const CMqIndex* pIndex = nullptr;
    if (TListBox* pList = ShownList()) {
        const int i = pList->ItemIndex();
        // In a multi-select list the item index can point at a row that has the focus without
        // being selected, so both are tested. Otherwise notes of an unselected entry would appear.
        if (i >= 0 && pList->Selected(i))
            pIndex = static_cast<const CMqIndex*>(pList->Items()->GetObject(i));
    } else if (TTreeNode* pNode = TreeView1->Selected(); pNode && pNode->Level() == 1) {
        pIndex = static_cast<const CMqIndex*>(pNode->Data());
    }
    Memo1->SetText(pIndex ? pIndex->GetNotes() : "");
}

// Compares addresses only, walking each group's chain, and returns null when no group holds the
// definition.
CMqIndexGroup* TIndexManagerDlg::GroupOf(const CMqIndex* pIndex) const
{
    for (CMqIndexGroup* pGroup = g_IndexManager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext())
        for (const CMqIndex* p = pGroup->GetFirstIndex(); p; p = p->GetNext())
            if (p == pIndex)
                return pGroup;
    return nullptr;
}

TTreeNode* TIndexManagerDlg::GroupNode(const CMqIndexGroup* pGroup) const
{
    for (int i = 0; i < TreeView1->Items()->Count(); i++) {
        TTreeNode* pNode = TreeView1->Items()->Item(i);
        // The level is tested as well because the definitions' nodes carry pointers too.
        if (pNode->Level() == 0 && pNode->Data() == pGroup)
            return pNode;
    }
    return nullptr;
}

// Finds the group or creates it together with its tree node, so GroupNode succeeds right
// afterwards. It does not set m_bModified; its callers do that.
CMqIndexGroup* TIndexManagerDlg::OtherGroup()
{
    if (CMqIndexGroup* pGroup = g_IndexManager.FindGroup(GBK(kOtherGroup)))
        return pGroup;
    auto* pGroup = new CMqIndexGroup;
    pGroup->SetName(GBK(kOtherGroup));
    g_IndexManager.AddGroup(pGroup);
    TreeView1->Items()->AddObject(nullptr, pGroup->GetName(), pGroup);
    return pGroup;
}

void TIndexManagerDlg::C1Click()
{
    // The tree is brought to the front first, so that the new node can be seen and focused.
    TabControl1->SetTabIndex(TAB_TREE);
    TabControl1Change(false);
    TInputTextDlg prompt(this);
    // Asks again after an empty or duplicate name until one is accepted or the prompt is
    // cancelled. Nothing is created before both checks have passed.
    for (;;) {
        prompt.Prepare(GBK("新建指标分组"), GBK("请输入指标分组名称:"), nullptr, 0, 31);
        if (RunFormulaDialog(prompt) != mrOk)
            return;
        const std::string sName = GbkPrefix(prompt.Edit1->Text(), 31);
        // The indicator files end their groups at one without a name.
        if (sName.empty()) {
            Message("指标分组名称不能为空。  ", "错误", MB_OK | MB_ICONWARNING);
            continue;
        }
        if (g_IndexManager.FindGroup(sName.c_str())) {
            Message("同名的指标分组已经存在。  ", "错误", MB_OK | MB_ICONWARNING);
            continue;
        }
        auto* pGroup = new CMqIndexGroup;
        pGroup->SetName(sName.c_str());
        g_IndexManager.AddGroup(pGroup);
        TreeView1->SetSelected(TreeView1->Items()->AddObject(nullptr, pGroup->GetName(), pGroup));
        if (TreeView1->CanFocus())
            TreeView1->SetFocus();
        m_bModified = true;
        return;
    }
}

void TIndexManagerDlg::D1Click()
{
    // A selection in the tree counts only while its tab is in front, since the user could not see
    // it otherwise.
    TTreeNode* pNode = TabControl1->TabIndex() == TAB_TREE ? TreeView1->Selected() : nullptr;
    if (!pNode) {
        Message("请先选中要删除的指标组。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // With a definition selected, its whole group is the one to be deleted.
    if (pNode->Level() > 0)
        pNode = pNode->Parent();
    auto* pGroup = static_cast<CMqIndexGroup*>(pNode->Data());
    if (std::strcmp(pGroup->GetName(), GBK(kOtherGroup)) == 0) {
        Message("分组“其它”不可删除。  ", "错误", MB_OK | MB_ICONERROR);
        return;
    }
    char sz[256];
    std::snprintf(sz, sizeof sz, "确定要删除指标组“%s”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。",
                  GbkToUtf8(pGroup->GetName()).c_str());
    if (Message(sz, "确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // An empty group skips this block, so deleting it does not create the fallback group
    // needlessly.
    if (pGroup->GetFirstIndex()) {
        CMqIndexGroup* pOther = OtherGroup();
        TTreeNode* pOtherNode = GroupNode(pOther);
        // The pointer to the link, not to the node, is moved along, so an empty target list needs
        // no special case. The whole chain is then hooked on at once: with 3 definitions there and
        // 2 here, the count becomes 5.
        CMqIndex** pp = &pOther->m_pFirstIndex;
        while (*pp)
            pp = &(*pp)->m_pNextIndex;
        *pp = pGroup->GetFirstIndex();
        pOther->m_uCount += pGroup->GetCount();
        // The moved chain is now the tail of the other group's list and still ends in null, so
        // walking it from the old head visits just the moved ones. The list boxes need no change,
        // as they hold the same pointers.
        for (CMqIndex* p = pGroup->GetFirstIndex(); p; p = p->GetNext())
            TreeView1->Items()->AddChildObject(pOtherNode, p->GetName(), p);
        // Detaches the moved definitions before the group is deleted, so that the deletion cannot
        // reach them.
        pGroup->SetIndexList(nullptr);
    }
    // The chain is singly linked, so the link that leads to the group has to be searched from the
    // head.
    CMqIndexGroup** pp = &g_IndexManager.m_pFirstGroup;
    while (*pp && *pp != pGroup)
        pp = &(*pp)->m_pNext;
    if (*pp)
        *pp = pGroup->GetNext();
    // Cuts the deleted group off from its successors, which remain in the manager's chain.
    pGroup->SetNext(nullptr);
    delete pGroup;
    TreeView1->Items()->Delete(pNode);
    if (TreeView1->CanFocus())
        TreeView1->SetFocus();
    m_bModified = true;
}

void TIndexManagerDlg::Button3Click()
{
    TIndexEditorDlg editor(this);
    if (RunFormulaDialog(editor) != mrOk)
        return;
    // The editor is a local object, so its definition is copied into one of its own that can
    // outlive this call.
    auto* pIndex = new CMqIndex;
    pIndex->CopyDefinition(&editor.m_Index);
    CMqIndexGroup* pGroup = nullptr;
    // Picks the destination: the selected group, or the group of the selected definition. On the
    // two list tabs, or with nothing selected, pGroup stays null and the fallback group is used.
    TTreeNode* pNode = TabControl1->TabIndex() == TAB_TREE ? TreeView1->Selected() : nullptr;
    if (pNode)
        pGroup = static_cast<CMqIndexGroup*>((pNode->Level() > 0 ? pNode->Parent() : pNode)->Data());
    if (!pGroup)
        pGroup = OtherGroup();
    pGroup->AddIndex(pIndex);
    TreeView1->Items()->AddChildObject(GroupNode(pGroup), pIndex->GetName(), pIndex);
    ListBox1->Items()->AddObject(pIndex->GetName(), pIndex);
    if (!pIndex->IsSystem())
        ListBox2->Items()->AddObject(pIndex->GetName(), pIndex);
    m_bModified = true;
}

void TIndexManagerDlg::Button4Click()
{
    CMqIndex* pIndex = nullptr;
    if (TListBox* pList = ShownList()) {
        const int i = pList->ItemIndex();
        if (i >= 0 && pList->Selected(i))
            pIndex = static_cast<CMqIndex*>(pList->Items()->GetObject(i));
    } else if (TTreeNode* pNode = TreeView1->Selected(); pNode && pNode->Level() == 1) {
        pIndex = static_cast<CMqIndex*>(pNode->Data());
    }
    // Goes by name and asks for no immediate save, because the destructor will write the files
    // once for all changes.
    if (pIndex && EditDefinition(this, m_Terminal, pIndex->GetName(), false))
        m_bModified = true;
}

void TIndexManagerDlg::RemoveEntries(const CMqIndex* pIndex)
{
    // Runs backwards, since a deletion shifts the later entries down and a forward loop would step
    // over one.
    for (int k = TreeView1->Items()->Count() - 1; k >= 0; k--)
        if (TreeView1->Items()->Item(k)->Data() == pIndex)
            TreeView1->Items()->Delete(TreeView1->Items()->Item(k));
    for (TListBox* pList : {ListBox1, ListBox2})
        for (int i = pList->Count() - 1; i >= 0; i--)
            if (pList->Items()->GetObject(i) == pIndex)
                pList->Items()->Delete(i);
}

// Returns false only for the protected names. The order matters: entries leave the views, the
// charts are told, the definition is unlinked, and only then is it freed.
bool TIndexManagerDlg::DeleteIndex(CMqIndex* pIndex)
{
    if (NameIn(pIndex->GetName(), {"K", "VOL"})) {
        char sz[128];
        std::snprintf(sz, sizeof sz, "指标 %s 不可删除。  ", GbkToUtf8(pIndex->GetName()).c_str());
        Message(sz, "提示", MB_OK | MB_ICONWARNING);
        return false;
    }
    RemoveEntries(pIndex);
    m_bModified = true;
    // A local buffer is enough here, unlike for a posted message: SendMessage returns only after
    // the window has handled it.
    char szName[16] = {};
    std::memcpy(szName, pIndex->GetName(), strnlen(pIndex->GetName(), 15));
    // Charts take their own copies of the definition while it still exists.
    if (m_Terminal.Main())
        SendMessage(m_Terminal.Main()->Window(), UM_INDEX_SELECT, reinterpret_cast<WPARAM>(szName), 0);
    CMqIndexGroup* pGroup = GroupOf(pIndex);
    if (pGroup) {
        CMqIndex** pp = &pGroup->m_pFirstIndex;
        // Needs no test for the end of the chain, because GroupOf has just found the definition in
        // this very group.
        while (*pp != pIndex)
            pp = &(*pp)->m_pNextIndex;
        *pp = pIndex->GetNext();
        pGroup->m_uCount--;
    }
    // The successor now belongs to the group's chain alone and must not hang on the object being
    // freed.
    pIndex->SetNext(nullptr);
    delete pIndex;
    return true;
}

void TIndexManagerDlg::Button5Click()
{
    if (TListBox* pList = ShownList()) {
        if (pList->SelCount() > 0) {
            if (Message("确实要删除选中的指标吗？  ", "确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
            // The choice is collected first, because each deletion removes rows and would shift
            // both positions and selection under a running loop.
            std::vector<CMqIndex*> apChosen;
            for (int i = 0; i < pList->Count(); i++)
                if (pList->Selected(i))
                    apChosen.push_back(static_cast<CMqIndex*>(pList->Items()->GetObject(i)));
            // The result is ignored on purpose of the batch: a protected name reports itself and
            // the others are still deleted.
            for (CMqIndex* pIndex : apChosen)
                DeleteIndex(pIndex);
            ShowNotes();
            return;
        }
    } else if (TTreeNode* pNode = TreeView1->Selected(); pNode && pNode->Level() == 1) {
        auto* pIndex = static_cast<CMqIndex*>(pNode->Data());
        char sz[128];
        std::snprintf(sz, sizeof sz, "确实要删除指标 %s 吗？  ", GbkToUtf8(pIndex->GetName()).c_str());
        if (Message(sz, "确认", MB_YESNO | MB_ICONQUESTION) == IDYES)
            DeleteIndex(pIndex);
        ShowNotes();
        return;
    }
    // Reached when no list row is selected, when the tree has no selection, or when a group node
    // is selected.
    Message("请先选中要删除的指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------------------
// Export and import

bool TIndexManagerDlg::ChooseExportPath(std::string* pPath)
{
    TSaveDialog dialog(this);
    dialog.Title = GBK("指标导出");
    dialog.Filter = std::string(GBK("指标导出文件(*.pio)")) + "|*.pio";
    dialog.InitialDir = ".\\";
    // Declining to overwrite leads back to the file dialog; only cancelling that dialog returns
    // false.
    for (;;) {
        if (!dialog.Execute())
            return false;
        std::string sPath = dialog.FileName;
        // "a" becomes "a.pio" and "b.PIO" stays as it is. The length test comes first because
        // substr needs a start that is not negative. The extension is added before the existence
        // check, so the question concerns the file that will really be written.
        if (sPath.size() < 4 || GbkStrICmp(sPath.substr(sPath.size() - 4).c_str(), ".pio") != 0)
            sPath += ".pio";
        if (FileExists(sPath.c_str())) {
            const std::string sAsk = "文件 " + GbkToUtf8(ShownPath(sPath.c_str())) + " 已存在，覆盖吗？  ";
            if (Message(sAsk, "确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
                continue;
        }
        *pPath = sPath;
        return true;
    }
}

// Returns true when the definition may be exported. A cancel gives false, and the caller then
// leaves out this one definition and goes on. szRemembered must have room for 32 bytes; its first
// byte is zero while nothing is remembered.
bool TIndexManagerDlg::ExportPasswordOk(const CMqIndex* pIndex, TInputTextDlg& prompt, char* szRemembered)
{
    // Tried first, so that one entry can serve several definitions. If it does not fit, the prompt
    // follows.
    if (szRemembered[0] && GbkStrICmp(szRemembered, pIndex->GetPassword()) == 0)
        return true;
    char szPrompt[128];
    std::snprintf(szPrompt, sizeof szPrompt, GBK("请输入指标 %s 的密码:"), pIndex->GetName());
    for (;;) {
        prompt.Prepare(GBK("输入密码"), szPrompt, GBK("所有加密指标均使用此密码"), 1, 31);
        if (RunFormulaDialog(prompt) != mrOk)
            return false;
        if (GbkStrICmp(prompt.Edit1->Text().c_str(), pIndex->GetPassword()) == 0)
            break;
    }
    // With the box unticked, an earlier remembered password is kept.
    if (prompt.CheckBox1->Checked()) {
        std::memset(szRemembered, 0, 32);
        std::memcpy(szRemembered, pIndex->GetPassword(), strnlen(pIndex->GetPassword(), 31));
    }
    return true;
}

// Works in stages: gather the choice, ask for the path, build the data in memory, then write the
// file once. Cancelling or leaving everything out therefore leaves an existing file untouched.
void TIndexManagerDlg::O1Click()
{
    // What to export: (group, definitions) in group order.
    std::vector<std::pair<CMqIndexGroup*, std::vector<CMqIndex*>>> chosen;
    if (TListBox* pList = ShownList()) {
        if (pList->SelCount() == 0) {
            Message("请先选中要导出的指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
            return;
        }
        // Walks the manager's groups instead of the sorted list, because the export needs each
        // definition under its group.
        for (CMqIndexGroup* pGroup = g_IndexManager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext()) {
            std::vector<CMqIndex*> apIndexes;
            for (CMqIndex* p = pGroup->GetFirstIndex(); p; p = p->GetNext()) {
                // Gives a negative index for definitions the shown list lacks, such as system ones
                // on the tab of own definitions.
                const int i = pList->Items()->IndexOfObject(p);
                if (i >= 0 && pList->Selected(i))
                    apIndexes.push_back(p);
            }
            if (!apIndexes.empty())
                chosen.emplace_back(pGroup, std::move(apIndexes));
        }
    } else {
        TTreeNode* pNode = TreeView1->Selected();
        if (!pNode) {
            Message("请先选中要导出的分组或指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (pNode->Level() == 0) {
            auto* pGroup = static_cast<CMqIndexGroup*>(pNode->Data());
            std::vector<CMqIndex*> apIndexes;
            for (CMqIndex* p = pGroup->GetFirstIndex(); p; p = p->GetNext())
                apIndexes.push_back(p);
            chosen.emplace_back(pGroup, std::move(apIndexes));
        } else {
            auto* pIndex = static_cast<CMqIndex*>(pNode->Data());
            chosen.emplace_back(GroupOf(pIndex), std::vector<CMqIndex*> {pIndex});
        }
    }
    std::string sPath;
    if (!ChooseExportPath(&sPath))
        return;

    CExportWriter writer;
    TInputTextDlg prompt(this);
    prompt.CheckBox1->SetChecked(true);
    // Lives outside the loops, so a remembered password applies across groups.
    char szRemembered[32] = {};
    int nCount = 0;
    for (auto& [pGroup, apIndexes] : chosen) {
        if (!pGroup)
            continue;
        // The group is written before its definitions are tested, so it can end up without any if
        // they are all left out.
        writer.WriteGroup(pGroup);
        for (CMqIndex* pIndex : apIndexes) {
            if ((pIndex->GetFlags() & MIF_PASSWORD) && !ExportPasswordOk(pIndex, prompt, szRemembered))
                continue;
            writer.WriteIndex(pIndex);
            nCount++;
        }
    }
    // The chosen file is replaced only by an export that holds something.
    if (nCount == 0) {
        Message("没有导出任何指标。  ", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!WriteExportFile(sPath.c_str(), writer.Data())) {
        Message("导出指标时出现错误：写入文件失败。  ", "错误", MB_OK | MB_ICONERROR);
        return;
    }
    char sz[128];
    std::snprintf(sz, sizeof sz, "共导出 %d 个指标。  ", nCount);
    Message(sz, "提示", MB_OK | MB_ICONINFORMATION);
}

// Reads the file record by record: a group record sets the destination for the definitions after
// it, and an existing name is replaced only after asking. What was taken over before a cancel or a
// damaged record is kept.
void TIndexManagerDlg::I1Click()
{
    TOpenDialog dialog(this);
    dialog.Title = GBK("指标导入");
    dialog.Filter = std::string(GBK("指标导出文件(*.pio)")) + "|*.pio";
    dialog.InitialDir = ".\\";
    if (!dialog.Execute())
        return;
    std::vector<unsigned char> aPlain;
    if (!ReadExportFile(dialog.FileName.c_str(), &aPlain)) {
        Message("导入时出现错误，可能是文件格式不正确。  ", "错误", MB_OK | MB_ICONERROR);
        return;
    }
    CExportReader reader(aPlain.data(), aPlain.size());
    switch (reader.ReadHeader()) {
    case CExportReader::HEADER_MAGIC:
        Message("指标导出文件格式不正确。  ", "错误", MB_OK | MB_ICONERROR);
        return;
    case CExportReader::HEADER_VERSION:
        Message("指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  ", "错误", MB_OK | MB_ICONERROR);
        return;
    case CExportReader::HEADER_OK:
        break;
    }

    int nCount = 0;
    // The data must begin with a group, as a definition needs one to go into. Otherwise ITEM_END
    // stops the loop at once and the count is 0.
    CExportReader::ITEM item = reader.FirstIsGroup() ? reader.ReadGroupName() : CExportReader::ITEM_END;
    CMqIndexGroup* pGroup = nullptr;
    // Filled anew by each call of Next, so its contents are copied before the loop goes on.
    CMqIndex scratch;
    bool bCancelled = false;
    while (!bCancelled) {
        if (item == CExportReader::ITEM_GROUP) {
            // A group of the same name is reused, and the imported definitions are added to it.
            pGroup = g_IndexManager.FindGroup(reader.m_szGroup);
            if (!pGroup) {
                pGroup = new CMqIndexGroup;
                std::memcpy(pGroup->m_szName, reader.m_szGroup, sizeof pGroup->m_szName);
                g_IndexManager.AddGroup(pGroup);
            }
        } else if (item == CExportReader::ITEM_INDEX) {
            // The name is looked up in the manager, not just in pGroup. A replaced definition
            // keeps its place in its present group even if the file lists it under another.
            if (CMqIndex* pExisting = g_IndexManager.FindIndex(scratch.GetName())) {
                char sz[128];
                std::snprintf(sz, sizeof sz, "指标 %s 已存在，是否覆盖？  ", GbkToUtf8(scratch.GetName()).c_str());
                const int iAnswer = Message(sz, "确认", MB_YESNOCANCEL | MB_ICONQUESTION);
                if (iAnswer == IDYES) {
                    TakeDefinition(pExisting, &scratch);
                    // Only replaced and added definitions count. With three in the file, one
                    // answered No and the others taken, the message reports 2.
                    nCount++;
                } else if (iAnswer != IDNO) {
                    bCancelled = true;
                }
            } else {
                auto* pIndex = new CMqIndex;
                pIndex->CopyDefinition(&scratch);
                pGroup->AddIndex(pIndex);
                nCount++;
            }
        } else if (item != CExportReader::ITEM_SKIPPED) {
            // End, short and damaged records leave the loop with item unchanged, which the closing
            // message relies on. A skipped record just leads to the next one.
            break;
        }
        // After a cancel nothing more is read, so item still says ITEM_INDEX and the plain count
        // message is chosen.
        if (!bCancelled)
            item = reader.Next(&scratch);
    }
    char sz[160];
    if (item == CExportReader::ITEM_SHORT)
        std::snprintf(sz, sizeof sz, "指标导出文件提前结束，共导入 %d 个指标。  ", nCount);
    else if (item == CExportReader::ITEM_DAMAGED)
        std::snprintf(sz, sizeof sz, "指标导出文件已损坏，共导入 %d 个指标。  ", nCount);
    else
        std::snprintf(sz, sizeof sz, "共导入 %d 个指标。  ", nCount);
    const bool bBad = item == CExportReader::ITEM_SHORT || item == CExportReader::ITEM_DAMAGED;
    Message(sz, "导入完毕", MB_OK | (bBad ? MB_ICONWARNING : MB_ICONINFORMATION));
    // Set even for a count of 0, since new groups may have been created along the way.
    m_bModified = true;
    // Replaced definitions may have a new description, so the entry texts are rebuilt and not
    // merely extended.
    FillLists();
}
