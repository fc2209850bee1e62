/*
 * Checks the function table behind CMqIndexHelper, which is reached by row index or by name and
 * fills a FunctionProperty supplied by the caller. The tests walk all 83 rows for order and form,
 * compare them with a handwritten list of argument counts, flags and categories, and probe the
 * name lookup with near misses and length-limited text. Usage texts are stored as GBK and
 * converted to UTF-8 before they are compared with the literals here. Adding or removing a row
 * means changing the row count in several tests as well as the group list.
 */
#include "mqindex/mqindexhelper.h"

#include "platform/core/GbkCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A failed lookup is recorded but the test goes on with the zeroed row. EXPECT is needed here
// because a fatal ASSERT returns without a value and cannot be used in a function that returns
// one.
FunctionProperty Row(const char* pszName)
{
    FunctionProperty fp {};
    EXPECT_TRUE(CMqIndexHelper::GetFunctionProperty(pszName, &fp)) << pszName;
    return fp;
}

// The order of the table: letters compared as lower case.
int LowerCompare(const char* a, const char* b)
{
    // Works on copies and returns a negative, zero or positive number as compare does. Case
    // matters for the order: an underscore (95) sorts below 'a' (97) but above 'A' (65).
    std::string sa(a), sb(b);
    for (char& c : sa)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : sb)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return sa.compare(sb);
}

TEST(FunctionTable, RowsAreSortedAndEndsAreFixed)
{
    EXPECT_EQ(CMqIndexHelper::GetFunctionCount(), 83U);
    FunctionProperty first {}, last {}, past {};
    ASSERT_TRUE(CMqIndexHelper::GetFunctionAt(0, &first));
    ASSERT_TRUE(CMqIndexHelper::GetFunctionAt(82, &last));
    EXPECT_STREQ(first.szName, "ABS");
    EXPECT_STREQ(last.szName, "ZIG");
    // Puts a known text in the buffer, to show that a refused index leaves the name untouched.
    std::strcpy(past.szName, "unchanged");
    // Valid indexes are 0 to 82, so 83 is the first one past the end.
    EXPECT_FALSE(CMqIndexHelper::GetFunctionAt(83, &past));
    EXPECT_STREQ(past.szName, "unchanged");

    FunctionProperty prev = first;
    for (UINT i = 1; i < 83; i++) {
        FunctionProperty fp {};
        ASSERT_TRUE(CMqIndexHelper::GetFunctionAt(i, &fp));
        // Strictly less, so this also rules out two rows whose names differ in case alone.
        EXPECT_LT(LowerCompare(prev.szName, fp.szName), 0) << prev.szName << " before " << fp.szName;
        prev = fp;
    }
    // The places the order fixes: a digit and an underscore sort below letters.
    auto indexOf = [](const char* pszName) {
        // A linear search by exact spelling, independent of the name lookup, giving the row's
        // index or -1.
        for (UINT i = 0; i < 83; i++) {
            FunctionProperty fp {};
            CMqIndexHelper::GetFunctionAt(i, &fp);
            if (std::strcmp(fp.szName, pszName) == 0)
                return static_cast<int>(i);
        }
        return -1;
    };
    // The names first differ at the second character, where '0' (48) is below 'a' (97).
    EXPECT_LT(indexOf("T0TOTIME"), indexOf("TAN"));
    // Adding 1 demands direct neighbours, which is stronger than being in order.
    EXPECT_EQ(indexOf("SAR") + 1, indexOf("SAR_MIRQ"));
    EXPECT_EQ(indexOf("SAR_MIRQ") + 1, indexOf("SETTLE"));
}

TEST(FunctionTable, EveryRowIsFoundByItsNameAndWellFormed)
{
    for (UINT i = 0; i < 83; i++) {
        FunctionProperty fp {};
        ASSERT_TRUE(CMqIndexHelper::GetFunctionAt(i, &fp));
        FunctionProperty found {};
        ASSERT_TRUE(CMqIndexHelper::GetFunctionProperty(fp.szName, &found)) << fp.szName;
        // Compares the whole struct, including bytes after the end of the name, so both routes
        // must deliver identical rows and not just equal names.
        EXPECT_EQ(std::memcmp(&fp, &found, sizeof(fp)), 0) << fp.szName;
        EXPECT_EQ(CMqIndexHelper::GetFunctionByName(fp.szName), fp.pfnEvaluator) << fp.szName;
        EXPECT_NE(fp.pfnEvaluator, nullptr) << fp.szName;
        EXPECT_LE(fp.uParamCountMin, fp.uParamCountMax) << fp.szName;
        // These two bounds hold as long as FC_QUOTE is the lowest category value and FC_REFERENCE
        // the highest.
        EXPECT_GE(fp.byCategory, FC_QUOTE) << fp.szName;
        EXPECT_LE(fp.byCategory, FC_REFERENCE) << fp.szName;
        // The usage text is GBK, ends its first sentence with "。" and names its own call form.
        std::string usage = GbkToUtf8(fp.szUsage);
        // Converting to UTF-8 and back must restore the stored bytes, which exposes a character
        // lost in decoding.
        EXPECT_EQ(Utf8ToGbk(usage), fp.szUsage) << fp.szName;
        EXPECT_NE(usage.find("。\n用法："), std::string::npos) << fp.szName;
        // The call form must start with the row's own name, so a text belonging to a differently
        // named function is noticed.
        EXPECT_NE(usage.find(std::string("用法：") + fp.szName), std::string::npos) << fp.szName;
    }
}

TEST(FunctionTable, ArgumentCountsFlagsAndCategories)
{
    // The table by groups: category, fewest and most arguments, flags, names.
    struct Group {
        BYTE byCategory;
        UINT uMin, uMax, uFlags;
        std::vector<const char*> names;
    };
    // Rows that agree in category, argument range and flags share a group, so one category can
    // appear several times. BARSCOUNT takes 0 or 1 arguments, MAX and MIN from 2 to 16; the other
    // groups have a fixed count.
    const Group groups[] = {
        { FC_QUOTE, 0, 0, 0, { "AMOUNT", "C", "CLOSE", "H", "HIGH", "L", "LOW", "O", "OPEN", "SETTLE", "V", "VOL" } },
        { FC_ARITHMETIC, 1, 1, 0, { "ABS", "CEILING", "FLOOR", "FRACPART", "INTPART", "REVERSE", "SGN" } },
        { FC_ARITHMETIC, 2, 2, 0, { "MOD" } },
        { FC_ARITHMETIC, 2, 16, 0, { "MAX", "MIN" } },
        { FC_MATH, 1, 1, 0, { "ACOS", "ASIN", "ATAN", "COS", "EXP", "LN", "LOG", "SIN", "SQRT", "TAN" } },
        { FC_MATH, 2, 2, 0, { "POW" } },
        { FC_DRAWING, 3, 3, 0, { "COLORRGB" } },
        { FC_TIME, 0, 0, 0, { "BARPOS", "BARSTATUS", "CURRENTDATE", "CURRENTTIME", "DATE", "DAY", "HOUR", "MINUTE",
                                "MONTH", "TIME", "TIME0", "WEEKDAY", "YEAR" } },
        { FC_TIME, 1, 1, 0, { "T0TOTIME", "TIMETOT0" } },
        { FC_LOGIC, 0, 0, 0, { "ISDOWN", "ISEQUAL", "ISLASTBAR", "ISLASTPERIOD", "ISUP" } },
        { FC_LOGIC, 1, 1, 0, { "NOT" } },
        { FC_LOGIC, 2, 2, 0, { "CROSS" } },
        { FC_LOGIC, 3, 3, 0, { "BETWEEN", "IF", "LONGCROSS", "RANGE" } },
        { FC_STATISTICS, 2, 2, 0, { "AVEDEV", "DEVSQ", "STD", "STDP", "VAR", "VARP" } },
        { FC_STATISTICS, 2, 2, FPF_FUTURE | FPF_FULL_RECALC, { "ZIG" } },
        { FC_STATISTICS, 3, 3, FPF_FULL_RECALC, { "SAR", "SAR_MIRQ" } },
        // Every bar's value is the bar count, which a new bar changes.
        { FC_REFERENCE, 0, 1, FPF_FULL_RECALC, { "BARSCOUNT" } },
        { FC_REFERENCE, 1, 1, 0, { "BARSLAST", "BARSSINCE" } },
        { FC_REFERENCE, 2, 2, 0, { "COUNT", "HHV", "LLV", "MA", "SUM", "DMA", "EMA", "REF" } },
        { FC_REFERENCE, 2, 2, FPF_FULL_RECALC, { "FILTER" } },
        { FC_REFERENCE, 2, 2, FPF_FUTURE | FPF_FULL_RECALC, { "BACKSET" } },
        { FC_REFERENCE, 3, 3, 0, { "SMA" } },
    };
    UINT uRows = 0;
    for (const Group& group : groups) {
        for (const char* pszName : group.names) {
            FunctionProperty fp = Row(pszName);
            // The lookup ignores case, so this separately checks that the table stores the
            // upper-case spelling.
            EXPECT_STREQ(fp.szName, pszName);
            EXPECT_EQ(fp.uParamCountMin, group.uMin) << pszName;
            EXPECT_EQ(fp.uParamCountMax, group.uMax) << pszName;
            // Flags are compared as a whole, so an extra flag fails just as a lacking one does.
            EXPECT_EQ(fp.uFlags, group.uFlags) << pszName;
            EXPECT_EQ(fp.byCategory, group.byCategory) << pszName;
            uRows++;
        }
    }
    // With no name listed twice, the total shows that no table row was left out of the groups.
    EXPECT_EQ(uRows, 83U);
    // Only the two future rows say so in their usage texts.
    for (UINT i = 0; i < 83; i++) {
        FunctionProperty fp {};
        CMqIndexHelper::GetFunctionAt(i, &fp);
        bool bSaysFuture = GbkToUtf8(fp.szUsage).find("注意：此函数为未来函数。") != std::string::npos;
        // Checked in both directions: a row with FPF_FUTURE must carry the notice, and a row
        // without it must not. The groups above give that flag to ZIG and BACKSET.
        EXPECT_EQ(bSaysFuture, (fp.uFlags & FPF_FUTURE) != 0) << fp.szName;
    }
}

TEST(FunctionTable, QuotedUsageTexts)
{
    EXPECT_EQ(GbkToUtf8(Row("ABS").szUsage), "求绝对值。\n用法：ABS(X)\n参数：X可为变量或常数。\n示例：ABS(-17)返回17。");
    EXPECT_EQ(GbkToUtf8(Row("MA").szUsage),
        "求简单移动平均。\n用法：MA(X,N)\n参数：X为变量，N为常数（建议小于1024，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的简单移动平均，若N为0则从第一个有效周期开始计算。");
    EXPECT_EQ(GbkToUtf8(Row("DATE").szUsage),
        "求当前周期的年月日。\n用法：DATE\n参数：无。\n说明：该日期是从1900年开始的日期，例如2006年1月1日将返回1060101。");
    // Just the recommended length limit is checked here; it differs between the two functions,
    // 8192 against 1024.
    EXPECT_NE(GbkToUtf8(Row("VARP").szUsage).find("建议小于8192"), std::string::npos);
    EXPECT_NE(GbkToUtf8(Row("COUNT").szUsage).find("建议小于1024"), std::string::npos);
}

TEST(FunctionTable, LookupByName)
{
    // Case-insensitive; names between rows, below the first and above the last are unknown.
    EXPECT_EQ(CMqIndexHelper::GetFunctionByName("ma"), CMqIndexHelper::GetFunctionByName("MA"));
    EXPECT_EQ(CMqIndexHelper::GetFunctionByName("Ma"), CMqIndexHelper::GetFunctionByName("MA"));
    EXPECT_NE(CMqIndexHelper::GetFunctionByName("MA"), nullptr);
    // SAR_ and TIMET are beginnings of real names and MAXX extends one, so a partial match must
    // not count. A sorts before ABS and ZZ after ZIG, which tests both ends of the search.
    for (const char* pszUnknown : { "MAXX", "A", "ZZ", "SAR_", "TIMET" })
        EXPECT_EQ(CMqIndexHelper::GetFunctionByName(pszUnknown), nullptr) << pszUnknown;
    // The longer name has an evaluator of its own and must not fall back to the row it starts
    // with.
    EXPECT_NE(CMqIndexHelper::GetFunctionByName("sar_mirq"), CMqIndexHelper::GetFunctionByName("SAR"));
    EXPECT_NE(CMqIndexHelper::GetFunctionByName("T0TOTIME"), nullptr);

    // Shared evaluators.
    EXPECT_EQ(CMqIndexHelper::GetFunctionByName("CLOSE"), CMqIndexHelper::GetFunctionByName("C"));
    EXPECT_EQ(CMqIndexHelper::GetFunctionByName("VOL"), CMqIndexHelper::GetFunctionByName("V"));
    EXPECT_EQ(CMqIndexHelper::GetFunctionByName("ISLASTPERIOD"), CMqIndexHelper::GetFunctionByName("ISLASTBAR"));
    EXPECT_NE(CMqIndexHelper::GetFunctionByName("OPEN"), CMqIndexHelper::GetFunctionByName("CLOSE"));

    // The overloads taking a length read only that many bytes; 16 bytes are too many.
    const char* pszText = "HHV(C,5)";
    // The first 3 bytes are HHV; the bracket that follows must not be taken as part of the name,
    // although no terminator separates them.
    EXPECT_EQ(CMqIndexHelper::GetFunctionByName(pszText, 3), CMqIndexHelper::GetFunctionByName("HHV"));
    FunctionProperty fp {};
    EXPECT_TRUE(CMqIndexHelper::GetFunctionProperty(pszText, 3, &fp));
    EXPECT_STREQ(fp.szName, "HHV");
    // isLastPeriod is exactly 12 bytes, so XYZ is ignored, and case is ignored here too.
    EXPECT_TRUE(CMqIndexHelper::GetFunctionProperty("isLastPeriodXYZ", 12, &fp));
    EXPECT_STREQ(fp.szName, "ISLASTPERIOD");
    EXPECT_EQ(CMqIndexHelper::GetFunctionByName("ISLASTPERIODABCD", 16), nullptr);
    EXPECT_FALSE(CMqIndexHelper::GetFunctionProperty("ISLASTPERIODABCD", 16, &fp));
    EXPECT_FALSE(CMqIndexHelper::GetFunctionProperty("NOSUCH", &fp));
}

// Each call must end the process with a message containing the given text, here the name of the
// argument that was refused. This needs a build in which assertions are active.
TEST(FunctionTableDeathTest, LookupsAssertTheirArguments)
{
    FunctionProperty fp {};
    EXPECT_DEATH(CMqIndexHelper::GetFunctionProperty("", &fp), "pszName");
    // The name itself is valid, so the zero length alone must trigger the assertion.
    EXPECT_DEATH(CMqIndexHelper::GetFunctionByName("MA", 0), "uLen");
}

} // namespace
