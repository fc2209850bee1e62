// The hand-off to a trading program: a real program and a real library built with the
// tests take the orders and write down what they got.
#include "TradingFixture.h"

#include "client/trading/Consign.h"
#include "platform/core/Profile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace trading_test;

namespace {

// The bytes of "行情终端" in GBK.
const std::string kTerminalGbk = "\xD0\xD0\xC7\xE9\xD6\xD5\xB6\xCB";

// Builds the line an order is expected to produce, so the tests compare whole lines and a shifted
// field shows up. Line("cu0612", 0, 0, "3500", 2, false) gives |1001|, the terminal name, then
// |cu0612||0|0|0|3500|2|0|0|4025|4026|. The field after the code stays empty, and the no-confirm
// flag comes after the lots.
std::string Line(const std::string& sCode, int iDirection, int iOffset, const std::string& sPrice, int iLots,
                 bool bNoConfirm)
{
    return "|1001|" + kTerminalGbk + "|" + sCode + "||" + std::to_string(iDirection) + "|" + std::to_string(iOffset) +
        "|0|" + sPrice + "|" + std::to_string(iLots) + "|" + (bNoConfirm ? "1" : "0") + "|0|4025|4026|";
}

// Gives the tests a program folder and a settings file to change between orders. What went out is
// read back from the logs in the program's folder, what the user was told from m_boxes.
class ConsignTest : public TradingTest {
protected:
    void SetUp() override
    {
        TradingTest::SetUp();
        std::filesystem::create_directories(m_tree.Native("cfg"));
        std::filesystem::create_directories(m_tree.Native("trader"));
    }

    // The fake program as "trader/<name>", with the ini beside it when asked.
    std::string InstallTrader(const std::string& sName = "Trader", bool bIni = true)
    {
        // The native path is returned for file access; the tests pass it through ProgramPath
        // before writing it into the settings.
        std::string sNative = m_tree.Native("trader/" + sName);
        // Without overwrite_existing, copy_file fails when the target is already there.
        std::filesystem::copy_file(FAKE_TRADER, sNative, std::filesystem::copy_options::overwrite_existing);
        // Sets the execute bit whatever the mode of the built file, since the program has to be
        // startable.
        std::filesystem::permissions(sNative, std::filesystem::perms::owner_all);
        // Other=7 has nothing to do with taking orders. The command-line test looks for it
        // afterwards to see that switching the program over keeps the keys already in the ini.
        if (bIni)
            PutFile(m_tree.Native("trader/" + sName + ".ini"), "[Config]\r\nOther=7\r\n");
        return sNative;
    }

    // Puts the given build beside the program. The settings name no library, only the program, so
    // the library has to lie in that folder.
    void InstallLibrary(const char* szBuilt)
    {
        // A new file (not rewritten in place), as an installer puts it.
        std::string sTarget = m_tree.Native("trader/TRADEIF.DLL");
        // Copied under a side name first: writing into the old file would change the bytes under a
        // process that still has it mapped.
        std::filesystem::copy_file(szBuilt, sTarget + ".new", std::filesystem::copy_options::overwrite_existing);
        // The rename swaps the directory entry, so an earlier library keeps its own file while the
        // next load opens the new one.
        std::filesystem::rename(sTarget + ".new", sTarget);
    }

    // Replaces the whole settings file. Tests call it between two orders of one desk to see that
    // the next order picks up the change.
    void Settings(int iMode, const std::string& sExe)
    {
        std::string s = "[CONSIGN]\r\nName0=broker\r\nExe0=" + sExe + "\r\n";
        // A negative mode leaves the Company line out altogether, which is a different input from
        // Company=0.
        if (iMode >= 0)
            s += "Company=" + std::to_string(iMode) + "\r\n";
        PutFile(m_tree.Native("cfg/TRADING.INI"), s);
    }

    // The orders the fake program wrote down: {argc, argv[1], cwd} each; waits up to 5 s for n.
    std::vector<std::vector<std::string>> Orders(size_t n, const std::string& sFolder = "trader")
    {
        std::vector<std::vector<std::string>> v;
        // 500 rounds of 10 ms make the 5 s. The program runs on its own, so its log may appear
        // well after Place has returned.
        for (int i = 0; i < 500; i++) {
            // The log is read from its start in each round; without the clear, orders from the
            // round before would be counted twice.
            v.clear();
            std::istringstream in(TakeFile(m_tree.Native(sFolder + "/orders.log")));
            std::string a, b, c;
            // An order is taken once three lines can be read for it, so a record still lacking
            // lines waits for the next round.
            while (std::getline(in, a) && std::getline(in, b) && std::getline(in, c))
                v.push_back({a, b, c});
            // More than n orders are returned as they are, so a caller comparing the size also
            // notices a surplus order.
            if (v.size() >= n)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After the time is up this returns whatever was found, perhaps nothing; callers check the
        // size before they index.
        return v;
    }

    // The default of 2 lots reappears in expected lines. bConfirm is the reverse of the flag in
    // the line: true, ask first, is sent as 0.
    ORDER_RESULT Place(CConsignDesk& desk, STKPTR s, double fPrice, int iDirection = 0, int iOffset = 0, int iLots = 2,
                       bool bConfirm = true)
    {
        return desk.Place(nullptr, ORDER_TICKET {s, iDirection, iOffset, iLots, fPrice, bConfirm});
    }
};

} // namespace

// An empty result means refused. A whole price prints without decimals (3500), a fractional one
// with at least two: 3500.14999 at one decimal rounds to 3500.1 and prints as 3500.10. In mode 1
// au is sent times 100, so 210.506 becomes 210.51 and then 21051.
TEST(ConsignFormat, PriceFieldKeepsThePriceOrRefusesIt)
{
    struct CASE {
        double fPrice;
        int iDecimals;
        int iMode;
        const char* szCode;
        const char* szExpected;
    } aCases[] = {
        {3500, 1, 3, "cu0612", "3500"},
        {3500, 1, 1, "cu0612", "3500"},
        {210.5, 2, 3, "au0612", "210.50"},
        {210.5, 2, 1, "au0612", "21050"},
        {210.5, 2, 1, "AU0612", "21050"},
        {210.5, 2, 2, "au0612", "210.50"}, // only mode 1 scales au
        {210.5, 2, 1, "cu0612", ""}, // an integer field would cut it
        {210.506, 2, 1, "au0612", "21051"}, // rounded to the decimals first, then scaled
        {3500.125, 3, 3, "pb0612", "3500.125"}, // a third decimal is kept
        {3500.1, 1, 5, "cu0612", "3500.10"},
        {3500.14999, 1, 3, "cu0612", "3500.10"},
        {0, 2, 3, "cu0612", ""},
        {-5, 2, 3, "cu0612", ""},
        {std::nan(""), 2, 3, "cu0612", ""},
        {1e300, 2, 3, "cu0612", ""},
    };
    for (const CASE& c : aCases)
        EXPECT_EQ(FormatConsignPrice(c.fPrice, c.iDecimals, c.iMode, c.szCode), c.szExpected)
            << c.fPrice << " mode " << c.iMode << " " << c.szCode;
}

TEST(ConsignFormat, CommandLineCarriesEveryField)
{
    ConsignOrder order;
    order.SetCode("cu0612");
    order.SetDirection(3); // only the lowest bit counts
    order.SetOffset(2);
    order.sPrice = "3500";
    order.SetLots(7);
    order.SetNoConfirm(true);
    // The return value is the length of the line, checked below against the string itself.
    int n = BuildConsignCommandLine(order, 0);
    EXPECT_EQ(order.sLine, Line("cu0612", 1, 2, "3500", 7, true));
    EXPECT_EQ(n, int(order.sLine.size()));
    // An order with nothing set leaves code, direction, offset and price empty but prints 0 for
    // lots and no-confirm. The separators remain, so the later fields keep their positions.
    ConsignOrder none;
    BuildConsignCommandLine(none, 0);
    EXPECT_EQ(none.sLine, "|1001|" + kTerminalGbk + "|||||0||0|0|0|4025|4026|");
}

TEST_F(ConsignTest, TradeCodesAreBoundedAndShortenedForClassTwo)
{
    // Room for six characters and the terminator, the longest code that is accepted.
    char sz[7];
    // With false, the class 2 code AB1234 loses its third character and becomes AB234; with true
    // it stays whole.
    ASSERT_TRUE(GetTradeCode(STKPTR(SHFE, 0, 2), sz, false));
    EXPECT_STREQ(sz, "AB234");
    ASSERT_TRUE(GetTradeCode(STKPTR(SHFE, 0, 2), sz, true));
    EXPECT_STREQ(sz, "AB1234");
    ASSERT_TRUE(GetTradeCode(STKPTR(SHFE, 0, 1), sz, false));
    EXPECT_STREQ(sz, "au0612"); // class 1 keeps it whole
    EXPECT_FALSE(GetTradeCode(STKPTR(SHFE, 0, 3), sz, true)); // "|" would shift the fields
    EXPECT_FALSE(GetTradeCode(STKPTR(SH, 0, 0), sz, true)); // no trade codes in this market
    // Seven code bytes without an end do not fit.
    std::memcpy(g_apMarkets[SHFE]->m_pTradeCodes[0].m_szCode, "ABCDEFG", 7);
    // The seven bytes written above fill the source field without a terminator, so the reader has
    // to stop at its bound and refuse.
    EXPECT_FALSE(GetTradeCode(STKPTR(SHFE, 0, 0), sz, true));
}

TEST_F(ConsignTest, CommandLineModesStartTheProgramWithTheOrder)
{
    std::string sExe = InstallTrader();
    struct CASE {
        int iMode;
        WORD wRow;
        double fPrice;
        int iDirection;
        int iOffset;
        int iLots;
        bool bConfirm;
        std::string sExpected;
    } aCases[] = {
        {3, 0, 3500, 0, 0, 2, true, Line("cu0612", 0, 0, "3500", 2, false)},
        {3, 1, 210.5, 1, 2, 4, false, Line("au0612", 1, 2, "210.50", 4, true)},
        {1, 1, 210.5, 0, 1, 1, true, Line("au0612", 0, 1, "21050", 1, false)},
        {1, 0, 3500, 1, 0, 3, true, Line("cu0612", 1, 0, "3500", 3, false)},
        {3, 2, 100.25, 0, 0, 1, true, Line("AB234", 0, 0, "100.25", 1, false)},
        {5, 2, 100.25, 0, 0, 1, true, Line("AB1234", 0, 0, "100.25", 1, false)},
        {5, 1, 210.5, 0, 0, 1, true, Line("au0612", 0, 0, "210.50", 1, false)},
    };
    // The cases share one folder and the program appends to one log, so the expected number of
    // orders grows by one per case.
    size_t nSent = 0;
    for (const CASE& c : aCases) {
        // Written before the order is placed, with a new desk per case, so no mode carries over
        // from the case before.
        Settings(c.iMode, ProgramPath(sExe));
        CConsignDesk desk;
        ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, c.wRow), c.fPrice, c.iDirection, c.iOffset, c.iLots, c.bConfirm);
        ASSERT_TRUE(r.HandedOver()) << "mode " << c.iMode << ": " << GbkToUtf8(r.sReason);
        nSent++;
        auto orders = Orders(nSent);
        // An exact count: one order starts the program once.
        ASSERT_EQ(orders.size(), nSent) << "mode " << c.iMode;
        // The count includes the program's own name, so 2 means the whole line arrived as a single
        // argument and was not split.
        EXPECT_EQ(orders.back()[0], "2") << "one argument";
        EXPECT_EQ(orders.back()[1], c.sExpected) << "mode " << c.iMode;
        // canonical resolves symbolic links, as the working directory reported by a process does;
        // a temporary folder reached through a link would otherwise compare unequal.
        EXPECT_EQ(std::filesystem::path(orders.back()[2]), std::filesystem::canonical(m_tree.Native("trader")));
    }
    EXPECT_TRUE(m_boxes.empty());
    // Modes 1 and 3 switch the program to command lines and leave a copy in the sandbox's
    // Windows folder; mode 5 writes its own keys under res.
    for (const std::string& sIni : {m_tree.Native("trader/Trader.ini"), m_tree.Native("cfg/windows/Trader.ini")}) {
        // The switch keys must have been added beside Other=7, both in the program's own ini and
        // in the copy.
        std::string s = TakeFile(sIni);
        EXPECT_NE(s.find("Other=7"), std::string::npos) << sIni;
        EXPECT_NE(s.find("UseCmdLine=1"), std::string::npos) << sIni;
        EXPECT_NE(s.find("Client Mode=1"), std::string::npos) << sIni;
    }
    std::string sRes = TakeFile(m_tree.Native("trader/res/Trader.ini"));
    EXPECT_NE(sRes.find("[System]"), std::string::npos);
    EXPECT_NE(sRes.find("SingleApp=1"), std::string::npos);
    EXPECT_NE(sRes.find("UseCommandLine=1"), std::string::npos);
}

TEST_F(ConsignTest, OrdersThatCannotGoOutAreRefusedWithOneMessageAndNothingStarts)
{
    std::string sExe = InstallTrader();
    Settings(1, ProgramPath(sExe));
    CConsignDesk desk;
    struct CASE {
        WORD wRow;
        double fPrice;
        int iLots;
        ORDER_OUTCOME e;
    } aCases[] = {
        {0, 3500, 0, ORDER_REFUSED}, // no lots
        {0, 0, 1, ORDER_REFUSED}, // no price
        {0, std::nan(""), 1, ORDER_REFUSED},
        {0, 3500.5, 1, ORDER_REFUSED}, // mode 1 has no room for the fraction
        {3, 10, 1, ORDER_REFUSED}, // code with a '|'
        {10, 10, 1, ORDER_REFUSED}, // no such row
    };
    for (const CASE& c : aCases) {
        // Cleared per case, so the count below belongs to this order alone. The desk stays the
        // same: one refusal must not affect the next.
        m_boxes.clear();
        ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, c.wRow), c.fPrice, 0, 0, c.iLots);
        EXPECT_EQ(r.eOutcome, c.e) << c.wRow << " " << c.fPrice;
        EXPECT_FALSE(r.sReason.empty());
        EXPECT_EQ(m_boxes.size(), 1u) << c.wRow << " " << c.fPrice;
    }
    // A program started by mistake would write its log a little later; checking at once could pass
    // too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(TakeFile(m_tree.Native("trader/orders.log")), "");
}

TEST_F(ConsignTest, ModeOneNeedsItsIniAndIsPreparedAgainAtTheNextOrder)
{
    // Installed without its ini, which is what makes the first order fail.
    std::string sExe = InstallTrader("Trader", false);
    Settings(1, ProgramPath(sExe));
    CConsignDesk desk;
    ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    // Failed, not refused: the order itself was good, but the program could not be prepared.
    EXPECT_EQ(r.eOutcome, ORDER_FAILED);
    // Mode 0 means nothing is prepared, so the next order goes through the preparation again.
    EXPECT_EQ(desk.m_nConsignMode, 0);
    EXPECT_EQ(m_boxes.size(), 1u);
    PutFile(m_tree.Native("trader/Trader.ini"), "[Config]\r\n");
    // Same desk, same order: the ini written in between is the one thing that changed.
    r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    EXPECT_TRUE(r.HandedOver()) << GbkToUtf8(r.sReason);
    EXPECT_EQ(Orders(1).size(), 1u);
}

TEST_F(ConsignTest, AProgramThatCannotStartIsAFailure)
{
    // Present with its ini, but not a program.
    PutFile(m_tree.Native("trader/Broken"), "not a program");
    PutFile(m_tree.Native("trader/Broken.ini"), "[Config]\r\n");
    Settings(3, m_tree.Program("trader/Broken"));
    CConsignDesk desk;
    ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    EXPECT_EQ(r.eOutcome, ORDER_FAILED);
    // ASSERT rather than EXPECT, because the next line indexes the first box.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("无法启动交易程序"), std::string::npos) << m_boxes[0];
    // An executable that cannot be exec'd (no interpreter for it) fails too.
    PutFile(m_tree.Native("trader/Script"), "#!/nonexistent/interpreter\n");
    // Made executable so that the start fails on the missing interpreter and not on a missing
    // permission.
    std::filesystem::permissions(m_tree.Native("trader/Script"), std::filesystem::perms::owner_all);
    PutFile(m_tree.Native("trader/Script.ini"), "[Config]\r\n");
    Settings(3, m_tree.Program("trader/Script"));
    r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    EXPECT_EQ(r.eOutcome, ORDER_FAILED);
}

TEST_F(ConsignTest, ModesThatHandNothingOverSaySo)
{
    std::string sExe = InstallTrader();
    // -1 stands for a settings file without a Company line.
    for (int iMode : {-1, 0, 6, 7, 9}) {
        Settings(iMode, ProgramPath(sExe));
        CConsignDesk desk;
        m_boxes.clear();
        ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
        EXPECT_FALSE(r.HandedOver()) << iMode;
        EXPECT_EQ(m_boxes.size(), 1u) << iMode;
        // Everything but 6 and 7 is read again at the next order.
        EXPECT_EQ(desk.m_nConsignMode, iMode == 6 || iMode == 7 ? iMode : 0) << iMode;
    }
    // A missing Company, then one written: the next order goes.
    Settings(-1, ProgramPath(sExe));
    // One desk takes both orders below. A new one for the second would read the settings anyway
    // and prove nothing about reading them again.
    CConsignDesk desk;
    EXPECT_FALSE(Place(desk, STKPTR(SHFE, 0, 0), 3500).HandedOver());
    Settings(3, ProgramPath(sExe));
    EXPECT_TRUE(Place(desk, STKPTR(SHFE, 0, 0), 3500).HandedOver());
    EXPECT_EQ(Orders(1).size(), 1u);
}

TEST_F(ConsignTest, ChangedSettingsSendTheNextOrderToTheNewProgram)
{
    std::string sFirst = InstallTrader();
    std::filesystem::create_directories(m_tree.Native("other"));
    std::string sSecond = m_tree.Native("other/Trader");
    std::filesystem::copy_file(FAKE_TRADER, sSecond);
    PutFile(m_tree.Native("other/Trader.ini"), "[Config]\r\n");
    Settings(3, ProgramPath(sFirst));
    CConsignDesk desk;
    ASSERT_TRUE(Place(desk, STKPTR(SHFE, 0, 0), 3500).HandedOver());
    Settings(3, ProgramPath(sSecond));
    // The price differs from the first order's, so the log shows which of the two orders reached
    // the second program.
    ASSERT_TRUE(Place(desk, STKPTR(SHFE, 0, 0), 3600).HandedOver());
    EXPECT_EQ(Orders(1).size(), 1u);
    auto second = Orders(1, "other");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0][1], Line("cu0612", 0, 0, "3600", 2, false));
}

namespace {

// One call of the library as the fake one logs it: the record, the integer argument and the folder
// it was given.
struct ENTRUST_CALL {
    EntrustRecord record;
    int32_t iArg;
    std::string sFolder;
};

// Splits the log into calls. Each takes 52 bytes of record, 4 of argument, 4 of folder length,
// then the folder: with an 11-byte folder the next call begins 71 bytes further on.
std::vector<ENTRUST_CALL> EntrustCalls(const std::string& sLog)
{
    std::vector<ENTRUST_CALL> v;
    size_t at = 0;
    // Stops when fewer than the 60 fixed bytes are left, so an empty log gives no calls.
    while (at + 60 <= sLog.size()) {
        ENTRUST_CALL c;
        // Copied instead of cast in place, because a folder of any length can leave the next
        // record unaligned.
        std::memcpy(static_cast<void*>(&c.record), sLog.data() + at, 52);
        std::memcpy(&c.iArg, sLog.data() + at + 52, 4);
        int32_t n;
        std::memcpy(&n, sLog.data() + at + 56, 4);
        at += 60;
        // A length of zero or less leaves the folder empty and adds nothing to the position.
        if (n > 0) {
            c.sFolder = sLog.substr(at, size_t(n));
            at += size_t(n);
        }
        v.push_back(c);
    }
    return v;
}

} // namespace

TEST_F(ConsignTest, LibraryModesFillEveryFieldOfTheRecord)
{
    std::string sExe = InstallTrader();
    InstallLibrary(FAKE_TRADEIF);
    struct CASE {
        int iMode;
        WORD wRow;
        double fPrice;
        int iDirection;
        int iOffset;
        int iLots;
        bool bConfirm;
        const char* szCode;
        char cExchange;
        float fExpected;
        char cOffset;
        char cDirection;
    } aCases[] = {
        {2, 0, 3500, 0, 0, 3, true, "cu0612", '3', 3500.0f, '1', '1'},
        {2, 1, 210.5, 1, 1, 1, false, "au0612", '2', 210.5f, '2', '2'},
        {4, 2, 100.25, 0, 2, 9, true, "AB234", '1', 100.25f, '4', '1'},
        {4, 4, 4000.3, 1, 2, 1, false, "IF0612", 0, 4000.3f, '4', '2'},
        {2, 5, 3500.1249, 0, 0, 1, true, "pb0612", 0, 3500.125f, '1', '1'},
    };
    // Offsets 0, 1 and 2 are expected as '1', '2' and '4', directions 0 and 1 as '1' and '2'.
    // 3500.1249 at three decimals is rounded to 3500.125 before it goes into the record.
    for (const CASE& c : aCases) {
        Settings(c.iMode, ProgramPath(sExe));
        CConsignDesk desk;
        ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, c.wRow), c.fPrice, c.iDirection, c.iOffset, c.iLots, c.bConfirm);
        ASSERT_TRUE(r.HandedOver()) << GbkToUtf8(r.sReason);
    }
    auto calls = EntrustCalls(TakeFile(m_tree.Native("trader/entrust.log")));
    // The calls are matched to the cases by index, so a different count has to end the test here.
    ASSERT_EQ(calls.size(), std::size(aCases));
    std::string sFolder = m_tree.Native("trader");
    for (size_t i = 0; i < calls.size(); i++) {
        const CASE& c = aCases[i];
        const EntrustRecord& e = calls[i].record;
        // The raw view reaches bytes that the named fields do not: 23, 33, 35 and 37 to 47 must be
        // 0, not leftovers from memory.
        const BYTE* p = reinterpret_cast<const BYTE*>(&e);
        EXPECT_EQ(std::string(e.szCode), c.szCode);
        // The code field is 22 bytes long; after a six-character code, bytes 6 to 21 must be zero.
        for (size_t k = std::strlen(c.szCode); k < 22; k++)
            EXPECT_EQ(p[k], 0) << "code byte " << k;
        EXPECT_EQ(e.cExchange, c.cExchange) << c.szCode;
        EXPECT_EQ(p[23], 0);
        // Both sides are floats, so 4000.3 has been rounded the same way on each and exact
        // equality holds.
        EXPECT_EQ(e.fPrice, c.fExpected) << c.szCode;
        EXPECT_EQ(e.nLots, c.iLots);
        EXPECT_EQ(e.cOffset, c.cOffset);
        EXPECT_EQ(p[33], 0);
        EXPECT_EQ(e.cDirection, c.cDirection);
        EXPECT_EQ(p[35], 0);
        EXPECT_EQ(e.cFlag, '0');
        for (int k = 37; k < 48; k++)
            EXPECT_EQ(p[k], 0) << "byte " << k;
        EXPECT_EQ(e.nNoConfirm, c.bConfirm ? 0 : 1);
        EXPECT_EQ(calls[i].iArg, 0);
        // The folder as this system's paths name it, without the trailing separator.
        EXPECT_EQ(calls[i].sFolder, sFolder);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// The record carries the price as a float: one the float would move to another tick is
// refused, the library called for nothing.
TEST_F(ConsignTest, LibraryPricesTheFloatCannotHoldToTheTickAreRefused)
{
    std::string sExe = InstallTrader();
    InstallLibrary(FAKE_TRADEIF);
    Settings(2, ProgramPath(sExe));
    CConsignDesk desk;
    // pb0612 (three decimals): 20000.001 is 20000.001953125 as a float, 20000.002 at the tick.
    ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, 5), 20000.001);
    EXPECT_EQ(r.eOutcome, ORDER_REFUSED);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "提示: 下单价格无法按此商品的小数位数表示，未下单。  ");
    // The library writes this log when it takes an order, so a missing file shows it took none.
    EXPECT_FALSE(IsFile(m_tree.Native("trader/entrust.log")));
    // 20000.5 it holds.
    r = Place(desk, STKPTR(SHFE, 0, 5), 20000.5);
    EXPECT_TRUE(r.HandedOver()) << GbkToUtf8(r.sReason);
    auto calls = EntrustCalls(TakeFile(m_tree.Native("trader/entrust.log")));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].record.fPrice, 20000.5f);
}

TEST_F(ConsignTest, LibraryThatSaysNotRunningIsAFailure)
{
    std::string sExe = InstallTrader();
    InstallLibrary(FAKE_TRADEIF);
    // This marker file is the one difference from a setup whose order goes through.
    PutFile(m_tree.Native("trader/not_running"), "");
    Settings(2, ProgramPath(sExe));
    CConsignDesk desk;
    ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    EXPECT_EQ(r.eOutcome, ORDER_FAILED);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "错误: 交易程序没有启动，请先从主菜单“交易”中启动交易程序。  ");
    EXPECT_FALSE(IsFile(m_tree.Native("trader/entrust.log")));
}

TEST_F(ConsignTest, LibraryWithoutAllEntryPointsIsUnloadedAndTriedAgain)
{
    std::string sExe = InstallTrader();
    InstallLibrary(FAKE_TRADEIF_PARTIAL);
    Settings(2, ProgramPath(sExe));
    CConsignDesk desk;
    ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    EXPECT_EQ(r.eOutcome, ORDER_FAILED);
    EXPECT_EQ(desk.m_nConsignMode, 0);
    EXPECT_FALSE(IsFile(m_tree.Native("trader/entrust.log")));
    // Mode 6 needs no library and hands nothing over.
    Settings(6, ProgramPath(sExe));
    // The same desk goes through mode 6 in between, so the later load also has to follow a change
    // of mode.
    EXPECT_FALSE(Place(desk, STKPTR(SHFE, 0, 0), 3500).HandedOver());
    // The full library in its place: the next order loads it.
    InstallLibrary(FAKE_TRADEIF);
    Settings(2, ProgramPath(sExe));
    r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    EXPECT_TRUE(r.HandedOver()) << GbkToUtf8(r.sReason);
    // One call in total: neither the failed order nor the mode 6 one is sent late.
    EXPECT_EQ(EntrustCalls(TakeFile(m_tree.Native("trader/entrust.log"))).size(), 1u);
}

TEST_F(ConsignTest, AnExecutablePathTooLongToReadWholeStartsNothing)
{
    // The program really exists, so a shortened or simplified path could have started it.
    InstallTrader();
    // Refused for its length, before a cut path could name another program.
    std::string sLong = m_tree.Program("trader\\") + std::string(5000, 'x') + "\\..\\Trader";
    // The long path names a folder of 5000 characters and steps back out of it, so simplified it
    // would end at the installed Trader.
    Settings(3, sLong);
    CConsignDesk desk;
    ORDER_RESULT r = Place(desk, STKPTR(SHFE, 0, 0), 3500);
    EXPECT_EQ(r.eOutcome, ORDER_FAILED);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("交易程序路径过长"), std::string::npos) << m_boxes[0];
    EXPECT_EQ(desk.m_nConsignMode, 0);
    // Leaves a wrongly started program time to write its log before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(IsFile(m_tree.Native("trader/orders.log")));
}
