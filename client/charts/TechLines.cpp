// Drawn lines on the K-line chart: placing a figure with the palette's tool, picking one up to
// move it or one of its anchors, putting it down, deleting, the line menu and the figure
// properties, and the figures' records in the drawn-line file.
#include "client/charts/TechForm.h"

#include "client/charts/ChartCursor.h"
#include "client/charts/LineDialogs.h"
#include "client/charts/LineRecord.h"
#include "client/charts/LineToolBox.h"
#include "client/charts/RefLineFile.h"
#include "client/shell/Terminal.h"
#include "client/shell/MultiView.h"
#include "client/shell/ViewServices.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Menus.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tools whose anchors may be set outside the plot area.
bool AnchorsMayLeavePlot(int iTool)
{
    return iTool == LT_DDLINE || iTool == LT_DOT_DOT || iTool == LT_PLINE || iTool == LT_GUNSLINE
        || iTool == LT_SRLINE;
}

// Tools of one anchor, moved whole by the pointer's displacement.
bool IsOneAnchorTool(unsigned uType)
{
    return uType == LT_FABCYCLELINE || uType == LT_TEXT || uType == LT_UPARROW || uType == LT_DOWNARROW
        || (uType >= LT_TOPLEFTARROW && uType <= LT_ANGULARBISECTORDOWN);
}

// Text labels and arrows: whichever part is picked, the whole figure moves.
bool MovesWhole(const TLine& line)
{
    return line.m_nEditMode == 2 || (line.m_uType >= LT_TEXT && line.m_uType <= LT_BOTTOMRIGHTARROW);
}

bool PaletteShown(const TTerminal& terminal)
{
    return terminal.Main() && terminal.Main()->LineToolBox();
}

// The palette's tool that draws a figure; -1 for none and for the palette's commands.
int DrawingTool(const TTerminal& terminal)
{
    const int iTool = PaletteShown(terminal) ? CurrentLineTool(terminal) : -1;
    return iTool > 0 && iTool != LT_DELETE && iTool != LT_DELETEALL && iTool != LT_LUOLI ? iTool : -1;
}

// Raises the current tool's button and leaves no tool chosen.
void ReleaseTool(TTerminal& terminal)
{
    if (PaletteShown(terminal))
        terminal.Main()->LineToolBox()->ReleaseToolButton();
    SetCurrentLineTool(terminal, -1);
}

// The context a figure's own protocol draws on while the view changes it: a memory context
// over the one-pixel stock bitmap. The window is left to the paint handler, which draws the
// figure where the protocol leaves it.
class CNoDrawDC {
public:
    CNoDrawDC()
        : m_hdc(CreateCompatibleDC(nullptr))
    {
    }
    ~CNoDrawDC()
    {
        if (m_hdc)
            DeleteDC(m_hdc);
    }
    CNoDrawDC(const CNoDrawDC&) = delete;
    CNoDrawDC& operator=(const CNoDrawDC&) = delete;
    HDC Get() const { return m_hdc; }

private:
    HDC m_hdc;
};

// Whether the view is still the pane it was when a modal loop began (the loop may close it).
class CPaneWatch {
public:
    explicit CPaneWatch(TTechForm* pView)
        : m_pView(pView)
        , m_pPage(pView->m_pPage)
        , m_lSelf(pView->PaneParam())
    {
    }
    bool Alive() const { return !m_pPage || m_pPage->LivePane(m_lSelf) == m_pView; }

private:
    TTechForm* m_pView;
    TMultiViewMain* m_pPage;
    LPARAM m_lSelf;
};

// The rectangle the pointer keeps to while a figure is placed or carried: the figure's plot,
// shrunk for a figure carried whole so that no part of it can leave the plot.
RECT LineConfinement(const TLine& line, int32_t nLineState)
{
    RECT rc = line.m_Context.m_rcPlot;
    if (nLineState != 2 || line.m_nState != LINE_EDITING || !MovesWhole(line) || line.m_uPointCount == 0)
        return rc;
    const POINT g = line.m_ptGrab;
    const LinePoint* a = line.m_pPoints;
    if (IsOneAnchorTool(line.m_uType) || line.m_uPointCount < 2) {
        rc.left += g.x - a[0].x;
        if (a[0].y < g.y)
            rc.top += g.y - a[0].y;
        else
            rc.bottom += g.y - a[0].y;
        return rc;
    }
    int minX = a[0].x, maxX = a[0].x, minY = a[0].y, maxY = a[0].y;
    for (unsigned i = 1; i < line.m_uPointCount; i++) {
        minX = std::min<int>(minX, a[i].x);
        maxX = std::max<int>(maxX, a[i].x);
        minY = std::min<int>(minY, a[i].y);
        maxY = std::max<int>(maxY, a[i].y);
    }
    if (g.x < maxX)
        rc.right += g.x - maxX;
    if (minX < g.x)
        rc.left += g.x - minX;
    if (g.y < maxY)
        rc.bottom += g.y - maxY;
    if (minY < g.y)
        rc.top += g.y - minY;
    return rc;
}

// The point pulled into the confinement; a figure too large to move that way stays put.
POINT Confined(const RECT& rc, POINT pt, POINT ptStay)
{
    pt.x = rc.right > rc.left ? std::clamp<int>(pt.x, rc.left, rc.right - 1) : ptStay.x;
    pt.y = rc.bottom > rc.top ? std::clamp<int>(pt.y, rc.top, rc.bottom - 1) : ptStay.y;
    return pt;
}

// The first figure hit at pt in table order and the hit result, or -1.
int FirstHit(const TTechForm& view, POINT pt, int* piResult)
{
    for (uint32_t i = 0; i < view.m_nLines && i < kMaxDrawnLines; i++) {
        TLine* p = view.m_apLines[i];
        if (!p)
            continue;
        const int r = p->HitTest(&pt);
        if (r >= 0) {
            if (piResult)
                *piResult = r;
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

// ---- the figure table

void TTechForm::RemoveLineEntry(uint32_t i)
{
    if (i >= m_nLines || i >= kMaxDrawnLines)
        return;
    const bool bCurrent = m_nLineState != 0 && m_nCurLine == static_cast<int32_t>(i);
    delete m_apLines[i];
    m_uLineGeneration++;
    for (uint32_t k = i + 1; k < m_nLines && k < kMaxDrawnLines; k++)
        m_apLines[k - 1] = m_apLines[k];
    m_nLines--;
    m_apLines[m_nLines] = nullptr;
    if (m_nLineState != 0 && !bCurrent) {
        // Another figure is still being placed or carried: it keeps its place in the table.
        if (m_nCurLine > static_cast<int32_t>(i))
            m_nCurLine--;
        return;
    }
    m_nLineState = 0;
    m_nCurLine = static_cast<int32_t>(m_nLines);
}

// ---- press, move, hover

void TTechForm::CrossOffForLine()
{
    DrawCrossLabels(true);
    if (!m_bCross && !(Panel2 && Panel2->Visible()))
        return;
    CrossOff();
    m_nCursorBar = -1;
    if (Panel2)
        Panel2->Hide();
}

bool TTechForm::LinePress(int iPane, POINT pt)
{
    m_nLineTool = DrawingTool(m_Terminal);
    if (m_nLines > kMaxDrawnLines)
        m_nLines = kMaxDrawnLines;
    if (m_nLineState != 0
        && (m_nCurLine < 0 || static_cast<uint32_t>(m_nCurLine) >= m_nLines || !m_apLines[m_nCurLine])) {
        m_nLineState = 0;
        m_nCurLine = static_cast<int32_t>(m_nLines);
    }
    // A placement whose tool was put away or changed on the palette is dropped unfinished.
    bool bDropped = false;
    if (m_nLineState == 1 && m_apLines[m_nCurLine]->m_uType != static_cast<unsigned>(m_nLineTool)) {
        RemoveLineEntry(static_cast<uint32_t>(m_nCurLine));
        FiguresChanged();
        bDropped = true;
    }
    if (m_nLineState == 0)
        m_nCurLine = static_cast<int32_t>(m_nLines);

    // The press that sets the next anchor or puts a carried figure down keeps to the same
    // rectangle as the moves before it, until the button comes up.
    if (m_nLineState != 0) {
        const TLine& line = *m_apLines[m_nCurLine];
        const RECT rc = LineConfinement(line, m_nLineState);
        pt = Confined(rc, pt, line.m_ptGrab);
        ClipCursorToClient(this, rc.left, rc.top, rc.right, rc.bottom);
        m_bLineClip = 1;
    }

    // A carried figure is put down by the next press, whatever tool is chosen meanwhile.
    if (m_nLineState == 2) {
        TLine* p = m_apLines[m_nCurLine];
        {
            CNoDrawDC dc;
            p->OnClick(pt.x, pt.y, dc.Get());
        }
        if (p->m_nState == LINE_PLACED) {
            p->Recalc();
            m_nLineState = 0;
            m_nCurLine = static_cast<int32_t>(m_nLines);
            SaveDrawnLines();
        }
        m_nCursor = 2;
        FiguresChanged();
        return true;
    }

    // No tool: pick a figure up, or delete it with the delete tool.
    if (m_nLineTool < 0 && m_nLines > 0 && m_nLineState == 0) {
        int r = -1;
        const int i = FirstHit(*this, pt, &r);
        if (i >= 0) {
            m_nCurLine = i;
            if (PaletteShown(m_Terminal) && CurrentLineTool(m_Terminal) == LT_DELETE) {
                RemoveLineEntry(static_cast<uint32_t>(i));
                SaveDrawnLines();
                ReleaseTool(m_Terminal);
                FiguresChanged();
                m_nCursor = 0;
                return true;
            }
            CrossOffForLine();
            m_nCursor = r == LINE_HIT_BODY ? 3 : 6;
            TLine* p = m_apLines[i];
            p->m_uCurrent = static_cast<uint32_t>(r);
            InvalidateFigure(p);
            {
                CNoDrawDC dc;
                p->OnClick(pt.x, pt.y, dc.Get());
            }
            InvalidateFigure(p);
            m_nLineState = 2;
            return true;
        }
    }
    if (m_nLineTool < 0)
        return false;
    // A full table takes no new figure; one being placed still gets its next anchor.
    if (m_nLineState == 0 && m_nLines >= kMaxDrawnLines)
        return false;

    // A figure in placement stays on the pane of its first anchor.
    const int iLinePane = m_nLineState == 1 ? m_apLines[m_nCurLine]->m_Context.m_nPane : iPane;
    if (m_nLineTool == LT_LRZONE || m_nLineTool == LT_LRCHANNEL) {
        const char* szRefusal = nullptr;
        if (iLinePane > 0)
            szRefusal = "线性回归带和回归通道只能在主图上绘制。  ";
        else if (m_pOverlays || !m_apPanes[0]
                 || (GbkStrICmp(m_apPanes[0]->m_szName, "K") != 0 && GbkStrICmp(m_apPanes[0]->m_szName, "BAR") != 0
                     && GbkStrICmp(m_apPanes[0]->m_szName, "TWR") != 0))
            szRefusal = "线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  ";
        if (szRefusal) {
            MessageBox(Handle(), GBK(szRefusal), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            return true;
        }
    }

    const uint32_t uIndex = static_cast<uint32_t>(m_nCurLine);
    const bool bNew = m_apLines[uIndex] == nullptr;
    std::unique_ptr<TLine> pMade;
    if (bNew) {
        pMade.reset(CreateLineTool(static_cast<unsigned>(m_nLineTool)));
        if (!pMade)
            return true;
        pMade->m_Context.m_nPane = std::clamp(iLinePane, 0, kMaxPanes - 1);
        SetLineContext(pMade.get());
    }
    TLine* p = bNew ? pMade.get() : m_apLines[uIndex];
    if (!bNew)
        RefreshLineContexts();

    POINT ptPlot = pt;
    if (p->ClampToPane(&ptPlot, false) && !AnchorsMayLeavePlot(m_nLineTool))
        return true;

    if (bNew) {
        // A label's text is asked for before the label joins the table: the question's loop
        // may change the table or close the view, and the label is then not kept.
        if (p->m_uType == LT_TEXT) {
            if (bDropped)
                Update(); // the dropped figure gone before the question, which may close the view
            const CPaneWatch watch(this);
            const uint32_t uGeneration = m_uLineGeneration;
            const bool bAnswered = AskTextLabelFor(p) && p->m_szText[0] != '\0';
            if (!watch.Alive())
                return true;
            if (!bAnswered || uGeneration != m_uLineGeneration || m_nLineState != 0
                || m_nLines >= kMaxDrawnLines) {
                m_nCursor = 0;
                ReleaseTool(m_Terminal);
                SetFocus();
                FiguresChanged();
                return true;
            }
            SetLineContext(p);
        }
        CrossOffForLine();
        m_apLines[m_nLines] = pMade.release();
        m_nCurLine = static_cast<int32_t>(m_nLines);
        m_nLines++;
        m_uLineGeneration++;
    }
    bool bDone;
    InvalidateFigure(p);
    {
        CNoDrawDC dc;
        bDone = p->OnClick(pt.x, pt.y, dc.Get());
    }
    if (!bDone) {
        // The label was not given a text.
        m_nLineState = 0;
        RemoveLineEntry(static_cast<uint32_t>(m_nCurLine));
        m_nCursor = 0;
        ReleaseTool(m_Terminal);
        SetFocus();
        FiguresChanged();
        return true;
    }
    m_nLineState = 1;
    if (p->m_nState == LINE_PLACED) {
        p->Recalc();
        ReleaseTool(m_Terminal);
        m_nCursor = 0;
        m_nLineState = 0;
        m_nCurLine = static_cast<int32_t>(m_nLines);
        SaveDrawnLines();
        FiguresChanged();
    } else {
        m_nCursor = 1;
        InvalidateFigure(p);
    }
    return true;
}

void TTechForm::LineMove(POINT pt)
{
    if (m_nLineState == 0 || m_nCurLine < 0 || static_cast<uint32_t>(m_nCurLine) >= m_nLines
        || !m_apLines[m_nCurLine])
        return;
    TLine* p = m_apLines[m_nCurLine];

    // Confine the pointer so that a figure moved whole stays inside its plot.
    const RECT rc = LineConfinement(*p, m_nLineState);
    ClipCursorToClient(this, rc.left, rc.top, rc.right, rc.bottom);
    // The clip pulls the pointer in at once.
    pt = Confined(rc, pt, p->m_ptGrab);

    const unsigned t = p->m_uType;
    if (t == LT_GOLDLINE || t == LT_PERLINE || t == LT_COMPLEXPERLINE || t == LT_FABCYCLELINE) {
        if (p->m_nState == LINE_PLACING) {
            InvalidateFigure(p);
            CNoDrawDC dc;
            p->Track(pt.x, pt.y, dc.Get());
            InvalidateFigure(p);
        } else {
            if (p->m_nEditMode == 2) {
                p->Offset(pt.x, pt.y);
            } else if (p->m_uCurrent < p->m_uPointCount) {
                LinePoint& anchor = p->m_pPoints[p->m_uCurrent];
                anchor.x = pt.x;
                anchor.y = pt.y;
                anchor.flag = 2;
            }
            if (p->m_uPointCount >= 2) {
                if (t == LT_GOLDLINE)
                    p->CalcGoldenLines(p->m_pPoints[0], p->m_pPoints[1]);
                else if (t == LT_PERLINE)
                    p->CalcPercentLines(p->m_pPoints[0], p->m_pPoints[1]);
                else if (t == LT_COMPLEXPERLINE)
                    p->CalcComplexPercentLines(p->m_pPoints[0], p->m_pPoints[1]);
            }
            FiguresChanged();
        }
    } else if (t < LT_TEXT || t > LT_BOTTOMRIGHTARROW) {
        InvalidateFigure(p);
        CNoDrawDC dc;
        p->Track(pt.x, pt.y, dc.Get());
        InvalidateFigure(p);
    } else {
        p->Offset(pt.x, pt.y);
        FiguresChanged();
    }
    ClipCursorToRect(this, nullptr);
    m_bLineClip = 0;
}

int TTechForm::LineHoverMode(POINT pt)
{
    if (DrawingTool(m_Terminal) > 0)
        return 1;
    const bool bDelete = PaletteShown(m_Terminal) && CurrentLineTool(m_Terminal) == LT_DELETE;
    int iMode = 0;
    bool bChanged = false;
    for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines; i++) {
        TLine* p = m_apLines[i];
        if (!p)
            continue;
        // After the first hit the rest are not tested and lose their highlight.
        const int r = iMode == 0 ? p->HitTest(&pt) : -1;
        const uint8_t bHit = r >= 0 ? 1 : 0;
        if (p->m_bHighlight != bHit) {
            p->m_bHighlight = bHit;
            bChanged = true;
        }
        if (r < 0)
            continue;
        if (bDelete)
            iMode = 5;
        else if (r == LINE_HIT_BODY)
            iMode = p->m_nState == LINE_EDITING ? 3 : 2;
        else
            iMode = 6;
    }
    if (bChanged)
        FiguresChanged();
    return iMode;
}

bool TTechForm::DeleteLineAtHover()
{
    if (m_nCursor != 6 && m_nCursor != 3)
        return false;
    const int i = FirstHit(*this, m_ptHover, nullptr);
    if (i < 0)
        return false;
    RemoveLineEntry(static_cast<uint32_t>(i));
    SaveDrawnLines();
    m_nCursor = 0;
    ::SetCursor(m_hCursors[0]);
    FiguresChanged();
    return true;
}

// ---- the line menu

void TTechForm::FormContextPopup(TObject* /*Sender*/, POINT MousePos, bool& Handled)
{
    Handled = true;
    if (!DelPopMenu) {
        DelPopMenu = new TPopupMenu(this);
        auto item = [this](const char* szCaption, void (TTechForm::*pfnClick)(TObject*)) {
            auto* p = new TMenuItem(this);
            p->SetCaption(GBK(szCaption));
            p->OnClick = [this, pfnClick](TObject* Sender) { (this->*pfnClick)(Sender); };
            DelPopMenu->Items()->Add(p);
            return p;
        };
        DelLine = item("删除画线(&E)", &TTechForm::DelLineClick);
        A1 = item("全部删除(&A)", &TTechForm::A1Click);
        N35 = item("画线属性(&P)", &TTechForm::N35Click);
        DelLine->Tag = -1;
    }
    const POINT ptScreen = ClientToScreen(MousePos);
    const int i = FirstHit(*this, MousePos, nullptr);
    if (i < 0) {
        PopupAt(ptScreen.x, ptScreen.y);
        return;
    }
    DelLine->Tag = i;
    m_uMenuLineGeneration = m_uLineGeneration;
    m_MenuLine = LineRecordAt(static_cast<uint32_t>(i));
    DelPopMenu->Popup(ptScreen.x, ptScreen.y);
}

// The figure the line menu was opened on: its entry, or where the figures reloaded in the
// menu's loop hold it now; -1 when it is gone, changed or of another instrument.
long long TTechForm::MenuLineEntry() const
{
    const long long i = DelLine ? static_cast<long long>(DelLine->Tag) : -1;
    if (m_uLineGeneration != m_uMenuLineGeneration)
        return FindLineRecord(m_MenuLine);
    return i >= 0 && i < static_cast<long long>(m_nLines) ? i : -1;
}

void TTechForm::DelLineClick(TObject* /*Sender*/)
{
    const long long i = MenuLineEntry();
    if (i < 0)
        return;
    // A figure still being placed or carried elsewhere keeps going.
    RemoveLineEntry(static_cast<uint32_t>(i));
    SaveDrawnLines();
    FiguresChanged();
    m_nCursor = 0;
}

void TTechForm::A1Click(TObject* /*Sender*/)
{
    // The menu's loop and the question's may page to another instrument: the answer is for
    // the figures the menu showed.
    if (m_uLineGeneration != m_uMenuLineGeneration)
        return;
    const CPaneWatch watch(this);
    const int iAnswer = MessageBox(Handle(), GBK("删除该品种当前周期上的所有自画线吗？  "), GBK("确认"),
                                   MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
    if (iAnswer != IDYES || !watch.Alive() || m_uLineGeneration != m_uMenuLineGeneration)
        return;
    DeleteAllLines();
    m_nCursor = 0;
}

void TTechForm::N35Click(TObject* /*Sender*/)
{
    const long long i = MenuLineEntry();
    if (i < 0 || m_nTimes == 0 || !m_apLines[i])
        return;
    const CPaneWatch watch(this);
    const uint32_t uGeneration = m_uLineGeneration;
    const std::optional<LKEEPER> asked = LineRecordAt(static_cast<uint32_t>(i));
    TLinePropertyDlg dlg(m_apLines[i], nullptr);
    if (RunLineDialog(dlg) != mrOk || !watch.Alive())
        return;
    // The dialog's loop may have reloaded or deleted the figures: the figure asked about is
    // found again by what it holds; gone, changed or of another instrument, none is touched.
    const long long iNow = uGeneration == m_uLineGeneration ? i : FindLineRecord(asked);
    if (iNow < 0 || m_nTimes == 0 || !m_pTimes)
        return;
    TLine* p = m_apLines[iNow];
    RefreshLineContexts();
    dlg.CopyTo(p);
    // The anchors go onto bars: the first slot not before the date, else the last one.
    const int iCycle = Cycle();
    const bool bDays = iCycle >= CYC_DAY && iCycle <= CYC_NDAY;
    const int nAnchors = std::min<int>(dlg.m_nAnchors, p->m_uPointCount);
    for (int k = 0; k < nAnchors && k < 2; k++) {
        LinePoint& anchor = p->m_pPoints[k];
        uint32_t t = anchor.time;
        if (bDays)
            t &= ~0x7FFu;
        uint32_t uSlot = LowerBoundU32(m_pTimes, m_nTimes, t);
        if (uSlot >= m_nTimes)
            uSlot = m_nTimes - 1;
        anchor.time = m_pTimes[uSlot];
        anchor.flag = 1;
        anchor.ToScreen(p->m_Context);
    }
    SetLineContext(p);
    SaveDrawnLines();
    FiguresChanged();
    m_nCursor = 0;
}

// ---- the drawn-line file

std::string TTechForm::LineFilePath()
{
    return std::string(g_szUserPath) + "linerec.dat";
}

namespace {

// The view's instrument and period as the file keys them; false without a known instrument.
bool LineOwner(const TTechForm& view, LINE_OWNER* pOwner)
{
    if (!view.FigureKey(&pOwner->sMarket, &pOwner->sCode))
        return false;
    pOwner->nPeriod = view.Cycle();
    pOwner->asIndexNames.clear();
    for (int i = 0; i < view.PaneCount() && i < kMaxPanes; i++)
        if (IsNamed(view.m_apPanes[i]))
            pOwner->asIndexNames.emplace_back(FieldText(view.m_apPanes[i]->m_szName, sizeof view.m_apPanes[i]->m_szName));
    return true;
}

} // namespace

std::optional<LKEEPER> TTechForm::LineRecordAt(uint32_t i) const
{
    LINE_OWNER owner;
    if (i >= m_nLines || i >= kMaxDrawnLines || !m_apLines[i] || !LineOwner(*this, &owner))
        return std::nullopt;
    const int iPane = m_apLines[i]->m_Context.m_nPane;
    if (iPane < 0 || iPane >= kMaxPanes || !IsNamed(m_apPanes[iPane]))
        return std::nullopt;
    const std::string sIndex(FieldText(m_apPanes[iPane]->m_szName, sizeof m_apPanes[iPane]->m_szName));
    return RecordFromLine(*m_apLines[i], sIndex.c_str(), owner);
}

int TTechForm::FindLineRecord(const std::optional<LKEEPER>& rec) const
{
    if (!rec)
        return -1;
    for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines; i++)
        if (const std::optional<LKEEPER> now = LineRecordAt(i); now && std::memcmp(&*now, &*rec, sizeof *rec) == 0)
            return static_cast<int>(i);
    return -1;
}

bool TTechForm::FigureKey(std::string* psMarket, std::string* psCode) const
{
    const STKPTR stock = Stock();
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pRow || stock.m_byMarket >= MAX_MARKETS || !g_apMarkets[stock.m_byMarket])
        return false;
    const MarketInfo& info = g_apMarkets[stock.m_byMarket]->m_sInfo;
    // As the files' terminated fields hold them: a code that fills the table's field loses
    // its last byte there, and must lose it here too to find its records.
    static_assert(sizeof(LKEEPER::m_szMarket) == sizeof(REFLINE_RECORD::m_szMarket)
                  && sizeof(LKEEPER::m_szCode) == sizeof(REFLINE_RECORD::m_szCode));
    *psMarket = FieldText(info.m_szCode, std::min(sizeof info.m_szCode, sizeof(LKEEPER::m_szMarket) - 1));
    *psCode = FieldText(pRow->m_szCode, std::min(sizeof pRow->m_szCode, sizeof(LKEEPER::m_szCode) - 1));
    return true;
}

void TTechForm::SaveDrawnLines()
{
    SaveDrawnLines(false);
}

void TTechForm::SaveDrawnLines(bool bAllIndicators)
{
    LINE_OWNER owner;
    if (!LineOwner(*this, &owner))
        return;
    owner.bAllIndicators = bAllIndicators;
    if (bAllIndicators)
        m_aLineOverflow.clear();
    std::vector<LKEEPER> mine;
    for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines; i++) {
        const TLine* p = m_apLines[i];
        // A figure still being placed has no anchors to keep yet.
        if (!p || p->m_nState == LINE_PLACING)
            continue;
        const int iPane = p->m_Context.m_nPane;
        if (iPane < 0 || iPane >= kMaxPanes || !IsNamed(m_apPanes[iPane]))
            continue;
        const std::string sIndex(FieldText(m_apPanes[iPane]->m_szName, sizeof m_apPanes[iPane]->m_szName));
        mine.push_back(RecordFromLine(*p, sIndex.c_str(), owner));
    }
    // Those the table had no room for go back as they came; the others of the file it keeps.
    for (const LKEEPER& rec : m_aLineOverflow)
        if (LineRecordOwned(rec, owner))
            mine.push_back(rec);
    SaveLineRecords(LineFilePath().c_str(), owner, mine);
    ReportFigureFileNotices();
}

void TTechForm::FreeLines()
{
    for (TLine*& p : m_apLines) {
        delete p;
        p = nullptr;
    }
    m_nLines = 0;
    m_nCurLine = 0;
    m_nLineState = 0;
    m_uLineGeneration++;
    m_aLineOverflow.clear();
}

void TTechForm::LoadDrawnLines()
{
    FreeLines();
    LINE_OWNER owner;
    if (!LineOwner(*this, &owner))
        return;
    std::vector<LKEEPER> records;
    LoadLineRecords(LineFilePath().c_str(), owner, &records);
    TakeLineRecords(records, -1);
    m_nCurLine = static_cast<int32_t>(m_nLines);
    RefreshLineContexts();
    ReportFigureFileNotices();
}

void TTechForm::TakeLineRecords(const std::vector<LKEEPER>& records, int iPane)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    for (const LKEEPER& rec : records) {
        const int iOn = iPane >= 0 ? iPane : PaneShowing(rec.m_szIndex);
        if (iOn < 0)
            continue;
        if (m_nLines >= kMaxDrawnLines) {
            m_aLineOverflow.push_back(rec);
            continue;
        }
        CLineContext ctx {};
        ctx.m_nPane = iOn;
        TLine* p = LineFromRecord(rec, ctx, hdc);
        if (!p) {
            m_aLineOverflow.push_back(rec); // no memory for it: kept in the file all the same
            continue;
        }
        m_apLines[m_nLines++] = p;
    }
    if (hdc)
        DeleteDC(hdc);
}

void TTechForm::ReportFigureFileNotices()
{
    const std::vector<FIGURE_FILE_NOTICE> notices = TakeFigureFileNotices();
    if (notices.empty())
        return;
    std::string sText;
    for (const FIGURE_FILE_NOTICE& notice : notices)
        sText += (sText.empty() ? "" : "\n\n") + notice.sText;
    ReportLater(sText.c_str(), notices[0].sCaption.c_str(), notices[0].uIcon);
}
