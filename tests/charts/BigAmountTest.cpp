// The big-order threshold box.
#include "client/charts/BigAmount.h"
#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

TEST(BigAmountTest, TheThresholdStaysWithinTheSpinButtonsRange)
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

    struct CASE {
        const char* szText;
        int nWant;
    };
    const CASE aCases[] = {
        {"500", 500},     {"  77", 77}, {"12abc", 12}, {"+9", 9},   {"-5", 0},
        {"32768", 32767}, {"99999999999999999999999", 32767}, {"", 0}, {"abc", 0},
    };
    for (const CASE& c : aCases) {
        box.Edit1->SetText(c.szText);
        EXPECT_EQ(box.Amount(), c.nWant) << "\"" << c.szText << "\"";
    }

    // OK answers 1.
    box.SetAmount(800);
    QTimer::singleShot(0, [&] { ClickAt(box.Button1, QPoint(10, 10)); });
    EXPECT_EQ(box.ShowModal(), 1);
    EXPECT_EQ(box.Amount(), 800);
}

} // namespace
