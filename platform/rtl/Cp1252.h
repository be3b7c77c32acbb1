// Windows-1252 text: conversion to and from UTF-8 and UTF-16, and the literal suffix for German texts.
#pragma once

#include "platform/rtl/Types.h"

#include <string_view>

namespace qz {

// Unicode code point of a Windows-1252 byte (undefined bytes map to themselves).
char16_t Cp1252ToUnicode(unsigned char c);
// Windows-1252 byte of a code point; '?' when the code page has none.
char UnicodeToCp1252(char32_t cp);

std::string AnsiToUtf8(std::string_view ansi);
AnsiString Utf8ToAnsi(std::string_view utf8);
// How Utf8ToWide reads bytes that are no UTF-8: each byte as Windows-1252 (as Utf8ToAnsi does), or each broken
// sequence, overlong form and encoded surrogate as U+FFFD.
enum class TInvalidUtf8 { AsCp1252, Replaced };
WideString Utf8ToWide(std::string_view utf8, TInvalidUtf8 invalid = TInvalidUtf8::AsCp1252);
WideString AnsiToWide(std::string_view ansi);
AnsiString WideToAnsi(std::u16string_view wide);

// "Möglicher Fehler:"_a is the Windows-1252 text of a UTF-8 source literal.
inline AnsiString operator""_a(const char* s, std::size_t n) { return Utf8ToAnsi(std::string_view(s, n)); }

}  // namespace qz
