#include "controls/XPCheckListBox.h"
#include "controls/XPDateTimePicker.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPMemo.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPRichEdit.h"
#include "controls/XPTreeView.h"

#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include "support/FormInput.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QScrollBar>

#include <string>
#include <vector>

namespace {

// The pixels of the outermost ring of an image that are not of a colour.
int RingPixelsNotOf(const QImage& image, COLORREF cr)
{
    int n = 0;
    const int W = image.width();
    const int H = image.height();
    for (int x = 0; x < W; x++)
        n += (ColorAt(image, x, 0) != cr) + (ColorAt(image, x, H - 1) != cr);
    for (int y = 1; y < H - 1; y++)
        n += (ColorAt(image, 0, y) != cr) + (ColorAt(image, W - 1, y) != cr);
    return n;
}

} // namespace

TEST(XPEditsTest, EveryEditLikeControlHasTheFlatFrame)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 400);
    auto* pTree = new TXPTreeView(&form);
    pTree->Items()->AddChild(pTree->Items()->Add(nullptr, GBK("自选股")), "600000");
    auto* pChecks = new TXPCheckListBox(&form);
    pChecks->Items()->Add(GBK("上证"));
    auto* pList = new TXPListBox(&form);
    pList->Items()->Add("IF");
    auto* pMemo = new TXPMemo(&form);
    pMemo->SetText(GBK("备注"));
    const std::vector<TControl*> aControls{new TXPEdit(&form), new TXPPriceEdit(&form), pMemo,
                                           new TXPRichEdit(&form), pList, pChecks, pTree,
                                           new TXPDateTimePicker(&form)};
    int y = 5;
    for (TControl* p : aControls) {
        p->SetBounds(5, y, 120, 40);
        y += 45;
    }
    // A stock edit for comparison: its frame is not the flat one.
    auto* pStock = new TEdit(&form);
    pStock->SetBounds(200, 5, 120, 21);
    form.Show();
    for (TControl* p : aControls)
        EXPECT_EQ(RingPixelsNotOf(PaintedImage(p), XPCLR_FLAT_FRAME), 0) << p->Top();
    EXPECT_GT(RingPixelsNotOf(PaintedImage(pStock), XPCLR_FLAT_FRAME), 100);
    SaveTestPicture(form.Widget()->grab().toImage(), "XPEdits.png");
}

TEST(XPEditsTest, PriceEditTakesOnlyADecimalNumber)
{
    TForm form(nullptr);
    auto* pEdit = new TXPPriceEdit(&form);
    form.Show();
    TypeText(pEdit, QStringLiteral("12.5.3"));
    EXPECT_EQ(pEdit->Text(), "12.53");
    // A second point is refused even when the selection covers the first one.
    pEdit->SelectAll();
    TypeText(pEdit, QStringLiteral("."));
    EXPECT_EQ(pEdit->Text(), "12.53");
    // Letters, signs, Chinese text and control characters (the clipboard keys among them)
    // are swallowed; backspace passes.
    pEdit->SetSelStart(5);
    TypeText(pEdit, QStringLiteral("a-+ 价"));
    QApplication::clipboard()->setText(QStringLiteral("99"));
    PressKey(pEdit, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    EXPECT_EQ(pEdit->Text(), "12.53");
    PressKey(pEdit, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(pEdit->Text(), "12.5");
    PressKey(pEdit, Qt::Key_Backspace, QStringLiteral("\b"));
    PressKey(pEdit, Qt::Key_Backspace, QStringLiteral("\b"));
    TypeText(pEdit, QStringLiteral(".7"));
    EXPECT_EQ(pEdit->Text(), "12.7");
    // Text set by the program is not filtered.
    pEdit->SetText("abc");
    EXPECT_EQ(pEdit->Text(), "abc");
}

TEST(XPEditsTest, DateFieldTypesDigitsAndSeparatorsAsDashes)
{
    TForm form(nullptr);
    auto* pDate = new TXPDateTimePicker(&form);
    pDate->SetBounds(10, 10, 100, 22);
    form.Show();
    ASSERT_EQ(pDate->ControlCount(), 1);
    auto* pEdit = dynamic_cast<TEdit*>(pDate->Controls(0));
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->Left(), 2);
    EXPECT_EQ(pEdit->Top(), 2);
    EXPECT_EQ(pEdit->Width(), 88);
    EXPECT_EQ(pEdit->Height(), 18);
    EXPECT_EQ(pEdit->BorderStyle(), bsNone);
    TypeText(pEdit, QStringLiteral("2009/1.12"));
    EXPECT_EQ(pEdit->Text(), "2009-1-12");
    TypeText(pEdit, QStringLiteral("abc,x\\-日"));
    EXPECT_EQ(pEdit->Text(), "2009-1-12---");
    PressKey(pEdit, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(pEdit->Text(), "2009-1-12--");

    // Keys sent to the field reach its edit.
    pEdit->SetText("20090112");
    pEdit->SetSelStart(8);
    SendMessage(pDate->Handle(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(pEdit->SelStart(), 0);
    // Focus given to the field goes to the edit with all of its text selected.
    form.SetFocus();
    pDate->SetFocus();
    ProcessMessages();
    EXPECT_TRUE(pEdit->Focused());
    EXPECT_EQ(pEdit->SelLength(), 8);
}

TEST(XPEditsTest, ListBoxHandsOwnerDrawnItemsToOnDrawItem2)
{
    TForm form(nullptr);
    auto* pList = new TXPListBox(&form);
    pList->SetBounds(10, 10, 120, 80);
    for (const char* s : {"IF", "IH", "IC"})
        pList->Items()->Add(s);
    std::vector<int> aDrawn2;
    std::vector<int> aDrawn;
    pList->OnDrawItem2 = [&](TObject* Sender, HDC hDC, int Index, RECT Rect, TOwnerDrawState State) {
        EXPECT_EQ(Sender, pList);
        EXPECT_NE(hDC, nullptr);
        EXPECT_GT(Rect.bottom, Rect.top);
        EXPECT_EQ((State & odSelected) != 0, Index == 1);
        HBRUSH hBrush = CreateSolidBrush(RGB(0, 200, 0));
        FillRect(hDC, &Rect, hBrush);
        DeleteObject(hBrush);
        aDrawn2.push_back(Index);
    };
    pList->OnDrawItem = [&](TWinControl*, int Index, const RECT&, TOwnerDrawState) { aDrawn.push_back(Index); };
    pList->SetItemIndex(1);
    form.Show();
    auto Paint = [&] {
        aDrawn.clear();
        aDrawn2.clear();
        return ClientWidget(pList)->grab().toImage();
    };
    // Standard items are Qt's: neither event.
    Paint();
    EXPECT_TRUE(aDrawn2.empty());
    EXPECT_TRUE(aDrawn.empty());
    // Owner-drawn: OnDrawItem2 replaces OnDrawItem, and what it draws is shown.
    pList->SetStyle(lbOwnerDrawFixed);
    const QImage shown = Paint();
    EXPECT_EQ(aDrawn2, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(aDrawn.empty());
    const RECT rc = pList->ItemRect(0);
    EXPECT_EQ(shown.pixel(rc.left + 5, rc.top + 2) & 0xFFFFFF, qRgb(0, 200, 0) & 0xFFFFFF);
    // Without OnDrawItem2 the stock owner-draw event runs.
    pList->OnDrawItem2 = nullptr;
    Paint();
    EXPECT_EQ(aDrawn, (std::vector<int>{0, 1, 2}));
    // A record of another window or kind is answered and dropped.
    pList->OnDrawItem2 = [&](TObject*, HDC, int Index, RECT, TOwnerDrawState) { aDrawn2.push_back(Index); };
    aDrawn2.clear();
    DRAWITEMSTRUCT dis{ODT_LISTBOX, 0, 7, ODA_DRAWENTIRE, 0, form.Handle(), nullptr, RECT{0, 0, 1, 1}, 0};
    EXPECT_EQ(SendMessage(pList->Handle(), CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)), 1);
    dis.hwndItem = pList->Handle();
    dis.CtlType = 3;
    EXPECT_EQ(SendMessage(pList->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)), 1);
    EXPECT_TRUE(aDrawn2.empty());
}

TEST(XPEditsTest, ListBoxReportsScrollRequests)
{
    TForm form(nullptr);
    auto* pList = new TXPListBox(&form);
    pList->SetBounds(10, 10, 60, 60);
    for (int i = 0; i < 40; i++)
        pList->Items()->Add(std::string(40, 'A' + i % 26));
    form.Show();
    std::vector<std::pair<unsigned, unsigned>> aV;
    std::vector<std::pair<unsigned, unsigned>> aH;
    pList->OnVScroll = [&](TObject*, unsigned uCode, unsigned uPos) { aV.emplace_back(uCode, uPos); };
    pList->OnHScroll = [&](TObject*, unsigned uCode, unsigned uPos) { aH.emplace_back(uCode, uPos); };
    auto* pWidget = static_cast<QListWidget*>(pList->Widget());
    pWidget->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pWidget->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(aV.size(), 2u);
    EXPECT_EQ(aV[0].first, unsigned(scLineDown));
    EXPECT_EQ(aV[1].first, unsigned(scPageDown));
    EXPECT_GT(aV[1].second, aV[0].second);
    EXPECT_TRUE(aH.empty());
    PostMessage(pList->Handle(), WM_HSCROLL, MAKEWPARAM(scTrack, 70), 0);
    ProcessMessages();
    EXPECT_EQ(aH, (std::vector<std::pair<unsigned, unsigned>>{{scTrack, 70}}));
}

TEST(XPEditsTest, ListBoxReportsThumbDragsAndTheEnds)
{
    TForm form(nullptr);
    auto* pList = new TXPListBox(&form);
    pList->SetBounds(10, 10, 80, 200);
    for (int i = 0; i < 100; i++)
        pList->Items()->Add(std::to_string(i));
    form.Show();
    std::vector<unsigned> aCodes;
    std::vector<unsigned> aPos;
    pList->OnVScroll = [&](TObject*, unsigned uCode, unsigned uPos) {
        aCodes.push_back(uCode);
        aPos.push_back(uPos);
    };
    QScrollBar* pBar = static_cast<QListWidget*>(pList->Widget())->verticalScrollBar();
    ASSERT_GT(pBar->maximum(), 0);
    std::vector<size_t> aDuring;
    DragScrollThumb(pBar, 15, 2, [&] { aDuring.push_back(aCodes.size()); });
    EXPECT_EQ(aCodes, (std::vector<unsigned>{scTrack, scTrack, scPosition, scEndScroll}));
    EXPECT_EQ(aDuring, (std::vector<size_t>{1, 2}));
    ASSERT_EQ(aPos.size(), 4u);
    EXPECT_GT(aPos[1], aPos[0]);
    EXPECT_EQ(aPos[3], unsigned(pBar->value()));

    aCodes.clear();
    aPos.clear();
    pBar->triggerAction(QAbstractSlider::SliderToMaximum);
    pBar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(aCodes, (std::vector<unsigned>{scBottom, scTop}));
    EXPECT_EQ(aPos, (std::vector<unsigned>{unsigned(pBar->maximum()), 0u}));
}
