// A one-row strip of slanted tab titles with a scroll button at each end (the news view's
// news types and keyword branches). A click activates a title; the spin buttons and the
// left and right arrow keys scroll through titles that do not fit. The setters, the mouse
// and the keys change the state and invalidate, leaving the drawing to the paint handler;
// titles are measured and tabs laid out when the titles, the font or the size change.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/StringList.h"

#include <functional>

typedef std::function<void(TObject* Sender, int TabIndex)> TTitleChangeEvent;

class TMQPageTab : public TCustomControl {
public:
    explicit TMQPageTab(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

    // Copies the font (a null one is ignored).
    void SetFont(const TFont* Value);
    // Text colour of the active title.
    TColor ActiveFontColor() const { return m_crActiveFont; }
    void SetActiveFontColor(TColor Value);
    // Outline of the spin buttons and of the inactive tabs.
    TColor BorderColor() const { return m_crBorder; }
    void SetBorderColor(TColor Value);
    // The arrow triangles.
    TColor ArrowColor() const { return m_crArrow; }
    void SetArrowColor(TColor Value);
    // Face of the spin buttons and the inactive tabs; base of the active tab's gradient.
    TColor ButtonColor() const { return m_crButton; }
    void SetButtonColor(TColor Value);
    // Outline and fill of the active tab.
    TColor ActiveButtonColor() const { return m_crActiveButton; }
    void SetActiveButtonColor(TColor Value);
    // Horizontal run of each slanted tab edge, in pixels.
    int Slope() const { return m_nSlope; }
    void SetSlope(int Value);
    // The titles (at most MAX_TITLES), read-only: they change through AddTitle, ClearTitle and
    // SetTitles, which keep the per-title tables in step.
    const TStrings* Titles() const { return &m_Titles; }
    // Replaces all titles (a null list is ignored; the first MAX_TITLES are kept).
    void SetTitles(const TStrings* Value);

    // Appends a title (not for a null text or when MAX_TITLES exist).
    void AddTitle(const char* szTitle);
    void ClearTitle();
    void SetFontColor(TColor Value);
    // Makes a title active from the program.
    void SetActiveTabItem(int nIndex);
    int ActiveTab() const { return m_nActiveTab; }
    int FirstTab() const { return m_nFirstTab; }
    int EndTab() const { return m_nEndTab; }
    // The tab rectangle of a title; an empty one for an index outside the tables.
    const RECT& TabRect(int nIndex) const
    {
        static const RECT rcNone{};
        return nIndex >= 0 && nIndex < MAX_TITLES ? m_arcTab[nIndex] : rcNone;
    }

    // The active title changed by a click or SetActiveTabItem.
    TTitleChangeEvent OnTitleChange;

    // Room for the news view's longest strip: "all" and 129 keyword branches (all 128 news
    // types and "all types" need 129).
    static constexpr int MAX_TITLES = 130;

protected:
    void Paint() override;
    // The spin buttons are laid out again for a new size or font.
    void Resize() override;
    void ApplyColors() override;
    void PaintSpinButtons();
    void CalculateTitlesWidth();
    void CalculateTabRects();
    void PaintTitles();
    void PaintActiveTitle();

    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;

private:
    // The spin rectangles and arrows for the current size and font.
    void LayOutSpins();
    // The tab's slanted shape, or the slanted edge of the hidden tab left of the first.
    void DrawTabShape(int i);
    // Left edge plus text width of the last tab shown.
    int LastTabReach() const;
    // m_nFirstTab for the active title shown whole at the right end.
    void ScrollActiveIntoView();
    void RaiseTitleChange(int nIndex);

    TStringList m_Titles;
    TColor m_crActiveFont = 0xFF0000;
    TColor m_crBorder = 0x808080;
    TColor m_crArrow = 0x000000;
    TColor m_crButton = 0xC0C0C0;
    TColor m_crActiveButton = 0x000000;
    int m_nSlope = 4;

    RECT m_rcLeftSpin{};
    RECT m_rcRightSpin{};
    POINT m_aptLeftArrow[3]{};
    POINT m_aptRightArrow[3]{};
    POINT m_aptLeftArrowDown[3]{};
    POINT m_aptRightArrowDown[3]{};
    RECT m_arcTab[MAX_TITLES]{};
    int m_anTitleWidth[MAX_TITLES]{};
    int m_nFirstTab = 0;
    int m_nEndTab = 0;
    int m_nActiveTab = 0;
    BYTE m_nPressedSpin = 255; // 0 the left spin button is held, 1 the right one, 255 none
};

// Each component c becomes c + nPercent * (255 - c) / 100, the percentage kept to 0..100.
COLORREF LightenColor(COLORREF crColor, int nPercent);
