/*
 * Offers a picker that merges two sources, the built-ins served by CMqIndexHelper and the static
 * table below, into one sorted list filtered by category. Choosing a category refills the list
 * through FillFunctionList, which selects the first entry and passes on to ShowFunction. That
 * method reads the name back out of the list line and looks its row up again, so no mapping
 * between list positions and the sources has to be kept. The result stays in the public
 * m_SelectedFunction. Chinese literals are UTF-8 and become GBK before they reach a control or a
 * row.
 */
#include "client/charts/IndexFunctionDlg.h"

#include "client/charts/FormulaDialogs.h"
#include "platform/core/GbkCodec.h"

#include <cstring>
#include <string>

// The position in this array is the category number that is matched against byCategory, so the
// order is fixed: 0 takes every entry, while 4 and 9 are the numbers used by the table below.
const char* const g_szFunctionCategories[10] = {"全部", "行情", "算术", "数学", "绘图",
                                                "时间", "逻辑", "统计", "引用", "运算符"};

// A row too few would leave null pointers at the end for FormulaElementRow to read; a row too many
// does not compile. Names must hold no space and at most 15 bytes, because ShowFunction recovers
// them from the padded list line. The text before the first line feed is what the list shows.
const FORMULA_ELEMENT g_FormulaElementTable[kFormulaElementCount] = {
    {"DRAWTEXT", 4, "输出文字。\n用法：DRAWTEXT(CON,P,T)\n参数：CON、P可为变量或常数，T为字符串。\n说明：当CON不为0时，在P处输出文字T。例如，DRAWTEXT(CLOSE/REF(CLOSE,1)>=1.1,LOW,'涨停')。"},
    {"DRAWICON", 4, "输出图标。\n用法：DRAWICON(CON,P,T)\n参数：CON、P可为变量或常数，T为常数。\n说明：当CON不为0时，在P处输出图标T。T取值范围为1至15。例如，DRAWICON(CLOSE/REF(CLOSE,1)>=1.1,LOW,1)。"},
    {"DRAWBMP", 4, "输出图片。\n用法：DRAWBMP(CON,P,T)\n参数：CON、P可为变量或常数，T为字符串。\n说明：当CON不为0时，在P处输出图片T。由T指定的图片必须位于程序安装目录的cfg\\bmp目录下。例如，DRAWBMP(CLOSE/REF(CLOSE,1)>=1.1,LOW,'涨停.bmp')。"},
    {"DRAWBKBMP", 4, "设置背景图片。\n用法：DRAWBKBMP(CON,T)\n参数：CON可为变量或常数，T为字符串。\n说明：当可见的最后一周期CON不为0时，将图片T设置为背景。由T指定的图片必须位于程序安装目录的cfg\\bmp目录下。例如，DRAWBKBMP(CLOSE/REF(CLOSE,1)>=1.1,'涨停.bmp')。"},
    {"DRAWGBK", 4, "设置渐变背景色。\n用法：DRAWGBK(CON,C1,C2,D)\n参数：CON,C1,C2,D可为变量或常数。\n说明：当可见的最后一周期CON不为0时，以C1至C2的渐变色填充背景。D指定渐变方向，0表示从左到右，1表示从上到下。例如，DRAWGBK(CLOSE>OPEN,COLORRGB(255,0,0),COLORRGB(255,255,0),0)。"},
    {"DRAWNUMBER", 4, "输出数值。\n用法：DRAWNUMBER(CON,P,VALUE,D)\n参数：CON、P、VALUE、D可为变量或常数。\n说明：当CON不为0时，在P处输出数值VALUE，小数位数为D。例如，DRAWNUMBER(C>REF(C,1),H,C,1)。"},
    {"FILLRGN", 4, "区间填充。\n用法：FILLRGN(CON,P1,P2)\n参数：CON、P1、P2可为变量或常数。\n说明：当CON不为0时，填充P1、P2之间的区域。例如，FILLRGN(C>REF(C,1),L,H),COLORRED。"},
    {"PARTLINE", 4, "分段画线。\n用法：PARTLINE(CON,P)\n参数：CON、P可为变量或常数。\n说明：当CON不为0时，在P处画线。例如，PARTLINE(C>REF(C,1),C),COLORRED。"},
    {"POLYLINE", 4, "绘制折线。\n用法：POLYLINE(CON,P)\n参数：CON、P可为变量或常数。\n说明：以线段依次连接每一个CON不为0的周期，位置为P。例如，POLYLINE(H>=HHV(H,10),H),LINETHICK2,COLORRED。"},
    {"STICKLINE", 4, "绘制柱线。\n用法：STICKLINE(CON,P1,P2,W,E)\n参数：CON、P1、P2、W、E可为变量或常数。\n说明：当CON不为0时，在P1和P2之间画柱线。W为柱线宽度，4为标准值。E不为0时画空心柱。例如，STICKLINE(CLOSE>OPEN,CLOSE,OPEN,4,1)。"},
    {"DRAWKLINE", 4, "绘制K线。\n用法：DRAWKLINE(H1,O1,L1,C1)\n参数：H1、O1、L1、C1可为变量或常数。\n说明：以H1为最高价、O1为开盘价、L1为最低价、C1为收盘价绘制K线。例如，DRAWKLINE(H,O,L,C)。"},
    {"ALIGN", 4, "水平对齐方式。\n用法：ALIGNX\n参数：X为常数。\n说明：用逗号隔开放置在DRAWTEXT、DRAWICON、DRAWBMP语句之后，指定水平对齐方式。X为0表示左对齐，X为1表示中对齐，X为2表示右对齐。"},
    {"VALIGN", 4, "垂直对齐方式。\n用法：VALIGNX\n参数：X为常数。\n说明：用逗号隔开放置在DRAWTEXT、DRAWICON、DRAWBMP语句之后，指定垂直对齐方式。X为0表示上对齐，X为1表示中对齐，X为2表示下对齐。"},
    {"LINETHICK", 4, "输出线宽。\n用法：LINETHICKX\n参数：X为常数。\n说明：用逗号隔开放置在输出语句之后，设定指标线宽度，X可以为0至7，若设为0则表示不显示。"},
    {"CIRCLEDOT", 4, "小圆圈线。\n用法：CIRCLEDOT\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为小圆圈线。"},
    {"COLORSTICK", 4, "阴阳颜色柱线。\n用法：COLORSTICK\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为阴阳颜色柱线。"},
    {"CROSSDOT", 4, "斜叉线。\n用法：CROSSDOT\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为斜叉线。"},
    {"POINTDOT", 4, "点线。\n用法：POINTDOT\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为点线。"},
    {"STICK", 4, "柱线。\n用法：STICK\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为柱线。"},
    {"VOLSTICK", 4, "成交量柱线。\n用法：VOLSTICK\n参数：无。\n说明：用逗号隔开放置在输出语句之后，将该输出绘制为成交量柱线。"},
    {"REFLINE", 4, "设定指标参考线。\n用法：REFLINE:A,B,C...\n参数：A、B、C等均为常数。\n示例：REFLINE:-100,0,100;。"},
    {"PRECIS", 4, "指定数值的输出精度（小数位数）。\n用法：PRECISX\n参数：X为常数。\n说明：用逗号隔开放置在指标线语句之后，指定其小数位数，X可以为0至6，若设为0则表示不显示小数。"},
    {"COLOR", 4, "指定指标线的颜色。\n用法：COLORBBGGRR 或 COLORSYSCOLORX\n参数：BBGGRR、X为常数。\n说明：用逗号隔开放置在指标线语句之后，指定其颜色。BB、GG、RR分别表示蓝、绿和红的分量，取值范围均为16进制的00至FF。X代表系统颜色号，取值范围为0至63。"},
    {"()", 9, "括号。\n说明：使用括号可改变运算次序。"},
    {"+", 9, "加（正）。\n说明：进行加法运算或定义一个正数。"},
    {"-", 9, "减（负）。\n说明：进行减法运算或定义一个负数。"},
    {"*", 9, "乘。\n说明：进行乘法运算。"},
    {"/", 9, "除。\n说明：进行除法运算。"},
    {"<", 9, "小于。\n说明：判断是否小于。"},
    {">", 9, "大于。\n说明：判断是否大于。"},
    {"<=", 9, "小于等于。\n说明：判断是否小于等于。"},
    {">=", 9, "大于等于。\n说明：判断是否大于等于。"},
    {"=", 9, "相等。\n说明：判断是否相等。"},
    {"<>", 9, "不等。\n说明：判断是否不等。"},
    {"AND", 9, "逻辑与。\n说明：X AND Y，当X、Y均不为0时返回1，否则返回0。"},
    {"OR", 9, "逻辑或。\n说明：X OR Y，当X不为0或Y不为0时返回1，否则返回0。"},
    {"{}", 9, "添加注释。\n说明：在公式中添加注释，便于理解公式内容。\n示例：MA(C,5);{5日均线}。"},
    {"\"\"", 9, "跨品种引用数据。\n说明：引用其它品种的数据。\n示例：\"010008$CLOSE\"，引用沪铜8月的收盘价；\"EURUSD$HIGH\"，引用欧元美元的最高价；\"SH000001$LOW\"，引用上证指数的最低价；\"SZ399001$VOL\"，引用深证成指的成交量。"},
};

// The index is not checked: i must lie in 0 to kFormulaElementCount - 1.
FunctionProperty FormulaElementRow(int i)
{
    FunctionProperty row {};
    const FORMULA_ELEMENT& e = g_FormulaElementTable[i];
    // The row starts zeroed and the copy stops one byte short, so the name stays terminated even
    // when it is cut.
    std::strncpy(row.szName, e.szName, sizeof row.szName - 1);
    row.byCategory = e.byCategory;
    // The length is limited after the conversion, since the field's size counts GBK bytes and not
    // UTF-8 ones. The byte left over remains zero and ends the text.
    const std::string sUsage = GbkPrefix(Utf8ToGbk(e.szUsage), sizeof row.szUsage - 1);
    std::memcpy(row.szUsage, sUsage.data(), sUsage.size());
    return row;
}

namespace {

// "NAME            first line of the usage"; the first line at most 47 bytes.
std::string EntryLine(const FunctionProperty& row)
{
    std::string sLine = row.szName;
    // Pads without ever cutting: "AND" gets 13 spaces, while a name of 16 bytes or more would stay
    // as it is.
    sLine.resize(16 > sLine.size() ? 16 : sLine.size(), ' ');
    std::string_view sUsage(row.szUsage);
    // Without a line feed find returns npos, and substr then keeps the whole text.
    sUsage = sUsage.substr(0, sUsage.find('\n'));
    return sLine + GbkPrefix(sUsage, 47);
}

// Usage text with its line feeds as the box's line breaks.
std::string BoxText(const char* szUsage)
{
    std::string s;
    for (const char* p = szUsage; *p; p++) {
        // "a\nb" becomes "a\r\nb". Only lone line feeds are expected in the input.
        if (*p == '\n')
            s += '\r';
        s += *p;
    }
    return s;
}

} // namespace

TIndexFunctionDlg::TIndexFunctionDlg(TComponent* AOwner)
    : TForm(AOwner)
    , m_SelectedFunction {}
{
    SetCaption(GBK("指标函数"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName(GBK("宋体"));
    Font()->SetHeight(12);
    SetClientWidth(560);
    SetClientHeight(392);
    Label1 = new TLabel(this);
    Label1->SetBounds(8, 8, 80, 14);
    Label1->SetCaption(GBK("函数类型:"));
    ListBox1 = new TListBox(this);
    ListBox1->SetBounds(8, 26, 100, 220);
    for (const char* sz : g_szFunctionCategories)
        ListBox1->Items()->Add(GBK(sz));
    ListBox1->OnClick = [this](TObject*) {
        // A click that leaves no row selected gives a negative index, which must not reach the
        // fill.
        const int i = ListBox1->ItemIndex();
        if (i >= 0 && i <= 9)
            FillFunctionList(i);
    };
    Label2 = new TLabel(this);
    Label2->SetBounds(116, 8, 80, 14);
    Label2->SetCaption(GBK("函数列表:"));
    ListBox2 = new TListBox(this);
    ListBox2->SetBounds(116, 26, 436, 220);
    // Sorting mixes built-ins and table rows, so a list position says nothing about where an entry
    // came from; ShowFunction therefore goes by name.
    ListBox2->SetSorted(true);
    // The names are padded to one width: a fixed-pitch face keeps the usage column straight.
    ListBox2->Font()->SetName("Monospace");
    ListBox2->OnClick = [this](TObject*) { ShowFunction(); };
    ListBox2->OnDblClick = [this](TObject*) {
        // A double click on empty space with nothing chosen leaves the dialog open. The OK button
        // has no such test, so mrOk can also arrive with an all-zero row.
        if (m_SelectedFunction.szName[0])
            SetModalResult(mrOk);
    };
    Memo1 = new TMemo(this);
    Memo1->SetBounds(8, 254, 544, 100);
    Memo1->SetReadOnly(true);
    Memo1->SetScrollBars(ssVertical);
    Button1 = new TButton(this);
    Button1->SetBounds(396, 362, 75, 24);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    Button1->SetModalResult(mrOk);
    Button2 = new TButton(this);
    Button2->SetBounds(477, 362, 75, 24);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);
    // The category has to be selected before the fill, because FillFunctionList remembers the list
    // box's index and not its argument.
    ListBox1->SetItemIndex(0);
    FillFunctionList(0);
    DoCreate();
}

void TIndexFunctionDlg::FillFunctionList(int nCategory)
{
    // The test looks at the list box's selection, not at nCategory, so both must agree when this
    // is called.
    if (ListBox1->ItemIndex() == m_nShownCategory)
        return;
    m_nShownCategory = ListBox1->ItemIndex();
    ListBox2->Clear();
    // Forgetting the old entry is needed for the ShowFunction call below: had entry 0 been shown
    // before, it would take the new entry 0 for the same one and leave the cleared box empty.
    m_nShownEntry = -1;
    m_SelectedFunction = FunctionProperty {};
    Memo1->SetText("");
    const int nBuiltIns = static_cast<int>(CMqIndexHelper::GetFunctionCount());
    // One counter runs through both sources. With 100 built-ins, i = 99 is the last of them and i
    // = 100 is row 0 of the element table.
    for (int i = 0; i < nBuiltIns + kFormulaElementCount; i++) {
        FunctionProperty row {};
        if (i < nBuiltIns)
            CMqIndexHelper::GetFunctionAt(static_cast<UINT>(i), &row);
        else
            row = FormulaElementRow(i - nBuiltIns);
        if (nCategory == 0 || nCategory == row.byCategory)
            ListBox2->Items()->Add(EntryLine(row));
    }
    if (ListBox2->Count() > 0) {
        ListBox2->SetItemIndex(0);
        ShowFunction();
    }
}

void TIndexFunctionDlg::ShowFunction()
{
    if (ListBox2->ItemIndex() == m_nShownEntry)
        return;
    m_nShownEntry = ListBox2->ItemIndex();
    // Clearing comes before the test for a choice, so losing the selection also empties the row
    // and the box.
    m_SelectedFunction = FunctionProperty {};
    Memo1->SetText("");
    if (m_nShownEntry < 0)
        return;
    // Undoes the padding of EntryLine. For "STICKLINE" the first 15 bytes are the name and 6
    // spaces, and the cut at the first space leaves the name; a name of 15 bytes has no space
    // there and is kept whole.
    std::string sName = ListBox2->Items()->Get(m_nShownEntry).substr(0, 15);
    sName = sName.substr(0, sName.find(' '));
    FunctionProperty row {};
    // Built-ins take precedence; the element table is searched only for names they don't know. If
    // neither has the name, the row stays zero and the box empty.
    if (CMqIndexHelper::GetFunctionProperty(sName.c_str(), &row)) {
        m_SelectedFunction = row;
    } else {
        for (int i = 0; i < kFormulaElementCount; i++) {
            if (GbkStrICmp(g_FormulaElementTable[i].szName, sName.c_str()) == 0) {
                m_SelectedFunction = FormulaElementRow(i);
                break;
            }
        }
    }
    Memo1->SetText(BoxText(m_SelectedFunction.szUsage));
}
