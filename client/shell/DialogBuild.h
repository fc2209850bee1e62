// Helpers of the shell's dialogs, which are built in code.
#pragma once

#include "platform/core/GbkCodec.h"
#include "platform/forms/Controls.h"

class TXPCheckListBox;

// A control made on pParent at the given bounds, with a caption given as UTF-8.
template <class T>
T* Place(TWinControl* pParent, int x, int y, int w, int h, const char* szCaption = nullptr)
{
    T* p = new T(pParent);
    p->SetBounds(x, y, w, h);
    if (szCaption)
        p->SetCaption(GBK(szCaption));
    return p;
}

// Moves the selected items of a check list one place up (iStep -1) or down (+1), each run of
// selected items as a block, with their check marks and selection; an item at the end stays.
void MoveSelectedItems(TXPCheckListBox* pList, int iStep);
