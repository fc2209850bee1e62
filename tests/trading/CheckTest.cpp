// The quote check: alarms and waiting conditions against live snapshots.
#include "TradingFixture.h"

#include <limits>

using namespace trading_test;

namespace {

class CheckTest : public TradingTest {
protected:
    void SetUp() override
    {
        TradingTest::SetUp();
        m_pStore = std::make_unique<TAlarmStore>(m_sUser.c_str(), nullptr, [] { return DWORD(0); });
        m_pStore->m_fnNotify = [this](int iNotes) { m_aNotes.push_back(iNotes); };
    }

    AlarmData Alarm(STKPTR s)
    {
        AlarmData a {};
        a.stkStock = s;
        float fNaN = std::numeric_limits<float>::quiet_NaN();
        a.fPriceHigh = a.fPriceLow = a.fTradeVolume = a.fVolume = a.fAmount = fNaN;
        return a;
    }

    std::unique_ptr<TAlarmStore> m_pStore;
    std::vector<int> m_aNotes;
};

} // namespace

TEST_F(CheckTest, AlarmsTriggerAtTheirLimitsOnce)
{
    const STKPTR s = STKPTR(SHFE, 0, 0); // divisor 10
    struct CASE {
        float fHigh;
        float fLow;
        float fVolume;
        double fLast;
        float fQuoteVolume;
        uint32_t uFlags;
    } aCases[] = {
        {3500.1f, NAN, NAN, 3500.1, 0, AF_PRICE_HIGH}, // equality, though 3500.1f is above 3500.1
        {3500.1f, NAN, NAN, 3500.0, 0, 0},
        {NAN, 3400.3f, NAN, 3400.3, 0, AF_PRICE_LOW},
        {3600, 3400, NAN, 3500, 0, 0}, // between the limits
        {3600, 3400, NAN, 3700, 0, AF_PRICE_HIGH},
        {NAN, NAN, 100, 3500, 100, AF_VOLUME},
        {NAN, NAN, 100, 0, 1000, 0}, // no latest price: nothing is tested
        {3500, NAN, 100, 3500, 200, AF_PRICE_HIGH | AF_VOLUME},
    };
    for (const CASE& c : aCases) {
        m_pStore->m_aAlarms.SetSize(0);
        AlarmData a = Alarm(s);
        a.fPriceHigh = c.fHigh;
        a.fPriceLow = c.fLow;
        a.fVolume = c.fVolume;
        m_pStore->AddAlarm(&a);
        Quote(s, c.fLast);
        g_apMarkets[SHFE]->m_pRealData[0].m_fVolume = c.fQuoteVolume;
        m_pStore->CheckAlarms(s, Real(s));
        const AlarmData& got = m_pStore->m_aAlarms.GetAt(0);
        EXPECT_EQ(got.uFlags, c.uFlags) << c.fHigh << " " << c.fLow << " at " << c.fLast;
        EXPECT_EQ(got.tmTrigger.wYear != 0, c.uFlags != 0);
    }
    // A triggered alarm is not tested again; another instrument's quote leaves it alone.
    m_pStore->m_aAlarms.GetAt(0).uFlags = AF_VOLUME;
    Quote(s, 1);
    m_pStore->CheckAlarms(s, Real(s));
    EXPECT_EQ(m_pStore->m_aAlarms.GetAt(0).uFlags, uint32_t(AF_VOLUME));
    AlarmData b = Alarm(STKPTR(SHFE, 0, 1));
    b.fPriceHigh = 1;
    m_pStore->AddAlarm(&b);
    Quote(s, 5000);
    m_pStore->CheckAlarms(s, Real(s));
    EXPECT_EQ(m_pStore->m_aAlarms.GetAt(1).uFlags, 0u);
}

TEST_F(CheckTest, PriceConditionsTestTheirSourceAndTakeZeroAsNoQuote)
{
    const STKPTR s = STKPTR(SH, 0, 0);
    struct CASE {
        int iSource;
        int iCompare;
        float fTrigger;
        double fLast, fBid, fAsk;
        bool bMet;
    } aCases[] = {
        {0, 0, 10.5f, 10.5, 0, 0, true},
        {0, 0, 10.5f, 10.49, 0, 0, false},
        {0, 1, 10.5f, 10.5, 0, 0, true},
        {1, 1, 10.0f, 10.2, 0, 10.3, false}, // a bid of 0 is no quote
        {1, 1, 10.0f, 10.2, 9.99, 10.3, true},
        {2, 0, 10.25f, 10.2, 10.1, 10.25, true},
        {2, 1, 10.25f, 10.2, 10.1, 0, false},
        {5, 0, 1.0f, 10.2, 10.1, 10.3, false}, // an unknown source is not tested
        {0, 3, 1.0f, 10.2, 10.1, 10.3, false}, // nor an unknown comparison
    };
    for (const CASE& c : aCases) {
        m_pStore->m_aDeals.SetSize(0);
        uint32_t uId = m_pStore->AddDeal(PriceDeal(s, 0, 1, c.fTrigger, c.iCompare, c.iSource));
        Quote(s, c.fLast, c.fBid, c.fAsk);
        m_aNotes.clear();
        m_pStore->CheckAlarms(s, Real(s));
        int i = m_pStore->FindDeal(uId);
        ASSERT_GE(i, 0);
        EXPECT_EQ(m_pStore->m_aDeals.GetAt(i).nState, c.bMet ? DS_TRIGGERED : DS_WAITING)
            << c.iSource << " " << c.iCompare << " " << c.fTrigger;
        EXPECT_EQ(m_aNotes, c.bMet ? std::vector<int> {TAlarmStore::NOTE_DEAL} : std::vector<int> {});
    }
}

TEST_F(CheckTest, SpreadsAreTestedOnEitherLegAndSplitIntoTwoRows)
{
    const STKPTR a = STKPTR(SHFE, 0, 0), b = STKPTR(SHFE, 0, 1); // divisors 10 and 100
    uint32_t uFirst = m_pStore->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 99999));
    uint32_t uSpread = m_pStore->AddDeal(SpreadDeal(a, b, 2, 3, 3289.5f));
    uint32_t uRatio = m_pStore->AddDeal([&] {
        DealData d = SpreadDeal(a, b, 1, 1, 0.0f);
        d.nType = DT_RATIO;
        return d;
    }());
    uint32_t uLast = m_pStore->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 99999));
    // The other leg without a price: not met, whatever the difference would be.
    Quote(a, 3500);
    Quote(b, 0);
    m_pStore->CheckAlarms(a, Real(a));
    EXPECT_EQ(m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(uSpread)).nState, DS_WAITING);
    // 3500 - 210.4 = 3289.6 >= 3289.5, seen on a quote of the second leg.
    Quote(b, 210.4);
    m_pStore->CheckAlarms(b, Real(b));
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 5);
    const DealData& leg1 = m_pStore->m_aDeals.GetAt(1);
    const DealData& leg2 = m_pStore->m_aDeals.GetAt(2);
    EXPECT_EQ(DealId(leg1), uSpread);
    EXPECT_EQ(leg1.nState, DS_TRIGGERED);
    EXPECT_EQ(leg1.uLots1, 2);
    EXPECT_EQ(leg1.uLots2, 0);
    EXPECT_EQ(leg2.nState, DS_TRIGGERED);
    EXPECT_EQ(leg2.uLots1, 0);
    EXPECT_EQ(leg2.uLots2, 3);
    EXPECT_NE(DealId(leg2), 0u);
    EXPECT_NE(DealId(leg2), uSpread);
    EXPECT_EQ(DealId(m_pStore->m_aDeals.GetAt(0)), uFirst);
    EXPECT_EQ(DealId(m_pStore->m_aDeals.GetAt(4)), uLast);
    // A ratio never triggers.
    EXPECT_EQ(m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(uRatio)).nState, DS_WAITING);
    // The split is in the file at once.
    TAlarmStore reread(m_sUser.c_str(), nullptr);
    EXPECT_EQ(reread.m_aDeals.GetSize(), 5);
    EXPECT_EQ(reread.m_aDeals.GetAt(2).uLots2, 3);
    // One equality: 3289.6 <= 3289.6 with the float threshold.
    m_pStore->m_aDeals.SetSize(0);
    uint32_t uEqual = m_pStore->AddDeal(SpreadDeal(a, b, 1, 0, 3289.6f, 1));
    m_pStore->CheckAlarms(a, Real(a));
    EXPECT_EQ(m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(uEqual)).nState, DS_TRIGGERED);
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 1); // one leg only: no split
}

TEST_F(CheckTest, SplitSpreadsStayWithinWhatTheListFileLoads)
{
    // More waiting spreads than the form makes (a file from elsewhere): each split adds a row,
    // and rows past the load limit would be lost at the next start.
    const STKPTR a = STKPTR(SHFE, 0, 0), b = STKPTR(SHFE, 0, 1);
    m_pStore->m_aDeals.SetSize(0);
    for (int i = 0; i < 150; i++)
        m_pStore->m_aDeals.Add(SpreadDeal(a, b, 2, 3, 0.0f));
    ASSERT_TRUE(m_pStore->SaveDeals());
    m_pStore->Load(); // identities given
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 150);
    Quote(a, 3500);
    Quote(b, 100);
    m_pStore->CheckAlarms(a, Real(a));
    auto lots = [](const TAlarmStore& store, int* pLots1, int* pLots2) {
        *pLots1 = *pLots2 = 0;
        for (int i = 0; i < store.m_aDeals.GetSize(); i++) {
            EXPECT_EQ(store.m_aDeals.GetAt(i).nState, DS_TRIGGERED) << i;
            *pLots1 += store.m_aDeals.GetAt(i).uLots1;
            *pLots2 += store.m_aDeals.GetAt(i).uLots2;
        }
    };
    int iLots1, iLots2;
    lots(*m_pStore, &iLots1, &iLots2);
    EXPECT_EQ(iLots1, 300);
    EXPECT_EQ(iLots2, 450);
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), DEAL_LOAD_MAX); // 50 split, 100 hold both legs
    TAlarmStore reread(m_sUser.c_str(), nullptr);
    ASSERT_EQ(reread.m_aDeals.GetSize(), DEAL_LOAD_MAX);
    lots(reread, &iLots1, &iLots2);
    EXPECT_EQ(iLots1, 300);
    EXPECT_EQ(iLots2, 450);
}

// A limit fires only once the price has reached it: a limit between two ticks waits for the
// tick beyond it, a limit on a tick fires at that tick although its float lies a little off,
// for alarms and price conditions alike and at any price size.
TEST_F(CheckTest, LimitsFireExactlyWhenThePriceHasReachedThem)
{
    const STKPTR cents = STKPTR(SH, 0, 0), mils = STKPTR(SHFE, 0, 5); // divisors 100 and 1000
    struct CASE {
        STKPTR s;
        int iCompare; // 0 ">=", 1 "<="
        float fLimit;
        double fLast;
        bool bMet;
    } aCases[] = {
        {cents, 0, 10.004f, 10.00, false}, {cents, 0, 10.004f, 10.01, true},
        {cents, 1, 10.006f, 10.01, false}, {cents, 1, 10.006f, 10.00, true},
        {cents, 0, 10.01f, 10.01, true},   {cents, 0, 10.01f, 10.00, false},
        {cents, 1, 10.01f, 10.01, true},   {cents, 1, 10.01f, 10.02, false},
        {cents, 0, 5000.01f, 5000.01, true}, {cents, 0, 5000.01f, 5000.00, false},
        {cents, 1, 5000.01f, 5000.01, true}, {cents, 1, 5000.01f, 5000.02, false},
        {cents, 0, 99999.99f, 99999.99, true}, {cents, 0, 99999.99f, 99999.98, false},
        {cents, 1, 99999.99f, 99999.99, true}, {cents, 1, 99999.99f, 100000.00, false},
        {cents, 0, 0.015f, 0.01, false},   {cents, 0, 0.015f, 0.02, true},
        {mils, 0, 3.0005f, 3.000, false},  {mils, 0, 3.0005f, 3.001, true},
        {mils, 1, 3.0005f, 3.001, false},  {mils, 1, 3.0005f, 3.000, true},
    };
    for (const CASE& c : aCases) {
        m_pStore->m_aAlarms.SetSize(0);
        m_pStore->m_aDeals.SetSize(0);
        AlarmData a = Alarm(c.s);
        (c.iCompare == 0 ? a.fPriceHigh : a.fPriceLow) = c.fLimit;
        m_pStore->AddAlarm(&a);
        const uint32_t uId = m_pStore->AddDeal(PriceDeal(c.s, 0, 1, c.fLimit, c.iCompare));
        Quote(c.s, c.fLast);
        m_pStore->CheckAlarms(c.s, Real(c.s));
        const char* szSign = c.iCompare == 0 ? ">= " : "<= ";
        EXPECT_EQ(m_pStore->m_aAlarms.GetAt(0).uFlags != 0, c.bMet) << "alarm " << szSign << c.fLimit << " at " << c.fLast;
        EXPECT_EQ(m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(uId)).nState == DS_TRIGGERED, c.bMet)
            << "condition " << szSign << c.fLimit << " at " << c.fLast;
    }
}

// Spreads take the tolerance over both divisors and hold below zero as above it.
TEST_F(CheckTest, SpreadLimitsFireExactlyWhenTheSpreadHasReachedThem)
{
    const STKPTR a = STKPTR(SHFE, 0, 0), b = STKPTR(SHFE, 0, 1); // divisors 10 and 100
    struct CASE {
        int iCompare;
        float fLimit;
        double fLast1, fLast2; // the spread is fLast1 - fLast2
        bool bMet;
    } aCases[] = {
        {0, -3289.6f, 210.4, 3500.00, true},     {1, -3289.6f, 210.4, 3500.00, true},
        {0, -3289.6f, 210.4, 3500.01, false},    {1, -3289.6f, 210.4, 3499.99, false},
        {1, -3289.6004f, 210.4, 3500.00, false}, {1, -3289.6004f, 210.4, 3500.01, true},
        {0, -3289.5996f, 210.4, 3500.00, false}, {0, -3289.5996f, 210.4, 3499.99, true},
        {0, 3289.6f, 3500.0, 210.40, true},      {1, 3289.6f, 3500.0, 210.40, true},
        {0, 3289.6004f, 3500.0, 210.40, false},  {1, 3289.5996f, 3500.0, 210.40, false},
    };
    for (const CASE& c : aCases) {
        m_pStore->m_aDeals.SetSize(0);
        const uint32_t uId = m_pStore->AddDeal(SpreadDeal(a, b, 1, 0, c.fLimit, c.iCompare));
        Quote(a, c.fLast1);
        Quote(b, c.fLast2);
        m_pStore->CheckAlarms(a, Real(a));
        EXPECT_EQ(m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(uId)).nState == DS_TRIGGERED, c.bMet)
            << (c.iCompare == 0 ? ">= " : "<= ") << c.fLimit << " at " << c.fLast1 << " - " << c.fLast2;
    }
}

// At 2, 3 and 4 decimals, at levels where the float's step is below a tick and where it is
// above: a limit fires at its own tick in either direction and never one tick before it.
TEST_F(CheckTest, LimitsHoldToTheTickAtEveryDecimalCountAndLevel)
{
    // A futures row with four decimals.
    NameTableRow& row = g_apMarkets[SHFE]->m_pNameTable[4];
    row.m_uPriceDivisor = 10000;
    row.m_byDecimals = 4;
    const struct {
        STKPTR s;
        double fLimit;
        double fTick;
    } kLimits[] = {
        {STKPTR(SH, 0, 0), 5000.01, 0.01},      {STKPTR(SH, 0, 0), 300000, 0.01},
        {STKPTR(SH, 0, 0), 131072.02, 0.01},    {STKPTR(SHFE, 0, 5), 100.001, 0.001},
        {STKPTR(SHFE, 0, 5), 40000, 0.001},     {STKPTR(SHFE, 0, 5), 40000.004, 0.001},
        {STKPTR(SHFE, 0, 4), 12.3456, 0.0001},  {STKPTR(SHFE, 0, 4), 3000, 0.0001},
        {STKPTR(SHFE, 0, 4), 3000.0002, 0.0001},
    };
    for (const auto& l : kLimits) {
        for (int iCompare : {0, 1}) {
            // One tick short of the limit, then the limit.
            const double fShort = iCompare == 0 ? l.fLimit - l.fTick : l.fLimit + l.fTick;
            for (double fLast : {fShort, l.fLimit}) {
                const bool bMet = fLast == l.fLimit;
                m_pStore->m_aAlarms.SetSize(0);
                m_pStore->m_aDeals.SetSize(0);
                AlarmData a = Alarm(l.s);
                (iCompare == 0 ? a.fPriceHigh : a.fPriceLow) = float(l.fLimit);
                m_pStore->AddAlarm(&a);
                const uint32_t uId = m_pStore->AddDeal(PriceDeal(l.s, 0, 1, float(l.fLimit), iCompare));
                Quote(l.s, fLast);
                m_pStore->CheckAlarms(l.s, Real(l.s));
                const std::string sCase = std::string(iCompare == 0 ? ">= " : "<= ") + std::to_string(l.fLimit) +
                                          " at " + std::to_string(fLast);
                EXPECT_EQ(m_pStore->m_aAlarms.GetAt(0).uFlags != 0, bMet) << "alarm " << sCase;
                EXPECT_EQ(m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(uId)).nState == DS_TRIGGERED, bMet)
                    << "condition " << sCase;
            }
        }
    }
}
