/*
 * Takes over item drawing when OnDrawItem2 is assigned, and otherwise lets the framed stock list
 * work before reporting scroll requests.
 */
#include "controls/XPListBox.h"

void TXPListBox::WndProc(TMessage& Message)
{
    const bool bDrawItem = Message.Msg == WM_DRAWITEM || Message.Msg == CN_DRAWITEM;
    if (bDrawItem && Style() != lbStandard && OnDrawItem2) {
        const auto* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
        if (pDraw && pDraw->CtlType == ODT_LISTBOX && pDraw->hwndItem == Handle())
            OnDrawItem2(this, pDraw->hDC, static_cast<int>(pDraw->itemID), pDraw->rcItem,
                        OwnerDrawStateOf(pDraw->itemState));
        // The message counts as handled even when the check above rejects it, so the stock drawing
        // does not run.
        Message.Result = 1;
        return;
    }
    TFlatFrame<TListBox>::WndProc(Message);
    // The halves mean code and position for scroll messages alone; the position has 16 bits, so it
    // cannot exceed 65535.
    const unsigned uCode = LOWORD(Message.WParam);
    const unsigned uPos = HIWORD(Message.WParam);
    if (Message.Msg == WM_HSCROLL && OnHScroll)
        OnHScroll(this, uCode, uPos);
    else if (Message.Msg == WM_VSCROLL && OnVScroll)
        OnVScroll(this, uCode, uPos);
}
