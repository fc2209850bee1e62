// The alarm and condition files: every version made here, read back, written again.
#include "TradingFixture.h"

#include "dio/NameTableMove.h"

#include <limits>
#include <set>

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
    // The instruments not known now are kept unlisted; the record without a market is set
    // aside with the file.
    ASSERT_EQ(store->m_aAlarms.GetSize(), 1);
    EXPECT_EQ(store->UnlistedAlarms(), 2u);
    EXPECT_TRUE(IsFile(UserFile("ALARM.SET.damaged")));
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
    ASSERT_EQ(s.size(), 10u + 3u * 296u);
    EXPECT_EQ(s.substr(0, 6), "MQAS04");
    EXPECT_EQ(s[6], 2);
    EXPECT_EQ(std::string(s.data() + 10), "SH");
    EXPECT_EQ(std::string(s.data() + 19), "600001");
    // The unlisted ones follow the list, as they were.
    EXPECT_EQ(std::string(s.data() + 10 + 296), "XX");
    EXPECT_EQ(std::string(s.data() + 10 + 2 * 296 + 9), "999999");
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
    // 100 listed, the rest kept unlisted; the code without its end, the infinite limit and
    // the tail only in the copy set aside.
    ASSERT_EQ(store->m_aAlarms.GetSize(), 100);
    EXPECT_EQ(store->UnlistedAlarms(), 48u);
    EXPECT_EQ(TakeFile(UserFile("ALARM.SET.damaged")), sFile);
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
    EXPECT_EQ(store->UnlistedDeals(), 1u); // the spread whose second is gone
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET.damaged")), s);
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
    // As stored, though no lots per batch places one order and batches wait at least 5 s.
    EXPECT_TRUE(same(store->m_aDeals.GetAt(4), zeroBatch));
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

// Batch settings below what the form takes (no lots per batch, an interval under 5 s, those of
// unbatched conditions above all) are the placing's to read: the file gets them back as it
// gave them, every byte but the reserved ones, which carry the identity.
TEST_F(StoreTest, AConditionsBytesComeBackAsSaved)
{
    DealData unbatched = PriceDeal(STKPTR(SH, 0, 1), 1, 7, 12.5f);
    unbatched.uBatchSeconds = 0;
    DealData noBatchLots = PriceDeal(STKPTR(SHFE, 0, 0), 0, 4, 3500, 1, 2);
    noBatchLots.nBatch = 1;
    noBatchLots.uBatchSeconds = 1;
    noBatchLots.nState = DS_TRIGGERED;
    DealData shortInterval = noBatchLots;
    shortInterval.uBatchLots = 3;
    shortInterval.uBatchSeconds = 4;
    shortInterval.nState = DS_WAITING;
    DealData spread = SpreadDeal(STKPTR(SHFE, 0, 0), STKPTR(SHFE, 0, 1), 1, 2, -3.5f);
    spread.uBatchSeconds = 0;
    const std::vector<std::string> records = {
        DealRecord(unbatched, "SH", "600001", "SH", "600000"),
        DealRecord(noBatchLots, "SHFE", "31CU06", "SH", "600000"),
        DealRecord(shortInterval, "SHFE", "31CU06", "SH", "600000"),
        DealRecord(spread, "SHFE", "31CU06", "SHFE", "32AU06"),
    };
    std::string sFile = "MQDL03";
    for (const std::string& r : records)
        sFile += r;
    PutFile(UserFile("DEALLIST.SET"), sFile);
    auto store = Open();
    ASSERT_EQ(store->m_aDeals.GetSize(), 4);
    store->Save();
    const std::string sSaved = TakeFile(UserFile("DEALLIST.SET"));
    ASSERT_EQ(sSaved.size(), sFile.size());
    const size_t nReserved = offsetof(DealData, abReserved);
    for (size_t k = 0; k < records.size(); k++) {
        const std::string sRecord = sSaved.substr(6 + k * sizeof(DealData_Save), sizeof(DealData_Save));
        EXPECT_EQ(sRecord.substr(0, nReserved), records[k].substr(0, nReserved)) << "record " << k;
        EXPECT_EQ(sRecord.substr(sizeof(DealData)), records[k].substr(sizeof(DealData))) << "record " << k;
    }
}

TEST_F(StoreTest, UpToTwoHundredConditionsLoadAndTheFormStopsAtAHundred)
{
    std::string s = "MQDL03";
    for (int i = 0; i < 250; i++)
        s += DealRecord(PriceDeal(STKPTR(SH, 0, 0), 0, 1, float(i + 1)), "SH", "600000");
    PutFile(UserFile("DEALLIST.SET"), s);
    auto store = Open();
    EXPECT_EQ(store->m_aDeals.GetSize(), 200);
    EXPECT_EQ(store->UnlistedDeals(), 50u); // kept in the file
    EXPECT_EQ(store->m_aDeals.GetAt(199).fTrigger, 200.0f);
    EXPECT_EQ(store->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 1)), 0u);
    store->m_aDeals.SetSize(99);
    uint32_t uId = store->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 1));
    EXPECT_NE(uId, 0u);
    EXPECT_EQ(store->FindDeal(uId), 99);
    // Saved at once, the unlisted after the list.
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET")).size(), 6u + 150u * 104u);
    EXPECT_TRUE(store->RemoveDeal(uId));
    EXPECT_FALSE(store->RemoveDeal(uId));
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET")).size(), 6u + 149u * 104u);
}

// A change the file did not take is not kept: the operation says it failed, the list stays
// as the file holds it, and the user is told once per file until a save succeeds again.
TEST_F(StoreTest, FailedSavesAreToldAndTheListsKeepWhatTheFilesHold)
{
    auto store = Open();
    AlarmData a = PriceAlarm(STKPTR(SH, 0, 0), 10);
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

// A file that cannot be read whole (another version, a cut header, a torn tail, a record
// that cannot be read) is set aside under a name no later one takes, the user is told, and
// what could be read goes back in its place: a quit saves nothing over the damaged bytes.
TEST_F(StoreTest, DamagedFilesAreSetAsideToldAndNeverSavedOver)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::string> alarms = {AlarmRecord("SH", "600000", 10, fNaN, "", true),
                                             AlarmRecord("SH", "600001", 11, fNaN, "", true),
                                             AlarmRecord("SHFE", "31CU06", 12, fNaN, "", true),
                                             AlarmRecord("SHFE", "32AU06", 13, fNaN, "", true)};
    std::string deals;
    for (int i = 0; i < 3; i++)
        deals += DealRecord(PriceDeal(STKPTR(SH, 0, WORD(i)), 0, 1, float(20 + i)), "SH", kStocks[i].szCode);
    DealData badType = PriceDeal(STKPTR(SH, 0, 0), 0, 1, 30);
    badType.nType = 9;
    struct CASE {
        const char* szName;
        const char* szFile;
        std::string bytes;
        int nListed; // what loads, and what a reopening after the quit lists
    };
    const CASE cases[] = {
        {"alarms of another version", "ALARM.SET", AlarmFile("MQAS05", 3, alarms), 0},
        {"a cut alarm header", "ALARM.SET", std::string("MQAS0"), 0},
        {"a torn alarm tail", "ALARM.SET", AlarmFile("MQAS04", 3, alarms) + "torn", 4},
        {"conditions of another version", "DEALLIST.SET", "MQDL04" + deals, 0},
        {"a torn condition tail", "DEALLIST.SET", "MQDL03" + deals + "torn", 3},
        {"an unreadable condition", "DEALLIST.SET", "MQDL03" + deals + DealRecord(badType, "SH", "600000"), 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        for (const char* szName : {"ALARM.SET", "DEALLIST.SET", "ALARM.SET.damaged", "DEALLIST.SET.damaged"})
            std::filesystem::remove(UserFile(szName));
        PutFile(UserFile(c.szFile), c.bytes);
        const bool bAlarms = std::string(c.szFile) == "ALARM.SET";
        auto store = Open();
        EXPECT_EQ(bAlarms ? store->m_aAlarms.GetSize() : store->m_aDeals.GetSize(), c.nListed);
        const std::vector<std::string> notices = store->TakeNotices();
        EXPECT_EQ(notices.size(), 1u);
        for (const std::string& sNotice : notices)
            EXPECT_NE(GbkToUtf8(sNotice).find(std::string(c.szFile) + ".damaged"), std::string::npos)
                << GbkToUtf8(sNotice);
        store.reset(); // the quit saves both lists
        EXPECT_EQ(TakeFile(UserFile((std::string(c.szFile) + ".damaged").c_str())), c.bytes);
        store = Open();
        EXPECT_EQ(bAlarms ? store->m_aAlarms.GetSize() : store->m_aDeals.GetSize(), c.nListed);
        EXPECT_TRUE(store->TakeNotices().empty()) << "the file written back is whole";
    }

    // A second damaged file takes the next free name; the first copy stays as it was.
    PutFile(UserFile("DEALLIST.SET"), "junk");
    Open()->ReportNotices(nullptr);
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET.damaged2")), "junk");
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET.damaged")), cases[5].bytes);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("条件单文件已损坏或版本不符"), std::string::npos) << m_boxes[0];

    // A file there that cannot be read is not damage: left alone, and no save goes over it.
    BlockUserFile("ALARM.SET");
    auto store = Open();
    AlarmData a = PriceAlarm(STKPTR(SH, 0, 0), 10);
    EXPECT_EQ(store->AddAlarm(&a), -1);
    store->ReportSaveFailures(nullptr);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].find("价格预警文件无法读取"), std::string::npos) << m_boxes[1];
    EXPECT_FALSE(IsFile(UserFile("ALARM.SET.damaged")));
    EXPECT_TRUE(IsFile(UserFile("ALARM.SET/keep")));
}

// The notices that name a file of the store name it by its full path, however the user
// folder is written: a failed save, a placed order the log cannot take, and a damaged file
// that cannot be set aside.
TEST_F(StoreTest, NoticesNameTheFilesByTheirFullPaths)
{
    const char* szUser = "..\\user\\"; // from the program folder
    {
        TAlarmStore store(szUser, nullptr);
        BlockUserFile("ALARM.SET");
        BlockUserFile("Dealed.dat");
        AlarmData a = PriceAlarm(STKPTR(SH, 0, 0), 10);
        EXPECT_EQ(store.AddAlarm(&a), -1);
        EXPECT_FALSE(store.LogPlaced(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 10)));
        store.ReportSaveFailures(nullptr);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].find("价格预警无法保存：" + UserFile("ALARM.SET") + "\n"), std::string::npos) << m_boxes[0];
        EXPECT_NE(m_boxes[0].find("已下单记录无法写入：" + UserFile("Dealed.dat") + "\n"), std::string::npos)
            << m_boxes[0];
        UnblockUserFile("ALARM.SET");
        UnblockUserFile("Dealed.dat");
    }
    std::filesystem::remove(UserFile("DEALLIST.SET"));
    PutFile(UserFile("DEALLIST.SET"), "junk");
    PutFile(UserFile("DEALLIST.SET.damaged"), "");
    for (int i = 2; i < 1000; i++)
        PutFile(UserFile(("DEALLIST.SET.damaged" + std::to_string(i)).c_str()), "");
    TAlarmStore(szUser, nullptr).ReportNotices(nullptr);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "提示: 条件单文件已损坏或版本不符，也无法另存，已原样保留，不会写入：\n" + UserFile("DEALLIST.SET"));
    EXPECT_EQ(TakeFile(UserFile("DEALLIST.SET")), "junk");
}

// Alarms and conditions on instruments the name tables do not know now (a start without
// them, an expired month, another server's market) stay in the files through every save and
// come back when the instrument does.
TEST_F(StoreTest, RecordsOfUnknownInstrumentsStayInTheFilesAndComeBack)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    PutFile(UserFile("ALARM.SET"), AlarmFile("MQAS04", 1, {AlarmRecord("SH", "600000", 10, fNaN, "", true),
                                                          AlarmRecord("SHFE", "37RB01", 11, fNaN, "", true),
                                                          AlarmRecord("DCE", "m2409", 12, 2, "", true)}));
    const DealData known = PriceDeal(STKPTR(SH, 0, 1), 0, 1, 20);
    DealData later = PriceDeal(STKPTR(SHFE, 0, 0), 1, 2, 21);
    later.nState = DS_TRIGGERED;
    // An identity this system gave it (the bytes the store marks its own with).
    const uint32_t uLaterId = 2;
    std::memcpy(later.abReserved, &uLaterId, 4);
    later.abReserved[5] = 0xA5;
    later.abReserved[6] = 0x5A;
    const DealData spread = SpreadDeal(STKPTR(SHFE, 0, 0), STKPTR(SHFE, 0, 1), 1, 1, 22);
    PutFile(UserFile("DEALLIST.SET"), "MQDL03" + DealRecord(known, "SH", "600001") + DealRecord(later, "SHFE", "37RB01")
                                          + DealRecord(spread, "SHFE", "31CU06", "DCE", "m2409"));
    auto limits = [](const TAlarmStore& store) {
        std::vector<float> v;
        for (int i = 0; i < store.m_aAlarms.GetSize(); i++)
            v.push_back(store.m_aAlarms.GetAt(i).fPriceHigh);
        return v;
    };
    auto triggers = [](const TAlarmStore& store) {
        std::vector<float> v;
        for (int i = 0; i < store.m_aDeals.GetSize(); i++)
            v.push_back(store.m_aDeals.GetAt(i).fTrigger);
        return v;
    };

    // A start without name tables: nothing listed, nothing lost at the quit.
    DeleteMarkets();
    {
        auto store = Open();
        EXPECT_EQ(store->m_aAlarms.GetSize(), 0);
        EXPECT_EQ(store->m_aDeals.GetSize(), 0);
        EXPECT_EQ(store->UnlistedAlarms(), 3u);
        EXPECT_EQ(store->UnlistedDeals(), 3u);
        EXPECT_TRUE(store->TakeNotices().empty()) << "no damage";
    }

    // This server's tables: what they know is listed, and the list's changes keep the rest.
    AddMarket(SH, "SH", kStocks, int(std::size(kStocks)));
    AddMarket(SHFE, "SHFE", kFutures, int(std::size(kFutures)));
    {
        auto store = Open();
        EXPECT_EQ(limits(*store), (std::vector<float> {10}));
        EXPECT_EQ(triggers(*store), (std::vector<float> {20}));
        AlarmData a = PriceAlarm(STKPTR(SH, 0, 2), 13);
        ASSERT_EQ(store->AddAlarm(&a), 1);
        ASSERT_NE(store->AddDeal(PriceDeal(STKPTR(SH, 0, 2), 0, 1, 23)), 0u);
        ASSERT_TRUE(store->ClearAlarms()) << "clears what the list shows";
        ASSERT_EQ(store->AddAlarm(&a), 0);
        // A reader of the first records reads the list.
        const std::string file = TakeFile(UserFile("ALARM.SET"));
        ASSERT_EQ(file.size(), 10u + 3u * 296u);
        EXPECT_EQ(std::string(file.data() + 19), "600002");
    }

    // The month and the market come back (a market re-initialisation): every record is there.
    ROW futures[std::size(kFutures) + 1];
    std::copy(std::begin(kFutures), std::end(kFutures), futures);
    futures[std::size(kFutures)] = {"37RB01", "螺纹", 1, 1, 0, "rb0612"};
    const ROW dce[] = {{"a2409", "豆一", 1, 1, 0, nullptr}, {"m2409", "豆粕", 1, 1, 0, nullptr}};
    auto store = Open();
    store->Save();
    AddMarket(SHFE, "SHFE", futures, int(std::size(futures)));
    AddMarket(4, "DCE", dce, int(std::size(dce)));
    store->Load();
    EXPECT_EQ(limits(*store), (std::vector<float> {13, 11, 12}));
    EXPECT_EQ(store->m_aAlarms.GetAt(1).stkStock, STKPTR(SHFE, 0, WORD(std::size(kFutures))));
    EXPECT_EQ(store->m_aAlarms.GetAt(2).fPriceLow, 2.0f);
    EXPECT_EQ(store->m_aAlarms.GetAt(2).stkStock, STKPTR(4, 0, 1));
    EXPECT_EQ(store->UnlistedAlarms(), 0u);
    EXPECT_EQ(triggers(*store), (std::vector<float> {20, 23, 21, 22}));
    EXPECT_EQ(store->m_aDeals.GetAt(2).nState, DS_TRIGGERED);
    EXPECT_EQ(store->m_aDeals.GetAt(2).nDirection1, 1);
    EXPECT_EQ(store->m_aDeals.GetAt(3).stk2, STKPTR(4, 0, 1));
    EXPECT_EQ(store->UnlistedDeals(), 0u);
    std::set<uint32_t> ids;
    for (int i = 0; i < store->m_aDeals.GetSize(); i++)
        ids.insert(DealId(store->m_aDeals.GetAt(i)));
    EXPECT_EQ(ids.size(), 4u) << "every condition has an identity of its own";
    EXPECT_EQ(DealId(store->m_aDeals.GetAt(2)), uLaterId) << "no new condition took the identity of one kept";
}

// A condition the form holds whose instrument leaves the tables (a market re-initialisation
// in the meantime) is replaced, removed or let go where it is kept: never two of it.
TEST_F(StoreTest, AHeldConditionWhoseInstrumentLeftIsReplacedWhereItIsKept)
{
    auto futures = [] { AddMarket(SHFE, "SHFE", kFutures, int(std::size(kFutures))); };
    auto leave = [] {
        delete g_apMarkets[SHFE];
        g_apMarkets[SHFE] = nullptr;
    };
    struct CASE {
        const char* szName;
        std::function<bool(TAlarmStore&, uint32_t)> end; // what the form does at its end
        std::vector<float> back; // the triggers listed once the market is back
    } cases[] = {
        {"saved", [](TAlarmStore& s, uint32_t u) { return s.AddDeal(PriceDeal(STKPTR(SH, 0, 1), 0, 1, 31), u) != 0; },
         {30, 31}},
        {"deleted", [](TAlarmStore& s, uint32_t u) { return s.RemoveDeal(u); }, {30}},
        {"cancelled", [](TAlarmStore& s, uint32_t u) { return s.HoldDeal(u, false); }, {30, 21}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        std::filesystem::remove(UserFile("DEALLIST.SET"));
        futures();
        {
            auto store = Open();
            ASSERT_NE(store->AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 30)), 0u);
            const uint32_t uHeld = store->AddDeal(PriceDeal(STKPTR(SHFE, 0, 0), 0, 1, 21));
            ASSERT_NE(uHeld, 0u);
            ASSERT_TRUE(store->HoldDeal(uHeld, true));
            // As a market re-initialisation goes: saved, the tables made again, loaded.
            store->Save();
            leave();
            store->Load();
            ASSERT_EQ(store->UnlistedDeals(), 1u);
            EXPECT_TRUE(store->HasDealRoom(uHeld));
            EXPECT_TRUE(c.end(*store, uHeld));
            EXPECT_EQ(store->UnlistedDeals(), 0u + (std::string(c.szName) == "cancelled"));
        }
        futures();
        auto store = Open();
        std::vector<float> triggers;
        for (int i = 0; i < store->m_aDeals.GetSize(); i++)
            triggers.push_back(store->m_aDeals.GetAt(i).fTrigger);
        EXPECT_EQ(triggers, c.back);
        EXPECT_EQ(store->UnlistedDeals(), 0u);
    }
}

// Records kept for unknown instruments count against what a file may hold: the lists take no
// more than the file can give back, so a full file loads whole, with no damage told.
TEST_F(StoreTest, AFileFullOfUnknownInstrumentsTakesNoMoreAndLoadsWhole)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::string> alarms(size_t(ALARM_FILE_MAX) - 1, AlarmRecord("DCE", "m2409", 12, fNaN, "", true));
    PutFile(UserFile("ALARM.SET"), AlarmFile("MQAS04", 1, alarms));
    std::string deals = "MQDL03";
    for (int i = 0; i < DEAL_FILE_MAX - 1; i++)
        deals += DealRecord(PriceDeal(STKPTR(SH, 0, 0), 0, 1, 20), "DCE", "m2409");
    PutFile(UserFile("DEALLIST.SET"), deals);
    {
        auto store = Open();
        EXPECT_EQ(store->UnlistedAlarms(), size_t(ALARM_FILE_MAX) - 1);
        EXPECT_EQ(store->UnlistedDeals(), size_t(DEAL_FILE_MAX) - 1);
        AlarmData a = PriceAlarm(STKPTR(SH, 0, 0), 10);
        EXPECT_TRUE(store->HasAlarmRoom());
        EXPECT_EQ(store->AddAlarm(&a), 0);
        EXPECT_FALSE(store->HasAlarmRoom());
        EXPECT_EQ(store->AddAlarm(&a), -1) << "a thousand and first record would not load back";
        EXPECT_TRUE(store->HasDealRoom());
        const uint32_t uId = store->AddDeal(PriceDeal(STKPTR(SH, 0, 1), 0, 1, 21));
        EXPECT_NE(uId, 0u);
        EXPECT_FALSE(store->HasDealRoom());
        EXPECT_EQ(store->AddDeal(PriceDeal(STKPTR(SH, 0, 1), 0, 1, 22)), 0u);
        // A condition the form modifies is replaced in its place: no more room is needed.
        ASSERT_TRUE(store->HoldDeal(uId, true));
        EXPECT_TRUE(store->HasDealRoom(uId));
        EXPECT_NE(store->AddDeal(PriceDeal(STKPTR(SH, 0, 1), 0, 1, 23), uId), 0u);
        EXPECT_EQ(store->m_aAlarms.GetSize(), 1);
        EXPECT_EQ(store->m_aDeals.GetSize(), 1);
    }
    auto store = Open();
    EXPECT_TRUE(store->TakeNotices().empty()) << "no damage";
    EXPECT_EQ(store->m_aAlarms.GetSize(), 1);
    EXPECT_EQ(store->UnlistedAlarms(), size_t(ALARM_FILE_MAX) - 1);
    EXPECT_EQ(store->m_aDeals.GetSize(), 1);
    EXPECT_EQ(store->UnlistedDeals(), size_t(DEAL_FILE_MAX) - 1);
    EXPECT_FALSE(IsFile(UserFile("ALARM.SET.damaged")));
    EXPECT_FALSE(IsFile(UserFile("DEALLIST.SET.damaged")));
}

// What the files cannot hold back is refused by the lists themselves, whoever adds it.
TEST_F(StoreTest, AnInfiniteLimitIsRefusedAndNothingChanges)
{
    const float fInf = std::numeric_limits<float>::infinity();
    auto store = Open();
    TAlarm plain;
    for (TAlarm* pAlarm : {static_cast<TAlarm*>(store.get()), &plain}) {
        AlarmData a = PriceAlarm(STKPTR(SH, 0, 0), 10);
        ASSERT_EQ(pAlarm->AddAlarm(&a), 0);
        for (float AlarmData::*pLimit : {&AlarmData::fPriceHigh, &AlarmData::fPriceLow, &AlarmData::fTradeVolume,
                                         &AlarmData::fVolume, &AlarmData::fAmount}) {
            AlarmData b = a;
            b.*pLimit = pLimit == &AlarmData::fPriceLow ? -fInf : fInf;
            EXPECT_EQ(pAlarm->AddAlarm(&b), -1);
            EXPECT_FALSE(pAlarm->ReplaceAlarm(0, &b));
        }
        ASSERT_EQ(pAlarm->m_aAlarms.GetSize(), 1);
        EXPECT_EQ(pAlarm->m_aAlarms.GetAt(0).fPriceHigh, 10.0f);
    }
    DealData d = PriceDeal(STKPTR(SH, 0, 0), 0, 1, fInf);
    EXPECT_EQ(store->AddDeal(d), 0u);
    d.fTrigger = 10;
    d.fPrice = -fInf;
    EXPECT_EQ(store->AddDeal(d), 0u);
    EXPECT_EQ(store->m_aDeals.GetSize(), 0);
    store.reset();
    EXPECT_EQ(Open()->m_aAlarms.GetSize(), 1);
}

// New name tables during the run: the lists follow their instruments with everything else as it
// was (state, identity, marks, trigger flags); what left goes unlisted under the codes it had, in
// front of what was unlisted before, the held condition included, and comes back with its
// instrument.
TEST_F(StoreTest, ANameTableMoveKeepsTheListsOnTheirInstruments)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    PutFile(UserFile("ALARM.SET"), AlarmFile("MQAS04", 3, {AlarmRecord("SHFE", "36PB01", 7, fNaN, "", true),
                                                          AlarmRecord("DCE", "m2409", 8, fNaN, "", true)}));
    auto store = Open();
    ASSERT_EQ(store->m_aAlarms.GetSize(), 1);
    store->m_aAlarms.GetAt(0).uFlags = AF_PRICE_HIGH;
    DealData triggered = PriceDeal(STKPTR(SHFE, 0, 1), 0, 1, 20); // 32AU06
    triggered.nState = DS_TRIGGERED;
    const uint32_t uTriggered = store->AddDeal(triggered);
    const uint32_t uHeld = store->AddDeal(PriceDeal(STKPTR(SHFE, 0, 2), 0, 1, 21)); // 33AB12
    DealData ratio = SpreadDeal(STKPTR(SHFE, 0, 3), STKPTR(SHFE, 0, 4), 1, 1, 22); // 34ZZ01, 35IF01
    ratio.nType = DT_RATIO;
    const uint32_t uRatio = store->AddDeal(ratio);
    ASSERT_TRUE(uTriggered && uHeld && uRatio);
    ASSERT_TRUE(store->HoldDeal(uHeld, true));

    // "33AB12" and "35IF01" delisted, the rest in another order.
    const ROW moved[] = {kFutures[5], kFutures[3], kFutures[1], kFutures[0]};
    CNameTableMove move(*g_apMarkets[SHFE]);
    AddMarket(SHFE, "SHFE", moved, int(std::size(moved)));
    move.Complete(*g_apMarkets[SHFE]);
    store->FollowNameTableMove(move);

    ASSERT_EQ(store->m_aAlarms.GetSize(), 1);
    EXPECT_EQ(store->m_aAlarms.GetAt(0).stkStock, STKPTR(SHFE, 0, 0));
    EXPECT_EQ(store->m_aAlarms.GetAt(0).uFlags, uint32_t(AF_PRICE_HIGH)) << "still triggered";
    ASSERT_EQ(store->m_aDeals.GetSize(), 1);
    const DealData& d = store->m_aDeals.GetAt(0);
    EXPECT_EQ(DealId(d), uTriggered);
    EXPECT_EQ(d.stk1, STKPTR(SHFE, 0, 2));
    EXPECT_EQ(d.nState, DS_TRIGGERED);
    EXPECT_EQ(store->UnlistedDeals(), 2u);
    EXPECT_EQ(store->UnlistedAlarms(), 1u);

    // The files: the listed under their codes, then the unlisted as they were.
    store->Save();
    const std::string sDeals = TakeFile(UserFile("DEALLIST.SET"));
    ASSERT_EQ(sDeals.size(), 6 + 3 * sizeof(DealData_Save));
    std::vector<std::string> codes;
    for (size_t at = 6; at < sDeals.size(); at += sizeof(DealData_Save)) {
        DealData_Save r;
        std::memcpy(static_cast<void*>(&r), sDeals.data() + at, sizeof r);
        codes.push_back(std::string(r.szCode1) + (r.deal.nType == DT_PRICE ? "" : "/" + std::string(r.szCode2)));
    }
    EXPECT_EQ(codes, (std::vector<std::string> {"32AU06", "33AB12", "34ZZ01/35IF01"}));

    // The form lets the held one go where it is kept; once its instrument is back it waits again.
    EXPECT_TRUE(store->HoldDeal(uHeld, false));
    AddMarket(SHFE, "SHFE", kFutures, int(std::size(kFutures)));
    store->Load();
    std::set<uint32_t> ids;
    for (int i = 0; i < store->m_aDeals.GetSize(); i++) {
        ids.insert(DealId(store->m_aDeals.GetAt(i)));
        EXPECT_FALSE(DealMarks(store->m_aDeals.GetAt(i)) & DEAL_HELD);
    }
    EXPECT_EQ(ids, (std::set<uint32_t> {uTriggered, uHeld, uRatio}));
    EXPECT_EQ(store->UnlistedDeals(), 0u);
}
