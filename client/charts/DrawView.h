// The chart view base of the intraday and the K-line chart.
#pragma once

#include "client/shell/ChartPanes.h"
#include "client/shell/MultiView.h"
#include "include/DataStruct.h"

class TDrawView : public TChildView, public CChartPane {
public:
    using TChildView::TChildView;
    // Trend agent records to the per-minute form of the trend model.
    static int ConvertTrendRecords(BYTE byMarket, const TrendRecord* pSource, int iCount, TrendRecord* pDest);
};
