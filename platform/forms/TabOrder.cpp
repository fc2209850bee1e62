/*
 * Works out which child window gets the focus next. GetTabOrderList flattens the tree of windows
 * depth first, FindNextControl walks that list as a ring from the current control, and SelectNext
 * focuses what it finds.
 */
#include "platform/forms/Controls.h"

#include <algorithm>
#include <climits>

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const
{
    std::vector<TWinControl*> aChildren;
    for (TControl* p : m_aControls)
        if (auto* pWin = dynamic_cast<TWinControl*>(p))
            aChildren.push_back(pWin);
    // Controls without a tab order of their own follow, in the order they were made.
    std::stable_sort(aChildren.begin(), aChildren.end(), [](TWinControl* a, TWinControl* b) {
        return (a->m_iTabOrder < 0 ? INT_MAX : a->m_iTabOrder) < (b->m_iTabOrder < 0 ? INT_MAX : b->m_iTabOrder);
    });
    // A container comes directly before its own children, so the focus passes through a group
    // before it reaches the group's next sibling.
    for (TWinControl* pChild : aChildren) {
        List.push_back(pChild);
        pChild->GetTabOrderList(List);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) const
{
    std::vector<TWinControl*> aList;
    GetTabOrderList(aList);
    if (aList.empty())
        return nullptr;
    const size_t n = aList.size();
    const auto itCur = std::find(aList.begin(), aList.end(), CurControl);
    // When CurControl is not in the list, the start is chosen so that the first step lands on
    // index 0 going forward and on n - 1 going back.
    const size_t iStart = itCur != aList.end() ? static_cast<size_t>(itCur - aList.begin()) : (GoForward ? n - 1 : 0);
    size_t i = iStart;
    do {
        // n is added before the subtraction because size_t would wrap below zero. The start is
        // tested last, so CurControl itself is returned when it alone qualifies.
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* pControl = aList[i];
        if (pControl->CanFocus() && (!CheckTabStop || pControl->TabStop()) && (!CheckParent || pControl->Parent() == this))
            return pControl;
    } while (i != iStart);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop)
{
    if (TWinControl* pNext = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop))
        pNext->SetFocus();
}
