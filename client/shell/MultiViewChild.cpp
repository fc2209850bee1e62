/*
 * Builds a page pane, runs it and takes it down, and gives the base on which views are made. The
 * constructor enters the pane in its page's list and in g_apPageViews; the destructor takes it out
 * again. Menu commands don't change the page here: they go to its window as posted messages
 * carrying the pane's pointer. A click makes the pane active through the page, and a first-show
 * message starts the view's own setup once. The command strip can go before the pane does, so the
 * code that places or colours it checks for null.
 */
#include "client/shell/MultiView.h"

#include "client/shell/MFrame.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>

int32_t g_nNextRequestTag = 1;

const char* const g_szEmptyPaneHint = "点击鼠标右键，在弹出的菜单中指定窗口内容。";

int CModalFlag::s_nHolds = 0;

// The old flag value is read in the initialiser list, before the body overwrites it, so nested
// instances unwind in reverse order. Only a non-zero value counts as a hold; one made with 0
// clears the flag without making Held() true.
CModalFlag::CModalFlag(BYTE bValue)
    : m_bSaved(g_bModalDialog)
    , m_bHolds(bValue != 0)
{
    g_bModalDialog = bValue;
    if (m_bHolds)
        s_nHolds++;
}

CModalFlag::~CModalFlag()
{
    if (m_bHolds)
        s_nHolds--;
    g_bModalDialog = m_bSaved;
}

TMultiViewChild::TMultiViewChild(TMultiViewMain* pPage, MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory,
                                 SPLITNODE* pNode)
    : TForm(pPage)
    , m_nRequestTag(g_nNextRequestTag)
    , m_pNode(pNode)
    , m_pPage(pPage)
    , m_Terminal(pPage->m_Terminal)
    , m_Attr()
    , m_pHistory(pHistory ? pHistory : new EArray<VIEW_ATTR_12>(20))
    , m_pViewData(pViewData ? pViewData : new MVCDATA_12(NewPaneViewData()))
{
    // Tags step 1, 17, 33, so a pane has the 16 numbers from its own tag before the next pane's
    // begin.
    g_nNextRequestTag += 16;
    m_bLinked = m_pViewData->m_byLinked ? 1 : 0;
    m_Attr.m_nType = VIEW_NONE;
    SetParent(pPage);
    SetOwnPaint(true);
    SetBorderStyle(bsNone);
    Font()->SetName("Tahoma");
    SetBounds(0, 0, 0, 0);
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    BuildPopupMenu();
    pPage->m_Panes.push_back(this);
    g_apPageViews.push_back(this);
    SetVisible(true);
    static const int s_anZoom[] = {CMD_GLYPH_ZOOM};
    m_pCmdBox = new TMVCmdBox(this, s_anZoom, 1);
    // Set directly, since a virtual CmdBoxBackColor call from this constructor would not reach a
    // derived view; that view's colour comes with ColorCmdBox.
    m_pCmdBox->m_crBack = ColorScheme[0];
    m_pCmdBox->Repaint();
}

TMultiViewChild::~TMultiViewChild()
{
    delete m_pCmdBox;
    m_pCmdBox = nullptr;
    // A detached pane has already left the page's list. One deleted without that step removes
    // itself and clears the active and zoomed pointers, or the page would keep dangling ones.
    if (!m_bDetached && m_pPage) {
        auto& panes = m_pPage->m_Panes;
        auto it = std::find(panes.begin(), panes.end(), this);
        if (it != panes.end())
            panes.erase(it);
        if (m_pPage->m_pActive == this)
            m_pPage->m_pActive = nullptr;
        if (m_pPage->m_pZoomed == this)
            m_pPage->m_pZoomed = nullptr;
    }
    auto it = std::find(g_apPageViews.begin(), g_apPageViews.end(), static_cast<CPageView*>(this));
    if (it != g_apPageViews.end())
        g_apPageViews.erase(it);
}

void TMultiViewChild::BuildPopupMenu()
{
    MVCPM1 = new TPopupMenu(this);
    MVCPM1->OnPopup = [this](TObject* Sender) { MVCPM1Popup(Sender); };
    TMenuItem* pRoot = MVCPM1->Items();
    // A zero message leaves the item without a click handler, as for submenu heads and separators.
    auto item = [this](TMenuItem* pParent, const char* szCaption, UINT uMsg) {
        auto* p = new TMenuItem(this);
        p->SetCaption(GBK(szCaption));
        if (uMsg)
            p->OnClick = [this, uMsg](TObject*) { PostToPage(uMsg); };
        pParent->Add(p);
        return p;
    };
    TMenuItem* pShift = item(pRoot, "变换画面(&P)", 0);
    item(pShift, "报价画面(&P)", UM_PANE_SHOW_BOARD);
    item(pShift, "-", 0);
    item(pShift, "闪电图(&T)", UM_PANE_SHOW_TICK);
    item(pShift, "分时图(&M)", UM_PANE_SHOW_TREND);
    item(pShift, "K线图(&K)", UM_PANE_SHOW_KLINE);
    item(pShift, "-", 0);
    item(pShift, "背景资料(&B)", UM_PANE_SHOW_F10);
    item(pShift, "新闻画面(&N)", UM_PANE_SHOW_NEWS);
    item(pRoot, "-", 0);
    // No fixed message: whether a click zooms or restores is decided from m_bZoomed when it
    // happens.
    NMVCZoom = item(pRoot, "放大          F7", 0);
    NMVCZoom->SetVisible(false);
    NMVCZoom->OnClick = [this](TObject* Sender) { NMVCZoomClick(Sender); };
    TMenuItem* pSplit = item(pRoot, "切分窗口(&D)", 0);
    item(pSplit, "横切(&H)", UM_PANE_SPLIT_H);
    item(pSplit, "竖切(&V)", UM_PANE_SPLIT_V);
    item(pRoot, "关闭窗口      Ctrl+F4", UM_PANE_CLOSE);
    SetPopupMenu(MVCPM1);
}

void TMultiViewChild::MVCPM1Popup(TObject*)
{
    NMVCZoom->SetCaption(GBK(m_bZoomed ? "还原" : "放大"));
}

void TMultiViewChild::NMVCZoomClick(TObject*)
{
    PostToPage(m_bZoomed ? UM_PANE_RESTORE : UM_PANE_ZOOM);
}

void TMultiViewChild::PostToPage(UINT uMsg)
{
    // Posted rather than sent, so the menu handler has returned before the page acts, which may
    // mean closing this very pane.
    if (m_pPage)
        PostMessage(m_pPage->Handle(), uMsg, 0, reinterpret_cast<LPARAM>(this));
}

int TMultiViewChild::Notify(int, STKPTR, int, void*)
{
    return 0;
}

void TMultiViewChild::CollectStocks(EArray<STKMS>*) {}

HWND TMultiViewChild::PageWindow() const
{
    return m_pPage && !m_bDetached ? m_pPage->Handle() : nullptr;
}

COLORREF TMultiViewChild::CmdBoxBackColor() const
{
    return ColorScheme[0];
}

void TMultiViewChild::ApplyColors()
{
    TForm::ApplyColors();
    ColorCmdBox();
    Invalidate();
}

void TMultiViewChild::ColorCmdBox()
{
    if (m_pCmdBox) {
        m_pCmdBox->m_crBack = CmdBoxBackColor();
        m_pCmdBox->Repaint();
    }
}

void TMultiViewChild::PlaceCmdBox()
{
    if (!m_pCmdBox)
        return;
    const RECT rc = ClientRect();
    // Flush right with a one-pixel margin, 16 pixels per m_nCount: a client width of 400 and a
    // count of 1 give x = 383.
    m_pCmdBox->SetPosition(rc.right - 1 - 16 * m_pCmdBox->m_nCount, rc.top + 1);
}

void TMultiViewChild::MakeActive()
{
    // On a pane already active, only these three view types take the focus; otherwise the page
    // switches panes, and the main window follows only if it is showing this page.
    if (m_bActive) {
        const int t = m_Attr.m_nType;
        if (t == VIEW_REND || t == VIEW_TECH || t == VIEW_INTESORT)
            SetFocus();
    } else if (m_pPage && !m_bDetached) {
        m_pPage->SetActiveChild(this);
        if (MFrame && m_pPage == MFrame->Page())
            MFrame->FollowActiveView(m_Attr.m_nType);
    }
    // A click into a pane means no modal dialog is up any more; a pane made active under a
    // running dialog (a news list refilled) leaves its flag up.
    if (!CModalFlag::Held())
        g_bModalDialog = 0;
}

void TMultiViewChild::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
        MakeActive();
        break;
    case WM_SIZE:
    case WM_MOVE:
        // The form handles the move or size first; the strip is then placed by the resulting
        // client rectangle.
        TForm::WndProc(Message);
        PlaceCmdBox();
        return;
    case UM_PANE_FIRST_SHOW: {
        if (m_bShown || m_bDetached)
            return;
        // Set before any painting or setup, so a repeated message returns at once.
        m_bShown = 1;
        if (m_pPage) {
            RedrawWindow(m_pPage->Handle(), nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW);
            // UpdateWindow paints synchronously, so the loop walks a copy that a change to the
            // page's list can't invalidate. The other panes are thus painted before InitAfterShow
            // runs.
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (auto it = panes.rbegin(); it != panes.rend(); ++it)
                if (*it != this)
                    UpdateWindow((*it)->Handle());
        }
        InitAfterShow();
        PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
        return;
    }
    default:
        break;
    }
    TForm::WndProc(Message);
}

void TMultiViewChild::FormClose(TObject*, TCloseAction& Action)
{
    // The null pointer left here makes later resizes and colour changes skip the strip, and the
    // destructor's delete harmless.
    delete m_pCmdBox;
    m_pCmdBox = nullptr;
    // The page deletes the pane once it is idle; a close never frees it on the spot.
    Action = caHide;
}

void TMultiViewChild::Resize()
{
    TForm::Resize();
    PlaceCmdBox();
    Invalidate();
}

void TMultiViewChild::Paint()
{
    TForm::Paint();
    if (m_Attr.m_nType != VIEW_NONE)
        return;
    HDC hdc = Canvas()->Handle();
    RECT rc = ClientRect();
    const COLORREF crBack = ColorScheme[0];
    HBRUSH hBack = CreateSolidBrush(crBack);
    FillRect(hdc, &rc, hBack);
    DeleteObject(hBack);
    const COLORREF crText = crBack ^ 0xFFFFFF;
    const int w = rc.right - rc.left;
    // The right edge is 150 on wide panes and w - 30 on narrow ones: w = 120 gives 90. Both rules
    // meet at w = 180.
    RECT rcText {15, 15, w > 180 ? 150 : w - 30, 40};
    SetTextColor(hdc, crText);
    SetBkMode(hdc, TRANSPARENT);
    const char* szHint = GBK(g_szEmptyPaneHint);
    // DT_CALCRECT only measures, fitting rcText to the wrapped text; the second call draws, and
    // the frame is set 5 pixels outside the measured box.
    DrawText(hdc, szHint, -1, &rcText, DT_CALCRECT | DT_WORDBREAK);
    DrawText(hdc, szHint, -1, &rcText, DT_WORDBREAK);
    RECT rcFrame {rcText.left - 5, rcText.top - 5, rcText.right + 5, rcText.bottom + 5};
    HBRUSH hFrame = CreateSolidBrush(crText);
    FrameRect(hdc, &rcFrame, hFrame);
    DeleteObject(hFrame);
}

// The attributes passed in are not read here, so m_Attr keeps VIEW_NONE until it is set elsewhere;
// until then the base Paint draws the empty-pane hint.
TChildView::TChildView(TMultiViewMain* pPage, const VIEW_ATTR_12*, MVCDATA_12* pViewData,
                       EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TMultiViewChild(pPage, pViewData, pHistory, pNode)
{
    m_nFontStep = 1;
    BuildViewFonts();
    // Only detaches the menu the base constructor built; MVCPM1 and NMVCZoom still exist.
    SetPopupMenu(nullptr);
}

int TChildView::Notify(int, STKPTR, int, void*)
{
    return 0;
}
