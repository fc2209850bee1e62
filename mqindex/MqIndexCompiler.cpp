// The formula compiler: statements, attributes, drawing statements, reference lines and
// default colours.
#include "dio/UtilData.h"
#include "mqindex/MqIndexLex.h"
#include "mqindex/mqindex.h"

#include "platform/core/GbkCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

using namespace mqlex;

namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, so RED is 0x0000FF and BLUE is 0xFF0000.
struct NAMED_COLOR {
    const char* pszName;
    COLORREF crColor;
};

// ParseColor compares whole names, so the order of the rows does not matter. Names are in capitals
// because CompileFormula converts the formula to upper case before parsing.
const NAMED_COLOR kColors[] = {
    { "RED", 0x0000FF },
    { "BLUE", 0xFF0000 },
    { "GRAY", 0x808080 },
    { "LIME", 0x00FF00 },
    { "GREEN", 0x00FF00 },
    { "NAVY", 0x800000 },
    { "TEAL", 0x808000 },
    { "CYAN", 0xFFFF00 },
    { "AQUA", 0xFFFF00 },
    { "WHITE", 0xFFFFFF },
    { "OLIVE", 0x008080 },
    { "BROWN", 0x000084 },
    { "YELLOW", 0x00FFFF },
    { "SILVER", 0xC0C0C0 },
    { "MAROON", 0x000080 },
    { "PURPLE", 0x800080 },
    { "MAGENTA", 0xFF00FF },
    { "FUCHSIA", 0xFF00FF },
};

struct STYLE_KEYWORD {
    const char* pszKeyword;
    BYTE byStyle;
};

// Matched as prefixes, in this order.
const STYLE_KEYWORD kStyles[] = {
    { "KSTICK", VS_KSTICK },
    { "BARSTICK", VS_BARSTICK },
    { "TOWERSTICK", VS_TOWERSTICK },
    { "VOLSTICK", VS_VOLSTICK },
    { "COLORSTICK", VS_COLORSTICK },
    { "CIRCLEDOT", VS_CIRCLEDOT },
    { "CROSSDOT", VS_CROSSDOT },
    { "POINTDOT", VS_POINTDOT },
    { "STICK", VS_STICK },
    { "POINTFIGURE", VS_POINTFIGURE },
    { "SSL_MIRQINTERNAL", VS_SSL_MIRQINTERNAL },
};

// The only styles a PARTLINE takes; ParseDrawAttributes refuses the others as bad attributes.
const STYLE_KEYWORD kDotStyles[] = {
    { "CIRCLEDOT", VS_CIRCLEDOT },
    { "CROSSDOT", VS_CROSSDOT },
    { "POINTDOT", VS_POINTDOT },
};

// The arguments of each drawing statement.
enum : BYTE {
    // Parsed as an expression into m_pCondition.
    DA_COND,
    // Parsed as an expression into the next free slot of m_apArgs.
    DA_VALUE,
    // Text between single quotes, copied to m_szText.
    DA_TEXT,
    // A decimal number, kept in binary form at the start of m_szText.
    DA_ICON,
};

struct DRAW_KEYWORD {
    const char* pszKeyword;
    DWORD dwKind;
    // Room for five arguments and the end mark; STICKLINE fills all six bytes, so a longer
    // statement needs a larger array.
    BYTE abyArgs[6]; // ends with 0xFF
};

const DRAW_KEYWORD kDraws[] = {
    { "DRAWTEXT", DK_DRAWTEXT, { DA_COND, DA_VALUE, DA_TEXT, 0xFF } },
    { "DRAWICON", DK_DRAWICON, { DA_COND, DA_VALUE, DA_ICON, 0xFF } },
    { "DRAWBMP", DK_DRAWBMP, { DA_COND, DA_VALUE, DA_TEXT, 0xFF } },
    { "DRAWBKBMP", DK_DRAWBKBMP, { DA_COND, DA_TEXT, 0xFF } },
    { "DRAWGBK", DK_DRAWGBK, { DA_COND, DA_VALUE, DA_VALUE, DA_VALUE, 0xFF } },
    { "DRAWNUMBER", DK_DRAWNUMBER, { DA_COND, DA_VALUE, DA_VALUE, DA_VALUE, 0xFF } },
    { "FILLRGN", DK_FILLRGN, { DA_COND, DA_VALUE, DA_VALUE, 0xFF } },
    { "STICKLINE", DK_STICKLINE, { DA_COND, DA_VALUE, DA_VALUE, DA_VALUE, DA_VALUE, 0xFF } },
    { "DRAWKLINE", DK_DRAWKLINE, { DA_VALUE, DA_VALUE, DA_VALUE, DA_VALUE, 0xFF } },
    { "PARTLINE", DK_PARTLINE, { DA_COND, DA_VALUE, 0xFF } },
    { "POLYLINE", DK_POLYLINE, { DA_COND, DA_VALUE, 0xFF } },
};

// The whole word must match, unlike the style keywords: DRAWTEXT2 is not a drawing statement. The
// length is compared first, so memcmp stays within both strings.
const DRAW_KEYWORD* FindDrawKeyword(const char* p, UINT uLength)
{
    for (const DRAW_KEYWORD& draw : kDraws)
        if (std::strlen(draw.pszKeyword) == uLength && std::memcmp(draw.pszKeyword, p, uLength) == 0)
            return &draw;
    return nullptr;
}

// strncmp stops at the terminator, so a text shorter than the keyword is simply no match.
bool StartsWith(const char* p, const char* pszKeyword)
{
    return std::strncmp(p, pszKeyword, std::strlen(pszKeyword)) == 0;
}

// The end of an attribute's text: the next ',', ';', blank or end.
const char* AttributeEnd(const char* p)
{
    while (*p && *p != ',' && *p != ';' && !IsSpace(static_cast<unsigned char>(*p)))
        p++;
    return p;
}

// The length of an error mark on a single character: 1, or 0 at the end of the text, where there
// is nothing to mark.
UINT EndLength(const char* p)
{
    return *p ? 1 : 0;
}

// The length an unknown attribute is reported with.
UINT AttributeLength(const char* p)
{
    const char* pEnd = AttributeEnd(p);
    return pEnd > p ? static_cast<UINT>(pEnd - p) : EndLength(p);
}

// The first style of the table that the text starts with, or null.
template <size_t N>
const STYLE_KEYWORD* MatchStyle(const char* p, const STYLE_KEYWORD (&table)[N])
{
    for (const STYLE_KEYWORD& style : table)
        if (StartsWith(p, style.pszKeyword))
            return &style;
    return nullptr;
}

// Capitals only, since the formula is already in upper case when its colours are read.
bool IsHexDigit(unsigned char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F');
}

} // namespace

// The rules of a keyword's decimal number.
struct NUMBER_RULE {
    // The largest value allowed, itself included.
    UINT uMax;
    const char* pszFirstByte; // the first byte is not a digit
    const char* pszLaterByte; // a later byte is not a digit, or the value is out of range
    const char* pszTooLong;
};

namespace {

const NUMBER_RULE kPrecisRule = { 6, "语法错误。", "此处需要十进制整数，取值范围 0 - 6 。", "数值太长。此处取值范围为 0 - 6 。" };
const NUMBER_RULE kThickRule = { 7, "语法错误。此处需要十进制整数，取值范围 0 - 7 。", "此处需要十进制整数，取值范围 0 - 7 。",
    "数值太长。此处取值范围为 0 - 7 。" };
const NUMBER_RULE kAlignRule = { 2, "语法错误。", "此处需要十进制整数，取值范围 0 - 2 。", "数值太长。此处取值范围为 0 - 2 。" };

} // namespace

// Compiles a copy of the text, one statement after another, into the lists of variables and
// drawing items. ParseStatement returns the length it used, which moves uPos on to the next
// statement. The first error ends the compilation and clears the contents, so no half-compiled
// formula remains.
bool CMqIndex::CompileFormula(const char* pszText, BYTE byMode)
{
    m_uRefLineCount = 0;
    DeleteCompiled();
    ClearCompileError();
    const char* pFirst = SkipBlanks(pszText);
    if (!*pFirst) {
        Fail(mqmsg::kEmptyFormula, 0, 0);
        return false;
    }
    // Taken as an offset rather than a pointer, because the parsing runs on the copy in
    // m_pszFormula.
    UINT uFirst = static_cast<UINT>(pFirst - pszText);
    if (!SetTextBuffer(&m_pszFormula, pszText)) {
        Fail(mqmsg::kNoMemory, 0, 0);
        return false;
    }
    GbkUpper(m_pszFormula + uFirst);

    UINT uPos = uFirst;
    while (m_pszFormula[uPos]) {
        // The byte at uPos is not the terminator, so a parsed statement has a length of at least 1
        // and 0 can only mean an error.
        UINT uLength = ParseStatement(m_pszFormula + uPos, byMode);
        if (!uLength) {
            // The parsers record an error position relative to their own text, and each caller
            // adds its offset. An error at 4 in a statement that starts at 20 ends up as 24 in the
            // whole formula.
            m_uErrorPos += uPos;
            ClearContents();
            return false;
        }
        uPos += uLength;
    }

    // A single variable or drawing item that needs a full calculation sets it for the whole
    // indicator, and CalculateOne then skips that indicator on incremental passes.
    for (CMqIndexVariable* pVar = m_pFirstVariable; pVar; pVar = pVar->m_pNext)
        if (pVar->NeedsFullCalc())
            SetFullCalc(true);
    for (CMqIndexDraw* pDraw = m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext)
        if (pDraw->NeedsFullCalc())
            SetFullCalc(true);
    return true;
}

// Parses one statement through its ';' and returns its length, or 0 with the error recorded. A
// name followed by ':' starts a variable or the REFLINE list, a drawing keyword without a colon
// goes to ParseDrawStatement, and all else is taken as an expression without a name.
UINT CMqIndex::ParseStatement(const char* pszText, BYTE byMode)
{
    ClearCompileError();
    const char* s = pszText;
    const char* p = SkipBlanks(s);
    if (!*p)
        return static_cast<UINT>(p - s);
    // An empty statement is allowed and uses up its ';'.
    if (*p == ';')
        return static_cast<UINT>(p + 1 - s);
    if (*p == ',')
        return Fail(mqmsg::kSyntax, static_cast<UINT>(p - s), 1);

    std::unique_ptr<CMqIndexVariable> pVariable(new (std::nothrow) CMqIndexVariable);
    if (!pVariable)
        return Fail(mqmsg::kNoMemory, static_cast<UINT>(p - s), 1);
    // Clears m_pVariableCalcing on every way out. It is declared after pVariable, so it is
    // destroyed first and the member does not point at a freed variable when a failed parse
    // returns.
    struct CALCING_RESET {
        CMqIndex* pIndex;
        ~CALCING_RESET() { pIndex->m_pVariableCalcing = nullptr; }
    } reset { this };
    m_pVariableCalcing = pVariable.get();

    const char* pExpression = p;
    bool bVisible = true;
    if (IsNameStart(p)) {
        const char* pNameEnd = SkipName(p);
        const char* pColon = SkipBlanks(pNameEnd);
        UINT uNamePos = static_cast<UINT>(p - s);
        UINT uNameLen = static_cast<UINT>(pNameEnd - p);
        // Tested before the drawing keywords, so a keyword followed by a colon is an ordinary
        // variable name.
        if (*pColon == ':') {
            if (uNameLen > 15)
                return Fail(mqmsg::kNameTooLong, uNamePos, uNameLen);
            if (uNameLen == 7 && std::memcmp(p, "REFLINE", 7) == 0) {
                if (m_uRefLineCount > 0)
                    return Fail(mqmsg::kRefLineTwice, uNamePos, 7);
                UINT uValues = static_cast<UINT>(pColon + 1 - s);
                UINT uLength = ParseRefLine(pColon + 1);
                // The error text is tested and not the length, because REFLINE: at the very end of
                // the formula gives a valid length of 0.
                if (m_szErrorText[0]) {
                    m_uErrorPos += uValues;
                    return 0;
                }
                return uValues + uLength;
            }
            if (GetDefinedParamPosition(p, uNameLen) >= 0)
                return Fail(mqmsg::kNameIsParam, uNamePos, uNameLen);
            if (GetDefinedVariablePosition(p, uNameLen) >= 0)
                return Fail(mqmsg::kNameIsVariable, uNamePos, uNameLen);
            pVariable->SetName(p, uNameLen);
            const char* q = pColon + 1;
            // With ":=" the variable is still calculated under its name but is marked as not
            // visible; ":" alone leaves it visible.
            if (*q == '=') {
                bVisible = false;
                q++;
            }
            q = SkipBlanks(q);
            // The error marks the name, since the missing expression has no text to mark.
            if (!*q || *q == ',' || *q == ';')
                return Fail(mqmsg::kEmptyExpression, uNamePos, uNameLen);
            pExpression = q;
        } else if (FindDrawKeyword(p, uNameLen)) {
            // A drawing statement calculates no variable, so the member is cleared before its
            // expressions are parsed. The variable allocated above is unused and is freed on
            // return.
            m_pVariableCalcing = nullptr;
            UINT uLength = ParseDrawStatement(p, byMode);
            if (!uLength) {
                m_uErrorPos += uNamePos;
                return 0;
            }
            return uNamePos + uLength;
        }
    }

    UINT uExprPos = static_cast<UINT>(pExpression - s);
    std::unique_ptr<CMqIndexExpression> pExpr(new (std::nothrow) CMqIndexExpression);
    if (!pExpr)
        return Fail(mqmsg::kNoMemory, uExprPos, 1);
    bool bFullCalc = false;
    UINT uExprLen = ParseExpression(pExpression, pExpr.get(), byMode, &bFullCalc);
    if (!uExprLen) {
        // ParseExpression can return 0 without a message of its own; the first character is then
        // reported as a syntax error. Otherwise its recorded position only needs shifting.
        if (!m_szErrorText[0])
            return Fail(mqmsg::kSyntax, uExprPos, EndLength(pExpression));
        m_uErrorPos += uExprPos;
        return 0;
    }
    pVariable->SetVisible(bVisible);
    UINT uAttrPos = uExprPos + uExprLen;
    UINT uAttrLen = ParseVariableAttributes(s + uAttrPos, pVariable.get());
    // A statement that ends right after its expression has attributes of length 0, so only the
    // error text tells failure from success.
    if (m_szErrorText[0]) {
        m_uErrorPos += uAttrPos;
        return 0;
    }
    m_pVariableCalcing = nullptr;
    pVariable->m_pIndexExpression = pExpr.release();
    pVariable->SetFullCalc(bFullCalc);
    // pVariable keeps ownership until the list has accepted the variable, so a failed AddVariable
    // still frees it. release() must stay after this test.
    if (!AddVariable(pVariable.get()))
        return Fail(mqmsg::kNoMemory, uAttrPos + uAttrLen, 0);
    pVariable.release();
    return uAttrPos + uAttrLen;
}

// Attributes after a variable's expression, through the statement's ';'.
UINT CMqIndex::ParseVariableAttributes(const char* pszText, CMqIndexVariable* pVariable)
{
    const char* s = pszText;
    const char* p = SkipBlanks(s);
    UINT uResult = 0;
    while (NextAttribute(s, p, &uResult)) {
        // Styles are tried before COLOR, because COLORSTICK also starts with COLOR and would
        // otherwise be read as a colour named STICK.
        if (const STYLE_KEYWORD* pStyle = MatchStyle(p, kStyles)) {
            pVariable->m_byStyle = pStyle->byStyle;
            p += std::strlen(pStyle->pszKeyword);
            continue;
        }

        // PRECIS and LINETHICK differ only in their rule and target, so they share the parsing
        // below. The digits follow the keyword directly, as in PRECIS3.
        const NUMBER_RULE* pRule = nullptr;
        UINT* puTarget = nullptr;
        if (StartsWith(p, "PRECIS")) {
            p += 6;
            pRule = &kPrecisRule;
            puTarget = &pVariable->m_uPrecision;
        } else if (StartsWith(p, "LINETHICK")) {
            p += 9;
            pRule = &kThickRule;
            puTarget = &pVariable->m_uLineThick;
        }
        if (pRule) {
            // Parsed into a local, so the variable keeps its old value when the number is refused.
            UINT uValue = 0;
            UINT uPos = static_cast<UINT>(p - s);
            UINT uLen = ParseNumberAttribute(p, *pRule, &uValue);
            if (!uLen) {
                m_uErrorPos += uPos;
                return 0;
            }
            *puTarget = uValue;
            p = SkipBlanks(p + uLen);
            continue;
        }

        if (StartsWith(p, "COLOR")) {
            p += 5;
            UINT uPos = static_cast<UINT>(p - s);
            COLORREF crColor = 0;
            // Stays null unless the colour was written as SYSCOLOR, which is how the two setters
            // below are told apart.
            const COLORREF* pcrScheme = nullptr;
            UINT uLen = ParseColor(p, true, &crColor, &pcrScheme);
            if (!uLen) {
                m_uErrorPos += uPos;
                return 0;
            }
            if (pcrScheme)
                pVariable->SetSchemeColor(pcrScheme);
            else
                pVariable->SetColor(crColor);
            p = SkipBlanks(p + uLen);
            continue;
        }

        // An empty attribute also ends here: in "CLOSE,;" the text after the comma is the ';',
        // which is marked with length 1.
        return Fail(mqmsg::kBadAttribute, static_cast<UINT>(p - s), AttributeLength(p));
    }
    return uResult;
}

// Steps over the ',' before the next attribute. False at the statement's end, with *puResult
// its length through the ';', or after recording an error (*puResult 0).
bool CMqIndex::NextAttribute(const char* s, const char*& p, UINT* puResult)
{
    if (*p == ';')
        *puResult = static_cast<UINT>(p + 1 - s);
    else if (!*p)
        *puResult = static_cast<UINT>(p - s);
    else if (*p != ',')
        *puResult = Fail(mqmsg::kSyntax, static_cast<UINT>(p - s), 1);
    else {
        p = SkipBlanks(p + 1);
        return true;
    }
    return false;
}

// A keyword's decimal number up to the next ',', ';', blank or end; its length, or 0.
UINT CMqIndex::ParseNumberAttribute(const char* pszText, const NUMBER_RULE& rule, UINT* puValue)
{
    // Each kind of mistake has its own message and mark: a wrong byte is marked alone, a value out
    // of range as a whole. At least one digit is required, so a length of 0 always means an error.
    const char* pEnd = AttributeEnd(pszText);
    UINT uLen = static_cast<UINT>(pEnd - pszText);
    if (!IsDigit(static_cast<unsigned char>(*pszText)))
        return Fail(rule.pszFirstByte, 0, EndLength(pszText));
    for (UINT i = 1; i < uLen; i++)
        if (!IsDigit(static_cast<unsigned char>(pszText[i])))
            return Fail(rule.pszLaterByte, i, 1);
    // Ten digits and a terminator fit into szNumber, whose zero fill provides the terminator.
    if (uLen > 10)
        return Fail(rule.pszTooLong, 0, uLen);
    char szNumber[12] = {};
    std::memcpy(szNumber, pszText, uLen);
    long lValue = std::atol(szNumber);
    // PRECIS7 fails here, as 7 is above the rule's 6, while PRECIS06 passes as 6.
    if (lValue < 0 || static_cast<unsigned long>(lValue) > rule.uMax)
        return Fail(rule.pszLaterByte, 0, uLen);
    *puValue = static_cast<UINT>(lValue);
    return uLen;
}

// A colour up to the next ',', ';', blank or end: a name, six hex digits (BBGGRR) or, where
// allowed, SYSCOLOR with an entry of the scheme. Its length, or 0.
UINT CMqIndex::ParseColor(const char* pszText, bool bSchemeAllowed, COLORREF* pcrColor, const COLORREF** ppcrScheme)
{
    const char* pEnd = AttributeEnd(pszText);
    UINT uLen = static_cast<UINT>(pEnd - pszText);
    // Names come before the hex form because YELLOW, SILVER, MAROON and PURPLE also have six
    // letters and would fail as hex digits.
    for (const NAMED_COLOR& color : kColors) {
        if (std::strlen(color.pszName) == uLen && std::memcmp(color.pszName, pszText, uLen) == 0) {
            *pcrColor = color.crColor;
            return uLen;
        }
    }
    // Any other text of six characters is taken as hex, so a misspelt six-letter name is marked at
    // its first character that is no hex digit. The digits already stand in COLORREF order: 0000FF
    // is red.
    if (uLen == 6) {
        for (UINT i = 0; i < 6; i++)
            if (!IsHexDigit(static_cast<unsigned char>(pszText[i])))
                return Fail(mqmsg::kBadColor, i, 1);
        char szHex[7] = {};
        std::memcpy(szHex, pszText, 6);
        *pcrColor = static_cast<COLORREF>(std::strtoul(szHex, nullptr, 16));
        return uLen;
    }
    // Lengths 9 and 10 are the eight letters with one or two digits. A caller that passes a null
    // ppcrScheme must also pass false for bSchemeAllowed, since the pointer is written without a
    // test.
    if (bSchemeAllowed && (uLen == 9 || uLen == 10) && StartsWith(pszText, "SYSCOLOR")) {
        UINT uEntry = 0;
        for (UINT i = 8; i < uLen; i++) {
            if (!IsDigit(static_cast<unsigned char>(pszText[i])))
                return Fail(mqmsg::kBadColor, 0, uLen);
            // For SYSCOLOR12 uEntry becomes 1, then 12.
            uEntry = uEntry * 10 + static_cast<UINT>(pszText[i] - '0');
        }
        if (uEntry > 63)
            return Fail(mqmsg::kBadColor, 0, uLen);
        *ppcrScheme = &ColorScheme[uEntry];
        return uLen;
    }
    return Fail(mqmsg::kBadColor, 0, uLen ? uLen : EndLength(pszText));
}

// Parses a drawing keyword, its bracketed arguments and its attributes. The keyword's row in
// kDraws dictates which argument is expected next, so a new statement of the existing argument
// kinds needs only a new row there and its DK_ value.
UINT CMqIndex::ParseDrawStatement(const char* pszText, BYTE byMode)
{
    ClearCompileError();
    const char* s = pszText;
    const char* pKeywordEnd = SkipName(s);
    const DRAW_KEYWORD* pKeyword = FindDrawKeyword(s, static_cast<UINT>(pKeywordEnd - s));
    if (!pKeyword)
        return Fail(mqmsg::kSyntax, 0, EndLength(s));
    // Owns the item until AddDraw, so the error returns below free it.
    std::unique_ptr<CMqIndexDraw> pDraw(new (std::nothrow) CMqIndexDraw);
    if (!pDraw)
        return Fail(mqmsg::kNoMemory, 0, 1);
    pDraw->m_dwKind = pKeyword->dwKind;
    bool bFullCalc = false;

    auto Pos = [s](const char* q) { return static_cast<UINT>(q - s); };
    auto BadArgumentStart = [](const char* q) { return !*q || *q == ',' || *q == ';' || *q == ')'; };

    const char* p = SkipBlanks(pKeywordEnd);
    if (*p != '(')
        return Fail(mqmsg::kSyntax, Pos(p), EndLength(p));
    p = SkipBlanks(p + 1);
    if (BadArgumentStart(p))
        return Fail(mqmsg::kSyntax, Pos(p), EndLength(p));

    // Counts the DA_VALUE arguments apart from the condition: the second to fifth arguments of
    // STICKLINE go to m_apArgs[0] to m_apArgs[3].
    UINT uValue = 0;
    for (UINT uArg = 0; pKeyword->abyArgs[uArg] != 0xFF; uArg++) {
        if (uArg > 0) {
            // A bracket that closes too early gets its own message. Surplus arguments are caught
            // after the loop, where a ',' stands in place of the ')'.
            if (*p == ')')
                return Fail(mqmsg::kMissingArgument, Pos(p), 1);
            if (*p != ',')
                return Fail(mqmsg::kSyntax, Pos(p), EndLength(p));
            p = SkipBlanks(p + 1);
            if (BadArgumentStart(p))
                return Fail(mqmsg::kSyntax, Pos(p), EndLength(p));
        }
        switch (pKeyword->abyArgs[uArg]) {
        case DA_COND:
        case DA_VALUE: {
            auto* pExpr = new (std::nothrow) CMqIndexExpression;
            if (!pExpr)
                return Fail(mqmsg::kNoMemory, Pos(p), 1);
            if (pKeyword->abyArgs[uArg] == DA_COND)
                pDraw->m_pCondition = pExpr;
            else
                pDraw->m_apArgs[uValue++] = pExpr;
            UINT uLen = ParseExpression(p, pExpr, byMode, &bFullCalc);
            if (!uLen) {
                if (!m_szErrorText[0])
                    return Fail(mqmsg::kSyntax, Pos(p), EndLength(p));
                m_uErrorPos += Pos(p);
                return 0;
            }
            p += uLen;
            break;
        }
        case DA_TEXT: {
            // DRAWTEXT holds a caption and the other text statements a picture; only the messages
            // differ.
            bool bText = pDraw->m_dwKind == DK_DRAWTEXT;
            if (*p != '\'')
                return Fail(mqmsg::kNeedString, Pos(p), 1);
            // The text runs to the next quote, so it may hold ',', ';' and ')' but no quote. The
            // search by bytes does not stop inside a two-byte GBK character, whose second byte is
            // 0x40 or higher while the quote is 0x27.
            const char* pClose = std::strchr(p + 1, '\'');
            if (!pClose)
                return Fail(mqmsg::kUnexpectedEnd, Pos(p), static_cast<UINT>(std::strlen(p)));
            UINT uLen = static_cast<UINT>(pClose - p - 1);
            // The mark of length 2 covers the pair of quotes.
            if (uLen == 0)
                return Fail(bText ? mqmsg::kEmptyText : mqmsg::kEmptyPicture, Pos(p), 2);
            if (uLen > 259)
                return Fail(bText ? mqmsg::kTextTooLong : mqmsg::kPictureTooLong, Pos(p) + 1, uLen);
            // No terminator is copied, so the end of the text depends on the rest of m_szText
            // being zero in a new item.
            std::memcpy(pDraw->m_szText, p + 1, uLen);
            p = SkipBlanks(pClose + 1);
            break;
        }
        case DA_ICON: {
            const char* q = p;
            while (*q && *q != ',' && *q != ';' && *q != ')' && !IsSpace(static_cast<unsigned char>(*q))) {
                if (!IsDigit(static_cast<unsigned char>(*q)))
                    return Fail("此处需要十进制整数，取值范围 1 - 14 。", Pos(q), 1);
                q++;
            }
            UINT uLen = static_cast<UINT>(q - p);
            if (uLen > 10)
                return Fail("数值太长。此处取值范围为 1 - 14 。", Pos(p), uLen);
            char szNumber[12] = {};
            std::memcpy(szNumber, p, uLen);
            int32_t nIcon = static_cast<int32_t>(std::atol(szNumber));
            // Stored as four raw bytes, so for a DRAWICON m_szText must be read back as an int32_t
            // and not as a string.
            std::memcpy(pDraw->m_szText, &nIcon, sizeof(nIcon));
            p = SkipBlanks(q);
            break;
        }
        }
    }
    p = SkipBlanks(p);
    if (*p != ')')
        return Fail(mqmsg::kSyntax, Pos(p), EndLength(p));
    p = SkipBlanks(p + 1);

    UINT uAttrPos = Pos(p);
    UINT uAttrLen = ParseDrawAttributes(p, pDraw.get());
    if (m_szErrorText[0]) {
        m_uErrorPos += uAttrPos;
        return 0;
    }
    pDraw->SetFullCalc(bFullCalc);
    // Released only after the last step that can fail.
    AddDraw(pDraw.release());
    return uAttrPos + uAttrLen;
}

// Attributes after a drawing statement's closing bracket, through the statement's ';'.
UINT CMqIndex::ParseDrawAttributes(const char* pszText, CMqIndexDraw* pDraw)
{
    const char* s = pszText;
    const char* p = s;
    // Only these two kinds take LINETHICK; on the others it is reported as a bad attribute.
    bool bLines = pDraw->m_dwKind == DK_PARTLINE || pDraw->m_dwKind == DK_POLYLINE;
    UINT uResult = 0;
    while (NextAttribute(s, p, &uResult)) {
        UINT uPos = static_cast<UINT>(p - s);

        bool bAlign = StartsWith(p, "ALIGN");
        bool bVAlign = StartsWith(p, "VALIGN");
        if (bAlign || bVAlign || (bLines && StartsWith(p, "LINETHICK"))) {
            // Steps over the keyword: 5 letters for ALIGN, 6 for VALIGN, 9 for LINETHICK.
            const char* pNumber = p + (bAlign ? 5 : bVAlign ? 6 : 9);
            UINT uValue = 0;
            UINT uLen = ParseNumberAttribute(pNumber, bAlign || bVAlign ? kAlignRule : kThickRule, &uValue);
            if (!uLen) {
                m_uErrorPos += static_cast<UINT>(pNumber - s);
                return 0;
            }
            // ALIGN fills the low word and VALIGN the high word, each keeping the other's half, so
            // they may come in either order: ALIGN1 with VALIGN2 gives 0x00020001.
            if (bAlign)
                pDraw->m_dwAlign = (pDraw->m_dwAlign & 0xFFFF0000) | uValue;
            else if (bVAlign)
                pDraw->m_dwAlign = (pDraw->m_dwAlign & 0x0000FFFF) | (uValue << 16);
            else
                pDraw->m_uLineThick = uValue;
            p = SkipBlanks(pNumber + uLen);
            continue;
        }
        if (StartsWith(p, "COLOR")) {
            const char* pColor = p + 5;
            COLORREF crColor = 0;
            // Scheme entries are not allowed here, so SYSCOLOR5 is refused as a bad colour and the
            // null scheme pointer is not used.
            UINT uLen = ParseColor(pColor, false, &crColor, nullptr);
            if (!uLen) {
                m_uErrorPos += static_cast<UINT>(pColor - s);
                return 0;
            }
            pDraw->m_crColor = crColor;
            p = SkipBlanks(pColor + uLen);
            continue;
        }
        const STYLE_KEYWORD* pStyle = pDraw->m_dwKind == DK_PARTLINE ? MatchStyle(p, kDotStyles) : nullptr;
        if (pStyle) {
            pDraw->m_byStyle = pStyle->byStyle;
            p += std::strlen(pStyle->pszKeyword);
            continue;
        }
        return Fail(mqmsg::kBadAttribute, uPos, AttributeLength(p));
    }
    return uResult;
}

// Reads the values after "REFLINE:" through the ';'. An empty list is no error and can return 0,
// so the caller has to look at the error text.
UINT CMqIndex::ParseRefLine(const char* pszText)
{
    ClearCompileError();
    const char* s = pszText;
    const char* p = SkipBlanks(s);
    // ParseRefLineValue uses up the comma behind its number but leaves a ';', which ends the loop.
    // A comma after the last value is therefore accepted.
    while (*p && *p != ';') {
        UINT uLen = ParseRefLineValue(p);
        if (!uLen) {
            m_uErrorPos += static_cast<UINT>(p - s);
            return 0;
        }
        p = SkipBlanks(p + uLen);
    }
    if (*p == ';')
        p++;
    return static_cast<UINT>(p - s);
}

UINT CMqIndex::ParseRefLineValue(const char* pszText)
{
    ClearCompileError();
    const char* s = pszText;
    const char* p = SkipBlanks(s);
    bool bNegative = false;
    // Blanks may stand between the sign and the digits, so "- 5" is read as -5.
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        p = SkipBlanks(p + 1);
    } else if (*p != '.' && !IsDigit(static_cast<unsigned char>(*p))) {
        return Fail(mqmsg::kRefLineNumber, static_cast<UINT>(p - s), EndLength(p));
    }
    const char* pNumber = p;
    // nDecimals counts the digits after the point and goes to AddRefLine with the value: "12.50"
    // gives 12.5 with 2 decimals.
    int nPoints = 0;
    int nDecimals = 0;
    // Takes extra points too, so that a text such as 1.2.3 is marked as one bad number below.
    while (IsDigit(static_cast<unsigned char>(*p)) || *p == '.') {
        if (*p == '.')
            nPoints++;
        else if (nPoints)
            nDecimals++;
        p++;
    }
    UINT uLen = static_cast<UINT>(p - pNumber);
    const char* q = SkipBlanks(p);
    // Values must be separated by commas; "10 20" fails at the 2.
    if (*q && *q != ',' && *q != ';')
        return Fail(mqmsg::kBadNumber, static_cast<UINT>(q - s), 1);
    // At most 31 characters, which leaves one byte of szNumber for the terminator.
    if (uLen > 31 || nPoints > 1)
        return Fail(mqmsg::kBadNumber, static_cast<UINT>(pNumber - s), uLen);
    char szNumber[32] = {};
    std::memcpy(szNumber, pNumber, uLen);
    double dValue = std::atof(szNumber);
    // A seventeenth line is dropped without a message.
    AddRefLine(bNegative ? -dValue : dValue, nDecimals);
    if (*q == ',')
        q++;
    return static_cast<UINT>(q - s);
}

// Gives visible line-style variables without a colour of their own successive ColorScheme entries.
// Returns the next entry, which can serve as nStart of another call so that its colours carry on
// from here.
int CMqIndex::AssignDefaultColors(int nStart)
{
    // A start outside the scheme's 64 entries falls back to entry 3.
    int i = nStart >= 0 && nStart < 64 ? nStart : 3;
    for (CMqIndexVariable* pVar = m_pFirstVariable; pVar; pVar = pVar->m_pNext) {
        BYTE byStyle = pVar->m_byStyle;
        bool bLineStyle = byStyle == VS_LINE || byStyle == VS_CIRCLEDOT || byStyle == VS_STICK
            || byStyle == VS_POINTDOT || byStyle == VS_CROSSDOT || byStyle == VS_SSL_MIRQINTERNAL;
        // Skipped variables use up no entry, so hiding a line changes the default colours of the
        // lines after it.
        if (!pVar->IsVisible() || !bLineStyle || pVar->HasOwnColor())
            continue;
        pVar->SetDefaultColor(ColorScheme[i]);
        i++;
        // The usual cycle is entries 3 to 10. Starting at 9, three lines get 9, 10 and 3, and 4 is
        // returned. A start above 10 runs on to 63 before it wraps to 3.
        if (i == 11 || i >= 64)
            i = 3;
    }
    return i;
}
