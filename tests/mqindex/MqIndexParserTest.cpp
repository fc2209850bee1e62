// The expression parser: postfix items out, or the error message with its position.
#include "MqIndexTestUtil.h"

#include "include/EMEMOP.h"

#include <gtest/gtest.h>

#include <string>

using namespace mqtest;

namespace {

// The fixture's parameters are the operands of the test expressions. C is deliberately not among
// them: it resolves to the built-in close, as O, H and L do to their prices, so the cases mix both
// kinds of name.
class ParserTest : public ::testing::Test {
protected:
    ParserTest()
    {
        m_index.SetName("T");
        for (const char* pszName : { "A", "B", "D", "N" })
            m_index.AddParam(Param(pszName, 1));
    }

    // The postfix items, or "ERR message @position+length".
    std::string Parse(const std::string& sText, BYTE byMode = MQ_MODE_LOADING)
    {
        CMqIndexExpression expr;
        bool bFull = false;
        // ParseExpression returns the number of bytes it consumed, and 0 means failure, with the
        // message and its place left in the index. A success that stops early is not noticed here,
        // because the length is otherwise dropped.
        UINT uLen = m_index.ParseExpression(sText.c_str(), &expr, byMode, &bFull);
        if (!uLen) {
            return "ERR " + ErrorText(m_index) + " @" + std::to_string(m_index.m_uErrorPos) + "+"
                + std::to_string(m_index.m_uErrorLen);
        }
        return Render(m_index, expr);
    }

    CMqIndex m_index;
};

struct PARSE_CASE {
    const char* pszText;
    const char* pszExpected;
};

TEST_F(ParserTest, PostfixOrderFollowsPrecedenceAndSigns)
{
    // From strongest to weakest the operators are * and /, + and -, < and >, = and <>, AND, OR;
    // equal ones group from the left. A leading minus becomes a subtraction from 0 with the rank
    // of minus, so -A*2 is 0 - (A*2). A sign may follow a comparison or AND, but after * it needs
    // brackets. A name that merely begins with AND or OR is not split.
    const PARSE_CASE cases[] = {
        { "A+B*C", "A B C * +" },
        { "(A+B)*C", "A B + C *" },
        { "A-B-C", "A B - C -" },
        { "A/B*D", "A B / D *" },
        { "A=B<C", "A B C < =" },
        { "A<B<>C", "A B < C <>" },
        { "A>B AND C<D", "A B > C D < AND" },
        { "A OR B AND D", "A B D AND OR" },
        { "A AND B OR D", "A B AND D OR" },
        { "A=B AND D<>N", "A B = D N <> AND" },
        { "-C", "0 C -" },
        { "-A*2", "0 A 2 * -" },
        { "2*(-3)", "2 0 3 - *" },
        { "C>-1", "C 0 1 - >" },
        { "A>=-1", "A 0 1 - >=" },
        { "A<>-1", "A 0 1 - <>" },
        { "A AND -B", "A 0 B - AND" },
        { "+C", "C" },
        { "1+.5", "1 0.5 +" },
        { "((A))", "A" },
        { "A {comment} + {more}B", "A B +" },
        { "CLOSE", "CLOSE" },
        { "MA(C,5)", "MA(C,5)" },
        { "MA ( C , 5 )", "MA(C,5)" },
        { "MA(C,-5)", "MA(C,0 5 -)" },
        { "MAX(A,B,D)+1", "MAX(A,B,D) 1 +" },
        { "IF(C>O,H,L)*2", "IF(C O >,H,L) 2 *" },
        { "ANDX+ORB", "ERR 变量未定义。 @0+4" },
        { "1234567890123456789012345678901", "1.23457e+30" },
    };
    for (const PARSE_CASE& c : cases)
        EXPECT_EQ(Parse(c.pszText), c.pszExpected) << c.pszText;
}

TEST_F(ParserTest, ErrorsPointAtTheOffendingText)
{
    // The numbers are a zero-based byte offset and a length. Too few arguments are reported at the
    // function's name, too many at the first surplus one: in MA(C,5,1) that is offset 7. Where the
    // text simply ends, the place is the end with length 0. Small letters are refused in names,
    // since CompileFormula has already converted a formula to capitals before it is parsed.
    const PARSE_CASE cases[] = {
        { "2*-3", "ERR 语法错误。 @2+1" },
        { "1.2.3", "ERR 语法错误，数值格式不正确。 @3+1" },
        { "12345678901234567890123456789012", "ERR 数值太长。 @0+32" },
        { "MA(CLOSE)", "ERR 函数缺少参数。 @0+2" },
        { "MA(C,5,1)", "ERR 函数参数过多。 @7+1" },
        { "MA(,5)", "ERR 语法错误。 @3+1" },
        { "MA(C, )", "ERR 语法错误。 @6+1" },
        { "MA(C,5", "ERR 语法错误。 @6+0" },
        { "A{x}+B", "ERR 错误字符。 @1+1" },
        { "A#B", "ERR 错误字符。 @1+1" },
        { "a+B", "ERR 错误字符。 @0+1" },
        { "A B", "ERR 语法错误。 @2+1" },
        { "*A", "ERR 语法错误。 @0+1" },
        { "A*<=B", "ERR 语法错误。 @2+2" },
        { "AND A", "ERR 语法错误。 @0+3" },
        { "A+", "ERR 表达式意外结束。 @2+0" },
        { "A OR ", "ERR 表达式意外结束。 @5+0" },
        { "A+;", "ERR 表达式意外结束。 @2+1" },
        { "(A", "ERR 括号不匹配。 @2+0" },
        { "((A)+B", "ERR 括号不匹配。 @6+0" },
        { "FOO", "ERR 变量未定义。 @0+3" },
        { "FOO(1)", "ERR 不支持此函数。 @0+3" },
        { "ABCDEFGHIJKLMNOP", "ERR 变量未定义。 @0+16" },
        { "ABCDEFGHIJKLMNOP (1)", "ERR 不支持此函数。 @0+16" },
        { "DRAWTEXT(C,1,'A')", "ERR 绘图函数应单独使用，且不能有名称。 @0+8" },
        { "MA(C,FOO)", "ERR 变量未定义。 @5+3" },
        { "1+ABS(MA(C,5)+FOO)", "ERR 变量未定义。 @14+3" },
        { ".X", "ERR 语法错误。 @1+1" },
        { ". ", "ERR 语法错误。 @0+1" },
        { "A+.", "ERR 语法错误。 @3+0" },
        { "C(1)", "ERR 函数参数过多。 @2+1" },
        { "A(1)", "ERR 不支持此函数。 @0+1" },
        { "2 MA(C,5)", "ERR 语法错误。 @2+1" },
        // Brackets that hold no value are refused where they close.
        { "()", "ERR 语法错误。 @1+1" },
        { "A+()", "ERR 语法错误。 @3+1" },
        { "(A+)B", "ERR 语法错误。 @3+1" },
        { "2()", "ERR 语法错误。 @2+1" },
        { "MA(C,())", "ERR 语法错误。 @6+1" },
    };
    for (const PARSE_CASE& c : cases)
        EXPECT_EQ(Parse(c.pszText), c.pszExpected) << c.pszText;
}

TEST_F(ParserTest, NumbersOfThirtyOneBytesAreTheLongestAccepted)
{
    // The limit covers the whole number, its point included: "1." with 29 digits is also 31 bytes.
    // Just the first three characters are compared, because the rendering rounds to a few digits.
    std::string s31(31, '7');
    std::string s32(32, '7');
    EXPECT_EQ(Parse(s31).substr(0, 3), "7.7");
    EXPECT_EQ(Parse(s32), "ERR 数值太长。 @0+32");
    EXPECT_EQ(Parse("1." + std::string(29, '5')).substr(0, 3), "1.5");
}

TEST_F(ParserTest, ExpressionEndsBeforeCommaSemicolonAndUnmatchedBracket)
{
    CMqIndexExpression expr;
    bool bFull = false;
    // The returned length tells the caller where to continue: 3 stops on the comma, 4 includes the
    // blank before the semicolon, and 5 stops on the second closing bracket, which has no partner
    // inside the expression.
    EXPECT_EQ(m_index.ParseExpression("A+B,COLORRED", &expr, MQ_MODE_LOADING, &bFull), 3u);
    CMqIndexExpression expr2;
    EXPECT_EQ(m_index.ParseExpression("A+B ;", &expr2, MQ_MODE_LOADING, &bFull), 4u);
    CMqIndexExpression expr3;
    EXPECT_EQ(m_index.ParseExpression("(A+B))", &expr3, MQ_MODE_LOADING, &bFull), 5u);
    EXPECT_EQ(Render(m_index, expr3), "A B +");
}

TEST_F(ParserTest, CheckingWithoutTargetMeasuresAndBuildsNothing)
{
    bool bFull = false;
    // With a null target the text is still checked and measured to its full length, 9 and 12 bytes
    // here, and the flag is still reported: MA leaves it false and SAR sets it.
    EXPECT_EQ(m_index.ParseExpression("MA(C,5)+1", nullptr, MQ_MODE_LOADING, &bFull), 9u);
    EXPECT_FALSE(bFull);
    EXPECT_EQ(m_index.ParseExpression("SAR(10,2,20)", nullptr, MQ_MODE_LOADING, &bFull), 12u);
    EXPECT_TRUE(bFull);
}

TEST_F(ParserTest, ItemArrayHasRoomForScratchAndIsReused)
{
    CMqIndexExpression expr;
    bool bFull = false;
    ASSERT_NE(m_index.ParseExpression("-(A+B)*D", &expr, MQ_MODE_LOADING, &bFull), 0u);
    EXPECT_EQ(Render(m_index, expr), "0 A B + D * -");
    // 0, -, (, A, +, B, *, D: eight counted, twice that allocated.
    EXPECT_GE(EMemSize(expr.m_pExpression), sizeof(PostfixItem) * 16);
    // Clear empties the expression but keeps its array. The next parse needs only three items and
    // fits, so the same pointer comes back; a pointer to the items must not be taken as proof that
    // the contents are unchanged.
    PostfixItem* pItems = expr.m_pExpression;
    expr.Clear();
    ASSERT_NE(m_index.ParseExpression("A+B", &expr, MQ_MODE_LOADING, &bFull), 0u);
    EXPECT_EQ(expr.m_pExpression, pItems);
    EXPECT_EQ(expr.m_uExpressionLen, 3u);
}

TEST_F(ParserTest, DeepNestingOfCallsIsRefused)
{
    // Sixty-four nested calls are accepted and the sixty-fifth is refused at its own name: 64
    // times the four bytes of "ABS(" gives offset 256, and the name is 3 long.
    std::string sOk;
    std::string sDeep;
    for (int i = 0; i < 64; i++)
        sOk += "ABS(";
    sOk += "C" + std::string(64, ')');
    for (int i = 0; i < 65; i++)
        sDeep += "ABS(";
    sDeep += "C" + std::string(65, ')');
    EXPECT_EQ(Parse(sOk).substr(0, 4), "ABS(");
    EXPECT_EQ(Parse(sDeep), "ERR 函数嵌套层次太深。 @256+3");
    // Brackets alone never recurse: a thousand of them are fine.
    EXPECT_EQ(Parse(std::string(1000, '(') + "A" + std::string(1000, ')')), "A");
}

TEST_F(ParserTest, NamesResolveParameterVariableBuiltinThenOwnVariable)
{
    CMqIndex index;
    index.SetName("T");
    index.AddParam(Param("VOL", 3));
    ASSERT_TRUE(index.CompileFormula("X:VOL+1; Y:X*2;", MQ_MODE_LOADING));
    EXPECT_EQ(Render(index, *index.GetVariable(0)->m_pIndexExpression), "VOL 1 +");
    // The rendering prints VOL for the parameter and the built-in alike, so the item's kind is
    // checked to show that the parameter was chosen.
    EXPECT_EQ(index.m_pFirstVariable->m_pIndexExpression->m_pExpression[0].byKind, PI_PARAM);
    EXPECT_EQ(Render(index, *index.GetVariable(1)->m_pIndexExpression), "X 2 *");
    // Inside its own statement X means the variable being defined and renders as SELF, although
    // the previous compile had also left an X. Each compile starts without the old variables,
    // which is also why Y is unknown further down.
    ASSERT_TRUE(index.CompileFormula("X:REF(X,1)+1;", MQ_MODE_LOADING));
    EXPECT_EQ(Render(index, *index.GetVariable(0)->m_pIndexExpression), "REF(SELF,1) 1 +");
    ASSERT_FALSE(index.CompileFormula("X:Y+1;", MQ_MODE_LOADING));
    EXPECT_EQ(ErrorText(index), "变量未定义。");
    EXPECT_EQ(index.m_uErrorPos, 2u);
}

TEST_F(ParserTest, BuiltinShadowedByVariableOrParameterCannotBeCalled)
{
    CMqIndex index;
    index.SetName("T");
    index.AddParam(Param("EMA", 3));
    ASSERT_TRUE(index.CompileFormula("CLOSE:C*2; X:CLOSE+1;", MQ_MODE_LOADING));
    EXPECT_EQ(Render(index, *index.GetVariable(1)->m_pIndexExpression), "CLOSE 1 +");

    index.SetName("T");
    index.AddParam(Param("EMA", 3));
    // The earlier statement defines MA as a variable, which takes the name away from the function
    // for the rest of the formula. The offset counts from the start of the whole formula: "MA:C;
    // X:" is 8 bytes. A parameter of the same name has this effect too, with a message of its own.
    ASSERT_FALSE(index.CompileFormula("MA:C; X:MA(C,5);", MQ_MODE_LOADING));
    EXPECT_EQ(ErrorText(index), "由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。");
    EXPECT_EQ(index.m_uErrorPos, 8u);
    EXPECT_EQ(index.m_uErrorLen, 2u);

    index.SetName("T");
    index.AddParam(Param("EMA", 3));
    ASSERT_FALSE(index.CompileFormula("X:EMA(C,5);", MQ_MODE_LOADING));
    EXPECT_EQ(ErrorText(index), "由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。");
    EXPECT_EQ(index.m_uErrorPos, 2u);
}

TEST_F(ParserTest, QuotedReferences)
{
    // The rendering shows the code and, after @, the market: 0 for the prefix SH, 1 for SZ in
    // either case, and 255 when no market is given. A prefix is split off only before six digits,
    // so SH60000X counts as one code of 8 bytes, over the limit of 6. Blanks around both parts are
    // dropped, and offsets include the opening quote. A reference may be the data argument of MA
    // but not its period.
    const PARSE_CASE cases[] = {
        { "\"SH600000$CLOSE\"", "\"600000@0\"" },
        { "\"sz000001$C\"", "\"000001@1\"" },
        { "\" CU0801 $ C \"+1", "\"CU0801@255\" 1 +" },
        { "MA(\"CU0801$C\",5)", "MA(\"CU0801@255\",5)" },
        { "MA(C,\"CU0801$C\")", "ERR 语法错误。 @5+1" },
        { "A \"CU0801$C\"", "ERR 语法错误。 @2+1" },
        { "\"CU0801$MA\"", "ERR 语法错误，数据类型不可引用。 @8+2" },
        { "\"CU0801$FOO\"", "ERR 语法错误，指定的数据类型不存在。 @8+3" },
        { "\"ABCDEFG$CLOSE\"", "ERR 语法错误，品种代码太长。 @1+7" },
        { "\"SH60000X$C\"", "ERR 语法错误，品种代码太长。 @1+8" },
        { "\"CU0801$C", "ERR 语法错误，无与之匹配的 \" 。 @0+1" },
        { "\"CU0801C\"", "ERR 语法错误，目前仅支持跨品种数据调用。 @0+1" },
        { "\" $C\"", "ERR 语法错误，请指定需要引用数据的品种代码。 @2+1" },
        { "\"CU0801$ \"", "ERR 语法错误，请指定需要引用的数据类型。 @7+1" },
        { "1+MA(C,\"X$C\"+1)", "ERR 语法错误。 @7+1" },
    };
    for (const PARSE_CASE& c : cases)
        EXPECT_EQ(Parse(c.pszText), c.pszExpected) << c.pszText;
}

TEST_F(ParserTest, EditingModeRequiresTheReferencedInstrument)
{
    // The link is not passed to the parser; creating it is enough for the lookups in editing mode
    // to see its instruments.
    CFakeDataLink link;
    link.Add(0, "600000", {});
    link.Add(3, "CU0801", {});
    EXPECT_EQ(Parse("\"SH600000$C\"", MQ_MODE_EDITING), "\"600000@0\"");
    // A prefix restricts the search to its market, so 600000 under market 0 is not found as SZ.
    // Without a prefix it is found in any market, and the item keeps 255 and not the market where
    // it was found.
    EXPECT_EQ(Parse("\"SZ600000$C\"", MQ_MODE_EDITING), "ERR 错误，指定的品种不存在。 @1+8");
    EXPECT_EQ(Parse("\"CU0801$C\"", MQ_MODE_EDITING), "\"CU0801@255\"");
    EXPECT_EQ(Parse("\"600000$C\"", MQ_MODE_EDITING), "\"600000@255\"");
    EXPECT_EQ(Parse("\"CU0901$C\"", MQ_MODE_EDITING), "ERR 错误，指定的品种不存在。 @1+6");
    // Loading accepts the same unknown code that editing has just refused, so a stored formula
    // still compiles when its instrument is absent.
    EXPECT_EQ(Parse("\"CU0901$C\"", MQ_MODE_LOADING), "\"CU0901@255\"");
}

} // namespace
