// The expression parser: one expression of the upper-cased formula text to postfix items,
// in two passes (check and count, then build with an operator stack).
#include "mqindex/MqIndexLex.h"
#include "mqindex/mqindex.h"
#include "mqindex/mqindexhelper.h"

#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace mqlex;

namespace {

// Nesting of built-in calls; deeper formulas are refused before they can exhaust the stack
// of the parser or of the evaluator.
constexpr UINT kMaxCallDepth = 64;

// Consulted after a function lookup has failed, to report a drawing call inside an expression with
// its own message instead of as an unknown function.
const char* const kDrawKeywords[] = {
    "DRAWTEXT", "DRAWICON", "DRAWBMP", "DRAWBKBMP", "DRAWGBK", "DRAWNUMBER",
    "FILLRGN", "STICKLINE", "DRAWKLINE", "PARTLINE", "POLYLINE",
};

bool IsDrawKeyword(const char* p, UINT uLength)
{
    for (const char* pszKeyword : kDrawKeywords)
        if (std::strlen(pszKeyword) == uLength && std::memcmp(pszKeyword, p, uLength) == 0)
            return true;
    return false;
}

// The name at p runs on into the formula text without a terminator, so the lengths are compared
// first; AND therefore does not match the start of ANDY.
bool IsWord(const char* p, UINT uLength, const char* pszWord)
{
    return std::strlen(pszWord) == uLength && std::memcmp(p, pszWord, uLength) == 0;
}

// Highest operator code an incoming operator pops from the stack (same or tighter binding).
BYTE PopLimit(BYTE byOperator)
{
    // Lower codes bind tighter, and each test covers one group whose members pop each other. That
    // makes them left-associative: A-B+C comes out as A B - C +.
    if (byOperator <= OP_DIV)
        return OP_DIV;
    if (byOperator <= OP_SUB)
        return OP_SUB;
    if (byOperator <= OP_GE)
        return OP_GE;
    if (byOperator <= OP_NE)
        return OP_NE;
    // What is left pops its own code and everything tighter, so the numeric order of the operator
    // codes is the precedence table; renumbering them changes how formulas are grouped.
    return byOperator;
}

// Whether the text after a sign begins an operand, so that the sign may be unary.
bool BeginsOperand(const char* p)
{
    // A second sign or a quote does not count, so a formula starting with -- falls through to the
    // binary operators and is refused there for want of a left operand.
    unsigned char c = static_cast<unsigned char>(*p);
    return IsUpper(c) || IsDigit(c) || c == '_' || c == '(' || IsDoubleByte(p)
        || (c == '.' && IsDigit(static_cast<unsigned char>(p[1])));
}

// The length marked for an error at p: one byte, or none at the terminator, so the mark does not
// run past the text.
UINT EndLength(const char* p)
{
    return *p ? 1 : 0;
}

// Where the postfix items of pass two go: output from the start of the item array, the
// operator stack from slot N on.
struct BUILDER {
    // Both regions lie in one array. Pass one counts every operand, operator and opening bracket,
    // which bounds either region at N items; the methods below check no limits and rely on that
    // count.
    PostfixItem* pOut;
    UINT uOut;
    PostfixItem* pStack;
    UINT uStack;

    // What uIndex refers to depends on the kind: a parameter or variable position, or the running
    // number of a function or reference within the target.
    void Emit(BYTE byKind, UINT uIndex)
    {
        PostfixItem& item = pOut[uOut++];
        item.dValue = 0;
        item.byKind = byKind;
        item.uIndex = uIndex;
    }
    void EmitConstant(double dValue)
    {
        PostfixItem& item = pOut[uOut++];
        item.byKind = PI_CONSTANT;
        item.dValue = dValue;
    }
    void EmitOperator(BYTE byOperator)
    {
        PostfixItem& item = pOut[uOut++];
        item.dValue = 0;
        item.byKind = PI_OPERATOR;
        item.byOperator = byOperator;
    }
    void Push(BYTE byOperator)
    {
        PostfixItem& item = pStack[uStack++];
        item.dValue = 0;
        item.byKind = PI_OPERATOR;
        item.byOperator = byOperator;
    }
    // Tighter or equal operators waiting on the stack are emitted first, then this one waits in
    // turn. For A+B*C the * leaves the + where it is and the result is A B C * +; for A*B+C the +
    // first releases the *, giving A B * C +.
    void Operator(BYTE byOperator)
    {
        BYTE byLimit = PopLimit(byOperator);
        // An open bracket stops the popping, so operators outside it wait until it has closed.
        while (uStack > 0 && pStack[uStack - 1].byOperator != OP_BRACKET && pStack[uStack - 1].byOperator <= byLimit)
            EmitOperator(pStack[--uStack].byOperator);
        Push(byOperator);
    }
    // Releases what was waiting inside the bracket and drops the bracket itself, which has no item
    // in the output.
    void CloseBracket()
    {
        while (uStack > 0 && pStack[uStack - 1].byOperator != OP_BRACKET)
            EmitOperator(pStack[--uStack].byOperator);
        if (uStack > 0)
            uStack--;
    }
    // To be called only after a successful walk: the brackets are balanced then, so just operators
    // remain on the stack.
    void Finish()
    {
        while (uStack > 0)
            EmitOperator(pStack[--uStack].byOperator);
    }
};

// The token before a sign, which decides whether the sign is unary.
enum PREV_TOKEN {
    PT_NONE, // start of the expression
    PT_OPEN, // '('
    PT_COMPARE_OR_LOGIC, // =, >, <, <=, >=, <>, AND, OR
    // Also follows arithmetic operators and a unary sign itself, so the second sign in A*-B is
    // taken as binary and refused.
    PT_OTHER,
};

} // namespace

// Zero is the failure result of all the parse methods, so callers can return this call directly.
// The position counts from the start of the text given to the failing method; each caller adds its
// own offset on the way out.
UINT CMqIndex::Fail(const char* pszMessage, UINT uPosition, UINT uLength)
{
    SetCompileError(GBK(pszMessage), uPosition, uLength);
    return 0;
}

// Returns the number of bytes read, up to but not including the ',', ';', unmatched ')' or end
// that stopped it, or 0 on failure. Without a target the text is only checked. A result of 0 with
// an empty error text means that there was no expression at all.
UINT CMqIndex::ParseExpression(const char* pszText, CMqIndexExpression* pTarget, BYTE byMode, bool* pbFullCalc)
{
    ClearCompileError();
    UINT uCount = 0;
    // Pass one also walks nested calls without a target. An argument one call deep is thus walked
    // three times: once here, then checked and built when pass two reaches it.
    UINT uLength = WalkExpression(pszText, nullptr, nullptr, byMode, pbFullCalc, &uCount);
    if (!uLength || !pTarget)
        return uLength;

    // The operator stack begins at slot uCount, so the reservation has to leave room beyond the
    // first uCount items.
    if (!pTarget->ReserveItems(uCount))
        return Fail(mqmsg::kNoMemory, uLength, EndLength(pszText + uLength));
    BUILDER builder { pTarget->m_pExpression, 0, pTarget->m_pExpression + uCount, 0 };
    // The text has passed the check already, but pass two allocates and can still fail, so a
    // partly filled target is cleared.
    if (!WalkExpression(pszText, pTarget, &builder, byMode, pbFullCalc, &uCount)) {
        pTarget->Clear();
        return 0;
    }
    builder.Finish();
    // May be less than uCount because brackets are counted but not emitted: A*(B+1) counts 6 and
    // yields the 5 items A B 1 + *.
    pTarget->m_uExpressionLen = builder.uOut;
    if (!pTarget->PrepareEvaluation()) {
        pTarget->Clear();
        return Fail(mqmsg::kNoMemory, uLength, EndLength(pszText + uLength));
    }
    return uLength;
}

// One walk over the tokens of an expression: pass one without a builder checks and counts,
// pass two with a builder (and the target) emits the items.
UINT CMqIndex::WalkExpression(const char* s, CMqIndexExpression* pTarget, void* pvBuilder, BYTE byMode,
    bool* pbFullCalc, UINT* puCount)
{
    // BUILDER is local to this source file, so the member function takes it as an untyped pointer.
    BUILDER* pBuild = static_cast<BUILDER*>(pvBuilder);
    // Set by the first operand and never reset. bOperatorPushed is true from a binary operator
    // until the next operand.
    bool bVarPushed = false;
    bool bOperatorPushed = false;
    UINT uOpen = 0;
    bool bJustOpened = false;
    // Where a bracket closed over a pending operator: the expression can only end after it,
    // and an operand there is refused at that bracket.
    const char* pOpenOperator = nullptr;
    PREV_TOKEN prev = PT_NONE;
    UINT uCount = 0;
    UINT uFunctions = 0;
    UINT uReferences = 0;

    // An operand fits at the start, where both flags are false, or after a binary operator, where
    // both are true. With only bVarPushed set, an operator or the end has to follow.
    auto InOperandPosition = [&]() { return bVarPushed == bOperatorPushed && !pOpenOperator; };
    // The position an operand out of place is reported at.
    auto OperandError = [&](UINT uPos) {
        return Fail(mqmsg::kSyntax, pOpenOperator ? static_cast<UINT>(pOpenOperator - s) : uPos, 1);
    };
    auto OperandRead = [&]() {
        bVarPushed = true;
        bOperatorPushed = false;
        bJustOpened = false;
        prev = PT_OTHER;
        // Counted in both passes; the count of pass one sizes the item array.
        uCount++;
    };

    const char* p = s;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0 || c == ',' || c == ';')
            break;
        UINT uPos = static_cast<UINT>(p - s);
        // A comment is skipped only as part of a run that starts with a blank: A {x}+B is
        // accepted, while the '{' in A{x}+B ends up as a bad character.
        if (IsSpace(c)) {
            p = SkipExpressionBlanks(p);
            continue;
        }
        if (c == ')') {
            // A ')' that this expression did not open belongs to the enclosing call, so it ends
            // the walk unread and ParseFunctionCall finds it there.
            if (uOpen == 0)
                break;
            // An empty bracket holds no value. One that closes after an operator leaves the
            // operator pending: the expression ends unexpectedly or the next token is out of place.
            if (bJustOpened)
                return Fail(mqmsg::kSyntax, uPos, 1);
            if (bOperatorPushed && !pOpenOperator)
                pOpenOperator = p;
            uOpen--;
            if (pBuild)
                pBuild->CloseBracket();
            prev = PT_OTHER;
            p++;
            continue;
        }
        if (c == '(') {
            uOpen++;
            // The bracket gives no output item but takes a slot of the operator stack, so it has
            // to be counted.
            uCount++;
            if (pBuild)
                pBuild->Push(OP_BRACKET);
            bJustOpened = true;
            prev = PT_OPEN;
            p++;
            continue;
        }
        // Any token other than a bracket or blank fills the bracket; blanks are handled above, so
        // "( )" is still refused as empty.
        bJustOpened = false;

        if (IsNameStart(p)) {
            const char* pEnd = SkipName(p);
            UINT uLen = static_cast<UINT>(pEnd - p);
            // Tested before any lookup, so a parameter or variable of that name cannot take the
            // place of the logical operator.
            if (IsWord(p, uLen, "AND") || IsWord(p, uLen, "OR")) {
                if (!(bVarPushed && !bOperatorPushed))
                    return Fail(mqmsg::kSyntax, uPos, uLen);
                bOperatorPushed = true;
                uCount++;
                if (pBuild)
                    pBuild->Operator(uLen == 3 ? OP_AND : OP_OR);
                prev = PT_COMPARE_OR_LOGIC;
                p = pEnd;
                continue;
            }
            // Blanks may stand between name and bracket. ParseFunctionCall skips them by the same
            // rule and so arrives at the same '('.
            bool bCall = *SkipExpressionBlanks(pEnd) == '(';
            // The limit is in bytes, so a double-byte character uses two of the 15.
            if (uLen > 15)
                return Fail(bCall ? mqmsg::kUnknownFunction : mqmsg::kUndefined, uPos, uLen);
            if (bCall) {
                FunctionProperty row;
                if (!CMqIndexHelper::GetFunctionProperty(p, uLen, &row))
                    return Fail(IsDrawKeyword(p, uLen) ? mqmsg::kDrawInExpression : mqmsg::kUnknownFunction, uPos, uLen);
                // A variable or parameter with the name of a built-in hides it. The call is
                // refused with a message naming the clash rather than bound to either one.
                if (GetDefinedVariablePosition(p, uLen) >= 0)
                    return Fail(mqmsg::kFunctionIsVariable, uPos, uLen);
                if (GetDefinedParamPosition(p, uLen) >= 0)
                    return Fail(mqmsg::kFunctionIsParam, uPos, uLen);
                if (!InOperandPosition())
                    return OperandError(uPos);
                CMqIndexExpressionFunction* pCall = nullptr;
                if (pBuild) {
                    pCall = new (std::nothrow) CMqIndexExpressionFunction;
                    if (!pCall)
                        return Fail(mqmsg::kNoMemory, uPos, 1);
                }
                // In pass one pCall is null and the call is only checked. The arguments are parsed
                // through ParseExpression, which makes this recursive.
                UINT uCallLen = ParseFunctionCall(p, pCall, byMode, pbFullCalc);
                if (!uCallLen) {
                    delete pCall;
                    // The nested position counts from the function name; adding uPos makes it
                    // count from the start of this expression.
                    m_uErrorPos += uPos;
                    return 0;
                }
                if (pBuild) {
                    // Calls are added in the order in which uFunctions counts them, so the emitted
                    // index is the call's place in the target. From here on this method no longer
                    // deletes pCall.
                    pTarget->AddFunction(pCall);
                    pBuild->Emit(PI_FUNCTION, uFunctions);
                }
                uFunctions++;
                OperandRead();
                p += uCallLen;
                continue;
            }
            // An operand: parameter, earlier variable, built-in without arguments, own variable.
            BYTE byKind;
            UINT uIndex = 0;
            FunctionProperty row;
            int nPos;
            if ((nPos = GetDefinedParamPosition(p, uLen)) >= 0) {
                byKind = PI_PARAM;
                uIndex = static_cast<UINT>(nPos);
            } else if ((nPos = GetDefinedVariablePosition(p, uLen)) >= 0) {
                byKind = PI_VARIABLE;
                uIndex = static_cast<UINT>(nPos);
            } else if (CMqIndexHelper::GetFunctionProperty(p, uLen, &row) && row.uParamCountMin == 0) {
                byKind = PI_FUNCTION;
                // The flag is only ever raised here, so its starting value is up to the caller.
                if (row.uFlags & FPF_FULL_RECALC)
                    *pbFullCalc = true;
            } else if (m_pVariableCalcing && m_pVariableCalcing->m_szName[0]
                && std::strlen(m_pVariableCalcing->m_szName) == uLen
                && GbkStrNICmp(m_pVariableCalcing->m_szName, p, uLen) == 0) {
                byKind = PI_VARIABLE;
                uIndex = MQ_SELF_VARIABLE;
            } else {
                return Fail(mqmsg::kUndefined, uPos, uLen);
            }
            // Checked after the lookup, so an unknown name in the wrong place is reported as
            // undefined and not as misplaced.
            if (!InOperandPosition())
                return OperandError(uPos);
            if (pBuild) {
                if (byKind == PI_FUNCTION) {
                    auto* pCall = new (std::nothrow) CMqIndexExpressionFunction;
                    if (!pCall)
                        return Fail(mqmsg::kNoMemory, uPos, 1);
                    pCall->SetFunction(p, uLen);
                    pTarget->AddFunction(pCall);
                    // Calls with and without brackets share one numbering; the index is taken
                    // before uFunctions goes up below.
                    uIndex = uFunctions;
                }
                pBuild->Emit(byKind, uIndex);
            }
            if (byKind == PI_FUNCTION)
                uFunctions++;
            OperandRead();
            p = pEnd;
            continue;
        }

        if (IsDigit(c) || c == '.') {
            const char* q = p;
            // A point with no digit behind it is no number. The mark goes on the point when a
            // blank follows, otherwise on the character after it, with length 0 at the end of the
            // text.
            if (c == '.' && !IsDigit(static_cast<unsigned char>(p[1]))) {
                if (IsSpace(static_cast<unsigned char>(p[1])))
                    return Fail(mqmsg::kSyntax, uPos, 1);
                return Fail(mqmsg::kSyntax, uPos + 1, EndLength(p + 1));
            }
            bool bPoint = false;
            while (IsDigit(static_cast<unsigned char>(*q)) || *q == '.') {
                if (*q == '.') {
                    // In 1.2.3 the second point is reported, at offset 3 from the start of the
                    // number; a trailing point as in 5. is accepted.
                    if (bPoint)
                        return Fail(mqmsg::kBadNumber, static_cast<UINT>(q - s), 1);
                    bPoint = true;
                }
                q++;
            }
            UINT uLen = static_cast<UINT>(q - p);
            // Up to 31 characters leave room for the terminator in szNumber, so this test has to
            // come before the copy.
            if (uLen >= 32)
                return Fail(mqmsg::kNumberTooLong, uPos, uLen);
            if (!InOperandPosition())
                return OperandError(uPos);
            if (pBuild) {
                char szNumber[32];
                // atof gets a terminated copy because it would read on in the formula: in 1E5 the
                // scan stops after the 1, whereas atof would take the E5 as an exponent.
                std::memcpy(szNumber, p, uLen);
                szNumber[uLen] = 0;
                pBuild->EmitConstant(std::atof(szNumber));
            }
            OperandRead();
            p = q;
            continue;
        }

        if (c == '+' || c == '-') {
            // A sign is unary only after tokens that bind more loosely than a subtraction. After a
            // '*' the inserted subtraction would pop the multiplication, and A*-B would turn into
            // (A*0)-B.
            bool bUnary = (prev == PT_NONE || prev == PT_OPEN || prev == PT_COMPARE_OR_LOGIC)
                && BeginsOperand(SkipExpressionBlanks(p + 1));
            if (bUnary) {
                if (!InOperandPosition())
                    return OperandError(uPos);
                if (c == '-') {
                    // Unary minus becomes 0 - operand, two items: A>-5 gives A 0 5 - >. A unary
                    // plus adds nothing.
                    uCount += 2;
                    if (pBuild) {
                        pBuild->EmitConstant(0);
                        pBuild->Operator(OP_SUB);
                    }
                }
                // The operand flags stay as they were, so an operand is still due after the sign.
                prev = PT_OTHER;
                p++;
                continue;
            }
        }

        BYTE byOperator = 0;
        UINT uOpLen = 1;
        PREV_TOKEN opKind = PT_OTHER;
        switch (c) {
        case '*':
            byOperator = OP_MUL;
            break;
        case '/':
            byOperator = OP_DIV;
            break;
        case '+':
            byOperator = OP_ADD;
            break;
        case '-':
            byOperator = OP_SUB;
            break;
        case '=':
            byOperator = OP_EQ;
            opKind = PT_COMPARE_OR_LOGIC;
            break;
        case '<':
            opKind = PT_COMPARE_OR_LOGIC;
            // Two-character operators must be written without a blank between. Reading p[1] is
            // within the text because at worst it is the terminator.
            if (p[1] == '=') {
                byOperator = OP_LE;
                uOpLen = 2;
            } else if (p[1] == '>') {
                byOperator = OP_NE;
                uOpLen = 2;
            } else {
                byOperator = OP_LT;
            }
            break;
        case '>':
            opKind = PT_COMPARE_OR_LOGIC;
            if (p[1] == '=') {
                byOperator = OP_GE;
                uOpLen = 2;
            } else {
                byOperator = OP_GT;
            }
            break;
        default:
            break;
        }
        // Zero stands for no operator found, so no operator code may be 0.
        if (byOperator) {
            if (!(bVarPushed && !bOperatorPushed))
                return Fail(mqmsg::kSyntax, uPos, uOpLen);
            bOperatorPushed = true;
            uCount++;
            if (pBuild)
                pBuild->Operator(byOperator);
            prev = opKind;
            p += uOpLen;
            continue;
        }

        if (c == '"') {
            if (!InOperandPosition())
                return OperandError(uPos);
            CMqIndexRefother* pRef = nullptr;
            if (pBuild) {
                pRef = new (std::nothrow) CMqIndexRefother;
                if (!pRef)
                    return Fail(mqmsg::kNoMemory, uPos, 1);
            }
            // The same pattern as for calls: null in pass one, object handed to the target in pass
            // two, and an error position shifted by uPos.
            UINT uRefLen = ParseReference(p, pRef, byMode);
            if (!uRefLen) {
                delete pRef;
                m_uErrorPos += uPos;
                return 0;
            }
            if (pBuild) {
                pTarget->AddReference(pRef);
                pBuild->Emit(PI_REFERENCE, uReferences);
            }
            uReferences++;
            OperandRead();
            p += uRefLen;
            continue;
        }

        return Fail(mqmsg::kBadCharacter, uPos, 1);
    }

    UINT uEnd = static_cast<UINT>(p - s);
    // Tested before the brackets, so "(A+" is reported as an unexpected end and not as unbalanced.
    if (bOperatorPushed)
        return Fail(mqmsg::kUnexpectedEnd, uEnd, EndLength(p));
    if (uOpen)
        return Fail(mqmsg::kUnbalanced, uEnd, EndLength(p));
    // Nothing read: the caller reports where its expression was missing.
    if (!bVarPushed)
        return 0;
    *puCount = uCount;
    // Blanks skipped after the last token are part of this length.
    return uEnd;
}

// pszText points at the function name, and the result counts through the closing ')'. Errors in
// the arguments come back with positions relative to that name.
UINT CMqIndex::ParseFunctionCall(const char* pszText, CMqIndexFunction* pTarget, BYTE byMode, bool* pbFullCalc)
{
    ClearCompileError();
    const char* s = pszText;
    UINT uNameLen = static_cast<UINT>(SkipName(s) - s);
    FunctionProperty row;
    if (uNameLen == 0 || uNameLen > 15 || !CMqIndexHelper::GetFunctionProperty(s, uNameLen, &row))
        return Fail(mqmsg::kUnknownFunction, 0, uNameLen);
    // The depth lives in the object because each nested call comes back here through
    // ParseExpression; with the limit of 64, the 65th level is refused.
    if (m_uCallDepth >= kMaxCallDepth)
        return Fail(mqmsg::kTooDeep, 0, uNameLen);
    if (row.uFlags & FPF_FULL_RECALC)
        *pbFullCalc = true;
    if (pTarget)
        pTarget->SetFunction(s, uNameLen);

    const char* p = SkipExpressionBlanks(s + uNameLen);
    if (*p != '(')
        return Fail(mqmsg::kSyntax, static_cast<UINT>(p - s), EndLength(p));
    // After a '(' or ',' of a call a comment needs no blank before it, unlike inside an
    // expression.
    p = SkipBlanks(p + 1);

    // From here to the matching decrement every exit is a break; a return inside the loop would
    // leave the depth raised for later calls.
    m_uCallDepth++;
    UINT uArgs = 0;
    UINT uResult = 0;
    for (;;) {
        // Reached for an empty list or straight after an argument, but not after a comma, because
        // the test at the end of the loop refuses a ')' there.
        if (*p == ')') {
            if (uArgs < row.uParamCountMin) {
                Fail(mqmsg::kMissingArgument, 0, uNameLen);
                break;
            }
            uResult = static_cast<UINT>(p + 1 - s);
            break;
        }
        UINT uArgPos = static_cast<UINT>(p - s);
        CMqIndexFunctionParam* pArg = nullptr;
        if (pTarget) {
            pArg = new (std::nothrow) CMqIndexFunctionParam;
            if (!pArg) {
                Fail(mqmsg::kNoMemory, uArgPos, EndLength(p));
                break;
            }
        }
        UINT uArgLen = ParseExpression(p, pArg, byMode, pbFullCalc);
        if (!uArgLen) {
            delete pArg;
            // No error text means that the argument was empty, so the error is set here. Otherwise
            // the position is shifted: an error 2 bytes into an argument that starts 3 bytes into
            // the call becomes 5.
            if (!m_szErrorText[0])
                Fail(mqmsg::kSyntax, uArgPos, EndLength(p));
            else
                m_uErrorPos += uArgPos;
            break;
        }
        // Checked after parsing, so the length of the surplus argument is known for the mark and
        // an error inside it is reported first.
        if (uArgs >= row.uParamCountMax) {
            delete pArg;
            UINT uShown = uArgLen;
            while (uShown > 1 && IsSpace(static_cast<unsigned char>(p[uShown - 1])))
                uShown--;
            Fail(mqmsg::kTooManyArguments, uArgPos, uShown);
            break;
        }
        if (pTarget)
            pTarget->AddArgument(pArg);
        uArgs++;
        p += uArgLen;
        if (*p == ')')
            continue;
        // The expression can also have stopped at ';' or at the end of the text, which means that
        // the call was not closed.
        if (*p != ',') {
            Fail(mqmsg::kSyntax, static_cast<UINT>(p - s), EndLength(p));
            break;
        }
        p = SkipBlanks(p + 1);
        unsigned char c = static_cast<unsigned char>(*p);
        if (!(IsUpper(c) || IsDigit(c) || c == '_' || c == '+' || c == '-' || c == '(' || c == '.' || IsDoubleByte(p))) {
            Fail(mqmsg::kSyntax, static_cast<UINT>(p - s), EndLength(p));
            break;
        }
    }
    m_uCallDepth--;
    if (!uResult && pTarget)
        pTarget->Clear();
    return uResult;
}

// Parses a quoted code$type reference. pszText points at the opening quote, and the result counts
// both quotes.
UINT CMqIndex::ParseReference(const char* pszText, CMqIndexRefother* pTarget, BYTE byMode)
{
    ClearCompileError();
    const char* s = pszText;
    const char* pCode = SkipExpressionBlanks(s + 1);
    // Neither '"' nor '$' can be a trail byte, since those start at 0x40, so plain byte searches
    // do not hit the middle of a double-byte character.
    const char* pClose = std::strchr(s + 1, '"');
    if (!pClose)
        return Fail(mqmsg::kNoClosingQuote, 0, 1);
    // Skipping blanks and a comment can carry pCode past the closing quote; the length is 0 then
    // and no '$' is found.
    const char* pDollar = static_cast<const char*>(std::memchr(pCode, '$', pClose > pCode ? pClose - pCode : 0));
    if (!pDollar)
        return Fail(mqmsg::kOnlyOtherInstrument, 0, 1);

    // The code ends at its last byte that is neither blank nor inside a comment.
    const char* pCodeEnd = pCode;
    for (const char* q = pCode; q < pDollar;) {
        if (*q == '{') {
            while (q < pDollar && *q != '}')
                q++;
            if (q < pDollar)
                q++;
        } else if (IsSpace(static_cast<unsigned char>(*q))) {
            q++;
        } else {
            // Moves the end past each significant byte, so blanks within the code stay in its
            // length while trailing ones fall away.
            pCodeEnd = ++q;
        }
    }
    UINT uCodePos = static_cast<UINT>(pCode - s);
    UINT uCodeLen = static_cast<UINT>(pCodeEnd - pCode);
    UINT uDollarPos = static_cast<UINT>(pDollar - s);
    if (uCodeLen == 0)
        return Fail(mqmsg::kNoCode, uDollarPos, 1);

    // SH or SZ with six digits names market 0 or 1; other codes are at most 6 bytes.
    int nMarket = 255;
    // SH600000 becomes market 0 with code 600000. Eight bytes without six digits keep 255, meaning
    // no market was named, and are refused as too long below.
    if (uCodeLen == 8 && (GbkStrNICmp(pCode, "SH", 2) == 0 || GbkStrNICmp(pCode, "SZ", 2) == 0)) {
        bool bDigits = true;
        for (UINT i = 2; i < 8; i++)
            bDigits = bDigits && IsDigit(static_cast<unsigned char>(pCode[i]));
        if (bDigits)
            nMarket = (pCode[1] == 'H' || pCode[1] == 'h') ? 0 : 1;
    }
    if (uCodeLen > 6 && nMarket == 255)
        return Fail(mqmsg::kCodeTooLong, uCodePos, uCodeLen);
    // Zero-filled and two bytes longer than the longest code, so either copy leaves it terminated.
    char szCode[8] = {};
    if (nMarket == 255)
        std::memcpy(szCode, pCode, uCodeLen);
    else
        std::memcpy(szCode, pCode + 2, 6);

    // Only editing requires the instrument to exist, and without a data link none is found. In
    // other modes the code is stored unchecked.
    if (byMode == MQ_MODE_EDITING) {
        const NameTableRow* pRow = nullptr;
        if (g_pMqIndexDataLink)
            pRow = nMarket == 255 ? g_pMqIndexDataLink->FindNameRowByCode(szCode, 0, true)
                                  : g_pMqIndexDataLink->FindNameRowByCode(szCode, nMarket, false);
        if (!pRow)
            return Fail(mqmsg::kNoInstrument, uCodePos, uCodeLen);
    }

    const char* pType = SkipExpressionBlanks(pDollar + 1);
    const char* pTypeEnd = pClose;
    // Only trailing blanks are trimmed here; a comment after the type stays in the name and makes
    // the lookup fail.
    while (pTypeEnd > pType && IsSpace(static_cast<unsigned char>(pTypeEnd[-1])))
        pTypeEnd--;
    UINT uTypePos = static_cast<UINT>(pType - s);
    UINT uTypeLen = pTypeEnd > pType ? static_cast<UINT>(pTypeEnd - pType) : 0;
    if (uTypeLen == 0)
        return Fail(mqmsg::kNoType, uDollarPos, 1);
    FunctionProperty row;
    if (uTypeLen > 15 || !CMqIndexHelper::GetFunctionProperty(pType, uTypeLen, &row))
        return Fail(mqmsg::kUnknownType, uTypePos, uTypeLen);
    // The type comes from the same table as the functions but must accept no arguments at all; a
    // built-in with optional ones, usable as a plain operand, is refused here.
    if (row.uParamCountMax != 0)
        return Fail(mqmsg::kTypeNotReferable, uTypePos, uTypeLen);

    // Written only after all checks have passed, so a failed parse leaves the target as it was.
    if (pTarget) {
        pTarget->m_byMarket = static_cast<BYTE>(nMarket);
        std::memcpy(pTarget->m_szCode, szCode, sizeof(szCode));
        pTarget->m_pfnEvaluate = row.pfnEvaluator;
    }
    return static_cast<UINT>(pClose + 1 - s);
}
