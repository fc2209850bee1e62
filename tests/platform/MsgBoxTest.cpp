#include "platform/win/MsgBox.h"

#include "platform/core/GbkCodec.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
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

} // namespace
