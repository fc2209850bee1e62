// The keyboard wizard: what a typed text lists and in which order, its keys, the result the
// main window reads, and the pinyin search the block editor shares.
#include "BoardFixture.h"

#include "client/boards/BlockDlg.h"
#include "client/boards/SmartKB.h"
#include "client/shell/PageList.h"
#include "dio/DataIO.h"
#include "dio/HotKey.h"
#include "dio/MarketData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "support/FormInput.h"
#include "support/WindowPixels.h"
#include "tools/demogen/DemoFiles.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pictures go to the folder the tests started in (they work inside temporary trees).
const QString g_sShotFolder = QDir::currentPath() + "/board-dialogs";

// GBK bytes of a UTF-8 text.
std::string G(const char* szUtf8) { return GBK(szUtf8); }

// ---------------------------------------------------------------------------------------
// The matching rules on their own.

struct PinyinCase {
    const char* szName; // UTF-8, or raw GBK bytes when bRaw
    const char* szTyped;
    bool bLevel2; // with 亳 listed under B
    bool bMatch;
    bool bRaw = false;
};

TEST(SmartKBMatch, PinyinInitials)
{
    PinyinLevel2 level2;
    const std::string bo = G("亳"); // a level-2 character
    level2.m_aChars['B' - 'A'][0] = uint16_t(static_cast<unsigned char>(bo[0]) << 8 | static_cast<unsigned char>(bo[1]));
    level2.m_bLoaded = true;
    const PinyinCase cases[] = {
        {"深发展", "FZ", false, true},     // any run of characters, not only the start
        {"深发展", "fz", false, true},     // typed case does not matter
        {"深发展", "sfz", false, true},
        {"深发展", "ZF", false, false},
        {"深发展", "sfzz", false, false},  // longer than the name
        {"座机", "Z", false, false},       // the end bound belongs to no letter
        {"座机", "J", false, true},
        {"座机", ".J", false, true},       // '.' takes any character
        {"安全", "a.", false, true},
        {"安全", "a..", false, false},
        {"ＡＢ科技", "ab", false, true},    // full-width letters
        {"ＡＢ科技", "abkj", false, true},
        {"挖土", "w", false, true},
        {"挖土", "u", false, false},       // U and V have no level-1 characters
        {"挖土", "v", false, false},
        {"挖土", "i", false, false},
        {"Ｕ盘", "up", false, true},
        {"亳州", "bz", false, false},      // a level-2 character needs the table
        {"亳州", "bz", true, true},
        {"亳州", "z", true, true},
        {"中国", "中", false, false},      // typed Chinese never passes
        {"AB12", "b1", false, true},       // letters and digits match as themselves
        {"AB12", "12", false, false},      // needs a letter
        {"A-B", "ab", false, true},        // punctuation is left out
        {"", "a", false, false},
        {"深发展", "", false, false},
        // A GBK-extension character whose trail byte is 'A' holds no letter A.
        {"\x81\x41", "a", false, false, true},
        {"\x81\x41X", "x", false, true, true},
    };
    for (const PinyinCase& c : cases) {
        const std::string name = c.bRaw ? std::string(c.szName) : G(c.szName);
        const std::string typed = G(c.szTyped);
        EXPECT_EQ(MatchPinyin(name, typed, c.bLevel2 ? &level2 : nullptr), c.bMatch)
            << c.szName << " / " << c.szTyped << (c.bLevel2 ? " (table)" : "");
    }
}

TEST(SmartKBMatch, PrefixFoldsAsciiLettersOnly)
{
    struct Case {
        std::string typed, candidate;
        bool bMatch;
    };
    const Case cases[] = {
        {"st", G("ST中"), true},
        {G("ST中"), G("ST中国"), true},
        {"abc", "ab", false},
        {"600", "600001", true},
        {"601", "600001", false},
        {"\x81\x61", "\x81\x41", false}, // a trail byte is not a letter
        {"\x81\x41", "\x81\x41", true},
        {G("座"), G("座机"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPrefix(c.typed, c.candidate), c.bMatch) << c.typed << " / " << c.candidate;
    EXPECT_TRUE(MatchWhole("sr0905", "SR0905"));
    EXPECT_FALSE(MatchWhole("sr090", "SR0905"));
}

TEST(SmartKBMatch, FuturesCodeWithOneDigitYear)
{
    struct Case {
        const char* szTyped;
        int iYear;
        const char* szExpanded; // null: none
    };
    const Case cases[] = {
        {"a905", 2009, "a0905"},
        {"a005", 2009, "a1005"},  // year digit below this year's: next decade
        {"SR905", 2009, "SR0905"},
        {"sr005", 2009, "sr1005"},
        {"a9", 2009, "a09"},
        {"a90", 2009, "a090"},
        {"a905", 2015, "a1905"},
        {"a405", 2015, "a2405"},
        {"a505", 2015, "a1505"},  // equal digit: this decade
        {"a005", 2099, "a0005"},  // the decade digit wraps after 9
        {"SR005", 2095, "SR0005"},
        {"a9051", 2009, nullptr}, // five characters, letter and digit
        {"SR9051", 2009, nullptr}, // six characters
        {"a", 2009, nullptr},
        {"9a05", 2009, nullptr},
        {"a9x", 2009, nullptr},
        {"SRx05", 2009, nullptr},
        {"SR", 2009, nullptr},
        {"SR9x", 2009, nullptr},
    };
    for (const Case& c : cases) {
        char sz[8];
        const bool b = ExpandFuturesCode(c.szTyped, c.iYear, sz);
        EXPECT_EQ(b, c.szExpanded != nullptr) << c.szTyped << " in " << c.iYear;
        if (b && c.szExpanded) {
            EXPECT_STREQ(sz, c.szExpanded) << c.szTyped << " in " << c.iYear;
        }
    }
}

TEST(SmartKBMatch, HotKeyOrderIsAPermutation)
{
    std::vector<int> seen(82, 0);
    for (uint8_t e : g_abHotKeyOrder) {
        ASSERT_LT(e, 82);
        seen[e]++;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 82);
    EXPECT_EQ(g_abHotKeyOrder[1], 81);
    EXPECT_EQ(g_abHotKeyOrder[44], 73);
    EXPECT_EQ(g_abHotKeyOrder[81], 75);
}

// ---------------------------------------------------------------------------------------
// The wizard over the test markets.

class SmartKBTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        std::memcpy(m_aSavedKeys, HotKeyTable, sizeof HotKeyTable);
        std::memset(HotKeyTable, 0, sizeof HotKeyTable);
        m_pSavedPages = g_pPages;
        m_nSavedPages = g_nPages;
        g_pPages = m_aPages.data();
        g_nPages = 0;
        g_IndexManager.Clear();

        // Market 1 (codes 100000 ...): the names the pinyin cases need and the shortcut rows.
        Put(1, 0, "100000", "深发展");
        Put(1, 1, "100001", "ＡＢ科技");
        Put(1, 2, "100002", "座机");
        Put(1, 3, "100003", "ST中");
        Put(1, 4, "100004", "亳州");
        Put(1, 6, "600001", "浦发银行");
        Put(1, 7, "100007", "Ｕ盘");
        Put(1, 8, "601234", "挖土");
        Put(1, 9, "001", "安全");
        Put(1, 10, "100010", "美的");
        Put(0, 599, "001234", "太钢");
        Put(2, 3, "001", "铝");
        // Market 3 has trade codes: futures contracts.
        const char* aszTrade[] = {"a0905", "a1005", "", "SR0905", "a0911"};
        const char* aszNames[] = {"豆一", "豆二", "铜", "白糖", "豆粕"};
        ASSERT_NE(g_apMarkets[3]->m_pTradeCodes, nullptr);
        for (int r = 0; r < 5; r++) {
            Put(3, r, ("30000" + std::to_string(r)).c_str(), aszNames[r]);
            TradeCodeRow& t = g_apMarkets[3]->m_pTradeCodes[r];
            std::memset(&t, 0, sizeof t);
            std::memcpy(t.m_szCode, aszTrade[r], std::strlen(aszTrade[r]));
        }
    }

    void TearDown() override
    {
        m_pWizard.reset();
        std::memcpy(HotKeyTable, m_aSavedKeys, sizeof HotKeyTable);
        g_pPages = m_pSavedPages;
        g_nPages = m_nSavedPages;
        g_IndexManager.Clear();
        BoardTest::TearDown();
    }

    static void Put(int m, int r, const char* szCode, const char* szName)
    {
        NameTableRow& row = g_apMarkets[m]->m_pNameTable[r];
        std::memset(row.m_szCode, 0, sizeof row.m_szCode);
        std::memset(row.m_szName, 0, sizeof row.m_szName);
        std::snprintf(row.m_szCode, sizeof row.m_szCode, "%s", szCode);
        std::snprintf(row.m_szName, sizeof row.m_szName, "%s", GBK(szName));
    }

    static void Key(int e, const char* szChars, uint32_t uKeys)
    {
        HotKeyEntry& h = HotKeyTable[e];
        h.m_uCommand = uint16_t(e + 1);
        h.m_uKeys = uKeys;
        std::snprintf(h.m_szChars, sizeof h.m_szChars, "%s", szChars);
        std::snprintf(h.m_szName, sizeof h.m_szName, "cmd%d", e + 1);
    }

    void Page(int i, const char* szName, const char* szPath)
    {
        std::snprintf(m_aPages[i - 1].m_szName, sizeof m_aPages[i - 1].m_szName, "%s", szName);
        std::snprintf(m_aPages[i - 1].m_szPath, sizeof m_aPages[i - 1].m_szPath, "%s", szPath);
    }

    static void Indicators(const std::vector<std::vector<const char*>>& groups)
    {
        for (const auto& names : groups) {
            auto* g = new CMqIndexGroup;
            for (const char* sz : names) {
                auto* p = new CMqIndex;
                std::snprintf(p->m_szName, sizeof p->m_szName, "%s", sz);
                std::snprintf(p->m_szDescription, sizeof p->m_szDescription, "%s line", sz);
                g->AddIndex(p);
            }
            g_IndexManager.AddGroup(g);
        }
    }

    // The wizard the boards install for the main window.
    TSmartKBForm* Wizard()
    {
        if (!m_pWizard) {
            TSmartKB* p = MakeSmartKB(nullptr);
            auto* w = dynamic_cast<TSmartKBForm*>(p);
            EXPECT_NE(w, nullptr);
            if (!w) {
                delete p;
                return nullptr;
            }
            w->m_nYear = 2009;
            m_pWizard.reset(w);
        }
        return m_pWizard.get();
    }

    // The rows for a typed text: "C:<entry>", "I:<position>", "P:<page>", "S:<market>:<code>".
    std::vector<std::string> List(const char* szTyped)
    {
        TSmartKBForm* w = Wizard();
        std::vector<std::string> v;
        if (!w)
            return v;
        w->BuildResults(G(szTyped));
        for (int i = 0; i < w->m_nResults; i++) {
            const SKB_ITEM& it = w->m_aResults[i];
            switch (it.m_uKind) {
            case SKB_HOTKEY:
                v.push_back("C:" + std::to_string(it.m_uIndex));
                break;
            case SKB_INDEX:
                v.push_back("I:" + std::to_string(it.m_uIndex));
                break;
            case SKB_PAGE:
                v.push_back("P:" + std::to_string(it.m_uIndex));
                break;
            default:
                v.push_back("S:" + std::to_string(w->m_aStockPtrs[it.m_uIndex].m_byMarket) + ":" +
                            std::string(FieldText(GetNameRow(w->m_aStockPtrs[it.m_uIndex])->m_szCode, 7)));
            }
        }
        return v;
    }

    HotKeyEntry m_aSavedKeys[HOTKEY_SLOTS];
    CPageData* m_pSavedPages = nullptr;
    int m_nSavedPages = 0;
    std::vector<CPageData> m_aPages = std::vector<CPageData>(MAX_PAGES);
    std::unique_ptr<TSmartKBForm> m_pWizard;
};

using Texts = std::vector<std::string>;

TEST_F(SmartKBTest, InstrumentsByCodeNameTradeCodeAndInitials)
{
    struct Case {
        const char* szTyped;
        Texts expected;
    };
    const Case cases[] = {
        // ddd: 600ddd then 000ddd, markets 0 then 1; codes equal to ddd itself go on top,
        // the one found last first.
        {"001", {"S:2:001", "S:1:001", "S:1:600001", "S:0:000001", "S:0:001234"}},
        // dddd: 00dddd then 60dddd.
        {"1234", {"S:0:001234", "S:1:601234"}},
        // Futures codes with a one-digit year against trade codes (the year is 2009).
        {"a905", {"S:3:300000"}},
        {"a005", {"S:3:300001"}},
        {"SR905", {"S:3:300003"}},
        {"sr905", {"S:3:300003"}},
        {"a09", {"S:3:300000", "S:3:300004"}},
        // A whole trade code goes on top.
        {"a0911", {"S:3:300004"}},
        {"30000", {"S:3:300000", "S:3:300001", "S:3:300002", "S:3:300003", "S:3:300004"}},
        {"300003", {"S:3:300003"}},
        // Names by prefix and by initials.
        {"st", {"S:1:100003"}},
        {"STZ", {"S:1:100003"}},
        {"fz", {"S:1:100000"}},
        {"FZ", {"S:1:100000"}},
        {"sz", {"S:1:399001"}},
        {"ab", {"S:1:100001"}},
        {"a.", {"S:1:100001", "S:1:001"}},
        {"up", {"S:1:100007"}},
        {"u", {"S:1:100007"}},
        {"v", {}},
        {"i", {}},
        {"wt", {"S:1:601234"}},
        {"座", {"S:1:100002"}},
        {"zj", {}},
        {"bz", {}}, // 亳 is not in the level-1 ranges and no table is set
        {"bt", {"S:3:300003"}},
        // Six or more characters expand nothing.
        {"a09051", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.szTyped), c.expected) << "typed " << c.szTyped;
}

TEST_F(SmartKBTest, ScanStopsAtFiveHundredTwelveInstruments)
{
    const Texts v = List("000");
    ASSERT_EQ(v.size(), 512u);
    // The shortcut row, then the scan, which meets it again.
    EXPECT_EQ(v[0], "S:0:000000");
    EXPECT_EQ(v[1], "S:0:000000");
    EXPECT_EQ(v[2], "S:0:000001");
    EXPECT_EQ(v[511], "S:0:000510");
}

TEST_F(SmartKBTest, LevelTwoTableFromTheSettings)
{
    const std::string sFile = PY_LEVEL2_FILE;
    EXPECT_TRUE(WritePrivateProfileString("PYLEVEL2", "B", GBK("亳"), sFile.c_str()));
    EXPECT_EQ(List("bz"), Texts({"S:1:100004"}));
    EXPECT_EQ(List("BZ"), Texts({"S:1:100004"}));
}

TEST_F(SmartKBTest, LevelTwoValuesAreTakenInPairs)
{
    struct Case {
        const char* szKey;
        std::string value;
        std::vector<uint16_t> expected;
    };
    std::string sSeventeen;
    for (int i = 0; i < 17; i++)
        sSeventeen += G("亳");
    const std::vector<Case> cases = {
        {"A", G("亳"), {0xD9F1}},
        {"C", "X" + G("亳"), {}},         // one single byte shifts the pairs
        {"D", "XY" + G("亳"), {0xD9F1}},
        {"E", G("亳") + "\x81\x41" + G("亳"), {0xD9F1, 0xD9F1}}, // 亳 is D9F1; a pair below 0xA0 is skipped
        {"F", sSeventeen, std::vector<uint16_t>(16, 0xD9F1)},   // at most 16
    };
    const std::string sFile = PY_LEVEL2_FILE;
    for (const Case& c : cases)
        EXPECT_TRUE(WritePrivateProfileString("PYLEVEL2", c.szKey, c.value.c_str(), sFile.c_str()));
    PinyinLevel2 t;
    t.Load(sFile.c_str());
    EXPECT_TRUE(t.m_bLoaded);
    for (const Case& c : cases) {
        std::vector<uint16_t> got;
        for (uint16_t u : t.m_aChars[c.szKey[0] - 'A'])
            if (u)
                got.push_back(u);
        EXPECT_EQ(got, c.expected) << "key " << c.szKey;
    }
    // Nothing in the section: nothing loaded.
    EXPECT_TRUE(WritePrivateProfileSection("PYLEVEL2", "", sFile.c_str()));
    PinyinLevel2 none;
    none.Load(sFile.c_str());
    EXPECT_FALSE(none.m_bLoaded);
}

TEST_F(SmartKBTest, LevelTwoSectionIsReadAsItsKeysAreAndShared)
{
    const std::string sFile = PY_LEVEL2_FILE;
    const uint16_t bo = 0xD9F1; // 亳
    // Keys without regard to case, the first of repeated ones, values unquoted and trimmed.
    std::string lines;
    for (const std::string& s : {"b=\"" + G("亳") + "\"", "B=" + G("挖"), " q = " + G("亳") + " ", std::string("Zz=") + G("亳")})
        lines += s + '\0';
    lines += '\0';
    ASSERT_TRUE(WritePrivateProfileSection("PYLEVEL2", lines.c_str(), sFile.c_str()));
    const PinyinLevel2& shared = ReloadPinyinLevel2();
    EXPECT_TRUE(shared.Holds('B' - 'A', bo));
    EXPECT_EQ(shared.m_aChars['B' - 'A'][1], 0);
    EXPECT_TRUE(shared.Holds('Q' - 'A', bo));
    EXPECT_FALSE(shared.Holds('Z' - 'A', bo));
    // One table: a new open reads the settings again into it.
    EXPECT_TRUE(WritePrivateProfileSection("PYLEVEL2", "", sFile.c_str()));
    EXPECT_EQ(&ReloadPinyinLevel2(), &shared);
    EXPECT_FALSE(shared.m_bLoaded);
    EXPECT_FALSE(shared.Holds('B' - 'A', bo));
}

TEST_F(SmartKBTest, CommandsInTheirOrderThenIndicatorsPagesInstruments)
{
    Key(0, "1", HK_ENTER);              // command 1
    Key(81, "10", HK_ENTER);            // command 82, listed right after 1
    Key(5, "16", HK_ENTER);
    Key(73, "19", HK_ENTER);            // command 74, listed after 43
    Key(43, "14", HK_ENTER);
    Key(74, "15", HK_ENTER);            // command 75, after 61
    Key(42, "12", HK_ENTER);
    Key(60, "17", HK_ENTER | HK_SHIFT); // not a typed key alone
    Key(61, "18", HK_CTRL);
    Key(7, "", HK_ENTER);               // no typed characters
    Key(9, "21", HK_ENTER);
    Key(20, "M5", HK_ENTER);
    const Texts one = List("1");
    ASSERT_GE(one.size(), 7u);
    EXPECT_EQ(Texts(one.begin(), one.begin() + 7), Texts({"C:0", "C:81", "C:5", "C:42", "C:73", "C:43", "C:74"}));
    // Instruments whose code begins with 1 follow, none of them before a command.
    EXPECT_EQ(one[7], "S:1:100000");
    EXPECT_EQ(List("12"), Texts({"C:42"}));
    EXPECT_EQ(List("21"), Texts({"C:9"}));

    Indicators({{"MA", "MACD", "KDJ"}, {"MIKE", "RSI"}});
    EXPECT_EQ(List("m"), Texts({"C:20", "I:0", "I:1", "I:3", "S:1:100010"}));
    EXPECT_EQ(List("MAC"), Texts({"I:1"}));
    EXPECT_EQ(List("r"), Texts({"I:4"}));
    // Upper and lower case list the same.
    EXPECT_EQ(List("Ma"), List("mA"));
}

TEST_F(SmartKBTest, PagesByNumber)
{
    g_nPages = 11;
    Page(1, "Alpha", "a.pg");
    Page(3, "Gamma", "c.pg");
    Page(10, "Ten", "t.pg");
    Page(11, "Eleven", "e.pg");
    struct Case {
        const char* szTyped;
        Texts expected;
    };
    const Case cases[] = {
        {".", {"P:0", "P:1", "P:3", "P:10", "P:11"}}, // and no instrument
        {".1", {"P:1", "P:10", "P:11"}},
        {".0", {"P:0"}},
        {".2", {}}, // saved without a path
        {".12", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.szTyped), c.expected) << "typed " << c.szTyped;
    List(".");
    TSmartKBForm* w = Wizard();
    EXPECT_EQ(w->CellText(0, 0), ".0");
    EXPECT_EQ(w->CellText(1, 0), G("默认页面"));
    EXPECT_EQ(w->CellText(0, 2), ".3");
    EXPECT_EQ(w->CellText(1, 2), G("页面:Gamma"));
}

// The demo tree's table places the rare characters of its names.
TEST_F(SmartKBTest, DemoTableFindsRareNames)
{
    ASSERT_TRUE(WritePinyinTable());
    PinyinLevel2 demo;
    demo.Load(PY_LEVEL2_FILE);
    ASSERT_TRUE(demo.m_bLoaded);
    struct Case {
        const char* szName;
        const char* szTyped;
        bool bWithout, bWith;
    };
    const Case cases[] = {
        {"华岫科技", "hxkj", false, true},
        {"嘉琰电力", "jydl", false, true},
        {"宏璟能源", "hjny", false, false}, // 璟 lies outside GB2312: no table can hold it
        {"宏璟能源", "h.ny", true, true},
        {"鑫岚集团", "xljt", false, true},
        {"新芷化工", "xzhg", false, true},
        {"恒蘅实业", "hhsy", false, true},
        {"华岫科技", "hykj", false, false}, // 岫 is read xiu
        {"东南汽车", "dnqc", true, true},   // all level 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchPinyin(G(c.szName), c.szTyped, nullptr), c.bWithout) << c.szName << " " << c.szTyped;
        EXPECT_EQ(MatchPinyin(G(c.szName), c.szTyped, &demo), c.bWith) << c.szName << " " << c.szTyped;
    }
}

// ---------------------------------------------------------------------------------------
// Keys in the shown wizard and the result record.

class SmartKBKeysTest : public SmartKBTest {
protected:
    TSmartKBForm* Shown()
    {
        TSmartKBForm* w = Wizard();
        w->Show();
        ProcessMessages();
        return w;
    }

    static void Press(TControl* p, int iKey, const QString& s = QString())
    {
        PressKey(p, iKey, s);
        for (int i = 0; i < 3; i++)
            ProcessMessages();
    }
};

TEST_F(SmartKBKeysTest, ArrowsMoveTheSelectionAndEnterTakesIt)
{
    Key(0, "1", HK_ENTER);
    Key(81, "10", HK_ENTER);
    Key(5, "16", HK_ENTER);
    TSmartKBForm* w = Shown();
    w->Edit1->SetText("1");
    ASSERT_GT(w->m_nResults, 8);
    EXPECT_TRUE(w->DrawGrid1->Enabled());
    EXPECT_EQ(w->DrawGrid1->RowCount(), w->m_nResults);
    EXPECT_EQ(w->DrawGrid1->Row(), 0);
    Press(w->Edit1, Qt::Key_Down);
    Press(w->Edit1, Qt::Key_Down);
    EXPECT_EQ(w->DrawGrid1->Row(), 2);
    Press(w->Edit1, Qt::Key_Up);
    EXPECT_EQ(w->DrawGrid1->Row(), 1);
    EXPECT_EQ(w->Edit1->Text(), "1"); // the text stays, the caret at its end
    EXPECT_EQ(w->Edit1->SelStart(), 1);
    Press(w->Edit1, Qt::Key_PageDown);
    EXPECT_GT(w->DrawGrid1->Row(), 2);
    Press(w->Edit1, Qt::Key_PageUp);
    EXPECT_EQ(w->DrawGrid1->Row(), 1);
    Press(w->Edit1, Qt::Key_Return);
    EXPECT_EQ(w->ModalResult(), mrOk);
    EXPECT_EQ(w->m_Result.m_bChosen, 1);
    EXPECT_EQ(w->m_Result.m_uAction, SKB_DO_COMMAND);
    EXPECT_EQ(w->m_Result.m_uKind, SKB_HOTKEY);
    EXPECT_EQ(w->m_Result.m_nIndex, 81); // command 82
    EXPECT_EQ(w->Edit1->Text(), "");
}

TEST_F(SmartKBKeysTest, EachKindFillsTheResult)
{
    g_nPages = 2;
    Page(2, "Two", "two.pg");
    Indicators({{"KDJ", "MACD"}});
    TSmartKBForm* w = Shown();
    struct Case {
        const char* szTyped;
        int iDowns;
        uint16_t uAction, uKind;
    };
    const Case cases[] = {
        {"fz", 0, SKB_DO_VIEW, SKB_STOCK},
        {"mac", 0, SKB_DO_VIEW, SKB_INDEX},
        {".", 1, SKB_DO_PAGE, SKB_PAGE},
    };
    for (const Case& c : cases) {
        w->SetModalResult(0);
        w->m_Result.m_bChosen = 0;
        w->Edit1->SetText(G(c.szTyped));
        for (int i = 0; i < c.iDowns; i++)
            Press(w->Edit1, Qt::Key_Down);
        Press(w->Edit1, Qt::Key_Return);
        EXPECT_EQ(w->ModalResult(), mrOk) << c.szTyped;
        EXPECT_EQ(w->m_Result.m_bChosen, 1) << c.szTyped;
        EXPECT_EQ(w->m_Result.m_uAction, c.uAction) << c.szTyped;
        EXPECT_EQ(w->m_Result.m_uKind, c.uKind) << c.szTyped;
        if (c.uKind == SKB_STOCK) {
            EXPECT_EQ(w->m_Result.m_Attr.m_Stock.Get(), STKPTR(1, 0, 0));
        }
        if (c.uKind == SKB_INDEX) {
            EXPECT_STREQ(w->m_Result.m_Attr.m_aszAreaNames[0], "MACD");
        }
        if (c.uKind == SKB_PAGE) {
            EXPECT_EQ(w->m_Result.m_nPage, 2);
            EXPECT_EQ(w->m_Result.m_nIndex, 2);
        }
    }
}

TEST_F(SmartKBKeysTest, NothingListedKeepsTheWindowOpen)
{
    TSmartKBForm* w = Shown();
    w->Edit1->SetText("fzq");
    EXPECT_EQ(w->m_nResults, 0);
    EXPECT_EQ(w->DrawGrid1->RowCount(), 1); // one blank row
    EXPECT_FALSE(w->DrawGrid1->Enabled());
    EXPECT_EQ(w->CellText(0, 0), "");
    Press(w->Edit1, Qt::Key_Backspace);
    EXPECT_EQ(w->Edit1->Text(), "fz");
    EXPECT_EQ(w->m_nResults, 1);
    EXPECT_TRUE(w->DrawGrid1->Enabled());
    w->Edit1->SetText("fzq");
    Press(w->Edit1, Qt::Key_Return);
    EXPECT_EQ(w->ModalResult(), 0);
    EXPECT_EQ(w->m_Result.m_bChosen, 0);
    EXPECT_EQ(w->Edit1->Text(), ""); // Enter clears the text either way
    w->Edit1->SetText("fz");
    Press(w->Edit1, Qt::Key_Escape);
    EXPECT_EQ(w->ModalResult(), mrCancel);
    EXPECT_EQ(w->m_Result.m_bChosen, 0);
}

TEST_F(SmartKBKeysTest, KeysTypedInTheGridReachTheEditBox)
{
    TSmartKBForm* w = Shown();
    w->Edit1->SetText("s");
    ASSERT_TRUE(w->DrawGrid1->Enabled());
    w->DrawGrid1->SetFocus();
    ProcessMessages();
    Press(w->DrawGrid1, Qt::Key_T, "t"); // stays a lower-case letter
    EXPECT_EQ(w->Edit1->Text(), "st");
    Press(w->DrawGrid1, Qt::Key_Backspace, "\b");
    EXPECT_EQ(w->Edit1->Text(), "s");
    Press(w->DrawGrid1, Qt::Key_T, "t");
    Press(w->DrawGrid1, Qt::Key_Z, "z");
    EXPECT_EQ(w->Edit1->Text(), "stz");
    ASSERT_EQ(w->m_nResults, 1);
    Press(w->DrawGrid1, Qt::Key_Return, "\r");
    EXPECT_EQ(w->ModalResult(), mrOk);
    EXPECT_EQ(w->m_Result.m_Attr.m_Stock.Get(), STKPTR(1, 0, 3));
}

TEST_F(SmartKBKeysTest, DoubleClickTakesTheRow)
{
    TSmartKBForm* w = Shown();
    w->Edit1->SetText("zj");
    MouseDoubleClick(w->DrawGrid1, QPoint(20, 9)); // disabled: nothing
    for (int i = 0; i < 3; i++)
        ProcessMessages();
    EXPECT_EQ(w->ModalResult(), 0);
    w->Edit1->SetText("wt");
    MouseDoubleClick(w->DrawGrid1, QPoint(20, 9));
    for (int i = 0; i < 3; i++)
        ProcessMessages();
    EXPECT_EQ(w->ModalResult(), mrOk);
    EXPECT_EQ(w->m_Result.m_Attr.m_Stock.Get(), STKPTR(1, 0, 8));
}

// Through the main window: the wizard opens on a typed character; closing it with its close
// button after an earlier choice leaves nothing chosen.
TEST_F(SmartKBKeysTest, CloseAfterAChoiceChoosesNothing)
{
    TMFrame& frame = Frame();
    frame.SetBounds(0, 0, 800, 600);
    frame.OnCreate = nullptr;
    frame.OnShow = nullptr;
    frame.Show();
    ProcessMessages();
    if (!g_pSmartKB)
        g_pSmartKB = MakeSmartKB(&frame);
    auto* w = dynamic_cast<TSmartKBForm*>(g_pSmartKB);
    ASSERT_NE(w, nullptr);
    w->m_nYear = 2009;
    MSG msg {};
    msg.message = WM_CHAR;
    msg.wParam = 'g'; // no match: the choice comes from the text set below
    std::string sSeen;
    Soon([&] {
        for (int i = 0; i < 3; i++)
            ProcessMessages();
        sSeen = w->Edit1->Text();
        w->Edit1->SetText("a905");
        PressKey(w->Edit1, Qt::Key_Return);
        if (w->Visible() && w->ModalResult() == 0)
            w->SetModalResult(mrCancel);
    });
    frame.OpenKeyboardWizard(msg);
    EXPECT_EQ(sSeen, "g"); // the typed character starts the text
    EXPECT_EQ(w->m_Result.m_bChosen, 1);
    EXPECT_EQ(w->m_Result.m_Attr.m_Stock.Get(), STKPTR(3, 0, 0));
    // The chart the choice opened is not this test's concern; close what it made.
    Soon([&] {
        for (int i = 0; i < 3; i++)
            ProcessMessages();
        SendMessage(w->Handle(), WM_CLOSE, 0, 0);
        if (w->Visible() && w->ModalResult() == 0)
            w->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(frame.OpenKeyboardWizard(msg));
    EXPECT_EQ(w->m_Result.m_bChosen, 0);
    delete g_pSmartKB;
    g_pSmartKB = nullptr;
}

// The block editor's search finds names by their initials too.
TEST_F(SmartKBTest, BlockEditorSearchesByInitials)
{
    EXPECT_TRUE(WritePrivateProfileString("PYLEVEL2", "B", GBK("亳"), PY_LEVEL2_FILE));
    TModiBk dlg(nullptr);
    dlg.LoadBlock(-1);
    dlg.ComboBox1->SetItemIndex(1);
    dlg.ComboBox1Change(nullptr);
    struct Case {
        const char* szTyped;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"fz", {G("深发展")}},
        {"bz", {G("亳州")}},
        {"wt", {G("挖土")}},
        {"6012", {G("挖土")}},
        {"zj", {}},
    };
    for (const Case& c : cases) {
        dlg.Edit2->SetText(c.szTyped);
        std::vector<std::string> got;
        for (int i = 0; i < dlg.ListBox2->Count(); i++)
            got.push_back(dlg.ListBox2->Items()->Get(i));
        EXPECT_EQ(got, c.names) << c.szTyped;
    }
}

// A picture of the wizard over a live board, for a person to look at; the selected row is
// drawn grey and the others white.
TEST_F(SmartKBTest, ScreenshotOverABoard)
{
    TReport* pBoard = OpenBoard(640, 400);
    ASSERT_NE(pBoard, nullptr);
    // The tests load no colour scheme: the dark board theme.
    const std::pair<int, COLORREF> scheme[] = {
        {CLR_GRID_ODD_ROW, 0x000000}, {CLR_GRID_EVEN_ROW, 0x1A1A1A}, {CLR_GRID_HEADER, 0x303030},
        {CLR_GRID_CURRENT_ROW, 0x604020}, {CLR_EQUAL, 0xFFFFFF}, {CLR_ABOVE, 0x4040FF}, {CLR_BELOW, 0x40C040},
        {CLR_TIME_TEXT, 0x00FFFF}, {CLR_NAME_CODE, 0x00E0FF}, {CLR_VOLUME_TEXT, 0xFFFF00},
        {CLR_AMOUNT_TEXT, 0xFFC000}, {CLR_LAST_VOLUME, 0xFF80FF}, {CLR_HEADER_TEXT, 0xC0C0C0},
        {CLR_SORT_HEADER_TEXT, 0x00FFFF}, {CLR_GRID_LINES, 0x404040}};
    for (const auto& [i, cr] : scheme)
        ColorScheme[i] = cr;
    pBoard->ApplyColors();
    TSmartKBForm* w = Wizard();
    w->SetLeft(m_pHost->Left() + m_pHost->Width() - w->Width() - 3);
    w->SetTop(m_pHost->Top() + m_pHost->Height() - w->Height() - 19);
    w->Show();
    w->Edit1->SetText("a");
    ProcessMessages();
    ProcessMessages();
    ASSERT_GE(w->m_nResults, 2);
    ProcessMessages();
    const QImage board = pBoard->Widget()->grab().toImage();
    const QImage grid = w->DrawGrid1->Widget()->grab().toImage();
    const QImage wizard = w->Widget()->grab().toImage();
    ASSERT_FALSE(board.isNull());
    ASSERT_FALSE(grid.isNull());
    // The right end of row 0 is grey, of row 1 white.
    const int x = grid.width() - 3;
    const qreal dpr = grid.devicePixelRatio();
    EXPECT_EQ(QColor(grid.pixel(int(x), int(9 * dpr))), QColor(128, 128, 128));
    EXPECT_EQ(QColor(grid.pixel(int(x), int(27 * dpr))), QColor(255, 255, 255));

    QImage shot = board.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&shot);
        // The board's grid as it painted itself, then the wizard at its place.
        const QImage rows = PaintedImage(pBoard->DrawGrid1);
        p.drawImage(pBoard->DrawGrid1->Widget()->mapTo(pBoard->Widget(), QPoint(0, 0)), rows);
        p.drawImage(QPoint(board.width() - wizard.width() - 3, board.height() - wizard.height() - 19), wizard);
    }
    QDir().mkpath(g_sShotFolder);
    EXPECT_TRUE(shot.save(g_sShotFolder + "/keyboard-wizard.png", "PNG"));
    ClosePage();
}

} // namespace
