/*
 * Builds the chart view, divides its window into panes, and releases what the view holds. The
 * constructor reads the settings, makes the components, then restores panes, overlays and height
 * shares from the stored view data. That order matters, because the later steps use menu items,
 * panels and indicator chains made by the earlier ones. Resizing and the information-window toggle
 * both go through FormResize, which redoes the layout only when the chart's size really changed.
 * FreeState is the common teardown for closing and destruction.
 */
#include "client/charts/TechForm.h"

#include "client/charts/LineTool.h"
#include "client/shell/Terminal.h"
#include "client/shell/MVCmdBox.h"
#include "dio/StockRef.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

#include <algorithm>
#include <cstring>
#include <string>

BYTE g_bMaOnK = 1;
BYTE g_bReverseSub = 1;

namespace {

// The chart switches are read once, by the first K-line view of the process.
bool s_bSwitchesRead = false;


// A name of 16 bytes copied and always terminated.
void CopyName(char* szTo, const char* szFrom)
{
    // Reads 16 bytes whatever the text length, so szFrom must point to a full 16-byte field. A
    // name that fills all 16 loses its last byte to the terminator.
    std::memcpy(szTo, szFrom, 16);
    szTo[15] = '\0';
}

const char* const kDefaultPaneNames[kMaxPanes] = {"K", "VOL", "MACD", "AMOUNT", "RSI", "DMA"};

} // namespace

// With bWithReverseSub false, g_bReverseSub keeps its present value and the other three switches
// are read again. A key absent from the file takes the default in its call.
void TTechForm::ReadChartSwitches(bool bWithReverseSub)
{
    const std::string path = SettingsPath();
    if (bWithReverseSub)
        g_bReverseSub = GetPrivateProfileInt("PARAMETER", "ReverseSub", 1, path.c_str()) != 0;
    // Kept as the number read, while the other switches are reduced to 0 or 1.
    g_nKLineMode = GetPrivateProfileInt("PARAMETER", "KLineMode", 0, path.c_str());
    g_bMaOnK = GetPrivateProfileInt("PARAMETER", "MaOnK", 1, path.c_str()) != 0;
    g_bAntiAlias = GetPrivateProfileInt("PARAMETER", "AntiAlias", 1, path.c_str()) != 0;
    s_bSwitchesRead = true;
}

int TTechForm::ReadZoomLevel()
{
    return ClampZoomLevel(GetPrivateProfileInt("PARAMETER", "ZoomLevel", kDefaultZoomLevel, SettingsPath().c_str()));
}

TTechForm::TTechForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TDrawView(pPage, pAttr, pViewData, pHistory, pNode)
{
    // The paint covers the client area (chart, panels, list): a paint of a part draws only
    // that part, which an erase of the whole would have blanked.
    m_bOpaque = true;
    m_nCursor = 0;
    LoadCursors();

    m_nZoomLevel = ReadZoomLevel();
    if (!s_bSwitchesRead)
        ReadChartSwitches(true);
    // Must come before the rest of the constructor: the axis width is taken from Panel2, and the
    // checked layout item and the data list are made here.
    BuildComponents();

    // Panes and their names from the stored view data.
    m_nFirstBar = -1;
    // The count has to lie in 1 to kMaxPanes, since nPanes - 1 indexes both the selected pane and
    // the layout items below. Without view data, 0 goes into the clamp.
    const int nPanes = ClampPaneCount(m_pViewData ? m_pViewData->m_uKAreas : 0);
    m_Attr.m_uAreas = static_cast<uint32_t>(nPanes);
    for (int i = 0; i < kMaxPanes; i++) {
        if (m_pViewData)
            CopyName(m_Attr.m_aszAreaNames[i], m_pViewData->m_aszAreaNames[i]);
        // Also terminates names that came with the attributes when there is no view data to copy
        // from.
        m_Attr.m_aszAreaNames[i][15] = '\0';
    }
    m_nSelPane = nPanes - 1;
    m_pOverlays = nullptr;
    BuildPanes();

    // Needs the chains from BuildPanes. The name is compared without regard to case, so a stored
    // "k" counts as well.
    if (g_bMaOnK && m_apPanes[0] && GbkStrICmp(m_Attr.m_aszAreaNames[0], "K") == 0)
        SetIndex("MA", 0);

    // Stored overlays or a spread leg.
    if (m_pViewData && m_pViewData->m_aOverlayStocks[0].m_byMarket != 255) {
        // Market 255 marks an unused entry. An unused first entry therefore means neither overlays
        // nor a spread were stored.
        const STKPTR first = m_pViewData->m_aOverlayStocks[0].Get();
        // This flag decides how the other fields are read. When set, entry 0 is the spread's
        // second leg and m_byOverlayFlag2 is its display type; when clear, the entries are
        // overlays and m_byOverlayFlag2 chooses the relative axis.
        if (m_pViewData->m_byOverlayFlag) {
            if (GetNameRow(first))
                SetSpread(first, m_pViewData->m_nOverlaySetting, m_pViewData->m_byOverlayFlag2, false);
        } else {
            for (int i = 0; i < kMaxStoredOverlays; i++) {
                // The first unused entry ends the list, so entries behind a gap are not restored.
                // An instrument without a name row is merely skipped and the loop goes on.
                if (m_pViewData->m_aOverlayStocks[i].m_byMarket == 255)
                    break;
                const STKPTR stock = m_pViewData->m_aOverlayStocks[i].Get();
                if (GetNameRow(stock))
                    AddOverlay(stock, m_pViewData->m_byOverlayFlag2 != 0, false);
            }
        }
    }

    // One pixel more than the numbers panel: its width of 60 gives an axis of 61.
    m_nAxisWidth = (Panel2 ? Panel2->Width() : 60) + 1;
    m_ptCross = {-1, -1};
    m_ptHover = {-1, -1};
    m_ptTip = {-1, -1};
    m_nLoadPercent = 100;

    LayoutRatios(nPanes, m_pViewData ? m_pViewData->m_afHeightShares : nullptr, m_dRatios);
    // Ordered by pane count, not by item number: three panes pick index 2, which is N9.
    TMenuItem* const apLayout[kMaxPanes] = {N7, N8, N9, N10, N18, N19};
    if (apLayout[nPanes - 1])
        apLayout[nPanes - 1]->SetChecked(true);

    if ((m_Attr.m_uFlags & 0x2) && DrawGrid1 && !DrawGrid1->Visible()) {
        DrawGrid1->Show();
        DrawGrid1->SetFocus();
    }
    ApplyColors();
    UpdateHotkeyCaptions();
}

// Runs after FormClose may already have freed everything; FreeState resets each pointer, count and
// handle it releases, so a second pass finds nothing left.
TTechForm::~TTechForm() { FreeState(); }

void TTechForm::BuildComponents()
{
    Panel2 = new TPanel(this);
    Panel2->SetParent(this);
    Panel2->SetBounds(1, g_nTitleHeight + g_nBarShift, 60, 200);
    Panel2->Hide();
    for (TLabel*& pLabel : m_apNameLabels) {
        pLabel = new TLabel(this);
        pLabel->SetParent(Panel2);
    }
    for (TLabel*& pLabel : m_apValueLabels) {
        pLabel = new TLabel(this);
        pLabel->SetParent(Panel2);
    }
    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->Hide();
    PopupMenu2 = new TPopupMenu(this);

    // The form owns each item, but the item belongs to no menu yet. Tag stays 0 unless given.
    auto item = [this](const char* szCaption, int iTag = 0) {
        auto* p = new TMenuItem(this);
        p->SetCaption(GBK(szCaption));
        p->Tag = iTag;
        return p;
    };
    N7 = item("一图组合(&1)", 1);
    N8 = item("二图组合(&2)", 2);
    N9 = item("三图组合(&3)", 3);
    N10 = item("四图组合(&4)", 4);
    N18 = item("五图组合(&5)", 5);
    N19 = item("六图组合(&6)", 6);
    // Each radio set has its own group index (1 layouts, 2 ex-rights, 3 axis kind, 4 periods), so
    // checking an item in one set leaves the others alone.
    for (TMenuItem* p : {N7, N8, N9, N10, N18, N19}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(1);
    }
    N25 = item("不除权(&R)");
    N27 = item("前复权");
    N28 = item("后复权");
    for (TMenuItem* p : {N25, N27, N28}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(2);
        p->OnClick = [this](TObject* Sender) { N25Click(Sender); };
    }
    N25->SetChecked(true);
    V1 = item("数值坐标(&V)");
    P1 = item("百分比坐标(&P)");
    L1 = item("对数坐标(&L)");
    for (TMenuItem* p : {V1, P1, L1}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(3);
    }
    L1->SetVisible(false);
    V1->SetChecked(true);
    N36 = item("坐标反转(&E)");
    N37 = item("启用");
    N39 = item("反转副图(&S)");
    N36->Add(N37);
    N36->Add(N39);
    N36->OnClick = [this](TObject* Sender) { N36Click(Sender); };
    N37->OnClick = [this](TObject* Sender) { N37Click(Sender); };
    N39->OnClick = [this](TObject* Sender) { N39Click(Sender); };
    N29 = item("商品叠加");
    N20 = item("套利分析");
    NLine = item("画线工具");
    N30 = item("指标管理");
    N30->OnClick = [this](TObject* Sender) { N30Click(Sender); };
    // The Tags are period codes and do not follow length: 3 minutes is 2, any minutes is 3, 5
    // minutes is 4. Changing one changes the period its item selects.
    N12 = item("日线", 8);
    N13 = item("周线", 9);
    N14 = item("月线", 10);
    N17 = item("季线", 11);
    N21 = item("任意天", 12);
    N16 = item("1分钟", 1);
    N31 = item("3分钟", 2);
    N51 = item("5分钟", 4);
    N151 = item("15分钟", 5);
    N301 = item("30分钟", 6);
    N601 = item("60分钟", 7);
    N1201 = item("120分钟", 13);
    N2401 = item("240分钟", 14);
    N22 = item("任意分", 3);
    for (TMenuItem* p : {N12, N13, N14, N17, N21, N16, N31, N51, N151, N301, N601, N1201, N2401, N22}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(4);
    }
    // Comes last because the menus and handlers need the items, the panel and the grid made above.
    BuildChartMenus();
    ConnectNumberViews();
}

int TTechForm::PaneCount() const { return ClampPaneCount(m_Attr.m_uAreas); }

int TTechForm::AxisWidth() const { return (m_Attr.m_uProperty & VP_NO_AXIS) ? 0 : m_nAxisWidth; }

// A chart 800 wide with an axis of 61 leaves 739 for the bars.
int TTechForm::PlotWidth() const { return m_rcChart.right - m_rcChart.left - AxisWidth(); }

uint32_t TTechForm::FirstVisibleBar() const
{
    // Takes the same four inputs as VisibleBarCount, so that the first slot and the count describe
    // one window. An m_nFirstBar of -1 stands for the automatic position at the newest bars.
    return FirstVisibleSlot(m_nFirstBar, m_nTimes, PlotWidth(), ZoomPitch(m_nZoomLevel));
}

uint32_t TTechForm::VisibleBarCount() const
{
    return VisibleSlotCount(m_nFirstBar, m_nTimes, PlotWidth(), ZoomPitch(m_nZoomLevel));
}

void TTechForm::FormCreate(TObject* /*Sender*/)
{
    OnResize = nullptr;
    OnPaint = nullptr;
    OnKeyDown = nullptr;
    OnKeyUp = nullptr;
    OnMouseDown = nullptr;
    OnMouseMove = nullptr;
    OnMouseUp = nullptr;
}

void TTechForm::FormResize(TObject* Sender)
{
    TDrawView::FormResize(Sender);
    // The data list keeps the command box hidden, so it is hidden again after the base has handled
    // the resize.
    if (DrawGrid1 && DrawGrid1->Visible() && m_pCmdBox)
        ShowWindow(m_pCmdBox->m_hWnd, SW_HIDE);
    const bool bInfo = Panel1 && Panel1->Visible();
    const int w = bInfo ? Panel1->Width() : 0;
    // Compares the width left beside the information window with the present chart: a client 1000
    // wide with a 200 window needs a chart of 800. If nothing differs, the rectangles stay and
    // only a redraw is asked for.
    if (ClientWidth() - w == m_rcChart.right - m_rcChart.left && ClientHeight() == m_rcChart.bottom - m_rcChart.top) {
        ChartChanged();
        return;
    }
    LayoutChart();
    ChartChanged();
}

void TTechForm::N5Click(TObject* Sender)
{
    TDrawView::N5Click(Sender);
    // Toggling the information window leaves the client size as it was, so the chart's new width
    // has to be worked out here. A view not yet shown is left alone.
    if (m_bShown)
        FormResize(Sender);
}

void TTechForm::LayoutPanes()
{
    const int nPanes = PaneCount();
    const int nStack = m_rcChart.bottom - m_rcChart.top - g_nTitleHeight - g_nTimeAxisHeight;
    int y = m_rcChart.top + g_nTitleHeight;
    for (int i = 0; i < kMaxPanes; i++) {
        if (i >= nPanes) {
            m_rcPanes[i] = RECT {};
            continue;
        }
        // Heights are cut to whole pixels, and the last pane runs to the time axis to take up the
        // remainder. With a chart 535 high from 0, the stack is 535 - 18 - 16 = 501; two panes at
        // 0.5 get 18 to 268 and 268 to 519, that is 250 and 251 pixels.
        const int bottom = i == nPanes - 1 ? m_rcChart.bottom - g_nTimeAxisHeight
                                           : y + static_cast<int>(nStack * m_dRatios[i]);
        m_rcPanes[i] = RECT {m_rcChart.left, y, m_rcChart.right, bottom};
        y = bottom;
    }
    FollowDividerDrag();
}

void TTechForm::FreeState()
{
    if (m_pOverlays) {
        // The agent handles live in the overlay records, so they are closed before the delete,
        // which takes the whole list with it.
        CloseOverlayAgents(m_pOverlays);
        delete m_pOverlays;
        m_pOverlays = nullptr;
    }
    if (m_hAgent != -1) {
        CDataAgent::Close(m_hAgent, Handle(), DA_USER_WINDOW);
        m_hAgent = -1;
    }
    for (CMqIndex*& pHead : m_apPanes) {
        while (pHead) {
            CMqIndex* pNext = pHead->m_pNextIndex;
            // Unlinked first, so that deleting this member cannot reach the next one, which the
            // loop deletes itself.
            pHead->m_pNextIndex = nullptr;
            delete pHead;
            pHead = pNext;
        }
    }
    if (m_aBars)
        EMemFree(m_aBars);
    m_aBars = nullptr;
    m_nBars = 0;
    // The record of what was last copied into m_aBars must go with the buffer, or it would
    // describe bars no longer there.
    m_BarCopy.Forget();
    m_Axis.Free();
    // Only cleared, not freed: m_Axis owned this memory and has just released it.
    m_pTimes = nullptr;
    m_nTimes = 0;
    if (m_pMarks)
        EMemFree(m_pMarks);
    m_pMarks = nullptr;
    m_nMarks = 0;
    if (m_pWeights)
        EMemFree(m_pWeights);
    m_pWeights = nullptr;
    m_nWeights = 0;
    FreeLines();
}

TMultiViewChild* MakeTechForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    return new TTechForm(pPage, pAttr, pViewData, pHistory, pNode);
}

// An index out of range gives the nearest end: -1 yields "K", 9 yields "DMA".
const char* DefaultPaneName(int iPane) { return kDefaultPaneNames[std::clamp(iPane, 0, kMaxPanes - 1)]; }

namespace {

// The chart's own cursors, 16 x 16: '#' black, 'o' white.
const char* const kCross[] = {
    "       #        ", "       #        ", "       #        ", "       #        ", "       #        ",
    "       #        ", "                ", "######   ###### ", "                ", "       #        ",
    "       #        ", "       #        ", "       #        ", "       #        ", "       #        ",
    "                ",
};
const char* const kHand[] = {
    "     ##         ", "    #oo#        ", "    #oo#        ", "    #oo#        ", "    #oo###      ",
    "    #oo#oo###   ", "  ###oo#oo#oo#  ", " #oo#oooooo#oo# ", " #oooooooooooo# ", "  #ooooooooooo# ",
    "  #oooooooooo#  ", "   #ooooooooo#  ", "   #oooooooo#   ", "    #ooooooo#   ", "    #ooooooo#   ",
    "    #########   ",
};
const char* const kHand2[] = {
    "                ", "      ##        ", "   ###oo###     ", "  #oo#oo#oo#    ", "  #oo#oo#oo# #  ",
    "   #oo#oo#oo##o#", "   #oooooooo#oo#", " ## #ooooooooo# ", "#oo##oooooooo#  ", " #oooooooooooo# ",
    "  #ooooooooooo# ", "  #oooooooooo#  ", "   #ooooooooo#  ", "    #ooooooo#   ", "     #oooooo#   ",
    "     ########   ",
};
const char* const kRubber[] = {
    "       #        ", "       #        ", "       #        ", "       #        ", "       #        ",
    "       #        ", "                ", "######   ###### ", "                ", "       #  ##### ",
    "       #  #   # ", "       #  #   # ", "       #  #   # ", "       #  ##### ", "       #        ",
    "                ",
};
const char* const kDrag[] = {
    "       ##       ", "      #oo#      ", "     #oooo#     ", "    ###oo###    ", "  ##  #oo#  ##  ",
    " #o#  #oo#  #o# ", "#oo####oo####oo#", "oooooooooooooooo", "#oo####oo####oo#", " #o#  #oo#  #o# ",
    "  ##  #oo#  ##  ", "    ###oo###    ", "     #oooo#     ", "      #oo#      ", "       ##       ",
    "                ",
};

} // namespace

void TTechForm::LoadCursors()
{
    // Made once, on the first call, and shared by every chart, so a view must not destroy them
    // when it closes. kHand passes 5, 0, its finger tip in the picture; the others pass 7, 7, near
    // the middle.
    static const HCURSOR s_ahOwn[5] = {
        CreatePictureCursor(kCross, 16, 7, 7),  CreatePictureCursor(kHand, 16, 5, 0),
        CreatePictureCursor(kHand2, 16, 7, 7),  CreatePictureCursor(kRubber, 16, 7, 7),
        CreatePictureCursor(kDrag, 16, 7, 7),
    };
    // The slots mix system and own cursors, so slot numbers and s_ahOwn indexes drift apart: slot
    // 5 holds s_ahOwn[3].
    m_hCursors[0] = LoadCursor(nullptr, IDC_ARROW);
    m_hCursors[1] = s_ahOwn[0];
    m_hCursors[2] = s_ahOwn[1];
    m_hCursors[3] = s_ahOwn[2];
    m_hCursors[4] = LoadCursor(nullptr, IDC_SIZENS);
    m_hCursors[5] = s_ahOwn[3];
    m_hCursors[6] = s_ahOwn[4];
    m_hCursors[7] = LoadCursor(nullptr, IDC_SIZEWE);
}

std::string SettingsPath()
{
    // Joined without a separator, so g_szUserPath has to end with one.
    return std::string(g_szUserPath) + "SETTING.INI";
}
