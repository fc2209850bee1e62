#include "FormInput.h"

#include "platform/forms/Forms.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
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
