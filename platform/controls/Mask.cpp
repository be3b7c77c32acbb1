/*
 * Compiles an edit mask into one item per character position and keeps an edit control's text in
 * line with it. While a mask is set, the window holds the edit text with literals and blanks in
 * place; reading the value goes through Unformat, writing it through Format. Typed characters,
 * deletions and clipboard messages are applied to a copy of that text, which is then written back
 * whole. Reset returns to the text noted when the focus arrived, and required positions are
 * checked when it leaves.
 */
#include "platform/controls/Mask.h"

#include "platform/controls/StdCtrlsInternal.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

const AnsiString SMaskEditErr = "Ungültiger Eingabewert. Mit Esc lassen sich die Änderungen verwerfen."_a;

bool IsLetter(char c) {
  // Where char is signed, codes from 0x80 up are negative and would fail the comparisons with 0xC0
  // without this cast.
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0xC0 && u != 0xD7 && u != 0xF7) ||
         u == 0x8A || u == 0x8C || u == 0x8E || u == 0x9A || u == 0x9C || u == 0x9E || u == 0x9F;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The position of the first unescaped ";" at or after `from`, or npos.
std::size_t FieldEnd(const AnsiString& mask, std::size_t from) {
  for (std::size_t i = from; i < mask.size(); ++i) {
    // Skipping the character after a backslash keeps "\;" inside its field: in "00\;00;0" the
    // search from 0 returns 6, not 3.
    if (mask[i] == '\\') ++i;
    else if (mask[i] == ';') return i;
  }
  return AnsiString::npos;
}

}  // namespace

// ---- TEditMaskFormat --------------------------------------------------------------------------------------

TEditMaskFormat::TEditMaskFormat(const AnsiString& mask) {
  // For "00/00;0;*" the first ";" is at 5 and the second at 7, so the positions are "00/00", the
  // save field is "0" and the blank is "*".
  std::size_t end = FieldEnd(mask, 0);
  AnsiString positions = mask.substr(0, end);
  if (end != AnsiString::npos) {
    std::size_t end2 = FieldEnd(mask, end + 1);
    AnsiString save = mask.substr(end + 1, end2 == AnsiString::npos ? AnsiString::npos : end2 - end - 1);
    // Only a field starting with "0" drops the literals; an empty one keeps them, like a missing
    // one.
    saveLiterals_ = save.empty() || save[0] != '0';
    if (end2 != AnsiString::npos && end2 + 1 < mask.size()) blank_ = mask[end2 + 1];
  }
  int caseMode = 0;
  // An item's index must equal its character's index in the edit text, so escapes, case switches
  // and "!" continue past the push_back below and take up no position.
  for (std::size_t i = 0; i < positions.size(); ++i) {
    char c = positions[i];
    Item item;
    item.caseMode = caseMode;
    switch (c) {
      case '\\':
        if (++i < positions.size()) {
          item.literal = positions[i];
          items_.push_back(item);
        }
        continue;
      case '>':
      case '<':
        // Both "<>" and "><" end the conversion; a single sign applies to the positions after it.
        if (i + 1 < positions.size() && positions[i + 1] == (c == '<' ? '>' : '<')) {
          caseMode = 0;
          ++i;
        } else {
          caseMode = c == '>' ? 1 : 2;
        }
        continue;
      case '!': continue;
      case '0': item.kind = Kind::Digit; item.required = true; break;
      case '9': item.kind = Kind::Digit; break;
      case '#': item.kind = Kind::DigitOrSign; break;
      case 'L': item.kind = Kind::Letter; item.required = true; break;
      case 'l': item.kind = Kind::Letter; break;
      case 'A': item.kind = Kind::AlphaNum; item.required = true; break;
      case 'a': item.kind = Kind::AlphaNum; break;
      case 'C': item.kind = Kind::Any; item.required = true; break;
      case 'c': item.kind = Kind::Any; break;
      case '_': item.literal = ' '; break;
      // The separator is copied when the mask is compiled, so a later change of TimeSeparator does
      // not reach this item.
      case ':': item.literal = TimeSeparator; break;
      case '/': item.literal = DateSeparator; break;
      default: item.literal = c; break;
    }
    items_.push_back(item);
  }
}

// Returns 0 as the refusal, for a position outside the mask or a literal as well as for an
// unsuitable character.
char TEditMaskFormat::Accept(int pos, char c) const {
  if (pos < 0 || pos >= Length()) return 0;
  const Item& item = items_[static_cast<std::size_t>(pos)];
  bool ok = false;
  switch (item.kind) {
    case Kind::Literal: return 0;
    case Kind::Digit: ok = IsDigit(c); break;
    case Kind::DigitOrSign: ok = IsDigit(c) || c == '+' || c == '-'; break;
    case Kind::Letter: ok = IsLetter(c); break;
    case Kind::AlphaNum: ok = IsLetter(c) || IsDigit(c); break;
    case Kind::Any: ok = static_cast<unsigned char>(c) >= 0x20; break;
  }
  if (!ok) return 0;
  if (item.caseMode == 1) return AnsiUpperCase(AnsiString(1, c))[0];
  if (item.caseMode == 2) return AnsiLowerCase(AnsiString(1, c))[0];
  return c;
}

// Walks mask and value with separate indexes. With "." as date separator, "00/00" turns both
// "1203" and "12.03" into "12.03", because a literal found in the value is used up at its own
// position.
AnsiString TEditMaskFormat::Format(const AnsiString& value) const {
  AnsiString out;
  std::size_t vi = 0;
  for (int pos = 0; pos < Length(); ++pos) {
    const Item& item = items_[static_cast<std::size_t>(pos)];
    if (item.kind == Kind::Literal) {
      out += item.literal;
      if (vi < value.size() && value[vi] == item.literal) ++vi;
      continue;
    }
    // A refused character is used up too and leaves a blank. The spaces Unformat writes for blanks
    // thus become blanks again at digit positions, and what follows keeps its place.
    char c = vi < value.size() ? Accept(pos, value[vi++]) : 0;
    out += c ? c : blank_;
  }
  return out;
}

AnsiString TEditMaskFormat::Unformat(const AnsiString& editText) const {
  AnsiString out;
  for (int pos = 0; pos < Length() && pos < static_cast<int>(editText.size()); ++pos) {
    char c = editText[static_cast<std::size_t>(pos)];
    if (IsLiteral(pos)) {
      if (saveLiterals_) out += c;
    } else {
      out += c == blank_ ? ' ' : c;
    }
  }
  return out;
}

int TEditMaskFormat::NextEditPos(int pos) const {
  for (pos = std::max(0, pos); pos < Length(); ++pos)
    if (!IsLiteral(pos)) return pos;
  return -1;
}

int TEditMaskFormat::PrevEditPos(int pos) const {
  for (pos = std::min(pos, Length() - 1); pos >= 0; --pos)
    if (!IsLiteral(pos)) return pos;
  return -1;
}

int TEditMaskFormat::FirstMissing(const AnsiString& editText) const {
  for (int pos = 0; pos < Length(); ++pos) {
    if (!IsRequired(pos)) continue;
    char c = pos < static_cast<int>(editText.size()) ? editText[static_cast<std::size_t>(pos)] : blank_;
    // A space counts as empty as well, since a "C" position accepts one, for instance from a value
    // that Unformat produced.
    if (c == blank_ || c == ' ') return pos;
  }
  return -1;
}

AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value) {
  TEditMaskFormat mask(editMask);
  return mask.Empty() ? value : mask.Format(value);
}

// ---- TCustomMaskEdit --------------------------------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const AnsiString& v) {
  if (v == editMask_) return;
  // Read before the mask is replaced, because GetText unformats with the mask in force.
  AnsiString value = Text();
  editMask_ = v;
  mask_ = TEditMaskFormat(v);
  // The qualified call passes by this class's override, which would format the finished edit text
  // a second time.
  if (IsMasked()) TWinControl::SetTextValue(mask_.Format(value));
  else TWinControl::SetTextValue(value);
}

AnsiString TCustomMaskEdit::EditText() { return TCustomEdit::GetText(); }

void TCustomMaskEdit::SetEditText(const AnsiString& v) {
  TWinControl::SetTextValue(v);
  Perform(CM_TEXTCHANGED);
}

AnsiString TCustomMaskEdit::GetText() {
  AnsiString s = TCustomEdit::GetText();
  return IsMasked() ? mask_.Unformat(s) : s;
}

void TCustomMaskEdit::SetTextValue(const AnsiString& s) { TCustomEdit::SetTextValue(IsMasked() ? mask_.Format(s) : s); }

bool TCustomMaskEdit::CanEdit() { return !ReadOnly() && EditCanModify(); }

// Replaces the whole text through the selection; the 1 in EM_REPLACESEL lets the user undo it.
void TCustomMaskEdit::SetTextAndCaret(const AnsiString& editText, int caret) {
  HWND h = Handle();
  SendMessage(h, EM_SETSEL, 0, -1);
  SendMessage(h, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(editText.c_str()));
  SendMessage(h, EM_SETSEL, static_cast<WPARAM>(caret), caret);
}

// Overwrites position by position and shifts nothing. Selected positions first go back to their
// blanks or literals, then each character takes the next edit position: "1203" typed into an empty
// "00/00" fills 0, 1, 3 and 4.
void TCustomMaskEdit::InsertText(const AnsiString& s) {
  AnsiString edit = EditText(), blank = mask_.Format(AnsiString());
  int start = SelStart(), end = start + SelLength();
  for (int p = start; p < end && p < static_cast<int>(edit.size()); ++p) edit[static_cast<std::size_t>(p)] = blank[static_cast<std::size_t>(p)];
  int pos = start;
  for (char c : s) {
    // A typed literal steps over the literal where it stands.
    if (pos < mask_.Length() && mask_.IsLiteral(pos) && blank[static_cast<std::size_t>(pos)] == c) {
      ++pos;
      continue;
    }
    int p = mask_.NextEditPos(pos);
    char a = p < 0 ? 0 : mask_.Accept(p, c);
    // The first refused character ends the input, but those already placed stay and the text is
    // still written back below.
    if (!a) {
      MessageBeep(0);
      break;
    }
    edit[static_cast<std::size_t>(p)] = a;
    pos = p + 1;
  }
  int caret = mask_.NextEditPos(pos);
  SetTextAndCaret(edit, caret < 0 ? mask_.Length() : caret);
}

// Clears positions without closing the gap. With no selection it picks the nearest edit position:
// backspace at 3 in "12.03" steps over the literal at 2, clears 1 and leaves the caret there,
// giving "1_.03".
void TCustomMaskEdit::DeleteSelection(bool backward) {
  AnsiString edit = EditText(), blank = mask_.Format(AnsiString());
  int start = SelStart(), end = start + SelLength(), caret = start;
  if (start == end) {
    int p = backward ? mask_.PrevEditPos(start - 1) : mask_.NextEditPos(start);
    if (p < 0) return;
    start = p;
    end = p + 1;
    caret = backward ? p : caret;
  }
  for (int p = start; p < end && p < static_cast<int>(edit.size()); ++p) edit[static_cast<std::size_t>(p)] = blank[static_cast<std::size_t>(p)];
  SetTextAndCaret(edit, caret);
}

void TCustomMaskEdit::ValidateEdit() {
  // Text the user has not modified passes even when required positions are empty, so an untouched
  // field can be left.
  if (!IsMasked() || !Modified()) return;
  int missing = mask_.FirstMissing(EditText());
  if (missing < 0) return;
  if (HandleAllocated()) SendMessage(handle_, EM_SETSEL, static_cast<WPARAM>(missing), missing + 1);
  ValidateError();
}

void TCustomMaskEdit::ValidateError() {
  MessageBeep(0);
  throw EDBEditError(SMaskEditErr);
}

void TCustomMaskEdit::Reset() {
  if (!IsMasked() || !Modified()) return;
  SetEditText(enterText_);
  SetModified(false);
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
  if (IsMasked() && HandleAllocated()) {
    switch (m.Msg) {
      case WM_CUT:
        // Copying comes first because the deletion resets the selected text; a read-only edit
        // still gets its copy.
        SendMessage(handle_, WM_COPY, 0, 0);
        if (CanEdit()) DeleteSelection(false);
        return;
      case WM_CLEAR:
        if (CanEdit()) DeleteSelection(false);
        return;
      case WM_PASTE:
        if (CanEdit()) InsertText(stdctl::ClipboardText(handle_));
        return;
    }
  }
  TCustomEdit::Dispatch(m);
}

void TCustomMaskEdit::KeyDown(Word& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if (!IsMasked() || key == 0) return;
  // The key is set to 0 even when editing is refused, so the deletion is not handled a second time
  // outside the mask.
  if (key == VK_DELETE && shift.Empty()) {
    if (CanEdit()) DeleteSelection(false);
    key = 0;
  }
}

void TCustomMaskEdit::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  if (!IsMasked() || key == 0) return;
  if (key == '\b') {
    if (CanEdit()) DeleteSelection(true);
    key = 0;
  } else if (key == '\x1b') {
    Reset();
    key = 0;
  } else if (static_cast<unsigned char>(key) >= 0x20) {
    if (CanEdit()) InsertText(AnsiString(1, key));
    key = 0;
  }
}

void TCustomMaskEdit::CMEnter(TMessage& m) {
  // Taken before the inherited call, so that changes made during it do not become the text Reset
  // restores.
  enterText_ = EditText();
  TCustomEdit::CMEnter(m);
}

void TCustomMaskEdit::CMExit(TMessage& m) {
  try {
    // A failed check brings the focus back and skips the inherited exit handling; the exception
    // still reaches the caller.
    ValidateEdit();
  } catch (...) {
    SetFocus();
    throw;
  }
  TCustomEdit::CMExit(m);
}

void TCustomMaskEdit::Publish(TPublisher<TCustomMaskEdit>& p) {
  PublishEditProperties(p);
  p.String("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
  p.Property("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default(0);
  p.String("Text", &TControl::Text, &TControl::SetText);
}

}  // namespace qz
