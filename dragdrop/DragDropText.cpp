/*
 * Provides text for drag and drop as ANSI, Unicode, OEM and RTF, together with the locale that
 * decides the code page. The text data format holds an ANSI and a Unicode form with a flag for
 * each; whichever form is missing is converted from the other when asked for. SetText replaces
 * both forms, while Assign keeps the other form, so a source may deliver the two one after the
 * other. The formats of this unit and the internet formats are registered during static
 * initialization.
 */
#include "dragdrop/DragDropText.h"

#include "dragdrop/DragDropInternet.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cctype>
#include <cstring>

namespace qz {

std::size_t TCustomAnsiTextClipboardFormat::GetSize() {
  if (data_.empty()) return 0;
  // Room for a terminator is added unless the data already ends with one: "abc" needs 4 bytes with
  // or without its own NUL.
  return data_.back() == '\0' ? data_.size() : data_.size() + 1;
}

Word TRichTextClipboardFormat::GetClipboardFormat() {
  static const Word f = static_cast<Word>(RegisterClipboardFormat("Rich Text Format"));
  return f;
}

Word TCSVClipboardFormat::GetClipboardFormat() {
  static const Word f = static_cast<Word>(RegisterClipboardFormat("CSV"));
  return f;
}

std::size_t TCustomUnicodeTextClipboardFormat::GetSize() {
  if (text_.empty()) return 0;
  // Counted in bytes of two per character: "ab" gives (2 + 1) * 2 = 6.
  return (text_.size() + (text_.back() == u'\0' ? 0 : 1)) * 2;
}

bool TCustomUnicodeTextClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  // An odd last byte is dropped by the division, so a block of 7 bytes yields 3 characters. The
  // text then ends at the first NUL, if there is one.
  text_.assign(size / 2, u'\0');
  std::memcpy(text_.data(), buffer, text_.size() * 2);
  text_.resize(std::find(text_.begin(), text_.end(), u'\0') - text_.begin());
  return true;
}

bool TCustomUnicodeTextClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  // c_str() has exactly one terminator behind the text, so nothing beyond it may be copied. For
  // "ab" a size of 6 is accepted and 8 is refused; a smaller size copies just the beginning.
  if (size > (text_.size() + 1) * 2) return false;
  std::memcpy(buffer, text_.c_str(), size);
  return true;
}

// ---- the text data format ---------------------------------------------------------------------------------

void TTextDataFormat::RegisterDataConversions() {
  const TConversionSides both{cvTarget, cvSource};
  RegisterCompatibleFormat(StaticClass(), TAnsiTextClipboardFormat::StaticClass(), -1, both);
  RegisterCompatibleFormat(StaticClass(), TLocaleClipboardFormat::StaticClass(), -1, both);
  RegisterCompatibleFormat(StaticClass(), TUnicodeTextClipboardFormat::StaticClass(), 0, both);
  RegisterCompatibleFormat(StaticClass(), TOEMTextClipboardFormat::StaticClass(), -1, both);
  RegisterCompatibleFormat(StaticClass(), TRichTextClipboardFormat::StaticClass(), 0, both);
}

static bool IsDesigning(TDragDropComponent* owner) {
  return owner && owner->ComponentState().Contains(csDesigning);
}

// Windows returns the code page as decimal digits, at most six and a NUL, which is why the buffer
// has 7 bytes. "1252" becomes 1252. An empty answer or another character gives 0, which is CP_ACP,
// the system's ANSI code page.
unsigned TTextDataFormat::CodePage() {
  char buffer[7] = {};
  GetLocaleInfoA(Locale(), LOCALE_IDEFAULTANSICODEPAGE, buffer, 7);
  unsigned cp = 0;
  for (const char* p = buffer; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    cp = cp * 10 + static_cast<unsigned>(*p - '0');
  }
  return cp;
}

AnsiString TTextDataFormat::Text() {
  // The flag stays set after the conversion, so a later call converts again and follows a change
  // of locale. If both forms are missing, there is nothing to convert and ansi_ is returned as it
  // is.
  if (ansiMissing_ && !unicodeMissing_) {
    ansi_.assign(unicode_.size(), '\0');
    if (!unicode_.empty())
      WideCharToMultiByte(CodePage(), 0, unicode_.data(), static_cast<int>(unicode_.size()), ansi_.data(),
                          static_cast<int>(ansi_.size()), nullptr, nullptr);
  }
  return ansi_;
}

void TTextDataFormat::SetText(const AnsiString& text) {
  Changing();
  ansi_ = text;
  unicode_.clear();
  ansiMissing_ = false;
  // The old Unicode form no longer fits the new text and has to be derived again.
  unicodeMissing_ = true;
  // Fixes the locale when text is first set, so that later conversions do not depend on the thread
  // that asks. At design time it stays 0.
  if (locale_ == 0 && !IsDesigning(Owner())) locale_ = GetThreadLocale();
}

WideString TTextDataFormat::UnicodeText() {
  // The counterpart of Text(), with the same rule for the flag. One UTF-16 unit per byte is enough
  // room, since no ANSI byte expands to more than one.
  if (unicodeMissing_ && !ansiMissing_) {
    unicode_.assign(ansi_.size(), u'\0');
    if (!ansi_.empty())
      MultiByteToWideChar(CodePage(), 0, ansi_.data(), static_cast<int>(ansi_.size()), unicode_.data(),
                          static_cast<int>(unicode_.size()));
  }
  return unicode_;
}

DWORD TTextDataFormat::Locale() {
  if (locale_) return locale_;
  return IsDesigning(Owner()) ? 0 : GetThreadLocale();
}

void TTextDataFormat::SetLocale(DWORD locale) {
  Changing();
  locale_ = locale;
}

void TTextDataFormat::Clear() {
  Changing();
  ansi_.clear();
  unicode_.clear();
  // Both forms count as missing again, but locale_ is kept for the next text.
  ansiMissing_ = unicodeMissing_ = true;
}

bool TTextDataFormat::HasData() {
  return (!ansiMissing_ && !ansi_.empty()) || (!unicodeMissing_ && !unicode_.empty());
}

bool TTextDataFormat::NeedsData() {
  // True while one form has neither arrived nor been derived. With just the ANSI text "abc" both
  // HasData and NeedsData hold, so the Unicode form can still be taken from the source.
  return (ansiMissing_ && ansi_.empty()) || (unicodeMissing_ && unicode_.empty());
}

bool TTextDataFormat::Assign(TClipboardFormat* format) {
  if (auto* a = dynamic_cast<TAnsiTextClipboardFormat*>(format)) {
    ansi_ = a->Text();
    ansiMissing_ = false;
    // An existing Unicode form is kept, as it may hold characters the ANSI text lacks. It is
    // marked missing when there is none, so that UnicodeText derives it.
    if (!ansi_.empty() && unicode_.empty()) unicodeMissing_ = true;
  } else if (auto* u = dynamic_cast<TUnicodeTextClipboardFormat*>(format)) {
    unicode_ = u->Text();
    unicodeMissing_ = false;
    if (!unicode_.empty() && ansi_.empty()) ansiMissing_ = true;
  } else if (auto* l = dynamic_cast<TLocaleClipboardFormat*>(format)) {
    SetLocale(l->Value());
  } else {
    return TCustomDataFormat::Assign(format);
  }
  return true;
}

bool TTextDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* a = dynamic_cast<TAnsiTextClipboardFormat*>(format)) {
    a->SetText(Text());
  } else if (auto* r = dynamic_cast<TRichTextClipboardFormat*>(format)) {
    // Stored RTF goes out unchanged; without it the plain text is wrapped.
    r->SetText(rtf_.empty() ? PlainTextToRtf(Text()) : rtf_);
  } else if (auto* u = dynamic_cast<TUnicodeTextClipboardFormat*>(format)) {
    u->SetText(UnicodeText());
  } else if (auto* o = dynamic_cast<TOEMTextClipboardFormat*>(format)) {
    AnsiString oem;
    if (HasData()) {
      AnsiString text = Text();
      oem.assign(text.size(), '\0');
      // CharToOemBuff converts byte for byte, so the output buffer has the length of the text.
      CharToOemBuff(text.data(), oem.data(), static_cast<DWORD>(text.size()));
    }
    o->SetText(oem);
  } else if (auto* l = dynamic_cast<TLocaleClipboardFormat*>(format)) {
    l->SetValue(Locale());
  } else {
    return TCustomDataFormat::AssignTo(format);
  }
  return true;
}

// ---- components -------------------------------------------------------------------------------------------

TDropTextSource::TDropTextSource(TComponent* owner) : TCustomDropMultiSource(owner) {
  text_ = new TTextDataFormat(this);
}

TDropTextTarget::TDropTextTarget(TComponent* owner) : TCustomDropMultiTarget(owner) {
  text_ = new TTextDataFormat(this);
}

// ---- text to RTF ------------------------------------------------------------------------------------------

namespace {

// What each byte becomes in RTF.
const std::array<std::string, 256>& RtfEscapes() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    char buf[16];
    for (int c = 0; c < 256; ++c) {
      if (c == 9) t[c] = "\\tab ";
      else if (c == 13) t[c] = "\\par ";
      else if (c == '\\' || c == '{' || c == '}') t[c] = std::string{'\\', static_cast<char>(c)};
      else if (c >= 0x20 && c <= 0x7E) t[c] = std::string(1, static_cast<char>(c));
      else if (c < 0x80) std::snprintf(buf, sizeof buf, "\\'%.2x", c), t[c] = buf;
      else  // the code point of the Windows-1252 character, the byte itself as the fallback
        std::snprintf(buf, sizeof buf, "\\u%d", static_cast<int>(Cp1252ToUnicode(static_cast<unsigned char>(c)))),
            t[c] = buf + std::string(1, static_cast<char>(c));
    }
    return t;
  }();
  return table;
}

}  // namespace

AnsiString PlainTextToRtf(const AnsiString& text) {
  // Text that already starts with "{\rtf", in upper or lower case, is returned as it is, since
  // escaping its braces would show the markup as text. The size test comes first so that the
  // comparison stays within the text.
  if (text.size() >= 5 && std::equal(text.begin(), text.begin() + 5, "{\\rtf",
                                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
    return text;
  const auto& escapes = RtfEscapes();
  AnsiString rtf = "{\\rtf1\\ansi {\\*\\generator qz dragdrop}";
  // Reserves a quarter more than the text for escapes; text with more of them still works and just
  // makes the string grow.
  rtf.reserve(rtf.size() + text.size() + text.size() / 4 + 1);
  for (unsigned char c : text) {
    const std::string& e = escapes[c];
    // Ordinary characters map to themselves and take the short way.
    if (e.size() == 1) rtf.push_back(e[0]);
    else rtf.append(e);
  }
  // Closes the group opened with "{\rtf1".
  rtf += '}';
  return rtf;
}

namespace {

// Unit start-up. The internet formats extend the text formats and start with them.
[[maybe_unused]] const bool started = (RegisterDataFormatClass(TTextDataFormat::StaticClass(),
                                                               &TTextDataFormat::RegisterDataConversions),
                                       RegisterInternetFormats(), true);

}  // namespace

}  // namespace qz
