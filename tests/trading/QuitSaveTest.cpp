// The alarm store's save at the quit: it names the files it could not write, and the store
// saves again when it goes only what changed since.
#include "TradingFixture.h"

using namespace trading_test;

namespace {

class QuitSaveTest : public TradingTest {
protected:
    std::unique_ptr<TAlarmStore> Open() { return std::make_unique<TAlarmStore>(m_sUser.c_str(), nullptr); }
    // The flags word of the alarm file.
    uint32_t SavedFlags() const
    {
        const std::string s = TakeFile(UserFile("ALARM.SET"));
        uint32_t u = 0xFFFFFFFF;
        if (s.size() >= 10)
            std::memcpy(&u, s.data() + 6, 4);
        return u;
    }
};

} // namespace

TEST_F(QuitSaveTest, TheQuitSaveNamesWhatItCouldNotWriteAndTheEndSavesOnlyLaterChanges)
{
    auto store = Open();
    AlarmData a = PriceAlarm(STKPTR(SH, 0, 0), 10);
    ASSERT_EQ(store->AddAlarm(&a), 0);
    BlockUserFile("ALARM.SET");
    EXPECT_EQ(store->SaveAtQuit(), std::vector<std::string> {store->AlarmPath()});
    EXPECT_TRUE(IsFile(UserFile("DEALLIST.SET")));
    // Nothing changed since: the end does not write again (nor fail unseen).
    UnblockUserFile("ALARM.SET");
    store.reset();
    EXPECT_FALSE(IsFile(UserFile("ALARM.SET")));

    store = Open();
    ASSERT_TRUE(store->SaveAlarms());
    EXPECT_TRUE(store->SaveAtQuit().empty());
    EXPECT_EQ(SavedFlags(), 3u);
    // A switch turned after the quit's save is kept by the end.
    store->m_bSound = 0;
    store.reset();
    EXPECT_EQ(SavedFlags(), 2u);
}

// A placed order the log could not take is named by the quit's save while it has not been
// told yet, and then not told again; one told already is not named. A list's failure told
// with it stays to be told; a log that failed again after it took an order is named once.
TEST_F(QuitSaveTest, AnUntoldLogFailureIsNamedByTheQuitSaveOnce)
{
    struct CASE {
        const char* szName;
        bool bToldBefore;
        bool bAlarmFailsFirst; // an alarm save failed before the log
        bool bLogTookOneBetween; // the log failed, took an order, and failed again
    } cases[] = {
        {"not told yet", false, false, false},
        {"told before the quit", true, false, false},
        {"an alarm save failed first", false, true, false},
        {"the log failed again after it took an order", false, false, true},
    };
    const DealData d = PriceDeal(STKPTR(SH, 0, 0), 0, 1, 10);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        m_boxes.clear();
        auto store = Open();
        if (c.bAlarmFailsFirst) {
            BlockUserFile("ALARM.SET");
            EXPECT_FALSE(store->SaveAlarms());
        }
        BlockUserFile("Dealed.dat");
        EXPECT_FALSE(store->LogPlaced(d));
        if (c.bLogTookOneBetween) {
            UnblockUserFile("Dealed.dat");
            EXPECT_TRUE(store->LogPlaced(d));
            BlockUserFile("Dealed.dat");
            EXPECT_FALSE(store->LogPlaced(d));
        }
        if (c.bToldBefore) {
            store->ReportSaveFailures(nullptr);
            EXPECT_EQ(m_boxes.size(), 1u);
        }
        std::vector<std::string> want;
        if (c.bAlarmFailsFirst)
            want.push_back(store->AlarmPath());
        if (!c.bToldBefore)
            want.push_back(store->DealLogPath());
        EXPECT_EQ(store->SaveAtQuit(), want);
        store->ReportSaveFailures(nullptr);
        if (c.bAlarmFailsFirst) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_NE(m_boxes[0].find("价格预警无法保存：" + UserFile("ALARM.SET")), std::string::npos) << m_boxes[0];
            EXPECT_EQ(m_boxes[0].find("已下单记录"), std::string::npos) << m_boxes[0];
        } else {
            EXPECT_EQ(m_boxes.size(), c.bToldBefore ? 1u : 0u) << "told once";
        }
        UnblockUserFile("Dealed.dat");
        UnblockUserFile("ALARM.SET");
    }
}

// A file found there but unreadable at the start is never written, and the user was told so
// then: the quit's save does not name it again as one it could not write.
TEST_F(QuitSaveTest, AFileUnreadableAtTheStartIsNotNamedByTheQuitSave)
{
    BlockUserFile("ALARM.SET");
    BlockUserFile("DEALLIST.SET");
    auto store = Open();
    EXPECT_FALSE(store->SaveAlarms());
    EXPECT_FALSE(store->SaveDeals());
    EXPECT_TRUE(store->SaveAtQuit().empty());
    store.reset();
    UnblockUserFile("ALARM.SET");
    UnblockUserFile("DEALLIST.SET");
}

// A file there but unreadable at the start is named among the notices the first tick shows,
// by its full path, once however often the lists load again; nothing saved over it meanwhile.
TEST_F(QuitSaveTest, AFileUnreadableAtTheStartIsToldOnceByTheLoad)
{
    struct CASE {
        const char* szName;
        std::vector<const char*> blocked;
    } cases[] = {
        {"the alarms", {"ALARM.SET"}},
        {"the conditions", {"DEALLIST.SET"}},
        {"both", {"ALARM.SET", "DEALLIST.SET"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        for (const char* sz : c.blocked)
            BlockUserFile(sz);
        auto store = Open();
        std::vector<std::string> notices;
        for (const std::string& s : store->TakeNotices())
            notices.push_back(GbkToUtf8(s));
        ASSERT_EQ(notices.size(), c.blocked.size());
        for (size_t i = 0; i < c.blocked.size(); i++) {
            const bool bAlarms = std::string(c.blocked[i]) == "ALARM.SET";
            EXPECT_EQ(notices[i], std::string(bAlarms ? "价格预警文件无法读取，其中的预警没有载入；"
                                                      : "条件单文件无法读取，其中的条件单没有载入；")
                                      + "为免覆盖，本次不会写入：\n" + UserFile(c.blocked[i]));
        }
        store->Load();
        EXPECT_TRUE(store->TakeNotices().empty()) << "told once";
        EXPECT_TRUE(store->SaveAtQuit().empty());
        store.reset();
        for (const char* sz : c.blocked) {
            EXPECT_TRUE(IsFile(UserFile((std::string(sz) + "/keep").c_str())));
            UnblockUserFile(sz);
        }
    }
}
