// Drawing on the K-line chart over the demo tree: figures placed with the palette's tools,
// picked up, carried and put down, confined to their plot, deleted by the delete tool and the
// line menu, edited in the properties dialog, and kept in the drawn-line file.
#include "client/charts/ChartAgent.h"
#include "client/charts/LineDialogs.h"
#include "client/charts/LineRecordFile.h"
#include "client/charts/LineTool.h"
#include "client/charts/LineToolBox.h"
#include "client/shell/MFrame.h"
#include "client/shell/testing/MFrameAccess.h"
#include "controls/XPButton.h"
#include "dio/DataIO.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "mqindex/mqindexpaint.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/DateTimePicker.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"
#include "support/FormInput.h"
#include "support/GdiProbe.h"
#include "support/MsgBoxRecorder.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopeExit.h"
#include "support/WindowPixels.h"

#include "TechFixture.h"
#include "TechRepaint.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QValidator>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Runs fn from the first turn of whatever loop runs next (a menu's or a dialog's), retrying
// until fn says it is done; gives up after a few hundred turns.
QObject* g_pTimerOwner = nullptr; // the running test's; its timers go with it

void WhenLoopRuns(std::function<bool()> fn, int nTries = 400)
{
    QTimer::singleShot(5, g_pTimerOwner, [fn, nTries] {
        if (!fn() && nTries > 0)
            WhenLoopRuns(fn, nTries - 1);
    });
}

// Chooses the item of the popup menu shown next whose caption is szCaption (GBK text as the
// chart sets it, compared in UTF-8); an empty caption closes the menu. The captions seen go
// to *pSeen.
void ChooseInNextMenu(const std::string& sCaptionUtf8, std::vector<std::string>* pSeen)
{
    WhenLoopRuns([sCaptionUtf8, pSeen] {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return false;
        QAction* pChosen = nullptr;
        for (QAction* a : pMenu->actions()) {
            const std::string s = a->text().toStdString();
            if (pSeen)
                pSeen->push_back(s);
            if (!sCaptionUtf8.empty() && s == sCaptionUtf8)
                pChosen = a;
        }
        if (pChosen) {
            pMenu->setActiveAction(pChosen);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(pMenu, &press);
        } else {
            pMenu->close();
        }
        return true;
    });
}

// Fields of the packed record, read by value.
uint32_t TimeOf(const LKEEPER& rec, int i)
{
    uint32_t t;
    std::memcpy(&t, reinterpret_cast<const char*>(&rec) + offsetof(LKEEPER, m_auTime) + 4 * i, 4);
    return t;
}

// The figure properties confirmed with the first anchor's price typed, and the colour when
// one is given.
int ConfirmProperties(TForm& form, const char* szPrice, std::optional<COLORREF> color = std::nullopt)
{
    auto& dlg = dynamic_cast<TLinePropertyDlg&>(form);
    dlg.Edit1->SetText(szPrice);
    if (color)
        dlg.m_crColor = *color;
    dlg.XPButton2->Click();
    return static_cast<int>(mrOk);
}

float PriceOf(const LKEEPER& rec, int i)
{
    float f;
    std::memcpy(&f, reinterpret_cast<const char*>(&rec) + offsetof(LKEEPER, m_afPrice) + 4 * i, 4);
    return f;
}

} // namespace

class TechLinesTest : public TechChartTree {
protected:
    void SetUp() override
    {
        TechChartTree::SetUp();
        if (HasFatalFailure())
            return;
        ResetFigureFileNotices();
        g_pTimerOwner = new QObject;
        m_pTerminal = std::make_unique<TTerminal>();
        m_pFrame = new TMFrame(nullptr, *m_pTerminal);
        TMFrameAccess::m_pLineToolBox(*m_pFrame) = new TLineToolBox(m_pFrame, *m_pTerminal);
        SetCurrentLineTool(*m_pTerminal, -1);
    }

    void TearDown() override
    {
        delete g_pTimerOwner;
        g_pTimerOwner = nullptr;
        g_fnRunLineDialog = nullptr;
        CloseHost();
        delete m_pFrame;
        m_pFrame = nullptr;
        m_pTerminal.reset();
        SetTextLabelAsker(nullptr);
        TechChartTree::TearDown();
    }

    // The chart without the information window; nPanes > 0 replaces the stored pane count.
    TTechForm* OpenChart(STKPTR stock, int iCycle, int w = 900, int h = 600, int nPanes = 0)
    {
        TTechForm* pChart = TechChartTree::OpenChart(stock, iCycle, nPanes > 0 ? Panes(nPanes) : ViewDataFill(), w, h);
        if (pChart)
            HideInfo(pChart);
        return pChart;
    }

    // The screen point of a visible slot (counted from the first one shown) at a fraction of
    // the pane's plot height from its top.
    POINT At(TTechForm* p, int iSlot, double dDown, int iPane = 0) const
    {
        const RECT rc = p->PanePlotRect(iPane);
        const int y = rc.top + 20 + static_cast<int>((rc.bottom - rc.top - 40) * dDown);
        return POINT {p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + iSlot), y};
    }

    uint32_t SlotTime(TTechForm* p, int iSlot) const
    {
        return p->m_pTimes[p->FirstVisibleBar() + static_cast<uint32_t>(iSlot)];
    }

    // A stored up-arrow of the view's instrument and period on the indicator, at a visible
    // slot chosen by i and the price 1000 + i.
    LKEEPER ArrowRecord(TTechForm* p, const LINE_OWNER& owner, const char* szIndex, int i) const
    {
        LKEEPER rec {};
        std::strcpy(rec.m_szIndex, szIndex);
        rec.m_nPeriod = owner.nPeriod;
        std::strcpy(rec.m_szMarket, owner.sMarket.c_str());
        std::strcpy(rec.m_szCode, owner.sCode.c_str());
        rec.m_uType = LT_UPARROW;
        rec.m_auTime[0] = SlotTime(p, 2 + i % 20);
        rec.m_afPrice[0] = static_cast<float>(1000 + i);
        rec.m_nFontHeight = 15;
        return rec;
    }

    // The records of the chart's instrument and period, on any indicator.
    std::vector<LKEEPER> Stored(TTechForm* p)
    {
        std::vector<LKEEPER> all, mine;
        ReadLineRecordFile(TTechForm::LineFilePath().c_str(), &all);
        const NameTableRow* pRow = GetNameRow(p->Stock());
        for (const LKEEPER& rec : all)
            if (pRow && std::strncmp(rec.m_szCode, pRow->m_szCode, sizeof rec.m_szCode) == 0
                && rec.m_nPeriod == p->Cycle())
                mine.push_back(rec);
        return mine;
    }

    // Places a figure of the tool by presses at the points, moving to each before it.
    void Place(TTechForm* p, int iTool, const std::vector<POINT>& points, int iPane = 0)
    {
        SetCurrentLineTool(*m_pTerminal, iTool);
        for (const POINT& pt : points) {
            if (p->m_nLineState != 0)
                p->LineMove(pt);
            EXPECT_TRUE(p->LinePress(iPane, pt));
        }
    }

    // Pages the chart as its key does: down, then up.
    static void PageChart(TTechForm* p, WORD wKey)
    {
        WORD w = wKey;
        p->FormKeyDown(nullptr, w, 0);
        w = wKey;
        p->FormKeyUp(nullptr, w, 0);
    }

    // Two figures on the instrument after the chart's and two on its own, where they are not
    // there yet; the chart ends on its own instrument. Gives the next one and its records.
    std::pair<STKPTR, std::vector<LKEEPER>> TwoFiguresHereAndOnTheNext(TTechForm* p)
    {
        PageChart(p, VK_NEXT);
        const STKPTR next = p->Stock();
        EXPECT_FALSE(next == m_share);
        if (p->m_nLines != 2) {
            p->DeleteAllLines();
            Place(p, LT_UPARROW, {At(p, 4, 0.5)});
            Place(p, LT_DOWNARROW, {At(p, 14, 0.5)});
        }
        std::vector<LKEEPER> nextStored = Stored(p);
        PageChart(p, VK_PRIOR);
        EXPECT_TRUE(p->Stock() == m_share);
        if (p->m_nLines != 2) {
            p->DeleteAllLines();
            Place(p, LT_UPARROW, {At(p, 6, 0.5)});
            Place(p, LT_DOWNARROW, {At(p, 16, 0.5)});
        }
        return {next, nextStored};
    }
    TMFrame* m_pFrame = nullptr;
};

// Two-anchor tools: press, move, press places the figure, stores it and raises the tool.
TEST_F(TechLinesTest, TwoPressesPlaceAFigureThatIsStoredAndReleasesTheTool)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->VisibleBarCount(), 30u);
    TLineToolPalette* pBox = TMFrameAccess::m_pLineToolBox(*m_pFrame);
    const int aTools[] = {LT_DOT_DOT, LT_RECTANGLE, LT_GOLDLINE, LT_PERLINE};
    for (size_t k = 0; k < std::size(aTools); k++) {
        const int iTool = aTools[k];
        SetCurrentLineTool(*m_pTerminal, iTool);
        ASSERT_TRUE(pBox->ButtonDown(iTool));
        EXPECT_EQ(p->LineHoverMode(At(p, 3, 0.5)), 1) << "a chosen tool shows the cross";
        EXPECT_TRUE(p->LinePress(0, At(p, 5, 0.2)));
        EXPECT_EQ(p->m_nLineState, 1) << iTool;
        EXPECT_EQ(p->m_nCursor, 1);
        EXPECT_EQ(p->m_nLines, k + 1);
        EXPECT_TRUE(Stored(p).size() == k) << "nothing stored before the figure is placed";
        p->LineMove(At(p, 15, 0.8));
        TLine* pLine = p->m_apLines[k];
        EXPECT_EQ(pLine->m_pPoints[1].flag, 2) << "the second anchor follows the pointer";
        EXPECT_TRUE(p->LinePress(0, At(p, 20, 0.7)));
        EXPECT_EQ(p->m_nLineState, 0);
        EXPECT_EQ(pLine->m_nState, LINE_PLACED);
        EXPECT_EQ(p->m_nCurLine, static_cast<int32_t>(p->m_nLines));
        EXPECT_EQ(CurrentLineTool(*m_pTerminal), -1);
        EXPECT_FALSE(pBox->ButtonDown(iTool)) << "the tool's button went up";
        const std::vector<LKEEPER> stored = Stored(p);
        ASSERT_EQ(stored.size(), k + 1);
        EXPECT_EQ(stored[k].m_uType, iTool);
        EXPECT_STREQ(stored[k].m_szIndex, p->m_apPanes[0]->m_szName);
        // The golden section swaps its anchors; either way both bars are kept.
        std::vector<uint32_t> times = {TimeOf(stored[k], 0), TimeOf(stored[k], 1)};
        std::sort(times.begin(), times.end());
        EXPECT_EQ(times[0], SlotTime(p, 5)) << iTool;
        EXPECT_EQ(times[1], SlotTime(p, 20)) << iTool;
    }
    // A new view of the instrument finds them again.
    p->LoadDrawnLines();
    ASSERT_EQ(p->m_nLines, std::size(aTools));
    EXPECT_EQ(p->m_apLines[1]->m_uType, static_cast<unsigned>(LT_RECTANGLE));
    EXPECT_EQ(p->m_nCurLine, 4);
}

// An arrow is placed and stored by one press; a press off the plot places nothing.
TEST_F(TechLinesTest, OneAnchorToolIsPlacedByOnePress)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    SetCurrentLineTool(*m_pTerminal, LT_UPARROW);
    const RECT rc = p->PanePlotRect(0);
    EXPECT_TRUE(p->LinePress(0, POINT {rc.right + 3, (rc.top + rc.bottom) / 2}));
    EXPECT_EQ(p->m_nLines, 0u) << "an arrow is not placed beside the plot";
    EXPECT_EQ(CurrentLineTool(*m_pTerminal), LT_UPARROW);
    EXPECT_TRUE(p->LinePress(0, At(p, 8, 0.5)));
    EXPECT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(p->m_apLines[0]->m_nState, LINE_PLACED);
    EXPECT_EQ(CurrentLineTool(*m_pTerminal), -1);
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_EQ(TimeOf(Stored(p)[0], 0), SlotTime(p, 8));
}

// A press on a figure picks it up; it follows the pointer with the button up, and the next
// press puts it down there. An anchor picked up moves alone.
TEST_F(TechLinesTest, PickUpCarryAndPutDown)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_DOT_DOT, {At(p, 5, 0.3), At(p, 15, 0.6)});
    ASSERT_EQ(p->m_nLines, 1u);
    TLine* pLine = p->m_apLines[0];
    const LinePoint a0 = pLine->m_pPoints[0], a1 = pLine->m_pPoints[1];
    const POINT mid = {(a0.x + a1.x) / 2, (a0.y + a1.y) / 2};
    EXPECT_EQ(p->LineHoverMode(mid), 2);
    EXPECT_EQ(pLine->m_bHighlight, 1);
    EXPECT_EQ(p->LineHoverMode(POINT {mid.x, mid.y + 40}), 0);
    EXPECT_EQ(pLine->m_bHighlight, 0);

    // The whole figure, four slots right.
    EXPECT_TRUE(p->LinePress(0, mid));
    EXPECT_EQ(p->m_nLineState, 2);
    EXPECT_EQ(p->m_nCursor, 3);
    EXPECT_EQ(p->LineHoverMode(mid), 3) << "over the figure being carried";
    const int dx = p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 9)
                 - p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 5);
    const POINT to = {mid.x + dx, mid.y};
    p->LineMove(to);
    EXPECT_FALSE(GetClipCursor(nullptr)) << "the pointer is free again after the move";
    EXPECT_EQ(pLine->m_pPoints[0].x, a0.x + dx);
    EXPECT_TRUE(p->LinePress(0, to));
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(pLine->m_nState, LINE_PLACED);
    EXPECT_EQ(p->m_nCursor, 2);
    std::vector<LKEEPER> stored = Stored(p);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(TimeOf(stored[0], 0), SlotTime(p, 9));
    EXPECT_EQ(TimeOf(stored[0], 1), SlotTime(p, 19));
    EXPECT_FLOAT_EQ(PriceOf(stored[0], 0), a0.price);

    // Anchor 1 alone, to slot 25.
    const POINT anchor = {pLine->m_pPoints[1].x, pLine->m_pPoints[1].y};
    EXPECT_EQ(p->LineHoverMode(anchor), 6);
    EXPECT_TRUE(p->LinePress(0, anchor));
    EXPECT_EQ(p->m_nCursor, 6);
    const POINT far = At(p, 25, 0.9);
    p->LineMove(far);
    EXPECT_TRUE(p->LinePress(0, far));
    stored = Stored(p);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(TimeOf(stored[0], 0), SlotTime(p, 9));
    EXPECT_EQ(TimeOf(stored[0], 1), SlotTime(p, 25));
}

// A carried rectangle stops where its right-most anchor meets the plot's right edge, and
// its top anchor at the top.
TEST_F(TechLinesTest, CarriedRectangleStaysInItsPlot)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_RECTANGLE, {At(p, 5, 0.3), At(p, 15, 0.6)});
    ASSERT_EQ(p->m_nLines, 1u);
    TLine* pLine = p->m_apLines[0];
    const RECT rcPlot = pLine->m_Context.m_rcPlot;
    const POINT edge = {pLine->m_pPoints[0].x, (pLine->m_pPoints[0].y + pLine->m_pPoints[1].y) / 2};
    ASSERT_EQ(pLine->HitTest(&edge), LINE_HIT_BODY);
    EXPECT_TRUE(p->LinePress(0, edge));
    ASSERT_EQ(p->m_nLineState, 2);
    const int width = pLine->m_pPoints[1].x - pLine->m_pPoints[0].x;
    p->LineMove(POINT {rcPlot.right + 500, edge.y});
    EXPECT_EQ(std::max(pLine->m_pPoints[0].x, pLine->m_pPoints[1].x), rcPlot.right - 1);
    EXPECT_EQ(pLine->m_pPoints[1].x - pLine->m_pPoints[0].x, width) << "moved whole";
    p->LineMove(POINT {edge.x, rcPlot.top - 300});
    EXPECT_EQ(std::min(pLine->m_pPoints[0].y, pLine->m_pPoints[1].y), rcPlot.top);
    EXPECT_EQ(std::min(pLine->m_pPoints[0].x, pLine->m_pPoints[1].x), edge.x) << "back where it was picked up";
    EXPECT_TRUE(p->LinePress(0, POINT {edge.x, rcPlot.top}));
    EXPECT_EQ(p->m_nLineState, 0);
}

// The delete tool removes the first figure clicked and is put away; a click beside every
// figure is a selection press.
TEST_F(TechLinesTest, DeleteToolRemovesOneFigure)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_UPARROW, {At(p, 4, 0.5)});
    Place(p, LT_DOT_DOT, {At(p, 10, 0.2), At(p, 30, 0.2)});
    ASSERT_EQ(p->m_nLines, 2u);
    TLine* pArrow = p->m_apLines[0];
    SetCurrentLineTool(*m_pTerminal, LT_DELETE);
    const POINT on = {(p->m_apLines[1]->m_pPoints[0].x + p->m_apLines[1]->m_pPoints[1].x) / 2,
                      p->m_apLines[1]->m_pPoints[0].y};
    EXPECT_EQ(p->LineHoverMode(on), 5);
    EXPECT_FALSE(p->LinePress(0, At(p, 20, 0.8))) << "beside the figures: a selection press";
    EXPECT_EQ(p->m_nLines, 2u);
    EXPECT_EQ(CurrentLineTool(*m_pTerminal), LT_DELETE);
    EXPECT_TRUE(p->LinePress(0, on));
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0], pArrow);
    EXPECT_EQ(p->m_apLines[1], nullptr);
    EXPECT_EQ(CurrentLineTool(*m_pTerminal), -1);
    EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(*m_pFrame)->ButtonDown(LT_DELETE));
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_EQ(Stored(p)[0].m_uType, LT_UPARROW);
}

// A full table takes no new figure: the press selects. A figure begun as the 128th still
// gets its last anchor.
TEST_F(TechLinesTest, FullTableMakesThePressASelection)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < kMaxDrawnLines - 1; i++) {
        Place(p, LT_UPARROW, {At(p, 2 + i % 25, 0.1 + 0.006 * i)});
        ASSERT_EQ(p->m_nLines, static_cast<uint32_t>(i + 1)) << i;
    }
    ASSERT_EQ(p->m_nLines, static_cast<uint32_t>(kMaxDrawnLines - 1));
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    EXPECT_TRUE(p->LinePress(0, At(p, 3, 0.95)));
    EXPECT_EQ(p->m_nLines, static_cast<uint32_t>(kMaxDrawnLines));
    EXPECT_TRUE(p->LinePress(0, At(p, 9, 0.95))) << "the figure in placement is finished";
    EXPECT_EQ(p->m_apLines[kMaxDrawnLines - 1]->m_nState, LINE_PLACED);
    EXPECT_EQ(Stored(p).size(), static_cast<size_t>(kMaxDrawnLines));
    SetCurrentLineTool(*m_pTerminal, LT_UPARROW);
    EXPECT_FALSE(p->LinePress(0, At(p, 12, 0.5)));
    EXPECT_EQ(p->m_nLines, static_cast<uint32_t>(kMaxDrawnLines));
    EXPECT_EQ(p->m_nLineState, 0);
}

// The regression tools only on a main chart of K, BAR or tower lines without overlays.
TEST_F(TechLinesTest, RegressionToolsAreRefusedOffTheMainChartAndOnOverlays)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    ASSERT_GE(p->PaneCount(), 2);
    CMsgBoxRecorder boxes;
    SetCurrentLineTool(*m_pTerminal, LT_LRCHANNEL);
    EXPECT_TRUE(p->LinePress(1, At(p, 5, 0.5, 1)));
    EXPECT_EQ(p->m_nLines, 0u);
    p->AddOverlay(m_share2, true, true);
    ASSERT_NE(p->m_pOverlays, nullptr);
    SetCurrentLineTool(*m_pTerminal, LT_LRZONE);
    EXPECT_TRUE(p->LinePress(0, At(p, 5, 0.5)));
    EXPECT_EQ(p->m_nLines, 0u);
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "线性回归带和回归通道只能在主图上绘制。  ");
    EXPECT_EQ(boxes.m_aCalls[1].sText, "线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  ");
    for (const auto& call : boxes.m_aCalls) {
        EXPECT_EQ(call.sCaption, "提示");
        EXPECT_EQ(call.uType, static_cast<UINT>(MB_OK | MB_ICONINFORMATION | MB_TOPMOST));
    }
    EXPECT_TRUE(Stored(p).empty());
    // Without the overlay the main chart takes it.
    p->RemoveOverlays();
    Place(p, LT_LRZONE, {At(p, 5, 0.5), At(p, 25, 0.5)});
    EXPECT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(boxes.m_aCalls.size(), 2u);
}

// The line menu: "全部删除" answered No keeps every figure; Yes removes every stored figure
// of the instrument and period, also those on indicators not shown. A right click beside the
// figures shows the chart's own menu.
TEST_F(TechLinesTest, LineMenuDeletesAllOnlyOnYes)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    // A figure of this instrument and period on an indicator no pane shows.
    LINE_OWNER other;
    other.sMarket = std::string(g_apMarkets[m_share.m_byMarket]->m_sInfo.m_szCode);
    other.sCode = std::string(GetNameRow(m_share)->m_szCode);
    other.nPeriod = CYC_DAY;
    other.asIndexNames = {"KDJ"};
    LKEEPER hidden {};
    std::strcpy(hidden.m_szIndex, "KDJ");
    hidden.m_nPeriod = CYC_DAY;
    std::strcpy(hidden.m_szMarket, other.sMarket.c_str());
    std::strcpy(hidden.m_szCode, other.sCode.c_str());
    hidden.m_uType = LT_UPARROW;
    hidden.m_auTime[0] = SlotTime(p, 3);
    hidden.m_afPrice[0] = 10;
    ASSERT_EQ(SaveLineRecords((std::string(g_szUserPath) + "linerec.dat").c_str(), other, {hidden}), FF_OK);

    Place(p, LT_UPARROW, {At(p, 4, 0.5)});
    Place(p, LT_DOT_DOT, {At(p, 10, 0.2), At(p, 30, 0.4)});
    ASSERT_EQ(p->m_nLines, 2u);
    ASSERT_EQ(Stored(p).size(), 3u) << "the save keeps the figure on the hidden indicator";
    const POINT on = {p->m_apLines[1]->m_pPoints[0].x, p->m_apLines[1]->m_pPoints[0].y};

    CMsgBoxRecorder boxes(IDNO);
    std::vector<std::string> seen;
    ChooseInNextMenu("全部删除(&A)", &seen);
    bool bHandled = false;
    p->FormContextPopup(p, on, bHandled);
    EXPECT_TRUE(bHandled);
    EXPECT_EQ(seen, (std::vector<std::string> {"删除画线(&E)", "全部删除(&A)", "画线属性(&P)"}));
    EXPECT_EQ(p->DelLine->Tag, 1);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "删除该品种当前周期上的所有自画线吗？  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "确认");
    EXPECT_EQ(p->m_nLines, 2u);
    EXPECT_EQ(Stored(p).size(), 3u);

    boxes.QueueAnswer(IDYES);
    ChooseInNextMenu("全部删除(&A)", nullptr);
    p->FormContextPopup(p, on, bHandled);
    EXPECT_EQ(p->m_nLines, 0u);
    EXPECT_EQ(p->m_apLines[0], nullptr);
    EXPECT_TRUE(Stored(p).empty());

    // Beside every figure: the chart's menu, not the line menu.
    seen.clear();
    ChooseInNextMenu("", &seen);
    p->FormContextPopup(p, At(p, 20, 0.5), bHandled);
    EXPECT_TRUE(bHandled);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "全部删除(&A)"), seen.end());
}

// The menu's delete removes the figure under the click only; a stale Tag does nothing.
TEST_F(TechLinesTest, LineMenuDeletesTheFigureUnderTheClick)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_UPARROW, {At(p, 4, 0.5)});
    Place(p, LT_DOWNARROW, {At(p, 14, 0.5)});
    TLine* pFirst = p->m_apLines[0];
    const POINT on = {p->m_apLines[1]->m_pPoints[0].x, p->m_apLines[1]->m_pPoints[0].y + 2};
    // The context-menu request a right click gives the window.
    ChooseInNextMenu("删除画线(&E)", nullptr);
    QWidget* pWidget = ClientWidget(p);
    ASSERT_NE(pWidget, nullptr);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(on.x, on.y), pWidget->mapToGlobal(QPoint(on.x, on.y)));
    QApplication::sendEvent(pWidget, &request);
    ProcessMessages();
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0], pFirst);
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_EQ(Stored(p)[0].m_uType, LT_UPARROW);
    p->DelLineClick(nullptr); // Tag 1 is past the table now
    EXPECT_EQ(p->m_nLines, 1u);
}

// Properties on a day chart: a first date on a day without a bar goes to the next bar, a
// second date after the last bar to the last bar; the times of day are dropped.
TEST_F(TechLinesTest, PropertiesPutAnchorsOnBars)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->m_nTimes, 10u);
    // A gap in the days between two bars: a day without trading.
    uint32_t uGapAfter = 0;
    for (uint32_t i = 1; i < p->m_nTimes && !uGapAfter; i++)
        if (NextDay(p->m_pTimes[i - 1] & ~0x7FFu) < (p->m_pTimes[i] & ~0x7FFu))
            uGapAfter = i;
    ASSERT_GT(uGapAfter, 0u) << "the demo days skip weekends";
    const PackedDateTime tHole = NextDay(p->m_pTimes[uGapAfter - 1] & ~0x7FFu);
    Place(p, LT_DOT_DOT, {At(p, 5, 0.3), At(p, 15, 0.6)});
    ASSERT_EQ(p->m_nLines, 1u);
    TLine* pLine = p->m_apLines[0];

    auto setDate = [](TDateTimePicker* pDate, TDateTimePicker* pClock, PackedDateTime t, int iHour) {
        SYSTEMTIME st {};
        st.wYear = static_cast<WORD>(DateTimeYear(t));
        st.wMonth = static_cast<WORD>(DateTimeMonth(t));
        st.wDay = static_cast<WORD>(DateTimeDay(t));
        ASSERT_TRUE(pDate->SetDateTime(st));
        st.wHour = static_cast<WORD>(iHour);
        st.wMinute = 30;
        ASSERT_TRUE(pClock->SetDateTime(st));
    };
    bool bModal = false;
    g_fnRunLineDialog = [&](TForm& form) {
        bModal = g_bModalDialog != 0;
        auto& dlg = dynamic_cast<TLinePropertyDlg&>(form);
        setDate(dlg.DateTimePicker1, dlg.DateTimePicker2, tHole, 14);
        dlg.Edit1->SetText("12.5");
        setDate(dlg.DateTimePicker3, dlg.DateTimePicker4, PackDateTime(2030, 1, 2), 9);
        dlg.Edit2->SetText("13.25");
        dlg.m_crColor = 0x00FF00;
        dlg.XPButton2->Click();
        return static_cast<int>(mrOk);
    };
    ChooseInNextMenu("画线属性(&P)", nullptr);
    bool bHandled = false;
    p->FormContextPopup(p, POINT {pLine->m_pPoints[0].x, pLine->m_pPoints[0].y}, bHandled);
    EXPECT_TRUE(bModal) << "the dialog runs under the modal flag";
    EXPECT_EQ(pLine->m_pPoints[0].time, p->m_pTimes[uGapAfter]);
    EXPECT_FLOAT_EQ(pLine->m_pPoints[0].price, 12.5f);
    EXPECT_EQ(pLine->m_pPoints[1].time, p->m_pTimes[p->m_nTimes - 1]);
    EXPECT_FLOAT_EQ(pLine->m_pPoints[1].price, 13.25f);
    EXPECT_EQ(pLine->m_crColor, 0x00FF00u);
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_EQ(TimeOf(Stored(p)[0], 0), p->m_pTimes[uGapAfter]);

    // Cancel changes nothing.
    g_fnRunLineDialog = [](TForm&) { return static_cast<int>(mrCancel); };
    const LinePoint before = pLine->m_pPoints[0];
    p->N35Click(nullptr);
    EXPECT_EQ(pLine->m_pPoints[0].time, before.time);
    EXPECT_FLOAT_EQ(pLine->m_pPoints[0].price, before.price);
}

// A price typed with more decimals than the box shows is still the price: the anchor and its
// stored record take it, not 0.
TEST_F(TechLinesTest, PropertiesTakeAPriceTypedWithManyDecimals)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_DOT_DOT, {At(p, 5, 0.3), At(p, 15, 0.6)});
    ASSERT_EQ(p->m_nLines, 1u);
    TLine* pLine = p->m_apLines[0];
    g_fnRunLineDialog = [](TForm& form) {
        auto& dlg = dynamic_cast<TLinePropertyDlg&>(form);
        dlg.Edit1->SetText("12.12345678");
        dlg.Edit2->SetText("3.14159265358979");
        dlg.XPButton2->Click();
        return static_cast<int>(mrOk);
    };
    ChooseInNextMenu("画线属性(&P)", nullptr);
    bool bHandled = false;
    p->FormContextPopup(p, POINT {pLine->m_pPoints[0].x, pLine->m_pPoints[0].y}, bHandled);
    EXPECT_FLOAT_EQ(pLine->m_pPoints[0].price, 12.12345678f);
    EXPECT_FLOAT_EQ(pLine->m_pPoints[1].price, 3.14159265358979f);
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_FLOAT_EQ(Stored(p)[0].m_afPrice[0], 12.12345678f);
}

// Figures whose anchors were given prices far beyond the pane's range: a paint draws what lies
// in the plot and takes no longer than for any other figure, and the pointer over them finds
// them or not as for any other.
TEST_F(TechLinesTest, FiguresWithAnchorsFarBeyondThePanePaintAndHitAtOnce)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    struct CASE {
        int iTool;
        POINT a0, a1; // placed: A1 right of A0, above or below it
        const char *szPrice0, *szPrice1;
    };
    const std::string sFar(30, '0');
    const std::string sHigh = "1" + sFar, sLow = "-1" + sFar;
    const CASE aCases[] = {
        {LT_ARCLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), "0"},           // right half, A0 far below
        {LT_ARCLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()}, // right half, both far
        {LT_ARCLINE, At(p, 25, 0.2), At(p, 5, 0.8), sHigh.c_str(), "0"},          // left half, A0 far above
        {LT_ARCLINE, At(p, 25, 0.2), At(p, 5, 0.8), sHigh.c_str(), sLow.c_str()}, // left half, both far
        {LT_ARCLINE, At(p, 5, 0.2), At(p, 25, 0.8), sHigh.c_str(), sLow.c_str()}, // lower half, both far
        {LT_ARCLINE, At(p, 25, 0.8), At(p, 5, 0.2), sLow.c_str(), sHigh.c_str()}, // upper half, both far
        {LT_PERLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_COMPLEXPERLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_GOLDLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_SINLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_GUNSLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_SRLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_PLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_DDLINE, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_DOT_DOT, At(p, 5, 0.8), At(p, 25, 0.2), sLow.c_str(), sHigh.c_str()},
        {LT_RECTANGLE, At(p, 5, 0.2), At(p, 25, 0.8), "0", sLow.c_str()},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(std::to_string(c.iTool) + " " + c.szPrice0 + " " + c.szPrice1);
        p->DeleteAllLines();
        Place(p, c.iTool, {c.a0, c.a1});
        ASSERT_EQ(p->m_nLines, 1u);
        TLine* pLine = p->m_apLines[0];
        g_fnRunLineDialog = [&c](TForm& form) {
            auto& dlg = dynamic_cast<TLinePropertyDlg&>(form);
            dlg.Edit1->SetText(c.szPrice0);
            dlg.Edit2->SetText(c.szPrice1);
            dlg.XPButton2->Click();
            return static_cast<int>(mrOk);
        };
        ChooseInNextMenu("画线属性(&P)", nullptr);
        bool bHandled = false;
        p->FormContextPopup(p, POINT {pLine->m_pPoints[0].x, pLine->m_pPoints[0].y}, bHandled);
        ASSERT_GT(std::max(std::fabs(pLine->m_pPoints[0].price), std::fabs(pLine->m_pPoints[1].price)), 1e29f)
            << "the dialog's price was taken";
        const DWORD uStart = GetTickCount();
        p->ChartChanged();
        p->Update();
        for (int iSlot = 0; iSlot < 30; iSlot += 3)
            for (double dDown : {0.0, 0.3, 0.6, 1.0})
                p->LineHoverMode(At(p, iSlot, dDown));
        EXPECT_LT(GetTickCount() - uStart, 2000u);
    }
}

// The text tool: a cancelled dialog, answered from its own loop, removes the label begun and
// puts the tool away; a label whose figures went while the dialog ran is dropped safely.
TEST_F(TechLinesTest, TextToolDialog)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    bool bSeen = false;
    WhenLoopRuns([&bSeen] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal)
            return false;
        bSeen = true;
        pModal->close();
        return true;
    });
    SetCurrentLineTool(*m_pTerminal, LT_TEXT);
    EXPECT_TRUE(p->LinePress(0, At(p, 6, 0.5)));
    EXPECT_TRUE(bSeen) << "the dialog ran modally";
    EXPECT_EQ(p->m_nLines, 0u);
    EXPECT_EQ(p->m_apLines[0], nullptr);
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(CurrentLineTool(*m_pTerminal), -1);
    EXPECT_TRUE(Stored(p).empty());

    // OK with a text: the label takes the dialog's font.
    g_fnRunLineDialog = [](TForm& form) {
        auto& dlg = dynamic_cast<TTextLineDlg&>(form);
        dlg.Edit1->SetText("Hi");
        dlg.m_nHeight = -20;
        dlg.Button1->Click();
        return dlg.ModalResult();
    };
    Place(p, LT_TEXT, {At(p, 6, 0.5)});
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_STREQ(p->m_apLines[0]->m_szText, "Hi");
    EXPECT_EQ(p->m_apLines[0]->m_nFontHeight, -20);
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_STREQ(Stored(p)[0].m_szText, "Hi");

    // The figures are all deleted while the dialog runs, then OK.
    g_fnRunLineDialog = [p](TForm& form) {
        p->DeleteAllLines();
        auto& dlg = dynamic_cast<TTextLineDlg&>(form);
        dlg.Edit1->SetText("Gone");
        dlg.Button1->Click();
        return dlg.ModalResult();
    };
    SetCurrentLineTool(*m_pTerminal, LT_TEXT);
    EXPECT_TRUE(p->LinePress(0, At(p, 9, 0.5)));
    EXPECT_EQ(p->m_nLines, 0u);
    EXPECT_EQ(p->m_nLineState, 0);
}

// A label in the largest size the font dialog offers is stored and comes back after the
// chart went to another instrument and back.
TEST_F(TechLinesTest, ALabelInTheLargestFontSurvivesAnInstrumentChange)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    double dLargest = 0;
    g_fnRunLineDialog = [&dLargest](TForm& form) {
        auto& dlg = dynamic_cast<TTextLineDlg&>(form);
        dlg.Edit1->SetText("Big");
        // The font dialog itself: its size box set to the largest size it takes, then OK.
        WhenLoopRuns([&dLargest] {
            auto* pFonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!pFonts)
                return false;
            for (QLineEdit* pEdit : pFonts->findChildren<QLineEdit*>()) {
                if (auto* pInt = qobject_cast<const QIntValidator*>(pEdit->validator()))
                    dLargest = pInt->top();
                else if (auto* pReal = qobject_cast<const QDoubleValidator*>(pEdit->validator()))
                    dLargest = pReal->top();
                else
                    continue;
                pEdit->setText(QString::number(dLargest));
            }
            pFonts->accept();
            return true;
        });
        dlg.Button3->Click();
        dlg.Button1->Click();
        return dlg.ModalResult();
    };
    Place(p, LT_TEXT, {At(p, 6, 0.5)});
    ASSERT_EQ(p->m_nLines, 1u);
    ASSERT_GT(dLargest, 0) << "the size box was found";
    const int nHeight = -static_cast<int>(dLargest * 96 / 72 + 0.5);
    EXPECT_EQ(p->m_apLines[0]->m_nFontHeight, nHeight);
    ASSERT_EQ(Stored(p).size(), 1u) << "stored at once";
    EXPECT_EQ(Stored(p)[0].m_nFontHeight, nHeight);

    p->Notify(VN_SHOW, m_share2, 0, nullptr);
    ProcessMessages();
    EXPECT_EQ(p->m_nLines, 0u);
    p->Notify(VN_SHOW, m_share, 0, nullptr);
    ProcessMessages();
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_STREQ(p->m_apLines[0]->m_szText, "Big");
    EXPECT_EQ(p->m_apLines[0]->m_nFontHeight, nHeight);
    EXPECT_TRUE(TakeFigureFileNotices().empty());
}

// An instrument whose code fills its seven bytes: the files hold six of them, and its figures
// and reference lines are found by those.
TEST_F(TechLinesTest, FiguresOfACodeThatFillsItsFieldComeBack)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    auto* pRow = const_cast<NameTableRow*>(GetNameRow(m_share));
    ASSERT_NE(pRow, nullptr);
    struct RESTORE {
        NameTableRow* pRow;
        NameTableRow saved;
        ~RESTORE() { *pRow = saved; }
    } restore {pRow, *pRow};
    std::memcpy(pRow->m_szCode, "AB12345", 7); // no terminator

    Place(p, LT_UPARROW, {At(p, 4, 0.5)});
    ASSERT_EQ(p->m_nLines, 1u);
    p->LoadDrawnLines();
    EXPECT_EQ(p->m_nLines, 1u);

    CMqIndex* pMain = p->m_apPanes[0];
    ASSERT_NE(pMain, nullptr);
    pMain->m_uRefLineCount = 0;
    pMain->AddRefLine(20, 0);
    p->SaveRefLines();
    pMain->m_uRefLineCount = 0;
    p->LoadRefLines();
    EXPECT_EQ(pMain->GetRefLineCount(), 1u);
    EXPECT_TRUE(TakeFigureFileNotices().empty());
}

// The Delete key's step: only over an anchor or the figure being carried.
TEST_F(TechLinesTest, DeleteAtHoverOnlyOverAnAnchorOrACarriedFigure)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_DOT_DOT, {At(p, 5, 0.3), At(p, 15, 0.6)});
    Place(p, LT_DOT_DOT, {At(p, 20, 0.3), At(p, 28, 0.6)});
    TLine* pSecond = p->m_apLines[1];
    const POINT anchor = {p->m_apLines[0]->m_pPoints[0].x, p->m_apLines[0]->m_pPoints[0].y};
    p->m_ptHover = anchor;
    p->m_nCursor = p->LineHoverMode(anchor);
    ASSERT_EQ(p->m_nCursor, 6);
    p->m_nCursor = 2;
    EXPECT_FALSE(p->DeleteLineAtHover()) << "over a body that is not carried";
    p->m_nCursor = 6;
    ::SetCursor(p->m_hCursors[6]);
    EXPECT_TRUE(p->DeleteLineAtHover());
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0], pSecond);
    EXPECT_EQ(p->m_nCursor, 0);
    EXPECT_EQ(GetCursor(), p->m_hCursors[0]) << "the arrow at once, not on the next move";
    EXPECT_EQ(Stored(p).size(), 1u);
}

// A damaged drawn-line file is kept aside, not overwritten, when a placed figure is saved; the
// user is told once and the new file holds the figure.
TEST_F(TechLinesTest, PlacingOverADamagedFileKeepsItAside)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const std::string sPath = std::string(g_szUserPath) + "linerec.dat";
    const char junk[] = "PSL6\x05\x00\x00\x00short";
    ASSERT_TRUE(WriteFileReplacing(sPath.c_str(), junk, sizeof junk - 1));
    CMsgBoxRecorder boxes;
    Place(p, LT_UPARROW, {At(p, 4, 0.5)});
    EXPECT_TRUE(boxes.m_aCalls.empty()) << "no box inside the mouse handler";
    Place(p, LT_DOWNARROW, {At(p, 8, 0.5)});
    EXPECT_TRUE(FileExists((sPath + ".damaged").c_str())) << "the damaged file is kept";
    ProcessMessages();
    ASSERT_EQ(boxes.m_aCalls.size(), 1u) << "told once, after the handler";
    EXPECT_NE(boxes.m_aCalls[0].sText.find("linerec.dat.damaged"), std::string::npos);
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
    EXPECT_EQ(Stored(p).size(), 2u);
}

// A save the read-only user folder refuses is told; after saves went through again, the next
// refused one is told again (the user cannot know the folder turned read-only once more). The
// file keeps what it held, for drawn figures and reference lines alike.
TEST_F(TechLinesTest, EachRunOfRefusedSavesIsTold)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_apPanes[0], nullptr);
    std::string sFolder = NativePath(g_szUserPath);
    while (!sFolder.empty() && sFolder.back() == '/')
        sFolder.pop_back();
    struct KIND {
        const char* szFile;
        const char* szTold;
        std::function<void(int)> fnChange; // the user's change number i, saved by the view
    };
    const KIND aKinds[] = {
        {"linerec.dat", "无法保存自画线文件",
         [&](int i) { Place(p, i % 2 ? LT_DOWNARROW : LT_UPARROW, {At(p, 3 + 2 * i, 0.5)}); }},
        {"RefLine.dat", "无法保存参考线文件",
         [&](int i) {
             p->m_apPanes[0]->AddRefLine(100 + i, 0);
             p->SaveRefLines();
         }},
    };
    for (const KIND& kind : aKinds) {
        SCOPED_TRACE(kind.szFile);
        const std::string sFile = sFolder + "/" + kind.szFile;
        int iChange = 0;
        // Two changes a round: refused, written, refused again.
        for (const bool bReadOnly : {true, false, true}) {
            SCOPED_TRACE(bReadOnly ? "read-only" : "writable");
            CMsgBoxRecorder boxes;
            const std::string sBefore = TakeFile(sFile);
            {
                std::optional<CReadOnlyFolder> readOnly;
                if (bReadOnly) {
                    readOnly.emplace(sFolder);
                    ASSERT_TRUE(readOnly->IsSet());
                }
                kind.fnChange(iChange++);
                kind.fnChange(iChange++);
                ProcessMessages();
            }
            const std::vector<std::string> texts = boxes.Texts();
            if (bReadOnly) {
                ASSERT_EQ(texts.size(), 1u) << "one box for the two refused saves";
                EXPECT_NE(texts[0].find(kind.szTold), std::string::npos) << texts[0];
                EXPECT_EQ(TakeFile(sFile), sBefore) << "the file as it was";
            } else {
                EXPECT_TRUE(texts.empty());
                EXPECT_NE(TakeFile(sFile), sBefore) << "written";
            }
        }
    }
}

// The same through the window's own input: a trend line by press, move and press with the
// button up between them, then carried by the mouse and put down.
TEST_F(TechLinesTest, ByTheMouse)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    const POINT a = At(p, 5, 0.3), b = At(p, 15, 0.6);
    ClickAt(p, QPoint(a.x, a.y));
    MouseMoveTo(p, QPoint(b.x, b.y));
    ClickAt(p, QPoint(b.x, b.y));
    ProcessMessages();
    ASSERT_EQ(p->m_nLines, 1u);
    TLine* pLine = p->m_apLines[0];
    EXPECT_EQ(pLine->m_nState, LINE_PLACED);
    EXPECT_EQ(CurrentLineTool(*m_pTerminal), -1);
    ASSERT_EQ(Stored(p).size(), 1u);

    const POINT mid = {(pLine->m_pPoints[0].x + pLine->m_pPoints[1].x) / 2,
                       (pLine->m_pPoints[0].y + pLine->m_pPoints[1].y) / 2};
    MouseMoveTo(p, QPoint(mid.x, mid.y));
    EXPECT_EQ(p->m_nCursor, 2);
    ClickAt(p, QPoint(mid.x, mid.y));
    EXPECT_EQ(p->m_nLineState, 2) << "released, the figure stays on the pointer";
    const int dx = p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 8)
                 - p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 5);
    MouseMoveTo(p, QPoint(mid.x + dx, mid.y));
    ClickAt(p, QPoint(mid.x + dx, mid.y));
    ProcessMessages();
    EXPECT_EQ(p->m_nLineState, 0);
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_EQ(TimeOf(Stored(p)[0], 0), SlotTime(p, 8));
}

// A two-point line is drawn and moved by the window's own input in either way: clicks (press,
// move, press, the figure on the pointer between them), or drags (press, drag, release: the
// release sets the second anchor, or puts the figure down). A line taken by its body off its
// anchors, wherever on what is drawn (the line across the plot, the segment), moves whole:
// both anchors by the same bars and rows, whatever its slope.
TEST_F(TechLinesTest, ALineDrawnAndDraggedByItsBodyMovesWhole)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const int iFirst = static_cast<int>(p->FirstVisibleBar());
    const int dx = p->SlotCentreX(iFirst + 9) - p->SlotCentreX(iFirst + 4);
    // Press at from, then to to with the button held, and release there.
    auto Drag = [p](QPoint from, QPoint to) {
        MouseMoveTo(p, from);
        MousePress(p, from);
        for (int k = 1; k <= 4; k++)
            MouseMoveTo(p, from + (to - from) * k / 4, Qt::LeftButton);
        MouseRelease(p, to);
        ProcessMessages();
    };
    const struct Case {
        int iTool;
        double dDown0, dDown1; // the anchors' heights in the plot
        bool bDragged;         // press, drag, release instead of press, move, press
    } cases[] = {
        {LT_DDLINE, 0.3, 0.6, false}, {LT_DDLINE, 0.3, 0.6, true},  {LT_DOT_DOT, 0.3, 0.6, false},
        {LT_DOT_DOT, 0.3, 0.6, true}, {LT_DDLINE, 0.7, 0.2, false}, {LT_DDLINE, 0.7, 0.2, true},
        {LT_DDLINE, 0.5, 0.5, true},  {LT_DOT_DOT, 0.7, 0.25, true},
    };
    int nTaken = 0;
    for (const Case& c : cases) {
        for (const double dAlong : {0.25, 0.5, 0.75}) {
            const std::string sCase = std::to_string(c.iTool) + (c.bDragged ? " dragged" : " clicked") + " "
                                    + std::to_string(c.dDown0) + "/" + std::to_string(c.dDown1) + " at "
                                    + std::to_string(dAlong);
            p->FreeLines();
            SetCurrentLineTool(*m_pTerminal, c.iTool);
            const POINT a = At(p, 8, c.dDown0), b = At(p, 24, c.dDown1);
            if (c.bDragged) {
                Drag(QPoint(a.x, a.y), QPoint(b.x, b.y));
            } else {
                MouseMoveTo(p, QPoint(a.x, a.y));
                ClickAt(p, QPoint(a.x, a.y));
                MouseMoveTo(p, QPoint(b.x, b.y));
                ClickAt(p, QPoint(b.x, b.y));
                ProcessMessages();
            }
            ASSERT_EQ(p->m_nLines, 1u) << sCase;
            TLine* pLine = p->m_apLines[0];
            ASSERT_EQ(pLine->m_nState, LINE_PLACED) << sCase << ": drawn";
            ASSERT_EQ(p->m_nLineState, 0) << sCase;
            const LinePoint a0 = pLine->m_pPoints[0], a1 = pLine->m_pPoints[1];
            ASSERT_EQ(a1.time, SlotTime(p, 24)) << sCase;
            const LinePoint d0 = pLine->m_pDerived[0], d1 = pLine->m_pDerived[1];
            const QPoint grab(static_cast<int>(d0.x + (d1.x - d0.x) * dAlong),
                              static_cast<int>(d0.y + (d1.y - d0.y) * dAlong));
            // Within 3 pixels of an anchor the anchor is taken, not the line.
            if (IsNearPoint(grab.x(), grab.y(), a0.x, a0.y) || IsNearPoint(grab.x(), grab.y(), a1.x, a1.y))
                continue;
            const QPoint to(grab.x() + dx, grab.y() + 24);
            MouseMoveTo(p, grab);
            ASSERT_EQ(p->m_nCursor, 2) << sCase << ": on the line's body";
            nTaken++;
            if (c.bDragged) {
                Drag(grab, to);
            } else {
                ClickAt(p, grab);
                EXPECT_EQ(p->m_nLineState, 2) << sCase << ": on the pointer";
                MouseMoveTo(p, to);
                ClickAt(p, to);
            }
            ProcessMessages();
            ASSERT_EQ(p->m_nLineState, 0) << sCase << ": put down";
            const LinePoint b0 = pLine->m_pPoints[0], b1 = pLine->m_pPoints[1];
            EXPECT_EQ(b0.x - a0.x, dx) << sCase;
            EXPECT_EQ(b1.x - a1.x, dx) << sCase;
            EXPECT_EQ(b0.y - a0.y, 24) << sCase;
            EXPECT_EQ(b1.y - a1.y, 24) << sCase;
            EXPECT_EQ(b0.time, SlotTime(p, 13)) << sCase;
            EXPECT_EQ(b1.time, SlotTime(p, 29)) << sCase;
        }
    }
    EXPECT_GE(nTaken, 20);
}

namespace {

// The figures of the view on one pane.
std::vector<const TLine*> LinesOn(const TTechForm* p, int iPane)
{
    std::vector<const TLine*> v;
    for (uint32_t i = 0; i < p->m_nLines; i++)
        if (p->m_apLines[i] && p->m_apLines[i]->m_Context.m_nPane == iPane)
            v.push_back(p->m_apLines[i]);
    return v;
}

// How many of the records are on each indicator.
std::map<std::string, int> ByIndicator(const std::vector<LKEEPER>& records)
{
    std::map<std::string, int> counts;
    for (const LKEEPER& rec : records)
        counts[rec.m_szIndex]++;
    return counts;
}

} // namespace

// Deleting a sub-pane by the key: its figures stay stored under its indicator and come back
// with it; those of the pane below keep their indicator and move up with it.
TEST_F(TechLinesTest, DeletingASubPaneKeepsItsFiguresForItsIndicatorAndMovesThoseBelow)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, 900, 600, 3);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PaneCount(), 3);
    ASSERT_TRUE(IsNamed(p->m_apPanes[1]) && IsNamed(p->m_apPanes[2]));
    const std::string sName1 = p->m_apPanes[1]->m_szName, sName2 = p->m_apPanes[2]->m_szName;
    ASSERT_NE(sName1, sName2);
    Place(p, LT_UPARROW, {At(p, 8, 0.5, 1)}, 1);
    Place(p, LT_DOWNARROW, {At(p, 9, 0.5, 2)}, 2);
    ASSERT_EQ(p->m_nLines, 2u);
    ASSERT_EQ(Stored(p).size(), 2u);
    p->m_apPanes[1]->m_bSelected = 1;
    CMsgBoxRecorder boxes(IDYES);
    WORD wKey = VK_DELETE;
    p->FormKeyDown(nullptr, wKey, 0);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    ASSERT_EQ(p->PaneCount(), 2);
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0]->m_Context.m_nPane, 1);
    EXPECT_EQ(p->m_apLines[0]->m_uType, static_cast<unsigned>(LT_DOWNARROW));
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sName1, 1}, {sName2, 1}}));
    // Read back, the figure lands on its indicator's pane.
    p->LoadDrawnLines();
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0]->m_Context.m_nPane, 1);
    // The deleted pane's indicator shown again brings its figure back, and only it.
    p->m_nSelPane = 1;
    p->SetIndex(sName1.c_str(), 1);
    const std::vector<const TLine*> shown = LinesOn(p, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->m_uType, static_cast<unsigned>(LT_UPARROW));
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sName1, 1}, {sName2, 1}}));
}

// Figures belong to the indicator they were drawn on: switching a pane's indicator takes
// them off the pane and keeps them stored; switching back brings those alone. The file holds
// each figure once. A placement on the switched pane ends; one elsewhere goes on.
TEST_F(TechLinesTest, FiguresFollowTheirPanesIndicator)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, 900, 600, 3);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PaneCount(), 3);
    const std::string sA = p->m_apPanes[1]->m_szName, sOther = p->m_apPanes[2]->m_szName;
    ASSERT_TRUE(sA != "RSI" && sOther != "RSI" && sA != sOther);
    Place(p, LT_UPARROW, {At(p, 8, 0.5, 2)}, 2);
    Place(p, LT_UPARROW, {At(p, 5, 0.5, 1)}, 1);
    Place(p, LT_DOWNARROW, {At(p, 10, 0.5, 1)}, 1);
    // A figure half placed on pane 1 when its indicator changes is dropped.
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    ASSERT_TRUE(p->LinePress(1, At(p, 3, 0.3, 1)));
    ASSERT_EQ(p->m_nLineState, 1);

    p->m_nSelPane = 1;
    p->SetIndex("RSI", 1);
    ASSERT_STREQ(p->m_apPanes[1]->m_szName, "RSI");
    EXPECT_TRUE(LinesOn(p, 1).empty()) << "the old indicator's figures left the pane";
    EXPECT_EQ(LinesOn(p, 2).size(), 1u);
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(p->m_nCurLine, static_cast<int32_t>(p->m_nLines));
    Place(p, LT_DOT_DOT, {At(p, 3, 0.3, 1), At(p, 12, 0.6, 1)}, 1);
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sA, 2}, {"RSI", 1}, {sOther, 1}}));

    // Switching back while a figure is being placed on pane 2: that one keeps going.
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    ASSERT_TRUE(p->LinePress(2, At(p, 20, 0.3, 2)));
    const TLine* pPlacing = p->m_apLines[p->m_nCurLine];
    p->SetIndex(sA.c_str(), 1);
    std::vector<const TLine*> onA = LinesOn(p, 1);
    ASSERT_EQ(onA.size(), 2u);
    std::vector<unsigned> types = {onA[0]->m_uType, onA[1]->m_uType};
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<unsigned> {LT_UPARROW, LT_DOWNARROW}));
    ASSERT_EQ(p->m_nLineState, 1);
    ASSERT_EQ(p->m_apLines[p->m_nCurLine], pPlacing);
    p->LineMove(At(p, 25, 0.6, 2));
    ASSERT_TRUE(p->LinePress(2, At(p, 25, 0.6, 2)));
    EXPECT_EQ(pPlacing->m_nState, LINE_PLACED);
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sA, 2}, {"RSI", 1}, {sOther, 2}}));
    // A reload shows what the view shows.
    const uint32_t nShown = p->m_nLines;
    p->LoadDrawnLines();
    EXPECT_EQ(p->m_nLines, nShown);
    EXPECT_EQ(LinesOn(p, 1).size(), 2u);
}

// An indicator on two panes: its figures stay in the view on a pane that still shows it, so
// that the next save keeps them, and they are never shown twice.
TEST_F(TechLinesTest, FiguresOfAnIndicatorShownOnTwoPanes)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, 900, 600, 3);
    ASSERT_NE(p, nullptr);
    const std::string sA = p->m_apPanes[1]->m_szName, sB = p->m_apPanes[2]->m_szName;
    ASSERT_TRUE(sA != "RSI" && sB != "RSI" && sA != sB);
    Place(p, LT_UPARROW, {At(p, 5, 0.5, 1)}, 1);
    Place(p, LT_DOWNARROW, {At(p, 7, 0.5, 2)}, 2);
    // Pane 2 switches to pane 1's indicator: it shows no copies of pane 1's figures.
    p->m_nSelPane = 2;
    p->SetIndex(sA.c_str(), 1);
    EXPECT_EQ(LinesOn(p, 1).size(), 1u);
    EXPECT_TRUE(LinesOn(p, 2).empty());
    // Pane 1 switches away: its figure goes to pane 2, which shows that indicator now.
    p->m_nSelPane = 1;
    p->SetIndex("RSI", 1);
    EXPECT_TRUE(LinesOn(p, 1).empty());
    const std::vector<const TLine*> moved = LinesOn(p, 2);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->m_uType, static_cast<unsigned>(LT_UPARROW));
    // Saved again: each figure once, under the indicator it was drawn on.
    Place(p, LT_UPARROW, {At(p, 9, 0.5, 0)}, 0);
    EXPECT_EQ(ByIndicator(Stored(p)),
              (std::map<std::string, int> {{p->m_apPanes[0]->m_szName, 1}, {sA, 1}, {sB, 1}}));
}

// The spread view's stand-in indicator has figures of its own; the main indicator's come
// back when the spread view is left.
TEST_F(TechLinesTest, SpreadViewFiguresAreItsOwn)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const std::string sMain = p->m_apPanes[0]->m_szName;
    const std::string sSpread = GBK("套利分析");
    Place(p, LT_UPARROW, {At(p, 6, 0.5)});
    p->SetSpread(m_share2, 3, 0, true);
    ASSERT_TRUE(p->SpreadMode());
    p->BuildLayout();
    p->PaintChart();
    EXPECT_EQ(p->m_nLines, 0u);
    Place(p, LT_DOWNARROW, {At(p, 9, 0.5)});
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sMain, 1}, {sSpread, 1}}));
    WORD wKey = VK_ESCAPE;
    p->FormKeyDown(nullptr, wKey, 0);
    ASSERT_FALSE(p->SpreadMode());
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0]->m_uType, static_cast<unsigned>(LT_UPARROW));
    p->SetSpread(m_share2, 3, 0, true);
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0]->m_uType, static_cast<unsigned>(LT_DOWNARROW));
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sMain, 1}, {sSpread, 1}}));
    p->RemoveOverlays();
}

// Fewer panes through the layout items: the removed panes' figures leave the view, stay
// stored under their indicators and come back when the panes do.
TEST_F(TechLinesTest, LayoutItemsKeepTheRemovedPanesFiguresForTheirIndicators)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, 900, 700, 4);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PaneCount(), 4);
    p->m_nSelPane = 2;
    p->SetIndex("MACD", 1);
    p->m_nSelPane = 3;
    p->SetIndex("AMOUNT", 1);
    const std::string sPane1 = p->m_apPanes[1]->m_szName;
    ASSERT_TRUE(sPane1 != "MACD" && sPane1 != "AMOUNT");
    Place(p, LT_UPARROW, {At(p, 5, 0.5, 1)}, 1);
    Place(p, LT_DOWNARROW, {At(p, 6, 0.5, 2)}, 2);
    Place(p, LT_UPARROW, {At(p, 7, 0.5, 3)}, 3);
    Place(p, LT_DOWNARROW, {At(p, 8, 0.5, 3)}, 3);
    const std::map<std::string, int> all = {{sPane1, 1}, {"MACD", 1}, {"AMOUNT", 2}};
    ASSERT_EQ(ByIndicator(Stored(p)), all);

    p->N8->Click();
    ASSERT_EQ(p->PaneCount(), 2);
    ASSERT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_apLines[0]->m_Context.m_nPane, 1);
    EXPECT_EQ(ByIndicator(Stored(p)), all) << "the removed panes' figures are kept";
    Place(p, LT_UPARROW, {At(p, 9, 0.5, 1)}, 1);
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sPane1, 2}, {"MACD", 1}, {"AMOUNT", 2}}));

    p->N10->Click();
    ASSERT_EQ(p->PaneCount(), 4);
    ASSERT_STREQ(p->m_apPanes[2]->m_szName, "MACD");
    ASSERT_STREQ(p->m_apPanes[3]->m_szName, "AMOUNT");
    EXPECT_EQ(LinesOn(p, 1).size(), 2u);
    EXPECT_EQ(LinesOn(p, 2).size(), 1u);
    EXPECT_EQ(LinesOn(p, 3).size(), 2u);
    // Saved with the panes back: still each figure once.
    Place(p, LT_UPARROW, {At(p, 10, 0.5, 2)}, 2);
    EXPECT_EQ(ByIndicator(Stored(p)), (std::map<std::string, int> {{sPane1, 2}, {"MACD", 2}, {"AMOUNT", 2}}));
}

// Taking a pane's figures away ends a placement on that pane; one on another pane keeps its
// figure and goes on.
TEST_F(TechLinesTest, RemovingAPanesFiguresEndsOnlyAPlacementOnThatPane)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, 900, 600, 3);
    ASSERT_NE(p, nullptr);
    Place(p, LT_UPARROW, {At(p, 5, 0.5, 1)}, 1);
    Place(p, LT_UPARROW, {At(p, 6, 0.5, 2)}, 2);
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    ASSERT_TRUE(p->LinePress(2, At(p, 10, 0.3, 2)));
    ASSERT_EQ(p->m_nLineState, 1);
    p->DeleteLinesOfPane(2);
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(p->m_nLines, 1u);
    EXPECT_EQ(p->m_nCurLine, 1);

    ASSERT_TRUE(p->LinePress(0, At(p, 10, 0.3, 0)));
    ASSERT_EQ(p->m_nLineState, 1);
    const TLine* pPlacing = p->m_apLines[p->m_nCurLine];
    p->DeleteLinesOfPane(1);
    ASSERT_EQ(p->m_nLines, 1u);
    ASSERT_EQ(p->m_nLineState, 1);
    ASSERT_EQ(p->m_apLines[p->m_nCurLine], pPlacing);
    p->LineMove(At(p, 20, 0.6, 0));
    ASSERT_TRUE(p->LinePress(0, At(p, 20, 0.6, 0)));
    EXPECT_EQ(pPlacing->m_nState, LINE_PLACED);
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(p->m_nLines, 1u);
}

// The press that sets an anchor or puts a carried figure down keeps to the rectangle the moves
// keep to, until the button comes up or the focus goes.
TEST_F(TechLinesTest, PressesOfAFigureInProgressKeepToItsConfinement)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    // Two rectangles alike: the first is carried by a move before the press that puts it
    // down, the second by that press alone; both land alike, inside the plot.
    Place(p, LT_RECTANGLE, {At(p, 5, 0.3), At(p, 15, 0.6)});
    Place(p, LT_RECTANGLE, {At(p, 5, 0.3), At(p, 15, 0.6)});
    ASSERT_EQ(p->m_nLines, 2u);
    TLine* pLine = p->m_apLines[1];
    const RECT rcPlot = pLine->m_Context.m_rcPlot;
    const POINT edge = {pLine->m_pPoints[0].x, (pLine->m_pPoints[0].y + pLine->m_pPoints[1].y) / 2};
    const POINT far = {rcPlot.right + 500, rcPlot.top - 300};
    ASSERT_TRUE(p->LinePress(0, edge));
    ASSERT_EQ(p->m_nCurLine, 0);
    p->LineMove(far);
    EXPECT_TRUE(p->LinePress(0, far));
    ASSERT_EQ(p->m_nLineState, 0);
    p->FormMouseUp(p, mbLeft, TShiftState(), far.x, far.y);
    ASSERT_TRUE(p->LinePress(0, edge));
    ASSERT_EQ(p->m_nCurLine, 1);
    EXPECT_TRUE(p->LinePress(0, far));
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_TRUE(GetClipCursor(nullptr)) << "confined while the button is down";
    std::vector<LKEEPER> stored = Stored(p);
    ASSERT_EQ(stored.size(), 2u);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(TimeOf(stored[1], k), TimeOf(stored[0], k)) << k;
        EXPECT_FLOAT_EQ(PriceOf(stored[1], k), PriceOf(stored[0], k)) << k;
    }
    EXPECT_GE(std::min(pLine->m_pPoints[0].y, pLine->m_pPoints[1].y), rcPlot.top);
    p->FormMouseUp(p, mbLeft, TShiftState(), far.x, far.y);
    EXPECT_FALSE(GetClipCursor(nullptr)) << "free once the button is up";

    // The second anchor of a new rectangle pressed above the plot goes onto its top edge, as
    // the rubber band did; focus loss frees the pointer.
    SetCurrentLineTool(*m_pTerminal, LT_RECTANGLE);
    ASSERT_TRUE(p->LinePress(0, At(p, 20, 0.5)));
    ASSERT_EQ(p->m_nLineState, 1);
    const POINT above = {At(p, 26, 0.5).x, rcPlot.top - 300};
    p->LineMove(above);
    EXPECT_TRUE(p->LinePress(0, above));
    ASSERT_EQ(p->m_nLines, 3u);
    EXPECT_EQ(p->m_apLines[2]->m_nState, LINE_PLACED) << "the press was taken, not ignored";
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(std::min(p->m_apLines[2]->m_pPoints[0].y, p->m_apLines[2]->m_pPoints[1].y), rcPlot.top);
    EXPECT_TRUE(GetClipCursor(nullptr));
    p->EndDrags();
    EXPECT_FALSE(GetClipCursor(nullptr));
}

// The cross-hair goes off, with the numbers panel, before a figure is begun or picked up: no
// XOR line of it stays on the window.
TEST_F(TechLinesTest, CrossHairGoesOffBeforeAFigureIsPlacedOrPickedUp)
{
    ColorScheme[CLR_CROSSHAIR] = RGB(255, 255, 255);
    TTechForm* p = OpenChart(m_share, CYC_DAY, 900, 600, 2);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PaneCount(), 2);
    Place(p, LT_UPARROW, {At(p, 8, 0.5)});
    p->Present();
    ProcessMessages();
    const QImage before = GetWindowBuffer(p->Handle());
    const POINT c = At(p, 30, 0.5);
    const RECT& sub = p->m_rcPanes[1];
    // Rows of the cross-hair's column in the sub-pane that differ from the chart without it,
    // once the paint the handler asked for has run (only the strips it invalidated are painted).
    auto changedRows = [&] {
        ProcessMessages();
        const QImage now = GetWindowBuffer(p->Handle());
        int n = 0;
        for (int y = sub.top + g_nBarShift + 2; y < sub.bottom - 2; y++)
            n += now.pixel(c.x, y) != before.pixel(c.x, y);
        return n;
    };
    auto crossOn = [&] {
        p->m_ptHover = c;
        p->DoubleClickAt(c);
        ProcessMessages();
        ASSERT_EQ(p->m_bCross, 1);
        ASSERT_TRUE(p->Panel2->Visible());
        ASSERT_GT(changedRows(), 0) << "the cross-hair's line shows";
    };

    crossOn();
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    EXPECT_TRUE(p->LinePress(0, At(p, 12, 0.3)));
    EXPECT_EQ(p->m_nLineState, 1);
    EXPECT_EQ(p->m_bCross, 0);
    EXPECT_FALSE(p->Panel2->Visible());
    EXPECT_EQ(p->m_nCursorBar, -1);
    EXPECT_EQ(changedRows(), 0);
    p->LineMove(At(p, 18, 0.3));
    EXPECT_TRUE(p->LinePress(0, At(p, 18, 0.3)));
    p->Present();

    crossOn();
    const LinePoint& arrow = p->m_apLines[0]->m_pPoints[0];
    EXPECT_TRUE(p->LinePress(0, POINT {arrow.x, arrow.y}));
    EXPECT_EQ(p->m_nLineState, 2);
    EXPECT_EQ(p->m_bCross, 0);
    EXPECT_FALSE(p->Panel2->Visible());
    EXPECT_EQ(changedRows(), 0);
}

// One presentation per action, by the paint handler: placing, putting down and deleting a
// figure.
TEST_F(TechLinesTest, OnePresentPerAction)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    auto presents = [p](const std::function<void()>& fn) {
        p->Update();
        const uint32_t u = p->m_Counters.uComposes;
        fn();
        p->Update();
        return p->m_Counters.uComposes - u;
    };
    EXPECT_EQ(presents([&] { Place(p, LT_UPARROW, {At(p, 4, 0.5)}); }), 1u) << "a one-press figure";
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    ASSERT_TRUE(p->LinePress(0, At(p, 10, 0.2)));
    p->LineMove(At(p, 20, 0.4));
    EXPECT_EQ(presents([&] { p->LinePress(0, At(p, 20, 0.4)); }), 1u) << "the last anchor";
    ASSERT_EQ(p->m_nLines, 2u);
    TLine* pLine = p->m_apLines[1];
    const POINT mid = {(pLine->m_pPoints[0].x + pLine->m_pPoints[1].x) / 2,
                       (pLine->m_pPoints[0].y + pLine->m_pPoints[1].y) / 2};
    ASSERT_TRUE(p->LinePress(0, mid));
    EXPECT_EQ(presents([&] { p->LinePress(0, mid); }), 1u) << "put down";
    ASSERT_EQ(p->m_nLineState, 0);

    // The Delete key over an anchor.
    const POINT anchor = {pLine->m_pPoints[0].x, pLine->m_pPoints[0].y};
    p->m_ptHover = anchor;
    p->m_nCursor = p->LineHoverMode(anchor);
    ASSERT_EQ(p->m_nCursor, 6);
    WORD wKey = VK_DELETE;
    EXPECT_EQ(presents([&] { p->FormKeyDown(nullptr, wKey, 0); }), 1u) << "the Delete key";
    ASSERT_EQ(p->m_nLines, 1u);

    // The delete tool.
    SetCurrentLineTool(*m_pTerminal, LT_DELETE);
    const LinePoint& arrow = p->m_apLines[0]->m_pPoints[0];
    EXPECT_EQ(presents([&] { p->LinePress(0, POINT {arrow.x, arrow.y}); }), 1u) << "the delete tool";
    EXPECT_EQ(p->m_nLines, 0u);
}

// A figure action only invalidates: nothing is drawn inside the handler and the chart's back
// buffer stays; the paint handler then shows the figure where its points are, or no longer.
TEST_F(TechLinesTest, FigureActionsAreDrawnByThePaintHandler)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const POINT a = At(p, 6, 0.2), b = At(p, 26, 0.6);
    const POINT ab = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    // Up and to the right: off the segment's own direction, so it leaves its old middle.
    const POINT moved = {ab.x + 40, ab.y - 60};
    auto mid = [p] {
        const LinePoint* q = p->m_apLines[0]->m_pPoints;
        return POINT {(q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2};
    };
    auto placed = [&] {
        Place(p, LT_DOT_DOT, {a, b});
        ASSERT_EQ(p->m_nLines, 1u);
        ASSERT_EQ(p->m_apLines[0]->m_nState, LINE_PLACED);
    };
    struct Case {
        const char* szWhat;
        std::function<void()> setup, act;
        bool bShown;
        bool bLeftPlace; // no longer drawn where it was placed
        bool bWholeChart = false; // the chart itself drawn again too (by the paint handler)
    };
    const Case cases[] = {
        {"the last anchor placed",
         [&] {
             SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
             ASSERT_TRUE(p->LinePress(0, a));
             p->LineMove(b);
         },
         [&] { p->LinePress(0, b); }, true, false},
        {"a carried figure put down",
         [&] {
             placed();
             SetCurrentLineTool(*m_pTerminal, -1);
             ASSERT_TRUE(p->LinePress(0, mid()));
             ASSERT_EQ(p->m_nLineState, 2);
             p->LineMove(moved);
         },
         [&] { p->LinePress(0, moved); }, true, true},
        {"the delete tool",
         [&] {
             placed();
             SetCurrentLineTool(*m_pTerminal, LT_DELETE);
         },
         [&] { p->LinePress(0, mid()); }, false, true},
        {"the Delete key over the figure",
         [&] {
             placed();
             const POINT anchor = {p->m_apLines[0]->m_pPoints[0].x, p->m_apLines[0]->m_pPoints[0].y};
             p->m_ptHover = anchor;
             p->m_nCursor = p->LineHoverMode(anchor);
             ASSERT_EQ(p->m_nCursor, 6);
         },
         [&] {
             WORD wKey = VK_DELETE;
             p->FormKeyDown(nullptr, wKey, 0);
         },
         false, true},
        {"delete all", [&] { placed(); }, [&] { p->DeleteAllLines(); }, false, true},
        {"the colours applied", [&] { placed(); }, [&] { p->ApplyColors(); }, true, false, true},
    };
    for (const Case& c : cases) {
        p->FreeLines();
        p->m_nCursor = 0;
        c.setup();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(p->m_nLines, 1u) << c.szWhat;
        p->Update();
        const TechCalcCounters before = p->m_Counters;
        const QImage back = p->m_Dib.m_hBitmap->m_pSurface->Image().copy();

        c.act();
        EXPECT_EQ(p->m_Counters.uComposes, before.uComposes) << c.szWhat << ": nothing drawn in the handler";
        EXPECT_EQ(p->m_Counters.uPaints, before.uPaints) << c.szWhat;
        if (!c.bWholeChart) {
            EXPECT_TRUE(p->m_Dib.m_hBitmap->m_pSurface->Image() == back) << c.szWhat << ": the back buffer stays";
        }

        p->Update();
        EXPECT_EQ(p->m_Counters.uComposes, before.uComposes + 1) << c.szWhat << ": the paint handler drew";
        EXPECT_EQ(p->m_Counters.uPaints, before.uPaints + (c.bWholeChart ? 1 : 0)) << c.szWhat;
        const QImage shown = GetWindowBuffer(p->Handle());
        // Somewhere in the 3x3 pixels round a point the window differs from the back buffer.
        auto inked = [&](POINT pt) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if (ColorAt(shown, pt.x + dx, pt.y + dy) != GetDibPixel(&p->m_Dib, pt.x + dx, pt.y + dy))
                        return true;
            return false;
        };
        if (c.bShown) {
            ASSERT_EQ(p->m_nLines, 1u) << c.szWhat;
            EXPECT_TRUE(inked(mid())) << c.szWhat << ": the figure shows at its points";
        } else {
            EXPECT_EQ(p->m_nLines, 0u) << c.szWhat;
        }
        if (c.bLeftPlace) {
            EXPECT_FALSE(inked(ab)) << c.szWhat << ": nothing left where it was";
        } else {
            EXPECT_TRUE(inked(ab)) << c.szWhat;
        }
    }
}

// A figure in the making or in hand, across repaints of the chart (a data notice does one)
// and over the astro table: after every move of the pointer, and once the figure is down, the
// window shows what a full repaint of the same state shows.
TEST_F(TechLinesTest, AFigureInHandShowsAsAFullRepaintShowsIt)
{
    UseDemoColors();
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    p->SetCalendarLine(true);
    ProcessMessages();
    const RECT rcAstro = p->AstroTableRect();
    ASSERT_GT(rcAstro.right, rcAstro.left);
    // Points inside the astro table, which is drawn over the figures.
    const POINT inTable = {(rcAstro.left + rcAstro.right) / 2, (rcAstro.top + rcAstro.bottom) / 2};
    auto Check = [p](const std::string& sStep) {
        const WindowDiff d = WindowAgainstFullRepaint(p);
        EXPECT_EQ(d.nPixels, 0) << sStep << ": " << d;
    };
    auto Notice = [p] {
        p->OnAgentData(DA_NOTIFY_APPEND, p->m_hAgent);
        ProcessMessages();
    };
    auto Move = [p](POINT pt) {
        MouseMoveTo(p, QPoint(pt.x, pt.y));
        ProcessMessages();
    };
    auto Click = [p](POINT pt) {
        ClickAt(p, QPoint(pt.x, pt.y));
        ProcessMessages();
    };
    const struct Case {
        const char* szWhat;
        int iTool;
        bool bCarried; // placed first, then picked up at its middle and carried
    } cases[] = {
        {"a segment placed", LT_DOT_DOT, false},
        {"a segment carried", LT_DOT_DOT, true},
        {"a ray placed", LT_DDLINE, false},
        {"a golden section placed", LT_GOLDLINE, false},
        {"a golden section carried", LT_GOLDLINE, true},
        {"a fan carried", LT_GUNSLINE, true},
    };
    for (const Case& c : cases) {
        p->FreeLines();
        p->ChartChanged();
        ProcessMessages();
        const POINT a = At(p, 12, 0.3), b = At(p, 30, 0.55);
        SetCurrentLineTool(*m_pTerminal, c.iTool);
        Move(a);
        Click(a);
        ASSERT_EQ(p->m_nLineState, 1) << c.szWhat;
        POINT grab = a;
        if (c.bCarried) {
            Move(b);
            Click(b);
            ASSERT_EQ(p->m_nLineState, 0) << c.szWhat;
            const LinePoint* q = p->m_apLines[0]->m_pPoints;
            grab = POINT {(q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2};
            Move(grab);
            ASSERT_EQ(p->m_nCursor, 2) << c.szWhat;
            Click(grab);
            ASSERT_EQ(p->m_nLineState, 2) << c.szWhat;
        }
        const std::string sWhat = c.szWhat;
        Move(POINT {grab.x + 30, grab.y + 20});
        Check(sWhat + ", moved");
        Notice();
        Check(sWhat + ", a notice repainted the chart");
        // Toward the astro table and through it, a notice between the moves.
        const POINT aPath[] = {{inTable.x + 40, inTable.y + 30}, inTable, {inTable.x + 9, inTable.y - 4}};
        for (const POINT& pt : aPath) {
            Move(pt);
            Check(sWhat + ", over the astro table");
            Notice();
        }
        Move(b);
        Check(sWhat + ", back");
        Click(b);
        EXPECT_EQ(p->m_nLineState, 0) << c.szWhat;
        Check(sWhat + ", down");
    }
    p->SetCalendarLine(false);
}

// More figures stored for the view than its table holds: the table takes 128, and every save
// writes the others back as they were; deleting all removes them too.
TEST_F(TechLinesTest, FiguresBeyondTheTableAreKeptInTheFile)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const std::string sFile = TTechForm::LineFilePath();
    LINE_OWNER owner;
    ASSERT_TRUE(p->FigureKey(&owner.sMarket, &owner.sCode));
    owner.nPeriod = CYC_DAY;
    owner.asIndexNames = {p->m_apPanes[0]->m_szName};
    const int nStored = kMaxDrawnLines + 5;
    std::vector<LKEEPER> records;
    for (int i = 0; i < nStored; i++)
        records.push_back(ArrowRecord(p, owner, p->m_apPanes[0]->m_szName, i));
    ASSERT_EQ(SaveLineRecords(sFile.c_str(), owner, records), FF_OK);
    auto prices = [this, p] {
        std::vector<float> a;
        for (const LKEEPER& rec : Stored(p))
            a.push_back(PriceOf(rec, 0));
        std::sort(a.begin(), a.end());
        return a;
    };

    p->LoadDrawnLines();
    ASSERT_EQ(p->m_nLines, static_cast<uint32_t>(kMaxDrawnLines));
    p->SaveDrawnLines();
    std::vector<float> all = prices();
    ASSERT_EQ(all.size(), static_cast<size_t>(nStored)) << "a save with a full table loses nothing";
    EXPECT_EQ(all.back(), 1000.0f + nStored - 1);

    // One deleted: that one alone leaves the file, the last five stay.
    const float fGone = p->m_apLines[3]->m_pPoints[0].price;
    p->RemoveLineEntry(3);
    p->SaveDrawnLines();
    all = prices();
    ASSERT_EQ(all.size(), static_cast<size_t>(nStored - 1));
    EXPECT_EQ(std::find(all.begin(), all.end(), fGone), all.end());
    for (int i = kMaxDrawnLines; i < nStored; i++)
        EXPECT_NE(std::find(all.begin(), all.end(), 1000.0f + i), all.end()) << i;
    // Read back, the table is full again.
    p->LoadDrawnLines();
    EXPECT_EQ(p->m_nLines, static_cast<uint32_t>(kMaxDrawnLines));

    p->DeleteAllLines();
    EXPECT_TRUE(Stored(p).empty()) << "deleting all takes those beyond the table too";
    p->SaveDrawnLines();
    EXPECT_TRUE(Stored(p).empty());
}

// An indicator switched onto a pane brings its stored figures even when the table fills up:
// those without room are kept aside and written back, and switching away and back again
// neither loses nor doubles them.
TEST_F(TechLinesTest, AnIndicatorsFiguresBeyondTheTableComeWithItAndStayInTheFile)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY, 900, 600, 3);
    ASSERT_NE(p, nullptr);
    const std::string sMain = p->m_apPanes[0]->m_szName, sA = p->m_apPanes[1]->m_szName;
    ASSERT_TRUE(sA != "RSI" && std::string(p->m_apPanes[2]->m_szName) != "RSI");
    LINE_OWNER owner;
    ASSERT_TRUE(p->FigureKey(&owner.sMarket, &owner.sCode));
    owner.nPeriod = CYC_DAY;
    owner.asIndexNames = {sMain, "RSI"};
    const int nMain = kMaxDrawnLines - 8, nRsi = 20;
    std::vector<LKEEPER> records;
    for (int i = 0; i < nMain + nRsi; i++)
        records.push_back(ArrowRecord(p, owner, i < nMain ? sMain.c_str() : "RSI", i));
    ASSERT_EQ(SaveLineRecords(p->LineFilePath().c_str(), owner, records), FF_OK);
    p->LoadDrawnLines();
    ASSERT_EQ(p->m_nLines, static_cast<uint32_t>(nMain));

    p->m_nSelPane = 1;
    p->SetIndex("RSI", 1);
    ASSERT_STREQ(p->m_apPanes[1]->m_szName, "RSI");
    EXPECT_EQ(p->m_nLines, static_cast<uint32_t>(kMaxDrawnLines));
    EXPECT_EQ(LinesOn(p, 1).size(), 8u);
    p->SaveDrawnLines();
    const std::map<std::string, int> want {{sMain, nMain}, {"RSI", nRsi}};
    EXPECT_EQ(ByIndicator(Stored(p)), want) << "a save keeps those the table had no room for";

    p->SetIndex(sA.c_str(), 1);
    p->SetIndex("RSI", 1);
    p->SaveDrawnLines();
    EXPECT_EQ(ByIndicator(Stored(p)), want) << "away and back: none lost, none doubled";
}

// A dialog whose figures were reloaded or deleted while it ran touches no figure afterwards.
TEST_F(TechLinesTest, DialogsAfterTheTableChangedTouchNoFigure)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_DOT_DOT, {At(p, 5, 0.3), At(p, 15, 0.6)});
    Place(p, LT_UPARROW, {At(p, 25, 0.5)});
    ASSERT_EQ(p->m_nLines, 2u);
    const LinePoint a0 = p->m_apLines[0]->m_pPoints[0];

    // Properties of figure 0: the figures are reloaded, then the first is replaced by a
    // new one, before OK.
    g_fnRunLineDialog = [&](TForm& form) {
        p->LoadDrawnLines();
        p->RemoveLineEntry(0);
        Place(p, LT_HORIZONTAL, {At(p, 9, 0.4)});
        return ConfirmProperties(form, "99", 0x0000FF);
    };
    ChooseInNextMenu("画线属性(&P)", nullptr);
    bool bHandled = false;
    p->FormContextPopup(p, POINT {a0.x, a0.y}, bHandled);
    ASSERT_EQ(p->m_nLines, 2u);
    for (uint32_t i = 0; i < p->m_nLines; i++) {
        EXPECT_NE(p->m_apLines[i]->m_pPoints[0].price, 99.0f) << i;
        EXPECT_NE(p->m_apLines[i]->m_crColor, 0x0000FFu) << i;
    }
    for (const LKEEPER& rec : Stored(p))
        EXPECT_NE(PriceOf(rec, 0), 99.0f);

    // A text label whose question ran while the figures were reloaded is not placed.
    g_fnRunLineDialog = [&](TForm& form) {
        p->LoadDrawnLines();
        auto& dlg = dynamic_cast<TTextLineDlg&>(form);
        dlg.Edit1->SetText("late");
        dlg.Button1->Click();
        return dlg.ModalResult();
    };
    SetCurrentLineTool(*m_pTerminal, LT_TEXT);
    EXPECT_TRUE(p->LinePress(0, At(p, 30, 0.5)));
    EXPECT_EQ(p->m_nLines, 2u);
    EXPECT_EQ(p->m_nLineState, 0);
    EXPECT_EQ(CurrentLineTool(*m_pTerminal), -1);
    for (uint32_t i = 0; i < p->m_nLines; i++)
        EXPECT_STREQ(p->m_apLines[i]->m_szText, "") << i;
    EXPECT_EQ(Stored(p).size(), 2u);
}

// The figures reloaded under the properties dialog (the chart's data came again: the file
// gives the same figures back, in another order when another was saved behind them): OK
// changes the figure the dialog was opened on, found again by what it holds, and no other.
TEST_F(TechLinesTest, PropertiesAfterTheFiguresWereReloadedChangeTheFigureAskedAbout)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const struct {
        const char* szWhat;
        int iAsked;
        bool bOthersFirst; // the file lists the others before the one asked about
    } cases[] = {{"reloaded as they were", 1, false}, {"reloaded in another order", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        p->DeleteAllLines();
        Place(p, LT_DOT_DOT, {At(p, 5, 0.3), At(p, 15, 0.6)});
        Place(p, LT_UPARROW, {At(p, 25, 0.5)});
        Place(p, LT_DOWNARROW, {At(p, 30, 0.4)});
        ASSERT_EQ(p->m_nLines, 3u);
        const uint32_t uType = p->m_apLines[c.iAsked]->m_uType;
        const POINT on = {p->m_apLines[c.iAsked]->m_pPoints[0].x, p->m_apLines[c.iAsked]->m_pPoints[0].y};
        std::vector<LKEEPER> others;
        for (uint32_t i = 0; i < p->m_nLines; i++)
            if (int(i) != c.iAsked)
                others.push_back(*p->LineRecordAt(i));
        g_fnRunLineDialog = [&](TForm& form) {
            if (c.bOthersFirst) {
                // The file lists the figure asked about last, as a save of another chart puts it.
                std::vector<LKEEPER> recs;
                for (uint32_t i = 0; i < p->m_nLines; i++)
                    recs.push_back(*p->LineRecordAt(i));
                const LKEEPER asked = recs[size_t(c.iAsked)];
                recs.erase(recs.begin() + c.iAsked);
                recs.push_back(asked);
                LINE_OWNER owner;
                owner.sMarket = asked.m_szMarket;
                owner.sCode = asked.m_szCode;
                owner.nPeriod = asked.m_nPeriod;
                owner.asIndexNames = {asked.m_szIndex};
                SaveLineRecords(TTechForm::LineFilePath().c_str(), owner, recs);
                p->LoadDrawnLines();
                const LKEEPER last = *p->LineRecordAt(p->m_nLines - 1);
                EXPECT_EQ(std::memcmp(&last, &asked, sizeof asked), 0);
            } else {
                p->LoadDrawnLines();
            }
            return ConfirmProperties(form, "99", 0x0000FF);
        };
        ChooseInNextMenu("画线属性(&P)", nullptr);
        bool bHandled = false;
        p->FormContextPopup(p, on, bHandled);
        ASSERT_EQ(p->m_nLines, 3u);
        int nChanged = 0;
        for (uint32_t i = 0; i < p->m_nLines; i++) {
            const TLine* pLine = p->m_apLines[i];
            if (pLine->m_crColor == 0x0000FFu) {
                nChanged++;
                EXPECT_EQ(pLine->m_uType, uType);
                EXPECT_FLOAT_EQ(pLine->m_pPoints[0].price, 99.0f);
            } else {
                const LKEEPER now = *p->LineRecordAt(i);
                EXPECT_TRUE(std::any_of(others.begin(), others.end(),
                                        [&](const LKEEPER& r) { return std::memcmp(&r, &now, sizeof now) == 0; }))
                    << "figure " << i << " as it was";
            }
        }
        EXPECT_EQ(nChanged, 1);
        const std::vector<LKEEPER> stored = Stored(p);
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const LKEEPER& r) { return PriceOf(r, 0) == 99.0f; }), 1);
    }
}

// The figures reloaded while the line menu is up (the chart's data came again): 删除画线 deletes
// and 画线属性 changes the figure the menu was opened on, found again by what it holds.
TEST_F(TechLinesTest, LineMenuChoicesAfterTheFiguresWereReloadedActOnTheFigureClicked)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    g_fnRunLineDialog = [](TForm& form) { return ConfirmProperties(form, "99"); };
    for (const char* szItem : {"删除画线(&E)", "画线属性(&P)"}) {
        SCOPED_TRACE(szItem);
        p->DeleteAllLines();
        Place(p, LT_UPARROW, {At(p, 5, 0.5)});
        Place(p, LT_DOWNARROW, {At(p, 25, 0.5)});
        ASSERT_EQ(p->m_nLines, 2u);
        const LKEEPER first = *p->LineRecordAt(0);
        const POINT on = {p->m_apLines[1]->m_pPoints[0].x, p->m_apLines[1]->m_pPoints[0].y};
        WhenLoopRuns([p] {
            if (!QApplication::activePopupWidget())
                return false;
            p->LoadDrawnLines();
            return true;
        });
        ChooseInNextMenu(szItem, nullptr);
        bool bHandled = false;
        p->FormContextPopup(p, on, bHandled);
        ProcessMessages();
        const bool bDelete = std::string(szItem) == "删除画线(&E)";
        ASSERT_EQ(p->m_nLines, bDelete ? 1u : 2u);
        const LKEEPER now = *p->LineRecordAt(0);
        EXPECT_EQ(std::memcmp(&now, &first, sizeof now), 0) << "the figure beside it stays";
        if (!bDelete) {
            EXPECT_EQ(p->m_apLines[1]->m_uType, static_cast<uint32_t>(LT_DOWNARROW));
            EXPECT_FLOAT_EQ(p->m_apLines[1]->m_pPoints[0].price, 99.0f);
        }
        EXPECT_EQ(Stored(p).size(), p->m_nLines);
    }
}

// Two charts are open when the first finds the drawn-line file damaged (its last record holds
// a NaN price): the readable records of the other chart's instrument and of an instrument no
// chart shows go straight back into the file, so the other chart still loads its own and
// neither chart's save drops a record or brings one back twice.
TEST_F(TechLinesTest, ADamagedFileSetAsideUnderTwoOpenChartsLosesNoRecord)
{
    TTechForm* pA = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(pA, nullptr);
    std::unique_ptr<TForm> hostB(NewHostForm(900, 600));
    auto* pPageB = new TMultiViewMain(hostB.get(), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
    ProcessMessages();
    TTechForm* pB = ShowTechChart(pPageB, pPageB->m_Panes.at(0), m_share2, CYC_DAY);
    ASSERT_NE(pB, nullptr);
    HideInfo(pB);
    auto owner = [](TTechForm* p) {
        LINE_OWNER o;
        EXPECT_TRUE(p->FigureKey(&o.sMarket, &o.sCode));
        o.nPeriod = CYC_DAY;
        o.asIndexNames = {p->m_apPanes[0]->m_szName};
        return o;
    };
    const LINE_OWNER a = owner(pA), b = owner(pB);
    LINE_OWNER c = a;
    c.sCode = "999999";
    LKEEPER damaged = ArrowRecord(pA, a, a.asIndexNames[0].c_str(), 9);
    damaged.m_afPrice[0] = std::numeric_limits<float>::quiet_NaN();
    const std::string sFile = TTechForm::LineFilePath();
    ASSERT_TRUE(WriteFileReplacing(sFile.c_str(), BuildLineRecords({ArrowRecord(pA, a, a.asIndexNames[0].c_str(), 1),
        ArrowRecord(pB, b, b.asIndexNames[0].c_str(), 2), ArrowRecord(pA, c, "K", 3), damaged}).c_str(), 8 + 4 * 356));
    CMsgBoxRecorder boxes;

    pA->LoadDrawnLines();
    EXPECT_EQ(pA->m_nLines, 1u);
    EXPECT_TRUE(FileExists((sFile + ".damaged").c_str()));
    pB->LoadDrawnLines();
    EXPECT_EQ(pB->m_nLines, 1u) << "the other chart still finds its figure";
    Place(pA, LT_DOWNARROW, {At(pA, 8, 0.5)});
    Place(pB, LT_DOWNARROW, {At(pB, 8, 0.5)});

    std::vector<LKEEPER> all;
    ASSERT_EQ(ReadLineRecordFile(sFile.c_str(), &all), FF_OK);
    std::map<std::string, int> perCode;
    std::multiset<float> prices;
    for (const LKEEPER& rec : all) {
        perCode[rec.m_szCode]++;
        prices.insert(PriceOf(rec, 0));
    }
    EXPECT_EQ(perCode, (std::map<std::string, int> {{a.sCode, 2}, {b.sCode, 2}, {c.sCode, 1}}));
    for (float f : {1001.0f, 1002.0f, 1003.0f})
        EXPECT_EQ(prices.count(f), 1u) << f;
    // The notice tells what became of the records.
    ProcessMessages();
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_NE(boxes.m_aCalls[0].sText.find("3 条记录已写回"), std::string::npos) << boxes.m_aCalls[0].sText;
}

// Deleting another figure from the line menu while a trend line is half placed leaves the
// placement going: the next press finishes it and both the file and the table hold it.
TEST_F(TechLinesTest, DeletingAnotherFigureFromTheMenuKeepsAPlacementGoing)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    Place(p, LT_UPARROW, {At(p, 4, 0.5)});
    ASSERT_EQ(p->m_nLines, 1u);
    const POINT on = {p->m_apLines[0]->m_pPoints[0].x, p->m_apLines[0]->m_pPoints[0].y + 2};
    SetCurrentLineTool(*m_pTerminal, LT_DOT_DOT);
    EXPECT_TRUE(p->LinePress(0, At(p, 10, 0.3)));
    ASSERT_EQ(p->m_nLineState, 1);
    ChooseInNextMenu("删除画线(&E)", nullptr);
    QWidget* pWidget = ClientWidget(p);
    ASSERT_NE(pWidget, nullptr);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(on.x, on.y), pWidget->mapToGlobal(QPoint(on.x, on.y)));
    QApplication::sendEvent(pWidget, &request);
    ProcessMessages();
    ASSERT_EQ(p->m_nLines, 1u) << "the arrow is gone";
    EXPECT_EQ(p->m_apLines[0]->m_uType, static_cast<unsigned>(LT_DOT_DOT));
    EXPECT_EQ(p->m_nLineState, 1) << "the placement goes on";
    EXPECT_EQ(p->m_nCurLine, 0);
    p->LineMove(At(p, 20, 0.4));
    EXPECT_TRUE(p->LinePress(0, At(p, 20, 0.4)));
    EXPECT_EQ(p->m_nLineState, 0);
    ASSERT_EQ(Stored(p).size(), 1u);
    EXPECT_EQ(Stored(p)[0].m_uType, LT_DOT_DOT);
}

namespace {

// The chart's MA chained on the main pane with its last average over one bar: the close,
// drawn over everything before it as one pixel per bar. Its variable, or null.
CMqIndexVariable* ShowCloseCurve(TTechForm* p)
{
    p->SetIndex("MA", 1);
    CMqIndex* pMa = p->m_apPanes[0];
    while (pMa && std::strcmp(pMa->m_szName, "MA") != 0)
        pMa = pMa->m_pNextIndex;
    if (!pMa || pMa->GetParamCount() == 0)
        return nullptr;
    const UINT uLast = pMa->GetParamCount() - 1;
    CMqIndexParam param = *pMa->GetParam(uLast);
    param.m_dValue = 1;
    pMa->SetParam(uLast, param);
    p->ComputeMain(pMa, TTechForm::CALC_CHAIN, false, false);
    CMqIndexVariable* pClose = pMa->GetFirstVariable();
    if (!pClose)
        return nullptr;
    while (pClose->m_pNext)
        pClose = pClose->m_pNext;
    pClose->m_byStyle = VS_POINTDOT;
    pClose->m_uLineThick = 1;
    return pClose;
}

// Anchors at the closes of the shown bars (prices kept as floats) that do not land on a pixel
// of the close curve in the back buffer, and how many were tried.
int AnchorsOffTheCloseCurve(TTechForm* p, COLORREF crClose, int* pnChecked)
{
    const NameTableRow* pRow = p->MainNameRow();
    const double dDiv = pRow && pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
    std::unique_ptr<TLine> pLine(CreateLineTool(LT_UPARROW));
    pLine->m_Context.m_nPane = 0;
    p->SetLineContext(pLine.get());
    const TechLayout& L = p->m_Layout;
    int nOff = 0;
    *pnChecked = 0;
    for (uint32_t i = L.uFirst; i < L.uFirst + L.uVisible && i < p->m_nTimes; i++) {
        const int j = FindBarByTime(p->m_aBars, static_cast<int>(p->m_nBars), p->m_pTimes[i]);
        if (j < 0)
            continue;
        LinePoint pt {0, 0, p->m_pTimes[i], static_cast<float>(p->m_aBars[j].m_uClose / dDiv), 1};
        if (!pt.ToScreen(pLine->m_Context))
            return -1;
        (*pnChecked)++;
        const unsigned char* pb = p->m_Dib.PixelBits(pt.x, pt.y);
        if (!pb || RGB(pb[2], pb[1], pb[0]) != crClose)
            nOff++;
    }
    return nOff;
}

} // namespace

// An anchor at a bar's close lands on the pixel where the close curve passes that bar, at
// every zoom level and with the axis upright or reversed: figures and curves place columns
// and rows alike.
TEST_F(TechLinesTest, AnAnchorAtACloseLiesOnTheCloseCurveAtEveryZoomLevel)
{
    UseDemoColors();
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const CMqIndexVariable* pClose = ShowCloseCurve(p);
    ASSERT_NE(pClose, nullptr);
    const COLORREF crClose = pClose->GetColor();
    ASSERT_NE(crClose, ColorScheme[CLR_BACKGROUND]);
    for (const bool bReversed : {false, true}) {
        p->m_bAxisReversed = bReversed;
        for (int iLevel = 0; iLevel < kZoomLevels; iLevel++) {
            p->m_nZoomLevel = iLevel;
            p->ChartChanged();
            p->Update();
            ASSERT_EQ(p->m_Layout.aPanes[0].bReversed, bReversed);
            int nChecked = 0;
            const int nOff = AnchorsOffTheCloseCurve(p, crClose, &nChecked);
            EXPECT_GT(nChecked, 0) << "zoom level " << iLevel << (bReversed ? " reversed" : "");
            EXPECT_EQ(nOff, 0) << "of " << nChecked << " anchors at zoom level " << iLevel
                               << (bReversed ? " reversed" : "");
        }
    }
}

// Narrow ranges of high prices, where a float's step is a good part of a row: an anchor at a
// close lies on the close curve, an anchor set at a row by a press stays on that row, and a
// figure picked up and put down where it was picked up keeps its rows and prices.
TEST_F(TechLinesTest, AnchorsKeepTheirRowsAtNarrowRangesOfHighPrices)
{
    UseDemoColors();
    const struct Case {
        double dLow, dSpan;
        int h; // the chart's height: the main pane alone takes it
    } cases[] = {{3000, 2, 470}, {19500, 20, 670}, {60000, 100, 770}};
    for (const Case& c : cases) {
        TTechForm* p = OpenChart(m_share, CYC_DAY, 900, c.h, 1);
        ASSERT_NE(p, nullptr);
        const NameTableRow* pRow = p->MainNameRow();
        ASSERT_NE(pRow, nullptr);
        const double dDiv = pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
        ASSERT_GT(p->m_nBars, 20u);
        // Closes over the span, wandering so that they fall anywhere within their rows.
        for (uint32_t i = 0; i < p->m_nBars; i++) {
            const double f = 0.5 + 0.5 * std::sin(i * 0.37) * std::cos(i * 0.011);
            BarRecord& bar = p->m_aBars[i];
            bar.m_uClose = static_cast<DWORD>(std::lround((c.dLow + c.dSpan * f) * dDiv));
            bar.m_uOpen = bar.m_uHigh = bar.m_uLow = bar.m_uClose;
        }
        const CMqIndexVariable* pClose = ShowCloseCurve(p);
        ASSERT_NE(pClose, nullptr);
        p->RecalcIndicators(nullptr, false);
        for (const bool bReversed : {false, true}) {
            const std::string sCase = std::to_string(c.dLow) + (bReversed ? " reversed" : "");
            p->m_bAxisReversed = bReversed;
            p->FreeLines();
            p->ChartChanged();
            p->Update();
            const TechPaneLayout& pane = p->m_Layout.aPanes[0];
            ASSERT_LT(pane.dMax - pane.dMin, c.dSpan * 1.1) << sCase;
            ASSERT_GT(pane.dMin, c.dLow * 0.99) << sCase;
            int nChecked = 0;
            EXPECT_EQ(AnchorsOffTheCloseCurve(p, pClose->GetColor(), &nChecked), 0) << sCase << " of " << nChecked;
            EXPECT_GT(nChecked, 20) << sCase;

            // An up arrow pressed at every other row of the plot.
            const RECT rcPlot = p->PanePlotRect(0);
            const int x = p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 7);
            int nRows = 0, nMoved = 0;
            for (int y = rcPlot.top + g_nBarShift; y < rcPlot.bottom - kPlotBottomGap; y += 2) {
                Place(p, LT_UPARROW, {POINT {x, y}});
                ASSERT_EQ(p->m_nLines, 1u);
                nRows++;
                nMoved += p->m_apLines[0]->m_pPoints[0].y != y;
                p->RemoveLineEntry(0);
            }
            EXPECT_EQ(nMoved, 0) << sCase << ": of " << nRows << " arrows off their rows";

            // Segments picked up at their middle and put down there.
            SetCurrentLineTool(*m_pTerminal, -1);
            nMoved = 0;
            for (int k = 0; k < 12; k++) {
                p->FreeLines();
                Place(p, LT_DOT_DOT, {At(p, 3 + k, 0.05 + 0.07 * k), At(p, 30 + k, 0.9 - 0.05 * k)});
                ASSERT_EQ(p->m_nLines, 1u);
                TLine* pLine = p->m_apLines[0];
                const LinePoint a0 = pLine->m_pPoints[0], a1 = pLine->m_pPoints[1];
                const POINT mid = {(a0.x + a1.x) / 2, (a0.y + a1.y) / 2};
                ASSERT_EQ(p->LineHoverMode(mid), 2) << sCase << " " << k;
                ASSERT_TRUE(p->LinePress(0, mid));
                ASSERT_EQ(p->m_nLineState, 2);
                EXPECT_TRUE(p->LinePress(0, mid));
                ASSERT_EQ(pLine->m_nState, LINE_PLACED);
                const LinePoint b0 = pLine->m_pPoints[0], b1 = pLine->m_pPoints[1];
                if (b0.y != a0.y || b1.y != a1.y || b0.x != a0.x || b1.x != a1.x || b0.time != a0.time
                    || b1.time != a1.time) {
                    nMoved++;
                    ADD_FAILURE() << sCase << " " << k << ": " << a0.x << "," << a0.y << " " << a1.x << "," << a1.y
                                  << " put down at " << b0.x << "," << b0.y << " " << b1.x << "," << b1.y;
                }
            }
            EXPECT_EQ(nMoved, 0) << sCase << ": segments moved by their own drop";
        }
    }
}

// Over every column of the plot, the chart's slot under the column, the bar a figure takes
// there and the bar the painter centres in that column's slot are one.
TEST_F(TechLinesTest, HitTestsAndThePainterAgreeOnTheBarUnderEachColumn)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    std::unique_ptr<TLine> pLine(CreateLineTool(LT_UPARROW));
    ASSERT_NE(pLine, nullptr);
    pLine->m_Context.m_nPane = 0;
    for (int iLevel : {0, 3, 8, 12, 16, 22, 28}) {
        p->m_nZoomLevel = iLevel;
        p->m_nFirstBar = 5;
        p->ChartChanged();
        p->Update();
        p->SetLineContext(pLine.get());
        const TechLayout& L = p->m_Layout;
        const int y = (L.aPanes[0].rcPlot.top + L.aPanes[0].rcPlot.bottom) / 2;
        int nColumns = 0;
        for (int x = L.nLeft; x < L.nRight; x++) {
            const int iSlot = p->SlotAtPoint(POINT {x, y});
            if (iSlot < 0)
                continue;
            nColumns++;
            LinePoint pt {x, y, 0, 0, 2};
            ASSERT_TRUE(pt.FromScreen(pLine->m_Context, false)) << iLevel << " " << x;
            EXPECT_EQ(pt.time, p->m_pTimes[iSlot]) << "zoom level " << iLevel << " column " << x;
            // The slot's centre column lies in the slot: a bar is drawn where it is hit.
            const int xc = p->SlotCentreX(iSlot);
            if (L.Pitch() >= 1) {
                EXPECT_EQ(p->SlotAtX(xc), iSlot) << "zoom level " << iLevel << " column " << x;
            }
            LinePoint centre {0, 0, p->m_pTimes[iSlot], 0, 1};
            ASSERT_TRUE(centre.ToScreen(pLine->m_Context));
            EXPECT_EQ(centre.x, xc) << "zoom level " << iLevel << " slot " << iSlot;
        }
        EXPECT_GT(nColumns, 0) << iLevel;
    }
}

// With the axis reversed a press stores the price the axis reads at its row (the higher press
// the lower price), a figure carried down takes the higher prices under its new rows, and
// turning the axis upright again leaves it on the same bars and prices.
TEST_F(TechLinesTest, UnderReversalTheMouseSetsThePricesUnderIt)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    p->m_bAxisReversed = 1;
    p->ChartChanged();
    p->Update();
    const TechPaneLayout& pane = p->m_Layout.aPanes[0];
    ASSERT_TRUE(pane.bReversed);
    const double dRowValue = (pane.dMax - pane.dMin) / (pane.rcPlot.bottom - pane.rcPlot.top - g_nBarShift);
    auto expectAt = [&](const char* szStep, const POINT(&pts)[2]) {
        const std::vector<LKEEPER> stored = Stored(p);
        ASSERT_EQ(stored.size(), 1u) << szStep;
        for (int k = 0; k < 2; k++) {
            const float f = PriceOf(stored[0], k);
            EXPECT_NEAR(f, PaneValueAtY(pts[k].y, pane.rcPlot.top, pane.rcPlot.bottom, pane.dMin, pane.dMax, true),
                        dRowValue)
                << szStep << " anchor " << k;
            EXPECT_EQ(pane.Row(f), pts[k].y) << szStep << " anchor " << k;
        }
        EXPECT_LT(PriceOf(stored[0], 0), PriceOf(stored[0], 1)) << szStep << ": the higher press, the lower price";
    };
    const POINT placed[2] = {At(p, 5, 0.25), At(p, 15, 0.6)};
    Place(p, LT_DOT_DOT, {placed[0], placed[1]});
    expectAt("placed", placed);

    // Carried four slots right and 30 rows down.
    const POINT mid = {(placed[0].x + placed[1].x) / 2, (placed[0].y + placed[1].y) / 2};
    ASSERT_EQ(p->LineHoverMode(mid), 2);
    EXPECT_TRUE(p->LinePress(0, mid));
    const int iFirst = static_cast<int>(p->FirstVisibleBar());
    const int dx = p->SlotCentreX(iFirst + 9) - p->SlotCentreX(iFirst + 5);
    const POINT to = {mid.x + dx, mid.y + 30};
    p->LineMove(to);
    EXPECT_TRUE(p->LinePress(0, to));
    const POINT carried[2] = {{placed[0].x + dx, placed[0].y + 30}, {placed[1].x + dx, placed[1].y + 30}};
    expectAt("carried", carried);
    const std::vector<LKEEPER> stored = Stored(p);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(TimeOf(stored[0], 0), SlotTime(p, 9));
    EXPECT_EQ(TimeOf(stored[0], 1), SlotTime(p, 19));

    // Upright again: the same bars and prices, at the rows the upright axis gives them.
    p->N37Click(p->N37);
    ASSERT_FALSE(pane.bReversed);
    const TLine* pLine = p->m_apLines[0];
    for (int k = 0; k < 2; k++) {
        const LinePoint& a = pLine->m_pPoints[k];
        EXPECT_EQ(a.time, TimeOf(stored[0], k)) << k;
        EXPECT_EQ(a.price, PriceOf(stored[0], k)) << k;
        EXPECT_EQ(a.x, carried[k].x) << k;
        EXPECT_EQ(a.y, pane.Row(a.price)) << k;
    }
    EXPECT_EQ(p->LineHoverMode(POINT {pLine->m_pPoints[0].x, pane.Row(pLine->m_pPoints[0].price)}), 6);
}

// With the axis reversed a figure stands at the row of its price and is drawn mirrored (an up
// arrow's tip toward the higher prices, now below its anchor; a label hangs above its anchor,
// its text upright as before; a golden section's levels labelled with the prices of their
// rows), and the hit test finds it where it is drawn.
TEST_F(TechLinesTest, UnderReversalFiguresAreDrawnMirroredAndHitWhereDrawn)
{
    UseDemoColors();
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const NameTableRow* pRow = p->MainNameRow();
    ASSERT_NE(pRow, nullptr);
    const double dDiv = pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
    auto closeAt = [&](int iSlot) {
        const int j = FindBarByTime(p->m_aBars, static_cast<int>(p->m_nBars), SlotTime(p, iSlot));
        return j >= 0 ? static_cast<float>(p->m_aBars[j].m_uClose / dDiv) : 0.0f;
    };
    // The pixels of a figure drawn alone on the chart's background, relative to its first
    // anchor's screen point.
    auto drawn = [&](TLine* pLine) {
        CANVAS canvas(p->m_Dib.m_nWidth, p->m_Dib.m_nHeight);
        const RECT rcAll = {0, 0, p->m_Dib.m_nWidth, p->m_Dib.m_nHeight};
        HBRUSH hBack = CreateSolidBrush(ColorScheme[CLR_BACKGROUND]);
        FillRect(canvas.hdc, &rcAll, hBack);
        DeleteObject(hBack);
        const QRgb back = canvas.Image().pixel(0, 0);
        pLine->Recalc();
        pLine->Draw(canvas.hdc, false);
        std::vector<POINT> changed;
        for (const auto& [x, y] : PixelsNotOf(canvas.Image(), back))
            changed.push_back(POINT {x - pLine->m_pPoints[0].x, y - pLine->m_pPoints[0].y});
        return changed;
    };
    // A figure of the type at the closes of slots 10 and 20, in the chart's table.
    auto add = [&](unsigned uType) {
        TLine* pLine = CreateLineTool(uType);
        pLine->m_Context.m_nPane = 0;
        pLine->m_nState = LINE_PLACED;
        for (unsigned k = 0; k < pLine->m_uPointCount; k++) {
            const int iSlot = 10 + 10 * static_cast<int>(k);
            pLine->m_pPoints[k] = LinePoint {0, 0, SlotTime(p, iSlot), closeAt(iSlot), 1};
        }
        std::strcpy(pLine->m_szText, "Ag");
        pLine->m_sizeText = pLine->MeasureLabel(p->m_Dib.m_hDC);
        p->m_apLines[p->m_nLines++] = pLine;
        p->m_nCurLine = static_cast<int32_t>(p->m_nLines);
        p->SetLineContext(pLine);
        return pLine;
    };
    // Farthest drawn row below and above the anchor: kAny unchecked, kNone no pixel on that side.
    constexpr int kAny = -2, kNone = -1;
    struct Case {
        unsigned uType;
        int nDown;
        int nUp;
    };
    const Case cases[] = {
        {LT_DOT_DOT, kAny, kAny},     {LT_UPARROW, 9, 3},           {LT_DOWNARROW, 3, 9},
        {LT_TOPLEFTARROW, 8, 4},      {LT_BOTTOMRIGHTARROW, 4, 8},  {LT_ANGULARBISECTORUP, kAny, 0},
        {LT_ANGULARBISECTORDOWN, 0, kAny}, {LT_TEXT, kNone, kAny},   {LT_GOLDLINE, kAny, kAny},
    };
    auto expectExtent = [](int nGot, int nWant, unsigned uType, const char* szSide) {
        if (nWant == kNone) {
            EXPECT_LT(nGot, 0) << uType << ": nothing " << szSide << " the anchor";
        } else if (nWant != kAny) {
            EXPECT_EQ(nGot, nWant) << uType << " " << szSide;
        }
    };
    // The label's pixels upright, relative to its anchor.
    ASSERT_FALSE(p->m_Layout.aPanes[0].bReversed);
    const std::vector<POINT> uprightText = drawn(add(LT_TEXT));
    ASSERT_FALSE(uprightText.empty());
    p->RemoveLineEntry(0);

    p->m_bAxisReversed = 1;
    p->ChartChanged();
    p->Update();
    const TechPaneLayout& pane = p->m_Layout.aPanes[0];
    ASSERT_TRUE(pane.bReversed);
    for (const Case& c : cases) {
        TLine* pLine = add(c.uType);
        const std::vector<POINT> changed = drawn(pLine);
        ASSERT_FALSE(changed.empty()) << c.uType;
        EXPECT_EQ(pLine->m_pPoints[0].y, pane.Row(closeAt(10))) << c.uType << ": the anchor at its price's row";
        EXPECT_EQ(pLine->m_pPoints[0].x, p->SlotCentreX(static_cast<int>(p->FirstVisibleBar()) + 10)) << c.uType;
        int nDown = std::numeric_limits<int>::min(), nUp = std::numeric_limits<int>::min();
        for (const POINT& d : changed) {
            nDown = std::max<int>(nDown, d.y);
            nUp = std::max<int>(nUp, -d.y);
        }
        expectExtent(nDown, c.nDown, c.uType, "below");
        expectExtent(nUp, c.nUp, c.uType, "above");
        if (c.uType == LT_TEXT) {
            // The same text, not turned over: the upright pixels moved up by the label's height.
            std::vector<POINT> moved;
            for (const POINT& d : uprightText)
                moved.push_back(POINT {d.x, d.y - pLine->m_sizeText.cy});
            auto less = [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
            std::vector<POINT> got = changed;
            std::sort(moved.begin(), moved.end(), less);
            std::sort(got.begin(), got.end(), less);
            EXPECT_TRUE(std::equal(moved.begin(), moved.end(), got.begin(), got.end(),
                                   [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; }));
        }
        if (c.uType == LT_GOLDLINE) {
            // Each level's label reads the price the axis shows at its row (to within the row:
            // the label keeps the level's place between rows); 0 % and 100 % are
            // the anchors' prices, 38.2 % lies between them.
            const double dRowValue = (pane.dMax - pane.dMin) / (pane.rcPlot.bottom - pane.rcPlot.top - g_nBarShift);
            const LinePoint* d = pLine->m_pDerived;
            for (int k = 0; k < 7; k++) {
                EXPECT_NEAR(d[2 * k].price,
                            PaneValueAtY(d[2 * k].y, pane.rcPlot.top, pane.rcPlot.bottom, pane.dMin, pane.dMax, true),
                            dRowValue)
                    << "level " << k;
            }
            EXPECT_NEAR(d[0].price, pLine->m_pPoints[0].price, dRowValue);
            EXPECT_NEAR(d[2].price, pLine->m_pPoints[1].price, dRowValue);
            EXPECT_GE(d[4].price, std::min(pLine->m_pPoints[0].price, pLine->m_pPoints[1].price) - dRowValue);
            EXPECT_LE(d[4].price, std::max(pLine->m_pPoints[0].price, pLine->m_pPoints[1].price) + dRowValue);
        }
        // The hit test finds the figure in the middle of its drawn pixels (a golden section
        // on its first level).
        int nLeft = changed[0].x, nRight = changed[0].x;
        for (const POINT& d : changed) {
            nLeft = std::min<int>(nLeft, d.x);
            nRight = std::max<int>(nRight, d.x);
        }
        const int dyHit = c.uType == LT_GOLDLINE ? 0 : (nDown - nUp) / 2;
        const POINT pt = {pLine->m_pPoints[0].x + (nLeft + nRight) / 2, pLine->m_pPoints[0].y + dyHit};
        EXPECT_NE(p->LineHoverMode(pt), 0) << c.uType << " at " << pt.x << "," << pt.y;
        p->RemoveLineEntry(0);
    }
}

namespace {

// Every figure's anchors and derived points, screen and data alike.
std::vector<std::tuple<int, int, uint32_t, float, int>> FigurePoints(const TTechForm* p)
{
    std::vector<std::tuple<int, int, uint32_t, float, int>> points;
    for (uint32_t i = 0; i < p->m_nLines; i++) {
        const TLine* pLine = p->m_apLines[i];
        for (unsigned k = 0; k < pLine->m_uPointCount; k++) {
            const LinePoint& a = pLine->m_pPoints[k];
            points.emplace_back(a.x, a.y, a.time, a.price, a.flag);
        }
        for (unsigned k = 0; k < pLine->m_uDerivedCount; k++) {
            const LinePoint& d = pLine->m_pDerived[k];
            points.emplace_back(d.x, d.y, d.time, d.price, d.flag);
        }
    }
    return points;
}

// The chart's view changes without a paint: zoom, scroll, or the main pane made shorter.
struct VIEW_CHANGE {
    const char* szWhat;
    void (*pfnChange)(TTechForm* p);
};
const VIEW_CHANGE kViewChanges[] = {
    {"zoom in", [](TTechForm* p) { p->m_nZoomLevel = std::min(p->m_nZoomLevel + 4, kZoomLevels - 1); }},
    {"scroll", [](TTechForm* p) { p->m_nFirstBar = p->m_nFirstBar > 6 ? p->m_nFirstBar - 6 : p->m_nFirstBar + 6; }},
    {"pane shortened", [](TTechForm* p) { p->m_rcPanes[0].top += 60; }},
    {"zoom out", [](TTechForm* p) { p->m_nZoomLevel = std::max(p->m_nZoomLevel - 6, 0); }},
};

} // namespace

// After the view moves (zoom, scroll, a pane's new size) and before any paint, the mouse finds
// each figure where the next paint draws it: the layout's rebuild moved the figures' points.
TEST_F(TechLinesTest, AfterAViewChangeTheMouseFindsFiguresWhereTheNextPaintDrawsThem)
{
    UseDemoColors();
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    p->m_nZoomLevel = 12;
    p->ChartChanged();
    p->Update();
    Place(p, LT_DOT_DOT, {At(p, 5, 0.3), At(p, 15, 0.6)});
    Place(p, LT_UPARROW, {At(p, 10, 0.8)});
    ASSERT_EQ(p->m_nLines, 2u);
    TLine* pSegment = p->m_apLines[0];
    TLine* pArrow = p->m_apLines[1];
    for (const VIEW_CHANGE& c : kViewChanges) {
        const LinePoint a0 = pSegment->m_pPoints[0], a1 = pSegment->m_pPoints[1], m = pArrow->m_pPoints[0];
        c.pfnChange(p);
        p->ChartChanged();
        // Where the figures stand on the new layout.
        LinePoint s0 = a0, s1 = a1, s2 = m;
        ASSERT_TRUE(s0.ToScreen(pSegment->m_Context) && s1.ToScreen(pSegment->m_Context)
                    && s2.ToScreen(pArrow->m_Context));
        ASSERT_TRUE(s0.x != a0.x || s0.y != a0.y) << c.szWhat << ": the change moves the figure";
        const POINT mid = {(s0.x + s1.x) / 2, (s0.y + s1.y) / 2};
        EXPECT_EQ(p->LineHoverMode(POINT {s1.x, s1.y}), 6) << c.szWhat << ": the segment's anchor";
        EXPECT_EQ(p->LineHoverMode(mid), 2) << c.szWhat << ": the segment's body";
        EXPECT_EQ(p->LineHoverMode(POINT {s2.x, s2.y}), 6) << c.szWhat << ": the arrow";
        EXPECT_EQ(p->LineHoverMode(POINT {(a0.x + a1.x) / 2 + 40, (a0.y + a1.y) / 2 - 40}), 0) << c.szWhat;

        // The next paint draws them there: the segment's middle and the arrow's glyph change
        // the chart's pixels there, and the figures' points stay as the mouse found them.
        const auto before = FigurePoints(p);
        CANVAS canvas(p->m_rcChart.right, p->m_rcChart.bottom);
        p->Compose(canvas.hdc, p->m_rcChart);
        const QImage shown = canvas.Image();
        auto drawnAt = [&](int x, int y) {
            const unsigned char* pb = p->m_Dib.PixelBits(x, y);
            return pb && shown.pixel(x, y) != qRgb(pb[2], pb[1], pb[0]);
        };
        EXPECT_TRUE(drawnAt(mid.x - 1, mid.y) || drawnAt(mid.x, mid.y) || drawnAt(mid.x + 1, mid.y))
            << c.szWhat << ": the segment's middle";
        int nGlyph = 0;
        for (int y = s2.y - 9; y <= s2.y + 3; y++)
            for (int x = s2.x - 4; x <= s2.x + 4; x++)
                nGlyph += drawnAt(x, y);
        EXPECT_GT(nGlyph, 0) << c.szWhat << ": the arrow's glyph";
        EXPECT_TRUE(FigurePoints(p) == before) << c.szWhat << ": the paint moved a figure";
    }
}

// A paint draws the figures and changes none of them: every tool's anchors and derived points
// are the same before and after two paints that follow a view change.
TEST_F(TechLinesTest, PaintingChangesNoFigure)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    p->m_nZoomLevel = 12;
    p->ChartChanged();
    p->Update();
    const NameTableRow* pRow = p->MainNameRow();
    ASSERT_NE(pRow, nullptr);
    const double dDiv = pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
    for (unsigned uType = LT_DDLINE; uType <= LT_COMPLEXPERLINE; uType++) {
        TLine* pLine = CreateLineTool(uType);
        if (!pLine)
            continue;
        pLine->m_Context.m_nPane = 0;
        pLine->m_nState = LINE_PLACED;
        for (unsigned k = 0; k < pLine->m_uPointCount; k++) {
            const int iSlot = 8 + 14 * static_cast<int>(k);
            const int j = FindBarByTime(p->m_aBars, static_cast<int>(p->m_nBars), SlotTime(p, iSlot));
            ASSERT_GE(j, 0);
            pLine->m_pPoints[k] = LinePoint {0, 0, SlotTime(p, iSlot), static_cast<float>(p->m_aBars[j].m_uClose / dDiv), 1};
        }
        std::strcpy(pLine->m_szText, "Ag");
        pLine->m_sizeText = pLine->MeasureLabel(p->m_Dib.m_hDC);
        pLine->m_bHighlight = uType % 2;
        p->m_apLines[p->m_nLines++] = pLine;
        p->SetLineContext(pLine);
    }
    p->m_nCurLine = static_cast<int32_t>(p->m_nLines);
    ASSERT_EQ(p->m_nLines, 26u);
    for (const VIEW_CHANGE& c : kViewChanges) {
        c.pfnChange(p);
        p->ChartChanged();
        const auto before = FigurePoints(p);
        for (int n = 0; n < 2; n++) {
            CANVAS canvas(p->m_rcChart.right, p->m_rcChart.bottom);
            p->Compose(canvas.hdc, p->m_rcChart);
        }
        EXPECT_TRUE(FigurePoints(p) == before) << c.szWhat;
    }
}

// The line menu and its question run loops, in which the quote cycling may page the chart to
// the next instrument (its key down and key up are posted to the chart). A choice made after
// that is not taken for the figures of the instrument shown then.
TEST_F(TechLinesTest, LineMenuChoicesAreDroppedWhenTheChartPagedOnMeanwhile)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const struct {
        const char* szItem;
        bool bInQuestion; // paged while the question is up, else while the menu is
    } cases[] = {{"全部删除(&A)", true}, {"删除画线(&E)", false}, {"画线属性(&P)", false}};
    g_fnRunLineDialog = [](TForm& form) { return ConfirmProperties(form, "12.5"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szItem);
        // Two figures on the next instrument, two on this one.
        const auto [next, nextStored] = TwoFiguresHereAndOnTheNext(p);
        ASSERT_EQ(nextStored.size(), 2u);
        ASSERT_TRUE(p->Stock() == m_share);
        ASSERT_EQ(p->m_nLines, 2u);
        const POINT on = {p->m_apLines[1]->m_pPoints[0].x, p->m_apLines[1]->m_pPoints[0].y};

        WhenLoopRuns([p, c] {
            if (!QApplication::activePopupWidget())
                return false;
            if (!c.bInQuestion)
                PageChart(p, VK_NEXT);
            return true;
        });
        ChooseInNextMenu(c.szItem, nullptr);
        const MessageBoxRecorder fnSaved = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
            PageChart(p, VK_NEXT);
            return IDYES;
        });
        bool bHandled = false;
        p->FormContextPopup(p, on, bHandled);
        SetMessageBoxRecorder(fnSaved);
        ProcessMessages();
        ASSERT_TRUE(p->Stock() == next);
        EXPECT_EQ(p->m_nLines, 2u) << "the figures of the instrument shown now stay";
        const std::vector<LKEEPER> after = Stored(p);
        EXPECT_EQ(after.size(), 2u);
        for (size_t i = 0; i < after.size() && i < nextStored.size(); i++)
            EXPECT_EQ(std::memcmp(&after[i], &nextStored[i], sizeof(LKEEPER)), 0) << "record " << i << " unchanged";
        PageChart(p, VK_PRIOR);
    }
}

// PgDn goes down in the chart, then the focus moves to another window, which gets the key-up.
// The focus loss loads the instrument stepped to: the chart shows its bars and its figures,
// and a figure drawn then is stored beside that instrument's own figures, not over them.
TEST_F(TechLinesTest, APageStepWhoseKeyUpWentElsewhereLoadsTheInstrumentOnFocusLoss)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const auto [next, nextStored] = TwoFiguresHereAndOnTheNext(p);
    ASSERT_EQ(nextStored.size(), 2u);
    ASSERT_TRUE(p->Stock() == m_share);
    auto* pOther = new TEdit(m_pHost);
    pOther->SetParent(m_pHost);
    p->SetFocus();
    ProcessMessages();
    ASSERT_TRUE(p->Focused());
    auto send = [](QEvent::Type type, bool bRepeat) {
        QWidget* pFocus = QApplication::focusWidget();
        ASSERT_NE(pFocus, nullptr);
        QKeyEvent key(type, Qt::Key_PageDown, Qt::NoModifier, QString(), bRepeat);
        QApplication::sendEvent(pFocus, &key);
        ProcessMessages();
    };
    send(QEvent::KeyPress, false);
    ASSERT_TRUE(p->Stock() == next);
    pOther->SetFocus();
    ProcessMessages();
    ASSERT_FALSE(p->Focused());
    send(QEvent::KeyRelease, false); // to the window that has the focus now

    const BarRecord* pBars = nullptr;
    const UINT nBars = AgentItems<BarRecord>(p->m_hAgent, &pBars);
    const CDataAgent* pAgent = AgentOf(p->m_hAgent);
    ASSERT_NE(pAgent, nullptr);
    EXPECT_TRUE(pAgent->m_stock == next) << "the bars are those of the instrument named";
    ASSERT_GT(nBars, 0u);
    ASSERT_EQ(p->m_nBars, nBars);
    EXPECT_EQ(p->m_aBars[nBars - 1].m_uClose, pBars[nBars - 1].m_uClose);
    EXPECT_EQ(p->m_nLines, 2u) << "its figures";

    Place(p, LT_UPARROW, {At(p, 10, 0.3)});
    const std::vector<LKEEPER> after = Stored(p);
    EXPECT_EQ(after.size(), 3u);
    for (const LKEEPER& rec : nextStored) {
        const bool bKept = std::any_of(after.begin(), after.end(), [&rec](const LKEEPER& a) {
            return a.m_uType == rec.m_uType && a.m_auTime[0] == rec.m_auTime[0] && a.m_afPrice[0] == rec.m_afPrice[0];
        });
        EXPECT_TRUE(bKept) << "the instrument's own figure of type " << rec.m_uType << " is still stored";
    }
    PageChart(p, VK_PRIOR);
    EXPECT_EQ(Stored(p).size(), 2u) << "the first instrument's figures stay its own";
}

// "全部删除" of the palette and of the main window's menu asks first; the quote cycling of the
// main window's timer may page the chart on while the question is up. A Yes then deletes
// nothing: the figures of the instrument shown now were not asked about. Unpaged, Yes
// deletes the chart's figures.
TEST_F(TechLinesTest, DeleteAllFromThePaletteOrTheMenuSparesTheInstrumentPagedToDuringTheQuestion)
{
    TTechForm* p = OpenChart(m_share, CYC_DAY);
    ASSERT_NE(p, nullptr);
    TMFrame& frame = *m_pFrame;
    TMFrameAccess::m_pPage(frame) = m_pPage;
    const int nSavedPageTime = g_nPageTime;
    const uint32_t uSavedLastPage = g_nLastPageTick;
    CScopeExit restore([&frame, nSavedPageTime, uSavedLastPage] {
        TMFrameAccess::m_pPage(frame) = nullptr;
        TMFrameAccess::m_bCycleQuotes(frame) = 0;
        g_nPageTime = nSavedPageTime;
        g_nLastPageTick = uSavedLastPage;
    });
    p->MakeActive();
    ASSERT_EQ(ActiveKLineView(*m_pTerminal), p);
    TMFrameAccess::LineBtn(frame)->SetDown(true);
    frame.LineBtnClick(TMFrameAccess::LineBtn(frame));
    auto* pBox = dynamic_cast<TLineToolBox*>(TMFrameAccess::m_pLineToolBox(frame));
    ASSERT_NE(pBox, nullptr);
    ASSERT_TRUE(pBox->Visible());

    // One turn of the main window's timer with the cycling due: it pages every chart on.
    auto cycle = [&frame] {
        TMFrameAccess::m_bCycleQuotes(frame) = 1;
        g_nPageTime = 1;
        g_nLastPageTick = g_nTimerTicks;
        frame.Timer1Timer(nullptr);
        TMFrameAccess::m_bCycleQuotes(frame) = 0;
        ProcessMessages();
    };
    const struct {
        const char* szWhat;
        bool bMenu;  // the main window's item, else the palette's button
        bool bPaged; // the cycling pages the chart while the question is up
    } cases[] = {
        {"palette, paged", false, true},
        {"menu, paged", true, true},
        {"palette", false, false},
        {"menu", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Two figures on the next instrument, two on this one.
        const auto [next, nextStored] = TwoFiguresHereAndOnTheNext(p);
        ASSERT_EQ(nextStored.size(), 2u);
        ASSERT_TRUE(p->Stock() == m_share);
        ASSERT_EQ(Stored(p).size(), 2u);
        SetCurrentLineTool(*m_pTerminal, -1);

        size_t nAsked = 0;
        const MessageBoxRecorder fnSaved = SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
            nAsked++;
            EXPECT_EQ(sText, "删除所有的自画线吗？  ");
            if (c.bPaged)
                cycle();
            return IDYES;
        });
        if (c.bMenu) {
            frame.LineItem(LINE_TOOL_DELETE_ALL)->Click();
        } else {
            ClickAt(pBox->ToolButton(LINE_TOOL_DELETE_ALL), QPoint(12, 12));
        }
        SetMessageBoxRecorder(fnSaved);
        ProcessMessages();
        EXPECT_EQ(nAsked, 1u);
        if (c.bPaged) {
            ASSERT_TRUE(p->Stock() == next) << "the cycling paged the chart on";
            EXPECT_EQ(p->m_nLines, 2u) << "the figures of the instrument shown now stay";
            const std::vector<LKEEPER> after = Stored(p);
            ASSERT_EQ(after.size(), 2u);
            for (size_t i = 0; i < after.size(); i++)
                EXPECT_EQ(std::memcmp(&after[i], &nextStored[i], sizeof(LKEEPER)), 0) << "record " << i;
            PageChart(p, VK_PRIOR);
            EXPECT_EQ(Stored(p).size(), 2u) << "a Yes that came too late deletes nothing";
        } else {
            ASSERT_TRUE(p->Stock() == m_share);
            EXPECT_EQ(p->m_nLines, 0u);
            EXPECT_TRUE(Stored(p).empty());
        }
        ASSERT_TRUE(p->Stock() == m_share);
    }
}
