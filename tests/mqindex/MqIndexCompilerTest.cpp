// The formula compiler: statements, attributes, drawing statements, reference lines,
// default colours, and the errors of the statement level.
#include "MqIndexTestUtil.h"

#include "dio/UtilData.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace mqtest;

namespace {

// Feeds formula texts to one CMqIndex and checks what compilation leaves in it: the variable list,
// the drawing list, the reference lines, the flags, or an error text with its place. Many tests go
// through Compile, which folds the outcome into one string; those that need an edit window or an
// untouched name call the indicator directly and must call Reset themselves when a failure has
// cleared it. Google Test builds a new fixture for each TEST_F, so m_index carries state between
// compilations of one test but not between tests. ColorScheme is global, so the tests that write
// to it put the old values back.
class CompilerTest : public ::testing::Test {
protected:
    CompilerTest() { Reset(); }

    // Gives the indicator what the formulas rely on: a name, and a parameter N with the value 5
    // that formulas such as MA(C,N) refer to.
    void Reset()
    {
        m_index.SetName("T");
        m_index.AddParam(Param("N", 5));
    }

    // "OK", or "message @position+length". An indicator cleared by a failure gets its name
    // and parameter back first.
    std::string Compile(const std::string& sText, BYTE byMode = MQ_MODE_LOADING)
    {
        // Either sign is enough, because a failed compilation clears both name and parameters. A
        // failure on empty text keeps them, and then nothing is restored here.
        if (!m_index.m_szName[0] || m_index.GetParamCount() == 0)
            Reset();
        if (m_index.CompileFormula(sText.c_str(), byMode))
            return "OK";
        // The error fields survive the clearing, so they can be read after the failure. Position
        // and length count bytes from 0: "A:C X" gives "@4+1", the X.
        return ErrorText(m_index) + " @" + std::to_string(m_index.m_uErrorPos) + "+" + std::to_string(m_index.m_uErrorLen);
    }

    CMqIndex m_index;
};

// One row of an error table. The expected text has the form Compile returns, so a row can also
// expect "OK".
struct COMPILE_CASE {
    const char* pszText;
    const char* pszExpected;
};

TEST_F(CompilerTest, StatementErrorsPointAtTheOffendingText)
{
    // Positions follow the text as typed. In "A:C,STICKX" the keyword STICK fills 4 to 8, so the
    // stray X is reported as 9+1; in "A:C,PRECIS2X" the digit is accepted and the X at 11 is
    // blamed. A number with too many digits is marked whole, as 10+11. Length 0 means the text
    // ended where something was still needed, as in "A:C,". An empty expression is blamed on the
    // variable's name, so "A:;" gives 0+1.
    const COMPILE_CASE cases[] = {
        { "", "指标公式不能为空。 @0+0" },
        { " {only a comment} ", "指标公式不能为空。 @0+0" },
        { "{unclosed comment", "指标公式不能为空。 @0+0" },
        { "A:C,STICK ;", "语法错误。 @9+1" },
        { "A:C,STICKX", "语法错误。 @9+1" },
        { "A:C,PRECIS7", "此处需要十进制整数，取值范围 0 - 6 。 @10+1" },
        { "A:C,PRECIS", "语法错误。 @10+0" },
        { "A:C,PRECIS,", "语法错误。 @10+1" },
        { "A:C,PRECIS2X", "此处需要十进制整数，取值范围 0 - 6 。 @11+1" },
        { "A:C,PRECIS12345678901", "数值太长。此处取值范围为 0 - 6 。 @10+11" },
        { "A:C,LINETHICK8", "此处需要十进制整数，取值范围 0 - 7 。 @13+1" },
        { "A:C,LINETHICKX", "语法错误。此处需要十进制整数，取值范围 0 - 7 。 @13+1" },
        { "A:C,COLORSYSCOLOR64", "颜色值格式不正确。 @9+10" },
        { "A:C,COLORSYSCOLORX", "颜色值格式不正确。 @9+9" },
        { "A:C,COLOR12G456", "颜色值格式不正确。 @11+1" },
        { "A:C,COLORPINK", "颜色值格式不正确。 @9+4" },
        { "A:C,COLOR;", "颜色值格式不正确。 @9+1" },
        { "A:C,WIDE2", "控制符不可识别或不可在此使用。 @4+5" },
        { "A:C,;", "控制符不可识别或不可在此使用。 @4+1" },
        { "A:C,", "控制符不可识别或不可在此使用。 @4+0" },
        { "A:C O", "语法错误。 @4+1" },
        { "A:C X", "变量未定义。 @4+1" },
        { "A:C);", "语法错误。 @3+1" },
        { ",A:C;", "语法错误。 @0+1" },
        { "ABCDEFGHIJKLMNOP:C;", "变量名太长，名称最长为 15 个字符。 @0+16" },
        { "N:C;", "变量名称与参数名称重复，请使用其它名称。 @0+1" },
        { "A:C; a:O;", "变量名称与已有变量相同，请使用其它名称。 @5+1" },
        { "A:;", "变量的表达式不能为空。 @0+1" },
        { "A:=  {x} ,", "变量的表达式不能为空。 @0+1" },
        { "A:C; B:A+FOO;", "变量未定义。 @9+3" },
        { "A:C;\nB:MA(C,5,1);", "函数参数过多。 @14+1" },
        { "X:DRAWTEXT(C,1,'A');", "绘图函数应单独使用，且不能有名称。 @2+8" },
        { ")", "语法错误。 @0+1" },
        { "REFLINE:20,80;REFLINE:50;", "参考线重复定义。 @14+7" },
        { "REFLINE:20 80", "语法错误，数值格式不正确。 @11+1" },
        { "REFLINE:X", "设置参考线时必须使用数值。 @8+1" },
        { "REFLINE:1.2.3;", "语法错误，数值格式不正确。 @8+5" },
        { "REFLINE:20,,80", "设置参考线时必须使用数值。 @11+1" },
        { "DRAWTEXT(C>O,L,'');", "文字不能为空。 @15+2" },
        { "DRAWBMP(C>O,L,'');", "图片路径不能为空。 @14+2" },
        { "DRAWTEXT(C>O,L,'abc", "表达式意外结束。 @15+4" },
        { "DRAWTEXT(C>O,L,X);", "此处应使用字符串。 @15+1" },
        { "STICKLINE(C>O,O,C,2);", "函数缺少参数。 @19+1" },
        { "STICKLINE(C>O,O;C,2,0);", "语法错误。 @15+1" },
        { "STICKLINE C>O,O,C,2,0;", "语法错误。 @10+1" },
        { "STICKLINE(,O,C,2,0);", "语法错误。 @10+1" },
        { "STICKLINE(C>O, ,C,2,0);", "语法错误。 @15+1" },
        { "STICKLINE(C>O,O,C,2,0,1);", "语法错误。 @21+1" },
        { "DRAWNUMBER(C>O,C,C,2),LINETHICK2;", "控制符不可识别或不可在此使用。 @22+10" },
        { "POLYLINE(C>O,C),CIRCLEDOT;", "控制符不可识别或不可在此使用。 @16+9" },
        { "DRAWTEXT(C>O,C,'A'),COLORSYSCOLOR5;", "颜色值格式不正确。 @25+9" },
        { "DRAWTEXT(C>O,C,'A'),ALIGN3;", "此处需要十进制整数，取值范围 0 - 2 。 @25+1" },
        { "DRAWICON(C>O,C,1X);", "此处需要十进制整数，取值范围 1 - 14 。 @16+1" },
        { "DRAWICON(C>O,C,12345678901);", "数值太长。此处取值范围为 1 - 14 。 @15+11" },
    };
    for (const COMPILE_CASE& c : cases) {
        Reset();
        // EXPECT lets the loop go on after a mismatch, and the streamed formula tells which row
        // failed.
        EXPECT_EQ(Compile(c.pszText), c.pszExpected) << c.pszText;
    }
}

// Errors inside a statement's expression point into the whole formula text. An operator
// left open inside a bracket is reported where the expression can no longer go on: at its
// end, at the next operator, or at the bracket when an operand follows it.
TEST_F(CompilerTest, ExpressionErrorsPointIntoTheFormula)
{
    // In "R:(C+);" the closing bracket at 5 is passed over and the semicolon at 6 is reported; in
    // "R:(C+)2;" the operand after the bracket moves the report back to 5. A minus directly after
    // an operator is refused, while 2*(-3) compiles. A comment that touches a name, as in C{x}, is
    // a wrong character, but one blank before it makes it legal. A function short of arguments is
    // marked at its name, whereas a drawing statement such as STICKLINE is marked at its closing
    // bracket.
    const COMPILE_CASE cases[] = {
        { "R:(C+);", "表达式意外结束。 @6+1" },
        { "R:(C+)", "表达式意外结束。 @6+0" },
        { "R:((C+));", "表达式意外结束。 @8+1" },
        { "R:(C*(O+));", "表达式意外结束。 @10+1" },
        { "R:MA(C+,5);", "表达式意外结束。 @7+1" },
        { "R:MA((C+),5);", "表达式意外结束。 @9+1" },
        { "R:(C+)*2;", "语法错误。 @6+1" },
        { "R:(C+) >= 2;", "语法错误。 @7+2" },
        { "R:(C+) AND O;", "语法错误。 @7+3" },
        { "R:(C+)-2;", "语法错误。 @6+1" },
        { "R:(C+)2;", "语法错误。 @5+1" },
        { "R:(C+)(2);", "语法错误。 @5+1" },
        { "R:(C+)O;", "语法错误。 @5+1" },
        { "R:C+;", "表达式意外结束。 @4+1" },
        { "R:(C;", "括号不匹配。 @4+1" },
        { "R:();", "语法错误。 @3+1" },
        { "R:2*-3;", "语法错误。 @4+1" },
        { "R:1.2.3;", "语法错误，数值格式不正确。 @5+1" },
        { "R:12345678901234567890123456789012;", "数值太长。 @2+32" },
        { "R:MA(CLOSE);", "函数缺少参数。 @2+2" },
        { "R:MA(C,5,1);", "函数参数过多。 @9+1" },
        { "R:MA(,5);", "语法错误。 @5+1" },
        { "R:MA(C, );", "语法错误。 @8+1" },
        { "R:C{x}+O;", "错误字符。 @3+1" },
        { "R:(C+O)*2;", "OK" },
        { "R:2*(-3);", "OK" },
        { "R:C {x}+O;", "OK" },
        { "R:((C+O));", "OK" },
    };
    for (const COMPILE_CASE& c : cases) {
        Reset();
        EXPECT_EQ(Compile(c.pszText), c.pszExpected) << c.pszText;
    }
}

TEST_F(CompilerTest, TooLongTextsOfDrawingStatements)
{
    // 260 bytes is the shortest length refused. The reported range covers the text without its
    // quotes: in the DRAWTEXT case the opening quote stands at 15, so the range is 16+260. An
    // empty text, by contrast, is reported with both quotes.
    std::string sLong(260, 'X');
    EXPECT_EQ(Compile("DRAWTEXT(C>O,L,'" + sLong + "');"), "文字长度不能超过256（128个汉字）。 @16+260");
    m_index.SetName("T");
    EXPECT_EQ(Compile("DRAWBMP(C>O,L,'" + sLong + "');"), "图片路径长度不能超过 256。 @15+260");
    m_index.SetName("T");
    // One byte less, 259, is accepted and stored whole, so the text field must have room for 259
    // bytes and the terminator.
    ASSERT_EQ(Compile("DRAWTEXT(C>O,L,'" + sLong.substr(1) + "');"), "OK");
    EXPECT_EQ(std::strlen(m_index.m_pFirstDraw->m_szText), 259u);
}

TEST_F(CompilerTest, StatementFormsMakeShownHiddenAndUnnamedVariables)
{
    // A colon makes a shown variable, := a hidden one, and a bare expression a shown one with an
    // empty name. Comments and empty statements between semicolons add nothing, so three variables
    // result.
    ASSERT_EQ(Compile("MA5:MA(C,5); T:=C+1; C*2; {comment} ;;"), "OK");
    ASSERT_EQ(m_index.GetVariableCount(), 3u);
    const CMqIndexVariable* pMa = m_index.GetVariable(0);
    EXPECT_STREQ(pMa->m_szName, "MA5");
    EXPECT_TRUE(pMa->IsVisible());
    EXPECT_EQ(Render(m_index, *pMa->m_pIndexExpression), "MA(C,5)");
    EXPECT_STREQ(m_index.GetVariable(1)->m_szName, "T");
    EXPECT_FALSE(m_index.GetVariable(1)->IsVisible());
    EXPECT_STREQ(m_index.GetVariable(2)->m_szName, "");
    EXPECT_TRUE(m_index.GetVariable(2)->IsVisible());
    // Lookup ignores case, although names are stored in upper case, and returns the index in the
    // list.
    EXPECT_EQ(m_index.GetDefinedVariablePosition("t"), 1);
    // The explicit length of 16 is one more than a variable name may have; the answer is -1, as
    // for an unknown name.
    EXPECT_EQ(m_index.GetDefinedVariablePosition("ABCDEFGHIJKLMNOP", 16), -1);
    EXPECT_EQ(m_index.GetDefinedParamPosition("n"), 0);
    EXPECT_EQ(m_index.GetDefinedParamPosition("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", 32), -1);
}

TEST_F(CompilerTest, AttributesSetStyleColourPrecisionAndThickness)
{
    ASSERT_EQ(Compile("A:C; B:A*2,COLORRED,LINETHICK3; D:C,COLOR0000FF,PRECIS2; E:C,COLORFF0000 ,STICK;"
                      "F:C,COLORSTICK; G:C,COLORSYSCOLOR5; H:C,COLORSYSCOLOR5,COLORRED; I:C,CROSSDOT,KSTICK;"
                      "J:C,LINETHICK1,LINETHICK0,COLORBLUE {c}, PRECIS6"),
        "OK");
    const CMqIndexVariable* pB = m_index.GetVariable(1);
    EXPECT_EQ(pB->m_crColor, 0x0000FFu);
    EXPECT_TRUE(pB->HasOwnColor());
    EXPECT_EQ(pB->m_uLineThick, 3u);
    // A has no attributes, so it shows the defaults: thickness 1 and four decimals.
    EXPECT_EQ(m_index.GetVariable(0)->m_uLineThick, 1u);
    EXPECT_EQ(m_index.GetVariable(0)->m_uPrecision, 4u);
    // The hex digits are taken as the COLORREF value itself, with blue in the high byte and red in
    // the low one. COLOR0000FF is therefore red, the reverse of the order used in web colours.
    EXPECT_EQ(m_index.GetVariable(2)->m_crColor, 0x0000FFu);
    EXPECT_EQ(m_index.GetVariable(2)->m_uPrecision, 2u);
    EXPECT_EQ(m_index.GetVariable(3)->m_crColor, 0xFF0000u);
    EXPECT_EQ(m_index.GetVariable(3)->m_byStyle, VS_STICK);
    // COLORSTICK begins like a colour attribute but is a drawing style, so the variable gets no
    // colour of its own.
    EXPECT_EQ(m_index.GetVariable(4)->m_byStyle, VS_COLORSTICK);
    EXPECT_FALSE(m_index.GetVariable(4)->HasOwnColor());

    const CMqIndexVariable* pG = m_index.GetVariable(5);
    EXPECT_TRUE(pG->IsSchemeColor());
    // A scheme colour is looked up when GetColor is called. Changing the entry after compilation
    // must therefore show through, which a colour copied at compile time would not do.
    COLORREF crOld = ColorScheme[5];
    ColorScheme[5] = 0x123456;
    EXPECT_EQ(pG->GetColor(), 0x123456u);
    // The table is shared by the whole program, so the entry goes back before other checks use it.
    ColorScheme[5] = crOld;
    const CMqIndexVariable* pH = m_index.GetVariable(6);
    EXPECT_FALSE(pH->IsSchemeColor());
    EXPECT_EQ(pH->GetColor(), 0x0000FFu);

    EXPECT_EQ(m_index.GetVariable(7)->m_byStyle, VS_KSTICK);
    const CMqIndexVariable* pJ = m_index.GetVariable(8);
    EXPECT_EQ(pJ->m_uLineThick, 0u);
    EXPECT_EQ(pJ->m_crColor, 0xFF0000u);
    EXPECT_EQ(pJ->m_uPrecision, 6u);
}

TEST_F(CompilerTest, NamedAndHexColours)
{
    // Values are COLORREFs, 0x00BBGGRR, so NAVY has its 0x80 in the high byte. Some names share a
    // value, such as LIME and GREEN. The last two rows are hex forms, one of them with lower-case
    // digits.
    const struct {
        const char* pszColor;
        COLORREF cr;
    } colors[] = {
        { "RED", 0x0000FF }, { "BLUE", 0xFF0000 }, { "GRAY", 0x808080 }, { "LIME", 0x00FF00 },
        { "GREEN", 0x00FF00 }, { "NAVY", 0x800000 }, { "TEAL", 0x808000 }, { "CYAN", 0xFFFF00 },
        { "AQUA", 0xFFFF00 }, { "WHITE", 0xFFFFFF }, { "OLIVE", 0x008080 }, { "BROWN", 0x000084 },
        { "YELLOW", 0x00FFFF }, { "SILVER", 0xC0C0C0 }, { "MAROON", 0x000080 }, { "PURPLE", 0x800080 },
        { "MAGENTA", 0xFF00FF }, { "FUCHSIA", 0xFF00FF }, { "123456", 0x123456 }, { "a0b0c0", 0xA0B0C0 },
    };
    for (const auto& c : colors) {
        m_index.SetName("T");
        ASSERT_EQ(Compile(std::string("A:C,COLOR") + c.pszColor), "OK") << c.pszColor;
        EXPECT_EQ(m_index.m_pFirstVariable->m_crColor, c.cr) << c.pszColor;
    }
}

TEST_F(CompilerTest, ReferenceLines)
{
    ASSERT_EQ(Compile("REFLINE:20,80;"), "OK");
    ASSERT_EQ(m_index.GetRefLineCount(), 2u);
    EXPECT_EQ(m_index.GetRefLine(0)->m_dValue, 20);
    EXPECT_EQ(m_index.GetRefLine(1)->m_dValue, 80);

    // A sign without digits counts as the value 0. The two lines of the previous compilation are
    // gone, so the count is 1.
    ASSERT_EQ(Compile("REFLINE:-;"), "OK");
    ASSERT_EQ(m_index.GetRefLineCount(), 1u);
    EXPECT_EQ(m_index.GetRefLine(0)->m_dValue, 0);

    // Five values give four lines: 0.5 equals the earlier 0.50 and is dropped, and the first
    // spelling keeps its two decimals. A comment may stand between sign and digits, and a lone
    // point is 0. Decimals are counted as written, so 1.250 has three although its value is 1.25.
    ASSERT_EQ(Compile("REFLINE: 0.50 , - {c} 1.250, +.7, 0.5, .;"), "OK");
    ASSERT_EQ(m_index.GetRefLineCount(), 4u);
    EXPECT_EQ(m_index.GetRefLine(0)->m_dValue, 0.5);
    EXPECT_EQ(m_index.GetRefLine(0)->m_nDecimals, 2);
    EXPECT_EQ(m_index.GetRefLine(1)->m_dValue, -1.25);
    EXPECT_EQ(m_index.GetRefLine(1)->m_nDecimals, 3);
    EXPECT_EQ(m_index.GetRefLine(2)->m_nDecimals, 1);
    EXPECT_EQ(m_index.GetRefLine(3)->m_dValue, 0);

    // A seventeenth value is dropped without a message; compiling again starts afresh.
    std::string s = "REFLINE:";
    // The list ends in a comma after 17. A trailing comma is accepted, unlike the empty place in
    // "20,,80".
    for (int i = 1; i <= 17; i++)
        s += std::to_string(i) + ",";
    ASSERT_EQ(Compile(s + ";A:C;"), "OK");
    EXPECT_EQ(m_index.GetRefLineCount(), 16u);
    // Index 15 holds 16, so the first sixteen values are kept and the surplus one is lost. The
    // statement after the list still compiles.
    EXPECT_EQ(m_index.GetRefLine(15)->m_dValue, 16);
    EXPECT_EQ(m_index.GetVariableCount(), 1u);
    ASSERT_EQ(Compile("A:C;"), "OK");
    EXPECT_EQ(m_index.GetRefLineCount(), 0u);
}

TEST_F(CompilerTest, DrawingStatements)
{
    // RGB is no known name here, so the last statement fails and the whole formula with it. The
    // message has six Chinese characters of three UTF-8 bytes each, hence the 18 bytes compared;
    // the position is left out.
    ASSERT_EQ(Compile("DRAWTEXT(C>O,L,'up'); DRAWKLINE(H,O,L,C); PARTLINE(C>O,C),LINETHICK2,CIRCLEDOT;"
                      "DRAWICON(C>O , L , 7 ),ALIGN0,VALIGN2,COLORRED; STICKLINE(C>O,O,C,4,0);"
                      "DRAWBKBMP(C>O,'sky.bmp'); DRAWGBK(1,COLORRGB(1,2,3),RGB,0);")
                  .substr(0, 18),
        "变量未定义。");
    m_index.SetName("T");
    ASSERT_EQ(Compile("DRAWTEXT(C>O,L,'up'); DRAWKLINE(H,O,L,C); PARTLINE(C>O,C),LINETHICK2,CIRCLEDOT;"
                      "DRAWICON(C>O , L , 7 ),ALIGN0,VALIGN2,COLORRED; STICKLINE(C>O,O,C,4,0);"
                      "DRAWBKBMP(C>O,'sky.bmp'); DRAWGBK(1,COLORRGB(1,2,3),0,0); POLYLINE(C>O,C),LINETHICK3;"),
        "OK");
    // Drawing statements form a linked list in the order of the text, and the checks below walk it
    // through m_pNext. A new statement in the formula needs its own step here.
    const CMqIndexDraw* p = m_index.GetFirstDraw();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_dwKind, DK_DRAWTEXT);
    // Quoted text is upper-cased with the rest of the formula, and so is the bitmap path further
    // down.
    EXPECT_STREQ(p->m_szText, "UP");
    // Render shows the compiled order, with operands before their operator: C>O becomes "C O >".
    // The condition is held apart, so m_apArgs[0] is the argument that follows it.
    EXPECT_EQ(Render(m_index, *p->m_pCondition), "C O >");
    EXPECT_EQ(Render(m_index, *p->m_apArgs[0]), "L");
    // ALIGN sits in the low 16 bits and VALIGN in the high 16, both 1 by default. With ALIGN0 and
    // VALIGN2 the icon further down gets 0x00020000.
    EXPECT_EQ(p->m_dwAlign, 0x00010001u);
    // All bits set marks a drawing statement without a colour attribute; 0 could not serve, since
    // it is black.
    EXPECT_EQ(p->m_crColor, 0xFFFFFFFFu);
    p = p->m_pNext;
    EXPECT_EQ(p->m_dwKind, DK_DRAWKLINE);
    // DRAWKLINE has no condition, so its four prices fill m_apArgs from index 0.
    EXPECT_EQ(p->m_pCondition, nullptr);
    EXPECT_EQ(Render(m_index, *p->m_apArgs[3]), "C");
    p = p->m_pNext;
    EXPECT_EQ(p->m_dwKind, DK_PARTLINE);
    EXPECT_EQ(p->m_uLineThick, 2u);
    EXPECT_EQ(p->m_byStyle, VS_CIRCLEDOT);
    p = p->m_pNext;
    EXPECT_EQ(p->m_dwKind, DK_DRAWICON);
    int32_t nIcon;
    // For DRAWICON the text field holds the icon number as a binary 32-bit integer, not as digits.
    // Copying the bytes avoids reading a char array through an integer pointer.
    std::memcpy(&nIcon, p->m_szText, 4);
    EXPECT_EQ(nIcon, 7);
    EXPECT_EQ(p->m_dwAlign, 0x00020000u);
    EXPECT_EQ(p->m_crColor, 0x0000FFu);
    p = p->m_pNext;
    EXPECT_EQ(p->m_dwKind, DK_STICKLINE);
    // After the condition C>O the arguments are O, C, 4 and 0, so the width 4 has index 2.
    EXPECT_EQ(Render(m_index, *p->m_apArgs[2]), "4");
    p = p->m_pNext;
    EXPECT_EQ(p->m_dwKind, DK_DRAWBKBMP);
    EXPECT_STREQ(p->m_szText, "SKY.BMP");
    p = p->m_pNext;
    EXPECT_EQ(p->m_dwKind, DK_DRAWGBK);
    // The leading 1 is the condition, which makes the COLORRGB call argument 0.
    EXPECT_EQ(Render(m_index, *p->m_apArgs[0]), "COLORRGB(1,2,3)");
    p = p->m_pNext;
    EXPECT_EQ(p->m_dwKind, DK_POLYLINE);
    EXPECT_EQ(p->m_uLineThick, 3u);
    EXPECT_EQ(p->m_pNext, nullptr);
    EXPECT_EQ(m_index.GetVariableCount(), 0u);
}

TEST_F(CompilerTest, TextIsUpperCasedFromItsFirstTokenOnlyOutsideDoubleByteCharacters)
{
    // 0x81 0x61 is one double-byte character whose trail byte is the letter a.
    std::string sText = "{keep} x\x81\x61:c+1; drawtext(c>o,l,'a\x81\x62');";
    // The comment ahead of the first token stays in lower case. After it plain letters are raised,
    // but the trail bytes 0x61 and 0x62 must stay: taking them for a and b would turn the
    // characters into different ones.
    ASSERT_EQ(Compile(sText), "OK");
    EXPECT_EQ(std::string(m_index.GetFormula()), "{keep} X\x81\x61:C+1; DRAWTEXT(C>O,L,'A\x81\x62');");
    EXPECT_STREQ(m_index.GetVariable(0)->m_szName, "X\x81\x61");
    EXPECT_STREQ(m_index.GetFirstDraw()->m_szText, "A\x81\x62");
    // A lead byte with a bad trail byte is a wrong character.
    m_index.SetName("T");
    // 0x7F cannot be a trail byte in GBK. The error covers the lead byte alone, at 4+1.
    EXPECT_EQ(Compile("A:C+\x81\x7F;"), "错误字符。 @4+1");
}

TEST_F(CompilerTest, FailedCompileClearsTheIndicatorButKeepsTheError)
{
    m_index.SetDescription("desc");
    // A compiles before B fails, yet nothing of it may remain: one bad statement discards the
    // whole formula.
    ASSERT_EQ(Compile("A:C; B:FOO;"), "变量未定义。 @7+3");
    EXPECT_STREQ(m_index.GetName(), "");
    EXPECT_STREQ(m_index.GetDescription(), "");
    EXPECT_EQ(m_index.GetParamCount(), 0u);
    EXPECT_EQ(m_index.GetVariableCount(), 0u);
    EXPECT_EQ(m_index.m_pVariableCalcing, nullptr);
    char szError[64];
    UINT uPos = 0;
    UINT uLen = 0;
    // The message comes back in GBK, so it is converted before it is compared with the UTF-8
    // literal.
    m_index.GetCompileError(szError, &uPos, &uLen);
    EXPECT_EQ(GbkToUtf8(szError), "变量未定义。");
    EXPECT_EQ(uPos, 7u);
    EXPECT_EQ(uLen, 3u);

    // An empty text leaves the indicator as it was, without compiled parts.
    m_index.SetName("KEEP");
    ASSERT_TRUE(m_index.CompileFormula("A:C;", MQ_MODE_LOADING));
    ASSERT_FALSE(m_index.CompileFormula("  ", MQ_MODE_LOADING));
    EXPECT_EQ(ErrorText(m_index), "指标公式不能为空。");
    EXPECT_STREQ(m_index.GetName(), "KEEP");
    EXPECT_EQ(m_index.GetVariableCount(), 0u);
}

TEST_F(CompilerTest, FormulaFromAnEditWindow)
{
    TForm form(nullptr);
    TMemo* pMemo = new TMemo(&form);
    TEdit* pEdit = new TEdit(&form);

    // The box's text, line breaks and GBK bytes as it holds them, is what gets compiled, and
    // the error offsets select the offending text in it.
    pMemo->SetText(GBK("a:ma(c,n); {均线}\r\nb:=c-o;\r\nc2:zz+1;"));
    ASSERT_FALSE(m_index.CompileFormulaFromWindow(pMemo->Handle(), MQ_MODE_LOADING));
    EXPECT_EQ(ErrorText(m_index), "变量未定义。");
    // The control still holds "zz" in lower case: upper-casing is done on the indicator's copy,
    // not in the window.
    EXPECT_EQ(pMemo->Text().substr(m_index.m_uErrorPos, m_index.m_uErrorLen), "zz");
    // The failure removed parameter N, which the next formula uses, and a direct call does not
    // restore it as Compile does.
    Reset();
    pMemo->SetText(GBK("a:ma(c,n); {均线}\r\nb:=c-o;\r\nc2:b+1;"));
    ASSERT_TRUE(m_index.CompileFormulaFromWindow(pMemo->Handle(), MQ_MODE_LOADING)) << ErrorText(m_index);
    EXPECT_EQ(m_index.GetVariableCount(), 3u);
    EXPECT_STREQ(m_index.GetFormula(), GBK("A:MA(C,N); {均线}\r\nB:=C-O;\r\nC2:B+1;"));

    // Blank, comment-only and missing windows leave nothing compiled.
    struct EMPTY_CASE {
        TControl* pControl;
        const char* pszText;
    };
    // In the unclosed case the comment swallows the line break and the statement after it, so the
    // text counts as empty. The row without a control passes a null window handle.
    const EMPTY_CASE empties[] = {
        { pMemo, "" },
        { pMemo, " \r\n\t\r\n" },
        { pMemo, "{只有注释}\r\n{second} " },
        { pMemo, "{unclosed\r\nA:C;" },
        { pEdit, "" },
        { pEdit, "  {x}  " },
        { nullptr, "" },
    };
    for (const EMPTY_CASE& c : empties) {
        // Something has to be compiled first, otherwise the variable count of 0 below would prove
        // nothing.
        ASSERT_EQ(Compile("A:C;"), "OK");
        HWND hWnd = nullptr;
        if (c.pControl) {
            c.pControl->SetText(GBK(c.pszText));
            hWnd = c.pControl->Handle();
        }
        EXPECT_FALSE(m_index.CompileFormulaFromWindow(hWnd, MQ_MODE_LOADING)) << c.pszText;
        EXPECT_EQ(ErrorText(m_index), "指标公式不能为空。") << c.pszText;
        EXPECT_EQ(m_index.m_uErrorPos, 0u);
        EXPECT_EQ(m_index.m_uErrorLen, 0u);
        EXPECT_EQ(m_index.GetVariableCount(), 0u) << c.pszText;
    }

    // The mode reaches the parser: editing needs the referenced instrument to exist.
    CFakeDataLink link;
    pEdit->SetText("A:\"SZ000001$C\";");
    // The same text passes in loading mode and fails in editing mode, so a stored formula can be
    // loaded although its instrument is absent.
    EXPECT_TRUE(m_index.CompileFormulaFromWindow(pEdit->Handle(), MQ_MODE_LOADING)) << ErrorText(m_index);
    EXPECT_FALSE(m_index.CompileFormulaFromWindow(pEdit->Handle(), MQ_MODE_EDITING));
    EXPECT_EQ(ErrorText(m_index), "错误，指定的品种不存在。");
}

TEST_F(CompilerTest, LongFormulaFromAWindowIsTakenWhole)
{
    TForm form(nullptr);
    TMemo* pMemo = new TMemo(&form);
    // Far longer than the formula buffer starts with: the buffer grows to the whole text, and
    // an error near the end is found at its true offset.
    std::string sText = "{" + std::string(20000, 'x') + "}\r\n";
    for (int i = 0; i < 100; i++)
        sText += "V" + std::to_string(i) + ":C+" + std::to_string(i) + ";\r\n";
    pMemo->SetText(sText + "LAST:NOPE;");
    ASSERT_FALSE(m_index.CompileFormulaFromWindow(pMemo->Handle(), MQ_MODE_LOADING));
    EXPECT_EQ(ErrorText(m_index), "变量未定义。");
    // "LAST:" is five bytes long, so the unknown name starts five bytes after the common part.
    EXPECT_EQ(m_index.m_uErrorPos, sText.size() + 5);
    EXPECT_EQ(m_index.m_uErrorLen, 4u);

    Reset();
    pMemo->SetText(sText);
    ASSERT_TRUE(m_index.CompileFormulaFromWindow(pMemo->Handle(), MQ_MODE_LOADING)) << ErrorText(m_index);
    EXPECT_EQ(m_index.GetVariableCount(), 100u);
    // Equal length shows that the comment and the final line break are kept in the stored formula
    // as well.
    EXPECT_EQ(std::strlen(m_index.GetFormula()), sText.size());
    // A short text afterwards reuses the buffer.
    pMemo->SetText("A:C;");
    ASSERT_TRUE(m_index.CompileFormulaFromWindow(pMemo->Handle(), MQ_MODE_LOADING));
    // The old contents are much longer, so an exact match also shows that no tail of them is left
    // behind.
    EXPECT_STREQ(m_index.GetFormula(), "A:C;");
}

TEST_F(CompilerTest, FullRecalculationFlagFollowsTheCalledBuiltins)
{
    // MA can be continued from earlier results, while SAR asks for a full recalculation. One such
    // variable is enough to set the flag of the whole indicator.
    ASSERT_EQ(Compile("A:MA(C,5); B:SAR(10,2,20);"), "OK");
    EXPECT_FALSE(m_index.GetVariable(0)->NeedsFullCalc());
    EXPECT_TRUE(m_index.GetVariable(1)->NeedsFullCalc());
    EXPECT_TRUE(m_index.NeedsFullCalc());
    // Compilation never clears the bit.
    ASSERT_EQ(Compile("A:MA(C,5);"), "OK");
    EXPECT_TRUE(m_index.NeedsFullCalc());
    // The flag outlives compilation, so it is cleared by hand here; otherwise the next check would
    // pass on the value left by SAR.
    m_index.SetFullCalc(false);
    // A call in a drawing statement's condition counts too, and marks both the statement and the
    // indicator.
    ASSERT_EQ(Compile("STICKLINE(ZIG(3,5)>C,O,C,1,0);"), "OK");
    EXPECT_TRUE(m_index.GetFirstDraw()->NeedsFullCalc());
    EXPECT_TRUE(m_index.NeedsFullCalc());
    m_index.SetFullCalc(false);
    // BACKSET stands inside an argument of IF, so nested calls have to be found as well.
    ASSERT_EQ(Compile("A:IF(C>0,1,BACKSET(C>O,2));"), "OK");
    EXPECT_TRUE(m_index.NeedsFullCalc());
}

TEST_F(CompilerTest, DefaultColoursRotateThroughSchemeEntriesThreeToTen)
{
    COLORREF aSaved[64];
    std::memcpy(aSaved, ColorScheme, sizeof(aSaved));
    // Each entry gets a value that reveals its index: 0x103 can only have come from entry 3.
    for (int i = 0; i < 64; i++)
        ColorScheme[i] = 0x100 + i;
    ASSERT_EQ(Compile("A:C; B:C; H:=C; D:C,COLORSTICK; E:C,COLORRED; F:C,POINTDOT; G:C;"), "OK");
    // A, B, F and G take entries 3 to 6, and the result 7 is where the next indicator would go on.
    // The hidden H, the COLORSTICK D and the red E use up no entry.
    EXPECT_EQ(m_index.AssignDefaultColors(3), 7);
    EXPECT_EQ(m_index.GetVariable(0)->m_crColor, 0x103u);
    EXPECT_EQ(m_index.GetVariable(1)->m_crColor, 0x104u);
    EXPECT_EQ(m_index.GetVariable(2)->m_crColor, 0u);
    EXPECT_EQ(m_index.GetVariable(3)->m_crColor, 0u);
    EXPECT_EQ(m_index.GetVariable(4)->m_crColor, 0x0000FFu);
    EXPECT_EQ(m_index.GetVariable(5)->m_crColor, 0x105u);
    EXPECT_EQ(m_index.GetVariable(6)->m_crColor, 0x106u);
    // Default colours are replaced by the next assignment.
    EXPECT_EQ(m_index.AssignDefaultColors(10), 6);
    EXPECT_EQ(m_index.GetVariable(0)->m_crColor, 0x10Au);
    EXPECT_EQ(m_index.GetVariable(1)->m_crColor, 0x103u);
    EXPECT_EQ(m_index.GetVariable(6)->m_crColor, 0x105u);
    // An assigned default does not count as the variable's own colour; if it did, the second
    // assignment would have skipped A.
    EXPECT_FALSE(m_index.GetVariable(0)->HasOwnColor());
    std::memcpy(ColorScheme, aSaved, sizeof(aSaved));
}

} // namespace
