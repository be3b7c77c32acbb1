/*
 * Wraps the standard edit, button, list, combo, scroll bar and static windows as components, and
 * paints labels and group boxes itself. Properties live in fields: CreateParams turns them into
 * style bits, CreateWnd sends the rest to the new window, and a setter either messages a live
 * window or calls RecreateWnd when the setting is a creation style. Notifications come back from
 * the parent as CN_* messages, which Dispatch routes to handlers that call Click, Change and the
 * like, and through these the events. The items of list and combo boxes live in the window while
 * there is one and in `saved_` otherwise, moved across by DestroyWnd and CreateWnd.
 */
#include "platform/controls/StdCtrls.h"

#include "platform/controls/ControlSwitches.h"
#include "platform/controls/Mask.h"
#include "platform/controls/StdCtrlsInternal.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

// Lines of a text joined by CR LF; a break at the very end opens no line.
std::vector<AnsiString> SplitLines(const AnsiString& text) {
  // An empty text counts as no lines at all, so an empty memo reports a count of 0 and not one
  // blank line.
  if (text.empty()) return {};
  std::vector<AnsiString> lines = SplitString(text, "\r\n");
  // Only one trailing break is dropped: "a\r\nb\r\n" gives two lines, while "a\r\n\r\n" gives "a"
  // and one blank line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// Puts breaks between lines and none after the last, so {"a", "b"} becomes "a\r\nb". A text that
// ended in a break loses it when it goes through SplitLines and back.
AnsiString JoinLines(const std::vector<AnsiString>& lines) {
  AnsiString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

void RegisterStdControls() {
  RegisterClasses({TLabel::StaticClass(), TEdit::StaticClass(), TMemo::StaticClass(), TMaskEdit::StaticClass(),
                   TButton::StaticClass(), TCheckBox::StaticClass(), TRadioButton::StaticClass(),
                   TListBox::StaticClass(), TComboBox::StaticClass(), TScrollBar::StaticClass(),
                   TGroupBox::StaticClass(), TStaticText::StaticClass()});
}

// Finds the first '&' that marks a key and compares the character after it with the low byte of
// `key`, ignoring case. "&&" stands for a literal ampersand and is skipped as a pair, so "Save &&
// E&xit" answers to X and not to the space after the pair.
bool IsAccel(Word key, const AnsiString& caption) {
  // Stopping one short of the end lets caption[i + 1] be read at every step; an '&' at the very
  // end marks nothing. Writing i + 1 on the left keeps an empty caption from wrapping size() - 1
  // around.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return AnsiUpperCase(AnsiString(1, caption[i + 1])) == AnsiUpperCase(AnsiString(1, static_cast<char>(key)));
  }
  return false;
}

// The answer to a reflected WM_CTLCOLOR*: the control's font colour and brush.
bool AnswerCtlColor(TWinControl* control, TMessage& m) {
  // The range test relies on the CN_CTLCOLOR* numbers being consecutive, with CN_CTLCOLORMSGBOX
  // the lowest and CN_CTLCOLORSTATIC the highest.
  if (m.Msg < CN_CTLCOLORMSGBOX || m.Msg > CN_CTLCOLORSTATIC) return false;
  auto dc = reinterpret_cast<HDC>(m.WParam);
  SetTextColor(dc, ColorToRGB(control->Font()->Color()));
  SetBkColor(dc, ColorToRGB(control->Brush()->Color()));
  // The answer to a colour message is the brush for the background. The handle still belongs to
  // the control's brush, so the receiver must not delete it.
  m.Result = reinterpret_cast<LRESULT>(control->Brush()->Handle());
  return true;
}

// ---- TCustomEdit ------------------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  // csFixedHeight is what lets AdjustHeight tie the height to the font; without it in the set that
  // method returns at once.
  controlStyle_ = TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetParentColor(false);
}

TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::SetAutoSize(bool v) {
  autoSize_ = v;
  AdjustHeight();
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  if (borderStyle_ == v) return;
  borderStyle_ = v;
  // The border is an extended style that CreateParams sets, so it takes a new window. The height
  // is adjusted afterwards because a single border adds to it.
  RecreateWnd();
  AdjustHeight();
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
  if (charCase_ == v) return;
  charCase_ = v;
  RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool v) {
  if (hideSelection_ == v) return;
  hideSelection_ = v;
  RecreateWnd();
}

void TCustomEdit::SetMaxLength(int v) {
  // Negative lengths become 0, which EM_LIMITTEXT takes as no particular limit, not as an edit
  // that accepts nothing.
  maxLength_ = std::max(0, v);
  if (HandleAllocated()) SendMessage(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

// The window owns the flag while it exists, since typing changes it there. `modified_` answers
// only without a window; DestroyWnd copies the flag out and CreateWnd puts it back.
bool TCustomEdit::Modified() { return HandleAllocated() ? SendMessage(handle_, EM_GETMODIFY, 0, 0) != 0 : modified_; }

void TCustomEdit::SetModified(bool v) {
  modified_ = v;
  if (HandleAllocated()) SendMessage(handle_, EM_SETMODIFY, v, 0);
}

void TCustomEdit::SetPasswordChar(char v) {
  if (passwordChar_ == v) return;
  passwordChar_ = v;
  if (HandleAllocated()) {
    // Going through Byte keeps a character above 127 from being sign-extended where char is
    // signed: '\xB7' is sent as 183, not as a huge WPARAM made from -73.
    SendMessage(handle_, EM_SETPASSWORDCHAR, static_cast<Byte>(v), 0);
    Invalidate();
  }
}

void TCustomEdit::SetReadOnly(bool v) {
  readOnly_ = v;
  if (HandleAllocated()) SendMessage(handle_, EM_SETREADONLY, v, 0);
}

// EM_GETSEL writes both ends through the two pointers, so the full 32-bit offsets arrive; its
// return value packs them into 16 bits each and is not used.
int TCustomEdit::SelStart() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

// Both ends are set to `v`, so this moves the caret and drops any selection. To select a range,
// set the start first and the length after it.
void TCustomEdit::SetSelStart(int v) { SendMessage(Handle(), EM_SETSEL, static_cast<WPARAM>(v), v); }

int TCustomEdit::SelLength() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

// Keeps the start and moves the end: with the start at 5 and `v` 3 the selection runs from 5 to 8.
// SelStart goes through Handle() first, and only then is `handle_` used directly.
void TCustomEdit::SetSelLength(int v) {
  int start = SelStart();
  SendMessage(handle_, EM_SETSEL, static_cast<WPARAM>(start), start + v);
}

// Cuts the selection out of the whole text by the window's offsets, so these must count the same
// units as the string. substr throws if the start lies beyond the end of the text.
AnsiString TCustomEdit::SelText() {
  int start = SelStart(), length = SelLength();
  return Text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

// Replaces the selection, or inserts at the caret when nothing is selected. The 0 in WParam says
// that the replacement can't be undone.
void TCustomEdit::SetSelText(const AnsiString& v) {
  SendMessage(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(v.c_str()));
}

void TCustomEdit::Clear() { SetText(AnsiString()); }
void TCustomEdit::ClearSelection() { SendMessage(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendMessage(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessage(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessage(Handle(), WM_PASTE, 0, 0); }
void TCustomEdit::Undo() { SendMessage(Handle(), EM_UNDO, 0, 0); }
void TCustomEdit::ClearUndo() { SendMessage(Handle(), EM_EMPTYUNDOBUFFER, 0, 0); }
bool TCustomEdit::CanUndo() { return SendMessage(Handle(), EM_CANUNDO, 0, 0) != 0; }
// An end of -1 stands for the end of the text, so its length need not be asked first.
void TCustomEdit::SelectAll() { SendMessage(Handle(), EM_SETSEL, 0, -1); }

void TCustomEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
  if (!hideSelection_) p.Style |= ES_NOHIDESEL;
  if (readOnly_) p.Style |= ES_READONLY;
  if (passwordChar_) p.Style |= ES_PASSWORD;
  if (charCase_ == ecUpperCase) p.Style |= ES_UPPERCASE;
  if (charCase_ == ecLowerCase) p.Style |= ES_LOWERCASE;
  // Fetching the procedure through EditWindowProc also registers the standard classes on first
  // use, which has to happen before a window is built on them.
  defWndProc_ = EditWindowProc();
}

void TCustomEdit::CreateWnd() {
  // Putting the initial text into a new window can raise EN_CHANGE. While `creating_` is set
  // CNCommand ignores it, so OnChange doesn't fire for a change the user never made.
  creating_ = true;
  try {
    TWinControl::CreateWnd();
  } catch (...) {
    // Without this reset a failed creation would leave the flag set, and the control would report
    // no changes from then on.
    creating_ = false;
    throw;
  }
  creating_ = false;
  // A new window knows nothing of these four settings, so they are sent again after each creation.
  // Redrawing is not asked for here, unlike in CMFontChanged.
  SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  SendMessage(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  SendMessage(handle_, EM_SETPASSWORDCHAR, static_cast<Byte>(passwordChar_), 0);
  // Sent after the text is in place, so the flag that DestroyWnd kept survives a RecreateWnd.
  SendMessage(handle_, EM_SETMODIFY, modified_, 0);
}

void TCustomEdit::DestroyWnd() {
  // Must come before the base destroys the window: Modified() asks the window while there is one
  // and would afterwards only return the old field.
  modified_ = Modified();
  TWinControl::DestroyWnd();
}

void TCustomEdit::Dispatch(TMessage& m) {
  if (m.Msg == CN_COMMAND) return CNCommand(m);
  if (AnswerCtlColor(this, m)) return;
  TWinControl::Dispatch(m);
}

// AdjustHeight does nothing while csLoading is set, so the height is worked out here, after the
// base has finished loading.
void TCustomEdit::Loaded() {
  TWinControl::Loaded();
  AdjustHeight();
}

void TCustomEdit::CMEnter(TMessage& m) {
  // Entering by keyboard selects the whole text. With the left button down the click is about to
  // place the caret, and in a multi-line edit selecting everything would be in the way, so both
  // are left out. The style is read from the window because memos share this method.
  if (autoSelect_ && !controlState_.Contains(csLButtonDown) &&
      !(GetWindowLong(Handle(), GWL_STYLE) & ES_MULTILINE))
    SelectAll();
  TWinControl::CMEnter(m);
}

void TCustomEdit::CMFontChanged(TMessage& m) {
  TWinControl::CMFontChanged(m);
  if (HandleAllocated()) SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
  AdjustHeight();
}

void TCustomEdit::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == EN_CHANGE && !creating_) Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::AdjustHeight() {
  // Loading is left out so that a stored height isn't overwritten before the font and border are
  // known; Loaded calls this again.
  if (!autoSize_ || !controlStyle_.Contains(csFixedHeight) || ComponentState().Contains(csLoading)) return;
  int h = stdctl::FontHeight(Font()->Handle());
  // Adds a quarter of the font height, plus four border widths for a single border. A font height
  // of 13 with a border width of 1 gives 13 + 3 + 4 = 20.
  int extra = h / 4 + (borderStyle_ == bsSingle ? 4 * GetSystemMetrics(SM_CYBORDER) : 0);
  SetHeight(h + extra);
}

void TEdit::Publish(TPublisher<TEdit>& p) {
  // The shared edit properties leave out Text, which is published here; the memo uses the same
  // helper and publishes its text as Lines.
  PublishEditProperties(p);
  p.Property("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default(0);
  p.String("Text", &TControl::Text, &TControl::SetText);
}

// ---- TCustomMemo ------------------------------------------------------------------------------------------

// The memo's text as lines (lines end at the line breaks of the text, not where word wrap breaks them).
class TMemoStrings : public TStrings {
  QZ_CLASS(TMemoStrings, TStrings)

 public:
  // Keeps no lines of its own. A read splits the memo's whole text and a change joins it and sets
  // it again, so a loop over many lines splits the text at each step. Collect the changes and set
  // the text once where speed matters.
  explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}
  void Insert(int index, const AnsiString& s) override {
    auto lines = SplitLines(memo_->Text());
    // The index may equal the count here, which appends; Delete, Get and Put require an existing
    // line. The code that follows relies on Error not returning.
    if (index < 0 || index > static_cast<int>(lines.size())) Error(SListIndexError, index);
    lines.insert(lines.begin() + index, s);
    memo_->SetText(JoinLines(lines));
  }
  void Delete(int index) override {
    auto lines = SplitLines(memo_->Text());
    if (index < 0 || index >= static_cast<int>(lines.size())) Error(SListIndexError, index);
    lines.erase(lines.begin() + index);
    memo_->SetText(JoinLines(lines));
  }
  void Clear() override { memo_->SetText(AnsiString()); }

 protected:
  AnsiString Get(int index) const override {
    auto lines = SplitLines(memo_->Text());
    if (index < 0 || index >= static_cast<int>(lines.size())) Error(SListIndexError, index);
    return lines[static_cast<std::size_t>(index)];
  }
  void Put(int index, const AnsiString& s) override {
    auto lines = SplitLines(memo_->Text());
    if (index < 0 || index >= static_cast<int>(lines.size())) Error(SListIndexError, index);
    lines[static_cast<std::size_t>(index)] = s;
    memo_->SetText(JoinLines(lines));
  }
  int GetCount() const override { return static_cast<int>(SplitLines(memo_->Text()).size()); }
  AnsiString GetTextStr() const override { return memo_->Text(); }
  void SetTextStr(std::string_view text) override { memo_->SetText(AnsiString(text)); }

 private:
  TCustomMemo* memo_;
};

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(new TMemoStrings(this)) {
  SetBounds(0, 0, 185, 89);
  // A memo's height is free. The base constructor put csFixedHeight in the style, but with
  // `autoSize_` off AdjustHeight returns before it changes anything.
  SetAutoSize(false);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
  if (scrollBars_ == v) return;
  scrollBars_ = v;
  RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool v) {
  if (wordWrap_ == v) return;
  wordWrap_ = v;
  RecreateWnd();
}

TPoint TCustomMemo::CaretPos() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  auto y = static_cast<int>(SendMessage(handle_, EM_LINEFROMCHAR, end, 0));
  auto x = static_cast<int>(end) - static_cast<int>(SendMessage(handle_, EM_LINEINDEX, static_cast<WPARAM>(y), 0));
  return TPoint{x, y};
}

void TCustomMemo::CreateParams(TCreateParams& p) {
  TCustomEdit::CreateParams(p);
  p.Style |= ES_MULTILINE;
  // The base class sets ES_AUTOHSCROLL, and a multi-line edit wraps its lines only without it.
  if (wordWrap_) p.Style &= ~ES_AUTOHSCROLL;
  if (alignment_ == taRightJustify) p.Style |= ES_RIGHT;
  if (alignment_ == taCenter) p.Style |= ES_CENTER;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.Style |= WS_VSCROLL;
  // Wrapped lines never run past the right edge, so a horizontal bar is left out while word wrap
  // is on, whatever ScrollBars says.
  if ((scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) && !wordWrap_) p.Style |= WS_HSCROLL;
}

// Corrects the base class's answer in both directions. Without `wantTabs_` Tab moves on to the
// next control, and without `wantReturns_` the claim to all keys is dropped, so Enter can reach
// the form's default button.
void TCustomMemo::WMGetDlgCode(TMessage& m) {
  TCustomEdit::WMGetDlgCode(m);
  if (wantTabs_) m.Result |= DLGC_WANTTAB;
  else m.Result &= ~DLGC_WANTTAB;
  if (!wantReturns_) m.Result &= ~DLGC_WANTALLKEYS;
}

void TCustomMemo::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  // A zero key swallows the character. The base runs first, so it still sees the '\r' even when
  // the memo then refuses it.
  if (key == '\r' && !wantReturns_) key = 0;
}

void TCustomMemo::Publish(TPublisher<TCustomMemo>& p) {
  PublishEditProperties(p);
  p.Enum("Alignment", &TCustomMemo::Alignment, &TCustomMemo::SetAlignment).Default(taLeftJustify);
  p.Object("Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
  p.Enum("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone);
  p.Bool("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true);
  p.Bool("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
  p.Bool("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true);
}

// ---- TCustomLabel -----------------------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ = controlStyle_ + TControlStyle{csOpaque, csReplicatable};
  SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  AdjustBounds();
}

void TCustomLabel::SetLayout(TTextLayout v) {
  if (layout_ == v) return;
  layout_ = v;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool v) {
  if (wordWrap_ == v) return;
  // The layout can change while the size stays the same, so a repaint is asked for besides the new
  // bounds.
  wordWrap_ = v;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool v) {
  // Transparency has no field of its own here: it is the absence of csOpaque in the control style.
  if (Transparent() == v) return;
  if (v) controlStyle_.Exclude(csOpaque);
  else controlStyle_.Include(csOpaque);
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool v) {
  if (showAccelChar_ == v) return;
  showAccelChar_ = v;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* v) {
  focusControl_ = v;
  // Asks the other control to report its destruction. Notification then clears `focusControl_`,
  // which would otherwise point to a freed object.
  if (v) v->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

// Used for both measuring and painting, so the size AdjustBounds works out fits the text as it is
// drawn.
UINT TCustomLabel::TextFlags() const {
  UINT flags = DT_EXPANDTABS | (wordWrap_ ? static_cast<UINT>(DT_WORDBREAK) : 0u);
  if (alignment_ == taRightJustify) flags |= DT_RIGHT;
  if (alignment_ == taCenter) flags |= DT_CENTER;
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  return flags;
}

void TCustomLabel::DoDrawText(TRect& rect, UINT flags) {
  AnsiString text = Caption();
  // An empty caption, or a lone '&' taken as a prefix, would measure as nothing. A space in its
  // place gives the height of one line; when painting, the real caption is used.
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&"))) text = " ";
  HDC dc = Canvas()->Handle();
  Canvas()->Font()->Assign(Font());
  if (Enabled() || (flags & DT_CALCRECT)) {
    DrawText(dc, text.c_str(), -1, &rect, flags);
    return;
  }
  // Disabled text is drawn twice: a highlight copy one pixel right and down, then the shadow
  // colour over it at the true place, which makes it look engraved. The order matters, as the
  // second must cover the first.
  TRect shifted = rect;
  stdctl::Offset(shifted, 1, 1);
  Canvas()->Font()->SetColor(clBtnHighlight);
  DrawText(dc, text.c_str(), -1, &shifted, flags);
  Canvas()->Font()->SetColor(clBtnShadow);
  DrawText(Canvas()->Handle(), text.c_str(), -1, &rect, flags);
}

void TCustomLabel::Paint() {
  TRect r = ClientRect();
  if (!Transparent()) {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->FillRect(r);
  }
  // With a clear brush the text is drawn without a background of its own, so a transparent label
  // shows what lies under it.
  Canvas()->Brush()->SetStyle(bsClear);
  UINT flags = TextFlags();
  if (layout_ != tlTop) {
    // Measures on a copy with the same width, so wrapping comes out as in the real drawing. In a
    // label 40 high with text 13 high the top moves down by 27 for tlBottom and by 27 / 2 = 13 for
    // centred text.
    TRect calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    int h = RectHeight(calc);
    r.top += layout_ == tlBottom ? RectHeight(r) - h : (RectHeight(r) - h) / 2;
  }
  DoDrawText(r, flags);
}

void TCustomLabel::AdjustBounds() {
  if (!autoSize_ || ComponentState().Contains(csLoading)) return;
  AnsiString text = Caption();
  if (text.empty() || (showAccelChar_ && text == "&")) text = " ";
  stdctl::MeasureDC dc(Font()->Handle());
  // Wrapped text is measured within the present width and gets its height from that. Without
  // wrapping the width starts at 0 and DT_CALCRECT widens it to the longest line.
  TRect r = Rect(0, 0, wordWrap_ ? Width() : 0, 0);
  DrawText(dc, text.c_str(), -1, &r, TextFlags() | DT_CALCRECT);
  int left = Left();
  // The edge or centre the text is aligned to stays put while the width changes. A label at 10 and
  // 100 wide whose text needs 60 moves to 50 when right-aligned, keeping its right edge at 110,
  // and to 30 when centred.
  if (!wordWrap_ && alignment_ == taRightJustify) left += Width() - RectWidth(r);
  if (!wordWrap_ && alignment_ == taCenter) left += (Width() - RectWidth(r)) / 2;
  SetBounds(left, Top(), RectWidth(r), RectHeight(r));
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

void TCustomLabel::Dispatch(TMessage& m) {
  if (m.Msg == CM_DIALOGCHAR) {
    // A label can't take the focus itself, so its accelerator hands it to `focusControl_`. Result
    // 1 marks the character as used; otherwise it stays as it was and the search can go on.
    if (focusControl_ && Enabled() && Visible() && showAccelChar_ && IsAccel(static_cast<Word>(m.WParam), Caption()) &&
        focusControl_->CanFocus()) {
      focusControl_->SetFocus();
      m.Result = 1;
    }
    return;
  }
  TGraphicControl::Dispatch(m);
}

void TCustomLabel::CMTextChanged(TMessage& m) {
  Invalidate();
  AdjustBounds();
}

void TCustomLabel::CMFontChanged(TMessage& m) {
  TGraphicControl::CMFontChanged(m);
  AdjustBounds();
}

void TCustomLabel::Publish(TPublisher<TCustomLabel>& p) {
  PublishCaption(p);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  p.Enum("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
  p.Bool("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize).Default(true);
  p.Object("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
  p.Enum("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout).Default(tlTop);
  p.Bool("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
  p.Bool("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent).Default(false);
  p.Bool("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap).Default(false);
}

// ---- buttons ----------------------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  // Clicks reach Click() through BN_CLICKED in CNCommand, so csClickEvents is not in the set.
  controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks};
  SetTabStop(true);
}

TButtonControl::~TButtonControl() = default;

void TButtonControl::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
}

void TButtonControl::Dispatch(TMessage& m) {
  if (m.Msg == CN_COMMAND) return CNCommand(m);
  if (AnswerCtlColor(this, m)) return;
  TWinControl::Dispatch(m);
}

void TButtonControl::CMFontChanged(TMessage& m) {
  TWinControl::CMFontChanged(m);
  if (HandleAllocated()) SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
}

void TButtonControl::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Click();
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::SetDefault(bool v) {
  default_ = v;
  UpdateStyle();
}

// Tells whether Enter belongs to this button. A focused button takes it; the Default button has it
// only while no other TButton is focused. With the focus in an edit, or nowhere, the cast gives
// null and the Default button is active.
bool TButton::Active() const {
  TWinControl* focused = FindControl(GetFocus());
  if (focused == this) return true;
  return default_ && !dynamic_cast<TButton*>(focused);
}

void TButton::UpdateStyle() {
  // The last argument asks for a redraw, so the heavier default border appears or goes at once.
  if (HandleAllocated()) SendMessage(handle_, BM_SETSTYLE, Active() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 1);
}

void TButton::Click() {
  // The result is set before the base's Click, so code that runs from there can still change it,
  // for instance to keep the dialog open. A button without a parent form skips this step.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  // The focus is not considered yet when the window is made; UpdateStyle corrects the style when
  // the focus comes or goes.
  p.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  defWndProc_ = ButtonWindowProc();
}

void TButton::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Click();
}

void TButton::CMDialogKey(TMessage& m) {
  // Enter goes to the active button and Esc to a Cancel button. Either counts only without Shift,
  // Ctrl or Alt, and only if the button could take the focus, so a disabled or hidden one lets the
  // key pass to the base.
  bool enter = m.WParam == VK_RETURN && Active(), escape = m.WParam == VK_ESCAPE && cancel_;
  if ((enter || escape) && KeyDataToShiftState(m.LParam).Empty() && CanFocus()) {
    Click();
    m.Result = 1;
    return;
  }
  TButtonControl::CMDialogKey(m);
}

void TButton::CMDialogChar(TMessage& m) {
  if (IsAccel(static_cast<Word>(m.WParam), Caption()) && CanFocus()) {
    Click();
    m.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(m);
}

void TButton::WMSetFocus(TMessage& m) {
  TButtonControl::WMSetFocus(m);
  // Runs after the base has handled the message, since Active() asks which window has the focus.
  UpdateStyle();
}

void TButton::WMKillFocus(TMessage& m) {
  TButtonControl::WMKillFocus(m);
  UpdateStyle();
}

void TButton::Publish(TPublisher<TButton>& p) {
  PublishCaption(p);
  PublishWinControl(p);
  p.Bool("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
  p.Bool("Default", &TButton::Default, &TButton::SetDefault).Default(false);
  p.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(mrNone);
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 97, 17); }

void TCustomCheckBox::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
  // Setting the same state again does nothing, so Click runs only for a real change. It runs for
  // changes made by the program too, unless ClicksDisabled() says otherwise.
  if (state_ == v) return;
  state_ = v;
  // The state's number is sent as it is, so TCheckBoxState has to count like the BST_* values: 0
  // unchecked, 1 checked, 2 indeterminate.
  if (HandleAllocated()) SendMessage(handle_, BM_SETCHECK, static_cast<WPARAM>(v), 0);
  if (!ClicksDisabled()) Click();
}

// With AllowGrayed a click leads from unchecked to grayed to checked and back to unchecked.
// Without it the box switches between two states, and a box that was set to grayed by the program
// leaves that state for checked.
void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  // BS_3STATE is the kind that doesn't change its mark by itself. A click only notifies, and
  // Toggle sets the new state, so `state_` and the window change together.
  p.Style |= BS_3STATE | (alignment_ == taLeftJustify ? static_cast<DWORD>(BS_LEFTTEXT) : 0u);
  defWndProc_ = ButtonWindowProc();
}

void TCustomCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessage(handle_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

void TCustomCheckBox::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Toggle();
}

void TCustomCheckBox::CMDialogChar(TMessage& m) {
  if (IsAccel(static_cast<Word>(m.WParam), Caption()) && CanFocus()) {
    SetFocus();
    // Taking the focus can fail, or other code can move it on, and then the box is left as it is.
    // The character counts as used either way.
    if (Focused()) Toggle();
    m.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(m);
}

void TCustomCheckBox::Publish(TPublisher<TCustomCheckBox>& p) {
  PublishCaption(p);
  PublishWinControl(p);
  p.Enum("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment).Default(taRightJustify);
  p.Bool("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(false);
  p.Bool("Checked", [](TCustomCheckBox* c) { return c->Checked(); }, [](TCustomCheckBox* c, bool v) { c->SetChecked(v); })
      .Stored(false);
  p.Enum("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState).Default(cbUnchecked);
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 113, 17); }

void TRadioButton::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}

void TRadioButton::SetChecked(bool v) {
  if (checked_ == v) return;
  // The field changes before the siblings and Click are touched, so a nested call with the same
  // value returns at the first test.
  checked_ = v;
  // The tab stop follows the mark, so Tab stops at the chosen button of a group and not at each
  // one.
  SetTabStop(v);
  if (HandleAllocated()) SendMessage(handle_, BM_SETCHECK, v, 0);
  // Switching off ends here, without a Click. This also ends the nested calls from the loop below:
  // checking B switches A off, and A doesn't go on to touch B.
  if (!v) return;
  // The other radio buttons of the parent go off.
  if (Parent()) {
    // A group is made up of the direct children of one parent, so two sets of radio buttons on a
    // form need separate containers.
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i));
      if (other && other != this) other->SetChecked(false);
    }
  }
  if (!ClicksDisabled()) Click();
}

void TRadioButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  // As with the check box, this is the kind that doesn't mark itself; CNCommand calls SetChecked,
  // which also switches the siblings off.
  p.Style |= BS_RADIOBUTTON | (alignment_ == taLeftJustify ? static_cast<DWORD>(BS_LEFTTEXT) : 0u);
  defWndProc_ = ButtonWindowProc();
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessage(handle_, BM_SETCHECK, checked_, 0);
}

void TRadioButton::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) SetChecked(true);
  else if (HIWORD(m.WParam) == BN_DOUBLECLICKED) DblClick();
}

void TRadioButton::CMDialogChar(TMessage& m) {
  if (IsAccel(static_cast<Word>(m.WParam), Caption()) && CanFocus()) {
    SetFocus();
    if (Focused()) SetChecked(true);
    m.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(m);
}

void TRadioButton::Publish(TPublisher<TRadioButton>& p) {
  PublishCaption(p);
  PublishWinControl(p);
  p.Enum("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment).Default(taRightJustify);
  p.Bool("Checked", [](TRadioButton* c) { return c->Checked(); }, [](TRadioButton* c, bool v) { c->SetChecked(v); })
      .Default(false);
}

// ---- owner drawing ----------------------------------------------------------------------------------------

namespace {

TOwnerDrawState DrawStateOf(UINT state) {
  TOwnerDrawState s;
  if (state & ODS_SELECTED) s.Include(odSelected);
  if (state & ODS_GRAYED) s.Include(odGrayed);
  if (state & ODS_DISABLED) s.Include(odDisabled);
  if (state & ODS_CHECKED) s.Include(odChecked);
  if (state & ODS_FOCUS) s.Include(odFocused);
  if (state & ODS_DEFAULT) s.Include(odDefault);
  if (state & ODS_COMBOBOXEDIT) s.Include(odComboBoxEdit);
  return s;
}

// Reflected WM_DRAWITEM: the canvas draws on the item's context with the control's font and brush (the
// highlight colours for a selected item) while `draw` runs.
template <class F>
void DrawOwnerItem(TWinControl* control, TCanvas* canvas, TMessage& m, F draw) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  TOwnerDrawState state = DrawStateOf(dis->itemState);
  // The context belongs to the window that asked for the drawing, so its state is saved here and
  // put back on both ways out.
  int saved = SaveDC(dis->hDC);
  canvas->Lock();
  canvas->SetHandle(dis->hDC);
  canvas->Font()->Assign(control->Font());
  canvas->Brush()->Assign(control->Brush());
  // The highlight colours go over the control's own after both have been assigned; the other way
  // round they would be lost.
  if (state.Contains(odSelected)) {
    canvas->Brush()->SetColor(clHighlight);
    canvas->Font()->SetColor(clHighlightText);
  }
  try {
    // An item id of all ones, which stands for no item, becomes -1 here, so a drawing handler must
    // be ready for a negative index.
    draw(static_cast<int>(dis->itemID), TRect(dis->rcItem), state);
    // Drawn after the item, as the item's own background would cover it.
    if (state.Contains(odFocused)) DrawFocusRect(dis->hDC, &dis->rcItem);
  } catch (...) {
    // A handler that throws must not leave the canvas locked or tied to a context that is no
    // longer valid. The canvas lets go of the context before its saved state is restored.
    canvas->SetHandle(nullptr);
    canvas->Unlock();
    RestoreDC(dis->hDC, saved);
    throw;
  }
  canvas->SetHandle(nullptr);
  canvas->Unlock();
  RestoreDC(dis->hDC, saved);
  m.Result = 1;
}

void DefaultDrawItem(TCanvas* canvas, TStrings* items, int index, const TRect& rect) {
  // The background is filled even when the index is out of range, so an empty box or an empty
  // combo field is still cleared.
  canvas->FillRect(rect);
  if (index >= 0 && index < items->Count()) canvas->TextOut(rect.left + 2, rect.top, items->Strings(index));
}

}  // namespace

// ---- list box and combo box ---------------------------------------------------------------------------

// The items of a list box or combo box: the window's while it has one, else those `saved` keeps.
class TListWindowStrings : public TStrings {
  QZ_CLASS(TListWindowStrings, TStrings)

 public:
  // The box's item messages (LB_* or CB_*) and their error answer.
  struct Messages {
    // Eight message numbers and the count message, all of one type: the tables below fill them by
    // position, and the compiler can't notice two that are swapped.
    UINT add, insert, remove, reset, textLength, text, getData, setData, count;
    LRESULT error;
  };
  // `saved` is kept as a reference to the box's own pointer because RestoreItems swaps another
  // list into it; a copied pointer would go on naming the old list. The message table is held by
  // reference too and has to outlive the box.
  TListWindowStrings(TWinControl* box, TOwned<TStringList>& saved, const Messages& msgs)
      : box_(box), saved_(saved), msgs_(msgs) {}
  int AddObject(const AnsiString& s, TObject* object) override {
    if (!box_->HandleAllocated()) return saved_->AddObject(s, object);
    LRESULT i = Send(msgs_.add, 0, reinterpret_cast<LPARAM>(s.c_str()));
    // The window answers with the new item's position, which in a sorted box need not be the last.
    // The errors, no such item and no space, are both negative.
    if (i < 0) Error(SListIndexError, Count());
    // The object goes to the position the window reported, not to the end, or in a sorted box it
    // would be tied to another string.
    Send(msgs_.setData, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(object));
    return static_cast<int>(i);
  }
  void Insert(int index, const AnsiString& s) override {
    if (!box_->HandleAllocated()) return saved_->Insert(index, s);
    if (Send(msgs_.insert, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str())) < 0) Error(SListIndexError, index);
  }
  void Delete(int index) override {
    if (!box_->HandleAllocated()) return saved_->Delete(index);
    if (Send(msgs_.remove, static_cast<WPARAM>(index), 0) < 0) Error(SListIndexError, index);
  }
  void Clear() override {
    if (!box_->HandleAllocated()) return saved_->Clear();
    Send(msgs_.reset, 0, 0);
  }

 protected:
  AnsiString Get(int index) const override {
    if (!box_->HandleAllocated()) return saved_->Strings(index);
    LRESULT n = Send(msgs_.textLength, static_cast<WPARAM>(index), 0);
    if (n < 0) Error(SListIndexError, index);
    // The message writes a terminator as well, so the buffer has one more byte than the text, and
    // resize takes it off again: for "abc" the buffer is 4 long and the result 3.
    AnsiString s(static_cast<std::size_t>(n) + 1, '\0');
    Send(msgs_.text, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(n));
    return s;
  }
  TObject* GetObject(int index) const override {
    if (!box_->HandleAllocated()) return saved_->Objects(index);
    LRESULT d = Send(msgs_.getData, static_cast<WPARAM>(index), 0);
    // The stored pointer and the error come back by the same way. No object has the address -1, so
    // that value can only mean a bad index; null is a valid answer for an item without an object.
    if (d == msgs_.error) Error(SListIndexError, index);
    return reinterpret_cast<TObject*>(d);
  }
  void PutObject(int index, TObject* object) override {
    if (!box_->HandleAllocated()) return saved_->SetObjects(index, object);
    if (Send(msgs_.setData, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object)) == msgs_.error)
      Error(SListIndexError, index);
  }
  int GetCount() const override {
    return box_->HandleAllocated() ? static_cast<int>(Send(msgs_.count, 0, 0)) : saved_->Count();
  }
  // The methods here test HandleAllocated() before they send, so asking for the handle doesn't
  // make a window just to look at the items.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const { return SendMessage(box_->Handle(), msg, wParam, lParam); }

  TWinControl* box_;

 private:
  TOwned<TStringList>& saved_;
  const Messages& msgs_;
};

namespace {

// The entries follow the order of the fields in Messages.
const TListWindowStrings::Messages kListBoxMessages{LB_ADDSTRING,   LB_INSERTSTRING, LB_DELETESTRING,
                                                    LB_RESETCONTENT, LB_GETTEXTLEN,  LB_GETTEXT,
                                                    LB_GETITEMDATA,  LB_SETITEMDATA, LB_GETCOUNT,
                                                    LB_ERR};
const TListWindowStrings::Messages kComboBoxMessages{CB_ADDSTRING,   CB_INSERTSTRING, CB_DELETESTRING,
                                                     CB_RESETCONTENT, CB_GETLBTEXTLEN, CB_GETLBTEXT,
                                                     CB_GETITEMDATA,  CB_SETITEMDATA,  CB_GETCOUNT,
                                                     CB_ERR};

// The items go into a new window (the list kept without one empties) or out of a window that goes.
void RestoreItems(TStrings* items, TOwned<TStringList>& saved) {
  // The kept list is swapped out first, and `saved` is left with a new empty one. Items then go
  // into the window through AddObject, which needs the window to exist, and the old list is freed
  // at the end.
  TOwned<TStringList> kept(new TStringList);
  std::swap(kept, saved);
  for (int i = 0; i < kept->Count(); ++i) items->AddObject(kept->Strings(i), kept->Objects(i));
}

// Has to run while the window still exists. Without it `items` would read from `saved` itself,
// which the first line has just emptied.
void SaveItems(TStrings* items, TStringList* saved) {
  saved->Clear();
  for (int i = 0; i < items->Count(); ++i) saved->AddObject(items->Strings(i), items->Objects(i));
}

// Reflected WM_MEASUREITEM: the item height, asked of `measure` for boxes with items of varying height.
template <class F>
void AnswerMeasureItem(TMessage& m, int itemHeight, bool variable, F measure) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  int h = itemHeight;
  // The fixed height is handed over as the starting value, so a handler that doesn't set one
  // leaves the default.
  if (variable) measure(static_cast<int>(mis->itemID), h);
  mis->itemHeight = static_cast<UINT>(h);
  m.Result = 1;
}

}  // namespace

// ---- list box ---------------------------------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner),
      items_(new TListWindowStrings(this, saved_, kListBoxMessages)),
      saved_(new TStringList),
      canvas_(new TControlCanvas(this)) {
  controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks, csOpaque};
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetParentColor(false);
}

TCustomListBox::~TCustomListBox() = default;

int TCustomListBox::ItemIndex() {
  if (!HandleAllocated()) return savedIndex_;
  // With multiple selection there is no single selected item, so the item with the caret stands
  // for the index.
  return static_cast<int>(SendMessage(handle_, multiSelect_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int v) {
  if (!HandleAllocated()) {
    savedIndex_ = v;
    return;
  }
  SendMessage(handle_, multiSelect_ ? LB_SETCARETINDEX : LB_SETCURSEL, static_cast<WPARAM>(v), 0);
}

int TCustomListBox::TopIndex() { return HandleAllocated() ? static_cast<int>(SendMessage(handle_, LB_GETTOPINDEX, 0, 0)) : savedTop_; }

void TCustomListBox::SetTopIndex(int v) {
  savedTop_ = v;
  if (HandleAllocated()) SendMessage(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(v), 0);
}

int TCustomListBox::ItemHeight() {
  // A standard list takes its item height from the font, so the window is asked. For owner-drawn
  // styles `itemHeight_` is what counts.
  if (style_ == lbStandard && HandleAllocated()) return static_cast<int>(SendMessage(handle_, LB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

void TCustomListBox::SetItemHeight(int v) {
  if (v <= 0) return;
  itemHeight_ = v;
  // Only the fixed style has one height to send. With variable heights the window asks for each
  // item through WM_MEASUREITEM, and a standard list goes by its font.
  if (style_ == lbOwnerDrawFixed && HandleAllocated()) {
    SendMessage(handle_, LB_SETITEMHEIGHT, 0, v);
    Invalidate();
  }
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
  if (style_ == v) return;
  style_ = v;
  RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool v) {
  if (multiSelect_ == v) return;
  multiSelect_ = v;
  RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool v) {
  if (extendedSelect_ == v) return;
  extendedSelect_ = v;
  RecreateWnd();
}

void TCustomListBox::SetSorted(bool v) {
  if (sorted_ == v) return;
  sorted_ = v;
  // Sorts the list kept while there is no window. With a window, the new one is made with LBS_SORT
  // and orders the items as CreateWnd adds them.
  if (v) saved_->Sort();
  RecreateWnd();
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
  if (borderStyle_ == v) return;
  borderStyle_ = v;
  RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool v) {
  if (integralHeight_ == v) return;
  integralHeight_ = v;
  RecreateWnd();
}

// LB_GETSEL answers above 0 for a selected item and 0 for another; the error value is told apart
// first, as it isn't 0 either and would pass for selected.
bool TCustomListBox::Selected(int index) {
  LRESULT r = SendMessage(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0);
  if (r == LB_ERR) throw EStringListError(Format(SListIndexError, {index}));
  return r != 0;
}

void TCustomListBox::SetSelected(int index, bool v) {
  HWND h = Handle();
  if (multiSelect_) {
    // LB_SETSEL takes the new state first and the index second, unlike the other messages here. An
    // index of -1 means every item to it.
    if (SendMessage(h, LB_SETSEL, v, index) == LB_ERR) throw EStringListError(Format(SListIndexError, {index}));
  } else if (v) {
    if (SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0) == LB_ERR) throw EStringListError(Format(SListIndexError, {index}));
  } else if (ItemIndex() == index) {
    SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

int TCustomListBox::SelCount() { return static_cast<int>(SendMessage(Handle(), LB_GETSELCOUNT, 0, 0)); }

int TCustomListBox::ItemAtPos(TPoint pos, bool existing) {
  auto r = static_cast<std::uintptr_t>(SendMessage(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(pos.x, pos.y)));
  // The low word of the answer is the item, and the high word is 0 for a point inside the client
  // area. The count is tested too, because an empty list has no item to name.
  if (HIWORD(r) == 0 && Count() > 0) return LOWORD(r);
  // With `existing` false a miss gives the position after the last item, ready for an insert.
  return existing ? -1 : Count();
}

TRect TCustomListBox::ItemRect(int index) {
  TRect r;
  SendMessage(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  return r;
}

void TCustomListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // LBS_HASSTRINGS makes an owner-drawn list keep its texts, which the item strings read back from
  // the window. LBS_NOTIFY is needed for the notices that CNCommand turns into clicks.
  p.Style |= static_cast<DWORD>(WS_VSCROLL) | LBS_NOTIFY | LBS_HASSTRINGS;
  if (style_ == lbOwnerDrawFixed) p.Style |= LBS_OWNERDRAWFIXED;
  if (style_ == lbOwnerDrawVariable) p.Style |= LBS_OWNERDRAWVARIABLE;
  if (sorted_) p.Style |= LBS_SORT;
  if (multiSelect_) p.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (!integralHeight_) p.Style |= LBS_NOINTEGRALHEIGHT;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
  defWndProc_ = ListBoxWindowProc();
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // The order matters: font and item height come before the items, and the selection comes after
  // them because it must name an item that exists. The top index goes last, as setting the
  // selection can scroll the list.
  SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  if (style_ != lbStandard) SendMessage(handle_, LB_SETITEMHEIGHT, 0, itemHeight_);
  RestoreItems(items_.get(), saved_);
  if (savedIndex_ >= 0) SetItemIndex(savedIndex_);
  if (savedTop_ > 0) SendMessage(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(savedTop_), 0);
}

void TCustomListBox::DestroyWnd() {
  // Items, index and top are read before the base destroys the window, since after that the same
  // methods answer from the fields being filled here.
  SaveItems(items_.get(), saved_.get());
  savedIndex_ = ItemIndex();
  savedTop_ = TopIndex();
  TWinControl::DestroyWnd();
}

namespace {

// The list box's normal paint into the context of WM_PRINTCLIENT.
void PrintListBoxClient(TCustomListBox* box, const TMessage& m) {
  auto dc = reinterpret_cast<HDC>(m.WParam);
  auto flags = static_cast<unsigned>(m.LParam);
  if ((flags & PRF_CHECKVISIBLE) && !box->Visible()) return;
  // The painting may change the caller's context, so its state is put back afterwards. WM_PAINT
  // with a context in WParam draws there and not on the screen.
  int saved = SaveDC(dc);
  if (flags & PRF_ERASEBKGND) box->Perform(WM_ERASEBKGND, m.WParam, 0);
  box->Perform(WM_PAINT, m.WParam, 0);
  RestoreDC(dc, saved);
}

}  // namespace

void TCustomListBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND: return CNCommand(m);
    case CN_DRAWITEM: return CNDrawItem(m);
    case CN_MEASUREITEM: return CNMeasureItem(m);
    case WM_PRINTCLIENT:
      // The list prints itself only while the ListBoxPrintsClient switch is on and the Result
      // isn't already 1; otherwise the message goes on to the base like others.
      if (ListBoxPrintsClient && m.Result != 1) return PrintListBoxClient(this, m);
      break;
  }
  if (AnswerCtlColor(this, m)) return;
  TWinControl::Dispatch(m);
}

void TCustomListBox::CMFontChanged(TMessage& m) {
  TWinControl::CMFontChanged(m);
  if (HandleAllocated()) SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
}

void TCustomListBox::CNCommand(TMessage& m) {
  switch (HIWORD(m.WParam)) {
    // A change of selection counts as a click, whether it came from the mouse or the keyboard.
    case LBN_SELCHANGE: Click(); break;
    case LBN_DBLCLK: DblClick(); break;
  }
}

void TCustomListBox::CNDrawItem(TMessage& m) {
  DrawOwnerItem(this, canvas_.get(), m, [this](int index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
}

void TCustomListBox::CNMeasureItem(TMessage& m) {
  AnswerMeasureItem(m, itemHeight_, style_ == lbOwnerDrawVariable, [this](int index, int& h) { MeasureItem(index, h); });
}

void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  // A handler takes over the whole item, background included; the default drawing runs only
  // without one.
  if (OnDrawItem) OnDrawItem(this, index, rect, state);
  else DefaultDrawItem(canvas_.get(), items_.get(), index, rect);
}

void TCustomListBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomListBox::Publish(TPublisher<TCustomListBox>& p) {
  PublishWinControl(p);
  p.Enum("BorderStyle", &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle).Default(bsSingle);
  p.Bool("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect).Default(true);
  p.Bool("IntegralHeight", &TCustomListBox::IntegralHeight, &TCustomListBox::SetIntegralHeight).Default(false);
  // Reads the field and not ItemHeight(), which for a standard list returns what the window
  // derived from its font, so that value would be taken for the property's own.
  p.Integer("ItemHeight", [](TCustomListBox* b) { return b->itemHeight_; }, &TCustomListBox::SetItemHeight).Default(16);
  p.Object("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
  p.Bool("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
  p.Bool("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false);
  p.Enum("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle).Default(lbStandard);
  p.Event("OnDrawItem", &TCustomListBox::OnDrawItem, &TCustomListBox::OnDrawItem);
  p.Event("OnMeasureItem", &TCustomListBox::OnMeasureItem, &TCustomListBox::OnMeasureItem);
}

// ---- combo box --------------------------------------------------------------------------------------------

// A combo box keeps its text when its list empties.
class TComboBoxStrings : public TListWindowStrings {
  QZ_CLASS(TComboBoxStrings, TListWindowStrings)

 public:
  TComboBoxStrings(TCustomComboBox* box, TOwned<TStringList>& saved)
      : TListWindowStrings(box, saved, kComboBoxMessages) {}
  void Clear() override {
    // Without a window only the kept list is emptied, and the text isn't touched, so there is
    // nothing to put back.
    if (!box_->HandleAllocated()) return TListWindowStrings::Clear();
    // CB_RESETCONTENT empties the edit field along with the list, so the text is read before and
    // set again after. Only the two styles with an edit field get it back; in the others the text
    // can only be that of a selected item.
    AnsiString text = box_->Text();
    TListWindowStrings::Clear();
    TComboBoxStyle style = static_cast<TCustomComboBox*>(box_)->Style();
    if (style == csDropDown || style == csSimple) SetWindowText(box_->Handle(), text.c_str());
  }
};

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner),
      items_(new TComboBoxStrings(this, saved_)),
      saved_(new TStringList),
      canvas_(new TControlCanvas(this)) {
  controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight};
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  SetParentColor(false);
}

TCustomComboBox::~TCustomComboBox() = default;

int TCustomComboBox::ItemIndex() { return HandleAllocated() ? static_cast<int>(SendMessage(handle_, CB_GETCURSEL, 0, 0)) : savedIndex_; }

void TCustomComboBox::SetItemIndex(int v) {
  if (!HandleAllocated()) {
    savedIndex_ = v;
    return;
  }
  SendMessage(handle_, CB_SETCURSEL, static_cast<WPARAM>(v), 0);
}

int TCustomComboBox::ItemHeight() {
  // The owner-drawn styles answer from the field; in the others the window sets the height by its
  // font.
  if (style_ != csOwnerDrawFixed && style_ != csOwnerDrawVariable && HandleAllocated())
    return static_cast<int>(SendMessage(handle_, CB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

void TCustomComboBox::SetItemHeight(int v) {
  if (v <= 0) return;
  itemHeight_ = v;
  // A new window asks for its item height again through WM_MEASUREITEM, and CNMeasureItem then
  // answers with the new value.
  RecreateWnd();
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  if (style_ == v) return;
  style_ = v;
  RecreateWnd();
}

void TCustomComboBox::SetSorted(bool v) {
  if (sorted_ == v) return;
  sorted_ = v;
  // As in the list box, this orders the list kept without a window; a new window sorts by its
  // CBS_SORT style.
  if (v) saved_->Sort();
  RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int v) {
  maxLength_ = std::max(0, v);
  if (HandleAllocated()) SendMessage(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomComboBox::SetCharCase(TEditCharCase v) {
  if (charCase_ == v) return;
  charCase_ = v;
  RecreateWnd();
}

bool TCustomComboBox::DroppedDown() { return HandleAllocated() && SendMessage(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0; }
void TCustomComboBox::SetDropDownCount(int v) {
  dropDownCount_ = v;
  if (HandleAllocated()) SendMessage(handle_, CB_SETMINVISIBLE, static_cast<WPARAM>(v), 0);
}

void TCustomComboBox::SetDroppedDown(bool v) { SendMessage(Handle(), CB_SHOWDROPDOWN, v, 0); }

int TCustomComboBox::SelStart() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

// The start goes in the low word and the end in the high word; equal values only place the caret.
// Each has 16 bits, so offsets have to fit in those.
void TCustomComboBox::SetSelStart(int v) { SendMessage(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(v, v)); }

int TCustomComboBox::SelLength() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

// With the start at 2 and a length of 3 the words sent are 2 and 5, as the message wants the end
// and not the length.
void TCustomComboBox::SetSelLength(int v) {
  int start = SelStart();
  SendMessage(handle_, CB_SETEDITSEL, 0, MAKELPARAM(start, start + v));
}

AnsiString TCustomComboBox::SelText() {
  return Text().substr(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelLength()));
}

// An end of -1 stands for the end of the text, as it does for the edit.
void TCustomComboBox::SelectAll() { SendMessage(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1)); }

HWND TCustomComboBox::EditHandle() {
  COMBOBOXINFO info;
  SendMessage(Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info.hwndItem;
}

HWND TCustomComboBox::ListHandle() {
  COMBOBOXINFO info;
  SendMessage(Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info.hwndList;
}

void TCustomComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // Indexed by `style_`, so the entries must stay in the order of TComboBoxStyle. Both owner-drawn
  // styles are drop-down lists, which means their field can't be typed in.
  static const DWORD kinds[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE};
  p.Style |= static_cast<DWORD>(WS_VSCROLL) | CBS_HASSTRINGS | CBS_AUTOHSCROLL | kinds[style_];
  if (sorted_) p.Style |= CBS_SORT;
  if (charCase_ == ecUpperCase) p.Style |= CBS_UPPERCASE;
  if (charCase_ == ecLowerCase) p.Style |= CBS_LOWERCASE;
  defWndProc_ = ComboBoxWindowProc();
}

void TCustomComboBox::CreateWnd() {
  // Read before the window is made, because afterwards the window answers for the text and filling
  // in the items may change it.
  AnsiString text = Text();
  TWinControl::CreateWnd();
  SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  SendMessage(handle_, CB_SETMINVISIBLE, static_cast<WPARAM>(dropDownCount_), 0);
  if (maxLength_ > 0) SendMessage(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  RestoreItems(items_.get(), saved_);
  // A selected item brings its own text. Only without one is the free text put back, and only in
  // the styles with an edit field, where it needn't match any item.
  if (savedIndex_ >= 0) SetItemIndex(savedIndex_);
  else if (style_ == csDropDown || style_ == csSimple) SetWindowText(handle_, text.c_str());
}

void TCustomComboBox::DestroyWnd() {
  // Must run before the base destroys the window, for the same reason as in the list box.
  // `savedIndex_` then decides in CreateWnd whether the index or the text is restored.
  SaveItems(items_.get(), saved_.get());
  savedIndex_ = ItemIndex();
  TWinControl::DestroyWnd();
}

void TCustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND: return CNCommand(m);
    case CN_DRAWITEM: return CNDrawItem(m);
    case CN_MEASUREITEM: return CNMeasureItem(m);
  }
  if (AnswerCtlColor(this, m)) return;
  TWinControl::Dispatch(m);
}

void TCustomComboBox::CMFontChanged(TMessage& m) {
  TWinControl::CMFontChanged(m);
  if (HandleAllocated()) SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
}

void TCustomComboBox::WMGetDlgCode(TMessage& m) {
  TWinControl::WMGetDlgCode(m);
  // While the list is down, Enter and Esc close it instead of reaching the form's buttons.
  if (DroppedDown()) m.Result |= DLGC_WANTALLKEYS;
}

void TCustomComboBox::CNCommand(TMessage& m) {
  switch (HIWORD(m.WParam)) {
    case CBN_DBLCLK: DblClick(); break;
    case CBN_EDITCHANGE: Change(); break;
    case CBN_DROPDOWN: DropDown(); break;
    case CBN_CLOSEUP: CloseUp(); break;
    case CBN_SELCHANGE:
      // Picking from the list raises no CBN_EDITCHANGE, so Select falls back to Change when it has
      // no handler. An OnSelect handler therefore takes the place of OnChange for picks, while
      // typing still goes to OnChange.
      Click();
      Select();
      break;
    case CBN_SETFOCUS: FocusGained(); break;
  }
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
  else Change();
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::CNDrawItem(TMessage& m) {
  DrawOwnerItem(this, canvas_.get(), m, [this](int index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
}

void TCustomComboBox::CNMeasureItem(TMessage& m) {
  // The handler is asked only in the variable style; otherwise `itemHeight_` is the answer for
  // every item.
  AnswerMeasureItem(m, itemHeight_, style_ == csOwnerDrawVariable, [this](int index, int& h) { MeasureItem(index, h); });
}

void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) OnDrawItem(this, index, rect, state);
  else DefaultDrawItem(canvas_.get(), items_.get(), index, rect);
}

void TCustomComboBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::Publish(TPublisher<TCustomComboBox>& p) {
  PublishWinControl(p);
  p.Enum("CharCase", &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase).Default(ecNormal);
  p.Integer("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
  // Takes the field for the same reason as the list box does: ItemHeight() may answer with the
  // window's own height.
  p.Integer("ItemHeight", [](TCustomComboBox* b) { return b->itemHeight_; }, &TCustomComboBox::SetItemHeight).Default(16);
  p.Integer("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength).Default(0);
  p.Bool("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
  p.Enum("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown);
  p.Object("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
  p.Integer("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
  p.String("Text", &TControl::Text, &TControl::SetText);
  p.Event("OnChange", &TCustomComboBox::OnChange, &TCustomComboBox::OnChange);
  p.Event("OnSelect", &TCustomComboBox::OnSelect, &TCustomComboBox::OnSelect);
  p.Event("OnDropDown", &TCustomComboBox::OnDropDown, &TCustomComboBox::OnDropDown);
  p.Event("OnCloseUp", &TCustomComboBox::OnCloseUp, &TCustomComboBox::OnCloseUp);
  p.Event("OnDrawItem", &TCustomComboBox::OnDrawItem, &TCustomComboBox::OnDrawItem);
  p.Event("OnMeasureItem", &TCustomComboBox::OnMeasureItem, &TCustomComboBox::OnMeasureItem);
}

// ---- scroll bar -------------------------------------------------------------------------------------------

namespace {
const AnsiString SScrollBarRange = "Eigenschaft der Bildlaufleiste liegt außerhalb des gültigen Bereichs"_a;
}

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  controlStyle_ = TControlStyle{csFramed, csDoubleClicks, csOpaque};
  SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
  SetTabStop(true);
}

TScrollBar::~TScrollBar() = default;

void TScrollBar::SetKind(TScrollBarKind v) {
  if (kind_ == v) return;
  kind_ = v;
  // Turning the bar swaps width and height, so one of 121 by 17 becomes 17 by 121. While loading,
  // the stored size already belongs to the stored kind and must not be swapped.
  if (!ComponentState().Contains(csLoading)) SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) {
    // While loading, properties arrive one at a time and the range can be out of order for a
    // moment, so `max` is raised to `min`. At any other time this is an error, thrown before any
    // field has changed.
    if (!ComponentState().Contains(csLoading)) throw EInvalidOperation(SScrollBarRange);
    max = min;
  }
  position = std::clamp(position, min, max);
  // Compared after clamping, so asking for a position beyond the end when already there is no
  // change. A smaller range can be one: position 80 with a new maximum of 50 becomes 50 and Change
  // is called.
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  UpdateWindow();
  // Comes last, so a handler finds the new range and position in both the fields and the window.
  if (changed) Change();
}

void TScrollBar::SetPageSize(int v) {
  // A page can cover the whole range at most, and both ends count: for 0 to 100 that is 101.
  pageSize_ = std::clamp(v, 0, max_ - min_ + 1);
  UpdateWindow();
}

void TScrollBar::UpdateWindow() {
  if (!HandleAllocated()) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = min_;
  si.nMax = max_;
  si.nPage = static_cast<UINT>(pageSize_);
  si.nPos = position_;
  SendMessage(handle_, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
}

void TScrollBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.Style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
  defWndProc_ = ScrollBarWindowProc();
}

void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  // The range and position aren't creation styles, so a new window has to be told them.
  UpdateWindow();
}

void TScrollBar::Dispatch(TMessage& m) {
  if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) return DoScroll(m);
  if (AnswerCtlColor(this, m)) return;
  TWinControl::Dispatch(m);
}

void TScrollBar::DoScroll(TMessage& m) {
  // The order follows the SB_* numbers from SB_LINEUP, 0, to SB_ENDSCROLL, 8, because the code
  // from the message is used as the index. The test below keeps larger numbers out of the table.
  static const TScrollCode codes[] = {scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll};
  Word sb = LOWORD(m.WParam);
  if (sb > SB_ENDSCROLL) return;
  TScrollCode code = codes[sb];
  int pos = position_;
  switch (code) {
    case scLineUp: pos -= smallChange_; break;
    case scLineDown: pos += smallChange_; break;
    case scPageUp: pos -= largeChange_; break;
    case scPageDown: pos += largeChange_; break;
    case scPosition: case scTrack: {
      SCROLLINFO si;
      // The position in the message itself has only 16 bits, so the full 32-bit track position is
      // asked of the window.
      si.fMask = SIF_TRACKPOS;
      SendMessage(handle_, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
      pos = si.nTrackPos;
      break;
    }
    case scTop: pos = min_; break;
    case scBottom: pos = max_; break;
    case scEndScroll: break;
  }
  // The position marks the start of the page, so it stops where the last page begins: for 0 to 100
  // with a page of 10 that is 91, and with no page 100. The inner max keeps the upper bound from
  // falling below `min_`, which clamp doesn't allow.
  pos = std::clamp(pos, min_, std::max(min_, max_ - std::max(0, pageSize_ - 1)));
  // OnScroll runs before the position is set and gets `pos` by reference, so a handler can hold
  // the bar back or send it elsewhere. This happens for scEndScroll too, with the position
  // unchanged.
  Scroll(code, pos);
  SetPosition(pos);
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& pos) {
  if (OnScroll) OnScroll(this, code, pos);
}

void TScrollBar::Publish(TPublisher<TScrollBar>& p) {
  PublishWinControl(p);
  p.Enum("Kind", &TScrollBar::Kind, &TScrollBar::SetKind).Default(sbHorizontal);
  p.Integer("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange).Default(1);
  p.Integer("Max", &TScrollBar::Max, &TScrollBar::SetMax).Default(100);
  p.Integer("Min", &TScrollBar::Min, &TScrollBar::SetMin).Default(0);
  p.Integer("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize).Default(0);
  p.Integer("Position", &TScrollBar::Position, &TScrollBar::SetPosition).Default(0);
  p.Integer("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange).Default(1);
  p.Event("OnChange", &TScrollBar::OnChange, &TScrollBar::OnChange);
  p.Event("OnScroll", &TScrollBar::OnScroll, &TScrollBar::OnScroll);
}

// ---- group box --------------------------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable};
  SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  int h = c->TextHeight("0");
  // The frame starts about half a text line down, so the caption sits on its top edge: with a text
  // height of 13 that is 6 - 1 = 5.
  TRect r = Rect(0, h / 2 - 1, Width(), Height());
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(ClientRect());
  DrawEdge(c->Handle(), &r, EDGE_ETCHED, BF_RECT);
  AnsiString text = Caption();
  if (text.empty()) return;
  TRect t = Rect(8, 0, 0, h);
  DrawText(c->Handle(), text.c_str(), -1, &t, DT_SINGLELINE | DT_CALCRECT);
  // Clears the piece of frame behind the caption, one pixel wider on each side. This needs the
  // solid brush from above and has to come after DrawEdge; the brush is cleared only then, for the
  // text.
  c->FillRect(Rect(t.left - 1, t.top, t.right + 1, t.bottom));
  c->Brush()->SetStyle(bsClear);
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  DrawText(c->Handle(), text.c_str(), -1, &t, DT_SINGLELINE);
}

void TCustomGroupBox::AdjustClientRect(TRect& rect) {
  stdctl::MeasureDC dc(Font()->Handle());
  SIZE size{};
  GetTextExtentPoint32(dc, "0", 1, &size);
  // Keeps aligned children off the frame and the caption. The top moves by 2 and then by the text
  // height less 2, so by the text height in all: with a height of 13, a box of 185 by 105 leaves
  // 2, 13 to 183, 103.
  stdctl::Inflate(rect, -2, -2);
  rect.top += size.cy - 2;
}

void TCustomGroupBox::CMTextChanged(TMessage& m) {
  Invalidate();
  Realign();
}

void TCustomGroupBox::CMDialogChar(TMessage& m) {
  if (IsAccel(static_cast<Word>(m.WParam), Caption()) && CanFocus()) {
    // The box has nothing to operate itself, so its accelerator moves the focus to a control
    // inside it; starting from null means the search begins at the first.
    SelectNext(nullptr, true, true);
    m.Result = 1;
    return;
  }
  TCustomControl::CMDialogChar(m);
}

void TCustomGroupBox::Publish(TPublisher<TCustomGroupBox>& p) {
  PublishCaption(p);
  PublishWinControl(p);
}

// ---- static text ------------------------------------------------------------------------------------------

TCustomStaticText::TCustomStaticText(TComponent* owner) : TWinControl(owner) {
  controlStyle_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csReplicatable, csDoubleClicks};
  SetBounds(0, 0, 65, 17);
}

TCustomStaticText::~TCustomStaticText() = default;

void TCustomStaticText::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}

void TCustomStaticText::SetAutoSize(bool v) {
  autoSize_ = v;
  AdjustBounds();
}

void TCustomStaticText::SetBorderStyle(TStaticBorderStyle v) {
  if (borderStyle_ == v) return;
  borderStyle_ = v;
  // The border is a window style, so the window is made anew; the bounds follow because
  // AdjustBounds adds the width of the frame.
  RecreateWnd();
  AdjustBounds();
}

void TCustomStaticText::SetShowAccelChar(bool v) {
  if (showAccelChar_ == v) return;
  showAccelChar_ = v;
  RecreateWnd();
  AdjustBounds();
}

void TCustomStaticText::SetFocusControl(TWinControl* v) {
  focusControl_ = v;
  // As for the label: the notice of the other control's destruction is what lets Notification
  // clear the pointer.
  if (v) v->FreeNotification(this);
}

void TCustomStaticText::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TCustomStaticText::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // Without SS_NOTIFY a static window lets the mouse through to its parent, and the control would
  // get no clicks.
  p.Style |= SS_NOTIFY;
  if (alignment_ == taCenter) p.Style |= SS_CENTER;
  if (alignment_ == taRightJustify) p.Style |= SS_RIGHT;
  if (!showAccelChar_) p.Style |= SS_NOPREFIX;
  if (borderStyle_ == sbsSingle) p.Style |= WS_BORDER;
  if (borderStyle_ == sbsSunken) p.ExStyle |= WS_EX_STATICEDGE;
  defWndProc_ = StaticWindowProc();
}

void TCustomStaticText::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
}

void TCustomStaticText::AdjustBounds() {
  if (!autoSize_ || ComponentState().Contains(csLoading)) return;
  AnsiString text = Caption();
  // A space keeps the height of one line for an empty caption, so the control doesn't shrink to
  // nothing.
  if (text.empty()) text = " ";
  stdctl::MeasureDC dc(Font()->Handle());
  TRect r = Rect(0, 0, 0, 0);
  DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_EXPANDTABS | (showAccelChar_ ? 0u : static_cast<UINT>(DT_NOPREFIX)));
  // The frame counts on both sides: a sunken edge adds 2 in each direction, so text of 60 by 13
  // gives 62 by 15. The left edge stays where it is whatever the alignment, unlike in the label.
  int frame = borderStyle_ == sbsNone ? 0 : 2 * (borderStyle_ == sbsSunken ? 1 : GetSystemMetrics(SM_CXBORDER));
  SetBounds(Left(), Top(), RectWidth(r) + frame, RectHeight(r) + frame);
}

void TCustomStaticText::Loaded() {
  TWinControl::Loaded();
  // AdjustBounds was skipped while loading, so the size is worked out once caption, font and
  // border are all set.
  AdjustBounds();
}

void TCustomStaticText::Dispatch(TMessage& m) {
  if (AnswerCtlColor(this, m)) return;
  TWinControl::Dispatch(m);
}

void TCustomStaticText::CMTextChanged(TMessage& m) {
  TWinControl::CMTextChanged(m);
  AdjustBounds();
}

void TCustomStaticText::CMFontChanged(TMessage& m) {
  TWinControl::CMFontChanged(m);
  if (HandleAllocated()) SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
  AdjustBounds();
}

void TCustomStaticText::CMDialogChar(TMessage& m) {
  // Like a label it passes its accelerator on to `focusControl_`, but a character it doesn't use
  // goes on to the base class.
  if (focusControl_ && Enabled() && Visible() && showAccelChar_ && IsAccel(static_cast<Word>(m.WParam), Caption()) &&
      focusControl_->CanFocus()) {
    focusControl_->SetFocus();
    m.Result = 1;
    return;
  }
  TWinControl::CMDialogChar(m);
}

void TCustomStaticText::Publish(TPublisher<TCustomStaticText>& p) {
  PublishCaption(p);
  PublishWinControl(p);
  p.Enum("Alignment", &TCustomStaticText::Alignment, &TCustomStaticText::SetAlignment).Default(taLeftJustify);
  p.Bool("AutoSize", &TCustomStaticText::AutoSize, &TCustomStaticText::SetAutoSize).Default(true);
  p.Enum("BorderStyle", &TCustomStaticText::BorderStyle, &TCustomStaticText::SetBorderStyle).Default(sbsNone);
  p.Object("FocusControl", &TCustomStaticText::FocusControl, &TCustomStaticText::SetFocusControl);
  p.Bool("ShowAccelChar", &TCustomStaticText::ShowAccelChar, &TCustomStaticText::SetShowAccelChar).Default(true);
}

}  // namespace qz
