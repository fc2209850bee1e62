// Cross-instrument references: binding through the data link, time alignment at or before
// each chart bar, and the agents they hold.
#include "MqIndexTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mqtest;

namespace {

PackedDateTime At(UINT uHour, UINT uMinute)
{
    return (2024u << 20) | (3u << 16) | (5u << 11) | (uHour << 6) | uMinute;
}

std::vector<BarRecord> BarsAt(std::initializer_list<std::pair<PackedDateTime, UINT>> tc)
{
    std::vector<BarRecord> bars;
    for (const auto& [t, c] : tc) {
        BarRecord b {};
        b.m_tTime = t;
        b.m_uClose = b.m_uOpen = b.m_uHigh = b.m_uLow = c;
        bars.push_back(b);
    }
    return bars;
}

TEST(RefotherTest, AlignmentTakesTheBarAtOrBeforeTheTime)
{
    auto other = BarsAt({ { At(10, 1), 1 }, { At(10, 3), 3 }, { At(10, 5), 5 } });
    const struct {
        PackedDateTime t;
        int nExpected;
    } cases[] = {
        { At(10, 0), -1 },
        { At(10, 1), 0 }, // equal to the first bar: matched
        { At(10, 2), 0 },
        { At(10, 3), 1 },
        { At(10, 4), 1 },
        { At(10, 5), 2 },
        { At(10, 6), 2 },
        { At(23, 59), 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindBarAtOrBefore(other.data(), 3, c.t), c.nExpected) << c.t;
    EXPECT_EQ(FindBarAtOrBefore(other.data(), 0, At(10, 3)), -1);
    EXPECT_EQ(FindBarAtOrBefore(other.data(), 1, At(10, 1)), 0);
    // Times compare as unsigned: the year in the top bits decides.
    auto late = BarsAt({ { 0x80000000u, 1 } });
    EXPECT_EQ(FindBarAtOrBefore(late.data(), 1, 0x7FFFFFFFu), -1);
    EXPECT_EQ(FindBarAtOrBefore(late.data(), 1, 0xFFFFFFFFu), 0);
}

TEST(RefotherTest, SpreadWithMissingBarsOnEitherSide)
{
    CFakeDataLink link;
    link.Add(4, "CU0801", BarsAt({ { At(10, 1), 1000 }, { At(10, 3), 3000 }, { At(10, 5), 5000 } }), 100);
    auto chart = BarsAt({ { At(10, 0), 100 }, { At(10, 1), 100 }, { At(10, 2), 100 }, { At(10, 4), 100 },
        { At(10, 5), 100 }, { At(10, 6), 100 } });
    CMqIndex index;
    index.SetName("SPREAD");
    ASSERT_TRUE(index.CompileFormula("S:\"CU0801$CLOSE\"-C; V:\"CU0801$BARPOS\";", MQ_MODE_EDITING)) << ErrorText(index);
    NameTableRow row = Row(10);
    index.CalculateIndex(nullptr, DA_MINUTE, 1, &row, chart.data(), 6, false, false);
    const double adSpread[] = { -10, 0, 0, 20, 40, 40 };
    const double adPos[] = { 0, 1, 1, 2, 3, 3 };
    for (int i = 0; i < 6; i++) {
        EXPECT_DOUBLE_EQ(index.GetVariable(0)->GetValue(i), adSpread[i]) << i;
        EXPECT_DOUBLE_EQ(index.GetVariable(1)->GetValue(i), adPos[i]) << i;
    }
}

// An instrument whose row has no divisor (from a damaged table) is read as one of divisor 1:
// every price field, alone, in an expression and under a window call, bar by bar against a
// chart with bars the instrument lacks.
TEST(RefotherTest, ARowWithoutADivisorReadsAsOneOfDivisor1)
{
    std::vector<BarRecord> other = BarsAt({ { At(10, 1), 1234 }, { At(10, 3), 3001 }, { At(10, 5), 77 } });
    for (size_t i = 0; i < other.size(); i++) {
        other[i].m_uOpen = other[i].m_uClose + 5 + static_cast<UINT>(i);
        other[i].m_uHigh = other[i].m_uClose + 40;
        other[i].m_uLow = other[i].m_uClose - 60;
    }
    const auto chart = BarsAt({ { At(10, 1), 100 }, { At(10, 2), 100 }, { At(10, 3), 100 }, { At(10, 5), 100 } });
    const char* pszFormula = "RO:\"CU0801$OPEN\"; RH:\"CU0801$HIGH\"; RL:\"CU0801$LOW\"; RC:\"CU0801$CLOSE\"; "
                             "S:\"CU0801$CLOSE\"-C; M:MA(\"CU0801$C\",2);";
    auto Run = [&](UINT uDivisor) {
        CFakeDataLink link;
        link.Add(4, "CU0801", other, uDivisor);
        CMqIndex index;
        index.SetName("R");
        EXPECT_TRUE(index.CompileFormula(pszFormula, MQ_MODE_EDITING)) << ErrorText(index);
        NameTableRow row = Row(100);
        index.CalculateIndex(nullptr, DA_MINUTE, 1, &row, chart.data(), static_cast<UINT>(chart.size()), false, false);
        std::vector<std::vector<double>> lines;
        for (const CMqIndexVariable* pVar = index.GetFirstVariable(); pVar; pVar = pVar->m_pNext) {
            lines.emplace_back();
            for (UINT q = 0; q < chart.size(); q++)
                lines.back().push_back(pVar->GetValue(q));
        }
        return lines;
    };
    const std::vector<std::vector<double>> one = Run(1);
    ASSERT_EQ(one.size(), 6U);
    // Divisor 1 reads the integers as they are.
    EXPECT_EQ(one[0], (std::vector<double> { 1239, 1239, 3007, 84 }));
    EXPECT_EQ(one[3], (std::vector<double> { 1234, 1234, 3001, 77 }));
    EXPECT_EQ(Run(0), one);
}

TEST(RefotherTest, MarketSelectorFollowsPrefixAndFirstFind)
{
    CFakeDataLink link;
    link.Add(0, "600000", BarsAt({ { At(9, 30), 100 } }));
    link.Add(2, "IF0801", BarsAt({ { At(9, 30), 100 } }));
    link.Add(5, "600000", BarsAt({ { At(9, 30), 700 } }));
    CMqIndex index;
    index.SetName("R");
    ASSERT_TRUE(index.CompileFormula("A:\"SH600000$C\"; B:\"600000$C\";", MQ_MODE_LOADING));
    NameTableRow row = Row();
    auto chart = BarsAt({ { At(9, 30), 100 } });
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, chart.data(), 1, false, false);
    EXPECT_EQ(link.m_asLookups, (std::vector<std::string> { "at 0 600000", "from 2 600000" }));
    EXPECT_DOUBLE_EQ(index.GetVariable(0)->GetValue(0), 1);
    EXPECT_DOUBLE_EQ(index.GetVariable(1)->GetValue(0), 7);
    const CMqIndexRefother* pRef = index.GetVariable(1)->m_pIndexExpression->GetReference(0);
    EXPECT_EQ(pRef->m_byMarket, 5);
    EXPECT_EQ(pRef->m_stk.m_byMarket, 5);
    EXPECT_TRUE(index.ReferencesStock(STKPTR { 5, 0, 0 }, false));
    EXPECT_TRUE(index.ReferencesStock(STKPTR { 0, 9, 0 }, false));
    EXPECT_FALSE(index.ReferencesStock(STKPTR { 2, 0, 0 }, false));

    // The next full calculation looks only in market 5.
    link.m_asLookups.clear();
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, chart.data(), 1, false, false);
    EXPECT_EQ(link.m_asLookups, (std::vector<std::string> { "at 0 600000", "at 5 600000" }));
    // Incremental calculations do not bind.
    link.m_asLookups.clear();
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, chart.data(), 1, false, true);
    EXPECT_TRUE(link.m_asLookups.empty());
}

TEST(RefotherTest, UnknownCodeReadsZeroAndDoesNotFail)
{
    CFakeDataLink link;
    CMqIndex index;
    index.SetName("R");
    ASSERT_TRUE(index.CompileFormula("A:\"NOSUCH$C\"+1;", MQ_MODE_LOADING));
    NameTableRow row = Row();
    auto chart = BarsAt({ { At(9, 30), 100 }, { At(9, 31), 100 } });
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, chart.data(), 2, false, false);
    EXPECT_EQ(index.GetLastCount(), 2u);
    EXPECT_EQ(index.GetVariable(0)->GetValue(1), 1);
    EXPECT_TRUE(index.GetVariable(0)->m_pIndexExpression->GetReference(0)->IsEmpty());
    EXPECT_EQ(link.m_nOpens, 0);
}

TEST(RefotherTest, RebindingOpensBeforeItClosesAndDestructionClosesEverything)
{
    CFakeDataLink link;
    link.Add(3, "AU0806", BarsAt({ { At(9, 30), 100 } }));
    NameTableRow row = Row();
    auto chart = BarsAt({ { At(9, 30), 100 } });
    {
        CMqIndex index;
        index.SetName("R");
        ASSERT_TRUE(index.CompileFormula("A:\"AU0806$C\"+\"AU0806$O\"; B:MA(\"AU0806$C\",2); "
                                         "DRAWTEXT(\"AU0806$C\">0,\"AU0806$H\",'X');",
            MQ_MODE_LOADING));
        index.CalculateIndex(nullptr, DA_DAY, 1, &row, chart.data(), 1, false, false);
        EXPECT_EQ(link.m_nOpens, 5);
        EXPECT_EQ(link.m_nCreated, 1);
        EXPECT_EQ(link.LiveAgents(), 1);
        index.CalculateIndex(nullptr, DA_DAY, 1, &row, chart.data(), 1, false, false);
        // The shared agent never went away in between.
        EXPECT_EQ(link.m_nCreated, 1);
        EXPECT_EQ(link.m_nDestroyed, 0);
        EXPECT_EQ(link.m_nOpens, 10);
        EXPECT_EQ(link.m_nCloses, 5);
        EXPECT_TRUE(index.ReferencesStock(STKPTR { 3, 0, 0 }, false));
    }
    EXPECT_EQ(link.m_nCloses, 10);
    EXPECT_EQ(link.LiveAgents(), 0);
    EXPECT_EQ(link.m_nDestroyed, 1);
}

TEST(RefotherTest, ReferencesStockLooksAlongTheChainWhenAsked)
{
    CFakeDataLink link;
    link.Add(3, "AU0806", BarsAt({ { At(9, 30), 100 } }));
    NameTableRow row = Row();
    auto chart = BarsAt({ { At(9, 30), 100 } });
    CMqIndex head;
    head.SetName("H");
    ASSERT_TRUE(head.CompileFormula("A:C;", MQ_MODE_LOADING));
    auto* pOverlay = new CMqIndex;
    pOverlay->SetName("O");
    ASSERT_TRUE(pOverlay->CompileFormula("A:C+\"AU0806$C\";", MQ_MODE_LOADING));
    head.SetNext(pOverlay);
    head.CalculateIndex(nullptr, DA_DAY, 1, &row, chart.data(), 1, true, false);
    EXPECT_FALSE(head.ReferencesStock(STKPTR { 3, 0, 0 }, false));
    EXPECT_TRUE(head.ReferencesStock(STKPTR { 3, 0, 0 }, true));
    head.SetNext(nullptr);
    delete pOverlay;
}

} // namespace
