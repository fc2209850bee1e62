/*
 * Exercises the stored index of news headlines against real files: loading and repairing, adding
 * in id order, lookups, marking as read, saving, and storage that cannot grow. The helpers build
 * records and whole file images, so that a test can compare exact bytes or id lists. An index
 * takes records only after Load has given it storage, and it writes its file only when its changed
 * flag is set, either by Save or by its destructor. The fixture tests work in a temporary tree
 * reached through the process-wide working directory. The exit test uses a child process and a
 * global index instead.
 */
#include "dio/NewsIndex.h"

#include "include/EMEMOP.h"
#include "platform/core/PlatFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The type sits above bit 0 of the flags, which is the read mark: type 2 gives flags 4, and 5 once
// read. Without a title the record gets one made from its id, such as "news 7".
NewsIndexRecord Record(uint32_t uId, uint32_t uType, const char* szTitle = nullptr)
{
    NewsIndexRecord r {};
    r.m_uFlags = uType << 1;
    r.m_sTime = PackDateTime(2024, 3, 1, 9, 30);
    r.m_uId = uId;
    std::snprintf(r.m_szTitle, sizeof r.m_szTitle, "%s", szTitle ? szTitle : ("news " + std::to_string(uId)).c_str());
    return r;
}

// A file is the six-byte magic followed by the raw records with no count, so the number of records
// follows from the file's size.
std::string IndexFile(const std::vector<NewsIndexRecord>& records)
{
    std::string s = "mqni01";
    s.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(NewsIndexRecord));
    return s;
}

// The ids come in storage order, so comparing them checks the sorting as well as the contents.
std::vector<uint32_t> Ids(const TNewsIndex& index)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < index.GetCount(); i++)
        ids.push_back(index.GetRecords()[i].m_uId);
    return ids;
}

// The program runs in <root>bin\; the index lives in <root>data\info\.
class NewsIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sOldCwd = GetCurrentDirectory();
        // The empty file is put there so that bin exists before it becomes the working directory.
        PutFile(m_tmp.Native("bin/.keep"), "");
        SetCurrentDirectory(m_tmp.Program("bin").c_str());
    }
    // Leaves the tree before m_tmp, a member destroyed after this, goes away; the directory is
    // shared by the whole process.
    void TearDown() override { SetCurrentDirectory(m_sOldCwd.c_str()); }
    std::string IndexPath() const { return m_tmp.Native("data/info/news.ntl"); }

    CTempFolder m_tmp;
    std::string m_sOldCwd;
};

// Defined in the test program, it is constructed before the globals of the libraries and
// destroyed after all of them: its save at exit needs the file layer still working.
TNewsIndex g_LastIndex;

// The tree of the exit test, named after the process that checks it.
std::string ExitTree(pid_t pid)
{
    // The checking process passes its own pid and the child passes its parent's, so both arrive at
    // the same path. The closing slash lets callers append relative names.
    return (std::filesystem::temp_directory_path() / ("telvaro-exit-save-" + std::to_string(pid))).string() + "/";
}

// Runs in the child that the parent waits for.
void ChangeAndExit()
{
    const std::string tree = ExitTree(getppid());
    PutFile(tree + "bin/.keep", "");
    SetCurrentDirectory(ProgramPath(tree + "bin").c_str());
    g_LastIndex.Load();
    // The true sets the changed flag; without it the destructor would write nothing.
    g_LastIndex.Add(Record(7, 2, "at exit"), true);
    // std::exit runs the destructors of globals, and so g_LastIndex's save; _exit would skip them.
    std::exit(0);
}

} // namespace

TEST_F(NewsIndexTest, LoadsTheNewestWholeRecords)
{
    std::vector<NewsIndexRecord> records;
    // Ids run 2, 4, ... 14000. Of the 7000 records the newest 5000 are kept, so the first is the
    // 2001st, id 4002. The storage has room for 1000 more, 6000 in all.
    for (uint32_t i = 1; i <= 7000; i++)
        records.push_back(Record(i * 2, 1));
    PutFile(IndexPath(), IndexFile(records));
    TNewsIndex index;
    index.Load();
    ASSERT_EQ(index.GetCount(), 5000u);
    EXPECT_EQ(index.GetRecords()[0].m_uId, 4002u);
    EXPECT_EQ(index.GetRecords()[4999].m_uId, 14000u);
    EXPECT_EQ(EMemSize(index.GetRecords()), 6000 * sizeof(NewsIndexRecord));

    // A cut file keeps its whole records.
    std::string cut = IndexFile(std::vector<NewsIndexRecord>(records.begin(), records.begin() + 10));
    // The 50 extra bytes are less than one record, whose title alone takes 80.
    PutFile(IndexPath(), cut + std::string(50, 'x'));
    index.Load();
    EXPECT_EQ(Ids(index), (std::vector<uint32_t> {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_FALSE(index.m_bChanged);
}

TEST_F(NewsIndexTest, MissingForeignOrDamagedFiles)
{
    // One index goes through all the cases, so each Load must also discard what the case before
    // left, including the id 7 added at its end.
    TNewsIndex index;
    NewsIndexRecord r;
    EXPECT_EQ(index.GetEdgeId(false, 0), TNewsIndex::NEWS_NO_ID) << "no storage yet";
    EXPECT_FALSE(index.Add(Record(1, 1), true));
    EXPECT_EQ(index.GetLatest(0, &r, 1), 0u);

    struct {
        const char* szName;
        std::string sFile;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"missing", "", {}},
        {"foreign", "mqni02" + IndexFile({Record(1, 1)}).substr(6), {}},
        {"short", "mqn", {}},
        {"magic only", "mqni01", {}},
        // Out of order: put back in order; of a repeated id the later record stays.
        {"unordered", IndexFile({Record(5, 1), Record(3, 1, "first"), Record(9, 2), Record(3, 1, "second"), Record(1, 3)}),
         {1, 3, 5, 9}},
        {"repeated", IndexFile({Record(1, 1), Record(3, 1, "first"), Record(3, 1, "second"), Record(4, 1)}), {1, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        DeleteFile(m_tmp.Program("data\\info\\news.ntl").c_str());
        if (!c.sFile.empty())
            PutFile(IndexPath(), c.sFile);
        index.Load();
        EXPECT_EQ(Ids(index), c.ids);
        EXPECT_TRUE(FolderExists(m_tmp.Program("data\\info").c_str()));
        if (c.ids.empty()) {
            EXPECT_EQ(index.GetEdgeId(true, 0), TNewsIndex::NEWS_NO_ID);
        }
        EXPECT_TRUE(index.Add(Record(7, 1), false)) << "storage exists after every load";
    }
    // The last case left ids 1, 3 and 4, and the Add made it four with id 7. Titles match without
    // regard to case, and "first" went with the record that id 3's repeat replaced.
    EXPECT_TRUE(index.FindByTitle(1, "SECOND", &r));
    EXPECT_EQ(r.m_uId, 3u);
    EXPECT_EQ(index.GetCount(), 4u);
    EXPECT_FALSE(index.FindByTitle(1, "first", &r));
}

TEST_F(NewsIndexTest, AddKeepsIdOrderAndReplacesEqualIds)
{
    TNewsIndex index;
    index.Load();
    for (uint32_t uId : {50u, 10u, 90u, 30u, 70u, 5u, 95u})
        ASSERT_TRUE(index.Add(Record(uId, uId % 3), false));
    EXPECT_EQ(Ids(index), (std::vector<uint32_t> {5, 10, 30, 50, 70, 90, 95}));
    EXPECT_FALSE(index.m_bChanged);

    // A re-sent headline replaces the record in place and drops its cached text.
    PutFile(m_tmp.Native("data/info/00000030.txt"), "old text");
    // The cached text's name is the id in eight decimal digits; the neighbour's file shows that
    // only the replaced id's text is deleted.
    PutFile(m_tmp.Native("data/info/00000031.txt"), "other text");
    ASSERT_TRUE(index.Add(Record(30, 2, "corrected"), true));
    EXPECT_EQ(Ids(index), (std::vector<uint32_t> {5, 10, 30, 50, 70, 90, 95}));
    EXPECT_STREQ(index.GetRecords()[2].m_szTitle, "corrected");
    EXPECT_FALSE(IsFile(m_tmp.Native("data/info/00000030.txt")));
    EXPECT_TRUE(IsFile(m_tmp.Native("data/info/00000031.txt")));
    EXPECT_TRUE(index.m_bChanged);

    // A title without its NUL is cut inside the record.
    NewsIndexRecord r = Record(99, 1);
    std::memset(r.m_szTitle, 'A', sizeof r.m_szTitle);
    ASSERT_TRUE(index.Add(r, false));
    EXPECT_EQ(std::strlen(index.GetRecords()[index.GetCount() - 1].m_szTitle), 79u);
}

TEST_F(NewsIndexTest, LookupsByTypeAndAge)
{
    TNewsIndex index;
    index.Load();
    // ids 1..12, types cycling 1, 2, 3; type 3 at ids 3, 6, 9, 12.
    for (uint32_t uId = 1; uId <= 12; uId++)
        index.Add(Record(uId, (uId - 1) % 3 + 1), false);
    // Two titles that differ only in case, so a lookup matches both and has to choose.
    index.Add(Record(20, 5, "Shanghai Copper"), false);
    index.Add(Record(21, 5, "shanghai copper"), false);

    NewsIndexRecord buf[10];
    ASSERT_EQ(index.GetLatest(3, buf, 10), 4u);
    EXPECT_EQ(buf[0].m_uId, 3u);
    EXPECT_EQ(buf[3].m_uId, 12u);
    // Type 0 takes every type. The newest three of the 14 records are 12, 20 and 21, and they are
    // returned oldest first.
    ASSERT_EQ(index.GetLatest(0, buf, 3), 3u);
    EXPECT_EQ(buf[0].m_uId, 12u);
    EXPECT_EQ(buf[2].m_uId, 21u);
    EXPECT_EQ(index.GetLatest(4, buf, 10), 0u);

    struct {
        bool bOldest;
        uint32_t uType, uId;
    } edges[] = {{true, 0, 1}, {false, 0, 21}, {true, 3, 3}, {false, 2, 11}, {true, 7, TNewsIndex::NEWS_NO_ID}};
    for (const auto& e : edges)
        EXPECT_EQ(index.GetEdgeId(e.bOldest, e.uType), e.uId) << e.bOldest << " type " << e.uType;

    NewsIndexRecord r;
    ASSERT_TRUE(index.FindByTitle(5, "SHANGHAI COPPER", &r));
    EXPECT_EQ(r.m_uId, 21u) << "newest first";
    EXPECT_FALSE(index.FindByTitle(4, "shanghai copper", &r));
    EXPECT_FALSE(index.FindByTitle(0, "shanghai", &r));

    EXPECT_FALSE(index.m_bChanged);
    // Id 6 has type (6 - 1) % 3 + 1 = 3, so its flags become 7, both in the copy handed out and in
    // the stored record at position 5.
    ASSERT_TRUE(index.MarkRead(6, &r));
    EXPECT_EQ(r.m_uFlags, (3u << 1) | 1);
    EXPECT_EQ(index.GetRecords()[5].m_uFlags & 1, 1u);
    EXPECT_TRUE(index.m_bChanged);
    // Id 13 falls in the gap between 12 and 20.
    EXPECT_FALSE(index.MarkRead(13, &r));
}

TEST_F(NewsIndexTest, SavesOnlyChangesAndOnlyTheNewest)
{
    {
        TNewsIndex index;
        index.Load();
        index.Add(Record(1, 1), false);
        EXPECT_FALSE(index.Save());
    }
    EXPECT_FALSE(IsFile(IndexPath())) << "an index that never changed is not written at exit";

    {
        TNewsIndex index;
        index.Load();
        // Only the last Add sets the changed flag, which is enough for the whole index to be
        // saved. Memory holds all 6000; the limit of 5000 applies to the file, which starts at id
        // 1001.
        for (uint32_t uId = 1; uId <= 6000; uId++)
            index.Add(Record(uId, 1), uId == 6000);
        EXPECT_EQ(index.GetCount(), 6000u);
    } // the destructor saves
    std::string saved = TakeFile(IndexPath());
    ASSERT_EQ(saved.size(), 6 + 5000 * sizeof(NewsIndexRecord));
    TNewsIndex index;
    index.Load();
    ASSERT_EQ(index.GetCount(), 5000u);
    EXPECT_EQ(index.GetRecords()[0].m_uId, 1001u);
    EXPECT_EQ(index.GetRecords()[4999].m_uId, 6000u);

    NewsIndexRecord r;
    index.MarkRead(1001, &r);
    EXPECT_TRUE(index.Save());
    EXPECT_FALSE(index.m_bChanged);
    EXPECT_FALSE(index.Save());
    // The index is alone in its folder, so saving left no temporary file behind.
    EXPECT_EQ(ListFolder(m_tmp.Native("data/info")), "news.ntl");
}

TEST_F(NewsIndexTest, ShortMemoryDropsTheOldest)
{
    TNewsIndex index;
    index.Load();
    // Loading without a file gives room for 1000 records, so these fill the storage exactly and
    // the next Add has to grow it.
    for (uint32_t uId = 1; uId <= 1000; uId++)
        ASSERT_TRUE(index.Add(Record(uId, 1), false));
    // With the growth refused, Add still succeeds by giving up the oldest record, id 1, and the
    // count stays at 1000.
    EMemFailNextAllocations(1);
    ASSERT_TRUE(index.Add(Record(5000, 1), false));
    EXPECT_EQ(index.GetCount(), 1000u);
    EXPECT_EQ(index.GetRecords()[0].m_uId, 2u);
    EXPECT_EQ(index.GetRecords()[999].m_uId, 5000u);
    // With memory back, the storage grows again.
    ASSERT_TRUE(index.Add(Record(5001, 1), false));
    EXPECT_EQ(index.GetCount(), 1001u);
    // Growth makes room for the 1001 records and 1000 more.
    EXPECT_EQ(EMemSize(index.GetRecords()), 2001 * sizeof(NewsIndexRecord));
}

TEST(NewsIndexExitTest, ChangedIndexIsSavedAsTheProcessEnds)
{
    const std::string tree = ExitTree(getpid());
    // A tree left by an earlier process with the same pid would spoil the comparison.
    std::filesystem::remove_all(tree);
    EXPECT_EXIT(ChangeAndExit(), ::testing::ExitedWithCode(0), "");
    // The file is read and the tree removed before the check, so a failure leaves nothing behind.
    const std::string file = TakeFile(tree + "data/info/news.ntl");
    std::filesystem::remove_all(tree);
    EXPECT_EQ(file, IndexFile({Record(7, 2, "at exit")}));
}
