// What the charts write into their pane's stored view data before the page saves it.
#include "client/charts/DrawView.h"
#include "client/charts/TechForm.h"

#include "client/shell/ViewAttr.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"

#include <algorithm>
#include <cstring>

namespace {

void StoreParamValues(CMqIndex* pIndex, double* pdValues)
{
    for (UINT k = 0; k < VD_MAX_PARAMS && k < pIndex->GetParamCount(); k++)
        if (const CMqIndexParam* pParam = pIndex->GetParam(k))
            pdValues[k] = pParam->m_dValue;
}

} // namespace

void TDrawView::StoreViewData(MVCDATA_12* pData) const
{
    if (pData)
        pData->m_byInfoWindow = Panel1 && Panel1->Visible() ? 1 : 0;
}

void TTechForm::StoreViewData(MVCDATA_12* pData) const
{
    if (!pData)
        return;
    TDrawView::StoreViewData(pData);
    const int nPanes = PaneCount();

    // The panes' parameter values as the chart holds them (a pane's own settings included).
    for (int i = 0; i < nPanes && i < VA_MAX_AREAS; i++)
        if (CMqIndex* p = m_apPanes[i]; p && GbkStrICmp(p->GetName(), pData->m_aszAreaNames[i]) == 0)
            StoreParamValues(p, pData->m_adAreaParams[i]);

    for (int i = 0; i < VD_HEIGHT_SHARES && i < nPanes; i++)
        pData->m_afHeightShares[i] = static_cast<float>(m_dRatios[i]);

    // Overlaid instruments, or the spread/ratio leg, with the first one's settings.
    int nStocks = 0;
    for (const COverlappedStock* p = m_pOverlays; p && nStocks < VD_MAX_OVERLAYS; p = p->next)
        pData->m_aOverlayStocks[nStocks++].Set(p->stock);
    if (nStocks < VD_MAX_OVERLAYS)
        pData->m_aOverlayStocks[nStocks].SetEnd();
    if (!m_pOverlays) {
        pData->m_byOverlayFlag = 0;
        pData->m_byOverlayFlag2 = 1;
        pData->m_nOverlaySetting = 0;
    } else if (SpreadMode()) {
        pData->m_byOverlayFlag = 1;
        pData->m_byOverlayFlag2 = m_pOverlays->mode;
        pData->m_nOverlaySetting = m_pOverlays->priceField;
    } else {
        pData->m_byOverlayFlag = 0;
        pData->m_byOverlayFlag2 = m_pOverlays->mode;
        pData->m_nOverlaySetting = 0;
    }

    // The indicators chained on the main chart, with their values.
    int nNames = 0;
    for (CMqIndex* p = m_apPanes[0] ? m_apPanes[0]->m_pNextIndex : nullptr; p && nNames < VD_MAX_OVERLAYS;
         p = p->m_pNextIndex) {
        char* szName = pData->m_aszOverlayNames[nNames];
        std::memset(szName, 0, VA_NAME_LEN);
        std::memcpy(szName, p->GetName(), strnlen(p->GetName(), VA_NAME_LEN - 1));
        StoreParamValues(p, pData->m_adOverlayParams[nNames]);
        nNames++;
    }
    if (nNames < VD_MAX_OVERLAYS)
        pData->m_aszOverlayNames[nNames][0] = '\0';
}
