// The indicator manager on the live definitions: groups, definitions under their protection
// rules, and the background save once the dialog closes.
#include "FormulaTestUtil.h"

#include "client/charts/IndexEditorDlg.h"
#include "client/charts/IndexManagerDlg.h"
#include "client/charts/Register.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "platform/win/MsgBox.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace ftest;

namespace {

// Every test starts from the same tree of three groups and nine definitions, and the dialogs that
// the manager opens are answered from a queue instead of waiting for a user. The counts and
// positions in the tests rest on this setup, so a definition added here shifts many of them.
class ManagerTest : public TreeFixture {
protected:
    ManagerTest()
    {
        // Order matters: GroupNames() and Names() are compared as ordered text. Five definitions
        // carry MIF_SYSTEM; OBV, A1, A2 and A3 do not, which gives the four rows of the own list.
        m_pTrend = AddGroup("趋势");
        m_pTrend->AddIndex(MakeIndex("k", "KL:C;", MIF_SYSTEM | 2));
        m_pTrend->AddIndex(MakeIndex("MA", "MA1:MA(C,N);", MIF_SYSTEM | 2, {Param("N", 5, 1, 250)}, "均线说明"));
        m_pTrend->AddIndex(MakeIndex("MACD", "DIF:EMA(C,12)-EMA(C,26);", MIF_SYSTEM));
        m_pVolume = AddGroup("量能");
        m_pVolume->AddIndex(MakeIndex("vol", "V:VOL,VOLSTICK;", MIF_SYSTEM));
        m_pVolume->AddIndex(MakeIndex("TWR", "T:C;", MIF_SYSTEM));
        m_pVolume->AddIndex(MakeIndex("OBV", "O:SUM(V,0);"));
        m_pOwn = AddGroup("自选");
        m_pOwn->AddIndex(MakeIndex("A1", "X:C;"));
        m_pOwn->AddIndex(MakeIndex("A2", "X:O;"));
        m_pOwn->AddIndex(MakeIndex("A3", "X:H;"));
        // The hook is global and holds this fixture's address, so it may run only while the
        // fixture lives. Each new fixture sets it again.
        g_fnRunFormulaDialog = [this](TForm& form) { return Answer(form); };
    }

    // Nested dialogs are answered by the queued functions, in order.
    int Answer(TForm& form)
    {
        // An unplanned dialog fails the test but still gets an answer, so the code that opened it
        // can return.
        if (m_qAnswers.empty()) {
            ADD_FAILURE() << "unexpected dialog " << GbkToUtf8(form.Caption());
            return mrCancel;
        }
        // The answer leaves the queue before it runs, because it may open a further dialog or
        // queue more answers itself. Popping afterwards could then remove the wrong entry.
        auto fn = std::move(m_qAnswers.front());
        m_qAnswers.pop_front();
        return fn(form);
    }
    // A text prompt answered with a text (UTF-8), or cancelled for null.
    void QueueText(const char* szText)
    {
        // The closure keeps the pointer and not the text, so callers must pass literals or text
        // that lives until the prompt opens. The int casts give both returns one type, which the
        // lambda's deduced result needs.
        m_qAnswers.push_back([szText](TForm& form) {
            auto* p = dynamic_cast<TInputTextDlg*>(&form);
            EXPECT_NE(p, nullptr);
            if (!p || !szText)
                return int(mrCancel);
            p->Edit1->SetText(Utf8ToGbk(szText));
            return int(mrOk);
        });
    }
    // The editor, changed by fn and closed with OK.
    void QueueEditor(std::function<void(TIndexEditorDlg&)> fn)
    {
        // fn is copied into the closure because it runs later, when the manager opens its editor.
        // An answer meant for another kind of dialog fails here and cancels.
        m_qAnswers.push_back([fn](TForm& form) {
            auto* p = dynamic_cast<TIndexEditorDlg*>(&form);
            EXPECT_NE(p, nullptr);
            if (!p)
                return int(mrCancel);
            p->Show();
            fn(*p);
            return PressDialogButton(*p, p->Button1);
        });
    }
    // Finds the first node in tree order whose text is the name alone or the name followed by a
    // space. The space keeps "MA" from matching "MACD". Returns null when there is none, which the
    // tests also use to prove that a definition is gone.
    static TTreeNode* Node(TIndexManagerDlg& dlg, const char* szUtf8)
    {
        const std::string sGbk = Utf8ToGbk(szUtf8);
        for (int i = 0; i < dlg.TreeView1->Items()->Count(); i++) {
            TTreeNode* p = dlg.TreeView1->Items()->Item(i);
            const std::string s = p->Text();
            if (s == sGbk || s.rfind(sGbk + " ", 0) == 0)
                return p;
        }
        return nullptr;
    }
    // Adds a row to the selection without clearing it, so two calls leave both rows selected. The
    // name is compared without conversion to GBK, which suits the ASCII names passed here. An
    // unknown name changes nothing.
    static void SelectInList(TListBox* pList, const char* szName)
    {
        for (int i = 0; i < pList->Count(); i++)
            if (pList->Items()->Get(i).rfind(std::string(szName) + " ", 0) == 0 || pList->Items()->Get(i) == szName) {
                pList->SetSelected(i, true);
                pList->SetItemIndex(i);
            }
    }

    // Plain pointers into the live tree. Where a test deletes a group or reloads the files, it
    // looks the group up by name again instead of using these.
    CMqIndexGroup* m_pTrend;
    CMqIndexGroup* m_pVolume;
    CMqIndexGroup* m_pOwn;
    std::deque<std::function<int(TForm&)>> m_qAnswers;
    TTerminal m_Terminal; // no main window
};

TEST_F(ManagerTest, ListsGroupsAllAndOwn)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    // One node for each group and one for each definition: 3 + 9 = 12. The flat lists hold
    // definitions without groups.
    EXPECT_EQ(dlg.TreeView1->Items()->Count(), 3 + 9);
    EXPECT_EQ(dlg.ListBox1->Count(), 9);
    EXPECT_EQ(dlg.ListBox2->Count(), 4) << "no system definition among the own ones";
    EXPECT_TRUE(dlg.TreeView1->Visible());
    EXPECT_FALSE(dlg.ListBox1->Visible());
    // Selecting a definition puts its notes into Memo1. The change of tab below must empty the
    // memo again, as the own list has no row selected yet.
    dlg.TreeView1->SetSelected(Node(dlg, "MA"));
    EXPECT_EQ(GbkToUtf8(dlg.Memo1->Text()), "均线说明");
    dlg.TreeView1->FullExpand();
    EXPECT_TRUE(SaveShot(dlg, "manager-tree"));
    dlg.TabControl1->SetTabIndex(2);
    dlg.TabControl1Change(true);
    EXPECT_TRUE(dlg.ListBox2->Visible());
    EXPECT_FALSE(dlg.TreeView1->Visible());
    EXPECT_EQ(dlg.Memo1->Text(), "");
    EXPECT_TRUE(SaveShot(dlg, "manager-own"));
    EXPECT_FALSE(dlg.m_bModified);
}

// A name the indicator files could not keep (none) or one taken already is asked again.
TEST_F(ManagerTest, NewGroupRefusesADuplicateOrNoNameAndAsksAgain)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    // A single C1Click uses up all three answers: the first name is taken, the second is empty,
    // the third is accepted. Two refusals therefore give exactly two message boxes.
    QueueText("趋势");
    QueueText("");
    QueueText("新组");
    CMsgBoxRecorder rec;
    dlg.C1Click();
    ASSERT_EQ(rec.m_aCalls.size(), 2u);
    EXPECT_EQ(rec.m_aCalls[0].sText, "同名的指标分组已经存在。  ");
    EXPECT_EQ(rec.m_aCalls[1].sText, "指标分组名称不能为空。  ");
    EXPECT_EQ(GroupNames(), "趋势|量能|自选|新组");
    ASSERT_NE(dlg.TreeView1->Selected(), nullptr);
    EXPECT_EQ(GbkToUtf8(dlg.TreeView1->Selected()->Text()), "新组");
    EXPECT_TRUE(dlg.m_bModified);
    // Cancelling the prompt must end the loop without a new group, so the names stay as they were.
    QueueText(nullptr);
    dlg.C1Click();
    EXPECT_EQ(GroupNames(), "趋势|量能|自选|新组");
}

TEST_F(ManagerTest, DeletingGroupsMovesTheirDefinitionsToOther)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    // Every question is answered with yes, and the calls are kept in order for the checks at the
    // end.
    CMsgBoxRecorder rec(IDYES);
    // An empty group goes without making "其它".
    QueueText("空组");
    dlg.C1Click();
    dlg.TreeView1->SetSelected(Node(dlg, "空组"));
    dlg.D1Click();
    EXPECT_EQ(GroupNames(), "趋势|量能|自选");
    // A group with three definitions: they move to a new "其它" in their order.
    dlg.TreeView1->SetSelected(Node(dlg, "A2"));
    dlg.D1Click();
    EXPECT_EQ(GroupNames(), "趋势|量能|其它");
    EXPECT_EQ(Names(g_IndexManager.FindGroup(GBK("其它"))), "A1 A2 A3 #3");
    EXPECT_NE(Node(dlg, "其它"), nullptr);
    EXPECT_EQ(Node(dlg, "A3")->Parent(), Node(dlg, "其它"));
    // "其它" itself is refused, even when chosen through a definition.
    dlg.TreeView1->SetSelected(Node(dlg, "A1"));
    dlg.D1Click();
    EXPECT_EQ(GroupNames(), "趋势|量能|其它");
    // Another group joins the end of "其它".
    dlg.TreeView1->SetSelected(Node(dlg, "量能"));
    dlg.D1Click();
    EXPECT_EQ(Names(g_IndexManager.FindGroup(GBK("其它"))), "A1 A2 A3 vol TWR OBV #6");
    // Nine definitions existed before the deletions, so positions 0 to 8 must all still resolve. A
    // definition lost in a move would leave the last position null.
    for (int n = 0; n < 9; n++)
        EXPECT_NE(g_IndexManager.GetIndexAt(n), nullptr) << n;
    std::vector<std::string> texts;
    for (const auto& c : rec.m_aCalls)
        texts.push_back(c.sText);
    // The four boxes are the question for "空组", the question for "自选", the refusal for "其它" and
    // the question for "量能". The refusal comes without a question before it, which is why it sits
    // at index 2.
    EXPECT_EQ(texts[0], "确定要删除指标组“空组”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。");
    EXPECT_EQ(texts[2], "分组“其它”不可删除。  ");
    EXPECT_EQ(texts.size(), 4u);
    // On a list tab no group counts as chosen, although the tree still exists behind it, so the
    // command can only ask for a selection.
    dlg.TabControl1->SetTabIndex(1);
    dlg.D1Click();
    EXPECT_EQ(rec.m_aCalls.back().sText, "请先选中要删除的指标组。  ");
}

TEST_F(ManagerTest, KAndVolStayTwrGoes)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    CMsgBoxRecorder rec(IDYES);
    // Each click first asks and then refuses, giving two boxes per name. The refusals are
    // therefore calls 1 and 3, and the questions calls 0 and 2.
    for (const char* sz : {"k", "vol"}) {
        dlg.TreeView1->SetSelected(Node(dlg, sz));
        dlg.Button5Click();
    }
    EXPECT_EQ(rec.m_aCalls[1].sText, "指标 k 不可删除。  ");
    EXPECT_EQ(rec.m_aCalls[3].sText, "指标 vol 不可删除。  ");
    EXPECT_FALSE(dlg.m_bModified);
    // TWR carries MIF_SYSTEM just like vol and still goes, so the refusal depends on the name and
    // not on that flag.
    dlg.TreeView1->SetSelected(Node(dlg, "TWR"));
    dlg.Button5Click();
    EXPECT_EQ(Names(m_pVolume), "vol OBV #2");
    EXPECT_EQ(Node(dlg, "TWR"), nullptr);
    EXPECT_TRUE(dlg.m_bModified);
    // The list tab: one question, refused ones stay selected.
    dlg.TabControl1->SetTabIndex(1);
    dlg.TabControl1Change(false);
    SelectInList(dlg.ListBox1, "k");
    SelectInList(dlg.ListBox1, "MA");
    // The recorder keeps the earlier boxes too, so the index of this deletion's question is taken
    // from the size before the click.
    const size_t nBefore = rec.m_aCalls.size();
    dlg.Button5Click();
    EXPECT_EQ(rec.m_aCalls[nBefore].sText, "确实要删除选中的指标吗？  ");
    EXPECT_EQ(Names(m_pTrend), "k MACD #2");
    // Nine definitions less TWR and MA leave seven. The one row still selected is k, which was
    // refused.
    EXPECT_EQ(dlg.ListBox1->Count(), 7);
    EXPECT_EQ(dlg.ListBox1->SelCount(), 1);
    for (int n = 0; n < 7; n++)
        EXPECT_NE(g_IndexManager.GetIndexAt(n), nullptr) << n;
}

TEST_F(ManagerTest, ProtectedDefinitionsAndModification)
{
    // Name, password and flag are in place before the dialog is built. SetFlags replaces the flags
    // as a whole, which is harmless to A1 as it was made without any.
    m_pOwn->GetFirstIndex()->SetPassword("Secret");
    m_pOwn->GetFirstIndex()->SetFlags(MIF_PASSWORD);
    m_pOwn->AddIndex(MakeIndex("bar", "B:C;"));
    m_pOwn->AddIndex(MakeIndex("OX", "B:C;"));
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    // Answering no keeps the editor closed for the system definition. The answer queue is empty up
    // to that point, so a dialog opened for any of the refused names would fail the test in
    // Answer().
    CMsgBoxRecorder rec(IDNO);
    // bar and OX have no MIF_SYSTEM flag, yet they are refused like k and TWR: this check goes by
    // name as well.
    for (const char* sz : {"k", "TWR", "bar", "OX"}) {
        dlg.TreeView1->SetSelected(Node(dlg, sz));
        dlg.Button4Click();
        EXPECT_EQ(rec.m_aCalls.back().sText, std::string("指标 ") + sz + " 不可修改。  ");
    }
    // A system definition needs a yes.
    dlg.TreeView1->SetSelected(Node(dlg, "MACD"));
    dlg.Button4Click();
    EXPECT_EQ(rec.m_aCalls.back().sText,
              "确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ");
    // A protected one: asked until the password matches in any case.
    dlg.TreeView1->SetSelected(Node(dlg, "A1"));
    // The queue sets out the whole exchange: a wrong password, the prompt once more, "SECRET"
    // accepted for "Secret", then the editor. An empty queue afterwards proves that each step took
    // place.
    QueueText("wrong");
    QueueText("SECRET");
    QueueEditor([](TIndexEditorDlg& e) {
        // The name box is locked while an existing definition is changed; description and formula
        // stay open to edits.
        EXPECT_FALSE(e.Edit1->Enabled());
        e.Edit2->SetText(Utf8ToGbk("新描述"));
        e.RichEdit1->SetText("X:C*3;");
    });
    dlg.Button4Click();
    EXPECT_TRUE(m_qAnswers.empty());
    // The definition is looked up by name after the edit, so the test does not depend on whether
    // the object was changed in place or replaced.
    CMqIndex* pA1 = g_IndexManager.FindIndex("A1");
    ASSERT_NE(pA1, nullptr);
    EXPECT_EQ(GbkToUtf8(pA1->GetDescription()), "新描述");
    EXPECT_STREQ(pA1->GetFormula(), "X:C*3;");
    EXPECT_EQ(pA1->GetNext(), g_IndexManager.FindIndex("A2")) << "it keeps its place";
    EXPECT_EQ(Names(m_pOwn), "A1 A2 A3 bar OX #5");
    EXPECT_TRUE(dlg.m_bModified);
    // Cancel in the password prompt ends.
    QueueText(nullptr);
    dlg.Button4Click();
    EXPECT_TRUE(m_qAnswers.empty());
}

TEST(ChangesComputation, OnlyWhatChartsComputeCounts)
{
    std::unique_ptr<CMqIndex> pOld(MakeIndex("M", "X:MA(C,N);", 1, {Param("N", 5, 1, 10)}, "n"));
    struct CASE {
        const char* szWhat;
        std::function<void(CMqIndex&)> fn;
        bool bChanged;
    };
    // Each case makes one kind of change to a definition with flags 1. The formula case writes
    // straight into the text, turning "X:MA" into "x:MA", so nothing but the letter case differs.
    // The added parameter M counts although the formula does not use it.
    const CASE kCases[] = {
        {"description, password and notes", [](CMqIndex& i) { i.SetDescription("x"); i.SetPassword("p"); i.SetNotes("z"); }, false},
        {"formula case only", [](CMqIndex& i) { i.m_pszFormula[0] = 'x'; }, false},
        {"formula", [](CMqIndex& i) { i.CompileFormula("X:MA(C,N)*2;", MQ_MODE_LOADING); }, true},
        {"a default", [](CMqIndex& i) { i.m_aParams[0].m_dDefault = 6; }, true},
        {"a parameter more", [](CMqIndex& i) { i.AddParam(Param("M", 1, 0, 2)); }, true},
        {"mode", [](CMqIndex& i) { i.SetFlags(2); }, true},
        {"relative bit of an overlay", [](CMqIndex& i) { i.SetFlags(1 | MIF_RELATIVE); }, true},
    };
    for (const CASE& c : kCases) {
        // A fresh copy for each case keeps one change from hiding or causing the result of the
        // next.
        CMqIndex copy;
        copy.CopyDefinition(pOld.get());
        c.fn(copy);
        EXPECT_EQ(ChangesComputation(pOld.get(), &copy), c.bChanged) << c.szWhat;
    }
    std::unique_ptr<CMqIndex> pMain(MakeIndex("P", "X:C;", 2));
    CMqIndex copy;
    copy.CopyDefinition(pMain.get());
    copy.SetFlags(2 | MIF_RELATIVE);
    EXPECT_FALSE(ChangesComputation(pMain.get(), &copy)) << "the relative bit counts only for overlays";
}

TEST_F(ManagerTest, NewDefinitionLandsInTheChosenGroupOrOther)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    // Returns an editor answer that fills in a name and a valid formula. The inner lambda holds
    // only the pointer to the name, which is enough for literals.
    auto newOne = [](const char* szName) {
        return [szName](TIndexEditorDlg& e) {
            e.Edit1->SetText(szName);
            e.RichEdit1->SetText("Y:C+1;");
        };
    };
    // With OBV selected the new definition goes to the end of OBV's group, not directly behind OBV
    // in some other place or at the top.
    dlg.TreeView1->SetSelected(Node(dlg, "OBV"));
    QueueEditor(newOne("NEW1"));
    dlg.Button3Click();
    EXPECT_EQ(Names(m_pVolume), "vol TWR OBV NEW1 #4");
    EXPECT_EQ(Node(dlg, "NEW1")->Parent(), Node(dlg, "量能"));
    // A list tab offers no group, so the definition falls back to "其它", which does not exist yet
    // and is made for it.
    dlg.TabControl1->SetTabIndex(1);
    dlg.TabControl1Change(false);
    QueueEditor(newOne("NEW2"));
    dlg.Button3Click();
    EXPECT_EQ(Names(g_IndexManager.FindGroup(GBK("其它"))), "NEW2 #1");
    // Both new definitions count in both lists, as they are not system ones: 9 + 2 = 11 and 4 + 2
    // = 6.
    EXPECT_EQ(dlg.ListBox1->Count(), 11);
    EXPECT_EQ(dlg.ListBox2->Count(), 6);
    EXPECT_TRUE(dlg.m_bModified);
}

// The user's round: open the manager from the shell's command, write a new indicator,
// compile it, close with Cancel; the save runs once the opener has left the lock, and a
// fresh start finds the indicator in its group.
TEST_F(ManagerTest, ChangesAreSavedInTheBackgroundAfterTheDialogAndReadBack)
{
    // The registry is shared by the whole test program, so it is copied before the chart parts are
    // added and put back in the last line.
    const PartRegistry saved = Parts();
    RegisterCharts(Parts());
    // Replaces the fixture's hook: the first dialog is the manager itself, and the dialogs nested
    // in it still go to the queue.
    g_fnRunFormulaDialog = [this](TForm& form) {
        auto* pManager = dynamic_cast<TIndexManagerDlg*>(&form);
        if (!pManager)
            return Answer(form);
        pManager->Show();
        pManager->TreeView1->SetSelected(Node(*pManager, "自选"));
        // The editor's answer must be queued before Button3Click, which opens the editor and
        // returns only after it has closed.
        QueueEditor([](TIndexEditorDlg& e) {
            TypeText(e.Edit1, "MYIDX");
            e.StringGrid1->SetCells(1, 1, "N");
            e.StringGrid1->SetCells(2, 1, "1");
            e.StringGrid1->SetCells(3, 1, "30");
            e.StringGrid1->SetCells(4, 1, "7");
            e.RichEdit1->SetText(Utf8ToGbk("快:MA(CLOSE,N);\r\n慢:MA(CLOSE,N*2);"));
            EXPECT_TRUE(e.TestIndex());
        });
        pManager->Button3Click();
        // A save started now waits for the lock the opener holds.
        EXPECT_TRUE(g_IndexManager.SaveInBackground());
        // The pause gives a save that ignores the lock time to write its files. Without it the two
        // checks below could pass merely because the thread had not started.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(FileExists(m_tmp.Program("cfg\\MqIndexS.dat").c_str()));
        EXPECT_FALSE(FileExists(m_tmp.Program("user\\mqindexu.dat").c_str()));
        return PressDialogButton(*pManager, pManager->Button9);
    };
    EXPECT_TRUE(OpenIndexManager(nullptr, m_Terminal));
    // The save runs in the background, so it must be finished before the files are checked and
    // before the tree is cleared.
    g_IndexManager.FinishSaves();
    EXPECT_TRUE(FileExists(m_tmp.Program("user\\mqindexu.dat").c_str()));
    // Guards the next check: listing an empty path could also give an empty result.
    EXPECT_TRUE(m_tmp.Native("bin").size() > 0);
    EXPECT_EQ(ListFolder(m_tmp.Native("bin")), "") << "no clear text left in the program folder";

    // Clearing first makes sure that whatever is found afterwards came from the files. The group
    // pointers of the fixture are not used from here on.
    g_IndexManager.Clear();
    g_IndexManager.LoadIndexFiles();
    CMqIndexGroup* pOwn = g_IndexManager.FindGroup(GBK("自选"));
    ASSERT_NE(pOwn, nullptr);
    EXPECT_EQ(Names(pOwn), "A1 A2 A3 MYIDX #4");
    // The lookup uses lower case on purpose, since names are found regardless of case.
    const CMqIndex* pMine = g_IndexManager.FindIndex("myidx");
    ASSERT_NE(pMine, nullptr);
    EXPECT_EQ(GbkToUtf8(pMine->GetFormula()), "快:MA(CLOSE,N);\r\n慢:MA(CLOSE,N*2);");
    ASSERT_EQ(pMine->GetParamCount(), 1u);
    // Initialising an instance shows that the formula read back still compiles: its two lines, 快
    // and 慢, give two variables.
    CMqIndex instance;
    EXPECT_TRUE(g_IndexManager.InitIndex("MYIDX", &instance));
    EXPECT_EQ(instance.GetVariableCount(), 2u);
    Parts() = saved;
}

TEST_F(ManagerTest, ClosingWithoutChangesSavesNothing)
{
    {
        // The inner block destroys the dialog before FinishSaves, so a save started as late as its
        // destruction would still be caught by the file check.
        TIndexManagerDlg dlg(nullptr, m_Terminal);
        dlg.Show();
        EXPECT_EQ(PressDialogButton(dlg, dlg.Button8), mrOk);
    }
    g_IndexManager.FinishSaves();
    EXPECT_FALSE(FileExists(m_tmp.Program("user\\mqindexu.dat").c_str()));
}

} // namespace
