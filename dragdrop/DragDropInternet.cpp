/*
 * Moves links, HTML and mail text between clipboard formats and the data formats built on them.
 * Incoming HTML is kept once its encoding and offsets have been checked, with its raw bytes beside
 * the line list because the header counts bytes. A link can come from a URL, plain text, a
 * shortcut file, or a file descriptor followed by contents; the first address accepted stays until
 * SetURL or Clear. Going out, the link is rebuilt as shortcut text under a file name made from its
 * title or address.
 */
#include "dragdrop/DragDropInternet.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qz {

namespace {

// Windows numbers registered formats from 0xC000 to 0xFFFF, so the cast to Word loses nothing, and
// the same name yields the same number again.
Word Registered(const char* name) { return static_cast<Word>(RegisterClipboardFormat(name)); }

bool StartsWithText(const AnsiString& s, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return s.size() >= n && AnsiLowerCase(s.substr(0, n)) == AnsiLowerCase(prefix);
}

const char* const OffsetNames[] = {"StartHTML:", "EndHTML:", "StartFragment:", "EndFragment:"};

// The decimal number at `at` (0 without digits); more than the text can hold when it is larger.
std::size_t OffsetAt(std::string_view text, std::size_t at) {
  std::size_t v = 0;
  // The test against text.size() keeps the number from overflowing: in a text of 100 bytes "99999"
  // is read as 9, 99, 999 and stops there, already past the end. A sign is no digit, so "-1" gives
  // 0.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && v <= text.size(); ++at)
    v = v * 10 + static_cast<std::size_t>(text[at] - '0');
  return v;
}

bool IsUtf8(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so empty text is accepted beforehand. With
  // MB_ERR_INVALID_CHARS a malformed sequence makes it return 0.
  return text.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) > 0;
}

}  // namespace

Word TAnsiURLClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("UniformResourceLocator");
  return f;
}

Word THTMLClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("HTML Format");
  return f;
}

void THTMLClipboardFormat::RegisterConversions() {
  RegisterDataConversion(StaticClass(), TTextDataFormat::StaticClass(), 3, {cvTarget, cvSource});
}

bool THTMLClipboardFormat::HasData() {
  return TCustomStringListClipboardFormat::HasData() && ContainsHtmlTag(Lines()->Text());
}

void THTMLClipboardFormat::Clear() {
  TCustomStringListClipboardFormat::Clear();
  // The raw bytes must go together with the lines, because AssignTo prefers them and would
  // otherwise return the old text.
  received_.clear();
}

bool THTMLClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(buffer);
  // The text ends at the first NUL, or at size when there is none, since a clipboard block may be
  // larger than its text.
  const std::string_view text(p, std::find(p, p + size, '\0') - p);
  // The check runs before the base class reads, and received_ is set after both succeed, so
  // refused text does not get into it.
  if (!IsHtmlClipboardText(text) || !TCustomStringListClipboardFormat::ReadData(buffer, size)) return false;
  received_ = text;
  return true;
}

bool THTMLClipboardFormat::Assign(TCustomDataFormat* format) {
  if (auto* t = dynamic_cast<TTextDataFormat*>(format)) {
    Clear();
    Lines()->SetText(MakeHtmlClipboardText(t->Text()));
    return true;
  }
  return TCustomStringListClipboardFormat::Assign(format);
}

bool THTMLClipboardFormat::AssignTo(TCustomDataFormat* format) {
  if (auto* t = dynamic_cast<TTextDataFormat*>(format)) {
    // The offsets fit the bytes as received; a line list may join its lines with other breaks and
    // shift them. The lines serve when nothing was received, as after Assign from a text format.
    AnsiString text = received_.empty() ? Lines()->Text() : received_;
    AnsiString part = ExtractHtmlClipboardPart(text, 0);
    // An empty fragment falls back to the HTML part, and an empty HTML part to the whole text.
    // "StartHTML:-1" with "EndHTML:-1" reads as 0 and 0, which makes that part empty.
    if (part.empty()) part = ExtractHtmlClipboardPart(text, 1);
    t->SetText(Utf8ToAnsi(part.empty() ? text : part));
    return true;
  }
  return TCustomStringListClipboardFormat::AssignTo(format);
}

Word TRFC822ClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("Internet Message (rfc822/rfc1522)");
  return f;
}

void TRFC822ClipboardFormat::RegisterConversions() {
  RegisterDataConversion(StaticClass(), TTextDataFormat::StaticClass(), 2, {cvTarget, cvSource});
}

// The message text is handed over without a header or a change of encoding, here and in AssignTo.
bool TRFC822ClipboardFormat::Assign(TCustomDataFormat* format) {
  if (auto* t = dynamic_cast<TTextDataFormat*>(format)) {
    Lines()->SetText(t->Text());
    return true;
  }
  return TCustomStringListClipboardFormat::Assign(format);
}

bool TRFC822ClipboardFormat::AssignTo(TCustomDataFormat* format) {
  if (auto* t = dynamic_cast<TTextDataFormat*>(format)) {
    t->SetText(Lines()->Text());
    return true;
  }
  return TCustomStringListClipboardFormat::AssignTo(format);
}

// ---- links ------------------------------------------------------------------------------------------------

TURLDataFormat::TURLDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {}

void TURLDataFormat::RegisterDataConversions() {
  const TConversionSides both{cvTarget, cvSource};
  RegisterCompatibleFormat(StaticClass(), TAnsiFileGroupDescriptorClipboardFormat::StaticClass(), -1, both);
  RegisterCompatibleFormat(StaticClass(), TUnicodeFileGroupDescriptorClipboardFormat::StaticClass(), 0, both);
  RegisterCompatibleFormat(StaticClass(), TFileContentsClipboardFormat::StaticClass(), 1, both);
  RegisterCompatibleFormat(StaticClass(), TAnsiURLClipboardFormat::StaticClass(), 2, both);
  RegisterCompatibleFormat(StaticClass(), TAnsiTextClipboardFormat::StaticClass(), 3, both);
  RegisterCompatibleFormat(StaticClass(), TFileClipboardFormat::StaticClass(), 4, both);
}

void TURLDataFormat::SetURL(const AnsiString& url) {
  Changing();
  url_ = url;
}

void TURLDataFormat::SetTitle(const WideString& title) {
  Changing();
  title_ = title;
}

// Fills url_ and title_ without replacing a value that is already there. False means that the
// format gave nothing, but the URL format returns true even when an earlier address is kept.
bool TURLDataFormat::Assign(TClipboardFormat* format) {
  if (auto* u = dynamic_cast<TAnsiURLClipboardFormat*>(format)) {
    if (url_.empty()) url_ = u->Text();
    return true;
  }
  if (auto* t = dynamic_cast<TAnsiTextClipboardFormat*>(format)) {
    if (!url_.empty() || t->Text().find("://", 1) == AnsiString::npos) return false;
    url_ = t->Text();
    return true;
  }
  if (auto* f = dynamic_cast<TFileClipboardFormat*>(format)) {
    if (!url_.empty() || f->Files()->Count() == 0) return false;
    AnsiString name = WideToAnsi(f->Files()->Get(0));
    AnsiString url;
    // The extension is tested first, so files of other kinds are not opened. The address is read
    // into a local, which leaves url_ untouched on failure.
    if (AnsiLowerCase(ExtractFileExt(name)) != ".url" || !ReadUrlShortcutFile(name, url)) return false;
    url_ = url;
    if (title_.empty()) title_ = AnsiToWide(ChangeFileExt(ExtractFileName(name), ""));
    return true;
  }
  if (auto* c = dynamic_cast<TFileContentsClipboardFormat*>(format)) {
    AnsiString url;
    // Contents carry no name of their own and are taken only once a title is known, which the
    // descriptor branch below can supply. The descriptor therefore has to be assigned before the
    // contents.
    if (!url_.empty() || title_.empty() || !ReadUrlShortcutText(c->Data(), url)) return false;
    url_ = url;
    return true;
  }
  if (auto* d = dynamic_cast<TFileGroupDescriptorCustomClipboardFormat*>(format)) {
    if (!title_.empty() || d->Count() == 0) return false;
    AnsiString name = d->GetName(0);
    // Refusing other extensions leaves title_ empty, which in turn keeps the contents of an
    // ordinary file from being read as a link.
    if (AnsiLowerCase(ExtractFileExt(name)) != ".url") return false;
    title_ = AnsiToWide(ChangeFileExt(name, ""));
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TURLDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* u = dynamic_cast<TAnsiURLClipboardFormat*>(format)) {
    u->SetText(url_);
  } else if (auto* t = dynamic_cast<TAnsiTextClipboardFormat*>(format)) {
    t->SetText(url_);
  } else if (auto* c = dynamic_cast<TFileContentsClipboardFormat*>(format)) {
    c->SetData(UrlShortcutText(url_));
  } else if (auto* d = dynamic_cast<TFileGroupDescriptorCustomClipboardFormat*>(format)) {
    Byte* block = d->Allocate(1);
    const DWORD flags = 0x8040, size = static_cast<DWORD>(url_.size() + 26);
    // The descriptor begins 4 bytes into the block, after the count of descriptors.
    std::memcpy(block + 4, &flags, 4);
    std::memcpy(block + 4 + 68, &size, 4);
    d->SetName(0, UrlToShortcutFileName(title_.empty() ? url_ : WideToAnsi(title_)));
  } else {
    return TCustomDataFormat::AssignTo(format);
  }
  return true;
}

void TURLDataFormat::Clear() {
  Changing();
  url_.clear();
  title_.clear();
}

THTMLDataFormat::THTMLDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {}

void THTMLDataFormat::RegisterDataConversions() {
  RegisterCompatibleFormat(StaticClass(), THTMLClipboardFormat::StaticClass(), 0, {cvTarget, cvSource});
}

// Copies the lines as they stand; no fragment is cut out here, unlike in
// THTMLClipboardFormat::AssignTo.
bool THTMLDataFormat::Assign(TClipboardFormat* format) {
  if (auto* h = dynamic_cast<THTMLClipboardFormat*>(format)) {
    html_.Assign(h->Lines());
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool THTMLDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* h = dynamic_cast<THTMLClipboardFormat*>(format)) {
    h->Lines()->Assign(&html_);
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

void THTMLDataFormat::Clear() {
  Changing();
  html_.Clear();
}

// ---- routines ---------------------------------------------------------------------------------------------

bool ReadUrlShortcutText(const AnsiString& text, AnsiString& url) {
  TStringList lines;
  lines.SetText(text);
  // The header needs a line below it, hence i + 1. The first header found decides the result;
  // later ones are not tried.
  for (int i = 0; i + 1 < lines.Count(); ++i) {
    if (AnsiLowerCase(lines.Strings(i)) != "[internetshortcut]") continue;
    for (int j = i + 1; j < lines.Count(); ++j) {
      const AnsiString line = lines.Strings(j);
      if (StartsWithText(line, "URL=")) {
        url = line.substr(4);
        return true;
      }
      // Another section starts here, and a "URL=" below it would not belong to the shortcut.
      if (!line.empty() && line[0] == '[') return false;
    }
    return false;
  }
  return false;
}

bool ReadUrlShortcutFile(const AnsiString& fileName, AnsiString& url) {
  TStringList lines;
  lines.LoadFromFile(fileName);
  return ReadUrlShortcutText(lines.Text(), url);
}

AnsiString UrlShortcutText(const AnsiString& url) { return "[InternetShortcut]\r\nURL=" + url + "\r\n"; }

AnsiString UrlToShortcutFileName(const AnsiString& url) {
  AnsiString name = url;
  for (const char* prefix : {"http://", "ftp://", "mailto:", "file:"})
    if (StartsWithText(name, prefix)) {
      name.erase(0, std::strlen(prefix));
      break;
    }
  name = name.substr(0, 120);
  name = name.substr(0, name.find('/'));
  // strchr also finds the terminator of its list, so a NUL in the name counts as bad too.
  auto bad = [](char c) { return std::strchr("\"'*,/:<>?\\|", c) != nullptr; };
  const AnsiString original = name;
  // Going backwards keeps an erase from moving characters still to be visited, and the tests read
  // the unchanged copy. A run of bad characters shrinks to one space and a run at the end
  // vanishes: "a:?b" becomes "a b", "a?" becomes "a".
  for (std::size_t i = original.size(); i-- > 0;) {
    if (!bad(original[i])) continue;
    if (i + 1 == original.size() || bad(original[i + 1])) name.erase(i, 1);
    else name[i] = ' ';
  }
  return (name.empty() ? AnsiString("untitled") : name) + ".url";
}

bool ContainsHtmlTag(const AnsiString& text) { return UpperCase(text).find("<HTML") != AnsiString::npos; }

AnsiString MakeHtmlClipboardText(const AnsiString& text) {
  if (ContainsHtmlTag(text)) return AnsiToUtf8(text);
  TStringList lines;
  lines.SetText(text);
  AnsiString fragment;
  for (int i = 0; i < lines.Count(); ++i) {
    AnsiString line = lines.Strings(i);
    if (FileExists(line)) line = "<img src=\"file://" + line + "\">";
    fragment += line + "\r\n";
  }
  fragment = AnsiToUtf8(fragment);  // the offsets count UTF-8 bytes
  const AnsiString before = "<HTML>\r\n<BODY>\r\n<!--StartFragment-->";
  const AnsiString after = "<!--EndFragment-->\r\n</BODY>\r\n</HTML>";
  // Eight digits per offset keep the header length constant for values up to 99999999, which is
  // why a call with zeros can measure it.
  auto header = [](std::size_t sh, std::size_t eh, std::size_t sf, std::size_t ef) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Version:0.9\r\nStartHTML:%08zu\r\nEndHTML:%08zu\r\nStartFragment:%08zu\r\nEndFragment:%08zu\r\n",
                  sh, eh, sf, ef);
    return AnsiString(buf);
  };
  const std::size_t h = header(0, 0, 0, 0).size();
  // For the text "hi" the header takes 97 bytes and the opening 36, so the fragment starts at 133.
  // With its line break it has 4 bytes and ends at 137, and the closing 36 bytes put EndHTML at
  // 173.
  const std::size_t sf = h + before.size(), ef = sf + fragment.size();
  return header(h, ef + after.size(), sf, ef) + before + fragment + after;
}

AnsiString ExtractHtmlClipboardPart(const AnsiString& text, int which) {
  const char* startName = which == 0 ? "StartFragment:" : "StartHTML:";
  const char* endName = which == 0 ? "EndFragment:" : "EndHTML:";
  std::size_t s = text.find(startName), e = text.find(endName);
  if (s == AnsiString::npos || e == AnsiString::npos) return text;
  // An offset past the end ends at the end.
  std::size_t start = std::min(OffsetAt(text, s + std::strlen(startName)), text.size());
  std::size_t end = std::min(OffsetAt(text, e + std::strlen(endName)), text.size());
  // The order is tested before subtracting, because the unsigned difference of reversed offsets
  // would wrap to a huge length.
  return end <= start ? AnsiString() : text.substr(start, end - start);
}

bool IsHtmlClipboardText(std::string_view text) {
  // A missing name is accepted, and so is an offset equal to the length, since an end offset may
  // point just behind the last byte.
  for (const char* name : OffsetNames)
    if (std::size_t at = text.find(name); at != std::string_view::npos && OffsetAt(text, at + std::strlen(name)) > text.size())
      return false;
  return IsUtf8(text);
}

// Runs during static initialization, called from the start-up of the text formats.
void RegisterInternetFormats() {
  RegisterDataFormatClass(TURLDataFormat::StaticClass(), &TURLDataFormat::RegisterDataConversions);
  RegisterDataFormatClass(THTMLDataFormat::StaticClass(), &THTMLDataFormat::RegisterDataConversions);
  THTMLClipboardFormat::RegisterConversions();
  TRFC822ClipboardFormat::RegisterConversions();
}

}  // namespace qz
