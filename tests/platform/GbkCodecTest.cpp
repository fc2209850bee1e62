#include "platform/core/GbkCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GbkCodecTest, ChineseRoundTrip)
{
    const std::string utf8 = "上证指数 600000 岚湾银行";
    const std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.substr(0, 4), "\xC9\xCF\xD6\xA4"); // 上证
    EXPECT_EQ(gbk.size(), 8u + 1 + 6 + 1 + 8);
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(GbkToQString(gbk), QString::fromUtf8(utf8.c_str()));
    EXPECT_EQ(QStringToGbk(QString::fromUtf8(utf8.c_str())), gbk);
}

TEST(GbkCodecTest, EuroSignIsByte80)
{
    EXPECT_EQ(Utf8ToGbk("€"), "\x80");
    EXPECT_EQ(GbkToUtf8("\x80"), "€");
}

TEST(GbkCodecTest, BadInputBecomesQuestionMarks)
{
    struct {
        std::string in;
        std::string out;
        bool bToGbk;
    } cases[] = {
        {"a😀b", "a?b", true},           // no such character in code page 936
        {"a\xFF" "b", "a?b", true},      // not UTF-8
        {"a\xE4\xB8", "a?", true},       // UTF-8 cut short
        {"\xD6\xD0\x81", "中?", false}, // lead byte at the end
        {"\x81\x30x", "?0x", false},     // lead byte without a trail: the next byte survives
        {"\xFF" "a", "?a", false},
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        std::string out = c.bToGbk ? Utf8ToGbk(c.in) : GbkToUtf8(c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
    EXPECT_EQ(QStringToGbk(QString::fromUtf8("x😀y")), "x?y");
}

TEST(GbkCodecTest, LiteralCacheIsStableAndShared)
{
    const char* p = GBK("行情");
    EXPECT_STREQ(p, "\xD0\xD0\xC7\xE9");
    std::string other = "行情"; // same text at another address gives the same bytes
    EXPECT_EQ(GBK(other.c_str()), p);

    std::vector<std::thread> threads;
    std::vector<const char*> results(8);
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&results, i] {
            for (int k = 0; k < 200; k++)
                results[i] = GBK(k % 2 ? "买入" : "卖出");
        });
    for (auto& t : threads)
        t.join();
    for (const char* r : results)
        EXPECT_EQ(r, GBK("买入"));
    EXPECT_STREQ(GBK("卖出"), Utf8ToGbk("卖出").c_str());
}

TEST(GbkCodecTest, UpperSkipsDoubleByteCharacters)
{
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"..\\cfg\\setting.ini", "..\\CFG\\SETTING.INI"},
        {"\xD6\xD0z", "\xD6\xD0Z"},
        {"\x81\x61x\x95\x7A", "\x81\x61X\x95\x7A"}, // trail bytes 'a' and 'z' stay
        {"ab\x81", "AB\x81"},                      // incomplete lead byte kept
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        GbkUpper(s.data());
        EXPECT_EQ(s, c.out) << c.in;
        s = c.in;
        GbkUpper(s.data(), s.size());
        EXPECT_EQ(s, c.out) << c.in;
    }
    // The length form stops where it is told, also between the bytes of a character.
    std::string s = "ab\x81" "a";
    GbkUpper(s.data(), 3);
    EXPECT_EQ(s, "AB\x81" "a");
}

TEST(GbkCodecTest, CompareIgnoresCaseOutsideDoubleByteCharacters)
{
    struct {
        const char* a;
        const char* b;
        int iSign;
    } cases[] = {
        {"Setting.INI", "setting.ini", 0},
        {"\x81\x61", "\x81\x41", 1},     // trail bytes differ: different characters
        {"\x81\x61x", "\x81\x61X", 0},
        {"abc", "ABD", -1},
        {"ab", "ABC", -1},
        {"", "", 0},
        {"\xD6\xD0", "a", 1},
    };
    for (const auto& c : cases) {
        int r = GbkStrICmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.iSign) << c.a << " / " << c.b;
        r = GbkStrICmp(c.b, c.a);
        EXPECT_EQ((r > 0) - (r < 0), -c.iSign) << c.b << " / " << c.a;
    }
    EXPECT_EQ(GbkStrNICmp("COLOR01x", "color01y", 7), 0);
    EXPECT_NE(GbkStrNICmp("COLOR01x", "color01y", 8), 0);
    EXPECT_EQ(GbkStrNICmp("ab", "AB", 10), 0);
}

} // namespace

TEST(GbkCodecTest, CutLengthKeepsDoubleByteCharactersWhole)
{
    const std::string s = std::string("ab") + GBK("中文") + "c"; // a b [2] [2] c
    struct CASE {
        size_t nMax;
        size_t nCut;
    } aCases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}, {7, 7}, {100, 7}};
    for (const CASE& c : aCases)
        EXPECT_EQ(GbkCutLength(s, c.nMax), c.nCut) << c.nMax;
    // A lead byte at the very end (a text already cut badly) counts as one byte.
    const std::string sTorn = std::string("a") + std::string(GBK("中")).substr(0, 1);
    EXPECT_EQ(GbkCutLength(sTorn, 2), 2u);
}
