/*
 * Implements a set of visual controls and a timer on top of Qt widgets, images and timers. The
 * panel, paint box, image and splitter draw themselves through a canvas, while the speed button
 * wraps a QToolButton and pushes its state into it. A picture tells its owner about changes
 * through OnChange, which is how the image and the speed button learn to resize, repaint or
 * rebuild their icon. The timers share one static record that switches them all between real Qt
 * timers and a clock moved by hand.
 */
#include "platform/forms/ExtCtrls.h"

#include "platform/forms/ControlWidget.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/msg/MsgCore.h"

#include <QIcon>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <vector>
#include <utility>

TPanel::TPanel(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    m_bClickEvents = true;
    m_bOpaque = true;
    SetBounds(Left(), Top(), 185, 41);
}

// Bevels and border decide, through AdjustClientRect, how much room aligned children get, so a
// repaint alone would leave the children in their old places.
void TPanel::Changed()
{
    Realign();
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut Value)
{
    m_eBevelOuter = Value;
    Changed();
}

void TPanel::SetBevelInner(TBevelCut Value)
{
    m_eBevelInner = Value;
    Changed();
}

void TPanel::SetBevelWidth(int Value)
{
    m_iBevelWidth = std::max(Value, 1);
    Changed();
}

void TPanel::SetBorderWidth(int Value)
{
    m_iBorderWidth = std::max(Value, 0);
    Changed();
}

// The alignment moves just the caption, so the children need no realigning.
void TPanel::SetAlignment(TAlignment Value)
{
    m_eAlignment = Value;
    Invalidate();
}

// Insets by the widths that Paint draws: with both bevels on, a bevel width of 2 and a border
// width of 3, children lose 2 + 3 + 2 = 7 pixels on each side. The two methods have to stay in
// step.
void TPanel::AdjustClientRect(RECT& Rect)
{
    int iInset = m_iBorderWidth;
    if (m_eBevelOuter != bvNone)
        iInset += m_iBevelWidth;
    if (m_eBevelInner != bvNone)
        iInset += m_iBevelWidth;
    Rect.left += iInset;
    Rect.top += iInset;
    Rect.right -= iInset;
    Rect.bottom -= iInset;
}

namespace {

// Lines of width one around a rectangle, top and left in one colour, bottom and right in
// the other; the rectangle shrinks by the width.
void Frame3D(TCanvas* pCanvas, RECT& rc, TColor crTop, TColor crBottom, int iWidth)
{
    pCanvas->Pen()->Width = 1;
    for (; iWidth > 0; iWidth--) {
        const int r = rc.right - 1;
        const int b = rc.bottom - 1;
        pCanvas->Pen()->Color = crTop;
        const POINT aTop[] = {{rc.left, b}, {rc.left, rc.top}, {r, rc.top}};
        pCanvas->Polyline(aTop, 3);
        pCanvas->Pen()->Color = crBottom;
        // Drawn second, so the top right and bottom left corners end in crBottom. For a rectangle
        // 0, 0, 10, 10 the first line runs (0,9), (0,0), (9,0) and this one (9,0), (9,9), (-1,9).
        const POINT aBottom[] = {{r, rc.top}, {r, b}, {rc.left - 1, b}};
        pCanvas->Polyline(aBottom, 3);
        rc = RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    }
}

// With bvNone nothing is drawn and the rectangle keeps its size.
void Bevel(TCanvas* pCanvas, RECT& rc, TBevelCut eCut, int iWidth)
{
    if (eCut == bvRaised)
        Frame3D(pCanvas, rc, clBtnHighlight, clBtnShadow, iWidth);
    else if (eCut == bvLowered)
        Frame3D(pCanvas, rc, clBtnShadow, clBtnHighlight, iWidth);
}

// A caption without its access-key marks.
std::string PlainCaption(const std::string& sCaption)
{
    std::string s;
    for (size_t i = 0; i < sCaption.size(); i++) {
        // The character after a mark is copied without being looked at, so a doubled mark yields
        // one: "&Save && e&xit" becomes "Save & exit". A mark at the very end has nothing to skip
        // to and stays.
        if (sCaption[i] == '&' && i + 1 < sCaption.size())
            i++;
        s += sCaption[i];
    }
    return s;
}

} // namespace

void TPanel::Paint()
{
    TCanvas* pCanvas = Canvas();
    RECT rc = ClientRect();
    Bevel(pCanvas, rc, m_eBevelOuter, m_iBevelWidth);
    // Drawn in the panel's own colour, the border does not stand out, but the call also shrinks
    // rc, which puts the inner bevel at its right distance from the outer one.
    Frame3D(pCanvas, rc, Color(), Color(), m_iBorderWidth);
    Bevel(pCanvas, rc, m_eBevelInner, m_iBevelWidth);
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = Color();
    pCanvas->FillRect(rc);
    const std::string sCaption = PlainCaption(Caption());
    if (sCaption.empty())
        return;
    pCanvas->Font()->Assign(*Font());
    pCanvas->Brush()->Style = bsClear;
    const SIZE size = pCanvas->TextExtent(sCaption);
    const int cyFont = pCanvas->TextHeight("W");
    int x = rc.left + (rc.right - rc.left - size.cx) / 2;
    if (m_eAlignment == taLeftJustify)
        x = rc.left;
    else if (m_eAlignment == taRightJustify)
        x = rc.right - size.cx;
    pCanvas->TextOut(x, (rc.top + rc.bottom - cyFont) / 2, sCaption);
    pCanvas->Brush()->Style = bsSolid;
}

TPaintBox::TPaintBox(TComponent* AOwner)
    : TGraphicControl(AOwner)
{
    m_bClickEvents = true;
    SetParentColor(true);
    SetBounds(Left(), Top(), 105, 105);
}

void TPaintBox::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

// ---------------------------------------------------------------------------------------

class TPicture::TPictureCanvas : public TCanvas {
public:
    explicit TPictureCanvas(TPicture* pPicture)
        : m_pPicture(pPicture)
    {
    }
    // The handle has to go here: once the base destructor runs, virtual calls no longer reach this
    // class's ReleaseHandle.
    ~TPictureCanvas() override { FreeHandle(); }

protected:
    HDC CreateHandle() override { return CreateSurfaceDC(m_pPicture->m_pSurface.get()); }
    void ReleaseHandle(HDC hdc) override { DeleteSurfaceDC(hdc); }
    // Drawing makes the picture count as filled. On a fresh picture that means the initial 1 by 1
    // surface, so Width and Height then report 1 instead of 0.
    void Changed() override
    {
        m_pPicture->m_bEmpty = false;
        m_pPicture->Changed();
    }

private:
    TPicture* m_pPicture;
};

// A surface exists from the start, so Image and Canvas have something to work on while the picture
// is empty; m_bEmpty, not the surface size, tells the two cases apart.
TPicture::TPicture()
    : m_pSurface(std::make_unique<CSurface>(1, 1))
{
}

TPicture::~TPicture()
{
    m_pCanvas.reset(); // its context goes before the bitmap
}

bool TPicture::LoadFromFile(const char* FileName)
{
    // Loading into a local image first leaves the present picture untouched when the file cannot
    // be read.
    QImage image;
    if (!FileName || !image.load(QString::fromStdString(NativePath(FileName))))
        return false;
    Assign(image);
    return true;
}

void TPicture::Assign(const QImage& Image)
{
    // Painting on the old image has to end before that image is replaced. A null image becomes a 1
    // by 1 placeholder with m_bEmpty set.
    m_pSurface->EndPainting();
    m_pSurface->Image() = Image.isNull() ? QImage(1, 1, QImage::Format_RGB32) : Image.convertToFormat(QImage::Format_RGB32);
    m_bEmpty = Image.isNull();
    Changed();
}

int TPicture::Width() const
{
    return m_bEmpty ? 0 : m_pSurface->Image().width();
}

int TPicture::Height() const
{
    return m_bEmpty ? 0 : m_pSurface->Image().height();
}

const QImage& TPicture::Image() const
{
    return m_pSurface->Image();
}

TCanvas* TPicture::Canvas()
{
    if (!m_pCanvas)
        m_pCanvas = std::make_unique<TPictureCanvas>(this);
    return m_pCanvas.get();
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner)
{
    m_bClickEvents = true;
    SetParentColor(true);
    // The picture is a member, so the captured pointer lives as long as the handler. Code that
    // puts its own OnChange on Picture() cuts off the automatic sizing and repainting.
    m_Picture.OnChange = [this](TObject*) { PictureChanged(); };
    SetBounds(Left(), Top(), 105, 105);
}

void TImage::SetStretch(bool Value)
{
    m_bStretch = Value;
    Invalidate();
}

void TImage::SetCenter(bool Value)
{
    m_bCenter = Value;
    Invalidate();
}

void TImage::SetAutoSize(bool Value)
{
    m_bAutoSize = Value;
    PictureChanged();
}

void TImage::PictureChanged()
{
    // An empty picture reports a size of 0 by 0, which would collapse the control, so the control
    // keeps its bounds then.
    if (m_bAutoSize && !m_Picture.Empty())
        SetBounds(Left(), Top(), m_Picture.Width(), m_Picture.Height());
    Invalidate();
}

void TImage::Paint()
{
    if (m_Picture.Empty())
        return;
    const RECT rcClient = ClientRect();
    if (m_bStretch) {
        Canvas()->StretchDraw(rcClient, m_Picture.Image());
        return;
    }
    // A picture larger than the control gets a negative offset and is cropped evenly: 205 pixels
    // in a width of 105 start at -50. Stretch has returned by now, so it takes precedence over
    // Center.
    const int x = m_bCenter ? (rcClient.right - m_Picture.Width()) / 2 : 0;
    const int y = m_bCenter ? (rcClient.bottom - m_Picture.Height()) / 2 : 0;
    Canvas()->Draw(x, y, m_Picture.Image());
}

// ---------------------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TControl(AOwner)
{
    auto* pButton = new TControlWidget<QToolButton>(this);
    m_pButton = pButton;
    AttachWidget(pButton, pButton);
    pButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(pButton, &QToolButton::clicked, [this] { Clicked(); });
    m_Glyph.OnChange = [this](TObject*) { GlyphChanged(); };
    SetParentColor(true);
    SetBounds(Left(), Top(), 23, 22);
}

// Down follows the group rules of the form library, then the click is raised.
void TSpeedButton::Clicked()
{
    // A checkable QToolButton has already flipped its own check mark by the time it reports the
    // click. SetDown therefore ends by writing m_bDown back to it, which also undoes the flip when
    // the button has to stay down.
    if (m_iGroupIndex != 0)
        SetDown(!m_bDown);
    else
        m_pButton->setChecked(false);
    Click();
}

void TSpeedButton::SetDown(bool Value)
{
    if (m_iGroupIndex == 0)
        Value = false;
    // A button that is down goes up through this method only with AllowAllUp. The siblings below
    // are raised by writing their fields directly, as calling their SetDown would run into this
    // same condition.
    if (Value != m_bDown && !(m_bDown && !m_bAllowAllUp)) {
        m_bDown = Value;
        if (Value && Parent())
            for (int i = 0; i < Parent()->ControlCount(); i++) {
                auto* pOther = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
                if (pOther && pOther != this && pOther->m_iGroupIndex == m_iGroupIndex && pOther->m_bDown) {
                    pOther->m_bDown = false;
                    pOther->m_pButton->setChecked(false);
                }
            }
    }
    m_pButton->setChecked(m_bDown);
    Invalidate();
}

void TSpeedButton::SetGroupIndex(int Value)
{
    m_iGroupIndex = Value;
    m_pButton->setCheckable(Value != 0);
    if (Value == 0)
        SetDown(false);
}

bool TSpeedButton::Flat() const
{
    return m_pButton->autoRaise();
}

void TSpeedButton::SetFlat(bool Value)
{
    m_pButton->setAutoRaise(Value);
}

void TSpeedButton::SetNumGlyphs(int Value)
{
    m_iNumGlyphs = std::clamp(Value, 1, 4);
    GlyphChanged();
}

// The style depends on both caption and glyph: text only without a glyph, icon only without a
// caption, otherwise the icon beside the text. GlyphChanged ends here for that reason.
void TSpeedButton::TextChanged()
{
    m_pButton->setText(GbkToQString(Caption()));
    m_pButton->setToolButtonStyle(m_Glyph.Empty() ? Qt::ToolButtonTextOnly
                                  : Caption().empty() ? Qt::ToolButtonIconOnly
                                                      : Qt::ToolButtonTextBesideIcon);
    Invalidate();
}

void TSpeedButton::GlyphChanged()
{
    if (m_Glyph.Empty()) {
        m_pButton->setIcon(QIcon());
    } else {
        const QImage& image = m_Glyph.Image();
        // A 64 by 16 picture with four glyphs gives a first image 16 pixels wide. The lower bound
        // of 1 below covers pictures narrower than the number of glyphs.
        const int cx = image.width() / m_iNumGlyphs;
        QImage glyph = image.copy(0, 0, std::max(cx, 1), image.height()).convertToFormat(QImage::Format_ARGB32);
        // The key is read from the whole picture's first column, bottom row. The copy is in a
        // format with alpha, so that matching pixels can be made transparent.
        const QRgb rgbKey = image.pixel(0, image.height() - 1);
        for (int y = 0; y < glyph.height(); y++)
            for (int x = 0; x < glyph.width(); x++)
                if (glyph.pixel(x, y) == rgbKey)
                    glyph.setPixel(x, y, qRgba(0, 0, 0, 0));
        m_pButton->setIcon(QIcon(QPixmap::fromImage(glyph)));
        m_pButton->setIconSize(glyph.size());
    }
    TextChanged();
}

// ---------------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* AOwner)
    : TGraphicControl(AOwner)
{
    SetAlign(alLeft);
    SetWidth(3);
    SetCursor(crHSplit);
}

void TSplitter::Paint()
{
    TCanvas* pCanvas = Canvas();
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = Color();
    pCanvas->FillRect(ClientRect());
}

// Finds the first visible sibling with the same Align whose edge meets the splitter exactly. With
// alLeft, a control at 0 with width 100 matches a splitter at 100. Null is returned without a
// parent, without a match and for other alignments.
TControl* TSplitter::FindResized() const
{
    TWinControl* pParent = Parent();
    if (!pParent)
        return nullptr;
    for (int i = 0; i < pParent->ControlCount(); i++) {
        TControl* p = pParent->Controls(i);
        if (p == this || !p->Visible() || p->Align() != Align())
            continue;
        const bool bTouches = Align() == alLeft     ? p->Left() + p->Width() == Left()
                              : Align() == alRight  ? p->Left() == Left() + Width()
                              : Align() == alTop    ? p->Top() + p->Height() == Top()
                              : Align() == alBottom ? p->Top() == Top() + Height()
                                                    : false;
        if (bTouches)
            return p;
    }
    return nullptr;
}

// A control deleted or moved away while dragging is let go.
bool TSplitter::StillSibling(const TControl* Control) const
{
    // Compares pointers without following them, so it may be asked about a control that has been
    // deleted.
    TWinControl* pParent = Parent();
    for (int i = 0; pParent && i < pParent->ControlCount(); i++)
        if (pParent->Controls(i) == Control)
            return true;
    return false;
}

int TSplitter::SizeOf(const TControl* Control) const
{
    return Horizontal() ? Control->Width() : Control->Height();
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !(m_pControl = FindResized()))
        return;
    // Kept in screen coordinates because the splitter itself moves as the control is resized,
    // which would shift positions measured relative to it.
    m_ptStart = ClientToScreen(POINT{X, Y});
    m_iStartSize = SizeOf(m_pControl);
    // The largest size leaves MinSize to what is not aligned on this axis.
    TWinControl* pParent = Parent();
    // The splitter itself is aligned on this axis and is subtracted below too. In a parent 500
    // wide with MinSize 30, a splitter of 3 and another control of 100 leave 500 - 30 - 3 - 100 =
    // 367.
    m_iMaxSize = (Horizontal() ? pParent->ClientWidth() : pParent->ClientHeight()) - m_iMinSize;
    for (int i = 0; i < pParent->ControlCount(); i++) {
        TControl* p = pParent->Controls(i);
        const bool bSameAxis = Horizontal() ? p->Align() == alLeft || p->Align() == alRight
                                            : p->Align() == alTop || p->Align() == alBottom;
        if (p->Visible() && bSameAxis && p != m_pControl)
            m_iMaxSize -= SizeOf(p);
    }
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseMove(Shift, X, Y);
    if (m_pControl && !StillSibling(m_pControl))
        m_pControl = nullptr;
    if (!m_pControl) {
        SetCursor(Horizontal() ? crHSplit : crVSplit);
        return;
    }
    const POINT pt = ClientToScreen(POINT{X, Y});
    int iDelta = Horizontal() ? pt.x - m_ptStart.x : pt.y - m_ptStart.y;
    // Dragging away from the control makes it larger on its far side.
    if (Align() == alRight || Align() == alBottom)
        iDelta = -iDelta;
    // The size is worked out from the start of the drag, not from the last move, so clamping does
    // not add up. MinSize is applied last and wins when the parent is too small for both limits.
    ResizeControl(std::max(std::min(m_iStartSize + iDelta, m_iMaxSize), m_iMinSize));
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !m_pControl)
        return;
    if (!StillSibling(m_pControl)) {
        m_pControl = nullptr;
        return;
    }
    // The drag is over before OnMoved runs, so a handler finds no control still held. Returning to
    // the starting size raises no event.
    TControl* pControl = std::exchange(m_pControl, nullptr);
    if (SizeOf(pControl) != m_iStartSize && OnMoved)
        OnMoved(this);
}

void TSplitter::ResizeControl(int NewSize)
{
    TControl* p = m_pControl;
    if (SizeOf(p) == NewSize)
        return;
    switch (Align()) {
    case alLeft:
        p->SetWidth(NewSize);
        break;
    case alRight:
        // The right edge stays in place: at 400 with width 100, a new size of 120 moves the left
        // edge to 380. The bottom case does the same vertically.
        p->SetBounds(p->Left() + p->Width() - NewSize, p->Top(), NewSize, p->Height());
        break;
    case alTop:
        p->SetHeight(NewSize);
        break;
    default:
        p->SetBounds(p->Left(), p->Top() + p->Height() - NewSize, p->Width(), NewSize);
        break;
    }
    if (Parent())
        Parent()->Realign();
}

// ---------------------------------------------------------------------------------------

namespace {

// Stepped mode: the live timers, their clock, and whether it is on. GUI thread only.
struct STEPPEDTIMERS {
    bool bOn = false;
    // The stepped clock in milliseconds, which keeps its value when the mode is switched off and
    // on.
    uint64_t uNow = 0;
    uint64_t uNextSerial = 0;
    std::vector<TTimer*> aTimers;
};

STEPPEDTIMERS& Steps()
{
    static STEPPEDTIMERS s;
    return s;
}

} // namespace

TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner)
    , m_pTimer(new QTimer)
{
    m_uSerial = Steps().uNextSerial++;
    // The list holds plain pointers, and the destructor takes this one out again.
    Steps().aTimers.push_back(this);
    QObject::connect(m_pTimer, &QTimer::timeout, [this] { Fire(); });
    Restart();
}

TTimer::~TTimer()
{
    std::vector<TTimer*>& a = Steps().aTimers;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
    delete m_pTimer;
}

void TTimer::Fire()
{
    CEventScope scope(this);
    if (OnTimer)
        OnTimer(this);
}

void TTimer::SetStepped(bool bStepped)
{
    STEPPEDTIMERS& s = Steps();
    // The mode is set before the restarts, because Restart reads it to decide whether the Qt timer
    // runs.
    s.bOn = bStepped;
    const std::vector<TTimer*> a = s.aTimers;
    for (TTimer* p : a)
        p->Restart();
}

bool TTimer::Stepped()
{
    return Steps().bOn;
}

int TTimer::RunningCount()
{
    int n = 0;
    for (const TTimer* p : Steps().aTimers)
        n += p->m_bEnabled && p->m_uInterval > 0;
    return n;
}

// With timers of 100 and 250 started at clock 0, a step of 300 fires at 100, 200, 250 and 300. An
// interval of 0 is never picked, so every round moves some timer's due time forward and the loop
// ends.
void TTimer::StepTimers(unsigned uMilliseconds)
{
    STEPPEDTIMERS& s = Steps();
    const uint64_t uEnd = s.uNow + uMilliseconds;
    for (;;) {
        // The timer due first; a handler may free or restart any timer, so it is looked for again.
        TTimer* pNext = nullptr;
        for (TTimer* p : s.aTimers)
            if (p->m_bEnabled && p->m_uInterval > 0 && p->m_uDue <= uEnd &&
                (!pNext || p->m_uDue < pNext->m_uDue || (p->m_uDue == pNext->m_uDue && p->m_uSerial < pNext->m_uSerial)))
                pNext = p;
        // A handler may also leave the stepped mode, which ends the firing at once.
        if (!pNext || !s.bOn)
            break;
        // The clock is kept from running backwards, for instance after a handler has itself called
        // StepTimers.
        s.uNow = std::max(s.uNow, pNext->m_uDue);
        SetTickCountLead(s.uNow);
        // The next due time is set before the handler runs: the handler may delete the timer, or
        // set another interval, which must not be overwritten afterwards.
        pNext->m_uDue = s.uNow + pNext->m_uInterval;
        pNext->Fire();
    }
    s.uNow = std::max(s.uNow, uEnd);
    SetTickCountLead(s.uNow);
}

void TTimer::SetEnabled(bool Value)
{
    m_bEnabled = Value;
    Restart();
}

void TTimer::SetInterval(unsigned Value)
{
    m_uInterval = Value;
    Restart();
}

// Starts a full new period, so setting Enabled or Interval, even to the same value, postpones the
// next event. In stepped mode just the due time is set and the Qt timer stays stopped.
void TTimer::Restart()
{
    m_pTimer->stop();
    m_uDue = Steps().uNow + m_uInterval;
    if (Steps().bOn)
        return;
    // QTimer takes a signed int, so longer intervals are capped instead of turning negative.
    if (m_bEnabled && m_uInterval > 0)
        m_pTimer->start(static_cast<int>(std::min<unsigned>(m_uInterval, INT32_MAX)));
}
