/*
 * Draws a strip of titled tabs between two scroll buttons and lets the mouse, the arrow keys or
 * the program move through it. Title widths and the scroll buttons' edges feed CalculateTabRects,
 * whose rectangles serve both painting and hit testing. m_nFirstTab is the first tab shown in full
 * shape, with a stub of the one before it, and m_nEndTab is one past the last tab laid out.
 * Whatever changes the first tab, slope, font or size must recompute the rectangles before the
 * next paint or click.
 */
#include "controls/MQPageTab.h"

#include <algorithm>
#include <cstdlib>

namespace {

const LRESULT DLGC_WANTARROWS = 1;

// The right and bottom edges are excluded, so a point on the edge shared by two neighbouring tabs
// belongs to only one of them.
bool Inside(const RECT& rc, int x, int y)
{
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

} // namespace

// Moves each channel the given percentage of its way to 255: a channel of 155 at 40 percent
// becomes 155 + 40 * 100 / 100 = 195. The clamp keeps results within 0 to 255.
COLORREF LightenColor(COLORREF crColor, int nPercent)
{
    nPercent = std::clamp(nPercent, 0, 100);
    auto Lighten = [nPercent](int c) { return c + nPercent * (255 - c) / 100; };
    return RGB(Lighten(GetRValue(crColor)), Lighten(GetGValue(crColor)), Lighten(GetBValue(crColor)));
}

TMQPageTab::TMQPageTab(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    SetColor(clBackground);
    TFont* pFont = Font();
    pFont->SetCharset(DEFAULT_CHARSET);
    pFont->SetColor(clWhite);
    pFont->SetName("Tahoma");
    pFont->SetSize(9);
    pFont->SetStyle(fsBold);
    SetBounds(Left(), Top(), 188, 24);
    LayOutSpins();
}

// Replaces the inherited answer, so that in a dialog the arrow keys reach KeyDown instead of
// moving the focus.
void TMQPageTab::WndProc(TMessage& Message)
{
    TCustomControl::WndProc(Message);
    if (Message.Msg == WM_GETDLGCODE)
        Message.Result = DLGC_WANTARROWS;
}

// Counts on a negative font height, whose size becomes the button width; a positive one would turn
// both rectangles inside out. With height -12 in a 188 by 24 strip the buttons span 0 to 12 and
// 176 to 188, and the left arrow has its tip at (4, 12) and its base at x = 8. The pressed arrows
// sit one pixel further out.
void TMQPageTab::LayOutSpins()
{
    const int h = Font()->Height();
    const int W = Width();
    const int H = Height();
    m_rcLeftSpin = RECT{0, 0, -h, H};
    m_rcRightSpin = RECT{W + h, 0, W, H};
    const int cy = H >> 1;
    const int cxLeft = ((m_rcLeftSpin.right - m_rcLeftSpin.left) >> 1) + m_rcLeftSpin.left;
    const int cxRight = m_rcRightSpin.right - ((m_rcRightSpin.right - m_rcRightSpin.left) >> 1);
    const POINT aptLeft[3] = {{cxLeft - 2, cy}, {cxLeft + 2, cy - 4}, {cxLeft + 2, cy + 4}};
    const POINT aptRight[3] = {{cxRight + 2, cy}, {cxRight - 2, cy - 4}, {cxRight - 2, cy + 4}};
    for (int i = 0; i < 3; i++) {
        m_aptLeftArrow[i] = aptLeft[i];
        m_aptRightArrow[i] = aptRight[i];
        m_aptLeftArrowDown[i] = POINT{aptLeft[i].x - 1, aptLeft[i].y};
        m_aptRightArrowDown[i] = POINT{aptRight[i].x + 1, aptRight[i].y};
    }
}

// The buttons come first, because the tab rectangles are measured from their inner edges.
void TMQPageTab::Resize()
{
    LayOutSpins();
    CalculateTabRects();
    TCustomControl::Resize();
}

void TMQPageTab::ApplyColors()
{
    // A new font changes the spin buttons' width and the titles' widths.
    LayOutSpins();
    CalculateTitlesWidth();
    TCustomControl::ApplyColors();
}

void TMQPageTab::Paint()
{
    Canvas()->Pen()->Width = 1;
    PaintSpinButtons();
    PaintTitles();
}

void TMQPageTab::PaintSpinButtons()
{
    TCanvas* pCanvas = Canvas();
    pCanvas->Pen()->Style = psSolid;
    pCanvas->Pen()->Width = 1;
    pCanvas->Pen()->Color = m_crBorder;
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = m_crButton;
    for (const RECT& rc : {m_rcLeftSpin, m_rcRightSpin})
        pCanvas->Rectangle(rc.left, rc.top, rc.right, rc.bottom);
    pCanvas->Pen()->Color = m_crArrow;
    pCanvas->Brush()->Color = m_crArrow;
    // m_nPressedSpin is 0 for the left button, 1 for the right and 255 for neither.
    pCanvas->Polygon(m_nPressedSpin == 0 ? m_aptLeftArrowDown : m_aptLeftArrow, 3);
    pCanvas->Polygon(m_nPressedSpin == 1 ? m_aptRightArrowDown : m_aptRightArrow, 3);
}

// Measures with the control's own font, which must be on the canvas first, and then lays the tabs
// out again since their rectangles depend on these widths.
void TMQPageTab::CalculateTitlesWidth()
{
    TCanvas* pCanvas = Canvas();
    pCanvas->Font()->Assign(*Font());
    for (int i = 0; i < m_Titles.Count(); i++)
        m_anTitleWidth[i] = pCanvas->TextWidth(m_Titles.Get(i));
    CalculateTabRects();
}

// Lays tabs out from the left button until one passes the right button less a slope; that one is
// cut there and becomes the last. With slope 5, buttons ending at 12 and starting at 176, and a 40
// pixel title, the first tab spans 17 to 17 + 40 + 20 + 8 = 85, the next starts at 85, and the
// limit is 171. Rectangles from m_nEndTab on are not updated, so loops over them must stop there.
void TMQPageTab::CalculateTabRects()
{
    const int S = m_nSlope;
    const int nCount = m_Titles.Count();
    m_nEndTab = nCount;
    for (int i = std::max(m_nFirstTab - 1, 0); i < nCount; i++) {
        RECT& rc = m_arcTab[i];
        // The tab before the first gets a strip one slope wide, enough to show and click its stub.
        if (i == m_nFirstTab - 1) {
            rc.left = m_rcLeftSpin.right;
            rc.right = m_rcLeftSpin.right + S;
        } else {
            rc.left = i == m_nFirstTab ? m_rcLeftSpin.right + S : m_arcTab[i - 1].right;
            rc.right = rc.left + m_anTitleWidth[i] + 4 * S + 8;
        }
        rc.top = 0;
        rc.bottom = Height();
        if (m_rcRightSpin.left - S < rc.right) {
            rc.right = m_rcRightSpin.left - S;
            m_nEndTab = i + 1;
            return;
        }
    }
}

// Tabs are wider at the top: each side leans from one slope outside the rectangle to one slope
// inside it, so neighbours overlap near the top. A slope of 0 gives plain rectangles.
void TMQPageTab::DrawTabShape(int i)
{
    const int S = m_nSlope;
    const RECT& rc = m_arcTab[i];
    if (i == m_nFirstTab - 1) {
        const POINT apt[3] = {{m_rcLeftSpin.right, m_rcLeftSpin.top},
                              {m_rcLeftSpin.right + 2 * S, m_rcLeftSpin.top},
                              {m_rcLeftSpin.right, m_rcLeftSpin.bottom}};
        Canvas()->Polygon(apt, 3);
        return;
    }
    const POINT apt[4] = {{rc.left - S, rc.top}, {rc.right + S, rc.top}, {rc.right - S, rc.bottom}, {rc.left + S, rc.bottom}};
    Canvas()->Polygon(apt, 4);
}

void TMQPageTab::PaintTitles()
{
    TCanvas* pCanvas = Canvas();
    const TBrushStyle eOldStyle = pCanvas->Brush()->Style;
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = Color();
    pCanvas->FillRect(RECT{m_rcLeftSpin.right, m_rcLeftSpin.top, m_rcRightSpin.left, m_rcRightSpin.bottom});
    pCanvas->Font()->Assign(*Font());
    const int nTextHeight = std::abs(Font()->Height());
    // The active tab is skipped here and painted last, so that its slanted sides lie over both
    // neighbours.
    for (int i = std::max(m_nFirstTab - 1, 0); i < m_nEndTab; i++) {
        if (i == m_nActiveTab)
            continue;
        pCanvas->Pen()->Style = psSolid;
        pCanvas->Pen()->Color = m_crBorder;
        pCanvas->Brush()->Style = bsSolid;
        pCanvas->Brush()->Color = m_crButton;
        if (i == m_nFirstTab - 1) {
            // Without a slope the stub has no width, so there is nothing to draw.
            if (m_nSlope != 0)
                DrawTabShape(i);
            continue;
        }
        DrawTabShape(i);
        const RECT& rc = m_arcTab[i];
        // A clear brush keeps the text from painting over the tab shape. The indent of two slopes
        // and 4 pixels is half the padding CalculateTabRects adds.
        pCanvas->Brush()->Style = bsClear;
        pCanvas->TextRect(rc, rc.left + 2 * m_nSlope + 4, rc.top + ((rc.bottom - rc.top - nTextHeight) >> 1),
                          m_Titles.Get(i));
    }
    pCanvas->Brush()->Style = eOldStyle;
    PaintActiveTitle();
}

void TMQPageTab::PaintActiveTitle()
{
    const int i = m_nActiveTab;
    // Nothing is drawn when the active tab is scrolled out of view, or when there are no titles
    // and m_nEndTab is 0.
    if (i < m_nFirstTab - 1 || i >= m_nEndTab)
        return;
    TCanvas* pCanvas = Canvas();
    pCanvas->Pen()->Style = psSolid;
    pCanvas->Pen()->Color = m_crActiveButton;
    pCanvas->Brush()->Color = m_crActiveButton;
    const TBrushStyle eOldStyle = pCanvas->Brush()->Style;
    pCanvas->Brush()->Style = bsSolid;
    DrawTabShape(i);
    if (i == m_nFirstTab - 1) {
        pCanvas->Brush()->Style = eOldStyle;
        return;
    }
    const RECT& rc = m_arcTab[i];
    if (m_nSlope == 0) {
        // Lighter toward the top and bottom edges, up to just under 40 percent.
        const int m = (rc.top + rc.bottom) / 2;
        // For a tab 24 high the middle is row 12, which keeps the base colour, while rows 1 and 23
        // are lightened by 11 * 80 / 24 = 36 percent.
        const int nHeight = rc.bottom - rc.top;
        const COLORREF crBase = ColorToRGB(m_crButton);
        for (int y = rc.top + 1; y < rc.bottom; y++) {
            pCanvas->Pen()->Color = LightenColor(crBase, std::abs(y - m) * 80 / nHeight);
            pCanvas->MoveTo(rc.left, y);
            pCanvas->LineTo(rc.right, y);
        }
    }
    pCanvas->Font()->Assign(*Font());
    pCanvas->Font()->SetColor(m_crActiveFont);
    pCanvas->Brush()->Style = bsClear;
    const int w = m_anTitleWidth[i];
    pCanvas->TextRect(rc, rc.left + ((rc.right - rc.left - w) >> 1),
                      rc.top + ((rc.bottom - rc.top - std::abs(Font()->Height())) >> 1), m_Titles.Get(i));
    pCanvas->Brush()->Style = eOldStyle;
}

// Where the text of the last laid-out tab ends when drawn without padding. The rectangle's right
// edge cannot tell this, since it may have been cut. With no tabs laid out, the max keeps the
// index at 0.
int TMQPageTab::LastTabReach() const
{
    const int e = std::max(m_nEndTab, 1) - 1;
    return m_arcTab[e].left + m_anTitleWidth[e];
}

// Budgets each tab at its full width (text, four slopes and 8 pixels), so the active tab
// is never left cut.
void TMQPageTab::ScrollActiveIntoView()
{
    // Walks back from the active tab while whole tabs still fit. With slope 5, buttons at 12 and
    // 176 and 40 pixel titles, x goes 166, 98, 30, -38, so the active tab and one before it are
    // kept. If the active tab alone is too wide, the min makes it the first. Only m_nFirstTab
    // changes, so the caller must recompute the rectangles.
    int x = m_rcRightSpin.left - 2 * m_nSlope;
    int j = m_nActiveTab;
    while (j >= 0) {
        x -= m_anTitleWidth[j] + 4 * m_nSlope + 8;
        if (x < m_rcLeftSpin.right)
            break;
        j--;
    }
    m_nFirstTab = std::min(j + 1, m_nActiveTab);
}

void TMQPageTab::RaiseTitleChange(int nIndex)
{
    if (OnTitleChange)
        OnTitleChange(this, nIndex);
}

// Tries the scroll buttons first, then the tabs. Scrolling leaves the active tab alone, and
// clicking the tab already active does nothing, so OnTitleChange is raised only for a real change.
void TMQPageTab::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const int nCount = m_Titles.Count();
    if (Inside(m_rcLeftSpin, X, Y)) {
        m_nPressedSpin = 0;
        if (m_nFirstTab > 0) {
            m_nFirstTab--;
            CalculateTabRects();
        }
        Invalidate();
        return;
    }
    if (Inside(m_rcRightSpin, X, Y)) {
        m_nPressedSpin = 1;
        // Never past the last title, however wide it is.
        if (m_nFirstTab < nCount && LastTabReach() + 9 * m_nSlope > m_rcRightSpin.left) {
            m_nFirstTab++;
            CalculateTabRects();
        }
        Invalidate();
        return;
    }
    for (int i = std::max(m_nFirstTab - 1, 0); i < m_nEndTab; i++) {
        if (!Inside(m_arcTab[i], X, Y) || i == m_nActiveTab)
            continue;
        m_nActiveTab = i;
        // A click on the stub also scrolls back by one, making that tab the first in full.
        if (i == m_nFirstTab - 1)
            m_nFirstTab = i;
        else if (i == m_nEndTab - 1 && LastTabReach() + 5 * m_nSlope + 8 > m_rcRightSpin.left)
            ScrollActiveIntoView(); // the layout cut it: its full right edge passes the button less a slope
        CalculateTabRects();
        // The handler is told once the strip shows the new active title.
        Invalidate();
        Update();
        RaiseTitleChange(i);
        return;
    }
}

void TMQPageTab::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (m_nPressedSpin == 255)
        return;
    m_nPressedSpin = 255;
    Invalidate();
}

// The arrow keys only scroll; the active tab stays and no event is raised. Other keys return
// before the layout and repaint.
void TMQPageTab::KeyDown(WORD& Key, TShiftState Shift)
{
    TCustomControl::KeyDown(Key, Shift);
    if (Key == VK_LEFT) {
        if (m_nFirstTab > 0)
            m_nFirstTab--;
    } else if (Key == VK_RIGHT) {
        if (m_nFirstTab < m_Titles.Count() && m_nEndTab > 0 && LastTabReach() + 5 * m_nSlope > m_rcRightSpin.left)
            m_nFirstTab++;
    } else {
        return;
    }
    CalculateTabRects();
    Invalidate();
}

void TMQPageTab::SetFont(const TFont* Value)
{
    if (!Value)
        return;
    Font()->Assign(*Value);
    CalculateTitlesWidth();
    Invalidate();
}

// Colours move nothing, so this setter and the four colour setters after it only ask for a
// repaint.
void TMQPageTab::SetActiveFontColor(TColor Value)
{
    m_crActiveFont = Value;
    Invalidate();
}

void TMQPageTab::SetBorderColor(TColor Value)
{
    m_crBorder = Value;
    Invalidate();
}

void TMQPageTab::SetArrowColor(TColor Value)
{
    m_crArrow = Value;
    Invalidate();
}

void TMQPageTab::SetButtonColor(TColor Value)
{
    m_crButton = Value;
    Invalidate();
}

void TMQPageTab::SetActiveButtonColor(TColor Value)
{
    m_crActiveButton = Value;
    Invalidate();
}

void TMQPageTab::SetSlope(int Value)
{
    m_nSlope = Value;
    // The slope alters the padding but not the text widths, so the titles need no new measuring.
    CalculateTabRects();
    Invalidate();
}

// Keeps the first MAX_TITLES titles and drops the rest without notice. The strip returns to its
// first title, but OnTitleChange is not raised, so the owner has to follow that itself.
void TMQPageTab::SetTitles(const TStrings* Value)
{
    if (!Value)
        return;
    m_Titles.Clear();
    for (int i = 0; i < std::min(Value->Count(), MAX_TITLES); i++)
        m_Titles.Add(Value->Get(i));
    m_nFirstTab = m_nEndTab = m_nActiveTab = 0;
    CalculateTitlesWidth();
    Invalidate();
}

// Ignored for a null title or a full strip; the scroll position and active tab stay as they are.
void TMQPageTab::AddTitle(const char* szTitle)
{
    if (!szTitle || m_Titles.Count() >= MAX_TITLES)
        return;
    m_Titles.Add(szTitle);
    CalculateTitlesWidth();
    Invalidate();
}

void TMQPageTab::ClearTitle()
{
    m_Titles.Clear();
    m_nFirstTab = m_nEndTab = m_nActiveTab = 0;
    CalculateTitlesWidth();
    Invalidate();
}

void TMQPageTab::SetFontColor(TColor Value)
{
    Font()->SetColor(Value);
    Invalidate();
}

// Ignores an index out of range or already active. Unlike SetTitles, a change made here raises
// OnTitleChange just as a click does.
void TMQPageTab::SetActiveTabItem(int nIndex)
{
    if (nIndex == m_nActiveTab || nIndex < 0 || nIndex >= m_Titles.Count())
        return;
    m_nActiveTab = nIndex;
    // Also brings m_nEndTab up to date, which the visibility test below relies on.
    CalculateTitlesWidth();
    if (nIndex < m_nFirstTab)
        m_nFirstTab = nIndex;
    else if (nIndex >= m_nEndTab)
        ScrollActiveIntoView();
    RaiseTitleChange(nIndex);
    // Recomputed after the handler has run, so the layout also takes in any scrolling or titles
    // the handler changed.
    CalculateTabRects();
    Invalidate();
}
