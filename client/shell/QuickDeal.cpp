#include "client/shell/QuickDeal.h"

EQuickDeal::EQuickDeal(UINT uMessage, void*, int)
    : m_uMessage(uMessage)
{
}

EQuickDeal::~EQuickDeal()
{
    DestroyWindow();
}

void EQuickDeal::Create(TWinControl* pHost)
{
    if (m_pWindow)
        return;
    m_pWindow = new TPanel(pHost);
    m_pWindow->SetBevelOuter(bvNone);
    m_pWindow->SetBounds(0, 0, pHost->ClientWidth(), pHost->ClientHeight());
}

void EQuickDeal::Layout(int iWidth, int iHeight)
{
    if (m_pWindow)
        m_pWindow->SetBounds(0, 0, iWidth, iHeight);
}

void EQuickDeal::DestroyWindow()
{
    delete m_pWindow;
    m_pWindow = nullptr;
}
