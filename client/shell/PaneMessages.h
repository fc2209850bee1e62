// Messages of the page window and its panes. All are posted; lParam is the pane
// (UM_PANE_FIRST_SHOW goes to the pane itself).
#pragma once

#include "platform/core/PlatTypes.h"

// Posted by the main window to the active pane when the window is activated and deactivated.
enum : UINT {
    CM_ACTIVATE = 0xB000,
    CM_DEACTIVATE = 0xB001,
};

// Opens a news item in a news view: wParam its type, lParam its id.
enum : UINT { UM_NEWS_OPEN = WM_USER + 1 };

enum : UINT {
    UM_PANE_ZOOM = WM_USER + 1510,
    UM_PANE_RESTORE = WM_USER + 1511,
    UM_PANE_SPLIT_H = WM_USER + 1512, // the new pane below
    UM_PANE_SPLIT_V = WM_USER + 1513, // the new pane to the right
    UM_PANE_CLOSE = WM_USER + 1514,
    UM_PANE_SHOW_BOARD = WM_USER + 1515,
    UM_PANE_SHOW_TICK = WM_USER + 1516,
    UM_PANE_SHOW_TREND = WM_USER + 1517,
    UM_PANE_SHOW_KLINE = WM_USER + 1518,
    UM_PANE_SHOW_F10 = WM_USER + 1519,
    UM_PANE_SHOW_NEWS = WM_USER + 1520,
    UM_PANE_BACK = WM_USER + 1521,
    UM_PANE_FIRST_SHOW = WM_USER + 1522,
    UM_PANE_SHIFT_LEFT = WM_USER + 1524,
    UM_PANE_SHIFT_RIGHT = WM_USER + 1525,
    UM_PAGE_UNREAD = WM_USER + 1527, // to the page: tell what its file could not give
};

// The pane commands the page carries out on the pane its lParam names.
constexpr UINT g_aPaneCommands[] = {
    UM_PANE_ZOOM,       UM_PANE_RESTORE,   UM_PANE_SPLIT_H,    UM_PANE_SPLIT_V,    UM_PANE_CLOSE,
    UM_PANE_SHOW_BOARD, UM_PANE_SHOW_TICK, UM_PANE_SHOW_TREND, UM_PANE_SHOW_KLINE, UM_PANE_SHOW_F10,
    UM_PANE_SHOW_NEWS,  UM_PANE_BACK,      UM_PANE_SHIFT_LEFT, UM_PANE_SHIFT_RIGHT,
};

constexpr bool IsPaneCommand(UINT uMsg)
{
    for (UINT u : g_aPaneCommands)
        if (u == uMsg)
            return true;
    return false;
}
