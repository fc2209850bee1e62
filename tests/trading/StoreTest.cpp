// The alarm and condition files: every version made here, read back, written again.
#include "TradingFixture.h"

#include <limits>

using namespace trading_test;

namespace {

std::string AlarmRecord(const char* szMarket, const char* szCode, float fHigh, float fLow, const std::string& sSound,
                        bool bWithSound)
{
    std::string r(bWithSound ? 296 : 36, '\0');
    std::memcpy(&r[0], szMarket, std::min<size_t>(9, std::strlen(szMarket)));
    std::memcpy(&r[9], szCode, std::min<size_t>(7, std::strlen(szCode)));
    float aLimits[5] = {fHigh, fLow, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::quiet_NaN()};
    std::memcpy(&r[16], aLimits, 20);
    if (bWithSound)
        std::memcpy(&r[36], sSound.data(), std::min<size_t>(260, sSound.size()));
    return r;
}

std::string AlarmFile(const char* szMagic, uint32_t uFlags, const std::vector<std::string>& records)
{
    std::string s(szMagic, 6);
    s.append(reinterpret_cast<const char*>(&uFlags), 4);
    for (const std::string& r : records)
        s += r;
    return s;
}

std::string DealRecord(const DealData& d, const char* szMarket1, const char* szCode1, const char* szMarket2 = "",
                       const char* szCode2 = "")
{
    DealData_Save r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.deal = d;
    std::strncpy(r.szMarket1, szMarket1, 8);
    std::strncpy(r.szCode1, szCode1, 6);
    std::strncpy(r.szMarket2, szMarket2, 8);
    std::strncpy(r.szCode2, szCode2, 6);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

class StoreTest : public TradingTest {
protected:
    std::unique_ptr<TAlarmStore> Open()
    {
        return std::make_unique<TAlarmStore>(m_sUser.c_str(), nullptr, [this] { return m_uTick; });
    }
    DWORD m_uTick = 1000;
};

} // namespace

TEST_F(StoreTest, OldAlarmFileLoadsWithoutSoundsAndIsWrittenInTheNewVersion)
{
    float fNaN = std::numeric_limits<float>::quiet_NaN();
    PutFile(UserFile("ALARM.SET"), AlarmFile("MQAS03", 2, {AlarmRecord("sh", "600001", 12.5f, fNaN, "", false),
                                                          AlarmRecord("XX", "600001", 1, 1, "", false),
                                                          AlarmRecord("", "600001", 1, 1, "", false),
                                                          AlarmRecord("SH", "999999", 1, 1, "", false)}));
    auto store = Open();
    ASSERT_EQ(store->m_aAlarms.GetSize(), 1);
    const AlarmData& a = store->m_aAlarms.GetAt(0);
    EXPECT_EQ(a.stkStock, STKPTR(SH, 0, 1));
    EXPECT_EQ(a.fPriceHigh, 12.5f);
    EXPECT_TRUE(std::isnan(a.fPriceLow));
    EXPECT_STREQ(a.szSound, "");
    EXPECT_EQ(a.uFlags, 0u);
    EXPECT_EQ(store->m_bSound, 0);
    EXPECT_EQ(store->m_bPopup, 1);
    ASSERT_TRUE(store->SaveAlarms());
    std::string s = TakeFile(UserFile("ALARM.SET"));
    ASSERT_EQ(s.size(), 10u + 296u);
    EXPECT_EQ(s.substr(0, 6), "MQAS04");
    EXPECT_EQ(s[6], 2);
    EXPECT_EQ(std::string(s.data() + 10), "SH");
    EXPECT_EQ(std::string(s.data() + 19), "600001");
}

TEST_F(StoreTest, AlarmFileKeepsAHundredWholeAndSafeRecords)
{
    PutFile(m_tree.Native("bell.wav"), "RIFF");
    std::string sBell = m_tree.Program("bell.wav");
    std::vector<std::string> records;
    records.push_back(AlarmRecord("SH", "600000", 10, 9, sBell, true));
    records.push_back(AlarmRecord("SH", "600000", 10, 9, m_tree.Program("gone.wav"), true));
    std::string sNoNul = AlarmRecord("SH", "600000", 10, 9, "", true);
    std::memset(&sNoNul[9], 'A', 7); // a code without its end
    records.push_back(sNoNul);
    records.push_back(AlarmRecord("SH", "600000", std::numeric_limits<float>::infinity(), 9, "", true));
    std::string sLongSound = AlarmRecord("SH", "600000", 10, 9, "", true);
    std::memset(&sLongSound[36], 'x', 260);
    records.push_back(sLongSound);
    while (records.size() < 150)
        records.push_back(AlarmRecord("SH", "600002", 5, 4, "", true));
    std::string sFile = AlarmFile("MQAS04", 3, records) + "tail";
    PutFile(UserFile("ALARM.SET"), sFile);
    auto store = Open();
    // 100 records read; the code without its end and the infinite limit dropped.
    ASSERT_EQ(store->m_aAlarms.GetSize(), 98);
    EXPECT_EQ(std::string(store->m_aAlarms.GetAt(0).szSound), sBell);
    EXPECT_STREQ(store->m_aAlarms.GetAt(1).szSound, ""); // its file is gone
    EXPECT_STREQ(store->m_aAlarms.GetAt(2).szSound, ""); // no end within its field
    EXPECT_EQ(store->m_aAlarms.GetAt(3).stkStock, STKPTR(SH, 0, 2));
    EXPECT_EQ(store->m_bSound, 1);
    EXPECT_EQ(store->m_bPopup, 1);
}

TEST_F(StoreTest, AddingAndRemovingAlarmsSavesAndChecksBounds)
{
    auto store = Open();
    AlarmData a {};
    a.stkStock = STKPTR(SH, 0, 0);
    a.fPriceHigh = 10;
    a.uFlags = AF_PRICE_HIGH;
    a.tmTrigger.wYear = 2024;
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(store->AddAlarm(&a), i);
    EXPECT_EQ(a.uFlags, 0u);
    EXPECT_EQ(a.tmTrigger.wYear, 0);
    EXPECT_EQ(store->m_aAlarms.GetAt(0).uFlags, 0u);
    EXPECT_EQ(store->AddAlarm(&a), -1);
    EXPECT_EQ(store->m_aAlarms.GetSize(), 100);
    EXPECT_EQ(TakeFile(UserFile("ALARM.SET")).size(), 10u + 100u * 296u);
    EXPECT_FALSE(store->RemoveItem(-1, 0));
    EXPECT_FALSE(store->RemoveItem(100, 0));
    EXPECT_FALSE(store->RemoveItem(0, 2));
    EXPECT_FALSE(store->RemoveItem(0, 1)); // no conditions
    EXPECT_TRUE(store->RemoveItem(99, 0));
    EXPECT_EQ(TakeFile(UserFile("ALARM.SET")).size(), 10u + 99u * 296u);
}

TEST_F(StoreTest, ConditionsRoundTripAndBrokenRecordsAreDropped)
{
    DealData price = PriceDeal(STKPTR(SH, 0, 1), 1, 7, 12.5f, 1, 2);
    price.nOffset1 = 2;
    price.nPriceMode = 2;
    price.fPrice = 12.25f;
    price.nState = DS_TRIGGERED;
    DealData batching = PriceDeal(STKPTR(SHFE, 0, 0), 0, 4, 3500);
    batching.nBatch = 1;
    batching.uBatchLots = 3;
    batching.nState = DS_BATCHING;
    std::memset(batching.abReserved, 0x5A, sizeof batching.abReserved);
    DealData spread = SpreadDeal(STKPTR(SHFE, 0, 0), STKPTR(SHFE, 0, 1), 1, 1, -3.5f);
    DealData ratio = spread;
    ratio.nType = DT_RATIO;
    DealData badType = price;
    badType.nType = 4;
    DealData badState = price;
    badState.nState = 3;
    DealData badDirection = price;
    badDirection.nDirection1 = 2;
    DealData badFloat = price;
    badFloat.fTrigger = std::numeric_limits<float>::infinity();
    DealData zeroBatch = price;
    zeroBatch.nBatch = 1;
    zeroBatch.uBatchLots = 0;
    zeroBatch.uBatchSeconds = 1;
    std::string s = "MQDL03";
    s += DealRecord(price, "SH", "600001", "XX", "nope"); // a price condition keeps an unknown second
    s += DealRecord(batching, "shfe", "31cu06");
    s += DealRecord(spread, "SHFE", "31CU06", "SHFE", "32AU06");
    s += DealRecord(spread, "SHFE", "31CU06", "SHFE", "gone"); // a spread needs both
    s += DealRecord(ratio, "SHFE", "31CU06", "SHFE", "32AU06");
    s += DealRecord(badType, "SH", "600001");
    s += DealRecord(badState, "SH", "600001");
    s += DealRecord(badDirection, "SH", "600001");
    s += DealRecord(badFloat, "SH", "600001");
    s += DealRecord(zeroBatch, "SH", "600001");
    s += "partial";
    PutFile(UserFile("DEALLIST.SET"), s);
    m_uTick = 777;
    auto store = Open();
    ASSERT_EQ(store->m_aDeals.GetSize(), 5);
    auto same = [](const DealData& a, const DealData& b) {
        // Everything but the references, the last batch and the reserved bytes.
        DealData x = a, y = b;
        x.stk1 = y.stk1;
        x.stk2 = y.stk2;
        std::memset(x.abReserved, 0, 16);
        std::memset(y.abReserved, 0, 16);
        if (x.nState == DS_BATCHING) {
            SetDealLastBatch(x, 0);
            SetDealLastBatch(y, 0);
        }
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    EXPECT_TRUE(same(store->m_aDeals.GetAt(0), price));
    EXPECT_EQ(store->m_aDeals.GetAt(0).stk1, STKPTR(SH, 0, 1));
    EXPECT_TRUE(same(store->m_aDeals.GetAt(1), batching));
    EXPECT_EQ(DealLastBatch(store->m_aDeals.GetAt(1)), 777u); // the interval starts again
    EXPECT_EQ(store->m_aDeals.GetAt(1).nState, DS_BATCHING);
    EXPECT_TRUE(same(store->m_aDeals.GetAt(2), spread));
    EXPECT_EQ(store->m_aDeals.GetAt(2).stk2, STKPTR(SHFE, 0, 1));
    EXPECT_EQ(store->m_aDeals.GetAt(3).nType, DT_RATIO);
    // No lots per batch is one batch; the interval is at least 5 s.
    EXPECT_EQ(store->m_aDeals.GetAt(4).nBatch, 0);
    EXPECT_EQ(store->m_aDeals.GetAt(4).uBatchSeconds, 5);
    // Identities are distinct and survive a save and a load (a market re-initialisation).
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; i++)
        ids.push_back(DealId(store->m_aDeals.GetAt(i)));
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 5u);
    store->Save();
    store->Load();
    ASSERT_EQ(store->m_aDeals.GetSize(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(DealId(store->m_aDeals.GetAt(i)), ids[size_t(i)]);
    EXPECT_TRUE(same(store->m_aDeals.GetAt(0), price));
}

TEST_F(StoreTest, UpToTwoHundredConditionsLoadAndTheFormStopsAtAHundred)
{
    std::string s = "MQDL03";
    for (int i = 0; i < 250; i++)
        s += DealRecord(PriceDeal(STKPTR(SH, 0, 0), 0, 1, float(i + 1)), "SH", "600000");
    PutFile(UserFile("DEALLIST.SET"), s);
    auto store = Open();
    EXPECT_EQ(store->m_aDeals.GetSize(), 200);
    EXPECT_EQ(store->m_aDeals.GetAt(199).fTrigger, 200.0f);
    EXPECT_EQ(store->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 1)), 0u);
    store->m_aDeals.SetSize(99);
    uint32_t uId = store->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 1));
    EXPECT_NE(uId, 0u);
    EXPECT_EQ(store->FindDeal(uId), 99);
    // Saved at once.
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET")).size(), 6u + 100u * 104u);
    EXPECT_TRUE(store->RemoveDeal(uId));
    EXPECT_FALSE(store->RemoveDeal(uId));
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET")).size(), 6u + 99u * 104u);
}

// A change the file did not take is not kept: the operation says it failed, the list stays
// as the file holds it, and the user is told once per file until a save succeeds again.
TEST_F(StoreTest, FailedSavesAreToldAndTheListsKeepWhatTheFilesHold)
{
    auto store = Open();
    AlarmData a {};
    a.stkStock = STKPTR(SH, 0, 0);
    a.fPriceHigh = 10;
    a.fPriceLow = a.fTradeVolume = a.fVolume = a.fAmount = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(store->AddAlarm(&a), 0);
    const uint32_t uKept = store->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 10));
    ASSERT_NE(uKept, 0u);
    BlockUserFile("ALARM.SET");
    BlockUserFile("DEALLIST.SET");

    EXPECT_EQ(store->AddAlarm(&a), -1);
    AlarmData b = a;
    b.fPriceHigh = 20;
    EXPECT_FALSE(store->ReplaceAlarm(0, &b));
    EXPECT_FALSE(store->RemoveItem(0, 0));
    EXPECT_FALSE(store->ClearAlarms());
    ASSERT_EQ(store->m_aAlarms.GetSize(), 1);
    EXPECT_EQ(store->m_aAlarms.GetAt(0).fPriceHigh, 10.0f);
    EXPECT_EQ(store->AddDeal(PriceDeal(STKPTR(SH, 0, 1), 0, 1, 10)), 0u);
    EXPECT_FALSE(store->RemoveDeal(uKept));
    EXPECT_FALSE(store->RemoveItem(0, 1));
    ASSERT_EQ(store->m_aDeals.GetSize(), 1);
    EXPECT_EQ(DealId(store->m_aDeals.GetAt(0)), uKept);

    store->ReportSaveFailures(nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("价格预警无法保存"), std::string::npos) << m_boxes[0];
    EXPECT_NE(m_boxes[0].find("条件单无法保存"), std::string::npos) << m_boxes[0];
    store->ReportSaveFailures(nullptr);
    EXPECT_EQ(m_boxes.size(), 1u) << "told once while the saves keep failing";

    UnblockUserFile("DEALLIST.SET");
    EXPECT_TRUE(store->RemoveDeal(uKept));
    BlockUserFile("DEALLIST.SET");
    EXPECT_FALSE(store->SaveDeals());
    store->ReportSaveFailures(nullptr);
    ASSERT_EQ(m_boxes.size(), 2u) << "failing again after a good save is told again";
    EXPECT_EQ(m_boxes[1].find("价格预警"), std::string::npos) << m_boxes[1];
}
