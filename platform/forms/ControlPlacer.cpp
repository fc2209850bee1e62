// Window calls on the handles of controls (SetWindowPos, MoveWindow, ShowWindow,
// GetWindowRect) go through the control, so its bounds and visibility stay its own and a
// form places its window rather than the client area inside it.
#include "platform/forms/Forms.h"

#include <QWidget>

namespace {

class CControlPlacer : public CWindowPlacer {
public:
    bool Place(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, UINT uFlags) override
    {
        TControl* pControl = FindControl(hWnd);
        if (!pControl)
            return false;
        if (uFlags & SWP_NOMOVE) {
            x = pControl->Left();
            y = pControl->Top();
        }
        if (uFlags & SWP_NOSIZE) {
            cx = pControl->Width();
            cy = pControl->Height();
        }
        pControl->SetBounds(x, y, cx, cy);
        if (!(uFlags & SWP_NOZORDER) && (hInsertAfter == HWND_TOP || hInsertAfter == HWND_TOPMOST))
            pControl->BringToFront();
        if (uFlags & SWP_SHOWWINDOW)
            pControl->Show();
        else if (uFlags & SWP_HIDEWINDOW)
            pControl->Hide();
        return true;
    }

    bool Show(HWND hWnd, int nCmdShow, BOOL* pbWasVisible) override
    {
        TControl* pControl = FindControl(hWnd);
        if (!pControl)
            return false;
        *pbWasVisible = pControl->Visible();
        if (nCmdShow == SW_HIDE) {
            pControl->Hide();
            return true;
        }
        if (nCmdShow == SW_RESTORE)
            if (dynamic_cast<TForm*>(pControl))
                SendMessage(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        pControl->Show();
        return true;
    }

    bool WindowRect(HWND hWnd, RECT* prc) override
    {
        TControl* pControl = FindControl(hWnd);
        QWidget* pOuter = pControl ? pControl->OuterWidget() : nullptr;
        if (!pOuter)
            return false;
        // A top-level control's bounds are its window's; a child's are in its parent's client.
        const QRect rc = pOuter->isWindow()
                             ? QRect(pControl->Left(), pControl->Top(), pControl->Width(), pControl->Height())
                             : QRect(pOuter->mapToGlobal(QPoint(0, 0)), pOuter->size());
        *prc = RECT{rc.x(), rc.y(), rc.x() + rc.width(), rc.y() + rc.height()};
        return true;
    }
};

} // namespace

void InstallControlPlacer()
{
    static CControlPlacer s_placer;
    static const bool s_bInstalled = (SetWindowPlacer(&s_placer), true);
    (void)s_bInstalled;
}
