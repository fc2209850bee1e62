/*
 * Freezes the screen into m_Screen, lets the user mark a rectangle on it and writes the inside to
 * an image file. ShowCaptureDlg waits, then builds and runs the form. Until m_bHasRect is set, the
 * mouse stretches a band from the anchor in m_rcSel to m_ptDrag; afterwards it drags one side,
 * picked by HitTestEdge. The outline is toggled rather than painted, so a change erases at the old
 * coordinates before it draws at the new ones. A double click crops the picture and passes it to
 * SaveSelection, whose result decides whether the form closes.
 */
#include "client/shell/CaptureDlg.h"

#include "client/shell/KeyDialogs.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Dialogs.h"
#include "platform/msg/TickClock.h"
#include "platform/win/MsgBox.h"
#include "platform/win/Screen.h"
#include "platform/win/VirtualKey.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

const int EDGE_REACH = 4; // how near a side the pointer grabs it

// Description and pattern make up the save dialog's filter, in the order of kFormats, so a
// format's place in that table is its filter index less one.
struct SAVE_FORMAT {
    const char* szDescription;
    const char* szPattern;
    const char* szExtension;
    const char* szWriter; // Qt's image format
};

// Qt writes no GIF, so the choice is PNG, JPG and BMP.
const SAVE_FORMAT kFormats[] = {
    {"PNG(*.PNG) 推荐选用的格式", "*.png", ".png", "png"},
    {"JPG(*.JPG)", "*.jpg", ".jpg", "jpg"},
    {"位图(*.BMP)", "*.bmp", ".bmp", "bmp"},
};

bool EndsWithNoCase(const std::string& s, const char* szEnd)
{
    const size_t n = std::strlen(szEnd);
    // The size test comes first: for a name shorter than the ending, the pointer would lie before
    // the start of the string.
    return s.size() >= n && GbkStrICmp(s.c_str() + s.size() - n, szEnd) == 0;
}

void ShowError(TForm* pForm, const char* szText, const char* szCaption)
{
    MessageBox(pForm->Handle(), GBK(szText), GBK(szCaption), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

} // namespace

TCaptureDlg::TCaptureDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    SetCaption(GBK("屏幕截图"));

    statPanel = new TPanel(this);
    statPanel->SetBounds(0, 0, 580, 62);
    statPanel->SetColor(clHighlight);
    statPanel->Font()->SetColor(clHighlightText);
    statPanel->SetBevelOuter(bvNone);
    statPanel->SetBorderWidth(1);
    const char* const aszHints[] = {
        "按下鼠标左键并移动，可选择截图范围。",
        "截图框出现后，拖动边框可调整其大小。双击鼠标左键保存图片，按下 “ESC”键或鼠标右键放弃。",
    };
    for (int i = 0; i < 2; i++) {
        TLabel* pHint = new TLabel(statPanel);
        pHint->SetBounds(6, 4 + i * 14, 568, 14);
        pHint->SetCaption(GBK(aszHints[i]));
    }
    TLabel* pPos = new TLabel(statPanel);
    pPos->SetBounds(6, 44, 110, 14);
    pPos->SetCaption(GBK("当前鼠标位置：X="));
    pX = new TLabel(statPanel);
    pX->SetBounds(116, 44, 40, 14);
    TLabel* pYCaption = new TLabel(statPanel);
    pYCaption->SetBounds(160, 44, 20, 14);
    pYCaption->SetCaption("Y=");
    pY = new TLabel(statPanel);
    pY->SetBounds(180, 44, 40, 14);

    btnOK = new TButton(this);
    btnOK->SetVisible(false);
    btnOK->SetModalResult(mrOk);
    btnCancel = new TButton(this);
    btnCancel->SetVisible(false);
    btnCancel->SetModalResult(mrCancel);

    SetKeyPreview(true);
    OnPaint = [this](TObject*) { FormPaint(); };
    OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { FormKeyDown(Key); };
    OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
        FormMouseDown(Button, Shift, X, Y);
    };
    OnMouseMove = [this](TObject*, TShiftState Shift, int X, int Y) { FormMouseMove(Shift, X, Y); };
    OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) { FormMouseUp(Button, X, Y); };
    OnDblClick = [this](TObject*) { FormDblClick(); };
    OnCreate = [this](TObject*) { FormCreate(); };
    // The handlers and the panel must be in place by now, because FormCreate runs from here and
    // moves statPanel.
    DoCreate();
}

void TCaptureDlg::TakeScreenshot()
{
    m_Screen = GrabScreen();
}

void TCaptureDlg::FormCreate()
{
    // Taken while the form is still being constructed and not yet shown, so the form does not
    // appear in its own picture.
    TakeScreenshot();
    const SIZE size = ScreenSize();
    SetBounds(0, 0, size.cx, size.cy);
    SetCursor(crCross);
    statPanel->SetBounds(0, 0, statPanel->Width(), statPanel->Height());
    statPanel->Show();
    m_bPanelMoved = false;
}

void TCaptureDlg::FormPaint()
{
    // The fresh picture wipes any outline, so toggling it once afterwards shows it. Before the
    // first press m_ptDrag and the anchor are both 0,0 and DrawBand draws nothing.
    if (!m_Screen.isNull())
        Canvas()->Draw(0, 0, m_Screen);
    if (m_bHasRect)
        InvertSides(m_rcSel, SIDE_ALL);
    else
        DrawBand();
}

void TCaptureDlg::InvertRow(int y, int x0, int x1)
{
    if (x0 > x1)
        return;
    Canvas()->MoveTo(x0, y);
    // LineTo leaves out its end point, so one more is added to include x1. From 10 to 50 the line
    // ends at 51 and covers 41 pixels.
    Canvas()->LineTo(x1 + 1, y);
}

void TCaptureDlg::InvertColumn(int x, int y0, int y1)
{
    if (y0 > y1)
        return;
    Canvas()->MoveTo(x, y0);
    Canvas()->LineTo(x, y1 + 1);
}

void TCaptureDlg::InvertSides(const RECT& rc, unsigned uSides)
{
    TPen* pPen = Canvas()->Pen();
    pPen->Color = clBlack;
    pPen->Width = 1;
    pPen->Style = psSolid;
    // The result is not (pixel xor pen). With a black pen, which is 0, that is the inverted pixel,
    // and a second pass brings the old one back.
    pPen->Mode = pmNotXor;
    // The sides may be in reverse order, since a drag can go up or left and a moved side can cross
    // its opposite.
    const int x0 = std::min(rc.left, rc.right), x1 = std::max(rc.left, rc.right);
    const int y0 = std::min(rc.top, rc.bottom), y1 = std::max(rc.top, rc.bottom);
    // Rows own the corners; a corner is left out when its column is a side not drawn.
    const bool bLeftOut = !(uSides & SIDE_LEFT), bRightOut = !(uSides & SIDE_RIGHT);
    const int aiRows[2] = {rc.top, rc.bottom};
    const unsigned auRowSides[2] = {SIDE_TOP, SIDE_BOTTOM};
    for (int i = 0; i < 2; i++) {
        // When top and bottom are the same row it is drawn once; a second pass would remove it
        // again.
        if (!(uSides & auRowSides[i]) || (i == 1 && rc.bottom == rc.top))
            continue;
        int xa = x0, xb = x1;
        // Example: left 10, right 50, and all sides but the right are asked for. The rows then run
        // from 10 to 49, so the corner pixels at 50 stay as they are, together with the right side
        // they belong to.
        if (bLeftOut || bRightOut) {
            // the columns of rc.left / rc.right, whichever is the lower x
            const bool bLowIsLeft = rc.left <= rc.right;
            if (bLowIsLeft ? bLeftOut : bRightOut)
                xa++;
            if (bLowIsLeft ? bRightOut : bLeftOut)
                xb--;
        }
        InvertRow(aiRows[i], xa, xb);
    }
    if ((uSides & SIDE_LEFT))
        InvertColumn(rc.left, y0 + 1, y1 - 1);
    if ((uSides & SIDE_RIGHT) && rc.right != rc.left)
        InvertColumn(rc.right, y0 + 1, y1 - 1);
}

// Toggles the band, so calls come in pairs: one shows it, the next with the same m_ptDrag removes
// it. m_ptDrag must therefore not change between the two while a band is visible.
void TCaptureDlg::DrawBand()
{
    // A band of no extent is never shown.
    if (m_ptDrag.x == m_rcSel.left && m_ptDrag.y == m_rcSel.top)
        return;
    InvertSides(RECT {m_rcSel.left, m_rcSel.top, m_ptDrag.x, m_ptDrag.y}, SIDE_ALL);
}

// HitTestEdge and the size calculation in FormDblClick need left <= right and top <= bottom.
// Swapping the names leaves the same pixels outlined, so nothing is redrawn.
void TCaptureDlg::NormaliseRect()
{
    if (m_rcSel.right < m_rcSel.left)
        std::swap(m_rcSel.left, m_rcSel.right);
    if (m_rcSel.bottom < m_rcSel.top)
        std::swap(m_rcSel.top, m_rcSel.bottom);
}

// Sets the cursor and, on a hit, m_nEdge; on a miss m_nEdge is left alone, which FormMouseDown
// relies on. With the top at 100, Y from 96 to 104 grabs it, provided X lies strictly between left
// and right. Near a corner inside the rectangle the tests for top and bottom come first, so they
// win over the sides.
void TCaptureDlg::HitTestEdge(int X, int Y)
{
    const RECT& rc = m_rcSel;
    const bool bInX = X > rc.left && X < rc.right;
    const bool bInY = Y > rc.top && Y < rc.bottom;
    if (bInX && std::abs(Y - rc.top) <= EDGE_REACH) {
        m_nEdge = 0;
        SetCursor(crSizeNS);
    } else if (bInX && std::abs(Y - rc.bottom) <= EDGE_REACH) {
        m_nEdge = 1;
        SetCursor(crSizeNS);
    } else if (bInY && std::abs(X - rc.left) <= EDGE_REACH) {
        m_nEdge = 2;
        SetCursor(crSizeWE);
    } else if (bInY && std::abs(X - rc.right) <= EDGE_REACH) {
        m_nEdge = 3;
        SetCursor(crSizeWE);
    } else {
        SetCursor(bInX && bInY ? crSizeAll : crCross);
    }
}

unsigned TCaptureDlg::MovingSides() const
{
    switch (m_nEdge) {
    case 0:
        return SIDE_TOP | SIDE_LEFT | SIDE_RIGHT;
    case 1:
        return SIDE_BOTTOM | SIDE_LEFT | SIDE_RIGHT;
    case 2:
        return SIDE_LEFT | SIDE_TOP | SIDE_BOTTOM;
    default:
        return SIDE_RIGHT | SIDE_TOP | SIDE_BOTTOM;
    }
}

void TCaptureDlg::FormKeyDown(WORD& Key)
{
    if (Key == VK_ESCAPE)
        SetModalResult(mrCancel);
}

void TCaptureDlg::FormMouseDown(TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button == mbRight) {
        SetModalResult(mrCancel);
        return;
    }
    if (Button != mbLeft)
        return;
    if (!m_bHasRect) {
        // The anchor. Setting m_ptDrag to the same point gives the band no extent, so the first
        // move has nothing to erase.
        m_rcSel.left = m_rcSel.right = X;
        m_rcSel.top = m_rcSel.bottom = Y;
        m_ptDrag = POINT {X, Y};
        m_bGrabbed = false;
        return;
    }
    // 0xFF is no side's number, so if it survives HitTestEdge the press missed all four sides. The
    // former value is then put back.
    const BYTE nEdge = m_nEdge;
    m_nEdge = 0xFF;
    HitTestEdge(X, Y);
    m_bGrabbed = m_nEdge != 0xFF;
    if (!m_bGrabbed)
        m_nEdge = nEdge;
}

void TCaptureDlg::FormMouseMove(TShiftState Shift, int X, int Y)
{
    // Keeps the hint panel away from the pointer. On a 1920 by 1080 form the 580 by 62 panel goes
    // to 1340, 1018 when the pointer enters the upper left quarter, and returns to 0, 0 only when
    // it reaches the lower right one. The other two quarters change nothing, so the panel does not
    // flicker at the middle lines.
    const SIZE screen {Width(), Height()};
    const int iPanelRight = screen.cx - statPanel->Width();
    const int iPanelBottom = screen.cy - statPanel->Height();
    if (X < screen.cx / 2 && Y < screen.cy / 2 && !m_bPanelMoved) {
        statPanel->SetBounds(iPanelRight, iPanelBottom, statPanel->Width(), statPanel->Height());
        m_bPanelMoved = true;
    } else if (X > screen.cx / 2 && Y > screen.cy / 2 && m_bPanelMoved) {
        statPanel->SetBounds(0, 0, statPanel->Width(), statPanel->Height());
        m_bPanelMoved = false;
    }
    pX->SetCaption(std::to_string(X));
    pY->SetCaption(std::to_string(Y));
    // Tested only while the left button is up, so that the side picked at the press stays picked
    // for the whole drag.
    if (m_bHasRect && !(Shift & ssLeft))
        HitTestEdge(X, Y);
    if (!(Shift & ssLeft))
        return;
    if (!m_bHasRect) {
        DrawBand();
        m_ptDrag = POINT {X, Y};
        DrawBand();
        return;
    }
    if (!m_bGrabbed)
        return;
    // The grabbed side follows the pointer; past the opposite side the sides trade names.
    const unsigned uSides = MovingSides();
    // Erases at the old position and must come before the side moves. The call after the switch
    // needs the same uSides, or pixels would stay inverted.
    InvertSides(m_rcSel, uSides);
    switch (m_nEdge) {
    case 0:
        m_rcSel.top = Y;
        break;
    case 1:
        m_rcSel.bottom = Y;
        break;
    case 2:
        m_rcSel.left = X;
        break;
    default:
        m_rcSel.right = X;
        break;
    }
    InvertSides(m_rcSel, uSides);
}

void TCaptureDlg::FormMouseUp(TMouseButton Button, int X, int Y)
{
    if (Button != mbLeft)
        return;
    SetCursor(crCross);
    if (m_bHasRect) {
        // The outline stays shown; only the names of its sides are put in order.
        if (m_bGrabbed)
            NormaliseRect();
        m_bGrabbed = false;
        return;
    }
    // A release on the anchor marks no rectangle. If the last move had left a band elsewhere, it
    // is erased, and the next press starts afresh.
    if (X == m_rcSel.left && Y == m_rcSel.top) {
        if (m_ptDrag.x != X || m_ptDrag.y != Y) {
            DrawBand();
            m_ptDrag = POINT {X, Y};
        }
        return;
    }
    // The release may come at a point no move reported, so the band is first brought there. It
    // then matches m_rcSel exactly and stays on screen as the outline without being drawn again.
    if (m_ptDrag.x != X || m_ptDrag.y != Y) {
        DrawBand();
        m_ptDrag = POINT {X, Y};
        DrawBand();
    }
    m_rcSel.right = X;
    m_rcSel.bottom = Y;
    m_bHasRect = true;
    NormaliseRect();
}

void TCaptureDlg::FormDblClick()
{
    statPanel->Hide();
    Repaint();
    if (!m_bHasRect)
        return;
    // The outline itself is not saved. With left 10 and right 50 the picture holds columns 11 to
    // 49, which is 50 - 10 - 1 = 39 pixels; sides one pixel apart give 0.
    const int iWidth = m_rcSel.right - m_rcSel.left - 1;
    const int iHeight = m_rcSel.bottom - m_rcSel.top - 1;
    if (iWidth < 1 || iHeight < 1) {
        // Nothing inside the outline: the user goes on adjusting it.
        statPanel->Show();
        return;
    }
    QImage picture(iWidth, iHeight, QImage::Format_RGB32);
    if (picture.isNull()) {
        ShowError(this, "内存不足，无法保存图片。  ", "错误");
        return;
    }
    // What the form shows inside the outline: the frozen screen (black where it has none).
    picture.fill(Qt::black);
    if (!m_Screen.isNull()) {
        const QRect inside(m_rcSel.left + 1, m_rcSel.top + 1, iWidth, iHeight);
        // The part of the selection that the frozen screen covers. If there is none, bottom is
        // less than top and the loop copies nothing.
        const QRect shown = inside & m_Screen.rect();
        for (int y = shown.top(); y <= shown.bottom(); y++) {
            // The copy counts in QRgb units, so m_Screen must hold four bytes per pixel.
            const QRgb* pSrc = reinterpret_cast<const QRgb*>(m_Screen.constScanLine(y)) + shown.left();
            QRgb* pDest = reinterpret_cast<QRgb*>(picture.scanLine(y - inside.top())) + (shown.left() - inside.left());
            std::copy(pSrc, pSrc + shown.width(), pDest);
        }
    }
    if (!SaveSelection(picture))
        return;
    m_bHasRect = false;
    SetModalResult(mrOk);
}

bool TCaptureDlg::SaveSelection(const QImage& picture)
{
    TSaveDialog dialog(this);
    dialog.Title = GBK("保存图片");
    dialog.InitialDir = ".\\";
    for (const SAVE_FORMAT& f : kFormats) {
        if (!dialog.Filter.empty())
            dialog.Filter += '|';
        dialog.Filter += std::string(GBK(f.szDescription)) + '|' + f.szPattern;
    }
    dialog.FilterIndex = 1;
    std::string sTarget;
    const SAVE_FORMAT* pFormat = nullptr;
    for (;;) {
        if (!dialog.Execute() || dialog.FileName.empty())
            return false;
        // The filter index counts from 1: index 2 gives kFormats[1], JPG. Clamping keeps an index
        // outside the list from reading past the table.
        pFormat = &kFormats[std::clamp(dialog.FilterIndex, 1, int(std::size(kFormats))) - 1];
        sTarget = dialog.FileName;
        // The chosen format decides, not the typed ending: with JPG chosen, "a" becomes "a.jpg"
        // and "a.png" becomes "a.png.jpg". This comes before the existence test, so the question
        // is about the file really written.
        if (!EndsWithNoCase(sTarget, pFormat->szExtension))
            sTarget += pFormat->szExtension;
        if (!FileExists(sTarget.c_str()))
            break;
        const std::string sShown = ShownPath(sTarget.c_str());
        const std::string sFormat = GBK("文件 %s 已存在，覆盖吗？  ");
        // The path replaces the two characters of "%s", so both lengths plus one for the closing
        // zero are enough; the resize below cuts off what is left over.
        std::string sText(sFormat.size() + sShown.size() + 1, '\0');
        std::snprintf(sText.data(), sText.size(), sFormat.c_str(), sShown.c_str());
        sText.resize(std::strlen(sText.c_str()));
        if (MessageBox(Handle(), sText.c_str(), GBK("确认"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES)
            break;
        // After a refusal the dialog opens again with the completed name for the user to change.
        dialog.FileName = sTarget;
    }
    // Encoded in memory, then the file replaced whole: a failed write keeps the old file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, pFormat->szWriter);
    if (!writer.write(picture)) {
        ShowError(this, "保存图片失败。  ", "提示");
        // True even though nothing was written: the user has seen the message, and the form closes
        // as after a save.
        return true;
    }
    buffer.close();
    if (!WriteFileReplacing(sTarget.c_str(), bytes.constData(), size_t(bytes.size())))
        ShowError(this, "无法写入文件，保存图片失败。  ", "提示");
    return true;
}

int ShowCaptureDlg(TComponent* pOwner, int iSettleMs)
{
    // No command runs from the keys while the capture settles and while it shows.
    CModalFlag guard(1);
    // The menu that chose the command closes and the window under it is painted again before
    // the screen is taken.
    if (iSettleMs > 0) {
        const uint32_t uStart = GetRealTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        while (GetRealTickCount() - uStart < uint32_t(iSettleMs)) {
            ProcessMessages();
            Sleep(10);
        }
    }
    if (auto* pWindow = dynamic_cast<TWinControl*>(pOwner))
        pWindow->Repaint();
    // The constructor takes the screenshot, so the dialog must not be created before the wait and
    // the repaint above.
    TCaptureDlg dialog(pOwner);
    return RunShellDialog(dialog);
}
