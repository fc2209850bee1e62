/*
 * Builds the settings dialog in code, fills it from the user's defui.ini and SETTING.INI and
 * writes it back on OK. ShowQuoteOptionDlg constructs the form, calls LoadSettings and then runs
 * it modally. XPButton1Click first checks the indicator names against g_IndexManager and only then
 * writes, collecting the files that failed. Which settings it writes depends on which controls are
 * visible, so an opener can narrow the dialog by hiding parts. The view flags share one number,
 * the Property value, which is read again before each change so that bits not shown here survive.
 */
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/MultiView.h"

#include "client/shell/DialogBuild.h"
#include "client/shell/KeyDialogs.h"
#include "client/shell/MFrame.h"
#include "client/shell/ViewAttr.h"
#include "dio/DataIO.h"
#include "dio/FileKeep.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "include/EAutoLock.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The ids that can be offered, in the order in which FillDetailItems appends the unticked ones.
// ItemCaption must know an id, or it is left out of the list; 22 to 26 have no caption there.
const int kDetailItemIds[26] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 27, 28, 29, 30, 31};
// The items ticked by default, in display order. 15 and 16 are missing, so they are offered
// unticked at the end.
const int kDefaultDetailItems[24] = {31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

namespace {

const int MAX_DETAIL_ITEMS = 32;
// A zero-based index into XPComboBox3, so 16 is the entry captioned 17.
const int DEFAULT_ZOOM = 16;
const int INDEX_NAME_BYTES = 15;

// The periods of XPComboBox1 and their cycle codes.
const struct {
    // The position in this table is the item index in XPComboBox1: the constructor adds the
    // captions in this order, and loading and saving translate between index and iCycle. Only
    // iCycle reaches the file, so rows may be reordered without touching saved settings.
    const char* szCaption;
    int iCycle;
} kPeriods[] = {
    {"日线", 8},   {"周线", 9},   {"月线", 10},  {"季线", 11},   {"1分钟", 1},    {"3分钟", 2},
    {"5分钟", 4},  {"15分钟", 5}, {"30分钟", 6}, {"60分钟", 7}, {"120分钟", 13}, {"240分钟", 14},
};

// The name is appended with nothing in between, so g_szUserPath has to end with its separator.
std::string UserFile(const char* szName)
{
    return std::string(g_szUserPath) + szName;
}

std::string ReadUi(const char* szKey, const char* szDefault)
{
    char sz[512] = {};
    GetPrivateProfileString("UI", szKey, szDefault, sz, sizeof sz, UserFile("defui.ini").c_str());
    return sz;
}

// A file that could not be written joins *pFailed once.
void WriteValue(std::vector<std::string>* pFailed, const char* szFile, const char* szSection, const char* szKey,
                const std::string& sValue)
{
    const std::string sPath = UserFile(szFile);
    // Several values go to the same file; the search keeps its path from being reported once per
    // value.
    if (!WritePrivateProfileString(szSection, szKey, sValue.c_str(), sPath.c_str())
        && std::find(pFailed->begin(), pFailed->end(), sPath) == pFailed->end())
        pFailed->push_back(sPath);
}

// At most n bytes of a GBK text, never half a character.
std::string GbkCut(const std::string& s, size_t n)
{
    // The text is walked from its start because the second byte of a GBK character can look like a
    // first byte, so a cut point cannot be judged by itself. Eight two-byte characters cut to 15
    // bytes stop at 14. A lead byte at the very end counts as one byte.
    size_t i = 0;
    while (i < s.size()) {
        const size_t nChar = IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + nChar > n)
            break;
        i += nChar;
    }
    return s.substr(0, i);
}

// An indicator name of a list: at most 15 bytes, without blanks and control characters
// around it.
std::string IndexToken(const std::string& s)
{
    // The cut comes before the trimming, so leading blanks use up part of the 15 bytes. The casts
    // below matter where char is signed: GBK bytes would be negative there and pass for blanks.
    std::string t = GbkCut(s, INDEX_NAME_BYTES);
    size_t b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= ' ')
        b++;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= ' ')
        e--;
    return t.substr(b, e - b);
}

// Returns at least one part, so parts[0] exists even for an empty text, and keeps empty parts:
// "K,,MA" gives "K", "" and "MA". Searching bytes is enough for GBK, as a comma cannot be the
// second byte of a character.
std::vector<std::string> SplitCommas(const std::string& s)
{
    std::vector<std::string> parts;
    size_t i = 0;
    for (;;) {
        const size_t j = s.find(',', i);
        parts.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            return parts;
        i = j + 1;
    }
}

// The mode of an indicator (0 sub-chart, 1 overlay, 2 main chart), -1 when unknown.
int IndexMode(const std::string& sName)
{
    // The lock is held until the mode has been read, not just during the search, because pIndex
    // points to an object reached through the manager.
    EAutoLock lock(g_IndexManager.m_Lock);
    const CMqIndex* pIndex = g_IndexManager.FindIndex(sName.c_str());
    return pIndex ? static_cast<int>(pIndex->GetIndexMode()) : -1;
}

// Puts sArg, already GBK, into a format given as UTF-8. The format must hold exactly one %s. The
// buffer counts the whole format plus the argument and a terminator, which is enough since the %s
// itself disappears; the resize then drops the unused tail.
std::string Format1(const char* szUtf8, const std::string& sArg)
{
    const std::string sFormat = GBK(szUtf8);
    std::string s(sFormat.size() + sArg.size() + 1, '\0');
    std::snprintf(s.data(), s.size(), sFormat.c_str(), sArg.c_str());
    s.resize(std::strlen(s.c_str()));
    return s;
}

} // namespace

// m_Stock starts with the row 0xFFFF, which ItemCaption takes as no stock, so items 11 and 12 read
// 持仓 and 仓差 until a stock is set.
TQuoteOptionDlg::TQuoteOptionDlg(TComponent* AOwner, HWND hNotify)
    : TForm(AOwner)
    , m_Stock(255, 255, 0xFFFF)
    , m_hNotify(hNotify)
{
    SetCaption(GBK("参数设置"));
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    Font()->SetHeight(-12);
    SetClientWidth(564);
    SetClientHeight(421);

    XPListBox1 = Place<TXPListBox>(this, 8, 8, 120, 350);
    XPListBox1->Items()->Add(GBK("走势图和 K 线图"));
    XPListBox1->Items()->Add(GBK("报价窗口"));
    XPListBox1->SetItemIndex(0);
    XPListBox1->OnClick = [this](TObject*) { XPListBox1Click(); };

    Panel1 = Place<TPanel>(this, 136, 8, 420, 350);
    Panel1->SetBevelOuter(bvNone);
    GroupBox1 = Place<TGroupBox>(Panel1, 0, 0, 420, 140, "K 线图");
    Label2 = Place<TLabel>(GroupBox1, 10, 22, 66, 16, "主图指标:");
    XPEdit1 = Place<TXPEdit>(GroupBox1, 76, 19, 124, 21);
    Label3 = Place<TLabel>(GroupBox1, 212, 22, 66, 16, "副图指标:");
    XPEdit2 = Place<TXPEdit>(GroupBox1, 278, 19, 132, 21);
    Label4 = Place<TLabel>(GroupBox1, 10, 50, 66, 16, "默认周期:");
    XPComboBox1 = Place<TXPComboBox>(GroupBox1, 76, 47, 124, 21);
    XPComboBox1->SetStyle(csDropDownList);
    for (const auto& p : kPeriods)
        XPComboBox1->Items()->Add(GBK(p.szCaption));
    Label6 = Place<TLabel>(GroupBox1, 212, 50, 66, 16, "K 线宽窄:");
    XPComboBox3 = Place<TXPComboBox>(GroupBox1, 278, 47, 132, 21);
    XPComboBox3->SetStyle(csDropDownList);
    // Entry i has the index i - 1, and that index is what is saved as ZoomLevel. The list
    // therefore offers the levels 0 to 28.
    for (int i = 1; i <= 29; i++) {
        char sz[32];
        if (i == 1)
            std::snprintf(sz, sizeof sz, "%s", GBK(" 1(最窄)"));
        else if (i == 17)
            std::snprintf(sz, sizeof sz, "%s", GBK("17(默认)"));
        else if (i == 29)
            std::snprintf(sz, sizeof sz, "%s", GBK("29(最宽)"));
        else
            std::snprintf(sz, sizeof sz, "%2d", i);
        XPComboBox3->Items()->Add(sz);
    }
    XPCheckBox1 = Place<TXPCheckBox>(GroupBox1, 10, 76, 190, 17, "分钟线只显示当日数据");
    XPCheckBox6 = Place<TXPCheckBox>(GroupBox1, 212, 76, 190, 17, "不显示坐标");
    XPCheckBox4 = Place<TXPCheckBox>(GroupBox1, 10, 97, 190, 17, "坐标置于右侧");
    XPCheckBox8 = Place<TXPCheckBox>(GroupBox1, 212, 97, 190, 17, "空心 K 线");
    XPCheckBox9 = Place<TXPCheckBox>(GroupBox1, 10, 118, 190, 17, "曲线平滑");

    GroupBox2 = Place<TGroupBox>(Panel1, 0, 144, 420, 44, "走势图");
    XPCheckBox5 = Place<TXPCheckBox>(GroupBox2, 10, 20, 190, 17, "分时图以昨收为中线");
    XPCheckBox11 = Place<TXPCheckBox>(GroupBox2, 212, 20, 190, 17, "闪电图中显示均线");

    GroupBox3 = Place<TGroupBox>(Panel1, 0, 192, 420, 158);
    // Placed on the top edge of GroupBox3, which has no caption, so the tick box serves as the
    // group's title.
    XPCheckBox2 = Place<TXPCheckBox>(GroupBox3, 8, 0, 100, 17, "显示信息窗口");
    XPCheckBox3 = Place<TXPCheckBox>(GroupBox3, 10, 20, 190, 17, "将信息窗口置于左侧");
    XPCheckBox7 = Place<TXPCheckBox>(GroupBox3, 212, 20, 190, 17, "成交明细由下至上显示");
    XPCheckBox10 = Place<TXPCheckBox>(GroupBox3, 10, 40, 400, 17, "按下回车键时在报价、走势、K线间循环");
    Label1 = Place<TLabel>(GroupBox3, 10, 62, 200, 16, "依次显示被勾选的数据项:");
    XPCheckListBox1 = Place<TXPCheckListBox>(GroupBox3, 10, 78, 320, 74);
    XPCheckListBox1->SetMultiSelect(true);
    XPCheckListBox1->SetColumns(4);
    XPButton3 = Place<TXPButton>(GroupBox3, 340, 78, 70, 23, "上移");
    XPButton4 = Place<TXPButton>(GroupBox3, 340, 106, 70, 23, "下移");
    XPButton3->OnClick = [this](TObject*) { XPButton3Click(); };
    XPButton4->OnClick = [this](TObject*) { XPButton4Click(); };

    // Panel2 lies exactly over Panel1, so only one of them may be visible; XPListBox1Click swaps
    // them.
    Panel2 = Place<TPanel>(this, 136, 8, 420, 350);
    Panel2->SetBevelOuter(bvNone);
    Panel2->SetVisible(false);
    Place<TLabel>(Panel2, 10, 14, 100, 16, "滚动鼠标滚轮时:");
    XPComboBox2 = Place<TXPComboBox>(Panel2, 110, 11, 150, 21);
    XPComboBox2->SetStyle(csDropDownList);
    for (const char* sz : {"滚动一行", "滚动一页", "滚动至下一品种"})
        XPComboBox2->Items()->Add(GBK(sz));

    // Hidden by default. Its tick matters to XPButton1Click only when XPListBox1 is hidden: the
    // view settings are then saved as defaults only if it is ticked.
    XPCheckBox100 = Place<TXPCheckBox>(this, 136, 364, 250, 17, "将以上设置保存为默认参数");
    XPCheckBox100->SetVisible(false);

    XPButton5 = Place<TXPButton>(this, 8, 388, 100, 25, "恢复为初始值");
    XPButton5->OnClick = [this](TObject*) { XPButton5Click(); };
    XPButton6 = Place<TXPButton>(this, 116, 388, 90, 25, "颜色和字体");
    XPButton6->OnClick = [this](TObject*) { XPButton6Click(); };
    XPButton1 = Place<TXPButton>(this, 396, 388, 75, 25, "确定");
    XPButton1->SetDefault(true);
    XPButton1->SetModalResult(mrOk);
    // The button's modal result would close the dialog. When a check refuses the input, setting
    // mrNone keeps it open for correction.
    XPButton1->OnClick = [this](TObject*) {
        if (!XPButton1Click())
            SetModalResult(mrNone);
    };
    XPButton2 = Place<TXPButton>(this, 480, 388, 75, 25, "取消");
    XPButton2->SetCancel(true);
    XPButton2->SetModalResult(mrCancel);
    DoCreate();
}

// Returns UTF-8, which the caller converts to GBK, or null for an unknown id. Items 11 and 12
// change their caption with the kind of the stock's market.
const char* TQuoteOptionDlg::ItemCaption(int iId) const
{
    bool bMoney = false;
    // The order of the tests matters: the market number must be in range before it indexes
    // g_apMarkets, and the entry must exist before its kind is read.
    if (m_Stock.m_wRow != 0xFFFF && m_Stock.m_byMarket < MAX_MARKETS && g_apMarkets[m_Stock.m_byMarket])
        bMoney = IsAmountKind(g_apMarkets[m_Stock.m_byMarket]->m_sInfo.m_byKind);
    switch (iId) {
    case 1: return "最新";
    case 2: return "均价";
    case 3: return "涨跌";
    case 4: return "昨收";
    case 5: return "幅度";
    case 6: return "开盘";
    case 7: return "总手";
    case 8: return "最高";
    case 9: return "现手";
    case 10: return "最低";
    case 11: return bMoney ? "金额" : "持仓";
    case 12: return bMoney ? "量比" : "仓差";
    case 13: return "外盘";
    case 14: return "内盘";
    case 15: return "委比";
    case 16: return "委差";
    case 17: return "买一";
    case 18: return "买二";
    case 19: return "买三";
    case 20: return "买四";
    case 21: return "买五";
    case 27: return "卖一";
    case 28: return "卖二";
    case 29: return "卖三";
    case 30: return "卖四";
    case 31: return "卖五";
    default: return nullptr;
    }
}

// Puts the shown items first, ticked and in the given order, then the remaining ids unticked. For
// {5, 1, 5} the list starts with 5 and 1 ticked and goes on with 2, 3, 4, 6 and so on.
void TQuoteOptionDlg::FillDetailItems(const int* pnShown, int nShown)
{
    XPCheckListBox1->Clear();
    TStrings* pItems = XPCheckListBox1->Items();
    auto add = [&](int iId, bool bTicked) {
        const char* sz = ItemCaption(iId);
        // Each row carries its id as the item object. Looking that up drops repeated ids and also
        // keeps the second loop from adding again what is already ticked.
        if (!sz || pItems->IndexOfObject(reinterpret_cast<void*>(intptr_t(iId))) >= 0)
            return;
        const int i = pItems->AddObject(GBK(sz), reinterpret_cast<void*>(intptr_t(iId)));
        XPCheckListBox1->SetChecked(i, bTicked);
    };
    for (int i = 0; i < nShown; i++)
        add(pnShown[i], true);
    for (int iId : kDetailItemIds)
        add(iId, false);
}

void TQuoteOptionDlg::LoadSettings()
{
    XPEdit1->SetText(ReadUi("MainGraph", "K,MA"));
    XPEdit2->SetText(ReadUi("SubGraph", "VOL,MACD"));
    const int iCycle = std::atoi(ReadUi("DefCycle", "8").c_str());
    // The first period stays selected when no row has the saved code. A saved 13, for instance,
    // selects index 10, the 120-minute entry.
    XPComboBox1->SetItemIndex(0);
    for (size_t i = 0; i < std::size(kPeriods); i++)
        if (kPeriods[i].iCycle == iCycle)
            XPComboBox1->SetItemIndex(int(i));
    const std::string sSetting = UserFile("SETTING.INI");
    int iZoom = GetPrivateProfileInt("Parameter", "ZoomLevel", DEFAULT_ZOOM, sSetting.c_str());
    XPComboBox3->SetItemIndex(iZoom >= 0 && iZoom < XPComboBox3->Items()->Count() ? iZoom : DEFAULT_ZOOM);
    XPCheckBox8->SetChecked(GetPrivateProfileInt("Parameter", "KLineMode", 0, sSetting.c_str()) != 0);
    XPCheckBox9->SetChecked(GetPrivateProfileInt("Parameter", "AntiAlias", 1, sSetting.c_str()) != 0);
    XPCheckBox1->SetChecked(std::atoi(ReadUi("TodayMinOnly", "0").c_str()) != 0);
    XPCheckBox2->SetChecked(std::atoi(ReadUi("InfoVisible", "1").c_str()) != 0);
    // One decimal number holds the view flags. Some bits mean the opposite of their box, so with
    // Property 0 the boxes 5, 10 and 11 are ticked and the others read from it are not.
    const unsigned uProp = static_cast<unsigned>(std::strtoul(ReadUi("Property", "0").c_str(), nullptr, 10));
    XPCheckBox7->SetChecked(uProp & VP_DETAIL_BOTTOM_UP);
    XPCheckBox3->SetChecked(uProp & VP_INFO_LEFT);
    XPCheckBox5->SetChecked(!(uProp & VP_NOT_CENTRED));
    XPCheckBox6->SetChecked(uProp & VP_NO_AXIS);
    XPCheckBox4->SetChecked(uProp & VP_AXIS_RIGHT);
    XPCheckBox10->SetChecked(!(uProp & VP_ENTER_CURSOR));
    XPCheckBox11->SetChecked(!(uProp & VP_NO_TICK_AVERAGE));
    // The stock bit wins if both wheel bits are set; with neither, the wheel moves by one row.
    XPComboBox2->SetItemIndex(uProp & VP_WHEEL_STOCK ? 2 : uProp & VP_WHEEL_PAGE ? 1 : 0);
    std::vector<int> ids;
    // Empty parts are skipped and at most 32 ids are taken. A part that is no number becomes 0,
    // for which ItemCaption has no caption, so FillDetailItems leaves it out.
    for (const std::string& s : SplitCommas(ReadUi("DetailItem", "")))
        if (!s.empty() && ids.size() < MAX_DETAIL_ITEMS)
            ids.push_back(std::atoi(s.c_str()));
    if (ids.empty())
        ids.assign(std::begin(kDefaultDetailItems), std::end(kDefaultDetailItems));
    FillDetailItems(ids.data(), int(ids.size()));
}

void TQuoteOptionDlg::XPListBox1Click()
{
    const bool bQuotes = XPListBox1->ItemIndex() == 1;
    Panel1->SetVisible(!bQuotes);
    Panel2->SetVisible(bQuotes);
}

// The order of the rows is the order in which the items are saved, since XPButton1Click walks the
// list from the top.
void TQuoteOptionDlg::XPButton3Click()
{
    MoveSelectedItems(XPCheckListBox1, -1);
}

void TQuoteOptionDlg::XPButton4Click()
{
    MoveSelectedItems(XPCheckListBox1, 1);
}

// Changes the controls only; nothing reaches the files until XPButton1Click runs.
void TQuoteOptionDlg::XPButton5Click()
{
    FillDetailItems(kDefaultDetailItems, int(std::size(kDefaultDetailItems)));
    for (TXPCheckBox* p : {XPCheckBox2, XPCheckBox10, XPCheckBox5, XPCheckBox9})
        p->SetChecked(true);
    // Filled candles, as the charts start.
    for (TXPCheckBox* p : {XPCheckBox3, XPCheckBox7, XPCheckBox1, XPCheckBox6, XPCheckBox4, XPCheckBox8})
        p->SetChecked(false);
    XPComboBox1->SetItemIndex(0);
    XPComboBox3->SetItemIndex(DEFAULT_ZOOM);
    XPComboBox2->SetItemIndex(0);
    XPEdit1->SetText("K,MA");
    XPEdit2->SetText("VOL,MACD");
}

void TQuoteOptionDlg::XPButton6Click()
{
    // The colour and font editor is a program of its own, not part of this installation.
    MessageBox(Handle(), GBK("启动配置程序失败。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// Returns false so that a check can show its message and leave XPButton1Click in one statement.
bool TQuoteOptionDlg::Refuse(const std::string& sTextGbk)
{
    MessageBox(Handle(), sTextGbk.c_str(), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
}

// Returns false only when an indicator list is refused, which happens before the first write. A
// file that cannot be written is reported at the end, but the result is still true and the dialog
// closes.
bool TQuoteOptionDlg::XPButton1Click()
{
    // Every list is checked before anything is written. A K-line setting is handled only
    // while its box and the K-line group are shown: an opener that hides the group (the
    // trend chart's properties) leaves the K-line defaults alone.
    auto kline = [this](const TControl* pControl) { return GroupBox1->Visible() && pControl->Visible(); };
    const bool bMain = kline(XPEdit1);
    const bool bSub = kline(XPEdit2);
    const std::string sMain = GbkCut(XPEdit1->Text(), 255);
    const std::string sSub = GbkCut(XPEdit2->Text(), 255);
    if (bMain) {
        // The first name must be a main chart (mode 2) and the later ones overlays (mode 1): in
        // "K,MA" K is held to the first rule and MA to the second. Blank names are skipped, except
        // in first place.
        const std::vector<std::string> parts = SplitCommas(sMain);
        const std::string sFirst = IndexToken(parts[0]);
        if (sFirst.empty())
            return Refuse(GBK("主图指标不能为空。  "));
        const int iMode = IndexMode(sFirst);
        if (iMode < 0)
            return Refuse(Format1("主图指标 %s 不存在。  ", sFirst));
        if (iMode != 2)
            return Refuse(Format1("%s 不是主图指标。  ", sFirst));
        for (size_t i = 1; i < parts.size(); i++) {
            const std::string s = IndexToken(parts[i]);
            if (s.empty())
                continue;
            const int m = IndexMode(s);
            if (m < 0)
                return Refuse(Format1("主图叠加指标 %s 不存在。  ", s));
            if (m != 1)
                return Refuse(Format1("%s 不是主图叠加指标。  ", s));
        }
    }
    if (bSub) {
        // Every name here must be a sub-chart (mode 0). Blank ones are skipped, so an empty list
        // is accepted.
        for (const std::string& part : SplitCommas(sSub)) {
            const std::string s = IndexToken(part);
            if (s.empty())
                continue;
            const int m = IndexMode(s);
            if (m < 0)
                return Refuse(Format1("副图指标 %s 不存在。  ", s));
            if (m != 0)
                return Refuse(Format1("%s 不是副图指标。  ", s));
        }
    }

    std::vector<std::string> aFailed;
    if (bMain)
        WriteValue(&aFailed, "defui.ini", "UI", "MainGraph", sMain);
    if (bSub)
        WriteValue(&aFailed, "defui.ini", "UI", "SubGraph", sSub);
    if (kline(XPComboBox1)) {
        const int i = XPComboBox1->ItemIndex();
        WriteValue(&aFailed, "defui.ini", "UI", "DefCycle", std::to_string(i >= 0 && i < int(std::size(kPeriods)) ? kPeriods[i].iCycle : 8));
    }
    // The number tells the window which setting changed: 3 for the zoom level, 2 for the candle
    // mode, 4 for smoothing. Each notice is posted after its value was written, so a receiver that
    // reads the file does not come too early.
    auto notify = [this](LPARAM lParam) {
        if (m_hNotify)
            PostMessage(m_hNotify, UM_STYLE_CHANGED, 0, lParam);
    };
    if (kline(XPComboBox3)) {
        const int i = XPComboBox3->ItemIndex();
        WriteValue(&aFailed, "SETTING.INI", "Parameter", "ZoomLevel", std::to_string(i >= 0 ? i : DEFAULT_ZOOM));
        notify(3);
    }
    if (kline(XPCheckBox8)) {
        WriteValue(&aFailed, "SETTING.INI", "Parameter", "KLineMode", XPCheckBox8->Checked() ? "1" : "0");
        notify(2);
    }
    if (kline(XPCheckBox9)) {
        WriteValue(&aFailed, "SETTING.INI", "Parameter", "AntiAlias", XPCheckBox9->Checked() ? "1" : "0");
        notify(4);
    }
    if (XPListBox1->Visible() || XPCheckBox100->Checked()) {
        // Starts from the saved number and changes single bits. The bits of a hidden group, and
        // those this dialog does not know, are written back as they were.
        unsigned uProp = static_cast<unsigned>(std::strtoul(ReadUi("Property", "0").c_str(), nullptr, 10));
        if (GroupBox1->Visible()) {
            WriteValue(&aFailed, "defui.ini", "UI", "TodayMinOnly", XPCheckBox1->Checked() ? "1" : "0");
            uProp = WithBit(uProp, VP_NO_AXIS, XPCheckBox6->Checked());
            uProp = WithBit(uProp, VP_AXIS_RIGHT, XPCheckBox4->Checked());
        }
        if (GroupBox2->Visible()) {
            uProp = WithBit(uProp, VP_NOT_CENTRED, !XPCheckBox5->Checked());
            uProp = WithBit(uProp, VP_NO_TICK_AVERAGE, !XPCheckBox11->Checked());
        }
        uProp = WithBit(uProp, VP_DETAIL_BOTTOM_UP, XPCheckBox7->Checked());
        uProp = WithBit(uProp, VP_ENTER_CURSOR, !XPCheckBox10->Checked());
        uProp = WithBit(uProp, VP_INFO_LEFT, XPCheckBox3->Checked());
        WriteValue(&aFailed, "defui.ini", "UI", "Property", std::to_string(uProp));
        WriteValue(&aFailed, "defui.ini", "UI", "InfoVisible", XPCheckBox2->Checked() ? "1" : "0");
        std::string sItems;
        int nItems = 0;
        for (int i = 0; i < XPCheckListBox1->Count() && nItems < MAX_DETAIL_ITEMS; i++) {
            if (!XPCheckListBox1->Checked(i))
                continue;
            // The saved id comes from the item object, not from the row number, so moved rows keep
            // their meaning. Ticked rows 31, 30 and 29 are saved as "31,30,29"; the comma after
            // the last one is removed below.
            sItems += std::to_string(reinterpret_cast<intptr_t>(XPCheckListBox1->Items()->GetObject(i))) + ",";
            nItems++;
        }
        if (!sItems.empty())
            sItems.pop_back();
        WriteValue(&aFailed, "defui.ini", "UI", "DetailItem", sItems);
    }
    if (XPListBox1->Visible() || Panel2->Visible()) {
        // Property is read a second time because the block above may just have written it; reusing
        // an older value would undo those changes.
        unsigned uProp = static_cast<unsigned>(std::strtoul(ReadUi("Property", "0").c_str(), nullptr, 10));
        const int iWheel = XPComboBox2->ItemIndex();
        // Both bits are set anew from the choice, so at most one remains on; index 0 clears both,
        // which LoadSettings reads back as index 0.
        uProp = WithBit(uProp, VP_WHEEL_PAGE, iWheel == 1);
        uProp = WithBit(uProp, VP_WHEEL_STOCK, iWheel == 2);
        WriteValue(&aFailed, "defui.ini", "UI", "Property", std::to_string(uProp));
    }
    if (!aFailed.empty()) {
        std::vector<std::string> aLines;
        for (const std::string& sPath : aFailed)
            aLines.push_back(SaveFailureLine("设置", sPath.c_str()));
        TellSaveFailures(Handle(), aLines);
        return true;
    }
    // With the page list hidden this hint is left out.
    if (XPListBox1->Visible())
        MessageBox(Handle(),
                   GBK("修改仅对新创建的窗口有效。要修改已有窗口的属性，请在相应窗口中点击鼠标右键并选择“属性”。  "),
                   GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    return true;
}

bool ShowQuoteOptionDlg(TComponent* pOwner, HWND hNotify)
{
    TQuoteOptionDlg dialog(pOwner, hNotify);
    // The controls are filled before the dialog is shown. The modal flag object lives until the
    // function returns and so spans the whole run.
    dialog.LoadSettings();
    CModalFlag modal(1);
    return RunShellDialog(dialog) == mrOk;
}
