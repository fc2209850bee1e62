/*
 * Checks, byte for byte, the request bodies that EncodeRequest builds from a RequestRecord, along
 * with the type byte it reports and the -1 it gives for requests it cannot encode. Req fills a
 * record, the encoder writes into a buffer of REQUEST_MAX_BODY bytes, and Hex turns the result
 * into text that can be compared with a literal. Some bodies also depend on state outside the
 * record: the account and network settings in the INI files, the session account, and the cached
 * configuration files in the client tree. The tests therefore run on the quote fixture, which
 * gives each one fresh folders. The column sort codes and the date stamps are also checked
 * directly through their own functions.
 */
#include "QuoteFixture.h"

#include "dio/RequestEncoder.h"
#include "dio/ServerSettings.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"


namespace {

// Bytes written as hex pairs; '.' stands for a run of zero bytes up to the next field.
std::string Hex(const BYTE* p, int n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    // Two digits for each byte, high half first, so 0x0A gives "0a". With a length of -1, the
    // encoder's failure result, the string is empty and matches no expected body.
    for (int i = 0; i < n; i++) {
        s.push_back(kDigits[p[i] >> 4]);
        s.push_back(kDigits[p[i] & 15]);
    }
    return s;
}

// Counts bytes, not digits: Zeros(8) is sixteen characters.
std::string Zeros(int n)
{
    return std::string(size_t(n) * 2, '0');
}

RequestRecord Req(BYTE byKind, WORD wTarget = 1, const char* szCode = "600000", DWORD uSub = 0, DWORD A = 0, DWORD B = 0)
{
    // Zeroed first, so the list pointer is null and the unused fields do not vary between runs.
    RequestRecord r {};
    r.m_byKind = byKind;
    r.m_wTarget = wTarget;
    std::snprintf(r.m_szCode, sizeof r.m_szCode, "%s", szCode);
    r.m_uSub = uSub;
    r.m_uValueA = A;
    r.m_uValueB = B;
    return r;
}

const char kCode[] = "363030303030"; // "600000"

using RequestEncoderTest = QuoteTest;

TEST_F(RequestEncoderTest, EveryKindLaysOutItsBody)
{
    // Numbers are expected low byte first: 0x01020304 appears as 04030201. The packed date of 5
    // March 2024 is 0x7E832800, made of 2024 << 20, 3 << 16 and 5 << 11, and so appears as
    // 0028837e.
    struct CASE {
        const char* szName;
        RequestRecord r;
        BYTE byType;
        std::string sBody;
    } cases[] = {
        {"name table", Req(REQ_NAME_TABLE, 3), 6, "03"},
        {"trade codes", Req(REQ_TRADE_CODES, 3), 34, "03"},
        {"day bars", Req(REQ_BARS_DAY, 1, "600000", 8, 0x01020304, 0x0A0B0C0D), 12,
         "0801" + std::string(kCode) + "0000" + "00000000" + "04030201" + "0d0c0b0a"},
        {"news list", Req(REQ_NEWS, 5, "", 0, 77, 1), 15, "0005" "01000000" "4d000000"},
        {"news text", Req(REQ_NEWS, 5, "", 2, 77), 15, "0205" "4d000000"},
        {"today's trend", Req(REQ_TODAY_TREND, 1, "600000", 1, 240), 10, "0101" + std::string(kCode) + "0000" + "f0000000"},
        {"ticks", Req(REQ_TICKS, 2, "600000", 0, 9), 20, "0002" + std::string(kCode) + "0000" + "09000000"},
        {"minute ticks", Req(REQ_MINUTE_TICKS, 1, "600000", 0, 30), 11, "01" + std::string(kCode) + "0000" + "1e000000"},
        {"weights", Req(REQ_WEIGHTS, 1), 18, "01" "00000000" + std::string(kCode) + "0000"},
        {"broker queue", Req(REQ_BROKER_QUEUE, 1, "1234567"), 102, "01" "31323334353637" "00"},
        {"version", Req(REQ_VERSION), 202, "00000000"},
        {"system messages", Req(REQ_SYS_MSG), 203, "00000000"},
        {"real-time messages", Req(REQ_RT_MSG, 0, "", 0, 0xFFFFFFFF), 204, "ffffffff"},
        {"notes list", Req(REQ_NOTES_LIST, 4), 16, "0004" + Zeros(8)},
        {"trend day", Req(REQ_TREND_DAY, 1, "600000", 0, PackDateTime(2024, 3, 5)), 31,
         "0101" + std::string(kCode) + "0000" + "0028837e"},
        {"F10 index", Req(REQ_F10_INDEX, 1, "600000", 0, 3, 12), 40, "01" + std::string(kCode) + "0000" "03" "0c000000"},
    };
    BYTE ab[REQUEST_MAX_BODY];
    for (const CASE& c : cases) {
        // Cleared for each case, so a type left over from the case before cannot pass.
        BYTE byType = 0;
        int n = EncodeRequest(c.r, true, ab, &byType);
        EXPECT_EQ(byType, c.byType) << c.szName;
        EXPECT_EQ(Hex(ab, n), c.sBody) << c.szName;
    }
}

TEST_F(RequestEncoderTest, TextFieldsListsAndAccounts)
{
    // Both values are longer than their fields of 16 and 12 bytes; 15 and 11 characters are kept,
    // each followed by a zero.
    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "a-very-long-user-name", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "pass-word-too-long", UserServerIni().c_str()));
    BYTE ab[REQUEST_MAX_BODY];
    BYTE byType = 0;

    RequestRecord note = Req(REQ_NOTE_TEXT, 2, "", 0x10203);
    std::snprintf(note.m_szExtra, sizeof note.m_szExtra, "notes-file-name1");
    ASSERT_EQ(EncodeRequest(note, true, ab, &byType), 20);
    // The file name fills its 16 bytes with no terminator. Of 0x10203 only the low 16 bits,
    // 0x0203, are carried, as 03 02.
    EXPECT_EQ(Hex(ab, 20), "0102" + Hex((const BYTE*)"notes-file-name1", 16) + "0302");

    // The section name takes bytes 10 to 89, which is 79 letters and a zero. The two numbers
    // follow at 90 and 94, giving 98 bytes.
    RequestRecord f10 = Req(REQ_F10_TEXT, 1, "600000", 2, 500, 80);
    std::snprintf(f10.m_szExtra, sizeof f10.m_szExtra, "%s", std::string(100, 'S').c_str());
    ASSERT_EQ(EncodeRequest(f10, true, ab, &byType), 98);
    EXPECT_EQ(byType, 41);
    EXPECT_EQ(ab[9], 2);
    EXPECT_EQ(ab[88], 'S');
    EXPECT_EQ(ab[89], 0); // the section name is cut inside its field
    EXPECT_EQ(GetWireU32(ab + 90), 500u);
    EXPECT_EQ(GetWireU32(ab + 94), 80u);

    RequestRecord password = Req(REQ_PASSWORD, 0, "");
    memcpy(password.m_szCode, "newpassword12", 12); // not terminated within the field
    ASSERT_EQ(EncodeRequest(password, true, ab, &byType), 40);
    // The explicit lengths make the comparison include the terminating zero.
    EXPECT_EQ(std::string((const char*)ab, 16), std::string("a-very-long-use\0", 16));
    EXPECT_EQ(std::string((const char*)ab + 16, 12), std::string("pass-word-t\0", 12));
    EXPECT_EQ(std::string((const char*)ab + 28, 12), std::string("newpassword\0", 12));

    // Rankings and snapshots are always of their full size.
    RequestRecord rank = Req(REQ_RANKING, 0, "", 13);
    rank.m_uValueA = 2;
    rank.m_pList = EMemAlloc(2 * sizeof(STKMS));
    STKMS* pStocks = static_cast<STKMS*>(rank.m_pList);
    pStocks[0] = STKMS {1, 0x0203};
    pStocks[1] = STKMS {2, 0x0405};
    ASSERT_EQ(EncodeRequest(rank, true, ab, &byType), 775);
    // Column 13 has sort code 16, hence the first byte 10. Then come four zero bytes for a list,
    // the count 2, and three bytes per stock: the market and the row, low byte first. Room for 256
    // stocks gives 7 + 768 = 775 bytes.
    EXPECT_EQ(Hex(ab, 13), "10" "00000000" "0200" "010302" "020504");
    EXPECT_EQ(Hex(ab + 13, 762), Zeros(762));
    EMemFree(rank.m_pList);
    // Without a list the same request asks for a whole market: the four-byte field becomes 1 and
    // m_uValueA is sent as the market instead of a count.
    rank.m_pList = nullptr;
    rank.m_uValueA = 6; // a market block
    ASSERT_EQ(EncodeRequest(rank, true, ab, &byType), 775);
    EXPECT_EQ(Hex(ab, 7), "10" "01000000" "0600");
    // Columns 0, 1 and 9 have no sort code and 30 lies past the table, so the whole request is
    // refused.
    for (DWORD uColumn : {0u, 1u, 9u, 30u}) {
        rank.m_uSub = uColumn;
        EXPECT_EQ(EncodeRequest(rank, true, ab, &byType), -1) << uColumn;
    }

    EArray<STKMS> list(4);
    for (WORD w = 0; w < 300; w++)
        list.Add(STKMS {1, w});
    RequestRecord snap = Req(REQ_SNAPSHOTS);
    snap.m_pList = &list;
    // Of the 300 stocks only the first 256 are sent. The last, row 255, sits at 255 * 3 = 765, and
    // the count follows at 768.
    ASSERT_EQ(EncodeRequest(snap, true, ab, &byType), 770);
    EXPECT_EQ(byType, 9);
    EXPECT_EQ(GetWireU16(ab + 768), 256u);
    EXPECT_EQ(Hex(ab + 765, 3), "01ff00");
    // The buffer still holds the 256 entries from before, so the zeros after the first entry show
    // that the encoder clears the unused part.
    list.SetSize(1);
    ASSERT_EQ(EncodeRequest(snap, true, ab, &byType), 770);
    EXPECT_EQ(GetWireU16(ab + 768), 1u);
    EXPECT_EQ(Hex(ab + 3, 765), Zeros(765));

    EXPECT_EQ(EncodeRequest(Req(0), true, ab, &byType), -1);
    EXPECT_EQ(EncodeRequest(Req(99), true, ab, &byType), -1);
}

TEST_F(RequestEncoderTest, SortCodesOfTheBoardColumns)
{
    // Indexed by column, with -1 where a column cannot be sorted by. The other 27 columns use each
    // code from 0 to 26 once.
    const int anExpected[30] = {-1, -1, 0, 1, 2, 3, 4, 5, 6, -1, 14, 15, 13, 16, 17,
                                19, 20, 21, 22, 23, 18, 24, 25, 26, 7, 8, 9, 12, 10, 11};
    for (DWORD u = 0; u < 30; u++)
        EXPECT_EQ(SortCodeOfColumn(u), anExpected[u]) << u;
    // The largest DWORD would be -1 as a signed number, so the range check has to reject it too.
    EXPECT_EQ(SortCodeOfColumn(0xFFFFFFFF), -1);
}

TEST_F(RequestEncoderTest, ConfigurationRequestsCarryTheCachedFilesStamp)
{
    BYTE ab[REQUEST_MAX_BODY];
    BYTE byType = 0;
    // 32 bytes of file name, a 16-bit size and a 32-bit date make 38.
    ASSERT_EQ(EncodeRequest(Req(REQ_MARKET_CONFIG), true, ab, &byType), 38);
    EXPECT_EQ(byType, 206);
    EXPECT_EQ(std::string((const char*)ab, 32), std::string("MKINFO.CFG") + std::string(22, '\0'));
    EXPECT_EQ(Hex(ab + 32, 6), Zeros(6)); // missing: size 0, date 0

    // Too large for the 16-bit size field, which carries 70000 - 65536 = 4464.
    PutFile(m_client.Native("cfg/SYSTIME.DAT"), std::string(70000, 'x'));
    // One hour before midnight UTC: a stamp taken in a zone east of UTC would already give 7
    // March.
    SetFileWriteTime("..\\cfg\\systime.dat", 1709683200 + 3600 * 23); // 2024-03-06 23:00 UTC
    ASSERT_EQ(EncodeRequest(Req(REQ_TIME_ZONES), true, ab, &byType), 38);
    EXPECT_EQ(std::string((const char*)ab), "SYSTIME.DAT");
    EXPECT_EQ(GetWireU16(ab + 32), 70000u % 65536);
    EXPECT_EQ(GetWireU32(ab + 34), 20240306u);
}

TEST(StampDateTest, DatesOfFourDigitYearsOnlyAreCarried)
{
    struct {
        DWORD uDate;
        int64_t iSeconds; // -1: not a date the stamp carries
    } const aCases[] = {
        {19700101, 0},
        {20240306, 1709683200},
        {99991231, 253402214400},
        {0, -1},
        {19691231, -1},
        {20241301, -1},
        {20240100, -1},
        {2914900101u, -1}, // a server's date of year 291490
        {4294967295u, -1},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(StampDateSeconds(c.uDate), c.iSeconds) << c.uDate;
        if (c.iSeconds >= 0) {
            // The last second of the day has to give the same date as its first; 86399 is one less
            // than the seconds in a day.
            EXPECT_EQ(StampDateOfSeconds(c.iSeconds + 86399), c.uDate) << c.uDate;
        }
    }
    // Moments whose year has more than four digits, or before 1970, have no stamp.
    EXPECT_EQ(StampDateOfSeconds(253402214400 + 86400), 0u);
    // 31556952 is the average length of a Gregorian year in seconds, so this moment lies some
    // 291490 years after 1970.
    EXPECT_EQ(StampDateOfSeconds(int64_t(291490) * 31556952), 0u);
    EXPECT_EQ(StampDateOfSeconds(-1), 0u);
}

TEST_F(RequestEncoderTest, LoginBodies)
{
    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "demo", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "pw", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Network", "3", ".\\SERVER.INI"));
    BYTE ab[REQUEST_MAX_BODY];
    BYTE byType = 0;
    const std::string sAccount = Hex((const BYTE*)"demo", 4) + Zeros(12) + Hex((const BYTE*)"pw", 2) + Zeros(10);
    ASSERT_EQ(EncodeRequest(Req(REQ_LOGIN), false, ab, &byType), 64);
    EXPECT_EQ(byType, 3);
    // 28 bytes of account, the network number 3 in two bytes, 30 zeros and a last number that is 2
    // when the second argument is false and 0 when it is true.
    EXPECT_EQ(Hex(ab, 64), sAccount + "0300" + Zeros(30) + "02000000");
    ASSERT_EQ(EncodeRequest(Req(REQ_LOGIN), true, ab, &byType), 64);
    EXPECT_EQ(Hex(ab + 60, 4), "00000000");

    BYTE abInfo[SERVERINFO_SIZE];
    // Each byte holds its own offset, so a piece copied from the wrong place shows up in the
    // comparison.
    for (int i = 0; i < SERVERINFO_SIZE; i++)
        abInfo[i] = BYTE(i);
    RequestRecord second = Req(REQ_LOGIN);
    // A server info block in m_pList turns the login into the longer form, with type 207 and 160
    // bytes.
    second.m_pList = abInfo;
    ASSERT_EQ(EncodeRequest(second, true, ab, &byType), 160);
    EXPECT_EQ(byType, 207);
    EXPECT_EQ(Hex(ab, 28), sAccount);
    EXPECT_EQ(Hex(ab + 28, 2), "0200");
    EXPECT_EQ(Hex(ab + 30, 96), Hex(abInfo + 2, 96));
    EXPECT_EQ(Hex(ab + 126, 16), Hex(abInfo + 98, 16));
    // Bytes 114 to 117 of the block are left out; the copy goes on at 118.
    EXPECT_EQ(Hex(ab + 142, 10), Hex(abInfo + 118, 4) + Hex(abInfo + 122, 2) + Hex(abInfo + 124, 4));
    EXPECT_EQ(Hex(ab + 152, 8), Zeros(8));
}

// The account typed at the login serves the whole session, whatever the file holds; with the
// session over the file counts again.
TEST_F(RequestEncoderTest, TheSessionsAccountOutranksTheFile)
{
    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "demo", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "", UserServerIni().c_str()));
    // A failed ASSERT leaves the test early, and the guard then still ends the session so that
    // later tests read the file again.
    struct SessionGuard {
        ~SessionGuard() { EndSessionAccount(); }
    } guard;
    SetSessionAccount("a-very-long-user-name", "typed-password");
    BYTE ab[REQUEST_MAX_BODY];
    BYTE byType = 0;
    const std::string sUser("a-very-long-use\0", 16), sPassword("typed-passw\0", 12);
    ASSERT_EQ(EncodeRequest(Req(REQ_LOGIN), false, ab, &byType), 64);
    EXPECT_EQ(std::string((const char*)ab, 16), sUser);
    EXPECT_EQ(std::string((const char*)ab + 16, 12), sPassword);
    RequestRecord change = Req(REQ_PASSWORD, 0, "");
    // No terminator is copied; the zeroed record supplies it.
    memcpy(change.m_szCode, "n3wpass", 7);
    ASSERT_EQ(EncodeRequest(change, true, ab, &byType), 40);
    EXPECT_EQ(std::string((const char*)ab, 16), sUser);
    EXPECT_EQ(std::string((const char*)ab + 16, 12), sPassword);
    EndSessionAccount();
    ASSERT_EQ(EncodeRequest(Req(REQ_LOGIN), false, ab, &byType), 64);
    // The empty password in the file leaves its 12 bytes zero, which with the 12 left over from
    // the user name makes 24.
    EXPECT_EQ(Hex(ab, 28), Hex((const BYTE*)"demo", 4) + Zeros(24));
}

} // namespace
