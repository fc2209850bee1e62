/*
 * Reorders a check list in one pass of neighbour swaps, each carrying the check marks and
 * selection of both rows along.
 */
#include "client/shell/DialogBuild.h"

#include "controls/XPCheckListBox.h"

namespace {

void ExchangeItems(TXPCheckListBox* p, int i, int j)
{
    const bool bCheckedI = p->Checked(i), bSelectedI = p->Selected(i);
    p->Items()->Exchange(i, j);
    p->SetChecked(i, p->Checked(j));
    p->SetChecked(j, bCheckedI);
    p->SetSelected(i, p->Selected(j));
    p->SetSelected(j, bSelectedI);
}

} // namespace

void MoveSelectedItems(TXPCheckListBox* pList, int iStep)
{
    if (iStep < 0) {
        // Scans from the top: with rows 1 and 2 selected, row 1 moves to 0 first and makes room
        // for row 2.
        for (int i = 1; i < pList->Count(); i++)
            if (pList->Selected(i) && !pList->Selected(i - 1))
                ExchangeItems(pList, i, i - 1);
    } else {
        for (int i = pList->Count() - 2; i >= 0; i--)
            if (pList->Selected(i) && !pList->Selected(i + 1))
                ExchangeItems(pList, i, i + 1);
    }
}
