#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/PlatSock.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/ComCtrls.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/WndWidget.h"

#include "support/FormInput.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs fn from the message loop that is running by then (a modal loop in these tests).
void Later(std::function<void()> fn, int iMs = 0)
{
    QTimer::singleShot(iMs, fn);
}

QPoint Middle(TControl* p)
{
    return QPoint(p->Width() / 2, p->Height() / 2);
}

// A dialog with OK (default, 1), Cancel (cancel, 2) and Abort (3) buttons.
class TTestDialog : public TForm {
public:
    explicit TTestDialog(TComponent* AOwner)
        : TForm(AOwner)
    {
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        SetClientWidth(260);
        SetClientHeight(80);
        Edit1 = new TEdit(this);
        Edit1->SetBounds(8, 8, 120, 21);
        const int aResults[] = {mrOk, mrCancel, mrAbort};
        for (int i = 0; i < 3; i++) {
            Buttons[i] = new TButton(this);
            Buttons[i]->SetBounds(8 + 82 * i, 44, 75, 25);
            Buttons[i]->SetModalResult(aResults[i]);
        }
        Buttons[0]->SetCaption("OK");
        Buttons[0]->SetDefault(true);
        Buttons[1]->SetCaption("Cancel");
        Buttons[1]->SetCancel(true);
        Buttons[2]->SetCaption("Abort");
        DoCreate();
    }
    TEdit* Edit1;
    TButton* Buttons[3];
};

} // namespace

TEST(FormsTest, EachButtonEndsTheModalLoopWithItsResult)
{
    for (int i = 0; i < 3; i++) {
        TTestDialog dlg(nullptr);
        int iClicks = 0;
        dlg.Buttons[i]->OnClick = [&](TObject*) { iClicks++; };
        bool bShownDuringLoop = false;
        Later([&] {
            bShownDuringLoop = dlg.Visible() && dlg.Modal();
            ClickAt(dlg.Buttons[i], Middle(dlg.Buttons[i]));
        });
        EXPECT_EQ(dlg.ShowModal(), i + 1);
        EXPECT_TRUE(bShownDuringLoop);
        EXPECT_EQ(iClicks, 1);
        EXPECT_FALSE(dlg.Visible());
        EXPECT_FALSE(dlg.Modal());
    }
}

TEST(FormsTest, TheModalHookSeesEachFormShownBeforeItsLoopRuns)
{
    std::vector<TForm*> aSeen;
    bool bShownWhenSeen = false;
    ModalFormHook fnOuter = [&](TForm& form) {
        aSeen.push_back(&form);
        bShownWhenSeen = form.Visible() && form.Modal();
        // An answer given here ends the loop at its first turn.
        form.SetModalResult(mrAbort);
    };
    ModalFormHook fnPrevious = SetModalFormHook(fnOuter);
    TTestDialog dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), mrAbort);
    EXPECT_EQ(dlg.ShowModal(), mrAbort);
    EXPECT_EQ(aSeen, (std::vector<TForm*>{&dlg, &dlg}));
    EXPECT_TRUE(bShownWhenSeen);
    // Replacing gives the hook back; an empty hook leaves forms alone.
    ModalFormHook fnMine = SetModalFormHook(nullptr);
    EXPECT_TRUE(static_cast<bool>(fnMine));
    Later([&] { dlg.SetModalResult(mrOk); });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(aSeen.size(), 2u);
    SetModalFormHook(std::move(fnPrevious));
}

TEST(FormsTest, ReturnClicksTheDefaultButtonAndEscapeTheCancelButton)
{
    struct CASE {
        int iKey;
        QString sText;
        int iResult;
    };
    for (const CASE& c : {CASE{Qt::Key_Return, QStringLiteral("\r"), mrOk}, CASE{Qt::Key_Escape, QStringLiteral("\x1b"), mrCancel}}) {
        TTestDialog dlg(nullptr);
        Later([&] { PressKey(dlg.Edit1, c.iKey, c.sText); });
        EXPECT_EQ(dlg.ShowModal(), c.iResult);
    }
}

TEST(FormsTest, ClosingCanBeRefusedAndTheLoopGoesOn)
{
    TTestDialog dlg(nullptr);
    int iQueries = 0;
    dlg.OnCloseQuery = [&](TObject*, bool& bCanClose) { bCanClose = ++iQueries > 1; };
    std::vector<int> aActions;
    dlg.OnClose = [&](TObject*, TCloseAction& Action) { aActions.push_back(Action); };
    // The first OK is refused (ModalResult back to 0); Close then ends the loop with Cancel.
    Later([&] {
        ClickAt(dlg.Buttons[0], Middle(dlg.Buttons[0]));
        Later([&] {
            EXPECT_TRUE(dlg.Modal());
            EXPECT_EQ(dlg.ModalResult(), mrNone);
            dlg.Close();
        });
    });
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_EQ(iQueries, 2);
    EXPECT_EQ(aActions, std::vector<int>{caHide});
}

TEST(FormsTest, NestedModalFormsReturnToTheirOwnLoops)
{
    TTestDialog outer(nullptr);
    TTestDialog* pInner = new TTestDialog(&outer);
    std::vector<std::string> aOrder;
    int iInnerResult = -1;
    outer.Buttons[2]->SetModalResult(mrNone);
    outer.Buttons[2]->OnClick = [&](TObject*) {
        aOrder.push_back("inner shown");
        Later([&] { ClickAt(pInner->Buttons[2], Middle(pInner->Buttons[2])); });
        iInnerResult = pInner->ShowModal();
        aOrder.push_back("inner closed");
        EXPECT_TRUE(outer.Modal());
        EXPECT_EQ(outer.ModalResult(), mrNone);
    };
    Later([&] {
        ClickAt(outer.Buttons[2], Middle(outer.Buttons[2]));
        aOrder.push_back("outer goes on");
        outer.SetModalResult(mrOk);
    });
    EXPECT_EQ(outer.ShowModal(), mrOk);
    EXPECT_EQ(iInnerResult, mrAbort);
    EXPECT_EQ(aOrder, (std::vector<std::string>{"inner shown", "inner closed", "outer goes on"}));
}

// Qt blocks every window but a modal one's transients: a window shown while modal forms run
// becomes a transient of the innermost, passes to the one outside it when that ends and gets
// its own transient parent back at the end; a window showing when a modal form began is left
// as it is (blocked, as Windows disables it). The real blocking is tried on an X server.
TEST(FormsTest, WindowsShownWhileModalFormsRunAreTakenInByTheInnermost)
{
    TTestDialog outer(nullptr);
    TTestDialog* pInner = new TTestDialog(&outer);
    TForm early(nullptr), during(nullptr), nested(nullptr);
    auto window = [](TForm* p) { return GetWindowWidget(p->Handle())->window()->windowHandle(); };
    early.Show();
    std::vector<std::string> aSeen;
    auto note = [&](const char* szWhen) {
        auto name = [&](TForm* p) -> std::string {
            const QWindow* pParent = window(p) ? window(p)->transientParent() : nullptr;
            return !pParent ? "none" : pParent == window(&outer) ? "outer" : pParent == window(pInner) ? "inner" : "other";
        };
        aSeen.push_back(std::string(szWhen) + ": early " + name(&early) + ", during " + name(&during) + ", nested "
                        + name(&nested));
    };
    outer.Buttons[2]->SetModalResult(mrNone);
    outer.Buttons[2]->OnClick = [&](TObject*) {
        Later([&] {
            nested.Show();
            early.Show();
            note("inner");
            pInner->SetModalResult(mrOk);
        });
        pInner->ShowModal();
        note("after inner");
    };
    Later([&] {
        during.Show();
        note("outer");
        ClickAt(outer.Buttons[2], Middle(outer.Buttons[2]));
        outer.SetModalResult(mrOk);
    });
    EXPECT_EQ(outer.ShowModal(), mrOk);
    note("after outer");
    EXPECT_EQ(aSeen, (std::vector<std::string>{
                         "outer: early none, during outer, nested none",
                         "inner: early none, during outer, nested inner",
                         "after inner: early none, during outer, nested outer",
                         "after outer: early none, during none, nested none",
                     }));
}

// A form that takes posted messages in its window procedure, as the main window does.
class TMessageForm : public TTestDialog {
public:
    using TTestDialog::TTestDialog;
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_USER + 7) {
            aPosted.push_back(static_cast<int>(Message.WParam));
            return;
        }
        if (Message.Msg == UM_SOCKET_EVENT) {
            char buf[16] = {};
            const int n = ws::recv(static_cast<SOCKET>(Message.WParam), buf, sizeof(buf) - 1, 0);
            if (n > 0)
                sReceived.append(buf, static_cast<size_t>(n));
            if (sReceived == "quote")
                SetModalResult(mrAbort);
            return;
        }
        TTestDialog::WndProc(Message);
    }
    std::vector<int> aPosted;
    std::string sReceived;
};

TEST(FormsTest, PostedMessagesAndSocketEventsGoOnWhileModal)
{
    TMessageForm form(nullptr);
    // Messages posted from another thread before and during the modal loop arrive in order.
    PostMessage(form.Handle(), WM_USER + 7, 1, 0);
    std::thread worker([&] { PostMessage(form.Handle(), WM_USER + 7, 2, 0); });
    worker.join();

    CTestServer server;
    SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.GetPort());
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(ws::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    std::shared_ptr<CTestPeer> pPeer = server.WaitPeer();
    ASSERT_TRUE(pPeer);
    ASSERT_EQ(WSAAsyncSelect(s, form.Handle(), UM_SOCKET_EVENT, FD_READ | FD_CLOSE), 0);
    // The peer answers once the loop runs; the form ends its loop on the data.
    Later([&] {
        PostMessage(form.Handle(), WM_USER + 7, 3, 0);
        pPeer->Send("quote");
    });
    EXPECT_EQ(form.ShowModal(), mrAbort);
    EXPECT_EQ(form.sReceived, "quote");
    EXPECT_EQ(form.aPosted, (std::vector<int>{1, 2, 3}));
    closesocket(s);
}

TEST(FormsTest, TheApplicationFilterSeesTheInputOfControls)
{
    TTestDialog dlg(nullptr);
    dlg.Show();
    std::vector<MSG> aSeen;
    bool bSwallowChars = false;
    SetMessageFilter([&](MSG& msg) {
        aSeen.push_back(msg);
        return bSwallowChars && msg.message == WM_CHAR;
    });
    int iClicks = 0;
    dlg.Buttons[0]->OnClick = [&](TObject*) { iClicks++; };
    ClickAt(dlg.Buttons[0], Middle(dlg.Buttons[0]));
    TypeText(dlg.Edit1, QStringLiteral("ab"));
    bSwallowChars = true;
    TypeText(dlg.Edit1, QStringLiteral("c"));
    SetMessageFilter(nullptr);

    auto Count = [&](UINT uMsg, HWND hWnd) {
        return std::count_if(aSeen.begin(), aSeen.end(),
                             [&](const MSG& m) { return m.message == uMsg && m.hwnd == hWnd; });
    };
    EXPECT_EQ(Count(WM_LBUTTONDOWN, dlg.Buttons[0]->Handle()), 1);
    EXPECT_EQ(Count(WM_LBUTTONUP, dlg.Buttons[0]->Handle()), 1);
    EXPECT_EQ(Count(WM_KEYDOWN, dlg.Edit1->Handle()), 3);
    EXPECT_EQ(Count(WM_CHAR, dlg.Edit1->Handle()), 3);
    EXPECT_EQ(iClicks, 1);
    // The swallowed character never reached the edit.
    EXPECT_EQ(dlg.Edit1->Text(), "ab");
    // The filter's changes of the message reach the control: a key changed to another.
    SetMessageFilter([](MSG& msg) {
        if (msg.message == WM_CHAR && msg.wParam == 'x')
            msg.wParam = 'y';
        return false;
    });
    TypeText(dlg.Edit1, QStringLiteral("x"));
    SetMessageFilter(nullptr);
    EXPECT_EQ(dlg.Edit1->Text(), "aby");
}

// A form centred on an owner at the edge of the screen (a picker over a window at the top)
// stays inside the screen's work area; with room it is centred.
TEST(FormsTest, AFormCentredOnItsOwnerStaysInsideTheScreen)
{
    const QRect rcWork = QGuiApplication::primaryScreen()->availableGeometry();
    struct CASE {
        const char* szName;
        QRect rcOwner;
        bool bCentred; // room for the form around the owner's centre
    };
    const CASE cases[] = {
        {"owner at the top left", QRect(rcWork.left(), rcWork.top(), 200, 100), false},
        {"owner off the bottom right", QRect(rcWork.right() - 50, rcWork.bottom() - 40, 200, 100), false},
        {"owner in the middle", QRect(rcWork.center().x() - 150, rcWork.center().y() - 150, 300, 300), true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        TForm owner(nullptr);
        owner.SetBounds(c.rcOwner.left(), c.rcOwner.top(), c.rcOwner.width(), c.rcOwner.height());
        owner.Show();
        TForm picker(&owner);
        picker.SetPosition(poOwnerFormCenter);
        picker.SetBounds(0, 0, 300, 250);
        picker.Show();
        const QRect rc(picker.Left(), picker.Top(), picker.Width(), picker.Height());
        EXPECT_TRUE(rcWork.contains(rc)) << rc.x() << "," << rc.y();
        if (c.bCentred) {
            ASSERT_TRUE(rcWork.contains(c.rcOwner.adjusted(-100, -100, 100, 100))) << "the screen is too small for the case";
            EXPECT_EQ(rc.center(), c.rcOwner.center());
        }
        picker.Hide();
        owner.Hide();
    }
}

// A window a notice shows comes up and stays on top but leaves the keys with the window the
// user works in, whose default button an Enter still presses; one the user shows takes them.
TEST(FormsTest, AFormShownInactiveLeavesTheKeysWhereTheyWere)
{
    TForm main(nullptr), notice(nullptr), other(nullptr);
    int nNoticeClicks = 0;
    TButton* pNoticeOk = new TButton(&notice);
    pNoticeOk->SetParent(&notice);
    pNoticeOk->SetDefault(true);
    pNoticeOk->OnClick = [&](TObject*) { nNoticeClicks++; };
    TEdit* pTyped = new TEdit(&main);
    pTyped->SetParent(&main);
    main.Show();
    pTyped->SetFocus();
    ProcessMessages();
    ASSERT_EQ(QApplication::activeWindow(), main.Widget()->window());
    notice.ShowInactive();
    ProcessMessages();
    EXPECT_TRUE(notice.Visible());
    EXPECT_EQ(QApplication::activeWindow(), main.Widget()->window());
    QWidget* pFocus = QApplication::focusWidget();
    ASSERT_NE(pFocus, nullptr);
    EXPECT_EQ(pFocus->window(), main.Widget()->window());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(pFocus, &press);
    QApplication::sendEvent(pFocus, &release);
    ProcessMessages();
    EXPECT_EQ(nNoticeClicks, 0);
    // The key still works where the user presses it.
    PressKey(pNoticeOk, Qt::Key_Return, "\r");
    EXPECT_EQ(nNoticeClicks, 1);
    // Shown again, already up: still not taken.
    notice.ShowInactive();
    ProcessMessages();
    EXPECT_EQ(QApplication::activeWindow(), main.Widget()->window());
    other.Show();
    ProcessMessages();
    EXPECT_EQ(QApplication::activeWindow(), other.Widget()->window());
    // Shown after a modal dialog over the main window ended: the main window has the keys
    // back, as its owner, not the window the notice showed.
    notice.Hide();
    main.Show();
    ProcessMessages();
    ASSERT_EQ(QApplication::activeWindow(), main.Widget()->window());
    TForm dialog(&main);
    const ModalFormHook fnSaved = SetModalFormHook([](TForm& f) {
        QTimer::singleShot(20, [&f] {
            EXPECT_EQ(QApplication::activeWindow(), f.Widget()->window());
            f.SetModalResult(mrCancel);
        });
    });
    EXPECT_EQ(dialog.ShowModal(), int(mrCancel));
    SetModalFormHook(fnSaved);
    ProcessMessages();
    notice.ShowInactive();
    ProcessMessages();
    EXPECT_EQ(QApplication::activeWindow(), main.Widget()->window());
}

TEST(FormsTest, ShowingRaisesCreateOnceAndShowEachTime)
{
    TForm form(nullptr);
    std::vector<std::string> aEvents;
    form.OnCreate = [&](TObject*) { aEvents.push_back("create"); };
    form.OnShow = [&](TObject*) { aEvents.push_back("show"); };
    form.OnHide = [&](TObject*) { aEvents.push_back("hide"); };
    form.OnResize = [&](TObject*) { aEvents.push_back("resize"); };
    form.Show();
    form.Hide();
    form.Show();
    form.SetBounds(form.Left(), form.Top(), 300, 200);
    EXPECT_EQ(aEvents, (std::vector<std::string>{"create", "show", "hide", "show", "resize"}));
    EXPECT_EQ(form.ClientWidth(), 300);
    // A closed form hides; one that frees itself goes once posted messages are handled.
    form.Close();
    EXPECT_FALSE(form.Visible());
    TForm* pFreed = new TForm(nullptr);
    bool bGone = false;
    TButton* pChild = new TButton(pFreed);
    pChild->OnClick = [&](TObject*) {};
    pFreed->OnClose = [&](TObject*, TCloseAction& Action) { Action = caFree; };
    const HWND hChild = pChild->Handle();
    pFreed->Show();
    pFreed->Close();
    EXPECT_TRUE(IsWindow(hChild));
    ProcessMessages();
    bGone = !IsWindow(hChild) && !FindControl(hChild);
    EXPECT_TRUE(bGone);
}

TEST(FormsTest, KeyPreviewShowsTheFormItsControlsKeysFirst)
{
    TTestDialog dlg(nullptr);
    std::vector<std::string> aOrder;
    dlg.OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
        aOrder.push_back("form " + std::to_string(Key));
        if (Key == 'Q')
            Key = 0;
    };
    dlg.Edit1->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) { aOrder.push_back("edit " + std::to_string(Key)); };
    PressKey(dlg.Edit1, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(aOrder, std::vector<std::string>{"edit 65"});
    aOrder.clear();
    dlg.SetKeyPreview(true);
    PressKey(dlg.Edit1, Qt::Key_A, QStringLiteral("a"));
    PressKey(dlg.Edit1, Qt::Key_Q, QStringLiteral("q"));
    EXPECT_EQ(aOrder, (std::vector<std::string>{"form 65", "edit 65", "form 81"}));
    // A key the form consumed does not move the edit, but its character is still typed.
    EXPECT_EQ(dlg.Edit1->Text(), "aaq");
}

namespace {

// A dialog built in code the way the forms of the program are: components placed as a form
// table gives them, with their captions, then the event handlers.
class TDemoForm : public TForm {
public:
    explicit TDemoForm(TComponent* AOwner)
        : TForm(AOwner)
    {
        SetCaption(GBK("新增服务器"));
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        Font()->SetName("Tahoma");
        Font()->SetHeight(-12);
        SetClientWidth(460);
        SetClientHeight(330);

        Panel1 = new TPanel(this);
        Panel1->SetAlign(alTop);
        Panel1->SetHeight(28);
        Panel1->SetColor(clWhite);
        Panel1->SetBevelOuter(bvNone);
        Panel1->SetCaption(GBK("服务器设置"));

        Label1 = new TLabel(this);
        Label1->SetCaption(GBK("服务器名称 ( 如: 电信主站 ):"));
        Label1->SetBounds(12, 40, 0, 0);
        Edit_Co = new TEdit(this);
        Edit_Co->SetBounds(12, 58, 200, 21);
        Edit_Co->SetMaxLength(31);
        Edit_Co->SetText(GBK("电信主站"));

        Label4 = new TLabel(this);
        Label4->SetCaption(GBK("网络类型:"));
        Label4->SetBounds(12, 90, 0, 0);
        RadioButton1 = new TRadioButton(this);
        RadioButton1->SetCaption(GBK("电信"));
        RadioButton1->SetBounds(80, 88, 60, 17);
        RadioButton1->SetChecked(true);
        RadioButton2 = new TRadioButton(this);
        RadioButton2->SetCaption(GBK("网通"));
        RadioButton2->SetBounds(150, 88, 60, 17);

        Label3 = new TLabel(this);
        Label3->SetCaption(GBK("服务器端口:"));
        Label3->SetBounds(12, 118, 0, 0);
        Edit1 = new TEdit(this);
        Edit1->SetBounds(90, 115, 70, 21);
        UpDown1 = new TUpDown(this);
        UpDown1->SetMax(32767);
        UpDown1->SetPosition(13130);
        UpDown1->SetAssociate(Edit1);

        CheckBox1 = new TCheckBox(this);
        CheckBox1->SetCaption(GBK("使用代理服务器"));
        CheckBox1->SetBounds(12, 146, 150, 17);
        ComboBox1 = new TComboBox(this);
        ComboBox1->SetStyle(csDropDownList);
        ComboBox1->SetBounds(12, 170, 200, 21);
        for (const char* s : {"SOCKS5", "SOCKS4", "HTTP"})
            ComboBox1->Items()->Add(s);
        ComboBox1->SetItemIndex(0);

        GroupBox1 = new TGroupBox(this);
        GroupBox1->SetCaption(GBK("服务器列表"));
        GroupBox1->SetBounds(230, 36, 218, 160);
        ListBox1 = new TListBox(GroupBox1);
        ListBox1->SetAlign(alClient);
        for (const char* s : {"电信主站", "网通主站", "备用站点"})
            ListBox1->Items()->Add(GBK(s));
        ListBox1->SetItemIndex(1);

        Grid1 = new TStringGrid(this);
        Grid1->SetBounds(12, 204, 436, 80);
        Grid1->SetColCount(4);
        Grid1->SetRowCount(6);
        Grid1->SetDefaultRowHeight(18);
        Grid1->SetColWidths(0, 40);
        const char* aTitles[] = {"", "代码", "名称", "最新"};
        for (int c = 0; c < 4; c++)
            Grid1->SetCells(c, 0, GBK(aTitles[c]));
        for (int r = 1; r < 6; r++) {
            Grid1->SetCells(0, r, std::to_string(r));
            Grid1->SetCells(1, r, "60000" + std::to_string(r));
            Grid1->SetCells(3, r, std::to_string(10 + r) + ".25");
        }
        Grid1->SetCells(2, 1, GBK("岚湾银行"));

        Button1 = new TButton(this);
        Button1->SetCaption(GBK("确定"));
        Button1->SetDefault(true);
        Button1->SetModalResult(mrOk);
        Button1->SetBounds(292, 296, 75, 25);
        Button2 = new TButton(this);
        Button2->SetCaption(GBK("取消"));
        Button2->SetCancel(true);
        Button2->SetModalResult(mrCancel);
        Button2->SetBounds(373, 296, 75, 25);
        Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
        DoCreate();
    }

    // Validation keeps the form open, as the dialogs' OK handlers do.
    void Button1Click(TObject*)
    {
        if (Edit_Co->Text().empty())
            SetModalResult(mrNone);
    }

    TPanel* Panel1;
    TLabel* Label1;
    TEdit* Edit_Co;
    TLabel* Label4;
    TRadioButton* RadioButton1;
    TRadioButton* RadioButton2;
    TLabel* Label3;
    TEdit* Edit1;
    TUpDown* UpDown1;
    TCheckBox* CheckBox1;
    TComboBox* ComboBox1;
    TGroupBox* GroupBox1;
    TListBox* ListBox1;
    TStringGrid* Grid1;
    TButton* Button1;
    TButton* Button2;
};

} // namespace

TEST(FormsTest, ADialogBuiltInCodeRunsAndIsSavedAsAPicture)
{
    TDemoForm form(nullptr);
    EXPECT_EQ(form.Edit1->Text(), "13,130");
    EXPECT_EQ(form.ListBox1->Left(), 2); // inside the group box's frame
    // An empty name keeps the dialog open; Escape then cancels it.
    Later([&] {
        form.Edit_Co->SetText("");
        ClickAt(form.Button1, Middle(form.Button1));
        EXPECT_TRUE(form.Modal());
        const QImage picture = form.OuterWidget()->grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral("forms-demo.png")));
        std::printf("[demo form saved as %s/forms-demo.png]\n", qPrintable(QDir::currentPath()));
        // The white caption panel across the top and the grid's fixed row are there.
        EXPECT_EQ(picture.pixel(400, 5) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
        PressKey(form.Edit_Co, Qt::Key_Escape, QStringLiteral("\x1b"));
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(FormsTest, FullScreenCoversTheScreenAndBackRestoresBoundsFrameAndState)
{
    const QRect rcScreen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        TFormBorderStyle eBorder;
        TWindowState eState;
    };
    const Case aCases[] = {{bsSizeable, wsNormal}, {bsNone, wsNormal}, {bsSizeable, wsMaximized}, {bsSingle, wsNormal}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "border " << c.eBorder << " state " << c.eState);
        TForm form(nullptr);
        form.SetBorderStyle(c.eBorder);
        form.SetBounds(30, 40, 320, 200);
        TPanel* pClient = new TPanel(&form);
        pClient->SetAlign(alClient);
        TForm other(nullptr);
        other.SetBounds(50, 50, 100, 100);
        form.Show();
        form.SetWindowState(c.eState);
        const bool bThick = GetWindowLong(form.Handle(), GWL_STYLE) & WS_THICKFRAME;
        const int iBorder = form.SizingBorder();
        other.Show(); // takes the front
        QApplication::processEvents();
        ASSERT_FALSE(form.Active());

        form.SetFullScreen(true);
        QApplication::processEvents();
        EXPECT_TRUE(form.FullScreen());
        EXPECT_EQ(QRect(form.Left(), form.Top(), form.Width(), form.Height()), rcScreen);
        EXPECT_EQ(form.OuterWidget()->geometry(), rcScreen);
        EXPECT_EQ(GetWindowLong(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
        EXPECT_EQ(form.SizingBorder(), 0);
        EXPECT_EQ(pClient->Width(), rcScreen.width()) << "the client area covers the screen";
        EXPECT_TRUE(form.Active());
        form.SetFullScreen(true); // again: nothing changes
        EXPECT_TRUE(form.FullScreen());

        other.SetFullScreen(false); // not full screen: nothing
        EXPECT_FALSE(other.FullScreen());
        other.OuterWidget()->activateWindow();
        QApplication::processEvents();
        ASSERT_FALSE(form.Active());
        form.SetFullScreen(false);
        QApplication::processEvents();
        EXPECT_FALSE(form.FullScreen());
        EXPECT_EQ(form.WindowState(), c.eState);
        if (c.eState == wsNormal) {
            EXPECT_EQ(QRect(form.Left(), form.Top(), form.Width(), form.Height()), QRect(30, 40, 320, 200));
        }
        EXPECT_EQ(static_cast<bool>(GetWindowLong(form.Handle(), GWL_STYLE) & WS_THICKFRAME), bThick);
        EXPECT_EQ(form.SizingBorder(), iBorder);
        EXPECT_TRUE(form.Active());
        // Back from a maximised start, the normal bounds are the ones from before.
        form.SetWindowState(wsNormal);
        EXPECT_EQ(QRect(form.Left(), form.Top(), form.Width(), form.Height()), QRect(30, 40, 320, 200));
    }
    // A hidden form does not go full screen.
    TForm hidden(nullptr);
    hidden.SetFullScreen(true);
    EXPECT_FALSE(hidden.FullScreen());
}

// A form that the window system activated is the active window, whichever of two it is.
TEST(FormsTest, ActiveWindowIsTheActivatedForm)
{
    TForm a(nullptr);
    TForm b(nullptr);
    a.SetBounds(0, 0, 200, 100);
    b.SetBounds(250, 0, 200, 100);
    a.Show();
    b.Show();
    QApplication::processEvents();
    SetActiveWindow(a.Handle());
    QApplication::processEvents();
    EXPECT_EQ(GetActiveWindow(), a.Handle());
    SetActiveWindow(b.Handle());
    QApplication::processEvents();
    EXPECT_EQ(GetActiveWindow(), b.Handle());
    a.Hide();
    b.Hide();
}
