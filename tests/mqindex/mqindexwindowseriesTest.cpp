// MA, SUM, COUNT, HHV and LLV built for the whole run against the per-bar path: the same bits
// at every bar, full and incremental, over values with ties, +0 and -0, NaN and infinities.
#include "MqIndexTestUtil.h"

#include "include/EMEMOP.h"
#include "mqindex/mqindexcache.h"
#include "mqindex/mqindexwindowseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>

using namespace mqtest;

namespace {

// The values of X at a bar, chosen by the bar's open: NaN, +inf, -inf, -0, +0, or the close
// over 3 (closes from a few values, so windows hold ties; thirds, so the order of a sum shows).
const char kX[] = "X:IF(O=1,EXP(1000)-EXP(1000),IF(O=2,EXP(1000),IF(O=3,0-EXP(1000),IF(O=4,(0-1)*0,IF(O=5,0,C/3)))));";

std::vector<BarRecord> SpecialBars(UINT uCount, unsigned uSeed)
{
    std::mt19937 rng(uSeed);
    std::vector<BarRecord> bars = MakeBars(uCount, uSeed);
    for (BarRecord& b : bars) {
        // Mostly closes; each special value on about one bar in 25.
        UINT uOpen = rng() % 50;
        b.m_uOpen = (uOpen < 10 ? uOpen / 2 + 1 : 9) * 100;
        b.m_uClose = (rng() % 4 + 1) * 100;
    }
    return bars;
}

struct Outcome {
    std::unique_ptr<CMqIndex> pIndex;
    std::vector<std::vector<double>> results; // per variable
    UINT uRecordsLeft; // cache records alive after the last pass
};

// Compiles the formula with N, computes it over the first counts[0] bars, then incrementally
// over each further count, and keeps every variable's results.
Outcome Calculate(const std::string& formula, double dN, const std::vector<BarRecord>& bars, const std::vector<UINT>& counts,
    bool bPlain)
{
    Outcome run;
    run.pIndex = std::make_unique<CMqIndex>();
    run.pIndex->AddParam(Param("N", dN, 0, 100000));
    EXPECT_TRUE(run.pIndex->CompileFormula(formula.c_str(), MQ_MODE_LOADING)) << formula << ": " << ErrorText(*run.pIndex);
    SetPlainCalculation(bPlain);
    NameTableRow row = Row(100);
    for (size_t i = 0; i < counts.size(); i++)
        run.pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), counts[i], false, i != 0);
    SetPlainCalculation(false);
    run.uRecordsLeft = GetCachedRecordCount();
    for (CMqIndexVariable* pVar = run.pIndex->GetFirstVariable(); pVar; pVar = pVar->m_pNext)
        run.results.emplace_back(pVar->m_pdResults, pVar->m_pdResults + counts.back());
    return run;
}

void ExpectSameBits(const Outcome& fast, const Outcome& plain, const std::string& what)
{
    ASSERT_EQ(fast.results.size(), plain.results.size());
    // Calls left before the last bar keep their records until a later run of a built-in that
    // shares their list; the whole-run results share one list, so they go no later.
    EXPECT_LE(fast.uRecordsLeft, plain.uRecordsLeft) << what;
    for (size_t v = 0; v < fast.results.size(); v++) {
        for (size_t i = 0; i < fast.results[v].size(); i++) {
            double a = fast.results[v][i];
            double b = plain.results[v][i];
            if (std::memcmp(&a, &b, sizeof a) != 0) {
                ADD_FAILURE() << what << ": variable " << v << " at bar " << i << ": " << a << " against " << b;
                return;
            }
        }
    }
}

const char* const kFormulas[] = {
    // One call per line: the whole pass at once.
    "A:MA(X,N); B:SUM(X,N); CN:COUNT(X,N); H:HHV(X,N); L:LLV(X,N);",
    // Calls inside expressions: results kept for the run and read bar by bar.
    "A:MA(X,N)*1; B:SUM(X,N)+0; CN:1*COUNT(X,N); H:HHV(X,N)-0; L:LLV(X,N)+LLV(X,N+1);",
    // The argument an expression of its own, with the window beside an earlier variable.
    "A:MA(IF(O=1,EXP(1000)-EXP(1000),C)*2,N); H:HHV(ABS(X)-C,N)+MA(REF(C,2),N);",
    // Every operator in the argument, over the special values (read a column at a time).
    "A:SUM(X/(C-2)+(X>C)-(X<=0)*(C<>2)+(X=C)-(X>=2)+(X<C),N); B:COUNT(X AND C>2 OR X>=3,N); H:HHV(X*C-X/3,N);",
    // COUNT of price comparisons (counted from the bars) and of other values, long windows too.
    "K:COUNT(C>O,N); E:COUNT(O<=C,N)+COUNT(H<>L,N+1); F:COUNT(X,N)*2+COUNT(X-C,N*3);",
    // Lines of operators over complete values only (a column of bars at a time), and one that
    // reads itself.
    "D:X*2-C; E:(D>X) AND (X<>C) OR D/(X-C)<=1; F:D-E*N+(X=D)-(X>=E)+(H<L); G:G+D;",
    // Calls the walk passes over on some bars: the right of AND and OR, the left of '/'.
    "B:C>2 AND SUM(X,N); E:MA(X,N)/SUM(X,N); F:C<3 OR HHV(X,N); G:LLV(X,N)/(C-2)+REF(C,1)/(C-3);",
    // Calls made on some bars only (the per-bar path from the first skipped bar on).
    "A:IF(C>2,MA(X,N),0); H:IF(C<3,HHV(X,N),LLV(X,N)); B:C>2 AND SUM(X,N)>0;",
    // Every price field of the bars read a column at a time (the settlement price last in a bar).
    "A:MA(SETTLE,N)+MA(O,N); B:SUM(H,N)-SUM(L,N); S:SETTLE*1+SUM(SETTLE,N+1);",
    // Not on the whole-run path: the variable itself, a window that changes from bar to bar.
    "A:MA(REF(A,1)+C,N); B:SUM(C,IF(C>2,N,N+2)); L:LLV(X,N)+LLV(A,3);",
    // The deviation statistics, alone on a line, in expressions, written twice, and on the
    // per-bar path.
    "A:AVEDEV(X,N); D:DEVSQ(X,N); V:VAR(X,N); P:VARP(X,N); S:STD(X,N); T:STDP(X,N);",
    "A:AVEDEV(X*C,N)+1; U:MA(C,N)+2*STD(X,N); L:MA(C,N)-2*STD(X,N); V:VAR(C,N)/(VARP(C,N+1)+1);",
    "A:IF(C>2,STD(X,N),0); B:VAR(X,IF(C>2,N,N+1)); E:DEVSQ(REF(E,1)+X,N); F:C<3 OR AVEDEV(X,N);",
};

class WindowSeries : public ::testing::TestWithParam<double> {};

TEST_P(WindowSeries, SameBitsAsThePerBarPath)
{
    const double dN = GetParam();
    const std::vector<BarRecord> bars = SpecialBars(1300, 11 + static_cast<unsigned>(dN));
    const std::vector<std::vector<UINT>> passes = { { 1300 }, { 1, 2, 3, 5 }, { 900, 901, 1000, 1003, 1300 } };
    for (const char* pszFormula : kFormulas) {
        std::string formula = std::string(kX) + pszFormula;
        for (const std::vector<UINT>& counts : passes) {
            Outcome fast = Calculate(formula, dN, bars, counts, false);
            Outcome plain = Calculate(formula, dN, bars, counts, true);
            ExpectSameBits(fast, plain, formula + " over " + std::to_string(counts.back()) + " bars in " + std::to_string(counts.size()) + " passes");
        }
    }
}

// 0: from the first bar; 8 and 9: the longest extremes folded window by window and the
// shortest folded in blocks; 1100: beyond the per-bar record, which then sums each window
// afresh; 5000: longer than the series.
INSTANTIATE_TEST_SUITE_P(Lengths, WindowSeries,
    ::testing::Values(0.0, 1.0, 2.0, 5.0, 8.0, 9.0, 20.0, 250.0, 1024.0, 1100.0, 5000.0));

// SUM and MA read their argument a block of bars at a time and step without looking at each
// total, stepping again with looks where one is not finite: over several blocks, with totals
// that overflow from finite values (three of EXP(709)) and come back, and on price fields.
TEST_P(WindowSeries, SameBitsOverBlocksOfALongRun)
{
    const double dN = GetParam();
    // The per-bar path evaluates a window longer than its record at every bar of it: a shorter
    // run then.
    const UINT nBars = dN > 1024 ? 5000 : 17000;
    const std::vector<BarRecord> bars = SpecialBars(nBars, 23 + static_cast<unsigned>(dN));
    const std::string formula = std::string(kX)
        + "Y:IF(C>3,EXP(709),C/7); A:MA(X,N); B:SUM(X,N); M:MA(Y,N); S:SUM(Y,N); P:MA(C,N); Q:SUM(O,N)*1+MA(C,N+1);";
    std::vector<UINT> steps;
    for (UINT u : { 2047u, 2048u, 2049u, 4097u, 8191u, 8192u, 8193u, 16385u })
        if (u < nBars)
            steps.push_back(u);
    steps.push_back(nBars);
    const std::vector<std::vector<UINT>> passes = { { nBars }, steps };
    for (const std::vector<UINT>& counts : passes) {
        Outcome fast = Calculate(formula, dN, bars, counts, false);
        Outcome plain = Calculate(formula, dN, bars, counts, true);
        ExpectSameBits(fast, plain, formula + " in " + std::to_string(counts.size()) + " passes");
    }
    // The fixture overflows: some totals of Y are infinite and some after them finite again.
    if (dN >= 3 && dN <= 20) {
        Outcome run = Calculate(formula, dN, bars, { nBars }, false);
        const std::vector<double>& sums = run.results[4];
        const auto itInf = std::find(sums.begin(), sums.end(), HUGE_VAL);
        ASSERT_NE(itInf, sums.end());
        EXPECT_TRUE(std::any_of(itInf, sums.end(), [](double d) { return std::isfinite(d); }));
    }
}

TEST(WindowSeriesFixture, HoldsEverySpecialValue)
{
    std::vector<BarRecord> bars = SpecialBars(1600, 16);
    Outcome run = Calculate(std::string(kX), 5, bars, { 1600 }, true);
    int nNan = 0, nPosInf = 0, nNegInf = 0, nNegZero = 0, nPosZero = 0;
    for (double x : run.results[0]) {
        nNan += std::isnan(x);
        nPosInf += x == HUGE_VAL;
        nNegInf += x == -HUGE_VAL;
        nNegZero += x == 0.0 && std::signbit(x);
        nPosZero += x == 0.0 && !std::signbit(x);
    }
    EXPECT_GT(nNan, 10);
    EXPECT_GT(nPosInf, 10);
    EXPECT_GT(nNegInf, 10);
    EXPECT_GT(nNegZero, 10);
    EXPECT_GT(nPosZero, 10);
}

// Which calls take the path: the argument and the window decide, and a skipped bar ends it.
TEST(WindowSeriesDecision, TakenWhereTheRunAllowsIt)
{
    struct Case {
        const char* pszFormula;
        BYTE byPath; // of the first window call of the last variable
    } cases[] = {
        { "A:C; R:MA(A,N);", SP_SERIES },
        { "R:HHV(H-L,N*2);", SP_SERIES },
        { "R:MA(C,N)+1;", SP_SERIES },
        { "R:IF(C>O,MA(C,N),0);", SP_PER_BAR }, // skips bars
        { "R:MA(REF(R,1),N);", SP_PER_BAR }, // reads itself
        { "R:SUM(EMA(C,3),N);", SP_PER_BAR }, // a built-in with state
        { "R:MA(C,IF(C>O,N,3));", SP_PER_BAR }, // the window changes
    };
    std::vector<BarRecord> bars = MakeBars(300);
    for (const Case& c : cases) {
        Outcome run = Calculate(c.pszFormula, 10, bars, { 300 }, false);
        CMqIndexVariable* pLast = run.pIndex->GetFirstVariable();
        while (pLast->m_pNext)
            pLast = pLast->m_pNext;
        const CMqIndexExpression* pExpr = pLast->m_pIndexExpression;
        const CMqIndexFunction* pCall = nullptr;
        for (UINT i = 0; i < pExpr->m_uExpressionLen && !pCall; i++) {
            if (pExpr->m_pExpression[i].byKind != PI_FUNCTION)
                continue;
            const CMqIndexFunction* p = pExpr->GetFunction(pExpr->m_pExpression[i].uIndex);
            if (std::strcmp(p->m_szFunctionName, "IF") == 0)
                p = p->m_pArguments->m_pNext->m_pExpression[0].byKind == PI_FUNCTION ? p->m_pArguments->m_pNext->GetFunction(0) : nullptr;
            pCall = p;
        }
        ASSERT_NE(pCall, nullptr) << c.pszFormula;
        EXPECT_EQ(pCall->m_pArguments->m_bySeriesPath, c.byPath) << c.pszFormula;
    }
}

} // namespace

namespace {

// Bars on a 0.01 grid moving a cent or two at a time, so that the averages of different
// lengths meet exactly now and then.
std::vector<BarRecord> CentBars(UINT uCount, unsigned uSeed)
{
    std::mt19937 rng(uSeed);
    std::vector<BarRecord> bars = MakeBars(uCount, uSeed);
    UINT uClose = 1000;
    for (BarRecord& b : bars) {
        b.m_uOpen = uClose;
        uClose = uClose + rng() % 5 - 2;
        b.m_uClose = uClose;
        b.m_uHigh = std::max(b.m_uOpen, uClose) + rng() % 3;
        b.m_uLow = std::min(b.m_uOpen, uClose) - rng() % 3;
    }
    return bars;
}

struct ChartIndex {
    std::unique_ptr<CMqIndex> pIndex;
    NameTableRow row = Row(100);

    explicit ChartIndex(const std::string& formula)
        : pIndex(std::make_unique<CMqIndex>())
    {
        pIndex->AddParam(Param("N", 9, 0, 100000));
        EXPECT_TRUE(pIndex->CompileFormula(formula.c_str(), MQ_MODE_LOADING)) << formula << ": " << ErrorText(*pIndex);
    }
    void Calculate(const std::vector<BarRecord>& bars, UINT uCount, bool bIncremental)
    {
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), uCount, false, bIncremental);
    }
    std::vector<std::vector<double>> Results(UINT uCount) const
    {
        std::vector<std::vector<double>> results;
        for (CMqIndexVariable* pVar = pIndex->GetFirstVariable(); pVar; pVar = pVar->m_pNext)
            results.emplace_back(pVar->m_pdResults, pVar->m_pdResults + uCount);
        return results;
    }
};

} // namespace

// A chart computes the newest bars again as they come (a bar appended, the last bar changed)
// and everything at once when it reloads: both must give the same bits, or an exact tie of two
// averages makes a cross appear live and vanish on the reload.
TEST(WindowTotals, IncrementalRunsGiveTheBitsOfAFullRun)
{
    const char* const kFormulas[] = {
        "A:MA(CLOSE,5);B:MA(CLOSE,20);X:CROSS(B,A);",
        "S:SUM(C,7); M:MA(C*3-O,13); Q:MA(C,N)-MA(C,N+11); K:COUNT(C>O,6); H:HHV(H,10)-LLV(L,10);",
        "M1:MA(C,1); M3:MA(C,3); M250:MA(C,250); S0:SUM(C,0); T:SUM(C-REF(C,1),33); W:MA(C,1024);",
        // Longer than the per-bar record: anchored windows, and windows from bar 0 past the bars.
        "L:MA(C,1025); S:SUM(C*2-O,1440); D:MA(C,1300)-MA(C,1301); Z:MA(C,3000);",
        "E:EMA(C,12)-EMA(C,26); D:EMA(E,9); K:SMA(C,3,1); F:DMA(C,0.2); V:STD(C,20); G:AVEDEV(C,14);",
        "D:DEVSQ(C,7); V:VAR(C,250); P:VARP(C,N); S:STDP(C,0); A:AVEDEV(C,2048); U:MA(C,20)+2*STD(C,20); L:MA(C,20)-2*STD(C,20);",
        // Smoothing weights that change from bar to bar.
        ("Q:SMA(C,SETTLE,1); K:SMA(C,2+MOD(BARPOS,5),1+MOD(BARPOS,2)); Z:SMA(C,MOD(BARPOS,7),1); E:EMA(C,3+MOD(BARPOS,4));"
         "F:DMA(C,1/(2+MOD(BARPOS,3)));"),
        // Calls on some bars only, and an argument that varies with the window: the per-bar path.
        "A:IF(C>O,MA(C,10),MA(C,6)); B:SUM(MA(C,4),8); X:CROSS(MA(C,5),MA(C,20));",
    };
    constexpr UINT kBars = 2600, kFirst = 2200;
    const std::vector<BarRecord> finals = CentBars(kBars, 39);
    // The full runs of the whole-run path, against which the bar-by-bar path is held too.
    std::vector<std::vector<std::vector<double>>> wholeRun;
    for (bool bPlain : { false, true }) {
        SetPlainCalculation(bPlain);
        for (size_t f = 0; f < std::size(kFormulas); f++) {
            const char* pszFormula = kFormulas[f];
            const std::string what = std::string(pszFormula) + (bPlain ? " bar by bar" : "");
            ChartIndex full(pszFormula);
            full.Calculate(finals, kBars, false);
            if (!bPlain) {
                wholeRun.push_back(full.Results(kBars));
            } else {
                const auto lines = full.Results(kBars);
                for (size_t v = 0; v < lines.size(); v++)
                    EXPECT_EQ(std::memcmp(wholeRun[f][v].data(), lines[v].data(), sizeof(double) * kBars), 0)
                        << what << ": variable " << v << " differs from the whole-run path's";
            }
            // Each bar arrives with another close first, then its own.
            std::vector<BarRecord> bars = finals;
            ChartIndex live(pszFormula);
            live.Calculate(bars, kFirst, false);
            for (UINT uCount = kFirst + 1; uCount <= kBars; uCount++) {
                bars[uCount - 1].m_uClose = finals[uCount - 1].m_uClose + 3;
                live.Calculate(bars, uCount, true);
                bars[uCount - 1] = finals[uCount - 1];
                live.Calculate(bars, uCount, true);
            }
            const auto expected = full.Results(kBars);
            const auto actual = live.Results(kBars);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t v = 0; v < actual.size(); v++) {
                for (UINT i = 0; i < kBars; i++) {
                    if (std::memcmp(&actual[v][i], &expected[v][i], sizeof(double)) != 0) {
                        ADD_FAILURE() << what << ": variable " << v << " at bar " << i << ": " << actual[v][i]
                                      << " live against " << expected[v][i] << " in full";
                        break;
                    }
                }
            }
        }
    }
    SetPlainCalculation(false);
    // The fixture has the ties the test is about: the two averages meet exactly (in whole
    // cents, four sums of five closes equal a sum of twenty), and the cross fires.
    ChartIndex run(kFormulas[0]);
    run.Calculate(finals, kBars, false);
    const auto lines = run.Results(kBars);
    int nTies = 0, nCrosses = 0;
    for (UINT i = kFirst; i < kBars; i++) {
        uint64_t u5 = 0, u20 = 0;
        for (UINT k = 0; k < 20; k++)
            (k < 5 ? u5 : u20) += finals[i - k].m_uClose;
        nTies += 4 * u5 == u5 + u20;
        nCrosses += lines[2][i] != 0.0;
    }
    EXPECT_GE(nTies, 3);
    EXPECT_GE(nCrosses, 3);
}

// Lines that write every bar before reading it get result buffers that are not zero-filled;
// the others, and drawing items, still read zero where nothing was written. With every
// unfilled block full of garbage, each line and drawing value must have the bits it has when
// such blocks come zeroed: over a full run, incremental runs that grow the buffers past their
// first capacity, and the room past the bars.
TEST(ResultBuffers, OnlyWhatIsWrittenFirstIsLeftUnfilled)
{
    const char* const kFormulas[] = {
        // Reading their own earlier results, on every bar or on some.
        "X:REF(X,1)+1;",
        "M:MA(C,5); X:IF(C>O,M,REF(X,2)); Y:X+REF(Y,1)/2;",
        "X:C; X2:IF(BARPOS>40,X,REF(X2,1)+1);",
        // Lines that write first, whole-run paths and the per-bar path.
        "MA5:MA(C,5); E12:EMA(C,12); E26:EMA(C,26); DIF:E12-E26; DEA:EMA(DIF,9); M:(DIF-DEA)*2;"
        "HH:HHV(H,9); LL:LLV(L,9); RSV:(C-LL)/(HH-LL)*100; K:SMA(RSV,3,1); D:SMA(K,3,1); J:3*K-2*D;"
        "SD:STD(C,20); ROC:100*(C-REF(C,12))/REF(C,12); A:IF(C>O,MA(C,10),MA(C,6)); B:SUM(MA(C,4),8);",
        // Drawing items with values only where their condition holds.
        "M:MA(C,5); STICKLINE(C>O,O,C,2,0); DRAWTEXT(CROSS(C,M),L,'X');",
    };
    constexpr UINT kBars = 2100, kFirst = 2040;
    const std::vector<BarRecord> bars = CentBars(kBars, 7);
    struct Run {
        std::vector<std::vector<double>> lines;
        std::vector<std::vector<double>> draws;
        std::vector<double> room; // past the bars, up to each buffer's capacity
    };
    auto Calculate = [&](const char* pszFormula, int iFill, bool bIncremental) {
        EMemFillUnfilledBlocks(iFill);
        ChartIndex index(pszFormula);
        if (bIncremental) {
            index.Calculate(bars, kFirst, false);
            for (UINT uCount = kFirst + 1; uCount <= kBars; uCount++)
                index.Calculate(bars, uCount, true);
        } else {
            index.Calculate(bars, kBars, false);
        }
        EMemFillUnfilledBlocks(-1);
        Run run;
        run.lines = index.Results(kBars);
        for (CMqIndexVariable* pVar = index.pIndex->GetFirstVariable(); pVar; pVar = pVar->m_pNext)
            for (UINT i = kBars; i < pVar->m_uResultCapacity; i++)
                run.room.push_back(pVar->GetValue(i));
        for (CMqIndexDraw* pDraw = index.pIndex->GetFirstDraw(); pDraw; pDraw = pDraw->m_pNext)
            for (UINT a = 0; a < pDraw->GetValueArrayCount(); a++)
                run.draws.emplace_back(pDraw->m_apdValues[a], pDraw->m_apdValues[a] + kBars);
        return run;
    };
    auto Same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
    };
    for (const char* pszFormula : kFormulas) {
        for (bool bIncremental : { false, true }) {
            const std::string what = std::string(pszFormula) + (bIncremental ? " incrementally" : "");
            const Run zeroed = Calculate(pszFormula, 0, bIncremental);
            const Run garbage = Calculate(pszFormula, 0x41, bIncremental);
            ASSERT_EQ(garbage.lines.size(), zeroed.lines.size()) << what;
            for (size_t v = 0; v < zeroed.lines.size(); v++)
                EXPECT_TRUE(Same(garbage.lines[v], zeroed.lines[v])) << what << ": line " << v;
            ASSERT_EQ(garbage.draws.size(), zeroed.draws.size()) << what;
            for (size_t a = 0; a < zeroed.draws.size(); a++)
                EXPECT_TRUE(Same(garbage.draws[a], zeroed.draws[a])) << what << ": drawing value array " << a;
            EXPECT_FALSE(zeroed.room.empty()) << what;
            EXPECT_TRUE(std::all_of(garbage.room.begin(), garbage.room.end(), [](double d) { return d == 0.0; }))
                << what << ": the room past the bars reads zero";
        }
    }
    // The fixture shows what is at stake: a line reading its own earlier value counts the bars
    // from the zero it reads at the first, and the drawing values are zero where the
    // condition fails.
    const Run counted = Calculate(kFormulas[0], 0x41, false);
    EXPECT_EQ(counted.lines[0][0], 1.0);
    EXPECT_EQ(counted.lines[0][kBars - 1], double(kBars));
    const Run drawn = Calculate(kFormulas[4], 0x41, false);
    ASSERT_FALSE(drawn.draws.empty());
    const UINT uFalling = static_cast<UINT>(std::find_if(bars.begin(), bars.end(), [](const BarRecord& b) { return b.m_uClose <= b.m_uOpen; })
        - bars.begin());
    ASSERT_LT(uFalling, kBars);
    EXPECT_EQ(drawn.draws[0][uFalling], 0.0);
}
