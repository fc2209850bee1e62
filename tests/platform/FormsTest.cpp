#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/GbkCodec.h"
#include "platform/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <thread>

namespace {

// Runs fn from the message loop once the loop has started.
void Later(std::function<void()> fn, int iMs = 0)
{
    QTimer::singleShot(iMs, fn);
}

QPoint CenterOf(TControl* p)
{
    return QPoint(p->Width() / 2, p->Height() / 2);
}

void ClickWidget(QWidget* pWidget, QPoint pt)
{
    QMouseEvent press(QEvent::MouseButtonPress, pt, pWidget->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pWidget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pt, pWidget->mapToGlobal(pt), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pWidget, &release);
}

} // namespace

TEST(FormsTest, ModalResultOfAButtonEndsTheLoop)
{
    TForm* pForm = new TForm(nullptr);
    TButton* pOk = new TButton(pForm);
    pOk->SetBounds(10, 10, 75, 25);
    pOk->SetModalResult(mrOk);
    int iClicks = 0;
    pOk->OnClick = [&](TObject*) { iClicks++; };
    Later([&] { ClickWidget(pOk->Widget(), CenterOf(pOk)); });
    EXPECT_EQ(pForm->ShowModal(), mrOk);
    EXPECT_EQ(iClicks, 1);
    EXPECT_FALSE(pForm->Visible());
    delete pForm;
}
