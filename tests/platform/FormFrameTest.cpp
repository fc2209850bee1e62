#include "platform/forms/Forms.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <optional>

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
