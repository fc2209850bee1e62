// The built-in functions of the formula language: the constant table the compiler binds calls
// through, the evaluation context every evaluator receives, and the lookups.
#pragma once

#include "include/DataStruct.h"
#include "platform/core/PlatTypes.h"

class CMqIndex;
class CMqIndexFunctionParam;
class CMqIndexHelper;

// The value of a built-in at ppp->uPosition; pifp is the call's first argument (the others
// follow through m_pNext), null for a call without arguments.
typedef double (*FunctionEvaluator)(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp);

// FunctionProperty::uFlags
enum : UINT {
    FPF_FUTURE = 0x01, // the value at a bar depends on later bars
    FPF_FULL_RECALC = 0x02, // a variable calling it is recomputed from the first bar
};

// FunctionProperty::byCategory, with the function-list dialog's captions.
enum : BYTE {
    FC_ALL = 0, // "全部", a filter of the dialog only
    FC_QUOTE = 1, // "行情"
    FC_ARITHMETIC = 2, // "算术"
    FC_MATH = 3, // "数学"
    FC_DRAWING = 4, // "绘图"
    FC_TIME = 5, // "时间"
    FC_LOGIC = 6, // "逻辑"
    FC_STATISTICS = 7, // "统计"
    FC_REFERENCE = 8, // "引用"
    FC_OPERATOR = 9, // "运算符", the dialog's own list of operators and drawing statements
};

// One row of the table.
struct FunctionProperty {
    char szName[16]; // upper case, at most 15 characters
    UINT uFlags;
    UINT uParamCountMin;
    UINT uParamCountMax;
    FunctionEvaluator pfnEvaluator;
    BYTE byCategory;
    char szUsage[256]; // GBK
};

// The divisor of price integers (a row's m_uPriceDivisor): 1 where there is none, for a row from
// a damaged table or no row at all, alike in the calculation and the painters.
inline UINT PriceRateOf(DWORD uDivisor)
{
    return uDivisor ? uDivisor : 1;
}

// The evaluation context: a small value record that evaluators copy freely. Valid when
// pData, pIndex and uPriceRate are set and uDataCount > uPosition.
class CMqIndexHelper {
public:
    const BarRecord* pData; // the bars, oldest first
    UINT uDataCount; // bars of the run
    UINT uPosition; // the bar being evaluated
    UINT uPriceRate; // bar price integers / uPriceRate = prices
    CMqIndex* pIndex; // the indicator being computed
    UINT uSerial; // the same for every call of one run, different between runs

    bool CheckValid() const
    {
        return pData != 0 && uDataCount != 0U && uDataCount > uPosition && uPriceRate != 0U && pIndex != 0;
    }

    static constexpr UINT kFunctionCount = 83;

    static UINT GetFunctionCount() { return kFunctionCount; }
    // Copies row uIndex (table order, sorted by name); false, nothing copied, past the end.
    static bool GetFunctionAt(UINT uIndex, FunctionProperty* pOut);
    // Copies the row of that name (case-insensitive); false when no row has it.
    static bool GetFunctionProperty(const char* pszName, FunctionProperty* ppp);
    static bool GetFunctionProperty(const char* pszName, UINT uNameLen, FunctionProperty* ppp);
    // The evaluator of that name, null when unknown.
    static FunctionEvaluator GetFunctionByName(const char* pszName, UINT uLen);
    static FunctionEvaluator GetFunctionByName(const char* pszName);
};
