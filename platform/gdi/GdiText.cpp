// Fonts and text of the drawing context.
#include "platform/core/GbkCodec.h"
#include "platform/gdi/GdiDc.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Text widths of one resolved font.
struct TEXTWIDTHS {
    // Fonts resolved from the same key share one of these tables, possibly across threads, so each
    // lookup and insert takes this lock.
    std::mutex mx;
    std::unordered_map<QString, int> map;
};

namespace {

// Chinese face names of the program map to the one installed CJK face; the Western faces to
// installed faces of the same widths (Liberation for Arial, Times New Roman and Courier New;
// Wine's Tahoma).
struct FACEMAP {
    const char* szFace; // UTF-8
    const char* szFamily;
};
const FACEMAP kFaceMap[] = {
    {"宋体", "WenQuanYi Micro Hei"},       {"新宋体", "WenQuanYi Micro Hei Mono"},
    {"黑体", "WenQuanYi Micro Hei"},       {"楷体", "WenQuanYi Micro Hei"},
    {"楷体_GB2312", "WenQuanYi Micro Hei"}, {"仿宋", "WenQuanYi Micro Hei"},
    {"仿宋_GB2312", "WenQuanYi Micro Hei"}, {"微软雅黑", "WenQuanYi Micro Hei"},
    {"幼圆", "WenQuanYi Micro Hei"},       {"隶书", "WenQuanYi Micro Hei"},
    {"SimSun", "WenQuanYi Micro Hei"},     {"NSimSun", "WenQuanYi Micro Hei Mono"},
    {"Arial", "Liberation Sans"},          {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},    {"", "WenQuanYi Micro Hei"},
};

// Wine's Tahoma lies outside the folders the font configuration names: it is added to the
// program's faces once, unless a Tahoma is known already.
void AddTahoma()
{
    // Fonts may be resolved on several threads; this must finish before a QFont is matched by
    // family, which is why ResolveFontAfresh calls it first.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            return;
        for (const char* szFile : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(szFile));
    });
}

// The face name is decoded from GBK and compared without regard to case, the first entry that
// matches winning. A name not in the table is passed on unchanged for Qt to match.
QString FamilyOfFace(const char* szFaceGbk)
{
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    const QString sFace = GbkToQString(std::string_view(szFaceGbk, strnlen(szFaceGbk, LF_FACESIZE)));
    for (const FACEMAP& map : kFaceMap)
        if (sFace.compare(QString::fromUtf8(map.szFace), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(map.szFamily);
    return sFace;
}

// Used when lfHeight is 0.
const int kDefaultCellHeight = 16;

// Fills in the font, its metrics and an empty width table from m_lf. Only height, weight, italic,
// underline, strikeout and face are read; a field added here must also go into the key in
// ResolveFont, or fonts that differ in it would share one entry.
void ResolveFontAfresh(HFONT hFont)
{
    const LOGFONT& lf = hFont->m_lf;
    AddTahoma();
    QFont font(FamilyOfFace(lf.lfFaceName));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    // A weight of 0 or less means normal; others are held to 100..900, so 1000 becomes 900.
    font.setWeight(static_cast<QFont::Weight>(lf.lfWeight > 0 ? std::clamp<LONG>(lf.lfWeight, 100, 900) : FW_NORMAL));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // A negative height is the character size itself: -12 gives 12 pixels.
    if (lf.lfHeight < 0) {
        font.setPixelSize(static_cast<int>(std::min<LONG>(-lf.lfHeight, 4096)));
    } else {
        // A cell height: the largest character size whose ascent + descent fits in it.
        const int iCell = lf.lfHeight > 0 ? static_cast<int>(std::min<LONG>(lf.lfHeight, 4096)) : kDefaultCellHeight;
        // Tries sizes downward from the cell height. If a face measured 19, 18, 17 and 16 rows at
        // 16, 15, 14 and 13 pixels, a cell of 16 would give 13.
        int iPixels = iCell;
        for (; iPixels > 1; iPixels--) {
            font.setPixelSize(iPixels);
            // Metrics belong to the font as it was when they were made, so they are built again
            // for each size.
            QFontMetrics fm(font);
            if (fm.ascent() + fm.descent() <= iCell)
                break;
        }
        // Needed when the loop ends without a fit: the font was last set to 2 pixels while iPixels
        // is 1. With a cell of 1 the loop does not run at all.
        font.setPixelSize(iPixels);
    }
    QFontMetrics fm(font);
    hFont->m_Font = font;
    hFont->m_pWidths = std::make_shared<TEXTWIDTHS>();
    hFont->m_iAscent = fm.ascent();
    hFont->m_iDescent = fm.descent();
}

// Fonts resolved before, by what resolving reads of the LOGFONT. Resolving walks the sizes
// through the font database, which costs more than drawing with the font, and painters make
// the same fonts for every paint.
struct RESOLVED {
    QFont font;
    int iAscent;
    int iDescent;
    // Shared with the fonts made from this entry, so the table outlives a clearing of the map.
    std::shared_ptr<TEXTWIDTHS> pWidths;
};
std::mutex g_mxResolved;
std::map<std::string, RESOLVED> g_mapResolved;

// Looks the font up by key and copies the stored result, or resolves it and stores it. Afterwards
// m_pWidths is set, which TextWidth relies on.
void ResolveFont(HFONT hFont)
{
    const LOGFONT& lf = hFont->m_lf;
    // The key is the raw bytes of the fixed-size fields followed by the face name; as only the
    // last part varies in length, no separators are needed.
    std::string sKey(reinterpret_cast<const char*>(&lf.lfHeight), sizeof lf.lfHeight);
    sKey.append(reinterpret_cast<const char*>(&lf.lfWeight), sizeof lf.lfWeight);
    // The flags are reduced to 0 or 1 because resolving only tests them for nonzero: lfItalic 1
    // and 255 share an entry.
    sKey += static_cast<char>(lf.lfItalic != 0);
    sKey += static_cast<char>(lf.lfUnderline != 0);
    sKey += static_cast<char>(lf.lfStrikeOut != 0);
    // Bytes after the terminator stay out of the key, since leftovers there would split equal
    // fonts into separate entries.
    sKey.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    {
        std::lock_guard<std::mutex> lock(g_mxResolved);
        const auto it = g_mapResolved.find(sKey);
        if (it != g_mapResolved.end()) {
            hFont->m_Font = it->second.font;
            hFont->m_pWidths = it->second.pWidths;
            hFont->m_iAscent = it->second.iAscent;
            hFont->m_iDescent = it->second.iDescent;
            return;
        }
    }
    // Done without the lock, so a slow resolve does not hold up other threads. Two threads may
    // resolve the same key; emplace keeps the first entry, and the other font goes on with its own
    // equal copy.
    ResolveFontAfresh(hFont);
    std::lock_guard<std::mutex> lock(g_mxResolved);
    // A plain bound on memory: at 512 entries all are dropped. Fonts already made hold their own
    // copies and are not affected.
    if (g_mapResolved.size() >= 512)
        g_mapResolved.clear();
    g_mapResolved.emplace(std::move(sKey), RESOLVED {hFont->m_Font, hFont->m_iAscent, hFont->m_iDescent, hFont->m_pWidths});
}

// The text's advance in the font, remembered for the next time.
int TextWidth(HFONT hFont, const QFontMetrics& fm, const QString& s)
{
    // The table is keyed by text alone, so fm must be the metrics of this font's m_Font; other
    // metrics would store wrong widths for later callers.
    TEXTWIDTHS& widths = *hFont->m_pWidths;
    {
        std::lock_guard<std::mutex> lock(widths.mx);
        const auto it = widths.map.find(s);
        if (it != widths.map.end())
            return it->second;
    }
    // Measured outside the lock; if another thread stored the same text meanwhile, emplace leaves
    // that entry as it is.
    const int iWidth = fm.horizontalAdvance(s);
    std::lock_guard<std::mutex> lock(widths.mx);
    if (widths.map.size() >= 4096)
        widths.map.clear();
    widths.map.emplace(s, iWidth);
    return iWidth;
}

// nCount is in GBK bytes, not characters, so a two-byte character counts as 2. A negative count
// means up to the terminator; DrawText passes one through, while TextOut and GetTextExtentPoint32
// turn it into 0 first.
QString TextOf(const char* lpString, int nCount)
{
    if (!lpString || nCount == 0)
        return QString();
    const size_t n = nCount < 0 ? strlen(lpString) : static_cast<size_t>(nCount);
    return GbkToQString(std::string_view(lpString, n));
}

// One line of text as drawn, with the character a prefix mark underlines (-1: none).
struct TEXTLINE {
    QString s;
    // An index into s after the marks were removed, relative to this line.
    int iUnderline;
};

// Removes the prefix marks: "&&" stands for "&", "&x" underlines x (the last mark counts).
QString StripPrefix(const QString& s, int* piUnderline)
{
    // "A&&B &Cut" becomes "A&B Cut" with underline 4: the doubled mark leaves one "&", and the
    // single one records the length of the output so far, where "C" is about to go.
    QString sOut;
    *piUnderline = -1;
    for (qsizetype i = 0; i < s.size(); i++) {
        if (s[i] != u'&') {
            sOut += s[i];
            continue;
        }
        // A lone mark at the very end is dropped and underlines nothing.
        if (++i == s.size())
            break;
        if (s[i] != u'&')
            *piUnderline = static_cast<int>(sOut.size());
        sOut += s[i];
    }
    return sOut;
}

// Strips only the plain space; tabs and full-width spaces stay.
QString TrimmedRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        n--;
    return s.left(n);
}

// Lines of one paragraph no wider than iWidth where the text allows a break; a word wider
// than the line stands on a line of its own. Each entry is (start, length) in s.
std::vector<std::pair<int, int>> WrapParagraph(const QFontMetrics& fm, const QString& s, int iWidth)
{
    // With characters 10 wide and iWidth 80, "one two three" has boundaries at 4, 8 and 13. The
    // pieces up to 4 and 8 fit, the one up to 13 does not, so (0, 7) is emitted; "three" fits from
    // 8 and comes out at the end as (8, 5).
    std::vector<std::pair<int, int>> aLines;
    auto Fits = [&](int iFrom, int iTo) {
        // Trailing spaces are left out of the measure, so the space after a word does not push
        // that word to the next line.
        return fm.horizontalAdvance(TrimmedRight(s.mid(iFrom, iTo - iFrom))) <= iWidth;
    };
    auto Emit = [&](int iFrom, int iTo) {
        // Only the length is trimmed. The next line starts at the untrimmed boundary, so the
        // spaces at a break belong to neither line.
        aLines.push_back({iFrom, static_cast<int>(TrimmedRight(s.mid(iFrom, iTo - iFrom)).size())});
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, s);
    int iStart = 0;
    int iFit = 0; // the end of the longest piece from iStart that fits
    for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary()) {
        const int iPos = static_cast<int>(pos);
        if (Fits(iStart, iPos)) {
            iFit = iPos;
            continue;
        }
        // Closes the line at the last fitting boundary, then tries the piece that overflowed again
        // from the new start.
        if (iFit > iStart) {
            Emit(iStart, iFit);
            iStart = iFit;
            if (Fits(iStart, iPos)) {
                iFit = iPos;
                continue;
            }
        }
        // The piece is too wide even alone. Setting both marks to its end leaves nothing pending,
        // so the next round does not emit it again.
        Emit(iStart, iPos);
        iStart = iFit = iPos;
    }
    // Emits what is still pending. An empty paragraph yields (0, 0), so a blank line keeps its
    // height in the layout.
    if (iStart < s.size() || aLines.empty())
        Emit(iStart, static_cast<int>(s.size()));
    return aLines;
}

// The lines of a DrawText call, prefix marks taken out.
std::vector<TEXTLINE> LayOutLines(const QFontMetrics& fm, QString s, int iWidth, UINT uFormat)
{
    // Marks are removed from the whole text before it is split, so the underline index and all
    // line starts refer to the same string.
    int iUnderline = -1;
    if (!(uFormat & DT_NOPREFIX))
        s = StripPrefix(s, &iUnderline);
    auto Line = [&](int iFrom, int iLength) {
        // Turns the index in the whole text into one within the line: underline 7 in a line from 5
        // of length 4 becomes 2. Lines that do not contain it get -1.
        const int i = iUnderline >= iFrom && iUnderline < iFrom + iLength ? iUnderline - iFrom : -1;
        return TEXTLINE{s.mid(iFrom, iLength), i};
    };
    std::vector<TEXTLINE> aLines;
    // Line breaks stay in the string here, and DT_WORDBREAK has no effect.
    if (uFormat & DT_SINGLELINE) {
        aLines.push_back(Line(0, static_cast<int>(s.size())));
        return aLines;
    }
    int iFrom = 0;
    for (;;) {
        int iEnd = iFrom;
        while (iEnd < s.size() && s[iEnd] != u'\r' && s[iEnd] != u'\n')
            iEnd++;
        if (uFormat & DT_WORDBREAK) {
            const QString sParagraph = s.mid(iFrom, iEnd - iFrom);
            for (const auto& [iStart, iLength] : WrapParagraph(fm, sParagraph, iWidth))
                aLines.push_back(Line(iFrom + iStart, iLength));
        } else {
            aLines.push_back(Line(iFrom, iEnd - iFrom));
        }
        // Tested after the line is added, so text ending in a line break gets one more, empty
        // line: "a\n" lays out as two.
        if (iEnd == s.size())
            break;
        // CR LF counts as one break, and so does a CR or LF by itself.
        iFrom = iEnd + (s[iEnd] == u'\r' && iEnd + 1 < s.size() && s[iEnd + 1] == u'\n' ? 2 : 1);
    }
    return aLines;
}

// The line cut so that it and "..." fit in iWidth.
void Ellipsize(const QFontMetrics& fm, TEXTLINE* pLine, int iWidth)
{
    if (fm.horizontalAdvance(pLine->s) <= iWidth)
        return;
    qsizetype n = pLine->s.size();
    // If not even the dots fit, n reaches 0 and the dots alone remain; the caller's limit cuts
    // them when drawing.
    while (n > 0 && fm.horizontalAdvance(pLine->s.left(n) + QStringLiteral("...")) > iWidth)
        n--;
    pLine->s = pLine->s.left(n) + QStringLiteral("...");
    // The underlined character was cut off; without this the mark would be drawn under the dots.
    if (pLine->iUnderline >= n)
        pLine->iUnderline = -1;
}

// One line from the top left of its cell, kept inside rcLimit: the cell's background in
// OPAQUE mode, the glyphs, the underline of a prefix mark.
void DrawLineOfText(HDC hdc, const QRect& rcLimit, int x, int y, const TEXTLINE& line, bool bSmooth = false)
{
    if (line.s.isEmpty())
        return;
    const HFONT hFont = hdc->m_hFont;
    const QFontMetrics fm(hFont->m_Font);
    const int iAdvance = TextWidth(hFont, fm, line.s);
    const int iHeight = hFont->m_iAscent + hFont->m_iDescent;
    // Glyphs may overhang their cell (italics, accents): half a line either side covers them.
    MarkDrawn(hdc, QRect(x, y, iAdvance, iHeight + 1).adjusted(-iHeight / 2, -iHeight / 2, iHeight / 2, iHeight / 2)
                       .intersected(rcLimit));
    // Has to come before the glyphs, which it would otherwise cover. It is written as a plain copy
    // whatever the context's mix mode.
    if (hdc->m_iBkMode == OPAQUE)
        PaintBox(hdc, rcLimit, x, y, iAdvance, iHeight, hdc->m_crBk, R2_COPYPEN);
    QPainter* p = PainterFor(hdc, rcLimit);
    if (bSmooth) {
        // Works on a copy, so the font object keeps its unsmoothed strategy for other calls.
        QFont font = hFont->m_Font;
        font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferMatch));
        p->setFont(font);
        p->setRenderHint(QPainter::TextAntialiasing, true);
    } else {
        p->setFont(hFont->m_Font);
    }
    p->setPen(ColorFromRef(hdc->m_crText));
    // drawText takes the baseline, while y is the top of the cell.
    p->drawText(QPoint(x, y + hFont->m_iAscent), line.s);
    // The painter is the surface's own, so the hint is taken back before other text is drawn with
    // it.
    if (bSmooth)
        p->setRenderHint(QPainter::TextAntialiasing, false);
    if (line.iUnderline >= 0) {
        // The mark is one row high, on the second row below y + ascent - 1, and as wide as its
        // character, starting after the advance of the text before it.
        const int xChar = x + fm.horizontalAdvance(line.s.left(line.iUnderline));
        PaintBox(hdc, rcLimit, xChar, y + hFont->m_iAscent + 1, fm.horizontalAdvance(line.s.mid(line.iUnderline, 1)),
                 1, hdc->m_crText, R2_COPYPEN);
    }
}

// An empty or inverted rectangle gives an empty QRect, so intersecting with it leaves nothing to
// draw on.
QRect RectOf(const RECT& rc)
{
    return rc.right > rc.left && rc.bottom > rc.top ? QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top)
                                                    : QRect();
}

} // namespace

HFONT StockFont()
{
    // Built at the first call and shared by later ones; the initialisation of a local static runs
    // once even with several threads.
    static HFONT s_hFont = [] {
        HFONT hFont = new HFONT__;
        ResolveFont(hFont);
        return static_cast<HFONT>(RegisterStock(hFont));
    }();
    return s_hFont;
}

HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int fnWeight, DWORD fdwItalic,
                 DWORD fdwUnderline, DWORD fdwStrikeOut, DWORD fdwCharSet, DWORD fdwOutputPrecision,
                 DWORD fdwClipPrecision, DWORD fdwQuality, DWORD fdwPitchAndFamily, const char* lpszFace)
{
    // Zeroed first, so the strncpy below, which writes at most LF_FACESIZE - 1 bytes, leaves the
    // name terminated.
    LOGFONT lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = fnWeight;
    lf.lfItalic = static_cast<BYTE>(fdwItalic);
    lf.lfUnderline = static_cast<BYTE>(fdwUnderline);
    lf.lfStrikeOut = static_cast<BYTE>(fdwStrikeOut);
    lf.lfCharSet = static_cast<BYTE>(fdwCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(fdwOutputPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(fdwClipPrecision);
    lf.lfQuality = static_cast<BYTE>(fdwQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(fdwPitchAndFamily);
    if (lpszFace)
        std::strncpy(lf.lfFaceName, lpszFace, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

HFONT CreateFontIndirect(const LOGFONT* pLogFont)
{
    if (!pLogFont)
        return nullptr;
    HFONT hFont = new HFONT__;
    hFont->m_lf = *pLogFont;
    // The caller's structure may hold an unterminated name.
    hFont->m_lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    // Resolved before it is registered, so a font in the table of live objects already has its
    // metrics and width table.
    ResolveFont(hFont);
    return static_cast<HFONT>(RegisterObject(hFont));
}

// (x, y) is the top left of the cell, and "&" is drawn as it stands. A count of 0 or less draws
// nothing but still returns TRUE.
BOOL TextOut(HDC hdc, int x, int y, const char* lpString, int nCount)
{
    if (!SurfaceOf(hdc))
        return FALSE;
    DrawLineOfText(hdc, DrawableRect(hdc), x, y, TEXTLINE{TextOf(lpString, std::max(nCount, 0)), -1});
    return TRUE;
}

BOOL TextOutSmooth(HDC hdc, int x, int y, const char* lpString, int nCount)
{
    if (!SurfaceOf(hdc))
        return FALSE;
    DrawLineOfText(hdc, DrawableRect(hdc), x, y, TEXTLINE{TextOf(lpString, std::max(nCount, 0)), -1}, true);
    return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT uOptions, const RECT* prc, const char* lpString, UINT nCount,
                const int* lpDx)
{
    // Per-character spacing is not supported and is refused rather than ignored; either rectangle
    // flag requires prc.
    if (!SurfaceOf(hdc) || lpDx || ((uOptions & (ETO_OPAQUE | ETO_CLIPPED)) && !prc))
        return FALSE;
    QRect rcLimit = DrawableRect(hdc);
    // The fill does not depend on the background mode, and it is limited only by the context since
    // rcLimit is narrowed to prc afterwards.
    if (uOptions & ETO_OPAQUE) {
        PaintBox(hdc, rcLimit, prc->left, prc->top, prc->right - prc->left,
                 prc->bottom - prc->top, hdc->m_crBk, R2_COPYPEN);
        MarkDrawn(hdc, RectOf(*prc));
    }
    if (uOptions & ETO_CLIPPED)
        rcLimit = rcLimit.intersected(RectOf(*prc));
    const int n = static_cast<int>(std::min<UINT>(nCount, 0x7FFFFFFF));
    DrawLineOfText(hdc, rcLimit, x, y, TEXTLINE{TextOf(lpString, n), -1});
    return TRUE;
}

int DrawText(HDC hdc, const char* lpString, int nCount, RECT* prc, UINT uFormat)
{
    // A surface is not required: a context without one can still measure and gets the same result.
    if (!IsLiveDC(hdc) || !prc || !lpString)
        return 0;
    const HFONT hFont = hdc->m_hFont;
    const QFontMetrics fm(hFont->m_Font);
    const int iLineHeight = hFont->m_iAscent + hFont->m_iDescent;
    const int iWidth = prc->right - prc->left;
    std::vector<TEXTLINE> aLines = LayOutLines(fm, TextOf(lpString, nCount), iWidth, uFormat);
    const int iTextHeight = static_cast<int>(aLines.size()) * iLineHeight;
    // Only right and bottom are changed and nothing is drawn. The width is that of the widest
    // line, before any ellipsis.
    if (uFormat & DT_CALCRECT) {
        int iTextWidth = 0;
        for (const TEXTLINE& line : aLines)
            iTextWidth = std::max(iTextWidth, TextWidth(hFont, fm, line.s));
        prc->right = prc->left + iTextWidth;
        prc->bottom = prc->top + iTextHeight;
        return iTextHeight;
    }
    int y = prc->top;
    // Vertical placement applies to single-line text only; other text starts at the top.
    const bool bPlaced = (uFormat & DT_SINGLELINE) && (uFormat & (DT_VCENTER | DT_BOTTOM));
    // With top 10, bottom 40 and a line height of 16, centring gives y = 10 + 14 / 2 = 17 and a
    // result of 23; bottom alignment gives y = 24 and a result of 30.
    if (bPlaced)
        y = uFormat & DT_VCENTER ? prc->top + (prc->bottom - prc->top - iLineHeight) / 2 : prc->bottom - iLineHeight;
    const int iResult = bPlaced ? y - prc->top + iLineHeight : iTextHeight;
    if (!hdc->m_pSurface)
        return iResult;
    // The text is cut to prc whatever the flags say.
    const QRect rcLimit = DrawableRect(hdc).intersected(RectOf(*prc));
    if (rcLimit.isEmpty())
        return iResult;
    for (TEXTLINE& line : aLines) {
        // Comes before the alignment below, which has to measure the shortened line.
        if (uFormat & DT_END_ELLIPSIS)
            Ellipsize(fm, &line, iWidth);
        int x = prc->left;
        if (uFormat & (DT_CENTER | DT_RIGHT)) {
            // Negative when the line is wider than prc: 120 in 100 leaves -20, so centred text
            // starts 10 to the left and right-aligned text 20, and rcLimit cuts the overhang. With
            // both flags set, centring wins.
            const int iSpare = iWidth - TextWidth(hFont, fm, line.s);
            x += uFormat & DT_CENTER ? iSpare / 2 : iSpare;
        }
        DrawLineOfText(hdc, rcLimit, x, y, line);
        y += iLineHeight;
    }
    return iResult;
}

// Needs a live context but no surface. Prefix marks are measured as ordinary characters, and empty
// text has width 0 with the full line height.
BOOL GetTextExtentPoint32(HDC hdc, const char* lpString, int nCount, SIZE* pSize)
{
    if (!IsLiveDC(hdc) || !pSize)
        return FALSE;
    const HFONT hFont = hdc->m_hFont;
    pSize->cx = TextWidth(hFont, QFontMetrics(hFont->m_Font), TextOf(lpString, std::max(nCount, 0)));
    pSize->cy = hFont->m_iAscent + hFont->m_iDescent;
    return TRUE;
}
