// The clipboard of the rich edit window: the selection goes out as Unicode text, 8-bit text and RTF; a paste
// takes RTF when the clipboard has it, else the Unicode text, which the clipboard makes of any text.
#include "platform/richedit/RichEditor.h"
#include "platform/richedit/Rtf.h"

#include "platform/gui/WinUser.h"
#include "platform/os/GlobalMemory.h"

#include <cstring>

namespace qz {

namespace {

UINT RtfFormat() { return RegisterClipboardFormat("Rich Text Format"); }

bool Put(UINT format, const void* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return false;
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  return SetClipboardData(format, block) != nullptr;
}

// The text of a clipboard block up to its first zero unit.
template <class Char>
std::basic_string<Char> Taken(UINT format) {
  HANDLE block = GetClipboardData(format);
  const auto* data = block ? static_cast<const Char*>(GlobalLock(block)) : nullptr;
  if (!data) return {};
  std::basic_string<Char> text(data, GlobalSize(block) / sizeof(Char));
  GlobalUnlock(block);
  return text.substr(0, text.find(Char()));
}

// The document's characters of clipboard text: CR LF, CR and LF end a paragraph.
std::u16string DocumentChars(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    out += text[i] == u'\n' ? kParaMark : text[i];
  }
  return out;
}

// The selection's characters as clipboard text: paragraph marks as CR LF.
std::u16string ClipboardChars(std::u16string_view chars) {
  std::u16string out;
  for (char16_t c : chars) {
    if (c == kParaMark) out += u"\r\n";
    else out += c;
  }
  return out;
}

}  // namespace

bool RichEditor::Copy() {
  if (anchor_ == active_ || !OpenClipboard(hwnd_)) return false;
  const std::u16string text = ClipboardChars(std::u16string_view(doc_.Chars()).substr(
      static_cast<std::size_t>(SelMin()), static_cast<std::size_t>(SelMax() - SelMin())));
  const AnsiString ansi = WritePlainText(doc_, SelMin(), SelMax());
  const std::string rtf = WriteRtf(doc_, SelMin(), SelMax());
  const bool put = EmptyClipboard() && Put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(char16_t)) &&
                   Put(CF_TEXT, ansi.c_str(), ansi.size() + 1) && Put(RtfFormat(), rtf.c_str(), rtf.size() + 1);
  CloseClipboard();
  return put;
}

// The selection goes only when the clipboard took it.
void RichEditor::Cut() {
  if (CanModify() && Copy()) DeleteRange(SelMin(), SelMax());
}

void RichEditor::Paste() {
  if (!CanModify() || !OpenClipboard(hwnd_)) return;
  RichText fragment(doc_.DefaultFormat());
  if (IsClipboardFormatAvailable(RtfFormat()))
    fragment = ReadRtf(Taken<char>(RtfFormat()), doc_.CharFormatAt(SelMin())).text;
  else if (IsClipboardFormatAvailable(CF_UNICODETEXT))
    fragment = PlainFragment(DocumentChars(Taken<char16_t>(CF_UNICODETEXT)), doc_, InsertFormat());
  CloseClipboard();
  if (fragment.Length() > Room()) {
    fragment = fragment.Slice(0, Room());
    Command(EN_MAXTEXT);
  }
  if (fragment.Length() > 0) Edit(SelMin(), SelMax(), fragment, false, true);
}

}  // namespace qz
