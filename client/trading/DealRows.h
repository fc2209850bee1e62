// The six columns the condition lists share, and the placed-orders log "%sDealed.dat"
// (int32 version 2, then one stored condition per placed order, in placing order).
#pragma once

#include "client/trading/AlarmStore.h"

#include <array>
#include <string>
#include <vector>

// Columns 1 to 5 of a condition (GBK): kind, condition, order price, legs, batches. The
// name rows give names and decimals; either may be null.
std::array<std::string, 5> DealRowTexts(const DealData& d, const NameTableRow* pRow1, const NameTableRow* pRow2);

// A row of the triggered list: the condition's identity (what placing and deleting act
// on), the cells (column 0 the position + 1), and whether it is a batching condition and
// whether its batches are paused.
struct DEAL_LIST_ROW {
    uint32_t uId;
    std::array<std::string, 6> asCells;
    bool bBatching;
    bool bPaused;
};
// The triggered conditions, and those sending batches (their lots are the lots left), in
// list order.
std::vector<DEAL_LIST_ROW> TriggeredDealRows(const TAlarmStore& store);

// Appends a placed condition as it stood before the placing (its lots those the placing
// handed over). A file with a bad header is
// moved aside (to the first free of "<name>.bad", "<name>.bad2", ...) and started again;
// when it cannot be moved nothing is written. A partial record at its end is cut off.
[[nodiscard]] bool AppendDealLog(const std::string& sPath, const DealData& d);

struct LOGGED_DEAL {
    DealData_Save record;
    STKPTR stk1;
    STKPTR stk2; // resolved for spreads; else as stored
};
// The records whose instruments resolve, in file order. A file with a bad header lists
// nothing and is moved aside, never deleted.
std::vector<LOGGED_DEAL> ReadDealLog(const std::string& sPath);
// The rows of the placed-orders list: key "1", "2", ... then the five columns.
std::vector<std::array<std::string, 6>> DealLogRows(const std::string& sPath);
bool ClearDealLog(const std::string& sPath);
