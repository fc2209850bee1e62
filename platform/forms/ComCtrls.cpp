/*
 * Implements the form library's common controls, some painted here on a TCanvas (tab controls,
 * up-down buttons, tool bars, tab sets) and others wrapped around Qt widgets (tree view, rich
 * edit, month calendar), with image lists to supply tool bar pictures. The painted controls keep
 * or compute rectangles that painting and mouse handling both use, so what is drawn and what is
 * clicked agree. Setters store a value, then lay out or repaint; handlers for user input go
 * through the same setters and add the events. Objects that point at each other, such as pages,
 * buttons and associated edits, undo those links in their destructors.
 */
#include "platform/forms/ComCtrls.h"

#include "platform/forms/ControlWidget.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QStyle>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Lines of a 3-D frame around (l,t,r,b): top and left in one colour, right and bottom in the
// other.
void Edge(TCanvas* pCanvas, const RECT& rc, TColor crTopLeft, TColor crBottomRight, bool bBottom = true)
{
    // With LineTo leaving out its end point, as in GDI, the first two lines meet at the top left
    // corner and stop before the right column, which the second colour draws.
    pCanvas->Pen()->Color = crTopLeft;
    pCanvas->MoveTo(rc.left, rc.bottom - 1);
    pCanvas->LineTo(rc.left, rc.top);
    pCanvas->LineTo(rc.right - 1, rc.top);
    pCanvas->Pen()->Color = crBottomRight;
    pCanvas->LineTo(rc.right - 1, rc.bottom - (bBottom ? 1 : 0));
    // Without a bottom line the right line runs one pixel further, to fill the corner that the
    // bottom line would have drawn.
    if (bBottom)
        pCanvas->LineTo(rc.left - 1, rc.bottom - 1);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tab controls

const int kTabPadding = 12;
const int kTabTop = 2;
// The current tab is painted two pixels wider on each side, so the first tab starts at 2 to leave
// room for its left edge at 0.
const int kTabLeft = 2;

TCustomTabControl::TCustomTabControl(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    m_bClickEvents = true;
    m_bOpaque = true;
    SetTabStop(true);
    SetParentColor(true);
    SetBounds(Left(), Top(), 289, 193);
}

// Measures with the control's font and leaves that font set on the canvas. TabsChanged relies on
// this: it calls TabHeight before it measures the captions.
int TCustomTabControl::TabHeight() const
{
    TCanvas* pCanvas = const_cast<TCustomTabControl*>(this)->Canvas();
    pCanvas->Font()->Assign(*const_cast<TCustomTabControl*>(this)->Font());
    return pCanvas->TextHeight("Wg") + 6;
}

// Rebuilds the tab rectangles from the captions, side by side from kTabLeft. Captions 30 and 40
// pixels wide give tabs at 2..44 and 44..96. Must run after each change of the captions or their
// number, since hit testing and painting read the stored rectangles.
void TCustomTabControl::TabsChanged()
{
    const int n = TabItemCount();
    const int cy = TabHeight();
    TCanvas* pCanvas = Canvas();
    m_aTabRects.clear();
    int x = kTabLeft;
    for (int i = 0; i < n; i++) {
        const int cx = pCanvas->TextWidth(TabText(i)) + kTabPadding;
        m_aTabRects.push_back(RECT{x, kTabTop, x + cx, kTabTop + cy});
        x += cx;
    }
    // Fewer tabs pull the index back to the last one, or to -1 when none is left. This raises no
    // event and does not call TabIndexChanged.
    if (m_iTabIndex >= n)
        m_iTabIndex = n - 1;
    Realign();
    Invalidate();
}

RECT TCustomTabControl::TabRect(int Index) const
{
    if (Index < 0 || Index >= TabCount())
        return RECT{0, 0, 0, 0};
    return m_aTabRects[static_cast<size_t>(Index)];
}

int TCustomTabControl::IndexOfTabAt(int X, int Y) const
{
    for (int i = 0; i < TabCount(); i++) {
        const RECT& rc = m_aTabRects[static_cast<size_t>(i)];
        if (X >= rc.left && X < rc.right && Y >= rc.top && Y < rc.bottom)
            return i;
    }
    return -1;
}

// The area inside the frame, below the tabs. With a client area of 289 by 193 and a tab height of
// 19 it is 4, 25, 285, 189. In a control too small for the margins the result is empty rather than
// inverted.
RECT TCustomTabControl::DisplayRect() const
{
    const RECT rc = ClientRect();
    const int iTop = TabCount() > 0 ? kTabTop + TabHeight() : 0;
    return RECT{4, iTop + 4, std::max<LONG>(rc.right - 4, 4), std::max<LONG>(rc.bottom - 4, iTop + 4)};
}

void TCustomTabControl::AdjustClientRect(RECT& Rect)
{
    Rect = DisplayRect();
}

void TCustomTabControl::Resize()
{
    Realign();
    TCustomControl::Resize();
}

// The silent way to change tabs: neither OnChanging nor OnChange is called, only the virtual
// TabIndexChanged. -1 is accepted and means no current tab.
void TCustomTabControl::SetTabIndex(int Value)
{
    if (Value < -1 || Value >= TabCount() || Value == m_iTabIndex)
        return;
    m_iTabIndex = Value;
    TabIndexChanged();
    Invalidate();
}

bool TCustomTabControl::CanChange()
{
    bool bAllow = true;
    if (OnChanging)
        OnChanging(this, bAllow);
    return bAllow;
}

void TCustomTabControl::Change()
{
    if (OnChange)
        OnChange(this);
}

// The way taken by mouse and keys: asks OnChanging, sets the index, then reports OnChange.
// CanChange stands last in the test so that the handler is asked only about a real change. The -1
// that IndexOfTabAt gives for a click beside the tabs ends here.
void TCustomTabControl::SelectTab(int Index)
{
    if (Index < 0 || Index >= TabCount() || Index == m_iTabIndex || !CanChange())
        return;
    SetTabIndex(Index);
    Change();
}

void TCustomTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft)
        SelectTab(IndexOfTabAt(X, Y));
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomTabControl::KeyDown(WORD& Key, TShiftState Shift)
{
    // The inherited handler takes Key by reference and may change it, so the arrow keys are tested
    // only afterwards.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == VK_LEFT && m_iTabIndex > 0)
        SelectTab(m_iTabIndex - 1);
    else if (Key == VK_RIGHT && m_iTabIndex + 1 < TabCount())
        SelectTab(m_iTabIndex + 1);
}

void TCustomTabControl::Paint()
{
    TCanvas* pCanvas = Canvas();
    const RECT rcClient = ClientRect();
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = Color();
    pCanvas->FillRect(rcClient);
    // All tabs share one bottom edge, so the first rectangle tells where the body starts; without
    // tabs the body fills the control.
    const int iBody = TabCount() > 0 ? m_aTabRects[0].bottom : 0;
    const RECT rcBody{0, iBody, rcClient.right, rcClient.bottom};
    Edge(pCanvas, rcBody, clBtnHighlight, cl3DDkShadow);
    Edge(pCanvas, RECT{1, iBody + 1, rcClient.right - 1, rcClient.bottom - 1}, cl3DLight, clBtnShadow);
    pCanvas->Font()->Assign(*Font());
    if (!Enabled())
        pCanvas->Font()->SetColor(clGrayText);
    pCanvas->Brush()->Style = bsClear;
    // The other tabs come first because the current one is wider than its rectangle and has to
    // cover the edges of its neighbours.
    for (int i = 0; i < TabCount(); i++) {
        if (i == m_iTabIndex)
            continue;
        const RECT& rc = m_aTabRects[static_cast<size_t>(i)];
        Edge(pCanvas, RECT{rc.left, rc.top + 2, rc.right, rc.bottom + 1}, clBtnHighlight, clBtnShadow, false);
        pCanvas->TextOut(rc.left + kTabPadding / 2, rc.top + 4, TabText(i));
    }
    if (m_iTabIndex >= 0) {
        // The current tab is raised and joins the body.
        const RECT& rcTab = m_aTabRects[static_cast<size_t>(m_iTabIndex)];
        const RECT rc{rcTab.left - 2, rcTab.top, rcTab.right + 2, rcTab.bottom + 1};
        pCanvas->Brush()->Style = bsSolid;
        pCanvas->Brush()->Color = Color();
        // Reaches over both top lines of the body frame, so no line separates the current tab from
        // its page. With the body starting at row 21, the fill covers rows 21 and 22.
        pCanvas->FillRect(RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom + 1});
        Edge(pCanvas, RECT{rc.left, rc.top, rc.right, rc.bottom + 1}, clBtnHighlight, clBtnShadow, false);
        pCanvas->Brush()->Style = bsClear;
        pCanvas->TextOut(rcTab.left + kTabPadding / 2, rcTab.top + 2, TabText(m_iTabIndex));
    }
    // The brush goes back to solid, since the clear style was needed only for the captions.
    pCanvas->Brush()->Style = bsSolid;
}

TTabControl::TTabControl(TComponent* AOwner)
    : TCustomTabControl(AOwner)
{
    // Any change of the strings lays the tabs out again. When there was no current tab, the first
    // one is selected, without OnChange.
    m_Tabs.OnChange = [this](TObject*) {
        TabsChanged();
        if (TabIndex() < 0 && m_Tabs.Count() > 0)
            SetTabIndex(0);
    };
}

TTabSheet::TTabSheet(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetParentColor(true);
    // A page stays hidden until ShowActive of its page control shows it as the active one.
    SetVisible(false);
}

// Takes the page out of its page control, which would otherwise keep a pointer to a deleted page.
TTabSheet::~TTabSheet()
{
    if (m_pPageControl)
        m_pPageControl->RemovePage(this);
}

// Moves the page from one page control to another, or to none with null. RemovePage leaves
// m_pPageControl as it is, so it is set here. The parent is set before InsertPage, because that
// call may already place and show the page inside the new parent.
void TTabSheet::SetPageControl(TPageControl* Value)
{
    if (Value == m_pPageControl)
        return;
    if (m_pPageControl)
        m_pPageControl->RemovePage(this);
    m_pPageControl = Value;
    SetParent(Value);
    if (Value)
        Value->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool Value)
{
    m_bTabVisible = Value;
    if (m_pPageControl)
        m_pPageControl->PagesChanged();
}

// Counts all pages, also those whose tab is hidden, so it can differ from the tab index: behind
// one page with a hidden tab, the second page has page index 1 but tab 0.
int TTabSheet::PageIndex() const
{
    if (!m_pPageControl)
        return -1;
    const auto& aPages = m_pPageControl->m_aPages;
    return static_cast<int>(std::find(aPages.begin(), aPages.end(), this) - aPages.begin());
}

// The caption is also the text of the tab, so a new one changes tab widths and the tabs must be
// laid out again.
void TTabSheet::TextChanged()
{
    if (m_pPageControl)
        m_pPageControl->PagesChanged();
    Invalidate();
}

TPageControl::TPageControl(TComponent* AOwner)
    : TCustomTabControl(AOwner)
{
}

TPageControl::~TPageControl()
{
    // Pages owned by this control are deleted later, by the base destructor, and others may live
    // on. With the pointer cleared, their destructors do not call RemovePage on a control that is
    // already half gone.
    for (TTabSheet* pPage : m_aPages)
        pPage->m_pPageControl = nullptr;
}

TTabSheet* TPageControl::Pages(int Index) const
{
    return Index >= 0 && Index < PageCount() ? m_aPages[static_cast<size_t>(Index)] : nullptr;
}

// Finds the page of a tab by counting down over the pages whose tab is visible. With pages A, B
// and C and the tab of B hidden, tab 1 is C. An index of -1 or past the last tab gives null.
TTabSheet* TPageControl::ShownPage(int iTab) const
{
    for (TTabSheet* pPage : m_aPages)
        if (pPage->m_bTabVisible && iTab-- == 0)
            return pPage;
    return nullptr;
}

int TPageControl::TabItemCount() const
{
    return static_cast<int>(std::count_if(m_aPages.begin(), m_aPages.end(), [](TTabSheet* p) { return p->m_bTabVisible; }));
}

std::string TPageControl::TabText(int Index) const
{
    const TTabSheet* pPage = ShownPage(Index);
    return pPage ? pPage->Caption() : std::string();
}

void TPageControl::InsertPage(TTabSheet* pPage)
{
    m_aPages.push_back(pPage);
    // The first page added becomes the active one; later pages leave the choice alone.
    if (!m_pActive)
        m_pActive = pPage;
    PagesChanged();
}

void TPageControl::RemovePage(TTabSheet* pPage)
{
    std::erase(m_aPages, pPage);
    // When the active page leaves, the first remaining page takes over, or none when the control
    // is empty.
    if (m_pActive == pPage)
        m_pActive = m_aPages.empty() ? nullptr : m_aPages.front();
    PagesChanged();
}

// The tabs follow the pages; the current tab follows the active page.
void TPageControl::PagesChanged()
{
    // Must come first: SetTabIndex checks its value against the rectangles built here.
    TabsChanged();
    // Stays -1 when no page is active or the active page has its tab hidden. TabIndexChanged then
    // finds no page for -1 and keeps m_pActive, so a page without a tab can still be shown.
    int iTab = -1;
    for (int i = 0; i < TabItemCount(); i++)
        if (ShownPage(i) == m_pActive)
            iTab = i;
    TCustomTabControl::SetTabIndex(iTab);
    // Needed even after SetTabIndex, which returns early when the index is unchanged although the
    // active page may be another: removing page 0 while it is active makes the next page active at
    // index 0 again.
    ShowActive();
}

void TPageControl::ShowActive()
{
    const RECT rc = DisplayRect();
    for (TTabSheet* pPage : m_aPages) {
        // Only the active page is sized. The others get their bounds when they become active,
        // which is why Resize also comes through here.
        if (pPage == m_pActive)
            pPage->SetBounds(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        pPage->SetVisible(pPage == m_pActive);
    }
}

void TPageControl::Resize()
{
    ShowActive();
    TCustomTabControl::Resize();
}

void TPageControl::TabIndexChanged()
{
    if (TTabSheet* pPage = ShownPage(TabIndex()))
        m_pActive = pPage;
    ShowActive();
}

TTabSheet* TPageControl::ActivePage() const
{
    return m_pActive;
}

void TPageControl::SetActivePage(TTabSheet* Value)
{
    // A page of another control is refused. Null is accepted and hides all pages until one is
    // chosen or added.
    if (Value && Value->m_pPageControl != this)
        return;
    m_pActive = Value;
    PagesChanged();
}

int TPageControl::ActivePageIndex() const
{
    return m_pActive ? m_pActive->PageIndex() : -1;
}

// An index out of range gives null from Pages, so it leaves no page active.
void TPageControl::SetActivePageIndex(int Value)
{
    SetActivePage(Pages(Value));
}

// ---------------------------------------------------------------------------------------
// Up-down buttons

TUpDown::TUpDown(TComponent* AOwner)
    : TCustomControl(AOwner)
    , m_pRepeat(new QTimer)
{
    // Repeats the step while a button is held. MouseDown starts the timer with 400 ms, and the
    // first timeout shortens the interval to 100 ms, so there is a pause before the fast repeat.
    QObject::connect(m_pRepeat, &QTimer::timeout, [this] {
        CEventScope scope(this);
        m_pRepeat->setInterval(100);
        if (m_iPressed >= 0)
            Step(static_cast<TUDBtnType>(m_iPressed));
    });
    SetBounds(Left(), Top(), 16, 24);
}

TUpDown::~TUpDown()
{
    // The edit's window procedure must stop referring to this object before it goes.
    ReleaseAssociate();
    delete m_pRepeat;
}

// Goes through SetPosition so that the stored position is clamped into the new range and shown
// again. Min may be above Max here, which reverses the direction of the buttons.
void TUpDown::SetMin(int Value)
{
    m_iMin = Value;
    SetPosition(m_iPosition);
}

void TUpDown::SetMax(int Value)
{
    m_iMax = Value;
    SetPosition(m_iPosition);
}

// With an associated edit, its text is the position, so that a number typed by the user counts.
// "1,250" reads as 1250; "12a" or an empty text gives the stored position. In a range of 0 to 100
// the text "250" gives 100. Reading does not change the stored position.
int TUpDown::Position() const
{
    // The edit may have been deleted meanwhile. The pointer is only compared with the control now
    // found under the handle, and is not followed unless they match.
    if (!m_pAssociate || FindControl(m_hAssociate) != m_pAssociate)
        return m_iPosition;
    // The edit's text, thousands separators left out; a text that is no number keeps the last.
    std::string sDigits;
    for (char c : m_pAssociate->Text())
        if (c != ',')
            sDigits += c;
    char* pEnd = nullptr;
    const long iValue = std::strtol(sDigits.c_str(), &pEnd, 10);
    if (sDigits.empty() || *pEnd != '\0')
        return m_iPosition;
    return static_cast<int>(std::clamp<long>(iValue, std::min(m_iMin, m_iMax), std::max(m_iMin, m_iMax)));
}

void TUpDown::SetPosition(int Value)
{
    // std::clamp needs its low bound first, and Min may be above Max.
    m_iPosition = std::clamp(Value, std::min(m_iMin, m_iMax), std::max(m_iMin, m_iMax));
    ShowPosition();
}

void TUpDown::SetThousands(bool Value)
{
    m_bThousands = Value;
    ShowPosition();
}

void TUpDown::SetOrientation(TUDOrientation Value)
{
    m_eOrientation = Value;
    Invalidate();
}

void TUpDown::ShowPosition()
{
    if (!m_pAssociate || FindControl(m_hAssociate) != m_pAssociate)
        return;
    std::string sText = std::to_string(std::abs(static_cast<long>(m_iPosition)));
    // Commas go in from the right, so earlier insertions do not shift the later places: 1234567
    // becomes 1234,567 and then 1,234,567.
    if (m_bThousands)
        for (int i = static_cast<int>(sText.size()) - 3; i > 0; i -= 3)
            sText.insert(static_cast<size_t>(i), 1, ',');
    // The sign is added after the grouping; counted as a digit it would turn -123 into "-,123".
    if (m_iPosition < 0)
        sText.insert(0, 1, '-');
    m_pAssociate->SetText(sText);
}

namespace {

// Associated edits: the up-down each belongs to and the window procedure it had before.
struct ASSOCIATE {
    TUpDown* pUpDown;
    WNDPROC pfnOld;
};

// Keyed by window handle, since that is what a window procedure is given to find its up-down.
std::map<HWND, ASSOCIATE>& Associates()
{
    static std::map<HWND, ASSOCIATE> map;
    return map;
}

} // namespace

// The associated edit's window procedure: Up and Down step the up-down, everything else
// goes on to the edit.
LRESULT TUpDown::AssociateProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    const auto it = Associates().find(hWnd);
    if (it == Associates().end())
        return 0;
    // A copy, because stepping runs event handlers that may change the association and with it the
    // map entry.
    const ASSOCIATE a = it->second;
    // The arrow keys are kept from the edit even while the up-down is disabled. After the up-down
    // has let go, pUpDown is null and the keys pass on like any other message.
    if (uMsg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && a.pUpDown) {
        if (a.pUpDown->Enabled())
            a.pUpDown->Step(wParam == VK_UP ? btNext : btPrev);
        return 0;
    }
    return a.pfnOld ? a.pfnOld(hWnd, uMsg, wParam, lParam) : 0;
}

void TUpDown::ReleaseAssociate()
{
    const auto it = Associates().find(m_hAssociate);
    // Another up-down may have taken over the edit since; the entry is then no longer ours to
    // remove.
    if (it == Associates().end() || it->second.pUpDown != this)
        return;
    // Another procedure put in front of ours keeps calling it: ours then only passes on.
    if (IsWindow(m_hAssociate) && GetWindowProc(m_hAssociate) != AssociateProc) {
        // The entry stays for its pfnOld: the procedure in front still calls ours, which needs the
        // old one to pass messages on.
        it->second.pUpDown = nullptr;
        return;
    }
    if (IsWindow(m_hAssociate))
        SetWindowProc(m_hAssociate, it->second.pfnOld);
    Associates().erase(it);
}

// The buttons take the right end of the edit, which becomes narrower by their width.
void TUpDown::SetAssociate(TWinControl* Value)
{
    ReleaseAssociate();
    m_pAssociate = Value;
    m_hAssociate = Value ? Value->Handle() : nullptr;
    if (!Value)
        return;
    // An entry that is still there means AssociateProc is already in the edit's chain. Installing
    // it again could store AssociateProc as its own predecessor, and messages would then go round
    // without end.
    if (const auto it = Associates().find(m_hAssociate); it != Associates().end())
        it->second.pUpDown = this;
    else
        Associates()[m_hAssociate] = ASSOCIATE {this, SetWindowProc(m_hAssociate, AssociateProc)};
    SetParent(Value->Parent());
    // Placed before the edit is narrowed, as the place is worked out from its old width. An edit
    // at 10 with width 100 and buttons 16 wide puts the buttons at 94 and leaves the edit a width
    // of 84.
    SetBounds(Value->Left() + Value->Width() - Width(), Value->Top(), Width(), Value->Height());
    Value->SetWidth(Value->Width() - Width());
    ShowPosition();
}

// One step from a button, the repeat timer or an arrow key in the edit. OnChanging may refuse it
// before anything changes; OnClick follows once the new position is shown.
void TUpDown::Step(TUDBtnType Button)
{
    if (OnChanging) {
        bool bAllow = true;
        OnChanging(this, bAllow);
        if (!bAllow)
            return;
    }
    const int iLow = std::min(m_iMin, m_iMax);
    const int iHigh = std::max(m_iMin, m_iMax);
    // Up means towards Max, which may be below Min.
    const int iDir = (Button == btNext) == (m_iMax >= m_iMin) ? 1 : -1;
    // Starts from Position, not from the stored value, so that a number just typed is the base of
    // the step. With Min 10 and Max 0 the direction is -1 for btNext.
    long iNew = static_cast<long>(Position()) + static_cast<long>(iDir) * m_iIncrement;
    // Passing an end stops there, or wraps to the other end. In 0 to 10 with an increment of 3, a
    // step up from 9 gives 10, or 0 with wrapping; the excess is not carried over.
    if (iNew > iHigh)
        iNew = m_bWrap ? iLow : iHigh;
    else if (iNew < iLow)
        iNew = m_bWrap ? iHigh : iLow;
    m_iPosition = static_cast<int>(iNew);
    ShowPosition();
    if (OnClick)
        OnClick(this, Button);
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft && Enabled()) {
        // The first half is the top or the left one. Top of a vertical control and right of a
        // horizontal one give btNext, bottom and left give btPrev.
        const bool bFirstHalf = m_eOrientation == udVertical ? Y < Height() / 2 : X < Width() / 2;
        // Up (vertical) and right (horizontal) are the next value.
        m_iPressed = (m_eOrientation == udVertical) == bFirstHalf ? btNext : btPrev;
        Invalidate();
        Step(static_cast<TUDBtnType>(m_iPressed));
        // One step has been made already; a press shorter than this delay therefore counts once.
        m_pRepeat->start(400);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TUpDown::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        m_pRepeat->stop();
        // -1 means no button is held; both the timer and the painting test for it.
        m_iPressed = -1;
        Invalidate();
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TUpDown::Paint()
{
    TCanvas* pCanvas = Canvas();
    const int W = Width();
    const int H = Height();
    const bool bVert = m_eOrientation == udVertical;
    // First half: up (vertical) or left (horizontal).
    const RECT aHalves[2] = {bVert ? RECT{0, 0, W, H / 2} : RECT{0, 0, W / 2, H},
                             bVert ? RECT{0, H / 2, W, H} : RECT{W / 2, 0, W, H}};
    for (int i = 0; i < 2; i++) {
        const RECT& rc = aHalves[i];
        // The same assignment of halves to buttons as in MouseDown; the two have to change
        // together.
        const TUDBtnType eButton = (i == 0) == bVert ? btNext : btPrev;
        const bool bDown = m_iPressed == eButton;
        pCanvas->Brush()->Style = bsSolid;
        pCanvas->Brush()->Color = clBtnFace;
        pCanvas->FillRect(rc);
        Edge(pCanvas, rc, bDown ? clBtnShadow : clBtnHighlight, bDown ? clBtnHighlight : cl3DDkShadow);
        // The arrow: a small triangle pointing away from the middle.
        const int cx = (rc.left + rc.right) / 2 + (bDown ? 1 : 0);
        const int cy = (rc.top + rc.bottom) / 2 + (bDown ? 1 : 0);
        pCanvas->Brush()->Color = Enabled() ? clBtnText : clGrayText;
        // Three lines of 1, 3 and 5 pixels, starting from the tip. For the upper arrow they lie at
        // cy - 1, cy and cy + 1; in the second half the order runs the other way. A pressed button
        // moves its arrow by one pixel.
        for (int k = 0; k < 3; k++) {
            const int iTip = bVert ? (i == 0 ? cy - 1 + k : cy + 1 - k) : (i == 0 ? cx - 1 + k : cx + 1 - k);
            const RECT rcLine = bVert ? RECT{cx - k, iTip, cx + k + 1, iTip + 1} : RECT{iTip, cy - k, iTip + 1, cy + k + 1};
            pCanvas->FillRect(rcLine);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Tree views

std::string TTreeNode::Text() const
{
    return QStringToGbk(m_pItem->text(0));
}

void TTreeNode::SetText(std::string_view Value)
{
    m_pItem->setText(0, GbkToQString(Value));
}

TTreeNode* TTreeNode::Parent() const
{
    // A top-level item has no parent item, and NodeOf finds nothing for null, so the result is
    // null.
    return m_pOwner->NodeOf(m_pItem->parent());
}

int TTreeNode::Count() const
{
    return m_pItem->childCount();
}

TTreeNode* TTreeNode::Item(int Index) const
{
    // Qt gives a null item for an index out of range, which becomes a null node.
    return m_pOwner->NodeOf(m_pItem->child(Index));
}

int TTreeNode::Index() const
{
    // Items at the top level have no parent to ask for the index; the tree itself holds their
    // order.
    if (QTreeWidgetItem* pParent = m_pItem->parent())
        return pParent->indexOfChild(m_pItem);
    return m_pOwner->m_pTree->indexOfTopLevelItem(m_pItem);
}

int TTreeNode::Level() const
{
    int iLevel = 0;
    for (QTreeWidgetItem* p = m_pItem->parent(); p; p = p->parent())
        iLevel++;
    return iLevel;
}

bool TTreeNode::Expanded() const
{
    return m_pItem->isExpanded();
}

void TTreeNode::SetExpanded(bool Value)
{
    m_pItem->setExpanded(Value);
}

bool TTreeNode::Selected() const
{
    // Selected means the tree's current item, of which there is at most one.
    return m_pOwner->m_pTree->currentItem() == m_pItem;
}

void TTreeNode::SetSelected(bool Value)
{
    // Clearing acts only when this node is the current one, so it cannot take the selection from
    // another node.
    if (Value)
        m_pOwner->m_pTree->setCurrentItem(m_pItem);
    else if (Selected())
        m_pOwner->m_pTree->setCurrentItem(nullptr);
}

void TTreeNode::Delete()
{
    m_pOwner->Delete(this);
}

// The map is the only link from a Qt item back to its node, and it owns the nodes. Items not
// entered in it, and null, give null.
TTreeNode* TTreeNodes::NodeOf(const QTreeWidgetItem* pItem) const
{
    auto it = m_mapNodes.find(pItem);
    return it == m_mapNodes.end() ? nullptr : it->second.get();
}

// Creates the item and its node together. The node is in the map before the item joins the tree,
// so a handler run by a signal from the tree can already find it.
TTreeNode* TTreeNodes::Insert(QTreeWidgetItem* pParent, std::string_view S, void* Ptr)
{
    auto* pItem = new QTreeWidgetItem(QStringList(GbkToQString(S)));
    auto pNode = std::unique_ptr<TTreeNode>(new TTreeNode(this, pItem));
    pNode->m_pData = Ptr;
    TTreeNode* pResult = pNode.get();
    m_mapNodes.emplace(pItem, std::move(pNode));
    if (pParent)
        pParent->addChild(pItem);
    else
        m_pTree->addTopLevelItem(pItem);
    return pResult;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, std::string_view S)
{
    return AddObject(Sibling, S, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, std::string_view S, void* Ptr)
{
    // The sibling only tells the level: the new node is added at the end of that level, not next
    // to the sibling. Null means the top level.
    return Insert(Sibling ? Sibling->m_pItem->parent() : nullptr, S, Ptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, std::string_view S)
{
    return AddChildObject(Parent, S, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, std::string_view S, void* Ptr)
{
    return Insert(Parent ? Parent->m_pItem : nullptr, S, Ptr);
}

// Drops the nodes of a whole branch, children first. The items must still exist, since the walk
// goes over them.
void TTreeNodes::Forget(QTreeWidgetItem* pItem)
{
    for (int i = 0; i < pItem->childCount(); i++)
        Forget(pItem->child(i));
    m_mapNodes.erase(pItem);
}

void TTreeNodes::Delete(TTreeNode* Node)
{
    // A node that belongs to another tree is not in this map and is left alone.
    if (!Node || NodeOf(Node->m_pItem) != Node)
        return;
    // Taken out first, because Forget frees the node that holds it. Deleting the item then also
    // deletes its child items and takes it out of the tree.
    QTreeWidgetItem* pItem = Node->m_pItem;
    Forget(pItem); // Node is gone from here on
    delete pItem;
}

void TTreeNodes::Clear()
{
    m_pTree->clear();
    m_mapNodes.clear();
}

int TTreeNodes::Count() const
{
    return static_cast<int>(m_mapNodes.size());
}

TTreeNode* TTreeNodes::Item(int Index) const
{
    // Counts through the whole tree from top to bottom, children right after their parent,
    // collapsed ones included. Each call starts from the top, so a loop over all indexes takes
    // quadratic time.
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if (Index-- == 0)
            return NodeOf(*it);
    return nullptr;
}

TTreeNode* TTreeNodes::GetFirstNode() const
{
    return NodeOf(m_pTree->topLevelItem(0));
}

TTreeView::TTreeView(TComponent* AOwner)
    : TWinControl(AOwner)
{
    m_bBorder = true;
    auto* pTree = new TScrollControlWidget<QTreeWidget>(this);
    m_pTree = pTree;
    AttachWidget(pTree, pTree);
    pTree->setHeaderHidden(true);
    pTree->setColumnCount(1);
    m_pNodes.reset(new TTreeNodes(pTree));
    // Fires for changes made by code as well as by the user. The node is null when no item is
    // current any more.
    QObject::connect(pTree, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* pItem) {
        if (OnChange)
            OnChange(this, m_pNodes->NodeOf(pItem));
    });
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 121, 97);
}

TTreeView::~TTreeView()
{
    // Tearing down the tree can change its current item; by then m_pNodes is gone, so the handler
    // must no longer be connected.
    QObject::disconnect(m_pTree, nullptr, nullptr, nullptr);
}

TTreeNode* TTreeView::Selected() const
{
    return m_pNodes->NodeOf(m_pTree->currentItem());
}

void TTreeView::SetSelected(TTreeNode* Value)
{
    m_pTree->setCurrentItem(Value ? Value->m_pItem : nullptr);
}

void TTreeView::FullExpand()
{
    m_pTree->expandAll();
}

void TTreeView::FullCollapse()
{
    m_pTree->collapseAll();
}

void TTreeView::SetBorderStyle(TBorderStyle Value)
{
    m_bBorder = Value != bsNone;
    ApplyBorder(m_bBorder);
}

void TTreeView::ApplyBorder(bool bBorder)
{
    m_pTree->setFrameShape(bBorder ? QFrame::StyledPanel : QFrame::NoFrame);
}

// ---------------------------------------------------------------------------------------
// Rich edits

namespace {

const QRegularExpression& UrlPattern()
{
    // Compiled once and shared by MarkLinks and LinkAt, so that what is shown as a link and what
    // answers a click are the same text.
    static const QRegularExpression s_re(QStringLiteral("(?:https?://|ftp://|mailto:|www\\.)[^\\s<>\"]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    return s_re;
}

} // namespace

TRichEdit::TRichEdit(TComponent* AOwner)
    : TCustomMemo(AOwner, true)
{
    m_pView->setAcceptRichText(false);
    SetScrollBars(ssBoth);
}

void TRichEdit::Change()
{
    // Formatting the links can itself report a change. Without this test, marking would start
    // itself again and OnChange would report edits the user did not make.
    if (m_bMarking)
        return;
    MarkLinks();
    TCustomMemo::Change();
}

void TRichEdit::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case EM_AUTOURLDETECT:
        m_bAutoUrl = Message.WParam != 0;
        MarkLinks();
        Message.Result = 0;
        return;
    case EM_SETEVENTMASK:
        // The reply is the previous mask, so a caller can put it back later.
        Message.Result = m_dwEventMask;
        m_dwEventMask = static_cast<DWORD>(Message.LParam);
        return;
    case EM_GETTEXTRANGE: {
        auto* pRange = reinterpret_cast<TEXTRANGE*>(Message.LParam);
        Message.Result = 0;
        if (!pRange || !pRange->lpstrText || pRange->chrg.cpMin < 0)
            return;
        const QString sAll = m_pView->document()->toPlainText();
        // A negative end means the end of the text. The start is then held at or below the end, so
        // the length is not negative.
        const int iEnd = pRange->chrg.cpMax < 0 ? static_cast<int>(sAll.size())
                                                : std::min<int>(pRange->chrg.cpMax, static_cast<int>(sAll.size()));
        const int iStart = std::min<int>(pRange->chrg.cpMin, iEnd);
        // The caller's buffer holds one byte per character of the range and a NUL: the
        // GBK text is cut to that, at a character boundary.
        const std::string sGbk = QStringToGbk(sAll.mid(iStart, iEnd - iStart));
        size_t n = 0;
        const size_t nMax = static_cast<size_t>(iEnd - iStart);
        // Copies whole characters while they fit. For a range of three two-byte characters nMax is
        // 3: the first takes 2 bytes, the second would need 4, so 2 bytes and the NUL are written
        // and the result is 2.
        while (n < sGbk.size()) {
            const size_t nChar = IsGbkLead(static_cast<unsigned char>(sGbk[n])) && n + 1 < sGbk.size() ? 2 : 1;
            if (n + nChar > nMax)
                break;
            n += nChar;
        }
        std::memcpy(pRange->lpstrText, sGbk.data(), n);
        pRange->lpstrText[n] = '\0';
        Message.Result = static_cast<LRESULT>(n);
        return;
    }
    case WM_LBUTTONDOWN:
        // The parent hears of a link only when detection is on and the event mask asks for it. All
        // other presses go on to the memo.
        if (m_bAutoUrl && (m_dwEventMask & ENM_LINK) && Parent()) {
            const QPoint pt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
            CHARRANGE range{0, 0};
            if (LinkAt(m_pView->cursorForPosition(pt).position(), &range)) {
                ENLINK link{{Handle(), 0, EN_LINK}, WM_LBUTTONDOWN, Message.WParam, Message.LParam, range};
                // A parent that handled the link keeps the press from the edit.
                if (SendMessage(Parent()->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link)))
                    return;
            }
        }
        TCustomMemo::WndProc(Message);
        return;
    default:
        TCustomMemo::WndProc(Message);
        return;
    }
}

// Looks only in the paragraph that holds the position; a link cannot cross paragraphs, as the
// pattern stops at white space. The result is counted from the start of the document with its end
// exclusive: a match at 4..15 in a paragraph that starts at 20 gives 24..35.
bool TRichEdit::LinkAt(int iPos, CHARRANGE* pRange) const
{
    const QTextBlock block = m_pView->document()->findBlock(iPos);
    if (!block.isValid())
        return false;
    const int iOffset = iPos - block.position();
    auto it = UrlPattern().globalMatch(block.text());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (iOffset >= match.capturedStart() && iOffset < match.capturedEnd()) {
            pRange->cpMin = block.position() + static_cast<LONG>(match.capturedStart());
            pRange->cpMax = block.position() + static_cast<LONG>(match.capturedEnd());
            return true;
        }
    }
    return false;
}

// Links are shown underlined in blue; the rest in the edit's own colours (no colour of its
// own, so that a font colour set later reaches text already there).
void TRichEdit::MarkLinks()
{
    // Formatting is an edit of its own on the undo stack: plain text is left alone.
    if (!m_bAutoUrl && !m_bLinksMarked)
        return;
    m_bMarking = true;
    QTextDocument* pDoc = m_pView->document();
    QTextCursor cursor(pDoc);
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setFontUnderline(false);
    // The whole text is reset before the links are marked, so that text which stopped being a link
    // after an edit loses its blue.
    cursor.setCharFormat(plain);
    if (m_bAutoUrl) {
        QTextCharFormat link;
        link.setForeground(QColor(0, 0, 255));
        link.setFontUnderline(true);
        const QString sText = pDoc->toPlainText();
        auto it = UrlPattern().globalMatch(sText);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            // Offsets in the plain text serve as document positions, since each paragraph break
            // counts as one character in both.
            cursor.setPosition(static_cast<int>(match.capturedStart()));
            cursor.setPosition(static_cast<int>(match.capturedEnd()), QTextCursor::KeepAnchor);
            cursor.setCharFormat(link);
            m_bLinksMarked = true;
        }
    }
    // The reset above has removed the old marks. With the flag cleared, later calls return early
    // until detection is turned on again.
    if (!m_bAutoUrl)
        m_bLinksMarked = false;
    m_bMarking = false;
}

void TRichEdit::CopyToClipboard()
{
    m_pView->copy();
}

void TRichEdit::CutToClipboard()
{
    m_pView->cut();
}

void TRichEdit::PasteFromClipboard()
{
    // Inserts only the text of the clipboard, in place of any selection, so formatting from other
    // programs stays out.
    if (const QMimeData* pData = QGuiApplication::clipboard()->mimeData(); pData && pData->hasText())
        m_pView->textCursor().insertText(pData->text());
}

void TRichEdit::ClearSelection()
{
    // textCursor returns a copy; the edit shows the new caret only once the cursor is set back.
    QTextCursor cursor = m_pView->textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        m_pView->setTextCursor(cursor);
    }
}

bool TRichEdit::CanUndo() const
{
    return m_pView->document()->isUndoAvailable();
}

void TRichEdit::Undo()
{
    m_pView->undo();
}

void TRichEdit::SetSelText(std::string_view sGbk)
{
    QString sText = GbkToQString(std::string(sGbk));
    // Line ends become the single "\n" that the document's plain text uses, so that one break does
    // not count as two characters.
    sText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor = m_pView->textCursor();
    cursor.insertText(sText);
    m_pView->setTextCursor(cursor);
}

void TRichEdit::SetHideSelection(bool Value)
{
    m_bHideSelection = Value;
    QPalette palette = m_pView->palette();
    const QPalette stock = m_pView->style()->standardPalette();
    // Only the colours for an edit without focus change. When the selection is to stay visible
    // they are copied from the active ones; otherwise they return to the style's own.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role,
                         Value ? stock.color(QPalette::Inactive, role) : palette.color(QPalette::Active, role));
    }
    m_pView->setPalette(palette);
}

void TRichEdit::UseFixedPitchFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A negative font height is as valid as a positive one, so the sign is dropped; 8 pixels is
    // the least. -13 gives 13, and 5 gives 8.
    font.setPixelSize(std::max(Font()->Height() < 0 ? -Font()->Height() : Font()->Height(), 8));
    font.setFixedPitch(true);
    m_pView->setFont(font);
}

// ---------------------------------------------------------------------------------------
// Image lists

TImageList::TImageList(TComponent* AOwner)
    : TComponent(AOwner)
{
}

void TImageList::SetWidth(int Value)
{
    // At least 1, because AddMasked divides by it. The stored images have the old size and are
    // dropped.
    m_iWidth = std::max(Value, 1);
    m_aImages.clear();
}

void TImageList::SetHeight(int Value)
{
    m_iHeight = std::max(Value, 1);
    m_aImages.clear();
}

// Cuts a strip into images of the list's size and returns the index of the first one added. A null
// image adds nothing and returns the current count.
int TImageList::AddMasked(const QImage& Image, TColor MaskColor)
{
    const int iFirst = Count();
    if (Image.isNull())
        return iFirst;
    QImage strip = Image.convertToFormat(QImage::Format_ARGB32);
    if (MaskColor != clNone) {
        // Pixels are compared with their alpha forced to opaque, so only the colour decides;
        // matching ones become fully transparent.
        const QRgb rgbMask = ColorFromRef(ColorToRGB(MaskColor)).rgb();
        for (int y = 0; y < strip.height(); y++)
            for (int x = 0; x < strip.width(); x++)
                if ((strip.pixel(x, y) | 0xFF000000u) == rgbMask)
                    strip.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    // Columns left over are dropped, but a narrow picture still gives one image, padded with
    // transparent pixels. At a width of 16, a strip of 40 gives two images and one of 10 gives
    // one.
    const int n = std::max(strip.width() / m_iWidth, 1);
    for (int i = 0; i < n; i++) {
        QImage image(m_iWidth, m_iHeight, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const QImage part = strip.copy(i * m_iWidth, 0, m_iWidth, m_iHeight);
        for (int y = 0; y < std::min(part.height(), m_iHeight); y++)
            for (int x = 0; x < std::min(part.width(), m_iWidth); x++)
                image.setPixel(x, y, part.pixel(x, y));
        m_aImages.push_back(image);
    }
    return iFirst;
}

// Later images move down by one, so image indexes kept elsewhere, as in tool buttons, then mean
// other pictures.
void TImageList::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        m_aImages.erase(m_aImages.begin() + Index);
}

const QImage& TImageList::GetImage(int Index) const
{
    // Static, so that the reference returned for a bad index stays valid.
    static const QImage s_empty;
    return Index >= 0 && Index < Count() ? m_aImages[static_cast<size_t>(Index)] : s_empty;
}

void TImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) const
{
    if (!Canvas || Index < 0 || Index >= Count())
        return;
    const QImage& image = m_aImages[static_cast<size_t>(Index)];
    if (Enabled) {
        Canvas->Draw(X, Y, image);
        return;
    }
    // Works on a copy, so the stored picture keeps its colours. The alpha is kept, so transparent
    // parts stay transparent.
    QImage grey = image;
    for (int y = 0; y < grey.height(); y++)
        for (int x = 0; x < grey.width(); x++) {
            const QRgb rgb = grey.pixel(x, y);
            const int g = qGray(rgb);
            grey.setPixel(x, y, qRgba(g, g, g, qAlpha(rgb)));
        }
    Canvas->Draw(X, Y, grey);
}

TMonthCalendar::TMonthCalendar(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* pCalendar = new TControlWidget<QCalendarWidget>(this);
    m_pCalendar = pCalendar;
    AttachWidget(pCalendar, pCalendar);
    pCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    pCalendar->setFirstDayOfWeek(Qt::Sunday);
    // The calendar starts on today's local date.
    SYSTEMTIME st{};
    GetLocalTime(&st);
    SetDate(st);
    QObject::connect(pCalendar, &QCalendarWidget::clicked, [this] {
        if (OnClick)
            OnClick(this);
    });
    SetTabStop(true);
    SetBounds(Left(), Top(), 191, 154);
}

TMonthCalendar::~TMonthCalendar()
{
    QObject::disconnect(m_pCalendar, nullptr, nullptr, nullptr);
}

SYSTEMTIME TMonthCalendar::Date() const
{
    const QDate date = m_pCalendar->selectedDate();
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(date.year());
    st.wMonth = static_cast<WORD>(date.month());
    st.wDay = static_cast<WORD>(date.day());
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME Sunday as 0 to Saturday as 6: the remainder
    // turns 7 into 0 and keeps the others.
    st.wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
    return st;
}

bool TMonthCalendar::SetDate(const SYSTEMTIME& Value)
{
    const QDate date(Value.wYear, Value.wMonth, Value.wDay);
    // A date that does not exist, such as 31 February, is refused and the selection stays.
    if (!date.isValid() || Value.wYear < 1 || Value.wYear > 9999)
        return false;
    m_pCalendar->setSelectedDate(date);
    m_pCalendar->setCurrentPage(date.year(), date.month());
    return true;
}

// ---------------------------------------------------------------------------------------
// Tool bars

TToolButton::TToolButton(TComponent* AOwner)
    : TComponent(AOwner)
{
    // A button owned by a tool bar also joins it, at the end; with another owner it needs a
    // SetToolBar call.
    if (auto* pBar = dynamic_cast<TToolBar*>(AOwner))
        SetToolBar(pBar);
}

TToolButton::~TToolButton()
{
    // Leaving the bar also clears the bar's hot and pressed pointers if they mean this button.
    SetToolBar(nullptr);
}

// Leaves the old bar before joining the new one. Setting the same bar again therefore moves the
// button to the end.
void TToolButton::SetToolBar(TToolBar* Value)
{
    if (m_pToolBar)
        m_pToolBar->Remove(this);
    m_pToolBar = Value;
    if (Value)
        Value->Add(this);
}

int TToolButton::Index() const
{
    if (!m_pToolBar)
        return -1;
    const auto& a = m_pToolBar->m_aButtons;
    return static_cast<int>(std::find(a.begin(), a.end(), this) - a.begin());
}

void TToolButton::Changed()
{
    if (m_pToolBar)
        m_pToolBar->LayoutButtons();
}

void TToolButton::SetStyle(TToolButtonStyle Value)
{
    // Only check buttons can be down, so another style releases the button.
    m_eStyle = Value;
    if (Value != tbsCheck)
        m_bDown = false;
    Changed();
}

void TToolButton::SetImageIndex(int Value)
{
    m_iImageIndex = Value;
    Changed();
}

// A run of neighbouring grouped check buttons, hidden ones included.
bool TToolButton::InGroupWith(const TToolButton* Other) const
{
    if (!m_pToolBar || Other->m_pToolBar != m_pToolBar || !m_bGrouped || !Other->m_bGrouped)
        return false;
    int i = Index();
    const int j = Other->Index();
    const int iStep = j > i ? 1 : -1;
    // Walks from this button up to, but not including, the other, which the return statement
    // checks. With grouped check buttons at 0 and 1, a separator at 2 and a grouped check button
    // at 3, buttons 0 and 1 are one group and 3 is outside it.
    for (; i != j; i += iStep) {
        const TToolButton* p = m_pToolBar->Buttons(i);
        if (p->m_eStyle != tbsCheck || !p->m_bGrouped)
            return false;
    }
    return Other->m_eStyle == tbsCheck;
}

void TToolButton::SetDown(bool Value)
{
    if (m_eStyle != tbsCheck && Value)
        return;
    m_bDown = Value;
    // Pressing one button of a group releases the others that are down. Releasing has no such rule
    // here: whether a click may leave a group with none down is decided in ButtonClicked.
    if (Value && m_bGrouped && m_pToolBar)
        for (TToolButton* p : m_pToolBar->m_aButtons)
            if (p != this && p->m_bDown && InGroupWith(p))
                p->m_bDown = false;
    Changed();
}

void TToolButton::SetVisible(bool Value)
{
    m_bVisible = Value;
    Changed();
}

void TToolButton::SetEnabled(bool Value)
{
    m_bEnabled = Value;
    Changed();
}

void TToolButton::SetHint(std::string_view Value)
{
    m_sHint.assign(Value);
    // SetHot also writes the tool tip, so a new hint shows at once for the button under the
    // pointer.
    if (m_pToolBar && m_pToolBar->m_pHot == this)
        m_pToolBar->SetHot(this);
}

void TToolButton::SetWidth(int Value)
{
    // Stored for every style but used by LayoutButtons only for separators; other buttons take the
    // bar's common width.
    m_iSeparatorWidth = std::max(Value, 0);
    Changed();
}

void TToolButton::Click()
{
    if (OnClick)
        OnClick(this);
}

TToolBar::TToolBar(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetAlign(alTop);
    SetHeight(m_iButtonHeight + 4);
}

// Buttons owned by the bar are deleted after this, by the base destructor. The cleared pointer
// keeps their SetToolBar from calling into the bar again.
TToolBar::~TToolBar()
{
    // Buttons owned elsewhere stay, off the bar.
    for (TToolButton* p : m_aButtons)
        p->m_pToolBar = nullptr;
}

void TToolBar::Add(TToolButton* Button)
{
    m_aButtons.push_back(Button);
    LayoutButtons();
}

void TToolBar::Remove(TToolButton* Button)
{
    // The bar must not keep any pointer to the button, as it may be about to be deleted. The empty
    // bounds keep it from being hit.
    std::erase(m_aButtons, Button);
    if (m_pHot == Button)
        SetHot(nullptr);
    if (m_pPressed == Button)
        m_pPressed = nullptr;
    Button->m_rcBounds = RECT{0, 0, 0, 0};
    LayoutButtons();
}

void TToolBar::SetButtonWidth(int Value)
{
    m_iButtonWidth = std::max(Value, 1);
    LayoutButtons();
}

void TToolBar::SetButtonHeight(int Value)
{
    m_iButtonHeight = std::max(Value, 1);
    LayoutButtons();
}

void TToolBar::SetFlat(bool Value)
{
    m_bFlat = Value;
    Invalidate();
}

void TToolBar::SetImages(TImageList* Value)
{
    m_pImages = Value;
    Invalidate();
}

// Places the buttons in one row from the left, without wrapping. Widths 23, 8 (a separator) and 23
// give 0..23, 23..31 and 31..54. A hidden button gets an empty rectangle and takes no room.
void TToolBar::LayoutButtons()
{
    int x = 0;
    for (TToolButton* p : m_aButtons) {
        if (!p->m_bVisible) {
            p->m_rcBounds = RECT{0, 0, 0, 0};
            continue;
        }
        const int cx = p->m_eStyle == tbsSeparator ? p->m_iSeparatorWidth : m_iButtonWidth;
        p->m_rcBounds = RECT{x, 0, x + cx, m_iButtonHeight};
        x += cx;
    }
    if (m_pHot && !m_pHot->m_bVisible)
        SetHot(nullptr);
    Invalidate();
}

TToolButton* TToolBar::ButtonAt(int X, int Y) const
{
    for (TToolButton* p : m_aButtons) {
        const RECT& rc = p->m_rcBounds;
        if (p->m_bVisible && X >= rc.left && X < rc.right && Y >= rc.top && Y < rc.bottom)
            return p;
    }
    return nullptr;
}

TCustomDrawState TToolBar::ButtonState(const TToolButton* Button) const
{
    TCustomDrawState state = 0;
    if (!Button->m_bEnabled)
        state |= cdsDisabled;
    if (Button->m_bDown)
        state |= cdsChecked;
    if (Button == m_pHot)
        state |= cdsHot;
    if (Button == PressedButton())
        state |= cdsSelected;
    return state;
}

// Returns the whole "short|long" text, from which the application's hint takes the long part.
// Disabled buttons answer too, although SetHot does not accept them; separators and buttons
// without a hint give the bar's own.
std::string TToolBar::HintAt(int X, int Y) const
{
    if (TToolButton* p = ButtonAt(X, Y); p && p->m_eStyle != tbsSeparator && !p->m_sHint.empty())
        return p->m_sHint;
    return Hint();
}

void TToolBar::SetHot(TToolButton* Button)
{
    // Separators and disabled buttons cannot become hot, and since MouseDown takes the pressed
    // button from m_pHot, they cannot be pressed either.
    if (Button && (Button->m_eStyle == tbsSeparator || !Button->m_bEnabled))
        Button = nullptr;
    // Only the repaint depends on a change. The tool tip below is written each time, which SetHint
    // relies on.
    if (Button != m_pHot)
        Invalidate();
    m_pHot = Button;
    // The short hint of the button under the pointer shows over the bar.
    if (QWidget* pWidget = Widget()) {
        const std::string sHint = Button ? Button->m_sHint : Hint();
        // The part before the bar is the short hint: "Save|Saves the file" shows "Save", and a
        // hint without a bar is shown whole.
        pWidget->setToolTip(ShowHint() ? ToolTipText(sHint.substr(0, sHint.find('|'))) : QString());
    }
}

void TToolBar::WndProc(TMessage& Message)
{
    // Arrives because MouseMove asked for it; without it the last button would stay raised after
    // the pointer left the bar.
    if (Message.Msg == WM_MOUSELEAVE) {
        SetHot(nullptr);
        Invalidate();
    }
    TCustomControl::WndProc(Message);
}

void TToolBar::Resize()
{
    LayoutButtons();
    TCustomControl::Resize();
}

void TToolBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    SetHot(ButtonAt(X, Y));
    m_pPressed = m_pHot;
    Invalidate();
}

void TToolBar::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    // Windows drops a leave request once it has been answered, so each movement asks again.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, Handle(), 0};
    TrackMouseEvent(&track);
    SetHot(ButtonAt(X, Y));
}

void TToolBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // The press ends here wherever the pointer is. It counts as a click only when the button is
    // released over the same one; moving off before letting go cancels it.
    TToolButton* pPressed = std::exchange(m_pPressed, nullptr);
    SetHot(ButtonAt(X, Y));
    Invalidate();
    if (pPressed && pPressed == m_pHot)
        ButtonClicked(pPressed);
}

// Sets the new state first, so that OnClick already sees it. A single check button toggles. In a
// group, a click on the button that is down leaves it down unless m_bAllowAllUp is set, yet
// OnClick still runs.
void TToolBar::ButtonClicked(TToolButton* Button)
{
    if (Button->m_eStyle == tbsCheck) {
        if (!Button->m_bDown)
            Button->SetDown(true);
        else if (!Button->m_bGrouped || Button->m_bAllowAllUp)
            Button->SetDown(false);
    }
    CEventScope scope(Button);
    Button->Click();
}

void TToolBar::Paint()
{
    TCanvas* pCanvas = Canvas();
    const RECT rcClient = ClientRect();
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = Color();
    pCanvas->FillRect(rcClient);
    bool bDefault = true;
    if (OnAdvancedCustomDraw)
        OnAdvancedCustomDraw(this, rcClient, cdPrePaint, bDefault);
    // A handler that clears the flag has taken over the drawing: buttons and the cdPostPaint calls
    // are left out. The background has been filled by then.
    if (!bDefault)
        return;
    // A handler may hide or remove buttons: walk a copy, checking each is still here.
    const std::vector<TToolButton*> aButtons = m_aButtons;
    for (TToolButton* p : aButtons) {
        if (std::find(m_aButtons.begin(), m_aButtons.end(), p) == m_aButtons.end() || !p->m_bVisible)
            continue;
        const TCustomDrawState state = ButtonState(p);
        bool bDefaultButton = true;
        if (OnAdvancedCustomDrawButton)
            OnAdvancedCustomDrawButton(this, p, state, cdPrePaint, bDefaultButton);
        // Clearing the flag for one button leaves out its default drawing and its cdPostPaint
        // call; the others go on.
        if (!bDefaultButton)
            continue;
        DrawButton(p, state);
        if (OnAdvancedCustomDrawButton)
            OnAdvancedCustomDrawButton(this, p, state, cdPostPaint, bDefaultButton);
    }
    bDefault = true;
    if (OnAdvancedCustomDraw)
        OnAdvancedCustomDraw(this, rcClient, cdPostPaint, bDefault);
}

void TToolBar::DrawButton(TToolButton* Button, TCustomDrawState State)
{
    TCanvas* pCanvas = Canvas();
    const RECT rc = Button->m_rcBounds;
    if (Button->m_eStyle == tbsSeparator) {
        // An etched line down the middle.
        const int x = (rc.left + rc.right) / 2 - 1;
        pCanvas->Pen()->Color = clBtnShadow;
        pCanvas->MoveTo(x, rc.top + 2);
        pCanvas->LineTo(x, rc.bottom - 2);
        pCanvas->Pen()->Color = clBtnHighlight;
        pCanvas->MoveTo(x + 1, rc.top + 2);
        pCanvas->LineTo(x + 1, rc.bottom - 2);
        return;
    }
    // A button that is held and one that is checked look alike.
    const bool bSunken = State & (cdsSelected | cdsChecked);
    if (bSunken || (State & cdsHot) || !m_bFlat) {
        // Raised when hot (or always on a bar that is not flat), sunken when pressed or down.
        const TColor crTopLeft = bSunken ? clBtnShadow : clBtnHighlight;
        const TColor crBottomRight = bSunken ? clBtnHighlight : clBtnShadow;
        pCanvas->Pen()->Color = crTopLeft;
        pCanvas->MoveTo(rc.left, rc.bottom - 1);
        pCanvas->LineTo(rc.left, rc.top);
        pCanvas->LineTo(rc.right - 1, rc.top);
        pCanvas->Pen()->Color = crBottomRight;
        pCanvas->LineTo(rc.right - 1, rc.bottom - 1);
        pCanvas->LineTo(rc.left - 1, rc.bottom - 1);
    }
    // A picture takes precedence over the caption. A 16 pixel picture in a button at 46..69 starts
    // at 49, or at 50 when sunken, as the content moves with the button.
    if (m_pImages && Button->m_iImageIndex >= 0) {
        const int iShift = bSunken ? 1 : 0;
        const int x = rc.left + (rc.right - rc.left - m_pImages->Width()) / 2 + iShift;
        const int y = rc.top + (rc.bottom - rc.top - m_pImages->Height()) / 2 + iShift;
        m_pImages->Draw(pCanvas, x, y, Button->m_iImageIndex, Button->m_bEnabled);
    } else if (!Button->m_sCaption.empty()) {
        // A button without a picture shows its caption, centred.
        const int iShift = bSunken ? 1 : 0;
        const SIZE sz = pCanvas->TextExtent(Button->m_sCaption);
        pCanvas->Brush()->Style = bsClear;
        pCanvas->Font()->SetColor(Button->m_bEnabled ? clBtnText : clGrayText);
        pCanvas->TextOut(rc.left + (rc.right - rc.left - sz.cx) / 2 + iShift,
                         rc.top + (rc.bottom - rc.top - sz.cy) / 2 + iShift, Button->m_sCaption);
        pCanvas->Brush()->Style = bsSolid;
    }
}

TTabSet::TTabSet(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    m_bOpaque = true;
    // When strings go, both indexes are pulled back to the last tab, without OnChange. With no
    // tabs left the current index is -1, while the first shown index stays 0.
    m_Tabs.OnChange = [this](TObject*) {
        if (m_iTabIndex >= m_Tabs.Count())
            m_iTabIndex = m_Tabs.Count() - 1;
        if (m_iFirstIndex >= m_Tabs.Count())
            m_iFirstIndex = std::max(0, m_Tabs.Count() - 1);
        Invalidate();
    };
    SetBounds(Left(), Top(), 185, 21);
}

void TTabSet::SetTabIndex(int Value)
{
    if (Value < -1 || Value >= m_Tabs.Count() || Value == m_iTabIndex)
        return;
    // OnChange is asked before the change, while the current index is still the old one, and may
    // refuse it. It is asked for changes made by code too, but not for -1.
    bool bAllow = true;
    if (OnChange && Value >= 0)
        OnChange(this, Value, bAllow);
    if (!bAllow)
        return;
    m_iTabIndex = Value;
    Invalidate();
}

void TTabSet::SetFirstIndex(int Value)
{
    // The upper bound is kept at 0 or more, since std::clamp needs its bounds in order even when
    // there are no tabs.
    Value = std::clamp(Value, 0, std::max(0, m_Tabs.Count() - 1));
    if (Value != m_iFirstIndex) {
        m_iFirstIndex = Value;
        Invalidate();
    }
}

void TTabSet::SetSelectedColor(TColor Value)
{
    if (Value != m_crSelected) {
        m_crSelected = Value;
        Invalidate();
    }
}

int TTabSet::TabWidthOf(int Index) const
{
    // The text's width from the control's font, measured on a canvas of our own making.
    auto* pSelf = const_cast<TTabSet*>(this);
    TCanvas* pCanvas = pSelf->Canvas();
    pCanvas->Font()->Assign(*pSelf->Font());
    // Six pixels on each side of the text; Paint starts the text at 6 accordingly.
    return pCanvas->TextWidth(m_Tabs.Get(Index)) + 12;
}

bool TTabSet::ArrowsShown() const
{
    int w = 0;
    for (int i = 0; i < m_Tabs.Count(); i++)
        w += TabWidthOf(i);
    // The widths of all tabs count, also of those scrolled off. Once scrolled, the arrows stay
    // even if everything would fit, or there would be no way back to the first tabs.
    return w > Width() || m_iFirstIndex > 0;
}

RECT TTabSet::TabRect(int Index) const
{
    if (Index < m_iFirstIndex || Index >= m_Tabs.Count())
        return RECT {0, 0, 0, 0};
    const int iRight = Width() - (ArrowsShown() ? 2 * ARROW_WIDTH : 0);
    int x = 0;
    for (int i = m_iFirstIndex; i < Index; i++)
        x += TabWidthOf(i);
    if (x >= iRight)
        return RECT {0, 0, 0, 0};
    return RECT {x, 0, std::min(iRight, x + TabWidthOf(Index)), Height()};
}

int TTabSet::IndexOfTabAt(int X, int Y) const
{
    if (Y < 0 || Y >= Height())
        return -1;
    for (int i = m_iFirstIndex; i < m_Tabs.Count(); i++) {
        RECT rc = TabRect(i);
        // The first empty rectangle means that the visible tabs have ended; Paint stops in the
        // same way.
        if (rc.right <= rc.left)
            break;
        if (X >= rc.left && X < rc.right)
            return i;
    }
    return -1;
}

void TTabSet::Paint()
{
    TCanvas* pCanvas = Canvas();
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = Color();
    pCanvas->FillRect(RECT {0, 0, Width(), Height()});
    pCanvas->Font()->Assign(*Font());
    pCanvas->Pen()->Color = clBlack;
    // The line the tabs hang from.
    pCanvas->MoveTo(0, 0);
    pCanvas->LineTo(Width(), 0);
    for (int i = m_iFirstIndex; i < m_Tabs.Count(); i++) {
        RECT rc = TabRect(i);
        if (rc.right <= rc.left)
            break;
        const bool bCurrent = i == m_iTabIndex;
        pCanvas->Brush()->Color = bCurrent ? m_crSelected : Color();
        // The current tab is filled from row 0 and so covers the line above it, which joins it to
        // what lies over it; the others start at row 1 and keep the line.
        RECT rcFill {rc.left, bCurrent ? 0 : 1, rc.right, rc.bottom - 1};
        pCanvas->FillRect(rcFill);
        pCanvas->Brush()->Style = bsClear;
        // Sides slanting in by three pixels and a bottom line; the top stays open.
        const POINT aEdge[] = {{rc.left, 0}, {rc.left + 3, rc.bottom - 2}, {rc.right - 3, rc.bottom - 2}, {rc.right, 0}};
        pCanvas->Polyline(aEdge, 4);
        pCanvas->TextOut(rc.left + 6, (Height() - pCanvas->TextHeight("Ag")) / 2, m_Tabs.Get(i));
        pCanvas->Brush()->Style = bsSolid;
    }
    if (ArrowsShown()) {
        for (int k = 0; k < 2; k++) {
            // The left arrow takes the last but one ARROW_WIDTH of the control, the right arrow
            // the last; MouseDown divides the area in the same way.
            const int x = Width() - (2 - k) * ARROW_WIDTH;
            pCanvas->Brush()->Color = clBtnFace;
            pCanvas->FillRect(RECT {x, 0, x + ARROW_WIDTH, Height()});
            pCanvas->Brush()->Color = clBlack;
            const int cy = Height() / 2, cx = x + ARROW_WIDTH / 2;
            const POINT aLeft[] = {{cx + 2, cy - 4}, {cx - 2, cy}, {cx + 2, cy + 4}};
            const POINT aRight[] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
            pCanvas->Polygon(k == 0 ? aLeft : aRight, 3);
        }
    }
}

void TTabSet::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        // The arrows are tested before the tabs. Each click scrolls by one tab, and SetFirstIndex
        // stops it at both ends.
        if (ArrowsShown() && X >= Width() - 2 * ARROW_WIDTH)
            SetFirstIndex(m_iFirstIndex + (X < Width() - ARROW_WIDTH ? -1 : 1));
        else if (int i = IndexOfTabAt(X, Y); i >= 0)
            SetTabIndex(i);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}
