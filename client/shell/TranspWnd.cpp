/*
 * Shows a borderless child form that starts as a picture of the parent's area beneath it, so that
 * lines can be drawn over the panes. SetVisible takes and paints the picture, and WndProc
 * suppresses background erasing so that it stays.
 */
#include "client/shell/TranspWnd.h"

#include <QImage>
#include <QWidget>

TTranspWnd* g_pTranspWnd = nullptr;

TTranspWnd::TTranspWnd(TForm* pOwner)
    : TForm(pOwner)
{
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    SetWindowLong(Handle(), GWL_STYLE, WS_CHILD);
    SetParent(pOwner);
    if (QWidget* pOuter = OuterWidget())
        pOuter->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (QWidget* pClient = Widget())
        pClient->setAttribute(Qt::WA_TransparentForMouseEvents);
    DoCreate();
}

void TTranspWnd::WndProc(TMessage& Message)
{
    // No background: the buffer keeps the picture and the lines drawn on it.
    if (Message.Msg == WM_ERASEBKGND) {
        Message.Result = 1;
        return;
    }
    TForm::WndProc(Message);
}

void TTranspWnd::SetVisible(bool Value)
{
    if (!Value || Visible() || !Parent()) {
        TForm::SetVisible(Value);
        return;
    }
    const RECT rc{Left(), Top(), Left() + Width(), Top() + Height()};
    // Taken while the overlay is still hidden, otherwise the picture could contain the overlay
    // itself. The rectangle is the overlay's place within its parent.
    const QImage picture = GetWindowPicture(Parent()->Handle(), &rc);
    TForm::SetVisible(true);
    BringToFront();
    if (!picture.isNull())
        Canvas()->Draw(0, 0, picture);
}

void TTranspWnd::FormClose(TObject*, TCloseAction& Action)
{
    Action = caFree;
}
