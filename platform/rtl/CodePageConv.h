// Code-page conversions and locale answers of the national-language interface, on iconv.
#pragma once

#include "platform/rtl/Types.h"

#include <vector>

namespace qz {

enum : unsigned {
  CP_ACP = 0,    // the system's ANSI code page (1252)
  CP_OEMCP = 1,  // the OEM code page (850)
  CP_MACCP = 2,  // the Macintosh code page (10000)
  CP_UTF8 = 65001,
};

enum : DWORD {  // MultiByteToWideChar
  MB_PRECOMPOSED = 0x01,
  MB_COMPOSITE = 0x02,
  MB_USEGLYPHCHARS = 0x04,
  MB_ERR_INVALID_CHARS = 0x08,
};

enum : DWORD {  // WideCharToMultiByte
  WC_DISCARDNS = 0x10,
  WC_SEPCHARS = 0x20,
  WC_DEFAULTCHAR = 0x40,
  WC_COMPOSITECHECK = 0x200,
};

enum : DWORD {  // GetLocaleInfoA
  LOCALE_ILANGUAGE = 0x0001,
  LOCALE_IDEFAULTANSICODEPAGE = 0x1004,
};

enum : DWORD {
  ERROR_NO_UNICODE_TRANSLATION = 1113,
};

// The code pages converted here, by number (CP_ACP, CP_OEMCP and CP_MACCP are 1252, 850 and 10000 of them).
const std::vector<unsigned>& NamedCodePages();
// Whether the code page is one of them and every character of it is one byte.
bool IsSingleByteCodePage(unsigned codePage);

// The code page of a font's character set, from the one table of them: 1252 for the ANSI set, 437 for the PC
// set (254), the system's OEM code page 850 for the OEM set (255); 0 for the default and symbol sets and those
// it does not know.
unsigned CharsetCodePage(Byte charset);
// The same as the rich edit control reads it: the OEM set as 437.
unsigned RichEditCharsetCodePage(Byte charset);

// The system's ANSI and OEM code pages.
unsigned GetACP();
unsigned GetOEMCP();
// Whether the code page can be converted here.
bool IsValidCodePage(unsigned codePage);

// Bytes of `codePage` to UTF-16: the number of units (with dst null or dstLen 0 only counted); 0 with the
// last error ERROR_INVALID_PARAMETER for an unknown code page, ERROR_INSUFFICIENT_BUFFER when dst is short,
// ERROR_NO_UNICODE_TRANSLATION for a bad byte under MB_ERR_INVALID_CHARS (else a bad byte gives U+003F).
// srcLen -1 converts up to and with the terminating zero.
int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* src, int srcLen, char16_t* dst, int dstLen);
// UTF-16 to bytes of `codePage`: units the code page lacks become the default character (defaultChar, else
// "?") and set *usedDefault; with WC_COMPOSITECHECK a base letter and a following combining mark are
// joined when the code page has the composed letter, and with WC_DISCARDNS a combining mark that cannot be
// joined is dropped. A surrogate pair is one character. Same counting and errors as above.
int WideCharToMultiByte(unsigned codePage, DWORD flags, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, bool* usedDefault);

// Whether the byte begins a two-byte character in the code page (932, 936, 949, 950, 1361; every other code
// page, CP_ACP included, has single bytes only).
bool IsDBCSLeadByteEx(unsigned codePage, Byte byte);

// The locale of the thread: German (Germany), 0x0407.
DWORD GetThreadLocale();
// The locale's answer as text with its terminating zero in data: the number of characters with the zero
// (dataLen 0 only counts), 0 for an unknown type. LOCALE_ILANGUAGE "0407", LOCALE_IDEFAULTANSICODEPAGE "1252".
int GetLocaleInfoA(DWORD locale, DWORD type, char* data, int dataLen);

// Upper-cases UTF-16 text in place (full Unicode simple case mapping of the BMP); answers the length.
DWORD CharUpperBuffW(char16_t* text, DWORD length);

}  // namespace qz
