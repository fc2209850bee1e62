// Window built-ins and smoothed averages answered from results built for the whole run. A call
// of MA, SUM, COUNT, HHV, LLV, AVEDEV, DEVSQ, VAR, VARP, STD, STDP, SMA, EMA or DMA whose
// series argument has no effects and reads only what is already final in the run (bars,
// parameters, earlier variables, other instruments, built-ins without state) and whose other
// arguments are the same at every bar builds, at its first call of a run, the values its
// per-bar path would give at every later bar, with the same operations in the same order.
// Later calls of the run read them. A call that skips a bar releases them and takes the
// per-bar path for good. The plain calculation (SetPlainCalculation) never builds. A window
// call that a later line of the indicator makes again with the same simple arguments is
// built once in a calculation: the later line reads the results.
#pragma once

#include "mqindex/mqindex.h"
#include "mqindex/mqindexcache.h"

// The kinds, in the order of the per-bar code's own (the deviation statistics in that of
// DeviationKind); the smoothed averages last.
enum WindowSeriesKind : BYTE {
    WS_LLV,
    WS_HHV,
    WS_SUM,
    WS_COUNT,
    WS_MA,
    WS_AVEDEV,
    WS_DEVSQ,
    WS_VAR,
    WS_VARP,
    WS_STD,
    WS_STDP,
    WS_SMA,
    WS_EMA,
    WS_DMA
};

// CMqIndexFunctionParam::m_bySeriesPath of such a call's first argument.
enum : BYTE {
    SP_UNDECIDED = 0,
    SP_SERIES = 1, // built for the run when the run allows it
    SP_PER_BAR = 2,
};

// Whether the expression has one value for a whole run: constants, parameters, operators.
bool IsRunConstant(const CMqIndexExpression* pExpr);

// The first call of a run: builds the results and gives the value at ppp->uPosition; false
// when the per-bar path is to compute it.
bool StartWindowSeries(WindowSeriesKind kind, CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, double* pdValue);

// A variable whose expression is the one call pCall: when the call may take this path, its
// values at bars ppp->uPosition .. ppp->uDataCount - 1 written into pdOut (indexed from
// ppp->uPosition) as calls at each of those bars would give them; false when not.
bool FillWindowSeries(CMqIndexHelper* ppp, const CMqIndexFunction* pCall, double* pdOut);

// A variable whose expression pExpr is one smoothed average, or two joined by +, - or *,
// followed by a variable (position uVariable + 1) whose expression is the one smoothed average
// pNextCall of it: when all may take this path and start alike, both variables' values at
// bars ppp->uPosition .. ppp->uDataCount - 1 written into pdOut and pdNextOut (indexed from
// ppp->uPosition), the recursions in one loop, each getting the operations of its own
// calculation; false, nothing written, when not.
bool FillSmoothedPair(CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, UINT uVariable, const CMqIndexFunction* pNextCall,
    double* pdOut, double* pdNextOut);

// A variable's expression of operators over constants, parameters, bar fields, complete
// variables, other instruments, and calls without effects that the walk makes at every bar
// (built-ins without state over complete values, window calls on their whole-run path): its
// values at bars ppp->uPosition .. ppp->uDataCount - 1 into pdOut (indexed from
// ppp->uPosition), a whole column of bars per operand and operator, each bar getting the
// walk's operations; false, nothing written, for any other.
bool FillColumns(CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, double* pdOut);

// The value of a call from its results of the run; false when the per-bar path is to compute
// it (the call is not on this path, or it skipped a bar).
inline bool WindowSeriesValue(WindowSeriesKind kind, CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, double* pdValue)
{
    if (pifp->m_bySeriesPath == SP_PER_BAR)
        return false;
    SeriesCache* pcb = static_cast<SeriesCache*>(g_WindowSeriesCache.Find(ppp, pifp));
    if (!pcb)
        return StartWindowSeries(kind, ppp, pifp, pdValue);
    const UINT p = ppp->uPosition;
    if (p != pcb->uLastPos + 1) {
        // The per-bar path restarts its window here; the results no longer follow it.
        g_WindowSeriesCache.Release(pcb);
        pifp->m_bySeriesPath = SP_PER_BAR;
        return false;
    }
    pcb->uLastPos = p;
    *pdValue = pcb->pdValues[p - pcb->uFirstPos];
    if (p == ppp->uDataCount - 1)
        g_WindowSeriesCache.Release(pcb);
    return true;
}
