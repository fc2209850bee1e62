// The calculation's fast paths against the plain per-bar path (SetPlainCalculation): every
// default indicator and a table of small formulas, fully and incrementally, over random series
// with ties, both zeros, NaN and infinities. The two must agree bit for bit.
#include "IndicatorSources.h"
#include "include/EMEMOP.h"
#include "mqindex/MqIndexTestUtil.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace mqtest;

namespace {

// Every line of an indicator after a calculation: each variable with a value per bar, each
// drawing item's value arrays and condition bits.
struct LINE {
    std::string sName;
    std::vector<double> values;
};

std::vector<LINE> Lines(const CMqIndex& index, UINT uCount)
{
    std::vector<LINE> lines;
    for (const CMqIndexVariable* pVar = index.GetFirstVariable(); pVar; pVar = pVar->m_pNext) {
        if (!pVar->HasOneValuePerBar())
            continue;
        LINE line { pVar->m_szName, {} };
        for (UINT i = 0; i < uCount; i++)
            line.values.push_back(pVar->GetValue(i));
        lines.push_back(line);
    }
    int nDraw = 0;
    for (const CMqIndexDraw* pDraw = index.GetFirstDraw(); pDraw; pDraw = pDraw->m_pNext, nDraw++) {
        for (UINT a = 0; a < pDraw->GetValueArrayCount(); a++) {
            LINE line { "draw " + std::to_string(nDraw) + "/" + std::to_string(a), {} };
            if (pDraw->m_apdValues[a])
                for (UINT i = 0; i < uCount && i < pDraw->m_uCapacity; i++)
                    line.values.push_back(pDraw->m_apdValues[a][i]);
            lines.push_back(line);
        }
        LINE bits { "draw " + std::to_string(nDraw) + " condition", {} };
        for (UINT i = 0; i < uCount; i++)
            bits.values.push_back(pDraw->IsConditionSet(i) ? 1.0 : 0.0);
        lines.push_back(bits);
    }
    return lines;
}

// The same bits (any NaN matches any NaN: payloads may differ). Reports the first differing
// bar of each line.
void ExpectSameLines(const std::vector<LINE>& fast, const std::vector<LINE>& plain, const std::string& what)
{
    ASSERT_EQ(fast.size(), plain.size()) << what;
    for (size_t l = 0; l < fast.size(); l++) {
        ASSERT_EQ(fast[l].values.size(), plain[l].values.size()) << what << " " << fast[l].sName;
        for (size_t i = 0; i < fast[l].values.size(); i++) {
            const double f = fast[l].values[i];
            const double p = plain[l].values[i];
            const bool bSame = (std::isnan(f) && std::isnan(p)) || std::bit_cast<uint64_t>(f) == std::bit_cast<uint64_t>(p);
            if (!bSame) {
                ADD_FAILURE() << what << ", " << fast[l].sName << " at bar " << i << ": fast " << f << " (0x" << std::hex
                              << std::bit_cast<uint64_t>(f) << "), plain " << p << " (0x" << std::bit_cast<uint64_t>(p)
                              << std::dec << ")";
                break;
            }
        }
    }
}

// Puts the plain path back whatever happens.
struct PLAIN_PATH {
    explicit PLAIN_PATH(bool bPlain) { SetPlainCalculation(bPlain); }
    ~PLAIN_PATH() { SetPlainCalculation(false); }
};

// Blocks the engine takes unfilled come full of garbage on the fast path and zeroed on the
// plain one: a result read before it is written differs.
void Calculate(CMqIndex& index, bool bPlain, const std::vector<BarRecord>& bars, UINT uCount, bool bIncremental)
{
    PLAIN_PATH path(bPlain);
    NameTableRow row = Row(100);
    EMemFillUnfilledBlocks(bPlain ? 0 : 0x41);
    index.CalculateIndex(nullptr, DA_MINUTE, 1, &row, bars.data(), uCount, false, bIncremental);
    EMemFillUnfilledBlocks(-1);
}

// The indicator made by init computed on both paths: over all bars; then from a full run over
// most of them, incrementally as a chart receives bars (one, two or three at a time, the newest
// bar changing between calculations, once with no new bar at all).
void CompareRuns(const std::function<bool(CMqIndex&)>& init, const std::vector<BarRecord>& bars, const std::string& what)
{
    CMqIndex fast;
    CMqIndex plain;
    ASSERT_TRUE(init(fast) && init(plain)) << what;
    const UINT uCount = static_cast<UINT>(bars.size());
    Calculate(fast, false, bars, uCount, false);
    Calculate(plain, true, bars, uCount, false);
    ExpectSameLines(Lines(fast, uCount), Lines(plain, uCount), what + ", full");

    std::vector<BarRecord> live = bars;
    std::mt19937 rng(uCount);
    UINT uAt = uCount > 40 ? uCount - 40 : 1;
    Calculate(fast, false, live, uAt, false);
    Calculate(plain, true, live, uAt, false);
    for (int nStep = 0; uAt <= uCount; nStep++) {
        // The newest bar gets a later tick: its close and volume move.
        if (nStep % 3 == 1) {
            BarRecord& b = live[uAt - 1];
            b.m_uClose = b.m_uClose / 2 + static_cast<UINT>(rng() % 4) * 50;
            b.m_fVolume = b.m_fVolume * 2.0f;
        }
        Calculate(fast, false, live, uAt, true);
        Calculate(plain, true, live, uAt, true);
        ExpectSameLines(Lines(fast, uAt), Lines(plain, uAt), what + ", incremental at " + std::to_string(uAt));
        if (::testing::Test::HasFailure())
            return;
        uAt += nStep == 3 ? 0 : 1 + nStep % 3;
    }
}

float Special(std::mt19937& rng)
{
    const float af[] = { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity() };
    return af[rng() % 5];
}

// Minute bars whose prices come from a few levels and whose volumes and amounts from a few
// values, so that windows tie often. Wild bars also have prices of 0 and, in the float fields,
// both zeros, NaN and infinities.
std::vector<BarRecord> TieBars(UINT uCount, unsigned uSeed, bool bWild, UINT uFirstMinute = 0, UINT uEvery = 1)
{
    std::mt19937 rng(uSeed);
    auto Price = [&]() -> UINT { return bWild && rng() % 20 == 0 ? 0 : 9500 + rng() % 11 * 100; };
    std::vector<BarRecord> bars(uCount);
    for (UINT i = 0; i < uCount; i++) {
        BarRecord& b = bars[i];
        b.m_tTime = MinuteTime(uFirstMinute + i * uEvery);
        b.m_uOpen = Price();
        b.m_uClose = Price();
        const UINT uWick = static_cast<UINT>(rng() % 2 * 100);
        b.m_uHigh = std::max(b.m_uOpen, b.m_uClose) + uWick;
        b.m_uLow = std::min(b.m_uOpen, b.m_uClose) - std::min(std::min(b.m_uOpen, b.m_uClose), uWick);
        b.m_fVolume = bWild && rng() % 6 == 0 ? Special(rng) : static_cast<float>(rng() % 5) - 1.0f;
        b.m_fAmount = bWild && rng() % 6 == 0 ? Special(rng) : static_cast<float>(rng() % 4) * 0.5f;
        b.m_uSettle = b.m_uClose;
    }
    return bars;
}

struct SERIES {
    const char* pszName;
    std::vector<BarRecord> bars;
};

std::vector<SERIES> AllSeries()
{
    return {
        { "wild", TieBars(1100, 1, true) },
        { "tied", TieBars(1060, 2, false) },
        { "short wild", TieBars(37, 3, true) },
        { "three bars", TieBars(3, 4, true) },
        { "one bar", TieBars(1, 5, true) },
    };
}

class FastPathDifferentialTest : public ::testing::Test {
protected:
    FastPathDifferentialTest()
    {
        // The other instrument has a bar every other minute from minute 3: the chart's first
        // bars have none at or before them.
        m_link.Add(2, "OTHER", TieBars(800, 9, true, 3, 2));
    }
    ~FastPathDifferentialTest() override { SetPlainCalculation(false); }

    CFakeDataLink m_link;
};

TEST_F(FastPathDifferentialTest, DefaultIndicators)
{
    std::ifstream in(TELVARO_INDICATOR_SOURCES, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    CMqIndexManager manager;
    std::string sError;
    ASSERT_TRUE(ReadIndicatorSources(text.str(), &manager, &sError)) << sError;
    ASSERT_NE(manager.GetIndexAt(0), nullptr);
    for (const SERIES& series : AllSeries()) {
        for (int n = 0; const CMqIndex* pDefinition = manager.GetIndexAt(n); n++) {
            // At the default parameters, and at each parameter's least and greatest value.
            for (int nParams = 0; nParams < 3; nParams++) {
                auto init = [pDefinition, nParams](CMqIndex& index) {
                    if (!index.InitFromDefinition(pDefinition))
                        return false;
                    for (UINT i = 0; nParams > 0 && i < index.GetParamCount(); i++)
                        index.GetParam(i)->m_dValue = nParams == 1 ? index.GetParam(i)->m_dMin : index.GetParam(i)->m_dMax;
                    return true;
                };
                const char* const apszParams[] = { "defaults", "least", "greatest" };
                CompareRuns(init, series.bars,
                    std::string(pDefinition->GetName()) + " (" + apszParams[nParams] + ") over " + series.pszName);
            }
        }
    }
}

// The window built-ins over series that tie and hold both zeros, NaN and infinities, at
// lengths from 0 (the first bar on) past the ring and past the series, and varying.
TEST_F(FastPathDifferentialTest, WindowsAtEveryLength)
{
    // Windows past the ring are computed afresh at every bar, each value of X evaluated again:
    // those lengths go with the cheap series only.
    const struct {
        const char* pszX;
        bool bPastTheRing;
    } xs[] = { { "C", true }, { "VOL*(0-1)", true }, { "VOL", false }, { "AMOUNT", false }, { "VOL*(C-O)", false },
        { "\"OTHER$VOL\"", false } };
    const char* const apszN[] = { "0", "1", "2", "3", "5", "20", "250", "1023", "1024", "IF(BARPOS<700,5,9)",
        "IF(MOD(BARPOS,97)=0,3,7)" };
    for (const SERIES& series : AllSeries()) {
        for (const auto& x : xs) {
            std::string formula;
            int nLine = 0;
            for (const char* pszName : { "HHV", "LLV", "MA", "SUM", "COUNT" }) {
                std::vector<std::string> lengths(std::begin(apszN), std::end(apszN));
                if (x.bPastTheRing)
                    lengths.insert(lengths.end(), { "1025", "2000" });
                for (const std::string& n : lengths) {
                    formula += 'L';
                    formula += std::to_string(nLine++);
                    formula.append(":").append(pszName).append("(").append(x.pszX).append(",").append(n).append(");");
                }
            }
            const char* pszX = x.pszX;
            CompareRuns([&formula](CMqIndex& index) { return index.CompileFormula(formula.c_str(), MQ_MODE_LOADING); },
                series.bars, std::string(pszX) + " over " + series.pszName);
        }
    }
}

TEST_F(FastPathDifferentialTest, SmallFormulas)
{
    const char* const apszFormulas[] = {
        // Calls inside calls.
        "R:HHV(LLV(VOL,3),5)+MA(HHV(C,4),3);",
        "R:LLV(HHV(C,IF(BARPOS<10,2,6)),4)+SUM(COUNT(VOL>1,3),0);",
        "A:=SUM(VOL,5); R:MA(A,3)+COUNT(A>C,4)+HHV(A,0)-LLV(A,2000);",
        "R:HHV(C,5)+HHV(C,5)-LLV(C,5)*LLV(C,5);",
        "R:REF(HHV(C,3),2)+HHV(REF(VOL,1),4)+LLV(MA(VOL,2),3);",
        // Calls inside IF and behind operators that skip them.
        "R:IF(C>O,HHV(VOL,5),LLV(AMOUNT,7));",
        "R:IF(MOD(BARPOS,3)=0,MA(C,4),SUM(VOL,3)+LLV(C,2));",
        "R:C>O AND HHV(VOL,4)>2 OR LLV(VOL,3)<1;",
        "R:HHV(C,3)/LLV(VOL,3)+MA(VOL,4)/COUNT(C>O,5);",
        "R:IF(HHV(C,3)>LLV(C,8)+3,IF(VOL>0,HHV(VOL,6),MA(C,0)),SUM(AMOUNT,2));",
        // Other instruments.
        "R:HHV(\"OTHER$CLOSE\",5)+LLV(\"OTHER$VOL\",3);",
        "R:\"OTHER$VOL\"*MA(C,4)+COUNT(\"OTHER$CLOSE\">C,6)+SUM(\"OTHER$AMOUNT\",0);",
        // The variable being defined, read before its value at the bar is computed.
        "R:IF(BARPOS<3,C,LLV(REF(R,1),4)+1);",
        "R:HHV(R,3)+C;",
        "R:MA(REF(R,1),5)*0.5+C+SUM(R,2)*0;",
        "A:C; R:LLV(R,0)+HHV(A,3)+COUNT(R,4);",
        // Other stateful built-ins beside the windows.
        "R:EMA(VOL,5)+SMA(C,3,1)+STD(C,5)+AVEDEV(VOL,4)+BARSLAST(C>O);",
        "R:SAR(5,2,20)+ZIG(3,5)+FILTER(C>O,3)+BACKSET(C>O,2)+HHV(C,3);",
    };
    for (const SERIES& series : AllSeries())
        for (const char* pszFormula : apszFormulas)
            CompareRuns([pszFormula](CMqIndex& index) { return index.CompileFormula(pszFormula, MQ_MODE_LOADING); },
                series.bars, std::string(pszFormula) + " over " + series.pszName);
}

// The comparison itself is not blind: a changed bit in one line is found.
TEST_F(FastPathDifferentialTest, ComparisonSeesTheSignOfZero)
{
    std::vector<LINE> a { { "R", { 0.0, 1.0, std::nan("") } } };
    std::vector<LINE> b = a;
    b[0].values[0] = -0.0;
    EXPECT_NONFATAL_FAILURE(ExpectSameLines(a, b, "signs"), "R at bar 0");
    b = a;
    b[0].values[2] = std::nan("7");
    ExpectSameLines(a, b, "NaN payloads");
}

} // namespace
