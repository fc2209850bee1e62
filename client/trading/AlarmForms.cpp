/*
 * Puts the alarms on screen: an editor for one alarm's limits and sound, a window listing the
 * alarms, and a window of those that have triggered. The alarms themselves stay in g_pAlarm; the
 * windows change them there and then refill their grids. An edit works on a copy that is handed
 * back only after OK. Modal loops let alarms and name tables change underneath, so the handlers
 * look up the alarm and its instrument again afterwards. Both windows are made on first opening,
 * hidden on closing and deleted by DestroyAlarmWindows.
 */
#include "client/trading/AlarmForms.h"

#include "client/shell/Alarm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Terminal.h"
#include "client/trading/AlarmSound.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/TradingViews.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NameTableMove.h"
#include "dio/NormalClnt.h"
#include "dio/TimeZone.h"
#include "include/DataStruct.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/PlatSound.h"
#include "platform/core/TypedNumber.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/MsgBox.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

// Both are null until the first opening and again after DestroyAlarmWindows, so the refresh
// functions test them before use.
TAlartfm* g_pAlartfm = nullptr;
TAlarmWin* g_pAlarmWin = nullptr;

namespace {

// NaN marks a limit that is not set, which leaves 0 free as a real limit. NaN is unequal even to
// itself, so it has to be tested with std::isnan and never with ==.
const float kUnset = std::numeric_limits<float>::quiet_NaN();

std::string Field(const char* p, size_t n)
{
    // Stops at the first zero byte or after n bytes, so a field filled to its last byte without a
    // terminator is not read past its end.
    return std::string(p, strnlen(p, n));
}

std::string Number(double f, int iDecimals)
{
    // The largest float printed without decimals has 39 digits, so 64 bytes hold the limits;
    // snprintf would cut anything longer.
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.*f", iDecimals, f);
    return sz;
}

TXPButton* AddButton(TForm* pForm, int x, int y, int w, const char* szCaption)
{
    auto* p = new TXPButton(pForm);
    p->SetParent(pForm);
    p->SetBounds(x, y, w, 24);
    p->SetCaption(GBK(szCaption));
    return p;
}

int Ask(TForm* pForm, const std::string& sText)
{
    return MessageBox(pForm->Handle(), sText.c_str(), GBK("确认"), MB_YESNO | MB_ICONQUESTION);
}

// A sound the alarm can play: a file, not a folder (the quote check and the load take a
// folder for no sound).
bool SoundFileExists(const std::string& sPath)
{
    return FileExists(sPath.c_str()) && !FolderExists(sPath.c_str());
}

// What a limit edit takes: prices at the instrument's decimals, held to the tick by the
// stored float; volumes and the amount whole.
enum LIMIT_READ { LIMIT_OK, LIMIT_NOT_A_NUMBER, LIMIT_TOO_LARGE, LIMIT_NOT_HELD };

// The largest price limit: beyond every quote, its ticks within 64 bits.
constexpr double kPriceMax = 1e12;

// A number typed into a limit edit (pTyped: as typed); unset when empty.
LIMIT_READ ReadLimit(const std::string& sText, bool bPrice, int iDecimals, float* pLimit, double* pTyped)
{
    *pLimit = kUnset;
    // Blank text is a success that leaves the limit unset and *pTyped unwritten. An unticked box
    // comes through here, because unticking clears its edit.
    if (sText.find_first_not_of(" \t") == std::string::npos)
        return LIMIT_OK;
    double& f = *pTyped;
    if (!ReadDecimal(sText, bPrice ? iDecimals : 0, 0, std::numeric_limits<double>::max(), &f))
        return LIMIT_NOT_A_NUMBER;
    // Has to come before the conversion below: a double beyond the float range has no defined
    // float value.
    if (f > (bPrice ? kPriceMax : double(std::numeric_limits<float>::max())))
        return LIMIT_TOO_LARGE;
    // A float has 24 significant bits. Near 1234567 its steps are 0.125, so 1234567.89 would be
    // stored as 1234567.875 and come back as 1234567.88 at two decimals.
    if (bPrice && !LimitHolds(f, iDecimals))
        return LIMIT_NOT_HELD;
    *pLimit = float(f);
    return LIMIT_OK;
}

// The alarm with a's instrument, limits and sound: iPrefer when it is one, else the first;
// -1 for none. Trigger state is not compared.
int SameAlarmSettings(const EArray<AlarmData>& aAlarms, int iPrefer, const AlarmData& a)
{
    // The limits are compared as bytes because unset ones are NaN: with ==, an alarm with even one
    // unset limit would not match itself.
    auto same = [&a](const AlarmData& b) {
        return b.stkStock == a.stkStock && std::memcmp(&b.fPriceHigh, &a.fPriceHigh, sizeof(float)) == 0
               && std::memcmp(&b.fPriceLow, &a.fPriceLow, sizeof(float)) == 0
               && std::memcmp(&b.fTradeVolume, &a.fTradeVolume, sizeof(float)) == 0
               && std::memcmp(&b.fVolume, &a.fVolume, sizeof(float)) == 0
               && std::memcmp(&b.fAmount, &a.fAmount, sizeof(float)) == 0
               && std::strncmp(b.szSound, a.szSound, sizeof a.szSound) == 0;
    };
    // iPrefer is a row remembered from before a modal loop, so it may lie past the end of a list
    // that has shrunk. Trying it first also picks the right one of two alarms with equal settings.
    if (iPrefer >= 0 && iPrefer < aAlarms.GetSize() && same(aAlarms.GetAt(iPrefer)))
        return iPrefer;
    for (int i = 0; i < aAlarms.GetSize(); i++)
        if (same(aAlarms.GetAt(i)))
            return i;
    return -1;
}

} // namespace

// ---- The editor ----------------------------------------------------------------------

TModifyAlert::TModifyAlert(TComponent* AOwner, const AlarmData* pAlarm)
    : TForm(AOwner)
{
    // The editor changes only this copy, so a cancel leaves the caller's alarm as it was.
    std::memcpy(static_cast<void*>(&m_Alarm), pAlarm, sizeof m_Alarm);
    SetBorderStyle(bsDialog);
    SetCaption(GBK("修改预警条件"));
    SetPosition(poOwnerFormCenter);
    SetClientWidth(320);
    SetClientHeight(272);
    Label5 = new TLabel(this);
    Label5->SetParent(this);
    Label5->SetBounds(12, 10, 296, 16);
    static const char* const kBoxes[5] = {"价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限"};
    for (int i = 0; i < 5; i++) {
        CheckBox[i] = new TCheckBox(this);
        CheckBox[i]->SetParent(this);
        CheckBox[i]->SetBounds(12, 36 + i * 28, 130, 20);
        CheckBox[i]->SetCaption(GBK(kBoxes[i]));
        // i is captured by value, so each box still knows its own index after the loop has ended.
        CheckBox[i]->OnClick = [this, i](TObject*) { CheckBoxClick(i); };
        Edit[i] = new TXPPriceEdit(this);
        Edit[i]->SetParent(this);
        Edit[i]->SetBounds(150, 34, 158, 22);
        Edit[i]->SetTop(34 + i * 28);
        Edit[i]->SetEnabled(false);
    }
    auto* pLabel = new TLabel(this);
    pLabel->SetParent(this);
    pLabel->SetBounds(12, 178, 296, 16);
    pLabel->SetCaption(GBK("预警声音（如不填则播放默认提示音）:"));
    XPEdit1 = new TEdit(this);
    XPEdit1->SetParent(this);
    XPEdit1->SetBounds(12, 198, 206, 22);
    XPEdit1->SetMaxLength(259);
    XPButton1 = AddButton(this, 222, 197, 58, "浏览...");
    XPButton2 = AddButton(this, 284, 197, 24, "");
    XPButton2->OnDrawCaption = [](TObject*, HDC hdc, RECT&) { DrawPlayMark(hdc); };
    Button1 = AddButton(this, 150, 238, 76, "确定");
    Button2 = AddButton(this, 232, 238, 76, "取消");
    // Cancel needs no handler: the button's modal result closes the form, and RunAlarmEditor then
    // drops the copy.
    Button2->SetModalResult(mrCancel);
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    XPButton1->OnClick = [this](TObject* Sender) { XPButton1Click(Sender); };
    XPButton2->OnClick = [this](TObject* Sender) { XPButton2Click(Sender); };
    // Has to stay last, since it fills the boxes and edits made above.
    FormCreate(this);
}

void TModifyAlert::FormCreate(TObject*)
{
    const NameTableRow* pRow = GetNameRow(m_Alarm.stkStock);
    // The same order as kBoxes, CheckBox, Edit and the arrays in Button1Click. Indexes 0 and 1
    // must stay the prices, because i < 2 decides between decimals and whole numbers.
    const float afLimits[5] = {m_Alarm.fPriceHigh, m_Alarm.fPriceLow, m_Alarm.fTradeVolume, m_Alarm.fVolume,
                               m_Alarm.fAmount};
    for (int i = 0; i < 5; i++) {
        if (std::isnan(afLimits[i]))
            continue;
        // Written with the same LimitDecimals rule that Button1Click reads with, so that a limit
        // left alone is accepted again on OK.
        Edit[i]->SetText(Number(double(afLimits[i]), i < 2 ? LimitDecimals(pRow) : 0));
        Edit[i]->SetEnabled(true);
        CheckBox[i]->SetChecked(true);
    }
    XPEdit1->SetText(Field(m_Alarm.szSound, sizeof m_Alarm.szSound));
}

void TModifyAlert::CheckBoxClick(int iBox)
{
    if (iBox < 0 || iBox >= 5)
        return;
    const bool bOn = CheckBox[iBox]->Checked();
    // Clearing the text is what removes the limit: Button1Click reads the edits and does not look
    // at the boxes.
    if (!bOn)
        Edit[iBox]->SetText("");
    Edit[iBox]->SetEnabled(bOn);
}

void TModifyAlert::Button1Click(TObject*)
{
    // These point into the editor's own copy, so limits read before a faulty field are already
    // stored there. That does no harm: the copy leaves the form only on mrOk, and the next OK
    // reads all five again.
    float* apLimits[5] = {&m_Alarm.fPriceHigh, &m_Alarm.fPriceLow, &m_Alarm.fTradeVolume, &m_Alarm.fVolume,
                          &m_Alarm.fAmount};
    static const char* const kFields[5] = {"价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限"};
    const int iDecimals = LimitDecimals(GetNameRow(m_Alarm.stkStock));
    bool bAny = false;
    for (int i = 0; i < 5; i++) {
        const bool bPrice = i < 2;
        double fTyped = 0;
        // Collected as UTF-8 and converted to GBK once, when shown; empty means the field was
        // accepted.
        std::string sSay;
        switch (ReadLimit(Edit[i]->Text(), bPrice, iDecimals, apLimits[i], &fTyped)) {
        case LIMIT_OK:
            break;
        case LIMIT_NOT_A_NUMBER:
            sSay = std::string(kFields[i]) + (bPrice && iDecimals > 0
                                                  ? "应为不小于0的数字，最多" + std::to_string(iDecimals) + "位小数。  "
                                                  : std::string("应为不小于0的整数。  "));
            break;
        case LIMIT_TOO_LARGE:
            sSay = "输入的数值太大，请重新输入。  ";
            break;
        case LIMIT_NOT_HELD:
            sSay = std::string(kFields[i]) + Number(fTyped, iDecimals) + "无法按" + std::to_string(iDecimals) +
                   "位小数精确保存，请输入其他数值。  ";
            break;
        }
        // The first faulty field ends the pass. No modal result is set, so the dialog stays open
        // with the focus on the edit to correct.
        if (!sSay.empty()) {
            MessageBox(Handle(), Utf8ToGbk(sSay).c_str(), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
            if (Edit[i]->Visible())
                Edit[i]->SetFocus();
            return;
        }
        // A ticked box with an empty edit counts as unset, so ticking alone does not satisfy the
        // test for at least one limit.
        bAny = bAny || !std::isnan(*apLimits[i]);
    }
    // The whole field is cleared so that nothing of an earlier, longer path remains behind the new
    // one.
    std::memset(m_Alarm.szSound, 0, sizeof m_Alarm.szSound);
    if (!bAny) {
        MessageBox(Handle(), GBK("必须设定至少一项报警条件。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    const std::string sSound = XPEdit1->Text();
    if (!sSound.empty()) {
        std::snprintf(m_Alarm.szSound, sizeof m_Alarm.szSound, "%s", sSound.c_str());
        // snprintf has already cut a path that does not fit, so the length is tested on the typed
        // text: it must leave one byte for the terminator.
        if (sSound.size() >= sizeof m_Alarm.szSound || !SoundFileExists(sSound)) {
            const std::string sText = GBK("指定的报警声音“") + ShownPath(sSound.c_str()) +
                                      GBK("”不存在或路径太深，是否重新指定？  ");
            // Yes goes back to the editor to name another file. No accepts the alarm with an empty
            // sound field, which the form's label describes as the default tone.
            if (MessageBox(Handle(), sText.c_str(), GBK("提示"), MB_YESNO | MB_ICONWARNING | MB_TOPMOST) == IDYES)
                return;
            std::memset(m_Alarm.szSound, 0, sizeof m_Alarm.szSound);
        }
    }
    SetModalResult(mrOk);
}

void TModifyAlert::XPButton1Click(TObject*)
{
    TOpenDialog dialog(this);
    dialog.Title = GBK("选择预警声音");
    dialog.Filter = std::string(GBK("声音波形文件(*.wav)")) + "|*.wav";
    dialog.InitialDir = ".\\";
    dialog.FileName = XPEdit1->Text().substr(0, 259);
    if (dialog.Execute())
        XPEdit1->SetText(dialog.FileName);
}

void TModifyAlert::XPButton2Click(TObject*)
{
    const std::string sSound = XPEdit1->Text();
    // An empty edit is no error here: it plays the default Alarm.wav from the current directory.
    if (!sSound.empty() && !SoundFileExists(sSound)) {
        MessageBox(Handle(), GBK("指定的报警声音不存在。  "), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    // SND_ASYNC returns at once, so the dialog keeps responding while the sound plays.
    PlaySound(sSound.empty() ? ".\\Alarm.wav" : sSound.c_str(), SND_FILENAME | SND_ASYNC);
}

void TModifyAlert::DrawPlayMark(HDC hdc)
{
    const POINT pts[3] = {{6, 6}, {6, 16}, {16, 11}};
    HBRUSH hBrush = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ hOld = SelectObject(hdc, hBrush);
    Polygon(hdc, pts, 3);
    // The old brush goes back first, because GDI does not delete a brush that is still selected
    // into a device context.
    SelectObject(hdc, hOld);
    DeleteObject(hBrush);
}

// ---- The alarm list ------------------------------------------------------------------

TAlartfm::TAlartfm(TComponent* AOwner, TTerminal& terminal)
    : TForm(AOwner)
    , m_Terminal(terminal)
{
    SetCaption(GBK("预警设置"));
    SetFormStyle(fsStayOnTop);
    ToolBar1 = new TToolBar(this);
    ToolBar1->SetParent(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetButtonWidth(64);
    auto tool = [this](const char* szCaption, TNotifyEvent fn) {
        auto* p = new TToolButton(this);
        p->SetCaption(GBK(szCaption));
        p->SetToolBar(ToolBar1);
        p->OnClick = std::move(fn);
        return p;
    };
    BAdd = tool("添加", [this](TObject* s) { BAddClick(s); });
    BModify = tool("修改", [this](TObject* s) { BModifyClick(s); });
    BEraise = tool("删除", [this](TObject* s) { BEraiseClick(s); });
    auto* pLine = new TToolButton(this);
    pLine->SetStyle(tbsSeparator);
    pLine->SetToolBar(ToolBar1);
    BRemoveAll = tool("清空列表", [this](TObject* s) { BRemoveAllClick(s); });
    tbToolBar1 = tool("报警记录", [this](TObject* s) { tbToolBar1Click(s); });

    auto* pBottom = new TPanel(this);
    pBottom->SetParent(this);
    pBottom->SetAlign(alBottom);
    pBottom->SetHeight(28);
    CBSound = new TCheckBox(this);
    CBSound->SetParent(pBottom);
    CBSound->SetBounds(8, 4, 200, 20);
    CBSound->SetCaption(GBK("预警时播放声音"));
    CBPopWin = new TCheckBox(this);
    CBPopWin->SetParent(pBottom);
    CBPopWin->SetBounds(216, 4, 200, 20);
    CBPopWin->SetCaption(GBK("预警时弹出提示窗口"));
    // The box is not shown, but it still takes its state from m_bPopup below.
    CBPopWin->SetVisible(false);

    BaseGrid = MakeAlarmGrid(this, {"代码", "名称", "价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限", "状态"});
    BaseGrid->OnDblClick = [this](TObject* s) { BModifyClick(s); };
    BaseGrid->OnDrawCell = [this](TObject*, int c, int r, const RECT& rc, TGridDrawState) { DrawCell(c, r, rc); };
    TCanvas* pCanvas = BaseGrid->Canvas();
    const int w = pCanvas->TextWidth(GBK("商"));
    for (int c = 0; c < 5; c++)
        BaseGrid->SetColWidths(c, 4 * w + 10);
    BaseGrid->SetColWidths(5, 5 * w + 10);
    BaseGrid->SetColWidths(6, 8 * w + 10);
    BaseGrid->SetColWidths(7, 28);
    BaseGrid->SetDefaultRowHeight(pCanvas->TextHeight(GBK("商")) + 4);
    // The columns add up to 33 * w + 98: five of 4 * w + 10, one of 5 * w + 10, one of 8 * w + 10
    // and one of 28. The window is 20 pixels wider than that.
    SetWidth(33 * w + 118);
    SetHeight(320);
    // Closing only hides the form, so g_pAlartfm stays valid and the next opening uses the same
    // window.
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };

    // The boxes get their state before their OnClick handlers are attached further down, so
    // setting them here cannot write back to g_pAlarm.
    if (g_pAlarm) {
        CBSound->SetChecked(g_pAlarm->m_bSound != 0);
        CBPopWin->SetChecked(g_pAlarm->m_bPopup != 0);
    }
    MainMenu1 = new TMainMenu(this);
    auto item = [this](TMenuItem* pParent, const char* szCaption, TNotifyEvent fn) {
        auto* p = new TMenuItem(this);
        p->SetCaption(GBK(szCaption));
        p->OnClick = std::move(fn);
        pParent->Add(p);
        return p;
    };
    TMenuItem* pControl = item(MainMenu1->Items(), "控制(&C)", nullptr);
    item(pControl, "报警记录(&W)", [this](TObject* s) { tbToolBar1Click(s); });
    item(pControl, "-", nullptr);
    item(pControl, "添加行(&A)", [this](TObject* s) { BAddClick(s); });
    item(pControl, "删除行(&D)", [this](TObject* s) { BEraiseClick(s); });
    item(pControl, "清空列表(&E)", [this](TObject* s) { BRemoveAllClick(s); });
    item(pControl, "-", nullptr);
    item(pControl, "关闭(&C)", [this](TObject*) { Hide(); });
    TMenuItem* pView = item(MainMenu1->Items(), "显示(&V)", nullptr);
    N8 = item(pView, "工具栏(&T)", [this](TObject* s) { N8Click(s); });
    N8->SetChecked(true);
    SetMenu(MainMenu1);
    // Escape in the grid or the boxes hides the window.
    auto escape = [this](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_ESCAPE)
            Hide();
    };
    BaseGrid->OnKeyDown = escape;
    CBSound->OnKeyDown = escape;
    CBPopWin->OnKeyDown = escape;
    CBSound->OnClick = [this](TObject* s) { CBSoundClick(s); };
    CBPopWin->OnClick = [this](TObject* s) { CBPopWinClick(s); };
    // Over the main window, not at the screen's corner; the picker it opens centres on it.
    CentreOn(terminal.WindowForm());
    RefreshList();
}

void TAlartfm::RefreshList()
{
    FillAlarmList(BaseGrid);
}

// The state mark: a hollow green ring untriggered, a red disc triggered.
void TAlartfm::DrawCell(int ACol, int ARow, const RECT& Rect)
{
    // Only the state column below the header row gets a mark.
    if (ACol != 7 || ARow < 1)
        return;
    const std::string s = BaseGrid->Cells(ACol, ARow);
    if (s.empty())
        return;
    TCanvas* c = BaseGrid->Canvas();
    const int x = Rect.left + 5, y = Rect.top + 1;
    // The diameter follows the row height but stays within 4 to 12: a row 16 high gives 12, a row
    // 10 high gives 8.
    const int d = std::max(4, std::min<int>(12, Rect.bottom - Rect.top - 2));
    // The cell text carries the state: a single space means untriggered, any other text triggered,
    // so whatever fills this column has to keep to that.
    const bool bFired = s != " ";
    // TColor holds blue, green and red from the high byte down, so 0x0000FF is red. The ring looks
    // hollow because it is filled with the grid's own colour.
    c->Pen()->Color = bFired ? TColor(0x0000C0) : TColor(0x008000);
    c->Brush()->Color = bFired ? TColor(0x0000FF) : BaseGrid->Color();
    // Corner ellipses as large as the square itself turn the rounded rectangle into a circle.
    c->RoundRect(x, y, x + d, y + d, d, d);
}

// Set only while ShowModal runs and null otherwise, because the editor is freed when
// RunAlarmEditor returns.
TModifyAlert* g_pModifyAlert = nullptr;

// Writes to *pAlarm only when the editor ended with OK; on false the caller's alarm is unchanged.
bool RunAlarmEditor(TComponent* pOwner, AlarmData* pAlarm, const std::string& sCaption)
{
    auto pEditor = std::make_unique<TModifyAlert>(pOwner, pAlarm);
    pEditor->Label5->SetCaption(sCaption);
    int iResult;
    {
        const CModalFlag modal(1);
        g_pModifyAlert = pEditor.get();
        iResult = pEditor->ShowModal();
        g_pModifyAlert = nullptr;
    }
    if (iResult != mrOk)
        return false;
    std::memcpy(static_cast<void*>(pAlarm), &pEditor->m_Alarm, sizeof *pAlarm);
    return true;
}

bool TAlartfm::EditAlarm(AlarmData* pAlarm)
{
    // New name tables during the editor's loop move the instrument's row; an instrument that
    // left the tables has no alarm to edit.
    const CHeldStock held(pAlarm->stkStock);
    if (!RunAlarmEditor(this, pAlarm, AlarmEditorCaption(pAlarm->stkStock)))
        return false;
    // Must follow the editor, whose copy brings back the instrument as it was when the editor
    // opened; looking it up earlier would be undone by that copy.
    if (held.Find(&pAlarm->stkStock))
        return true;
    TellAlarmInstrumentLeft(Handle());
    return false;
}

void TAlartfm::BAddClick(TObject*)
{
    if (!g_pAlarm)
        return;
    // Asked before the picker opens, so that nobody chooses an instrument and types limits for a
    // list with no room.
    if (AlarmListFull(Handle()))
        return;
    STKPTR stock(0, 0, 0);
    if (!PickInstrument(this, &stock) || !GetNameRow(stock))
        return;
    AlarmData a;
    // Clears the trigger flags, the trigger time and the sound as well, so that the new alarm
    // starts untriggered and without a file.
    std::memset(static_cast<void*>(&a), 0, sizeof a);
    a.stkStock = stock;
    MakeUnsetAlarm(&a);
    // g_pAlarm is tested again because the store may have gone while the editor's loop ran.
    if (!EditAlarm(&a) || !g_pAlarm)
        return;
    // A negative result means nothing was added, so there is nothing new to show or to subscribe
    // to.
    if (g_pAlarm->AddAlarm(&a) >= 0) {
        RefreshList();
        PostResubscribe();
    }
}

void TAlartfm::BModifyClick(TObject*)
{
    // Grid row 0 is the header, so the alarm's index is one less than its grid row.
    const int r = BaseGrid->Row() - 1;
    if (!g_pAlarm || r < 0 || r >= g_pAlarm->m_aAlarms.GetSize())
        return;
    // The alarm stays listed, and watched, while the editor runs; a cancel leaves it alone.
    AlarmData asked = g_pAlarm->m_aAlarms.GetAt(r);
    // Two copies: asked keeps the old settings, by which the alarm is found again afterwards, and
    // edited takes the new ones.
    AlarmData edited = asked;
    const bool bOk = EditAlarm(&edited);
    // The instrument may have moved to another row meanwhile. Without the new one, the comparison
    // below would miss an alarm whose instrument had moved with the tables.
    asked.stkStock = edited.stkStock;
    // The editor's modal loop lets the quote check fire alarms and the list be reloaded: the
    // grid shows the list as it now is on every way out.
    if (!bOk || !g_pAlarm) {
        RefreshList();
        return;
    }
    // The alarm is the one with the settings asked about, preferably still in its row; gone,
    // the edit is added. Either call saves the list once.
    int i = SameAlarmSettings(g_pAlarm->m_aAlarms, r, asked);
    if (i >= 0) {
        g_pAlarm->ReplaceAlarm(i, &edited);
    } else if (!AlarmListFull(Handle())) {
        i = g_pAlarm->AddAlarm(&edited);
    }
    // The grid is refilled before SetRow, so that the row of an alarm just added exists when it is
    // selected. With a full list i is still -1 and no row is selected.
    RefreshList();
    if (i < 0)
        return;
    BaseGrid->SetRow(i + 1);
    // Watched again (an alarm that had triggered), or watched anew when it came back.
    PostResubscribe();
}

void TAlartfm::BEraiseClick(TObject*)
{
    const int r = BaseGrid->Row();
    if (!g_pAlarm || r < 1 || r > g_pAlarm->m_aAlarms.GetSize())
        return;
    AlarmData asked = g_pAlarm->m_aAlarms.GetAt(r - 1);
    const NameTableRow* pRow = GetNameRow(asked.stkStock);
    // The name is copied now, because pRow may no longer be valid once the question's loop has let
    // new name tables in.
    const std::string sName = pRow ? Field(pRow->m_szName, sizeof pRow->m_szName) : std::string();
    // New name tables during the question move the instrument's row, or take it away with its
    // alarm: the alarm asked about is the one on the instrument named.
    const bool bNamed = pRow != nullptr;
    const CHeldStock held(asked.stkStock);
    if (Ask(this, std::string(GBK("删除 ")) + sName + GBK(" ？  ")) != IDYES || !g_pAlarm)
        return;
    // An instrument that had no name row to begin with skips this test; otherwise its alarm could
    // not be deleted at all.
    if (bNamed && !held.Find(&asked.stkStock)) {
        RefreshList();
        return;
    }
    // Only the alarm the question named, still in its row: the list may have changed while it
    // was asked. Its trigger state may have too (the quote check): it is the same alarm.
    if (SameAlarmSettings(g_pAlarm->m_aAlarms, r - 1, asked) == r - 1) {
        g_pAlarm->RemoveItem(r - 1, 0);
        PostResubscribe();
    }
    RefreshList();
}

void TAlartfm::BRemoveAllClick(TObject*)
{
    if (!g_pAlarm || g_pAlarm->m_aAlarms.GetSize() == 0)
        return;
    // The answer comes out of a modal loop, so g_pAlarm is tested once more before it is used.
    if (Ask(this, GBK("删除全部项目？  ")) != IDYES || !g_pAlarm)
        return;
    if (g_pAlarm->ClearAlarms())
        PostResubscribe();
    RefreshList();
}

void TAlartfm::CBSoundClick(TObject*)
{
    if (g_pAlarm)
        g_pAlarm->m_bSound = CBSound->Checked() ? 1 : 0;
}

void TAlartfm::CBPopWinClick(TObject*)
{
    if (g_pAlarm)
        g_pAlarm->m_bPopup = CBPopWin->Checked() ? 1 : 0;
}

void TAlartfm::N8Click(TObject*)
{
    N8->SetChecked(!N8->Checked());
    ToolBar1->SetVisible(N8->Checked());
}

void TAlartfm::tbToolBar1Click(TObject*)
{
    ShowTriggeredAlarms(m_Terminal);
}

// ---- The triggered alarms ------------------------------------------------------------

TAlarmWin::TAlarmWin(TTerminal& terminal)
    : TForm(nullptr)
    , m_aRows(100)
    , m_Terminal(terminal)
{
    SetCaption(GBK("预警系统"));
    SetFormStyle(fsStayOnTop);
    auto* pBottom = new TPanel(this);
    pBottom->SetParent(this);
    pBottom->SetAlign(alBottom);
    pBottom->SetHeight(72);
    Label1 = new TLabel(this);
    Label1->SetParent(pBottom);
    Label1->SetWordWrap(true);
    Label1->SetBounds(8, 4, 340, 32);
    Label1->SetCaption(GBK("提示: 已经报警过的项目，不会继续报警。          除非再次对其进行设置。"));
    auto button = [pBottom, this](int x, const char* szCaption) {
        auto* p = new TXPButton(this);
        p->SetParent(pBottom);
        p->SetBounds(x, 40, 76, 24);
        p->SetCaption(GBK(szCaption));
        return p;
    };
    XPButton1 = button(8, "查看走势");
    XPButton2 = button(92, "设置");
    XPButton4 = button(176, "中止声音");
    XPButton3 = button(260, "关闭");
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
    XPButton3->OnClick = [this](TObject*) { Hide(); };
    XPButton4->OnClick = [this](TObject* s) { XPButton4Click(s); };

    AlarmGrid = MakeAlarmGrid(this, {"商品名称", "报警时间", "当前价格", "报警原因"});
    TCanvas* c = AlarmGrid->Canvas();
    const int w0 = c->TextWidth(GBK("商品代码")), w1 = c->TextWidth("0000-00-00 00:00");
    const int w2 = c->TextWidth("00000.00"), w3 = c->TextWidth(GBK("超过价格上限"));
    AlarmGrid->SetColWidths(0, w0 + 10);
    AlarmGrid->SetColWidths(1, w1 + 30);
    AlarmGrid->SetColWidths(2, w2 + 20);
    AlarmGrid->SetColWidths(3, w3 + 10);
    AlarmGrid->SetDefaultRowHeight(c->TextHeight(GBK("商")) + 4);
    SetWidth(w0 + w1 + w2 + w3 + 100);
    SetHeight(300);
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    CentreOn(terminal.WindowForm());
    RefreshList();
}

void TAlarmWin::RefreshList()
{
    // m_aRows holds the instrument of each grid row in the same order, and XPButton1Click relies
    // on that. The two have to be rebuilt together.
    m_aRows.RemoveAll();
    struct ROWTEXT {
        std::string s[4];
    };
    std::vector<ROWTEXT> rows;
    // Runs from the end of the list to its start, so later entries come first. Without a store it
    // starts at -1 and the grid ends up empty.
    for (int i = g_pAlarm ? g_pAlarm->m_aAlarms.GetSize() - 1 : -1; i >= 0; i--) {
        const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
        if (!a.uFlags)
            continue;
        ROWTEXT t;
        const NameTableRow* pRow = GetNameRow(a.stkStock);
        // An alarm whose instrument has no name row still gets a line, with the reason alone.
        if (pRow) {
            t.s[0] = Field(pRow->m_szName, sizeof pRow->m_szName);
            const PackedDateTime tm =
                g_TimeZoneTable.ConvertSystemTime(a.stkStock.m_byMarket, pRow->m_byClass, &a.tmTrigger);
            char sz[64];
            std::snprintf(sz, sizeof sz, "%04u-%02u-%02u %02u:%02u", DateTimeYear(tm), DateTimeMonth(tm),
                          DateTimeDay(tm), DateTimeHour(tm), DateTimeMinute(tm));
            t.s[1] = sz;
            TMarketData* pMarket = a.stkStock.m_byMarket < MAX_MARKETS ? g_apMarkets[a.stkStock.m_byMarket] : nullptr;
            // This is the price now, not the one at the trigger. A raw price of 1234 with divisor
            // 100 shows as 12.34. The cell stays empty for a zero divisor, which could not be
            // divided by, and for a row beyond the market's data.
            if (pMarket && pMarket->m_pRealData && pRow->m_uPriceDivisor && a.stkStock.m_wRow < pMarket->m_uStockCount)
                t.s[2] = Number(double(pMarket->m_pRealData[a.stkStock.m_wRow].m_uLast) / pRow->m_uPriceDivisor,
                                LimitDecimals(pRow));
        }
        // One reason is shown even when several flags are set: the first in this order, with the
        // price limits ahead of the volumes.
        const char* szReason = (a.uFlags & AF_PRICE_HIGH)     ? "超过价格上限"
                               : (a.uFlags & AF_PRICE_LOW)    ? "低于价格下限"
                               : (a.uFlags & AF_TRADE_VOLUME) ? "高出单笔上限"
                               : (a.uFlags & AF_VOLUME)       ? "成交量上限"
                               : (a.uFlags & AF_AMOUNT)       ? "金额/持仓上限"
                                                              : "";
        t.s[3] = GBK(szReason);
        rows.push_back(t);
        m_aRows.Add(a.stkStock);
    }
    // The rows are collected first because the grid is sized here, before its cells are filled.
    ClearAlarmRows(AlarmGrid, int(rows.size()));
    for (size_t r = 0; r < rows.size(); r++)
        for (int c = 0; c < 4; c++)
            AlarmGrid->SetCells(c, int(r) + 1, rows[r].s[c]);
}

void TAlarmWin::XPButton1Click(TObject*)
{
    const int r = AlarmGrid->Row() - 1;
    if (r < 0 || r >= m_aRows.GetSize())
        return;
    const STKPTR stock = m_aRows.GetAt(r);
    // When the instrument has left the name tables there is no chart to open, and the window stays
    // up.
    if (!GetNameRow(stock))
        return;
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->ShowLinkedChart(VIEW_REND, stock);
    Hide();
}

void TAlarmWin::XPButton2Click(TObject*)
{
    Hide();
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->S1Click(nullptr);
}

void TAlarmWin::XPButton4Click(TObject*)
{
    // dynamic_cast turns a null g_pAlarm into null, so a missing store needs no test of its own.
    if (auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm))
        if (CAlarmSound* pSound = pStore->Sound())
            pSound->Clear();
}

// ---- Opening -------------------------------------------------------------------------

void ShowAlarmList(TTerminal& terminal)
{
    if (!g_pAlartfm)
        g_pAlartfm = new TAlartfm(terminal.WindowForm(), terminal);
    g_pAlartfm->Show();
    // Refreshed at each opening, because the other refresh functions skip a hidden window and its
    // list may be out of date.
    g_pAlartfm->RefreshList();
}

void ShowTriggeredAlarms(TTerminal& terminal)
{
    // Only an existing window needs the refresh; a new one fills its list in the constructor.
    if (g_pAlarmWin)
        g_pAlarmWin->RefreshList();
    else
        g_pAlarmWin = new TAlarmWin(terminal);
    g_pAlarmWin->Show();
}

// A window already in view is just refreshed, whatever bPopup says. Otherwise the request is
// posted to the main frame, so the window opens from the message loop and not inside the caller's
// check.
void AlarmsFired(bool bPopup)
{
    if (g_pAlarmWin && g_pAlarmWin->Visible())
        g_pAlarmWin->RefreshList();
    else if (bPopup && g_hMainFrame)
        PostMessage(g_hMainFrame, UM_ALARM_SHOW, 0, 0);
    if (g_pAlartfm && g_pAlartfm->Visible())
        g_pAlartfm->RefreshList();
}

// Hidden windows are left as they are; ShowAlarmList and ShowTriggeredAlarms bring them up to date
// when they are next opened.
void RefreshAlarmWindows()
{
    if (g_pAlarmWin && g_pAlarmWin->Visible())
        g_pAlarmWin->RefreshList();
    if (g_pAlartfm && g_pAlartfm->Visible())
        g_pAlartfm->RefreshList();
}

void DestroyAlarmWindows()
{
    // The triggered window has no owner to free it, so it is deleted by hand. The pointers are
    // nulled so that a later refresh or a firing alarm finds no window.
    delete g_pAlarmWin;
    g_pAlarmWin = nullptr;
    delete g_pAlartfm;
    g_pAlartfm = nullptr;
}
