/*
 * Turns one tick into the text and colours of one grid cell. FormatDetailCellFromAgent fetches the
 * tick list and hands it to FormatDetailCell, which settles the background first, then derives
 * lots and the change in open interest, then picks by column. PaintDetailCell draws the result.
 * Where the inputs are missing the cell comes back blank but keeps its background.
 */
#include "client/charts/DetailReport.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/ChartStock.h"
#include "client/shell/ViewServices.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kTitles[DETAIL_COLUMNS] = { "时间", "成交价", "涨跌", "现手", "开仓", "平仓", "买卖性质" };

// A zero value takes the neutral colour instead of counting as a fall. With a reference of 0 the
// result follows the sign of the value, which is how the interest columns use it.
int UpDownEntry(int64_t iValue, int64_t iReference)
{
    if (iValue == 0 || iValue == iReference)
        return CLR_EQUAL;
    return iReference < iValue ? CLR_ABOVE : CLR_BELOW;
}

int SideEntry(BYTE bySide)
{
    return bySide == 0 ? CLR_ABOVE : bySide == 1 ? CLR_BELOW : CLR_EQUAL;
}

std::string Format(const char* szFormat, double dValue)
{
    // snprintf cuts longer text at 63 characters and still terminates it.
    char sz[64];
    std::snprintf(sz, sizeof sz, szFormat, dValue);
    return sz;
}

} // namespace

int DetailColumnCount(const VIEW_ATTR_12* pAttr)
{
    return ChartMarketKind(pAttr) == 2 ? 7 : 4;
}

const char* DetailColumnTitle(int iColumn)
{
    return iColumn >= 0 && iColumn < DETAIL_COLUMNS ? kTitles[iColumn] : "";
}

DetailCell FormatDetailCell(const VIEW_ATTR_12* pAttr, const TickRecord* pTicks, int iCount, int iColumn, int iRow,
                            bool bCurrent)
{
    DetailCell cell;
    // The current row is tested first, so its colour wins over the header's and the banding.
    cell.iBackground = bCurrent ? CLR_GRID_CURRENT_ROW
                       : iRow == 0 ? CLR_GRID_HEADER
                       : iRow % 2 == 0 ? CLR_GRID_EVEN_ROW
                                       : CLR_GRID_ODD_ROW;
    cell.iAlign = iColumn == 0 ? 0 : 2;
    if (iColumn < 0 || iColumn >= DETAIL_COLUMNS)
        return cell;
    if (iRow == 0) {
        cell.sText = GBK(kTitles[iColumn]);
        cell.iColor = CLR_HEADER_TEXT;
        return cell;
    }
    const NameTableRow* pRow = ChartNameRow(pAttr);
    const RealDataRecord* pReal = ChartRealData(pAttr);
    // Rows of an index class stay blank, as do rows past the last tick.
    if (!pRow || !pReal || IsIndexClass(pAttr) || !pTicks || iRow < 1 || iRow > iCount)
        return cell;
    if (pReal->m_uLast == 0) {
        cell.sText = "  ---";
        cell.iColor = CLR_EQUAL;
        return cell;
    }

    const TickRecord& t = pTicks[iRow - 1];
    // A zero divisor or unit is replaced by 1 so the divisions below stay defined.
    const double dDivisor = pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
    const double dUnit = pRow->m_uVolumeUnit ? pRow->m_uVolumeUnit : 1.0;
    double d = 0;
    // The field holds a running figure, so a tick's change is its value less the one before: 5000
    // then 5030 gives 30. The first tick has no predecessor and is measured from the snapshot's
    // base; with no filled snapshot its change stays 0.
    if (iRow == 1) {
        const SnapshotRow* pSnap = ChartSnapshot(pAttr);
        if (pSnap && pSnap->m_bFilled)
            d = static_cast<double>(t.m_fAmount) - pSnap->m_fVolumeBase;
    } else {
        d = static_cast<double>(t.m_fAmount) - pTicks[iRow - 2].m_fAmount;
    }
    const double dLots = t.m_fVolume / dUnit;
    const bool bHalve = ChartClass(pAttr) != 3;
    char szPriceFormat[16];
    // Builds the format from the decimals: 2 gives "%8.2f".
    std::snprintf(szPriceFormat, sizeof szPriceFormat, "%%8.%df", pRow->m_byDecimals);

    switch (iColumn) {
    case 0: {
        // The conversion works on a local copy of the hour; the minutes are shown as recorded.
        int iHour = static_cast<int>(DateTimeHour(t.m_tTime));
        g_TimeZoneTable.ConvertHour(pAttr->m_Stock.m_byMarket, ChartClass(pAttr), &iHour);
        char sz[16];
        std::snprintf(sz, sizeof sz, "%02d:%02d", iHour % 100, static_cast<int>(DateTimeMinute(t.m_tTime)));
        cell.sText = sz;
        cell.iColor = CLR_PANEL_CAPTION;
        break;
    }
    case 1:
        cell.sText = Format(szPriceFormat, t.m_uPrice / dDivisor);
        cell.iColor = UpDownEntry(t.m_uPrice, pReal->m_uPrevClose);
        break;
    case 2:
        // Working in double lets a trade below the previous close come out negative: 990 against
        // 1000 with a divisor of 10 gives -1.
        cell.sText = Format(szPriceFormat, (static_cast<double>(t.m_uPrice) - pReal->m_uPrevClose) / dDivisor);
        cell.iColor = UpDownEntry(t.m_uPrice, pReal->m_uPrevClose);
        break;
    case 3:
        cell.sText = Format("%8.0f", dLots);
        cell.iColor = SideEntry(t.m_bySide);
        break;
    case 4:
    case 5: {
        // Opened and closed add up to twice the lots, hence the halving: 10 lots with a change of
        // 4 give 7 opened and 3 closed. Class 3 shows the sums unhalved.
        double dValue = iColumn == 4 ? dLots + d : dLots - d;
        if (bHalve)
            dValue /= 2;
        cell.sText = Format("%.0f", dValue);
        cell.iColor = UpDownEntry(static_cast<int64_t>(d), 0);
        break;
    }
    case 6: {
        // Whole numbers are compared, so fractions cannot spoil the equality tests. With 10 lots,
        // a change of 10 means both sides opened and -10 that both closed. In between, the sign
        // and the side decide: 4 on a buy is a long opening, -4 on a buy a short closing.
        const int64_t D = static_cast<int64_t>(d);
        const int64_t C = static_cast<int64_t>(dLots);
        const bool bBuy = t.m_bySide == 0;
        const char* szNature = D == 0 ? (bBuy ? "多头换" : "空头换")
                               : C == D ? "双开仓"
                               : C == -D ? "双平仓"
                               : D > 0 ? (bBuy ? "多头开" : "空头开")
                                       : (bBuy ? "空头平" : "多头平");
        cell.sText = GBK(szNature);
        cell.iColor = SideEntry(t.m_bySide);
        break;
    }
    }
    return cell;
}

bool FormatStripTitle(const VIEW_ATTR_12* pAttr, unsigned uPercent, const char* szWhat, std::string* pText)
{
    const NameTableRow* pRow = ChartNameRow(pAttr);
    if (!pRow)
        return false;
    char sz[96];
    if (uPercent >= 100) {
        // The precision stops the reading at the field's size, so a name or code that fills its
        // field needs no terminator.
        std::snprintf(sz, sizeof sz, " %s%s%.*s(%.*s)", GBK(szWhat), GBK("－"), static_cast<int>(sizeof pRow->m_szName),
                      pRow->m_szName, static_cast<int>(sizeof pRow->m_szCode), pRow->m_szCode);
    } else {
        std::snprintf(sz, sizeof sz, GBK(" 正在读取数据: %u%%"), uPercent);
    }
    *pText = sz;
    return true;
}

bool FormatDetailTitle(const VIEW_ATTR_12* pAttr, unsigned uPercent, std::string* pText)
{
    return FormatStripTitle(pAttr, uPercent, "成交明细", pText);
}

DetailCell FormatDetailCellFromAgent(const VIEW_ATTR_12* pAttr, int iTickAgent, int iColumn, int iRow, bool bCurrent)
{
    const TickRecord* pTicks = nullptr;
    UINT uCount = AgentItems(iTickAgent, &pTicks);
    return FormatDetailCell(pAttr, pTicks, static_cast<int>(uCount), iColumn, iRow, bCurrent);
}

void PaintDetailCell(HDC hdc, const RECT& rc, const DetailCell& cell)
{
    RECT rcFill = rc;
    rcFill.right += 1;
    HBRUSH hBrush = CreateSolidBrush(ColorScheme[cell.iBackground]);
    FillRect(hdc, &rcFill, hBrush);
    DeleteObject(hBrush);
    if (cell.sText.empty())
        return;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ColorScheme[cell.iColor]);
    DrawCellText(hdc, rc, cell.sText.c_str(), cell.iAlign, 0);
}
