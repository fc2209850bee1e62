// The indicator model: records, lists and their mechanical operations.
#include "mqindex/mqindex.h"

#include "include/EMEMOP.h"
#include "mqindex/mqindexbuiltins.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/PlainWnd.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatAssert.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char* const kUnit = "mqindex/mqindex";

// Copies at most uMax bytes of a text into a zero-filled field of uMax + 1 bytes or more.
void CopyField(char* pField, size_t nFieldSize, const char* pszText, size_t uMax)
{
    std::memset(pField, 0, nFieldSize);
    if (!pszText)
        return;
    size_t n = strnlen(pszText, uMax);
    std::memcpy(pField, pszText, n);
}

// Deletes a singly linked list one node at a time, so that long lists never recurse.
template <class T>
void DeleteList(T* pFirst)
{
    while (pFirst) {
        T* pNext = pFirst->m_pNext;
        pFirst->m_pNext = nullptr;
        delete pFirst;
        pFirst = pNext;
    }
}

// A separate overload, because indicators are chained through m_pNextIndex. Unlinking before the
// delete matters here too, as ~CMqIndex deletes its own followers.
void DeleteList(CMqIndex* pFirst)
{
    while (pFirst) {
        CMqIndex* pNext = pFirst->m_pNextIndex;
        pFirst->m_pNextIndex = nullptr;
        delete pFirst;
        pFirst = pNext;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Expressions, calls and arguments

CMqIndexExpression::CMqIndexExpression()
    : m_pExpression(nullptr)
    , m_uExpressionLen(0)
    , m_pFunctions(nullptr)
    , m_pReferences(nullptr)
    , m_byOperand(EO_GENERAL)
    , m_dConstant(0.0)
    , m_pOnlyCall(nullptr)
    , m_uFunctionCount(0)
    , m_uReferenceCount(0)
    , m_ppFunctionTable(nullptr)
    , m_uFunctionTableSize(0)
{
}

CMqIndexExpression::~CMqIndexExpression()
{
    Clear();
    if (m_pExpression)
        EMemFree(m_pExpression);
}

// Empties the expression but keeps the m_pExpression buffer, which ReserveItems can use again. The
// function table and m_pOnlyCall go together with the functions, since they are bare pointers to
// them.
void CMqIndexExpression::Clear()
{
    m_uExpressionLen = 0;
    m_byOperand = EO_GENERAL;
    m_pOnlyCall = nullptr;
    DeleteList(m_pFunctions);
    m_pFunctions = nullptr;
    m_uFunctionCount = 0;
    if (m_ppFunctionTable)
        EMemFree(m_ppFunctionTable);
    m_ppFunctionTable = nullptr;
    m_uFunctionTableSize = 0;
    DeleteList(m_pReferences);
    m_pReferences = nullptr;
    m_uReferenceCount = 0;
}

bool CMqIndexExpression::IsEmpty() const
{
    return m_uExpressionLen == 0 && !m_pFunctions && !m_pReferences;
}

// Makes room for 2 * uCount items without carrying old ones over, so it must come before the items
// are written. A buffer that is already large enough is kept. When the allocation fails, the old
// buffer stays in place.
bool CMqIndexExpression::ReserveItems(UINT uCount)
{
    size_t nNeeded = sizeof(PostfixItem) * 2 * static_cast<size_t>(uCount);
    if (m_pExpression && EMemSize(m_pExpression) >= nNeeded)
        return true;
    PostfixItem* pItems = static_cast<PostfixItem*>(EMemAlloc(nNeeded));
    if (!pItems)
        return false;
    if (m_pExpression)
        EMemFree(m_pExpression);
    m_pExpression = pItems;
    return true;
}

// Takes ownership and appends at the end. The position in the list is the number by which
// FindFunction and m_ppFunctionTable reach the call, so the order must be kept.
void CMqIndexExpression::AddFunction(CMqIndexExpressionFunction* pFunction)
{
    E_ASSERT(pFunction != nullptr && pFunction->m_pNext == nullptr, kUnit);
    CMqIndexExpressionFunction** pp = &m_pFunctions;
    while (*pp)
        pp = &(*pp)->m_pNext;
    *pp = pFunction;
    m_uFunctionCount++;
}

void CMqIndexExpression::AddReference(CMqIndexRefother* pReference)
{
    E_ASSERT(pReference != nullptr && pReference->m_pNext == nullptr, kUnit);
    CMqIndexRefother** pp = &m_pReferences;
    while (*pp)
        pp = &(*pp)->m_pNext;
    *pp = pReference;
    m_uReferenceCount++;
}

CMqIndexExpressionFunction* CMqIndexExpression::FindFunction(UINT n) const
{
    if (n >= m_uFunctionCount)
        return nullptr;
    CMqIndexExpressionFunction* p = m_pFunctions;
    while (p && n--)
        p = p->m_pNext;
    return p;
}

// Rebuilds the table from the list, so it has to run again after a function is added; entry n is
// the function that FindFunction(n) returns. Without functions there is no table, which still
// counts as success. A failed allocation returns false before the operand is classified.
bool CMqIndexExpression::PrepareEvaluation()
{
    if (m_ppFunctionTable)
        EMemFree(m_ppFunctionTable);
    m_ppFunctionTable = nullptr;
    m_uFunctionTableSize = 0;
    if (m_uFunctionCount != 0) {
        m_ppFunctionTable = static_cast<CMqIndexExpressionFunction**>(EMemAlloc(sizeof(CMqIndexExpressionFunction*) * m_uFunctionCount));
        if (!m_ppFunctionTable)
            return false;
        UINT n = 0;
        for (CMqIndexExpressionFunction* p = m_pFunctions; p; p = p->m_pNext)
            m_ppFunctionTable[n++] = p;
        m_uFunctionTableSize = n;
    }
    NoteOperand();
    return true;
}

// Classifies the expression by its items, so that a constant or a single parameter, variable or
// call can be told apart from the rest. Whatever fits no case stays EO_GENERAL, an empty
// expression included. m_pOnlyCall is non-null only together with EO_CALL.
void CMqIndexExpression::NoteOperand()
{
    m_byOperand = EO_GENERAL;
    m_pOnlyCall = nullptr;
    if (m_uExpressionLen == 0)
        return;
    // Constants and operators only: the walk computes the one value without a context.
    UINT i = 0;
    while (i < m_uExpressionLen && (m_pExpression[i].byKind == PI_CONSTANT || m_pExpression[i].byKind == PI_OPERATOR))
        i++;
    if (i == m_uExpressionLen) {
        // An expression such as 2 * 3, two constants and an operator, is folded here into one
        // value. The null context is acceptable only because the loop above found no parameter,
        // variable or function item.
        m_dConstant = m_uExpressionLen == 1 ? m_pExpression[0].dValue : WalkPostfix(nullptr);
        m_byOperand = EO_CONSTANT;
        return;
    }
    if (m_uExpressionLen != 1)
        return;
    const PostfixItem& item = m_pExpression[0];
    switch (item.byKind) {
    case PI_PARAM:
        if (item.uIndex < MQ_MAX_PARAMS)
            m_byOperand = EO_PARAM;
        break;
    case PI_VARIABLE:
        m_byOperand = EO_VARIABLE;
        break;
    case PI_FUNCTION:
        m_pOnlyCall = GetFunction(item.uIndex);
        if (m_pOnlyCall)
            m_byOperand = EO_CALL;
        break;
    default:
        break;
    }
}

CMqIndexRefother* CMqIndexExpression::GetReference(UINT n) const
{
    CMqIndexRefother* p = m_pReferences;
    while (p && n--)
        p = p->m_pNext;
    return p;
}

// Bind on the first reference covers the whole list. References inside the arguments of a call
// belong to the argument, not to this list, so each argument is asked to bind its own.
void CMqIndexExpression::BindReferences(HWND hWnd, BYTE byType, int nParam)
{
    if (m_pReferences)
        m_pReferences->Bind(hWnd, byType, nParam);
    for (CMqIndexExpressionFunction* pCall = m_pFunctions; pCall; pCall = pCall->m_pNext)
        for (CMqIndexFunctionParam* pArg = pCall->m_pArguments; pArg; pArg = pArg->m_pNext)
            pArg->BindReferences(hWnd, byType, nParam);
}

// Compares with the m_stk that Bind filled in. A reference whose code was not found holds
// STKPTR(255, STK_NO_CLASS, STK_NO_ROW) and so does not match a real instrument.
bool CMqIndexExpression::ReferencesStock(STKPTR stk) const
{
    for (const CMqIndexRefother* pRef = m_pReferences; pRef; pRef = pRef->m_pNext)
        if (pRef->m_stk == stk)
            return true;
    for (const CMqIndexExpressionFunction* pCall = m_pFunctions; pCall; pCall = pCall->m_pNext)
        for (const CMqIndexFunctionParam* pArg = pCall->m_pArguments; pArg; pArg = pArg->m_pNext)
            if (pArg->ReferencesStock(stk))
                return true;
    return false;
}

CMqIndexFunction::CMqIndexFunction()
    : m_pfnEvaluate(nullptr)
    , m_szFunctionName {}
    , m_pArguments(nullptr)
    , m_pfnField(nullptr)
    , m_byFieldOffset(0)
    , m_bPriceField(false)
{
}

CMqIndexFunction::~CMqIndexFunction()
{
    Clear();
}

void CMqIndexFunction::Clear()
{
    m_pfnEvaluate = nullptr;
    m_pfnField = nullptr;
    std::memset(m_szFunctionName, 0, sizeof(m_szFunctionName));
    DeleteList(m_pArguments);
    m_pArguments = nullptr;
}

bool CMqIndexFunction::IsEmpty() const
{
    return m_szFunctionName[0] == 0 && !m_pArguments;
}

// The name is stored even when no function has it; the return value tells whether one was found.
// Names of 16 to 31 characters are kept but not looked up, so they return false.
bool CMqIndexFunction::SetFunction(const char* pszText, UINT uLength)
{
    E_ASSERT(pszText != nullptr && uLength >= 1 && uLength <= 31, kUnit);
    std::memset(m_szFunctionName, 0, sizeof(m_szFunctionName));
    std::memcpy(m_szFunctionName, pszText, uLength);
    m_pfnEvaluate = uLength < 16 ? CMqIndexHelper::GetFunctionByName(pszText, uLength) : nullptr;
    m_pfnField = GetBarField(m_pfnEvaluate, &m_byFieldOffset, &m_bPriceField) ? m_pfnEvaluate : nullptr;
    return m_pfnEvaluate != nullptr;
}

void CMqIndexFunction::AddArgument(CMqIndexFunctionParam* pArgument)
{
    E_ASSERT(pArgument != nullptr && pArgument->m_pNext == nullptr, kUnit);
    CMqIndexFunctionParam** pp = &m_pArguments;
    while (*pp)
        pp = &(*pp)->m_pNext;
    *pp = pArgument;
}

// ---------------------------------------------------------------------------------------
// Variables and drawing items

CMqIndexVariable::CMqIndexVariable()
    : m_szName {}
    , m_pNext(nullptr)
    , m_uFlags(0)
    , m_uPrecision(4)
    , m_byStyle(VS_LINE)
    , m_crColor(0)
    , m_pcrSchemeColor(nullptr)
    , m_uLineThick(1)
    , m_pIndexExpression(nullptr)
    , m_pResults(nullptr)
    , m_uResultCapacity(0)
{
}

CMqIndexVariable::~CMqIndexVariable()
{
    Clear();
}

// Also deletes every variable after this one, so calling it in the middle of a list cuts the list
// there. Pointers that an indicator keeps to those variables must be reset as well, as
// DeleteCompiled does.
void CMqIndexVariable::Clear()
{
    std::memset(m_szName, 0, sizeof(m_szName));
    m_uFlags = 0;
    m_byStyle = VS_LINE;
    m_crColor = 0;
    m_pcrSchemeColor = nullptr;
    m_uLineThick = 1;
    delete m_pIndexExpression;
    m_pIndexExpression = nullptr;
    if (m_pResults)
        EMemFree(m_pResults);
    m_pResults = nullptr;
    m_uResultCapacity = 0;
    DeleteList(m_pNext);
    m_pNext = nullptr;
}

void CMqIndexVariable::SetName(const char* pszText, UINT uLength)
{
    E_ASSERT(pszText != nullptr && uLength >= 1 && uLength <= 15, kUnit);
    std::memset(m_szName, 0, sizeof(m_szName));
    std::memcpy(m_szName, pszText, uLength);
}

void CMqIndexVariable::SetColor(COLORREF crColor)
{
    m_uFlags = (m_uFlags | MVF_COLOR_GIVEN) & ~MVF_SCHEME_COLOR;
    m_crColor = crColor;
    m_pcrSchemeColor = nullptr;
}

// Keeps the address of the colour entry as well as its present value, so pcrEntry must stay valid
// for as long as m_pcrSchemeColor is in use.
void CMqIndexVariable::SetSchemeColor(const COLORREF* pcrEntry)
{
    E_ASSERT(pcrEntry != nullptr, kUnit);
    m_uFlags |= MVF_COLOR_GIVEN | MVF_SCHEME_COLOR;
    m_pcrSchemeColor = pcrEntry;
    m_crColor = *pcrEntry;
}

void CMqIndexVariable::SetDefaultColor(COLORREF crColor)
{
    m_crColor = crColor;
}

UINT CMqIndexVariable::GetResultSize() const
{
    switch (m_byStyle) {
    case VS_KSTICK:
    case VS_BARSTICK:
        return sizeof(BarRecord);
    case VS_TOWERSTICK:
        return sizeof(TOWER_RECORD);
    case VS_POINTFIGURE:
        return 16;
    default:
        return sizeof(double);
    }
}

CMqIndexDraw::CMqIndexDraw()
    : m_pNext(nullptr)
    , m_dwKind(0)
    , m_uFlags(0)
    , m_pCondition(nullptr)
    , m_apArgs {}
    , m_pConditionBits(nullptr)
    , m_apdValues {}
    , m_dwAlign(0x00010001)
    , m_crColor(0xFFFFFFFF)
    , m_byStyle(0)
    , m_uLineThick(1)
    , m_hBitmap(nullptr)
    , m_szText {}
    , m_nLastX(2147483647)
    , m_nLastY(2147483647)
    , m_uCapacity(0)
{
}

CMqIndexDraw::~CMqIndexDraw()
{
    delete m_pCondition;
    for (CMqIndexExpression* pArg : m_apArgs)
        delete pArg;
    if (m_pConditionBits)
        EMemFree(m_pConditionBits);
    for (double* pValues : m_apdValues)
        if (pValues)
            EMemFree(pValues);
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    DeleteList(m_pNext);
}

// A kind that is not listed gives 0. A new kind with arguments therefore needs a case here, and
// GetValueArrayCount follows from it.
UINT CMqIndexDraw::GetArgCount() const
{
    switch (m_dwKind) {
    case DK_DRAWTEXT:
    case DK_DRAWICON:
    case DK_DRAWBMP:
    case DK_PARTLINE:
    case DK_POLYLINE:
        return 1;
    case DK_FILLRGN:
        return 2;
    case DK_DRAWGBK:
    case DK_DRAWNUMBER:
        return 3;
    case DK_STICKLINE:
    case DK_DRAWKLINE:
        return 4;
    default:
        return 0;
    }
}

bool CMqIndexDraw::HasConditionBits() const
{
    return m_dwKind != DK_DRAWBKBMP && m_dwKind != DK_DRAWGBK && m_dwKind != DK_DRAWKLINE;
}

// Two kinds have no value arrays whatever their arguments: DK_DRAWGBK takes 3 arguments but has 0
// arrays, while DK_STICKLINE has 4 of each.
UINT CMqIndexDraw::GetValueArrayCount() const
{
    if (m_dwKind == DK_DRAWBKBMP || m_dwKind == DK_DRAWGBK)
        return 0;
    return GetArgCount();
}

// ---------------------------------------------------------------------------------------
// The indicator

CMqIndex::CMqIndex()
    : m_szName {}
    , m_szPassword {}
    , m_szDescription {}
    , m_pszFormula(nullptr)
    , m_pszNotes(nullptr)
    , m_uFlags(0)
    , m_aParams {}
    , m_uParamCount(0)
    , m_aRefLines {}
    , m_uRefLineCount(0)
    , m_pFirstVariable(nullptr)
    , m_pVariableCalcing(nullptr)
    , m_pFirstDraw(nullptr)
    , m_szErrorText {}
    , m_uErrorPos(0)
    , m_uErrorLen(0)
    , m_pNameRow(nullptr)
    , m_uLastCount(0)
    , m_bSelected(0)
    , m_rcTitle {}
    , m_pNextIndex(nullptr)
    , m_pLastVariable(nullptr)
    , m_pLastDraw(nullptr)
    , m_uVariableCount(0)
    , m_ppVariableTable(nullptr)
    , m_uVariableTableSize(0)
    , m_uCallDepth(0)
    , m_tmFirstBar(0)
{
}

// The chain goes first, because Clear asserts that m_pNextIndex is null. The text buffers and the
// variable table are freed here, as Clear only empties them.
CMqIndex::~CMqIndex()
{
    DeleteList(m_pNextIndex);
    m_pNextIndex = nullptr;
    Clear();
    if (m_pszFormula)
        EMemFree(m_pszFormula);
    if (m_pszNotes)
        EMemFree(m_pszNotes);
    if (m_ppVariableTable)
        EMemFree(m_ppVariableTable);
}

// Resets each pointer into the deleted lists, the tail pointers included; AddVariable and AddDraw
// would otherwise append to deleted objects. m_ppVariableTable keeps its memory and capacity for
// the next compilation, and the count of 0 marks its old entries as invalid.
void CMqIndex::DeleteCompiled()
{
    DeleteList(m_pFirstVariable);
    m_pFirstVariable = nullptr;
    m_pLastVariable = nullptr;
    m_pVariableCalcing = nullptr;
    m_uVariableCount = 0;
    DeleteList(m_pFirstDraw);
    m_pFirstDraw = nullptr;
    m_pLastDraw = nullptr;
}

void CMqIndex::Clear()
{
    E_ASSERT(m_pNextIndex == nullptr, kUnit);
    ClearContents();
}

// Keeps the link to the next indicator, the text buffers and the compile error, so a caller that
// wants the error gone also calls ClearCompileError. Old entries stay in m_aParams and
// m_aRefLines, but with a count of 0 they are out of reach of GetParam and GetRefLine.
void CMqIndex::ClearContents()
{
    std::memset(m_szName, 0, sizeof(m_szName));
    std::memset(m_szPassword, 0, sizeof(m_szPassword));
    std::memset(m_szDescription, 0, sizeof(m_szDescription));
    if (m_pszFormula)
        m_pszFormula[0] = 0;
    if (m_pszNotes)
        m_pszNotes[0] = 0;
    m_uFlags = 0;
    m_uParamCount = 0;
    m_uRefLineCount = 0;
    DeleteCompiled();
    m_pNameRow = nullptr;
    m_uLastCount = 0;
    m_bSelected = 0;
    m_rcTitle = RECT {};
}

// Returns false with the old text intact when memory runs out. At least 4096 bytes are allocated,
// so later short texts reuse the buffer: a text of 100 characters gets 4096 bytes, one of 4096
// characters gets 4097 for its terminator.
bool CMqIndex::SetTextBuffer(char** ppBuffer, const char* pszText)
{
    size_t nLength = std::strlen(pszText);
    size_t nNeeded = nLength + 1 < 4096 ? 4096 : nLength + 1;
    if (*ppBuffer == pszText)
        return true;
    if (!*ppBuffer || EMemSize(*ppBuffer) < nLength + 1) {
        char* pNew = static_cast<char*>(EMemAlloc(nNeeded));
        if (!pNew)
            return false;
        if (*ppBuffer)
            EMemFree(*ppBuffer);
        *ppBuffer = pNew;
    }
    // pszText may be a later part of this same buffer, which needs memmove. Such a text already
    // fits, so the buffer was not replaced above.
    std::memmove(*ppBuffer, pszText, nLength + 1);
    return true;
}

// pSource must be another object, since this one is emptied before anything is copied. Only the
// definition is taken: compiled variables, drawing items and reference lines are not, and the
// formula arrives as plain text.
void CMqIndex::CopyDefinition(const CMqIndex* pSource)
{
    E_ASSERT(pSource != nullptr && m_pNextIndex == nullptr, kUnit);
    Clear();
    ClearCompileError();
    std::memcpy(m_szName, pSource->m_szName, sizeof(m_szName));
    std::memcpy(m_szPassword, pSource->m_szPassword, sizeof(m_szPassword));
    std::memcpy(m_szDescription, pSource->m_szDescription, sizeof(m_szDescription));
    m_uFlags = pSource->m_uFlags;
    std::memcpy(m_aParams, pSource->m_aParams, sizeof(m_aParams));
    m_uParamCount = pSource->m_uParamCount;
    SetNotes(pSource->m_pszNotes);
    if (pSource->m_pszFormula)
        SetTextBuffer(&m_pszFormula, pSource->m_pszFormula);
}

// An indicator without a formula counts as success. Otherwise the formula is compiled anew for
// this object, and the result of that compilation is returned.
bool CMqIndex::InitFromDefinition(const CMqIndex* pSource)
{
    CopyDefinition(pSource);
    if (!pSource->m_pszFormula || !pSource->m_pszFormula[0])
        return true;
    return CompileFormula(pSource->m_pszFormula, MQ_MODE_LOADING);
}

void CMqIndex::SetName(const char* pszName)
{
    E_ASSERT(pszName != nullptr && pszName[0] != 0, kUnit);
    CopyField(m_szName, sizeof(m_szName), pszName, 15);
}

void CMqIndex::SetPassword(const char* pszPassword)
{
    CopyField(m_szPassword, sizeof(m_szPassword), pszPassword, 31);
}

void CMqIndex::SetDescription(const char* pszDescription)
{
    CopyField(m_szDescription, sizeof(m_szDescription), pszDescription, 511);
}

// An empty or null text leaves existing notes in place rather than erasing them. CopyDefinition
// still ends up with empty notes for such a source, because it calls Clear first.
void CMqIndex::SetNotes(const char* pszNotes)
{
    if (!pszNotes || !pszNotes[0])
        return;
    SetTextBuffer(&m_pszNotes, pszNotes);
}

void CMqIndex::SetNotesFromWindow(HWND hWnd)
{
    SetNotes(GetWindowText(hWnd).c_str());
}

// The formula buffer grows to the whole text, so nothing of a long text is lost.
bool CMqIndex::CompileFormulaFromWindow(HWND hWnd, BYTE byMode)
{
    return CompileFormula(GetWindowText(hWnd).c_str(), byMode);
}

bool CMqIndex::AddParam(const CMqIndexParam& param)
{
    if (m_uParamCount >= MQ_MAX_PARAMS || GetDefinedParamPosition(param.m_szName) >= 0)
        return false;
    m_aParams[m_uParamCount] = param;
    m_aParams[m_uParamCount].m_szName[31] = 0;
    m_uParamCount++;
    return true;
}

CMqIndexParam* CMqIndex::GetParam(UINT i)
{
    return i < m_uParamCount ? &m_aParams[i] : nullptr;
}

void CMqIndex::SetParam(UINT i, const CMqIndexParam& param)
{
    if (i < m_uParamCount)
        m_aParams[i] = param;
}

int CMqIndex::GetDefinedParamPosition(const char* pszName) const
{
    for (UINT i = 0; i < m_uParamCount; i++)
        if (GbkStrICmp(m_aParams[i].m_szName, pszName) == 0)
            return static_cast<int>(i);
    return -1;
}

// For a name inside a longer text, where it has no terminator of its own; the zeroed copy supplies
// one. More than 31 characters would not fit the copy, and AddParam stores no longer name.
int CMqIndex::GetDefinedParamPosition(const char* pszText, UINT uLength) const
{
    if (uLength > 31)
        return -1;
    char szName[32] = {};
    std::memcpy(szName, pszText, uLength);
    return GetDefinedParamPosition(szName);
}

// A value already present counts as added, even when the array is full, and keeps the decimals it
// first came with. A new value is refused once MQ_MAX_REFLINES are stored.
bool CMqIndex::AddRefLine(double dValue, int nDecimals)
{
    for (UINT i = 0; i < m_uRefLineCount; i++)
        if (m_aRefLines[i].m_dValue == dValue)
            return true;
    if (m_uRefLineCount >= MQ_MAX_REFLINES)
        return false;
    m_aRefLines[m_uRefLineCount].m_nDecimals = nDecimals;
    m_aRefLines[m_uRefLineCount].m_dValue = dValue;
    m_uRefLineCount++;
    return true;
}

CMqIndexRefLine* CMqIndex::GetRefLine(UINT i)
{
    return i < m_uRefLineCount ? &m_aRefLines[i] : nullptr;
}

int CMqIndex::RestoreRefLine(const CMqIndexRefLine*)
{
    return 0;
}

// Variables without a name are never matched but still counted, so the result is a position in the
// whole list and also the index in m_ppVariableTable. With an unnamed variable first and A second,
// A gives 1.
int CMqIndex::GetDefinedVariablePosition(const char* pszName) const
{
    int n = 0;
    for (const CMqIndexVariable* p = m_pFirstVariable; p; p = p->m_pNext, n++)
        if (p->m_szName[0] && GbkStrICmp(p->m_szName, pszName) == 0)
            return n;
    return -1;
}

int CMqIndex::GetDefinedVariablePosition(const char* pszText, UINT uLength) const
{
    if (uLength > 15)
        return -1;
    char szName[16] = {};
    std::memcpy(szName, pszText, uLength);
    return GetDefinedVariablePosition(szName);
}

// Enters the variable in the list and at the same position in the table. On true the indicator
// owns it; on false it still belongs to the caller.
bool CMqIndex::AddVariable(CMqIndexVariable* pVariable)
{
    E_ASSERT(pVariable != nullptr && pVariable->m_pNext == nullptr, kUnit);
    // The table grows before the list is touched, so a failed allocation leaves both in step. It
    // starts at 16 entries and doubles, so the 17th variable moves it to 32.
    if (m_uVariableCount == m_uVariableTableSize) {
        UINT uNewSize = m_uVariableTableSize ? m_uVariableTableSize * 2 : 16;
        auto** ppNew = static_cast<CMqIndexVariable**>(EMemAlloc(sizeof(CMqIndexVariable*) * uNewSize));
        if (!ppNew)
            return false;
        if (m_ppVariableTable) {
            std::memcpy(ppNew, m_ppVariableTable, sizeof(CMqIndexVariable*) * m_uVariableCount);
            EMemFree(m_ppVariableTable);
        }
        m_ppVariableTable = ppNew;
        m_uVariableTableSize = uNewSize;
    }
    m_ppVariableTable[m_uVariableCount++] = pVariable;
    if (m_pLastVariable)
        m_pLastVariable->m_pNext = pVariable;
    else
        m_pFirstVariable = pVariable;
    m_pLastVariable = pVariable;
    return true;
}

void CMqIndex::AddDraw(CMqIndexDraw* pDraw)
{
    E_ASSERT(pDraw != nullptr && pDraw->m_pNext == nullptr, kUnit);
    if (m_pLastDraw)
        m_pLastDraw->m_pNext = pDraw;
    else
        m_pFirstDraw = pDraw;
    m_pLastDraw = pDraw;
}

void CMqIndex::SetCompileError(const char* pszText, UINT uPosition, UINT uLength)
{
    E_ASSERT(pszText != nullptr && std::strlen(pszText) < sizeof(m_szErrorText), kUnit);
    std::strcpy(m_szErrorText, pszText);
    m_uErrorPos = uPosition;
    m_uErrorLen = uLength;
}

// Any of the three pointers may be null and is then skipped. A text buffer needs room for the size
// of m_szErrorText.
void CMqIndex::GetCompileError(char* pszText, UINT* puPosition, UINT* puLength) const
{
    if (pszText)
        std::strcpy(pszText, m_szErrorText);
    if (puPosition)
        *puPosition = m_uErrorPos;
    if (puLength)
        *puLength = m_uErrorLen;
}

void CMqIndex::ClearCompileError()
{
    std::memset(m_szErrorText, 0, sizeof(m_szErrorText));
    m_uErrorPos = 0;
    m_uErrorLen = 0;
}

// With bChain the indicators after this one are searched too. Within each, references can sit in
// variables, drawing conditions and drawing arguments, so all three are asked. The answer depends
// on the references having been bound.
bool CMqIndex::ReferencesStock(STKPTR stk, bool bChain) const
{
    for (const CMqIndex* pIndex = this; pIndex; pIndex = bChain ? pIndex->m_pNextIndex : nullptr) {
        for (const CMqIndexVariable* pVar = pIndex->m_pFirstVariable; pVar; pVar = pVar->m_pNext)
            if (pVar->m_pIndexExpression && pVar->m_pIndexExpression->ReferencesStock(stk))
                return true;
        for (const CMqIndexDraw* pDraw = pIndex->m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext) {
            if (pDraw->m_pCondition && pDraw->m_pCondition->ReferencesStock(stk))
                return true;
            for (const CMqIndexExpression* pArg : pDraw->m_apArgs)
                if (pArg && pArg->ReferencesStock(stk))
                    return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Groups and the manager

CMqIndexGroup::CMqIndexGroup()
    : m_szName {}
    , m_pFirstIndex(nullptr)
    , m_uCount(0)
    , m_pNext(nullptr)
{
}

// DeleteList unlinks each following group before deleting it, so that group's destructor has only
// its own indicators left to delete.
CMqIndexGroup::~CMqIndexGroup()
{
    DeleteList(m_pNext);
    m_pNext = nullptr;
    DeleteList(m_pFirstIndex);
}

void CMqIndexGroup::AddIndex(CMqIndex* pIndex)
{
    E_ASSERT(pIndex != nullptr, kUnit);
    CMqIndex** pp = &m_pFirstIndex;
    while (*pp)
        pp = &(*pp)->m_pNextIndex;
    *pp = pIndex;
    m_uCount++;
}

// Takes over a ready-made chain and counts it, since GetIndexAt relies on m_uCount. The former
// list is not deleted, so it must be empty or held elsewhere by then.
void CMqIndexGroup::SetIndexList(CMqIndex* pFirst)
{
    m_pFirstIndex = pFirst;
    m_uCount = 0;
    for (CMqIndex* p = pFirst; p; p = p->m_pNextIndex)
        m_uCount++;
}

void CMqIndexGroup::SetName(const char* pszName)
{
    E_ASSERT(pszName != nullptr && pszName[0] != 0, kUnit);
    CopyField(m_szName, sizeof(m_szName), pszName, 31);
}

CMqIndexManager g_IndexManager;

CMqIndexManager::CMqIndexManager()
    : m_pFirstGroup(nullptr)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// FinishSaves comes first, while the groups and their indicators still exist.
CMqIndexManager::~CMqIndexManager()
{
    FinishSaves();
    Clear();
}

// Groups are searched in list order and the first match is returned, so of two indicators with the
// same name in different groups only the earlier one is found.
CMqIndex* CMqIndexManager::FindIndex(const char* pszName) const
{
    for (CMqIndexGroup* pGroup = m_pFirstGroup; pGroup; pGroup = pGroup->m_pNext)
        for (CMqIndex* pIndex = pGroup->m_pFirstIndex; pIndex; pIndex = pIndex->m_pNextIndex)
            if (GbkStrICmp(pIndex->m_szName, pszName) == 0)
                return pIndex;
    return nullptr;
}

// TRUE says that the definition was found and copied, not that its formula compiled. An unknown
// name leaves the contents of pIndex alone and sets only its compile error.
BOOL CMqIndexManager::InitIndex(const char* pszName, CMqIndex* pIndex) const
{
    E_ASSERT(pszName != nullptr && pszName[0] != 0 && pIndex != nullptr, kUnit);
    CMqIndex* pDefinition = FindIndex(pszName);
    if (!pDefinition) {
        pIndex->SetCompileError(GBK("指标未定义"), 0, 0);
        return FALSE;
    }
    pIndex->InitFromDefinition(pDefinition);
    return TRUE;
}

CMqIndexGroup* CMqIndexManager::FindGroup(const char* pszName) const
{
    for (CMqIndexGroup* pGroup = m_pFirstGroup; pGroup; pGroup = pGroup->m_pNext)
        if (GbkStrICmp(pGroup->m_szName, pszName) == 0)
            return pGroup;
    return nullptr;
}

// Counts through all groups as one row: with groups of 3 and 5 indicators, n = 4 skips the first
// group, leaves u = 1 and returns the second indicator of the second group. A negative n or one
// past the end gives null.
CMqIndex* CMqIndexManager::GetIndexAt(int n) const
{
    if (n < 0)
        return nullptr;
    UINT u = static_cast<UINT>(n);
    for (CMqIndexGroup* pGroup = m_pFirstGroup; pGroup; pGroup = pGroup->m_pNext) {
        if (u < pGroup->m_uCount) {
            CMqIndex* pIndex = pGroup->m_pFirstIndex;
            while (pIndex && u--)
                pIndex = pIndex->m_pNextIndex;
            return pIndex;
        }
        u -= pGroup->m_uCount;
    }
    return nullptr;
}

void CMqIndexManager::AddGroup(CMqIndexGroup* pGroup)
{
    E_ASSERT(pGroup != nullptr, kUnit);
    CMqIndexGroup** pp = &m_pFirstGroup;
    while (*pp)
        pp = &(*pp)->m_pNext;
    *pp = pGroup;
}

// Deleting the first group is enough, because ~CMqIndexGroup deletes the groups behind it along
// with their indicators.
void CMqIndexManager::Clear()
{
    delete m_pFirstGroup;
    m_pFirstGroup = nullptr;
    m_abLeftAlone[0] = m_abLeftAlone[1] = false;
}
