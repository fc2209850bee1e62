// Cross-instrument references: binding to another instrument's period agent and reading
// its bar at or before each chart bar's time.
#include "mqindex/mqindex.h"
#include "mqindex/mqindexhelper.h"

// Borrowed, not owned: nothing here deletes it. While it is null, Bind leaves each reference
// without an agent and Evaluate gives 0.0.
CMqIndexDataLink* g_pMqIndexDataLink = nullptr;

CMqIndexRefother::CMqIndexRefother()
    : m_byMarket(255)
    , m_szCode {}
    , m_stk(255, STK_NO_CLASS, STK_NO_ROW)
    , m_uPriceRate(0)
    , m_nAgent(-1)
    , m_hWnd(nullptr)
    , m_pfnEvaluate(nullptr)
    , m_pNext(nullptr)
{
}

// Followers are unlinked before each delete, so their own destructors find no list and a long
// chain does not recurse. The agent is closed with the window it was opened for.
CMqIndexRefother::~CMqIndexRefother()
{
    if (m_nAgent != -1 && g_pMqIndexDataLink)
        g_pMqIndexDataLink->CloseAgent(m_nAgent, m_hWnd);
    CMqIndexRefother* p = m_pNext;
    while (p) {
        CMqIndexRefother* pNext = p->m_pNext;
        p->m_pNext = nullptr;
        delete p;
        p = pNext;
    }
}

// Works on this reference and all that follow it. Each one first falls back to unbound (agent -1),
// so a reference whose code is empty or not found stays that way and evaluates to 0.0.
void CMqIndexRefother::Bind(HWND hWnd, BYTE byType, int nParam)
{
    for (CMqIndexRefother* pRef = this; pRef; pRef = pRef->m_pNext) {
        int nKept = pRef->m_nAgent;
        HWND hKeptWnd = pRef->m_hWnd;
        pRef->m_nAgent = -1;
        pRef->m_stk = STKPTR(255, STK_NO_CLASS, STK_NO_ROW);
        if (pRef->m_szCode[0] && g_pMqIndexDataLink) {
            pRef->m_hWnd = hWnd;
            const NameTableRow* pRow;
            int nMarket = pRef->m_byMarket;
            if (nMarket == 255) {
                // Markets 0 and 1 are reached only through an SH or SZ prefix.
                nMarket = 2;
                pRow = g_pMqIndexDataLink->FindRowByCodeFrom(pRef->m_szCode, &nMarket);
                // Keeping the market found makes the next Bind look only there instead of
                // searching from market 2 again.
                if (pRow)
                    pRef->m_byMarket = static_cast<BYTE>(nMarket);
            } else {
                pRow = g_pMqIndexDataLink->FindRowByCodeAt(pRef->m_szCode, nMarket);
            }
            if (pRow) {
                pRef->m_stk = STKPTR(static_cast<BYTE>(nMarket), pRow->m_byClass, pRow->m_wRow);
                pRef->m_uPriceRate = PriceRateOf(pRow->m_uPriceDivisor);
                pRef->m_nAgent = g_pMqIndexDataLink->OpenAgent(pRef->m_stk, byType, nParam, hWnd);
            }
        }
        // The old agent goes after the new one is open, so one both share stays alive.
        if (nKept != -1 && g_pMqIndexDataLink)
            g_pMqIndexDataLink->CloseAgent(nKept, hKeptWnd);
    }
}

// Runs the bound function on the other instrument's bars as if its bar at or before the chart
// bar's time were the current one. Without an agent, a function, a price rate or an early enough
// bar the value is 0.0.
double CMqIndexRefother::Evaluate(CMqIndexHelper* ppp)
{
    if (m_nAgent == -1 || !m_pfnEvaluate || !g_pMqIndexDataLink || m_uPriceRate == 0)
        return 0.0;
    const BarRecord* pBars = nullptr;
    UINT uCount = 0;
    g_pMqIndexDataLink->GetItems(m_nAgent, &pBars, &uCount);
    int i = FindBarAtOrBefore(pBars, uCount, ppp->pData[ppp->uPosition].m_tTime);
    if (i < 0)
        return 0.0;
    // A context of its own, because bars, count, position and price rate belong to the other
    // instrument; only pIndex is taken over from the caller.
    CMqIndexHelper ctx;
    ctx.pData = pBars;
    ctx.uDataCount = uCount;
    ctx.uPosition = static_cast<UINT>(i);
    ctx.uPriceRate = m_uPriceRate;
    ctx.pIndex = ppp->pIndex;
    ctx.uSerial = NextCalcSerial();
    return m_pfnEvaluate(&ctx, nullptr);
}

// Bars must be in ascending time order. With times 10, 20, 30 and a time of 25 the search moves lo
// to 2, then hi to 2, and returns 1. Among bars of equal time the last one is found.
int FindBarAtOrBefore(const BarRecord* pBars, UINT uCount, PackedDateTime time)
{
    if (!pBars || uCount == 0 || pBars[0].m_tTime > time)
        return -1;
    // The first bar after the time, then the one before it.
    UINT lo = 0;
    UINT hi = uCount;
    while (lo < hi) {
        UINT mid = lo + (hi - lo) / 2;
        if (pBars[mid].m_tTime <= time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return static_cast<int>(lo) - 1;
}

void CMqIndexVariable::BindReferences(HWND hWnd, BYTE byType, int nParam)
{
    for (CMqIndexVariable* pVar = this; pVar; pVar = pVar->m_pNext)
        if (pVar->m_pIndexExpression)
            pVar->m_pIndexExpression->BindReferences(hWnd, byType, nParam);
}

void CMqIndexDraw::BindReferences(HWND hWnd, BYTE byType, int nParam)
{
    for (CMqIndexDraw* pDraw = this; pDraw; pDraw = pDraw->m_pNext) {
        if (pDraw->m_pCondition)
            pDraw->m_pCondition->BindReferences(hWnd, byType, nParam);
        for (CMqIndexExpression* pArg : pDraw->m_apArgs)
            if (pArg)
                pArg->BindReferences(hWnd, byType, nParam);
    }
}
