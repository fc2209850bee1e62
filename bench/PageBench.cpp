// One step of a split-line drag on a page of 16 panes at 1920 x 1080 (the two nodes laid out
// without placing their panes, the old and the new XOR line drawn on the overlay and shown),
// against the plain live drag that moves the panes on both sides of the line to it.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "client/shell/MultiView.h"
#include "platform/forms/Forms.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct PAGE16 {
    PAGE16()
    {
        host.SetBorderStyle(bsNone);
        host.SetBounds(0, 0, 1920, 1080);
        host.Show();
        pPage = new TMultiViewMain(&host, HostContext(), PAGE_OPEN_NEW, nullptr);
        ProcessMessages();
        // Four columns of four panes.
        Split(0, UM_PANE_SPLIT_V);
        Split(0, UM_PANE_SPLIT_V);
        Split(1, UM_PANE_SPLIT_V);
        for (int c = 0; c < 4; c++) {
            TMultiViewChild* pColumn = pPage->m_Panes[size_t(c)];
            SendPane(pColumn, UM_PANE_SPLIT_H);
            SendPane(pColumn, UM_PANE_SPLIT_H);
            SendPane(pPage->m_Panes.back(), UM_PANE_SPLIT_H);
        }
        ProcessMessages();
        // The drag holds the line between the first and the second column.
        x = pPage->m_Panes[0]->m_pNode->m_nLeft + pPage->m_Panes[0]->m_pNode->m_nWidth;
        pPage->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 500));
    }
    ~PAGE16() { pPage->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, 500)); }
    void Split(int i, UINT uMsg) { SendPane(pPage->m_Panes[size_t(i)], uMsg); }
    void SendPane(TMultiViewChild* p, UINT uMsg)
    {
        pPage->Perform(uMsg, 0, reinterpret_cast<LPARAM>(p));
        ProcessMessages();
    }
    TForm host {nullptr};
    TMultiViewMain* pPage;
    int x = 0;
};

PAGE16& Page()
{
    EnsureApplication();
    static std::unique_ptr<PAGE16> s_pPage(new PAGE16);
    return *s_pPage;
}

void DragStep(BenchState& state)
{
    PAGE16& p = Page();
    int i = 0;
    for (auto _ : state) {
        const int xTo = p.x + ((i++ & 1) ? 0 : 40);
        p.pPage->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(xTo, 500));
        ProcessMessages();
    }
    state.SetLabel(std::to_string(p.pPage->m_Panes.size()) + " panes");
}

// The plain live drag: the panes on both sides of the line moved to it at every step.
void MovePanes(BenchState& state)
{
    PAGE16& p = Page();
    struct PANE {
        HWND hWnd;
        RECT rc;
        bool bLeft; // its right edge is the line
    };
    // The line where the drag has left it.
    const int xLine = p.pPage->m_Panes[0]->m_pNode->m_nLeft + p.pPage->m_Panes[0]->m_pNode->m_nWidth;
    std::vector<PANE> panes;
    for (TMultiViewChild* pPane : p.pPage->m_Panes) {
        const SPLITNODE* n = pPane->m_pNode;
        if (n->m_nLeft + n->m_nWidth == xLine || n->m_nLeft == xLine)
            panes.push_back(PANE {pPane->Handle(),
                                  RECT {n->m_nLeft, n->m_nTop, n->m_nLeft + n->m_nWidth, n->m_nTop + n->m_nHeight},
                                  n->m_nLeft != xLine});
    }
    int i = 0;
    for (auto _ : state) {
        const int xTo = p.x + ((i++ & 1) ? 0 : 40);
        for (const PANE& pane : panes) {
            const int left = pane.bLeft ? pane.rc.left : xTo, right = pane.bLeft ? xTo : pane.rc.right;
            SetWindowPos(pane.hWnd, nullptr, left, pane.rc.top, right - left, pane.rc.bottom - pane.rc.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        ProcessMessages();
    }
    // The panes back where the page has them.
    for (const PANE& pane : panes)
        SetWindowPos(pane.hWnd, nullptr, pane.rc.left, pane.rc.top, pane.rc.right - pane.rc.left,
                     pane.rc.bottom - pane.rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
    state.SetLabel(std::to_string(panes.size()) + " panes moved");
}

} // namespace

BENCH_REGISTER = (RegisterPair("PageDragStep", DragStep, MovePanes), true);
