// Bar and advice merges: where the answer goes among the file's records, which records a
// merge keeps, which answers it refuses, and how the file is written (extended in place, or
// replaced by a file written beside it).
#include "StoreFixture.h"

#include "dio/CacheMerge.h"
#include "include/QuoteFrame.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

BarRecord Bar(PackedDateTime t, DWORD uClose)
{
    BarRecord b {};
    b.m_tTime = t;
    b.m_uClose = uClose;
    return b;
}

PackedDateTime Minute(int i)
{
    return PackDateTime(2024, 3, 5, 9 + i / 60, i % 60);
}

// Minutes i of the old file close at 100 + i, those of the answer at 200 + i.
std::vector<BarRecord> Bars(std::initializer_list<int> minutes, DWORD uBase)
{
    std::vector<BarRecord> bars;
    for (int i : minutes)
        bars.push_back(Bar(Minute(i), uBase + DWORD(i)));
    return bars;
}

std::string Bytes(const std::vector<BarRecord>& bars)
{
    return std::string(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(BarRecord));
}

std::string Advice(DWORD uTime, char cText)
{
    std::string r(ADVICE_RECORD_SIZE, cText);
    PutWireU32(r.data(), uTime);
    return r;
}

class CacheMergeTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        CreateFolderPath("..\\data\\SH\\min");
        CreateFolderPath("..\\data\\SH\\advice");
    }
    std::string BarFile() const { return TakeFile(Native("data/SH/min/600000.min")); }
    void PutBars(const std::vector<BarRecord>& bars) { PutFile(Native("data/SH/min/600000.min"), Bytes(bars)); }
    bool Merge(const std::vector<BarRecord>& bars, int iKind = 4)
    {
        return MergeBarFile(m_szBars, bars.data(), iKind, int(bars.size()));
    }

    const char* m_szBars = "..\\data\\SH\\min\\600000.min";
    const char* m_szAdvice = "..\\data\\SH\\advice\\600000.adv";
};

TEST_F(CacheMergeTest, AnswerBarsGoBeforeAfterOrAmongTheFilesBarsAndReplaceEqualTimes)
{
    struct CASE {
        const char* szName;
        std::vector<BarRecord> old, answer, expected;
    } cases[] = {
        {"empty file", {}, Bars({1, 2}, 200), Bars({1, 2}, 200)},
        {"before", Bars({10, 11}, 100), Bars({5, 6}, 200), {Bar(Minute(5), 205), Bar(Minute(6), 206), Bar(Minute(10), 110), Bar(Minute(11), 111)}},
        {"after", Bars({5, 6}, 100), Bars({10}, 200), {Bar(Minute(5), 105), Bar(Minute(6), 106), Bar(Minute(10), 210)}},
        {"overlapping", Bars({5, 6, 7, 9}, 100), Bars({6, 8, 10}, 200),
         {Bar(Minute(5), 105), Bar(Minute(6), 206), Bar(Minute(7), 107), Bar(Minute(8), 208), Bar(Minute(9), 109), Bar(Minute(10), 210)}},
    };
    for (const CASE& c : cases) {
        PutBars(c.old);
        EXPECT_TRUE(Merge(c.answer)) << c.szName;
        EXPECT_EQ(BarFile(), Bytes(c.expected)) << c.szName;
    }
}

TEST_F(CacheMergeTest, DayBarsLoseTheirTimeAndAnswersOutOfOrderOrOfYearZeroAreRefusedWhole)
{
    PutBars({});
    std::vector<BarRecord> days = {Bar(PackDateTime(2024, 3, 4, 15, 0), 1), Bar(PackDateTime(2024, 3, 5, 15, 0), 2)};
    EXPECT_TRUE(Merge(days, 8));
    EXPECT_EQ(BarFile(), Bytes({Bar(PackDateTime(2024, 3, 4), 1), Bar(PackDateTime(2024, 3, 5), 2)}));

    std::string sBefore = BarFile();
    struct REFUSED {
        std::vector<BarRecord> answer;
        int iKind;
    } refused[] = {
        {Bars({3, 2}, 200), 4},
        {Bars({3, 3}, 200), 4},
        {{Bar(Minute(1), 1), Bar(PackDateTime(0, 3, 5, 10, 0), 2)}, 4},
        // Two bars of one day are one bar once their times are gone.
        {{Bar(PackDateTime(2024, 3, 6, 10, 0), 1), Bar(PackDateTime(2024, 3, 6, 15, 0), 2)}, 8},
    };
    for (const REFUSED& r : refused)
        EXPECT_FALSE(Merge(r.answer, r.iKind));
    EXPECT_EQ(BarFile(), sBefore);
}

// Bars given as a head and the bars behind it merge as the joined bars do, wherever the seam.
TEST_F(CacheMergeTest, HeadAndTailMergeAsTheirJoinedBars)
{
    struct CASE {
        const char* szName;
        std::vector<BarRecord> old, answer;
        int iKind;
    } cases[] = {
        {"appended to an empty file", {}, Bars({1, 2, 3, 4}, 200), 4},
        {"appended behind the file", Bars({1, 2}, 100), Bars({3, 4, 5}, 200), 4},
        {"among the file's bars", Bars({1, 3, 5, 7}, 100), Bars({2, 3, 4, 6}, 200), 4},
        {"days", {}, {Bar(PackDateTime(2024, 3, 4, 15, 0), 1), Bar(PackDateTime(2024, 3, 5, 15, 0), 2),
                      Bar(PackDateTime(2024, 3, 6, 15, 0), 3)}, 8},
        // Out of order across the seam: refused whole, whatever the split.
        {"out of order", Bars({1, 2}, 100), Bars({4, 5, 3, 6}, 200), 4},
    };
    for (const CASE& c : cases) {
        PutBars(c.old);
        const bool bJoined = Merge(c.answer, c.iKind);
        const std::string sJoined = BarFile();
        for (size_t uSeam = 0; uSeam <= c.answer.size(); uSeam++) {
            SCOPED_TRACE(std::string(c.szName) + ", seam at " + std::to_string(uSeam));
            PutBars(c.old);
            CBarMerge merge;
            EXPECT_EQ(merge.Merge(m_szBars, c.answer.data(), int(uSeam), c.answer.data() + uSeam, c.iKind,
                                  int(c.answer.size() - uSeam)), bJoined);
            EXPECT_TRUE(merge.Flush());
            EXPECT_EQ(BarFile(), sJoined);
        }
    }
}

TEST_F(CacheMergeTest, AFileLongerThanTechRecordsKeepsItsNewestBars)
{
    std::vector<BarRecord> old;
    for (int i = 0; i < 20000; i++) {
        int iDay = i / 1200, iMinute = i % 1200;
        old.push_back(Bar(PackDateTime(2023, 1 + iDay / 28, 1 + iDay % 28, iMinute / 60, iMinute % 60), DWORD(i)));
    }
    ASSERT_GT(old.size(), size_t(TUtilData::TechRecords));
    PutBars(old);
    std::vector<BarRecord> answer = {Bar(PackDateTime(2024, 1, 1), 7)};
    EXPECT_TRUE(Merge(answer));
    std::vector<BarRecord> expected(old.end() - TUtilData::TechRecords, old.end());
    expected.push_back(answer[0]);
    EXPECT_EQ(BarFile(), Bytes(expected));
}

TEST_F(CacheMergeTest, AppendingExtendsTheFileInPlaceAndReorderingReplacesItWithoutTouchingItsTime)
{
    PutBars(Bars({1, 2}, 100));
    ASSERT_TRUE(SetFileWriteTime(m_szBars, 1000000));
    int fd = open(Native("data/SH/min/600000.min").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Appended to the same file: a reader that had it open sees the new bar.
    EXPECT_TRUE(Merge(Bars({3}, 200)));
    EXPECT_EQ(lseek(fd, 0, SEEK_END), off_t(3 * sizeof(BarRecord)));
    // A bar among the old ones: the new file takes the old one's place; the reader keeps the old.
    EXPECT_TRUE(Merge(Bars({0}, 200)));
    EXPECT_EQ(lseek(fd, 0, SEEK_END), off_t(3 * sizeof(BarRecord)));
    EXPECT_EQ(BarFile().size(), 4 * sizeof(BarRecord));
    close(fd);
    int64_t iWritten = 0;
    ASSERT_TRUE(GetFileWriteTime(m_szBars, &iWritten));
    EXPECT_EQ(iWritten, 1000000);
    EXPECT_EQ(ListFolder(Native("data/SH/min")), "600000.min");
    // A new file carries no time of today.
    DeleteFile(m_szBars);
    EXPECT_TRUE(Merge(Bars({1}, 200)));
    ASSERT_TRUE(GetFileWriteTime(m_szBars, &iWritten));
    EXPECT_EQ(iWritten, 0);
}

// Minutes from .. to (inclusive), closing at uBase + minute.
std::vector<BarRecord> Span(int iFrom, int iTo, DWORD uBase)
{
    std::vector<BarRecord> bars;
    for (int i = iFrom; i <= iTo; i++)
        bars.push_back(Bar(Minute(i), uBase + DWORD(i)));
    return bars;
}

TEST_F(CacheMergeTest, AnAnswerInPartsReplacesTheFileOnceWithWhatItsPartsOneByOneWouldMake)
{
    const int iSavedRecords = TUtilData::TechRecords;
    TUtilData::TechRecords = 100;
    struct CASE {
        const char* szName;
        std::vector<BarRecord> old;
        std::vector<std::vector<BarRecord>> parts;
        bool bReplaced;
    } cases[] = {
        // Older history in parts before the newest bars; the file outgrows the record limit.
        {"older parts", Span(300, 359, 100), {Span(0, 49, 200), Span(50, 99, 200), Span(100, 149, 200)}, true},
        // A part among the bars, one replacing some of them, then one behind them all.
        {"among and behind", Span(100, 159, 100), {Span(0, 9, 200), Span(120, 129, 200), Span(160, 169, 200)}, true},
        // Parts among the held bars, between them and on their times, one going back again.
        {"interleaved", Bars({100, 102, 104, 106, 108}, 100),
         {Bars({1, 3}, 200), Bars({101, 102, 105, 109, 110}, 200), Bars({0, 2, 103}, 200)}, true},
        // Parts behind the file's bars only: each extends the file in place.
        {"behind", Span(0, 9, 100), {Span(10, 19, 200), Span(20, 29, 200)}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        PutBars(c.old);
        for (const std::vector<BarRecord>& part : c.parts)
            ASSERT_TRUE(Merge(part));
        const std::string sOneByOne = BarFile();

        PutBars(c.old);
        ASSERT_TRUE(SetFileWriteTime(m_szBars, 1000000));
        int fd = open(Native("data/SH/min/600000.min").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string sBefore = BarFile();
        {
            CBarMerge merge;
            for (const std::vector<BarRecord>& part : c.parts) {
                ASSERT_TRUE(merge.Merge(m_szBars, part.data(), 4, int(part.size())));
                // Until the end the file is the old one, or the old one extended: never cut.
                std::string sNow = BarFile();
                ASSERT_EQ(sNow.compare(0, sBefore.size(), sBefore), 0);
                sBefore = sNow;
            }
            EXPECT_TRUE(merge.Flush());
            EXPECT_FALSE(merge.Holds(m_szBars));
        }
        EXPECT_EQ(BarFile(), sOneByOne);
        EXPECT_EQ(ListFolder(Native("data/SH/min")), "600000.min") << "no temporary file stays";
        int64_t iWritten = 0;
        ASSERT_TRUE(GetFileWriteTime(m_szBars, &iWritten));
        EXPECT_EQ(iWritten, 1000000);
        // A replaced file is a new one: a reader of the old keeps reading the old whole; an
        // extended one is the same file.
        std::string sSeen(sOneByOne.size() + 64, '\0');
        ssize_t n = pread(fd, sSeen.data(), sSeen.size(), 0);
        close(fd);
        sSeen.resize(size_t(std::max<ssize_t>(n, 0)));
        EXPECT_EQ(sSeen, c.bReplaced ? Bytes(c.old) : sOneByOne);
    }
    TUtilData::TechRecords = iSavedRecords;
}

// The file stays open between parts that extend it; what another writer did to it meanwhile
// counts, and Flush closes it.
TEST_F(CacheMergeTest, PartsExtendingAnOpenFileSeeWhatWasWrittenToItBetweenThem)
{
    auto openFiles = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    struct CASE {
        const char* szName;
        std::function<void(int)> change; // on a descriptor of the same file
        std::vector<BarRecord> expected;
    } cases[] = {
        {"nothing", [](int) {}, Span(0, 29, 100)},
        // A bar behind the second part's: that part goes in among the file's bars.
        {"a bar added",
         [](int fd) {
             BarRecord bar = Bar(Minute(35), 7);
             ASSERT_EQ(pwrite(fd, &bar, sizeof bar, 20 * sizeof bar), ssize_t(sizeof bar));
         },
         [] {
             std::vector<BarRecord> bars = Span(0, 29, 100);
             bars.push_back(Bar(Minute(35), 7));
             return bars;
         }()},
        // Cut back to ten bars: the second part goes behind them, leaving no hole.
        {"cut", [](int fd) { ASSERT_EQ(ftruncate(fd, 10 * sizeof(BarRecord)), 0); },
         [] {
             std::vector<BarRecord> bars = Span(0, 9, 100);
             for (const BarRecord& b : Span(20, 29, 100))
                 bars.push_back(b);
             return bars;
         }()},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        PutBars(Span(0, 9, 100));
        const auto nOpen = openFiles();
        {
            CBarMerge merge;
            std::vector<BarRecord> first = Span(10, 19, 100), second = Span(20, 29, 100);
            ASSERT_TRUE(merge.Merge(m_szBars, first.data(), 4, int(first.size())));
            EXPECT_TRUE(merge.Holds(m_szBars));
            int fd = open(Native("data/SH/min/600000.min").c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            c.change(fd);
            close(fd);
            ASSERT_TRUE(merge.Merge(m_szBars, second.data(), 4, int(second.size())));
            EXPECT_TRUE(merge.Flush());
            EXPECT_FALSE(merge.Holds(m_szBars));
            EXPECT_EQ(openFiles(), nOpen);
        }
        EXPECT_EQ(BarFile(), Bytes(c.expected));
    }
}

TEST_F(CacheMergeTest, HeldBarsGoToTheirFileWhenBarsOfAnotherFileCome)
{
    const char* szOther = "..\\data\\SH\\min\\600001.min";
    PutBars(Span(100, 109, 100));
    CBarMerge merge;
    std::vector<BarRecord> part = Span(0, 4, 200);
    ASSERT_TRUE(merge.Merge(m_szBars, part.data(), 4, int(part.size())));
    EXPECT_TRUE(merge.Holds(m_szBars));
    EXPECT_EQ(BarFile(), Bytes(Span(100, 109, 100)));
    ASSERT_TRUE(merge.Merge(szOther, part.data(), 4, int(part.size())));
    EXPECT_FALSE(merge.Holds(m_szBars));
    std::vector<BarRecord> expected = Span(0, 4, 200);
    for (const BarRecord& b : Span(100, 109, 100))
        expected.push_back(b);
    EXPECT_EQ(BarFile(), Bytes(expected));
    EXPECT_EQ(TakeFile(Native("data/SH/min/600001.min")), Bytes(part));
}

TEST_F(CacheMergeTest, AdviceAppendsOrMergesKeepingTheNewestRecords)
{
    auto merge = [&](const std::string& sRecords) {
        return MergeAdviceFile(m_szAdvice, reinterpret_cast<const BYTE*>(sRecords.data()), int(sRecords.size() / ADVICE_RECORD_SIZE));
    };
    auto file = [&] { return TakeFile(Native("data/SH/advice/600000.adv")); };
    EXPECT_TRUE(merge(Advice(10, 'a') + Advice(20, 'a')));
    EXPECT_TRUE(merge(Advice(20, 'b') + Advice(30, 'b'))); // not before the file's last: appended
    EXPECT_EQ(file(), Advice(10, 'a') + Advice(20, 'a') + Advice(20, 'b') + Advice(30, 'b'));
    // Among them: of equal times the file's record comes first.
    EXPECT_TRUE(merge(Advice(10, 'c') + Advice(25, 'c')));
    EXPECT_EQ(file(), Advice(10, 'a') + Advice(10, 'c') + Advice(20, 'a') + Advice(20, 'b') + Advice(25, 'c') + Advice(30, 'b'));
    // Out of order: refused.
    EXPECT_FALSE(merge(Advice(40, 'd') + Advice(35, 'd')));
    EXPECT_EQ(file().size(), 6u * ADVICE_RECORD_SIZE);

    // A merge keeps the newest 1024 records of both.
    std::string sMany;
    for (DWORD t = 0; t < 1100; t++)
        sMany += Advice(100 + 2 * t, 'm');
    DeleteFile(m_szAdvice);
    EXPECT_TRUE(merge(sMany));
    EXPECT_TRUE(merge(Advice(101, 'n')));
    std::string sKept = file();
    ASSERT_EQ(sKept.size(), size_t(ADVICE_KEPT) * ADVICE_RECORD_SIZE);
    EXPECT_EQ(sKept.substr(sKept.size() - ADVICE_RECORD_SIZE), Advice(100 + 2 * 1099, 'm'));
    EXPECT_EQ(GetWireU32(sKept.data()), 100u + 2 * (1100 - 1024));
}

} // namespace
