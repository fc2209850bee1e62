/*
 * Exercises the storage of drawn figures and reference lines on disk, working on files in a
 * temporary folder. The tests save through the file functions, read the result back, and often
 * compare the raw bytes as well, so they pin both the binary layout and the rule that a save
 * replaces only its owner's records. Others plant damaged or unreachable files and check what is
 * kept, renamed or left alone. Failures come back as a result code plus a queued notice, and the
 * queue remembers what was already told until it is reset. That memory outlives a single call, so
 * the order of resetting, saving and taking notices matters throughout.
 */
#include "client/charts/LineRecordFile.h"
#include "client/charts/RefLineFile.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Builds a sound record that single tests then spoil in one field. The first price doubles as the
// record's tag: tests give records different values and recognise them later by that number
// through Prices().
LKEEPER Figure(const char* szIndex, int nPeriod, const char* szMarket, const char* szCode, unsigned uType,
               float fPrice)
{
    LKEEPER rec;
    // Clears the padding and the bytes behind each string too. Records are compared with memcmp
    // and as whole files, so stray bytes would make equal figures differ.
    std::memset(&rec, 0, sizeof rec);
    // The copies are unchecked: the names and codes passed in must fit their fields including the
    // terminating zero.
    std::strcpy(rec.m_szIndex, szIndex);
    rec.m_nPeriod = nPeriod;
    std::strcpy(rec.m_szMarket, szMarket);
    std::strcpy(rec.m_szCode, szCode);
    rec.m_uType = static_cast<uint16_t>(uType);
    rec.m_auTime[0] = 0x7D910800;
    rec.m_auTime[1] = 0x7D911000;
    rec.m_afPrice[0] = fPrice;
    rec.m_afPrice[1] = fPrice + 1;
    rec.m_nFontHeight = 15;
    rec.m_crColor = 0x123456;
    std::strcpy(rec.m_szFace, "Tahoma");
    return rec;
}

// Describes on whose behalf a load or save runs: instrument, period and the indicator names the
// view answers for. The market is fixed to SH; a test that needs another one changes the field
// afterwards.
LINE_OWNER Owner(const char* szCode, int nPeriod, std::vector<std::string> names)
{
    LINE_OWNER owner;
    owner.sMarket = "SH";
    owner.sCode = szCode;
    owner.nPeriod = nPeriod;
    owner.asIndexNames = std::move(names);
    return owner;
}

// Reduces records to their tags in file order, so one comparison checks which records survived and
// in what sequence. Exact float comparison works because the tags are small whole numbers.
std::vector<float> Prices(const std::vector<LKEEPER>& records)
{
    std::vector<float> prices;
    for (const LKEEPER& rec : records)
        prices.push_back(rec.m_afPrice[0]);
    return prices;
}

// Every test gets a new fixture object and so its own folder and box recorder. Paths from
// Program() go to the code under test, those from Native() to the helpers that write and read the
// raw bytes.
class FigureFiles : public ::testing::Test {
protected:
    // The told-once memory is shared by the whole process. Without the reset, a notice given in
    // one test would silence the same notice in the next.
    void SetUp() override { ResetFigureFileNotices(); }
    std::string Lines() const { return m_folder.Program("linerec.dat"); }
    std::string Refs() const { return m_folder.Program("RefLine.dat"); }
    CTempFolder m_folder;
    CMsgBoxRecorder m_boxes;
};

// Follows one file through saves by several owners. Records are matched by instrument, period and
// indicator together, and a save must leave alone whatever differs in one of them.
TEST_F(FigureFiles, LinesRoundTripAndOwnership)
{
    // Two on the main chart and one on a sub-chart of 600000 daily; one of another
    // instrument and one of another period.
    const std::vector<LKEEPER> day = {Figure("K", 8, "SH", "600000", 1, 10), Figure("k", 8, "SH", "600000", 15, 11),
                                      Figure("MACD", 8, "SH", "600000", 5, 12)};
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K", "MACD"}), day));
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600036", 8, {"K"}), {Figure("K", 8, "SH", "600036", 2, 20)}));
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 12, {"K"}), {Figure("K", 12, "SH", "600000", 2, 30)}));
    // An 8-byte header and 356 bytes for each record: 3 + 1 + 1 records give 8 + 1780 = 1788
    // bytes. The later saves added to the file instead of replacing it.
    EXPECT_EQ(8 + 5 * 356u, TakeFile(m_folder.Native("linerec.dat")).size());

    std::vector<LKEEPER> mine;
    EXPECT_EQ(FF_OK, LoadLineRecords(Lines().c_str(), Owner("600000", 8, {"K", "MACD"}), &mine));
    ASSERT_EQ(3u, mine.size());
    EXPECT_EQ(0, std::memcmp(&day[1], &mine[1], sizeof(LKEEPER))); // written and read byte for byte
    // Codes compare without regard to case; another period loads nothing.
    LINE_OWNER lower = Owner("600000", 8, {"k"});
    lower.sMarket = "sh";
    EXPECT_EQ(FF_OK, LoadLineRecords(Lines().c_str(), lower, &mine));
    // The owner names only \"k\", yet both \"K\" and \"k\" match, while MACD's figure 12 is not
    // asked for.
    EXPECT_EQ((std::vector<float>{10, 11}), Prices(mine));
    EXPECT_EQ(FF_OK, LoadLineRecords(Lines().c_str(), Owner("600000", 6, {"K", "MACD"}), &mine));
    // The vector still held two records from the load before, so a load that finds nothing must
    // also empty its output.
    EXPECT_TRUE(mine.empty());

    // A second view of 600000 daily shows KDJ in its sub-chart: its save keeps MACD's figure.
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K", "KDJ"}),
                                     {Figure("KDJ", 8, "SH", "600000", 6, 40)}));
    EXPECT_EQ(FF_OK, LoadLineRecords(Lines().c_str(), Owner("600000", 8, {"K", "MACD", "KDJ"}), &mine));
    // The saving view answered for K and KDJ but handed over only a KDJ figure. K's 10 and 11
    // therefore count as deleted, MACD's 12 was outside its names and stays, and 40 is new.
    EXPECT_EQ((std::vector<float>{12, 40}), Prices(mine));

    // Deleting all removes every indicator's records of the instrument and period, nothing else.
    LINE_OWNER all = Owner("600000", 8, {});
    // With this flag the empty name list does not limit the save: 12 and 40 go although no
    // indicator is named. 20 belongs to another instrument and 30 to another period.
    all.bAllIndicators = true;
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), all, {}));
    std::vector<LKEEPER> rest;
    EXPECT_EQ(FF_OK, ReadLineRecordFile(Lines().c_str(), &rest));
    EXPECT_EQ((std::vector<float>{20, 30}), Prices(rest));
    EXPECT_TRUE(m_boxes.m_aCalls.empty());
}

// Records the file would not read back are never stored, and the user is told once; labels
// keep every font height the font dialog offers.
TEST_F(FigureFiles, UnsoundRecordsAreNeverStored)
{
    // Eight figures tagged 10 to 17. As built here, 12 is refused for its type 18 and 13 for its
    // period 15; the lines below spoil 11, 14 and 17.
    std::vector<LKEEPER> figures = {Figure("K", 8, "SH", "600000", 1, 10), Figure("K", 8, "SH", "600000", 1, 11),
                                    Figure("K", 8, "SH", "600000", 18, 12), Figure("K", 15, "SH", "600000", 1, 13),
                                    Figure("K", 8, "SH", "600000", 15, 14), Figure("K", 8, "SH", "600000", 15, 15),
                                    Figure("K", 8, "SH", "600000", 15, 16), Figure("K", 8, "SH", "600000", 15, 17)};
    figures[1].m_afPrice[1] = std::numeric_limits<float>::infinity();
    figures[4].m_nFontHeight = 100000;
    // 512 * 96 / 72 = 682.67, rounded to 683. The limit holds for both signs, so 15 and 16 are
    // stored and -684, one step beyond, is refused.
    figures[5].m_nFontHeight = -683; // 512 points at 96 dpi
    figures[6].m_nFontHeight = 683;
    figures[7].m_nFontHeight = -684;
    // Refused records do not fail the save: the sound ones are written and the result is still
    // FF_OK. Only the notice tells of the rest.
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), figures));
    std::vector<LKEEPER> back;
    EXPECT_EQ(FF_OK, ReadLineRecordFile(Lines().c_str(), &back));
    EXPECT_EQ((std::vector<float>{10, 15, 16}), Prices(back));
    std::vector<FIGURE_FILE_NOTICE> notices = TakeFigureFileNotices();
    ASSERT_EQ(1u, notices.size());
    // Five of the eight are missing: 11, 12, 13, 14 and 17. The count in the text covers all
    // reasons for refusal together.
    EXPECT_EQ("有 5 个自画线的位置或字号超出了可以保存的范围，没有保存；换品种或周期后不再显示。", GbkToUtf8(notices[0].sText));
    EXPECT_EQ(GBK("提示"), notices[0].sCaption);
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), figures));
    // The notices above were already taken, so an empty list here means the second save queued
    // nothing, although it refused the same five figures.
    EXPECT_TRUE(TakeFigureFileNotices().empty()) << "told once";
}

// Damaged, short, newer and oversized files: each is kept aside under another name, never
// deleted, what could be read is written back under the live name at once, and the user is
// told once.
TEST_F(FigureFiles, DamagedLineFilesAreKeptAside)
{
    const std::string good = BuildLineRecords({Figure("K", 8, "SH", "600000", 1, 10), Figure("K", 8, "SH", "600036", 1, 20)});
    std::string unterminated = good;
    // Skips the 8-byte header and the first 20 bytes of the first record, then overwrites 16
    // bytes, so neither code keeps its terminating zero.
    std::memset(&unterminated[8 + 20], 'X', 16); // market and code run on
    std::string nan = good;
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    // Hits a price of the second record: header 8, one whole record of 356, then 48 bytes into the
    // next.
    std::memcpy(&nan[8 + 356 + 48], &fNan, 4);
    std::string huge = good;
    const uint32_t uHuge = 0xFFFFFFFFu;
    // Bytes 4 to 7 of the header hold the record count. The reader must not size anything by it:
    // the two records really present are what it returns.
    std::memcpy(&huge[4], &uHuge, 4);
    struct Case {
        const char* name;
        std::string bytes;
        size_t nKept; // records read
    };
    // Each case spoils the same two-record file in one way. A wrong signature or a cut header
    // yields nothing, since no record can be relied on; otherwise only the record that is cut or
    // holds the NaN is lost. Unterminated codes cost no record.
    const Case cases[] = {
        {"newer", "PSL7" + good.substr(4), 0},
        {"header cut", good.substr(0, 6), 0},
        {"record cut", good.substr(0, good.size() - 10), 1},
        {"oversized count", huge, 2},
        {"trailing bytes", good + "xyz", 2},
        {"non-finite price", nan, 1},
        {"unterminated codes", unterminated, 2},
    };
    int iBox = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must give its own notice, so the memory of the previous one is cleared. The
        // renamed copies are left in the folder on purpose, see the name built below.
        ResetFigureFileNotices();
        m_boxes.m_aCalls.clear();
        PutFile(m_folder.Native("linerec.dat"), c.bytes);
        std::vector<LKEEPER> records;
        EXPECT_EQ(FF_KEPT_ASIDE, ReadLineRecordFile(Lines().c_str(), &records));
        EXPECT_EQ(c.nKept, records.size());
        for (const LKEEPER& rec : records) {
            // The case with overwritten codes still returns both records, so the reader has to put
            // the terminator back before anyone treats the field as a string.
            EXPECT_NE(nullptr, std::memchr(rec.m_szMarket, 0, sizeof rec.m_szMarket));
            EXPECT_TRUE(std::isfinite(rec.m_afPrice[1]));
        }
        // Names already taken are never reused: the first case gets the plain suffix, the second
        // (iBox = 1) gets \"damaged2\", the third \"damaged3\" and so on.
        const std::string aside = m_folder.Native("linerec.dat.damaged") + (iBox > 0 ? std::to_string(iBox + 1) : "");
        EXPECT_EQ(c.bytes, TakeFile(aside)) << aside;
        // The repair is part of the read itself. With readable records the live file is a clean
        // rebuild of them; with none, the live name is left free instead of holding an empty file.
        if (c.nKept > 0)
            EXPECT_EQ(BuildLineRecords(records), TakeFile(m_folder.Native("linerec.dat")));
        else
            EXPECT_FALSE(IsFile(m_folder.Native("linerec.dat")));
        const std::vector<FIGURE_FILE_NOTICE> notices = TakeFigureFileNotices();
        ASSERT_EQ(1u, notices.size());
        EXPECT_NE(std::string::npos, notices[0].sText.find("linerec.dat.damaged"));
        const std::string sTold = c.nKept > 0 ? "其中可读的 " + std::to_string(c.nKept) + " 条记录已写回" : "没有可读的记录";
        // Notice texts are GBK, so the expected phrase is converted before the search; the failure
        // output is converted back to be legible.
        EXPECT_NE(std::string::npos, notices[0].sText.find(Utf8ToGbk(sTold))) << GbkToUtf8(notices[0].sText);
        EXPECT_EQ(GBK("提示"), notices[0].sCaption);
        EXPECT_EQ(static_cast<unsigned>(MB_ICONWARNING), notices[0].uIcon);
        ++iBox;
    }
    // Told once: a second damaged file in the same run leaves no further notice.
    PutFile(m_folder.Native("linerec.dat"), "junk");
    std::vector<LKEEPER> records;
    // No reset since the last case. Taking the notices empties the queue but does not forget that
    // this kind of damage was told, while the file is still kept aside as before.
    EXPECT_EQ(FF_KEPT_ASIDE, ReadLineRecordFile(Lines().c_str(), &records));
    EXPECT_TRUE(TakeFigureFileNotices().empty());
    // The files never open a message box themselves: they are read inside paints.
    EXPECT_TRUE(m_boxes.m_aCalls.empty());
}

// Here the save is the first to touch the damaged file, with no load before it. It must set the
// file aside and merge with the readable records itself.
TEST_F(FigureFiles, SaveAfterDamageKeepsWhatWasReadable)
{
    std::string bytes = BuildLineRecords({Figure("K", 8, "SH", "600036", 1, 20), Figure("K", 8, "SH", "600000", 1, 10)});
    // One missing byte makes the last record incomplete, so 10 is lost and only 20 of the other
    // instrument can be read. The saved 11 follows it.
    bytes.resize(bytes.size() - 1);
    PutFile(m_folder.Native("linerec.dat"), bytes);
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), {Figure("K", 8, "SH", "600000", 2, 11)}));
    EXPECT_EQ(bytes, TakeFile(m_folder.Native("linerec.dat.damaged")));
    std::vector<LKEEPER> back;
    EXPECT_EQ(FF_OK, ReadLineRecordFile(Lines().c_str(), &back));
    EXPECT_EQ((std::vector<float>{20, 11}), Prices(back));
}

// A view loads its instrument's figures from a damaged file and then saves: every other
// instrument's readable records are still there, once, and so are its own unchanged ones.
TEST_F(FigureFiles, LoadThenSaveOverADamagedFileKeepsEveryInstrument)
{
    // The owner's record 10 stands second, between records that differ from it by code, period or
    // market. A save that dropped or doubled a neighbour would show in the final order.
    const std::vector<LKEEPER> stored = {Figure("K", 8, "SH", "600036", 1, 20), Figure("K", 8, "SH", "600000", 1, 10),
                                         Figure("K", 12, "SH", "600000", 1, 30), Figure("K", 8, "SZ", "000001", 1, 40)};
    std::string bytes = BuildLineRecords(stored);
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    std::string withNan = BuildLineRecords({stored[0], stored[1], Figure("K", 8, "SH", "600519", 1, 0), stored[2],
                                            stored[3]});
    // Puts the NaN into the third record, the inserted 600519 one. Only that record may be lost,
    // and the two behind it must still be read.
    std::memcpy(&withNan[8 + 2 * 356 + 48], &fNan, 4);
    std::string countOff = bytes;
    // The low byte of the count: the header now claims five records where four follow.
    countOff[4] = 5;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"trailing byte", bytes + "x"}, {"NaN price", withNan}, {"count one off", countOff}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutFile(m_folder.Native("linerec.dat"), c.bytes);
        std::vector<LKEEPER> mine;
        // FF_KEPT_ASIDE is not a failure for the caller: the readable figures are delivered along
        // with it. The file is already repaired at this point, so the save below starts from a
        // sound one.
        EXPECT_EQ(FF_KEPT_ASIDE, LoadLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), &mine));
        EXPECT_EQ((std::vector<float>{10}), Prices(mine));
        mine.push_back(Figure("K", 8, "SH", "600000", 2, 11));
        ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), mine));
        std::vector<LKEEPER> back;
        EXPECT_EQ(FF_OK, ReadLineRecordFile(Lines().c_str(), &back));
        // Foreign records keep their order and come first; the owner's are taken out and appended,
        // so 10 moves from second place to behind 40.
        EXPECT_EQ((std::vector<float>{20, 30, 40, 10, 11}), Prices(back));
    }
    // Each damaged copy keeps its own name.
    EXPECT_EQ(cases[0].bytes, TakeFile(m_folder.Native("linerec.dat.damaged")));
    EXPECT_EQ(cases[1].bytes, TakeFile(m_folder.Native("linerec.dat.damaged2")));
    EXPECT_EQ(cases[2].bytes, TakeFile(m_folder.Native("linerec.dat.damaged3")));
}

// A file that exists but cannot be read is not damaged: neither a load nor a save renames or
// rewrites it, and the failed save is told.
TEST_F(FigureFiles, ReadErrorsLeaveTheFilesAlone)
{
    // A folder under the file's name: opened, but every read fails.
    ASSERT_TRUE(CreateDirectory(Lines().c_str()));
    ASSERT_TRUE(CreateDirectory(Refs().c_str()));
    // The content makes it visible afterwards whether the folder was replaced or moved.
    PutFile(m_folder.Native("linerec.dat/inside"), "kept");
    PutFile(m_folder.Native("RefLine.dat/inside"), "kept");
    std::vector<LKEEPER> mine;
    EXPECT_EQ(FF_UNREADABLE, LoadLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), &mine));
    // A save has to read first to keep the records of others. If that read fails it must stop,
    // because writing only its own figures would wipe out the rest.
    EXPECT_EQ(FF_UNREADABLE, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), {Figure("K", 8, "SH", "600000", 1, 10)}));
    REFLINE_RECORD rec;
    // Set to true beforehand so that the check below proves the load clears it even when it fails.
    bool bFound = true;
    EXPECT_EQ(FF_UNREADABLE, LoadRefLines(Refs().c_str(), "SH", "600000", &rec, &bFound));
    EXPECT_FALSE(bFound);
    const double v[] = {1};
    EXPECT_EQ(FF_UNREADABLE, SaveRefLines(Refs().c_str(), MakeRefLineRecord("SH", "600000", v, nullptr, 1)));
    EXPECT_EQ("kept", TakeFile(m_folder.Native("linerec.dat/inside")));
    EXPECT_EQ("kept", TakeFile(m_folder.Native("RefLine.dat/inside")));
    // The complete listing shows that no copy under a damaged name and no leftover temporary file
    // appeared.
    EXPECT_EQ("RefLine.dat linerec.dat", ListFolder(m_folder.Native()));
    const std::vector<FIGURE_FILE_NOTICE> notices = TakeFigureFileNotices();
    ASSERT_EQ(2u, notices.size()) << "each failed save told";
    EXPECT_EQ(GBK("错误"), notices[0].sCaption);
}

// An unwritable path must end in a result code and a single notice, with no message box and no
// effect on a good file elsewhere.
TEST_F(FigureFiles, FailedWriteIsToldAndLeavesTheFile)
{
    // The target is a folder: nothing can replace it.
    ASSERT_EQ(FF_OK, SaveLineRecords(Lines().c_str(), Owner("600000", 8, {"K"}), {Figure("K", 8, "SH", "600000", 1, 10)}));
    const std::string before = TakeFile(m_folder.Native("linerec.dat"));
    const std::string blocked = m_folder.Program("blocked/linerec.dat");
    // A plain file takes the name the path uses for its parent folder, so nothing can be created
    // beneath it.
    PutFile(m_folder.Native("blocked"), "not a folder");
    EXPECT_EQ(FF_WRITE_FAILED, SaveLineRecords(blocked.c_str(), Owner("600000", 8, {"K"}), {}));
    // Fails a second time to show that the repeated failure adds no second notice.
    EXPECT_EQ(FF_WRITE_FAILED, SaveLineRecords(blocked.c_str(), Owner("600000", 8, {"K"}), {}));
    const std::vector<FIGURE_FILE_NOTICE> notices = TakeFigureFileNotices();
    ASSERT_EQ(1u, notices.size()) << "told once";
    EXPECT_EQ(GBK("错误"), notices[0].sCaption);
    EXPECT_EQ(static_cast<unsigned>(MB_ICONERROR), notices[0].uIcon);
    EXPECT_EQ(GbkToUtf8(notices[0].sText), "无法保存自画线文件\n" + m_folder.Native("blocked/linerec.dat"))
        << "named by its full path";
    EXPECT_TRUE(m_boxes.m_aCalls.empty());
    EXPECT_EQ(before, TakeFile(m_folder.Native("linerec.dat")));
}

// Pins the reference line layout: an 8-byte header and 160 bytes for each record, with the values
// starting at byte 32 and a marker ending a list that is not full.
TEST_F(FigureFiles, RefLinesRoundTripAndTerminator)
{
    const double three[] = {20, 50, 80};
    const uint8_t dec[] = {0, 1, 2};
    ASSERT_EQ(FF_OK, SaveRefLines(Refs().c_str(), MakeRefLineRecord("SH", "600000", three, dec, 3)));
    const std::string bytes = TakeFile(m_folder.Native("RefLine.dat"));
    ASSERT_EQ(8 + 160u, bytes.size());
    // The slot behind the third value is filled with 0xFF bytes. Read as a double that is a NaN,
    // which cannot be mistaken for a line because non-finite values are not stored.
    EXPECT_EQ(std::string(8, '\xFF'), bytes.substr(8 + 32 + 3 * 8, 8));

    double sixteen[16];
    // Sixteen values fill the record to its end, 32 + 16 * 8 = 160, leaving no room for the
    // marker. Counting must therefore also stop at sixteen. The last value is 15 * 1.5 = 22.5.
    for (int i = 0; i < 16; ++i)
        sixteen[i] = i * 1.5;
    ASSERT_EQ(FF_OK, SaveRefLines(Refs().c_str(), MakeRefLineRecord("SH", "600036", sixteen, nullptr, 16)));
    REFLINE_RECORD rec;
    bool bFound = false;
    EXPECT_EQ(FF_OK, LoadRefLines(Refs().c_str(), "sh", "600036", &rec, &bFound));
    ASSERT_TRUE(bFound);
    EXPECT_EQ(16, RefLineCount(rec));
    EXPECT_EQ(22.5, rec.m_adValues[15]);
    // The second save must have kept this instrument's record, including the decimals given for
    // each line.
    EXPECT_EQ(FF_OK, LoadRefLines(Refs().c_str(), "SH", "600000", &rec, &bFound));
    ASSERT_TRUE(bFound);
    ASSERT_EQ(3, RefLineCount(rec));
    EXPECT_EQ(80, rec.m_adValues[2]);
    EXPECT_EQ(2, rec.m_abDecimals[2]);

    // A non-finite value is left out; no lines removes the record.
    const double odd[] = {1, std::numeric_limits<double>::infinity(), 3};
    EXPECT_EQ(2, RefLineCount(MakeRefLineRecord("SH", "X", odd, nullptr, 3)));
    // Saving an empty record is how lines are deleted: the next load succeeds but reports nothing
    // found.
    ASSERT_EQ(FF_OK, SaveRefLines(Refs().c_str(), MakeRefLineRecord("SH", "600000", nullptr, nullptr, 0)));
    EXPECT_EQ(FF_OK, LoadRefLines(Refs().c_str(), "SH", "600000", &rec, &bFound));
    EXPECT_FALSE(bFound);
}

// A file may hold several records for one instrument, here even in different case. A save must
// remove them all, or an old one could be found in place of the new.
TEST_F(FigureFiles, DuplicateRefLineRecordsAreAllReplaced)
{
    const double old1[] = {1}, old2[] = {2}, other[] = {9}, fresh[] = {5, 6};
    const std::string bytes = BuildRefLineRecords({MakeRefLineRecord("SH", "600000", old1, nullptr, 1),
                                                   MakeRefLineRecord("SH", "600036", other, nullptr, 1),
                                                   MakeRefLineRecord("sh", "600000", old2, nullptr, 1)});
    PutFile(m_folder.Native("RefLine.dat"), bytes);
    ASSERT_EQ(FF_OK, SaveRefLines(Refs().c_str(), MakeRefLineRecord("SH", "600000", fresh, nullptr, 2)));
    std::vector<REFLINE_RECORD> all;
    ASSERT_EQ(FF_OK, ReadRefLineFile(Refs().c_str(), &all));
    ASSERT_EQ(2u, all.size());
    EXPECT_STREQ("600036", all[0].m_szCode);
    EXPECT_EQ(2, RefLineCount(all[1]));
    // Both old records are gone, the foreign one moved up to the front, and the new one with
    // values 5 and 6 was appended.
    EXPECT_EQ(5, all[1].m_adValues[0]);
}

// As for the drawn lines: the reference lines of other instruments outlive a damaged file
// through a load and a save.
TEST_F(FigureFiles, RefLinesLoadThenSaveOverADamagedFileKeepsEveryInstrument)
{
    const double a[] = {1, 2}, b[] = {3}, c[] = {4, 5, 6};
    std::string bytes = BuildRefLineRecords({MakeRefLineRecord("SH", "600036", b, nullptr, 1),
                                             MakeRefLineRecord("SH", "600000", a, nullptr, 2),
                                             MakeRefLineRecord("SZ", "000001", c, nullptr, 3)});
    // The extra byte spoils no record, so all three are readable although the file counts as
    // damaged.
    PutFile(m_folder.Native("RefLine.dat"), bytes + "x");
    REFLINE_RECORD rec;
    bool bFound = false;
    EXPECT_EQ(FF_KEPT_ASIDE, LoadRefLines(Refs().c_str(), "SH", "600000", &rec, &bFound));
    ASSERT_TRUE(bFound);
    EXPECT_EQ(2, RefLineCount(rec));
    const double fresh[] = {7};
    ASSERT_EQ(FF_OK, SaveRefLines(Refs().c_str(), MakeRefLineRecord("SH", "600000", fresh, nullptr, 1)));
    std::vector<REFLINE_RECORD> all;
    ASSERT_EQ(FF_OK, ReadRefLineFile(Refs().c_str(), &all));
    ASSERT_EQ(3u, all.size());
    EXPECT_STREQ("600036", all[0].m_szCode);
    EXPECT_STREQ("000001", all[1].m_szCode);
    EXPECT_EQ(3, RefLineCount(all[1]));
    // As with the drawn lines, the saved record leaves its old place and goes to the end, so
    // 600000 now follows 000001.
    EXPECT_STREQ("600000", all[2].m_szCode);
    EXPECT_EQ(7, all[2].m_adValues[0]);
    EXPECT_EQ(bytes + "x", TakeFile(m_folder.Native("RefLine.dat.damaged")));
}

// In each of these cases no usable record remains, so the load reports nothing found while the
// bytes are preserved under the other name.
TEST_F(FigureFiles, DamagedRefLineFilesAreKeptAside)
{
    const double v[] = {1, 2};
    std::string good = BuildRefLineRecords({MakeRefLineRecord("SH", "600000", v, nullptr, 2)});
    std::string inf = good;
    const double dInf = std::numeric_limits<double>::infinity();
    // Replaces the first value. One non-finite value costs the whole record: its second value 2 is
    // intact, yet nothing is found.
    std::memcpy(&inf[8 + 32], &dInf, 8);
    // The second case cuts the record at 92 of its 160 bytes. The last is a header that claims
    // five records with none behind it; its length is given explicitly because the zeros would
    // otherwise end the string.
    const std::string cases[] = {"PSR2" + good.substr(4), good.substr(0, 100), inf, std::string("PSR1\x05\0\0\0", 8)};
    size_t nNotices = 0;
    for (const std::string& bytes : cases) {
        ResetFigureFileNotices();
        // Clears what the previous case left, so each one starts with a free name and its copy
        // always lands under the plain \"damaged\" suffix. In the first pass there is nothing to
        // delete.
        DeleteFile(Refs().c_str());
        for (const char* aside : {"RefLine.dat.damaged", "RefLine.dat.damaged2", "RefLine.dat.damaged3"})
            DeleteFile(m_folder.Program(aside).c_str());
        PutFile(m_folder.Native("RefLine.dat"), bytes);
        REFLINE_RECORD rec;
        bool bFound = true;
        EXPECT_EQ(FF_KEPT_ASIDE, LoadRefLines(Refs().c_str(), "SH", "600000", &rec, &bFound));
        EXPECT_FALSE(bFound);
        EXPECT_EQ(bytes, TakeFile(m_folder.Native("RefLine.dat.damaged")));
        nNotices += TakeFigureFileNotices().size();
    }
    // One notice for each of the four cases, since the memory was reset before each load.
    EXPECT_EQ(4u, nNotices);
    EXPECT_TRUE(m_boxes.m_aCalls.empty());
}

} // namespace
