/*
 * Drives a panel with simulated mouse input to check that a clip rectangle given in control
 * coordinates confines a drag, and that releasing the button or passing a null rectangle lifts it.
 * GetClipCursor returning false is how the tests see that no clip is set.
 */
#include "client/charts/ChartCursor.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/msg/MsgCore.h"
#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ChartCursorTest, DragInsideAControlStaysInItsRectangle)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* pPanel = new TPanel(&form);
    pPanel->SetBounds(20, 30, 200, 120);
    std::vector<POINT> moves;
    pPanel->OnMouseMove = [&](TObject*, TShiftState, int x, int y) { moves.push_back(POINT { x, y }); };
    form.Show();

    // Right and bottom are exclusive: a drag to (150, 100) is reported as (49, 39), and one to (2,
    // 25) as (10, 25).
    RECT rc { 10, 10, 50, 40 };
    ClipCursorToRect(pPanel, &rc);
    RECT rcScreen {};
    ASSERT_TRUE(GetClipCursor(&rcScreen));
    const POINT ptOrigin = pPanel->ClientToScreen(POINT { 0, 0 });
    EXPECT_EQ(rcScreen.left, ptOrigin.x + 10);
    EXPECT_EQ(rcScreen.bottom, ptOrigin.y + 40);

    MousePress(pPanel, QPoint(20, 20));
    MouseMoveTo(pPanel, QPoint(150, 100), Qt::LeftButton);
    MouseMoveTo(pPanel, QPoint(2, 25), Qt::LeftButton);
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[moves.size() - 2].x, 49);
    EXPECT_EQ(moves[moves.size() - 2].y, 39);
    EXPECT_EQ(moves.back().x, 10);
    EXPECT_EQ(moves.back().y, 25);

    MouseRelease(pPanel, QPoint(150, 100));
    EXPECT_FALSE(GetClipCursor(nullptr)) << "the release frees the pointer";
    // Emptied so that the next check can't pass on a move recorded during the drag.
    moves.clear();
    MouseMoveTo(pPanel, QPoint(150, 100));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().x, 150);

    ClipCursorToClient(pPanel, 0, 0, 100, 100);
    EXPECT_TRUE(GetClipCursor(nullptr));
    ClipCursorToRect(pPanel, nullptr);
    EXPECT_FALSE(GetClipCursor(nullptr));
}

} // namespace
