// The formula compiler on arbitrary texts: a refused text leaves an error inside the text
// and nothing compiled; an accepted one is calculated over a few bars when its calls are
// not nested deeply (nested window functions cost bars to the power of the depth).
#include "mqindex/mqindex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<BarRecord> MakeBars()
{
    // Sixteen bars keep nested window functions affordable: by the power rule, depth 3 costs about
    // 16^3 = 4096 steps, depth 4 already 65536.
    std::vector<BarRecord> bars(16);
    for (UINT i = 0; i < bars.size(); i++) {
        BarRecord& b = bars[i];
        // The day sits from bit 11, below the month at bit 16, so days 1 to 16 never spill over
        // and the times rise strictly.
        b.m_tTime = (2020u << 20) | (1u << 16) | ((i + 1) << 11);
        // Open and close stay within 1000 to 1199, so the fixed high and low always enclose them.
        b.m_uOpen = 1000 + (i * 37) % 200;
        b.m_uClose = 1000 + (i * 53) % 200;
        b.m_uHigh = 1300;
        b.m_uLow = 900;
        b.m_fVolume = float(100 * i);
        b.m_fAmount = float(1000 * i);
    }
    return bars;
}

// Counts calls nested through arguments; calls side by side don't add up. A call whose argument
// holds another call with a plain argument gives 2, while a call without arguments adds nothing.
UINT CallDepth(const CMqIndexExpression* pExpr)
{
    UINT uDepth = 0;
    if (!pExpr)
        return 0;
    for (const CMqIndexExpressionFunction* pCall = pExpr->m_pFunctions; pCall; pCall = pCall->m_pNext)
        for (const CMqIndexFunctionParam* pArg = pCall->m_pArguments; pArg; pArg = pArg->m_pNext) {
            UINT u = 1 + CallDepth(pArg);
            if (u > uDepth)
                uDepth = u;
        }
    return uDepth;
}

UINT IndicatorDepth(const CMqIndex& index)
{
    UINT uDepth = 0;
    auto Take = [&](const CMqIndexExpression* p) {
        UINT u = CallDepth(p);
        if (u > uDepth)
            uDepth = u;
    };
    // Variables and draws are both walked, since either can hold the deepest call; absent
    // conditions or arguments count as 0.
    for (const CMqIndexVariable* p = index.GetFirstVariable(); p; p = p->m_pNext)
        Take(p->m_pIndexExpression);
    for (const CMqIndexDraw* p = index.GetFirstDraw(); p; p = p->m_pNext) {
        Take(p->m_pCondition);
        for (const CMqIndexExpression* pArg : p->m_apArgs)
            Take(pArg);
    }
    return uDepth;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<BarRecord> s_bars = MakeBars();
    std::string sText(reinterpret_cast<const char*>(data), size);
    // Cuts the text at its first NUL, as the compiler sees it; otherwise the length comparisons
    // below would abort on such inputs.
    sText = sText.c_str();

    CMqIndex index;
    index.SetName("FUZZ");
    CMqIndexParam param {};
    std::strcpy(param.m_szName, "N");
    param.m_dValue = 3;
    param.m_dMax = 100;
    index.AddParam(param);
    if (!index.CompileFormula(sText.c_str(), size % 2 ? MQ_MODE_EDITING : MQ_MODE_LOADING)) {
        // The error range may reach one past the end: in a 10-character text, position 10 with
        // length 1 passes.
        if (!index.GetCompileErrorText()[0] || index.m_uErrorPos > sText.size()
            || index.m_uErrorPos + index.m_uErrorLen > sText.size() + 1 || index.GetVariableCount() != 0
            || index.GetFirstDraw() != nullptr)
            abort();
        return 0;
    }
    if (std::strlen(index.GetFormula()) != sText.size())
        abort();
    if (IndicatorDepth(index) > 3 || index.GetVariableCount() > 64)
        return 0;
    NameTableRow row {};
    row.m_uPriceDivisor = 100;
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, s_bars.data(), static_cast<UINT>(s_bars.size()), false, false);
    if (index.GetLastCount() != s_bars.size())
        abort();
    // Runs again on the same object with only the last flag changed, so it meets whatever state
    // the first run left.
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, s_bars.data(), static_cast<UINT>(s_bars.size()), false, true);
    return 0;
}
