#include "client/shell/SysMsgDlg.h"

#include "client/shell/MFrame.h"
#include "dio/FileKeep.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"
#include "platform/core/Profile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Desktop.h"
#include "platform/win/MsgBox.h"

#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>

TSysMsgDlg* g_pSysMsgDlg = nullptr;
TQQMsgDlg* g_pQQMsgDlg = nullptr;

namespace {

const COLORREF QQ_COVER = RGB(231, 243, 248);
const COLORREF QQ_TICK = RGB(33, 161, 33);
const POINT s_aTick[21] = {{16, 264}, {15, 265}, {16, 265}, {10, 266}, {14, 266}, {15, 266}, {16, 266},
                           {10, 267}, {11, 267}, {13, 267}, {14, 267}, {15, 267}, {10, 268}, {11, 268},
                           {12, 268}, {13, 268}, {14, 268}, {11, 269}, {12, 269}, {13, 269}, {12, 270}};

bool Within(int x, int y, int l, int t, int r, int b)
{
    return x >= l && x <= r && y >= t && y <= b;
}

std::string UserSettingIni()
{
    return std::string(g_szUserPath) + "SETTING.INI";
}


} // namespace

int32_t TodayNumber()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return int32_t(st.wYear) * 10000 + st.wMonth * 100 + st.wDay;
}

bool LoadMessageText(TXPRichEdit* pEdit, const char* szFile, bool bLinkLine, char (&szLink)[512])
{
    szLink[0] = 0;
    if (!pEdit->Lines()->LoadFromFile(szFile))
        return false;
    if (bLinkLine && pEdit->Lines()->Count() > 0) {
        const std::string sFirst = pEdit->Lines()->Get(0);
        if (sFirst.size() >= 4 && sFirst.compare(0, 4, "URL:") == 0) {
            std::snprintf(szLink, sizeof szLink, "%.511s", sFirst.c_str() + 4);
            pEdit->Lines()->Delete(0);
        }
    }
    return true;
}

void EnableTextLinks(TRichEdit* pEdit)
{
    SendMessage(pEdit->Handle(), EM_AUTOURLDETECT, 1, 0);
    const DWORD dwMask = DWORD(SendMessage(pEdit->Handle(), EM_SETEVENTMASK, 0, 0));
    SendMessage(pEdit->Handle(), EM_SETEVENTMASK, 0, LPARAM(dwMask | ENM_LINK));
}

bool HandleTextLink(TWinControl* pOwner, TRichEdit* pEdit, TMessage& Message)
{
    if (Message.Msg != WM_NOTIFY || !Message.LParam)
        return false;
    auto* pLink = reinterpret_cast<ENLINK*>(Message.LParam);
    if (pLink->nmhdr.hwndFrom != pEdit->Handle() || pLink->nmhdr.code != EN_LINK)
        return false;
    Message.Result = 1;
    if (pLink->msg != WM_LBUTTONDOWN)
        return true;
    if (pLink->chrg.cpMax - pLink->chrg.cpMin > 511) {
        MessageBox(pOwner->Handle(), GBK("链接地址太长。  "), GBK("错误"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return true;
    }
    char szUrl[512] = {};
    TEXTRANGE range {pLink->chrg, szUrl};
    SendMessage(pEdit->Handle(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    szUrl[sizeof szUrl - 1] = 0;
    OpenMessageLink(pOwner->Handle(), szUrl);
    return true;
}

void OpenMessageLink(HWND hOwner, const char* szUrl)
{
    // The boxes mark addresses written from "www." as links too: they are web addresses.
    std::string sUrl = szUrl;
    const size_t iStart = sUrl.find_first_not_of(" \t");
    if (iStart != std::string::npos && sUrl.size() - iStart > 4) {
        std::string sHead = sUrl.substr(iStart, 4);
        for (char& c : sHead)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (sHead == "www.")
            sUrl.insert(iStart, "http://");
    }
    if (!OpenUrl(sUrl))
        MessageBox(hOwner, GBK("无法启动浏览器。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void DismissMessageWindow(TForm* pWindow)
{
    if (!pWindow)
        return;
    if (pWindow == g_pSysMsgDlg)
        g_pSysMsgDlg = nullptr;
    if (pWindow == g_pQQMsgDlg)
        g_pQQMsgDlg = nullptr;
    pWindow->Hide();
    pWindow->Release();
}

// ---- The system messages and the notice.

TSysMsgDlg::TSysMsgDlg(TComponent* AOwner, char chKind)
    : TForm(AOwner)
    , m_chKind(chKind)
{
    g_pSysMsgDlg = this;
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetFormStyle(fsStayOnTop);
    SetPosition(poDesktopCenter);
    Font()->SetName(GBK("宋体"));
    Font()->SetSize(9);
    SetClientWidth(512);
    SetClientHeight(356);

    XPRichEdit1 = new TXPRichEdit(this);
    XPRichEdit1->SetBounds(8, 8, 496, 306);
    XPRichEdit1->SetReadOnly(true);
    XPRichEdit1->SetScrollBars(ssVertical);
    XPRichEdit1->Font()->SetName(GBK("宋体"));
    XPRichEdit1->Font()->SetCharset(GB2312_CHARSET);
    Button1 = new TXPButton(this);
    Button1->SetBounds(429, 324, 75, 25);
    Button1->SetCaption(GBK("关闭"));
    Button1->SetDefault(true);
    Button1->SetCancel(true);
    XPButton2 = new TXPButton(this);
    XPButton2->SetBounds(346, 324, 75, 25);
    XPButton2->SetCaption(GBK("查看"));
    XPButton2->SetVisible(false);
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    XPButton2->OnClick = [this](TObject*) { XPButton2Click(); };

    EnableTextLinks(XPRichEdit1);
    if (chKind == 'a') {
        LoadMessageText(XPRichEdit1, ".\\sysmsg.txt", true, m_szLink);
        XPButton2->SetVisible(m_szLink[0] != 0);
    } else {
        char szNone[512];
        LoadMessageText(XPRichEdit1, ".\\notice.txt", false, szNone);
        SetBorderIcons(0);
        Button1->SetCancel(false);
        Button1->SetCaption(GBK("确定"));
    }
}

TSysMsgDlg::~TSysMsgDlg()
{
    if (g_pSysMsgDlg == this)
        g_pSysMsgDlg = nullptr;
}

void TSysMsgDlg::WndProc(TMessage& Message)
{
    if (XPRichEdit1 && HandleTextLink(this, XPRichEdit1, Message))
        return;
    TForm::WndProc(Message);
}

void TSysMsgDlg::Button1Click()
{
    Close();
}

void TSysMsgDlg::XPButton2Click()
{
    if (m_szLink[0])
        OpenMessageLink(Handle(), m_szLink);
}

// ---- The real-time message pop-up.

TQQMsgDlg::TQQMsgDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    g_pQQMsgDlg = this;
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    SetFormStyle(fsStayOnTop);
    SetClientWidth(391);
    SetClientHeight(282);

    Image1 = new TImage(this);
    Image1->SetBounds(0, 0, 391, 282);
    DrawPicture();
    Image1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int X, int Y) { m_ptPress = {X, Y}; };
    Image1->OnClick = [this](TObject*) { Image1Click(m_ptPress.x, m_ptPress.y); };
    Image1->OnDblClick = [this](TObject*) { Image1Click(m_ptPress.x, m_ptPress.y); };

    XPRichEdit1 = new TXPRichEdit(this);
    XPRichEdit1->SetBounds(7, 30, 377, 226);
    XPRichEdit1->SetReadOnly(true);
    XPRichEdit1->SetScrollBars(ssVertical);
    XPRichEdit1->Font()->SetName(GBK("宋体"));
    XPRichEdit1->Font()->SetCharset(GB2312_CHARSET);
    EnableTextLinks(XPRichEdit1);

    m_nMode = 0;
    m_nBlockedUntil = GetPrivateProfileInt("PARAMETER", "Networkblocked", 0, UserSettingIni().c_str());
    m_bSuppressToday = m_nBlockedUntil >= TodayNumber();
    LoadMessageText(XPRichEdit1, ".\\rtmsg.txt", true, m_szLink);
    if (!m_szLink[0])
        Cover(312, 262, 382, 273);
    if (m_bSuppressToday)
        DrawTick(true);

    OnCreate = [this](TObject*) { FormCreate(); };
    OnClose = [this](TObject*, TCloseAction&) { FormClose(); };
}

TQQMsgDlg::~TQQMsgDlg()
{
    if (g_pQQMsgDlg == this)
        g_pQQMsgDlg = nullptr;
}

void TQQMsgDlg::WndProc(TMessage& Message)
{
    if (XPRichEdit1 && HandleTextLink(this, XPRichEdit1, Message))
        return;
    TForm::WndProc(Message);
}

void TQQMsgDlg::DrawPicture()
{
    QImage image(391, 282, QImage::Format_RGB32);
    image.fill(QColor(231, 243, 248));
    Image1->Picture()->Assign(image);
    TCanvas* c = Image1->Picture()->Canvas();
    // Title band, frame and close mark.
    c->Brush()->Color = TColor(RGB(58, 110, 165));
    c->FillRect(RECT {0, 0, 391, 24});
    c->Brush()->Color = TColor(RGB(120, 150, 180));
    c->FrameRect(RECT {0, 0, 391, 282});
    c->Brush()->Style = bsClear;
    c->Font()->SetName(GBK("宋体"));
    c->Font()->SetHeight(-12);
    c->Font()->SetColor(clWhite);
    c->TextOut(8, 6, GBK("系统消息"));
    c->Pen()->Color = clWhite;
    c->Pen()->Width = 2;
    c->MoveTo(374, 5);
    c->LineTo(385, 16);
    c->MoveTo(385, 5);
    c->LineTo(374, 16);
    c->Pen()->Width = 1;
    // The view button.
    c->Brush()->Style = bsSolid;
    c->Brush()->Color = TColor(RGB(245, 250, 252));
    c->Pen()->Color = TColor(RGB(120, 150, 180));
    c->Rectangle(312, 258, 383, 278);
    c->Brush()->Style = bsClear;
    c->Font()->SetColor(TColor(RGB(0, 0, 128)));
    c->TextOut(335, 262, GBK("查看"));
    // The box for not again today.
    c->Brush()->Style = bsSolid;
    c->Brush()->Color = clWhite;
    c->Pen()->Color = TColor(RGB(28, 81, 128));
    c->Rectangle(7, 261, 20, 274);
    c->Brush()->Style = bsClear;
    c->Font()->SetColor(clBlack);
    c->TextOut(23, 262, GBK("今日不提示"));
}

void TQQMsgDlg::Cover(int l, int t, int r, int b)
{
    TCanvas* c = Image1->Picture()->Canvas();
    c->Brush()->Style = bsSolid;
    c->Brush()->Color = TColor(QQ_COVER);
    c->FillRect(RECT {l, t, r + 1, b + 1});
}

void TQQMsgDlg::DrawTick(bool bSet)
{
    TCanvas* c = Image1->Picture()->Canvas();
    if (bSet) {
        for (const POINT& p : s_aTick)
            c->SetPixel(p.x, p.y, TColor(QQ_TICK));
    } else {
        c->Brush()->Style = bsSolid;
        c->Brush()->Color = clWhite;
        c->FillRect(RECT {8, 262, 19, 273});
    }
}

void TQQMsgDlg::SetMode(int iMode)
{
    m_nMode = iMode;
    if (iMode != 3)
        Cover(7, 261, 94, 273);
}

void TQQMsgDlg::FormCreate()
{
    auto* pMain = dynamic_cast<TControl*>(Owner());
    if (!pMain)
        return;
    SetBounds(pMain->Left() + pMain->Width() - Width() - 1, pMain->Top() + pMain->Height() - Height() - 16, Width(),
              Height());
}

void TQQMsgDlg::Image1Click(int x, int y)
{
    if (Within(x, y, 369, 0, 390, 19)) {
        Close();
    } else if (Within(x, y, 312, 258, 382, 277) && m_szLink[0]) {
        OpenMessageLink(Handle(), m_szLink);
    } else if (m_nMode == 3 && Within(x, y, 7, 261, 94, 273)) {
        m_bSuppressToday = !m_bSuppressToday;
        DrawTick(m_bSuppressToday);
        Image1->Repaint();
    }
}

void TQQMsgDlg::FormClose()
{
    if (m_nMode != 3 || !m_bSuppressToday)
        return;
    const int32_t nToday = TodayNumber();
    const std::string sFile = UserSettingIni();
    if (m_nBlockedUntil < nToday
        && !WritePrivateProfileString("PARAMETER", "Networkblocked", std::to_string(nToday).c_str(), sFile.c_str()))
        TellSaveFailed(Handle(), "设置", sFile.c_str());
}

// ---- The main window's commands.

void TMFrame::N52Click(TObject*)
{
    DismissMessageWindow(g_pSysMsgDlg);
    auto* pDialog = new TSysMsgDlg(this, 'a');
    pDialog->SetCaption(GBK("系统消息"));
    pDialog->Show();
    pDialog->BringToFront();
}

void TMFrame::N63Click(TObject*)
{
    DismissMessageWindow(g_pSysMsgDlg);
    auto* pDialog = new TSysMsgDlg(this, 'c');
    pDialog->SetCaption(GBK("免责公告"));
    pDialog->Show();
    pDialog->BringToFront();
}
