/*
 * Tests the dBase table reader on fixture files copied into a temporary folder. A table must be
 * opened before anything else works; it then keeps a current record, which GoTo and FindFloor move
 * and GetField reads. One test damages the header byte by byte to show which files are refused and
 * how many records remain reachable in the others. Values come back as fixed-width text, padding
 * included.
 */
#include "dio/DbfTable.h"

#include "platform/core/GbkCodec.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Tables written by make_dbf_fixtures.py with python3-dbf (dBase III).
std::string Fixture(const char* szName)
{
    // The folder macro has to be a string literal, since it is joined to the text after it at
    // compile time.
    const std::string sFolder = TELVARO_SOURCE_DIR "/tests/dio/";
    return TakeFile(sFolder + "data/" + szName);
}

void PutU16(std::string& s, size_t uAt, unsigned v)
{
    // Header numbers are stored low byte first; PutU32 does the same with four bytes.
    s[uAt] = char(v & 0xFF);
    s[uAt + 1] = char(v >> 8);
}

void PutU32(std::string& s, size_t uAt, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[uAt + size_t(i)] = char(v >> (8 * i));
}

std::string Padded(const std::string& s, size_t n)
{
    // The text must not be longer than n, or the unsigned subtraction wraps. Lengths are in bytes,
    // so a Chinese character in GBK counts as two.
    return s + std::string(n - s.size(), ' ');
}

} // namespace

TEST(DbfTableTest, BrokerListLookups)
{
    CTempFolder tmp;
    PutFile(tmp.Native("Brokerlist.dbf"), Fixture("brokerlist.dbf"));
    // The case differs from the name on disk, so program paths are matched without regard to case.
    TDbfTable table(tmp.Program("BROKERLIST.DBF").c_str());
    ASSERT_TRUE(table.Open(false));
    EXPECT_EQ(table.FindField("brokername"), 1);
    EXPECT_EQ(table.FindField("IDS"), 0);
    EXPECT_EQ(table.FindField("NAME"), -1);
    EXPECT_EQ(std::string(table.GetField("brokername")), Padded("Alpha Securities", 20));
    EXPECT_EQ(std::string(table.GetField("IDS")), "  1000");
    EXPECT_EQ(table.GetField("NAME"), nullptr);

    struct {
        long iValue;
        int iStartAt;
        int iExpected;
        std::string sCurrentName; // the current record afterwards
    } cases[] = {
        {2500, 0, 1, "Gamma"},             // the record after stays current
        {1000, 2, 0, GBK("瀚汀证券")},
        {2999, 0, 1, "Gamma"},
        {500, 1, -1, "Alpha Securities"},  // the first already exceeds
        {3500, 1, -1, GBK("瀚汀证券")},    // none exceeds: the current record is kept
        {3000, 0, -1, "Alpha Securities"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iValue);
        ASSERT_TRUE(table.GoTo(c.iStartAt));
        EXPECT_EQ(table.FindFloor("IDS", c.iValue), c.iExpected);
        EXPECT_EQ(std::string(table.GetField("BROKERNAME")), Padded(c.sCurrentName, 20));
    }
    EXPECT_EQ(table.FindFloor("NOFIELD", 2500), -1);
    EXPECT_TRUE(table.Open(false)) << "already loaded";
}

TEST(DbfTableTest, FieldsLieBackToBack)
{
    CTempFolder tmp;
    PutFile(tmp.Native("mixed.dbf"), Fixture("mixed.dbf"));
    TDbfTable table(tmp.Program("mixed.dbf").c_str());
    ASSERT_TRUE(table.Open(true));
    struct {
        int iRecord;
        const char *szCode, *szPrice, *szListed, *szActive, *szNote;
    } rows[] = {
        {0, "600000", "     12.50", "20090112", "T", "first"},
        {1, "000001", "     -3.25", "19991231", "F", "deleted row"}, // the deletion flag is not looked at
        {2, "IF0912", "   3456.80", "        ", "?", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.iRecord);
        ASSERT_TRUE(table.GoTo(r.iRecord));
        // The comparison is exact, so a value must end at its field's width and not run on into
        // the next field.
        EXPECT_STREQ(table.GetField("CODE"), r.szCode);
        EXPECT_STREQ(table.GetField("Price"), r.szPrice);
        EXPECT_STREQ(table.GetField("LISTED"), r.szListed);
        EXPECT_STREQ(table.GetField("ACTIVE"), r.szActive);
        EXPECT_EQ(std::string(table.GetField("NOTE")), Padded(r.szNote, 30));
    }
    EXPECT_FALSE(table.GoTo(3));
    EXPECT_FALSE(table.GoTo(-1));
    EXPECT_STREQ(table.GetField("CODE"), "IF0912") << "a failed GoTo keeps the record";
}

TEST(DbfTableTest, DamagedHeadersAndShortFiles)
{
    const std::string good = Fixture("brokerlist.dbf");
    ASSERT_GT(good.size(), 97u + 3 * 27);
    // 97 is a 32-byte header, two 32-byte field descriptors and an end byte; 27 is the deletion
    // flag plus fields of 6 and 20 bytes.
    const size_t uRecords = 97; // header length of the fixture; records of 27 bytes
    struct {
        const char* szName;
        // std::function is needed because a lambda with a capture default does not convert to a
        // plain function pointer.
        std::function<void(std::string&)> fnDamage;
        bool bOpens;
        int iRecords;
    } cases[] = {
        {"intact", [](std::string&) {}, true, 3},
        {"cut inside the second record", [&](std::string& s) { s.resize(uRecords + 27 + 10); }, true, 1},
        {"more records announced", [](std::string& s) { PutU32(s, 4, 1000000); }, true, 3},
        {"fewer records announced", [](std::string& s) { PutU32(s, 4, 2); }, true, 2},
        {"no records announced", [](std::string& s) { PutU32(s, 4, 0); }, true, 0},
        {"record length 0", [](std::string& s) { PutU16(s, 10, 0); }, false, 0},
        {"header length 32", [](std::string& s) { PutU16(s, 8, 32); }, false, 0},
        {"header length 3", [](std::string& s) { PutU16(s, 8, 3); }, false, 0},
        {"header beyond the file", [](std::string& s) { PutU16(s, 8, unsigned(s.size() + 1)); }, false, 0},
        {"fields longer than the record", [](std::string& s) { PutU16(s, 10, 20); }, false, 0},
        {"field descriptors cut", [](std::string& s) { s.resize(40); }, false, 0},
        {"shorter than a header", [](std::string& s) { s.resize(31); }, false, 0},
        {"empty", [](std::string& s) { s.clear(); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        CTempFolder tmp;
        std::string bytes = good;
        c.fnDamage(bytes);
        PutFile(tmp.Native("t.dbf"), bytes);
        TDbfTable table(tmp.Program("t.dbf").c_str());
        ASSERT_EQ(table.Open(false), c.bOpens);
        int n = 0;
        // Counts the records that can be reached. The smaller of the announced count and the whole
        // records present wins: one million announced still gives 3, and a file cut 10 bytes into
        // the second record gives 1.
        while (table.GoTo(n))
            n++;
        EXPECT_EQ(n, c.iRecords);
        if (c.iRecords > 0) {
            ASSERT_TRUE(table.GoTo(c.iRecords - 1));
            EXPECT_NE(table.GetField("BROKERNAME"), nullptr);
        }
        EXPECT_EQ(TakeFile(tmp.Native("t.dbf")), bytes) << "the file is only read";
    }
}

TEST(DbfTableTest, MissingFileIsNotCreated)
{
    CTempFolder tmp;
    TDbfTable table(tmp.Program("Brokerlist.dbf").c_str());
    EXPECT_FALSE(table.Open(false));
    EXPECT_FALSE(IsFile(tmp.Native("Brokerlist.dbf")));
    // After a failed Open the accessors still answer, with false, null or -1.
    EXPECT_FALSE(table.GoTo(0));
    EXPECT_EQ(table.GetField("IDS"), nullptr);
    EXPECT_EQ(table.FindFloor("IDS", 1), -1);
}
