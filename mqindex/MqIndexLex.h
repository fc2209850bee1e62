// Lexical rules of the formula language, shared by the expression parser and the compiler.
#pragma once

#include <cstddef>

namespace mqlex {

// Bytes 1-32, 127 and 255.
inline bool IsSpace(unsigned char c)
{
    return (c >= 1 && c <= 32) || c == 127 || c == 255;
}

inline bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

inline bool IsUpper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

// A lead byte 0x81 or above followed by a trail byte 0x40 or above other than 0x7F and 0xFF.
inline bool IsDoubleByte(const char* p)
{
    unsigned char c0 = static_cast<unsigned char>(p[0]);
    if (c0 < 0x81 || c0 == 0xFF)
        return false; // the byte after is read only behind a lead byte, never past the end
    unsigned char c1 = static_cast<unsigned char>(p[1]);
    return c1 >= 0x40 && c1 != 0x7F && c1 != 0xFF;
}

inline bool IsNameStart(const char* p)
{
    unsigned char c = static_cast<unsigned char>(*p);
    return IsUpper(c) || c == '_' || IsDoubleByte(p);
}

// The end of a name starting at p (letters, digits, '_', double-byte characters).
inline const char* SkipName(const char* p)
{
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsUpper(c) || IsDigit(c) || c == '_')
            p++;
        else if (IsDoubleByte(p))
            p += 2;
        else
            return p;
    }
}

// Skips a comment from its '{' through its '}' (to the end when it is not closed).
inline const char* SkipComment(const char* p)
{
    while (*p && *p != '}')
        p++;
    return *p ? p + 1 : p;
}

// Statement level: blanks and comments anywhere.
inline const char* SkipBlanks(const char* p)
{
    for (;;) {
        if (IsSpace(static_cast<unsigned char>(*p)))
            p++;
        else if (*p == '{')
            p = SkipComment(p + 1);
        else
            return p;
    }
}

// Inside an expression a comment counts only after a blank (or another comment).
inline const char* SkipExpressionBlanks(const char* p)
{
    if (!IsSpace(static_cast<unsigned char>(*p)))
        return p;
    return SkipBlanks(p);
}

} // namespace mqlex

// Messages of the compiler and the parser (UTF-8; converted to GBK where they are stored).
namespace mqmsg {
constexpr const char* kEmptyFormula = "指标公式不能为空。";
constexpr const char* kNoMemory = "内存不足。";
constexpr const char* kSyntax = "语法错误。";
constexpr const char* kNameTooLong = "变量名太长，名称最长为 15 个字符。";
constexpr const char* kRefLineTwice = "参考线重复定义。";
constexpr const char* kNameIsParam = "变量名称与参数名称重复，请使用其它名称。";
constexpr const char* kNameIsVariable = "变量名称与已有变量相同，请使用其它名称。";
constexpr const char* kEmptyExpression = "变量的表达式不能为空。";
constexpr const char* kBadAttribute = "控制符不可识别或不可在此使用。";
constexpr const char* kBadColor = "颜色值格式不正确。";
constexpr const char* kMissingArgument = "函数缺少参数。";
constexpr const char* kTooManyArguments = "函数参数过多。";
constexpr const char* kNeedString = "此处应使用字符串。";
constexpr const char* kUnexpectedEnd = "表达式意外结束。";
constexpr const char* kEmptyText = "文字不能为空。";
constexpr const char* kEmptyPicture = "图片路径不能为空。";
constexpr const char* kTextTooLong = "文字长度不能超过256（128个汉字）。";
constexpr const char* kPictureTooLong = "图片路径长度不能超过 256。";
constexpr const char* kRefLineNumber = "设置参考线时必须使用数值。";
constexpr const char* kBadNumber = "语法错误，数值格式不正确。";
constexpr const char* kBadCharacter = "错误字符。";
constexpr const char* kUndefined = "变量未定义。";
constexpr const char* kUnknownFunction = "不支持此函数。";
constexpr const char* kDrawInExpression = "绘图函数应单独使用，且不能有名称。";
constexpr const char* kFunctionIsVariable = "由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。";
constexpr const char* kFunctionIsParam = "由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。";
constexpr const char* kNumberTooLong = "数值太长。";
constexpr const char* kUnbalanced = "括号不匹配。";
constexpr const char* kTooDeep = "函数嵌套层次太深。";
constexpr const char* kNoClosingQuote = "语法错误，无与之匹配的 \" 。";
constexpr const char* kOnlyOtherInstrument = "语法错误，目前仅支持跨品种数据调用。";
constexpr const char* kNoCode = "语法错误，请指定需要引用数据的品种代码。";
constexpr const char* kCodeTooLong = "语法错误，品种代码太长。";
constexpr const char* kNoInstrument = "错误，指定的品种不存在。";
constexpr const char* kNoType = "语法错误，请指定需要引用的数据类型。";
constexpr const char* kUnknownType = "语法错误，指定的数据类型不存在。";
constexpr const char* kTypeNotReferable = "语法错误，数据类型不可引用。";
} // namespace mqmsg
