/*
 * Runs one page as a binary tree of split nodes: a leaf holds a pane, an inner node divides its
 * area between two children by side and ratio. The root stands for the client area and the page's
 * content hangs below its first child. Loading a file or adding a pane builds the tree, layout
 * turns the ratios into pixel rectangles from the parent down, and saving flattens it into an
 * indexed list. Mouse drags change ratios while the panes stay put, and the end of the drag lays
 * the page out. Pane commands arrive as messages whose pane pointer is checked against the list of
 * live panes before use.
 */
#include "client/shell/MultiView.h"

#include "client/shell/MFrame.h"
#include "client/shell/PageList.h"
#include "client/shell/Terminal.h"
#include "client/shell/TranspWnd.h"
#include "client/shell/Views.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/Cursor.h"
#include "platform/win/MsgBox.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A node taking all of its parent's content: the place and size of pBounds, ratio 1.
SPLITNODE* NewWholeNode(SPLITNODE* pParent, const SPLITNODE* pBounds)
{
    auto* p = new SPLITNODE;
    // Just the upward link is set here; the caller must still hook the node into the parent's
    // child pointer.
    p->m_pParent = pParent;
    p->m_nLeft = pBounds->m_nLeft;
    p->m_nTop = pBounds->m_nTop;
    p->m_nWidth = pBounds->m_nWidth;
    p->m_nHeight = pBounds->m_nHeight;
    p->m_nSide = SIDE_LEFT;
    // With SIDE_LEFT and ratio 1 the layout gives the node its parent's full width and height.
    p->m_fRatio = 1.0f;
    return p;
}

// Rounds a pixel extent to the nearest whole number by adding a half and cutting off the fraction:
// 150.5 becomes 151, 150.4 becomes 150. This holds for values that are not negative.
int Nearest(double v)
{
    return int(v + 0.5);
}

// Tells which extent a side divides: left and right share out the width, the other sides the
// height.
bool SideAlongWidth(int iSide)
{
    return iSide == SIDE_LEFT || iSide == SIDE_RIGHT;
}

// The sibling of a node in its parent, or null.
SPLITNODE* Sibling(SPLITNODE* pNode)
{
    SPLITNODE* p = pNode->m_pParent;
    if (!p)
        return nullptr;
    // A node that is not the first child is taken for the second, so it must still be linked to
    // its parent when this is asked.
    return p->m_pFirst == pNode ? p->m_pSecond : p->m_pFirst;
}

// The node takes its child's content (pane or children); the child node is deleted.
void MoveUp(SPLITNODE* pNode, SPLITNODE* pChild)
{
    // Side, ratio and rectangle of pNode stay as they are, so the content taken over fills the
    // area pNode has in its own parent.
    pNode->m_pFirst = pChild->m_pFirst;
    pNode->m_pSecond = pChild->m_pSecond;
    pNode->m_pPane = pChild->m_pPane;
    // Grandchildren and pane point back at the child, so these links must be turned to pNode
    // before the child is deleted.
    if (pNode->m_pFirst)
        pNode->m_pFirst->m_pParent = pNode;
    if (pNode->m_pSecond)
        pNode->m_pSecond->m_pParent = pNode;
    if (pNode->m_pPane)
        pNode->m_pPane->m_pNode = pNode;
    delete pChild;
}

// Goes with the overlay's owner and forgets the overlay, which goes with it.
class COverlayWatch : public TComponent {
public:
    using TComponent::TComponent;
    ~COverlayWatch() override { g_pTranspWnd = nullptr; }
};

void FrameRectIn(HDC hdc, const RECT& rc, COLORREF cr)
{
    // FrameRect draws one pixel wide inside the rectangle, whose right and bottom edges are
    // exclusive.
    HBRUSH h = CreateSolidBrush(cr);
    FrameRect(hdc, &rc, h);
    DeleteObject(h);
}

} // namespace

// Builds the whole page during construction. The root comes before FormCreate, which hangs panes
// below it, and LayoutPage comes last because the nodes have no real sizes until then.
TMultiViewMain::TMultiViewMain(TWinControl* pOwner, TTerminal& terminal, int iOpenMode, const char* szPath)
    : TForm(pOwner)
    , m_Terminal(terminal)
    , m_nOpenMode(iOpenMode)
    , m_strPath(iOpenMode == PAGE_OPEN_DEFAULT ? "Default" : szPath ? szPath : "")
{
    SetParent(pOwner);
    SetOwnPaint(true);
    SetBorderStyle(bsNone);
    SetAlign(alClient);
    const RECT rc = pOwner->ClientRect();
    SetBounds(0, 0, rc.right - rc.left, rc.bottom - rc.top);
    m_pRoot = NewRoot();
    // The overlay for drag lines is shared through a global, so a page makes one just when none
    // exists. Without a main form apart from the page there is no overlay, and the drag code then
    // skips drawing.
    if (!g_pTranspWnd) {
        TForm* pMain = MFrame ? static_cast<TForm*>(MFrame) : GetParentForm(this);
        if (pMain && pMain != this) {
            new COverlayWatch(pMain);
            g_pTranspWnd = new TTranspWnd(pMain);
        }
    }
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    SetVisible(true);
    FormCreate(this);
    LayoutPage();
    // Told once the page is in place: a message box here would run messages for a window
    // whose owner does not hold it yet.
    if (!m_strUnreadPath.empty() || !m_strLostStocks.empty())
        PostMessage(Handle(), UM_PAGE_UNREAD, 0, 0);
}

// The tree is already gone when FormClose ran, which leaves m_pRoot null; otherwise it is freed
// here.
TMultiViewMain::~TMultiViewMain()
{
    if (m_pRoot) {
        FreeTree(m_pRoot);
        m_pRoot = nullptr;
    }
    // Panes outside the tree (none in a sound page) go with the page as well.
    while (!m_Panes.empty()) {
        // DetachPane removes the pane from m_Panes, which is what brings this loop to its end.
        TMultiViewChild* p = m_Panes.back();
        delete p->m_pHistory;
        delete p->m_pViewData;
        p->m_pHistory = nullptr;
        p->m_pViewData = nullptr;
        DetachPane(p);
    }
}

// Makes the root, which has no parent and holds no pane itself. Its size of 1 by 1 is a
// placeholder until LayoutPage writes the client size into it.
SPLITNODE* TMultiViewMain::NewRoot()
{
    auto* p = new SPLITNODE;
    p->m_nWidth = 1;
    p->m_nHeight = 1;
    p->m_nSide = SIDE_LEFT;
    p->m_fRatio = 1.0f;
    return p;
}

// Fills an empty root according to the open mode. A new page gets one pane of kind VIEW_NONE; the
// other modes load a file, the default page unless a last page can be used.
void TMultiViewMain::FormCreate(TObject*)
{
    if (m_nOpenMode == PAGE_OPEN_NEW) {
        VIEW_ATTR_12 attr(ZeroRecord {});
        attr.m_nType = VIEW_NONE;
        if (TMultiViewChild* p = AddPane(m_pRoot, &attr, 1.0f, 1))
            p->MakeActive();
        return;
    }
    std::string sPath = DEFAULT_PAGE_PATH;
    if (m_nOpenMode == PAGE_OPEN_LAST) {
        // "Default" is a marker and not a file path, so it leads to the remembered last page just
        // as an empty path does.
        std::string sLast = !m_strPath.empty() && m_strPath != "Default" ? m_strPath : ReadLastPage();
        // A last page that exists but has no content is noted for the user's message; one that is
        // missing gives way to the default page silently.
        if (!sLast.empty() && GetFileSize(sLast.c_str()) > 0)
            sPath = sLast;
        else if (!sLast.empty() && FileExists(sLast.c_str()))
            m_strUnreadPath = sLast;
    }
    LoadPageFile(sPath.c_str());
}

// Reads the file into a local tree first and touches the page after that succeeded, so a failure
// leaves the root empty for the fallback in LoadPageFile.
bool TMultiViewMain::TryPageFile(const char* szPath)
{
    PageTree tree;
    if (ReadPageFile(szPath, &tree) != PAGE_READ_OK || tree.m_Nodes.empty()) {
        // Just a file that is there but cannot be used is worth a message; a missing one is not
        // noted.
        if (FileExists(szPath))
            m_strUnreadPath = szPath;
        return false;
    }
    m_strPath = IsDefaultPagePath(szPath) ? "Default" : szPath;
    if (!tree.m_aLostStocks.empty()) {
        // Told once the page stands: which page, and the codes its panes no longer show.
        std::string sCodes;
        // A code already in the joined text is skipped, so one that occurs three times in the list
        // is named once.
        for (const std::string& sCode : tree.m_aLostStocks)
            if (sCodes.find(sCode) == std::string::npos)
                sCodes += (sCodes.empty() ? "" : Utf8ToGbk("、")) + sCode;
        // The name stored in the page is preferred; a page without one is shown by its path.
        const std::string sPage = tree.m_szName[0] ? std::string(tree.m_szName) : ShownPath(szPath);
        m_strLostStocks = Utf8ToGbk("页面“") + sPage + Utf8ToGbk("”中的商品 ") + sCodes +
            Utf8ToGbk(" 已不在商品表中，显示它的窗口现在不显示商品。  ");
    }
    auto* pTop = new SPLITNODE;
    pTop->m_pParent = m_pRoot;
    // The saved list starts with the content node at index 0, so it goes below the root and not
    // into it.
    m_pRoot->m_pFirst = pTop;
    BuildNode(tree, 0, pTop);
    if (!m_Panes.empty())
        m_Panes.front()->MakeActive();
    return true;
}

void TMultiViewMain::TellUnreadPage()
{
    // No hot key under the boxes: the quit key would free the page between them.
    const CModalFlag modal(1);
    if (!m_strLostStocks.empty()) {
        // The text is taken out of the member before the box opens, because the box runs messages
        // and a second UM_PAGE_UNREAD must not show it again. The clear is needed since a
        // moved-from string has no specified content.
        const std::string sText = std::move(m_strLostStocks);
        m_strLostStocks.clear();
        MessageBox(Handle(), sText.c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }
    if (m_strUnreadPath.empty())
        return;
    const std::string sText = Utf8ToGbk("无法读取页面文件“") + ShownPath(m_strUnreadPath.c_str()) +
        Utf8ToGbk("”，改为显示默认页面。该文件仍保留在原处。  ");
    m_strUnreadPath.clear();
    MessageBox(Handle(), sText.c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// Returns whether the file was used. When it was not, the page still gets one active report pane
// with default settings, so the caller need not handle an empty page.
bool TMultiViewMain::LoadPageFile(const char* szPath)
{
    if (TryPageFile(szPath))
        return true;
    // A missing or refused file (left where it is): the default board.
    m_strPath = "Default";
    VIEW_ATTR_12 attr(ZeroRecord {});
    InitDefaultViewAttr(VIEW_REPORT, &attr);
    if (TMultiViewChild* p = AddPane(m_pRoot, &attr, 1.0f, 1))
        p->MakeActive();
    return false;
}

// Turns the saved node iNode and its descendants into live nodes. The caller has linked pNode to
// its parent; this fills in side, ratio and either the pane or the children.
void TMultiViewMain::BuildNode(const PageTree& tree, int iNode, SPLITNODE* pNode)
{
    const PageNode& n = tree.m_Nodes[size_t(iNode)];
    pNode->m_nSide = n.m_nSide;
    pNode->m_fRatio = n.m_fRatio;
    if (n.m_bLeaf) {
        // The pane needs a heap copy of its data, since the tree it comes from is a local of
        // TryPageFile and ends with that call.
        auto* pData = new MVCDATA_12(ZeroRecord {});
        *pData = n.m_Data;
        pNode->m_pPane = CreateView(this, n.m_Attr.m_nType, &n.m_Attr, pData, nullptr, pNode);
        return;
    }
    for (int i : {n.m_iFirst, n.m_iSecond}) {
        // SaveNode writes -1 for a missing child; that and an index past the list leave the child
        // pointer as it is.
        if (i < 0 || size_t(i) >= tree.m_Nodes.size())
            continue;
        auto* c = new SPLITNODE;
        c->m_pParent = pNode;
        (i == n.m_iFirst ? pNode->m_pFirst : pNode->m_pSecond) = c;
        BuildNode(tree, i, c);
    }
}

// Appends the node and its descendants and returns the node's index. A parent takes its place
// before its children: a page split once gives 0 for the split, 1 for the first pane and 2 for the
// second, with m_iFirst 1 and m_iSecond 2.
int TMultiViewMain::SaveNode(PageTree* pTree, SPLITNODE* pNode)
{
    const int iIndex = int(pTree->m_Nodes.size());
    pTree->m_Nodes.emplace_back();
    {
        // The reference lives in a small block because saving the children grows the vector, which
        // may move its elements. Later writes go through the index again for the same reason.
        PageNode& n = pTree->m_Nodes.back();
        n.m_nSide = pNode->m_nSide;
        n.m_fRatio = pNode->m_fRatio;
    }
    if (TMultiViewChild* p = pNode->m_pPane) {
        // The view data lags behind the pane's current settings, so it is brought up to date
        // before it is copied.
        SyncViewData(p);
        PageNode& n = pTree->m_Nodes[size_t(iIndex)];
        n.m_bLeaf = true;
        n.m_Attr = p->m_Attr;
        if (p->m_pViewData)
            n.m_Data = *p->m_pViewData;
        n.m_Data.m_byLinked = p->m_bLinked;
        return iIndex;
    }
    const int iFirst = pNode->m_pFirst ? SaveNode(pTree, pNode->m_pFirst) : -1;
    const int iSecond = pNode->m_pSecond ? SaveNode(pTree, pNode->m_pSecond) : -1;
    pTree->m_Nodes[size_t(iIndex)].m_iFirst = iFirst;
    pTree->m_Nodes[size_t(iIndex)].m_iSecond = iSecond;
    return iIndex;
}

// Flattens the page's content into pTree and returns false for a page without content. The list is
// cleared in either case, and a name too long for its field is cut.
bool TMultiViewMain::BuildPageTree(PageTree* pTree, const char* szName)
{
    pTree->m_Nodes.clear();
    std::snprintf(pTree->m_szName, sizeof pTree->m_szName, "%s", szName);
    if (!m_pRoot || !m_pRoot->m_pFirst)
        return false;
    // The root is left out, as TryPageFile puts the saved content below a root of its own.
    SaveNode(pTree, m_pRoot->m_pFirst);
    return true;
}

// Replaces the page's content in the same window. Saving comes first, while the old tree and path
// still stand.
void TMultiViewMain::OpenPage(const char* szPath, int iOpenMode)
{
    if (m_Terminal.Settings.bAutoSavePage)
        SavePage(PAGE_SAVE_AUTO);
    // A drag of the old page's lines ends with it: the overlay and the mouse go back.
    EndDrag();
    FreeTree(m_pRoot);
    while (!m_Panes.empty()) {
        TMultiViewChild* p = m_Panes.back();
        delete p->m_pHistory;
        delete p->m_pViewData;
        p->m_pHistory = nullptr;
        p->m_pViewData = nullptr;
        DetachPane(p);
    }
    m_pRoot = NewRoot();
    // Mode and path must be set before FormCreate, which chooses the page by them.
    m_nOpenMode = iOpenMode;
    m_strPath = iOpenMode == PAGE_OPEN_DEFAULT ? "Default" : szPath ? szPath : "";
    m_bDragging = 0;
    m_nDragEdge = 0;
    m_pDragNode = nullptr;
    // These pointers led into the old page and must be null before new panes are made active or
    // placed.
    m_pActive = nullptr;
    m_pZoomed = nullptr;
    FormCreate(this);
    LayoutPage();
    Invalidate();
    if (!m_strUnreadPath.empty() || !m_strLostStocks.empty())
        PostMessage(Handle(), UM_PAGE_UNREAD, 0, 0);
}

void TMultiViewMain::FormClose(TObject*, TCloseAction& Action)
{
    if (m_Terminal.Settings.bAutoSavePage)
        SavePage(PAGE_SAVE_AUTO);
    if (m_pRoot) {
        FreeTree(m_pRoot);
        // The null root tells the destructor that the tree is gone and makes LayoutPage return at
        // once if a resize still arrives.
        m_pRoot = nullptr;
    }
    Action = caFree;
}

// Saves over the page's own file, or asks for a name when there is none or PAGE_SAVE_AS is given.
// A false result covers a cancelled dialog as well as a failure; pbRefused is set to true just
// when SavePageAs did not save under the chosen name.
bool TMultiViewMain::SavePage(int iMode, bool* pbRefused)
{
    if (pbRefused)
        *pbRefused = false;
    // A page with a file is written over it; the default page never.
    if (iMode != PAGE_SAVE_AS && !m_strPath.empty()) {
        // The default page is refused here, so giving it a file of its own takes PAGE_SAVE_AS.
        if (IsDefaultPagePath(m_strPath.c_str()))
            return false;
        PageTree tree;
        return BuildPageTree(&tree, "") && SavePageInPlace(m_strPath.c_str(), tree) == PAGE_SAVED;
    }
    // A page without a file is never saved automatically; otherwise the user names it.
    if (iMode == PAGE_SAVE_AUTO)
        return false;
    if (!m_pRoot || !m_pRoot->m_pFirst)
        return false;
    CPageData chosen;
    int iSelected = -1;
    if (!AskPageName(MFrame, &chosen, &iSelected))
        return false;
    // The panes as they stand at the OK: timers and new name tables went on under the manager.
    PageTree tree;
    if (!BuildPageTree(&tree, ""))
        return false;
    std::string sPath;
    int iIndex = -1;
    if (SavePageAs(chosen, &tree, &sPath, &iIndex) != PAGE_SAVED) {
        if (pbRefused)
            *pbRefused = true;
        return false;
    }
    // The path changes after a successful save, so later plain and automatic saves go to the new
    // file.
    m_strPath = sPath;
    // The page menus and the status bar's label now name the saved page.
    if (MFrame)
        MFrame->BuildPageMenu(iIndex + 1);
    return true;
}

namespace {

// An indicator's reference lines and parameter values into an area's blocks of the view data.
void CopyIndexValues(const char* szName, REFLINE_REC* pLines, double* pParams)
{
    // An empty name means the area has no indicator: no values are copied, and the end mark goes
    // into the first line entry.
    CMqIndex* pIndex = szName[0] ? g_IndexManager.FindIndex(szName) : nullptr;
    UINT j = 0;
    for (; pLines && pIndex && j < VD_MAX_REFLINES && j < pIndex->GetRefLineCount(); j++) {
        const CMqIndexRefLine* pLine = pIndex->GetRefLine(j);
        // Stopping here leaves j at the gap, so the end mark lands right after the last line
        // copied.
        if (!pLine)
            break;
        pLines[j].m_nDecimals = pLine->m_nDecimals;
        pLines[j].m_uReserved = 0;
        pLines[j].m_dValue = pLine->m_dValue;
    }
    // Marks the end of the lines with a value of all one bits, which is a NaN as a double. With
    // three lines, entries 0 to 2 are filled and entry 3 is marked; a full array gets no mark.
    if (pLines && j < VD_MAX_REFLINES)
        std::memset(&pLines[j].m_dValue, 0xFF, sizeof pLines[j].m_dValue);
    // Parameters get no end mark; entries beyond the indicator's own count keep their former
    // values.
    for (UINT k = 0; pIndex && k < VD_MAX_PARAMS && k < pIndex->GetParamCount(); k++)
        if (const CMqIndexParam* pParam = pIndex->GetParam(k))
            pParams[k] = pParam->m_dValue;
}

} // namespace

// Copies a pane's current settings from its attributes into the view data that SaveNode stores.
// Each view kind writes just its own fields, and a null pane or one without view data is left
// alone.
void TMultiViewMain::SyncViewData(TMultiViewChild* pPane)
{
    MVCDATA_12* d = pPane ? pPane->m_pViewData : nullptr;
    if (!d)
        return;
    const VIEW_ATTR_12& a = pPane->m_Attr;
    switch (a.m_nType) {
    case VIEW_REND:
        d->m_uTrendAreas = a.m_uAreas;
        std::memcpy(d->m_abDetailItems, a.m_abDetailItems, sizeof d->m_abDetailItems);
        d->m_uProperty = a.m_uProperty;
        break;
    case VIEW_TECH: {
        d->m_uBlockId = a.m_uBlockId;
        // The count is limited to the array size before it drives the loop, so a larger count
        // cannot write past the names.
        d->m_uKAreas = std::min<uint32_t>(a.m_uAreas, VA_MAX_AREAS);
        for (uint32_t i = 0; i < d->m_uKAreas; i++) {
            std::memcpy(d->m_aszAreaNames[i], a.m_aszAreaNames[i], VA_NAME_LEN);
            // A name may fill its field without a terminator; the forced zero is needed because
            // CopyIndexValues reads it as a C string.
            d->m_aszAreaNames[i][VA_NAME_LEN - 1] = 0;
            CopyIndexValues(d->m_aszAreaNames[i], d->m_aRefLines[i], d->m_adAreaParams[i]);
        }
        std::memcpy(d->m_abDetailItems, a.m_abDetailItems, sizeof d->m_abDetailItems);
        d->m_uProperty = a.m_uProperty;
        break;
    }
    case VIEW_REPORT: {
        // Tabs and columns are limited in the same way, and the limited count is both stored and
        // used as the copy length.
        const uint32_t nTabs = std::min<uint32_t>(a.m_uTabs, VA_MAX_TABS);
        d->m_uTabs = nTabs;
        std::memcpy(d->m_auTabIds, a.m_auTabIds, nTabs * sizeof(uint16_t));
        d->m_uBlockId = a.m_uBlockId;
        const uint32_t nColumns = std::min<uint32_t>(a.m_uColumns, VA_MAX_COLUMNS);
        d->m_uColumns = nColumns;
        std::memcpy(d->m_abColumns, a.m_abColumns, nColumns);
        d->m_uSortDir = a.m_uSortDir;
        // The signed column is stored unsigned, so -1 would be held as 0xFFFFFFFF and comes back
        // as -1 when cast to a signed 32-bit value.
        d->m_uSortColumn = uint32_t(a.m_nSortColumn);
        break;
    }
    default:
        break;
    }
    // The chart's live state: information window, height shares, overlays, indicator values.
    if (a.m_nType == VIEW_REND || a.m_nType == VIEW_TECH)
        if (const auto* pChart = dynamic_cast<const CChartPane*>(pPane))
            pChart->StoreViewData(d);
    d->m_byLinked = pPane->m_bLinked;
}

// Takes a pane out of the page and closes its window. It does not free the pane's history, view
// data or tree node: callers delete the first two and null their pointers beforehand, and delete
// the node afterwards.
void TMultiViewMain::DetachPane(TMultiViewChild* pPane)
{
    auto it = std::find(m_Panes.begin(), m_Panes.end(), pPane);
    if (it != m_Panes.end())
        m_Panes.erase(it);
    if (m_pActive == pPane)
        m_pActive = nullptr;
    if (m_pZoomed == pPane)
        m_pZoomed = nullptr;
    auto itView = std::find(g_apPageViews.begin(), g_apPageViews.end(), static_cast<CPageView*>(pPane));
    if (itView != g_apPageViews.end())
        g_apPageViews.erase(itView);
    // By now the pane is out of the lists and of m_pActive and m_pZoomed. That must precede the
    // WM_CLOSE below, which is handled before SendMessage returns, so that code run by it no
    // longer finds the pane here.
    pPane->m_bDetached = true;
    pPane->m_pNode = nullptr;
    pPane->m_bActive = 0;
    SendMessage(pPane->Handle(), WM_CLOSE, 0, 0);
    pPane->SetVisible(false);
    // The page gives up the pane here and must not use the pointer afterwards.
    pPane->Release();
}

// Frees a subtree from the leaves up, together with its panes and their data. The parent's link is
// not cleared, so the caller has to reset or replace its own pointer.
void TMultiViewMain::FreeTree(SPLITNODE* pNode)
{
    if (!pNode)
        return;
    if (TMultiViewChild* pPane = pNode->m_pPane) {
        delete pPane->m_pHistory;
        delete pPane->m_pViewData;
        pPane->m_pHistory = nullptr;
        pPane->m_pViewData = nullptr;
        DetachPane(pPane);
    } else {
        FreeTree(pNode->m_pFirst);
        FreeTree(pNode->m_pSecond);
    }
    delete pNode;
}

// Checks a pane pointer that came in a message. It is just compared with the live panes and not
// followed, so a pointer to a pane that has gone yields null without being read.
TMultiViewChild* TMultiViewMain::LivePane(LPARAM lParam) const
{
    auto* p = reinterpret_cast<TMultiViewChild*>(lParam);
    if (!p)
        return nullptr;
    return std::find(m_Panes.begin(), m_Panes.end(), p) != m_Panes.end() ? p : nullptr;
}

// Adds a pane by splitting the leaf pNode, or as the first content of an empty root. In a split
// the new pane gets the share fRatio at the bottom for direction 1 and at the right for other
// values.
TMultiViewChild* TMultiViewMain::AddPane(SPLITNODE* pNode, const VIEW_ATTR_12* pAttr, float fRatio, int iDirection)
{
    SPLITNODE* pTarget;
    if (pNode->m_pPane) {
        // Here q is the node of the new pane and o takes over the existing pane, while pNode
        // itself turns into their parent.
        auto* q = new SPLITNODE;
        auto* o = new SPLITNODE;
        q->m_pParent = o->m_pParent = pNode;
        q->m_fRatio = fRatio;
        o->m_fRatio = 1.0f - fRatio;
        o->m_nLeft = q->m_nLeft = pNode->m_nLeft;
        o->m_nTop = q->m_nTop = pNode->m_nTop;
        o->m_nWidth = q->m_nWidth = pNode->m_nWidth;
        o->m_nHeight = q->m_nHeight = pNode->m_nHeight;
        if (iDirection == 1) {
            q->m_nSide = SIDE_BOTTOM;
            o->m_nSide = SIDE_TOP;
            q->m_nHeight = Nearest(double(fRatio) * pNode->m_nHeight);
            // The old part gets what the rounded new part leaves, so no pixel is lost: a height of
            // 301 at ratio 0.5 gives 151 to the new node, starting 150 below the top, and 150 to
            // the old one.
            q->m_nTop = pNode->m_nTop + pNode->m_nHeight - q->m_nHeight;
            o->m_nHeight = pNode->m_nHeight - q->m_nHeight;
        } else {
            q->m_nSide = SIDE_RIGHT;
            o->m_nSide = SIDE_LEFT;
            q->m_nWidth = Nearest(double(fRatio) * pNode->m_nWidth);
            q->m_nLeft = pNode->m_nLeft + pNode->m_nWidth - q->m_nWidth;
            o->m_nWidth = pNode->m_nWidth - q->m_nWidth;
        }
        o->m_pPane = pNode->m_pPane;
        // The pane must follow its node down, since SplitPane and ClosePane find their place in
        // the tree through m_pNode.
        o->m_pPane->m_pNode = o;
        pNode->m_pPane = nullptr;
        pNode->m_pFirst = o;
        pNode->m_pSecond = q;
        pTarget = q;
        Invalidate();
    } else {
        if (pNode->m_pFirst || pNode->m_pSecond)
            return nullptr; // only an empty root takes a first pane
        auto* c = NewWholeNode(pNode, pNode);
        pNode->m_pFirst = c;
        pTarget = c;
    }
    TMultiViewChild* pView = CreateView(this, pAttr ? int(pAttr->m_nType) : int(VIEW_NONE), pAttr, nullptr, nullptr, pTarget);
    pTarget->m_pPane = pView;
    return pView;
}

void TMultiViewMain::PlacePane(TMultiViewChild* pPane, int x, int y, int w, int h)
{
    // Laying out must neither take the focus nor change the stacking order, hence the two flags.
    SetWindowPos(pPane->Handle(), nullptr, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    // The first-show message is posted, so the pane handles it after the current layout.
    if (!pPane->m_bShown)
        PostMessage(pPane->Handle(), UM_PANE_FIRST_SHOW, 0, 0);
}

// Computes the node's rectangle from its parent's and goes on to the children, so the parent must
// be laid out already. With bShow the pane windows are moved too; a drag leaves it off and changes
// just the numbers. With bCreate empty child nodes get a pane or are dropped.
void TMultiViewMain::LayoutNode(SPLITNODE* pNode, bool bShow, bool bCreate)
{
    // The loop runs again when an empty child was dropped and its sibling's content moved up into
    // pNode.
    for (;;) {
        if (const SPLITNODE* p = pNode->m_pParent) {
            const double r = pNode->m_fRatio;
            switch (pNode->m_nSide) {
            case SIDE_LEFT:
                pNode->m_nLeft = p->m_nLeft;
                pNode->m_nWidth = Nearest(p->m_nWidth * r);
                pNode->m_nTop = p->m_nTop;
                pNode->m_nHeight = p->m_nHeight;
                break;
            case SIDE_RIGHT:
                pNode->m_nWidth = Nearest(r * p->m_nWidth);
                // Right and bottom parts are measured from the parent's far edge: at ratio 0.3 in
                // a parent 1000 wide at 0, the node is 300 wide and starts at 700.
                pNode->m_nLeft = p->m_nLeft + p->m_nWidth - pNode->m_nWidth;
                pNode->m_nTop = p->m_nTop;
                pNode->m_nHeight = p->m_nHeight;
                break;
            case SIDE_TOP:
                pNode->m_nLeft = p->m_nLeft;
                pNode->m_nWidth = p->m_nWidth;
                pNode->m_nTop = p->m_nTop;
                pNode->m_nHeight = Nearest(r * p->m_nHeight);
                break;
            case SIDE_BOTTOM:
                pNode->m_nLeft = p->m_nLeft;
                pNode->m_nWidth = p->m_nWidth;
                pNode->m_nHeight = Nearest(r * p->m_nHeight);
                pNode->m_nTop = p->m_nTop + p->m_nHeight - pNode->m_nHeight;
                break;
            default:
                break;
            }
        }
        // The margins leave room for the frames that FrameNode paints. In a node 100 wide at 0 the
        // pane covers columns 2 to 96, and the double frame uses 0, 1, 97 and 98. While a pane is
        // zoomed the rectangles are kept up to date but no window is placed.
        if (bShow && !m_pZoomed && pNode->m_pPane)
            PlacePane(pNode->m_pPane, pNode->m_nLeft + 2, pNode->m_nTop + 2, pNode->m_nWidth - 5,
                      pNode->m_nHeight - 5);

        bool bAgain = false;
        for (SPLITNODE* c : {pNode->m_pSecond, pNode->m_pFirst}) {
            if (!c)
                continue;
            if (!bCreate || c->m_pPane || c->m_pFirst || c->m_pSecond) {
                LayoutNode(c, bShow, bCreate);
                continue;
            }
            // A new empty node: it gets a pane when it can have its least extent.
            const bool bAlongWidth = SideAlongWidth(c->m_nSide);
            const int e = bAlongWidth ? pNode->m_nWidth : pNode->m_nHeight;
            const int m = bAlongWidth ? PANE_MIN_WIDTH : PANE_MIN_HEIGHT;
            if (int(e * double(c->m_fRatio)) < m) {
                SPLITNODE* s = Sibling(c);
                // The parent cannot hold two least extents, so the empty node is given up and the
                // sibling's content takes the whole of pNode.
                if (e < 2 * m) {
                    if (pNode->m_pFirst == c)
                        pNode->m_pFirst = nullptr;
                    else
                        pNode->m_pSecond = nullptr;
                    delete c;
                    if (s) {
                        if (pNode->m_pFirst == s)
                            pNode->m_pFirst = nullptr;
                        else
                            pNode->m_pSecond = nullptr;
                        MoveUp(pNode, s);
                    }
                    // The child list of this pass may now hold pointers to deleted nodes, so the
                    // pass is left at once and pNode is laid out afresh.
                    bAgain = true;
                    break;
                }
                // The node is widened to its least extent and the sibling gets the rest: if m were
                // 100 and e 400, the shares would be 0.25 and 0.75.
                c->m_fRatio = float(double(m) / e);
                if (s) {
                    s->m_fRatio = 1.0f - c->m_fRatio;
                    // The sibling may have been laid out with its old share already.
                    if (s->m_pPane || s->m_pFirst || s->m_pSecond)
                        LayoutNode(s, bShow, bCreate);
                }
            }
            auto* pPane = new TMultiViewChild(this, nullptr, nullptr, c);
            c->m_pPane = pPane;
            // The new pane's node has no rectangle yet; this computes it and, where allowed,
            // places the pane.
            LayoutNode(c, bShow, bCreate);
            // Needed on a zoomed page, where the layout above places no pane and so posts no
            // first-show message.
            if (!pPane->m_bShown && bShow)
                PostMessage(pPane->Handle(), UM_PANE_FIRST_SHOW, 0, 0);
        }
        if (!bAgain)
            return;
    }
}

// Lays out the page from the current client size, adding panes for empty nodes. Without a root, as
// after FormClose, it does nothing.
void TMultiViewMain::LayoutPage()
{
    if (!m_pRoot)
        return;
    // The whole page laid out anew (a resize, a zoom ended) may drop the side a border drag
    // brought in: the drag ends first, as a release would; its end lays the page out.
    if (m_bDragging) {
        // EndDrag clears m_bDragging before it calls this method again, so the two do not call
        // each other endlessly.
        EndDrag();
        return;
    }
    const RECT rc = ClientRect();
    m_pRoot->m_nWidth = rc.right - rc.left;
    m_pRoot->m_nHeight = rc.bottom - rc.top;
    if (m_pRoot->m_pFirst)
        LayoutNode(m_pRoot->m_pFirst, true, true);
    if (m_pRoot->m_pSecond)
        LayoutNode(m_pRoot->m_pSecond, true, true);
    // LayoutNode places nothing while a pane is zoomed, so that pane is fitted to the client area
    // here.
    if (m_pZoomed)
        PlacePane(m_pZoomed, rc.left + 2, rc.top + 2, m_pRoot->m_nWidth - 5, m_pRoot->m_nHeight - 5);
}

void TMultiViewMain::Resize()
{
    TForm::Resize();
    LayoutPage();
    // The frames between the panes are painted by the page itself and have to be drawn at their
    // new places.
    Invalidate();
}

// Frames a leaf with one line, or with two nested one-pixel lines when its pane is active.
void TMultiViewMain::FrameNode(HDC hdc, const SPLITNODE* pNode, bool bActive)
{
    RECT rc {pNode->m_nLeft, pNode->m_nTop, pNode->m_nLeft + pNode->m_nWidth - 1,
             pNode->m_nTop + pNode->m_nHeight - 1};
    if (!bActive) {
        FrameRectIn(hdc, rc, ColorScheme[39]);
        return;
    }
    FrameRectIn(hdc, rc, ColorScheme[40]);
    RECT rcIn {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    FrameRectIn(hdc, rcIn, ColorScheme[40]);
}

// Walks the tree and frames the nodes that hold panes. An empty node, as during a border drag,
// gets no frame.
void TMultiViewMain::PaintLeaves(HDC hdc, const SPLITNODE* pNode)
{
    if (!pNode)
        return;
    if (pNode->m_pPane) {
        FrameNode(hdc, pNode, pNode->m_pPane == m_pActive);
        return;
    }
    PaintLeaves(hdc, pNode->m_pFirst);
    PaintLeaves(hdc, pNode->m_pSecond);
}

void TMultiViewMain::Paint()
{
    TForm::Paint();
    HDC hdc = Canvas()->Handle();
    RECT rc = ClientRect();
    HBRUSH hBack = CreateSolidBrush(ColorScheme[0]);
    FillRect(hdc, &rc, hBack);
    DeleteObject(hBack);
    // The other panes are hidden while one is zoomed, so their frames are left out and one frame
    // goes around the client area.
    if (m_pZoomed) {
        FrameRectIn(hdc, rc, ColorScheme[40]);
        return;
    }
    if (m_pRoot)
        PaintLeaves(hdc, m_pRoot->m_pFirst);
}

// Moves the active state to pPane, which must not be null. The old pane is told first, and
// m_pActive already names the new one when its OnPaneActivate runs.
void TMultiViewMain::SetActiveChild(TMultiViewChild* pPane)
{
    if (pPane == m_pActive)
        return;
    if (TMultiViewChild* pOld = m_pActive) {
        pOld->m_bActive = 0;
        pOld->OnPaneDeactivate();
    }
    m_pActive = pPane;
    pPane->m_bActive = 1;
    pPane->OnPaneActivate();
    // The frames follow on the next paint: the old pane's back to one line, the new one's two.
    Invalidate();
    pPane->SetVisible(true);
    pPane->SetFocus();
}

// Shows one pane over the whole page, or ends that. Zooming while another pane is zoomed takes
// over directly: the old one loses its flag and button glyph, and is hidden with the rest.
void TMultiViewMain::ZoomPane(TMultiViewChild* pPane, int iZoom)
{
    if (iZoom) {
        if (pPane == m_pZoomed)
            return;
        if (m_pZoomed) {
            m_pZoomed->m_bZoomed = 0;
            if (m_pZoomed->m_pCmdBox)
                m_pZoomed->m_pCmdBox->ReplaceGlyph(CMD_GLYPH_RESTORE, CMD_GLYPH_ZOOM);
        }
        m_pZoomed = pPane;
        if (pPane->m_pCmdBox)
            pPane->m_pCmdBox->ReplaceGlyph(CMD_GLYPH_ZOOM, CMD_GLYPH_RESTORE);
        pPane->m_bZoomed = 1;
        for (TMultiViewChild* p : m_Panes)
            if (p != pPane)
                ShowWindow(p->Handle(), SW_HIDE);
        const RECT rc = ClientRect();
        // The placement also shows the window, which matters when the pane was hidden by an
        // earlier zoom. The margins match those of LayoutPage.
        PlacePane(pPane, rc.left + 2, rc.top + 2, rc.right - rc.left - 5, rc.bottom - rc.top - 5);
        if (!pPane->m_bActive)
            pPane->MakeActive();
    } else {
        // A restore for a pane that is not the zoomed one is ignored.
        if (pPane != m_pZoomed)
            return;
        pPane->m_bZoomed = 0;
        if (pPane->m_pCmdBox)
            pPane->m_pCmdBox->ReplaceGlyph(CMD_GLYPH_RESTORE, CMD_GLYPH_ZOOM);
        // This must be cleared before LayoutPage, because LayoutNode places no windows as long as
        // a pane is zoomed.
        m_pZoomed = nullptr;
        for (TMultiViewChild* p : m_Panes)
            ShowWindow(p->Handle(), SW_SHOW);
        LayoutPage();
    }
    Invalidate();
}

// Halves the pane's area and puts an empty view in the second half; the pane that was split stays
// or becomes the active one.
void TMultiViewMain::SplitPane(TMultiViewChild* pPane, int iDirection)
{
    SPLITNODE* pNode = pPane->m_pNode;
    if (!pNode)
        return;
    VIEW_ATTR_12 attr(ZeroRecord {});
    attr.m_nType = VIEW_NONE;
    AddPane(pNode, &attr, 0.5f, iDirection);
    pPane->MakeActive();
    // AddPane turned pNode into the parent of both halves, so laying it out places the two panes.
    LayoutNode(pNode, true, true);
}

// Removes a pane and gives its area to the sibling. The last pane of the page stays, and a pane
// without a node is ignored.
void TMultiViewMain::ClosePane(TMultiViewChild* pPane)
{
    // A line being dragged may belong to the nodes that go: the drag ends first, as a
    // release would end it.
    EndDrag();
    SPLITNODE* pNode = pPane->m_pNode;
    if (!pNode || !pNode->m_pParent)
        return;
    SPLITNODE* pParent = pNode->m_pParent;
    if (pParent == m_pRoot && !m_pRoot->m_pSecond)
        return; // the last pane stays
    // Another pane becomes active before this one goes, so the page is not left without an active
    // pane: the first in the list, or the second when the first is the one closing.
    if (pPane->m_bActive) {
        TMultiViewChild* pNext = nullptr;
        if (!m_Panes.empty())
            pNext = m_Panes[0] != pPane ? m_Panes[0] : m_Panes.size() > 1 ? m_Panes[1] : nullptr;
        if (pNext)
            pNext->MakeActive();
    }
    // The sibling is found through the parent's links, so it has to be read before they are
    // cleared.
    SPLITNODE* pSibling = Sibling(pNode);
    pParent->m_pFirst = pParent->m_pSecond = nullptr;
    // The parent node takes the sibling's content and keeps its own place. In a parent 600 wide
    // split 200 to 400, closing the first pane lets the sibling's content have all 600.
    if (pSibling)
        MoveUp(pParent, pSibling);
    delete pPane->m_pHistory;
    delete pPane->m_pViewData;
    pPane->m_pHistory = nullptr;
    pPane->m_pViewData = nullptr;
    DetachPane(pPane);
    delete pNode;
    LayoutNode(pParent, true, true);
    Invalidate();
}

// Edge dragging.

SPLITNODE* TMultiViewMain::HitTestEdge(SPLITNODE* pNode, int x, int y, int* pEdge)
{
    if (!pNode)
        return nullptr;
    const int l = pNode->m_nLeft, t = pNode->m_nTop, w = pNode->m_nWidth, h = pNode->m_nHeight;
    const bool bInY = t <= y && y < t + h;
    const bool bInX = l <= x && x < l + w;
    // An edge is two pixels thick: in a node 100 wide at 0 the columns 0 and 1 are the left edge,
    // 98 and 99 the right one.
    if (l <= x && x < l + 2 && bInY)
        *pEdge = 1;
    else if (l + w - 3 < x && x <= l + w - 1 && bInY)
        *pEdge = 2;
    else if (t <= y && y < t + 2 && bInX)
        *pEdge = 3;
    else if (t + h - 3 < y && y <= t + h - 1 && bInX)
        *pEdge = 4;
    else {
        if (SPLITNODE* p = HitTestEdge(pNode->m_pFirst, x, y, pEdge))
            return p;
        return HitTestEdge(pNode->m_pSecond, x, y, pEdge);
    }
    return pNode;
}

// Counts how many panes stand next to each other along the width or the height, for the least
// extent of a subtree. An empty node counts as one.
int TMultiViewMain::CountPanesAlong(const SPLITNODE* pNode, bool bWidth)
{
    if (!pNode)
        return 0;
    if (pNode->m_pPane || (!pNode->m_pFirst && !pNode->m_pSecond))
        return 1;
    const int a = CountPanesAlong(pNode->m_pFirst, bWidth);
    const int b = CountPanesAlong(pNode->m_pSecond, bWidth);
    const SPLITNODE* c = pNode->m_pFirst ? pNode->m_pFirst : pNode->m_pSecond;
    const bool bAlong = SideAlongWidth(c->m_nSide) == bWidth;
    // Parts lying along the measured direction add up, parts lying across it need just the larger
    // count. Two panes side by side above a third give 2 for the width and 2 for the height.
    return bAlong ? a + b : std::max(a, b);
}

// Raises a proposed extent to the least one the node's panes need together and returns whether it
// had to.
bool TMultiViewMain::CheckMinExtent(int* pProposed, const SPLITNODE* pNode, bool bWidth)
{
    // An empty node being dragged in has no least extent yet; on release the layout widens it or
    // drops it.
    if (!pNode->m_pPane && !pNode->m_pFirst && !pNode->m_pSecond)
        return false;
    const int k = pNode->m_pPane ? 1 : CountPanesAlong(pNode, bWidth);
    const int nMin = k * (bWidth ? PANE_MIN_WIDTH : PANE_MIN_HEIGHT);
    if (*pProposed >= nMin)
        return false;
    *pProposed = nMin;
    return true;
}

int TMultiViewMain::DragLinePos() const
{
    // The point is packed with x in the low and y in the high 16 bits. The signed cast keeps
    // positions left of or above the window: -5 is stored as 0xFFFB and read back as -5.
    const int x = int16_t(m_nDragPoint & 0xFFFF), y = int16_t(m_nDragPoint >> 16);
    return m_nDragEdge <= 2 ? x : y;
}

void TMultiViewMain::ShowDragOverlay()
{
    if (!g_pTranspWnd || !g_pTranspWnd->Parent())
        return;
    // The overlay has a different parent from the page, so the page's origin goes through screen
    // coordinates into that parent's.
    const POINT pt = g_pTranspWnd->Parent()->ScreenToClient(ClientToScreen(POINT {0, 0}));
    const RECT rc = ClientRect();
    g_pTranspWnd->SetBounds(pt.x, pt.y, rc.right - rc.left, rc.bottom - rc.top);
    g_pTranspWnd->SetVisible(true);
}

// Draws a line three pixels thick across the dragged node on the overlay. It needs a visible
// overlay and a set m_pDragNode, or it does nothing.
void TMultiViewMain::DrawDragLine(int iPos)
{
    if (!g_pTranspWnd || !g_pTranspWnd->Visible() || !m_pDragNode)
        return;
    TCanvas* pCanvas = g_pTranspWnd->Canvas();
    HDC hdc = pCanvas->Handle();
    HPEN hPen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HPEN hOld = SelectObject(hdc, hPen);
    // With an XOR pen, drawing the same line a second time removes it, which is how DragStep
    // erases the old position.
    const int iOldRop = SetROP2(hdc, R2_XORPEN);
    const SPLITNODE* n = m_pDragNode;
    for (int i = -1; i <= 1; i++) {
        if (m_nDragEdge <= 2) {
            MoveToEx(hdc, iPos + i, n->m_nTop, nullptr);
            LineTo(hdc, iPos + i, n->m_nTop + n->m_nHeight);
        } else {
            MoveToEx(hdc, n->m_nLeft, iPos + i, nullptr);
            LineTo(hdc, n->m_nLeft + n->m_nWidth, iPos + i);
        }
    }
    SetROP2(hdc, iOldRop);
    // The old pen goes back first, as a pen must not be deleted while it is selected into a device
    // context.
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
    InvalidateRect(g_pTranspWnd->Handle(), nullptr, FALSE);
}

// Starts a drag when the point is on an edge. A zoomed page has no edges to drag.
void TMultiViewMain::MouseDownAt(int x, int y)
{
    if (m_pZoomed || !m_pRoot)
        return;
    int iEdge = 0;
    SPLITNODE* pNode = HitTestEdge(m_pRoot, x, y, &iEdge);
    if (!pNode)
        return;
    m_bDragging = 1;
    m_nDragPoint = uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
    m_nDragEdge = iEdge;
    m_pDragNode = pNode;
    // Edge and node are set and the overlay is shown before the first line, because DrawDragLine
    // depends on them.
    ShowDragOverlay();
    DrawDragLine(iEdge <= 2 ? x : y);
    // With the mouse captured, moves and the release reach the page even outside its window.
    SetCapture(Handle());
}

void TMultiViewMain::MouseMoveAt(int x, int y, bool bButton)
{
    if (m_pZoomed) {
        SetCursor(crDefault);
        return;
    }
    if (m_bDragging && bButton && m_nDragEdge) {
        DragStep(x, y);
        return;
    }
    int iEdge = 0;
    SPLITNODE* p = m_pRoot ? HitTestEdge(m_pRoot, x, y, &iEdge) : nullptr;
    // Edges 1 and 2 are upright lines that move sideways, so they get the horizontal split cursor.
    SetCursor(!p ? crDefault : iEdge <= 2 ? crHSplit : crVSplit);
}

// Moves the dragged line to the mouse. Between two nodes it shifts their shares; at the page
// border it first puts a new empty node into the tree, and later steps move that node's inner
// edge.
void TMultiViewMain::DragStep(int x1, int y1)
{
    SPLITNODE* n = m_pDragNode;
    if (!n)
        return;
    const int e = m_nDragEdge;
    const bool bWidth = e <= 2;
    // The distance is taken from where the line stands and not from the last mouse position, as a
    // clamp may have held the line back.
    const int p0 = DragLinePos();
    int d = (bWidth ? x1 : y1) - p0;
    if (d == 0)
        return;
    auto extent = [bWidth](const SPLITNODE* s) { return bWidth ? s->m_nWidth : s->m_nHeight; };
    auto storePoint = [this, bWidth, x1, y1](int iPos) {
        const int x = bWidth ? iPos : x1, y = bWidth ? y1 : iPos;
        m_nDragPoint = uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
    };
    const bool bLow = e == 1 || e == 3; // left or top edge

    if (n != m_pRoot) {
        SPLITNODE* pParent = n->m_pParent;
        // A left or top edge moves only for a second child, a right or bottom one only for a
        // first child.
        if (!pParent || (bLow ? pParent->m_pSecond != n : pParent->m_pFirst != n))
            return;
        SPLITNODE* s = bLow ? pParent->m_pFirst : pParent->m_pSecond;
        if (!s)
            return;
        // From here on the edge no longer matters: a positive d grows the first part and a
        // negative one the second.
        SPLITNODE* pFirst = bLow ? s : n; // the part left of (above) the line
        SPLITNODE* pSecond = bLow ? n : s;
        // A clamp shortens the move; a side already below its least extent stops it.
        if (d > 0) {
            // If the second part were 300 wide with a least width of 200, a move by 150 would
            // propose 150, be raised to 200 and cut d to 100. For a part already too small the
            // result would be negative, and the limit of 0 stops the move.
            int proposed = extent(pSecond) - d;
            if (CheckMinExtent(&proposed, pSecond, bWidth))
                d = std::max(extent(pSecond) - proposed, 0);
        } else {
            int proposed = extent(pFirst) + d;
            if (CheckMinExtent(&proposed, pFirst, bWidth))
                d = std::min(proposed - extent(pFirst), 0);
        }
        if (d == 0)
            return;
        pFirst->m_fRatio = float(double(extent(pFirst) + d) / extent(pParent));
        // The second share is derived from the first, so the two keep adding up to 1.
        pSecond->m_fRatio = 1.0f - pFirst->m_fRatio;
        // The first call erases the line at its old place, the second draws it at the new one.
        DrawDragLine(p0);
        DrawDragLine(p0 + d);
        // The rectangles follow the line at once, but the pane windows keep their places until
        // EndDrag lays out the page.
        LayoutNode(s, false, true);
        LayoutNode(n, false, true);
        storePoint(p0 + d);
        return;
    }

    // The page border: a new empty node comes in from that side.
    if (m_pZoomed || !m_pRoot->m_pFirst)
        return;
    // A new node can come in just by dragging inwards: right or down from the left or top border,
    // left or up from the others.
    if (bLow ? d <= 0 : d >= 0)
        return;
    SPLITNODE* pOld = m_pRoot->m_pFirst;
    // The content keeps its least extent, however far the first move went.
    int proposed = extent(pOld) - std::abs(d);
    if (CheckMinExtent(&proposed, pOld, bWidth)) {
        const int nRoom = std::max(extent(pOld) - proposed, 0);
        // The limited distance keeps the direction of the move: content 500 wide that needs 200
        // turns a d of -400 into -300.
        d = d < 0 ? -nRoom : nRoom;
        if (d == 0)
            return;
    }
    // Node b takes the old content's place under the root and becomes the parent of both the
    // content and the new empty node a.
    auto* b = NewWholeNode(m_pRoot, pOld);
    auto* a = new SPLITNODE;
    m_pRoot->m_pFirst = b;
    a->m_pParent = b;
    pOld->m_pParent = b;
    const int w = extent(pOld);
    // The divisor falls back to 1 for content without extent, which avoids a division by zero.
    a->m_fRatio = float(double(std::abs(d)) / (w ? w : 1));
    pOld->m_fRatio = 1.0f - a->m_fRatio;
    static const int s_aNewSide[5] = {0, SIDE_LEFT, SIDE_RIGHT, SIDE_TOP, SIDE_BOTTOM};
    static const int s_aOldSide[5] = {0, SIDE_RIGHT, SIDE_LEFT, SIDE_BOTTOM, SIDE_TOP};
    // The tables are indexed by edge number: dragging the left border, edge 1, puts the new node
    // at the left and the old content at the right.
    a->m_nSide = s_aNewSide[e];
    pOld->m_nSide = s_aOldSide[e];
    if (bLow) {
        b->m_pFirst = a;
        b->m_pSecond = pOld;
    } else {
        b->m_pFirst = pOld;
        b->m_pSecond = a;
    }
    // The drag goes on at the new node's inner edge; it gets its pane on release.
    static const int s_aInnerEdge[5] = {0, 2, 1, 4, 3};
    m_pDragNode = a;
    // The line now being moved is the new node's edge that faces the content: a node that came in
    // from the left, edge 1, is dragged by its right edge, 2.
    m_nDragEdge = s_aInnerEdge[e];
    // The new node needs its rectangle before the lines are drawn, since DrawDragLine takes the
    // line's length from it. Without bCreate it stays empty for now.
    LayoutNode(b, false, false);
    DrawDragLine(p0);
    DrawDragLine(p0 + d);
    storePoint(p0 + d);
}

// Ends a drag, whether by release, lost capture, a new layout or a closing pane; without a drag it
// does nothing.
void TMultiViewMain::EndDrag()
{
    if (!m_bDragging)
        return;
    if (g_pTranspWnd)
        g_pTranspWnd->SetVisible(false);
    // The state is cleared before LayoutPage, which would otherwise end the drag again, and before
    // ReleaseCapture, whose WM_CAPTURECHANGED arrives while that call is still running.
    m_bDragging = 0;
    m_nDragEdge = 0;
    m_pDragNode = nullptr;
    // Here the panes move to the new borders, and a node brought in from the page border gets its
    // pane or is dropped.
    LayoutPage();
    Invalidate();
    if (GetCapture() == Handle())
        ReleaseCapture();
}

void TMultiViewMain::MouseUpAt()
{
    EndDrag();
}

// Passes Shift with an arrow key to a chart pane; other kinds of pane ignore the command.
void TMultiViewMain::ShiftKey(TMultiViewChild* pPane, bool bRight)
{
    if (auto* pChart = dynamic_cast<CChartPane*>(pPane)) {
        WORD wKey = bRight ? VK_RIGHT : VK_LEFT;
        // The handler is called directly and not through a key message, so the Shift state is
        // handed over as an argument.
        pChart->FormKeyDown(nullptr, wKey, ssShift);
    }
}

// Handles the page's mouse, drag and pane messages. Cases that break go on to the form's own
// handling, those that return end here.
void TMultiViewMain::WndProc(TMessage& Message)
{
    const UINT m = Message.Msg;
    switch (m) {
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so reporting the background as erased avoids a
        // needless extra fill and its flicker.
        Message.Result = 1;
        return;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off before
        // the comparison.
        if ((Message.WParam & 0xFFF0) == SC_MINIMIZE || (Message.WParam & 0xFFF0) == SC_RESTORE)
            return;
        break;
    case WM_KEYDOWN:
        // Keys that reach the page are passed on to the active pane, which is the one meant to
        // receive them.
        if (m_pActive)
            PostMessage(m_pActive->Handle(), WM_KEYDOWN, Message.WParam, Message.LParam);
        break;
    case WM_LBUTTONDOWN:
        // The coordinates are signed 16-bit values, as a captured mouse may be left of or above
        // the window.
        MouseDownAt(int16_t(Message.LParam & 0xFFFF), int16_t((Message.LParam >> 16) & 0xFFFF));
        break;
    case WM_MOUSEMOVE:
        MouseMoveAt(int16_t(Message.LParam & 0xFFFF), int16_t((Message.LParam >> 16) & 0xFFFF),
                    (Message.WParam & MK_LBUTTON) != 0);
        break;
    case WM_LBUTTONUP:
        if (m_bDragging)
            MouseUpAt();
        break;
    case UM_PAGE_UNREAD:
        TellUnreadPage();
        break;
    case WM_CAPTURECHANGED:
        // Losing the mouse mid-drag ends the drag as a release would.
        if (m_bDragging && reinterpret_cast<HWND>(Message.LParam) != Handle())
            EndDrag();
        break;
    default: {
        // Pane commands carry their pane as a pointer in LParam.
        if (!IsPaneCommand(m))
            break;
        // A pane closed or replaced since the message was posted is gone: nothing to do.
        TMultiViewChild* pPane = LivePane(Message.LParam);
        if (!pPane)
            return;
        switch (m) {
        case UM_PANE_ZOOM:
        case UM_PANE_RESTORE:
            ZoomPane(pPane, m == UM_PANE_ZOOM);
            PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
            return;
        case UM_PANE_SPLIT_H:
        case UM_PANE_SPLIT_V: {
            // On a zoomed page the other panes are hidden and not laid out, so splitting is not
            // offered there.
            if (m_pZoomed || !pPane->m_pNode)
                return;
            const bool bH = m == UM_PANE_SPLIT_H;
            // A pane 200 wide may be split into two of 100, one of 199 is refused; for the height
            // the limit is 100.
            if (bH ? pPane->m_pNode->m_nHeight < 100 : pPane->m_pNode->m_nWidth < 200) {
                MessageBox(Handle(), GBK("已有窗口太小，无法切分。  "), GBK("提示"),
                           MB_OK | MB_ICONERROR | MB_TOPMOST);
                return;
            }
            SplitPane(pPane, bH ? 1 : 2);
            return;
        }
        case UM_PANE_CLOSE:
            // A zoomed pane has to be restored before it can be closed.
            if (pPane != m_pZoomed)
                ClosePane(pPane);
            return;
        case UM_PANE_BACK:
            GoBack(pPane);
            return;
        case UM_PANE_SHIFT_LEFT:
        case UM_PANE_SHIFT_RIGHT:
            ShiftKey(pPane, m == UM_PANE_SHIFT_RIGHT);
            return;
        default:
            // The pane commands not listed above are handed on as a change of the view kind, with
            // the message number choosing it.
            ChangeViewKind(m, Message.WParam, pPane);
            return;
        }
    }
    }
    TForm::WndProc(Message);
}
