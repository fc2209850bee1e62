/*
 * Checks that the grid offers a posted button or key message to its own event first, and goes on
 * to the stock handling only when that event clears its handled flag or is unassigned. GridOnForm
 * builds a shown, focused grid whose stock events write into aStock; its Post puts a message in
 * the queue and pumps it, so a test can read the record straight after. The first test runs six
 * messages through both outcomes on new grids. The second covers handlers that leave the flag
 * alone, messages that reach the grid whatever is assigned, and an event taken away again.
 */
#include "controls/MsgDrawGrid.h"

#include "platform/forms/Forms.h"

#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 5 x 20 grid (one fixed row and column, cells 64 x 24) whose stock events are noted.
struct GridOnForm {
    GridOnForm()
    {
        pGrid = new TMsgDrawGrid(&form);
        pGrid->SetBounds(0, 0, 300, 200);
        pGrid->SetColCount(5);
        pGrid->SetRowCount(20);
        pGrid->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, int, int) {
            aStock.push_back(Button == mbLeft ? "MouseDown left" : "MouseDown right");
        };
        pGrid->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int, int) {
            aStock.push_back(Button == mbLeft ? "MouseUp left" : "MouseUp right");
        };
        pGrid->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { aStock.push_back("KeyDown " + std::to_string(Key)); };
        pGrid->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) { aStock.push_back("KeyUp " + std::to_string(Key)); };
        pGrid->OnDblClick = [this](TObject*) { aStock.push_back("DblClick"); };
        form.Show();
        pGrid->SetFocus();
    }
    // Posting and then pumping takes the message through the queue, and its handlers have run by
    // the time this returns, so expectations may follow directly.
    void Post(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        PostMessage(pGrid->Handle(), uMsg, wParam, lParam);
        ProcessMessages();
    }
    TForm form{nullptr};
    // Built with the form as its owner and never deleted by the fixture; use it only while form
    // lives.
    TMsgDrawGrid* pGrid;
    std::vector<std::string> aStock;
};

} // namespace

TEST(MsgDrawGridTest, EachMessageReachesItsEventFirst)
{
    struct CASE {
        UINT uMsg;
        WPARAM wParam;
        const char* szEvent;
        const char* szStock; // what the grid raises when the message reaches it
    };
    const CASE aCases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, "OnLButtonDown", "MouseDown left"},
        {WM_LBUTTONUP, 0, "OnLButtonUp", "MouseUp left"},
        {WM_RBUTTONDOWN, MK_RBUTTON, "OnRButtonDown", "MouseDown right"},
        {WM_RBUTTONUP, 0, "OnRButtonUp", "MouseUp right"},
        {WM_KEYDOWN, VK_DOWN, "OnKeyDown2", "KeyDown 40"},
        {WM_KEYUP, VK_DOWN, "OnKeyUp2", "KeyUp 40"},
    };
    for (const CASE& c : aCases) {
        for (bool bLeaveHandled : {true, false}) {
            SCOPED_TRACE(std::string(c.szEvent) + (bLeaveHandled ? " handled" : " passed on"));
            // A new grid for each pass: row, selection and aStock start out the same, so no
            // message or outcome can affect the next.
            GridOnForm g;
            std::vector<std::string> aSeen;
            // The flag comes in true, so a handler that does nothing swallows the message. Writing
            // false is what hands it on to the stock event.
            auto Mouse = [&](TObject* Sender, int x, int y, bool& pHandled) {
                EXPECT_EQ(Sender, g.pGrid);
                EXPECT_TRUE(pHandled); // the preset
                aSeen.push_back(std::to_string(x) + "," + std::to_string(y));
                pHandled = bLeaveHandled;
            };
            auto Key = [&](TObject* Sender, DWORD dwKey, bool& pHandled) {
                EXPECT_EQ(Sender, g.pGrid);
                EXPECT_TRUE(pHandled);
                aSeen.push_back("key " + std::to_string(dwKey));
                pHandled = bLeaveHandled;
            };
            const std::string sEvent = c.szEvent;
            // Null stands for the two key messages, whose events take another handler type. The
            // same pointer later decides the lParam and the expected text.
            TGridMouseMsgEvent* pMouse = sEvent == "OnLButtonDown" ? &g.pGrid->OnLButtonDown
                                         : sEvent == "OnLButtonUp" ? &g.pGrid->OnLButtonUp
                                         : sEvent == "OnRButtonDown" ? &g.pGrid->OnRButtonDown
                                         : sEvent == "OnRButtonUp" ? &g.pGrid->OnRButtonUp
                                                                   : nullptr;
            if (pMouse)
                *pMouse = Mouse;
            else
                (sEvent == "OnKeyDown2" ? g.pGrid->OnKeyDown2 : g.pGrid->OnKeyUp2) = Key;
            // A position left of and below the grid's origin arrives as unsigned halves.
            const int iRow = g.pGrid->Row();
            // MAKELPARAM keeps the low 16 bits of each half: -2 becomes 0xFFFE, so the event gets
            // 65534 and not a sign-extended -2.
            g.Post(c.uMsg, c.wParam, pMouse ? MAKELPARAM(-2, 100) : 0);
            EXPECT_EQ(aSeen, std::vector<std::string>{pMouse ? "65534,100" : "key 40"});
            if (bLeaveHandled)
                EXPECT_TRUE(g.aStock.empty());
            else
                EXPECT_EQ(g.aStock, std::vector<std::string>{c.szStock});
            // The stock handling of the down arrow moves the row by one, so the row itself shows
            // whether the message went on, apart from what aStock says.
            if (c.uMsg == WM_KEYDOWN) {
                EXPECT_EQ(g.pGrid->Row(), bLeaveHandled ? iRow : iRow + 1);
            }
        }
    }
}

TEST(MsgDrawGridTest, HandledPressesNeverSelectAndOtherMessagesTakeTheStockPath)
{
    GridOnForm g;
    int iPresses = 0;
    // The flag isn't touched here, so the preset true stands and the press ends in this handler.
    g.pGrid->OnLButtonDown = [&](TObject*, int, int, bool&) { iPresses++; };
    g.pGrid->OnKeyDown2 = [&](TObject*, DWORD, bool&) {};
    // Row 3, column 2 under the pointer: the grid's own selection never moves.
    const RECT rc = g.pGrid->CellRect(2, 3);
    ClickAt(g.pGrid, QPoint(rc.left + 5, rc.top + 5));
    EXPECT_EQ(iPresses, 1);
    // The selection starts at row 1, column 1, since row 0 and column 0 are the fixed ones.
    EXPECT_EQ(g.pGrid->Row(), 1);
    EXPECT_EQ(g.pGrid->Col(), 1);
    PressKey(g.pGrid, Qt::Key_Down);
    EXPECT_EQ(g.pGrid->Row(), 1);
    // Double clicks, moves and characters go to the grid whatever is assigned.
    g.aStock.clear();
    g.Post(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rc.left + 5, rc.top + 5));
    EXPECT_EQ(iPresses, 1);
    // The stock double click raises DblClick first and then a mouse down, yet iPresses stays at 1:
    // the second press doesn't go through OnLButtonDown.
    EXPECT_EQ(g.aStock, (std::vector<std::string>{"DblClick", "MouseDown left"}));
    int iMoves = 0;
    g.pGrid->OnMouseMove = [&](TObject*, TShiftState, int, int) { iMoves++; };
    g.Post(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(iMoves, 1);
    char cTyped = 0;
    g.pGrid->OnKeyPress = [&](TObject*, char& Key) { cTyped = Key; };
    g.Post(WM_CHAR, 'a', 0);
    EXPECT_EQ(cTyped, 'a');
    // Unassigned again: the stock handling comes back.
    g.pGrid->OnLButtonDown = nullptr;
    // Same point as the first click, so the move to row 3, column 2 comes from the event being
    // gone and from nothing else.
    ClickAt(g.pGrid, QPoint(rc.left + 5, rc.top + 5));
    EXPECT_EQ(g.pGrid->Row(), 3);
    EXPECT_EQ(g.pGrid->Col(), 2);
}
