/*
 * Renders a chart's information window in several modes with fixed market data and saves a PNG of
 * the host window for each. One shared quote record and two tick lists are prepared first; each
 * case then opens its own chart, attaches the ticks that suit its market, switches the mode if
 * needed, fills the list, paints and grabs. The check on the drawing is only a count of
 * non-background pixels inside the panel, so the layout itself is left to whoever looks at the
 * pictures.
 */
#include "DrawViewFixture.h"

#include "dio/DbfTable.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QImage>
#include <QWidget>

namespace {

// Pictures go under "chart-view" in the folder the test program started in.
const QString g_sShotFolder = QDir::currentPath() + "/chart-view";

// The information window's pixels that are not background.
int InkInPanel(TDrawView* v, const QImage& image)
{
    // The image is a grab of the whole top-level window, so the panel's corner is mapped into that
    // window's coordinates; the loops stop at the image's edge because a panel may reach past it.
    const QPoint origin = v->Panel1->Widget()->mapTo(v->Widget()->window(), QPoint(0, 0));
    int n = 0;
    // qRgb sets the alpha byte to 0xFF, which is why each pixel gets the same byte before the
    // comparison.
    const QRgb back = qRgb(GetRValue(ColorScheme[0]), GetGValue(ColorScheme[0]), GetBValue(ColorScheme[0]));
    for (int y = origin.y(); y < std::min(image.height(), origin.y() + v->Panel1->Height()); y++)
        for (int x = origin.x(); x < std::min(image.width(), origin.x() + v->Panel1->Width()); x++)
            n += (image.pixel(x, y) | 0xFF000000u) != back;
    return n;
}

} // namespace

// The information window in each of its modes, saved as pictures; every mode draws its
// page and its list into the window.
TEST_F(DrawViewTest, InformationWindowPictures)
{
    ColorScheme[CLR_AXIS] = RGB(128, 0, 0);
    ColorScheme[CLR_NAME_TEXT] = RGB(255, 255, 0);
    ColorScheme[CLR_PANEL_CAPTION] = RGB(192, 192, 192);
    ColorScheme[CLR_ABOVE] = RGB(255, 64, 64);
    ColorScheme[CLR_BELOW] = RGB(0, 255, 0);
    ColorScheme[CLR_EQUAL] = RGB(230, 230, 230);
    ColorScheme[CLR_VOLUME] = RGB(255, 255, 0);
    ColorScheme[CLR_DETAIL_HEADER] = RGB(0, 200, 255);
    ColorScheme[CLR_CHART_FRAME] = RGB(200, 0, 0);
    ResizeHost(560, 640);
    PutFile(Native("cfg/Brokerlist.dbf"), TakeFile(TELVARO_SOURCE_DIR "/tests/dio/data/brokerlist.dbf"));

    RealDataRecord& share = Real(0, ROW_SHARE);
    share = {};
    share.m_uPrevClose = 1000;
    share.m_uLast = 1012;
    share.m_uOpen = 998;
    share.m_uHigh = 1020;
    share.m_uLow = 995;
    share.m_fVolume = 152300;
    share.m_fAmount = 1.53e6f;
    // Bids step down from 1011 to 1007 and asks up from 1013 to 1017, so the last price 1012 lies
    // between the two sides.
    for (int i = 0; i < 5; i++) {
        share.m_aBid[i] = { DWORD(1011 - i), float(100 * (i + 3)) };
        share.m_aAsk[i] = { DWORD(1013 + i), float(100 * (i + 1)) };
    }
    std::vector<TickRecord> ticks;
    // One tick a minute from 9:30: i = 30 gives 60 / 60 = 1 and 60 % 60 = 0, hence 10:00, and the
    // last is 10:29.
    for (int i = 0; i < 60; i++)
        ticks.push_back(Tick(9 + (30 + i) / 60, (30 + i) % 60, DWORD(1000 + (i * 7) % 25), float(100 * (1 + i % 9)), 0,
                             BYTE(i % 3)));
    std::vector<TickRecord> futures;
    for (int i = 0; i < 30; i++)
        futures.push_back(Tick(10, i, DWORD(50000 + i * 10), float(1 + i % 4), float(1000 + (i * 3) % 7), BYTE(i % 2)));

    struct CASE {
        const char* szName;
        int iMarket;
        WORD wRow;
        bool bBroker;
        uint32_t uProperty;
    } cases[] = { { "details", 0, ROW_SHARE, false, 0 },         { "details-bottom-up", 0, ROW_SHARE, false, VP_DETAIL_BOTTOM_UP },
                  { "futures", 1, 0, false, 0 },                 { "index", 0, ROW_INDEX, false, 0 },
                  { "broker-queue", HK, ROW_HK_SHARE, true, VP_INFO_LEFT } };
    QDir().mkpath(g_sShotFolder);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        TTestChart* v = NewChart(c.iMarket, c.wRow, c.uProperty);
        v->m_nPartTickAgent = OpenTickAgent(v, DA_PARTTICK, c.iMarket == 1 ? futures : ticks);
        if (c.bBroker) {
            BrokerQueueRow& q = m_pBroker->m_pBrokerQueues[ROW_HK_SHARE];
            q = {};
            // The count must match the entries filled below it.
            q.m_wBidCount = 4;
            q.m_aBid[0] = { 1, 1 };
            q.m_aBid[1] = { 0, 1500 };
            q.m_aBid[2] = { 0, 2100 };
            q.m_aBid[3] = { 1, 2 };
            q.m_wAskCount = 2;
            q.m_aAsk[0] = { 1, 1 };
            q.m_aAsk[1] = { 0, 2500 };
            v->showbrokerClick(nullptr);
            ASSERT_TRUE(v->m_bShowBroker);
        } else if (c.iMarket == 0 && c.wRow == ROW_SHARE && !c.uProperty) {
            v->StringGrid1DblClick(nullptr); // browsing: the current row framed
            SetTicks(v->m_nTickAgent, ticks);
        }
        v->FillDetailList(true);
        v->PaintInfoWindow();
        ProcessMessages();
        const QImage image = m_pHost->Widget()->window()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // A low bar that tells a drawn panel from a blank one.
        EXPECT_GT(InkInPanel(v, image), 500);
        EXPECT_TRUE(image.save(g_sShotFolder + "/" + c.szName + ".png", "PNG"));
    }
    // The table is a global that outlives the test, so the pointer is cleared along with it.
    delete g_BrokerTable;
    g_BrokerTable = nullptr;
}
