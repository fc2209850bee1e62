// The quick-order bar inside the main window's Panel4: six order buttons that post
// UM_QUICK_ORDER (wParam the slot 0-5, lParam the lots) to the main window. This one is an
// empty bar; the order hand-off behind it places nothing.
#pragma once

#include "platform/forms/ExtCtrls.h"

class EQuickDeal {
public:
    EQuickDeal(UINT uMessage, void* hImageList, int iImageSize);
    ~EQuickDeal();
    EQuickDeal(const EQuickDeal&) = delete;
    EQuickDeal& operator=(const EQuickDeal&) = delete;

    // The bar's window inside its host panel.
    void Create(TWinControl* pHost);
    void Layout(int iWidth, int iHeight);
    void DestroyWindow();
    TPanel* Window() const { return m_pWindow; }

    UINT m_uMessage;

private:
    TPanel* m_pWindow = nullptr;
};
