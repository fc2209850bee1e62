/*
 * Drives the form controls the way a user would, with synthesized clicks, key presses and pointer
 * moves, and checks what they report back. A test builds its own form, gives the controls that
 * form or another control as owner, and in most cases shows the form before it reads rectangles,
 * since click points are taken from the laid-out control. Handlers append to local vectors, so the
 * expected list proves which events came, in what order, and that no others did. Drawing is
 * checked by reading pixels from the window buffer. Text passes through GBK literals because the
 * controls hold GBK bytes, while the Qt widgets underneath hold Unicode.
 */
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"
#include "platform/forms/StdCtrls.h"

#include "support/FormInput.h"

#include "platform/forms/Desktop.h"
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>

#include <vector>

namespace {

// Integer halves are enough here: for edges 10 and 11 the result is 10, still inside a rectangle
// one pixel wide.
QPoint MiddleOf(const RECT& rc)
{
    return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

} // namespace

// Page indexes and tab indexes part ways once a tab is hidden. With page 1 hidden, tab 0 is page 0
// and tab 1 is page 2, which is why a click on tab 1 must end at page index 2.
TEST(ComCtrlsTest, PageControlsShowTheActivePageAndHideHiddenTabs)
{
    TForm form(nullptr);
    TPageControl* pPages = new TPageControl(&form);
    pPages->SetBounds(0, 0, 300, 200);
    TTabSheet* aSheets[3];
    for (int i = 0; i < 3; i++) {
        aSheets[i] = new TTabSheet(&form);
        // The form owns the sheet; this call is what makes it a page, and the order of the calls
        // gives the page index.
        aSheets[i]->SetPageControl(pPages);
        aSheets[i]->SetCaption(std::string(GBK("页")) + std::to_string(i));
    }
    aSheets[1]->SetTabVisible(false);
    form.Show();
    EXPECT_EQ(pPages->PageCount(), 3);
    EXPECT_EQ(pPages->TabCount(), 2);
    EXPECT_EQ(pPages->ActivePageIndex(), 0);
    EXPECT_TRUE(aSheets[0]->Visible());
    EXPECT_FALSE(aSheets[2]->Visible());
    // The active page must start at the display rectangle's left edge and be exactly as wide.
    const RECT rcDisplay = pPages->DisplayRect();
    EXPECT_EQ(aSheets[0]->Left(), rcDisplay.left);
    EXPECT_EQ(aSheets[0]->Width(), rcDisplay.right - rcDisplay.left);
    // The user's change asks first and reports after; the program's raises nothing.
    std::vector<std::string> aEvents;
    // Starts as a refusal, so the first click has to leave page 0 active and the second, after the
    // flag is turned, goes through.
    bool bAllow = false;
    pPages->OnChanging = [&](TObject*, bool& AllowChange) {
        aEvents.push_back("changing");
        AllowChange = bAllow;
    };
    // Reads the index inside the handler, so "change 2" also proves that the new page is already
    // active when the event comes.
    pPages->OnChange = [&](TObject*) { aEvents.push_back("change " + std::to_string(pPages->ActivePageIndex())); };
    ClickAt(pPages, MiddleOf(pPages->TabRect(1)));
    EXPECT_EQ(pPages->ActivePageIndex(), 0);
    bAllow = true;
    ClickAt(pPages, MiddleOf(pPages->TabRect(1)));
    EXPECT_EQ(pPages->ActivePageIndex(), 2);
    EXPECT_EQ(pPages->TabIndex(), 1);
    pPages->SetActivePageIndex(1); // a page with a hidden tab can still be shown
    EXPECT_TRUE(aSheets[1]->Visible());
    EXPECT_FALSE(aSheets[2]->Visible());
    // No tab stands for page 1, so there is no tab index to give while it is active.
    EXPECT_EQ(pPages->TabIndex(), -1);
    // The refused click gives the first entry and the allowed one the next two;
    // SetActivePageIndex(1) adds none.
    EXPECT_EQ(aEvents, (std::vector<std::string>{"changing", "changing", "change 2"}));
    // Deleting a page leaves the others.
    delete aSheets[1];
    EXPECT_EQ(pPages->PageCount(), 2);
    // The deleted page was the active one, so the control has to choose another, and here that is
    // page 0.
    EXPECT_EQ(pPages->ActivePage(), aSheets[0]);
}

// Checks that tabs lie side by side without a gap, that an alClient child takes exactly the body
// below them, and that the arrow keys change the tab.
TEST(ComCtrlsTest, TabControlsLayTabsOutAndFillTheirBody)
{
    TForm form(nullptr);
    TTabControl* pTabs = new TTabControl(&form);
    pTabs->SetBounds(0, 0, 300, 200);
    pTabs->Tabs()->Add(GBK("快捷键"));
    pTabs->Tabs()->Add(GBK("帮助"));
    TMemo* pMemo = new TMemo(pTabs);
    pMemo->SetAlign(alClient);
    form.Show();
    EXPECT_EQ(pTabs->TabIndex(), 0);
    const RECT rc0 = pTabs->TabRect(0);
    const RECT rc1 = pTabs->TabRect(1);
    EXPECT_EQ(rc0.right, rc1.left);
    EXPECT_EQ(rc0.top, rc1.top);
    EXPECT_GT(rc1.right - rc1.left, 0);
    // One pixel in from the corner: the second tab's left edge equals the first one's right edge,
    // so this point must belong to tab 1.
    EXPECT_EQ(pTabs->IndexOfTabAt(rc1.left + 1, rc1.top + 1), 1);
    const RECT rcBody = pTabs->DisplayRect();
    // Four edges are compared as one list, so a failure prints them all at once.
    EXPECT_EQ((std::vector<int>{pMemo->Left(), pMemo->Top(), pMemo->Left() + pMemo->Width(), pMemo->Top() + pMemo->Height()}),
              (std::vector<int>{rcBody.left, rcBody.top, rcBody.right, rcBody.bottom}));
    EXPECT_GT(rcBody.top, rc0.bottom);
    int iChanges = 0;
    pTabs->OnChange = [&](TObject*) { iChanges++; };
    // One key press must both move the tab and raise OnChange once; the handler was attached after
    // the form was shown, so nothing earlier is counted.
    PressKey(pTabs, Qt::Key_Right);
    EXPECT_EQ(pTabs->TabIndex(), 1);
    EXPECT_EQ(iChanges, 1);
}

// Follows the position and the edit's text together: stepping up to Max, stepping from typed text,
// and wrapping round at the lower end.
TEST(ComCtrlsTest, UpDownsStepTheirEditsWithinTheRange)
{
    TForm form(nullptr);
    TEdit* pEdit = new TEdit(&form);
    pEdit->SetBounds(10, 10, 80, 21);
    TUpDown* pUpDown = new TUpDown(&form);
    pUpDown->SetMax(1000);
    // Two steps below Max, so that the third click up is the one that meets the limit.
    pUpDown->SetPosition(998);
    pUpDown->SetAssociate(pEdit);
    form.Show();
    // The buttons sit at the edit's right end, which gives up their width.
    EXPECT_EQ(pUpDown->Left(), 10 + 80 - pUpDown->Width());
    EXPECT_EQ(pEdit->Width(), 80 - pUpDown->Width());
    EXPECT_EQ(pEdit->Text(), "998");
    std::vector<int> aClicks;
    pUpDown->OnClick = [&](TObject*, TUDBtnType Button) { aClicks.push_back(Button); };
    const QPoint ptUp(5, 2);
    // The lower button is reached from the control's bottom edge, so its height must be final; the
    // form is already shown here.
    const QPoint ptDown(5, pUpDown->Height() - 3);
    ClickAt(pUpDown, ptUp);
    ClickAt(pUpDown, ptUp);
    ClickAt(pUpDown, ptUp); // stays at Max
    // The position is written with a thousands separator, so 1000 reads as "1,000" in the edit.
    EXPECT_EQ(pEdit->Text(), "1,000");
    EXPECT_EQ(pUpDown->Position(), 1000);
    // The text the user typed is the position.
    pEdit->SetText("20");
    ClickAt(pUpDown, ptDown);
    // The position was 1000 before the text was set; 19 shows that the click read 20 from the edit
    // and stepped from there.
    EXPECT_EQ(pUpDown->Position(), 19);
    pUpDown->SetWrap(true);
    pUpDown->SetPosition(0);
    ClickAt(pUpDown, ptDown);
    // With Wrap on, a step down from 0 goes to Max instead of staying.
    EXPECT_EQ(pUpDown->Position(), 1000);
    // Five clicks give five events: the one that could not move past Max is reported as well.
    EXPECT_EQ(aClicks, (std::vector<int>{btNext, btNext, btNext, btPrev, btPrev}));
}

// Up and Down in the associated edit step as the buttons do; the edit sees neither key, and
// other keys reach it as before.
TEST(ComCtrlsTest, UpDownsStepFromTheArrowKeysOfTheirEdits)
{
    TForm form(nullptr);
    TEdit* pEdit = new TEdit(&form);
    pEdit->SetBounds(10, 10, 80, 21);
    TUpDown* pUpDown = new TUpDown(&form);
    pUpDown->SetMax(1000);
    pUpDown->SetPosition(999);
    pUpDown->SetAssociate(pEdit);
    form.Show();
    // The keys go to the edit, not to the up-down, which has to catch them on their way.
    pEdit->SetFocus();
    std::vector<int> aClicks;
    pUpDown->OnClick = [&](TObject*, TUDBtnType Button) { aClicks.push_back(Button); };
    std::vector<WORD> aEditKeys;
    // Records the keys that do get through to the edit, so an empty list means the up-down took
    // the arrows.
    pEdit->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) { aEditKeys.push_back(Key); };
    PressKey(pEdit, Qt::Key_Up);
    EXPECT_EQ(pEdit->Text(), "1,000");
    PressKey(pEdit, Qt::Key_Up); // stays at Max
    EXPECT_EQ(pEdit->Text(), "1,000");
    PressKey(pEdit, Qt::Key_Down);
    PressKey(pEdit, Qt::Key_Down);
    EXPECT_EQ(pEdit->Text(), "998");
    // The second Up changed nothing at 1,000 but is still reported as btNext, as with a click on
    // the button.
    EXPECT_EQ(aClicks, (std::vector<int>{btNext, btNext, btPrev, btPrev}));
    EXPECT_TRUE(aEditKeys.empty());
    // The typed text is where the next step starts.
    SendMessage(pEdit->Handle(), EM_SETSEL, 0, -1);
    // The whole text is selected, so the digit replaces "998" and the edit holds "5", from which
    // Down gives 4.
    TypeText(pEdit, QStringLiteral("5"));
    EXPECT_EQ(aEditKeys, (std::vector<WORD>{WORD('5')}));
    PressKey(pEdit, Qt::Key_Down);
    EXPECT_EQ(pEdit->Text(), "4");
    // A disabled up-down does not step; an edit left by its up-down gets its keys back.
    pUpDown->SetEnabled(false);
    PressKey(pEdit, Qt::Key_Up);
    EXPECT_EQ(pEdit->Text(), "4");
    pUpDown->SetEnabled(true);
    TEdit* pOther = new TEdit(&form);
    pOther->SetBounds(10, 40, 80, 21);
    pUpDown->SetAssociate(pOther);
    // Drops the keys recorded so far, so that the next check sees just the one sent after the edit
    // lost its up-down.
    aEditKeys.clear();
    PressKey(pEdit, Qt::Key_Up);
    EXPECT_EQ(pEdit->Text(), "4");
    EXPECT_EQ(aEditKeys, (std::vector<WORD>{WORD(VK_UP)}));
    PressKey(pOther, Qt::Key_Up);
    // The position stays with the up-down when it moves to another edit: it was 4, so Up gives 5
    // there.
    EXPECT_EQ(pOther->Text(), "5");
    // Deleted while still attached: the edit must go on taking keys, and its text stays as it is.
    delete pUpDown;
    PressKey(pOther, Qt::Key_Up);
    EXPECT_EQ(pOther->Text(), "5");
}

// Builds two top-level nodes, the first with two children, then deletes the first while one of its
// children is selected.
TEST(ComCtrlsTest, TreeViewsHoldNodesWithData)
{
    TForm form(nullptr);
    TTreeView* pTree = new TTreeView(&form);
    TTreeNodes* pNodes = pTree->Items();
    int aGroups[2] = {1, 2};
    TTreeNode* pGroup = pNodes->AddObject(nullptr, GBK("其它"), &aGroups[0]);
    // AddObject takes a node to stand beside, so "B" becomes a sibling at index 1; AddChild below
    // takes the parent instead.
    TTreeNode* pGroup2 = pNodes->AddObject(pGroup, "B", &aGroups[1]);
    TTreeNode* pChild = pNodes->AddChild(pGroup, "MACD");
    pNodes->AddChild(pGroup, "KDJ");
    EXPECT_EQ(pNodes->Count(), 4);
    EXPECT_EQ(pGroup->Count(), 2);
    EXPECT_EQ(pChild->Parent(), pGroup);
    EXPECT_EQ(pChild->Level(), 1);
    EXPECT_EQ(pGroup2->Index(), 1);
    // Compares addresses: a node keeps the pointer it was given, so the object behind it has to
    // outlive its use through Data.
    EXPECT_EQ(pGroup2->Data(), &aGroups[1]);
    // Children come before the next sibling, so the order is the first group, MACD, KDJ, B, and
    // item 1 is MACD.
    EXPECT_EQ(pNodes->Item(1), pChild); // depth first
    std::vector<std::string> aChanges;
    // Node can be null, so the handler must test it before reading its text.
    pTree->OnChange = [&](TObject*, TTreeNode* Node) { aChanges.push_back(Node ? Node->Text() : "none"); };
    pChild->SetSelected(true);
    EXPECT_EQ(pTree->Selected(), pChild);
    pGroup->Delete(); // with its children
    // The group and its two children leave four less three. From here pGroup and pChild point to
    // deleted nodes and must not be used.
    EXPECT_EQ(pNodes->Count(), 1);
    EXPECT_EQ(pNodes->GetFirstNode(), pGroup2);
    // Looks at the first change only; what the deletion of the selected node reports is left open.
    EXPECT_EQ(aChanges.front(), "MACD");
}

namespace {

// A form that takes link notifications of its text box, as the text views do.
class TLinkForm : public TForm {
public:
    explicit TLinkForm(TComponent* AOwner)
        : TForm(AOwner)
    {
        pText = new TRichEdit(this);
        pText->SetBounds(0, 0, 300, 100);
        // The address takes characters 4 up to, but not including, 24; the tests below choose
        // their click positions by this.
        pText->SetText("see http://example.com/a now");
    }
    // Takes a button press on a link, asks the sender for the characters in the reported range,
    // and keeps them in aLinks. Other messages go on to the base class.
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_NOTIFY) {
            const auto* pLink = reinterpret_cast<const ENLINK*>(Message.LParam);
            // The code is tested before msg because the fields after the header belong to the link
            // notification alone; other notifications share just the header.
            if (pLink->nmhdr.code == EN_LINK && pLink->msg == WM_LBUTTONDOWN) {
                char buf[64] = {};
                TEXTRANGE range{pLink->chrg, buf};
                SendMessage(pLink->nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
                aLinks.push_back(buf);
                // A nonzero result tells the rich edit that the press has been dealt with, and
                // returning here keeps the base class from handling it again.
                Message.Result = 1;
                return;
            }
        }
        TForm::WndProc(Message);
    }
    TRichEdit* pText;
    std::vector<std::string> aLinks;
};

} // namespace

// Link reports depend on two settings, detection and the event mask, and go to the parent window,
// so a form with its own WndProc receives them.
TEST(ComCtrlsTest, RichEditsReportLinkPressesToTheirParent)
{
    TLinkForm form(nullptr);
    form.Show();
    auto* pEdit = static_cast<QTextEdit*>(form.pText->Widget());
    QTextCursor cursor(pEdit->document());
    cursor.setPosition(8); // inside the address
    // Qt gives the caret rectangle in the view's own coordinates, which turns a character position
    // into a point to click.
    const QPoint ptLink = pEdit->cursorRect(cursor).center();
    cursor.setPosition(1);
    const QPoint ptText = pEdit->cursorRect(cursor).center();
    // Without detection and the event mask nothing is reported.
    ClickAt(form.pText, ptLink);
    EXPECT_TRUE(form.aLinks.empty());
    SendMessage(form.pText->Handle(), EM_AUTOURLDETECT, 1, 0);
    SendMessage(form.pText->Handle(), EM_SETEVENTMASK, 0, ENM_LINK);
    // The click on plain text comes first and must add nothing; the list below then holds one
    // entry, not two.
    ClickAt(form.pText, ptText);
    ClickAt(form.pText, ptLink);
    EXPECT_EQ(form.aLinks, std::vector<std::string>{"http://example.com/a"});
    // A range read with a short buffer never passes one byte per character.
    form.pText->SetText(GBK("中文"));
    // Filled with 'x' so that a terminator found later must have been written by the call. Two
    // characters allow two bytes and a terminator, which is three in all, although the GBK text
    // needs four.
    char buf[3] = {'x', 'x', 'x'};
    TEXTRANGE range{{0, 2}, buf};
    EXPECT_EQ(SendMessage(form.pText->Handle(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), 2);
    // The first character takes both bytes; the second is left out whole.
    EXPECT_EQ(std::string(buf), GBK("中"));
}

// Cuts one wide image into several and checks that pixels of the mask colour are not drawn.
TEST(ComCtrlsTest, ImageListsCutStripsAndDrawWithTheMask)
{
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    // Column 20 falls in the second 16-pixel image, at its column 4, which is where the drawn
    // pixel is looked for below.
    strip.setPixel(20, 5, qRgb(0, 0, 255));
    TImageList list(nullptr);
    // The result is the index of the first image added, 0 for an empty list, while the strip adds
    // three.
    EXPECT_EQ(list.AddMasked(strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    TForm form(nullptr);
    form.SetColor(clWhite);
    form.Show();
    // The form is painted before the direct drawing, so the background is in the buffer and does
    // not cover the image afterwards.
    form.Repaint();
    list.Draw(form.Canvas(), 10, 10, 1);
    const QImage image = GetWindowBuffer(form.Handle());
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(image.pixel(10 + 4, 10 + 5) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF); // masked out
}

TEST(ComCtrlsTest, MonthCalendarOpensOnTodayAndTakesOnlyRealDays)
{
    TForm form(nullptr);
    auto* pCalendar = new TMonthCalendar(&form);
    pCalendar->SetParent(&form);
    SYSTEMTIME stToday{};
    GetLocalTime(&stToday);
    SYSTEMTIME st = pCalendar->Date();
    EXPECT_EQ(st.wYear, stToday.wYear);
    EXPECT_EQ(st.wMonth, stToday.wMonth);
    EXPECT_EQ(st.wDay, stToday.wDay);
    EXPECT_EQ(st.wDayOfWeek, stToday.wDayOfWeek);

    // One date to set, whether the calendar should take it, and the weekday it should then report,
    // counted from Sunday as 0.
    struct CASE {
        WORD wYear, wMonth, wDay;
        bool bTaken;
        WORD wDayOfWeek;
    };
    const CASE aCases[] = {
        {2024, 2, 29, true, 4},  // a leap day, a Thursday
        {2023, 2, 29, false, 0}, // no such day
        {2023, 13, 1, false, 0},
        {2023, 4, 31, false, 0},
        {0, 1, 1, false, 0},
        {1999, 12, 31, true, 5},
    };
    // Holds the date before each attempt. A refused date must leave it in place, so the four bad
    // dates in the middle all have to read back as 29 February 2024.
    SYSTEMTIME stWas = pCalendar->Date();
    for (const CASE& c : aCases) {
        SYSTEMTIME stSet{};
        stSet.wYear = c.wYear;
        stSet.wMonth = c.wMonth;
        stSet.wDay = c.wDay;
        // The weekday in stSet stays 0, so the right one read back must have been worked out from
        // the date.
        EXPECT_EQ(pCalendar->SetDate(stSet), c.bTaken) << c.wYear << "-" << c.wMonth << "-" << c.wDay;
        const SYSTEMTIME stGot = pCalendar->Date();
        const SYSTEMTIME stWant = c.bTaken ? stSet : stWas;
        EXPECT_EQ(stGot.wYear, stWant.wYear);
        EXPECT_EQ(stGot.wMonth, stWant.wMonth);
        EXPECT_EQ(stGot.wDay, stWant.wDay);
        if (c.bTaken) {
            EXPECT_EQ(stGot.wDayOfWeek, c.wDayOfWeek);
        }
        stWas = stGot;
    }
}

// Sends a press and a release to the calendar's inner table and expects one OnClick and the date
// of that cell.
TEST(ComCtrlsTest, MonthCalendarClickPicksTheDayUnderThePointer)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* pCalendar = new TMonthCalendar(&form);
    pCalendar->SetParent(&form);
    pCalendar->SetBounds(0, 0, 267, 154);
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 5;
    st.wDay = 1;
    pCalendar->SetDate(st);
    int iClicks = 0;
    pCalendar->OnClick = [&](TObject*) { iClicks++; };
    form.Show();
    // Lets waiting layout work finish, since the cell rectangle read below is valid only for a
    // laid-out table.
    ProcessMessages();

    auto* pView = pCalendar->Widget()->findChild<QTableView*>();
    ASSERT_NE(pView, nullptr);
    // Row 0 holds the day names; May 2024 begins on a Wednesday, so row 4 column 3 (from
    // Sunday) is the 22nd.
    const QRect rcCell = pView->visualRect(pView->model()->index(4, 3));
    // Wednesday is column 3: row 1 has the 1st, row 2 the 8th, row 3 the 15th and row 4 the 22nd.
    const QPoint pt = rcCell.center();
    // A Qt item view takes its mouse events through the viewport, and visualRect is in viewport
    // coordinates, so both events are sent there.
    QWidget* pViewport = pView->viewport();
    const QPointF ptGlobal = pViewport->mapToGlobal(QPointF(pt));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pt), ptGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A release lists the buttons still held after it, hence NoButton here and LeftButton in the
    // press.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pt), ptGlobal, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pViewport, &press);
    QApplication::sendEvent(pViewport, &release);
    EXPECT_EQ(iClicks, 1);
    const SYSTEMTIME stGot = pCalendar->Date();
    EXPECT_EQ(stGot.wMonth, 5);
    EXPECT_EQ(stGot.wDay, 22);
}

namespace {

// A flat bar of 25-pixel buttons: 0 a button, 1 a separator, 2..4 grouped check buttons,
// 5 hidden, 6 a plain check button, 7 a grouped check button after it (a group of its own),
// 8 disabled. Each button's Tag is its index.
struct CToolBarForm {
    CToolBarForm()
    {
        form.SetBounds(0, 0, 400, 100);
        form.SetColor(clWhite);
        pBar = new TToolBar(&form);
        pBar->SetFlat(true);
        pBar->SetButtonWidth(25);
        pBar->SetColor(clSilver);
        images.SetWidth(16);
        images.SetHeight(16);
        // Two 16-pixel pictures, red then blue. Buttons take the picture of their index modulo 2,
        // so even ones are red and odd ones blue.
        QImage strip(32, 16, QImage::Format_RGB32);
        strip.fill(QColor(255, 0, 0));
        for (int y = 0; y < 16; y++)
            for (int x = 16; x < 32; x++)
                strip.setPixel(x, y, qRgb(0, 0, 255));
        images.Add(strip);
        pBar->SetImages(&images);
        const TToolButtonStyle aStyles[] = {tbsButton, tbsSeparator, tbsCheck, tbsCheck, tbsCheck,
                                            tbsButton, tbsCheck,     tbsCheck, tbsButton};
        for (int i = 0; i < 9; i++) {
            auto* p = new TToolButton(pBar);
            p->SetStyle(aStyles[i]);
            p->Tag = i;
            p->SetImageIndex(i % 2);
            p->SetGrouped((i >= 2 && i <= 4) || i == 7);
            // The handler keeps this object's address, so a CToolBarForm must stay where it was
            // built and not be copied or moved.
            p->OnClick = [this](TObject* Sender) { aClicks.push_back(static_cast<TToolButton*>(Sender)->Tag); };
            aButtons.push_back(p);
        }
        aButtons[5]->SetVisible(false);
        aButtons[8]->SetEnabled(false);
        form.Show();
    }
    // Five pixels in is still inside a separator, which is 8 wide. The index must be that of a
    // shown button: a hidden one reports left 0, where button 0 lies.
    void Click(int i)
    {
        const RECT rc = aButtons[static_cast<size_t>(i)]->BoundsRect();
        ClickAt(pBar, QPoint(rc.left + 5, rc.top + 5));
    }
    // One character for each button in index order, 'v' for down: "...v....." means that only
    // button 3 is down.
    std::string Downs() const
    {
        std::string s;
        for (TToolButton* p : aButtons)
            s += p->Down() ? 'v' : '.';
        return s;
    }
    // Takes bar coordinates and drops the alpha byte, as kRed and kBlue do, so the values compare
    // directly.
    QRgb Pixel(int x, int y) { return GetWindowBuffer(pBar->Handle()).pixel(x, y) & 0xFFFFFF; }

    TForm form{nullptr};
    TImageList images{nullptr};
    TToolBar* pBar;
    // Plain pointers to buttons made with the bar as owner. A test that deletes one must also take
    // it out of here, because Downs reads them all.
    std::vector<TToolButton*> aButtons;
    std::vector<int> aClicks;
};

constexpr QRgb kRed = qRgb(255, 0, 0) & 0xFFFFFF;
constexpr QRgb kBlue = qRgb(0, 0, 255) & 0xFFFFFF;

} // namespace

// Goes from layout to clicking, then to changes made by the program, to a press that ends
// elsewhere, and last to showing and deleting buttons. The steps build on each other's state, so
// their order matters.
TEST(ComCtrlsTest, ToolBarsLayOutShownButtonsAndClickCheckAndGroupThem)
{
    CToolBarForm f;
    std::vector<LONG> aLefts;
    for (TToolButton* p : f.aButtons)
        aLefts.push_back(p->BoundsRect().left);
    // Buttons take 25 pixels and the separator 8: 25 + 8 = 33, then 58 and 83. The hidden button
    // takes no room, so button 6 follows button 4 at 108.
    EXPECT_EQ(aLefts, (std::vector<LONG>{0, 25, 33, 58, 83, 0, 108, 133, 158}));
    EXPECT_EQ(f.aButtons[0]->Width(), 25);
    EXPECT_EQ(f.aButtons[5]->Width(), 0) << "hidden";
    EXPECT_EQ(f.pBar->ButtonAt(30, 5), f.aButtons[1]);
    // The last button ends at 158 + 25 = 183, so 200 is bare bar.
    EXPECT_EQ(f.pBar->ButtonAt(200, 5), nullptr);

    struct Step { int iClick; const char* pszDowns; };
    // Each string is the state after that click, carried on from the step before. Button 6 is not
    // grouped and so divides 2 to 4 from 7, which is why clicking 2 leaves 7 down.
    const Step aSteps[] = {
        {0, "........."}, {3, "...v....."}, {4, "....v...."}, {4, "....v...."}, // the group keeps one down
        {6, "....v.v.."}, {6, "....v...."}, {7, "....v..v."}, {2, "..v....v."}, // 7 is a group of its own
        {8, "..v....v."}, {1, "..v....v."},                                       // disabled, separator
    };
    for (const Step& step : aSteps) {
        f.Click(step.iClick);
        EXPECT_EQ(f.Downs(), step.pszDowns) << "after clicking " << step.iClick;
    }
    // A click that changes nothing, the second one on 4, still counts; the disabled button and the
    // separator give none.
    EXPECT_EQ(f.aClicks, (std::vector<int>{0, 3, 4, 4, 6, 6, 7, 2}));
    // Down set by the program follows the group too; AllowAllUp lets a click raise it.
    f.aButtons[3]->SetDown(true);
    EXPECT_EQ(f.Downs(), "...v...v.");
    f.aButtons[3]->SetAllowAllUp(true);
    f.Click(3);
    EXPECT_EQ(f.Downs(), ".......v.");
    f.aButtons[0]->SetDown(true); // a plain button never stays down
    EXPECT_EQ(f.Downs(), ".......v.");
    // Pressed on one button and let go over another: no click.
    f.aClicks.clear();
    MousePress(f.pBar, QPoint(5, 5));
    // 60 lies in button 3, which starts at 58. The held button is passed along so the move counts
    // as a drag.
    MouseMoveTo(f.pBar, QPoint(60, 5), Qt::LeftButton);
    MouseRelease(f.pBar, QPoint(60, 5));
    EXPECT_TRUE(f.aClicks.empty());
    // Shown again, the hidden button takes its place and pushes the rest along.
    f.aButtons[5]->SetVisible(true);
    // The place straight after button 4, 83 + 25; button 6 moves on from 108 to 133.
    EXPECT_EQ(f.aButtons[5]->BoundsRect().left, 108);
    EXPECT_EQ(f.aButtons[6]->BoundsRect().left, 133);
    // A button deleted goes off the bar.
    delete f.aButtons[0];
    f.aButtons.erase(f.aButtons.begin());
    EXPECT_EQ(f.pBar->ButtonCount(), 8);
    // After the erase, entry 0 is the separator, which has moved up to the left edge.
    EXPECT_EQ(f.aButtons[0]->BoundsRect().left, 0);
}

// Records each drawing call with its state and stage, then turns default drawing off, first for
// the buttons and then for the whole bar, and checks both the calls and the pixels.
TEST(ComCtrlsTest, ToolBarsCustomDrawTheBarAndEachButtonWithItsState)
{
    CToolBarForm f;
    struct Call { int iButton; TCustomDrawState state; TCustomDrawStage stage; };
    std::vector<Call> aCalls;
    std::vector<TCustomDrawStage> aBarStages;
    bool bDefaultBar = true;
    bool bDefaultButtons = true;
    f.pBar->OnAdvancedCustomDraw = [&](TToolBar* Sender, const RECT& rc, TCustomDrawStage Stage, bool& DefaultDraw) {
        EXPECT_EQ(Sender, f.pBar);
        EXPECT_EQ(rc.right, f.pBar->ClientWidth());
        aBarStages.push_back(Stage);
        // DefaultDraw is answered before painting, when it can still decide whether the default
        // drawing follows.
        if (Stage == cdPrePaint)
            DefaultDraw = bDefaultBar;
    };
    f.pBar->OnAdvancedCustomDrawButton = [&](TToolBar*, TToolButton* Button, TCustomDrawState State,
                                             TCustomDrawStage Stage, bool& DefaultDraw) {
        aCalls.push_back({static_cast<int>(Button->Tag), State, Stage});
        if (Stage != cdPrePaint)
            return;
        DefaultDraw = bDefaultButtons;
        if (!bDefaultButtons && (State & (cdsSelected | cdsChecked | cdsHot))) {
            // The handler's own look: a green box over the button.
            TCanvas* pCanvas = f.pBar->Canvas();
            pCanvas->Brush()->Color = clLime;
            pCanvas->FillRect(Button->BoundsRect());
        }
    };
    // Empties the records first, so they describe one repaint and not the ones that pointer moves
    // may have caused.
    auto Paint = [&] {
        aCalls.clear();
        aBarStages.clear();
        f.pBar->Repaint();
    };
    // Gives -1 for a button that was not drawn at that stage, since 0 is a real state: neither
    // hot, pressed, checked nor disabled.
    auto StateOf = [&](int iButton, TCustomDrawStage stage) {
        for (const Call& c : aCalls)
            if (c.iButton == iButton && c.stage == stage)
                return static_cast<int>(c.state);
        return -1;
    };

    // Default drawing: the picture centred in the button (25 x 22, picture 16 x 16).
    f.aButtons[3]->SetDown(true);
    Paint();
    EXPECT_EQ(aBarStages, (std::vector<TCustomDrawStage>{cdPrePaint, cdPostPaint}));
    EXPECT_EQ(StateOf(5, cdPrePaint), -1) << "hidden buttons are not drawn";
    EXPECT_EQ(StateOf(3, cdPrePaint), static_cast<int>(cdsChecked));
    EXPECT_EQ(StateOf(3, cdPostPaint), static_cast<int>(cdsChecked));
    EXPECT_EQ(StateOf(8, cdPrePaint), static_cast<int>(cdsDisabled));
    EXPECT_EQ(StateOf(0, cdPrePaint), 0);
    // (25 - 16) / 2 gives 4 and (22 - 16) / 2 gives 3, so the picture covers columns 4 to 19 and
    // rows 3 to 18. The checks take both corners and the pixel just left of it.
    EXPECT_EQ(f.Pixel(4, 3), kRed);
    EXPECT_EQ(f.Pixel(3, 3), ColorToRGB(clSilver) & 0xFFFFFF);
    EXPECT_EQ(f.Pixel(19, 18), kRed);
    // A checked button's picture sits one pixel right and down.
    const int x3 = f.aButtons[3]->BoundsRect().left;
    EXPECT_EQ(f.Pixel(x3 + 4 + 1, 3 + 1), kBlue);
    EXPECT_NE(f.Pixel(x3 + 4, 3), kBlue);

    // Hot, then pressed: the states reach the handler.
    MouseMoveTo(f.pBar, QPoint(5, 5));
    Paint();
    EXPECT_EQ(StateOf(0, cdPrePaint), static_cast<int>(cdsHot));
    MousePress(f.pBar, QPoint(5, 5));
    Paint();
    EXPECT_EQ(StateOf(0, cdPrePaint), static_cast<int>(cdsHot | cdsSelected));
    MouseMoveTo(f.pBar, QPoint(60, 5), Qt::LeftButton); // held, off the button
    Paint();
    // Off the button, the held one loses both its hot and its pressed look, while button 3 under
    // the pointer turns hot but not pressed.
    EXPECT_EQ(StateOf(0, cdPrePaint), 0);
    EXPECT_EQ(StateOf(3, cdPrePaint), static_cast<int>(cdsChecked | cdsHot));
    MouseRelease(f.pBar, QPoint(60, 5));

    // The handler's drawing instead of the default one: no pictures, no post-paint.
    bDefaultButtons = false;
    Paint();
    EXPECT_EQ(StateOf(3, cdPostPaint), -1);
    // The release left the pointer over button 3, so it is still hot as well as checked and the
    // handler fills it.
    EXPECT_EQ(f.Pixel(x3 + 5, 4), ColorToRGB(clLime) & 0xFFFFFF) << "checked and hot: the handler's box";
    // Button 0 has none of the states the handler draws for, so the bar's own colour shows there.
    EXPECT_EQ(f.Pixel(4, 3), ColorToRGB(clSilver) & 0xFFFFFF) << "no picture";
    // A bar handler clearing DefaultDraw stops before the buttons.
    bDefaultBar = false;
    Paint();
    EXPECT_TRUE(aCalls.empty());
    EXPECT_EQ(aBarStages, (std::vector<TCustomDrawStage>{cdPrePaint}));
}

// HintAt gives the whole hint, while the tool tip shows just the part before the bar character.
TEST(ComCtrlsTest, ToolButtonHintsShowOverTheBarForTheButtonUnderThePointer)
{
    CToolBarForm f;
    f.pBar->SetShowHint(true);
    f.pBar->SetHint(GBK("工具栏"));
    f.aButtons[0]->SetHint(GBK("后退|返回上一画面"));
    f.aButtons[3]->SetHint("Day");
    EXPECT_EQ(f.pBar->HintAt(5, 5), GBK("后退|返回上一画面"));
    EXPECT_EQ(f.pBar->HintAt(60, 5), "Day");
    // 110 lies in button 6, which starts at 108 and has no hint; 300 is past the last button and
    // gives the same fallback.
    EXPECT_EQ(f.pBar->HintAt(110, 5), GBK("工具栏")) << "a button without a hint gives the bar's";
    EXPECT_EQ(f.pBar->HintAt(300, 5), GBK("工具栏"));
    MouseMoveTo(f.pBar, QPoint(5, 5));
    EXPECT_EQ(f.pBar->Widget()->toolTip(), QString::fromUtf8("后退"));
    MouseMoveTo(f.pBar, QPoint(60, 5));
    EXPECT_EQ(f.pBar->Widget()->toolTip(), QString::fromUtf8("Day"));
    EXPECT_EQ(f.pBar->HotButton(), f.aButtons[3]);
    // The pointer leaving the bar leaves no button hot.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.pBar->Widget(), &leave);
    QApplication::processEvents();
    EXPECT_EQ(f.pBar->HotButton(), nullptr);
}

// A hint is shown as typed, whatever it holds: the tool tip is never taken for markup.
TEST(ComCtrlsTest, HintsThatLookLikeMarkupShowAsTyped)
{
    // The text a tool tip shows: Qt renders it as rich text when it looks like markup.
    auto shown = [](const QString& sTip) {
        // Gives the text back unchanged when Qt would show it as plain; otherwise it renders the
        // markup, so a tag that took effect would be missing from the result.
        if (!Qt::mightBeRichText(sTip))
            return sTip;
        QTextDocument doc;
        doc.setHtml(sTip);
        return doc.toPlainText();
    };
    CToolBarForm f;
    f.pBar->SetShowHint(true);
    for (const char* szHint : {"<a href=\"file:///etc/passwd\">x</a>", "<img src=\"x.png\">", "<b>bold</b>", "A & B",
                               "后退"}) {
        SCOPED_TRACE(szHint);
        const QString sTyped = QString::fromUtf8(szHint);
        f.aButtons[0]->SetHint(GBK(szHint));
        MouseMoveTo(f.pBar, QPoint(5, 5));
        EXPECT_EQ(shown(f.pBar->Widget()->toolTip()), sTyped);
        MouseMoveTo(f.pBar, QPoint(300, 5));
        // The pointer already rests past the last button and does not move again, so the tip has
        // to take the new text from these setters.
        f.pBar->SetHint(GBK(szHint));
        f.pBar->SetShowHint(true);
        EXPECT_EQ(shown(f.pBar->Widget()->toolTip()), sTyped);
    }
}

// Runs one text through insertion, undo, cut, paste and clearing. Positions count characters, not
// GBK bytes, and a line break counts as one.
TEST(ComCtrlsTest, RichEditEditingCalls)
{
    TForm form(nullptr);
    auto* pEdit = new TRichEdit(&form);
    pEdit->SetBounds(0, 0, 300, 100);
    form.Show();
    pEdit->SetText(GBK("甲:C;\r\nB:1;"));
    EXPECT_FALSE(pEdit->CanUndo()) << "a text set by the program is no edit";
    // An insertion at the caret replaces the selection, as one undo step.
    pEdit->SetSelStart(2);
    pEdit->SetSelLength(1);
    pEdit->SetSelText(GBK("MA(乙)\r\n"));
    EXPECT_EQ(GbkToUtf8(pEdit->Text()), "甲:MA(乙)\r\n;\r\nB:1;");
    // The caret ends behind the inserted text: 2 + 5 characters + 1 line break = 8.
    EXPECT_EQ(pEdit->SelStart(), 8);
    ASSERT_TRUE(pEdit->CanUndo());
    pEdit->Undo();
    EXPECT_EQ(GbkToUtf8(pEdit->Text()), "甲:C;\r\nB:1;");
    // One Undo brought back the replaced "C" and removed the insertion together, and nothing is
    // left to undo.
    EXPECT_FALSE(pEdit->CanUndo());

    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(ClipboardHasText());
    pEdit->SetSelStart(0);
    pEdit->SetSelLength(4);
    pEdit->CutToClipboard();
    EXPECT_TRUE(ClipboardHasText());
    EXPECT_EQ(GbkToUtf8(pEdit->Text()), "\r\nB:1;");
    // The text has five positions, the break and four characters, so 7 is past the end and the
    // paste goes to the very end.
    pEdit->SetSelStart(7);
    pEdit->PasteFromClipboard();
    EXPECT_EQ(GbkToUtf8(pEdit->Text()), "\r\nB:1;甲:C;");
    pEdit->SetSelStart(0);
    // Covers the line break and the "B", which joins the two lines.
    pEdit->SetSelLength(2);
    pEdit->ClearSelection();
    EXPECT_EQ(GbkToUtf8(pEdit->Text()), ":1;甲:C;");

    // Kept visible without the focus: the inactive selection colours are the active ones.
    auto* pView = static_cast<QTextEdit*>(pEdit->Widget());
    pEdit->SetHideSelection(false);
    EXPECT_EQ(pView->palette().color(QPalette::Inactive, QPalette::Highlight),
              pView->palette().color(QPalette::Active, QPalette::Highlight));
    pEdit->UseFixedPitchFont();
    // QFontInfo describes the font Qt really found, not the one asked for.
    EXPECT_TRUE(QFontInfo(pView->font()).fixedPitch());
}

// Here the change event comes before the change, with the new index, and its flag can stop it.
TEST(ComCtrlsTest, TabSetsAskBeforeChangingAndScrollTabsThatDoNotFit)
{
    TForm form(nullptr);
    TTabSet* pTabs = new TTabSet(&form);
    pTabs->SetParent(&form);
    pTabs->SetBounds(0, 0, 200, 19);
    for (int i = 0; i < 12; i++)
        pTabs->Tabs()->Add(GBK("板块") + std::to_string(i));
    form.Show();
    std::vector<int> asked;
    bool bAllow = true;
    pTabs->OnChange = [&](TObject*, int iNew, bool& bAllowChange) {
        asked.push_back(iNew);
        bAllowChange = bAllow;
    };
    // A click on a tab asks with the new tab; a refusal keeps the current one.
    const RECT rc1 = pTabs->TabRect(1);
    ASSERT_GT(rc1.right, rc1.left);
    ClickAt(pTabs, QPoint(rc1.left + 3, 5));
    EXPECT_EQ(pTabs->TabIndex(), 1);
    bAllow = false;
    // A change by the program asks as well, so the refusal holds tab 1 and the 0 is recorded.
    pTabs->SetTabIndex(0);
    EXPECT_EQ(pTabs->TabIndex(), 1);
    EXPECT_EQ(asked, (std::vector<int> {1, 0}));
    // Twelve tabs do not fit in 200 pixels: the right arrow brings the next tab to the left.
    ASSERT_TRUE(pTabs->ArrowsShown());
    // The arrows cover the right end, and a point on them must not count as a tab.
    EXPECT_LT(pTabs->IndexOfTabAt(pTabs->Width() - 1, 5), 0);
    ClickAt(pTabs, QPoint(pTabs->Width() - TTabSet::ARROW_WIDTH / 2, 5));
    EXPECT_EQ(pTabs->FirstIndex(), 1);
    EXPECT_EQ(pTabs->IndexOfTabAt(3, 5), 1);
    // The left arrow stands just before the right one, so its middle is one and a half arrow
    // widths from the right edge.
    ClickAt(pTabs, QPoint(pTabs->Width() - TTabSet::ARROW_WIDTH - TTabSet::ARROW_WIDTH / 2, 5));
    EXPECT_EQ(pTabs->FirstIndex(), 0);
    // The current tab's colour is the selected colour.
    pTabs->SetSelectedColor(TColor(0x808000));
    EXPECT_EQ(pTabs->SelectedColor(), TColor(0x808000));
}
