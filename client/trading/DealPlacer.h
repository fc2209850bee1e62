// Placing triggered conditions and sending the batches of price conditions placed in
// batches. Only an order the trading program took consumes its condition, advances a batch
// or goes to the placed-orders log; before each hand-off the consumption is saved with the
// condition marked as in hand-off, so a crash never sends the same order again, and when
// that save fails the order does not go out.
#pragma once

#include "client/shell/Registry.h"
#include "client/trading/AlarmStore.h"

#include <functional>

enum PLACE_RESULT : int {
    PLACE_HANDED_OVER = 0, // every order of the placing went out
    PLACE_NOT_FOUND, // no such condition (any more)
    PLACE_WRONG_STATE, // not triggered
    PLACE_BUSY, // another hand-off runs
    PLACE_NOT_HANDED, // the desk did not take it; the condition stays as it was
    PLACE_REMOVED, // a kind that places nothing: removed
    PLACE_PARTLY_HANDED, // a spread's first leg went out and is logged; the refused leg stays
    PLACE_NOT_SAVED, // the list could not be saved with its in-hand-off mark: nothing sent
};

class CDealPlacer {
public:
    typedef std::function<ORDER_RESULT(const ORDER_TICKET&)> PlaceFn;

    // fnTick is the millisecond tick count (GetTickCount by default); fnBusy tells when the
    // desk is busy with an order from elsewhere.
    CDealPlacer(TAlarmStore* pStore, PlaceFn fnPlace, std::function<DWORD()> fnTick = {},
                std::function<bool()> fnBusy = {});

    // A condition that leaves the list (placed, deleted, sent to its last batch) asks the main
    // window to build the subscription again.
    // The user's placing of a triggered condition.
    PLACE_RESULT Place(uint32_t uId);
    // Removes a triggered or batching condition without an order.
    bool Delete(uint32_t uId);
    // Lets a paused batching condition send again, its interval starting now.
    bool Resume(uint32_t uId);
    // Once a second: sends the batches that are due.
    void OnTimer();

    bool IsBusy() const { return m_bBusy || (m_fnBusy && m_fnBusy()); }

    // The order price of a leg by the condition's price mode; 0 when there is no quote.
    static double LegPrice(const DealData& d, STKPTR stock, int iDirection);

private:
    PLACE_RESULT PlaceListed(uint32_t uId);
    ORDER_RESULT HandOff(uint32_t uId, STKPTR stock, int iDirection, int iOffset, int iLots, double fPrice, bool bConfirm);
    DealData* Find(uint32_t uId);
    void Restore(uint32_t uId, const DealData& original);

    TAlarmStore* m_pStore;
    PlaceFn m_fnPlace;
    std::function<DWORD()> m_fnTick;
    std::function<bool()> m_fnBusy;
    bool m_bBusy = false;
};
