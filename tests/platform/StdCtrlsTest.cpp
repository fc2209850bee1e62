/*
 * These tests drive the form controls from two sides, through program calls and through simulated
 * user input or window messages, and compare the texts, selections and events that result. Most
 * handlers append to a local vector, so the order of events is checked along with their number.
 * Each test builds its own form and creates its controls with that form as owner; input is
 * simulated mostly after the form is shown. Texts are GBK bytes in the controls' interface, while
 * selections count characters. Tests that install a process-wide hook, for Qt messages or window
 * messages, remove it again before they end.
 */
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/StdCtrls.h"

#include "support/FormInput.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

#include <utility>
#include <vector>

TEST(StdCtrlsTest, ItemListsHoldGbkTextsWithObjects)
{
    TForm form(nullptr);
    TComboBox* pCombo = new TComboBox(&form);
    TListBox* pList = new TListBox(&form);
    TMemo* pMemo = new TMemo(&form);
    // The same steps must give the same result for all three kinds of item list. The two adds give
    // 日线, b; the insert gives A, 日线, b; the exchange gives A, b, 日线; the deletion leaves b, 日线.
    for (TStrings* pItems : {pCombo->Items(), pList->Items(), pMemo->Lines()}) {
        pItems->Add(GBK("日线"));
        pItems->AddObject("b", reinterpret_cast<void*>(intptr_t(8)));
        pItems->Insert(0, "A");
        pItems->Exchange(1, 2);
        EXPECT_EQ(pItems->Count(), 3);
        EXPECT_EQ(pItems->Get(0), "A");
        EXPECT_EQ(pItems->Get(1), "b");
        EXPECT_EQ(pItems->Get(2), GBK("日线"));
        EXPECT_EQ(pItems->IndexOf("B"), 1); // without regard to case
        pItems->Delete(0);
        EXPECT_EQ(pItems->Count(), 2);
    }
    // Lists and combo boxes keep the objects; a memo's lines are plain text.
    EXPECT_EQ(pList->Items()->GetObject(0), reinterpret_cast<void*>(intptr_t(8)));
    // The object stays with its text "b" through the insert, exchange and delete, which is why it
    // is now found at index 0.
    EXPECT_EQ(pCombo->Items()->IndexOfObject(reinterpret_cast<void*>(intptr_t(8))), 0);
    // A memo's text has a line break after each line added.
    EXPECT_EQ(pMemo->Text(), std::string("b\r\n") + GBK("日线") + "\r\n");
    // Text without a break at its end still counts its last piece as a line, so this makes two
    // lines, not one.
    pMemo->SetText("x\r\ny");
    EXPECT_EQ(pMemo->Lines()->Count(), 2);
    EXPECT_EQ(pMemo->Lines()->Get(1), "y");
    pMemo->Lines()->Clear();
    EXPECT_EQ(pMemo->Lines()->Count(), 0);
    // Sorted lists put new items in order, GBK byte order ignoring ASCII case.
    pList->Clear();
    // Sorting is switched on while the list is empty, so each Add below has to find its own place.
    // With case ignored, "ma" is a prefix of "macd" and therefore goes before "MACD", although it
    // was added last.
    pList->SetSorted(true);
    for (const char* s : {"MACD", "kdj", "BOLL", "ma"})
        pList->Items()->Add(s);
    EXPECT_EQ(pList->Items()->Text(), "BOLL\r\nkdj\r\nma\r\nMACD\r\n");
}

TEST(StdCtrlsTest, ProgramChangesRaiseNoEventsAndUserChangesDo)
{
    TForm form(nullptr);
    TComboBox* pCombo = new TComboBox(&form);
    pCombo->SetStyle(csDropDownList);
    TListBox* pList = new TListBox(&form);
    pList->SetTop(30);
    for (const char* s : {"one", "two", "three"}) {
        pCombo->Items()->Add(s);
        pList->Items()->Add(s);
    }
    form.Show();
    std::vector<std::string> aEvents;
    pCombo->OnChange = [&](TObject*) { aEvents.push_back("combo change " + pCombo->Text()); };
    pCombo->OnClick = [&](TObject*) { aEvents.push_back("combo click"); };
    pList->OnClick = [&](TObject*) { aEvents.push_back("list click " + std::to_string(pList->ItemIndex())); };
    EXPECT_EQ(pCombo->ItemIndex(), -1);
    // Both choices below are made by the program, so the event list must still be empty
    // afterwards.
    pCombo->SetItemIndex(0);
    pList->SetItemIndex(2);
    EXPECT_TRUE(aEvents.empty());
    EXPECT_EQ(pCombo->Text(), "one");
    EXPECT_TRUE(pList->Selected(2));
    // The Down key moves the combo box from item 0 to item 1. That raises OnClick first and
    // OnChange second, and the new text "two" is already in place when OnChange runs.
    PressKey(pCombo, Qt::Key_Down);
    const RECT rc = pList->ItemRect(1);
    ClickAt(pList, QPoint(rc.left + 5, rc.top + 2));
    EXPECT_EQ(aEvents, (std::vector<std::string>{"combo click", "combo change two", "list click 1"}));
    EXPECT_EQ(pList->ItemAtPos(POINT{rc.left + 5, rc.top + 2}, true), 1);
    // A point below the last item gives -1 when the second argument asks for an existing item;
    // otherwise it gives the item count, here 3, the index just past the end.
    EXPECT_EQ(pList->ItemAtPos(POINT{5, 90}, true), -1);
    EXPECT_EQ(pList->ItemAtPos(POINT{5, 90}, false), 3);
}

// Deleting the chosen item leaves none chosen, silently; deleting another keeps the chosen
// one chosen.
TEST(StdCtrlsTest, DeletingTheChosenListItemLeavesNoneChosen)
{
    TForm form(nullptr);
    TListBox* pList = new TListBox(&form);
    TListBox* pMulti = new TListBox(&form);
    pMulti->SetLeft(130);
    pMulti->SetMultiSelect(true);
    for (const char* s : {"a", "b", "c", "d", "e"}) {
        pList->Items()->Add(s);
        pMulti->Items()->Add(s);
    }
    form.Show();
    int iClicks = 0;
    pList->OnClick = [&](TObject*) { iClicks++; };
    pMulti->OnClick = [&](TObject*) { iClicks++; };
    // Joins the texts of all selected items in list order, so one string comparison shows both
    // what is chosen and that nothing else is.
    auto chosen = [](TListBox* p) {
        std::string s;
        for (int i = 0; i < p->Count(); i++)
            if (p->Selected(i))
                s += p->Items()->Get(i);
        return s;
    };
    // The cases run on one list, each starting from what the previous one left, so their order
    // matters. The comments show the items after each deletion. In the third, "e" is chosen at
    // index 2 of a d e; deleting "a" before it moves the choice to index 1.
    const struct {
        int iChoose, iDelete;
        int iIndex; // after the deletion
        const char* szChosen;
    } kCases[] = {
        {1, 1, -1, ""},  // a c d e
        {0, 1, 0, "a"},  // a d e: one after the chosen
        {2, 0, 1, "e"},  // d e: one before the chosen
        {1, 1, -1, ""},  // d: the last
        {0, 0, -1, ""},  // none left
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szChosen);
        pList->SetItemIndex(c.iChoose);
        ASSERT_EQ(pList->ItemIndex(), c.iChoose);
        pList->Items()->Delete(c.iDelete);
        EXPECT_EQ(pList->ItemIndex(), c.iIndex);
        EXPECT_EQ(chosen(pList), c.szChosen);
    }
    EXPECT_EQ(pList->Count(), 0);

    // Several chosen, the current one deleted: the others stay chosen, none becomes so.
    pMulti->SetSelected(1, true);
    pMulti->SetSelected(3, true);
    pMulti->SetItemIndex(3);
    pMulti->Items()->Delete(3);
    EXPECT_EQ(pMulti->ItemIndex(), -1);
    EXPECT_EQ(chosen(pMulti), "b");
    pMulti->Items()->Delete(1);
    EXPECT_EQ(chosen(pMulti), "");
    // The counter is shared by both lists, so this covers every choice and deletion above.
    EXPECT_EQ(iClicks, 0);
}

TEST(StdCtrlsTest, CheckBoxesAndRadioButtonsClickWhenTheirStateChanges)
{
    TForm form(nullptr);
    TCheckBox* pCheck = new TCheckBox(&form);
    TRadioButton* aRadios[3];
    std::vector<std::string> aEvents;
    for (int i = 0; i < 3; i++) {
        aRadios[i] = new TRadioButton(&form);
        aRadios[i]->SetBounds(0, 20 + 20 * i, 100, 17);
        // The index is captured by value because the handler runs after the loop variable is gone;
        // the rest is captured by reference.
        aRadios[i]->OnClick = [&, i](TObject*) { aEvents.push_back("radio " + std::to_string(i)); };
    }
    pCheck->OnClick = [&](TObject*) { aEvents.push_back(pCheck->Checked() ? "checked" : "cleared"); };
    form.Show();
    // Unlike a list's SetItemIndex, setting the checked state from the program raises OnClick when
    // the state changes. The click after it clears the box again, which gives "checked" and then
    // "cleared".
    pCheck->SetChecked(true);
    ClickAt(pCheck, QPoint(5, 8));
    aRadios[1]->SetChecked(true);
    // Choosing radio 2 unchecks radio 1, as they share a parent. Only the button that becomes
    // checked reports a click, so radio 1 adds no second entry.
    ClickAt(aRadios[2], QPoint(5, 8));
    EXPECT_EQ(aEvents, (std::vector<std::string>{"checked", "cleared", "radio 1", "radio 2"}));
    EXPECT_FALSE(aRadios[1]->Checked());
    // The grayed state counts as not checked.
    pCheck->SetAllowGrayed(true);
    pCheck->SetState(cbGrayed);
    EXPECT_FALSE(pCheck->Checked());
    EXPECT_EQ(pCheck->State(), cbGrayed);
}

TEST(StdCtrlsTest, CheckBoxesAndRadioButtonsTakeClicksAnywhereInTheirWindow)
{
    TForm form(nullptr);
    TCheckBox* pCheck = new TCheckBox(&form);
    pCheck->SetBounds(0, 0, 120, 30);
    TRadioButton* pRadio = new TRadioButton(&form);
    pRadio->SetBounds(0, 40, 120, 30);
    form.Show();
    // Far right of the box and of the (empty) text, and at the bottom edge.
    ClickAt(pCheck, QPoint(110, 28));
    ClickAt(pRadio, QPoint(110, 1));
    EXPECT_TRUE(pCheck->Checked());
    EXPECT_TRUE(pRadio->Checked());
}

TEST(StdCtrlsTest, EditsLimitTheirTextInGbkBytes)
{
    TForm form(nullptr);
    TEdit* pEdit = new TEdit(&form);
    // The limit counts bytes: "a" takes 1 and each Chinese character 2, so "a中文" fills exactly 5
    // and the third character, which would make 7, is refused whole. The refused character raises
    // no OnChange, hence 3 changes for 4 typed characters.
    pEdit->SetMaxLength(5);
    form.Show();
    int iChanges = 0;
    pEdit->OnChange = [&](TObject*) { iChanges++; };
    TypeText(pEdit, QStringLiteral("a中文字"));
    EXPECT_EQ(pEdit->Text(), std::string("a") + GBK("中文"));
    EXPECT_EQ(iChanges, 3);
    // Selection positions count characters, not bytes: 1 to 3 covers two characters, which are
    // four bytes in GBK.
    SendMessage(pEdit->Handle(), EM_SETSEL, 1, 3);
    EXPECT_EQ(pEdit->SelText(), GBK("中文"));
    SendMessage(pEdit->Handle(), EM_SETSEL, 0, -1);
    EXPECT_EQ(pEdit->SelLength(), 3);
}

TEST(StdCtrlsTest, LabelsTakeTheSizeOfTheirText)
{
    TForm form(nullptr);
    TLabel* pLabel = new TLabel(&form);
    pLabel->SetCaption("ab");
    const int iShort = pLabel->Width();
    pLabel->SetCaption("abcdefghij");
    EXPECT_GT(pLabel->Width(), iShort);
    // A right-aligned label keeps its right edge.
    pLabel->SetAlignment(taRightJustify);
    // The edge is measured after the alignment is set and before the text shrinks, so the shorter
    // caption has to move Left to the right by the width it loses.
    const int iRight = pLabel->Left() + pLabel->Width();
    pLabel->SetCaption("a");
    EXPECT_EQ(pLabel->Left() + pLabel->Width(), iRight);
    // Access-key marks are not shown; "&&" is one ampersand.
    pLabel->SetCaption("&File && more");
    EXPECT_EQ(static_cast<QLabel*>(pLabel->Widget())->text(), QStringLiteral("File & more"));
}

TEST(StdCtrlsTest, ScrollBarsReportEachRequest)
{
    TForm form(nullptr);
    TScrollBar* pBar = new TScrollBar(&form);
    pBar->SetKind(sbVertical);
    pBar->SetParams(10, 0, 100);
    std::vector<std::pair<int, int>> aSeen;
    // Pos comes in as the position the bar proposes and goes back by reference, so a handler can
    // replace it. The entry is recorded before the replacement, which is why the page step is seen
    // as 12.
    pBar->OnScroll = [&](TObject*, TScrollCode Code, int& Pos) {
        aSeen.emplace_back(Code, Pos);
        if (Code == scPageDown)
            Pos = 50; // the handler decides
    };
    auto* pQBar = static_cast<QScrollBar*>(pBar->Widget());
    // From 10 the line step proposes 11 and the page step 12. The handler turns that 12 into 50,
    // so the line step back proposes 49, which shows that the bar went on from the handler's
    // value.
    pQBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pQBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    pQBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(aSeen, (std::vector<std::pair<int, int>>{{scLineDown, 11}, {scPageDown, 12}, {scLineUp, 49}}));
    EXPECT_EQ(pBar->Position(), 49);
}

// A thumb drag tracks at each move and ends with the position and the end of the scroll;
// Home and End on the bar go to the top and the bottom.
TEST(StdCtrlsTest, ScrollBarsReportThumbDragsAndTheEnds)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 260);
    TScrollBar* pBar = new TScrollBar(&form);
    pBar->SetKind(sbVertical);
    pBar->SetBounds(0, 0, 17, 240);
    pBar->SetParams(10, 0, 100);
    form.Show();
    std::vector<std::pair<int, int>> aSeen;
    pBar->OnScroll = [&](TObject*, TScrollCode Code, int& Pos) { aSeen.emplace_back(Code, Pos); };
    auto* pQBar = static_cast<QScrollBar*>(pBar->Widget());
    std::vector<int> aDuring;
    // The callback notes how many events have arrived so far during the drag. Counts of 1 and 2
    // prove that each move is reported at once and not gathered until the thumb is let go.
    DragScrollThumb(pQBar, 20, 2, [&] { aDuring.push_back(static_cast<int>(aSeen.size())); });
    // Stops the test here on a wrong count, because the checks below index into the events
    // directly.
    ASSERT_EQ(aSeen.size(), 4u);
    std::vector<int> aCodes;
    for (const auto& seen : aSeen)
        aCodes.push_back(seen.first);
    EXPECT_EQ(aCodes, (std::vector<int>{scTrack, scTrack, scPosition, scEndScroll}));
    EXPECT_EQ(aDuring, (std::vector<int>{1, 2}));
    // The exact thumb positions depend on how the bar is laid out in pixels, so they are only
    // compared with the start value and with each other.
    EXPECT_GT(aSeen[0].second, 10);
    EXPECT_GT(aSeen[1].second, aSeen[0].second);
    EXPECT_EQ(aSeen[2].second, aSeen[1].second);

    aSeen.clear();
    PressKey(pBar, Qt::Key_End);
    PressKey(pBar, Qt::Key_Home);
    EXPECT_EQ(aSeen, (std::vector<std::pair<int, int>>{{scBottom, 100}, {scTop, 0}}));
    EXPECT_EQ(pBar->Position(), 0);
}

TEST(StdCtrlsTest, LinesLoadAndSaveAsGbkFiles)
{
    CTempFolder folder;
    // The input mixes "\r\n" and a bare "\n" and has no break after its last line. Loading accepts
    // both kinds, and saving writes "\r\n" after every line, the last one included.
    PutFile(folder.Native("in.txt"), GBK("第一行") + std::string("\r\nsecond\nthird"));
    TStringList list;
    // The file was made as "in.txt", so opening it as "IN.TXT" requires names to be matched
    // without regard to case.
    ASSERT_TRUE(list.LoadFromFile(folder.Program("IN.TXT").c_str()));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0), GBK("第一行"));
    EXPECT_EQ(list.Get(2), "third");
    TForm form(nullptr);
    TMemo* pMemo = new TMemo(&form);
    pMemo->Lines()->Assign(list);
    ASSERT_TRUE(pMemo->Lines()->SaveToFile(folder.Program("out.txt").c_str()));
    EXPECT_EQ(TakeFile(folder.Native("out.txt")), GBK("第一行") + std::string("\r\nsecond\r\nthird\r\n"));
    EXPECT_FALSE(list.LoadFromFile(folder.Program("missing.txt").c_str()));
}

// Memos and rich edits: text with "\r\n" breaks, its lines, and EM_SETSEL as the platform's
// edits take it: (0, -1) selects all, a negative start clears the selection, a start after
// the end selects the same characters.
template <class TText>
void CheckTextBoxSelection()
{
    TForm form(nullptr);
    TText* pText = new TText(&form);
    // In the selection a line break counts as one character, though Text gives it as two bytes.
    // The five positions are thus 行, 情, the break, c and d.
    pText->SetText(GBK("行情") + std::string("\r\ncd"));
    EXPECT_EQ(pText->Text(), GBK("行情") + std::string("\r\ncd"));
    EXPECT_EQ(pText->Lines()->Count(), 2);
    EXPECT_EQ(SendMessage(pText->Handle(), EM_GETLINECOUNT, 0, 0), 2);
    struct CASE {
        int iStart, iEnd;
        int iSelStart, iSelLength;
        std::string sSel;
    };
    // Start 1 and end 4 select 情, the break and c, three characters whose text is "情\r\nc". An end
    // of 99 is cut to the text's length, so 3 to 99 gives just "cd". A negative start leaves an
    // empty selection at the end of the text, position 5.
    const CASE aCases[] = {
        {1, 4, 1, 3, GBK("情") + std::string("\r\nc")},
        {4, 1, 1, 3, GBK("情") + std::string("\r\nc")},
        {0, -1, 0, 5, GBK("行情") + std::string("\r\ncd")},
        {3, 99, 3, 2, "cd"},
        {-1, 3, 5, 0, ""},
    };
    for (const CASE& c : aCases) {
        SendMessage(pText->Handle(), EM_SETSEL, WPARAM(c.iStart), LPARAM(c.iEnd));
        EXPECT_EQ(pText->SelStart(), c.iSelStart) << c.iStart << ", " << c.iEnd;
        EXPECT_EQ(pText->SelLength(), c.iSelLength) << c.iStart << ", " << c.iEnd;
        EXPECT_EQ(pText->SelText(), c.sSel) << c.iStart << ", " << c.iEnd;
    }
    // The start is set first, as the length extends from it. From position 1 only four characters
    // remain, so a length of 99 is cut to 4.
    pText->SetSelStart(1);
    pText->SetSelLength(99);
    EXPECT_EQ(pText->SelText(), GBK("情") + std::string("\r\ncd"));
    int nChanges = 0;
    pText->OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, pText);
        nChanges++;
    };
    // Clearing raises OnChange exactly once, even though the text had two lines, and leaves no
    // lines rather than one empty line.
    pText->Clear();
    EXPECT_EQ(nChanges, 1);
    EXPECT_EQ(pText->Lines()->Count(), 0);
    pText->SetReadOnly(true);
    EXPECT_TRUE(pText->ReadOnly());
    pText->SetBorderStyle(bsNone);
    EXPECT_EQ(pText->BorderStyle(), bsNone);
}

TEST(StdCtrlsTest, MemosAndRichEditsShareTextAndSelection)
{
    CheckTextBoxSelection<TMemo>();
    CheckTextBoxSelection<TRichEdit>();
}

namespace {

// A list that draws its items itself from CN_DRAWITEM, as the control library's list does.
class TOwnerList : public TListBox {
public:
    using TListBox::TListBox;
    // Handles the draw request completely: it records the item, fills its rectangle and returns
    // with Result set to 1, without passing the message to the base class. All other messages must
    // go on to TListBox, or the list would stop working as a list.
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == CN_DRAWITEM) {
            const auto* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
            aItems.push_back(pDraw->itemID);
            aStates.push_back(OwnerDrawStateOf(pDraw->itemState));
            EXPECT_EQ(pDraw->hwndItem, Handle());
            // Blue for a selected item and green for the others, so the test can tell from one
            // pixel which state an item was drawn in. The brush is created for each request and
            // has to be deleted after the fill.
            HBRUSH hBrush = CreateSolidBrush(pDraw->itemState & ODS_SELECTED ? RGB(0, 0, 255) : RGB(0, 200, 0));
            FillRect(pDraw->hDC, &pDraw->rcItem, hBrush);
            DeleteObject(hBrush);
            Message.Result = 1;
            return;
        }
        TListBox::WndProc(Message);
    }
    // Filled in step with aStates, one entry for each draw request, so equal indexes belong to the
    // same request.
    std::vector<UINT> aItems;
    std::vector<TOwnerDrawState> aStates;
};

} // namespace

TEST(StdCtrlsTest, OwnerDrawnListItemsArePaintedThroughCnDrawItem)
{
    TForm form(nullptr);
    TOwnerList* pList = new TOwnerList(&form);
    pList->SetItemHeight(16);
    for (const char* s : {"a", "b", "c"})
        pList->Items()->Add(s);
    pList->SetItemIndex(1);
    form.Show();
    // A standard list never asks.
    ClientWidget(pList)->grab();
    EXPECT_TRUE(pList->aItems.empty());
    pList->SetStyle(lbOwnerDrawFixed);
    // Grabbing the widget paints it at once, so the requests have arrived and the picture is
    // complete when the checks run.
    const QImage shown = ClientWidget(pList)->grab().toImage();
    EXPECT_EQ(pList->aItems, (std::vector<UINT>{0, 1, 2}));
    EXPECT_TRUE(pList->aStates[1] & odSelected);
    EXPECT_FALSE(pList->aStates[0] & odSelected);
    const RECT rc = pList->ItemRect(1);
    EXPECT_EQ(rc.bottom - rc.top, 16);
    // With items 16 pixels high, 8 below the top is the middle row of the item. The mask leaves
    // out the alpha byte.
    EXPECT_EQ(shown.pixel(5, rc.top + 8) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(5, pList->ItemRect(2).top + 8) & 0xFFFFFF, qRgb(0, 200, 0) & 0xFFFFFF);
}

TEST(StdCtrlsTest, CheckListsReportTheUsersTicksOnly)
{
    TForm form(nullptr);
    TCheckListBox* pList = new TCheckListBox(&form);
    for (const char* s : {"1min", "5min", "day"})
        pList->Items()->Add(s);
    form.Show();
    int iTicks = 0;
    pList->OnClickCheck = [&](TObject*) { iTicks++; };
    // A tick set by the program shows in Checked but does not raise OnClickCheck; only the change
    // made on the Qt item further down is counted.
    pList->SetChecked(2, true);
    EXPECT_TRUE(pList->Checked(2));
    EXPECT_EQ(iTicks, 0);
    auto* pQList = static_cast<QListWidget*>(pList->Widget());
    pQList->item(0)->setCheckState(Qt::Checked); // as a click on the box does
    EXPECT_EQ(iTicks, 1);
    EXPECT_TRUE(pList->Checked(0));
    EXPECT_FALSE(pList->Checked(1));
}

TEST(StdCtrlsTest, ComboBoxesReportTheirDropButton)
{
    TForm form(nullptr);
    TComboBox* pCombo = new TComboBox(&form);
    pCombo->SetBounds(0, 0, 120, 22);
    COMBOBOXINFO info{};
    // By the Win32 convention the caller fills in the structure's size before sending the message.
    info.cbSize = sizeof(info);
    ASSERT_EQ(SendMessage(pCombo->Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)), TRUE);
    // The button must lie in the right half of the box, which is 120 wide, and end within it.
    EXPECT_GT(info.rcButton.left, 60);
    EXPECT_LE(info.rcButton.right, 120);
    EXPECT_GT(info.rcButton.bottom, info.rcButton.top);
    EXPECT_EQ(info.hwndCombo, pCombo->Handle());
}

namespace {

// Qt's message handler is a plain function pointer that cannot capture anything, so the count has
// to live outside the test.
int g_nQtWarnings = 0;

void CountWarnings(QtMsgType eType, const QMessageLogContext&, const QString&)
{
    // The comparison adds 1 for a warning and 0 for other kinds of message. While this handler is
    // installed, Qt's messages are counted or dropped, not printed.
    g_nQtWarnings += eType == QtWarningMsg;
}

} // namespace

TEST(StdCtrlsTest, StockControlsWithoutAreaPaintNothing)
{
    TForm form(nullptr);
    TComboBox* pCombo = new TComboBox(&form);
    TEdit* pEdit = new TEdit(&form);
    form.Show();
    // Reset after the form is shown and just before the handler goes in, so only warnings from the
    // empty controls count.
    g_nQtWarnings = 0;
    const QtMessageHandler fnOld = qInstallMessageHandler(CountWarnings);
    // The casts give both elements one type, which a braced list in a range-based for needs.
    for (TControl* p : {static_cast<TControl*>(pCombo), static_cast<TControl*>(pEdit)}) {
        p->SetBounds(5, 5, 0, 0);
        p->Repaint();
    }
    qInstallMessageHandler(fnOld);
    EXPECT_EQ(g_nQtWarnings, 0);
}

TEST(StdCtrlsTest, KeysTypedIntoComboEditsAndGridEditorsReachTheFilterAsAnEdits)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    TComboBox* pCombo = new TComboBox(&form);
    TComboBox* pList = new TComboBox(&form);
    pList->SetStyle(csDropDownList);
    pList->SetTop(30);
    TStringGrid* pGrid = new TStringGrid(&form);
    pGrid->SetBounds(0, 60, 300, 150);
    pGrid->SetOptions(pGrid->Options() | goEditing);
    form.Show();
    // As the key filter does: keys pass into edits (the focused window answers a line count)
    // and characters typed elsewhere are taken; or, when asked to, every key is taken.
    bool bTakeAll = false;
    std::vector<std::pair<HWND, UINT>> aSeen;
    // Returning true takes the message, so the control does not get it. The filter notes each key
    // message before deciding, so messages it takes are recorded too.
    SetMessageFilter([&](MSG& msg) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR)
            return false;
        aSeen.emplace_back(msg.hwnd, msg.message);
        const bool bEdit = SendMessage(GetFocus(), EM_GETLINECOUNT, 0, 0) >= 1;
        return bTakeAll || (!bEdit && msg.message == WM_CHAR);
    });
    // A combo box in the drop-down list style has no edit field, so it answers 0 and the filter
    // does not treat it as an edit.
    EXPECT_EQ(SendMessage(pList->Handle(), EM_GETLINECOUNT, 0, 0), 0);

    pCombo->SetFocus();
    ProcessMessages();
    // The filter asks the focused window, so the focus must really be on the combo box before a
    // key is sent.
    ASSERT_EQ(GetFocus(), pCombo->Handle());
    PressKey(pCombo, Qt::Key_A, QStringLiteral("a"));
    const HWND hCombo = pCombo->Handle();
    // Keys typed into the combo box's edit field are reported under the handle of the combo box
    // itself, the key press first and then its character.
    EXPECT_EQ(aSeen, (std::vector<std::pair<HWND, UINT>>{{hCombo, WM_KEYDOWN}, {hCombo, WM_CHAR}}));
    EXPECT_EQ(pCombo->Text(), "a");
    bTakeAll = true;
    PressKey(pCombo, Qt::Key_B, QStringLiteral("b"));
    // The filter took the "b", so the text stays as it was.
    EXPECT_EQ(pCombo->Text(), "a");
    bTakeAll = false;

    pGrid->SetFocus();
    pGrid->SetCol(1);
    pGrid->SetRow(2);
    pGrid->SetEditorMode(true);
    ProcessMessages();
    // The open cell editor is an ordinary Qt line edit inside the grid's widget. It is found there
    // so that key events can be sent to it directly.
    QLineEdit* pEditor = pGrid->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(pEditor, nullptr);
    const HWND hEditor = GetFocus();
    ASSERT_NE(hEditor, pGrid->Handle()); // the editor is a window of its own
    EXPECT_EQ(SendMessage(hEditor, EM_GETLINECOUNT, 0, 0), 1);
    aSeen.clear();
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(pEditor, &x);
    EXPECT_EQ(aSeen, (std::vector<std::pair<HWND, UINT>>{{hEditor, WM_KEYDOWN}, {hEditor, WM_CHAR}}));
    // The typed character is in the cell at column 1, row 2 at once, while the editor is still
    // open.
    EXPECT_EQ(pGrid->Cells(1, 2), "x");
    bTakeAll = true;
    QKeyEvent y(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    QApplication::sendEvent(pEditor, &y);
    EXPECT_EQ(pGrid->Cells(1, 2), "x");
    // Two entries come from "x" and only one from "y": once the key press is taken, no character
    // message follows.
    EXPECT_EQ(aSeen.size(), 3u);
    // A moving key the filter takes does not reach the grid either.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // If the grid saw this key it could leave row 2 or close the editor, so both are checked.
    QApplication::sendEvent(pEditor, &down);
    EXPECT_EQ(pGrid->Row(), 2);
    EXPECT_TRUE(pGrid->EditorMode());
    // The filter refers to local variables of this test, so it is removed before they go out of
    // scope.
    SetMessageFilter(nullptr);
}
