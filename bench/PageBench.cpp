// One step of a split-line drag on a page of 16 panes at 1920 x 1080 (the two nodes laid out
// without placing their panes, the old and the new XOR line drawn on the overlay), against a
// full layout of the same page.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "client/shell/MultiView.h"
#include "platform/forms/Forms.h"

#include <memory>

namespace {

struct PAGE16 {
    PAGE16()
    {
        host.SetBorderStyle(bsNone);
        host.SetBounds(0, 0, 1920, 1080);
        host.Show();
        pPage = new TMultiViewMain(&host, PAGE_OPEN_NEW, nullptr);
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
    }
    state.SetLabel(std::to_string(p.pPage->m_Panes.size()) + " panes");
}

void FullLayout(BenchState& state)
{
    PAGE16& p = Page();
    for (auto _ : state)
        p.pPage->LayoutPage();
}

} // namespace

BENCH_REGISTER = (RegisterPair("PageDragStep", DragStep, FullLayout), true);
