// The K-line chart's indicator dialogs answered from inside their modal loops: parameters
// (one period or all, overlay copies, out-of-range values), reference lines, the formula
// command (refused names, the lock, the system question, the password loop, what is posted)
// and the manager's modification that shares it, the bounded wait for the manager's lock,
// the data list of the detail command, the close of the view, and the main window's items.
#include "client/charts/ChartAgent.h"
#include "client/charts/FormulaDialogs.h"
#include "client/charts/IndexEditorDlg.h"
#include "client/charts/IndexManagerDlg.h"
#include "client/charts/IndexParamDlg.h"
#include "client/charts/IndexRefLineDlg.h"
#include "client/charts/RefLineFile.h"
#include "client/charts/TechForm.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/MFrame.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/AgentFixture.h"
#include "dio/MarketData.h"
#include "include/EToolTip.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "support/ModalAnswer.h"
#include "support/MsgBoxRecorder.h"

#include "TechFixture.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Utf8(const std::string& s) { return GbkToUtf8(s); }

// Holds the indicator manager's lock on its own thread until released.
class CLockHolder {
public:
    CLockHolder()
        : m_thread([this] {
            g_IndexManager.m_Lock.Enter();
            m_bHeld = true;
            while (!m_bRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            g_IndexManager.m_Lock.Leave();
        })
    {
        while (!m_bHeld)
            std::this_thread::yield();
    }
    ~CLockHolder()
    {
        m_bRelease = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_bHeld {false};
    std::atomic<bool> m_bRelease {false};
    std::thread m_thread;
};

} // namespace

class TechDialogsTest : public TechChartTree {
protected:
    void SetUp() override
    {
        TechChartTree::SetUp();
        if (HasFatalFailure())
            return;
        g_fnRunFormulaDialog = nullptr;
        m_pTerminal = std::make_unique<TTerminal>();
        m_pFrame = std::make_unique<TMFrame>(nullptr, *m_pTerminal);
        // What the chart posts to the main window, seen as it is dispatched.
        SetMessageFilter([this](MSG& msg) {
            if (m_pFrame && msg.hwnd == m_pFrame->Handle()
                && (msg.message == UM_INDEX_CHANGED || msg.message == UM_INDEX_SELECT))
                m_aPosted.push_back(msg);
            return false;
        });
    }

    void TearDown() override
    {
        SetMessageFilter(nullptr);
        if (m_pFrame)
            TMFrameAccess::m_pPage(*m_pFrame) = nullptr;
        CloseHost();
        m_pFrame.reset();
        m_pTerminal.reset();
        ProcessMessages();
        TechChartTree::TearDown();
    }

    // A page with one K-line pane; names[i] is the indicator of pane i.
    TTechForm* OpenChart(STKPTR stock, int iCycle, std::vector<const char*> names = {"K"})
    {
        return TechChartTree::OpenChart(stock, iCycle, Areas(std::move(names)));
    }

    // Messages posted so far of one kind, after the queue has been run.
    std::vector<MSG> Posted(UINT uMsg)
    {
        ProcessMessages();
        std::vector<MSG> v;
        for (const MSG& m : m_aPosted)
            if (m.message == uMsg)
                v.push_back(m);
        return v;
    }

    // Whether another thread could take the indicator manager's lock now.
    static bool LockFreeToOthers()
    {
        std::atomic<bool> bTaken {false};
        std::thread t([&] {
            bTaken = g_IndexManager.m_Lock.TryEnter();
            if (bTaken)
                g_IndexManager.m_Lock.Leave();
        });
        t.join();
        return bTaken;
    }

    static double ParamValue(const CMqIndex* p, UINT i) { return const_cast<CMqIndex*>(p)->GetParam(i)->m_dValue; }

    // The values stored for one period, read into a fresh copy of the definition.
    static std::vector<double> StoredValues(const char* szName, int iCycle)
    {
        CMqIndex copy;
        EXPECT_TRUE(g_IndexManager.InitIndex(szName, &copy));
        copy.LoadParamValues(iCycle);
        std::vector<double> v;
        for (UINT i = 0; i < copy.GetParamCount(); i++)
            v.push_back(copy.GetParam(i)->m_dValue);
        return v;
    }

    // A user indicator of the manager (not a system one), in the first group.
    static CMqIndex* AddUserIndicator(const char* szName, const char* szPassword)
    {
        auto* p = new CMqIndex;
        p->SetName(szName);
        p->SetDescription("mine");
        EXPECT_TRUE(p->CompileFormula("MA(C,5);", MQ_MODE_LOADING));
        if (szPassword) {
            p->SetPassword(szPassword);
            p->SetFlags(p->GetFlags() | MIF_PASSWORD);
        }
        g_IndexManager.GetFirstGroup()->AddIndex(p);
        return p;
    }

    // The parameter dialog's answer: texts for the boxes (null leaves one), the check box.
    void AnswerParams(std::vector<const char*> texts, bool bAllCycles, int iResult = mrOk)
    {
        m_answer.QueueFor<TIndexParamDlg>([texts, bAllCycles, iResult](TIndexParamDlg& dlg) {
            for (size_t i = 0; i < texts.size(); i++)
                if (texts[i])
                    dlg.Edits[i]->SetText(texts[i]);
            dlg.CheckBox1->SetChecked(bAllCycles);
            return iResult;
        });
    }

    std::unique_ptr<TMFrame> m_pFrame;
    std::vector<MSG> m_aPosted;
    CModalAnswer m_answer;
};

// The helper answers inside the form's own loop, and a form it has no answer for ends
// with Cancel instead of waiting.
TEST_F(TechDialogsTest, ModalFormsAreAnsweredFromInsideTheirLoop)
{
    TForm form(nullptr);
    form.SetCaption(GBK("问答"));
    bool bModalWhenAnswered = false;
    m_answer.Queue([&](TForm& f) {
        bModalWhenAnswered = f.Modal();
        return int(mrYes);
    });
    EXPECT_EQ(form.ShowModal(), mrYes);
    EXPECT_TRUE(bModalWhenAnswered);
    EXPECT_EQ(form.ShowModal(), mrCancel);
    ASSERT_EQ(m_answer.m_aShown.size(), 2u);
    EXPECT_EQ(m_answer.m_aShown[0].sCaption, "问答");
    EXPECT_TRUE(m_answer.m_aShown[0].bInLoop);
    EXPECT_TRUE(m_answer.m_aShown[0].bAnswered);
    EXPECT_FALSE(m_answer.m_aShown[1].bAnswered);
}

TEST_F(TechDialogsTest, ParametersOfASubPaneForThePeriodOrForAllPeriods)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MACD"});
    ASSERT_NE(pChart, nullptr);
    CMqIndex* pMacd = pChart->m_apPanes[1];
    ASSERT_NE(pMacd, nullptr);
    ASSERT_STREQ(pMacd->m_szName, "MACD");
    ASSERT_EQ(pMacd->GetParamCount(), 3u); // SHORT 2-200 12, LONG 2-200 26, MID 2-200 9
    pMacd->m_bSelected = 1;
    CMsgBoxRecorder boxes;
    const struct Case {
        const char* szWhat;
        std::vector<const char*> texts;
        bool bAll;
        int iResult;
        std::vector<double> want; // the values after the command
        int iPosted;              // -1 nothing posted, else the lParam
    } cases[] = {
        {"unchanged", {"12", "26", "9"}, false, mrOk, {12, 26, 9}, -1},
        {"cancelled", {"30", "40", "5"}, true, mrCancel, {12, 26, 9}, -1},
        {"unchanged for all periods", {"12", "26", "9"}, true, mrOk, {12, 26, 9}, 0},
        {"one value", {"10", "26", "9"}, false, mrOk, {10, 26, 9}, CYC_DAY},
        {"out of range dropped", {"1", "201", "abc"}, false, mrOk, {10, 26, 9}, -1},
        {"the limits taken", {"2", "200", " 7.5 "}, false, mrOk, {2, 200, 7.5}, CYC_DAY},
        {"no number dropped", {"2", "200", "8x"}, false, mrOk, {2, 200, 7.5}, -1},
        {"for all periods", {"15", "30", "8"}, true, mrOk, {15, 30, 8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        m_aPosted.clear();
        const TechCalcCounters before = pChart->m_Counters;
        AnswerParams(c.texts, c.bAll, c.iResult);
        pChart->P2->Click();
        EXPECT_EQ(m_answer.Pending(), 0u);
        ASSERT_EQ(m_answer.m_aShown.size(), static_cast<size_t>(&c - cases + 1));
        EXPECT_TRUE(m_answer.m_aShown.back().bInLoop);
        EXPECT_EQ(g_bModalDialog, 0);
        for (UINT i = 0; i < 3; i++)
            EXPECT_EQ(ParamValue(pMacd, i), c.want[i]) << i;
        const std::vector<MSG> posted = Posted(UM_INDEX_CHANGED);
        if (c.iPosted < 0) {
            EXPECT_TRUE(posted.empty());
            EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs, before.uSubPaneCalcs);
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].wParam, reinterpret_cast<WPARAM>(pChart));
            EXPECT_EQ(posted[0].lParam, c.iPosted);
            EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs, before.uSubPaneCalcs + 1);
            EXPECT_EQ(pMacd->GetLastCount(), pChart->m_nBars);
        }
    }
    EXPECT_TRUE(boxes.m_aCalls.empty());
    // Stored: all periods have the last values; the day's own change before it was overwritten.
    EXPECT_EQ(StoredValues("MACD", CYC_60MIN), (std::vector<double> {15, 30, 8}));
    EXPECT_EQ(StoredValues("MACD", CYC_DAY), (std::vector<double> {15, 30, 8}));
    // One period only: the others keep theirs.
    AnswerParams({"20", nullptr, nullptr}, false);
    pChart->N3->Click();
    EXPECT_EQ(StoredValues("MACD", CYC_DAY), (std::vector<double> {20, 30, 8}));
    EXPECT_EQ(StoredValues("MACD", CYC_60MIN), (std::vector<double> {15, 30, 8}));
}

TEST_F(TechDialogsTest, AnOverlayCurveSelectedEditsTheMainIndicatorAndRecomputesEveryCopy)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"MACD"});
    ASSERT_NE(pChart, nullptr);
    ASSERT_STREQ(pChart->m_apPanes[0]->m_szName, "MACD");
    pChart->AddOverlay(m_share2, true, true);
    pChart->AddOverlay(m_share3, true, true);
    ASSERT_NE(pChart->m_pOverlays, nullptr);
    ASSERT_NE(pChart->m_pOverlays->next, nullptr);
    ASSERT_NE(pChart->m_pOverlays->next->index, nullptr);
    pChart->m_pOverlays->next->index->m_bSelected = 1;
    const TechCalcCounters before = pChart->m_Counters;
    AnswerParams({"9", "31", nullptr}, false);
    pChart->N3Click(nullptr);
    EXPECT_EQ(ParamValue(pChart->m_apPanes[0], 0), 9);
    EXPECT_EQ(ParamValue(pChart->m_apPanes[0], 1), 31);
    for (COverlappedStock* p = pChart->m_pOverlays; p; p = p->next) {
        ASSERT_NE(p->index, nullptr);
        EXPECT_EQ(ParamValue(p->index, 0), 9);
        EXPECT_EQ(ParamValue(p->index, 1), 31);
        EXPECT_EQ(ParamValue(p->index, 2), 9);
    }
    EXPECT_EQ(pChart->m_Counters.uOverlayCalcs - before.uOverlayCalcs, 2u);
    EXPECT_EQ(pChart->m_Counters.uHeadCalcs - before.uHeadCalcs, 1u);
    EXPECT_EQ(Posted(UM_INDEX_CHANGED).size(), 1u);
    pChart->RemoveOverlays();
}

TEST_F(TechDialogsTest, WithoutASelectionOrInTheSpreadViewTheCommandsRefuse)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MACD"});
    ASSERT_NE(pChart, nullptr);
    CMsgBoxRecorder boxes;
    pChart->N3Click(nullptr);
    pChart->F1Click(nullptr);
    // The spread view's head selected.
    pChart->SetSpread(m_share2, 3, 1, true);
    ASSERT_TRUE(pChart->SpreadMode());
    pChart->m_apPanes[0]->m_bSelected = 1;
    pChart->N3Click(nullptr);
    pChart->F1Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 4u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "请先选中要修改参数的指标。  ");
    EXPECT_EQ(boxes.m_aCalls[1].sText, "请先选中要修改的指标。  ");
    EXPECT_EQ(boxes.m_aCalls[2].sText, "套利分析无需设置参数。  ");
    EXPECT_EQ(boxes.m_aCalls[3].sText, "套利分析的公式不可修改。  ");
    for (const auto& c : boxes.m_aCalls) {
        EXPECT_EQ(c.hOwner, pChart->Handle());
        EXPECT_EQ(c.sCaption, "提示");
        EXPECT_EQ(c.uType & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_TRUE(c.uType & MB_TOPMOST);
    }
    EXPECT_TRUE(m_answer.m_aShown.empty());
    pChart->RemoveOverlays();
}

TEST_F(TechDialogsTest, ReferenceLinesOfTheMainIndicatorAreKeptForTheInstrument)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MACD"});
    ASSERT_NE(pChart, nullptr);
    pChart->m_apPanes[1]->m_bSelected = 1; // the main indicator is used whatever is selected
    const std::string sFile = std::string(g_szUserPath) + "RefLine.dat";
    // Cancel: nothing changes, nothing is written.
    m_answer.QueueFor<TIndexRefLineDlg>([](TIndexRefLineDlg& dlg) {
        dlg.StringGrid1->SetCells(1, 1, "50");
        return int(mrCancel);
    });
    pChart->R3->Click();
    EXPECT_EQ(pChart->m_apPanes[0]->GetRefLineCount(), 0u);
    EXPECT_FALSE(FileExists(sFile.c_str()));
    // OK through the dialog's own button.
    m_answer.QueueFor<TIndexRefLineDlg>([](TIndexRefLineDlg& dlg) {
        EXPECT_EQ(g_bModalDialog, 1);
        dlg.StringGrid1->SetCells(1, 1, "20");
        dlg.StringGrid1->SetCells(1, 2, "80.50");
        dlg.Button1Click();
        return int(mrNone);
    });
    const uint32_t uPaints = pChart->m_Counters.uPaints;
    pChart->R3->Click();
    pChart->Update();
    EXPECT_EQ(g_bModalDialog, 0);
    EXPECT_GT(pChart->m_Counters.uPaints, uPaints);
    ASSERT_EQ(pChart->m_apPanes[0]->GetRefLineCount(), 2u);
    REFLINE_RECORD rec {};
    bool bFound = false;
    const TMarketData* pMarket = g_apMarkets[m_share.m_byMarket];
    EXPECT_EQ(LoadRefLines(sFile.c_str(), pMarket->m_sInfo.m_szCode, GetNameRow(m_share)->m_szCode, &rec, &bFound), FF_OK);
    ASSERT_TRUE(bFound);
    ASSERT_EQ(RefLineCount(rec), 2);
    EXPECT_EQ(rec.m_adValues[0], 20);
    EXPECT_EQ(rec.m_adValues[1], 80.5);
    EXPECT_EQ(rec.m_abDecimals[1], 2);
    EXPECT_EQ(m_answer.m_aShown.size(), 2u);

    // Another instrument has none; coming back brings the stored ones.
    pChart->Notify(VN_SHOW, m_share2, 0, nullptr);
    EXPECT_EQ(pChart->m_apPanes[0]->GetRefLineCount(), 0u);
    pChart->Notify(VN_SHOW, m_share, 0, nullptr);
    ASSERT_EQ(pChart->m_apPanes[0]->GetRefLineCount(), 2u);
    EXPECT_EQ(pChart->m_apPanes[0]->GetRefLine(0)->m_dValue, 20);
    EXPECT_EQ(pChart->m_apPanes[0]->GetRefLine(1)->m_dValue, 80.5);
    EXPECT_EQ(pChart->m_apPanes[0]->GetRefLine(1)->m_nDecimals, 2);
}

TEST_F(TechDialogsTest, TheChartIndicatorsKTwrBarAndOxCannotBeEdited)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    // A pane keeps its copy of a definition the manager has deleted: refused by name all the same.
    {
        TIndexManagerDlg manager(nullptr, *m_pTerminal);
        ASSERT_TRUE(manager.DeleteIndex(g_IndexManager.FindIndex("OX")));
    }
    for (const char* szName : {"K", "bar", "OX"}) {
        SCOPED_TRACE(szName);
        std::snprintf(pChart->m_apPanes[0]->m_szName, 16, "%s", szName);
        pChart->m_apPanes[0]->m_bSelected = 1;
        CMsgBoxRecorder boxes;
        pChart->F1->Click();
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, std::string("指标 ") + szName + " 不可修改。  ");
        EXPECT_EQ(boxes.m_aCalls[0].uType & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
    }
    std::snprintf(pChart->m_apPanes[0]->m_szName, 16, "K");
    EXPECT_TRUE(m_answer.m_aShown.empty());
}

TEST_F(TechDialogsTest, TheSystemIndicatorQuestionNoOpensNoEditor)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MACD"});
    ASSERT_NE(pChart, nullptr);
    pChart->m_apPanes[1]->m_bSelected = 1;
    CMsgBoxRecorder boxes(IDNO);
    pChart->F1->Click();
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "确认");
    EXPECT_EQ(boxes.m_aCalls[0].uType & 0x0Fu, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(boxes.m_aCalls[0].uType & 0xF0u, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_TRUE(m_answer.m_aShown.empty());
    EXPECT_TRUE(LockFreeToOthers()) << "the lock was left";
}

TEST_F(TechDialogsTest, ThePasswordIsAskedUntilItIsRightOrCancelled)
{
    AddUserIndicator("MINE", "Secret");
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MINE"});
    ASSERT_NE(pChart, nullptr);
    ASSERT_STREQ(pChart->m_apPanes[1]->m_szName, "MINE");
    pChart->m_apPanes[1]->m_bSelected = 1;
    auto password = [this](const char* szText) {
        m_answer.QueueFor<TInputTextDlg>([szText](TInputTextDlg& dlg) {
            EXPECT_EQ(Utf8(dlg.Caption()), "输入密码");
            EXPECT_EQ(Utf8(dlg.Label1->Caption()), "请输入指标公式的密码:");
            EXPECT_FALSE(dlg.CheckBox1->Visible());
            EXPECT_EQ(dlg.Edit1->Text(), ""); // prepared anew each time
            if (!szText)
                return int(mrCancel);
            dlg.Edit1->SetText(szText);
            return int(mrOk);
        });
    };
    // Wrong, wrong, Cancel: no editor.
    password("x");
    password("secre");
    password(nullptr);
    pChart->F1Click(nullptr);
    EXPECT_EQ(m_answer.Pending(), 0u);
    ASSERT_EQ(m_answer.m_aShown.size(), 3u);
    // Right (any case): the editor follows; cancelled there, nothing is saved or posted.
    password("wrong");
    password("SECRET");
    bool bEditorShown = false;
    m_answer.QueueFor<TIndexEditorDlg>([&](TIndexEditorDlg& dlg) {
        bEditorShown = true;
        EXPECT_EQ(dlg.Edit1->Text(), "MINE");
        return int(mrCancel);
    });
    pChart->F1Click(nullptr);
    EXPECT_TRUE(bEditorShown);
    EXPECT_EQ(m_answer.m_aShown.size(), 6u);
    EXPECT_TRUE(m_answer.m_aWrongClass.empty());
    EXPECT_TRUE(Posted(UM_INDEX_SELECT).empty());
}

TEST_F(TechDialogsTest, AnEditSavesTheFilesAndOnlyAComputationChangeIsPosted)
{
    CMqIndex* pDefinition = AddUserIndicator("MINE", nullptr);
    CMqIndex* pAfter = pDefinition->GetNext();
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MINE"});
    ASSERT_NE(pChart, nullptr);
    pChart->m_apPanes[1]->m_bSelected = 1;
    const std::string sUserFile = std::string(g_szUserPath) + "mqindexu.dat";
    auto edit = [this](const char* szDescription, const char* szFormula) {
        m_answer.QueueFor<TIndexEditorDlg>([=](TIndexEditorDlg& dlg) {
            EXPECT_EQ(g_bModalDialog, 1);
            EXPECT_FALSE(LockFreeToOthers()) << "the manager's lock is held while the editor is open";
            if (szDescription)
                dlg.Edit2->SetText(szDescription);
            if (szFormula)
                dlg.RichEdit1->SetText(szFormula);
            dlg.Button1Click();
            return int(mrNone);
        });
    };
    // Only the description: saved, not posted.
    g_IndexManager.FinishSaves();
    DeleteFile(sUserFile.c_str());
    edit("changed words", nullptr);
    pChart->F1->Click();
    g_IndexManager.FinishSaves();
    EXPECT_TRUE(FileExists(sUserFile.c_str()));
    EXPECT_STREQ(pDefinition->GetDescription(), "changed words");
    EXPECT_EQ(pDefinition->GetNext(), pAfter); // its place in the group's list is kept
    EXPECT_TRUE(Posted(UM_INDEX_SELECT).empty());
    // The formula (not only its case): posted with the name.
    DeleteFile(sUserFile.c_str());
    edit(nullptr, "ma(c,5);");
    pChart->F1->Click();
    EXPECT_TRUE(Posted(UM_INDEX_SELECT).empty());
    edit(nullptr, "MA(C,7);");
    pChart->F1->Click();
    g_IndexManager.FinishSaves();
    EXPECT_TRUE(FileExists(sUserFile.c_str()));
    EXPECT_STREQ(pDefinition->GetFormula(), "MA(C,7);");
    EXPECT_EQ(pDefinition->GetNext(), pAfter);
    const std::vector<MSG> posted = Posted(UM_INDEX_SELECT);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(posted[0].wParam), "MINE");
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_EQ(m_answer.m_aShown.size(), 3u);
}

// "修改公式" of a chart and "修改" of the indicator manager are one way of editing a
// definition: the same questions, the same editor under the lock, the same notice to the
// charts. The chart writes the files at once; the manager when it closes.
TEST_F(TechDialogsTest, TheChartAndTheManagerEditADefinitionTheSameWay)
{
    CMqIndex* pDefinition = AddUserIndicator("MINE", "Secret");
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MINE"});
    ASSERT_NE(pChart, nullptr);
    TMFrameAccess::m_pPage(*m_pFrame) = m_pPage;
    pChart->m_apPanes[1]->m_bSelected = 1;
    const std::string sUserFile = std::string(g_szUserPath) + "mqindexu.dat";
    bool bModifiedInManager = false;
    const struct Route {
        const char* szWhat;
        bool bManager;
        const char* szFormula;
    } routes[] = {{"chart", false, "MA(C,7);"}, {"manager", true, "MA(C,9);"}};
    for (const Route& r : routes) {
        SCOPED_TRACE(r.szWhat);
        g_IndexManager.FinishSaves();
        DeleteFile(sUserFile.c_str());
        m_aPosted.clear();
        const size_t uShown = m_answer.m_aShown.size();
        // The manager's form: its definition chosen in the tree, "修改", then closed with OK.
        if (r.bManager)
            m_answer.QueueFor<TIndexManagerDlg>([&](TIndexManagerDlg& dlg) {
                for (int i = 0; i < dlg.TreeView1->Items()->Count(); i++)
                    if (dlg.TreeView1->Items()->Item(i)->Data() == pDefinition)
                        dlg.TreeView1->SetSelected(dlg.TreeView1->Items()->Item(i));
                dlg.Button4Click();
                bModifiedInManager = dlg.m_bModified;
                return int(mrOk);
            });
        // Wrong, then right in another case; the editor gets a new formula.
        for (const char* szPassword : {"x", "SECRET"})
            m_answer.QueueFor<TInputTextDlg>([szPassword](TInputTextDlg& dlg) {
                EXPECT_EQ(Utf8(dlg.Caption()), "输入密码");
                EXPECT_EQ(Utf8(dlg.Label1->Caption()), "请输入指标公式的密码:");
                dlg.Edit1->SetText(szPassword);
                return int(mrOk);
            });
        const char* szFormula = r.szFormula;
        m_answer.QueueFor<TIndexEditorDlg>([szFormula](TIndexEditorDlg& dlg) {
            EXPECT_EQ(g_bModalDialog, 1);
            EXPECT_FALSE(LockFreeToOthers());
            EXPECT_EQ(dlg.Edit1->Text(), "MINE");
            EXPECT_FALSE(dlg.Edit1->Enabled());
            dlg.RichEdit1->SetText(szFormula);
            dlg.Button1Click();
            return int(mrNone);
        });
        CMsgBoxRecorder boxes;
        (r.bManager ? pChart->N30 : pChart->F1)->Click();
        EXPECT_TRUE(boxes.m_aCalls.empty()) << boxes.m_aCalls[0].sText;
        EXPECT_EQ(m_answer.Pending(), 0u);
        EXPECT_TRUE(m_answer.m_aWrongClass.empty());
        EXPECT_EQ(m_answer.m_aShown.size(), uShown + (r.bManager ? 4 : 3));
        EXPECT_STREQ(pDefinition->GetFormula(), r.szFormula);
        EXPECT_EQ(g_bModalDialog, 0);
        const std::vector<MSG> posted = Posted(UM_INDEX_SELECT);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_STREQ(reinterpret_cast<const char*>(posted[0].wParam), "MINE");
        g_IndexManager.FinishSaves();
        EXPECT_TRUE(FileExists(sUserFile.c_str()));
        EXPECT_TRUE(LockFreeToOthers()) << "left once the save has written";
    }
    EXPECT_TRUE(bModifiedInManager) << "the manager saves its changes as it closes";
    // The notice reached the pane: it computes the new formula.
    EXPECT_STREQ(pChart->m_apPanes[1]->GetFormula(), "MA(C,9);");
}

// A background save holds the manager's lock while it writes, and may need the GUI thread
// meanwhile: the waiter keeps handling messages, gives up after 2 s and says why, whichever
// command waits.
TEST_F(TechDialogsTest, TheManagerLockIsWaitedForTwoSecondsWhileMessagesRun)
{
    // The holder needs the GUI thread before it lets go.
    {
        std::atomic<bool> bHeld {false};
        std::atomic<bool> bGuiRan {false};
        std::thread holder([&] {
            g_IndexManager.m_Lock.Enter();
            bHeld = true;
            RunOnGuiThread([&] { bGuiRan = true; });
            g_IndexManager.m_Lock.Leave();
        });
        while (!bHeld)
            std::this_thread::yield();
        CMsgBoxRecorder boxes;
        const bool bEntered = EnterIndexManagerLock(nullptr, "忙");
        if (bEntered)
            g_IndexManager.m_Lock.Leave();
        while (!bGuiRan) // a waiter that did not dispatch leaves the holder stuck until now
            ProcessMessages();
        holder.join();
        EXPECT_TRUE(bEntered);
        EXPECT_TRUE(boxes.m_aCalls.empty());
    }

    AddUserIndicator("MINE", nullptr);
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MINE"});
    ASSERT_NE(pChart, nullptr);
    TMFrameAccess::m_pPage(*m_pFrame) = m_pPage;
    pChart->m_apPanes[1]->m_bSelected = 1;
    const struct Case {
        const char* szWhat;
        TMenuItem* pItem;
        const char* szText;
    } cases[] = {
        {"修改公式", pChart->F1, "指标文件正在保存，暂时不能修改公式，请稍后再试。  "},
        {"指标管理 of the chart", pChart->N30, "指标正在保存，请稍后再试。  "},
        {"指标管理 of the main window", TMFrameAccess::N81(*m_pFrame), "指标正在保存，请稍后再试。  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        CMsgBoxRecorder boxes;
        DWORD uWaited;
        {
            CLockHolder holder;
            const DWORD uStart = GetTickCount();
            c.pItem->Click();
            uWaited = GetTickCount() - uStart;
        }
        EXPECT_GE(uWaited, 1990u);
        EXPECT_LT(uWaited, 6000u);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, c.szText);
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
        EXPECT_EQ(boxes.m_aCalls[0].uType & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_TRUE(boxes.m_aCalls[0].uType & MB_TOPMOST);
        EXPECT_TRUE(m_answer.m_aShown.empty());
        EXPECT_EQ(g_bModalDialog, 0);
        EXPECT_TRUE(LockFreeToOthers());
    }
    // Free again: the editor opens.
    m_answer.QueueFor<TIndexEditorDlg>([](TIndexEditorDlg&) { return int(mrCancel); });
    pChart->F1Click(nullptr);
    EXPECT_EQ(m_answer.m_aShown.size(), 1u);
}

// The helper that answers forms never lets a test hang: a form that never comes is given up
// after its time with a failure and its answer dropped; a form its answer leaves open is
// ended with Cancel and fails the test; an answer never taken fails it too.
TEST_F(TechDialogsTest, ModalAnswersGiveUpOnFormsThatNeverComeOrNeverClose)
{
    m_answer.m_iTimeoutMs = 300;
    TForm form(nullptr);
    form.SetCaption(GBK("问答"));
    // A form opened later, by a timer, is waited for.
    int iAnswers = 0;
    int iResult = mrNone;
    m_answer.Queue([&](TForm&) {
        iAnswers++;
        return int(mrOk);
    });
    QTimer::singleShot(50, [&] { iResult = form.ShowModal(); });
    EXPECT_TRUE(m_answer.WaitForForms());
    EXPECT_EQ(iAnswers, 1);
    EXPECT_EQ(iResult, mrOk);
    // None comes: the wait fails in bounded time and drops the answer, which a later form
    // does not take.
    m_answer.Queue([&](TForm&) {
        iAnswers++;
        return int(mrOk);
    });
    bool bAllTaken = true;
    const DWORD uStart = GetTickCount();
    EXPECT_NONFATAL_FAILURE(bAllTaken = m_answer.WaitForForms(), "never came");
    EXPECT_LT(GetTickCount() - uStart, 3000u);
    EXPECT_FALSE(bAllTaken);
    EXPECT_EQ(m_answer.Pending(), 0u);
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(iAnswers, 1);
    // The answer leaves the form open: it ends with Cancel after the time, the test fails.
    m_answer.Queue([](TForm&) { return int(mrNone); });
    EXPECT_NONFATAL_FAILURE(iResult = form.ShowModal(), "stayed open");
    EXPECT_EQ(iResult, mrCancel);
    // An answer still queued when the helper goes.
    EXPECT_NONFATAL_FAILURE(
        {
            CModalAnswer other;
            other.Queue([](TForm&) { return int(mrOk); });
        },
        "never taken");
    // The helper of the test answers again after the other one has gone.
    m_answer.Queue([](TForm&) { return int(mrYes); });
    EXPECT_EQ(form.ShowModal(), mrYes);
}

TEST_F(TechDialogsTest, TheDetailCommandShowsTheDataListOnTheNewestBar)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    ASSERT_GT(pChart->m_nBars, 1u);
    pChart->Panel2->Show();
    ASSERT_NE(pChart->m_pCmdBox, nullptr);
    ShowWindow(pChart->m_pCmdBox->m_hWnd, SW_SHOW);
    ASSERT_TRUE(IsWindowVisible(pChart->m_pCmdBox->m_hWnd));
    pChart->m_bCross = 1;
    pChart->m_nCursorBar = 0;
    pChart->RunChartCommand(28);
    EXPECT_FALSE(pChart->Panel2->Visible());
    EXPECT_EQ(pChart->m_nCursorBar, -1);
    EXPECT_EQ(pChart->m_bCross, 0);
    EXPECT_TRUE(pChart->m_Attr.m_uFlags & VAF_DETAIL_SHOWN);
    ASSERT_TRUE(pChart->DrawGrid1->Visible());
    EXPECT_GE(pChart->DrawGrid1->RowCount(), static_cast<int>(pChart->m_nBars) + 1);
    EXPECT_EQ(pChart->DrawGrid1->Row(), static_cast<int>(pChart->m_nBars));
    ASSERT_NE(pChart->m_pCmdBox, nullptr);
    EXPECT_FALSE(IsWindowVisible(pChart->m_pCmdBox->m_hWnd));
    // 29 the same; 30 and 31 mean nothing here.
    pChart->DrawGrid1->Hide();
    pChart->m_Attr.m_uFlags &= ~VAF_DETAIL_SHOWN;
    for (int iCode : {30, 31}) {
        pChart->RunChartCommand(iCode);
        EXPECT_FALSE(pChart->DrawGrid1->Visible()) << iCode;
    }
    pChart->RunChartCommand(29);
    EXPECT_TRUE(pChart->DrawGrid1->Visible());
    EXPECT_EQ(pChart->DrawGrid1->Row(), static_cast<int>(pChart->m_nBars));
}

TEST_F(TechDialogsTest, ClosingTheViewClosesItsAgentsAndFreesItsState)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MACD"});
    ASSERT_NE(pChart, nullptr);
    pChart->AddOverlay(m_share2, true, true);
    pChart->AddOverlay(m_share3, true, true);
    std::vector<int32_t> agents = {pChart->m_hAgent};
    for (COverlappedStock* p = pChart->m_pOverlays; p; p = p->next)
        agents.push_back(p->agent);
    ASSERT_EQ(agents.size(), 3u);
    // Whether the agent of a handle has the view among its users.
    const HWND hView = pChart->Handle();
    auto heldByView = [hView](int32_t h) {
        const CDataAgent* p = AgentOf(h);
        return p && std::count(p->m_ahWindows, p->m_ahWindows + p->m_uRefWindows, hView) > 0;
    };
    for (int32_t h : agents)
        ASSERT_TRUE(heldByView(h)) << h;
    m_pFrame->SetBounds(0, 0, 400, 300);
    m_pFrame->OuterWidget()->show(); // on screen without its start-up, for its tip
    TMFrameAccess::m_pToolTip(*m_pFrame) = new EToolTip(m_pFrame->Handle());
    TMFrameAccess::m_pToolTip(*m_pFrame)->Show(POINT {10, 10}, "tip");
    ASSERT_TRUE(IsWindowVisible(TMFrameAccess::m_pToolTip(*m_pFrame)->m_hWnd));
    pChart->Close();
    EXPECT_FALSE(IsWindowVisible(TMFrameAccess::m_pToolTip(*m_pFrame)->m_hWnd));
    for (int32_t h : agents)
        EXPECT_FALSE(heldByView(h)) << h;
    EXPECT_EQ(pChart->m_hAgent, -1);
    EXPECT_EQ(pChart->m_pOverlays, nullptr);
    for (CMqIndex* p : pChart->m_apPanes)
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(pChart->m_aBars, nullptr);
    EXPECT_EQ(pChart->m_pTimes, nullptr);
    EXPECT_EQ(pChart->m_Dib.m_hBitmap, nullptr);
    EXPECT_EQ(pChart->m_nLines, 0u);
    delete TMFrameAccess::m_pToolTip(*m_pFrame);
    TMFrameAccess::m_pToolTip(*m_pFrame) = nullptr;
}

// The main window's "指标参数" and "参考线" reach the active K-line pane.
TEST_F(TechDialogsTest, TheMainWindowItemsReachTheActiveChart)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MACD"});
    ASSERT_NE(pChart, nullptr);
    TMFrameAccess::m_pPage(*m_pFrame) = m_pPage;
    ASSERT_EQ(m_pPage->ActivePane(), pChart);
    pChart->m_apPanes[1]->m_bSelected = 1;
    AnswerParams({"11", nullptr, nullptr}, false);
    TMFrameAccess::MenuItem127(*m_pFrame)->Click();
    EXPECT_EQ(ParamValue(pChart->m_apPanes[1], 0), 11);
    // The notice goes round through the main window back to every K-line pane.
    const TechCalcCounters before = pChart->m_Counters;
    ASSERT_EQ(Posted(UM_INDEX_CHANGED).size(), 1u);
    EXPECT_GT(pChart->m_Counters.uSubPaneCalcs, before.uSubPaneCalcs);
    CMqIndex* pMain = pChart->m_apPanes[0];
    m_answer.QueueFor<TIndexRefLineDlg>([pMain](TIndexRefLineDlg& dlg) {
        EXPECT_EQ(dlg.m_pIndex, pMain);
        dlg.StringGrid2->SetCells(1, 1, "3");
        dlg.Button1Click();
        return int(mrNone);
    });
    TMFrameAccess::R3(*m_pFrame)->Click();
    EXPECT_EQ(pChart->m_apPanes[0]->GetRefLineCount(), 1u);
    EXPECT_EQ(m_answer.m_aShown.size(), 2u);
    EXPECT_TRUE(m_answer.m_aWrongClass.empty());
}

// Modal paths built with the menus: the count of a period change is asked by its own
// dialog; the pickers of overlays and spreads answer through their test hook.
TEST_F(TechDialogsTest, ThePeriodCountDialogAndThePickersOfTheMenus)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    m_answer.QueueFor<TInputTextDlg>([](TInputTextDlg& dlg) {
        EXPECT_EQ(Utf8(dlg.Caption()), "任意分钟技术分析");
        dlg.Edit1->SetText("45");
        return int(mrOk);
    });
    m_answer.QueueFor<TInputTextDlg>([](TInputTextDlg& dlg) {
        dlg.Edit1->SetText("4");
        return int(mrCancel);
    });
    pChart->N22->Click();
    EXPECT_EQ(pChart->Cycle(), CYC_NMIN);
    EXPECT_EQ(pChart->CycleCount(), 45);
    pChart->N21->Click();
    EXPECT_EQ(pChart->Cycle(), CYC_NMIN);
    EXPECT_EQ(pChart->CycleCount(), 45);
    EXPECT_TRUE(m_answer.m_aShown[0].bInLoop);
    EXPECT_TRUE(m_answer.m_aShown[1].bInLoop);

    auto* prevPicker = Parts().m_pfnPickStock;
    static std::deque<StockPick> s_qPicks;
    Parts().m_pfnPickStock = [](TComponent*, int, int, StockPick* pResult) {
        if (s_qPicks.empty())
            return false;
        *pResult = s_qPicks.front();
        s_qPicks.pop_front();
        return true;
    };
    StockPick pick {};
    pick.m_Stock = m_share2;
    pick.m_bRelative = true;
    s_qPicks.push_back(pick);
    pChart->N29->Click();
    ASSERT_NE(pChart->m_pOverlays, nullptr);
    EXPECT_FALSE(pChart->SpreadMode());
    pick.m_nCompare = 1;
    pick.m_nPriceItem = 3;
    s_qPicks.push_back(pick);
    pChart->N20->Click();
    EXPECT_TRUE(pChart->SpreadMode());
    Parts().m_pfnPickStock = prevPicker;
    pChart->RemoveOverlays();
}

// The dialogs run a loop: the view may close or the chosen indicator go meanwhile. The
// answer then changes, computes, stores and posts nothing.
TEST_F(TechDialogsTest, AnswersAreDroppedWhenTheViewOrTheIndicatorWentUnderTheDialog)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY, {"K", "MACD"});
    ASSERT_NE(pChart, nullptr);
    pChart->m_apPanes[1]->m_bSelected = 1;
    const std::vector<double> before = StoredValues("MACD", CYC_DAY);
    // The pane goes with its indicator.
    m_answer.QueueFor<TIndexParamDlg>([pChart](TIndexParamDlg& dlg) {
        dlg.Edits[0]->SetText("20");
        pChart->N7->Click();
        return int(mrOk);
    });
    pChart->N3->Click();
    ASSERT_EQ(m_answer.m_aShown.size(), 1u);
    EXPECT_EQ(pChart->PaneCount(), 1);
    EXPECT_TRUE(Posted(UM_INDEX_CHANGED).empty());
    EXPECT_EQ(StoredValues("MACD", CYC_DAY), before);

    // The pane's indicator is switched under the dialog: the switch makes the new one in the
    // same object, which the answer must not take for the one it was asked for.
    pChart->N8->Click();
    ASSERT_EQ(pChart->PaneCount(), 2);
    const std::string sAsked = pChart->m_apPanes[1]->m_szName;
    ASSERT_NE(sAsked, "RSI");
    pChart->m_nSelPane = 1;
    pChart->m_apPanes[1]->m_bSelected = 1;
    const CMqIndex* pAsked = pChart->m_apPanes[1];
    const std::vector<double> askedBefore = StoredValues(sAsked.c_str(), CYC_DAY);
    const std::vector<double> rsiBefore = StoredValues("RSI", CYC_DAY);
    m_answer.QueueFor<TIndexParamDlg>([pChart](TIndexParamDlg& dlg) {
        dlg.Edits[0]->SetText("20");
        pChart->SetIndex("RSI", 1);
        return int(mrOk);
    });
    pChart->N3->Click();
    ASSERT_EQ(m_answer.m_aShown.size(), 2u);
    ASSERT_STREQ(pChart->m_apPanes[1]->m_szName, "RSI");
    EXPECT_EQ(pChart->m_apPanes[1], pAsked) << "the fixture needs the switch to keep the object";
    EXPECT_TRUE(Posted(UM_INDEX_CHANGED).empty());
    EXPECT_EQ(StoredValues("RSI", CYC_DAY), rsiBefore);
    EXPECT_EQ(StoredValues(sAsked.c_str(), CYC_DAY), askedBefore);
    pChart->N7->Click();
    ASSERT_EQ(pChart->PaneCount(), 1);

    // The view closes: the parameters of its new pane, then the reference lines.
    ASSERT_TRUE(AddDayChartBeside(pChart, m_share2));
    pChart->N8->Click();
    ASSERT_EQ(pChart->PaneCount(), 2);
    pChart->m_apPanes[1]->m_bSelected = 1;
    TMultiViewMain* pPage = m_pPage;
    m_answer.QueueFor<TIndexParamDlg>([pPage, pChart](TIndexParamDlg&) {
        pPage->ClosePane(pChart);
        return int(mrOk);
    });
    const uint32_t uSubCalcs = pChart->m_Counters.uSubPaneCalcs;
    pChart->N3->Click();
    ASSERT_EQ(m_answer.m_aShown.size(), 3u);
    EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs, uSubCalcs);
    EXPECT_TRUE(Posted(UM_INDEX_CHANGED).empty());
}

// The count of an any-minutes period is asked in a loop too: a count confirmed after the page
// closed the pane changes the closed view's period and opens nothing for it.
TEST_F(TechDialogsTest, APeriodCountConfirmedAfterThePaneClosedIsNotTaken)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    ASSERT_TRUE(AddDayChartBeside(pChart, m_share2));
    TMultiViewMain* pPage = m_pPage;
    m_answer.QueueFor<TInputTextDlg>([pPage, pChart](TInputTextDlg& dlg) {
        pPage->ClosePane(pChart);
        dlg.Edit1->SetText("7");
        return int(mrOk);
    });
    const uint32_t uAxisBuilds = pChart->m_Counters.uAxisBuilds;
    pChart->N22->Click();
    ASSERT_EQ(m_answer.m_aShown.size(), 1u);
    EXPECT_EQ(pChart->Cycle(), CYC_DAY);
    EXPECT_EQ(pChart->m_hAgent, -1) << "no agent opened for the closed view";
    EXPECT_EQ(pChart->m_nTrendAgent, -1);
    EXPECT_EQ(pChart->m_Counters.uAxisBuilds, uAxisBuilds);
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
}

// The reference-line dialog runs a loop in which the quote cycling may page the chart to the
// next instrument. Lines confirmed after that are not stored for, nor shown on, the
// instrument shown then: it keeps its own.
TEST_F(TechDialogsTest, ReferenceLinesConfirmedAfterTheChartPagedOnAreNotStoredForTheNextInstrument)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    auto page = [](TTechForm* q, WORD wKey) {
        WORD w = wKey;
        q->FormKeyDown(nullptr, w, 0);
        w = wKey;
        q->FormKeyUp(nullptr, w, 0);
    };
    auto answer = [this](const char* szValue, TTechForm* pPageOn) {
        m_answer.QueueFor<TIndexRefLineDlg>([szValue, pPageOn](TIndexRefLineDlg& dlg) {
            if (pPageOn) {
                WORD w = VK_NEXT;
                pPageOn->FormKeyDown(nullptr, w, 0);
                w = VK_NEXT;
                pPageOn->FormKeyUp(nullptr, w, 0);
            }
            dlg.StringGrid1->SetCells(1, 1, szValue);
            dlg.Button1Click();
            return int(mrNone);
        });
    };
    const std::string sFile = std::string(g_szUserPath) + "RefLine.dat";
    auto stored = [&sFile](STKPTR s) {
        REFLINE_RECORD rec {};
        bool bFound = false;
        LoadRefLines(sFile.c_str(), g_apMarkets[s.m_byMarket]->m_sInfo.m_szCode, GetNameRow(s)->m_szCode, &rec, &bFound);
        return bFound && RefLineCount(rec) == 1 ? rec.m_adValues[0] : -1.0;
    };
    // The next instrument has a line at 33.
    page(pChart, VK_NEXT);
    const STKPTR next = pChart->Stock();
    ASSERT_FALSE(next == m_share);
    answer("33", nullptr);
    pChart->R3->Click();
    ASSERT_EQ(stored(next), 33.0);
    page(pChart, VK_PRIOR);
    ASSERT_TRUE(pChart->Stock() == m_share);

    answer("20", pChart);
    pChart->R3->Click();
    ASSERT_EQ(m_answer.m_aShown.size(), 2u);
    ASSERT_TRUE(pChart->Stock() == next);
    EXPECT_EQ(stored(next), 33.0) << "the next instrument's line stays stored";
    ASSERT_EQ(pChart->m_apPanes[0]->GetRefLineCount(), 1u);
    EXPECT_EQ(pChart->m_apPanes[0]->GetRefLine(0)->m_dValue, 33.0) << "and shown";
}

// The spread/ratio view always uses the value axis: starting it checks the value item of the
// chart's menu and of the main window's, where the percent axis was chosen before.
TEST_F(TechDialogsTest, TheSpreadViewChecksTheValueAxisInBothMenus)
{
    TTechForm* pChart = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    TMFrameAccess::m_pPage(*m_pFrame) = m_pPage;
    ASSERT_EQ(m_pPage->ActivePane(), pChart);
    TMFrameAccess::P1(*m_pFrame)->Click();
    ASSERT_TRUE(pChart->P1->Checked());
    ASSERT_TRUE(TMFrameAccess::P1(*m_pFrame)->Checked());
    pChart->SetSpread(m_share2, 3, 1, true);
    EXPECT_TRUE(pChart->V1->Checked());
    EXPECT_FALSE(pChart->P1->Checked());
    EXPECT_FALSE(TMFrameAccess::P1(*m_pFrame)->Checked()) << "the main window's value item is checked";
    pChart->RemoveOverlays();
}
