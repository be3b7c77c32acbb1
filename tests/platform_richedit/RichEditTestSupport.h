// Helpers of the rich edit engine tests: fixtures, document comparison, stream callbacks.
#pragma once

#include "platform/richedit/RichEditMessages.h"
#include "platform/richedit/Rtf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qz::retest {

// Binary mode hands the bytes to the reader as they stand in the file, line ends included. A file
// that cannot be opened gives an empty string, so the caller's checks fail rather than this
// helper.
inline std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QZ_RICHEDIT_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the UTF-16 units the document stores, so lengths and positions count units. Expects
// well-formed UTF-8: the lead byte alone decides how many bytes are taken.
inline std::u16string U(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: for E2 82 AC it leaves 2, and the two
    // following bytes make that 0x20AC.
    cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(len);
    // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its low ten bits DE00.
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// The position of a text in a document (-1 when missing).
inline int Find(const RichText& t, std::string_view utf8) {
  auto p = t.Chars().find(U(utf8));
  return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

// Same characters, character formats and paragraph formats.
inline void ExpectSameDocument(const RichText& a, const RichText& b) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(a.Chars(), b.Chars());
  // Runs up to and including Length(), so the format behind the last character is compared too.
  for (int cp = 0; cp <= a.Length(); ++cp) {
    ASSERT_EQ(a.CharFormatAt(cp), b.CharFormatAt(cp)) << "character format at " << cp;
  }
  ASSERT_EQ(a.ParagraphCount(), b.ParagraphCount());
  for (int p = 0; p < a.ParagraphCount(); ++p) EXPECT_EQ(a.ParagraphFormat(p), b.ParagraphFormat(p)) << "paragraph " << p;
}

// A stream for EM_STREAMIN: hands out at most `chunk` bytes a call; fails (E_FAIL) after `failAfter` bytes.
struct InStream {
  std::string data;
  std::size_t pos = 0;
  long chunk = 1 << 20;
  std::size_t failAfter = std::string::npos;
  int calls = 0;

  static DWORD Callback(DWORD_PTR cookie, Byte* buffer, LONG cb, LONG* pcb) {
    auto* s = reinterpret_cast<InStream*>(cookie);
    ++s->calls;
    // Tested before copying: the bytes up to the limit arrive with earlier successful calls, and
    // the failing call delivers none. It also keeps the subtraction below from wrapping.
    if (s->pos >= s->failAfter) {
      *pcb = 0;
      return 0x80004005;  // E_FAIL
    }
    // At the end of the data n is 0, which together with the return value 0 ends the stream.
    std::size_t n = std::min({static_cast<std::size_t>(cb), static_cast<std::size_t>(s->chunk), s->data.size() - s->pos,
                              s->failAfter - s->pos});
    std::copy_n(s->data.data() + s->pos, n, buffer);
    s->pos += n;
    *pcb = static_cast<LONG>(n);
    return 0;
  }
  // The cookie is this object's address, so the object must stay in place until the streaming is
  // over.
  EDITSTREAM Stream() {
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(this);
    es.pfnCallback = Callback;
    return es;
  }
};

struct OutStream {
  std::string data;
  static DWORD Callback(DWORD_PTR cookie, Byte* buffer, LONG cb, LONG* pcb) {
    reinterpret_cast<OutStream*>(cookie)->data.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(cb));
    *pcb = cb;
    return 0;
  }
  EDITSTREAM Stream() {
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(this);
    es.pfnCallback = Callback;
    return es;
  }
};

}  // namespace qz::retest
