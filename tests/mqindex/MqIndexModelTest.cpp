// The indicator model: the manager's lookups, parameters, reference lines, texts, copying
// and ownership.
#include "MqIndexTestUtil.h"

#include "dio/UtilData.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>

using namespace mqtest;

namespace {

// N is added before the formula is compiled, because names are resolved during compilation and
// MA(C,N) would otherwise fail. The caller gets a new object and hands it on to a group; nothing
// here deletes it.
CMqIndex* NewIndex(const char* pszName, const char* pszFormula = "A:C;")
{
    auto* pIndex = new CMqIndex;
    pIndex->SetName(pszName);
    pIndex->SetFlags(MIF_SYSTEM);
    pIndex->AddParam(Param("N", 5));
    EXPECT_TRUE(pIndex->CompileFormula(pszFormula, MQ_MODE_LOADING));
    return pIndex;
}

// The groups are laid out to catch wrong walks: the first is empty and has to be stepped over, and
// the third holds "ma", which differs from the second group's "MA" only in case. Counted across
// the groups, the positions are 0 for MA, 1 for EMA and 2 for ma.
class ManagerTest : public ::testing::Test {
protected:
    ManagerTest()
    {
        auto* pEmpty = new CMqIndexGroup;
        pEmpty->SetName("EMPTY");
        m_manager.AddGroup(pEmpty);
        auto* pFirst = new CMqIndexGroup;
        pFirst->SetName(GBK("趋势"));
        pFirst->AddIndex(NewIndex("MA", "A:MA(C,N);"));
        pFirst->AddIndex(NewIndex("EMA"));
        m_manager.AddGroup(pFirst);
        auto* pSecond = new CMqIndexGroup;
        pSecond->SetName("OTHER");
        pSecond->AddIndex(NewIndex("ma", "B:C*2;"));
        m_manager.AddGroup(pSecond);
    }

    CMqIndexManager m_manager;
};

TEST_F(ManagerTest, LookupsWalkGroupsInOrderWithoutRegardToCase)
{
    // The later group has an indicator spelled exactly "ma", yet the earlier "MA" is returned: the
    // first match in group order wins over the exact spelling. The formula tells the two apart.
    CMqIndex* pMa = m_manager.FindIndex("ma");
    ASSERT_NE(pMa, nullptr);
    EXPECT_STREQ(pMa->GetFormula(), "A:MA(C,N);");
    EXPECT_EQ(m_manager.FindIndex("Ema"), m_manager.GetIndexAt(1));
    EXPECT_EQ(m_manager.FindIndex("KDJ"), nullptr);
    EXPECT_EQ(m_manager.GetIndexAt(0), pMa);
    EXPECT_STREQ(m_manager.GetIndexAt(2)->GetFormula(), "B:C*2;");
    // Positions outside 0 .. 2 give null on both sides, so a caller can count upwards until null
    // comes back.
    EXPECT_EQ(m_manager.GetIndexAt(3), nullptr);
    EXPECT_EQ(m_manager.GetIndexAt(-1), nullptr);
    EXPECT_EQ(m_manager.FindGroup("other"), m_manager.GetFirstGroup()->GetNext()->GetNext());
    EXPECT_EQ(m_manager.FindGroup(GBK("趋势")), m_manager.GetFirstGroup()->GetNext());
    EXPECT_EQ(m_manager.FindGroup("NONE"), nullptr);
}

TEST_F(ManagerTest, InitIndexCopiesAndCompilesTheDefinition)
{
    CMqIndex chart;
    ASSERT_TRUE(m_manager.InitIndex("MA", &chart));
    EXPECT_STREQ(chart.GetName(), "MA");
    EXPECT_EQ(chart.GetParamCount(), 1u);
    ASSERT_EQ(chart.GetVariableCount(), 1u);
    EXPECT_EQ(Render(chart, *chart.GetVariable(0)->m_pIndexExpression), "MA(C,N)");
    EXPECT_TRUE(chart.IsSystem());

    // A failed lookup reports through the instance that was passed in: it receives the error text
    // with position 0, while its name and compiled variables from the earlier success stay usable.
    EXPECT_FALSE(m_manager.InitIndex("NOPE", &chart));
    EXPECT_EQ(ErrorText(chart), "指标未定义");
    EXPECT_EQ(chart.m_uErrorPos, 0u);
    // The instance keeps what it held.
    EXPECT_STREQ(chart.GetName(), "MA");
    EXPECT_EQ(chart.GetVariableCount(), 1u);
}

TEST(ModelTest, ParametersAndReferenceLines)
{
    CMqIndex index;
    index.SetName("T");
    for (int i = 0; i < 16; i++)
        ASSERT_TRUE(index.AddParam(Param(("P" + std::to_string(i)).c_str(), i)));
    EXPECT_FALSE(index.AddParam(Param("EXTRA", 1)));
    EXPECT_EQ(index.GetParamCount(), 16u);
    // Lowering the count drops P2 .. P15 and leaves P0 and P1. "p1" is then refused as a duplicate
    // regardless of case, while P2X takes slot 2 and makes the count 3.
    index.m_uParamCount = 2;
    EXPECT_FALSE(index.AddParam(Param("p1", 1)));
    EXPECT_TRUE(index.AddParam(Param("P2X", 1)));
    EXPECT_EQ(index.GetParam(3), nullptr);
    // SetParam replaces and does not append: position 3 equals the count, so the call changes
    // nothing, while position 1 is overwritten and is then found by its new name in either case.
    index.SetParam(3, Param("Q", 9));
    EXPECT_EQ(index.GetParamCount(), 3u);
    index.SetParam(1, Param("Q", 9));
    EXPECT_STREQ(index.GetParam(1)->m_szName, "Q");
    EXPECT_EQ(index.GetDefinedParamPosition("q"), 1);

    for (int i = 0; i < 16; i++)
        ASSERT_TRUE(index.AddRefLine(i * 10, 0));
    EXPECT_TRUE(index.AddRefLine(50, 2)); // already there
    EXPECT_FALSE(index.AddRefLine(1000, 0));
    EXPECT_EQ(index.GetRefLineCount(), 16u);
    EXPECT_EQ(index.GetRefLine(16), nullptr);
    EXPECT_EQ(index.RestoreRefLine(index.GetRefLine(0)), 0);
}

TEST(ModelTest, TextsAreCutToTheirFieldsAndEmptyNotesKeepTheOldOnes)
{
    CMqIndex index;
    // Each text keeps one byte less than a power of two: 15 for the name, 31 for the password and
    // 511 for the description. The excess is cut without an error.
    index.SetName("ABCDEFGHIJKLMNOPQRS");
    EXPECT_STREQ(index.GetName(), "ABCDEFGHIJKLMNO");
    index.SetPassword(std::string(40, 'p').c_str());
    EXPECT_EQ(std::strlen(index.GetPassword()), 31u);
    index.SetDescription(std::string(600, 'd').c_str());
    EXPECT_EQ(std::strlen(index.GetDescription()), 511u);
    index.SetPassword(nullptr);
    EXPECT_STREQ(index.GetPassword(), "");

    index.SetNotes("usage");
    // Empty and null notes are ignored, whereas a null password clears the password. A caller
    // cannot remove notes through this setter, only replace them, and long notes are not cut.
    index.SetNotes("");
    index.SetNotes(nullptr);
    EXPECT_STREQ(index.GetNotes(), "usage");
    std::string sLong(10000, 'n');
    index.SetNotes(sLong.c_str());
    EXPECT_EQ(index.GetNotes(), sLong);
}

TEST(ModelTest, NotesFromAnEditWindow)
{
    TForm form(nullptr);
    TMemo* pMemo = new TMemo(&form);
    TEdit* pEdit = new TEdit(&form);
    CMqIndex index;

    pMemo->SetText(GBK("用法：\r\n看均线"));
    // The text is fetched through the window handle, so a memo and a single-line edit work alike,
    // and the line break inside the memo's text arrives unchanged as CR LF.
    index.SetNotesFromWindow(pMemo->Handle());
    EXPECT_STREQ(index.GetNotes(), GBK("用法：\r\n看均线"));
    // An empty box or a handle of no control keeps the notes.
    pMemo->SetText("");
    index.SetNotesFromWindow(pMemo->Handle());
    index.SetNotesFromWindow(nullptr);
    EXPECT_STREQ(index.GetNotes(), GBK("用法：\r\n看均线"));
    pEdit->SetText("one line");
    index.SetNotesFromWindow(pEdit->Handle());
    EXPECT_STREQ(index.GetNotes(), "one line");
}

TEST(ModelTest, ClearKeepsTheCompileErrorAndCopyDefinitionDoesNotCompile)
{
    CMqIndex source;
    source.SetName("SRC");
    source.SetDescription("d");
    source.SetFlags(MIF_PASSWORD | 1);
    source.SetPassword("pw");
    source.AddParam(Param("N", 3));
    source.SetNotes("notes");
    ASSERT_TRUE(source.CompileFormula("REFLINE:50; x:c+n;", MQ_MODE_LOADING));

    CMqIndex target;
    target.SetCompileError("E", 3, 4);
    target.m_bSelected = 1;
    target.m_rcTitle = RECT { 1, 2, 3, 4 };
    // Clear resets the selection and the title rectangle but leaves the error text, so a message
    // set before clearing can still be shown afterwards. CopyDefinition below does drop it.
    target.Clear();
    EXPECT_EQ(target.m_bSelected, 0);
    EXPECT_EQ(target.m_rcTitle.right, 0);
    EXPECT_STREQ(target.GetCompileErrorText(), "E");

    // The copy takes the texts, flags, parameters and formula, but the variables and reference
    // lines exist only after a compile, so both counts are 0. The formula arrives in capitals
    // because compiling the source had already converted it.
    target.CopyDefinition(&source);
    EXPECT_STREQ(target.GetCompileErrorText(), "");
    EXPECT_STREQ(target.GetName(), "SRC");
    EXPECT_STREQ(target.GetPassword(), "pw");
    EXPECT_EQ(target.GetIndexMode(), 1u);
    EXPECT_EQ(target.GetFlags(), MIF_PASSWORD | 1u);
    EXPECT_STREQ(target.GetFormula(), "REFLINE:50; X:C+N;");
    EXPECT_STREQ(target.GetNotes(), "notes");
    EXPECT_EQ(target.GetParamCount(), 1u);
    EXPECT_EQ(target.GetVariableCount(), 0u);
    EXPECT_EQ(target.GetRefLineCount(), 0u);

    // InitFromDefinition also compiles: the REFLINE statement becomes a reference line and not a
    // variable, which leaves X as the single variable.
    ASSERT_TRUE(target.InitFromDefinition(&source));
    EXPECT_EQ(target.GetVariableCount(), 1u);
    EXPECT_EQ(target.GetRefLineCount(), 1u);
}

TEST(ModelTest, ClearOfAChainedIndicatorIsAProgramFault)
{
    CMqIndex head;
    CMqIndex overlay;
    head.SetNext(&overlay);
    EXPECT_DEATH(head.Clear(), "m_pNextIndex == nullptr");
    // The death test runs Clear in a child process, so here the two are still chained. They must
    // be unlinked before the scope ends: deleting a head deletes its overlays, and this overlay
    // lives on the stack.
    head.SetNext(nullptr);
}

// Counts its destructions.
class CCountedIndex : public CMqIndex {
public:
    // The counter belongs to the caller and has to outlive the object, since the destructor writes
    // to it.
    explicit CCountedIndex(int* pnDeleted)
        : m_pnDeleted(pnDeleted)
    {
    }
    ~CCountedIndex() override { (*m_pnDeleted)++; }
    int* m_pnDeleted;
};

TEST(ModelTest, DeletingTheHeadOfAChainDeletesItsOverlays)
{
    int nDeleted = 0;
    auto* pHead = new CCountedIndex(&nDeleted);
    CMqIndex* pLast = pHead;
    for (int i = 0; i < 3; i++) {
        auto* p = new CCountedIndex(&nDeleted);
        pLast->SetNext(p);
        pLast = p;
    }
    // Only the head is deleted by hand; the count of 4 is the head plus three overlays, each
    // destroyed exactly once.
    delete pHead;
    EXPECT_EQ(nDeleted, 4);
}

TEST(ModelTest, LongListsAreDeletedWithoutRecursion)
{
    // A hundred thousand statements: deleting them must not exhaust the stack.
    std::string sFormula;
    // Each "1;" is a statement without a name and still makes a variable of its own, so the list
    // becomes 100000 entries long and the last one, 99999, has no successor.
    for (int i = 0; i < 100000; i++)
        sFormula += "1;";
    auto* pIndex = new CMqIndex;
    pIndex->SetName("BIG");
    ASSERT_TRUE(pIndex->CompileFormula(sFormula.c_str(), MQ_MODE_LOADING));
    EXPECT_EQ(pIndex->GetVariableCount(), 100000u);
    EXPECT_EQ(pIndex->GetVariable(99999)->m_pNext, nullptr);
    delete pIndex;
}

TEST(ModelTest, VariableValuesOnlyForSingleValueStyles)
{
    CMqIndex index;
    index.SetName("T");
    ASSERT_TRUE(index.CompileFormula("A:C; K:C,KSTICK; P:C,POINTFIGURE; T:C,TOWERSTICK; S:C,STICK;", MQ_MODE_LOADING));
    NameTableRow row = Row();
    std::vector<BarRecord> bars = MakeBars(10);
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), 10, false, false);
    // Variables 1 to 3 are the candle, point-figure and tower styles, whose results are not one
    // number per bar. Reading gives 0 and writing is ignored, so code that treats every variable
    // alike does no harm to their bars.
    for (int n : { 1, 2, 3 }) {
        CMqIndexVariable* pVar = index.GetVariable(n);
        EXPECT_EQ(pVar->GetValue(5), 0.0) << n;
        pVar->SetValue(5, 7.0);
        EXPECT_EQ(pVar->GetValue(5), 0.0) << n;
    }
    EXPECT_EQ(index.GetVariable(1)->GetBarResults()[5].m_uClose, bars[5].m_uClose);
    CMqIndexVariable* pStick = index.GetVariable(4);
    pStick->SetValue(5, 7.0);
    EXPECT_EQ(pStick->GetValue(5), 7.0);
    // Ten bars were calculated, so 5000 is far past the results; reading there gives 0 as well.
    EXPECT_EQ(pStick->GetValue(5000), 0.0);

    // A formula reading a candle variable computes with 0.
    CMqIndex reader;
    reader.SetName("R");
    ASSERT_TRUE(reader.CompileFormula("K:C,KSTICK; X:K+1;", MQ_MODE_LOADING));
    reader.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), 10, false, false);
    // K reads as 0 on each bar, whatever the close is, so X is 0 + 1 = 1.
    EXPECT_EQ(reader.GetVariable(1)->GetValue(3), 1.0);
}

TEST(ModelTest, VariableColourFlags)
{
    CMqIndexVariable var;
    // The reference flag alone does not make a scheme colour, and a default colour does not count
    // as the variable's own. IsSchemeColor becomes true once a scheme entry is set, and falls back
    // when the flag is removed or a plain colour is set.
    var.SetColorIsReference(true);
    EXPECT_FALSE(var.IsSchemeColor());
    var.SetDefaultColor(0x123);
    EXPECT_FALSE(var.HasOwnColor());
    EXPECT_EQ(var.GetColor(), 0x123u);
    var.SetSchemeColor(&ColorScheme[7]);
    EXPECT_TRUE(var.HasOwnColor());
    EXPECT_TRUE(var.IsSchemeColor());
    var.SetColorIsReference(false);
    EXPECT_FALSE(var.IsSchemeColor());
    var.SetColor(0x0000FF);
    EXPECT_TRUE(var.HasOwnColor());
    EXPECT_FALSE(var.IsSchemeColor());
    var.m_uPrecision = 2;
    // Clear zeroes the flags and puts the line thickness back to 1, but the precision survives.
    var.Clear();
    EXPECT_EQ(var.m_uFlags, 0u);
    EXPECT_EQ(var.m_uPrecision, 2u);
    EXPECT_EQ(var.m_uLineThick, 1u);
}

TEST(ModelTest, GroupCountsAndNames)
{
    CMqIndexGroup group;
    group.SetName(std::string(40, 'g').c_str());
    EXPECT_EQ(std::strlen(group.GetName()), 31u);
    auto* pA = new CMqIndex;
    auto* pB = new CMqIndex;
    pA->SetNext(pB);
    // SetIndexList takes over a chain that is already linked, so passing A brings B along.
    // AddIndex then appends at the tail, which is why B gains a successor.
    group.SetIndexList(pA);
    EXPECT_EQ(group.GetCount(), 2u);
    group.AddIndex(new CMqIndex);
    EXPECT_EQ(group.GetCount(), 3u);
    EXPECT_NE(pB->GetNext(), nullptr);
}

} // namespace
