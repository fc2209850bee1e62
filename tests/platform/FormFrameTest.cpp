#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>
#include <vector>

namespace {

// A top-level form that answers WM_GETMINMAXINFO as its test says.
class TSizedForm : public TForm {
public:
    explicit TSizedForm(TComponent* AOwner)
        : TForm(AOwner)
    {
    }
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_GETMINMAXINFO) {
            auto* pInfo = reinterpret_cast<MINMAXINFO*>(Message.LParam);
            iAsked++;
            mmiDefault = *pInfo;
            if (fnAnswer) {
                fnAnswer(*pInfo);
                Message.Result = 0;
                return;
            }
        }
        TForm::WndProc(Message);
    }
    std::function<void(MINMAXINFO&)> fnAnswer;
    MINMAXINFO mmiDefault{};
    int iAsked = 0;
};

QRect WorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(FormFrameTest, MinMaxDefaultsFillTheWorkArea)
{
    TSizedForm form(nullptr);
    form.SetBounds(10, 20, 300, 200);
    EXPECT_GT(form.iAsked, 0);
    const QRect rcWork = WorkArea();
    EXPECT_EQ(form.mmiDefault.ptMaxSize.x, rcWork.width());
    EXPECT_EQ(form.mmiDefault.ptMaxSize.y, rcWork.height());
    EXPECT_EQ(form.mmiDefault.ptMaxPosition.x, rcWork.x());
    EXPECT_EQ(form.mmiDefault.ptMaxPosition.y, rcWork.y());
    EXPECT_EQ(form.mmiDefault.ptMinTrackSize.x, 0);
    EXPECT_GE(form.mmiDefault.ptMaxTrackSize.x, 16000);
    // Without an answer of its own the size is as asked.
    EXPECT_EQ(form.Width(), 300);
    EXPECT_EQ(form.Height(), 200);
}

// The main window's answer: at least 640 x 480, maximised into the work area. Asked sizes
// are kept within it, and the window system gets the same limits for resizing.
TEST(FormFrameTest, TheAnswerBoundsTheSize)
{
    TSizedForm form(nullptr);
    form.fnAnswer = [](MINMAXINFO& mmi) {
        mmi.ptMinTrackSize = POINT{640, 480};
        mmi.ptMaxTrackSize = POINT{1000, 700};
    };
    struct {
        int cx, cy, cxWant, cyWant;
    } aCases[] = {
        {300, 200, 640, 480},  // below the minimum
        {800, 600, 800, 600},  // inside
        {2000, 300, 1000, 480}, // each side on its own
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.cx);
        form.SetBounds(5, 6, c.cx, c.cy);
        EXPECT_EQ(form.Width(), c.cxWant);
        EXPECT_EQ(form.Height(), c.cyWant);
        EXPECT_EQ(form.Left(), 5);
    }
    EXPECT_EQ(form.OuterWidget()->minimumSize(), QSize(640, 480));
    EXPECT_EQ(form.OuterWidget()->maximumSize(), QSize(1000, 700));
    form.Show();
    EXPECT_EQ(form.OuterWidget()->size(), QSize(1000, 480));
    // A resize by the window system beyond the limits ends within them too.
    form.OuterWidget()->resize(200, 100);
    EXPECT_EQ(form.OuterWidget()->size(), QSize(640, 480));
    EXPECT_EQ(form.Width(), 640);
    form.Hide();
}

TEST(FormFrameTest, ShownMaximisedTheFormFillsTheWorkAreaOrItsAnswer)
{
    TSizedForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 300, 200);
    form.SetWindowState(wsMaximized);
    const int iAskedBefore = form.iAsked;
    form.Show();
    EXPECT_GT(form.iAsked, iAskedBefore); // asked again when shown maximised
    EXPECT_EQ(form.WindowState(), wsMaximized);
    EXPECT_EQ(form.OuterWidget()->geometry(), WorkArea());
    EXPECT_EQ(form.Width(), WorkArea().width());
    EXPECT_EQ(form.Height(), WorkArea().height());
    form.SetWindowState(wsNormal); // back to where it was
    EXPECT_EQ(form.OuterWidget()->geometry(), QRect(0, 0, 300, 200));
    form.Hide();

    TSizedForm smaller(nullptr);
    smaller.SetBorderStyle(bsNone);
    smaller.fnAnswer = [](MINMAXINFO& mmi) { mmi.ptMaxSize = POINT{400, 300}; };
    smaller.SetWindowState(wsMaximized);
    smaller.Show();
    EXPECT_EQ(smaller.OuterWidget()->geometry(), QRect(WorkArea().topLeft(), QSize(400, 300)));
    smaller.Hide();
}

// A form placed on another becomes a child window without limits of its own.
TEST(FormFrameTest, AChildFormIsNotBounded)
{
    TForm host(nullptr);
    host.SetBounds(0, 0, 600, 400);
    TSizedForm pane(nullptr);
    pane.fnAnswer = [](MINMAXINFO& mmi) { mmi.ptMinTrackSize = POINT{640, 480}; };
    pane.SetBounds(0, 0, 100, 100);
    EXPECT_EQ(pane.Width(), 640);
    pane.SetParent(&host);
    const int iAsked = pane.iAsked;
    pane.SetBounds(0, 0, 100, 50);
    EXPECT_EQ(pane.iAsked, iAsked);
    EXPECT_EQ(pane.Width(), 100);
    EXPECT_EQ(pane.Height(), 50);
    pane.SetParent(nullptr);
}

namespace {

// A form that records the close messages it gets.
class TCommandForm : public TForm {
public:
    explicit TCommandForm(TComponent* AOwner)
        : TForm(AOwner)
    {
        SetBounds(40, 30, 320, 240);
    }
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_CLOSE)
            iCloses++;
        TForm::WndProc(Message);
    }
    int iCloses = 0;
};

} // namespace

// The system commands in a form's own handling, from each state they start in.
TEST(FormFrameTest, SystemCommandsChangeTheWindowState)
{
    struct {
        const char* szName;
        std::vector<WPARAM> aCommands;
        TWindowState eWant;
    } aCases[] = {
        {"maximise", {SC_MAXIMIZE}, wsMaximized},
        {"minimise", {SC_MINIMIZE}, wsMinimized},
        {"restore a maximised form", {SC_MAXIMIZE, SC_RESTORE}, wsNormal},
        {"restore a minimised form that was maximised", {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE}, wsMaximized},
        {"restore a minimised form that was normal", {SC_MINIMIZE, SC_RESTORE}, wsNormal},
        {"low bits ignored", {SC_MAXIMIZE | 2}, wsMaximized},
        {"unknown command", {SC_MOVE}, wsNormal},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szName);
        TCommandForm form(nullptr);
        form.Show();
        for (WPARAM uCommand : c.aCommands)
            SendMessage(form.Handle(), WM_SYSCOMMAND, uCommand, 0);
        EXPECT_EQ(form.WindowState(), c.eWant);
        EXPECT_TRUE(form.Visible());
        EXPECT_EQ(form.iCloses, 0);
        if (c.eWant == wsNormal) {
            EXPECT_EQ(form.OuterWidget()->geometry(), QRect(40, 30, 320, 240));
        }
        form.Hide();
    }
}

// SC_CLOSE goes the way of WM_CLOSE (a form's handler may still refuse); a posted one from a
// caption button closes as well. The window's own close button comes the same way.
TEST(FormFrameTest, CloseCommandSendsWmClose)
{
    TCommandForm form(nullptr);
    bool bRefuse = true;
    form.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = !bRefuse; };
    form.Show();
    SendMessage(form.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(form.iCloses, 1);
    EXPECT_TRUE(form.Visible());
    bRefuse = false;
    PostMessage(form.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ProcessMessages();
    EXPECT_EQ(form.iCloses, 2);
    EXPECT_FALSE(form.Visible());
    form.Show();
    form.OuterWidget()->close();
    EXPECT_EQ(form.iCloses, 3);
    EXPECT_FALSE(form.Visible());
}

// WS_THICKFRAME on a borderless form: a sizing border inside the window, the client area
// shrinks by it, the pointer shows the edges and dragging an edge resizes within the limits.
TEST(FormFrameTest, ThickFrameMakesABorderlessFormResizable)
{
    TSizedForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.fnAnswer = [](MINMAXINFO& mmi) { mmi.ptMinTrackSize = POINT{200, 150}; };
    form.SetBounds(100, 100, 400, 300);
    EXPECT_EQ(GetWindowLong(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
    EXPECT_EQ(form.ClientWidth(), 400);
    form.Show();
    std::vector<int> aSizes;
    form.OnResize = [&](TObject*) { aSizes.push_back(form.ClientWidth()); };

    const LONG lOld = SetWindowLong(form.Handle(), GWL_STYLE, GetWindowLong(form.Handle(), GWL_STYLE) | WS_THICKFRAME);
    EXPECT_EQ(lOld & WS_THICKFRAME, 0);
    EXPECT_NE(GetWindowLong(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
    const int b = form.SizingBorder();
    ASSERT_GT(b, 0);
    EXPECT_EQ(form.Width(), 400); // the window keeps its size
    EXPECT_EQ(form.ClientWidth(), 400 - 2 * b);
    EXPECT_EQ(form.ClientHeight(), 300 - 2 * b);
    EXPECT_EQ(aSizes, (std::vector<int>{400 - 2 * b}));
    EXPECT_EQ(form.ClientToScreen(POINT{0, 0}).x, 100 + b);

    QWidget* pFrame = form.OuterWidget();
    struct {
        QPoint pt;
        Qt::CursorShape eShape;
    } aCursors[] = {
        {QPoint(1, 150), Qt::SizeHorCursor},   {QPoint(398, 150), Qt::SizeHorCursor},
        {QPoint(200, 0), Qt::SizeVerCursor},   {QPoint(200, 299), Qt::SizeVerCursor},
        {QPoint(2, 2), Qt::SizeFDiagCursor},   {QPoint(399, 290), Qt::SizeFDiagCursor},
        {QPoint(395, 1), Qt::SizeBDiagCursor}, {QPoint(0, 299), Qt::SizeBDiagCursor},
    };
    for (const auto& c : aCursors) {
        SCOPED_TRACE(c.pt.x() * 1000 + c.pt.y());
        QMouseEvent move(QEvent::MouseMove, c.pt, pFrame->mapToGlobal(c.pt), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(pFrame, &move);
        EXPECT_EQ(pFrame->cursor().shape(), c.eShape);
    }

    // Drag the left edge 50 to the right, then the bottom edge far up (stops at the minimum).
    auto Drag = [&](QPoint ptFrom, QPoint d) {
        const QPoint ptGlobal = pFrame->mapToGlobal(ptFrom);
        QMouseEvent press(QEvent::MouseButtonPress, ptFrom, ptGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pFrame, &press);
        QMouseEvent move(QEvent::MouseMove, ptFrom + d, ptGlobal + d, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pFrame, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, ptFrom + d, ptGlobal + d, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(pFrame, &release);
    };
    // Offscreen the window system cannot resize windows: the frame follows the pointer itself.
    const bool bSystemResize = pFrame->windowHandle()->startSystemResize(Qt::LeftEdge);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        ASSERT_FALSE(bSystemResize);
    }
    if (!bSystemResize) {
        Drag(QPoint(1, 150), QPoint(50, 0));
        EXPECT_EQ(form.Left(), 150);
        EXPECT_EQ(form.Width(), 350);
        Drag(QPoint(200, 299), QPoint(0, -250));
        EXPECT_EQ(form.Top(), 100);
        EXPECT_EQ(form.Height(), 150);
        EXPECT_EQ(form.ClientHeight(), 150 - 2 * b);
    }

    // Taking the style away gives the whole window back to the client area.
    SetWindowLong(form.Handle(), GWL_STYLE, GetWindowLong(form.Handle(), GWL_STYLE) & ~WS_THICKFRAME);
    EXPECT_EQ(form.SizingBorder(), 0);
    EXPECT_EQ(form.ClientWidth(), form.Width());
    form.Hide();
}

// A form with a frame from the window system draws no sizing border of its own.
TEST(FormFrameTest, ThickFrameOfAFramedFormLeavesTheClientArea)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    EXPECT_NE(GetWindowLong(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0); // sizeable by default
    EXPECT_EQ(form.SizingBorder(), 0);
    EXPECT_EQ(form.ClientWidth(), 300);
    form.SetBorderStyle(bsNone);
    EXPECT_EQ(GetWindowLong(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
    EXPECT_NE(GetWindowLong(form.Handle(), GWL_STYLE) & WS_POPUP, 0);
}

// Window calls on a form's handle place the form's window and keep its bounds, as on a
// control's handle they move the control.
TEST(FormFrameTest, WindowCallsOnControlHandlesGoThroughTheControls)
{
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 300, 200);
    auto* pChild = new TForm(&form);
    pChild->SetParent(&form);
    pChild->SetBounds(10, 20, 50, 40);
    pChild->Show();

    // The start-up's placement of the main window: restored, then placed and shown.
    EXPECT_TRUE(SetWindowPos(form.Handle(), nullptr, 10, 20, 800, 600,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER));
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.OuterWidget()->geometry(), QRect(10, 20, 800, 600));
    EXPECT_EQ(form.ClientWidth(), 800);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(form.Handle(), &rc));
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.bottom, 620);

    SetWindowPos(form.Handle(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(form.Left(), 30);
    EXPECT_EQ(form.Width(), 800);
    MoveWindow(pChild->Handle(), 5, 6, 70, 80, TRUE);
    EXPECT_EQ(pChild->Left(), 5);
    EXPECT_EQ(pChild->Height(), 80);
    ASSERT_TRUE(GetWindowRect(pChild->Handle(), &rc));
    EXPECT_EQ(rc.left, 30 + 5);
    EXPECT_EQ(rc.right - rc.left, 70);

    EXPECT_TRUE(ShowWindow(form.Handle(), SW_HIDE));
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(ShowWindow(form.Handle(), SW_SHOW));
    EXPECT_TRUE(form.Visible());
    form.Hide();
}

// The window system shows a top-level form's caption as its title (GBK text converted).
TEST(FormFrameTest, TheCaptionIsTheWindowTitle)
{
    TForm form(nullptr);
    const std::string sCaption = QStringToGbk(QStringLiteral("预警设置"));
    form.SetCaption(sCaption);
    form.Show();
    QWindow* pWindow = form.OuterWidget()->windowHandle();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->title(), QStringLiteral("预警设置"));
    form.SetCaption("K");
    EXPECT_EQ(pWindow->title(), QStringLiteral("K"));
}
