/*
 * Fills two grid windows from the shared alarm array of g_pAlarm. Both constructors build their
 * grid through MakeAlarmGrid and then call RefreshList, so a window has its content as soon as it
 * exists; later changes to the alarms show once the body is filled again, which rebuilds it whole.
 * Both refreshes size the grid with ClearAlarmRows before they write cells, and a null g_pAlarm
 * counts as an empty list.
 */
#include "client/shell/Alarm.h"

#include "include/DataStruct.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Grids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

TPlainAlarmList* g_pPlainAlarmList = nullptr;
TPlainAlarmWin* g_pPlainAlarmWin = nullptr;

TStringGrid* MakeAlarmGrid(TForm* pForm, std::initializer_list<const char*> headers)
{
    auto* g = new TStringGrid(pForm);
    g->SetParent(pForm);
    g->SetAlign(alClient);
    g->SetColCount(int(headers.size()));
    g->SetFixedCols(0);
    // The second row must exist before the first is made fixed: a grid of this kind needs at least
    // one row beyond its fixed ones.
    g->SetRowCount(2);
    g->SetFixedRows(1);
    g->SetLeftCol(0);
    int c = 0;
    for (const char* sz : headers)
        g->SetCells(c++, 0, GBK(sz));
    return g;
}

namespace {

std::string Field(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

} // namespace

void ClearAlarmRows(TStringGrid* g, int n)
{
    g->SetRowCount(1 + (n > 0 ? n : 1));
    for (int r = 1; r < g->RowCount(); r++)
        for (int c = 0; c < g->ColCount(); c++)
            g->SetCells(c, r, "");
}

void FillAlarmList(TStringGrid* g)
{
    const int n = g_pAlarm ? g_pAlarm->m_aAlarms.GetSize() : 0;
    ClearAlarmRows(g, n);
    for (int i = 0; i < n; i++) {
        const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
        const NameTableRow* pRow = GetNameRow(a.stkStock);
        if (pRow) {
            g->SetCells(0, i + 1, Field(pRow->m_szCode, sizeof pRow->m_szCode));
            g->SetCells(1, i + 1, Field(pRow->m_szName, sizeof pRow->m_szName));
        }
        // Decimals kept within 0..6.
        const int iDecimals = pRow ? std::min<int>(pRow->m_byDecimals, 6) : 2;
        const float afLimits[5] = {a.fPriceHigh, a.fPriceLow, a.fTradeVolume, a.fVolume, a.fAmount};
        for (int k = 0; k < 5; k++) {
            if (std::isnan(afLimits[k]))
                continue;
            // The largest float has 39 digits before the point; with a sign, the point and six
            // decimals that makes 47 characters, which 64 bytes hold.
            char sz[64];
            std::snprintf(sz, sizeof sz, "%.*f", k < 2 ? iDecimals : 0, double(afLimits[k]));
            g->SetCells(2 + k, i + 1, sz);
        }
        g->SetCells(7, i + 1, a.uFlags ? "  " : " ");
    }
}

TPlainAlarmList::TPlainAlarmList(TComponent* AOwner)
    : TForm(AOwner)
{
    SetCaption(GBK("预警设置"));
    SetBounds(0, 0, 560, 300);
    BaseGrid = MakeAlarmGrid(this, {"代码", "名称", "价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限", "状态"});
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    RefreshList();
}

void TPlainAlarmList::RefreshList()
{
    FillAlarmList(BaseGrid);
}

TPlainAlarmWin::TPlainAlarmWin()
    : TForm(nullptr)
{
    SetCaption(GBK("预警系统"));
    SetBounds(0, 0, 400, 240);
    AlarmGrid = MakeAlarmGrid(this, {"商品名称", "报警时间", "当前价格", "报警原因"});
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    RefreshList();
}

void TPlainAlarmWin::RefreshList()
{
    m_aRows.clear();
    // Counting down puts the last alarm on top. A null g_pAlarm starts the count at -1, so the
    // loop does not run.
    for (int i = g_pAlarm ? g_pAlarm->m_aAlarms.GetSize() - 1 : -1; i >= 0; i--)
        if (g_pAlarm->m_aAlarms.GetAt(i).uFlags)
            m_aRows.push_back(g_pAlarm->m_aAlarms.GetAt(i).stkStock);
    ClearAlarmRows(AlarmGrid, int(m_aRows.size()));
    // m_aRows[r] belongs to grid row r + 1. An instrument without a name row leaves its cells
    // empty but keeps its place, so the two stay in step.
    for (size_t r = 0; r < m_aRows.size(); r++)
        if (const NameTableRow* pRow = GetNameRow(m_aRows[r]))
            AlarmGrid->SetCells(0, int(r) + 1, Field(pRow->m_szName, sizeof pRow->m_szName));
}
