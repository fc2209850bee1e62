#include "platform/win/MsgBox.h"

#include "platform/core/GbkCodec.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <thread>
#include <utility>

namespace {

int g_iUnexpectedAnswer;

// The test programs' own recorder stands in for every test that installs none: the box
// fails the test, and is answered so that the code under test goes on.
TEST(MsgBoxTest, BoxThatNoTestExpectedFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(g_iUnexpectedAnswer = MessageBox(nullptr, GBK("磁盘已满。"), GBK("提示"), MB_YESNO),
                            "unexpected message box \"提示\": 磁盘已满。");
    EXPECT_EQ(g_iUnexpectedAnswer, IDYES);
    EXPECT_NONFATAL_FAILURE(g_iUnexpectedAnswer = MessageBox(nullptr, "gone", "x", MB_OK), "unexpected message box");
    EXPECT_EQ(g_iUnexpectedAnswer, IDOK);
}

TEST(MsgBoxTest, RecorderAnswersAndKeepsTheTextAsUtf8)
{
    CMsgBoxRecorder recorder(IDYES);
    recorder.QueueAnswer(IDNO);
    HWND hOwner = reinterpret_cast<HWND>(0x40);
    EXPECT_EQ(MessageBox(hOwner, GBK("网络窗口初始化失败。  "), GBK("错误"), MB_YESNO | MB_TOPMOST), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "ok", nullptr, MB_OK), IDYES);
    ASSERT_EQ(recorder.m_aCalls.size(), 2u);
    EXPECT_EQ(recorder.m_aCalls[0].hOwner, hOwner);
    EXPECT_EQ(recorder.m_aCalls[0].sText, "网络窗口初始化失败。  ");
    EXPECT_EQ(recorder.m_aCalls[0].sCaption, "错误");
    EXPECT_EQ(recorder.m_aCalls[0].uType, UINT(MB_YESNO | MB_TOPMOST));
    EXPECT_EQ(recorder.m_aCalls[1].sCaption, "错误"); // the platform's caption for none
}

TEST(MsgBoxTest, BoxFromAWorkerIsShownOnTheGuiThreadWhileTheWorkerWaits)
{
    std::thread::id idShown;
    MessageBoxRecorder fnSaved = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
        idShown = std::this_thread::get_id();
        return IDCANCEL;
    });
    bool bDone = false;
    int iAnswer = 0;
    HWND hDone = AllocWindowHandle(
        [](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
            *reinterpret_cast<bool*>(wParam) = true;
            return 0;
        },
        nullptr);
    std::thread worker([&] {
        iAnswer = MessageBox(nullptr, "from a worker", "t", MB_OKCANCEL);
        PostMessage(hDone, WM_USER, reinterpret_cast<WPARAM>(&bDone), 0);
    });
    RunModalLoop(&bDone);
    worker.join();
    SetMessageBoxRecorder(std::move(fnSaved));
    FreeWindowHandle(hDone);
    EXPECT_EQ(iAnswer, IDCANCEL);
    EXPECT_EQ(idShown, std::this_thread::get_id());
}

// Acts on the box once it is up: checks it, then presses a button or closes it.
void OnBox(std::function<void(QMessageBox*)> fnAct)
{
    QTimer::singleShot(10, [fnAct] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox) {
            OnBox(fnAct);
            return;
        }
        fnAct(pBox);
    });
}

TEST(MsgBoxTest, QtBoxMapsButtonsDefaultsAndKeepsMessagesFlowing)
{
    // The real boxes: without the test main's answering recorder.
    struct RealBoxes {
        MessageBoxRecorder fnSaved = SetMessageBoxRecorder(nullptr);
        ~RealBoxes() { SetMessageBoxRecorder(std::move(fnSaved)); }
    } realBoxes;
    // A message posted before the box is dispatched while the box is open.
    bool bDispatched = false;
    HWND hWnd = AllocWindowHandle(
        [](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
            *reinterpret_cast<bool*>(wParam) = true;
            return 0;
        },
        nullptr);
    PostMessage(hWnd, WM_USER, reinterpret_cast<WPARAM>(&bDispatched), 0);
    bool bSeenOpen = false;
    OnBox([&](QMessageBox* pBox) {
        bSeenOpen = bDispatched;
        EXPECT_EQ(pBox->windowTitle(), QString::fromUtf8("确认"));
        EXPECT_EQ(pBox->text(), QString::fromUtf8("保存吗？"));
        EXPECT_EQ(pBox->icon(), QMessageBox::Question);
        EXPECT_TRUE(pBox->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(pBox->buttons().size(), 2);
        pBox->defaultButton()->click();
    });
    EXPECT_EQ(MessageBox(nullptr, GBK("保存吗？"), GBK("确认"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST),
              IDNO);
    EXPECT_TRUE(bSeenOpen);
    FreeWindowHandle(hWnd);

    OnBox([](QMessageBox* pBox) { pBox->button(QMessageBox::Yes)->click(); });
    EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_YESNOCANCEL), IDYES);
    OnBox([](QMessageBox* pBox) {
        EXPECT_EQ(pBox->defaultButton(), pBox->button(QMessageBox::Ok));
        pBox->reject();
    });
    EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    OnBox([](QMessageBox* pBox) { pBox->reject(); });
    EXPECT_EQ(MessageBox(nullptr, "a", "b", MB_OK | MB_ICONERROR), IDOK);
}

// Enter answers with the default button the type names; a default the box lacks leaves the
// first button the default.
TEST(MsgBoxTest, EnterAnswersWithTheDefaultButton)
{
    struct RealBoxes {
        MessageBoxRecorder fnSaved = SetMessageBoxRecorder(nullptr);
        ~RealBoxes() { SetMessageBoxRecorder(std::move(fnSaved)); }
    } realBoxes;
    struct CASE {
        UINT uType;
        int iAnswer;
    } aCases[] = {
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const CASE& c : aCases) {
        bool bUnanswered = false;
        OnBox([&bUnanswered](QMessageBox* pBox) {
            QWidget* pTarget = pBox->focusWidget() ? pBox->focusWidget() : pBox;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(pTarget, &press);
            QApplication::sendEvent(pTarget, &release);
            // Not answered by the key: closed so that the case fails instead of hanging.
            QTimer::singleShot(2000, pBox, [pBox, &bUnanswered] {
                bUnanswered = true;
                pBox->done(0);
            });
        });
        EXPECT_EQ(MessageBox(nullptr, "a", "b", c.uType | MB_ICONQUESTION), c.iAnswer) << std::hex << c.uType;
        EXPECT_FALSE(bUnanswered) << std::hex << c.uType;
    }
}

// Text from the server or a file is shown as typed: markup is neither rendered nor followed.
TEST(MsgBoxTest, TextIsShownAsPlainText)
{
    struct RealBoxes {
        MessageBoxRecorder fnSaved = SetMessageBoxRecorder(nullptr);
        ~RealBoxes() { SetMessageBoxRecorder(std::move(fnSaved)); }
    } realBoxes;
    for (const char* szText : {"<a href=\"file:///etc/passwd\">x</a>", "<img src=\"file:///etc/hostname\">",
                               "<b>bold</b> & <i>more</i>"}) {
        SCOPED_TRACE(szText);
        OnBox([szText](QMessageBox* pBox) {
            const auto* pLabel = pBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            EXPECT_NE(pLabel, nullptr);
            if (pLabel) {
                EXPECT_EQ(pLabel->textFormat(), Qt::PlainText);
                EXPECT_EQ(pLabel->text(), QString::fromUtf8(szText));
                // Laid out as its characters, not as a link or a picture.
                EXPECT_GE(pLabel->sizeHint().width(), pLabel->fontMetrics().horizontalAdvance(QString::fromUtf8(szText)));
            }
            pBox->reject();
        });
        EXPECT_EQ(MessageBox(nullptr, szText, "t", MB_OK | MB_ICONINFORMATION), IDOK);
    }
}

} // namespace
