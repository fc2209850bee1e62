// The K-line chart's window-free pieces: zoom table, pane shares, scroll position, ex-rights,
// the time axis and the spread/ratio series.
#include "client/charts/TechModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace {

BarRecord Bar(PackedDateTime t, DWORD uClose, DWORD uOpen = 0)
{
    BarRecord b {};
    b.m_tTime = t;
    b.m_uClose = uClose;
    b.m_uOpen = uOpen ? uOpen : uClose;
    b.m_uHigh = std::max(b.m_uOpen, uClose);
    b.m_uLow = std::min(b.m_uOpen, uClose);
    b.m_fVolume = 100.0f;
    b.m_fAmount = 5.0f;
    b.m_uSettle = 77;
    return b;
}

PackedDateTime Day(unsigned y, unsigned m, unsigned d, unsigned h = 0, unsigned mi = 0)
{
    return PackDateTime(y, m, d, h, mi);
}

TechWeight Weight(PackedDateTime t, uint32_t uBonus, uint32_t uDividend = 0, uint32_t uRights = 0,
                  uint32_t uRightsPrice = 0, uint32_t uTransfer = 0)
{
    TechWeight w {};
    w.m_tDate = t;
    w.m_uBonus = uBonus;
    w.m_uDividend = uDividend;
    w.m_uRights = uRights;
    w.m_uRightsPrice = uRightsPrice;
    w.m_uTransfer = uTransfer;
    return w;
}

} // namespace

TEST(TechZoom, TableKeepsItsStoredWidthsAndClampsLevels)
{
    struct Case { int level; double width, gap; } cases[] = {
        {0, 0.5, 0}, {3, 0.61538461, 0}, {9, 1.142857, 0}, {11, 1.5, 0.1}, {12, 1.5, 0.5},
        {16, 5.0, 1.0}, {28, 25.0, 3.0}, {-5, 0.5, 0}, {99, 25.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(ZoomBarWidth(c.level), c.width);
        EXPECT_EQ(ZoomBarGap(c.level), c.gap);
    }
    EXPECT_EQ(ZoomPitch(28), 28.0);
    EXPECT_EQ(ClampZoomLevel(-1), 0);
    EXPECT_EQ(ClampZoomLevel(29), 28);
}

TEST(TechLayout, StoredSharesAreUsedOnlyWhenSound)
{
    struct Case {
        int panes;
        std::vector<float> stored;
        std::vector<double> want;
    } cases[] = {
        {1, {0.3f}, {1.0}},                                   // one pane takes everything
        {2, {0, 0.9f}, {0.7, 0.3}},                           // s0 = 0: defaults
        {2, {0.5f, 0.9f}, {0.5, 0.5}},                        // s1 ignored for two panes
        {3, {0, 0, 0}, {0.6, 0.16, 0.24}},
        {4, {0.6f, 0.3f, 0.3f}, {0.52, 0.16, 0.16, 0.16}},    // sum above 1: defaults
        {3, {0.5f, -0.1f}, {0.6, 0.16, 0.24}},                // a negative share: defaults
        {3, {0.5f, 0.5f}, {0.6, 0.16, 0.24}},                 // sum of exactly 1: defaults
        {3, {0.5f, NAN}, {0.6, 0.16, 0.24}},                  // not a number: defaults
        {6, {0.3f, 0.1f, 0.1f, 0.1f, 0.1f}, {0.3, 0.1, 0.1, 0.1, 0.1, 0.3}},
        {5, {}, {0.44, 0.14, 0.14, 0.14, 0.14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panes);
        float stored[5] {};
        for (size_t i = 0; i < c.stored.size() && i < 5; i++)
            stored[i] = c.stored[i];
        double ratios[kMaxPanes] {};
        LayoutRatios(c.panes, stored, ratios);
        double sum = 0;
        for (int i = 0; i < c.panes; i++) {
            EXPECT_NEAR(ratios[i], c.want[size_t(i)], 1e-6) << "pane " << i;
            EXPECT_GT(ratios[i], 0) << "pane " << i;
            sum += ratios[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(TechLayout, PaneCountIsKeptToOneToSix)
{
    const std::pair<uint32_t, int> cases[] = {{0, 1}, {1, 1}, {4, 4}, {6, 6}, {7, 6}, {0xFFFFFFFF, 6}};
    for (auto [stored, want] : cases)
        EXPECT_EQ(ClampPaneCount(stored), want) << stored;
}

TEST(TechScroll, FirstAndVisibleSlots)
{
    struct Case {
        int32_t first;
        uint32_t times;
        int width;
        double pitch;
        uint32_t wantFirst, wantCount;
    } cases[] = {
        {-1, 500, 400, 8.0, 454, 46},  // 93 % of 400 / 8 = 46 newest slots
        {-1, 30, 400, 8.0, 0, 30},     // fewer slots than the plot holds
        {100, 500, 400, 8.0, 100, 50}, // a fixed position shows a full plot
        {480, 500, 400, 8.0, 480, 20}, // ... up to the last slot
        {-1, 0, 400, 8.0, 0, 0},
        {-1, 500, 0, 8.0, 500, 0},     // no plot: nothing visible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.times << " " << c.width);
        EXPECT_EQ(FirstVisibleSlot(c.first, c.times, c.width, c.pitch), c.wantFirst);
        EXPECT_EQ(VisibleSlotCount(c.first, c.times, c.width, c.pitch), c.wantCount);
    }
}

TEST(TechExRights, PriceFormulas)
{
    struct Case {
        const char* what;
        TechWeight w;
        int64_t price;
        int32_t forward, backward;
    } cases[] = {
        {"10 bonus per 10", Weight(0, 100000), 2000, 1000, 4000},
        {"cash 5 per 10 (divisor 100)", Weight(0, 0, 500), 10000, 9950, 10050},
        {"rights 3 per 10 at 5.00", Weight(0, 0, 0, 30000, 500), 1000, 884, 1150},
        {"transfer 5 per 10, cut toward zero", Weight(0, 0, 0, 0, 0, 50000), 1001, 667, 1501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExRightsForwardPrice(c.price, c.w), c.forward);
        EXPECT_EQ(ExRightsBackwardPrice(c.price, c.w), c.backward);
    }
}

TEST(TechExRights, BothPassesAroundOneEvent)
{
    const TechWeight w[] = {Weight(Day(2008, 6, 2), 100000)};
    const PackedDateTime days[] = {Day(2008, 5, 29), Day(2008, 5, 30), Day(2008, 6, 2, 15, 0), Day(2008, 6, 3)};
    struct Case {
        bool forward;
        DWORD in[4];
        DWORD want[4];
    } cases[] = {
        {true, {2000, 2000, 1000, 1000}, {1000, 1000, 1000, 1000}},  // before the date halves
        {false, {2000, 2000, 1000, 1000}, {2000, 2000, 2000, 2000}}, // on and after doubles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forward ? "forward" : "backward");
        std::vector<BarRecord> bars;
        for (int i = 0; i < 4; i++)
            bars.push_back(Bar(days[i], c.in[i], c.in[i] + 10));
        if (c.forward)
            AdjustBarsForward(bars.data(), 4, w, 1);
        else
            AdjustBarsBackward(bars.data(), 4, w, 1);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(bars[size_t(i)].m_uClose, c.want[i]) << i;
            EXPECT_EQ(bars[size_t(i)].m_tTime, days[i]);
            EXPECT_EQ(bars[size_t(i)].m_fVolume, 100.0f);
            EXPECT_EQ(bars[size_t(i)].m_uSettle, 77u);
        }
    }
}

TEST(TechExRights, UnsortedWeightsGiveTheSamePricesOnceSorted)
{
    // Two events: a bonus in 2007 and a dividend in 2008, stored the wrong way round.
    TechWeight stored[] = {Weight(Day(2008, 6, 2), 0, 1000), Weight(Day(2007, 3, 1), 100000)};
    TechWeight sorted[] = {stored[1], stored[0]};
    SortWeights(stored, 2);
    EXPECT_EQ(stored[0].m_tDate, sorted[0].m_tDate);
    const PackedDateTime days[] = {Day(2007, 1, 5), Day(2007, 6, 5), Day(2008, 7, 1)};
    for (bool bForward : {true, false}) {
        SCOPED_TRACE(bForward ? "forward" : "backward");
        std::vector<BarRecord> a, b;
        for (PackedDateTime t : days) {
            a.push_back(Bar(t, 4000));
            b.push_back(Bar(t, 4000));
        }
        if (bForward) {
            AdjustBarsForward(a.data(), 3, stored, 2);
            AdjustBarsForward(b.data(), 3, sorted, 2);
        } else {
            AdjustBarsBackward(a.data(), 3, stored, 2);
            AdjustBarsBackward(b.data(), 3, sorted, 2);
        }
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(a[size_t(i)].m_uClose, b[size_t(i)].m_uClose);
    }
    // Forward, newest event first: the dividend (40000 - 1000) / 10 = 3900, then the bonus
    // 39000 / 20 = 1950.
    std::vector<BarRecord> bars = {Bar(days[0], 4000)};
    AdjustBarsForward(bars.data(), 1, sorted, 2);
    EXPECT_EQ(bars[0].m_uClose, 1950u);
}

TEST(TechExRights, AdjustmentNeverWrapsBelowZero)
{
    const TechWeight w[] = {Weight(Day(2008, 6, 2), 0, 50000)}; // dividend above the price
    std::vector<BarRecord> bars = {Bar(Day(2008, 5, 30), 1000)};
    AdjustBarsForward(bars.data(), 1, w, 1);
    EXPECT_EQ(bars[0].m_uClose, 0u);
}

// The forward pass written plainly: every price of a bar before a weight's date through
// (RP x R + 10 x P - D) / (10 + B + R + T) in extended precision, newest weight first, cut
// toward zero and kept at or above zero.
void PlainForward(BarRecord* pBars, size_t nBars, const std::vector<TechWeight>& weights)
{
    auto shares = [](uint32_t u) { return static_cast<long double>(u) / 10000.0L; };
    for (size_t b = 0; b < nBars; b++)
        for (size_t w = weights.size(); w-- > 0 && DateTimeDate(weights[w].m_tDate) > DateTimeDate(pBars[b].m_tTime);) {
            const TechWeight& x = weights[w];
            const long double dR = shares(x.m_uRights);
            const long double dDivisor = 10.0L + shares(x.m_uBonus) + dR + shares(x.m_uTransfer);
            for (DWORD* p : {&pBars[b].m_uOpen, &pBars[b].m_uHigh, &pBars[b].m_uLow, &pBars[b].m_uClose}) {
                const long double v = (x.m_uRightsPrice * dR + 10.0L * *p - x.m_uDividend) / dDivisor;
                const int64_t n = v >= 2147483647.0L ? 2147483647 : v <= -2147483648.0L ? -2147483648LL : static_cast<int64_t>(v);
                *p = n < 0 ? 0 : static_cast<DWORD>(n);
            }
        }
}

// The pass computes in doubles where that cuts to the same price: share counts whole in
// sixteenths or not, rights, cash above the price, prices whose exact adjusted value is whole
// through a divisor that is no binary fraction (10.3), huge fields and prices that clamp.
TEST(TechExRights, ForwardPassGivesThePricesOfThePlainFormula)
{
    const TechWeight kinds[] = {
        Weight(0, 100000),                        // 10 per 10: halves
        Weight(0, 0, 300),                        // cash only: whole prices less 30
        Weight(0, 30000, 120, 0, 0, 50000),       // 3 and 5 per 10 with cash
        Weight(0, 28000, 15),                     // 2.8 per 10
        Weight(0, 3333, 7),                       // a third of a share
        Weight(0, 0, 0, 30000, 500),              // rights 3 per 10 at 5.00
        Weight(0, 0, 0, 3000, 1000),              // rights 0.3 per 10 at 10.00: divisor 10.3
        Weight(0, 0, 0, 2727, 853, 1500),         // 2.727 rights with a transfer
        Weight(0, 0, 4000000000u),                // cash far above any price
        Weight(0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu), // every field at its largest
        Weight(0, 6250, 1),                       // 0.625 per 10: sixteenths
    };
    std::mt19937 rng(7);
    std::vector<BarRecord> bars;
    const DWORD special[] = {0, 1, 999, 1000, 1001, 10300, 2147483647u, 2147483648u, 0xFFFFFFFFu};
    PackedDateTime t = Day(2001, 1, 1);
    for (int i = 0; i < 3000; i++, t = t + (1 << 11)) {
        BarRecord b = Bar(t, 1000);
        b.m_uOpen = i < 9 * 4 ? special[i / 4] : static_cast<DWORD>(rng() % 2000000);
        b.m_uHigh = i % 7 == 0 ? 1000 : static_cast<DWORD>(rng() % 50000);
        b.m_uLow = static_cast<DWORD>(rng() % 1000) * 10;
        b.m_uClose = i % 5 == 0 ? special[rng() % 9] : static_cast<DWORD>(rng());
        bars.push_back(b);
    }
    // Each kind alone over every bar, then all of them in turn, dated through the series.
    for (size_t k = 0; k <= std::size(kinds); k++) {
        std::vector<TechWeight> weights;
        for (size_t j = 0; j < std::size(kinds); j++) {
            if (k < std::size(kinds) && j != k)
                continue;
            weights.push_back(kinds[j]);
            weights.back().m_tDate = k < std::size(kinds) ? t : Day(2001, 1, 1) + static_cast<PackedDateTime>((j + 1) * 250) * (1 << 11);
        }
        SCOPED_TRACE(k);
        std::vector<BarRecord> fast = bars, plain = bars;
        AdjustBarsForward(fast.data(), static_cast<uint32_t>(fast.size()), weights.data(), static_cast<uint32_t>(weights.size()));
        PlainForward(plain.data(), plain.size(), weights);
        for (size_t i = 0; i < bars.size(); i++) {
            ASSERT_EQ(fast[i].m_uOpen, plain[i].m_uOpen) << "bar " << i << " from " << bars[i].m_uOpen;
            ASSERT_EQ(fast[i].m_uHigh, plain[i].m_uHigh) << "bar " << i << " from " << bars[i].m_uHigh;
            ASSERT_EQ(fast[i].m_uLow, plain[i].m_uLow) << "bar " << i << " from " << bars[i].m_uLow;
            ASSERT_EQ(fast[i].m_uClose, plain[i].m_uClose) << "bar " << i << " from " << bars[i].m_uClose;
        }
    }
}

// Refreshing the working copy gives what a full copy and adjustment gives, whatever changed
// since the last refresh; a tick on the newest bar rewrites only that bar.
TEST(TechExRights, BarCopyFollowsTheSourceLikeAFullCopy)
{
    const TechWeight w1[] = {Weight(Day(2008, 3, 3), 100000), Weight(Day(2008, 6, 2), 0, 500)};
    const TechWeight w2[] = {Weight(Day(2008, 3, 3), 100000)};
    auto Source = [](uint32_t n, uint32_t uShift) {
        std::vector<BarRecord> bars;
        for (uint32_t i = 0; i < n; i++)
            bars.push_back(Bar(Day(2008, 1 + (i + uShift) / 28, 1 + (i + uShift) % 28), 2000 + 10 * (i + uShift)));
        return bars;
    };
    struct STEP {
        const char* szWhat;
        std::vector<BarRecord> source;
        int iMode;
        const TechWeight* pWeights;
        uint32_t uWeights;
        bool bSpoil;       // the copy is written over outside the refresh before it
        uint32_t uFirst;   // the first bar the refresh writes
    };
    std::vector<BarRecord> tick = Source(200, 0);
    tick.back().m_uClose += 7;
    std::vector<BarRecord> grown = tick;
    grown.push_back(Bar(Day(2008, 8, 5), 3000));
    const STEP aSteps[] = {
        {"first", Source(200, 0), 1, w1, 2, false, 0},
        {"same again", Source(200, 0), 1, w1, 2, false, 200},
        {"tick", tick, 1, w1, 2, false, 199},
        {"new bar", grown, 1, w1, 2, false, 200},
        {"slid by one", Source(201, 1), 1, w1, 2, false, 0},
        {"other weights", Source(201, 1), 1, w2, 1, false, 0},
        {"backward", Source(201, 1), 2, w2, 1, false, 0},
        {"tick backward", [&] { auto v = Source(201, 1); v[200].m_uHigh += 3; return v; }(), 2, w2, 1, false, 200},
        {"copy spoilt", Source(201, 1), 2, w2, 1, true, 150},
        {"fewer bars", Source(120, 1), 2, w2, 1, false, 120},
        {"no adjustment", Source(120, 1), 0, w2, 1, false, 0},
    };
    TechBarCopy copy;
    std::vector<BarRecord> out(300);
    for (const STEP& step : aSteps) {
        SCOPED_TRACE(step.szWhat);
        if (step.bSpoil)
            out[150].m_uClose = 1;
        const uint32_t n = static_cast<uint32_t>(step.source.size());
        EXPECT_EQ(copy.Refresh(step.source.data(), n, out.data(), step.iMode, step.pWeights, step.uWeights),
                  step.uFirst);
        std::vector<BarRecord> want = step.source;
        if (step.iMode == 1)
            AdjustBarsForward(want.data(), n, step.pWeights, step.uWeights);
        else if (step.iMode == 2)
            AdjustBarsBackward(want.data(), n, step.pWeights, step.uWeights);
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(out[i].m_tTime, want[i].m_tTime) << i;
            EXPECT_EQ(out[i].m_uOpen, want[i].m_uOpen) << i;
            EXPECT_EQ(out[i].m_uHigh, want[i].m_uHigh) << i;
            EXPECT_EQ(out[i].m_uLow, want[i].m_uLow) << i;
            EXPECT_EQ(out[i].m_uClose, want[i].m_uClose) << i;
        }
    }
    // Another target is written whole.
    std::vector<BarRecord> other(300);
    const auto source = Source(120, 1);
    EXPECT_EQ(copy.Refresh(source.data(), 120, other.data(), 0, w2, 1), 0u);
    EXPECT_EQ(other[119].m_uClose, source[119].m_uClose);
}

namespace {

// The working copy as a full copy followed by one pass over every bar: forward, each bar by
// the weights dated after its day, newest first; backward, each bar by the weights dated up to
// the latest day seen so far, newest first. Prices stop at zero.
std::vector<BarRecord> CopiedThenAdjusted(std::vector<BarRecord> bars, int iMode, const TechWeight* pWeights,
                                          uint32_t uWeights)
{
    auto Apply = [](BarRecord* p, const TechWeight& w, bool bForward) {
        for (DWORD* pPrice : {&p->m_uOpen, &p->m_uHigh, &p->m_uLow, &p->m_uClose}) {
            const int32_t n = bForward ? ExRightsForwardPrice(*pPrice, w) : ExRightsBackwardPrice(*pPrice, w);
            *pPrice = n < 0 ? 0u : DWORD(n);
        }
    };
    uint32_t uUpTo = 0;
    for (BarRecord& bar : bars) {
        const PackedDateTime tDay = DateTimeDate(bar.m_tTime);
        if (iMode == 1) {
            for (uint32_t k = uWeights; k-- > 0 && DateTimeDate(pWeights[k].m_tDate) > tDay;)
                Apply(&bar, pWeights[k], true);
        } else if (iMode == 2) {
            while (uUpTo < uWeights && DateTimeDate(pWeights[uUpTo].m_tDate) <= tDay)
                uUpTo++;
            for (uint32_t k = uUpTo; k-- > 0;)
                Apply(&bar, pWeights[k], false);
        }
    }
    return bars;
}

void ExpectSameBars(const BarRecord* pOut, const std::vector<BarRecord>& want)
{
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pOut[i].m_tTime, want[i].m_tTime);
        EXPECT_EQ(pOut[i].m_uOpen, want[i].m_uOpen);
        EXPECT_EQ(pOut[i].m_uHigh, want[i].m_uHigh);
        EXPECT_EQ(pOut[i].m_uLow, want[i].m_uLow);
        EXPECT_EQ(pOut[i].m_uClose, want[i].m_uClose);
        EXPECT_EQ(pOut[i].m_fVolume, want[i].m_fVolume);
        EXPECT_EQ(pOut[i].m_uSettle, want[i].m_uSettle);
    }
}

} // namespace

// Ex-rights cases in every mode, the copy made whole and made again after a tick on the newest
// bar or after it was appended: the prices are those of a full copy and one pass, and the
// closes are the ones worked out by hand.
TEST(TechExRights, BarCopyGivesThePricesOfOneFullPassInEveryMode)
{
    const std::vector<BarRecord> bars = {
        Bar(Day(2008, 5, 28), 2000, 2010), Bar(Day(2008, 5, 29), 2100, 2080), Bar(Day(2008, 5, 30), 2000, 2040),
        Bar(Day(2008, 6, 2, 15, 0), 1000, 990), Bar(Day(2008, 6, 3), 1020, 1000),
    };
    struct CASE {
        const char* szWhat;
        std::vector<TechWeight> weights;
        DWORD aForward[5]; // closes
        DWORD aBackward[5];
    };
    const CASE aCases[] = {
        {"before the first bar", {Weight(Day(2008, 5, 1), 100000)}, {2000, 2100, 2000, 1000, 1020},
         {4000, 4200, 4000, 2000, 2040}},
        {"after the last bar", {Weight(Day(2008, 6, 10), 0, 500)}, {1950, 2050, 1950, 950, 970},
         {2000, 2100, 2000, 1000, 1020}},
        {"on a bar day", {Weight(Day(2008, 6, 2), 100000)}, {1000, 1050, 1000, 1000, 1020},
         {2000, 2100, 2000, 2000, 2040}},
        {"between bars and on one",
         {Weight(Day(2008, 5, 29), 0, 300), Weight(Day(2008, 6, 2), 0, 0, 0, 0, 50000)},
         {1303, 1400, 1333, 1000, 1020},
         {2000, 2130, 2030, 1530, 1560}},
        {"none", {}, {2000, 2100, 2000, 1000, 1020}, {2000, 2100, 2000, 1000, 1020}},
    };
    enum { WHOLE, AFTER_TICK, AFTER_APPEND };
    for (const CASE& c : aCases)
        for (int iMode : {0, 1, 2})
            for (int iWay : {WHOLE, AFTER_TICK, AFTER_APPEND}) {
                SCOPED_TRACE(testing::Message() << c.szWhat << ", mode " << iMode << ", way " << iWay);
                const TechWeight* pWeights = c.weights.data();
                const uint32_t uWeights = static_cast<uint32_t>(c.weights.size());
                TechBarCopy copy;
                std::vector<BarRecord> out(8);
                std::vector<BarRecord> before = bars;
                if (iWay == AFTER_TICK)
                    before.back().m_uClose = 1005;
                else if (iWay == AFTER_APPEND)
                    before.pop_back();
                if (iWay != WHOLE)
                    copy.Refresh(before.data(), uint32_t(before.size()), out.data(), iMode, pWeights, uWeights);
                const uint32_t uFirst = copy.Refresh(bars.data(), 5, out.data(), iMode, pWeights, uWeights);
                // Only the newest bar is written again, unless nothing is adjusted: then every bar.
                EXPECT_EQ(uFirst, iWay == WHOLE || iMode == 0 || uWeights == 0 ? 0u : 4u);
                ExpectSameBars(out.data(), CopiedThenAdjusted(bars, iMode, pWeights, uWeights));
                for (int i = 0; i < 5; i++)
                    EXPECT_EQ(out[size_t(i)].m_uClose,
                              iMode == 1 ? c.aForward[i] : iMode == 2 ? c.aBackward[i] : bars[size_t(i)].m_uClose)
                        << i;
            }
}

// With ex-rights off, or nothing to adjust by (a futures instrument in forward mode), every
// refresh is a plain copy of every bar and nothing is kept for the next one; the kept copies
// go when the adjustment is switched off and when the copy is told to forget.
TEST(TechExRights, BarCopyWithoutAdjustmentIsAPlainCopy)
{
    const TechWeight w[] = {Weight(Day(2008, 6, 2), 100000)};
    std::vector<BarRecord> bars;
    for (uint32_t i = 0; i < 300; i++)
        bars.push_back(Bar(Day(2008, 1 + i / 28, 1 + i % 28), 1000 + i));
    std::vector<BarRecord> out(300);
    TechBarCopy copy;
    struct STEP {
        const char* szWhat;
        int iMode;
        uint32_t uWeights;
        uint32_t uFirst;
        bool bKeeps;
    } const aSteps[] = {
        {"off", 0, 1, 0, false},         {"off again", 0, 1, 0, false},        {"forward", 1, 1, 0, true},
        {"forward again", 1, 1, 17, true}, {"off after forward", 0, 1, 0, false}, {"no weights", 1, 0, 0, false},
        {"backward", 2, 1, 0, true},
    };
    for (const STEP& step : aSteps) {
        SCOPED_TRACE(step.szWhat);
        out[17].m_uClose = 1; // written over outside the copy: an adjusted copy writes from there
        EXPECT_EQ(copy.Refresh(bars.data(), 300, out.data(), step.iMode, step.uWeights ? w : nullptr, step.uWeights),
                  step.uFirst);
        ExpectSameBars(out.data(), CopiedThenAdjusted(bars, step.iMode, w, step.uWeights));
        EXPECT_EQ(copy.KeptBytes() > 0, step.bKeeps);
    }
    copy.Forget();
    EXPECT_EQ(copy.KeptBytes(), 0u);
    out[0].m_uClose = 5;
    EXPECT_EQ(copy.Refresh(bars.data(), 300, out.data(), 2, w, 1), 0u);
    ExpectSameBars(out.data(), CopiedThenAdjusted(bars, 2, w, 1));
}

// Bars out of time order (an older bar appended after newer ones, older history put after
// them) are copied whole, as a full pass takes them; once the bars before the changed ones are
// in order again, the copy goes on from the first changed bar.
TEST(TechExRights, BarCopyCopiesWholeWhenBarsComeOutOfOrder)
{
    // Backward, a bar after the 2008-06-03 bar counts the 06-02 weight whatever its own date.
    const TechWeight w[] = {Weight(Day(2008, 6, 2), 100000)};
    const BarRecord b0520 = Bar(Day(2008, 5, 20), 1500), b0528 = Bar(Day(2008, 5, 28), 2000),
                    b0530 = Bar(Day(2008, 5, 30), 2100), b0603 = Bar(Day(2008, 6, 3), 1000),
                    b0604 = Bar(Day(2008, 6, 4), 1010), b0525 = Bar(Day(2008, 5, 25), 1900);
    struct STEP {
        const char* szWhat;
        std::vector<BarRecord> source;
        uint32_t uFirst;
    };
    const STEP aSteps[] = {
        {"in order", {b0528, b0603}, 0},
        {"older bar appended", {b0528, b0603, b0530}, 0},
        {"newer bar after the older one", {b0528, b0603, b0530, b0604}, 0},
        {"reloaded with older history first", {b0520, b0528, b0603}, 0},
        {"appended in order", {b0520, b0528, b0603, b0604}, 3},
        {"older history after newer bars", {b0520, b0528, b0603, b0604, b0525}, 0},
        {"a tick on the older bar last", {b0520, b0528, b0603, b0604, Bar(Day(2008, 5, 25), 1950)}, 0},
    };
    for (int iMode : {1, 2}) {
        TechBarCopy copy;
        std::vector<BarRecord> out(8);
        for (const STEP& step : aSteps) {
            SCOPED_TRACE(testing::Message() << step.szWhat << ", mode " << iMode);
            const uint32_t n = static_cast<uint32_t>(step.source.size());
            EXPECT_EQ(copy.Refresh(step.source.data(), n, out.data(), iMode, w, 1), step.uFirst);
            ExpectSameBars(out.data(), CopiedThenAdjusted(step.source, iMode, w, 1));
        }
    }
    // The older bar appended backward takes the weight of the newer bar before it: 2100 x 2.
    TechBarCopy copy;
    std::vector<BarRecord> out(3);
    const BarRecord first[] = {b0528, b0603}, appended[] = {b0528, b0603, b0530};
    copy.Refresh(first, 2, out.data(), 2, w, 1);
    copy.Refresh(appended, 3, out.data(), 2, w, 1);
    EXPECT_EQ(out[2].m_uClose, 4200u);
}

TEST(TechExRights, WeightInRangeComparesWholeValues)
{
    const TechWeight w[] = {Weight(Day(2008, 6, 2), 1), Weight(Day(2009, 1, 5), 1)};
    struct Case { PackedDateTime from, to; bool want; } cases[] = {
        {Day(2008, 6, 1), Day(2008, 6, 2), true},
        {Day(2008, 6, 3), Day(2009, 1, 4), false},
        {Day(2009, 1, 5), Day(2009, 2, 1), true},
        {Day(2007, 1, 1), Day(2008, 6, 1), false},
        {Day(2009, 1, 6), Day(2010, 1, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeightInRange(w, 2, c.from, c.to), c.want) << c.from << "-" << c.to;
    EXPECT_FALSE(WeightInRange(nullptr, 0, 0, 0xFFFFFFFF));
}

TEST(TechTimeAxis, LowerBound)
{
    const uint32_t v[] = {10, 20, 20, 30};
    const std::pair<uint32_t, uint32_t> cases[] = {{5, 0}, {10, 0}, {11, 1}, {20, 1}, {30, 3}, {31, 4}};
    for (auto [value, want] : cases)
        EXPECT_EQ(LowerBoundU32(v, 4, value), want) << value;
    EXPECT_EQ(LowerBoundU32(v, 0, 50), 0u);
}

TEST(TechTimeAxis, OverlaysOfOtherHoursMergeIntoOneSortedAxis)
{
    // Main: a stock's day bars; overlays: futures with night sessions on other times, one
    // out-of-order bar, and bars both share.
    std::vector<BarRecord> main = {Bar(Day(2024, 1, 2, 15, 0), 1), Bar(Day(2024, 1, 3, 15, 0), 1),
                                   Bar(Day(2024, 1, 5, 15, 0), 1)};
    std::vector<BarRecord> futures = {Bar(Day(2024, 1, 1, 23, 0), 1), Bar(Day(2024, 1, 3, 15, 0), 1),
                                      Bar(Day(2024, 1, 2, 9, 0), 1) /* out of order */,
                                      Bar(Day(2024, 1, 4, 2, 30), 1), Bar(Day(2024, 1, 6, 1, 0), 1)};
    std::vector<BarRecord> second = {Bar(Day(2024, 1, 2, 15, 0), 1), Bar(Day(2024, 1, 4, 2, 30), 1)};
    TimeAxis axis;
    ASSERT_TRUE(axis.Reserve(4));
    ASSERT_TRUE(axis.SetFromBars(main.data(), 3));
    ASSERT_TRUE(axis.MergeBars(futures.data(), uint32_t(futures.size())));
    ASSERT_TRUE(axis.MergeBars(second.data(), uint32_t(second.size())));
    const std::vector<uint32_t> want = {Day(2024, 1, 1, 23, 0), Day(2024, 1, 2, 15, 0), Day(2024, 1, 3, 15, 0),
                                        Day(2024, 1, 4, 2, 30), Day(2024, 1, 5, 15, 0), Day(2024, 1, 6, 1, 0)};
    EXPECT_EQ(std::vector<uint32_t>(axis.m_pTimes, axis.m_pTimes + axis.m_uCount), want);
    EXPECT_GE(axis.m_uCapacity, axis.m_uCount);
}

TEST(TechTimeAxis, LargeInterleavedOverlaysStaySortedAndUnique)
{
    // 15000 main bars on even minutes, eight overlays on odd minutes and on shared ones.
    std::vector<BarRecord> main(15000);
    for (uint32_t i = 0; i < main.size(); i++)
        main[i] = Bar(1000000 + 2 * i, 1);
    TimeAxis axis;
    ASSERT_TRUE(axis.SetFromBars(main.data(), uint32_t(main.size())));
    for (int k = 0; k < 8; k++) {
        std::vector<BarRecord> overlay(15000);
        for (uint32_t i = 0; i < overlay.size(); i++)
            overlay[i] = Bar(1000000 + 2 * i + (k % 2), 1);
        ASSERT_TRUE(axis.MergeBars(overlay.data(), uint32_t(overlay.size())));
    }
    ASSERT_EQ(axis.m_uCount, 30000u);
    for (uint32_t i = 1; i < axis.m_uCount; i++)
        ASSERT_LT(axis.m_pTimes[i - 1], axis.m_pTimes[i]);
    EXPECT_GE(axis.m_uGrowths, 1u);
}

TEST(TechSpread, GapsWhereTheMainInstrumentHasNoBar)
{
    // Main bars on 3 and 4 June, leg bars on 3, 4 and 5 June; closes of 10.00/5.00 and 12.00/4.00.
    const BarRecord main[] = {Bar(Day(2024, 6, 3), 1000), Bar(Day(2024, 6, 4), 1200)};
    const BarRecord leg[] = {Bar(Day(2024, 6, 3), 500), Bar(Day(2024, 6, 4), 400), Bar(Day(2024, 6, 5), 450)};
    struct Case {
        int type;
        double line1[3];
    } cases[] = {
        {1, {5.0, 8.0, NAN}},
        {0, {2.0, 3.0, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        double l1[3], l2[3];
        SpreadRanges r;
        ASSERT_TRUE(ComputeSpreadSeries(main, 2, 100, leg, 3, 100, 3, c.type, l1, l2, &r));
        for (int i = 0; i < 2; i++)
            EXPECT_DOUBLE_EQ(l1[i], c.line1[i]);
        EXPECT_TRUE(std::isnan(l1[2]));
    }
    // Both lines: the ranges start at the first bar with a value, the ratio maps onto the spread.
    const BarRecord legFirstMissing[] = {Bar(Day(2024, 6, 2), 1), Bar(Day(2024, 6, 3), 500),
                                         Bar(Day(2024, 6, 4), 400)};
    double l1[3], l2[3];
    SpreadRanges r;
    ASSERT_TRUE(ComputeSpreadSeries(main, 2, 100, legFirstMissing, 3, 100, 3, 2, l1, l2, &r));
    EXPECT_TRUE(std::isnan(l1[0]) && std::isnan(l2[0]));
    EXPECT_DOUBLE_EQ(r.dSpreadMin, 5.0);
    EXPECT_DOUBLE_EQ(r.dSpreadMax, 8.0);
    EXPECT_DOUBLE_EQ(r.dRatioMin, 2.0);
    EXPECT_DOUBLE_EQ(r.dRatioMax, 3.0);
    EXPECT_DOUBLE_EQ(l2[1], 5.0);
    EXPECT_DOUBLE_EQ(l2[2], 8.0);
}

TEST(TechSpread, ConstantLegsAndZeroPrices)
{
    const BarRecord main[] = {Bar(Day(2024, 6, 3), 1000), Bar(Day(2024, 6, 4), 1000)};
    const BarRecord leg[] = {Bar(Day(2024, 6, 3), 500), Bar(Day(2024, 6, 4), 500)};
    double l1[2], l2[2];
    SpreadRanges r;
    ASSERT_TRUE(ComputeSpreadSeries(main, 2, 100, leg, 2, 100, 3, 2, l1, l2, &r));
    EXPECT_DOUBLE_EQ(r.dSpreadMin, 5.0);
    EXPECT_DOUBLE_EQ(r.dSpreadMax, 5.0001);
    EXPECT_DOUBLE_EQ(r.dRatioMin, 2.0);
    EXPECT_DOUBLE_EQ(r.dRatioMax, 2.0001);
    EXPECT_DOUBLE_EQ(l2[0], 5.0);
    EXPECT_DOUBLE_EQ(l2[1], 5.0);

    const BarRecord zeroLeg[] = {Bar(Day(2024, 6, 3), 0)};
    ASSERT_TRUE(ComputeSpreadSeries(main, 2, 100, zeroLeg, 1, 100, 3, 0, l1, l2, &r));
    EXPECT_EQ(l1[0], 0.0);
    // No leg bar meets a main bar: no value at all.
    const BarRecord lonely[] = {Bar(Day(2025, 1, 1), 5)};
    EXPECT_FALSE(ComputeSpreadSeries(main, 2, 100, lonely, 1, 100, 3, 2, l1, l2, &r));
}
