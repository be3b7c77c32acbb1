/*
 * Wraps the system's rich edit window as a control. Text, formats and selection live in that
 * window, so most methods are messages to it, and the line list and the attribute objects are
 * views of the same window without copies of their own. Attributes are written through a mask that
 * names the fields to change. Content passes through stream callbacks as RTF or plain text; the
 * same route carries it over when the window is recreated, with DestroyWnd saving it and CreateWnd
 * reading it back.
 */
#include "platform/controls/RichEdit.h"

#include "platform/classes/Streams.h"
#include "platform/controls/ControlsConsts.h"

#include <algorithm>
#include <cstring>

namespace qz {

void RegisterRichEdit() { RegisterClass(TRichEdit::StaticClass()); }

namespace {

const AnsiString SRichEditLoadFail = "Fehler beim Laden des Streams"_a;
const AnsiString SRichEditSaveFail = "Fehler beim Speichern des Streams"_a;

// EM_STREAMIN and EM_STREAMOUT callbacks over a TStream; an exception of the stream fails the transfer.
DWORD ReadStream(DWORD_PTR cookie, Byte* buffer, LONG cb, LONG* pcb) {
  try {
    *pcb = reinterpret_cast<TStream*>(cookie)->Read(buffer, cb);
    // 0 reports success; at the end of the stream the count of 0 ends the transfer.
    return 0;
  } catch (...) {
    *pcb = 0;
    // Any value but 0 stops the transfer and arrives in dwError, where StreamIn raises its own
    // exception. The stream's exception must not pass through the window procedure that made this
    // call.
    return 1;
  }
}

DWORD WriteStream(DWORD_PTR cookie, Byte* buffer, LONG cb, LONG* pcb) {
  try {
    *pcb = reinterpret_cast<TStream*>(cookie)->Write(buffer, cb);
    return 0;
  } catch (...) {
    *pcb = 0;
    // Reaches StreamOut through dwError, as in ReadStream.
    return 1;
  }
}

// Windows' colour of a TColor for the rich edit (system colours resolved).
COLORREF ToRGB(TColor color) { return ColorToRGB(color); }

}  // namespace

// ---- the lines ------------------------------------------------------------------------------------------

// Lines of the rich edit as TStrings: the window's lines (wrapped lines when word wrap is on).
class TRichEditStrings : public TStrings {
  QZ_CLASS(TRichEditStrings, TStrings)

 public:
  explicit TRichEditStrings(TCustomRichEdit* richEdit) : richEdit_(richEdit) {}

  void Insert(int index, const AnsiString& s) override {
    if (index < 0) return;
    HWND h = richEdit_->Handle();
    LRESULT start = SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    AnsiString text = s + "\r\n";
    if (start < 0) {  // behind the last line
      start = SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(index - 1), 0);
      if (start < 0) return;
      // EM_LINELENGTH takes a character position, not a line number, so start is passed and the
      // sum is the end of that line.
      start += SendMessage(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
      text = "\r\n" + s;
    }
    CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(start)};
    SendMessage(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    // The 1 makes the replacement undoable.
    SendMessage(h, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text.c_str()));
  }

  // Removes everything up to the start of the next line, so the line break goes too. The last line
  // has no next one: only its text goes, and GetCount no longer counts the empty line that
  // remains.
  void Delete(int index) override {
    HWND h = richEdit_->Handle();
    LRESULT start = SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    if (start < 0) return;
    LRESULT end = SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(index + 1), 0);
    if (end < 0) end = start + SendMessage(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(end)};
    SendMessage(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    SendMessage(h, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(""));
  }

  void Clear() override { richEdit_->Clear(); }

  void LoadFromStream(TStream* stream) override { richEdit_->LoadFromStream(stream); }
  void SaveToStream(TStream* stream) const override { richEdit_->SaveToStream(stream); }

 protected:
  AnsiString Get(int index) const override {
    HWND h = richEdit_->Handle();
    // EM_GETLINE reads the buffer's capacity from its first word and writes no closing null, so
    // the length comes from the result. Longer lines are cut at 4096 characters, and a missing
    // line gives an empty string.
    char buffer[4096 + sizeof(Word)];
    *reinterpret_cast<Word*>(buffer) = 4096;
    LRESULT n = SendMessage(h, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    AnsiString s(buffer, static_cast<std::size_t>(std::max<LRESULT>(0, n)));
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
  }

  // Replaces the text between the line's start and its break; the break stays, so the lines after
  // it keep their numbers unless s itself contains breaks or wraps. A missing line is ignored.
  void Put(int index, const AnsiString& s) override {
    HWND h = richEdit_->Handle();
    LRESULT start = SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    if (start < 0) return;
    CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(start + SendMessage(h, EM_LINELENGTH, static_cast<WPARAM>(start), 0))};
    SendMessage(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    SendMessage(h, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(s.c_str()));
  }

  int GetCount() const override {
    HWND h = richEdit_->Handle();
    auto count = static_cast<int>(SendMessage(h, EM_GETLINECOUNT, 0, 0));
    // An empty last line is no line of the list.
    LRESULT last = SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(count - 1), 0);
    // The window has at least one line even when empty, so empty text counts 0. "a\r\nb\r\n" is
    // three lines to the window and two here.
    if (count > 0 && SendMessage(h, EM_LINELENGTH, static_cast<WPARAM>(last), 0) == 0) --count;
    return count;
  }

  AnsiString GetTextStr() const override { return richEdit_->Text(); }
  void SetTextStr(std::string_view text) override { richEdit_->SetText(AnsiString(text)); }

 private:
  TCustomRichEdit* richEdit_;
};

// ---- text attributes ------------------------------------------------------------------------------------

CHARFORMATA TTextAttributes::Get() const {
  CHARFORMATA f;
  // For a selection, the window also reports in dwMask which attributes are the same throughout;
  // ConsistentAttributes builds on that.
  SendMessage(richEdit_->Handle(), EM_GETCHARFORMAT, type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT,
              reinterpret_cast<LPARAM>(&f));
  return f;
}

// The window takes only the fields named in mask, so callers fill in just those. Any mask already
// in format is overwritten.
void TTextAttributes::Set(CHARFORMATA& format, DWORD mask) {
  format.dwMask = mask;
  SendMessage(richEdit_->Handle(), EM_SETCHARFORMAT, type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT,
              reinterpret_cast<LPARAM>(&format));
}

void TTextAttributes::Assign(TPersistent* source) {
  if (auto* font = dynamic_cast<TFont*>(source)) {
    CHARFORMATA f;
    std::strncpy(f.szFaceName, font->Name().c_str(), sizeof f.szFaceName - 1);
    // Heights are in twips, 20 to a point: 10 points are 200.
    f.yHeight = font->Size() * 20;
    TFontStyles s = font->Style();
    f.dwEffects = (s.Contains(fsBold) ? DWORD{CFE_BOLD} : 0u) | (s.Contains(fsItalic) ? DWORD{CFE_ITALIC} : 0u) |
                  (s.Contains(fsUnderline) ? DWORD{CFE_UNDERLINE} : 0u) |
                  (s.Contains(fsStrikeOut) ? DWORD{CFE_STRIKEOUT} : 0u);
    // The window text colour is passed on as automatic, so it follows the system instead of being
    // fixed as an RGB value.
    if (font->Color() == clWindowText) f.dwEffects |= CFE_AUTOCOLOR;
    f.crTextColor = ToRGB(font->Color());
    f.bCharSet = font->Charset();
    f.bPitchAndFamily = font->Pitch() == fpFixed ? FIXED_PITCH : font->Pitch() == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    Set(f, CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT);
    return;
  }
  if (auto* other = dynamic_cast<TTextAttributes*>(source)) {
    CHARFORMATA f = other->Get();
    // The source's own mask may lack attributes that vary in its selection; this one replaces it
    // and copies all but the baseline offset.
    Set(f, CFM_ALL & ~CFM_OFFSET);
    return;
  }
  TPersistent::Assign(source);
}

// The way back from Assign. Whole points only: 210 twips become size 10.
void TTextAttributes::AssignTo(TPersistent* dest) {
  if (auto* font = dynamic_cast<TFont*>(dest)) {
    CHARFORMATA f = Get();
    font->SetName(f.szFaceName);
    font->SetSize(f.yHeight / 20);
    font->SetStyle(Style());
    font->SetColor(Color());
    font->SetCharset(f.bCharSet);
    font->SetPitch(Pitch());
    return;
  }
  TPersistent::AssignTo(dest);
}

void TTextAttributes::SetCharset(TFontCharset charset) {
  CHARFORMATA f;
  f.bCharSet = charset;
  Set(f, CFM_CHARSET);
}

TColor TTextAttributes::Color() const {
  CHARFORMATA f = Get();
  // With the automatic flag set, crTextColor does not count.
  return f.dwEffects & CFE_AUTOCOLOR ? clWindowText : static_cast<TColor>(f.crTextColor);
}

void TTextAttributes::SetColor(TColor color) {
  CHARFORMATA f;
  // CFM_COLOR covers the flag as well as the colour value, so a fixed colour also switches
  // automatic off. After clDefault, Color() answers clWindowText.
  if (color == clWindowText || color == clDefault) f.dwEffects = CFE_AUTOCOLOR;
  else f.crTextColor = ToRGB(color);
  Set(f, CFM_COLOR);
}

TConsistentAttributes TTextAttributes::ConsistentAttributes() const {
  // If only part of the selection is bold, CFM_BOLD is missing from the mask and caBold is left
  // out of the result.
  DWORD mask = Get().dwMask;
  TConsistentAttributes result;
  const std::pair<DWORD, TConsistentAttribute> map[] = {
      {CFM_BOLD, caBold},       {CFM_COLOR, caColor},         {CFM_FACE, caFace},
      {CFM_ITALIC, caItalic},   {CFM_SIZE, caSize},           {CFM_STRIKEOUT, caStrikeOut},
      {CFM_UNDERLINE, caUnderline}, {CFM_PROTECTED, caProtected}};
  for (auto [bit, attribute] : map)
    if (mask & bit) result.Include(attribute);
  return result;
}

void TTextAttributes::SetName(const AnsiString& name) {
  CHARFORMATA f;
  std::strncpy(f.szFaceName, name.c_str(), sizeof f.szFaceName - 1);
  Set(f, CFM_FACE);
}

TFontPitch TTextAttributes::Pitch() const {
  // The low two bits hold the pitch, the high four the font family.
  switch (Get().bPitchAndFamily & 3) {
    case FIXED_PITCH: return fpFixed;
    case VARIABLE_PITCH: return fpVariable;
    default: return fpDefault;
  }
}

void TTextAttributes::SetPitch(TFontPitch pitch) {
  // The pitch has no mask bit of its own and travels with the face name, so the present format is
  // read first and its name sent again. The family bits stay: 0x22 becomes 0x21 for fpFixed.
  CHARFORMATA f = Get();
  f.bPitchAndFamily = static_cast<Byte>((f.bPitchAndFamily & 0xF0) |
                                        (pitch == fpFixed ? FIXED_PITCH : pitch == fpVariable ? VARIABLE_PITCH : 0));
  Set(f, CFM_FACE);
}

void TTextAttributes::SetProtected(bool value) {
  CHARFORMATA f;
  f.dwEffects = value ? DWORD{CFE_PROTECTED} : 0u;
  Set(f, CFM_PROTECTED);
}

void TTextAttributes::SetSize(int size) {
  CHARFORMATA f;
  f.yHeight = size * 20;
  Set(f, CFM_SIZE);
}

// Negative as in TFont, in pixels at 96 per inch: 12 points give -16.
int TTextAttributes::Height() const { return -MulDiv(Size(), 96, 72); }

// The sign is dropped, so 16 and -16 both give 12 points. MulDiv rounds: 13 pixels are 9.75 points
// and become 10.
void TTextAttributes::SetHeight(int height) { SetSize(MulDiv(height < 0 ? -height : height, 72, 96)); }

TFontStyles TTextAttributes::Style() const {
  DWORD e = Get().dwEffects;
  TFontStyles s;
  if (e & CFE_BOLD) s.Include(fsBold);
  if (e & CFE_ITALIC) s.Include(fsItalic);
  if (e & CFE_UNDERLINE) s.Include(fsUnderline);
  if (e & CFE_STRIKEOUT) s.Include(fsStrikeOut);
  return s;
}

void TTextAttributes::SetStyle(TFontStyles style) {
  CHARFORMATA f;
  f.dwEffects = (style.Contains(fsBold) ? DWORD{CFE_BOLD} : 0u) | (style.Contains(fsItalic) ? DWORD{CFE_ITALIC} : 0u) |
                (style.Contains(fsUnderline) ? DWORD{CFE_UNDERLINE} : 0u) |
                (style.Contains(fsStrikeOut) ? DWORD{CFE_STRIKEOUT} : 0u);
  // All four bits are in the mask, so styles missing from the set are switched off, while other
  // effects such as protection stay.
  Set(f, CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT);
}

// ---- paragraph attributes ------------------------------------------------------------------------------

PARAFORMAT TParaAttributes::Get() const {
  PARAFORMAT p;
  SendMessage(richEdit_->Handle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&p));
  return p;
}

// Unlike the text attributes' Set, this takes the mask from format, so callers must fill dwMask
// first.
void TParaAttributes::Set(PARAFORMAT& format) {
  SendMessage(richEdit_->Handle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
}

void TParaAttributes::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TParaAttributes*>(source);
  if (!other) return TPersistent::Assign(source);
  PARAFORMAT p = other->Get();
  // PFM_OFFSETINDENT would make the first indent a change relative to the present one; the copy
  // needs the absolute value.
  p.dwMask = PFM_ALL & ~PFM_OFFSETINDENT;
  Set(p);
}

TAlignment TParaAttributes::Alignment() const {
  switch (Get().wAlignment) {
    case PFA_RIGHT: return taRightJustify;
    case PFA_CENTER: return taCenter;
    default: return taLeftJustify;
  }
}

void TParaAttributes::SetAlignment(TAlignment alignment) {
  PARAFORMAT p;
  p.dwMask = PFM_ALIGNMENT;
  p.wAlignment = alignment == taRightJustify ? PFA_RIGHT : alignment == taCenter ? PFA_CENTER : PFA_LEFT;
  Set(p);
}

void TParaAttributes::SetFirstIndent(int value) {
  PARAFORMAT p;
  p.dwMask = PFM_STARTINDENT;
  // Points to twips: 36 becomes 720, half an inch.
  p.dxStartIndent = value * 20;
  Set(p);
}

void TParaAttributes::SetLeftIndent(int value) {
  PARAFORMAT p;
  p.dwMask = PFM_OFFSET;
  // dxOffset counts from the first line's indent and applies to the lines after it, so a positive
  // value gives a hanging indent.
  p.dxOffset = value * 20;
  Set(p);
}

void TParaAttributes::SetRightIndent(int value) {
  PARAFORMAT p;
  p.dwMask = PFM_RIGHTINDENT;
  p.dxRightIndent = value * 20;
  Set(p);
}

void TParaAttributes::SetNumbering(TNumberingStyle value) {
  PARAFORMAT p;
  p.dwMask = PFM_NUMBERING;
  p.wNumbering = value == nsBullet ? PFN_BULLET : 0;
  Set(p);
}

int TParaAttributes::Tab(Byte index) const {
  PARAFORMAT p = Get();
  // Back in points; 0 for an index past the last tab stop.
  return index < p.cTabCount ? p.rgxTabs[index] / 20 : 0;
}

void TParaAttributes::SetTab(Byte index, int value) {
  if (index >= MAX_TAB_STOPS) return;
  // PFM_TABSTOPS replaces the whole set of stops, so the present ones are read and sent along.
  // With one stop set, SetTab(3, 72) writes 1440 at index 3 and raises the count to 4.
  PARAFORMAT p = Get();
  p.rgxTabs[index] = value * 20;
  p.cTabCount = static_cast<short>(std::max<int>(p.cTabCount, index + 1));
  p.dwMask = PFM_TABSTOPS;
  Set(p);
}

void TParaAttributes::SetTabCount(int value) {
  PARAFORMAT p = Get();
  // A smaller count drops the last stops; the first ones keep their positions.
  p.cTabCount = static_cast<short>(std::clamp(value, 0, MAX_TAB_STOPS));
  p.dwMask = PFM_TABSTOPS;
  Set(p);
}

// ---- the control ---------------------------------------------------------------------------------------

TCustomRichEdit::TCustomRichEdit(TComponent* owner)
    : TWinControl(owner),
      lines_(new TRichEditStrings(this)),
      selAttributes_(new TTextAttributes(this, atSelected)),
      defAttributes_(new TTextAttributes(this, atDefaultText)),
      paragraph_(new TParaAttributes(this)) {
  SetBounds(0, 0, 185, 89);
  SetTabStop(true);
  // Turned off so that the parent's colour does not take the place of the window colour set next.
  SetParentColor(false);
  SetColor(clWindow);
  RegisterRichEditClass();
}

TCustomRichEdit::~TCustomRichEdit() = default;

// Word wrap, scroll bars and border reach the window only as styles here, which is why their
// setters recreate it. Read-only and hidden selection are set here too, but also have messages for
// a living window.
void TCustomRichEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.Style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  if (readOnly_) p.Style |= ES_READONLY;
  if (!hideSelection_) p.Style |= ES_NOHIDESEL;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.Style |= WS_VSCROLL;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) p.Style |= WS_HSCROLL;
  if (!wordWrap_) p.Style |= ES_AUTOHSCROLL;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
  p.WindowClass.style |= CS_DBLCLKS;
  // The system's rich edit window does the work; this class only subclasses it.
  defWndProc_ = RichEditWindowProc();
}

void TCustomRichEdit::CreateWnd() {
  TWinControl::CreateWnd();
  HWND h = handle_;
  // The window sends these notifications only when asked; CNCommand and CNNotify depend on it.
  SendMessage(h, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE | ENM_PROTECTED);
  // A maxLength_ of 0 means no limit of its own, so the window gets a very large one instead of
  // its small default.
  SendMessage(h, EM_EXLIMITTEXT, 0, maxLength_ > 0 ? maxLength_ : 0x7FFFFFF0);
  // A line width of 0 wraps at the window's edge, 1 turns wrapping off.
  SendMessage(h, EM_SETTARGETDEVICE, 0, wordWrap_ ? 0 : 1);
  SendMessage(h, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ToRGB(Color())));
  defAttributes_->Assign(Font());
  if (hasSavedContent_) {
    TMemoryStream stream;
    stream.WriteBuffer(savedContent_.data(), static_cast<Integer>(savedContent_.size()));
    stream.SetPosition(0);
    // RTF whatever plainText_ says, matching DestroyWnd, so that formats survive the new window.
    // The stream had to be rewound first, since writing left it at its end.
    StreamIn(&stream, SF_RTF);
    savedContent_.clear();
    hasSavedContent_ = false;
  }
  // Comes last because loading the saved content counts as a change; a new window thus starts
  // unmodified.
  SendMessage(h, EM_SETMODIFY, 0, 0);
}

void TCustomRichEdit::DestroyWnd() {
  TMemoryStream stream;
  // Must run before the base class destroys the window, which holds the only copy of the content.
  StreamOut(&stream, SF_RTF);
  savedContent_.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  hasSavedContent_ = true;
  TWinControl::DestroyWnd();
}

void TCustomRichEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND: return CNCommand(m);
    case CN_NOTIFY: return CNNotify(m);
    default: return TWinControl::Dispatch(m);
  }
}

void TCustomRichEdit::CMFontChanged(TMessage& m) {
  TWinControl::CMFontChanged(m);
  // Without a window there is nothing to do yet: CreateWnd assigns the font itself, and asking for
  // Handle() here would create the window too early.
  if (HandleAllocated()) defAttributes_->Assign(Font());
}

void TCustomRichEdit::CMColorChanged(TMessage& m) {
  TWinControl::CMColorChanged(m);
  if (HandleAllocated()) SendMessage(handle_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ToRGB(Color())));
}

void TCustomRichEdit::CNCommand(TMessage& m) {
  // The notification code is in the high word. Changes made while the control is being created do
  // not reach OnChange.
  if (HIWORD(m.WParam) == EN_CHANGE && !controlState_.Contains(csCreating)) Change();
}

void TCustomRichEdit::CNNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  if (!header) return;
  switch (header->code) {
    case EN_SELCHANGE: SelectionChange(); break;
    // REQRESIZE begins with the NMHDR, so the same pointer serves for both once the code is known.
    case EN_REQUESTRESIZE: RequestSize(reinterpret_cast<REQRESIZE*>(m.LParam)->rc); break;
    default: break;
  }
}

void TCustomRichEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomRichEdit::SelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TCustomRichEdit::RequestSize(const TRect& rect) {
  if (OnResizeRequest) OnResizeRequest(this, rect);
}

// Copies the strings into the window; the caller's list is not kept.
void TCustomRichEdit::SetLines(TStrings* lines) { lines_->Assign(lines); }

int TCustomRichEdit::SelStart() {
  CHARRANGE r;
  SendMessage(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMin;
}

void TCustomRichEdit::SetSelStart(int value) {
  // Both ends are equal, so any selection collapses. Set SelStart first and SelLength after it.
  CHARRANGE r{value, value};
  SendMessage(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

int TCustomRichEdit::SelLength() {
  CHARRANGE r;
  SendMessage(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMax - r.cpMin;
}

void TCustomRichEdit::SetSelLength(int value) {
  CHARRANGE r;
  SendMessage(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  // The start stays and the end moves. Handle() has created the window by now, so handle_ can be
  // used below.
  r.cpMax = r.cpMin + value;
  SendMessage(handle_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(handle_, EM_SCROLLCARET, 0, 0);
}

AnsiString TCustomRichEdit::SelText() {
  int length = SelLength();
  // One byte more than the selection, for the null that EM_GETSELTEXT writes; the returned count
  // then cuts it off.
  AnsiString s(static_cast<std::size_t>(length) + 1, '\0');
  s.resize(static_cast<std::size_t>(SendMessage(handle_, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(s.data()))));
  return s;
}

void TCustomRichEdit::SetSelText(const AnsiString& value) {
  SendMessage(Handle(), EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(value.c_str()));
}

int TCustomRichEdit::GetTextLen() { return static_cast<int>(SendMessage(Handle(), WM_GETTEXTLENGTH, 0, 0)); }

// Without a window the answer is false, and none is created just to ask.
bool TCustomRichEdit::Modified() { return HandleAllocated() && SendMessage(handle_, EM_GETMODIFY, 0, 0) != 0; }

void TCustomRichEdit::SetModified(bool value) { SendMessage(Handle(), EM_SETMODIFY, value ? 1 : 0, 0); }

void TCustomRichEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  // Without a window the value waits in readOnly_ for CreateParams.
  if (HandleAllocated()) SendMessage(handle_, EM_SETREADONLY, value ? 1 : 0, 0);
}

void TCustomRichEdit::SetMaxLength(int value) {
  maxLength_ = std::max(0, value);
  if (HandleAllocated()) SendMessage(handle_, EM_EXLIMITTEXT, 0, maxLength_ > 0 ? maxLength_ : 0x7FFFFFF0);
}

void TCustomRichEdit::SetHideSelection(bool value) {
  hideSelection_ = value;
  if (HandleAllocated()) SendMessage(handle_, EM_HIDESELECTION, value ? 1 : 0, 1);
}

void TCustomRichEdit::SetWordWrap(bool value) {
  if (value == wordWrap_) return;
  wordWrap_ = value;
  // Text and formats pass through DestroyWnd and CreateWnd; the check for an equal value above
  // spares that round trip.
  RecreateWnd();
}

void TCustomRichEdit::SetScrollBars(TScrollStyle value) {
  if (value == scrollBars_) return;
  scrollBars_ = value;
  RecreateWnd();
}

void TCustomRichEdit::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TCustomRichEdit::Clear() {
  SetWindowText(Handle(), "");
}

void TCustomRichEdit::ClearSelection() { SendMessage(Handle(), WM_CLEAR, 0, 0); }

void TCustomRichEdit::CopyToClipboard() { SendMessage(Handle(), WM_COPY, 0, 0); }

void TCustomRichEdit::CutToClipboard() { SendMessage(Handle(), WM_CUT, 0, 0); }

void TCustomRichEdit::PasteFromClipboard() { SendMessage(Handle(), WM_PASTE, 0, 0); }

void TCustomRichEdit::SelectAll() {
  // The end of -1 stands for the end of the text.
  CHARRANGE r{0, -1};
  SendMessage(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

void TCustomRichEdit::Undo() { SendMessage(Handle(), WM_UNDO, 0, 0); }

bool TCustomRichEdit::CanUndo() { return SendMessage(Handle(), EM_CANUNDO, 0, 0) != 0; }

void TCustomRichEdit::ClearUndo() { SendMessage(Handle(), EM_EMPTYUNDOBUFFER, 0, 0); }

int TCustomRichEdit::FindText(const AnsiString& searchStr, int startPos, int length, TSearchTypes options) {
  FINDTEXTA find;
  // length is the size of the range searched, not of the text sought: 10 and 20 search from 10 to
  // 30. The result is the position found, or -1.
  find.chrg = CHARRANGE{startPos, startPos + length};
  find.lpstrText = searchStr.c_str();
  // Without FR_DOWN, newer rich edit windows search backwards.
  DWORD flags = FR_DOWN;
  if (options.Contains(stWholeWord)) flags |= FR_WHOLEWORD;
  if (options.Contains(stMatchCase)) flags |= FR_MATCHCASE;
  return static_cast<int>(SendMessage(Handle(), EM_FINDTEXT, flags, reinterpret_cast<LPARAM>(&find)));
}

void TCustomRichEdit::StreamIn(TStream* stream, DWORD format) {
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(stream);
  es.pfnCallback = ReadStream;
  // The whole transfer happens within this call, so the local es and the plain stream pointer live
  // long enough. dwError then holds what the callback returned.
  SendMessage(Handle(), EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
  if (es.dwError) throw EOutOfResources(SRichEditLoadFail);
}

void TCustomRichEdit::StreamOut(TStream* stream, DWORD format) {
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(stream);
  es.pfnCallback = WriteStream;
  SendMessage(Handle(), EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
  if (es.dwError) throw EOutOfResources(SRichEditSaveFail);
}

void TCustomRichEdit::LoadFromStream(TStream* stream, bool selection) {
  // With SFF_SELECTION the data replaces the selection, without it the whole content.
  StreamIn(stream, (plainText_ ? SF_TEXT : SF_RTF) | (selection ? DWORD{SFF_SELECTION} : 0u));
}

void TCustomRichEdit::SaveToStream(TStream* stream, bool selection) {
  // PlainText drops the formats here; with selection only the selected part is written.
  StreamOut(stream, (plainText_ ? SF_TEXT : SF_RTF) | (selection ? DWORD{SFF_SELECTION} : 0u));
}

// A Default value is what a form description may leave out, so it must agree with the state of a
// new control, as true for TabStop does with the constructor.
void TCustomRichEdit::Publish(TPublisher<TCustomRichEdit>& p) {
  TControl::PublishColorAndFont(p);
  TWinControl::PublishKeyEvents(p);
  TControl::PublishMouseEvents(p);
  PublishPopupMenu(p);
  p.Object("Lines", &TCustomRichEdit::Lines, &TCustomRichEdit::SetLines);
  p.Enum("ScrollBars", &TCustomRichEdit::ScrollBars, &TCustomRichEdit::SetScrollBars).Default(ssNone);
  p.Enum("BorderStyle", &TCustomRichEdit::BorderStyle, &TCustomRichEdit::SetBorderStyle).Default(bsSingle);
  p.Bool("HideSelection", &TCustomRichEdit::HideSelection, &TCustomRichEdit::SetHideSelection).Default(true);
  p.Bool("ReadOnly", &TCustomRichEdit::ReadOnly, &TCustomRichEdit::SetReadOnly).Default(false);
  p.Bool("WordWrap", &TCustomRichEdit::WordWrap, &TCustomRichEdit::SetWordWrap).Default(true);
  p.Bool("PlainText", &TCustomRichEdit::PlainText, &TCustomRichEdit::SetPlainText).Default(false);
  p.Integer("MaxLength", &TCustomRichEdit::MaxLength, &TCustomRichEdit::SetMaxLength).Default(0);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
  p.Event("OnChange", &TCustomRichEdit::OnChange);
  p.Event("OnSelectionChange", &TCustomRichEdit::OnSelectionChange);
  p.Event("OnResizeRequest", &TCustomRichEdit::OnResizeRequest);
}

}  // namespace qz
