// The order hand-off behind TMFrame::PlaceOrder. The trading folder registers the desk that
// hands orders to the broker's trading program (PartRegistry); without one every order is
// refused.
#pragma once

#include "dio/StockRef.h"
#include "platform/msg/MsgCore.h"

#include <functional>
#include <string>

enum ORDER_OUTCOME : int {
    ORDER_HANDED_OVER = 0, // the trading program has the order
    ORDER_REFUSED = 1, // not handed over: the order or the settings do not allow it
    ORDER_FAILED = 2, // not handed over: the hand-off itself went wrong
};

struct ORDER_RESULT {
    ORDER_OUTCOME eOutcome;
    std::string sReason; // GBK; empty when handed over
    bool HandedOver() const { return eOutcome == ORDER_HANDED_OVER; }
};

struct ORDER_TICKET {
    STKPTR stock;
    int iDirection; // 0 buy, 1 sell
    int iOffset; // 0 open, 1 close, 2 close today
    int iLots;
    double fPrice; // price units
    bool bConfirm;
};

// The desk shows its own message (one) when it does not hand an order over; hOwner is the
// main window.
typedef std::function<ORDER_RESULT(HWND hOwner, const ORDER_TICKET& ticket)> OrderDesk;
