/*
 * Runs the two dialogs of the drawing tools and carries their results into figures. Both work on
 * copies. The text dialog writes into buffers that AskTextLabel owns, and AskTextLabel moves them
 * into the figure after OK; the property dialog keeps its own anchors and colour, which its OK
 * handler refreshes from the controls and CopyTo then writes to a figure. A caller must therefore
 * see OK before it calls CopyTo. RunLineDialog is the common way to show a dialog, with a
 * replaceable function in place of ShowModal.
 */
#include "client/charts/LineDialogs.h"

#include "client/charts/FormulaDialogs.h"
#include "client/shell/MultiView.h"
#include "controls/XPButton.h"
#include "dio/UtilData.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/DateTimePicker.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Graphics.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <string>

std::function<int(TForm& Dialog)> g_fnRunLineDialog;

int RunLineDialog(TForm& Dialog)
{
    // Declared before the call so that it lives until the dialog returns, whether the replacement
    // function or ShowModal runs it.
    CModalFlag modal(1);
    return g_fnRunLineDialog ? g_fnRunLineDialog(Dialog) : Dialog.ShowModal();
}

namespace {

// Copies a GBK text into a buffer of nSize bytes, never half a character, terminated.
void CopyCut(char* pszTo, size_t nSize, std::string_view sFrom)
{
    // One byte is kept for the terminator. nSize must be at least 1, since 0 would wrap around to
    // a huge limit.
    const size_t n = GbkCutLength(sFrom, nSize - 1);
    std::memcpy(pszTo, sFrom.data(), n);
    pszTo[n] = '\0';
}

TLabel* MakeLabel(TForm* pForm, const char* szCaption, int x, int y)
{
    auto* p = new TLabel(pForm);
    p->SetParent(pForm);
    p->SetCaption(GBK(szCaption));
    // The caption is set first because the label's own width and height are read back here.
    p->SetBounds(x, y, p->Width(), p->Height());
    return p;
}

template <class T> T* MakeControl(TForm* pForm, int x, int y, int cx, int cy)
{
    auto* p = new T(pForm);
    p->SetParent(pForm);
    p->SetBounds(x, y, cx, cy);
    return p;
}

SYSTEMTIME DateOf(PackedDateTime t)
{
    // The time fields stay zero; a caller that needs hour and minute adds them.
    SYSTEMTIME st {};
    st.wYear = static_cast<WORD>(DateTimeYear(t));
    st.wMonth = static_cast<WORD>(DateTimeMonth(t));
    st.wDay = static_cast<WORD>(DateTimeDay(t));
    return st;
}

// Pixels the second anchor's rows take; a figure of one anchor is that much shorter.
constexpr int kSecondAnchorRows = 76;
constexpr int kButtonsTop = 168;

} // namespace

// ---------------------------------------------------------------------------------------
// Text label

TTextLineDlg::TTextLineDlg(char (&szText)[kLabelTextBytes], SIZE* pExtent, int32_t* pnHeight, uint32_t* puStyle,
                           uint32_t* pcrColor, char (&szFace)[kLabelFaceBytes])
    : TForm(nullptr)
    , m_pszText(szText)
    , m_pExtent(pExtent)
    , m_pnHeight(pnHeight)
    , m_puStyle(puStyle)
    , m_pcrColor(pcrColor)
    , m_pszFace(szFace)
{
    SetCaption(GBK("请输入文字"));
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    SetClientWidth(300);
    SetClientHeight(86);
    Edit1 = MakeControl<TEdit>(this, 12, 12, 276, 21);
    Edit1->SetMaxLength(kLabelTextBytes - 1); // GBK bytes
    Button3 = MakeControl<TButton>(this, 12, 48, 75, 25);
    Button3->SetCaption(GBK("字体(&F)"));
    Button3->OnClick = [this](TObject* Sender) { Button3Click(Sender); };
    Button1 = MakeControl<TButton>(this, 132, 48, 75, 25);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    Button1->SetModalResult(mrOk);
    // The button already carries mrOk; the handler changes the form's result to mrCancel when
    // there is no text.
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    Button2 = MakeControl<TButton>(this, 213, 48, 75, 25);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);
    FontDialog = new TFontDialog(this);
    FontDialog->Font()->SetName("Tahoma");
    // These are only the font dialog's starting values. Until that dialog is confirmed, the label
    // uses the member defaults, height 15 among them. In Windows a negative height means character
    // height, a positive one cell height.
    FontDialog->Font()->SetHeight(-12);
    SetActiveControl(Edit1);

    // Dark text on a light background, white on a dark one.
    const COLORREF crBack = ColorScheme[0];
    // Brightness times 1000, as the weights add up to 1000; the lowest byte of a COLORREF is red.
    // White gives 255000 and so black text; pure red gives 76245 and so white text; pure green
    // gives 149685 and so black text.
    const unsigned uLuma = 299 * (crBack & 0xFF) + 587 * ((crBack >> 8) & 0xFF) + 114 * ((crBack >> 16) & 0xFF);
    m_crColor = uLuma > 127999 ? 0x000000 : 0xFFFFFF;
    CopyCut(m_szFace, sizeof m_szFace, "Tahoma");
    DoCreate();
}

void TTextLineDlg::Button3Click(TObject*)
{
    // Only the colour is set before each run; the face, size and style stay in the font dialog
    // from its last use. Cancelling it leaves the earlier choice in force.
    FontDialog->Font()->SetColor(m_crColor);
    if (!FontDialog->Execute())
        return;
    TFont& font = *FontDialog->Font();
    m_nHeight = font.Height();
    const TFontStyles uStyle = font.Style();
    // Packs the style into the label's own bits, which MeasureLabelText decodes again: bold with
    // underline is 1 | 4 = 5.
    m_uStyle = ((uStyle & fsBold) ? 1u : 0u) | ((uStyle & fsItalic) ? 2u : 0u) | ((uStyle & fsUnderline) ? 4u : 0u)
               | ((uStyle & fsStrikeOut) ? 8u : 0u);
    // A font colour may be a system colour index, so it is resolved to plain RGB before it is
    // stored.
    m_crColor = ColorToRGB(font.Color()) & 0xFFFFFF;
    CopyCut(m_szFace, sizeof m_szFace, font.Name());
}

void TTextLineDlg::Button1Click(TObject*)
{
    char szText[kLabelTextBytes];
    CopyCut(szText, sizeof szText, Edit1->Text());
    // Returns before any output is written, so the caller's buffers stay as they were. A text of
    // spaces is not empty and is accepted.
    if (szText[0] == '\0') {
        SetModalResult(mrCancel);
        return;
    }
    // The full buffer size is copied; the constructor takes references to arrays of exactly these
    // sizes, so the destination always fits. The extent is measured last, from the text and font
    // just written.
    std::memcpy(m_pszText, szText, sizeof szText);
    *m_pnHeight = m_nHeight;
    *m_puStyle = m_uStyle;
    *m_pcrColor = m_crColor;
    std::memcpy(m_pszFace, m_szFace, sizeof m_szFace);
    *m_pExtent = MeasureLabelText(m_pszText, m_nHeight, m_uStyle, m_pszFace);
}

SIZE MeasureLabelText(const char* szText, int32_t nHeight, uint32_t uStyle, const char* szFace)
{
    // Stays 0 by 0 when no device context can be made.
    SIZE size {0, 0};
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc)
        return size;
    HFONT hFont = CreateFont(nHeight, 0, 0, 0, (uStyle & 1) ? 700 : 400, (uStyle & 2) ? 1 : 0, (uStyle & 4) ? 1 : 0,
                             (uStyle & 8) ? 1 : 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, szFace);
    HFONT hOld = SelectObject(hdc, hFont);
    GetTextExtentPoint32(hdc, szText, static_cast<int>(std::strlen(szText)), &size);
    // The added width leaves room for the slant: height -12 adds 6, height 15 adds 7.
    if (uStyle & 2)
        size.cx += std::abs(nHeight) / 2;
    // The old font goes back first, because GDI must not delete a font that is still selected into
    // a device context.
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteDC(hdc);
    return size;
}

bool AskTextLabel(TLine* pLine)
{
    if (!pLine)
        return false;
    // The dialog fills a label of its own; the figure takes it only on OK, so a figure that
    // went while the dialog ran is never written.
    char szText[kLabelTextBytes] = {};
    char szFace[kLabelFaceBytes] = {};
    SIZE size {0, 0};
    int32_t nHeight = 0;
    uint32_t uStyle = 0, crColor = 0;
    TTextLineDlg dialog(szText, &size, &nHeight, &uStyle, &crColor, szFace);
    // The text is tested as well as the result: a replacement function can return mrOk without the
    // OK handler having run, and then the buffers are still empty.
    if (RunLineDialog(dialog) != mrOk || szText[0] == '\0')
        return false;
    std::memcpy(pLine->m_szText, szText, sizeof szText);
    std::memcpy(pLine->m_szFace, szFace, sizeof szFace);
    pLine->m_sizeText = size;
    pLine->m_nFontHeight = nHeight;
    pLine->m_uFontStyle = uStyle;
    pLine->m_crColor = crColor;
    return true;
}

// ---------------------------------------------------------------------------------------
// Figure properties

TLinePropertyDlg::TLinePropertyDlg(const TLine* pLine, TComponent* AOwner)
    : TForm(AOwner)
    , m_uType(pLine->m_uType)
    , m_nAnchors(1)
    , m_aPoints {}
    , m_crColor(pLine->m_crColor)
{
    // The figure is read only during construction and its pointer is not kept, so pLine must not
    // be null here but need not outlive the constructor.
    SetCaption(GBK("自画线属性"));
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    SetClientWidth(251);
    SetClientHeight(200);

    struct GROUP {
        TLabel *pTitle, *pTime, *pPrice;
        TDateTimePicker *pDate, *pClock;
        TEdit* pEdit;
        TPanel* pRule;
    };
    // Lays out one anchor's rows from y downwards and returns the controls, so that both anchors
    // share one layout. The second group starts 80 lower, at 86, and its rule at 160 ends just
    // above the buttons at 168.
    auto group = [this](int y, const char* szTitle) {
        GROUP g {};
        g.pTitle = MakeLabel(this, szTitle, 8, y);
        g.pTime = MakeLabel(this, "时间:", 16, y + 24);
        g.pDate = MakeControl<TDateTimePicker>(this, 52, y + 20, 104, 21);
        g.pClock = MakeControl<TDateTimePicker>(this, 160, y + 20, 82, 21);
        g.pClock->SetKind(dtkTime);
        g.pPrice = MakeLabel(this, "价格:", 16, y + 50);
        g.pEdit = MakeControl<TEdit>(this, 52, y + 46, 190, 21);
        g.pRule = MakeControl<TPanel>(this, 8, y + 74, 235, 2);
        g.pRule->SetBevelOuter(bvLowered);
        return g;
    };
    const GROUP g1 = group(6, "端点①坐标");
    const GROUP g2 = group(6 + 80, "端点②坐标");
    Label2 = g1.pTitle;
    Label3 = g1.pTime;
    DateTimePicker1 = g1.pDate;
    DateTimePicker2 = g1.pClock;
    Label4 = g1.pPrice;
    Edit1 = g1.pEdit;
    Panel1 = g1.pRule;
    Label5 = g2.pTitle;
    Label6 = g2.pTime;
    DateTimePicker3 = g2.pDate;
    DateTimePicker4 = g2.pClock;
    Label7 = g2.pPrice;
    Edit2 = g2.pEdit;
    Panel2 = g2.pRule;

    XPButton1 = MakeControl<TXPButton>(this, 8, kButtonsTop, 64, 25);
    XPButton1->SetCaption(GBK("颜色"));
    XPButton1->OnClick = [this](TObject* Sender) { XPButton1Click(Sender); };
    XPButton2 = MakeControl<TXPButton>(this, 106, kButtonsTop, 66, 25);
    XPButton2->SetCaption(GBK("确定"));
    XPButton2->SetDefault(true);
    XPButton2->SetModalResult(mrOk);
    XPButton2->OnClick = [this](TObject* Sender) { XPButton2Click(Sender); };
    XPButton3 = MakeControl<TXPButton>(this, 177, kButtonsTop, 66, 25);
    XPButton3->SetCaption(GBK("取消"));
    XPButton3->SetCancel(true);
    XPButton3->SetModalResult(mrCancel);
    ColorDialog1 = new TColorDialog(this);

    // Date and time of an anchor into its pickers; a date that does not exist leaves the
    // pickers' own.
    auto show = [](const LinePoint& point, TDateTimePicker* pDate, TDateTimePicker* pClock, TEdit* pEdit) {
        SYSTEMTIME st = DateOf(point.time);
        // Date and clock are two pickers for one time. The date goes in alone first; only if it is
        // accepted are hour and minute added and the clock set, so a bad date leaves both pickers
        // untouched.
        if (pDate->SetDateTime(st)) {
            st.wHour = static_cast<WORD>(DateTimeHour(point.time));
            st.wMinute = static_cast<WORD>(DateTimeMinute(point.time));
            pClock->SetDateTime(st);
        }
        char sz[64];
        std::snprintf(sz, sizeof sz, "%.7f", double(point.price));
        pEdit->SetText(sz);
    };
    // A figure without points leaves the zeroed copy and an empty price box, and the dialog keeps
    // its one-anchor form.
    if (pLine->m_pPoints && pLine->m_uPointCount >= 1) {
        m_aPoints[0] = pLine->m_pPoints[0];
        show(m_aPoints[0], DateTimePicker1, DateTimePicker2, Edit1);
    }
    // Only the first two points can be edited; a figure with more keeps the others unchanged.
    if (pLine->m_pPoints && pLine->m_uPointCount >= 2) {
        m_nAnchors = 2;
        m_aPoints[1] = pLine->m_pPoints[1];
        show(m_aPoints[1], DateTimePicker3, DateTimePicker4, Edit2);
    } else {
        for (TControl* p : std::initializer_list<TControl*> {Label5, Label6, Label7, Panel2, DateTimePicker3,
                                                             DateTimePicker4, Edit2})
            p->SetVisible(false);
        // The buttons move up into the hidden rows, to 168 - 76 = 92, and the client height
        // shrinks by the same amount to 124.
        for (TControl* p : std::initializer_list<TControl*> {XPButton1, XPButton2, XPButton3})
            p->SetBounds(p->Left(), kButtonsTop - kSecondAnchorRows, p->Width(), p->Height());
        SetClientHeight(200 - kSecondAnchorRows);
    }
    SetActiveControl(Edit1);
    DoCreate();
}

void TLinePropertyDlg::XPButton1Click(TObject*)
{
    ColorDialog1->Color = m_crColor;
    // The choice stays in the dialog's copy until CopyTo, so cancelling the property dialog drops
    // it.
    if (ColorDialog1->Execute())
        m_crColor = ColorDialog1->Color & 0xFFFFFF;
}

float ReadPriceText(const std::string& sText)
{
    double d = 0;
    // The range is tested before narrowing, since converting a double beyond float's range is
    // undefined in C++: "1e39" gives 0. The negated test also turns a NaN into 0.
    if (!ReadNumberText(sText, &d) || !(d >= -FLT_MAX && d <= FLT_MAX))
        return 0;
    return static_cast<float>(d);
}

void TLinePropertyDlg::XPButton2Click(TObject*)
{
    auto read = [](LinePoint& point, TDateTimePicker* pDate, TDateTimePicker* pClock, TEdit* pEdit) {
        point.price = ReadPriceText(pEdit->Text());
        const SYSTEMTIME date = pDate->DateTime();
        const SYSTEMTIME clock = pClock->DateTime();
        // Takes the day from one picker and hour and minute from the other; seconds are dropped.
        // An anchor whose stored date was refused at opening therefore takes the date its picker
        // shows.
        point.time = PackDateTime(date.wYear, date.wMonth, date.wDay, clock.wHour, clock.wMinute);
    };
    read(m_aPoints[0], DateTimePicker1, DateTimePicker2, Edit1);
    // Without a second anchor its controls are hidden and never filled, so they must not be read.
    if (m_nAnchors == 2)
        read(m_aPoints[1], DateTimePicker3, DateTimePicker4, Edit2);
}

void TLinePropertyDlg::CopyTo(TLine* pLine) const
{
    if (!pLine || !pLine->m_pPoints)
        return;
    // The figure may have fewer points now than when the dialog was built, so the smaller count
    // keeps the writes inside its array.
    const int n = std::min<int>(m_nAnchors, pLine->m_uPointCount);
    for (int i = 0; i < n; i++) {
        // Members are assigned one by one so that anything else in the point stays as it is. The
        // colour below is set even when no point is copied, but not when the figure has no point
        // array.
        pLine->m_pPoints[i].time = m_aPoints[i].time;
        pLine->m_pPoints[i].price = m_aPoints[i].price;
    }
    pLine->m_crColor = m_crColor;
}
