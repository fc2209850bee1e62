// Expression evaluation and the calculation of indicators over bar series, whole and
// incremental, with the built-ins they call.
#include "MqIndexTestUtil.h"

#include "include/EMEMOP.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace mqtest;

namespace {

// The bar number n sets both the time and the volume, 100 for bar 0 and 300 for bar 2. High and
// low lie 50 units outside the body: 1000 to 1100 gives 1150 and 950, or 11.5 and 9.5 as prices.
// The lower of open and close must be at least 50, since the fields are unsigned.
BarRecord Bar(UINT uOpen, UINT uClose, UINT n)
{
    BarRecord b {};
    b.m_tTime = MinuteTime(n);
    b.m_uOpen = uOpen;
    b.m_uClose = uClose;
    b.m_uHigh = (uOpen > uClose ? uOpen : uClose) + 50;
    b.m_uLow = (uOpen < uClose ? uOpen : uClose) - 50;
    b.m_fVolume = 100.0f * (n + 1);
    return b;
}

// Opens and closes in price units of 1/100.
std::vector<BarRecord> Series(std::initializer_list<std::pair<UINT, UINT>> oc)
{
    // The size before each push is the number of the bar being added, so times and volumes rise
    // along the series.
    std::vector<BarRecord> bars;
    for (const auto& [o, c] : oc)
        bars.push_back(Bar(o, c, static_cast<UINT>(bars.size())));
    return bars;
}

// Run does a full calculation without the chain and returns one variable's values. Tests of
// incremental passes call it on a shorter series first, then call CalculateIndex themselves on the
// same index with more bars.
class CalcTest : public ::testing::Test {
protected:
    // Compiles and calculates fully; the results of variable n.
    std::vector<double> Run(CMqIndex& index, const char* pszFormula, const std::vector<BarRecord>& bars, int n = 0)
    {
        // A test that needs parameters names its index and adds them before calling Run, so a name
        // already given is kept.
        if (!index.m_szName[0])
            index.SetName("T");
        EXPECT_TRUE(index.CompileFormula(pszFormula, MQ_MODE_LOADING)) << pszFormula << " " << ErrorText(index);
        index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), static_cast<UINT>(bars.size()), false, false);
        return Values(index, n, static_cast<UINT>(bars.size()));
    }

    // A missing variable yields NaN for every bar, which equals no expected number, so the
    // comparison fails instead of crashing.
    static std::vector<double> Values(const CMqIndex& index, int n, UINT uCount)
    {
        std::vector<double> v;
        const CMqIndexVariable* pVar = index.GetVariable(n);
        for (UINT i = 0; i < uCount; i++)
            v.push_back(pVar ? pVar->GetValue(i) : NAN);
        return v;
    }

    // The indicator keeps the address of this row, as GetNameRow shows, so the row has to outlive
    // the calculation. Its divisor turns a raw 1100 into 11.
    NameTableRow m_row = Row(100);
};

// Rules worth knowing from the table: a division by zero gives 0, as C/(O-10) does on bar 0 where
// O is 10. Equality is exact, so 0.1+0.2=0.3 is false. Subtraction groups from the left: 11-10-1
// is 0. MA(C,2) on bar 0 averages the one bar there is, and REF(X,1) before the first bar reads 0.
TEST_F(CalcTest, OperatorsOverASmallSeries)
{
    auto bars = Series({ { 1000, 1100 }, { 1100, 1050 }, { 1050, 1200 } });
    const struct {
        const char* pszFormula;
        std::vector<double> expected;
    } cases[] = {
        { "C;", { 11, 10.5, 12 } },
        { "5;", { 5, 5, 5 } },
        { "N;", { 3, 3, 3 } },
        { "C*2-O;", { 12, 10, 13.5 } },
        { "(C+O)/2;", { 10.5, 10.75, 11.25 } },
        { "-C+1;", { -10, -9.5, -11 } },
        { "C/(O-10);", { 0, 10.5, 24 } },
        { "C/(O-11);", { 11 / -1.0, 0, 12 / -0.5 } },
        { "C>O;", { 1, 0, 1 } },
        { "C>=10.5;", { 1, 1, 1 } },
        { "C<=10.5;", { 0, 1, 0 } },
        { "C<O;", { 0, 1, 0 } },
        { "C=10.5;", { 0, 1, 0 } },
        { "C<>10.5;", { 1, 0, 1 } },
        { "C>O AND C>11;", { 0, 0, 1 } },
        { "C>O OR C>11;", { 1, 0, 1 } },
        { "0.1+0.2=0.3;", { 0, 0, 0 } },
        { "1<2;", { 1, 1, 1 } },
        { "2<1;", { 0, 0, 0 } },
        { "1=1<2;", { 1, 1, 1 } },
        // A value that is not a number (ASIN(2)) is unequal to everything and never ordered.
        { "ASIN(2)<>ASIN(2);", { 1, 1, 1 } },
        { "(ASIN(2)=C)+(ASIN(2)<C)+(ASIN(2)>C)+(ASIN(2)<=C)+(C>=ASIN(2));", { 0, 0, 0 } },
        { "C-O*2;", { 11 - 20, 10.5 - 22, 12 - 21 } },
        { "C-O-1;", { 0, -1.5, 0.5 } },
        { "MA(C,2);", { 11, 10.75, 11.25 } },
        { "X:REF(X,1)+1;", { 1, 2, 3 } },
    };
    for (const auto& c : cases) {
        CMqIndex index;
        index.SetName("T");
        // The parameter must exist before Run compiles the formula, or the name N in it would be
        // unknown.
        index.AddParam(Param("N", 3));
        std::vector<double> got = Run(index, c.pszFormula, bars);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << c.pszFormula << " bar " << i;
    }
}

// The reads of XX are counted per bar, so 4 means evaluated on each bar and 0 means skipped
// throughout. A false left side skips the right side of AND, a true one skips that of OR, and a
// zero divisor skips the dividend. In the last case C is 11, 10.5, 12 and 13, so C>11 holds on two
// bars and XX is read twice.
TEST_F(CalcTest, OperandsNotNeededAreNotEvaluated)
{
    CFakeDataLink link;
    auto bars = Series({ { 1000, 1100 }, { 1100, 1050 }, { 1050, 1200 }, { 1200, 1300 } });
    link.Add(5, "XX", bars);
    const struct {
        const char* pszFormula;
        int nReads;
        double dLast;
    } cases[] = {
        { "0 AND \"XX$C\";", 0, 0 },
        { "1 OR \"XX$C\";", 0, 1 },
        { "\"XX$C\"/0;", 0, 0 },
        { "\"XX$C\"/C;", 4, 1 },
        { "1 AND \"XX$C\";", 4, 1 },
        { "0 OR \"XX$C\">12;", 4, 1 },
        // Only a direct operand is skipped: XX>12 is computed before AND is reached.
        { "C>11 AND \"XX$C\">12;", 4, 1 },
        { "C>11 AND \"XX$C\";", 2, 1 },
    };
    for (const auto& c : cases) {
        CMqIndex index;
        std::vector<double> got = Run(index, c.pszFormula, bars);
        // Run has already calculated once and counted its reads, so the counter is cleared and a
        // second full pass is measured.
        link.m_nReads = 0;
        index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 4, false, false);
        EXPECT_EQ(link.m_nReads, c.nReads) << c.pszFormula;
        EXPECT_DOUBLE_EQ(got[3], c.dLast) << c.pszFormula;
    }
}

TEST_F(CalcTest, ArgumentsOfOneItemGiveWhatTheirEvaluationGives)
{
    // A built-in reads an argument that is one parameter or variable, or constants only,
    // without the postfix evaluator; the same argument plus 0, the same value, goes through it.
    auto bars = MakeBars(300, 9);
    // Adding 0 to a constant leaves an expression of constants, which still takes the short way.
    // Rows that test constants therefore add C*0, which brings in a bar value without changing the
    // result.
    const struct {
        const char* pszDirect;
        const char* pszEvaluated;
    } cases[] = {
        { "R:MA(C,N)+EMA(C,N)+SMA(C,N,1)+REF(C,N);", "R:MA(C,N+0)+EMA(C,N+0)+SMA(C,N+0,1+0)+REF(C,N+0);" },
        { "A:C-O; R:MA(A,5)+EMA(A,9)+HHV(A,N)+DMA(A,0.2);", "A:C-O; R:MA(A+0,5+0)+EMA(A+0,9+0)+HHV(A+0,N+0)+DMA(A+0,0.2+0);" },
        { "R:REF(R,1)+SUM(R,3)+C;", "R:REF(R+0,1)+SUM(R+0,3)+C;" },
        { "R:MA(N,3)+SUM(2,N)+COUNT(1,0);", "R:MA(N+0,3)+SUM(2+C*0,N)+COUNT(1+C*0,0);" },
        { "R:DMA(C,2/21)+MA(C,2*3)+SUM(C,0-1)+EMA(C,7/0)+SMA(C,N,2-1);",
            "R:DMA(C,2/21+C*0)+MA(C,2*3+C*0)+SUM(C,0-1+C*0)+EMA(C,7/0+C*0)+SMA(C,N,2-1+C*0);" },
    };
    for (const auto& c : cases) {
        std::vector<double> results[2];
        const char* apszFormulas[] = { c.pszDirect, c.pszEvaluated };
        for (int k = 0; k < 2; k++) {
            CMqIndex index;
            index.SetName("T");
            index.AddParam(Param("N", 7));
            EXPECT_TRUE(index.CompileFormula(apszFormulas[k], MQ_MODE_LOADING)) << apszFormulas[k];
            index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), static_cast<UINT>(bars.size()), false, false);
            // R is looked up by name because one of the formulas defines A first, so its position
            // varies.
            results[k] = Values(index, index.GetDefinedVariablePosition("R"), static_cast<UINT>(bars.size()));
        }
        // The comparison is exact, with no tolerance: both ways must deliver identical doubles. A
        // NaN would fail it even on both sides, so the formulas have to stay clear of NaN.
        EXPECT_EQ(results[0], results[1]) << c.pszDirect;
    }
}

TEST_F(CalcTest, IncrementalRestartsTwoBarsBeforeTheLastCount)
{
    // Bars not computed again keep a mark put into the results.
    auto Marked = [](CMqIndex& index, UINT uCount) {
        // BARPOS starts at 1, so -1 can't come from the formula and shows that a bar was left
        // alone.
        for (UINT i = 0; i < uCount; i++)
            index.GetVariable(0)->SetValue(i, -1);
    };
    auto bars = MakeBars(101);
    CMqIndex index;
    Run(index, "X:BARPOS;", std::vector<BarRecord>(bars.begin(), bars.begin() + 100));
    EXPECT_EQ(index.GetLastCount(), 100u);
    Marked(index, 100);
    // The last count was 100, so the pass starts at index 98: index 97 keeps its mark, index 98
    // gets position 99 and the new index 100 gets 101.
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 101, false, true);
    EXPECT_EQ(index.GetLastCount(), 101u);
    std::vector<double> v = Values(index, 0, 101);
    EXPECT_EQ(v[97], -1);
    EXPECT_EQ(v[98], 99);
    EXPECT_EQ(v[100], 101);

    // With only two bars before, everything is computed again.
    CMqIndex small;
    Run(small, "X:BARPOS;", std::vector<BarRecord>(bars.begin(), bars.begin() + 2));
    Marked(small, 2);
    // Two bars before a last count of 2 is index 0, so no mark survives.
    small.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 3, false, true);
    EXPECT_EQ(Values(small, 0, 3), (std::vector<double> { 1, 2, 3 }));
}

// Every bar's BARSCOUNT changes with a new bar, which an incremental pass does not compute
// again: an indicator calling it is computed in full.
TEST_F(CalcTest, BarsCountIsComputedInFull)
{
    auto bars = MakeBars(51);
    // The second formula hides BARSCOUNT in a later variable and multiplies it by 0: the call
    // itself demands the full calculation, whatever it adds to the result.
    for (const char* pszFormula : { "N:BARSCOUNT;", "A:C; N:A+BARSCOUNT(C)*0;" }) {
        CMqIndex index;
        Run(index, pszFormula, std::vector<BarRecord>(bars.begin(), bars.begin() + 50));
        EXPECT_TRUE(index.NeedsFullCalc()) << pszFormula;
    }
    CMqIndex index;
    Run(index, "N:BARSCOUNT;", std::vector<BarRecord>(bars.begin(), bars.begin() + 50));
    // The incremental request is refused as a whole: the count stays at 50 and so do the values,
    // until the full pass below brings 51 to every bar.
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 51, false, true);
    EXPECT_EQ(index.GetLastCount(), 50u);
    EXPECT_EQ(Values(index, 0, 50), std::vector<double>(50, 50.0));
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 51, false, false);
    EXPECT_EQ(Values(index, 0, 51), std::vector<double>(51, 51.0));
}

// CURRENTDATE does not force a full calculation. With a last count of 10 the pass starts at index
// 8, so bars 0 to 7 keep the mark and the last three get today's date.
TEST_F(CalcTest, IncrementalLeavesTheClockValuesOfEarlierBars)
{
    auto bars = MakeBars(11);
    CMqIndex index;
    Run(index, "X:CURRENTDATE;", std::vector<BarRecord>(bars.begin(), bars.begin() + 10));
    for (UINT i = 0; i < 10; i++)
        index.GetVariable(0)->SetValue(i, -1);
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 11, false, true);
    std::vector<double> v = Values(index, 0, 11);
    for (UINT i = 0; i < 8; i++)
        EXPECT_EQ(v[i], -1) << i;
    for (UINT i = 8; i < 11; i++)
        EXPECT_GT(v[i], 1000000) << i; // yyyymmdd - 19000000 of this century
}

TEST_F(CalcTest, IncrementalFallsBackToFullWhenBarsShrankOrShifted)
{
    auto Marked = [](CMqIndex& index, UINT uCount) {
        for (UINT i = 0; i < uCount; i++)
            index.GetVariable(0)->SetValue(i, -1);
    };
    auto bars = MakeBars(120);
    std::vector<double> positions;
    for (UINT i = 1; i <= 100; i++)
        positions.push_back(i);
    CMqIndex index;
    Run(index, "X:BARPOS;", std::vector<BarRecord>(bars.begin(), bars.begin() + 100));
    Marked(index, 100);
    // Fewer bars than last time make the old results unusable, so the incremental request is
    // carried out in full. A mark left over would show up as -1 among the positions.
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 90, false, true);
    EXPECT_EQ(Values(index, 0, 90), std::vector<double>(positions.begin(), positions.begin() + 90));

    // The oldest bars dropped at the record limit: the same count, other first bar.
    Run(index, "X:BARPOS;", std::vector<BarRecord>(bars.begin(), bars.begin() + 100));
    Marked(index, 100);
    // The count is unchanged but the series now starts one bar later, so each stored result would
    // belong to the wrong bar. The count alone cannot reveal this; a pass that trusted it would
    // leave the marks on bars 0 to 97.
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data() + 1, 100, false, true);
    EXPECT_EQ(Values(index, 0, 100), positions);
}

// One indicator follows the series bar by bar from 200 to 260 while a fresh one computes each
// length from nothing. The formulas were chosen to carry state between bars: recursive averages,
// sums over the whole series, a variable that refers to itself, and conditions of drawing items.
TEST_F(CalcTest, IncrementalEqualsFullRecomputeAfterEachAppendedBar)
{
    const char* apszFormulas[] = {
        "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;",
        "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100; K:SMA(RSV,3,1); D:SMA(K,3,1); J:3*K-2*D;",
        "BOLL:MA(CLOSE,20); UB:BOLL+2*STD(CLOSE,20); LB:BOLL-2*STD(CLOSE,20);",
        ("A:IF(CROSS(MA(C,5),MA(C,10)),H,REF(L,3)); B:SUM(VOL,0)/BARPOS; D:COUNT(C>O,7)+BARSLAST(C<O);"
         "E:AVEDEV(C,14)+DEVSQ(C,5)+VAR(C,6); F:DMA(C,0.2)+HHV(H,0)-LLV(L,0);"),
        "X:REF(X,1)+C-O; Y:MAX(X,0,MIN(C,O,H)); DRAWTEXT(C>O,H,'U'); PARTLINE(C>O,L); STICKLINE(C>O,O,C,1,0);",
    };
    auto bars = MakeBars(260, 3);
    for (const char* pszFormula : apszFormulas) {
        CMqIndex live;
        Run(live, pszFormula, std::vector<BarRecord>(bars.begin(), bars.begin() + 200));
        for (UINT n = 201; n <= 260; n++) {
            live.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), n, false, true);
            CMqIndex fresh;
            Run(fresh, pszFormula, std::vector<BarRecord>(bars.begin(), bars.begin() + n));
            for (UINT v = 0; v < fresh.GetVariableCount(); v++) {
                for (UINT i = 0; i < n; i++) {
                    double a = live.GetVariable(static_cast<int>(v))->GetValue(i);
                    double b = fresh.GetVariable(static_cast<int>(v))->GetValue(i);
                    // The added 1 makes the tolerance absolute near zero, where a purely relative
                    // one would shrink to nothing.
                    ASSERT_NEAR(a, b, 1e-9 * (1 + std::fabs(b))) << pszFormula << " var " << v << " bar " << i << " of " << n;
                }
            }
            const CMqIndexDraw* pLive = live.GetFirstDraw();
            // Both indicators come from the same text, so their drawing lists have the same length
            // and order and can be walked together.
            for (const CMqIndexDraw* pFresh = fresh.GetFirstDraw(); pFresh; pFresh = pFresh->m_pNext, pLive = pLive->m_pNext)
                for (UINT i = 0; i < n; i++) {
                    ASSERT_EQ(pLive->IsConditionSet(i), pFresh->IsConditionSet(i)) << pszFormula << " bar " << i;
                    // Where the condition is false, DRAWTEXT and STICKLINE leave the value slot
                    // unwritten, so its content means nothing. PARTLINE stores a value for every
                    // bar and is compared throughout.
                    if (pFresh->IsConditionSet(i) || pFresh->m_dwKind == DK_PARTLINE) {
                        ASSERT_EQ(pLive->m_apdValues[0][i], pFresh->m_apdValues[0][i]);
                    }
                }
        }
    }
}

// The head calls BARSCOUNT and so skips the incremental pass, staying at 50 bars, while its
// overlay advances to 60. The two flags at the end of CalculateIndex are, in order, whether to
// follow the chain and whether to work incrementally.
TEST_F(CalcTest, FullRecalculationIndicatorsIgnoreIncrementalCallsButTheChainGoesOn)
{
    auto bars = MakeBars(60);
    CMqIndex* pHead = new CMqIndex;
    Run(*pHead, "S:SAR(10,2,20); N:BARSCOUNT;", std::vector<BarRecord>(bars.begin(), bars.begin() + 50));
    ASSERT_TRUE(pHead->NeedsFullCalc());
    auto* pOverlay = new CMqIndex;
    Run(*pOverlay, "N:BARPOS;", std::vector<BarRecord>(bars.begin(), bars.begin() + 50));
    pHead->SetNext(pOverlay);

    pHead->CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 60, true, true);
    EXPECT_EQ(pHead->GetLastCount(), 50u);
    EXPECT_EQ(pHead->GetVariable(1)->GetValue(49), 50);
    EXPECT_EQ(pOverlay->GetLastCount(), 60u);
    EXPECT_EQ(pOverlay->GetVariable(0)->GetValue(59), 60);

    pHead->CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 60, true, false);
    EXPECT_EQ(pHead->GetLastCount(), 60u);
    EXPECT_EQ(pHead->GetVariable(1)->GetValue(0), 60);
    // Deleting the head frees the overlay linked to it as well, which is why both were made with
    // new.
    delete pHead;
}

TEST_F(CalcTest, WithoutAnInstrumentRowNothingIsCalculated)
{
    auto bars = MakeBars(30);
    CMqIndex head;
    Run(head, "N:BARSCOUNT;", bars);
    CMqIndex overlay;
    Run(overlay, "N:BARSCOUNT;", std::vector<BarRecord>(bars.begin(), bars.begin() + 20));
    head.SetNext(&overlay);
    // A null row resets the head to a count of 0 and ends the call there: the overlay keeps its 20
    // bars although the chain was requested.
    head.CalculateIndex(nullptr, DA_DAY, 1, nullptr, bars.data(), 30, true, false);
    EXPECT_EQ(head.GetLastCount(), 0u);
    EXPECT_EQ(head.GetNameRow(), nullptr);
    EXPECT_EQ(overlay.GetLastCount(), 20u);
    // The overlay lives on the stack, so it is unlinked before the head's destructor could free
    // it.
    head.SetNext(nullptr);
}

// Capacity is the bar count rounded up to a multiple of 2048: 2048 bars fit exactly, 2049 need
// 4096 and 4097 need 6144.
TEST_F(CalcTest, ResultBuffersGrowInStepsOf2048AndKeepEarlierResults)
{
    auto bars = MakeBars(4100);
    CMqIndex index;
    Run(index, "M:MA(C,5); K:C,KSTICK; T:C,TOWERSTICK;", std::vector<BarRecord>(bars.begin(), bars.begin() + 2048));
    EXPECT_EQ(index.GetVariable(0)->m_uResultCapacity, 2048u);
    // The results are copied because growing the buffer may move them, and a pointer taken now
    // could go stale.
    std::vector<double> before = Values(index, 0, 2048);
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 2049, false, true);
    EXPECT_EQ(index.GetVariable(0)->m_uResultCapacity, 4096u);
    EXPECT_EQ(index.GetVariable(1)->m_uResultCapacity, 4096u);
    std::vector<double> after = Values(index, 0, 2049);
    // The incremental pass restarts at index 2046, so everything before it was not computed again
    // and must have been carried into the larger buffer.
    for (UINT i = 0; i < 2046; i++)
        ASSERT_EQ(after[i], before[i]) << i;
    // Bar 100 shows that candle records are carried over too; bar 2048 is the first one that
    // needed the new space.
    EXPECT_EQ(index.GetVariable(1)->GetBarResults()[100].m_tTime, bars[100].m_tTime);
    EXPECT_EQ(index.GetVariable(1)->GetBarResults()[2048].m_uClose, bars[2048].m_uClose);

    CMqIndex bigger;
    Run(bigger, "M:C;", std::vector<BarRecord>(bars.begin(), bars.begin() + 4097));
    EXPECT_EQ(bigger.GetVariable(0)->m_uResultCapacity, 6144u);
}

TEST_F(CalcTest, FailedAllocationReportsAndLeavesNothingCalculated)
{
    auto bars = MakeBars(30);
    CMqIndex head;
    ASSERT_TRUE(head.CompileFormula("A:C;", MQ_MODE_LOADING));
    CMqIndex overlay;
    Run(overlay, "N:BARSCOUNT;", std::vector<BarRecord>(bars.begin(), bars.begin() + 20));
    head.SetNext(&overlay);
    CMsgBoxRecorder recorder;
    // The failure is armed after the bars, the formulas and the recorder exist, so that it strikes
    // an allocation of the calculation itself.
    EMemFailNextAllocations(1);
    head.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 30, true, false);
    // Disarms the failure in case it was not used up, so that it cannot hit a later allocation.
    EMemFailNextAllocations(0);
    ASSERT_EQ(recorder.m_aCalls.size(), 1u);
    EXPECT_EQ(recorder.m_aCalls[0].sText, "内存不足，无法计算指标。  ");
    EXPECT_EQ(recorder.m_aCalls[0].sCaption, "错误");
    EXPECT_EQ(recorder.m_aCalls[0].uType & MB_ICONERROR, MB_ICONERROR);
    EXPECT_EQ(head.GetLastCount(), 0u);
    // The calculation stops at the failing head and never reaches the overlay, whose earlier
    // results stay.
    EXPECT_EQ(overlay.GetLastCount(), 20u);
    head.SetNext(nullptr);
}

// The closes drive the chain. From the seed 1000 (flag 0), 1200 is a new high (1), 1100 falls back
// inside the tower (2), 900 breaks below its base of 1000 (3), 800 goes lower (4), 850 recovers
// inside (5), 1000 breaks out upwards (6) and 1100 rises on (1). Highs and lows play no part: bar
// 1 has a high of 1250 but records 1200.
TEST_F(CalcTest, TowerRecordsFollowTheTransitionTable)
{
    // open, close per bar (raw integer prices)
    auto bars = Series({ { 1000, 1000 }, { 1000, 1200 }, { 1200, 1100 }, { 1100, 900 }, { 900, 800 }, { 800, 850 },
        { 850, 1000 }, { 1000, 1100 } });
    CMqIndex index;
    Run(index, "T:C,TOWERSTICK;", bars);
    const TOWER_RECORD* t = index.GetVariable(0)->GetTowerResults();
    const struct {
        DWORD dwFlag;
        UINT a, b, c, d;
    } expected[] = {
        { 0, 1000, 1000, 1000, 1000 },
        { 1, 1200, 1000, 0, 0 },
        { 2, 1200, 1100, 0, 0 },
        { 3, 1200, 1100, 900, 1100 },
        // Fields a row does not name keep what the record held (nothing yet).
        { 4, 0, 0, 800, 900 },
        { 5, 0, 0, 800, 850 },
        { 6, 1000, 850, 850, 800 },
        { 1, 1100, 1000, 0, 0 },
    };
    for (size_t i = 0; i < bars.size(); i++) {
        EXPECT_EQ(t[i].dwTowerFlag, expected[i].dwFlag) << i;
        EXPECT_EQ(t[i].uA, expected[i].a) << i;
        EXPECT_EQ(t[i].uB, expected[i].b) << i;
        EXPECT_EQ(t[i].uC, expected[i].c) << i;
        EXPECT_EQ(t[i].uD, expected[i].d) << i;
    }

    // A first bar that falls seeds flag 4, one that rises flag 1.
    CMqIndex falling;
    Run(falling, "T:C,TOWERSTICK;", Series({ { 1000, 900 } }));
    EXPECT_EQ(falling.GetVariable(0)->GetTowerResults()[0].dwTowerFlag, 4u);
    EXPECT_EQ(falling.GetVariable(0)->GetTowerResults()[0].uC, 900u);
    EXPECT_EQ(falling.GetVariable(0)->GetTowerResults()[0].uD, 1000u);
}

// After 50 bars the pass restarts at index 48 and builds the tower chain from 32 bars earlier,
// index 16. What happened before that bar is forgotten, so flags from an incremental pass can
// differ from those of a full one, and this test fixes that behaviour.
TEST_F(CalcTest, IncrementalTowersReseedThirtyTwoBarsBackAndRestoreThem)
{
    std::vector<BarRecord> bars;
    // The first bar rises from 10000 to 20000 and sets a range that holds every later close, so in
    // the full pass 15000 and 18000 both stay inside it with flag 2.
    bars.push_back(Bar(10000, 20000, 0));
    for (UINT i = 1; i < 48; i++)
        bars.push_back(Bar(15000, 15000, i));
    for (UINT i = 48; i < 51; i++)
        bars.push_back(Bar(18000, 18000, i));
    CMqIndex index;
    Run(index, "T:C,TOWERSTICK;", std::vector<BarRecord>(bars.begin(), bars.begin() + 50));
    const TOWER_RECORD* t = index.GetVariable(0)->GetTowerResults();
    EXPECT_EQ(t[16].dwTowerFlag, 2u);
    EXPECT_EQ(t[48].dwTowerFlag, 2u); // 18000 lies between 15000 and 20000

    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 51, false, true);
    // The pointer is fetched again because a calculation may replace the result buffer.
    t = index.GetVariable(0)->GetTowerResults();
    // Bar 16 seeded the chain (flag 0) and got its old record back.
    EXPECT_EQ(t[16].dwTowerFlag, 2u);
    EXPECT_EQ(t[16].uA, 20000u);
    // From bar 16's seed (15000) the close of 18000 is a new high.
    EXPECT_EQ(t[48].dwTowerFlag, 1u);
    EXPECT_EQ(t[48].uA, 18000u);
    EXPECT_EQ(t[48].uB, 15000u);
    // Bars 49 and 50 close at 18000 as well, which equals the high of bar 48 without passing it,
    // so they count as inside the tower.
    EXPECT_EQ(t[49].dwTowerFlag, 2u);
    EXPECT_EQ(t[50].dwTowerFlag, 2u);
}

TEST_F(CalcTest, DrawingItemsKeepConditionBitsAndValues)
{
    auto bars = Series({ { 1000, 1100 }, { 1100, 1050 }, { 1050, 1200 }, { 1200, 1200 } });
    CMqIndex index;
    index.SetName("T");
    ASSERT_TRUE(index.CompileFormula("DRAWTEXT(C>O,H,'U'); PARTLINE(C>O,L); FILLRGN(C>O,H,L); STICKLINE(C>O,O,C,1,0);"
                                     "DRAWKLINE(H,O,L,C); DRAWNUMBER(C<O,C,O,2); DRAWBKBMP(C>O,'A'); DRAWGBK(1,1,1,1);",
        MQ_MODE_LOADING));
    index.CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 4, false, false);
    // The drawing items are linked in the order of the formula text, and the test follows m_pNext
    // from one to the next.
    const CMqIndexDraw* pText = index.GetFirstDraw();
    // The closes exceed the opens on bars 0 and 2; on bar 3 they are equal, which does not count
    // as greater.
    const bool abCond[] = { true, false, true, false };
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(pText->IsConditionSet(i), abCond[i]) << i;
    EXPECT_EQ(pText->m_apdValues[0][0], 11.5);
    EXPECT_EQ(pText->m_apdValues[0][1], 0); // the condition is false: untouched
    EXPECT_EQ(pText->m_apdValues[0][2], 12.5);
    EXPECT_EQ(pText->m_apdValues[1], nullptr);
    const CMqIndexDraw* pPart = pText->m_pNext;
    // PARTLINE and FILLRGN store their values on every bar, even where the condition is false: bar
    // 1 has the low 10 and the high 11.5 here. DRAWTEXT above and STICKLINE below leave such bars
    // at 0.
    EXPECT_EQ(pPart->m_apdValues[0][1], 10);
    const CMqIndexDraw* pFill = pPart->m_pNext;
    EXPECT_EQ(pFill->m_apdValues[0][1], 11.5);
    EXPECT_EQ(pFill->m_apdValues[1][3], 11.5);
    const CMqIndexDraw* pStick = pFill->m_pNext;
    // Value series are numbered from the first argument after the condition, so for STICKLINE
    // series 2 is the constant 1 and series 3 the constant 0.
    EXPECT_EQ(pStick->m_apdValues[3][0], 0);
    EXPECT_EQ(pStick->m_apdValues[2][2], 1);
    EXPECT_EQ(pStick->m_apdValues[1][1], 0);
    const CMqIndexDraw* pKline = pStick->m_pNext;
    // DRAWKLINE has no condition, hence no bits; its four prices are numbered from the first
    // argument, so series 3 is the close.
    EXPECT_EQ(pKline->m_pConditionBits, nullptr);
    EXPECT_EQ(pKline->m_apdValues[3][1], 10.5);
    const CMqIndexDraw* pNumber = pKline->m_pNext;
    EXPECT_TRUE(pNumber->IsConditionSet(1));
    EXPECT_EQ(pNumber->m_apdValues[2][1], 2);
    EXPECT_EQ(pNumber->m_apdValues[0][0], 0);
    const CMqIndexDraw* pBk = pNumber->m_pNext;
    // DRAWBKBMP is given a condition and still keeps no bits for it, and DRAWGBK after it stores
    // no values.
    EXPECT_EQ(pBk->m_pConditionBits, nullptr);
    EXPECT_EQ(pBk->m_pNext->m_apdValues[0], nullptr);
}

TEST_F(CalcTest, CandleStylesCopyTheBars)
{
    auto bars = MakeBars(10);
    CMqIndex index;
    Run(index, "K:C,KSTICK; B:C,BARSTICK; P:C,POINTFIGURE;", bars);
    // KSTICK and BARSTICK must hold the complete record, including fields the formula never names,
    // so whole records are compared byte by byte.
    for (int v : { 0, 1 })
        for (UINT i = 0; i < 10; i++)
            EXPECT_EQ(std::memcmp(&index.GetVariable(v)->GetBarResults()[i], &bars[i], sizeof(BarRecord)), 0);
}

TEST_F(CalcTest, ChainedOverlaysAreCalculatedWithTheSameBars)
{
    auto bars = MakeBars(40);
    CMqIndex* pHead = new CMqIndex;
    pHead->SetName("H");
    ASSERT_TRUE(pHead->CompileFormula("A:C;", MQ_MODE_LOADING));
    CMqIndex* pOverlay = new CMqIndex;
    pOverlay->SetName("O");
    ASSERT_TRUE(pOverlay->CompileFormula("B:MA(C,3);", MQ_MODE_LOADING));
    pHead->SetNext(pOverlay);
    // With the chain flag off, the overlay is left uncalculated at 0 bars; the second call turns
    // it on and passes the same bars and row along.
    pHead->CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 40, false, false);
    EXPECT_EQ(pOverlay->GetLastCount(), 0u);
    pHead->CalculateIndex(nullptr, DA_DAY, 1, &m_row, bars.data(), 40, true, false);
    EXPECT_EQ(pOverlay->GetLastCount(), 40u);
    // Bar 2 is the first with a full window of three. Dividing the raw sum by 300 covers both the
    // mean over 3 bars and the price divisor of 100.
    EXPECT_DOUBLE_EQ(pOverlay->GetVariable(0)->GetValue(2), (bars[0].m_uClose + bars[1].m_uClose + bars[2].m_uClose) / 300.0);
    EXPECT_EQ(pOverlay->GetNameRow(), &m_row);
    delete pHead;
}

// An infinite logarithm and an undefined arcsine are stored as they are, unlike a division by
// zero, which the operator turns into 0. Code that reads results must be ready for both.
TEST_F(CalcTest, NonFiniteValuesStayInTheResults)
{
    auto bars = MakeBars(3);
    CMqIndex index;
    std::vector<double> v = Run(index, "LN(0);", bars);
    EXPECT_TRUE(std::isinf(v[0]));
    CMqIndex other;
    v = Run(other, "ASIN(2);", bars);
    EXPECT_TRUE(std::isnan(v[1]));
}

} // namespace
