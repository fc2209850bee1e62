#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"
#include "platform/forms/StdCtrls.h"

#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <QTextEdit>

#include <vector>

namespace {

QPoint MiddleOf(const RECT& rc)
{
    return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

} // namespace

TEST(ComCtrlsTest, PageControlsShowTheActivePageAndHideHiddenTabs)
{
    TForm form(nullptr);
    TPageControl* pPages = new TPageControl(&form);
    pPages->SetBounds(0, 0, 300, 200);
    TTabSheet* aSheets[3];
    for (int i = 0; i < 3; i++) {
        aSheets[i] = new TTabSheet(&form);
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
    const RECT rcDisplay = pPages->DisplayRect();
    EXPECT_EQ(aSheets[0]->Left(), rcDisplay.left);
    EXPECT_EQ(aSheets[0]->Width(), rcDisplay.right - rcDisplay.left);
    // The user's change asks first and reports after; the program's raises nothing.
    std::vector<std::string> aEvents;
    bool bAllow = false;
    pPages->OnChanging = [&](TObject*, bool& AllowChange) {
        aEvents.push_back("changing");
        AllowChange = bAllow;
    };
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
    EXPECT_EQ(pPages->TabIndex(), -1);
    EXPECT_EQ(aEvents, (std::vector<std::string>{"changing", "changing", "change 2"}));
    // Deleting a page leaves the others.
    delete aSheets[1];
    EXPECT_EQ(pPages->PageCount(), 2);
    EXPECT_EQ(pPages->ActivePage(), aSheets[0]);
}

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
    EXPECT_EQ(pTabs->IndexOfTabAt(rc1.left + 1, rc1.top + 1), 1);
    const RECT rcBody = pTabs->DisplayRect();
    EXPECT_EQ((std::vector<int>{pMemo->Left(), pMemo->Top(), pMemo->Left() + pMemo->Width(), pMemo->Top() + pMemo->Height()}),
              (std::vector<int>{rcBody.left, rcBody.top, rcBody.right, rcBody.bottom}));
    EXPECT_GT(rcBody.top, rc0.bottom);
    int iChanges = 0;
    pTabs->OnChange = [&](TObject*) { iChanges++; };
    PressKey(pTabs, Qt::Key_Right);
    EXPECT_EQ(pTabs->TabIndex(), 1);
    EXPECT_EQ(iChanges, 1);
}

TEST(ComCtrlsTest, UpDownsStepTheirEditsWithinTheRange)
{
    TForm form(nullptr);
    TEdit* pEdit = new TEdit(&form);
    pEdit->SetBounds(10, 10, 80, 21);
    TUpDown* pUpDown = new TUpDown(&form);
    pUpDown->SetMax(1000);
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
    const QPoint ptDown(5, pUpDown->Height() - 3);
    ClickAt(pUpDown, ptUp);
    ClickAt(pUpDown, ptUp);
    ClickAt(pUpDown, ptUp); // stays at Max
    EXPECT_EQ(pEdit->Text(), "1,000");
    EXPECT_EQ(pUpDown->Position(), 1000);
    // The text the user typed is the position.
    pEdit->SetText("20");
    ClickAt(pUpDown, ptDown);
    EXPECT_EQ(pUpDown->Position(), 19);
    pUpDown->SetWrap(true);
    pUpDown->SetPosition(0);
    ClickAt(pUpDown, ptDown);
    EXPECT_EQ(pUpDown->Position(), 1000);
    EXPECT_EQ(aClicks, (std::vector<int>{btNext, btNext, btNext, btPrev, btPrev}));
}

TEST(ComCtrlsTest, TreeViewsHoldNodesWithData)
{
    TForm form(nullptr);
    TTreeView* pTree = new TTreeView(&form);
    TTreeNodes* pNodes = pTree->Items();
    int aGroups[2] = {1, 2};
    TTreeNode* pGroup = pNodes->AddObject(nullptr, GBK("其它"), &aGroups[0]);
    TTreeNode* pGroup2 = pNodes->AddObject(pGroup, "B", &aGroups[1]);
    TTreeNode* pChild = pNodes->AddChild(pGroup, "MACD");
    pNodes->AddChild(pGroup, "KDJ");
    EXPECT_EQ(pNodes->Count(), 4);
    EXPECT_EQ(pGroup->Count(), 2);
    EXPECT_EQ(pChild->Parent(), pGroup);
    EXPECT_EQ(pChild->Level(), 1);
    EXPECT_EQ(pGroup2->Index(), 1);
    EXPECT_EQ(pGroup2->Data(), &aGroups[1]);
    EXPECT_EQ(pNodes->Item(1), pChild); // depth first
    std::vector<std::string> aChanges;
    pTree->OnChange = [&](TObject*, TTreeNode* Node) { aChanges.push_back(Node ? Node->Text() : "none"); };
    pChild->SetSelected(true);
    EXPECT_EQ(pTree->Selected(), pChild);
    pGroup->Delete(); // with its children
    EXPECT_EQ(pNodes->Count(), 1);
    EXPECT_EQ(pNodes->GetFirstNode(), pGroup2);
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
        pText->SetText("see http://example.com/a now");
    }
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_NOTIFY) {
            const auto* pLink = reinterpret_cast<const ENLINK*>(Message.LParam);
            if (pLink->nmhdr.code == EN_LINK && pLink->msg == WM_LBUTTONDOWN) {
                char buf[64] = {};
                TEXTRANGE range{pLink->chrg, buf};
                SendMessage(pLink->nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
                aLinks.push_back(buf);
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

TEST(ComCtrlsTest, RichEditsReportLinkPressesToTheirParent)
{
    TLinkForm form(nullptr);
    form.Show();
    auto* pEdit = static_cast<QTextEdit*>(form.pText->Widget());
    QTextCursor cursor(pEdit->document());
    cursor.setPosition(8); // inside the address
    const QPoint ptLink = pEdit->cursorRect(cursor).center();
    cursor.setPosition(1);
    const QPoint ptText = pEdit->cursorRect(cursor).center();
    // Without detection and the event mask nothing is reported.
    ClickAt(form.pText, ptLink);
    EXPECT_TRUE(form.aLinks.empty());
    SendMessage(form.pText->Handle(), EM_AUTOURLDETECT, 1, 0);
    SendMessage(form.pText->Handle(), EM_SETEVENTMASK, 0, ENM_LINK);
    ClickAt(form.pText, ptText);
    ClickAt(form.pText, ptLink);
    EXPECT_EQ(form.aLinks, std::vector<std::string>{"http://example.com/a"});
    // A range read with a short buffer never passes one byte per character.
    form.pText->SetText(GBK("中文"));
    char buf[3] = {'x', 'x', 'x'};
    TEXTRANGE range{{0, 2}, buf};
    EXPECT_EQ(SendMessage(form.pText->Handle(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), 2);
    EXPECT_EQ(std::string(buf), GBK("中"));
}

TEST(ComCtrlsTest, ImageListsCutStripsAndDrawWithTheMask)
{
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    strip.setPixel(20, 5, qRgb(0, 0, 255));
    TImageList list(nullptr);
    EXPECT_EQ(list.AddMasked(strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    TForm form(nullptr);
    form.SetColor(clWhite);
    form.Show();
    form.Repaint();
    list.Draw(form.Canvas(), 10, 10, 1);
    const QImage image = GetWindowBuffer(form.Handle());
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
    SYSTEMTIME stWas = pCalendar->Date();
    for (const CASE& c : aCases) {
        SYSTEMTIME stSet{};
        stSet.wYear = c.wYear;
        stSet.wMonth = c.wMonth;
        stSet.wDay = c.wDay;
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
    ProcessMessages();

    auto* pView = pCalendar->Widget()->findChild<QTableView*>();
    ASSERT_NE(pView, nullptr);
    // Row 0 holds the day names; May 2024 begins on a Wednesday, so row 4 column 3 (from
    // Sunday) is the 22nd.
    const QRect rcCell = pView->visualRect(pView->model()->index(4, 3));
    const QPoint pt = rcCell.center();
    QWidget* pViewport = pView->viewport();
    const QPointF ptGlobal = pViewport->mapToGlobal(QPointF(pt));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pt), ptGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pt), ptGlobal, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pViewport, &press);
    QApplication::sendEvent(pViewport, &release);
    EXPECT_EQ(iClicks, 1);
    const SYSTEMTIME stGot = pCalendar->Date();
    EXPECT_EQ(stGot.wMonth, 5);
    EXPECT_EQ(stGot.wDay, 22);
}
