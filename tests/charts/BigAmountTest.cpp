// The big-order threshold box.
#include "client/charts/BigAmount.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

TEST(BigAmountTest, TheThresholdIsTakenWholeWithinTheSpinButtonsRangeOrRefused)
{
    TBigAmount box(nullptr);
    EXPECT_EQ(box.ClientWidth(), 198);
    EXPECT_EQ(box.ClientHeight(), 89);
    EXPECT_EQ(box.Edit1->Text(), "0");
    EXPECT_EQ(box.UpDown1->Min(), 0);
    EXPECT_EQ(box.UpDown1->Max(), 32767);
    EXPECT_FALSE(box.UpDown1->Wrap());

    box.SetAmount(12345);
    EXPECT_EQ(box.Edit1->Text(), "12345"); // no thousands separator
    EXPECT_EQ(box.UpDown1->Position(), 12345);
    box.SetAmount(40000);
    EXPECT_EQ(box.Edit1->Text(), "32767");
    box.SetAmount(-3);
    EXPECT_EQ(box.Edit1->Text(), "0");

    // Taken whole or not at all: "12abc" is not 12, 40000 not 32767.
    struct CASE {
        const char* szText;
        bool bTaken;
        int nWant;
    };
    const CASE aCases[] = {
        {"500", true, 500},   {"  77 ", true, 77}, {"32767", true, 32767},  {"12abc", false, 0}, {"+9", false, 0},
        {"-5", false, 0},     {"32768", false, 0}, {"99999999999999999999999", false, 0},    {"", false, 0},
        {"abc", false, 0},    {"1e3", false, 0},
    };
    for (const CASE& c : aCases) {
        box.Edit1->SetText(c.szText);
        int n = -1;
        EXPECT_EQ(box.Amount(&n), c.bTaken) << "\"" << c.szText << "\"";
        EXPECT_EQ(n, c.bTaken ? c.nWant : -1) << "\"" << c.szText << "\"";
    }

    // OK on a text that is no threshold says so and stays; on one it answers 1.
    CMsgBoxRecorder boxes;
    box.Edit1->SetText("40000");
    QTimer::singleShot(0, [&] {
        ClickAt(box.Button1, QPoint(10, 10));
        box.Edit1->SetText("800");
        ClickAt(box.Button1, QPoint(10, 10));
    });
    EXPECT_EQ(box.ShowModal(), 1);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "大单标准应为0到32767之间的整数。  ");
    int n = 0;
    EXPECT_TRUE(box.Amount(&n));
    EXPECT_EQ(n, 800);
}

} // namespace
