// GBK (code page 936) text: conversion where stored text meets Qt or a UTF-8 source literal,
// and the byte helpers that scan GBK without touching the bytes of a double-byte character.
// A double-byte character is a lead byte 0x81-0xFE and the byte after it; its trail byte
// may lie in the ASCII letter range. A lead byte at the very end of a text stays as it is.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Conversions. Bytes that do not decode become '?', and so does every character that
// code page 936 cannot hold.
QString GbkToQString(std::string_view gbk);
std::string QStringToGbk(const QString& text);
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// The GBK bytes of a UTF-8 source literal, converted once and kept for the life of the
// process (the pointer stays valid). Safe from any thread.
const char* GBK(const char* utf8Literal);

inline bool IsGbkLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

// How many leading bytes of a GBK text fit in nMax bytes without splitting a double-byte
// character (a lead byte at the very end counts as a character of its own).
inline size_t GbkCutLength(std::string_view s, size_t nMax)
{
    size_t i = 0;
    while (i < s.size()) {
        const size_t nStep = IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + nStep > nMax)
            break;
        i += nStep;
    }
    return i;
}

// Upper-cases the ASCII letters of a NUL-terminated text in place.
void GbkUpper(char* text);
void GbkUpper(char* text, size_t nLength);

// Compare without regard to the case of ASCII letters outside double-byte characters:
// <0, 0, >0 like strcmp. The N form looks at no more than n bytes of each text.
int GbkCompareNoCase(std::string_view a, std::string_view b);
int GbkStrICmp(const char* a, const char* b);
int GbkStrNICmp(const char* a, const char* b, size_t n);
