#include "client/shell/MultiView.h"

#include "client/shell/MFrame.h"
#include "dio/NormalClnt.h"

#include <algorithm>

CModalFlag::CModalFlag(BYTE bValue)
    : m_bSaved(g_bModalDialog)
{
    g_bModalDialog = bValue;
}

CModalFlag::~CModalFlag()
{
    g_bModalDialog = m_bSaved;
}

TMultiViewChild::TMultiViewChild(TMultiViewMain* pPage, int16_t nType, STKPTR stock)
    : TForm(pPage)
    , m_pPage(pPage)
{
    m_Attr.m_nType = nType;
    m_Attr.m_stock = stock;
    m_Attr.m_uBlockId = 0;
    m_Attr.m_uFlags = 0;
    SetParent(pPage);
    SetBorderStyle(bsNone);
    pPage->m_Panes.push_back(this);
}

TMultiViewChild::~TMultiViewChild()
{
    auto& panes = m_pPage->m_Panes;
    panes.erase(std::remove(panes.begin(), panes.end(), this), panes.end());
}

int TMultiViewChild::Notify(int, STKPTR, int, void*)
{
    return 0;
}

void TMultiViewChild::CollectStocks(EArray<STKMS>*) {}

TMultiViewMain::TMultiViewMain(TWinControl* pOwner, int, const char* szPath)
    : TForm(pOwner)
    , m_strPath(szPath ? szPath : "")
{
    SetParent(pOwner);
    SetBorderStyle(bsNone);
    SetAlign(alClient);
    // What the page shows wants live quotes.
    PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
}

TMultiViewMain::~TMultiViewMain()
{
    while (!m_Panes.empty())
        delete m_Panes.back();
}

TMultiViewChild* TMultiViewMain::ActivePane() const
{
    for (TMultiViewChild* pPane : m_Panes)
        if (pPane->m_bActive)
            return pPane;
    return m_Panes.empty() ? nullptr : m_Panes.front();
}

bool TMultiViewMain::SavePage(int)
{
    return false;
}
