#include "client/shell/AlarmWindows.h"

#include "client/shell/Alarm.h"
#include "include/DataStruct.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Grids.h"

#include <cstring>
#include <string>

TAlartfm* g_pAlartfm = nullptr;
TAlarmWin* g_pAlarmWin = nullptr;

namespace {

TStringGrid* MakeGrid(TForm* pForm, std::initializer_list<const char*> headers)
{
    auto* g = new TStringGrid(pForm);
    g->SetParent(pForm);
    g->SetAlign(alClient);
    g->SetColCount(int(headers.size()));
    g->SetFixedCols(0);
    g->SetRowCount(2);
    g->SetFixedRows(1);
    int c = 0;
    for (const char* sz : headers)
        g->SetCells(c++, 0, GBK(sz));
    return g;
}

std::string Field(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

// Empties the body and makes room for n rows (one empty row when there are none).
void ClearBody(TStringGrid* g, int n)
{
    g->SetRowCount(1 + (n > 0 ? n : 1));
    for (int r = 1; r < g->RowCount(); r++)
        for (int c = 0; c < g->ColCount(); c++)
            g->SetCells(c, r, "");
}

} // namespace

TAlartfm::TAlartfm(TComponent* AOwner)
    : TForm(AOwner)
{
    SetCaption(GBK("预警设置"));
    SetBounds(0, 0, 560, 300);
    BaseGrid = MakeGrid(this, {"代码", "名称", "价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限", "状态"});
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    RefreshList();
}

void TAlartfm::RefreshList()
{
    const int n = g_pAlarm ? g_pAlarm->m_Alarms.GetSize() : 0;
    ClearBody(BaseGrid, n);
    for (int i = 0; i < n; i++) {
        const AlarmData& a = g_pAlarm->m_Alarms.GetAt(i);
        if (const NameTableRow* pRow = GetNameRow(a.m_stock)) {
            BaseGrid->SetCells(0, i + 1, Field(pRow->m_szCode, sizeof pRow->m_szCode));
            BaseGrid->SetCells(1, i + 1, Field(pRow->m_szName, sizeof pRow->m_szName));
        }
        BaseGrid->SetCells(7, i + 1, a.m_uTriggered ? "  " : " ");
    }
}

TAlarmWin::TAlarmWin()
    : TForm(nullptr)
{
    SetCaption(GBK("预警系统"));
    SetBounds(0, 0, 400, 240);
    AlarmGrid = MakeGrid(this, {"商品名称", "报警时间", "当前价格", "报警原因"});
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    RefreshList();
}

void TAlarmWin::RefreshList()
{
    m_aRows.clear();
    for (int i = g_pAlarm ? g_pAlarm->m_Alarms.GetSize() - 1 : -1; i >= 0; i--)
        if (g_pAlarm->m_Alarms.GetAt(i).m_uTriggered)
            m_aRows.push_back(g_pAlarm->m_Alarms.GetAt(i).m_stock);
    ClearBody(AlarmGrid, int(m_aRows.size()));
    for (size_t r = 0; r < m_aRows.size(); r++)
        if (const NameTableRow* pRow = GetNameRow(m_aRows[r]))
            AlarmGrid->SetCells(0, int(r) + 1, Field(pRow->m_szName, sizeof pRow->m_szName));
}
