#include "controls/XPPriceEdit.h"

void TXPPriceEdit::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_CHAR) {
        const WPARAM c = Message.WParam;
        // A second point is refused even when the selection covers the first one.
        const bool bPass = (c >= '0' && c <= '9') || c == '\b' || (c == '.' && Text().find('.') == std::string::npos);
        if (!bPass) {
            Message.Result = 0;
            return;
        }
    }
    TFlatFrame<TEdit>::WndProc(Message);
}
