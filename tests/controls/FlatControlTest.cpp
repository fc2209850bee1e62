/*
 * Tests flat borders and owner-drawn buttons on real forms, judging them by window styles, by
 * pixels in the window buffer and by the hover and press flags. The probe button exposes those
 * flags as text and counts its paints. Input goes in as mouse messages, posted and then pumped
 * where the final state matters, or sent directly where the test must see what the handler did
 * before it returned.
 */
#include "controls/FlatControl.h"

#include "platform/forms/Forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QRgb Rgb(COLORREF cr)
{
    // A COLORREF holds red in its lowest byte and a QRgb holds blue there, so the components are
    // repacked. The mask drops the alpha that qRgb sets; Pixel drops it too, which makes the two
    // comparable.
    return qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)) & 0xFFFFFF;
}

QRgb Pixel(TControl* p, int x, int y)
{
    return GetWindowBuffer(p->Handle()).pixel(x, y) & 0xFFFFFF;
}

// An owner-drawn button that paints its parent's background and notes the flags it
// painted with.
class TProbeButton : public TOwnerDrawButton<TButton> {
public:
    TProbeButton(TComponent* AOwner, TOwnerDrawFlags uFlags)
        : TOwnerDrawButton<TButton>(AOwner, uFlags)
    {
    }
    // Both flags are reported separately, since a button can be hovered without being pressed.
    std::string State() const { return std::string(m_bMouseIn ? "in" : "out") + (m_bPressed ? "+pressed" : ""); }
    int iPaints = 0;

protected:
    void OnPaint(HDC hdc) override
    {
        iPaints++;
        FillParentBackground(hdc, this);
    }
};

struct POSTED {
    UINT uMsg;
    WPARAM wKeys;
    int x;
    int y;
};

} // namespace

TEST(FlatControlTest, FlatStylesReplaceTheSunkenEdge)
{
    struct CASE {
        DWORD uStyle, uExStyle, uWantStyle, uWantExStyle;
    };
    // The rows cover an edge that is replaced, raised edges that go while an unrelated extended
    // style stays, and a control without any edge, which gains the static one all the same.
    const CASE aCases[] = {
        {WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, WS_CHILD, WS_EX_STATICEDGE},
        {WS_CHILD, WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME | DWORD(WS_EX_TOPMOST), WS_CHILD,
         WS_EX_STATICEDGE | DWORD(WS_EX_TOPMOST)},
        {WS_CHILD | DWORD(WS_TABSTOP), 0, WS_CHILD | DWORD(WS_TABSTOP), WS_EX_STATICEDGE},
    };
    for (const CASE& c : aCases) {
        TCreateParams params{c.uStyle, c.uExStyle};
        SetFlatFrameStyles(params);
        EXPECT_EQ(params.Style, c.uWantStyle);
        EXPECT_EQ(params.ExStyle, c.uWantExStyle);
    }
}

TEST(FlatControlTest, FlatFrameOutlinesTheControlAfterEveryPaint)
{
    TForm form(nullptr);
    auto* pEdit = new TFlatFrame<TEdit>(&form);
    pEdit->SetBounds(10, 10, 80, 21);
    form.Show();
    pEdit->Repaint();
    const QRgb rgbFrame = Rgb(XPCLR_FLAT_FRAME);
    // Positions count from the control's own corner, so an 80 by 21 edit ends at 79, 20. Corners
    // and edge middles are both checked, and the centre below must keep another colour.
    for (auto [x, y] : {std::pair{0, 0}, {79, 0}, {0, 20}, {79, 20}, {40, 0}, {40, 20}, {0, 10}, {79, 10}})
        EXPECT_EQ(Pixel(pEdit, x, y), rgbFrame) << x << "," << y;
    EXPECT_NE(Pixel(pEdit, 40, 10), rgbFrame);
    // A new size paints the frame at the new edges.
    pEdit->SetBounds(10, 10, 50, 30);
    pEdit->Repaint();
    EXPECT_EQ(Pixel(pEdit, 49, 29), rgbFrame);
    EXPECT_EQ(Pixel(pEdit, 25, 29), rgbFrame);
}

TEST(FlatControlTest, HoverAndPressTrackingFollowsThePointer)
{
    struct CASE {
        const char* szName;
        TOwnerDrawFlags uFlags;
        std::vector<POSTED> aInput;
        const char* szState;
    };
    // The button covers x 0 to 39 and y 0 to 19. Leaving that area with the button held ends the
    // press only, and coming back restores it; the hover flag lasts until WM_MOUSELEAVE. Windows
    // sends a double click in place of the second button down, so without ODB_DBLCLK_PRESSES that
    // click does not press.
    const CASE aCases[] = {
        {"leave without a move", 0, {{WM_MOUSELEAVE, 0, 0, 0}}, "out"},
        {"first move", 0, {{WM_MOUSEMOVE, 0, 5, 5}}, "in"},
        {"entering with the button held", 0, {{WM_MOUSEMOVE, MK_LBUTTON, 5, 5}}, "in+pressed"},
        {"press", 0, {{WM_MOUSEMOVE, 0, 5, 5}, {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}}, "in+pressed"},
        {"held and moved out",
         0,
         {{WM_MOUSEMOVE, 0, 5, 5}, {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_MOUSEMOVE, MK_LBUTTON, 60, 5}},
         "in"},
        {"held, out and back in",
         0,
         {{WM_MOUSEMOVE, 0, 5, 5},
          {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5},
          {WM_MOUSEMOVE, MK_LBUTTON, -1, 5},
          {WM_MOUSEMOVE, MK_LBUTTON, 39, 19}},
         "in+pressed"},
        {"moving out without the button", 0, {{WM_MOUSEMOVE, 0, 5, 5}, {WM_MOUSEMOVE, 0, 5, 40}}, "in"},
        {"release", 0, {{WM_MOUSEMOVE, 0, 5, 5}, {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_LBUTTONUP, 0, 5, 5}}, "in"},
        {"leave while held",
         0,
         {{WM_MOUSEMOVE, 0, 5, 5}, {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_MOUSELEAVE, 0, 0, 0}},
         "out"},
        {"double click is a press",
         ODB_DBLCLK_PRESSES,
         {{WM_MOUSEMOVE, 0, 5, 5},
          {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5},
          {WM_LBUTTONUP, 0, 5, 5},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 5}},
         "in+pressed"},
        {"double click left alone",
         0,
         {{WM_MOUSEMOVE, 0, 5, 5},
          {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5},
          {WM_LBUTTONUP, 0, 5, 5},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 5}},
         "in"},
    };
    for (const CASE& c : aCases) {
        // A new form for each case, so no hover or press carries over.
        TForm form(nullptr);
        auto* pButton = new TProbeButton(&form, c.uFlags);
        pButton->SetBounds(0, 0, 40, 20);
        form.Show();
        pButton->Update();
        for (const POSTED& m : c.aInput)
            PostMessage(pButton->Handle(), m.uMsg, m.wKeys, MAKELPARAM(m.x, m.y));
        // Posted messages only wait in the queue; the state is worth reading after they have been
        // handled in order.
        ProcessMessages();
        EXPECT_EQ(pButton->State(), c.szState) << c.szName;
    }
}

TEST(FlatControlTest, TrackingRepaintsAtOnceAndArmsTheLeave)
{
    TForm form(nullptr);
    form.SetColor(RGB(10, 20, 30));
    auto* pButton = new TProbeButton(&form, 0);
    pButton->SetBounds(0, 0, 40, 20);
    form.Show();
    pButton->Update();
    // Showing the form has already painted the button, so later counts are taken relative to this
    // one.
    const int iPaints = pButton->iPaints;
    // The parent's background brush fills the whole control.
    EXPECT_EQ(Pixel(pButton, 0, 0), Rgb(RGB(10, 20, 30)));
    EXPECT_EQ(Pixel(pButton, 39, 19), Rgb(RGB(10, 20, 30)));
    // SendMessage returns after the handler has finished and no queue is pumped here, so the extra
    // paint must have come from within the handler.
    SendMessage(pButton->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(pButton->iPaints, iPaints + 1);
    SendMessage(pButton->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(4, 3)); // no change, no paint
    EXPECT_EQ(pButton->iPaints, iPaints + 1);
    // The pointer leaving the widget brings the armed WM_MOUSELEAVE.
    MouseLeft(pButton->Handle());
    // The first move asked for the leave message; it clears the hover flag and brings the second
    // paint.
    EXPECT_EQ(pButton->State(), "out");
    EXPECT_EQ(pButton->iPaints, iPaints + 2);
    // Erasing draws nothing.
    EXPECT_EQ(SendMessage(pButton->Handle(), WM_ERASEBKGND, 0, 0), 1);
}
