// The main window's menus and tool bar: the fixed items with their handlers, the pictures of
// the tool buttons, and the menus made from the market set, the blocks and the settings
// files (blocks, trading programs, colour schemes, time zones, web links).
#include "client/shell/MFrame.h"

#include "client/shell/PaneMessages.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/win/MsgBox.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstring>

// Takes the cut from GbkCutLength rather than cutting at the byte limit itself, because a GBK
// character can take two bytes and half of one would spoil the end of the caption.
std::string MenuCaption(std::string_view sGbk)
{
    return std::string(sGbk.substr(0, GbkCutLength(sGbk, MENU_CAPTION_BYTES)));
}

namespace {

using Handler = void (TMFrame::*)(TObject*);

// Makes an item owned by the frame and appends it to pParent, so items appear in the order of the
// calls. The caption must be GBK already. Items that share a handler are told apart by iTag;
// without a handler OnClick stays empty and may be set later.
TMenuItem* AddGbkItem(TMFrame* pFrame, TMenuItem* pParent, std::string_view sCaptionGbk, Handler pfn = nullptr,
                      int iTag = 0)
{
    auto* pItem = new TMenuItem(pFrame);
    pItem->SetCaption(sCaptionGbk);
    pItem->Tag = iTag;
    // The handler is a member function pointer, so the frame is captured with it to make a plain
    // callback. The frame owns the item and so is there as long as it can be clicked.
    if (pfn)
        pItem->OnClick = [pFrame, pfn](TObject* Sender) { (pFrame->*pfn)(Sender); };
    pParent->Add(pItem);
    return pItem;
}

// For captions written as literals in the source, which are converted to GBK here. Text already in
// GBK, such as names from the settings files, belongs in AddGbkItem, or it would be converted
// twice.
TMenuItem* AddItem(TMFrame* pFrame, TMenuItem* pParent, const char* szCaption, Handler pfn = nullptr, int iTag = 0)
{
    return AddGbkItem(pFrame, pParent, GBK(szCaption), pfn, iTag);
}

// A caption of a single dash makes the item a separator.
void AddLine(TMFrame* pFrame, TMenuItem* pParent)
{
    AddItem(pFrame, pParent, "-");
}

// A market or block name without a trailing "市场".
std::string_view WithoutMarketWord(std::string_view s)
{
    const std::string_view sWord = GBK("市场");
    // The lengths are compared first, since the subtraction would wrap round for a name shorter
    // than the word. A name that is nothing but the word comes back empty.
    if (s.size() >= sWord.size() && s.substr(s.size() - sWord.size()) == sWord)
        s.remove_suffix(sWord.size());
    return s;
}

// The blocks of group 0 stand first in g_Blocks, so this count is also the index at which the
// block menus begin to look. It is 0 while there are no groups.
int GroupZeroBlockCount()
{
    return g_nBlockGroups > 0 ? g_BlockGroups[0].m_uBlockCount : 0;
}

// The file name is appended directly, so g_szUserPath has to end with a separator.
std::string UserSettings()
{
    return std::string(g_szUserPath) + "SETTING.INI";
}

// The pictures of the tool buttons, 16 x 16, drawn here in the order of the image indexes.
enum ToolPicture : int {
    // The values are image list indexes, so the order here is the order in which CreateToolBar
    // adds the pictures. PIC_FIRST_PERIOD must stay last: the fourteen period pictures are
    // numbered upwards from it.
    PIC_BACK, PIC_TREND, PIC_KLINE, PIC_HOME, PIC_NEWS, PIC_F10, PIC_REFRESH, PIC_ZOOM_IN, PIC_ZOOM_OUT,
    PIC_SCHEME, PIC_PAGES, PIC_INFO, PIC_ANALYSIS, PIC_PEN, PIC_BELL, PIC_PLUG, PIC_SUPPORT, PIC_FLASH,
    PIC_STRIP, PIC_HELP, PIC_FULL, PIC_FIRST_PERIOD
};
// In the order of the Cycle buttons, so an index here is also one into anTags and aszHints in
// CreateToolBar. The texts are UTF-8 for Qt, not GBK like the captions.
const char* const kPeriodLabels[14] = {"日", "周", "月", "季", "N日", "1", "3", "5", "15", "30", "60", "120", "240", "N分"};

// Draws one picture by its index: a case for each fixed picture, and the default for the period
// labels. A number beyond both gives an empty transparent image. Many coordinates end in .5 so
// that thin lines fall on the middle of a pixel.
QImage DrawToolPicture(int iPicture)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before the painter starts.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor navy(32, 64, 128), red(200, 40, 40), green(20, 140, 60), gold(220, 160, 20);
    // The pen that the cases start with; one that needs another colour or width sets its own.
    p.setPen(QPen(navy, 1.4));
    switch (iPicture) {
    // Cases that declare a path or a font need braces, since C++ does not allow a jump to a later
    // label past an initialised variable.
    case PIC_BACK: {
        QPainterPath path;
        path.moveTo(2, 8);
        path.lineTo(8, 2);
        path.lineTo(8, 5.5);
        path.lineTo(14, 5.5);
        path.lineTo(14, 10.5);
        path.lineTo(8, 10.5);
        path.lineTo(8, 14);
        path.closeSubpath();
        p.fillPath(path, QColor(60, 120, 200));
        p.drawPath(path);
        break;
    }
    case PIC_TREND:
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(red, 1.4));
        p.drawPolyline(QPolygonF({QPointF(2, 11), QPointF(5, 8), QPointF(8, 10), QPointF(11, 5), QPointF(14, 6)}));
        break;
    case PIC_KLINE:
        // A candle is a thin line with a body three pixels wide around it: 3 to 6 about 4.5 here,
        // 10 to 13 about 11.5 for the second.
        p.setPen(QPen(red, 1));
        p.drawLine(QPointF(4.5, 1), QPointF(4.5, 14));
        p.fillRect(QRectF(3, 4, 3, 6), red);
        p.setPen(QPen(green, 1));
        p.drawLine(QPointF(11.5, 2), QPointF(11.5, 15));
        p.fillRect(QRectF(10, 5, 3, 7), green);
        break;
    case PIC_HOME: {
        QPainterPath roof;
        roof.moveTo(1, 8);
        roof.lineTo(8, 1.5);
        roof.lineTo(15, 8);
        p.drawPath(roof);
        p.fillRect(QRectF(3.5, 8, 9, 6.5), QColor(230, 200, 120));
        p.drawRect(QRectF(3.5, 8, 9, 6.5));
        p.fillRect(QRectF(7, 10, 2.5, 4.5), navy);
        break;
    }
    case PIC_NEWS:
        p.fillRect(QRectF(2, 1.5, 12, 13), Qt::white);
        p.drawRect(QRectF(2, 1.5, 12, 13));
        // Gives three lines of text, at 5, 8 and 11.
        for (int y = 5; y <= 12; y += 3)
            p.drawLine(QPointF(4, y), QPointF(12, y));
        break;
    case PIC_F10:
    case PIC_HELP: {
        QFont font("DejaVu Sans");
        // Three characters have to share the width of 16 pixels, hence the smaller size for F10.
        font.setPixelSize(iPicture == PIC_F10 ? 8 : 13);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, iPicture == PIC_F10 ? "F10" : "?");
        if (iPicture == PIC_F10)
            p.drawRect(QRectF(0.5, 2.5, 15, 11));
        break;
    }
    case PIC_REFRESH:
        p.setPen(QPen(green, 2));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // starts at 30 degrees and runs for 280, leaving a gap of 80; the arrowhead below sits at
        // its starting end.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
        p.fillPath([] {
            QPainterPath a;
            a.moveTo(10, 1);
            a.lineTo(15, 4);
            a.lineTo(10, 7.5);
            a.closeSubpath();
            return a;
        }(), green);
        break;
    case PIC_ZOOM_IN:
    case PIC_ZOOM_OUT:
        // Both zoom pictures share the lens, the thick handle and the horizontal bar; the upright
        // bar that makes a plus is added for zooming in alone.
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setPen(QPen(navy, 2.4));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.setPen(QPen(navy, 1.4));
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        if (iPicture == PIC_ZOOM_IN)
            p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
        break;
    case PIC_SCHEME:
        p.setBrush(QColor(240, 225, 190));
        p.drawEllipse(QRectF(1, 2, 14, 12));
        for (const auto& [x, y, c] : {std::tuple {5.0, 5.0, red}, {9.0, 4.5, green}, {11.5, 8.0, gold}})
            p.fillRect(QRectF(x - 1.5, y - 1.5, 3, 3), c);
        break;
    case PIC_PAGES:
        p.fillRect(QRectF(5, 1.5, 9, 10), QColor(200, 220, 250));
        p.drawRect(QRectF(5, 1.5, 9, 10));
        // The front page is painted second so that it covers part of the one behind.
        p.fillRect(QRectF(2, 4.5, 9, 10), Qt::white);
        p.drawRect(QRectF(2, 4.5, 9, 10));
        break;
    case PIC_INFO:
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.fillRect(QRectF(9, 2, 5, 12), QColor(250, 230, 160));
        p.drawLine(QPointF(9, 2), QPointF(9, 14));
        break;
    case PIC_ANALYSIS:
        p.drawLine(QPointF(2, 14), QPointF(14, 14));
        p.drawLine(QPointF(2, 2), QPointF(2, 14));
        // Top and height change together so that the bars stand on the axis at 14: the first runs
        // from 10 for 4 pixels, the last from 4 for 10.
        for (int i = 0; i < 3; i++)
            p.fillRect(QRectF(4 + 3.5 * i, 10 - 3 * i, 2.5, 4 + 3 * i), navy);
        break;
    case PIC_PEN: {
        p.setPen(QPen(navy, 1));
        QPainterPath pen;
        pen.moveTo(2, 14);
        pen.lineTo(3, 10.5);
        pen.lineTo(11.5, 2);
        pen.lineTo(14, 4.5);
        pen.lineTo(5.5, 13);
        pen.closeSubpath();
        p.fillPath(pen, gold);
        p.drawPath(pen);
        break;
    }
    case PIC_BELL: {
        QPainterPath bell;
        bell.moveTo(3, 12);
        // The two curves mirror each other about x = 8, so a change to one has to be made to the
        // other.
        bell.cubicTo(5, 10, 3, 2, 8, 2);
        bell.cubicTo(13, 2, 11, 10, 13, 12);
        bell.closeSubpath();
        p.fillPath(bell, gold);
        p.drawPath(bell);
        p.drawEllipse(QRectF(6.5, 12, 3, 3));
        break;
    }
    case PIC_PLUG:
        p.fillRect(QRectF(4, 5, 8, 6), navy);
        p.drawLine(QPointF(6, 1), QPointF(6, 5));
        p.drawLine(QPointF(10, 1), QPointF(10, 5));
        p.drawLine(QPointF(8, 11), QPointF(8, 15));
        break;
    case PIC_SUPPORT:
        // From 0 through 180 degrees is the upper half of the circle; the two filled blocks hang
        // at its ends.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 0, 180 * 16);
        p.fillRect(QRectF(1.5, 7, 3, 5), navy);
        p.fillRect(QRectF(11.5, 7, 3, 5), navy);
        break;
    case PIC_FLASH: {
        QPainterPath bolt;
        bolt.moveTo(9, 1);
        bolt.lineTo(3, 9);
        bolt.lineTo(7.5, 9);
        bolt.lineTo(6, 15);
        bolt.lineTo(13, 6.5);
        bolt.lineTo(8.5, 6.5);
        bolt.closeSubpath();
        p.fillPath(bolt, gold);
        p.setPen(QPen(red, 1));
        p.drawPath(bolt);
        break;
    }
    case PIC_STRIP:
        // The bars start at 2, 6.5 and 11, with the middle one in green.
        for (int i = 0; i < 3; i++) {
            p.fillRect(QRectF(1.5, 2 + 4.5 * i, 13, 3), i == 1 ? green : red);
        }
        break;
    case PIC_FULL:
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawLine(QPointF(4, 6), QPointF(6.5, 6));
        p.drawLine(QPointF(4, 6), QPointF(4, 8));
        p.drawLine(QPointF(12, 10), QPointF(9.5, 10));
        p.drawLine(QPointF(12, 10), QPointF(12, 8));
        break;
    default: {
        const int i = iPicture - PIC_FIRST_PERIOD;
        // Keeps a number outside the fourteen periods from reading past the label table.
        if (i < 0 || i >= 14)
            break;
        QFont font("DejaVu Sans");
        // strlen counts UTF-8 bytes, and one Chinese character takes three. So 日 gets the small
        // size just as 120 does, while 1 and 15 get the larger one.
        font.setPixelSize(std::strlen(kPeriodLabels[i]) > 2 ? 8 : 10);
        p.setFont(font);
        p.setPen(navy);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(kPeriodLabels[i]));
        break;
    }
    }
    return img;
}

} // namespace

// Makes the image list, the bar and its buttons. It has to run before CreateMenus, which sets
// handlers on several of these buttons and attaches a popup menu to the bar.
void TMFrame::CreateToolBar()
{
    ImageList1 = new TImageList(this);
    ImageList1->SetWidth(16);
    ImageList1->SetHeight(16);
    // Added in ToolPicture order, so that a button can use the enumerator as its image index: 21
    // fixed pictures at 0 to 20, then the periods at 21 to 34.
    for (int i = 0; i < PIC_FIRST_PERIOD + 14; i++)
        ImageList1->Add(DrawToolPicture(i));

    ToolBar1 = new TToolBar(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetHeight(24);
    ToolBar1->SetFlat(true);
    ToolBar1->SetButtonWidth(25);
    ToolBar1->SetImages(ImageList1);
    ToolBar1->SetShowHint(true);
    // The two drawing hooks forward to the methods at the end of the file. bDefault is passed by
    // reference, so a method can switch the stock drawing off.
    ToolBar1->OnAdvancedCustomDraw = [this](TToolBar* Sender, const RECT& rc, TCustomDrawStage Stage, bool& bDefault) {
        ToolBar1AdvancedCustomDraw(Sender, rc, Stage, bDefault);
    };
    ToolBar1->OnAdvancedCustomDrawButton = [this](TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                                                  TCustomDrawStage Stage, bool& bDefault) {
        ToolBar1AdvancedCustomDrawButton(Sender, Button, State, Stage, bDefault);
    };

    // Makes one button and puts it on the bar, so the calls below fix the order from left to
    // right. With a null handler the button does nothing until OnClick is set elsewhere.
    auto button = [this](const char* szHint, int iPicture, Handler pfn, bool bVisible = true) {
        auto* pButton = new TToolButton(this);
        pButton->SetHint(GBK(szHint));
        pButton->SetImageIndex(iPicture);
        pButton->SetVisible(bVisible);
        if (pfn)
            pButton->OnClick = [this, pfn](TObject* Sender) { (this->*pfn)(Sender); };
        pButton->SetToolBar(ToolBar1);
        return pButton;
    };
    ToolButton1 = button("后退 ESC", PIC_BACK, &TMFrame::ToolButton1Click);
    ToolButton2 = button("走势图", PIC_TREND, &TMFrame::ToolButton2Click);
    ToolButton3 = button("K线图", PIC_KLINE, &TMFrame::ToolButton3Click);
    ToolButton4 = button("起始页", PIC_HOME, &TMFrame::ToolButton4Click);
    // This button and the next get their commands in CreateMenus, where they share them with the
    // matching menu items.
    ToolButton5 = button("新闻 F9", PIC_NEWS, nullptr);
    ToolButton14 = button("背景资料 F10", PIC_F10, nullptr);
    ToolButton9 = button("数据刷新", PIC_REFRESH, &TMFrame::N22Click);
    ToolButton6 = button("放大", PIC_ZOOM_IN, &TMFrame::ToolButton6Click);
    ToolButton7 = button("缩小", PIC_ZOOM_OUT, &TMFrame::ToolButton7Click);
    ToolButton15 = button("显示风格", PIC_SCHEME, &TMFrame::ToolButton15Click);
    ToolButton23 = button("页面循环 Ctrl+S", PIC_PAGES, &TMFrame::ToolButton23Click);
    ToolButton22 = button("信息窗口 Ctrl+L", PIC_INFO, nullptr);
    ToolButton12 = button("技术分析", PIC_ANALYSIS, nullptr, false);
    LineBtn = button("画线工具 Alt+F12", PIC_PEN, nullptr);
    LineBtn->SetStyle(tbsCheck);
    ToolButton19 = button("预警设置", PIC_BELL, &TMFrame::L1Click);
    ToolButton13 = button("连接", PIC_PLUG, &TMFrame::C1Click, false);
    ToolButton18 = button("在线技术支持", PIC_SUPPORT, nullptr, false);
    ToolButton18->OnClick = [this](TObject*) { PostMessage(Handle(), UM_MESSENGER_SHOW, 0, 0); };
    ToolButton17 = button("闪电手", PIC_FLASH, &TMFrame::ToolButton17Click, false);
    ToolButton17->SetStyle(tbsCheck);
    ToolButton21 = button("报价排", PIC_STRIP, nullptr, false);
    ToolButton21->SetStyle(tbsCheck);
    ToolButton11 = button("帮助", PIC_HELP, &TMFrame::N47Click, false);
    ToolButton8 = button("全屏", PIC_FULL, &TMFrame::MenuItem95Click, false);
    ToolButton8->SetStyle(tbsCheck);
    // Their order on the bar: 日线 周线 月线 季线 任意天, then the minutes.
    const int anTags[14] = {8, 9, 10, 11, 12, 1, 2, 4, 5, 6, 7, 13, 14, 3};
    const char* const aszHints[14] = {"日线", "周线", "月线", "季线", "任意天", "1分钟", "3分钟",
                                      "5分钟", "15分钟", "30分钟", "60分钟", "120分钟", "240分钟", "任意分钟"};
    // The tables line up by i, while the tag is the period's own number and follows another order:
    // i = 7 is the 5 minute button, with label 5 and tag 4. SetPeriod later receives the tag, not
    // the index.
    for (int i = 0; i < 14; i++) {
        Cycle[i] = button(aszHints[i], PIC_FIRST_PERIOD + i, nullptr);
        Cycle[i]->Tag = anTags[i];
        Cycle[i]->SetStyle(tbsCheck);
        // Grouped check buttons release one another, and allowing all up lets the bar show no
        // period as chosen.
        Cycle[i]->SetGrouped(true);
        Cycle[i]->SetAllowAllUp(true);
    }
}

// Builds the fixed menus and gives the tool buttons their commands. Some items, such as
// MenuItem94, T1 and O1, are placed here but not made here, so they must exist beforehand, as must
// StatusBar, Panel3 and the tool bar. The submenus left empty for blocks, colours, zones and web
// links are filled by the Build... methods.
void TMFrame::CreateMenus()
{
    MainMenu1 = new TMainMenu(this);
    TMenuItem* pRoot = MainMenu1->Items();
    // Adds to the menu bar itself; the order of these calls is the order of the menus from left to
    // right.
    auto top = [&](const char* szCaption, Handler pfn = nullptr) { return AddItem(this, pRoot, szCaption, pfn); };

    N1 = top("系统", &TMFrame::N1Click);
    C1 = AddItem(this, N1, "连接主站(&C)", &TMFrame::C1Click);
    AddLine(this, N1);
    // An item that already exists is placed in the menu and given its handler, and not made a
    // second time.
    N1->Add(MenuItem94);
    MenuItem94->OnClick = [this](TObject* Sender) { MenuItem94Click(Sender); };
    N1->Add(T1);
    T1->OnClick = [this](TObject* Sender) { T1Click(Sender); };
    N1->Add(N51);
    N51->OnClick = [this](TObject* Sender) { N51Click(Sender); };
    AddLine(this, N1);
    N1->Add(MenuItem95);
    MenuItem95->SetCaption(GBK("全屏显示      Ctrl+P"));
    MenuItem95->OnClick = [this](TObject* Sender) { MenuItem95Click(Sender); };
    N1->Add(MenuItem100);
    MenuItem100->SetCaption(GBK("工具栏(&O)"));
    MenuItem100->OnClick = [this](TObject* Sender) { MenuItem100Click(Sender); };
    N1->Add(MenuItem103);
    MenuItem103->OnClick = [this](TObject* Sender) { MenuItem103Click(Sender); };
    Q1 = AddItem(this, N1, "报价排(&Q)");
    Q1->SetVisible(false);
    AddLine(this, N1);
    N54 = AddItem(this, N1, "窗口放大还原    F7", &TMFrame::N54Click);
    N11 = AddItem(this, N1, "联动(&S)", &TMFrame::N11Click);
    AddLine(this, N1);
    N71 = AddItem(this, N1, "屏幕截图(&B)", &TMFrame::N71Click);
    MenuItem90 = AddItem(this, N1, "打印(&P)", &TMFrame::MenuItem90Click);
    N24 = AddItem(this, N1, "自动升级(&U)", &TMFrame::N24Click);
    AddLine(this, N1);
    MenuItem109 = AddItem(this, N1, "退出系统      Alt+F4", &TMFrame::MenuItem109Click);

    N9 = top("页面");
    N10 = AddItem(this, N9, "新建页面(&N)", &TMFrame::N10Click);
    N12 = AddItem(this, N9, "保存页面(&S)", &TMFrame::N12Click);
    N19 = AddItem(this, N9, "另存页面(&E)", &TMFrame::N19Click);
    N53 = AddItem(this, N9, "页面管理(&M)", &TMFrame::N53Click);
    N9->Add(N17);
    N17->OnClick = [this](TObject* Sender) { N17Click(Sender); };
    AddLine(this, N9);
    N58 = AddItem(this, N9, "横切(&H)");
    N59 = AddItem(this, N9, "竖切(&V)");
    N57 = AddItem(this, N9, "关闭窗口      Ctrl+F4");
    // The message is captured under a new name because a lambda could not capture a structured
    // binding itself before C++20.
    for (const auto& [pItem, uPaneMsg] : {std::pair {N58, UINT(UM_PANE_SPLIT_H)}, {N59, UINT(UM_PANE_SPLIT_V)},
                                          {N57, UINT(UM_PANE_CLOSE)}})
        pItem->OnClick = [this, uMsg = uPaneMsg](TObject*) {
            // The pane is looked up at the click, since page and active pane change after the menu
            // is built. The message is posted, so the pane is split or closed only after the click
            // has been handled.
            if (m_pPage && m_pPage->ActivePane())
                PostMessage(m_pPage->Handle(), uMsg, 0, reinterpret_cast<LPARAM>(m_pPage->ActivePane()));
        };
    AddLine(this, N9);
    N8 = AddItem(this, N9, "导入页面(&I)");

    N2 = top("板块");

    N13 = top("图表");
    N14 = AddItem(this, N13, "报价画面(&P)");
    TICK1 = AddItem(this, N13, "闪电图(&T)", &TMFrame::TICK1Click);
    N15 = AddItem(this, N13, "分时图(&M)", &TMFrame::N15Click);
    N16 = AddItem(this, N13, "K 线图(&K)", &TMFrame::N16Click);

    MenuItem117 = top("分析");
    N65 = AddItem(this, MenuItem117, "商品叠加      Ctrl+O");
    A1 = AddItem(this, MenuItem117, "套利分析      Ctrl+A");
    D1 = AddItem(this, MenuItem117, "叠加坐标(&D)");
    R1 = AddItem(this, D1, "相对坐标(&R)", nullptr, 0);
    R2 = AddItem(this, D1, "绝对坐标(&A)", nullptr, 1);
    V1 = AddItem(this, MenuItem117, "数值坐标(&V)", nullptr, 0);
    P1 = AddItem(this, MenuItem117, "百分比坐标(&P)", nullptr, 1);
    L2 = AddItem(this, MenuItem117, "对数坐标(&L)", nullptr, 2);
    L2->SetVisible(false);
    G1 = AddItem(this, MenuItem117, "坐标反转(&E)");
    CtrlR1 = AddItem(this, G1, "启用          Ctrl+R");
    S2 = AddItem(this, G1, "反转副图(&S)");
    AddLine(this, MenuItem117);
    MenuItem127 = AddItem(this, MenuItem117, "指标参数(&P)");
    R3 = AddItem(this, MenuItem117, "参考线(&R)");
    MenuItem118 = AddItem(this, MenuItem117, "变换周期(&C)");
    // Holds the address of the member that receives the item, so one loop can fill all fourteen.
    // The tags are the same period numbers as on the Cycle buttons: 4 stands for 5 minutes in both
    // places.
    struct PERIODITEM {
        TMenuItem** ppItem;
        const char* szCaption;
        int iTag;
    } aPeriods[] = {
        {&MenuItem119, "日线", 8}, {&MenuItem120, "周线", 9}, {&MenuItem121, "月线", 10}, {&N23, "季线", 11},
        {&N27, "任意天", 12}, {&N28, "1分钟", 1}, {&N31, "3分钟", 2}, {&MenuItem122, "5分钟", 4},
        {&MenuItem123, "15分钟", 5}, {&MenuItem124, "30分钟", 6}, {&MenuItem125, "60分钟", 7},
        {&N1201, "120分钟", 13}, {&N241, "240分钟", 14}, {&N29, "任意分", 3},
    };
    for (const PERIODITEM& r : aPeriods)
        *r.ppItem = AddItem(this, MenuItem118, r.szCaption, &TMFrame::PeriodItemClick, r.iTag);
    N39 = AddItem(this, MenuItem117, "除权状态(&W)");
    N40 = AddItem(this, N39, "不除权(&R)");
    N42 = AddItem(this, N39, "前复权      Ctrl+V");
    N43 = AddItem(this, N39, "后复权      Ctrl+B");
    AddLine(this, MenuItem117);
    MenuItem128 = AddItem(this, MenuItem117, "画线工具      Alt+F12");
    // The order here is the order in the menu; the tag is the item's place in LineItems. The tags
    // 1 to 29 each occur once, so the array needs at least 30 places.
    struct LINEITEM {
        int iTag;
        const char* szCaption;
    } aLines[] = {
        {1, "两点直线"}, {2, "两点线段"}, {24, "水平线"}, {25, "垂直线"}, {3, "平行线"}, {8, "矩形"},
        {26, "上45度"}, {27, "下45度"}, {4, "正弦线"}, {7, "圆弧"}, {12, "速阻线"}, {9, "甘氏线"},
        {5, "黄金分割线"}, {6, "百分比线"}, {29, "复杂百分比"}, {10, "费波拉契周期"}, {11, "周期线"},
        {13, "线形回归带"}, {14, "回归通道"}, {16, "上箭头"}, {22, "右上箭头"}, {23, "左上箭头"},
        {17, "下箭头"}, {20, "右下箭头"}, {21, "左下箭头"}, {15, "文字"}, {28, "螺历"}, {0, "-"},
        {18, "删除画线"}, {19, "全部删除"},
    };
    // Tag 0 marks the separator in the table and is not stored by the loop, so this place has to
    // be cleared by hand.
    LineItems[0] = nullptr;
    for (const LINEITEM& r : aLines) {
        TMenuItem* pItem = AddItem(this, MenuItem128, r.szCaption, nullptr, r.iTag);
        if (r.iTag)
            LineItems[r.iTag] = pItem;
    }
    N81 = AddItem(this, MenuItem117, "指标管理      Ctrl+F");
    I1 = AddItem(this, MenuItem117, "选择指标(&I)");

    N18 = top("新闻");
    N26 = AddItem(this, N18, "即时新闻      F9");
    F101 = AddItem(this, N18, "背景资料      F10");
    N161 = AddItem(this, N18, "信息地雷      16", &TMFrame::N161Click);
    N44 = AddItem(this, N18, "上证信息      71", &TMFrame::N44Click);
    N45 = AddItem(this, N18, "深证信息      72", &TMFrame::N45Click);
    AddLine(this, N18);
    N52 = AddItem(this, N18, "系统消息(&S)", &TMFrame::N52Click);

    // The dash is a stand-by caption until BuildWebMenu sets the one from the settings file.
    N25 = top("-");
    N50 = top("手机行情", &TMFrame::N50Click);
    // Has the same handler as its entries. Its own tag stays 0, which is why BuildTradingMenu
    // numbers the entries from 1.
    MenuItem142 = top("交易", &TMFrame::MenuItem142Click);

    MenuItem143 = top("工具", &TMFrame::MenuItem143Click);
    O2 = AddItem(this, MenuItem143, "选项(&O)", &TMFrame::O2Click);
    MenuItem144 = AddItem(this, MenuItem143, "板块设置(&B)", &TMFrame::MenuItem144Click);
    MenuItem145 = AddItem(this, MenuItem143, "报价栏目(&E)", &TMFrame::MenuItem145Click);
    Y1 = AddItem(this, MenuItem143, "周期设置(&Y)", &TMFrame::Y1Click);
    N35 = AddItem(this, MenuItem143, "热键定义(&H)", &TMFrame::N35Click);
    AddLine(this, MenuItem143);
    N49 = AddItem(this, MenuItem143, "时区设定(&Z)");
    N33 = AddItem(this, MenuItem143, "显示风格(&S)");
    N67 = AddItem(this, MenuItem143, "颜色字体(&T)", &TMFrame::N67Click);
    N300 = AddItem(this, MenuItem143, "我的目录(&D)", &TMFrame::N300Click);
    N30 = AddItem(this, MenuItem143, "交易设置(&D)", &TMFrame::N30Click);
    N30->SetVisible(false);
    AddLine(this, MenuItem143);
    MenuItem143->Add(O1);
    O1->OnClick = [this](TObject* Sender) { O1Click(Sender); };
    S1 = AddItem(this, MenuItem143, "预警设置(&S)", &TMFrame::S1Click);
    L1 = AddItem(this, MenuItem143, "预警列表(&L)", &TMFrame::L1Click);
    AddLine(this, MenuItem143);
    N22 = AddItem(this, MenuItem143, "数据刷新(&R)", &TMFrame::N22Click);
    N73 = AddItem(this, MenuItem143, "修改密码(&P)", &TMFrame::N73Click);
    N55 = AddItem(this, MenuItem143, "循环报价      -", &TMFrame::N55Click);
    N21 = AddItem(this, MenuItem143, "计算器(&C)", &TMFrame::N21Click);

    MenuItem166 = top("帮助");
    MenuItem167 = AddItem(this, MenuItem166, "使用说明(&H)", &TMFrame::MenuItem167Click);
    N66 = AddItem(this, MenuItem166, "常见问题(&F)", &TMFrame::N66Click);
    N66->SetVisible(false);
    N47 = AddItem(this, MenuItem166, "快捷键(&K)", &TMFrame::N47Click);
    N63 = AddItem(this, MenuItem166, "免责条款(&N)", &TMFrame::N63Click);
    N63->SetVisible(false);
    MenuItem170 = AddItem(this, MenuItem166, "用户信息(&U)", &TMFrame::MenuItem170Click);
    N64 = AddItem(this, MenuItem166, "在线支持(&Q)");
    N64->OnClick = [this](TObject*) { PostMessage(Handle(), UM_MESSENGER_SHOW, 0, 0); };
    N64->SetVisible(false);
    F1 = AddItem(this, MenuItem166, "意见反馈(&S)", &TMFrame::F1Click);
    F1->SetVisible(false);
    N72 = AddItem(this, MenuItem166, "关于(&A)", &TMFrame::N72Click);
    N72->SetVisible(false);

    PopupMenu1 = new TPopupMenu(this);
    // These items call the handlers of the main menu, and the tool bar and status bar share this
    // one popup.
    N4 = AddItem(this, PopupMenu1->Items(), "全屏显示      Ctrl+P", &TMFrame::MenuItem95Click);
    N5 = AddItem(this, PopupMenu1->Items(), "工具栏(&T)", &TMFrame::MenuItem100Click);
    N6 = AddItem(this, PopupMenu1->Items(), "状态栏(&S)", &TMFrame::MenuItem103Click);
    PopupMenu2 = new TPopupMenu(this);
    ToolBar1->SetPopupMenu(PopupMenu1);
    StatusBar->SetPopupMenu(PopupMenu1);
    Panel3->OnClick = [this](TObject* Sender) { Panel3Click(Sender); };
    // A right click does the same as a left one. Marking it as handled keeps the stock popup from
    // opening as well.
    Panel3->OnContextPopup = [this](TObject* Sender, POINT, bool& bHandled) {
        Panel3Click(Sender);
        bHandled = true;
    };

    // Commands of the dispatcher.
    auto command = [this](TToolButton* pButton, TMenuItem* pItem, int8_t nCommand) {
        // Either pointer may be null. The button and the menu item get the same number, so the two
        // cannot drift apart; an OnClick set earlier is replaced.
        if (pButton)
            pButton->OnClick = [this, nCommand](TObject*) { RunCommand(nCommand); };
        if (pItem)
            pItem->OnClick = [this, nCommand](TObject*) { RunCommand(nCommand); };
    };
    command(ToolButton5, N26, 44);
    command(ToolButton14, F101, 46);
    // Does nothing when the active pane is a board already. Without a page or an active pane the
    // command still runs.
    N14->OnClick = [this](TObject*) {
        TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
        if (!pPane || pPane->GetViewType() != VIEW_REPORT)
            RunCommand(38);
    };
    ToolButton22->OnClick = [this](TObject* Sender) { ToolButton22Click(Sender); };
    // The K-line chart's own commands, with the chart's matching item.
    auto forward = [this](TMenuItem* pItem, TECH_COMMAND eCommand) {
        // The active pane is looked up at the click and the chart does the work; on a pane of
        // another kind the item does nothing. The view type is tested before the cast, so a null
        // pane is not asked for its type.
        pItem->OnClick = [this, eCommand](TObject*) {
            TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
            if (auto* pTech = pPane && pPane->GetViewType() == VIEW_TECH ? dynamic_cast<CTechPane*>(pPane) : nullptr)
                pTech->RunTechCommand(eCommand);
        };
    };
    forward(N65, TC_OVERLAY);
    forward(A1, TC_SPREAD);
    forward(CtrlR1, TC_REVERSE_AXIS);
    forward(N40, TC_ADJUST_NONE);
    forward(N42, TC_ADJUST_FORWARD);
    forward(N43, TC_ADJUST_BACKWARD);
    forward(R1, TC_AXIS_RELATIVE);
    forward(R2, TC_AXIS_ABSOLUTE);
    forward(V1, TC_AXIS_VALUES);
    forward(P1, TC_AXIS_PERCENT);
    forward(L2, TC_AXIS_LOG);
    forward(S2, TC_REVERSE_SUB);
    forward(MenuItem127, TC_INDEX_PARAMS);
    forward(R3, TC_REF_LINES);
    // One handler serves the whole row: the period comes from the tag of the button that was
    // clicked, not from the loop variable, which the inner pButton hides.
    for (TToolButton* pButton : Cycle)
        pButton->OnClick = [this](TObject* Sender) {
            const auto* pButton = static_cast<TToolButton*>(Sender);
            TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
            if (auto* pTech = pPane && pPane->GetViewType() == VIEW_TECH ? dynamic_cast<CTechPane*>(pPane) : nullptr)
                pTech->SetPeriod(pButton->Tag);
        };
}

// ---- Menus built at start ------------------------------------------------------------

void TMFrame::BuildTradingMenu()
{
    // Emptied first, so the menu can be built again when the settings change. The tags tell
    // MenuItem142Click what was chosen: 1 to 4 a program, 100 the settings, 101 and 102 the two
    // order tools.
    MenuItem142->Clear();
    const char* f = "..\\CFG\\TRADING.INI";
    int nAdded = 0;
    for (int i = 0; i < 4; i++) {
        char szKey[16], szName[260] = {};
        std::snprintf(szKey, sizeof szKey, "Name%d", i);
        GetPrivateProfileString("CONSIGN", szKey, "", szName, sizeof szName, f);
        if (!szName[0])
            continue;
        // The tag follows the key and not the position. With Name1 missing, Name2 still gets 3, so
        // the handler can work back to the right entry.
        AddGbkItem(this, MenuItem142, MenuCaption(szName), &TMFrame::MenuItem142Click, i + 1);
        nAdded++;
    }
    // Without programs the menu would otherwise begin with a line.
    if (nAdded)
        AddLine(this, MenuItem142);
    AddItem(this, MenuItem142, "交易设置(&S)", &TMFrame::MenuItem142Click, 100);
    // The conditional-order form and the quick-order strip, whose tool button is hidden; the
    // strip's item comes last, where its shown state is ticked.
    AddLine(this, MenuItem142);
    AddItem(this, MenuItem142, "下单精灵", &TMFrame::MenuItem142Click, 101);
    // The tick is a copy of the button's state at this moment, so the button must exist and the
    // menu does not follow it by itself.
    AddItem(this, MenuItem142, "闪电手", &TMFrame::MenuItem142Click, 102)->SetChecked(ToolButton17->Down());
    // The quick-order button would hide here when the account library were loaded; it never
    // is on this platform.
}

// Fills the block menu in three parts: a submenu for each market with its classes, the system
// blocks, and last the user's blocks. The item's tag is the block id that NClick opens.
void TMFrame::BuildBlockMenu()
{
    // Runs on across the markets. Ids of whole markets come first, then those of the classes: with
    // 3 markets of which the first two have 4 and 5 classes, class 1 of the third has 3 + 9 + 1 =
    // 13.
    int iClassNumber = 0;
    for (int j = 0; j < g_nMarketCount && j < MAX_MARKETS; j++) {
        TMarketData* pMarket = g_apMarkets[j];
        // A market without a table yet takes its names from g_aMarketInfo, so its submenu is there
        // all the same.
        const MarketInfo& info = pMarket ? pMarket->m_sInfo : g_aMarketInfo[j];
        const std::string_view sName = WithoutMarketWord(FieldText(info.m_szName, sizeof info.m_szName));
        TMenuItem* pMarketMenu = AddGbkItem(this, N2, MenuCaption(sName));
        AddItem(this, pMarketMenu, "所有品种", &TMFrame::NClick, j);
        AddLine(this, pMarketMenu);
        // Bounds the index into m_aClasses.
        const int nClasses = std::min<int>(info.m_wClassCount, MAX_CLASSES);
        for (int k = 0; k < nClasses; k++, iClassNumber++) {
            const MarketClassInfo& cls = info.m_aClasses[k];
            AddGbkItem(this, pMarketMenu, MenuCaption(FieldText(cls.m_szName, sizeof cls.m_szName)),
                       &TMFrame::NClick, g_nMarketCount + iClassNumber);
        }
        // Sets a line after the third and the seventh market.
        if (j == 2 || j == 6)
            AddLine(this, N2);
    }
    AddLine(this, N2);
    TMenuItem* pSystem = AddItem(this, N2, "系统板块");
    // Starts behind the blocks of group 0. Unused slots are passed over, and kind 2 is what this
    // submenu lists.
    for (int i = GroupZeroBlockCount(); i < g_nBlocks && i < MAX_BLOCKS; i++) {
        const BlockRecord& b = g_Blocks[i];
        if (b.m_bUsed && b.m_uKind == 2)
            AddGbkItem(this, pSystem, MenuCaption(FieldText(b.m_szName, sizeof b.m_szName)), &TMFrame::NClick, b.m_uId);
    }
    // The submenu was the last item added, so the last index is its own. It is removed when no
    // block qualified; the line above it stays.
    if (pSystem->Count() == 0)
        N2->Delete(N2->Count() - 1);
    // Has to come last, because that method looks for its submenu at the end of the menu.
    BuildUserBlockMenu();
}

// Can be called again whenever the user's blocks change: it removes its earlier submenu and builds
// a new one. This works only while nothing else is appended to N2 behind it.
void TMFrame::BuildUserBlockMenu()
{
    const std::string sUser = GBK("自选板块");
    // The last item is recognised by its caption. After a build that found no blocks there is no
    // such item, and another menu must not be deleted in its place.
    if (N2->Count() > 0 && N2->Items(N2->Count() - 1)->Caption() == sUser)
        N2->Delete(N2->Count() - 1);
    TMenuItem* pUser = AddGbkItem(this, N2, sUser);
    for (int i = GroupZeroBlockCount(); i < g_nBlocks && i < MAX_BLOCKS; i++) {
        const BlockRecord& b = g_Blocks[i];
        // Kinds from 3 upwards belong here; kind 2 is listed under the system blocks.
        if (b.m_bUsed && b.m_uKind >= 3)
            AddGbkItem(this, pUser, MenuCaption(FieldText(b.m_szName, sizeof b.m_szName)), &TMFrame::NClick, b.m_uId);
    }
    if (pUser->Count() == 0)
        N2->Delete(N2->Count() - 1);
}

// Lists the colour schemes from the sections Color0, Color1 and so on, up to the first without a
// name; a gap in the numbering hides those behind it. It appends without clearing, so a second
// call would list them twice.
void TMFrame::BuildColorMenu()
{
    const std::string sFile = UserSettings();
    for (int n = 0;; n++) {
        char szSection[24], szName[512] = {};
        std::snprintf(szSection, sizeof szSection, "Color%d", n);
        GetPrivateProfileString(szSection, "Name", "", szName, sizeof szName, sFile.c_str());
        if (!szName[0])
            break;
        // The section's number is the tag and is also what g_nLastTheme holds, so the tick below
        // goes to the scheme in use.
        TMenuItem* pItem = AddGbkItem(this, N33, MenuCaption(szName), &TMFrame::ColorClick, n);
        pItem->SetRadioItem(true);
        pItem->SetChecked(n == g_nLastTheme);
    }
}

// Lists the time zones as radio items, with the table's index as the tag and the selected one
// ticked. Like the colour menu it does not clear what is there.
void TMFrame::BuildZoneMenu()
{
    // A count from the table outside the array's bounds is brought back into them before it is
    // used as a limit.
    const int nZones = std::clamp(g_TimeZoneTable.m_nZoneCount, 0, int(MAX_TIME_ZONES));
    for (int n = 0; n < nZones; n++) {
        const TimeZoneEntry& zone = g_TimeZoneTable.m_aZones[n];
        TMenuItem* pItem =
            AddGbkItem(this, N49, MenuCaption(FieldText(zone.m_szName, sizeof zone.m_szName)), &TMFrame::ReferZoneClick, n);
        pItem->SetRadioItem(true);
        // Radio items exclude one another within a group number, so the zones form a group of
        // their own.
        pItem->SetGroupIndex(2);
        pItem->SetChecked(n == g_TimeZoneTable.m_nSelected);
    }
}

// Names the web menu and fills it from the numbered entries of the settings file. It also hides
// N50 when no Wap entry is set.
void TMFrame::BuildWebMenu()
{
    char szText[512] = {};
    GetPrivateProfileString("Web", "Wap", "", szText, sizeof szText, "..\\cfg\\setting.ini");
    if (!szText[0])
        N50->SetVisible(false);
    const char* f = "..\\CFG\\SETTING.INI";
    // Replaces the dash that CreateMenus gave the menu; without an entry in the file the default
    // name is used.
    GetPrivateProfileString("WEB", "MenuName", GBK("网站"), szText, sizeof szText, f);
    N25->SetCaption(MenuCaption(szText));
    // The keys start at Web1, and the first empty one ends the list.
    for (int n = 1;; n++) {
        char szKey[16];
        std::snprintf(szKey, sizeof szKey, "Web%d", n);
        GetPrivateProfileString("WEB", szKey, "", szText, sizeof szText, f);
        if (!szText[0])
            break;
        // The text up to the first colon is the caption and the tag is one less than the key's
        // number, so Web3 gets 2. An entry without a colon is left out but keeps its number, and
        // the tags behind it do not shift.
        if (const char* pColon = std::strchr(szText, ':'))
            AddGbkItem(this, N25, MenuCaption(std::string_view(szText, size_t(pColon - szText))), &TMFrame::WebClick,
                       n - 1);
    }
}

// Shows the block whose id is the item's tag. A board on the page gets it as a tab; without one,
// the active pane is replaced by a new board that has this single tab.
void TMFrame::NClick(TObject* Sender)
{
    const auto* pItem = static_cast<TMenuItem*>(Sender);
    const WORD uId = WORD(pItem->Tag);
    if (!m_pPage)
        return;
    if (TMultiViewChild* pBoard = m_pPage->FindView(VIEW_REPORT, true)) {
        pBoard->MakeActive();
        // The board keeps its tabs; its record follows them.
        const VIEW_ATTR_12& a = pBoard->m_Attr;
        // Bounded before the loop, as it is the limit for reading m_auTabIds.
        const uint32_t nTabs = std::min<uint32_t>(a.m_uTabs, VA_MAX_TABS);
        bool bHeld = false;
        for (uint32_t i = 0; i < nTabs; i++)
            bHeld |= a.m_auTabIds[i] == uId;
        // Only a block that has no tab yet needs a free place: with the tabs full, one already
        // among them can still be chosen.
        if (!bHeld && nTabs >= VA_MAX_TABS) {
            MessageBox(Handle(), GBK("最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  "), GBK("提示"),
                       MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (auto* pTabs = dynamic_cast<CBoardPane*>(pBoard))
            pTabs->ShowBlockTab(uId);
        return;
    }
    TMultiViewChild* pActive = m_pPage->ActivePane();
    if (!pActive)
        return;
    // The defaults are filled in first and then the fields for one tab are set over them.
    VIEW_ATTR_12 attr;
    InitDefaultViewAttr(VIEW_REPORT, &attr);
    attr.m_uTabs = 1;
    attr.m_auTabIds[0] = uId;
    attr.m_uBlockId = uId;
    // The data stored with the pane is given the same single tab before ReplaceView makes the
    // board, so tabs left from an earlier view do not disagree with the record.
    if (MVCDATA_12* pData = pActive->m_pViewData) {
        pData->m_uTabs = 1;
        pData->m_auTabIds[0] = uId;
        pData->m_uBlockId = 0;
    }
    // A board picks a tab of its instrument when it is made: the block's tab is selected.
    if (auto* pNew = dynamic_cast<CBoardPane*>(m_pPage->ReplaceView(pActive->m_pNode, &attr, false)))
        pNew->ShowBlockTab(uId);
}

// ---- Tool bar drawing ----------------------------------------------------------------

void TMFrame::ToolBar1AdvancedCustomDraw(TToolBar* Sender, const RECT& ARect, TCustomDrawStage Stage, bool&)
{
    // The background belongs under the buttons, so it is painted in the first stage alone; in a
    // later one it would cover them.
    if (Stage != cdPrePaint)
        return;
    TCanvas* pCanvas = Sender->Canvas();
    RECT rc = ARect;
    // Works on a copy raised by one pixel, so the fill and the side lines also cover the row just
    // above the given area.
    rc.top -= 1;
    pCanvas->Brush()->Color = TColor(m_crSkinBackground);
    pCanvas->FillRect(rc);
    pCanvas->Pen()->Color = TColor(m_crSkinBorder);
    pCanvas->MoveTo(rc.left, rc.top);
    pCanvas->LineTo(rc.left, rc.bottom);
    // The right edge of a RECT lies outside it, so the last visible column is one to the left.
    pCanvas->MoveTo(rc.right - 1, rc.top);
    pCanvas->LineTo(rc.right - 1, rc.bottom);
}

void TMFrame::ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                                               TCustomDrawStage Stage, bool& DefaultDraw)
{
    // Set before the stage is tested, so the stock drawing is off in the later stages too and
    // cannot paint over what is drawn here.
    DefaultDraw = false;
    if (Stage != cdPrePaint)
        return;
    const RECT rc = Button->BoundsRect();
    // A button that does not fit wholly within the bar is left undrawn rather than cut.
    if (rc.left < 0 || rc.right > Sender->ClientWidth())
        return;
    TCanvas* pCanvas = Sender->Canvas();
    const bool bPressed = (State & cdsSelected) != 0;
    // Pressed, checked and hovered buttons share one frame; pressing alone also moves the picture.
    if (State & (cdsSelected | cdsChecked | cdsHot)) {
        pCanvas->Brush()->Color = TColor(m_crSkinHotBackground);
        pCanvas->Pen()->Color = TColor(m_crSkinCtrlBorder);
        pCanvas->RoundRect(rc.left, rc.top, rc.right, rc.bottom, 5, 5);
    }
    if (TImageList* pImages = Sender->Images(); pImages && Button->ImageIndex() >= 0) {
        // Centres the picture in whole pixels: a button 25 wide with a picture of 16 leaves 9, so
        // it starts 4 from the left, or 5 while pressed. The shift by one pixel gives the look of
        // being pushed in.
        const int x = rc.left + (rc.right - rc.left - pImages->Width()) / 2 + (bPressed ? 1 : 0);
        const int y = rc.top + (rc.bottom - rc.top - pImages->Height()) / 2 + (bPressed ? 1 : 0);
        pImages->Draw(pCanvas, x, y, Button->ImageIndex(), Button->Enabled());
    }
}
