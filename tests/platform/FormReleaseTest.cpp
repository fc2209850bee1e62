// Forms released, closed or deleted while their own events are still being handled.
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/MsgBox.h"

#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

// Handles the messages posted so far, and those they post in turn.
void RunPosted()
{
    for (int i = 0; i < 4; i++)
        ProcessMessages();
}

// Message boxes that stay up while the posted messages are handled, as a real box's nested
// loop does; fnInside runs inside each box before its loop (a worker or timer acting meanwhile).
class CNestedBoxes {
public:
    CNestedBoxes()
    {
        m_fnPrevious = SetMessageBoxRecorder([this](HWND, const std::string&, const std::string&, UINT) {
            iBoxes++;
            if (fnInside)
                std::exchange(fnInside, nullptr)();
            RunPosted();
            return IDOK;
        });
    }
    ~CNestedBoxes() { SetMessageBoxRecorder(std::move(m_fnPrevious)); }
    CNestedBoxes(const CNestedBoxes&) = delete;
    CNestedBoxes& operator=(const CNestedBoxes&) = delete;

    int iBoxes = 0;
    std::function<void()> fnInside;

private:
    MessageBoxRecorder m_fnPrevious;
};

QPoint Middle(TControl* p)
{
    return QPoint(p->Width() / 2, p->Height() / 2);
}

// A shown form with a button, an edit and a stopped timer, made on the heap to be released.
struct RELEASED_FORM {
    RELEASED_FORM()
    {
        pForm = new TForm(nullptr);
        pButton = new TButton(pForm);
        pButton->SetBounds(8, 8, 75, 25);
        pButton->SetCaption("Close");
        pEdit = new TEdit(pForm);
        pEdit->SetBounds(8, 40, 120, 21);
        pTimer = new TTimer(pForm);
        pTimer->SetEnabled(false);
        pTimer->SetInterval(1);
        hForm = pForm->Handle();
        hButton = pButton->Handle();
        pForm->Show();
        RunPosted();
    }
    bool Gone() const { return !IsWindow(hForm) && !FindControl(hForm) && !FindControl(hButton); }

    TForm* pForm;
    TButton* pButton;
    TEdit* pEdit;
    TTimer* pTimer;
    HWND hForm;
    HWND hButton;
};

} // namespace

// A handler that releases its form and then runs a nested loop (a message box, or the
// messages run by hand) finds the form and its controls still there afterwards; the form
// goes once the event is over.
TEST(FormReleaseTest, AFormReleasedByItsOwnHandlerLivesUntilTheEventIsOver)
{
    enum TRIGGER { tgButtonClick, tgReturnInEdit, tgTimer, tgMenuItem };
    enum HOW { hwRelease, hwCloseFree };
    enum NESTED { nsMessageBox, nsProcessMessages };
    struct CASE {
        const char* szName;
        TRIGGER trigger;
        HOW how;
        NESTED nested;
    };
    const CASE aCases[] = {
        {"click, Release, message box", tgButtonClick, hwRelease, nsMessageBox},
        {"click, Release, ProcessMessages", tgButtonClick, hwRelease, nsProcessMessages},
        {"click, Close with caFree, message box", tgButtonClick, hwCloseFree, nsMessageBox},
        {"Return in an edit, Release, message box", tgReturnInEdit, hwRelease, nsMessageBox},
        {"timer, Close with caFree, message box", tgTimer, hwCloseFree, nsMessageBox},
        {"main menu item, Release, message box", tgMenuItem, hwRelease, nsMessageBox},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.szName);
        CNestedBoxes boxes;
        RELEASED_FORM f;
        if (c.how == hwCloseFree)
            f.pForm->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
        int iHandled = 0;
        bool bThereAfterTheLoop = false;
        std::string sCaption;
        auto fnHandler = [&] {
            iHandled++;
            f.pTimer->SetEnabled(false);
            if (c.how == hwRelease)
                f.pForm->Release();
            else
                f.pForm->Close();
            if (c.nested == nsMessageBox)
                MessageBox(f.hForm, "Closing", "Test", MB_OK);
            else
                RunPosted();
            bThereAfterTheLoop = IsWindow(f.hForm) && IsWindow(f.hButton);
            // The handler goes on using its controls.
            sCaption = f.pButton->Caption() + f.pEdit->Text() + (f.pTimer->Enabled() ? "!" : "");
        };
        switch (c.trigger) {
        case tgButtonClick:
            f.pButton->OnClick = [&](TObject*) { fnHandler(); };
            ClickAt(f.pButton, Middle(f.pButton));
            break;
        case tgReturnInEdit:
            f.pEdit->SetText("typed");
            f.pEdit->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
                if (Key == VK_RETURN)
                    fnHandler();
            };
            f.pEdit->SetFocus();
            PressKey(f.pEdit, Qt::Key_Return, QStringLiteral("\r"));
            break;
        case tgTimer: {
            f.pTimer->OnTimer = [&](TObject*) { fnHandler(); };
            f.pTimer->SetEnabled(true);
            QElapsedTimer clock;
            clock.start();
            while (iHandled == 0 && clock.elapsed() < 5000)
                ProcessMessages();
            break;
        }
        case tgMenuItem: {
            TMainMenu* pMenu = new TMainMenu(f.pForm);
            TMenuItem* pItem = new TMenuItem(f.pForm);
            pItem->SetCaption("Close");
            pItem->OnClick = [&](TObject*) { fnHandler(); };
            pMenu->Items()->Add(pItem);
            f.pForm->SetMenu(pMenu);
            QMenuBar* pBar = f.pForm->OuterWidget()->findChild<QMenuBar*>();
            ASSERT_NE(pBar, nullptr);
            ASSERT_EQ(pBar->actions().size(), 1);
            pBar->actions()[0]->trigger();
            break;
        }
        }
        EXPECT_EQ(iHandled, 1);
        EXPECT_EQ(boxes.iBoxes, c.nested == nsMessageBox ? 1 : 0);
        EXPECT_TRUE(bThereAfterTheLoop);
        EXPECT_EQ(sCaption, c.trigger == tgReturnInEdit ? "Closetyped" : "Close");
        RunPosted();
        EXPECT_TRUE(f.Gone());
    }
}

// WM_CLOSE posted twice (a pane closed by the program and by the user): the second arrives
// while the first one's OnClose shows its box; both run on a live form, which then goes.
TEST(FormReleaseTest, APostedCloseWhoseHandlerShowsABoxFreesTheFormAfterwards)
{
    CNestedBoxes boxes;
    RELEASED_FORM f;
    std::vector<std::string> aCaptions;
    f.pForm->SetCaption("Pane");
    f.pForm->OnClose = [&](TObject*, TCloseAction& Action) {
        Action = caFree;
        MessageBox(f.hForm, "Save the layout?", "Test", MB_OK);
        aCaptions.push_back(f.pForm->Caption());
    };
    PostMessage(f.hForm, WM_CLOSE, 0, 0);
    PostMessage(f.hForm, WM_CLOSE, 0, 0);
    RunPosted();
    EXPECT_EQ(boxes.iBoxes, 2);
    EXPECT_EQ(aCaptions, (std::vector<std::string>{"Pane", "Pane"}));
    RunPosted();
    EXPECT_TRUE(f.Gone());
}

// Release while the form is modal ends its loop; the form goes once ShowModal has returned.
TEST(FormReleaseTest, AModalFormReleasedDuringItsLoopGoesAfterShowModalReturns)
{
    TForm* pDlg = new TForm(nullptr);
    const HWND hDlg = pDlg->Handle();
    bool bModalWhenReleased = false;
    QTimer::singleShot(0, [&] {
        bModalWhenReleased = pDlg->Modal();
        pDlg->Release();
    });
    EXPECT_EQ(pDlg->ShowModal(), mrCancel);
    EXPECT_TRUE(bModalWhenReleased);
    EXPECT_TRUE(IsWindow(hDlg));
    EXPECT_FALSE(pDlg->Visible());
    RunPosted();
    EXPECT_FALSE(IsWindow(hDlg));
}

// A dialog deleted with its owner while it is modal: ShowModal ends without touching it.
TEST(FormReleaseTest, AModalFormDeletedWithItsOwnerEndsItsLoop)
{
    TForm* pOwner = new TForm(nullptr);
    TForm* pDlg = new TForm(pOwner);
    const HWND hDlg = pDlg->Handle();
    QTimer::singleShot(0, [&] { delete pOwner; });
    EXPECT_EQ(pDlg->ShowModal(), mrCancel);
    EXPECT_FALSE(IsWindow(hDlg));
}

// A modal dialog whose button shows a box, and the box's loop closes or releases the dialog
// (a worker or timer doing it meanwhile): the click handler finishes on a live dialog,
// ShowModal returns, and a freed dialog goes afterwards.
TEST(FormReleaseTest, AModalDialogClosedFromInsideItsOwnMessageBox)
{
    enum HOW { hwRelease, hwCloseFree, hwClose };
    struct CASE {
        const char* szName;
        HOW how;
        bool bFreed;
    };
    const CASE aCases[] = {
        {"Release", hwRelease, true},
        {"Close with caFree", hwCloseFree, true},
        {"Close", hwClose, false},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.szName);
        CNestedBoxes boxes;
        RELEASED_FORM f;
        f.pForm->Hide();
        if (c.how == hwCloseFree)
            f.pForm->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
        std::string sAfterBox;
        f.pButton->OnClick = [&](TObject*) {
            boxes.fnInside = [&] {
                if (c.how == hwRelease)
                    f.pForm->Release();
                else
                    PostMessage(f.hForm, WM_CLOSE, 0, 0);
            };
            MessageBox(f.hForm, "Really?", "Test", MB_OK);
            sAfterBox = f.pButton->Caption();
        };
        QTimer::singleShot(0, [&] { ClickAt(f.pButton, Middle(f.pButton)); });
        EXPECT_EQ(f.pForm->ShowModal(), mrCancel);
        EXPECT_EQ(boxes.iBoxes, 1);
        EXPECT_EQ(sAfterBox, "Close");
        RunPosted();
        EXPECT_EQ(f.Gone(), c.bFreed);
        if (!c.bFreed)
            delete f.pForm;
    }
}

// Panes: forms inside the main form. Replacing a pane from the main form's handler frees it
// inside the handler's box (no event of the pane is running); a pane that releases itself
// from its own button waits for the click to end. The main form keeps its other children.
TEST(FormReleaseTest, APaneGoesAsSoonAsNoEventOfItsOwnIsRunning)
{
    CNestedBoxes boxes;
    TForm main(nullptr);
    main.SetBounds(0, 0, 400, 300);
    TButton* pReplace = new TButton(&main);
    pReplace->SetBounds(300, 8, 75, 25);
    auto fnNewPane = [&] {
        TForm* pPane = new TForm(&main);
        pPane->SetParent(&main);
        pPane->SetBounds(0, 0, 280, 200);
        pPane->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
        TButton* pClose = new TButton(pPane);
        pClose->SetBounds(8, 8, 75, 25);
        pPane->Show();
        return pPane;
    };
    main.Show();

    TForm* pPane = fnNewPane();
    HWND hPane = pPane->Handle();
    bool bGoneInsideTheBox = false;
    pReplace->OnClick = [&](TObject*) {
        PostMessage(hPane, WM_CLOSE, 0, 0);
        MessageBox(main.Handle(), "Replace the pane?", "Test", MB_OK);
        bGoneInsideTheBox = !IsWindow(hPane);
        pReplace->SetCaption("Replaced");
    };
    ClickAt(pReplace, Middle(pReplace));
    EXPECT_TRUE(bGoneInsideTheBox);
    EXPECT_EQ(pReplace->Caption(), "Replaced");
    EXPECT_EQ(main.ControlCount(), 1);

    pPane = fnNewPane();
    hPane = pPane->Handle();
    TButton* pClose = static_cast<TButton*>(pPane->Controls(0));
    bool bThereAfterTheBox = false;
    pClose->OnClick = [&](TObject*) {
        pPane->Close();
        MessageBox(hPane, "Closing", "Test", MB_OK);
        bThereAfterTheBox = IsWindow(hPane);
        pClose->SetCaption("Closed");
    };
    ClickAt(pClose, Middle(pClose));
    EXPECT_TRUE(bThereAfterTheBox);
    RunPosted();
    EXPECT_FALSE(IsWindow(hPane));
    EXPECT_EQ(main.ControlCount(), 1);
    EXPECT_EQ(boxes.iBoxes, 2);
}

// The application's filter closes a window the moment a key or a click reaches one of its
// controls (a quit or a page change from a hot key): the control's widget, and every widget
// holding it, outlives the event being handled and goes when it is over; so does a panel
// deleted alone with the edit on it, the form staying.
TEST(FormReleaseTest, AWindowDeletedByTheFilterFromItsControlsInputGoesWhenTheInputIsOver)
{
    enum INPUT { inKey, inClick };
    enum GONE { gnForm, gnPanel };
    struct CASE {
        const char* szName;
        INPUT input;
        GONE gone;
        bool bHandled; // the filter swallows the message
    };
    const CASE aCases[] = {
        {"key, the form, swallowed", inKey, gnForm, true},
        {"key, the form, passed on", inKey, gnForm, false},
        {"click, the form, swallowed", inClick, gnForm, true},
        {"key, the panel holding the edit", inKey, gnPanel, true},
        {"click, the panel holding the edit", inClick, gnPanel, true},
    };
    TApplication app(nullptr);
    app.Initialize();
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.szName);
        auto* pForm = new TForm(nullptr);
        pForm->SetBounds(0, 0, 300, 200);
        auto* pPanel = new TPanel(pForm);
        pPanel->SetBounds(0, 0, 200, 100);
        auto* pEdit = new TEdit(pForm); // the form's, on the panel
        pEdit->SetParent(pPanel);
        pEdit->SetBounds(8, 8, 120, 21);
        pForm->Show();
        RunPosted();
        const HWND hForm = pForm->Handle();
        const HWND hPanel = pPanel->Handle();
        const HWND hEdit = pEdit->Handle();
        const UINT uTrigger = c.input == inKey ? WM_KEYDOWN : WM_LBUTTONDOWN;
        int iDeleted = 0;
        app.OnMessage = [&](MSG& Msg, bool& Handled) {
            if (Msg.hwnd != hEdit || Msg.message != uTrigger || iDeleted)
                return;
            iDeleted++;
            if (c.gone == gnForm)
                delete pForm;
            else
                delete pPanel;
            Handled = c.bHandled;
        };
        // As the window system delivers them: to the widget, the release after the press.
        QWidget* pWidget = ClientWidget(pEdit);
        if (c.input == inKey) {
            pEdit->SetFocus();
            PressKey(pEdit, Qt::Key_A, QStringLiteral("a"));
        } else {
            const QPoint pt = Middle(pEdit);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(pt), QPointF(pWidget->mapToGlobal(pt)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pWidget, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pt), QPointF(pWidget->mapToGlobal(pt)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(pWidget, &release);
        }
        app.OnMessage = nullptr;
        EXPECT_EQ(iDeleted, 1);
        RunPosted();
        EXPECT_FALSE(IsWindow(hPanel));
        EXPECT_EQ(FindControl(hEdit), nullptr);
        EXPECT_EQ(IsWindow(hForm), c.gone == gnPanel);
        if (c.gone == gnPanel) {
            EXPECT_EQ(pForm->ControlCount(), 0);
            EXPECT_TRUE(pForm->Widget()->findChildren<QLineEdit*>().isEmpty()) << "the edit's widget is gone too";
            delete pForm;
        }
    }
}
