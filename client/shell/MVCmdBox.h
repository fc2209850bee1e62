// The command strip at the top right of a pane: one 16 x 14 cell per command with a 1-pixel
// gap between cells. A click makes the pane active and posts the cell's pane message to the
// page window; the cell under the pointer is drawn in the hot colour.
#pragma once

#include "include/EWnd.h"

#include <vector>

// The pane a strip sits on, as the strip reaches it.
class CCmdBoxPane {
public:
    virtual HWND PaneWindow() const = 0; // the strip's parent
    virtual HWND PageWindow() const = 0; // takes the posted commands
    virtual LPARAM PaneParam() const = 0; // lParam of the commands: the pane
    virtual void MakeActive() = 0;        // the page's active pane from now on

protected:
    ~CCmdBoxPane() = default;
};

// Glyph codes of the cells.
enum : int {
    CMD_GLYPH_CLOSE = 0,
    CMD_GLYPH_ZOOM = 1,
    CMD_GLYPH_RESTORE = 2,
    CMD_GLYPH_SPLIT_H = 3,
    CMD_GLYPH_SPLIT_V = 4,
    CMD_GLYPH_LEFT = 5,
    CMD_GLYPH_RIGHT = 6,
};

class TMVCmdBox : public EWnd {
public:
    static constexpr int CELL_WIDTH = 16;
    static constexpr int CELL_PITCH = 17;
    static constexpr int STRIP_HEIGHT = 14;

    // A visible strip placed at the pane's top right; a negative count makes none.
    TMVCmdBox(CCmdBoxPane* pPane, const int* pGlyphs, int nCount);
    ~TMVCmdBox() override;

    // Places, sizes ((count x 17 - 1) x 14) and shows the strip without activating it.
    void SetPosition(int x, int y);
    // RenderCells, then the window shows them.
    void Repaint();
    void RenderCells();
    void Blit(HDC hdc);
    void DrawGlyph(HDC hdc, int nCell, int nCode);
    void PostCommand(int nCell);
    // Cells showing nFrom show nTo from now on (the zoom cell turning into restore and back).
    void ReplaceGlyph(int nFrom, int nTo);
    // The message a glyph posts, 0 for a code without one.
    static UINT CommandOf(int nCode);

    LRESULT WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    CCmdBoxPane* m_pPane; // not owned
    int m_nHot;           // cell under the pointer, -1 for none
    std::vector<int> m_anGlyphs;
    int m_nCount;
    bool m_bTracking;   // a mouse-leave notice is asked for
    HBITMAP m_hBitmap;  // the cells, (count x 17 - 1) x 14
    COLORREF m_crBack;  // panes set their scheme's background
    COLORREF m_crNormal;
    COLORREF m_crHot;

private:
    int StripWidth() const { return m_nCount > 0 ? m_nCount * CELL_PITCH - 1 : 0; }
    int CellAt(LPARAM lParam) const;
};
