/*
 * Turns a drawn figure into its fixed-size file record and back. Saving stores anchors by time and
 * price, so no pixels enter the record. Restoring checks the record first, builds the tool for its
 * type code, then fills in context, style and anchors; the caller receives a new object and must
 * delete it.
 */
#include "client/charts/LineRecord.h"

#include <cstring>

namespace {

// Cuts src to n - 1 bytes and zeroes the rest, so the field ends in a terminator and carries no
// stale bytes. n must be at least 1.
void Copy(char* dst, size_t n, const char* src)
{
    const size_t len = strnlen(src, n - 1);
    std::memcpy(dst, src, len);
    std::memset(dst + len, 0, n - len);
}

} // namespace

LKEEPER RecordFromLine(const TLine& line, const char* szIndex, const LINE_OWNER& owner)
{
    LKEEPER rec;
    std::memset(&rec, 0, sizeof rec);
    Copy(rec.m_szIndex, sizeof rec.m_szIndex, szIndex);
    rec.m_nPeriod = owner.nPeriod;
    Copy(rec.m_szMarket, sizeof rec.m_szMarket, owner.sMarket.c_str());
    Copy(rec.m_szCode, sizeof rec.m_szCode, owner.sCode.c_str());
    rec.m_uType = line.m_uType;
    // A one-anchor figure leaves the second time and price at the zeros set above.
    for (unsigned i = 0; i < 2 && i < line.m_uPointCount; ++i) {
        rec.m_auTime[i] = line.m_pPoints[i].time;
        rec.m_afPrice[i] = line.m_pPoints[i].price;
    }
    Copy(rec.m_szText, sizeof rec.m_szText, line.m_szText);
    rec.m_nFontHeight = line.m_nFontHeight;
    rec.m_crColor = line.m_crColor;
    rec.m_uFontStyle = line.m_uFontStyle;
    Copy(rec.m_szFace, sizeof rec.m_szFace, line.m_szFace);
    return rec;
}

TLine* LineFromRecord(const LKEEPER& rec, const CLineContext& ctx, HDC hdc)
{
    if (!IsLineRecordSound(rec))
        return nullptr;
    TLine* line = CreateLineTool(rec.m_uType);
    if (line == nullptr)
        return nullptr;
    line->m_Context = ctx;
    line->m_crColor = rec.m_crColor;
    line->m_nState = LINE_PLACED;
    if (rec.m_uType == LT_TEXT) {
        Copy(line->m_szText, sizeof line->m_szText, rec.m_szText);
        line->m_nFontHeight = rec.m_nFontHeight;
        line->m_uFontStyle = rec.m_uFontStyle & 0xF;
        Copy(line->m_szFace, sizeof line->m_szFace, rec.m_szFace);
        // Measured with the label's own style, so a bold or italic label keeps its box.
        if (hdc != nullptr)
            line->m_sizeText = line->MeasureLabel(hdc);
    }
    // The anchors have no pixels yet; Recalc derives them from these times and prices.
    for (unsigned i = 0; i < line->m_uPointCount; ++i) {
        line->m_pPoints[i].time = rec.m_auTime[i];
        line->m_pPoints[i].price = rec.m_afPrice[i];
        line->m_pPoints[i].flag = 1;
    }
    return line;
}
