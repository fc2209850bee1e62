// Export and import of indicator files: the file our exporter writes read back by our
// importer, overwriting under the protection rules, damaged and short files, the password
// prompts of an export, and no clear text on disk.
#include "FormulaTestUtil.h"

#include "client/charts/IndexExport.h"
#include "client/charts/IndexManagerDlg.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/Terminal.h"
#include "mqindex/desenc.h"
#include "platform/forms/Dialogs.h"
#include "platform/win/MsgBox.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ftest;

namespace {

// A clear text written by hand.
class CPlain {
public:
    CPlain& Raw(const std::string& s)
    {
        m_s += s;
        return *this;
    }
    CPlain& I32(int32_t n) { return Raw(std::string(reinterpret_cast<const char*>(&n), 4)); }
    CPlain& Header(int32_t nVersion = 1) { return Raw("PiOutprt").I32(nVersion); }
    CPlain& Field(const std::string& s, size_t n)
    {
        std::string f = s.substr(0, n);
        f.resize(n, '\0');
        return Raw(f);
    }
    CPlain& Group(const char* szUtf8) { return Raw(std::string(1, '\0')).Field(Utf8ToGbk(szUtf8), 32); }
    // A record; the length fields given override the true ones.
    static constexpr int32_t kAsIs = INT32_MIN;
    CPlain& Record(const char* szName, const char* szFormula, uint32_t uFlags = 0,
                   std::vector<CMqIndexParam> params = {}, int32_t nDescLength = kAsIs, int32_t nParamCount = kAsIs)
    {
        Raw(std::string(1, '\1')).Field(szName, 16).Field("", 32);
        const std::string sDesc = "desc";
        I32(nDescLength != kAsIs ? nDescLength : static_cast<int32_t>(sDesc.size())).Raw(sDesc);
        I32(nParamCount != kAsIs ? nParamCount : static_cast<int32_t>(params.size()));
        for (const CMqIndexParam& p : params)
            Raw(std::string(reinterpret_cast<const char*>(&p), sizeof p));
        I32(static_cast<int32_t>(std::strlen(szFormula))).Raw(szFormula);
        return I32(5).Raw("notes").I32(static_cast<int32_t>(uFlags));
    }
    std::string Enciphered() const
    {
        std::vector<unsigned char> c;
        CDesEnc(g_szExportKey).EncryptData(m_s.data(), m_s.size(), &c);
        return std::string(c.begin(), c.end());
    }
    std::string m_s;
};

std::string Decipher(const std::string& sFile)
{
    std::vector<unsigned char> plain;
    if (!CDesEnc(g_szExportKey).DecryptData(sFile.data(), sFile.size(), &plain))
        return "";
    return std::string(plain.begin(), plain.end());
}

class ExportTest : public TreeFixture {
protected:
    ExportTest()
    {
        m_pTrend = AddGroup("趋势");
        m_pTrend->AddIndex(MakeIndex("MA", "MA1:MA(C,N);", MIF_SYSTEM | 2, {Param("N", 5, 1, 250), Param("周期", 3, 0, 9)},
                                     "均线说明"));
        m_pTrend->AddIndex(MakeIndex("EMPTY", "X:C;"));
        m_pTrend->GetFirstIndex()->GetNext()->SetDescription("");
        m_pTrend->AddIndex(MakeIndex("SAFE1", "X:C*2;", MIF_PASSWORD | 1 | MIF_RELATIVE));
        m_pTrend->GetFirstIndex()->GetNext()->GetNext()->SetPassword("Pass");
        m_pOwn = AddGroup("自选");
        m_pOwn->AddIndex(MakeIndex("SAFE2", "X:O;", MIF_PASSWORD));
        m_pOwn->GetFirstIndex()->SetPassword("pASS");
        m_pOwn->AddIndex(MakeIndex("SAFE3", "X:H;", MIF_PASSWORD));
        m_pOwn->GetFirstIndex()->GetNext()->SetPassword("other");
        m_pOwn->AddIndex(MakeIndex("OPEN", "X:L;"));
        g_fnRunFormulaDialog = [this](TForm& form) {
            if (m_qPrompts.empty()) {
                ADD_FAILURE() << "unexpected dialog " << GbkToUtf8(form.Caption());
                return int(mrCancel);
            }
            auto* p = dynamic_cast<TInputTextDlg*>(&form);
            EXPECT_NE(p, nullptr);
            m_asPrompts.push_back(GbkToUtf8(p->Label1->Caption()));
            auto fn = std::move(m_qPrompts.front());
            m_qPrompts.pop_front();
            return fn(*p);
        };
        m_prevSave = SetSaveDialogRunner([this](TSaveDialog& d) {
            EXPECT_EQ(GbkToUtf8(d.Title), "指标导出");
            if (m_qSavePaths.empty())
                return false;
            d.FileName = m_qSavePaths.front();
            m_qSavePaths.pop_front();
            return true;
        });
        m_prevOpen = SetOpenDialogRunner([this](TOpenDialog& d) {
            EXPECT_EQ(GbkToUtf8(d.Title), "指标导入");
            d.FileName = m_sOpenPath;
            return !m_sOpenPath.empty();
        });
    }
    ~ExportTest() override
    {
        SetSaveDialogRunner(m_prevSave);
        SetOpenDialogRunner(m_prevOpen);
    }

    void QueuePassword(const char* sz, bool bKeepChecked = true)
    {
        m_qPrompts.push_back([sz, bKeepChecked](TInputTextDlg& d) {
            if (!sz)
                return int(mrCancel);
            d.Edit1->SetText(sz);
            d.CheckBox1->SetChecked(bKeepChecked);
            return int(mrOk);
        });
    }
    static TTreeNode* Node(TIndexManagerDlg& dlg, const char* szUtf8)
    {
        const std::string sGbk = Utf8ToGbk(szUtf8);
        for (int i = 0; i < dlg.TreeView1->Items()->Count(); i++) {
            TTreeNode* p = dlg.TreeView1->Items()->Item(i);
            if (p->Text() == sGbk || p->Text().rfind(sGbk + " ", 0) == 0)
                return p;
        }
        return nullptr;
    }
    std::string Path(const char* sz) const { return m_tmp.Program(sz); }
    std::string Native(const char* sz) const { return m_tmp.Native(sz); }
    // Imports a file holding this clear text; the boxes' texts.
    std::vector<std::string> Import(const std::string& sCipher, std::initializer_list<int> answers = {})
    {
        PutFile(Native("in.pio"), sCipher);
        m_sOpenPath = Path("in.pio");
        TIndexManagerDlg dlg(nullptr, m_Terminal);
        CMsgBoxRecorder rec(IDOK);
        for (int a : answers)
            rec.QueueAnswer(a);
        dlg.I1Click();
        m_bImportModified = dlg.m_bModified;
        dlg.m_bModified = false;
        std::vector<std::string> texts;
        for (const auto& c : rec.m_aCalls)
            texts.push_back(c.sText);
        return texts;
    }

    CMqIndexGroup* m_pTrend;
    CMqIndexGroup* m_pOwn;
    std::deque<std::function<int(TInputTextDlg&)>> m_qPrompts;
    std::vector<std::string> m_asPrompts;
    std::deque<std::string> m_qSavePaths;
    std::string m_sOpenPath;
    bool m_bImportModified = false;
    SaveDialogRunner m_prevSave;
    OpenDialogRunner m_prevOpen;
    TTerminal m_Terminal; // no main window
};

TEST_F(ExportTest, AGroupExportsInItsLayoutAndReadsBackTheSame)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    dlg.TreeView1->SetSelected(Node(dlg, "趋势"));
    QueuePassword("pass");
    m_qSavePaths.push_back(Path("out"));
    CMsgBoxRecorder rec;
    dlg.O1Click();
    ASSERT_EQ(rec.m_aCalls.size(), 1u);
    EXPECT_EQ(rec.m_aCalls[0].sText, "共导出 3 个指标。  ");
    EXPECT_FALSE(dlg.m_bModified) << "an export changes nothing";
    const std::string sFile = TakeFile(Native("out.pio"));
    ASSERT_FALSE(sFile.empty()) << ".pio is appended";
    EXPECT_EQ(sFile.find("MA1:MA"), std::string::npos) << "enciphered";
    EXPECT_EQ(ListFolder(Native("bin")), "") << "no clear text on disk";
    const std::string s = Decipher(sFile);
    ASSERT_GT(s.size(), 12u + 33u);
    EXPECT_EQ(s.substr(0, 8), "PiOutprt");
    EXPECT_EQ(s[12], '\0');
    EXPECT_EQ(GbkToUtf8(s.substr(13, 32).c_str()), "趋势");
    EXPECT_EQ(s[45], '\1');
    EXPECT_EQ(s.substr(46, 2), "MA");
    // The definition without description: zero length.
    const size_t nEmpty = s.find("EMPTY");
    ASSERT_NE(nEmpty, std::string::npos);
    int32_t nDesc = -1;
    std::memcpy(&nDesc, s.data() + nEmpty + 48, 4);
    EXPECT_EQ(nDesc, 0);

    // Read back into a fresh manager.
    std::vector<CMqIndex*> originals;
    std::vector<std::unique_ptr<CMqIndex>> kept;
    for (CMqIndex* p = m_pTrend->GetFirstIndex(); p; p = p->GetNext()) {
        kept.emplace_back(new CMqIndex);
        kept.back()->CopyDefinition(p);
    }
    g_IndexManager.Clear();
    const std::vector<std::string> texts = Import(sFile);
    EXPECT_EQ(texts, std::vector<std::string> {"共导入 3 个指标。  "});
    EXPECT_TRUE(m_bImportModified);
    CMqIndexGroup* pGroup = g_IndexManager.FindGroup(GBK("趋势"));
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(Names(pGroup), "MA EMPTY SAFE1 #3");
    const CMqIndex* p = pGroup->GetFirstIndex();
    for (const auto& pOld : kept) {
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->GetName(), pOld->GetName());
        EXPECT_STREQ(p->GetPassword(), pOld->GetPassword());
        EXPECT_STREQ(p->GetDescription(), pOld->GetDescription());
        EXPECT_STREQ(p->GetFormula(), pOld->GetFormula());
        EXPECT_STREQ(p->GetNotes(), pOld->GetNotes());
        EXPECT_EQ(p->GetFlags(), pOld->GetFlags());
        ASSERT_EQ(p->GetParamCount(), pOld->GetParamCount());
        EXPECT_EQ(std::memcmp(p->m_aParams, pOld->m_aParams, sizeof(CMqIndexParam) * p->GetParamCount()), 0);
        p = p->GetNext();
    }
    EXPECT_EQ(ListFolder(Native("bin")), "");
}

// Formulas and notes of any length a user writes come back whole, and so does every
// definition after them.
TEST_F(ExportTest, LongFormulaAndNotesImportBackWhole)
{
    // Over 70 KB each as stored (GBK).
    std::string sNotes, sComment;
    for (size_t n = 0; n < 72 * 1024;) {
        const std::string sLine = "用法：金叉买入，死叉卖出。Line " + std::to_string(n) + "\r\n";
        sNotes += sLine;
        sComment += sLine.substr(0, sLine.size() - 2) + " ";
        n += Utf8ToGbk(sLine).size();
    }
    CMqIndexGroup* pLong = AddGroup("长文");
    pLong->AddIndex(MakeIndex("LONG", ("X:C;{" + sComment + "}").c_str(), 2, {Param("N", 5, 1, 250)}, sNotes.c_str()));
    pLong->GetFirstIndex()->SetDescription(std::string(511, 'd').c_str());
    pLong->AddIndex(MakeIndex("AFTER", "Y:O;"));
    std::vector<std::unique_ptr<CMqIndex>> kept;
    for (CMqIndex* p = pLong->GetFirstIndex(); p; p = p->GetNext()) {
        kept.emplace_back(new CMqIndex);
        kept.back()->CopyDefinition(p);
    }
    ASSERT_GT(std::strlen(kept[0]->GetFormula()), 70u * 1024);
    ASSERT_GE(std::strlen(kept[0]->GetNotes()), 70u * 1024);

    TIndexManagerDlg dlg(nullptr, m_Terminal);
    dlg.TreeView1->SetSelected(Node(dlg, "长文"));
    m_qSavePaths.push_back(Path("long.pio"));
    CMsgBoxRecorder rec;
    dlg.O1Click();
    ASSERT_EQ(rec.m_aCalls.size(), 1u);
    EXPECT_EQ(rec.m_aCalls[0].sText, "共导出 2 个指标。  ");

    g_IndexManager.Clear();
    EXPECT_EQ(Import(TakeFile(Native("long.pio"))), std::vector<std::string> {"共导入 2 个指标。  "});
    CMqIndexGroup* pGroup = g_IndexManager.FindGroup(GBK("长文"));
    ASSERT_NE(pGroup, nullptr);
    ASSERT_EQ(Names(pGroup), "LONG AFTER #2");
    const CMqIndex* p = pGroup->GetFirstIndex();
    for (const auto& pOld : kept) {
        EXPECT_STREQ(p->GetDescription(), pOld->GetDescription());
        EXPECT_STREQ(p->GetFormula(), pOld->GetFormula());
        EXPECT_STREQ(p->GetNotes(), pOld->GetNotes());
        EXPECT_EQ(p->GetFlags(), pOld->GetFlags());
        p = p->GetNext();
    }
}

TEST_F(ExportTest, ListSelectionsExportByGroupOrderWithOnePasswordPrompt)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    dlg.TabControl1->SetTabIndex(1);
    dlg.TabControl1Change(false);
    for (int i = 0; i < dlg.ListBox1->Count(); i++) {
        const std::string s = dlg.ListBox1->Items()->Get(i);
        if (s.rfind("SAFE", 0) == 0 || s.rfind("OPEN", 0) == 0)
            dlg.ListBox1->SetSelected(i, true);
    }
    // SAFE1 "Pass": asked, check box kept; SAFE2 "pASS": not asked; SAFE3 "other": asked.
    QueuePassword("PASS");
    QueuePassword("wrong");
    QueuePassword("OTHER");
    m_qSavePaths.push_back(Path("list.PIO"));
    CMsgBoxRecorder rec;
    dlg.O1Click();
    EXPECT_EQ(m_asPrompts, (std::vector<std::string> {"请输入指标 SAFE1 的密码:", "请输入指标 SAFE3 的密码:",
                                                      "请输入指标 SAFE3 的密码:"}));
    ASSERT_EQ(rec.m_aCalls.size(), 1u);
    EXPECT_EQ(rec.m_aCalls[0].sText, "共导出 4 个指标。  ");
    const std::string s = Decipher(TakeFile(Native("list.PIO")));
    ASSERT_FALSE(s.empty()) << "a name ending in the extension in capitals is kept";
    const size_t nTrend = s.find(Utf8ToGbk("趋势")), nOwn = s.find(Utf8ToGbk("自选"));
    ASSERT_NE(nTrend, std::string::npos);
    ASSERT_NE(nOwn, std::string::npos);
    EXPECT_LT(nTrend, s.find("SAFE1"));
    EXPECT_LT(s.find("SAFE1"), nOwn);
    EXPECT_LT(nOwn, s.find("SAFE2"));
    EXPECT_LT(s.find("SAFE2"), s.find("SAFE3"));
    EXPECT_LT(s.find("SAFE3"), s.find("OPEN"));
    EXPECT_EQ(s.find("MA1:"), std::string::npos) << "MA was not selected";
}

TEST_F(ExportTest, UncheckedBoxAsksForEachProtectedDefinition)
{
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    dlg.TreeView1->SetSelected(Node(dlg, "自选"));
    QueuePassword("pass", false);
    QueuePassword(nullptr);
    m_qSavePaths.push_back(Path("two.pio"));
    CMsgBoxRecorder rec;
    dlg.O1Click();
    EXPECT_EQ(m_asPrompts.size(), 2u);
    EXPECT_EQ(rec.m_aCalls[0].sText, "共导出 2 个指标。  ");
    const std::string s = Decipher(TakeFile(Native("two.pio")));
    EXPECT_NE(s.find("SAFE2"), std::string::npos);
    EXPECT_EQ(s.find("SAFE3"), std::string::npos) << "cancelled: skipped";
}

TEST_F(ExportTest, ExportingNothingKeepsTheExistingFile)
{
    PutFile(Native("old.pio"), "the user's earlier export");
    TIndexManagerDlg dlg(nullptr, m_Terminal);
    dlg.TreeView1->SetSelected(Node(dlg, "SAFE3"));
    QueuePassword(nullptr);
    m_qSavePaths.push_back(Path("old.pio"));
    m_qSavePaths.push_back(Path("old.pio"));
    CMsgBoxRecorder rec;
    rec.QueueAnswer(IDNO);  // overwrite? no: asked again
    rec.QueueAnswer(IDYES);
    dlg.O1Click();
    ASSERT_EQ(rec.m_aCalls.size(), 3u);
    EXPECT_EQ(rec.m_aCalls[0].sText, "文件 " + Native("old.pio") + " 已存在，覆盖吗？  ");
    EXPECT_EQ(rec.m_aCalls[2].sText, "没有导出任何指标。  ");
    EXPECT_EQ(TakeFile(Native("old.pio")), "the user's earlier export");
    // Nothing selected.
    TIndexManagerDlg other(nullptr, m_Terminal);
    other.TabControl1->SetTabIndex(2);
    other.TabControl1Change(false);
    other.O1Click();
    EXPECT_EQ(rec.m_aCalls.back().sText, "请先选中要导出的指标。  ");
}

TEST_F(ExportTest, OverwriteTakesTheFileAndKeepsThePlace)
{
    // The file: group "新组" with SAFE2 (system bit, other formula) and a new one.
    CPlain plain;
    plain.Header().Group("新组").Record("safe2", "Y:C+100;", MIF_SYSTEM | MIF_PASSWORD | 2).Record("FRESH", "Z:V;");
    const std::vector<std::string> texts = Import(plain.Enciphered(), {IDYES});
    EXPECT_EQ(texts, (std::vector<std::string> {"指标 safe2 已存在，是否覆盖？  ", "共导入 2 个指标。  "}));
    EXPECT_EQ(Names(m_pOwn), "safe2 SAFE3 OPEN #3") << "overwritten in its own group and place";
    const CMqIndex* p = m_pOwn->GetFirstIndex();
    EXPECT_EQ(p->GetFlags(), UINT(MIF_SYSTEM | MIF_PASSWORD | 2));
    EXPECT_STREQ(p->GetFormula(), "Y:C+100;");
    EXPECT_STREQ(p->GetPassword(), "");
    EXPECT_EQ(Names(g_IndexManager.FindGroup(GBK("新组"))), "FRESH #1");
}

TEST_F(ExportTest, NoAndCancelInTheOverwriteQuestion)
{
    CPlain plain;
    plain.Header().Group("空的").Record("MA", "X:C;").Record("NEW1", "X:C;").Record("OPEN", "X:C;").Record("NEW2", "X:C;");
    const std::vector<std::string> texts = Import(plain.Enciphered(), {IDNO, IDCANCEL});
    EXPECT_EQ(texts.back(), "共导入 1 个指标。  ");
    EXPECT_EQ(Names(g_IndexManager.FindGroup(GBK("空的"))), "NEW1 #1");
    EXPECT_STREQ(g_IndexManager.FindIndex("MA")->GetFormula(), "MA1:MA(C,N);");
    // A group is created even when all its records are refused.
    CPlain refused;
    refused.Header().Group("只有旧的").Record("MA", "X:C;");
    EXPECT_EQ(Import(refused.Enciphered(), {IDNO}).back(), "共导入 0 个指标。  ");
    EXPECT_NE(g_IndexManager.FindGroup(GBK("只有旧的")), nullptr);
}

TEST_F(ExportTest, DamagedShortAndForeignFiles)
{
    const CMqIndexParam good = Param("N", 5, 1, 10);
    CMqIndexParam inverted = Param("N", 5, 10, 1);
    CMqIndexParam notFinite = Param("N", 5, 1, 10);
    notFinite.m_dDefault = std::nan("");
    const CMqIndexParam unnamed = Param("", 5, 1, 10);
    const std::string sWhole = CPlain().Header().Group("G").Record("R1", "X:C;").Record("R2", "X:O;").m_s;
    struct CASE {
        const char* szWhat;
        std::string sFile; // enciphered, or raw bytes
        std::string sLast; // the last box
        int nImported;
    };
    const CASE kCases[] = {
        {"version 2", CPlain().Header(2).Group("G").Record("R1", "X:C;").Enciphered(),
         "指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  ", 0},
        {"foreign magic", CPlain().Raw("MqIndex").I32(1).Enciphered(), "指标导出文件格式不正确。  ", 0},
        {"not enciphered with the export key", "garbage that is no container", "导入时出现错误，可能是文件格式不正确。  ", 0},
        {"body starts with a record", CPlain().Header().Record("R1", "X:C;").Enciphered(), "共导入 0 个指标。  ", 0},
        {"cut inside the second record", CPlain().Raw(sWhole.substr(0, sWhole.size() - 6)).Enciphered(),
         "指标导出文件提前结束，共导入 1 个指标。  ", 1},
        {"cut inside a group name", CPlain().Header().Group("G").Record("R1", "X:C;").Raw(std::string(1, '\0') + "GR").Enciphered(),
         "指标导出文件提前结束，共导入 1 个指标。  ", 1},
        {"description over 511", CPlain().Header().Group("G").Record("R1", "X:C;").Record("R2", "X:C;", 0, {}, 600).Enciphered(),
         "指标导出文件已损坏，共导入 1 个指标。  ", 1},
        {"description beyond the data", CPlain().Header().Group("G").Record("R1", "X:C;", 0, {}, 400).Enciphered(),
         "指标导出文件提前结束，共导入 0 个指标。  ", 0},
        {"negative description", CPlain().Header().Group("G").Record("R1", "X:C;", 0, {}, -5).Enciphered(),
         "指标导出文件已损坏，共导入 0 个指标。  ", 0},
        {"17 parameters", CPlain().Header().Group("G").Record("R1", "X:C;", 0, {good}, CPlain::kAsIs, 17).Enciphered(),
         "指标导出文件已损坏，共导入 0 个指标。  ", 0},
        {"unsound parameters are skipped",
         CPlain().Header().Group("G").Record("R1", "X:C;", 0, {inverted}).Record("R2", "X:C;", 0, {notFinite}).Record("R3", "X:N;", 0, {good}).Record("R4", "X:C;", 0, {unnamed}).Enciphered(),
         "共导入 1 个指标。  ", 1},
        {"a group without a name", CPlain().Header().Group("G").Record("R1", "X:C;").Group("").Record("R2", "X:C;").Enciphered(),
         "指标导出文件已损坏，共导入 1 个指标。  ", 1},
        {"a formula that does not compile is skipped",
         CPlain().Header().Group("G").Record("R1", "X:NOPE;").Record("R2", "X:C;").Enciphered(), "共导入 1 个指标。  ", 1},
    };
    for (const CASE& c : kCases) {
        SCOPED_TRACE(c.szWhat);
        g_IndexManager.Clear();
        const std::vector<std::string> texts = Import(c.sFile);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.sLast);
        int n = 0;
        for (const CMqIndexGroup* g = g_IndexManager.GetFirstGroup(); g; g = g->GetNext())
            n += static_cast<int>(g->GetCount());
        EXPECT_EQ(n, c.nImported);
        EXPECT_EQ(ListFolder(Native("bin")), "");
    }
}

TEST(ExportReader, HugeLengthsNeverAllocate)
{
    // A formula length of 2 GiB with a few bytes behind it: refused before any buffer.
    CPlain p;
    p.Header().Group("G").Raw(std::string(1, '\1')).Field("R", 16).Field("", 32).I32(0).I32(0).I32(0x7FFFFFFF).Raw("X:C;");
    CExportReader reader(reinterpret_cast<const unsigned char*>(p.m_s.data()), p.m_s.size());
    ASSERT_EQ(reader.ReadHeader(), CExportReader::HEADER_OK);
    ASSERT_TRUE(reader.FirstIsGroup());
    ASSERT_EQ(reader.ReadGroupName(), CExportReader::ITEM_GROUP);
    CMqIndex scratch;
    EXPECT_EQ(reader.Next(&scratch), CExportReader::ITEM_DAMAGED);
}

} // namespace
