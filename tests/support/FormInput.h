// Input for tests of the form library: Qt mouse, wheel and key events delivered to the
// widget of a control's client area (the viewport of scroll areas), as the window system
// would deliver them, so they take the controls' whole input path.
#pragma once

#include "platform/forms/Controls.h"

#include <QPoint>
#include <QString>

#include <functional>

class TForm;

class QScrollBar;
class QWidget;

// The widget that receives a control's mouse input.
QWidget* ClientWidget(TControl* pControl);

void MousePress(TControl* pControl, QPoint pt, Qt::MouseButton button = Qt::LeftButton);
void MouseRelease(TControl* pControl, QPoint pt, Qt::MouseButton button = Qt::LeftButton);
void MouseMoveTo(TControl* pControl, QPoint pt, Qt::MouseButtons buttons = Qt::NoButton);
void MouseDoubleClick(TControl* pControl, QPoint pt);
void ClickAt(TControl* pControl, QPoint pt);
// Clicks a dialog's button in its middle as the user does (showing the dialog first if it is
// hidden) and gives the modal result the dialog was left with.
int PressDialogButton(TForm& dialog, TControl* pButton);
void WheelAt(TControl* pControl, QPoint pt, int iDelta);
// A press and release of one key, with its text (empty for keys that type nothing).
void PressKey(TControl* pControl, int iQtKey, const QString& sText = QString(),
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types a text character by character into the control.
void TypeText(TControl* pControl, const QString& sText);

// A drag of a scroll bar's thumb with the mouse: a press on the thumb's middle, nSteps moves
// of iStep pixels along the bar (onStep runs after each, the button still down), a release.
void DragScrollThumb(QScrollBar* pBar, int iStep, int nSteps, const std::function<void()>& onStep = {});
