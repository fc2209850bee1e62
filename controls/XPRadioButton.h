// The radio button of the dialogs: a stock radio button drawn as an antialiased 13-pixel
// circle with a gradient face, a hot and a pressed look, a green dot when checked and the
// caption to its right.
#pragma once

#include "controls/XPCheckBox.h"

class TXPRadioButton : public TXPBoxButton<TRadioButton> {
public:
    explicit TXPRadioButton(TComponent* AOwner);

protected:
    void DrawNormal(HDC hdc) override;
    void DrawHot(HDC hdc) override;
    void DrawPressed(HDC hdc) override;
    void DrawDisabled(HDC hdc) override;
    void DrawCheckMarker(HDC hdc);
    void DrawCaption(HDC hdc);

private:
    // Background, circle, one look's image, the dot when checked, the caption.
    void DrawLook(HDC hdc, const COLORREF (&aImage)[13][13]);
};

// A Wu line from (x0, y0) to (x1, y1) blended into what lies below it.
void DrawAntialiasedLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF c);
// A circle of radius r as twelve antialiased lines.
void DrawAntialiasedCircle(HDC hdc, int cx, int cy, int r, COLORREF c);
