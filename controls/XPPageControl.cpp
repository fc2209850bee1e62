/*
 * Paints a whole tab control from the tab rectangles, texts and current index that the stock
 * control keeps. OnPaint works from back to front: the strip and body with its shadow, then the
 * other tabs, then the current tab over them. Straight edges are drawn first and Corners then
 * rounds them by overwriting single pixels. The parent's colour is the base for the shadow and
 * corner shades, so the control blends into its surroundings.
 */
#include "controls/XPPageControl.h"

#include "controls/FlatControl.h"
#include "controls/XPDraw.h"

#include <string>
#include <utility>

namespace {

// A COLORREF holds blue, green, red from the high byte down: 0x2C8BE6 is red E6, green 8B, blue
// 2C.
enum : COLORREF {
    CLR_BODY_BORDER = 0x9C9B91,
    CLR_TAB_EDGE = 0xB4A791,
    CLR_ORANGE_EDGE = 0x2C8BE6,
    CLR_ORANGE_LIGHT = 0x3CC7FF,
    CLR_INACTIVE_CORNER = 0xECE9E3,
    CLR_ORANGE_CORNER = 0x38B9F9,
    CLR_FACE = 0xFFFFFF,
};

// A part of the way between two components: from t towards c when c is the larger, from c
// towards t otherwise.
int MixComponent(int c, int t, int n, int d)
{
    // Both branches keep the difference non-negative and give the same result for swapped inputs:
    // 200 and 100 with n/d = 2/3 give 100 + 200 / 3 = 166 either way. A larger fraction therefore
    // moves towards the larger component, not towards t.
    return c > t ? t + n * (c - t) / d : c + n * (t - c) / d;
}

COLORREF Mix(COLORREF c, COLORREF t, int n, int d)
{
    return RGB(MixComponent(GetRValue(c), GetRValue(t), n, d), MixComponent(GetGValue(c), GetGValue(t), n, d),
               MixComponent(GetBValue(c), GetBValue(t), n, d));
}

// The rounded corners of a tab's top edge: the parent's colour at the very corner, two
// shades towards the edge colour, and the fill colour inside.
struct CORNERS {
    COLORREF crParent, c1, c2, crFill;
};

// The offsets follow the edges of a tab that is not current: its top line lies at T + 1 and its
// right line at R - 2, so the right half starts at x = -2.
const POINT kInactiveParent[] = {{0, 1}, {-2, 1}};
const POINT kInactiveC1[] = {{1, 1}, {0, 2}, {-3, 1}, {-2, 2}};
const POINT kInactiveC2[] = {{2, 1}, {1, 2}, {0, 3}, {-4, 1}, {-3, 2}, {-2, 3}};
const POINT kInactiveFill[] = {{2, 2}, {1, 3}, {-4, 2}, {-3, 3}};

// The current tab reaches T and R themselves, so its corner pixels start at offset 0.
const POINT kActiveParent[] = {{0, 0}, {0, 0}};
const POINT kActiveC1[] = {{1, 0}, {0, 1}, {-1, 0}, {0, 1}};
const POINT kActiveC2[] = {{2, 0}, {1, 1}, {0, 2}, {-2, 0}, {-1, 1}, {0, 2}};
const POINT kActiveFill[] = {{2, 1}, {1, 2}, {-2, 1}, {-1, 2}};

// Offsets of the left half are from (L, T), those of the right half from (R, T); each table
// lists its left pixels first, then as many right ones.
void Corners(HDC hdc, int L, int T, int R, const CORNERS& c, std::span<const POINT> aParent,
             std::span<const POINT> aC1, std::span<const POINT> aC2, std::span<const POINT> aFill)
{
    const std::pair<std::span<const POINT>, COLORREF> aSets[] = {
        {aParent, c.crParent}, {aC1, c.c1}, {aC2, c.c2}, {aFill, c.crFill}};
    for (const auto& [aOffsets, cr] : aSets) {
        // The tables need an even length: the six entries of kInactiveC2 give three pixels from
        // (L, T) and three from (R, T).
        const size_t nHalf = aOffsets.size() / 2;
        SetPixels(hdc, cr, L, T, aOffsets.first(nHalf));
        SetPixels(hdc, cr, R, T, aOffsets.subspan(nHalf));
    }
}

// Right and bottom are excluded, so two tabs that share an edge are not both under the pointer.
bool Inside(const POINT& pt, const RECT& rc)
{
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

} // namespace

template <class TBase>
TXPTabs<TBase>::TXPTabs(TComponent* AOwner)
    : TBase(AOwner)
{
    this->SetColor(clWhite);
}

template <class TBase>
void TXPTabs<TBase>::WndProc(TMessage& Message)
{
    if (!OwnPaintMessage(this->Handle(), Message, [this](HDC hdc) { OnPaint(hdc); }))
        TBase::WndProc(Message);
}

template <class TBase>
void TXPTabs<TBase>::OnPaint(HDC hdc)
{
    const int W = this->Width();
    const int H = this->Height();
    const TWinControl* pParent = this->Parent();
    const COLORREF P = ColorToRGB(pParent ? pParent->Color() : this->Color());
    const int nTabs = this->TabCount();
    // TabRect(0) below needs a tab; with none, the whole area takes the parent's colour and no
    // body is drawn.
    if (nTabs == 0) {
        FillSolid(hdc, RECT{0, 0, W, H}, P);
        return;
    }

    // The strip behind the tabs, the body and its shadow.
    const int b = this->TabRect(0).bottom;
    FillSolid(hdc, RECT{0, 0, W, b}, P);
    HBRUSH hBorder = CreateSolidBrush(CLR_BODY_BORDER);
    // Two pixels stay free at the right and bottom for the shadow. With W = 200 the frame's right
    // edge is column 197, and the shadow lines take 198 and 199.
    const RECT rcBody{0, b, W - 2, H - 2};
    FrameRect(hdc, &rcBody, hBorder);
    DeleteObject(hBorder);
    // On a lighter parent the outer line is the fainter one. For a red of 255 against the border's
    // 145, the outer line gets 145 + 17 * 110 / 20 = 238 and the inner one 145 + 2 * 110 / 3 =
    // 218.
    const COLORREF crOuter = Mix(P, CLR_BODY_BORDER, 17, 20);
    DrawLines(hdc, crOuter, {{W - 1, b}, {W - 1, H}});
    DrawLines(hdc, crOuter, {{0, H - 1}, {W, H - 1}});
    const COLORREF crInner = Mix(P, CLR_BODY_BORDER, 2, 3);
    DrawLines(hdc, crInner, {{W - 2, b}, {W - 2, H - 1}});
    DrawLines(hdc, crInner, {{0, H - 2}, {W - 1, H - 2}});
    FillSolid(hdc, RECT{1, b + 1, W - 3, H - 3}, CLR_FACE);

    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(this->Handle(), WM_GETFONT, 0, 0));
    // Without a font from the control the context keeps its own, and the null hOldFont skips the
    // restore at the end.
    HFONT hOldFont = hFont ? SelectObject(hdc, hFont) : nullptr;
    const int iOldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF crOldText = SetTextColor(
        hdc, this->Enabled() ? ColorToRGB(this->Font()->Color()) : COLORREF(XPCLR_DISABLED_TEXT));
    POINT ptCursor{0, 0};
    GetCursorPos(&ptCursor);
    // TabRect is in client coordinates, so the pointer has to be converted before the comparison.
    ptCursor = this->ScreenToClient(ptCursor);

    const int iActive = this->TabIndex();
    // The current tab is left for last because it reaches two pixels further left and has to cover
    // its neighbour's edge.
    for (int i = 0; i < nTabs; i++) {
        if (i == iActive)
            continue;
        const RECT rc = this->TabRect(i);
        const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
        FillSolid(hdc, RECT{L + 1, T + 2, R - 2, B}, CLR_FACE);
        CORNERS c;
        if (!Inside(ptCursor, rc)) {
            DrawLines(hdc, CLR_TAB_EDGE, {{L, B - 1}, {L, T + 1}, {R - 2, T + 1}, {R - 2, B}});
            c = CORNERS{P, Mix(P, CLR_TAB_EDGE, 2, 3), Mix(P, CLR_TAB_EDGE, 1, 3), CLR_INACTIVE_CORNER};
        } else {
            DrawLines(hdc, CLR_TAB_EDGE, {{L, B - 1}, {L, T + 1}});
            DrawLines(hdc, CLR_ORANGE_EDGE, {{L, T + 1}, {R - 2, T + 1}});
            DrawLines(hdc, CLR_TAB_EDGE, {{R - 2, T + 1}, {R - 2, B}});
            // The two light lines lie under the orange edge; the upper one is shorter at both ends
            // to leave room for the rounding.
            DrawLines(hdc, CLR_ORANGE_LIGHT, {{L + 2, T + 3}, {R - 3, T + 3}});
            DrawLines(hdc, CLR_ORANGE_LIGHT, {{L + 3, T + 2}, {R - 4, T + 2}});
            c = CORNERS{P, Mix(P, CLR_ORANGE_EDGE, 2, 3), Mix(P, CLR_ORANGE_EDGE, 1, 3), CLR_ORANGE_CORNER};
        }
        // Has to follow the lines: the parent-coloured pixels erase the square ends that the lines
        // left.
        Corners(hdc, L, T, R, c, kInactiveParent, kInactiveC1, kInactiveC2, kInactiveFill);
        const std::string sText = this->TabText(i);
        TextOut(hdc, L + 5, T + 4, sText.data(), static_cast<int>(sText.size()));
    }

    // The current tab is raised by a pixel, two pixels wider on the left, and open to the body.
    if (iActive >= 0 && iActive < nTabs) {
        const RECT rc = this->TabRect(iActive);
        const int L = rc.left - 2, T = rc.top - 1, R = rc.right, B = rc.bottom;
        // The fill's bottom is B + 1, so it includes row B. Where the tab's bottom equals b, that
        // row is the body's top border, and erasing it there joins the tab to the body.
        FillSolid(hdc, RECT{L + 1, T + 3, R, B + 1}, CLR_FACE);
        DrawLines(hdc, CLR_BODY_BORDER, {{L, B - 1}, {L, T + 2}});
        DrawLines(hdc, CLR_BODY_BORDER, {{R, T + 3}, {R, B}});
        DrawLines(hdc, CLR_ORANGE_LIGHT, {{L + 2, T + 2}, {R - 1, T + 2}});
        DrawLines(hdc, CLR_ORANGE_LIGHT, {{L + 3, T + 1}, {R - 2, T + 1}});
        DrawLines(hdc, CLR_ORANGE_EDGE, {{L + 3, T}, {R - 2, T}});
        const CORNERS c{P, Mix(P, CLR_ORANGE_EDGE, 2, 3), Mix(P, CLR_ORANGE_EDGE, 1, 3), CLR_ORANGE_CORNER};
        Corners(hdc, L, T, R, c, kActiveParent, kActiveC1, kActiveC2, kActiveFill);
        const std::string sText = this->TabText(iActive);
        TextOut(hdc, L + 5, T + 3, sText.data(), static_cast<int>(sText.size()));
    }

    SetTextColor(hdc, crOldText);
    SetBkMode(hdc, iOldMode);
    if (hOldFont)
        SelectObject(hdc, hOldFont);
}

// The member bodies exist in this source file alone, so a base class needs an instantiation here,
// matched by the extern declaration in the header. Using another base without one would fail at
// link time.
template class TXPTabs<TPageControl>;
template class TXPTabs<TTabControl>;
