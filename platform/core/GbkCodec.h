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

// The bytes of the text's start, at most nMax of them, that end on a character boundary: a
// double-byte character that would be cut in two is left out whole.
size_t GbkCutLength(std::string_view text, size_t nMax);

// Upper-cases the ASCII letters of a NUL-terminated text in place.
void GbkUpper(char* text);
void GbkUpper(char* text, size_t nLength);

// Compare without regard to the case of ASCII letters outside double-byte characters:
// <0, 0, >0 like strcmp. The N form looks at no more than n bytes of each text.
int GbkCompareNoCase(std::string_view a, std::string_view b);
int GbkStrICmp(const char* a, const char* b);
int GbkStrNICmp(const char* a, const char* b, size_t n);
