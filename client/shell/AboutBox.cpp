/*
 * Builds two modal dialogs and holds the main window commands that open them: one shows the
 * product banner, the build number and two clickable links, the other the installation's texts and
 * the login state. The first box completes itself while it is constructed. The second only lays
 * out its controls there; the command must then set the login fields and call FillUserInfo before
 * ShowModal. Its title travels through a hidden label, whose caption and font the paint handler
 * reads. Both boxes register themselves in a static pointer on construction and withdraw on
 * destruction.
 */
#include "client/shell/AboutBox.h"

#include "client/shell/DialogBuild.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "dio/UserRights.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Desktop.h"
#include "platform/win/MsgBox.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <cstring>

// Both the dotted text on the label and the page name that Label10Click requests derive from this
// one number.
const uint32_t g_dwBuildNumber = 20000125;
Trighrbox* Trighrbox::m_pOpen = nullptr;
TAboutBox* TAboutBox::m_pOpen = nullptr;

namespace {

const char* const WEB_ADDRESS = "https://telvaro.example.com";
const char* const USER_SETTINGS = "..\\CFG\\USERSETTING.INI";

// Both links come through here; the user hears about the attempt only when OpenUrl reports a
// failure.
void OpenAddress(HWND hOwner, const std::string& sUrl)
{
    if (!OpenUrl(sUrl))
        MessageBox(hOwner, GBK("无法启动浏览器。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// The built-in banner: the product's name over a blue band.
QImage Banner(int w, int h)
{
    // A new QImage has undefined pixels, so the gradient must fill the whole rectangle before any
    // text is drawn.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, QColor(16, 58, 112));
    band.setColorAt(1, QColor(74, 134, 196));
    p.fillRect(image.rect(), band);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("Arial", 26, QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 0, w - 24, h), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Telvaro"));
    font.setPointSize(10);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(210, 226, 245));
    // The rectangle stops 16 pixels short of the right edge and 10 short of the bottom; at 418 x
    // 80 the text ends against x = 402 and y = 70.
    p.drawText(QRect(0, 0, w - 16, h - 10), Qt::AlignBottom | Qt::AlignRight, QString::fromUtf8("金融投资分析系统"));
    return image;
}

} // namespace

// The middle and last parts are not zero-padded: 20000125 gives 2, then 125 / 10000 = 0, then 125,
// so "2.0.125". The largest 32-bit value gives "429.496.7295", well within the buffer.
std::string FormatBuildNumber(uint32_t n)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "%u.%u.%u", n / 10000000u, n % 10000000u / 10000u, n % 10000u);
    return sz;
}

// ---- About.

Trighrbox::Trighrbox(TComponent* AOwner)
    : TForm(AOwner)
{
    m_pOpen = this;
    SetCaption(GBK("关于"));
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientWidth(418);
    SetClientHeight(267);

    Image1 = Place<TImage>(this, 0, 0, 418, 80);
    Image1->SetAlign(alTop);
    // The drawn banner goes in first, so the box has a picture even when FormCreate finds no
    // bitmap to replace it.
    Image1->Picture()->Assign(Banner(418, 80));
    Label6 = Place<TLabel>(this, 24, 94, 300, 16, "品牌: Telvaro");
    Place<TLabel>(this, 24, 116, 370, 16, "产品: Telvaro 金融投资分析系统");
    Label3 = Place<TLabel>(this, 24, 138, 40, 16, "版本: ");
    Label10 = Place<TLabel>(this, 58, 138, 200, 16);
    Label10->SetCursor(crHandPoint);
    Label10->Font()->SetColor(clBlue);
    Place<TLabel>(this, 24, 160, 370, 16, "开发: Telvaro 开发组");
    Label8 = Place<TLabel>(this, 24, 182, 370, 16);
    // The caption doubles as the link target, because Label8Click opens whatever text the label
    // holds.
    Label8->SetCaption(WEB_ADDRESS);
    Label8->SetCursor(crHandPoint);
    Label8->Font()->SetColor(clBlue);
    Panel1 = Place<TPanel>(this, 12, 222, 394, 2);
    Panel1->SetBevelOuter(bvLowered);
    Button1 = Place<TXPButton>(this, 331, 234, 75, 25, "确定");
    Button1->SetDefault(true);
    Button1->SetModalResult(mrOk);

    Label8->OnClick = [this](TObject*) { Label8Click(); };
    Label10->OnClick = [this](TObject*) { Label10Click(); };
    // The handler has to be assigned before DoCreate runs, or the logo and the build number would
    // not be filled in.
    OnCreate = [this](TObject*) { FormCreate(); };
    DoCreate();
}

Trighrbox::~Trighrbox()
{
    // The pointer is cleared only if it still names this box, so destroying an older box does not
    // erase a newer one's entry.
    if (m_pOpen == this)
        m_pOpen = nullptr;
}

void Trighrbox::FormCreate()
{
    // The path is relative to the current directory, so which logo is found depends on where the
    // process is running.
    if (FileExists(".\\logo.bmp"))
        Image1->Picture()->LoadFromFile(".\\logo.bmp");
    Label10->SetCaption(FormatBuildNumber(g_dwBuildNumber));
}

void Trighrbox::Label8Click()
{
    OpenAddress(Handle(), Label8->Caption());
}

void Trighrbox::Label10Click()
{
    // The page name uses the plain number, 20000125, and not the dotted form shown on the label.
    OpenAddress(Handle(), std::string(WEB_ADDRESS) + "/releases/" + std::to_string(g_dwBuildNumber) + ".html");
}

// ---- User information.

TAboutBox::TAboutBox(TComponent* AOwner)
    : TForm(AOwner)
{
    m_pOpen = this;
    SetCaption(GBK("用户信息"));
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientWidth(325);
    SetClientHeight(184);

    Label1 = Place<TLabel>(this, 16, 16, 290, 24, "Telvaro 金融投资分析系统");
    Label1->Font()->SetName(GBK("宋体"));
    Label1->Font()->SetHeight(-16);
    Label1->Font()->SetStyle(fsBold);
    // Label1 stays hidden because FormPaint draws its text itself over the white band; the label
    // only stores the caption, font and position.
    Label1->SetVisible(false);
    Label6 = Place<TLabel>(this, 16, 66, 60, 16, "登录至:");
    Label9 = Place<TLabel>(this, 80, 66, 230, 16, "未登录");
    Label9->SetEnabled(false);
    Label2 = Place<TLabel>(this, 16, 88, 60, 16, "用户名:");
    Label7 = Place<TLabel>(this, 80, 88, 230, 16, "－");
    Label7->SetEnabled(false);
    Label3 = Place<TLabel>(this, 16, 110, 294, 16);
    Label5 = Place<TLabel>(this, 16, 130, 294, 16);
    Panel2 = Place<TPanel>(this, 8, 148, 309, 2);
    Panel2->SetBevelOuter(bvLowered);
    OKButton = Place<TXPButton>(this, 242, 154, 75, 25, "确定");
    OKButton->SetDefault(true);
    // Default and Cancel together let both Enter and Esc close the box through this button.
    OKButton->SetCancel(true);
    OKButton->SetModalResult(mrOk);
    OnPaint = [this](TObject*) { FormPaint(); };
}

TAboutBox::~TAboutBox()
{
    if (m_pOpen == this)
        m_pOpen = nullptr;
}

// Reads m_bLoggedIn and m_szUserName, so both must be set first. The fallback texts apply only
// where a key is absent; a key present with no value gives an empty caption. When not logged in,
// the placeholders and greyed labels from the constructor remain.
void TAboutBox::FillUserInfo()
{
    char sz[512];
    GetPrivateProfileString("UserInfo", "name", GBK("Telvaro 金融投资分析系统"), sz, sizeof sz, USER_SETTINGS);
    Label1->SetCaption(sz);
    GetPrivateProfileString("UserInfo", "company", GBK("Telvaro 开发组"), sz, sizeof sz, USER_SETTINGS);
    Label3->SetCaption(sz);
    GetPrivateProfileString("UserInfo", "telephone", GBK("服务热线: 400-000-0000"), sz, sizeof sz, USER_SETTINGS);
    Label5->SetCaption(sz);
    if (m_bLoggedIn) {
        Label7->SetEnabled(true);
        Label9->SetEnabled(true);
        Label7->SetCaption(m_szUserName);
        char szAddress[64] = {};
        // The size passed is 16, not the buffer's 64, so at most 15 characters arrive, just enough
        // for a full dotted IPv4 address such as 255.255.255.255.
        GetPrivateProfileString("Server", "dsAddr", "", szAddress, 16, ".\\server.ini");
        Label9->SetCaption(szAddress);
    }
    // The title is painted rather than shown by a control, so a new Label1 caption needs a repaint
    // to appear.
    Invalidate();
}

void TAboutBox::FormPaint()
{
    TCanvas* c = Canvas();
    c->Brush()->Style = bsSolid;
    c->Brush()->Color = clWhite;
    // The fill excludes its bottom edge and covers rows 0 to 53; the grey line on row 52 leaves
    // one white row beneath it.
    c->FillRect(RECT {0, 0, Width(), 54});
    c->Pen()->Color = TColor(RGB(172, 168, 153));
    c->Pen()->Width = 1;
    c->Pen()->Style = psSolid;
    c->MoveTo(0, 52);
    c->LineTo(Width(), 52);
    const std::string sTitle = Label1->Caption();
    // An empty title still leaves the band and its line drawn.
    if (sTitle.empty())
        return;
    c->Font()->SetName(Label1->Font()->Name());
    c->Font()->SetCharset(Label1->Font()->Charset());
    c->Font()->SetHeight(Label1->Font()->Height());
    c->Font()->SetStyle(Label1->Font()->Style());
    c->Font()->SetColor(Label1->Font()->Color());
    // A clear brush keeps TextOut from painting a background box behind the letters.
    c->Brush()->Style = bsClear;
    c->TextOut(Label1->Left(), Label1->Top(), sTitle);
}

// ---- The main window's commands.

void TMFrame::N72Click(TObject*)
{
    Trighrbox box(this);
    // Declared after the box, so the flag is released before the box is destroyed.
    CModalFlag modal(1);
    box.ShowModal();
}

void TMFrame::MenuItem170Click(TObject*)
{
    TAboutBox box(this);
    box.m_bLoggedIn = ConnectionState();
    std::memcpy(box.m_szUserName, m_UserRights.m_szUserName, sizeof box.m_szUserName);
    // The copy takes all 32 bytes whether or not they hold a terminator; forcing the last one to
    // zero limits the name to 31 characters and makes it a valid string for SetCaption.
    box.m_szUserName[31] = 0;
    box.FillUserInfo();
    CModalFlag modal(1);
    box.ShowModal();
}
