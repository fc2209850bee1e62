// The formula engine's indicator model: the manager with its groups of definitions, the
// indicator with its parameters, reference lines, compiled variables and drawing items,
// and the compiled expressions (postfix items, built-in calls, cross-instrument references).
#pragma once

#include "include/EAutoLock.h"
#include "mqindex/MqIndexData.h"
#include "platform/core/PlatAssert.h"
#include "platform/core/PlatTypes.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMqIndex;
class CMqIndexExpression;
class CMqIndexFunctionParam;
class CMqIndexHelper;
class EDibBitmap;

// A built-in's evaluator: its value at ppp->uPosition; pifp is the first argument, null
// for a call without arguments.
typedef double (*FunctionEvaluator)(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp);

// Compile modes.
enum : BYTE {
    MQ_MODE_EDITING = 0, // referenced instruments must exist
    MQ_MODE_LOADING = 1,
};

// Kinds of postfix items.
enum : BYTE {
    PI_OPERATOR = 0,
    PI_CONSTANT = 1,
    PI_PARAM = 2,
    PI_FUNCTION = 3,
    PI_VARIABLE = 4,
    PI_REFERENCE = 5,
};

// Operator codes; OP_BRACKET marks an open bracket on the parser's operator stack.
enum : BYTE {
    OP_BRACKET = 0,
    OP_MUL = 4,
    OP_DIV = 5,
    OP_ADD = 6,
    OP_SUB = 7,
    OP_LT = 8,
    OP_GT = 9,
    OP_LE = 10,
    OP_GE = 11,
    OP_EQ = 12,
    OP_NE = 13,
    OP_AND = 14,
    OP_OR = 15,
};

// The variable index of the variable being computed.
constexpr UINT MQ_SELF_VARIABLE = 0xFFFFFFFF;

// The evaluator's scratch only: a call waiting for the operator that takes it.
constexpr BYTE PI_PENDING_CALL = 6;

class CMqIndexFunction;

struct PostfixItem {
    BYTE byKind;
    union {
        double dValue;   // PI_CONSTANT
        UINT uIndex;     // PI_PARAM, PI_FUNCTION, PI_VARIABLE, PI_REFERENCE
        BYTE byOperator; // PI_OPERATOR
        CMqIndexFunction* pCall; // PI_PENDING_CALL
    };
};

// What an expression is, for the built-ins that read their arguments without the general
// evaluator (noted by CMqIndexExpression::PrepareEvaluation).
enum : BYTE {
    EO_GENERAL = 0, // evaluated by EvaluatePostfix
    EO_CONSTANT = 1, // constants and operators only: one value
    EO_PARAM = 2, // one parameter
    EO_VARIABLE = 3, // one variable
    EO_CALL = 4, // one built-in call
};

class CMqIndexExpressionFunction;
class CMqIndexRefother;
struct NUMBER_RULE;

// One compiled expression. The item array has room for twice m_uExpressionLen items: the
// second half is the evaluator's scratch.
class CMqIndexExpression {
public:
    CMqIndexExpression();
    ~CMqIndexExpression();
    CMqIndexExpression(const CMqIndexExpression&) = delete;
    CMqIndexExpression& operator=(const CMqIndexExpression&) = delete;

    // No items, the call and reference lists deleted; the item array stays for reuse.
    void Clear();
    bool IsEmpty() const;
    // Room for 2 * uCount items (the array is reused when large enough).
    bool ReserveItems(UINT uCount);

    void AddFunction(CMqIndexExpressionFunction* pFunction);
    void AddReference(CMqIndexRefother* pReference);
    CMqIndexExpressionFunction* GetFunction(UINT n) const
    {
        return n < m_uFunctionTableSize ? m_ppFunctionTable[n] : FindFunction(n);
    }
    CMqIndexRefother* GetReference(UINT n) const;

    // The value at ppp->uPosition.
    double EvaluatePostfix(CMqIndexHelper* ppp);
    // The values at ppp->uPosition .. ppp->uDataCount - 1 in order, each into pdResults at its
    // bar, as EvaluatePostfix gives them; ppp->uPosition is left at the last bar.
    void EvaluateEachBar(CMqIndexHelper* ppp, double* pdResults);
    double GetOperandValue(const PostfixItem& item, CMqIndexHelper* ppp);

    // Binds the references of this expression and of its calls' arguments, at any depth.
    void BindReferences(HWND hWnd, BYTE byType, int nParam);
    bool ReferencesStock(STKPTR stk) const;
    // Indexes the call list and notes what the expression is (after the parser filled it).
    bool PrepareEvaluation();

    PostfixItem* m_pExpression;
    UINT m_uExpressionLen;
    CMqIndexExpressionFunction* m_pFunctions;
    CMqIndexRefother* m_pReferences;
    // What the expression is (EO_*), with its value for EO_CONSTANT and its call for EO_CALL.
    BYTE m_byOperand;
    double m_dConstant;
    CMqIndexExpressionFunction* m_pOnlyCall;

private:
    void NoteOperand();
    // EvaluatePostfix over two or more items.
    double WalkPostfix(CMqIndexHelper* ppp);
    // The call of index n by walking the list (before the table is built).
    CMqIndexExpressionFunction* FindFunction(UINT n) const;

    UINT m_uFunctionCount;
    UINT m_uReferenceCount;
    CMqIndexExpressionFunction** m_ppFunctionTable; // the calls by index
    UINT m_uFunctionTableSize;
};

// One call of a built-in.
class CMqIndexFunction {
public:
    CMqIndexFunction();
    ~CMqIndexFunction();
    CMqIndexFunction(const CMqIndexFunction&) = delete;
    CMqIndexFunction& operator=(const CMqIndexFunction&) = delete;

    // Name and evaluator emptied, arguments deleted.
    void Clear();
    bool IsEmpty() const;
    // Name (1 to 31 bytes) and the built-in's evaluator; false when no built-in has the name.
    bool SetFunction(const char* pszText, UINT uLength);
    void AddArgument(CMqIndexFunctionParam* pArgument);
    double Evaluate(CMqIndexHelper* ppp);
    // A call of a bar-field built-in that is still bound to it: its value is the field, read
    // without calling the evaluator.
    bool ReadsBarField() const { return m_pfnField != nullptr && m_pfnEvaluate == m_pfnField; }

    FunctionEvaluator m_pfnEvaluate;
    char m_szFunctionName[32];
    CMqIndexFunctionParam* m_pArguments;
    // Set by SetFunction for a bar-field built-in: its evaluator, its field's offset in
    // BarRecord and whether the field is a price (else a float).
    FunctionEvaluator m_pfnField;
    BYTE m_byFieldOffset;
    bool m_bPriceField;
};

class CMqIndexExpressionFunction : public CMqIndexFunction {
public:
    CMqIndexExpressionFunction* m_pNext = nullptr;
};

// One argument of a call, kept unevaluated.
class CMqIndexFunctionParam : public CMqIndexExpression {
public:
    CMqIndexFunctionParam* m_pNext = nullptr;
    // For the first argument of a window built-in or a stop and reverse: whether the call may
    // answer from results built for the whole run, decided at its first call
    // (mqindexwindowseries.h), and, for a window built-in, the highest variable position its
    // argument reads (-1: none).
    BYTE m_bySeriesPath = 0;
    int m_nLastVariableRead = -1;
    bool m_bReadsReference = false; // the argument reads another instrument
    // For the first argument of a smoothed average on that path: its value at bar
    // m_uResumePos of the history m_uResumeHistory (CMqIndex::m_uHistorySerial), with the
    // weights it was computed with, from which a later pass of that history continues.
    UINT m_uResumeHistory = 0;
    UINT m_uResumePos = 0;
    double m_dResumeValue = 0.0;
    double m_adResumeWeights[2] = {};
};

// A quoted reference to another instrument's series, "CODE$TYPE".
class CMqIndexRefother {
public:
    CMqIndexRefother();
    ~CMqIndexRefother();
    CMqIndexRefother(const CMqIndexRefother&) = delete;
    CMqIndexRefother& operator=(const CMqIndexRefother&) = delete;

    bool IsEmpty() const { return m_nAgent == -1; }
    // Binds this reference and every one after it to a period agent opened for the window.
    void Bind(HWND hWnd, BYTE byType, int nParam);
    // The type's value at the other instrument's bar at or before the chart bar's time.
    double Evaluate(CMqIndexHelper* ppp);

    BYTE m_byMarket; // 0 SH, 1 SZ, 255 not yet found, else the market found
    char m_szCode[8];
    STKPTR m_stk;
    UINT m_uPriceRate;
    int m_nAgent;
    HWND m_hWnd;
    FunctionEvaluator m_pfnEvaluate;
    CMqIndexRefother* m_pNext;
};

// The last bar at or before the time (times compared as unsigned), or -1.
int FindBarAtOrBefore(const BarRecord* pBars, UINT uCount, PackedDateTime time);

// Program-wide calculation serial: each pass over bars takes a fresh one.
UINT NextCalcSerial();

// While set, every calculation takes the plain per-bar path: each built-in computes its value
// at each bar as its own definition reads (windows rescanned, no results built ahead for the
// whole series). The values are the same bit for bit; tests compare the two paths with it.
// Set between calculations only.
extern bool g_bPlainCalculation;
inline void SetPlainCalculation(bool bPlain)
{
    g_bPlainCalculation = bPlain;
}
inline bool IsPlainCalculation()
{
    return g_bPlainCalculation;
}

struct CMqIndexParam {
    char m_szName[32];
    double m_dMin;
    double m_dMax;
    double m_dDefault;
    double m_dExtra;
    double m_dValue;
};
static_assert(sizeof(CMqIndexParam) == 72, "CMqIndexParam is a 72-byte file record");

struct CMqIndexRefLine {
    int m_nDecimals;
    double m_dValue;
};

// Drawing styles of a variable.
enum : BYTE {
    VS_LINE = 0,
    VS_COLORSTICK = 1,
    VS_VOLSTICK = 2,
    VS_CIRCLEDOT = 3,
    VS_KSTICK = 4,
    VS_BARSTICK = 5,
    VS_TOWERSTICK = 6,
    VS_POINTFIGURE = 7,
    VS_STICK = 8,
    VS_POINTDOT = 9,
    VS_CROSSDOT = 10,
    VS_SSL_MIRQINTERNAL = 11,
};

// Variable flags.
enum : UINT {
    MVF_VISIBLE = 0x1,
    MVF_COLOR_GIVEN = 0x2,
    MVF_SCHEME_COLOR = 0x4,
    MVF_FULL_RECALC = 0x400,
};

// The result of a TOWERSTICK bar: a, b the rising part, c, d the falling part.
struct TOWER_RECORD {
    DWORD dwTowerFlag;
    UINT uA;
    UINT uB;
    UINT uC;
    UINT uD;
};
static_assert(sizeof(TOWER_RECORD) == 20, "a tower record is 20 bytes");

// One statement's result.
class CMqIndexVariable {
public:
    CMqIndexVariable();
    ~CMqIndexVariable();
    CMqIndexVariable(const CMqIndexVariable&) = delete;
    CMqIndexVariable& operator=(const CMqIndexVariable&) = delete;

    // Name, flags, style and colour cleared, thickness 1, expression and results freed, the
    // following variables deleted; the precision stays.
    void Clear();
    void SetName(const char* pszText, UINT uLength);

    // Results of the styles with one double per bar; 0 (or nothing) for the others.
    double GetValue(UINT i) const
    {
        if (!m_pdResults || i >= m_uResultCapacity || !HasOneValuePerBar())
            return 0.0;
        return m_pdResults[i];
    }
    void SetValue(UINT i, double dValue)
    {
        if (m_pdResults && i < m_uResultCapacity && HasOneValuePerBar())
            m_pdResults[i] = dValue;
    }
    bool HasOneValuePerBar() const { return m_byStyle < VS_KSTICK || m_byStyle > VS_POINTFIGURE; }
    // Drawn in the pane's background colour, so neither painted nor hit.
    bool IsBackgroundColored() const;

    bool IsVisible() const { return (m_uFlags & MVF_VISIBLE) != 0; }
    bool HasOwnColor() const { return (m_uFlags & MVF_COLOR_GIVEN) != 0; }
    bool IsSchemeColor() const { return (m_uFlags & MVF_SCHEME_COLOR) != 0; }
    bool NeedsFullCalc() const { return (m_uFlags & MVF_FULL_RECALC) != 0; }
    void SetVisible(bool bOn) { SetFlag(MVF_VISIBLE, bOn); }
    void SetFullCalc(bool bOn) { SetFlag(MVF_FULL_RECALC, bOn); }
    void SetColorGiven(bool bOn) { SetFlag(MVF_COLOR_GIVEN, bOn); }
    void SetColorIsReference(bool bOn) { SetFlag(MVF_SCHEME_COLOR, bOn && HasOwnColor()); }

    void SetColor(COLORREF crColor);
    // Follows later changes of the colour-scheme entry.
    void SetSchemeColor(const COLORREF* pcrEntry);
    void SetDefaultColor(COLORREF crColor);
    // The colour to draw with (the scheme entry's current value for a scheme colour).
    COLORREF GetColor() const { return IsSchemeColor() && m_pcrSchemeColor ? *m_pcrSchemeColor : m_crColor; }

    // Bars uStart .. uStart + n - 1 (the result buffer must hold them).
    void Calculate(CMqIndex* pIndex, const BarRecord* pBars, UINT uStart, UINT n, UINT uPriceRate);
    // This variable's and the following variables' references.
    void BindReferences(HWND hWnd, BYTE byType, int nParam);
    // Results for at least uCount bars (capacity in steps of 2048); the earlier results stay
    // and the new room is zero-filled. nOwn: the variable's position for its indicator's
    // calculation, which leaves the room it writes first unfilled (the bars up to uCount).
    bool ReserveResults(UINT uCount, int nOwn = -1);
    // Whether a calculation at position uOwn writes each bar of the pass before reading it.
    bool WritesBeforeReading(UINT uOwn) const;

    // Result record sizes by style.
    UINT GetResultSize() const;
    const BarRecord* GetBarResults() const { return static_cast<const BarRecord*>(m_pResults); }
    const TOWER_RECORD* GetTowerResults() const { return static_cast<const TOWER_RECORD*>(m_pResults); }

    char m_szName[16];
    CMqIndexVariable* m_pNext;
    UINT m_uFlags;
    UINT m_uPrecision;
    BYTE m_byStyle;
    COLORREF m_crColor;
    const COLORREF* m_pcrSchemeColor; // the scheme entry when MVF_SCHEME_COLOR is set
    UINT m_uLineThick;
    CMqIndexExpression* m_pIndexExpression;
    union {
        void* m_pResults;
        double* m_pdResults;
    };
    UINT m_uResultCapacity; // bars

private:
    void SetFlag(UINT uFlag, bool bOn) { m_uFlags = bOn ? (m_uFlags | uFlag) : (m_uFlags & ~uFlag); }
    void CalculateTowers(const BarRecord* pBars, UINT uStart, UINT n);
};

// Kinds of drawing items.
enum : DWORD {
    DK_DRAWTEXT = 1,
    DK_DRAWICON = 2,
    DK_DRAWBMP = 3,
    DK_DRAWBKBMP = 4,
    DK_DRAWGBK = 5,
    DK_DRAWNUMBER = 7,
    DK_FILLRGN = 8,
    DK_STICKLINE = 9,
    DK_DRAWKLINE = 10,
    DK_PARTLINE = 12,
    DK_POLYLINE = 13,
};

// One drawing-function statement.
class CMqIndexDraw {
public:
    CMqIndexDraw();
    ~CMqIndexDraw();
    CMqIndexDraw(const CMqIndexDraw&) = delete;
    CMqIndexDraw& operator=(const CMqIndexDraw&) = delete;

    void SetFullCalc(bool bOn) { m_uFlags = bOn ? (m_uFlags | MVF_FULL_RECALC) : (m_uFlags & ~MVF_FULL_RECALC); }
    bool NeedsFullCalc() const { return (m_uFlags & MVF_FULL_RECALC) != 0; }
    // Value expressions the kind takes (1 to 4), and whether it has condition bits.
    UINT GetArgCount() const;
    bool HasConditionBits() const;
    // Per-bar value arrays the calculation fills (0 for the kinds the drawing evaluates).
    UINT GetValueArrayCount() const;
    bool IsConditionSet(UINT i) const { return m_pConditionBits && i < m_uCapacity && (m_pConditionBits[i >> 3] >> (i & 7)) & 1; }

    void Calculate(CMqIndex* pIndex, const BarRecord* pBars, UINT uStart, UINT n, UINT uPriceRate);
    void BindReferences(HWND hWnd, BYTE byType, int nParam);
    bool ReserveResults(UINT uCount);

    // Drawing (mqindexdrawitems.cpp). Draw paints the item at chart bar i (slot
    // i - uFirstBar) from series bar j; background items are DrawBackground's.
    void Draw(EDibBitmap* pDib, double dGap, double dWidth, UINT i, int nPrevBar, UINT uFirstBar, UINT j,
        int nPrevSeriesBar, double dScale, double dMin, const RECT* prcPane, bool bReversed);
    void DrawBackground(HDC hdc, const RECT* prcPane, CMqIndex* pIndex, UINT uFirstBar, UINT uVisibleCount,
        const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, UINT uPriceRate);
    void ResetLastPosition() { m_nLastX = m_nLastY = 2147483647; }
    // The item's colour (the inverse of the background when none was given).
    COLORREF DrawColor() const;

    CMqIndexDraw* m_pNext;
    DWORD m_dwKind;
    UINT m_uFlags;
    CMqIndexExpression* m_pCondition;
    CMqIndexExpression* m_apArgs[4];
    BYTE* m_pConditionBits;
    double* m_apdValues[4];
    DWORD m_dwAlign; // low word ALIGN, high word VALIGN
    COLORREF m_crColor; // 0xFFFFFFFF: no COLOR attribute
    BYTE m_byStyle;
    UINT m_uLineThick;
    HBITMAP m_hBitmap;
    char m_szText[260];
    int m_nLastX;
    int m_nLastY;
    UINT m_uCapacity; // bars the condition bits and value arrays hold
};

// Indicator flags.
enum : UINT {
    MIF_MODE_MASK = 0x3, // 0 own pane, 1 overlay, 2 main chart
    MIF_PASSWORD = 0x4,
    MIF_SYSTEM = 0x8,
    MIF_RELATIVE = 0x10,
    MIF_FULL_RECALC = 0x400,
};

constexpr UINT MQ_MAX_PARAMS = 16;
constexpr UINT MQ_MAX_REFLINES = 16;

class CMqIndex {
public:
    CMqIndex();
    virtual ~CMqIndex();
    CMqIndex(const CMqIndex&) = delete;
    CMqIndex& operator=(const CMqIndex&) = delete;

    // Identity and texts.
    void Clear();
    void CopyDefinition(const CMqIndex* pSource);
    bool InitFromDefinition(const CMqIndex* pSource);
    void SetName(const char* pszName);
    void SetPassword(const char* pszPassword);
    void SetDescription(const char* pszDescription);
    void SetFlags(UINT uFlags) { m_uFlags = uFlags; }
    void SetNotes(const char* pszNotes);
    void SetNotesFromWindow(HWND hWnd);
    const char* GetName() const { return m_szName; }
    const char* GetPassword() const { return m_szPassword; }
    const char* GetDescription() const { return m_szDescription; }
    UINT GetParamCount() const { return m_uParamCount; }
    const char* GetFormula() const { return m_pszFormula ? m_pszFormula : ""; }
    const char* GetNotes() const { return m_pszNotes ? m_pszNotes : ""; }
    UINT GetFlags() const { return m_uFlags; }
    bool IsSystem() const { return (m_uFlags & MIF_SYSTEM) != 0; }
    UINT GetIndexMode() const { return m_uFlags & MIF_MODE_MASK; }
    bool NeedsFullCalc() const { return (m_uFlags & MIF_FULL_RECALC) != 0; }
    void SetFullCalc(bool bOn) { m_uFlags = bOn ? (m_uFlags | MIF_FULL_RECALC) : (m_uFlags & ~MIF_FULL_RECALC); }
    CMqIndex* GetNext() const { return m_pNextIndex; }
    void SetNext(CMqIndex* pNext) { m_pNextIndex = pNext; }

    // Parameters and reference lines.
    bool AddParam(const CMqIndexParam& param);
    CMqIndexParam* GetParam(UINT i);
    void SetParam(UINT i, const CMqIndexParam& param);
    int GetDefinedParamPosition(const char* pszName) const;
    int GetDefinedParamPosition(const char* pszText, UINT uLength) const;
    bool AddRefLine(double dValue, int nDecimals);
    CMqIndexRefLine* GetRefLine(UINT i);
    UINT GetRefLineCount() const { return m_uRefLineCount; }
    int RestoreRefLine(const CMqIndexRefLine* pLine);

    // Compiled parts and errors.
    int GetDefinedVariablePosition(const char* pszName) const;
    int GetDefinedVariablePosition(const char* pszText, UINT uLength) const;
    CMqIndexVariable* GetVariable(int n) const
    {
        if (n == -1) {
            E_ASSERT(m_pVariableCalcing != nullptr, "mqindex/mqindex");
            return m_pVariableCalcing;
        }
        return n >= 0 && static_cast<UINT>(n) < m_uVariableCount ? m_ppVariableTable[n] : nullptr;
    }
    // The result of variable uIndex (MQ_SELF_VARIABLE: the one being computed) at bar uPos; 0
    // when there is no such variable.
    double GetVariableValue(UINT uIndex, UINT uPos) const
    {
        const CMqIndexVariable* pVar = uIndex == MQ_SELF_VARIABLE ? m_pVariableCalcing : GetVariable(static_cast<int>(uIndex));
        return pVar ? pVar->GetValue(uPos) : 0.0;
    }
    UINT GetVariableCount() const { return m_uVariableCount; }
    CMqIndexVariable* GetFirstVariable() const { return m_pFirstVariable; }
    CMqIndexDraw* GetFirstDraw() const { return m_pFirstDraw; }
    bool AddVariable(CMqIndexVariable* pVariable); // false when out of memory
    void AddDraw(CMqIndexDraw* pDraw);
    void SetCompileError(const char* pszText, UINT uPosition, UINT uLength);
    void GetCompileError(char* pszText, UINT* puPosition, UINT* puLength) const;
    const char* GetCompileErrorText() const { return m_szErrorText; }
    void ClearCompileError();

    // The compiler.
    bool CompileFormula(const char* pszText, BYTE byMode);
    bool CompileFormulaFromWindow(HWND hWnd, BYTE byMode);
    UINT ParseStatement(const char* pszText, BYTE byMode);
    UINT ParseDrawStatement(const char* pszText, BYTE byMode);
    UINT ParseRefLine(const char* pszText);
    UINT ParseRefLineValue(const char* pszText);
    int AssignDefaultColors(int nStart);
    UINT ParseExpression(const char* pszText, CMqIndexExpression* pTarget, BYTE byMode, bool* pbFullCalc);
    UINT ParseFunctionCall(const char* pszText, CMqIndexFunction* pTarget, BYTE byMode, bool* pbFullCalc);
    UINT ParseReference(const char* pszText, CMqIndexRefother* pTarget, BYTE byMode);

    // Calculation over a chart's bars.
    void CalculateIndex(HWND hWnd, BYTE byType, int nParam, const NameTableRow* pNameRow,
        const BarRecord* pBars, UINT uCount, bool bChain, bool bIncremental);
    bool ReferencesStock(STKPTR stk, bool bChain) const;
    UINT GetLastCount() const { return m_uLastCount; }
    const NameTableRow* GetNameRow() const { return m_pNameRow; }

    // Painting into a chart pane (mqindexpaint.cpp, mqindexcurves.cpp, mqindexhittest.cpp).
    // The window is chart bars uFirstBar .. uFirstBar + uVisibleCount - 1 of ptTimes; the
    // indicator was calculated over pBars, matched to the chart bars by time.
    bool GetValueRange(const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount, const PackedDateTime* ptTimes,
        UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, double* pdMin, double* pdMax, bool bReversed,
        bool bChain);
    void DrawAxisLabels(EDibBitmap* pDib, const RECT* prcPane, const RECT* prcLabels, double dMin, double dMax,
        double dBase, int nAxisMode, bool bRightAligned, bool bReversed);
    void DrawIndexCurves(EDibBitmap* pDib, const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount,
        const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, double dWidth,
        double dGap, double dMin, double dMax, bool bReversed, bool bChain, bool bSmoothAllowed, double dLineValue);
    void DrawBackground(HDC hdc, const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount,
        const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, bool bChain);
    bool HitTest(POINT pt, const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount, const PackedDateTime* ptTimes,
        UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, double dWidth, double dGap, double dMin,
        double dMax, bool bReversed);
    bool IsRelativeOverlay() const;
    bool IsSelected() const { return m_bSelected != 0; }
    // Whether the series and the visible window share any time.
    bool OverlapsWindow(UINT uFirstBar, UINT uVisibleCount, const PackedDateTime* ptTimes, UINT uTimeCount,
        const BarRecord* pBars, UINT uSeriesCount) const;
    // The instrument's price divisor (1 without an instrument row).
    double PriceDivisor() const;

    // Parameter values per chart period ("iparam.dat").
    void LoadParamValues(int nCycle);
    void SaveParamValues(int nCycle);

    char m_szName[16];
    char m_szPassword[32];
    char m_szDescription[512];
    char* m_pszFormula;
    char* m_pszNotes;
    UINT m_uFlags;
    CMqIndexParam m_aParams[MQ_MAX_PARAMS];
    UINT m_uParamCount;
    CMqIndexRefLine m_aRefLines[MQ_MAX_REFLINES];
    UINT m_uRefLineCount;
    CMqIndexVariable* m_pFirstVariable;
    CMqIndexVariable* m_pVariableCalcing;
    CMqIndexDraw* m_pFirstDraw;
    char m_szErrorText[64];
    UINT m_uErrorPos;
    UINT m_uErrorLen;
    const NameTableRow* m_pNameRow;
    UINT m_uLastCount;
    // Fresh at every calculation from the first bar: later incremental passes keep it, as the
    // bars before their start are those of that calculation.
    UINT m_uHistorySerial = 0;
    // Fresh at every calculation, full or incremental: the whole-run results of a window call
    // are shared by its lines while it stays (mqindexwindowseries.h).
    UINT m_uPassSerial = 0;
    // A variable whose results of the pass a variable before it has already computed.
    CMqIndexVariable* m_pCalculatedAhead = nullptr;
    BYTE m_bSelected;
    RECT m_rcTitle;
    CMqIndex* m_pNextIndex;

private:
    void ClearContents();
    void DeleteCompiled();
    bool SetTextBuffer(char** ppBuffer, const char* pszText);
    // Records the error (a UTF-8 message) and returns 0.
    UINT Fail(const char* pszMessage, UINT uPosition, UINT uLength);
    UINT WalkExpression(const char* pszText, CMqIndexExpression* pTarget, void* pvBuilder, BYTE byMode,
        bool* pbFullCalc, UINT* puCount);
    bool NextAttribute(const char* s, const char*& p, UINT* puResult);
    UINT ParseVariableAttributes(const char* pszText, CMqIndexVariable* pVariable);
    UINT ParseDrawAttributes(const char* pszText, CMqIndexDraw* pDraw);
    UINT ParseNumberAttribute(const char* pszText, const NUMBER_RULE& rule, UINT* puValue);
    UINT ParseColor(const char* pszText, bool bSchemeAllowed, COLORREF* pcrColor, const COLORREF** ppcrScheme);
    bool CalculateOne(HWND hWnd, BYTE byType, int nParam, const NameTableRow* pNameRow, const BarRecord* pBars,
        UINT uCount, bool bIncremental);
    bool EnsureResults(UINT uCount);

    CMqIndexVariable* m_pLastVariable;
    CMqIndexDraw* m_pLastDraw;
    UINT m_uVariableCount;
    CMqIndexVariable** m_ppVariableTable; // variables by position
    UINT m_uVariableTableSize;
    UINT m_uCallDepth; // nesting of built-in calls while parsing
    PackedDateTime m_tmFirstBar; // time of bar 0 at the last calculation
};

class CMqIndexGroup {
public:
    CMqIndexGroup();
    ~CMqIndexGroup();
    CMqIndexGroup(const CMqIndexGroup&) = delete;
    CMqIndexGroup& operator=(const CMqIndexGroup&) = delete;

    void AddIndex(CMqIndex* pIndex);
    void SetIndexList(CMqIndex* pFirst);
    void SetName(const char* pszName);
    const char* GetName() const { return m_szName; }
    CMqIndex* GetFirstIndex() const { return m_pFirstIndex; }
    UINT GetCount() const { return m_uCount; }
    CMqIndexGroup* GetNext() const { return m_pNext; }
    void SetNext(CMqIndexGroup* pNext) { m_pNext = pNext; }

    char m_szName[32];
    CMqIndex* m_pFirstIndex;
    UINT m_uCount;
    CMqIndexGroup* m_pNext;
};

// How an indicator file was read.
enum INDEX_FILE_READ {
    IFR_WHOLE,        // every record
    IFR_ABSENT,       // no file
    IFR_UNREADABLE,   // there, but it cannot be read
    // The file was read, but not whole:
    IFR_UNDECIPHERED, // no enciphered file of ours
    IFR_FOREIGN,      // deciphered, but not an indicator file of this version
    IFR_DAMAGED,      // read up to a damaged record
};

class CMqIndexManager {
public:
    CMqIndexManager();
    ~CMqIndexManager();
    CMqIndexManager(const CMqIndexManager&) = delete;
    CMqIndexManager& operator=(const CMqIndexManager&) = delete;

    CMqIndex* FindIndex(const char* pszName) const;
    BOOL InitIndex(const char* pszName, CMqIndex* pIndex) const;
    CMqIndexGroup* FindGroup(const char* pszName) const;
    CMqIndex* GetIndexAt(int n) const;
    CMqIndexGroup* GetFirstGroup() const { return m_pFirstGroup; }
    void AddGroup(CMqIndexGroup* pGroup);
    void Clear();

    // The indicator files: 1 when both were read whole, 0 otherwise (what was read stays).
    // A file not read whole is set aside and what was read of it written back, one that
    // cannot be read is left alone and no save replaces it; the user is told either way.
    int LoadIndexFiles();
    // Writes both files: 1, or 0 after a message.
    int SaveIndexFiles(CMqIndexGroup* pFirstGroup);
    // Saves on a worker thread under m_Lock; TRUE when the thread started.
    [[nodiscard]] BOOL SaveInBackground();
    // Reads the clear text of one indicator file into the groups (the user file's groups join
    // groups of the same name); *pnSkipped counts records whose formula did not compile.
    // IFR_FOREIGN when the header is wrong. A damaged record stops the reading (IFR_DAMAGED);
    // what came before it stays.
    INDEX_FILE_READ ReadIndexFile(const unsigned char* pData, size_t nSize, bool bUserFile, int* pnSkipped);
    // Waits until every save started so far has ended, handling GUI messages meanwhile so
    // that a save can report. Called on the GUI thread before the program ends, never while
    // the caller holds m_Lock.
    void FinishSaves();

    CMqIndexGroup* m_pFirstGroup;
    ECriticalSection m_Lock;

private:
    friend int IndexSaveThread(CMqIndexManager* pManager);
    // Both files written; null, or the (UTF-8) message of the failure.
    [[nodiscard]] const char* WriteIndexFiles(CMqIndexGroup* pFirstGroup);
    INDEX_FILE_READ LoadIndexFile(const char* pszPath, bool bUserFile, int* pnSkipped);
    // Sets a file not read whole aside, what memory holds of it written back; the notice (GBK).
    std::string KeepIndexFileAside(int iFile, const char* pszPath);

    // The system and the user file when they could be neither read nor set aside: saves
    // leave them as they are.
    bool m_abLeftAlone[2] = {};

    struct SAVE_JOB {
        std::thread thread;
        std::atomic<bool> bDone { false };
    };
    std::mutex m_SaveJobsLock;
    std::vector<std::unique_ptr<SAVE_JOB>> m_apSaveJobs;
};

// The thread procedure of a background save.
int IndexSaveThread(CMqIndexManager* pManager);

extern CMqIndexManager g_IndexManager;

// The DES key of the indicator files.
extern const char g_szMqIndexKey[17];
