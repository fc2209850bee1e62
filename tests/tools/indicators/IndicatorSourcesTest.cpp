// The default indicators: their sources compile, compute over long series, give the
// textbook values on small ones, and go through the engine's writer and reader.
#include "IndicatorSources.h"

#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace {

// A file that can't be opened yields an empty string, not an error; the fixture's constructor
// relies on that to tell missing sources from sources that fail to parse.
std::string Sources()
{
    std::ifstream in(TELVARO_INDICATOR_SOURCES, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture for each test, so every test reads the sources into its own
// manager. A constructor can't use ASSERT macros, so the outcome is kept in m_bRead and m_sError,
// and each test asserts on it before using the manager.
class DefaultIndicatorsTest : public ::testing::Test {
protected:
    DefaultIndicatorsTest()
    {
        std::string sError;
        std::string sText = Sources();
        // Empty text short-circuits past the reader and leaves sError blank, which is why the next
        // line supplies its own message for that case.
        m_bRead = !sText.empty() && ReadIndicatorSources(sText, &m_manager, &sError);
        m_sError = sText.empty() ? "no sources at " TELVARO_INDICATOR_SOURCES : sError;
    }

    // Collects pointers into m_manager in index order, stopping at the first null. The write and
    // read-back test pairs its reloaded definitions with these by position.
    std::vector<CMqIndex*> All() const
    {
        std::vector<CMqIndex*> all;
        for (int i = 0; m_manager.GetIndexAt(i); i++)
            all.push_back(m_manager.GetIndexAt(i));
        return all;
    }

    // Daily bars of a seeded random walk around 100.
    static std::vector<BarRecord> Walk(UINT uCount)
    {
        // The fixed seed repeats the walk from run to run, but normal_distribution may give other
        // numbers under another standard library, so don't assert exact values computed from these
        // bars.
        std::mt19937 rng(8);
        std::normal_distribution<double> step(0.0, 0.015);
        std::vector<BarRecord> bars(uCount);
        double dClose = 100;
        PackedDateTime t = (2001u << 20) | (1u << 16) | (1u << 11);
        for (UINT i = 0; i < uCount; i++) {
            double dOpen = dClose;
            // The floor of 1.0 keeps every close at 100 hundredths or more, so subtracting 30 for
            // the low can't wrap the unsigned price below zero.
            dClose = std::max(1.0, dClose * (1 + step(rng)));
            BarRecord& b = bars[i];
            // The day sits at bit 11 and the month at bit 16. Days run 1 to 28 and then the month
            // field goes up by one, so times rise strictly: i = 30 adds 2 days and 1 month to 1
            // January, giving 3 February.
            b.m_tTime = t + i * (1u << 11) % (28u << 11) + (i / 28) * (1u << 16);
            const UINT uOpen = UINT(std::lround(dOpen * 100));
            const UINT uClose = UINT(std::lround(dClose * 100));
            b.m_uOpen = uOpen;
            b.m_uClose = uClose;
            // High and low lie 30 hundredths outside the open and close, so each bar's range is at
            // least 60 and a formula dividing by it has no zero to meet.
            b.m_uHigh = std::max(uOpen, uClose) + 30;
            b.m_uLow = std::min(uOpen, uClose) - 30;
            b.m_fVolume = float(1000 + rng() % 9000);
            b.m_fAmount = b.m_fVolume * float(dClose);
        }
        return bars;
    }

    // The values of one variable of a named indicator over hand-made closes (volume 100 each
    // unless given), with parameters set by position.
    std::vector<double> Compute(const char* pszName, const char* pszVariable, const std::vector<double>& closes,
        const std::vector<double>& params, const std::vector<float>& volumes = {})
    {
        CMqIndex index;
        // EXPECT is used because ASSERT macros need a function returning void. Parameters are set
        // after this call and before the calculation; positions beyond the end of params keep the
        // values InitIndex gave them.
        EXPECT_TRUE(m_manager.InitIndex(pszName, &index));
        for (size_t i = 0; i < params.size(); i++)
            index.GetParam(UINT(i))->m_dValue = params[i];
        std::vector<BarRecord> bars(closes.size());
        for (size_t i = 0; i < closes.size(); i++) {
            BarRecord& b = bars[i];
            // The day has five bits below the month, so up to 31 closes fit before the day would
            // carry into it.
            b.m_tTime = (2001u << 20) | (1u << 16) | (UINT(i + 1) << 11);
            b.m_uOpen = b.m_uClose = b.m_uHigh = b.m_uLow = UINT(std::lround(closes[i] * 100));
            // volumes must be empty or hold at least one entry per close; the index isn't checked.
            b.m_fVolume = volumes.empty() ? 100.0f : volumes[i];
        }
        NameTableRow row {};
        // Prices are stored in hundredths (a close of 12 becomes 1200), and this divisor must
        // match that factor for results to come out in the units of closes.
        row.m_uPriceDivisor = 100;
        index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), UINT(bars.size()), false, false);
        int n = index.GetDefinedVariablePosition(pszVariable);
        EXPECT_GE(n, 0) << pszVariable;
        std::vector<double> v;
        for (size_t i = 0; i < bars.size(); i++)
            v.push_back(index.GetVariable(n)->GetValue(UINT(i)));
        return v;
    }

    CMqIndexManager m_manager;
    bool m_bRead = false;
    std::string m_sError;
};

TEST_F(DefaultIndicatorsTest, EveryIndicatorCompilesAsASystemDefinition)
{
    ASSERT_TRUE(m_bRead) << m_sError;
    std::set<std::string> names;
    for (CMqIndex* p : All()) {
        names.insert(p->GetName());
        EXPECT_TRUE(p->IsSystem()) << p->GetName();
        EXPECT_NE(p->GetDescription()[0], 0) << p->GetName();
        EXPECT_NE(p->GetNotes()[0], 0) << p->GetName();
        EXPECT_GT(p->GetVariableCount(), 0u) << p->GetName();
    }
    // This list is a minimum: a new indicator in the sources doesn't need an entry here, but
    // removing or renaming one of these fails the test.
    for (const char* pszName : { "MA", "EMA", "MACD", "KDJ", "RSI", "BOLL", "VOL", "OBV", "DMI", "WR", "CCI", "BIAS",
             "ROC", "SAR", "TRIX", "DMA", "BRAR", "CR", "VR", "PSY", "ASI", "EMV", "MTM", "K", "BAR", "TWR", "OX",
             "AMOUNT" })
        EXPECT_EQ(names.count(pszName), 1u) << pszName;
    EXPECT_EQ(m_manager.FindIndex("K")->GetIndexMode(), 2u);
    EXPECT_EQ(m_manager.FindIndex("MA")->GetIndexMode(), 1u);
    EXPECT_EQ(m_manager.FindIndex("MACD")->GetIndexMode(), 0u);
    EXPECT_TRUE(m_manager.FindIndex("SAR")->NeedsFullCalc());
    EXPECT_EQ(m_manager.FindIndex("KDJ")->GetRefLineCount(), 2u);
}

TEST_F(DefaultIndicatorsTest, EveryIndicatorComputesFiniteValuesOverALongSeries)
{
    ASSERT_TRUE(m_bRead) << m_sError;
    std::vector<BarRecord> bars = Walk(1500);
    NameTableRow row {};
    row.m_uPriceDivisor = 100;
    for (CMqIndex* pDefinition : All()) {
        // Calculates on a separate index, leaving the manager's definition as it was read.
        CMqIndex index;
        ASSERT_TRUE(index.InitFromDefinition(pDefinition)) << pDefinition->GetName();
        index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), UINT(bars.size()), false, false);
        EXPECT_EQ(index.GetLastCount(), bars.size());
        for (CMqIndexVariable* pVar = index.GetFirstVariable(); pVar; pVar = pVar->m_pNext) {
            if (!pVar->HasOneValuePerBar())
                continue;
            // Starts at bar 0, so formulas must give finite values even before their windows have
            // filled. The first bad value ends the whole test, so later indicators go unchecked in
            // that run.
            for (UINT i = 0; i < bars.size(); i++)
                ASSERT_TRUE(std::isfinite(pVar->GetValue(i))) << index.GetName() << "." << pVar->m_szName << " bar " << i;
        }
    }
}

TEST_F(DefaultIndicatorsTest, TextbookValuesOnSmallSeries)
{
    ASSERT_TRUE(m_bRead) << m_sError;
    // Bars count from 0, so [4] is the close of 13 and [5] the final 12. Windows end at the bar
    // asked for: the 3-bar mean is (10 + 12 + 13) / 3 at bar 4 and (12 + 13 + 12) / 3 at bar 5.
    const std::vector<double> closes = { 10, 11, 10, 12, 13, 12 };
    // PSY: rising closes among the last N (4) bars, in percent.
    EXPECT_DOUBLE_EQ(Compute("PSY", "PSY", closes, { 4, 2 })[4], 75);
    // Bars 2 to 5 go down, up, up, down: 2 of 4, or 50. One bar earlier the window was up, down,
    // up, up, hence 75.
    EXPECT_DOUBLE_EQ(Compute("PSY", "PSY", closes, { 4, 2 })[5], 50);
    // MTM: the close less the close N (2) bars before.
    EXPECT_DOUBLE_EQ(Compute("MTM", "MTM", closes, { 2, 2 })[4], 3);
    // ROC: the same in percent of the earlier close.
    EXPECT_DOUBLE_EQ(Compute("ROC", "ROC", closes, { 2, 2 })[4], 30);
    // BIAS: distance from the N1-bar mean, in percent.
    EXPECT_NEAR(Compute("BIAS", "BIAS1", closes, { 3, 3, 3 })[4], (13 - 35.0 / 3) / (35.0 / 3) * 100, 1e-12);
    // OBV: volume added on a rise, taken away on a fall.
    std::vector<double> obv = Compute("OBV", "OBV", closes, { 2 }, { 5, 7, 11, 13, 17, 19 });
    // The first bar has no earlier close, so its volume of 5 isn't counted. Then 0 + 7 = 7, 7 - 11
    // = -4, -4 + 13 = 9, 9 + 17 = 26, 26 - 19 = 7. Whole numbers this small are exact in a double,
    // so plain equality works.
    EXPECT_EQ(obv, (std::vector<double> { 0, 7, -4, 9, 26, 7 }));
    // MA of the closes.
    EXPECT_DOUBLE_EQ(Compute("MA", "MA1", closes, { 3, 5, 10, 20 })[5], 37.0 / 3);
    // RSI with N1 = 1: all rise (100) or all fall (0).
    std::vector<double> rsi = Compute("RSI", "RSI1", closes, { 1, 2, 3 });
    EXPECT_DOUBLE_EQ(rsi[1], 100);
    EXPECT_DOUBLE_EQ(rsi[2], 0);
    // WR over flat bars: where the close lies in the last N bars' range, from the top.
    EXPECT_DOUBLE_EQ(Compute("WR", "WR1", closes, { 4, 3 })[5], 100 * (13 - 12) / (13.0 - 10));
}

TEST_F(DefaultIndicatorsTest, WrittenAndReadBackWithTheEngine)
{
    ASSERT_TRUE(m_bRead) << m_sError;
    CTempFolder tmp;
    // The current directory and g_szUserPath belong to the whole process, so both are saved here
    // and put back at the end for the tests that follow.
    std::string sOldDir = GetCurrentDirectory();
    CreateDirectory(tmp.Program("bin").c_str());
    CreateDirectory(tmp.Program("cfg").c_str());
    CreateDirectory(tmp.Program("user").c_str());
    SetCurrentDirectory(tmp.Program("bin").c_str());
    char szOldUser[260];
    // Copies 260 bytes, and the same number back later, so g_szUserPath must be at least that
    // large.
    std::memcpy(szOldUser, g_szUserPath, sizeof(szOldUser));
    std::snprintf(g_szUserPath, sizeof(g_szUserPath), "%s\\", tmp.Program("user").c_str());

    // Must exist before saving and loading, since the check below requires that neither raised a
    // message box.
    CMsgBoxRecorder recorder;
    EXPECT_EQ(m_manager.SaveIndexFiles(m_manager.GetFirstGroup()), 1);
    // A second manager makes sure the definitions compared come from the files and not from
    // memory.
    CMqIndexManager loaded;
    EXPECT_EQ(loaded.LoadIndexFiles(), 1);
    EXPECT_TRUE(recorder.m_aCalls.empty());
    std::vector<CMqIndex*> all = All();
    for (size_t i = 0; i < all.size(); i++) {
        CMqIndex* p = loaded.GetIndexAt(int(i));
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->GetName(), all[i]->GetName());
        EXPECT_STREQ(p->GetFormula(), all[i]->GetFormula());
        EXPECT_EQ(p->GetParamCount(), all[i]->GetParamCount());
    }
    // A null just past the last expected index shows that loading added no extra definitions.
    EXPECT_EQ(loaded.GetIndexAt(int(all.size())), nullptr);
    // The engine holds the group name in GBK while this literal is UTF-8, so it is converted
    // before comparing.
    EXPECT_EQ(GbkToUtf8(loaded.GetFirstGroup()->GetName()), "主图");

    // Leaves the temporary bin folder before tmp goes out of scope; Windows won't remove a
    // directory that is still current.
    SetCurrentDirectory(sOldDir.c_str());
    std::memcpy(g_szUserPath, szOldUser, sizeof(szOldUser));
}

TEST(IndicatorSourcesTest, ErrorsNameTheLineOrTheFormula)
{
    const struct {
        const char* pszText;
        const char* pszError;
    } cases[] = {
        { "INDICATOR A\n", "line 1: an indicator belongs to a group and ends with END" },
        { "GROUP G\nINDICATOR A\nMODE 3\n", "line 3: the mode is 0, 1 or 2" },
        { "GROUP G\nINDICATOR A\nPARAM N 5 1 3\n", "line 3: PARAM <name> <min> <max> <default>, with min <= default <= max" },
        { "GROUP G\nINDICATOR A\nFORMULA\nX:C;\n", "line 4: a formula ends with END" },
        { "GROUP G\nINDICATOR A\nFORMULA\nX:C;\nY:FOO;\nEND\n", "line 4: A: 变量未定义。 at byte 8 of \"X:C;\r\nY:FOO;\"" },
        { "GROUP G\nWHAT\n", "line 2: \"WHAT\" outside an indicator" },
        { "GROUP G\nINDICATOR A\n", "line 2: the last indicator has no FORMULA" },
    };
    for (const auto& c : cases) {
        // A new manager per case keeps a group or indicator read before one error from affecting
        // the next.
        CMqIndexManager manager;
        std::string sError;
        EXPECT_FALSE(ReadIndicatorSources(c.pszText, &manager, &sError));
        EXPECT_EQ(sError, c.pszError);
    }
}

} // namespace
