// The page window and its panes. A pane (TMultiViewChild) is a borderless child form of the
// page filling one leaf of the page's split tree; every view derives from it through
// TChildView. The page (TMultiViewMain) lays the panes out, frames them, lets the user drag
// the split lines, and carries out the pane messages that panes, views and the main window
// post to it. The page owns its panes: a pane that is closed or replaced leaves the tree and
// the pane list at once and is deleted after the handlers on the stack have returned.
#pragma once

#include "client/shell/MVCmdBox.h"
#include "client/shell/PageFile.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/ViewAttr.h"
#include "dio/PageViews.h"
#include "dio/StockRef.h"
#include "include/EArray.h"
#include "platform/forms/Forms.h"

#include <cstdint>
#include <string>
#include <vector>

class TPopupMenu;
class TMenuItem;
class TTerminal;

// Codes of TMultiViewChild::Notify.
enum : int {
    VN_QUOTE = 0,
    VN_SHOW = 1,
    VN_TIMER = 8,
    VN_BLOCK = 10,
    VN_INFO_DATA = 14,
    VN_ZOOM = 15,
    VN_ADVICE_DATA = 16,
    VN_SNAPSHOT = 17,
    VN_WEIGHT_DATA = 18,
    VN_TREND_DAY = 19,
    VN_INFO_MINE = 20,
    // The name table of market iParam was replaced; pData the const CNameTableMove*: what the
    // view holds of other instruments than its own follows them (its own comes by VN_SHOW).
    VN_NAMES_MOVED = 21,
    // The time zone shown changed: a view that wrote times into its rows writes them again.
    VN_ZONE_CHANGED = 22,
};


// Page open modes.
enum : int {
    PAGE_OPEN_LAST = 0,
    PAGE_OPEN_NEW = 1,
    PAGE_OPEN_DEFAULT = 2,
};
enum : int {
    PAGE_SAVE = 0,
    PAGE_SAVE_AS = 1,
    PAGE_SAVE_AUTO = 2,
};


// Least pane extents along a dimension.
constexpr int PANE_MIN_WIDTH = 100;
constexpr int PANE_MIN_HEIGHT = 50;

class TMultiViewChild;
class TMultiViewMain;
class TMVCmdBox;

// A node of the page's split tree.
struct SPLITNODE {
    SPLITNODE* m_pParent = nullptr;
    SPLITNODE* m_pFirst = nullptr;  // left or top part
    SPLITNODE* m_pSecond = nullptr; // right or bottom part
    TMultiViewChild* m_pPane = nullptr;
    int32_t m_nLeft = 0;
    int32_t m_nTop = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nSide = SIDE_LEFT;
    float m_fRatio = 1.0f;
};

// Sets g_bModalDialog for a modal dialog's run and puts the previous value back.
class CModalFlag {
public:
    explicit CModalFlag(BYTE bValue);
    ~CModalFlag();
    CModalFlag(const CModalFlag&) = delete;
    CModalFlag& operator=(const CModalFlag&) = delete;

    // A dialog's run holds the flag up: a control that set the flag for its own focus leaves
    // it up when the dialog takes the focus from it.
    static bool Held() { return s_nHolds > 0; }

private:
    BYTE m_bSaved;
    bool m_bHolds;
    static int s_nHolds;
};

// The next request tag a pane takes; 1 at start, 16 more per pane.
extern int32_t g_nNextRequestTag;

// One pane of a page; with the type VIEW_NONE an empty pane that paints a hint and offers the
// popup menu MVCPM1.
class TMultiViewChild : public TForm, public CPageView, public CCmdBoxPane {
public:
    // Null view data and history: the pane makes its own (board and K-line defaults). The pane
    // takes its page's context.
    TMultiViewChild(TMultiViewMain* pPage, MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TMultiViewChild() override;

    // The interface every view may override, in this order.
    virtual int Notify(int iCode, STKPTR stock, int iParam, void* pData);
    virtual void PrintView() {}
    virtual void InitAfterShow() {}
    virtual void ApplyColors() override;
    // The command strip's background; a view with a look of its own gives its colour.
    virtual COLORREF CmdBoxBackColor() const;
    virtual void CollectStocks(EArray<STKMS>* pList);
    virtual void OnPaneActivate() {}
    virtual void OnPaneDeactivate() {}
    virtual void UpdateHotkeyCaptions() {}

    // CPageView
    int GetViewType() const override { return m_Attr.m_nType; }
    DWORD GetRequestTag() const override { return DWORD(m_nRequestTag); }
    HWND GetHandle() const override { return Handle(); }

    // CCmdBoxPane
    HWND PaneWindow() const override { return Handle(); }
    HWND PageWindow() const override;
    LPARAM PaneParam() const override { return reinterpret_cast<LPARAM>(this); }

    void MakeActive() override;
    STKPTR Stock() const { return m_Attr.m_Stock.Get(); }
    bool IsTickMode() const { return (m_Attr.m_uFlags & VAF_TICK_MODE) != 0; }

    void WndProc(TMessage& Message) override;
    // The pane's close (WM_CLOSE from the page); views that hold more let it go here.
    virtual void FormClose(TObject* Sender, TCloseAction& Action);

    int32_t m_nRequestTag;
    BYTE m_bActive = 0;
    BYTE m_bZoomed = 0;
    SPLITNODE* m_pNode;
    TMultiViewMain* m_pPage;
    TTerminal& m_Terminal;
    TMVCmdBox* m_pCmdBox = nullptr;
    VIEW_ATTR_12 m_Attr;
    BYTE m_bLinked = 0;
    EArray<VIEW_ATTR_12>* m_pHistory;
    MVCDATA_12* m_pViewData;
    BYTE m_bShown = 0;
    bool m_bDetached = false; // left the page; deleted once idle
    unsigned m_uQuoteRound = 0; // the context's last quote told to this pane

    TPopupMenu* MVCPM1 = nullptr;
    TMenuItem* NMVCZoom = nullptr;

protected:
    void Paint() override;
    void Resize() override;
    void PostToPage(UINT uMsg);

    void PlaceCmdBox();
    // The command strip takes CmdBoxBackColor and repaints.
    void ColorCmdBox();

private:
    void BuildPopupMenu();
    void MVCPM1Popup(TObject* Sender);
    void NMVCZoomClick(TObject* Sender);
};

// The base of every view: the font step, the shared view fonts, no pane menu.
class TChildView : public TMultiViewChild {
public:
    TChildView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
               EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);

    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void UpdateHotkeyCaptions() override { TMultiViewChild::UpdateHotkeyCaptions(); }

    int32_t m_nFontStep = 1;
};

// The page, made with the terminal's context that its panes take.
class TMultiViewMain : public TForm {
public:
    TMultiViewMain(TWinControl* pOwner, TTerminal& terminal, int iOpenMode, const char* szPath);
    ~TMultiViewMain() override;

    void FormCreate(TObject* Sender);
    void OpenPage(const char* szPath, int iOpenMode);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // The new view (an empty pane for VIEW_NONE or an unknown type) in the node, or in a new
    // node below (iDirection 1) or right of (2) the node's pane with the share fRatio.
    TMultiViewChild* AddPane(SPLITNODE* pNode, const VIEW_ATTR_12* pAttr, float fRatio, int iDirection);
    void SetActiveChild(TMultiViewChild* pPane);
    void ZoomPane(TMultiViewChild* pPane, int iZoom);
    // Writes the page over its file (never the default page). Save-as, and a save of a page
    // without a file, ask for a name with the page manager; the page then takes the file
    // written. False when nothing was written; *pbRefused (when given) then tells whether the
    // user named a page that could not be written (and was told so) rather than cancelling.
    bool SavePage(int iMode, bool* pbRefused = nullptr);
    // Builds the page from a page file; a missing or refused file gives the default board
    // (path "Default") and false.
    bool LoadPageFile(const char* szPath);
    // Builds the page from a page file that can be read, else builds nothing and gives
    // false; a file there that cannot be read is noted for TellUnreadPage (and kept).
    bool TryPageFile(const char* szPath);
    // Says once what the page file opened could not give: a file that could not be read, the
    // instruments of panes that left the tables.
    void TellUnreadPage();
    // The page's tree and views as a page file holds them.
    bool BuildPageTree(PageTree* pTree, const char* szName);
    void SyncViewData(TMultiViewChild* pPane);
    void ClosePane(TMultiViewChild* pPane);
    void LayoutPage();
    void LayoutNode(SPLITNODE* pNode, bool bShow, bool bCreate);

    // The view factory and the pane history.
    TMultiViewChild* ReplaceView(SPLITNODE* pNode, const VIEW_ATTR_12* pAttr, bool bSync);
    TMultiViewChild* GoBack(TMultiViewChild* pPane);
    TMultiViewChild* FindView(int16_t nType, bool bAny) const;
    int ShowInLinkedViews(const VIEW_ATTR_12* pAttr, bool bZoom);

    TMultiViewChild* ActivePane() const { return m_pActive; }
    bool HasZoomedPane() const { return m_pZoomed != nullptr; }
    // The pane when it is still one of this page's panes, else null.
    TMultiViewChild* LivePane(LPARAM lParam) const;

    void WndProc(TMessage& Message) override;

    TTerminal& m_Terminal;
    SPLITNODE* m_pRoot = nullptr;
    BYTE m_bDragging = 0;
    int32_t m_nOpenMode;
    uint32_t m_nDragPoint = 0;
    int32_t m_nDragEdge = 0;
    SPLITNODE* m_pDragNode = nullptr;
    std::vector<TMultiViewChild*> m_Panes;
    TMultiViewChild* m_pActive = nullptr;
    TMultiViewChild* m_pZoomed = nullptr;
    std::string m_strPath;
    std::string m_strUnreadPath; // a page file met that could not be read, until told
    std::string m_strLostStocks; // GBK: the page's instruments that left the tables, until told

    static SPLITNODE* HitTestEdge(SPLITNODE* pNode, int x, int y, int* pEdge);
    static bool CheckMinExtent(int* pProposed, const SPLITNODE* pNode, bool bWidth);
    static int CountPanesAlong(const SPLITNODE* pNode, bool bWidth);

protected:
    void Paint() override;
    void Resize() override;

    // Takes the pane out of the page: no longer in the lists, closed, deleted once idle.
    void DetachPane(TMultiViewChild* pPane);

private:
    void BuildNode(const PageTree& tree, int iNode, SPLITNODE* pNode);
    int SaveNode(PageTree* pTree, SPLITNODE* pNode);
    SPLITNODE* NewRoot();
    void FreeTree(SPLITNODE* pNode);
    void PlacePane(TMultiViewChild* pPane, int x, int y, int w, int h);
    void FrameNode(HDC hdc, const SPLITNODE* pNode, bool bActive);
    void FrameActive(HDC hdc, COLORREF cr);
    void PaintLeaves(HDC hdc, const SPLITNODE* pNode);
    void SplitPane(TMultiViewChild* pPane, int iDirection);
    void ChangeViewKind(UINT uMsg, WPARAM wParam, TMultiViewChild* pPane);
    void ShiftKey(TMultiViewChild* pPane, bool bRight);

    void MouseDownAt(int x, int y);
    void MouseMoveAt(int x, int y, bool bButton);
    void MouseUpAt();
    void DragStep(int x, int y);
    void DrawDragLine(int iPos);
    void EndDrag();
    int DragLinePos() const;
    void ShowDragOverlay();
};

// The empty pane's hint.
extern const char* const g_szEmptyPaneHint;
