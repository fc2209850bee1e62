// What the answer dispatcher reaches of the views shown in the page window: each view's type,
// the request tag it queues its requests with and its window, and the two services that
// answers call directly, the quote board's fast-change column and the notes view's note text.
// The page window keeps g_apPageViews in pane order while it shows views.
#pragma once

#include "platform/core/PlatTypes.h"

#include <vector>

// View type codes: the first field of a pane's attribute record and of its page-file record.
enum : int {
    VIEW_NONE = 0,        // empty pane
    VIEW_REND = 0x1001,   // intraday trend and ticks
    VIEW_TECH = 0x1002,   // K-line chart
    VIEW_INTESORT = 0x2000, // ranking
    VIEW_REPORT = 0x2001, // quote board
    VIEW_MSG = 0x2003,    // news
    VIEW_TEXT = 0x2004,   // F10 texts
    VIEW_ZQNOTE = 0x2005, // notes
};

// A ranking answer for a view: wParam the number n of its file "<temp folder>n.tmp", lParam
// the request's serial. The view loads the file when the serial is still its own and
// deletes it.
enum : UINT { UM_SORT_ANSWER = WM_USER + 1505 };

constexpr int NOTE_RECORD_SIZE = 108; // a record of a notes list file
constexpr int NOTE_NAME_AT = 88; // the note's file name in it, 16 bytes

class CPageView {
public:
    virtual ~CPageView() = default;

    virtual int GetViewType() const = 0;
    virtual DWORD GetRequestTag() const = 0;
    virtual HWND GetHandle() const = 0;

    // Quote board: redraws the fast-change column of its visible rows.
    virtual void RepaintFastChangeColumn() {}

    // Notes view: whether its text pane is visible, the note record it keeps while it waits
    // for the note's text (null when none), and showing a note whose text has arrived.
    virtual bool IsNoteTextVisible() const { return false; }
    virtual const BYTE* GetKeptNote() const { return nullptr; }
    virtual void ShowNote(const BYTE* /*pRecord*/) {}
};

inline std::vector<CPageView*> g_apPageViews;
