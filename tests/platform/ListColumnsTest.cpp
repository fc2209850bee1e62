#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <string>

// A list of columns: the items run down a column and on at the top of the next, the columns
// sharing the client width; back to one column, they run down again.
TEST(ListColumnsTest, ItemsFlowDownThenAcross)
{
    TForm form(nullptr);
    auto* pList = new TCheckListBox(&form);
    pList->SetBounds(10, 10, 322, 82);
    pList->SetItemHeight(13);
    for (int i = 0; i < 20; i++)
        pList->Items()->Add("item " + std::to_string(i));
    pList->SetColumns(4);
    form.Show();
    ProcessMessages();
    EXPECT_EQ(pList->Columns(), 4);

    const RECT rc0 = pList->ItemRect(0), rc1 = pList->ItemRect(1);
    EXPECT_EQ(rc1.left, rc0.left);
    EXPECT_EQ(rc1.top, rc0.top + 13);
    // The first item of the second column: level with the first, a quarter of the width on.
    int iNext = 1;
    while (iNext < 20 && pList->ItemRect(iNext).left == rc0.left)
        iNext++;
    ASSERT_LT(iNext, 20);
    EXPECT_GE(iNext, 3); // a few rows fit
    const RECT rcNext = pList->ItemRect(iNext);
    EXPECT_EQ(rcNext.top, rc0.top);
    EXPECT_EQ(rcNext.left - rc0.left, 320 / 4);
    // The item there is found by its place.
    EXPECT_EQ(pList->ItemAtPos(POINT {rcNext.left + 30, rcNext.top + 5}, true), iNext);

    pList->SetColumns(0);
    ProcessMessages();
    EXPECT_EQ(pList->ItemRect(iNext).left, rc0.left);
    EXPECT_GT(pList->ItemRect(iNext).top, rc0.top);
}
