#include "FormInput.h"

#include "platform/forms/Forms.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWidget>

QWidget* ClientWidget(TControl* pControl)
{
    QWidget* pWidget = pControl->Widget();
    if (auto* pArea = qobject_cast<QAbstractScrollArea*>(pWidget))
        return pArea->viewport();
    return pWidget;
}

namespace {

void SendMouse(TControl* pControl, QEvent::Type eType, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* pWidget = ClientWidget(pControl);
    QMouseEvent ev(eType, QPointF(pt), QPointF(pWidget->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &ev);
}

} // namespace

void MousePress(TControl* pControl, QPoint pt, Qt::MouseButton button)
{
    SendMouse(pControl, QEvent::MouseButtonPress, pt, button, button);
}

void MouseRelease(TControl* pControl, QPoint pt, Qt::MouseButton button)
{
    SendMouse(pControl, QEvent::MouseButtonRelease, pt, button, Qt::NoButton);
}

void MouseMoveTo(TControl* pControl, QPoint pt, Qt::MouseButtons buttons)
{
    SendMouse(pControl, QEvent::MouseMove, pt, Qt::NoButton, buttons);
}

void MouseDoubleClick(TControl* pControl, QPoint pt)
{
    MousePress(pControl, pt);
    MouseRelease(pControl, pt);
    SendMouse(pControl, QEvent::MouseButtonDblClick, pt, Qt::LeftButton, Qt::LeftButton);
    MouseRelease(pControl, pt);
}

void ClickAt(TControl* pControl, QPoint pt)
{
    MousePress(pControl, pt);
    MouseRelease(pControl, pt);
}

void WheelAt(TControl* pControl, QPoint pt, int iDelta)
{
    QWidget* pWidget = ClientWidget(pControl);
    QWheelEvent ev(QPointF(pt), QPointF(pWidget->mapToGlobal(pt)), QPoint(), QPoint(0, iDelta), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pWidget, &ev);
}

void PressKey(TControl* pControl, int iQtKey, const QString& sText, Qt::KeyboardModifiers modifiers)
{
    QWidget* pWidget = pControl->Widget();
    QKeyEvent press(QEvent::KeyPress, iQtKey, modifiers, sText);
    QApplication::sendEvent(pWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, iQtKey, modifiers, sText);
    QApplication::sendEvent(pWidget, &release);
}

void TypeText(TControl* pControl, const QString& sText)
{
    for (QChar c : sText) {
        const int iKey = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        PressKey(pControl, c.unicode() < 128 ? iKey : Qt::Key_unknown, QString(c));
    }
}

int PressDialogButton(TForm& dialog, TControl* pButton)
{
    if (!dialog.Visible())
        dialog.Show();
    ClickAt(pButton, QPoint(pButton->Width() / 2, pButton->Height() / 2));
    return dialog.ModalResult();
}

void DragScrollThumb(QScrollBar* pBar, int iStep, int nSteps, const std::function<void()>& onStep)
{
    QStyleOptionSlider opt;
    opt.initFrom(pBar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = pBar->orientation();
    opt.minimum = pBar->minimum();
    opt.maximum = pBar->maximum();
    opt.sliderPosition = pBar->sliderPosition();
    opt.sliderValue = pBar->value();
    opt.singleStep = pBar->singleStep();
    opt.pageStep = pBar->pageStep();
    opt.upsideDown = pBar->invertedAppearance();
    if (opt.orientation == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    QPoint pt = pBar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, pBar).center();
    auto send = [pBar](QEvent::Type eType, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent ev(eType, QPointF(at), QPointF(pBar->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(pBar, &ev);
    };
    send(QEvent::MouseButtonPress, pt, Qt::LeftButton, Qt::LeftButton);
    const QPoint step = opt.orientation == Qt::Horizontal ? QPoint(iStep, 0) : QPoint(0, iStep);
    for (int i = 0; i < nSteps; i++) {
        pt += step;
        send(QEvent::MouseMove, pt, Qt::NoButton, Qt::LeftButton);
        if (onStep)
            onStep();
    }
    send(QEvent::MouseButtonRelease, pt, Qt::LeftButton, Qt::NoButton);
}
