#include "DrawViewFixture.h"

#include "client/shell/QuoteOptionDlg.h"
#include "controls/XPCheckListBox.h"
#include "platform/core/GbkCodec.h"

#include <QImage>

#include <string>

namespace {

std::string Field(const TDrawView* v, int iField, int* pColor)
{
    char sz[64];
    v->FormatQuoteField(sz, sizeof sz, pColor, iField);
    return sz;
}

} // namespace

TEST(DrawViewInfoLabels, LabelsAndGroups)
{
    struct CASE {
        int iIndex;
        BYTE byKind;
        const char* szLabel;
    } cases[] = { { 0, 1, "最新" }, { 3, 1, "昨收" }, { 3, 2, "昨结" }, { 3, 7, "昨收" }, { 10, 1, "金额" },
                  { 10, 2, "持仓" }, { 10, 7, "持仓" }, { 11, 6, "量比" }, { 11, 7, "仓差" }, { 15, 1, "委差" } };
    for (const CASE& c : cases)
        EXPECT_STREQ(DetailItemLabel(c.iIndex, c.byKind), GBK(c.szLabel)) << c.iIndex << " kind " << int(c.byKind);
    EXPECT_EQ(DetailItemLabel(16, 1), nullptr);
    EXPECT_EQ(DetailItemLabel(-1, 1), nullptr);
    const std::pair<int, int> groups[] = { { 1, 3 }, { 12, 3 }, { 13, 4 }, { 14, 4 }, { 15, 3 }, { 16, 3 },
                                           { 17, 2 }, { 21, 2 }, { 22, 0 }, { 26, 0 }, { 27, 1 }, { 31, 1 }, { 0, 0 } };
    for (auto [id, group] : groups)
        EXPECT_EQ(DetailItemGroup(id), group) << id;
}

// Fields of a share before and after its first trade, and against the previous close.
TEST_F(DrawViewTest, QuoteFieldsOfAShare)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    RealDataRecord& r = Real(0, ROW_SHARE);
    r = {};
    r.m_uPrevClose = 1000; // 10.00
    int c = 0;
    EXPECT_EQ(Field(v, 0, &c), "10.00");
    EXPECT_EQ(c, CLR_EQUAL);
    EXPECT_EQ(Field(v, 4, &c), "0.00%");
    EXPECT_EQ(Field(v, 2, &c), "---");
    EXPECT_EQ(Field(v, 1, &c), "---");
    EXPECT_EQ(Field(v, 5, &c), "---");
    EXPECT_EQ(Field(v, 14, &c), "---"); // no order book volumes at all
    EXPECT_EQ(Field(v, 12, &c), "---"); // no trend agent

    r.m_uLast = 1050;
    r.m_uOpen = 990;
    r.m_uHigh = 1060;
    r.m_uLow = 980;
    r.m_fVolume = 12300; // 123 lots of 100
    r.m_fAmount = 1290000;
    r.m_aBid[0] = { 1049, 500 };
    r.m_aAsk[0] = { 1051, 500 };
    struct CASE {
        int iField;
        const char* szText;
        int iColor;
    } cases[] = { { 0, "10.50", CLR_ABOVE },  { 2, "0.50", CLR_ABOVE },    { 3, "10.00", CLR_EQUAL },
                  { 4, "5.00%", CLR_ABOVE },  { 5, "9.90", CLR_BELOW },    { 7, "10.60", CLR_ABOVE },
                  { 9, "9.80", CLR_BELOW },   { 6, "123", CLR_VOLUME },    { 10, "129.00", CLR_VOLUME },
                  { 14, "+0.00%", CLR_EQUAL }, { 15, "0", CLR_EQUAL },     { 16, "10.49", CLR_ABOVE },
                  { 21, "5", CLR_VOLUME },    { 26, "10.51", CLR_ABOVE },  { 17, "---", CLR_EQUAL } };
    for (const CASE& k : cases) {
        int iColor = -1;
        EXPECT_EQ(Field(v, k.iField, &iColor), k.szText) << k.iField;
        EXPECT_EQ(iColor, k.iColor) << k.iField;
    }
    r.m_aBid[1] = { 1048, 1500 };
    EXPECT_EQ(Field(v, 14, &c), "+60.00%"); // (2000 - 500) / 2500
    EXPECT_EQ(c, CLR_ABOVE);
    EXPECT_EQ(Field(v, 15, &c), "15");
    // 1290000 / 12300 = 104.9 is scaled into the price's range.
    EXPECT_EQ(Field(v, 1, &c), "10.49");
    EXPECT_EQ(c, CLR_ABOVE);
}

// An index of a stock market shows the nine index rows whatever the list; the page's height
// follows the rows, with lines under the title, between groups and at the end.
TEST_F(DrawViewTest, QuotePageRowsAndSeparators)
{
    ColorScheme[CLR_AXIS] = RGB(0, 160, 0);
    ResizeHost(700, 500);
    int t = 0;
    int h = 0;
    PageMetrics(&t, &h);
    const int y0 = t + 5;
    struct CASE {
        const char* szName;
        int iMarket;
        WORD wRow;
        std::vector<BYTE> items;
        std::vector<int> lines; // y of each line after the title's
    } cases[] = {
        { "pairs", 0, ROW_SHARE, { 1, 2, 3 }, { y0 + 2 * h } },
        { "book then single", 0, ROW_SHARE, { 31, 30, 29, 28, 27, 17, 1 }, { y0 + 5 * h, y0 + 6 * h + 1, y0 + 7 * h + 2 } },
        { "futures without levels", 1, 0, { 31, 30, 29, 28, 27, 17, 1 }, { y0 + h, y0 + 2 * h + 1, y0 + 3 * h + 2 } },
        { "index rows", 0, ROW_INDEX, { 1, 2, 3 }, { y0 + 9 * h } },
        { "half row before a group", 0, ROW_SHARE, { 1, 13, 14 }, { y0 + h, y0 + 2 * h + 1 } },
        // Taken out once, when the view takes the list: no row, no separator, no broken pair.
        { "unknown and repeated ids", 0, ROW_SHARE, { 1, 99, 2, 1, 22, 3 }, { y0 + 2 * h } },
        { "unknown id last", 0, ROW_SHARE, { 13, 14, 1, 0xFF }, { y0 + h, y0 + 2 * h + 1 } },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        TTestChart* v = NewChart(c.iMarket, c.wRow, 0, true, c.items);
        ASSERT_TRUE(v->Panel1->Visible());
        v->PaintInfoWindow();
        EXPECT_EQ(v->m_nInfoHeight, c.lines.back() + 1);
        EXPECT_EQ(v->MsgPage->Height(), v->m_nInfoHeight);
        // The list starts below the page and holds whole rows.
        EXPECT_EQ(v->StringGrid1->Top(), v->m_nInfoHeight);
        const int iRow = v->StringGrid1->DefaultRowHeight();
        EXPECT_EQ(v->StringGrid1->Height() % iRow, 0);
        EXPECT_LE(v->StringGrid1->Height(), v->Panel1->Height() - v->m_nInfoHeight);
        EXPECT_GT(v->StringGrid1->Height() + iRow, v->Panel1->Height() - v->m_nInfoHeight);
        v->PaintInfoWindow();
        const QImage img = GetWindowBuffer(v->MsgPage->Handle());
        EXPECT_PIXEL(img, 3, t + 4, ColorScheme[CLR_AXIS]);
        for (int y : c.lines) {
            EXPECT_PIXEL(img, 3, y, ColorScheme[CLR_AXIS]);
            EXPECT_PIXEL(img, img.width() - 1, y, ColorScheme[CLR_AXIS]);
            EXPECT_PIXEL(img, 3, y + 1 == c.lines.back() + 1 ? y - 1 : y + 1, ColorScheme[CLR_BACKGROUND]);
        }
    }
}

// An instrument without a name row leaves a blank page and the height it had.
TEST_F(DrawViewTest, PageOfNoInstrumentIsBlank)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    v->PaintInfoWindow();
    const int iHeight = v->m_nInfoHeight;
    ASSERT_GT(iHeight, 0);
    v->m_Attr.m_Stock.Set(STKPTR(0, 0, 77));
    v->PaintInfoWindow();
    EXPECT_EQ(v->m_nInfoHeight, iHeight);
    const QImage img = GetWindowBuffer(v->MsgPage->Handle());
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 5)
            ASSERT_EQ(ColorAt(img, x, y), ColorScheme[CLR_BACKGROUND]) << x << "," << y;
}

// The page, the property dialog and the view's record hold the same list: the one cleaned when
// the view took it. An unchanged dialog leaves it as it is.
TEST_F(DrawViewTest, DetailItemsAreCleanedOnceWhenTaken)
{
    TTestChart* v = NewChart(0, ROW_SHARE, 0, true, { 1, 99, 2, 1, 22, 3, 0, 4 });
    const std::vector<BYTE> want = { 1, 2, 3 };
    auto held = [v] {
        std::vector<BYTE> ids;
        for (int i = 0; i < VA_DETAIL_USED && v->m_Attr.m_abDetailItems[i]; i++)
            ids.push_back(v->m_Attr.m_abDetailItems[i]);
        return ids;
    };
    EXPECT_EQ(held(), want);
    TQuoteOptionDlg dlg(nullptr, nullptr);
    v->PrepareChartOptions(dlg);
    std::vector<BYTE> ticked;
    for (int i = 0; i < dlg.XPCheckListBox1->Count(); i++)
        if (dlg.XPCheckListBox1->Checked(i))
            ticked.push_back(BYTE(reinterpret_cast<intptr_t>(dlg.XPCheckListBox1->Items()->GetObject(i))));
    EXPECT_EQ(ticked, want);
    v->ApplyInfoWindowContent(dlg);
    EXPECT_EQ(held(), want);
}
