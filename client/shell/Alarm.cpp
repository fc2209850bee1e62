/*
 * Keeps the price alarms and conditional orders in two in-memory lists and carries a new alarm
 * from the editor into the first of them. The free functions work through g_pAlarm, which may be
 * null, and call virtual methods, so a registered subclass can change the answers. Limits use NaN
 * for "not set" and may not be infinite; both adding and replacing enforce this and reset the
 * trigger state. When a name table is replaced, the stored instrument references are moved to the
 * new rows or their entries dropped.
 */
#include "client/shell/Alarm.h"

#include "client/shell/Registry.h"
#include "dio/MarketData.h"
#include "dio/NameTableMove.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <cmath>
#include <cstring>
#include <limits>

TAlarm* g_pAlarm = nullptr;

// Touches only the five limits, so the caller must set the rest. NaN keeps "not set" distinct from
// a limit of 0, and every ordered comparison against it is false.
void MakeUnsetAlarm(AlarmData* pAlarm)
{
    const float fUnset = std::numeric_limits<float>::quiet_NaN();
    pAlarm->fPriceHigh = fUnset;
    pAlarm->fPriceLow = fUnset;
    pAlarm->fTradeVolume = fUnset;
    pAlarm->fVolume = fUnset;
    pAlarm->fAmount = fUnset;
}

bool AlarmListFull(HWND hOwner)
{
    // No alarm list counts as not full here, so callers test g_pAlarm themselves.
    if (!g_pAlarm || g_pAlarm->HasAlarmRoom())
        return false;
    // A short list is full when the file holds as many alarms of instruments not known now.
    MessageBox(hOwner,
               g_pAlarm->m_aAlarms.GetSize() >= MAX_ALARMS
                   ? GBK("报警项目个数已达到上限，无法添加。  ")
                   : GBK("预警文件中暂不可用品种的预警已达到上限，无法添加。  "),
               GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return true;
}

std::string AlarmEditorCaption(STKPTR stock)
{
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pRow)
        return {};
    // The lengths are bounded by the array sizes, since a name or code may fill its field without
    // a terminator.
    return std::string(pRow->m_szName, strnlen(pRow->m_szName, sizeof pRow->m_szName)) + "("
           + std::string(pRow->m_szCode, strnlen(pRow->m_szCode, sizeof pRow->m_szCode)) + ")";
}

bool AddAlarmThroughEditor(TComponent* pOwner, STKPTR stock)
{
    const auto pfnEdit = Parts().m_pfnEditAlarm;
    if (!g_pAlarm || !pfnEdit)
        return false;
    // An instrument no longer in the tables (a chart showing none since), or a full list,
    // refuses before the editor opens.
    auto* pWindow = dynamic_cast<TWinControl*>(pOwner);
    if (!GetNameRow(stock)) {
        TellAlarmInstrumentLeft(pWindow ? pWindow->Handle() : nullptr);
        return false;
    }
    if (AlarmListFull(pWindow ? pWindow->Handle() : nullptr))
        return false;
    AlarmData alarm;
    // The clearing must come before MakeUnsetAlarm; afterwards it would turn the NaN limits into
    // zeros, which count as set.
    std::memset(static_cast<void*>(&alarm), 0, sizeof alarm);
    alarm.stkStock = stock;
    MakeUnsetAlarm(&alarm);
    // The editor's modal loop may end the alarm list, or bring new name tables that move the
    // instrument's row (or take the instrument away).
    const CHeldStock held(stock);
    if (!pfnEdit(pOwner, &alarm, AlarmEditorCaption(stock)))
        return false;
    // Updates the reference to the instrument's current row, since the one passed in may be
    // outdated once the editor closes.
    if (!held.Find(&alarm.stkStock)) {
        TellAlarmInstrumentLeft(pWindow ? pWindow->Handle() : nullptr);
        return false;
    }
    // The pointer is tested again because the list may have gone during the modal loop, and
    // AddAlarm repeats the room check for the same reason.
    return g_pAlarm && g_pAlarm->AddAlarm(&alarm) >= 0;
}

void TellAlarmInstrumentLeft(HWND hOwner)
{
    MessageBox(hOwner, GBK("该品种已不在行情列表中，预警未保存。  "), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}
TSmartDealTriggeredDlg* g_pSmartDealTriggeredDlg = nullptr;

TAlarm::TAlarm()
    : m_aAlarms(100)
    , m_aDeals(200)
{
}

TAlarm::~TAlarm() = default;

// Infinity of either sign is refused, while NaN passes because it marks an unset limit.
bool AlarmLimitsStorable(const AlarmData& a)
{
    for (float f : {a.fPriceHigh, a.fPriceLow, a.fTradeVolume, a.fVolume, a.fAmount})
        if (std::isinf(f))
            return false;
    return true;
}

bool TAlarm::HasAlarmRoom() const
{
    return m_aAlarms.GetSize() < MAX_ALARMS;
}

int TAlarm::AddAlarm(AlarmData* pAlarm)
{
    // All checks come before the first write, so a refused alarm is left unchanged for the caller.
    if (!pAlarm || !HasAlarmRoom() || !AlarmLimitsStorable(*pAlarm))
        return -1;
    pAlarm->uFlags = 0;
    std::memset(&pAlarm->tmTrigger, 0, sizeof pAlarm->tmTrigger);
    // Guarantees a terminated sound path of at most 259 bytes, whatever the caller left in the
    // array.
    pAlarm->szSound[sizeof pAlarm->szSound - 1] = 0;
    return m_aAlarms.Add(*pAlarm);
}

bool TAlarm::ReplaceAlarm(int iIndex, AlarmData* pAlarm)
{
    // Room is not checked because the count stays the same, so an alarm can be replaced even in a
    // list of 100.
    if (!pAlarm || iIndex < 0 || iIndex >= m_aAlarms.GetSize() || !AlarmLimitsStorable(*pAlarm))
        return false;
    pAlarm->uFlags = 0;
    std::memset(&pAlarm->tmTrigger, 0, sizeof pAlarm->tmTrigger);
    pAlarm->szSound[sizeof pAlarm->szSound - 1] = 0;
    m_aAlarms.GetAt(iIndex) = *pAlarm;
    return true;
}

bool TAlarm::RemoveItem(int iIndex, int iKind)
{
    if (iKind == 0 && iIndex >= 0 && iIndex < m_aAlarms.GetSize()) {
        // Later entries move down by one, so an index held from before the removal may name
        // another alarm.
        m_aAlarms.RemoveAt(iIndex, 1);
        return true;
    }
    if (iKind == 1 && iIndex >= 0 && iIndex < m_aDeals.GetSize()) {
        m_aDeals.RemoveAt(iIndex, 1);
        return true;
    }
    return false;
}

void TAlarm::FollowNameTableMove(const CNameTableMove& move)
{
    // Walking from the end means a removal shifts only entries already visited, so none is
    // skipped.
    for (int i = m_aAlarms.GetSize() - 1; i >= 0; i--)
        if (!move.Follow(&m_aAlarms.GetAt(i).stkStock))
            m_aAlarms.RemoveAt(i, 1);
    for (int i = m_aDeals.GetSize() - 1; i >= 0; i--) {
        DealData& d = m_aDeals.GetAt(i);
        // A price condition's second reference names nothing.
        const bool bPair = d.nType == DT_SPREAD || d.nType == DT_RATIO;
        // Working on copies lets both references change together: a spread whose first instrument
        // is found but whose second is gone is removed, never half updated. For a price condition
        // the second copy is written back unchanged.
        STKPTR s1 = d.stk1, s2 = d.stk2;
        if (move.Follow(&s1) && (!bPair || move.Follow(&s2))) {
            d.stk1 = s1;
            d.stk2 = s2;
        } else {
            m_aDeals.RemoveAt(i, 1);
        }
    }
}

bool TAlarm::ClearAlarms()
{
    // Conditional orders in m_aDeals are left alone.
    m_aAlarms.RemoveAll();
    return true;
}

TAlarm* CreateAlarm(TTerminal& terminal)
{
    // A registered maker's result is returned as it is; the plain object is made only when no
    // maker is registered.
    return Parts().m_pfnMakeAlarm ? Parts().m_pfnMakeAlarm(terminal) : new TAlarm;
}

TSmartDealTriggeredDlg::TSmartDealTriggeredDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetVisible(false);
}
