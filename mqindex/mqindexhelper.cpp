/*
 * Keeps the formula language's built-in functions in one sorted table and answers lookups by index
 * or by name. The rows are written as UTF-8 source text. The first lookup that reaches the table
 * converts them into the public record form with GBK usage texts, and later lookups share that
 * result. Name lookups run a binary search, so they depend on the rows standing in the order that
 * the comparison function defines. Names given with a length are first copied into a small
 * terminated buffer and then take the same path as terminated ones. Callers receive row copies or
 * an evaluator pointer, never a pointer into the table.
 */
#include "mqindex/mqindexhelper.h"

#include "mqindex/mqindexbuiltins.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatAssert.h"


#include <cstring>
#include <string>

namespace {

// A row as written here; the usage text is converted to GBK once, when the table is first read.
struct FunctionRow {
    // At most 15 characters, because the table record has 16 bytes and the last one must stay
    // zero.
    const char* pszName;
    UINT uFlags;
    // Minimum and maximum are equal for a fixed argument list. BARSCOUNT (0 to 1) and MAX and MIN
    // (2 to 16) are the rows where they differ.
    UINT uParamCountMin;
    UINT uParamCountMax;
    // Several names may share one evaluator: C and CLOSE both use EvalClose, and ISLASTBAR and
    // ISLASTPERIOD both use EvalIsLastBar.
    FunctionEvaluator pfnEvaluator;
    BYTE byCategory;
    // UTF-8, with its parts separated by line feeds. After conversion it must fit in 255 bytes. A
    // Chinese character takes two bytes in GBK against three here, so the length of the source
    // literal overstates the final size.
    const char* pszUsage;
};

// For functions that look ahead: a new bar can change their values on bars already computed, so
// the future flag goes together with the full recalculation.
constexpr UINT FF = FPF_FUTURE | FPF_FULL_RECALC;
// For functions that do not count as future functions but still need every bar computed again,
// such as SAR or FILTER.
constexpr UINT FR = FPF_FULL_RECALC;

// Sorted by name, letters compared as lower case.
const FunctionRow g_aFunctionRows[] = {
    { "ABS", 0, 1, 1, EvalAbs, FC_ARITHMETIC,
        "求绝对值。\n用法：ABS(X)\n参数：X可为变量或常数。\n示例：ABS(-17)返回17。" },
    { "ACOS", 0, 1, 1, EvalAcos, FC_MATH,
        "求反余弦值。\n用法：ACOS(X)\n参数：X可为变量或常数，取值范围-1至1。\n说明：返回X的反余弦值，单位为弧度。" },
    { "AMOUNT", 0, 0, 0, EvalAmount, FC_QUOTE,
        "取得该周期成交额（期货为持仓量）。\n用法：AMOUNT\n参数：无。" },
    { "ASIN", 0, 1, 1, EvalAsin, FC_MATH,
        "求反正弦值。\n用法：ASIN(X)\n参数：X可为变量或常数，取值范围-1至1。\n说明：返回X的反正弦值，单位为弧度。" },
    { "ATAN", 0, 1, 1, EvalAtan, FC_MATH,
        "求反正切值。\n用法：ATAN(X)\n参数：X可为变量或常数。\n说明：返回X的反正切值，单位为弧度。" },
    { "AVEDEV", 0, 2, 2, EvalAveDev, FC_STATISTICS,
        "求平均绝对偏差。\n用法：AVEDEV(X,N)\n参数：X为变量，N为常数（建议小于8192，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的平均绝对偏差，若N为0则从第一个有效周期开始计算。" },
    { "BACKSET", FF, 2, 2, EvalBackSet, FC_REFERENCE,
        "逆向赋值。注意：此函数为未来函数。\n用法：BACKSET(X,N)\n参数：X、N为变量或常数。\n"
        "说明：当X不为0时，将最近N周期的数值设为1；否则返回0。" },
    { "BARPOS", 0, 0, 0, EvalBarPos, FC_TIME,
        "取得当前周期的位置。\n用法：BARPOS\n参数：无。\n说明：第一个周期返回1，依次递增。" },
    // The bar count is every bar's value: a new bar changes them all.
    { "BARSCOUNT", FR, 0, 1, EvalBarsCount, FC_REFERENCE,
        "求总周期数。\n用法：BARSCOUNT或BARSCOUNT(X)\n参数：X可省略，不参与计算。\n说明：返回参与计算的周期总数。" },
    { "BARSLAST", 0, 1, 1, EvalBarsLast, FC_REFERENCE,
        "求上一次条件成立到当前的周期数。\n用法：BARSLAST(X)\n参数：X为条件。\n"
        "说明：不含当前周期，向前查找最近一次X不为0的周期，返回其到当前的周期数。" },
    { "BARSSINCE", 0, 1, 1, EvalBarsSince, FC_REFERENCE,
        "求第一次条件成立到当前的周期数。\n用法：BARSSINCE(X)\n参数：X为条件。\n"
        "说明：不含当前周期，从第一个周期起查找第一次X不为0的周期，返回其到当前的周期数，找不到返回0。" },
    { "BARSTATUS", 0, 0, 0, EvalBarStatus, FC_TIME,
        "取得当前周期的位置状态。\n用法：BARSTATUS\n参数：无。\n说明：第一个周期返回1，最后一个周期返回2，其余返回0。" },
    { "BETWEEN", 0, 3, 3, EvalBetween, FC_LOGIC,
        "判断是否介于两个数之间。\n用法：BETWEEN(A,B,C)\n参数：A、B、C可为变量或常数。\n"
        "说明：A处于B和C之间（含端点）时返回1，否则返回0。" },
    { "C", 0, 0, 0, EvalClose, FC_QUOTE,
        "取得该周期收盘价。\n用法：C\n参数：无。" },
    { "CEILING", 0, 1, 1, EvalCeiling, FC_ARITHMETIC,
        "向上舍入取整。\n用法：CEILING(X)\n参数：X可为变量或常数。\n示例：CEILING(12.3)返回13，CEILING(-3.5)返回-3。" },
    { "CLOSE", 0, 0, 0, EvalClose, FC_QUOTE,
        "取得该周期收盘价。\n用法：CLOSE\n参数：无。" },
    { "COLORRGB", 0, 3, 3, EvalColorRgb, FC_DRAWING,
        "由红、绿、蓝分量合成颜色值。\n用法：COLORRGB(R,G,B)\n参数：R、G、B为0至255的分量。\n"
        "示例：COLORRGB(255,0,0)返回红色。" },
    { "COS", 0, 1, 1, EvalCos, FC_MATH,
        "求余弦值。\n用法：COS(X)\n参数：X可为变量或常数，单位为弧度。" },
    { "COUNT", 0, 2, 2, EvalCount, FC_REFERENCE,
        "统计满足条件的周期数。\n用法：COUNT(X,N)\n参数：X为条件，N为常数（建议小于1024，否则将计算缓慢）。\n"
        "说明：统计最近N周期中X不为0的周期数，若N为0则从第一个有效周期开始统计。" },
    { "CROSS", 0, 2, 2, EvalCross, FC_LOGIC,
        "判断向上交叉。\n用法：CROSS(A,B)\n参数：A、B可为变量或常数。\n"
        "说明：上一周期A小于B而当前周期A不小于B时返回1，否则返回0。" },
    { "CURRENTDATE", 0, 0, 0, EvalCurrentDate, FC_TIME,
        "取得计算时的日期。\n用法：CURRENTDATE\n参数：无。\n说明：该日期是从1900年开始的日期，例如2006年1月1日将返回1060101。" },
    { "CURRENTTIME", 0, 0, 0, EvalCurrentTime, FC_TIME,
        "取得计算时的时间。\n用法：CURRENTTIME\n参数：无。\n说明：返回时分秒，例如13点01分30秒返回130130。" },
    { "DATE", 0, 0, 0, EvalDate, FC_TIME,
        "求当前周期的年月日。\n用法：DATE\n参数：无。\n说明：该日期是从1900年开始的日期，例如2006年1月1日将返回1060101。" },
    { "DAY", 0, 0, 0, EvalDay, FC_TIME,
        "求当前周期的日。\n用法：DAY\n参数：无。\n说明：返回1至31。" },
    { "DEVSQ", 0, 2, 2, EvalDevSq, FC_STATISTICS,
        "求数据偏差平方和。\n用法：DEVSQ(X,N)\n参数：X为变量，N为常数（建议小于8192，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的偏差平方和，若N为0则从第一个有效周期开始计算。" },
    { "DMA", 0, 2, 2, EvalDma, FC_REFERENCE,
        "求动态移动平均。\n用法：DMA(X,A)\n参数：X为变量，A为权重，取值大于0且不大于1。\n"
        "说明：Y=A*X+(1-A)*Y'，其中Y'为上一周期的值。" },
    { "EMA", 0, 2, 2, EvalEma, FC_REFERENCE,
        "求指数平滑移动平均。\n用法：EMA(X,N)\n参数：X为变量，N为常数。\n"
        "说明：Y=(2*X+(N-1)*Y')/(N+1)，其中Y'为上一周期的值。" },
    { "EXP", 0, 1, 1, EvalExp, FC_MATH,
        "求e的X次幂。\n用法：EXP(X)\n参数：X可为变量或常数。" },
    { "FILTER", FR, 2, 2, EvalFilter, FC_REFERENCE,
        "过滤连续出现的信号。\n用法：FILTER(X,N)\n参数：X为条件，N为常数。\n"
        "说明：X不为0时返回1，并将其后N周期的数值设为0。" },
    { "FLOOR", 0, 1, 1, EvalFloor, FC_ARITHMETIC,
        "向下舍入取整。\n用法：FLOOR(X)\n参数：X可为变量或常数。\n示例：FLOOR(12.3)返回12，FLOOR(-3.5)返回-4。" },
    { "FRACPART", 0, 1, 1, EvalFracPart, FC_ARITHMETIC,
        "取得小数部分。\n用法：FRACPART(X)\n参数：X可为变量或常数。\n示例：FRACPART(12.3)返回0.3，FRACPART(-3.5)返回-0.5。" },
    { "H", 0, 0, 0, EvalHigh, FC_QUOTE,
        "取得该周期最高价。\n用法：H\n参数：无。" },
    { "HHV", 0, 2, 2, EvalHhv, FC_REFERENCE,
        "求最高值。\n用法：HHV(X,N)\n参数：X为变量，N为常数（建议小于1024，否则将计算缓慢）。\n"
        "说明：求X最近N周期的最高值，若N为0则从第一个有效周期开始计算。" },
    { "HIGH", 0, 0, 0, EvalHigh, FC_QUOTE,
        "取得该周期最高价。\n用法：HIGH\n参数：无。" },
    { "HOUR", 0, 0, 0, EvalHour, FC_TIME,
        "求当前周期的小时数。\n用法：HOUR\n参数：无。\n说明：返回0至23。" },
    { "IF", 0, 3, 3, EvalIf, FC_LOGIC,
        "根据条件求不同的值。\n用法：IF(X,A,B)\n参数：X为条件，A、B可为变量或常数。\n"
        "说明：X不为0时返回A，否则返回B。" },
    { "INTPART", 0, 1, 1, EvalIntPart, FC_ARITHMETIC,
        "取得整数部分。\n用法：INTPART(X)\n参数：X可为变量或常数。\n示例：INTPART(12.3)返回12，INTPART(-3.5)返回-3。" },
    { "ISDOWN", 0, 0, 0, EvalIsDown, FC_LOGIC,
        "判断当前周期是否收阴。\n用法：ISDOWN\n参数：无。\n说明：收盘价低于开盘价时返回1，否则返回0。" },
    { "ISEQUAL", 0, 0, 0, EvalIsEqual, FC_LOGIC,
        "判断当前周期是否平盘。\n用法：ISEQUAL\n参数：无。\n说明：收盘价等于开盘价时返回1，否则返回0。" },
    { "ISLASTBAR", 0, 0, 0, EvalIsLastBar, FC_LOGIC,
        "判断是否为最后一个周期。\n用法：ISLASTBAR\n参数：无。\n说明：最后一个周期返回1，否则返回0。" },
    { "ISLASTPERIOD", 0, 0, 0, EvalIsLastBar, FC_LOGIC,
        "判断是否为最后一个周期。\n用法：ISLASTPERIOD\n参数：无。\n说明：最后一个周期返回1，否则返回0。" },
    { "ISUP", 0, 0, 0, EvalIsUp, FC_LOGIC,
        "判断当前周期是否收阳。\n用法：ISUP\n参数：无。\n说明：收盘价高于开盘价时返回1，否则返回0。" },
    { "L", 0, 0, 0, EvalLow, FC_QUOTE,
        "取得该周期最低价。\n用法：L\n参数：无。" },
    { "LLV", 0, 2, 2, EvalLlv, FC_REFERENCE,
        "求最低值。\n用法：LLV(X,N)\n参数：X为变量，N为常数（建议小于1024，否则将计算缓慢）。\n"
        "说明：求X最近N周期的最低值，若N为0则从第一个有效周期开始计算。" },
    { "LN", 0, 1, 1, EvalLn, FC_MATH,
        "求自然对数。\n用法：LN(X)\n参数：X可为变量或常数，应大于0。" },
    { "LOG", 0, 1, 1, EvalLog, FC_MATH,
        "求以10为底的对数。\n用法：LOG(X)\n参数：X可为变量或常数，应大于0。" },
    { "LONGCROSS", 0, 3, 3, EvalLongCross, FC_LOGIC,
        "判断维持一定周期后的交叉。\n用法：LONGCROSS(A,B,N)\n参数：A、B可为变量或常数，N为常数。\n"
        "说明：此前N周期内A均小于B，当前周期A不小于B时返回1，否则返回0。" },
    { "LOW", 0, 0, 0, EvalLow, FC_QUOTE,
        "取得该周期最低价。\n用法：LOW\n参数：无。" },
    { "MA", 0, 2, 2, EvalMa, FC_REFERENCE,
        "求简单移动平均。\n用法：MA(X,N)\n参数：X为变量，N为常数（建议小于1024，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的简单移动平均，若N为0则从第一个有效周期开始计算。" },
    { "MAX", 0, 2, 16, EvalMax, FC_ARITHMETIC,
        "求最大值。\n用法：MAX(A,B,...)\n参数：2至16个变量或常数。\n示例：MAX(CLOSE,OPEN)返回开盘价和收盘价中较大的值。" },
    { "MIN", 0, 2, 16, EvalMin, FC_ARITHMETIC,
        "求最小值。\n用法：MIN(A,B,...)\n参数：2至16个变量或常数。\n示例：MIN(CLOSE,OPEN)返回开盘价和收盘价中较小的值。" },
    { "MINUTE", 0, 0, 0, EvalMinute, FC_TIME,
        "求当前周期的分钟数。\n用法：MINUTE\n参数：无。\n说明：返回0至59。" },
    { "MOD", 0, 2, 2, EvalMod, FC_ARITHMETIC,
        "求模运算。\n用法：MOD(A,B)\n参数：A、B可为变量或常数。\n说明：返回A除以B的余数，符号与A相同；B为0时返回0。\n"
        "示例：MOD(26,10)返回6。" },
    { "MONTH", 0, 0, 0, EvalMonth, FC_TIME,
        "求当前周期的月份。\n用法：MONTH\n参数：无。\n说明：返回1至12。" },
    { "NOT", 0, 1, 1, EvalNot, FC_LOGIC,
        "求逻辑非。\n用法：NOT(X)\n参数：X为条件。\n说明：X为0时返回1，否则返回0。" },
    { "O", 0, 0, 0, EvalOpen, FC_QUOTE,
        "取得该周期开盘价。\n用法：O\n参数：无。" },
    { "OPEN", 0, 0, 0, EvalOpen, FC_QUOTE,
        "取得该周期开盘价。\n用法：OPEN\n参数：无。" },
    { "POW", 0, 2, 2, EvalPow, FC_MATH,
        "求幂。\n用法：POW(A,B)\n参数：A、B可为变量或常数。\n说明：返回A的B次幂；A为0且B小于0时返回0。\n示例：POW(2,3)返回8。" },
    { "RANGE", 0, 3, 3, EvalRange, FC_LOGIC,
        "判断是否在范围之内。\n用法：RANGE(A,B,C)\n参数：A、B、C可为变量或常数。\n"
        "说明：B不大于A且A不大于C时返回1，否则返回0。" },
    { "REF", 0, 2, 2, EvalRef, FC_REFERENCE,
        "引用若干周期前的数据。\n用法：REF(X,N)\n参数：X为变量，N为常数。\n"
        "说明：返回X在N周期前的值，不足N周期时返回第一个周期的值。\n示例：REF(CLOSE,1)返回上一周期的收盘价。" },
    { "REVERSE", 0, 1, 1, EvalReverse, FC_ARITHMETIC,
        "求相反数。\n用法：REVERSE(X)\n参数：X可为变量或常数。\n示例：REVERSE(8)返回-8。" },
    { "SAR", FR, 3, 3, EvalSar, FC_STATISTICS,
        "抛物转向。\n用法：SAR(N,S,M)\n参数：N、S、M为常数。\n"
        "说明：N为计算周期，S为步长，M为极值。例如SAR(10,2,20)表示10日抛物转向，步长为2%，极限值为20%。" },
    { "SAR_MIRQ", FR, 3, 3, EvalSarMirq, FC_STATISTICS,
        "抛物转向的传统算法。\n用法：SAR_MIRQ(N,S,M)\n参数：N、S、M为常数。\n"
        "说明：N为计算周期，S为步长，M为极值。例如SAR_MIRQ(10,2,20)表示10日抛物转向，步长为2%，极限值为20%。" },
    { "SETTLE", 0, 0, 0, EvalSettle, FC_QUOTE,
        "取得该周期结算价。\n用法：SETTLE\n参数：无。" },
    { "SGN", 0, 1, 1, EvalSgn, FC_ARITHMETIC,
        "求符号值。\n用法：SGN(X)\n参数：X可为变量或常数。\n说明：X大于0返回1，小于0返回-1，等于0返回0。" },
    { "SIN", 0, 1, 1, EvalSin, FC_MATH,
        "求正弦值。\n用法：SIN(X)\n参数：X可为变量或常数，单位为弧度。" },
    { "SMA", 0, 3, 3, EvalSma, FC_REFERENCE,
        "求移动平均。\n用法：SMA(X,N,M)\n参数：X为变量，N、M为常数，M小于等于N。\n"
        "说明：Y=(M*X+(N-M)*Y')/N，其中Y'为上一周期的值。" },
    { "SQRT", 0, 1, 1, EvalSqrt, FC_MATH,
        "求平方根。\n用法：SQRT(X)\n参数：X可为变量或常数。\n说明：X不大于0时返回0。\n示例：SQRT(16)返回4。" },
    { "STD", 0, 2, 2, EvalStd, FC_STATISTICS,
        "求估算标准差。\n用法：STD(X,N)\n参数：X为变量，N为常数（建议小于8192，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的样本标准差，若N为0则从第一个有效周期开始计算。" },
    { "STDP", 0, 2, 2, EvalStdP, FC_STATISTICS,
        "求总体标准差。\n用法：STDP(X,N)\n参数：X为变量，N为常数（建议小于8192，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的总体标准差，若N为0则从第一个有效周期开始计算。" },
    { "SUM", 0, 2, 2, EvalSum, FC_REFERENCE,
        "求总和。\n用法：SUM(X,N)\n参数：X为变量，N为常数（建议小于1024，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的总和，若N为0则从第一个有效周期开始累加。" },
    { "T0TOTIME", 0, 1, 1, EvalT0ToTime, FC_TIME,
        "将秒数转换为时间。\n用法：T0TOTIME(X)\n参数：X为从0点起的秒数。\n示例：T0TOTIME(46860)返回130100。" },
    { "TAN", 0, 1, 1, EvalTan, FC_MATH,
        "求正切值。\n用法：TAN(X)\n参数：X可为变量或常数，单位为弧度。" },
    { "TIME", 0, 0, 0, EvalTime, FC_TIME,
        "求当前周期的时分。\n用法：TIME\n参数：无。\n说明：例如13点01分返回130100。" },
    { "TIME0", 0, 0, 0, EvalTime0, FC_TIME,
        "求当前周期从0点起的秒数。\n用法：TIME0\n参数：无。\n说明：例如13点01分返回46860。" },
    { "TIMETOT0", 0, 1, 1, EvalTimeToT0, FC_TIME,
        "将时间转换为秒数。\n用法：TIMETOT0(X)\n参数：X为时分秒形式的时间。\n示例：TIMETOT0(130100)返回46860。" },
    { "V", 0, 0, 0, EvalVol, FC_QUOTE,
        "取得该周期成交量。\n用法：V\n参数：无。" },
    { "VAR", 0, 2, 2, EvalVar, FC_STATISTICS,
        "求估算方差。\n用法：VAR(X,N)\n参数：X为变量，N为常数（建议小于8192，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的样本方差，若N为0则从第一个有效周期开始计算。" },
    { "VARP", 0, 2, 2, EvalVarP, FC_STATISTICS,
        "求总体方差。\n用法：VARP(X,N)\n参数：X为变量，N为常数（建议小于8192，否则将计算缓慢）。\n"
        "说明：计算X最近N周期的总体方差，若N为0则从第一个有效周期开始计算。" },
    { "VOL", 0, 0, 0, EvalVol, FC_QUOTE,
        "取得该周期成交量。\n用法：VOL\n参数：无。" },
    { "WEEKDAY", 0, 0, 0, EvalWeekDay, FC_TIME,
        "求当前周期是星期几。\n用法：WEEKDAY\n参数：无。\n说明：返回0至6，0为星期日。" },
    { "YEAR", 0, 0, 0, EvalYear, FC_TIME,
        "求当前周期的年份。\n用法：YEAR\n参数：无。" },
    { "ZIG", FF, 2, 2, EvalZig, FC_STATISTICS,
        "之字转向。注意：此函数为未来函数。\n用法：ZIG(K,N)\n参数：K、N为常数。\n"
        "说明：当价格变化量超过N%时转向。K取值：0-开盘价；1-最高价；2-最低价；3-收盘价；4-低点采用最低价，高点采用最高价。" },
};
// A new row needs kFunctionCount raised in the header as well, or the build stops here. This
// checks the number of rows only. Their order is not checked, and a row in the wrong place can be
// missed by the binary search in FindRow.
static_assert(sizeof(g_aFunctionRows) / sizeof(g_aFunctionRows[0]) == CMqIndexHelper::kFunctionCount);

// The rows with their usage texts in GBK, built on first use.
const FunctionProperty* Table()
{
    // The initialiser of a local static runs once, even when several threads make the first call
    // together; the others wait until the table is complete. After that a call only returns the
    // pointer.
    static const FunctionProperty* s_pTable = [] {
        // Static as well, so the rows outlive the lambda and pointers to them stay valid for later
        // lookups.
        static FunctionProperty s_aTable[CMqIndexHelper::kFunctionCount];
        for (UINT i = 0; i < CMqIndexHelper::kFunctionCount; i++) {
            const FunctionRow& row = g_aFunctionRows[i];
            FunctionProperty& fp = s_aTable[i];
            // The zero fill is what terminates both texts below, since neither copy writes a
            // terminator of its own when the text fills the space it is allowed.
            std::memset(&fp, 0, sizeof(fp));
            // Copies 15 bytes at most and leaves the sixteenth zero. A longer name would be cut
            // here and could then no longer be found under its full spelling.
            std::strncpy(fp.szName, row.pszName, sizeof(fp.szName) - 1);
            fp.uFlags = row.uFlags;
            fp.uParamCountMin = row.uParamCountMin;
            fp.uParamCountMax = row.uParamCountMax;
            fp.pfnEvaluator = row.pfnEvaluator;
            fp.byCategory = row.byCategory;
            // The literals must reach this call as UTF-8, so the file's encoding and the
            // compiler's execution character set have to agree on that.
            std::string usage = Utf8ToGbk(row.pszUsage);
            // Strictly less, so that at least one zero byte remains after the text: 255 bytes fit,
            // 256 do not.
            E_ASSERT(usage.size() < sizeof(fp.szUsage), "mqindex/mqindexhelper");
            // Copies the bytes without a terminator; the zero fill above supplies it.
            std::memcpy(fp.szUsage, usage.data(), usage.size());
        }
        // The array decays to a pointer to its first row, which becomes the value of s_pTable.
        return s_aTable;
    }();
    return s_pTable;
}

// The table's order: bytes compared with ASCII letters folded to lower case.
int CompareName(const char* a, const char* b)
{
    // Runs over both strings in step and needs both to be terminated. It returns a negative, zero
    // or positive number like strcmp. For "ma" against "MAX" the first two letters match after
    // folding, then 0 meets 'x' and the result is -120, so a name sorts before any longer name
    // that starts with it.
    for (;; a++, b++) {
        // Unsigned, so that bytes above 0x7F compare as large positive values whether or not plain
        // char is signed.
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        // Only ASCII letters are folded, without the C locale. Digits and the underscore keep
        // their codes and sort before the lower-case letters, which is why T0TOTIME stands before
        // TAN and TIME0 before TIMETOT0.
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        // If just one string has ended, the bytes already differ. The test for zero therefore
        // matters only when both end together, and it then returns 0 for equal names.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// The row of a NUL-terminated name, null when unknown.
const FunctionProperty* FindRow(const char* pszName)
{
    // Binary search over the whole table, with both bounds inclusive. With 83 rows it needs at
    // most seven comparisons. Looking for "ABS", the first row, probes rows 41, 20, 9, 4, 1 and 0.
    const FunctionProperty* pTable = Table();
    int iLow = 0;
    // The bounds are signed because iHigh drops to -1 when the name sorts before the first row.
    // That ends the loop, where an unsigned bound would wrap to a huge index.
    int iHigh = static_cast<int>(CMqIndexHelper::kFunctionCount) - 1;
    while (iLow <= iHigh) {
        int iMid = (iLow + iHigh) / 2;
        // The row is the left operand, so a negative result means the row sorts before the wanted
        // name and the search goes on in the upper half.
        int iCmp = CompareName(pTable[iMid].szName, pszName);
        if (iCmp == 0)
            return &pTable[iMid];
        if (iCmp < 0)
            iLow = iMid + 1;
        else
            iHigh = iMid - 1;
    }
    return nullptr;
}

// A name given by pointer and length, copied and terminated; false when it is too long.
bool CopyName(const char* pszName, UINT uLen, char (&szName)[16])
{
    // The array is passed by reference, so sizeof gives its 16 bytes and not the size of a
    // pointer. A length of 15 still leaves room for the terminator; 16 is refused. No row can hold
    // a longer name, so callers may treat a refusal as an unknown name.
    if (uLen >= sizeof(szName))
        return false;
    std::memcpy(szName, pszName, uLen);
    // The source need not be terminated: "MA(C" with length 2 becomes "MA".
    szName[uLen] = 0;
    return true;
}

} // namespace

// A caller can list the table by counting up from 0 until this returns false. The row is copied
// out, so changing the result does not touch the shared table.
bool CMqIndexHelper::GetFunctionAt(UINT uIndex, FunctionProperty* pOut)
{
    E_ASSERT(pOut != 0, "mqindex/mqindexhelper");
    // The index is unsigned, so this one test covers every value outside the table.
    if (uIndex >= kFunctionCount)
        return false;
    *pOut = Table()[uIndex];
    return true;
}

// An empty name breaks the precondition, while an unknown one is an ordinary false that leaves
// *ppp as it was.
bool CMqIndexHelper::GetFunctionProperty(const char* pszName, FunctionProperty* ppp)
{
    E_ASSERT(pszName != 0 && pszName[0] != 0 && ppp != 0, "mqindex/mqindexhelper");
    const FunctionProperty* pRow = FindRow(pszName);
    if (!pRow)
        return false;
    *ppp = *pRow;
    return true;
}

// For a name that lies inside a longer text. A name too long for the buffer returns false before
// any search is made, and *ppp is then unchanged.
bool CMqIndexHelper::GetFunctionProperty(const char* pszName, UINT uNameLen, FunctionProperty* ppp)
{
    E_ASSERT(pszName != 0 && uNameLen != 0U && ppp != 0, "mqindex/mqindexhelper");
    char szName[16];
    // The order matters: szName is uninitialised until CopyName succeeds, and && keeps the lookup
    // from reading it otherwise.
    return CopyName(pszName, uNameLen, szName) && GetFunctionProperty(szName, ppp);
}

// Same copying step as in the property lookup, with null taking the place of false for a name that
// is too long.
FunctionEvaluator CMqIndexHelper::GetFunctionByName(const char* pszName, UINT uLen)
{
    E_ASSERT(pszName != 0 && uLen != 0U, "mqindex/mqindexhelper");
    char szName[16];
    return CopyName(pszName, uLen, szName) ? GetFunctionByName(szName) : nullptr;
}

// Reads the pointer straight from the shared row, which spares copying the whole record with its
// usage text.
FunctionEvaluator CMqIndexHelper::GetFunctionByName(const char* pszName)
{
    E_ASSERT(pszName != 0 && pszName[0] != 0, "mqindex/mqindexhelper");
    const FunctionProperty* pRow = FindRow(pszName);
    return pRow ? pRow->pfnEvaluator : nullptr;
}
