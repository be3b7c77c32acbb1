/*
 * Runs an edit window that draws its own frame, a tick glyph at its left end and a button at its
 * right end. UpdateButton lays the button out, GetTextMargins turns the button and glyph widths
 * into margins, and UpdateEditRect hands the remaining text rectangle to the Windows edit, so the
 * button must be laid out before the rectangle is set. Dispatch feeds mouse messages through
 * HandleMouse, which converts client points to window coordinates for the button. Popups open and
 * close by WM_EDITPOPUP messages that the edit sends to itself, with 1 to open and 0 to close.
 */
#include "edits/IChoiceEdit.h"

#include "edits/IEditTools.h"
#include "edits/IPopupWindows.h"
#include "platform/controls/Forms.h"
#include "platform/gui/Rectangles.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

TI_CustomChoiceEdit::TI_CustomChoiceEdit(TComponent* owner, TEditFamily family)
    : TI_ParentEdit(owner, family), checkGlyph_(new TBitmap), tickBuffer_(new TBitmap) {
  SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse, csClickEvents, csSetCaption});
  if (family == efEC) SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  checkGlyph_->SetTransparent(true);
  tickBuffer_->SetTransparent(true);
}

// The pixels are copied, so the caller keeps its bitmap. Null installs an empty bitmap instead of
// clearing the pointer, because CheckGlyphVisible and the drawing code use checkGlyph_ without a
// null test.
void TI_CustomChoiceEdit::SetCheckGlyph(TBitmap* value) {
  if (value == checkGlyph_.get()) return;
  if (value) checkGlyph_->Assign(value);
  else checkGlyph_.reset(new TBitmap);
  UpdateEditRect();
  Invalidate();
}

// With a widest character of 12, a button of 16 and a glyph of 13, GetMinTextWidth gives 12 + 16 +
// 7 = 35, so the glyph shows from an edit width of 48 on.
bool TI_CustomChoiceEdit::CheckGlyphVisible() {
  return showCheckBox_ && !checkGlyph_->Empty() && Width() - checkGlyph_->Width() >= GetMinTextWidth();
}

int TI_CustomChoiceEdit::GetMinTextWidth() {
  return (HandleAllocated() ? MaxCharWidth(Handle(), Font()) : 0) + ChoiceButtonExtent() + 7;
}

bool TI_CustomChoiceEdit::OverCheckGlyph(int x) { return CheckGlyphVisible() && x < checkGlyph_->Width(); }

void TI_CustomChoiceEdit::CheckClick() {
  HideCaret(Handle());
  HideErrorHint();
  if (choiceLocked_) return;
  TakeFocus();
  // The focus can be refused, and then the click is dropped without firing the event.
  if (!Focused()) return;
  if (OnCheckClick) OnCheckClick(this);
  // CreateCaret replaces the window's caret with a new one that starts hidden, so ShowCaret has to
  // follow.
  CreateCaret(Handle(), nullptr, 1, FontHeight(Handle(), Font()));
  ShowCaret(Handle());
}

// The glyph composed on the edit's colour, centred in the client height, copied to the client's left end.
void TI_CustomChoiceEdit::DrawCheckGlyph(HDC dc) {
  // One spare pixel on each side of the glyph. A glyph 13 high in a client height of 17 starts at
  // (17 - 13) / 2 = 2; one taller than the client starts at 0 and is limited to the client height.
  const int w = checkGlyph_->Width() + 2, h = ClientHeight();
  tickBuffer_->SetPixelFormat(pf24bit);
  tickBuffer_->SetSize(w, h);
  TCanvas* c = tickBuffer_->Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(TRect{0, 0, w, h});
  const int gh = checkGlyph_->Height();
  const int top = gh < h ? (h - gh) / 2 : 0;
  DrawBitmapAt(c, checkGlyph_.get(), TRect{1, top, w - 1, top + std::min(gh, h)}, true, true);
  if (!Enabled()) BitmapEffect(tickBuffer_.get(), tickBuffer_.get(), 0, clWhite);
  // The device context covers the whole window, so the client origin has to be shifted by the
  // width of the frame.
  const TPoint o = WindowPoint(0, 0);
  BitBlt(dc, o.x, o.y, w, h, c->Handle(), 0, 0, SRCCOPY);
}

void TI_CustomChoiceEdit::SetButtonExist(bool value) {
  if (value == buttonExist_) return;
  // Set before UpdateButton, which does nothing while the flag is false. Switching off destroys
  // the button, after which Button() and Glyph() return null and the extent is 0.
  buttonExist_ = value;
  if (value) UpdateButton(buttonChoiceStyle_);
  else button_.reset();
  UpdateEditRect();
  Invalidate();
}

void TI_CustomChoiceEdit::SetButtonChoiceStyle(TChoiceBtnStyle value) {
  if (value == buttonChoiceStyle_) return;
  buttonChoiceStyle_ = value;
  // Without a parent only the style is stored; CreateWnd lays the button out later.
  if (Parent()) UpdateButton(value);
  UpdateEditRect();
}

void TI_CustomChoiceEdit::SetDrawStyle(IEditTypes::TControlStyle value) {
  if (value == drawStyle_) return;
  drawStyle_ = value;
  UpdateButton(buttonChoiceStyle_);
  UpdateEditRect();
  // CreateParams turns the draw style into window style bits, so an existing window has to be
  // created anew to get them.
  if (HandleAllocated()) RecreateWnd();
}

void TI_CustomChoiceEdit::SetChoiceButtonWidth(int value) {
  if (value == choiceButtonWidth_) return;
  // A width of one's own needs btsCustom, since UpdateButton sets 16 for the other styles. Passing
  // the current width returns earlier and leaves the style as it was.
  buttonChoiceStyle_ = btsCustom;
  choiceButtonWidth_ = value;
  DrawFrame(true);
  UpdateButton(btsCustom);
  UpdateEditRect();
  // Tested again because UpdateEditRect can destroy a button that is wider than the edit.
  if (button_) button_->Invalidate();
}

void TI_CustomChoiceEdit::SetButtonStyle(TEventStyle value) {
  if (!button_ || value == button_->Kind) return;
  button_->Kind = value;
  if (button_->Width() != 0) button_->Invalidate();
}

void TI_CustomChoiceEdit::SetGlyph(TBitmap* value) {
  if (!button_) return;
  buttonChoiceStyle_ = btsCustom;
  button_->SetGlyph(value);
  // A glyph 20 wide gives a button of 26; a null or empty one gives 16. The width is kept in the
  // field so that later layouts with btsCustom reuse it.
  choiceButtonWidth_ = value && !value->Empty() ? value->Width() + 6 : 16;
  button_->SetWidth(choiceButtonWidth_);
}

void TI_CustomChoiceEdit::SetButtonEnabled(bool value) {
  if (button_ && button_->Enabled() != value) button_->SetEnabled(value);
}

void TI_CustomChoiceEdit::SetChoiceLocked(bool value) {
  if (value == choiceLocked_) return;
  choiceLocked_ = value;
  if (button_) button_->SetEnabled(!value);
  // Without the border this repaints just the tick glyph and whatever DrawExtra adds.
  DrawFrame(false);
}

void TI_CustomChoiceEdit::PressDropDownButton() {
  if (!button_ || button_->Kind != esDropDown) return;
  // A press one pixel inside the button's corner, in window coordinates like the button's own
  // place. The last two arguments say that this is no mere move and that the left button is down.
  button_->MouseEvent(button_->Left() + 1, button_->Top() + 1, false, true);
}

void TI_CustomChoiceEdit::UpdateButton(TChoiceBtnStyle ChoiceStyle) {
  if (!Parent() || !buttonExist_) return;
  // Created at the first layout that has a parent, then reused, so its Kind and click handler
  // survive later layouts.
  if (!button_) {
    button_.reset(new TI_EditButton(this));
    button_->GradientBackground = Family() == efI;
    button_->WindowRelative = true;  // drawn over the frame's inner edge, in window coordinates
    button_->SetLeft(0);
    button_->Color = clBtnFace;
    button_->SetLayout(2);
    button_->OnClick = TNotifyEvent(this, &TI_CustomChoiceEdit::ButtonClick);
  }
  button_->SetEnabled(Enabled() && !choiceLocked_);
  button_->SetHeight(ClientHeight());
  button_->SetTop(2);
  // Indexed by family and choice style, so the order must follow both enums. btsCustom has no
  // entry and is handled before the lookup.
  static constexpr const char* glyphs[2][3] = {{"I_FLATCHOICE", "I_BTNCOMBO", "I_BTNELLIPSIS"},
                                                {"EC_FLATCHOICE", "EC_BTNCOMBO", "EC_BTNELLIPSIS"}};
  if (ChoiceStyle == btsCustom) {
    button_->SetWidth(choiceButtonWidth_);
  } else {
    TBitmap glyph;
    glyph.LoadFromResourceName(HInstance, glyphs[Family()][ChoiceStyle]);
    button_->SetGlyph(&glyph);
    button_->SetWidth(16);
  }
  // An edit 100 wide with a button of 16 puts it at 82, leaving 2 pixels for the frame. Under
  // fsNone the correction below moves it to 84 and up to the top edge, as no frame is left clear
  // there.
  button_->SetLeft(Width() - button_->Width() - 2);
  button_->SetStyle(drawStyle_ == fsFlat ? 2 : 0);
  if (drawStyle_ == fsNone) {
    button_->SetTop(button_->Top() - 2);
    button_->SetLeft(button_->Left() + 2);
  } else if (drawStyle_ == fsSingle) {
    button_->SetHeight(button_->Height() + 2);
  }
  if (button_->Width() != 0) button_->Invalidate();
  Invalidate();
}

void TI_CustomChoiceEdit::GetTextMargins(int& Left, int& Right) {
  Left = 0;
  if (CheckGlyphVisible()) {
    const int widest = HandleAllocated() ? MaxCharWidth(Handle(), Font()) : 0;
    // With a glyph of 13, a widest character of 12 gives 13 + 2 = 15, and one of 16 gives 16 + 5 =
    // 21.
    Left = widest > checkGlyph_->Width() ? widest + 5 : checkGlyph_->Width() + 2;
  }
  // A button wider than the edit is destroyed here, so a pointer from Button() must not be kept
  // across a layout. The next UpdateButton, for instance on WM_SIZE, creates a new one.
  if (button_ && button_->Width() > Width()) button_.reset();
  Right = 0;
  // A button of 16 in a left-aligned framed edit gives 16 + 0 + 4 = 20; other alignments give 24.
  if (button_) Right = button_->Width() + (Alignment() == taLeftJustify ? 0 : 4);
  if (drawStyle_ != fsNone) Right += 4;
}

void TI_CustomChoiceEdit::UpdateEditRect() {
  if (!HandleAllocated()) return;
  int left, right;
  GetTextMargins(left, right);
  const int dx = CheckGlyphVisible() ? 0 : drawStyle_ == fsNone ? 2 : drawStyle_ == fsSingle ? -1 : 0;
  const int dy = drawStyle_ == fsNone ? 1 : drawStyle_ == fsSingle ? -1 : 0;
  RECT r{left + dx, dy, ClientWidth() - right, ClientHeight() + 1};
  // This message sets the text rectangle without repainting, so a caller that needs a repaint
  // calls Invalidate itself. For fsNone without a tick, a client width of 100 and a right margin
  // of 16, the text runs from 2 to 84.
  SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(Handle(), EM_SCROLLCARET, 0, 0);
  InitButton();
}

void TI_CustomChoiceEdit::SetHot(bool value) {
  if (value == hot_) return;
  hot_ = value;
  // Only the flat frame looks different when hot; the other styles just keep the flag.
  if (drawStyle_ == fsFlat && HandleAllocated()) DrawFrame(true);
}

void TI_CustomChoiceEdit::SetLinkControl(TWinControl* value) {
  if (value == linkControl_) return;
  // The free notification is what brings opRemove to Notification when the other control is
  // destroyed, where the pointer is cleared. The old control is deregistered first, so that just
  // the current one reports.
  if (linkControl_) linkControl_->RemoveFreeNotification(this);
  linkControl_ = value;
  if (value) value->FreeNotification(this);
}

void TI_CustomChoiceEdit::Notification(TComponent* component, TOperation operation) {
  TI_ParentEdit::Notification(component, operation);
  if (operation == opRemove && component == linkControl_) linkControl_ = nullptr;
}

// A read-only choice edit whose button works can still change by its popup.
bool TI_CustomChoiceEdit::CanModify() { return !ReadOnly() || (button_ && button_->Enabled()); }

void TI_CustomChoiceEdit::CloseUp(Byte, bool bPerform) {
  try {
    // Perform closes before returning, while PostMessage leaves the close to the message loop. The
    // form is then updated at once, and the button returns to its resting state.
    if (bPerform) Perform(WM_EDITPOPUP, 0, 0);
    else if (HandleAllocated()) PostMessage(Handle(), WM_EDITPOPUP, 0, 0);
    if (TCustomForm* form = GetParentForm(this); form && form->HandleAllocated()) UpdateWindow(form->Handle());
    if (button_) button_->ResetState();
  } catch (const std::exception&) {
    if (Family() == efEC) throw;  // the I family's close never fails the caller
  }
}

void TI_CustomChoiceEdit::ButtonClick(TObject* Sender) {
  // A click asked for by code on a drop-down button goes through the button, whose OnClick comes
  // back here with the button as Sender. Returning now keeps OnButtonClick from firing twice.
  if (!dynamic_cast<TI_EditButton*>(Sender) && ButtonStyle() == esDropDown) return PressDropDownButton();
  HideErrorHint();
  if (OnButtonClick) OnButtonClick(this);
}

void TI_CustomChoiceEdit::TogglePopupClick(TObject* Sender) {
  const bool pressed = !dynamic_cast<TI_EditButton*>(Sender) && ButtonStyle() == esDropDown;
  TI_CustomChoiceEdit::ButtonClick(Sender);
  // The nested click through the button has already toggled the popup; toggling again would undo
  // it.
  if (pressed) return;
  if (IsPopupOpen()) CloseUp(0, true);
  else Perform(WM_EDITPOPUP, 1, 0);
}

// The top bit of the key state marks a key that is down, which makes the signed result negative.
bool TI_CustomChoiceEdit::PopupRequestIgnored() { return GetAsyncKeyState(VK_RBUTTON) < 0; }

void TI_CustomChoiceEdit::SuspendHint() {
  // Each call needs its RestoreHint before the next one, or the false set below would be saved as
  // the user's setting.
  savedShowHint_ = ShowHint();
  SetShowHint(false);
}

void TI_CustomChoiceEdit::CreateWnd() {
  TI_ParentEdit::CreateWnd();
  // The button comes first because the text margins depend on its width. This also applies
  // settings made before the window existed.
  UpdateButton(buttonChoiceStyle_);
  UpdateEditRect();
}

bool TI_CustomChoiceEdit::OverButton(int x) const {
  return button_ && x >= Width() - button_->Width() - 2;
}

TPoint TI_CustomChoiceEdit::WindowPoint(int x, int y) {
  RECT w;
  GetWindowRect(Handle(), &w);
  const TPoint c = ClientToScreen(TPoint{x, y});
  return TPoint{c.x - w.left, c.y - w.top};
}

void TI_CustomChoiceEdit::TakeFocus() {
  if (!Focused() && (Family() == efEC || CanFocus())) SetFocus();
}

// Serves press and release alike: HandleMouse sets leftDown_ before calling, and that flag tells
// the button which it is. True needs the focus, a button that took the event and a point inside
// it.
bool TI_CustomChoiceEdit::ButtonMouseEvent(int x, int y) {
  if (!button_ || !OverButton(x)) return false;
  TakeFocus();
  if (!Focused()) return false;
  const TPoint p = WindowPoint(x, y);
  return button_->MouseEvent(p.x, p.y, false, leftDown_) && button_->Contains(p.x, p.y);
}

// The left button went up outside the edit: the button sees the pointer without it.
void TI_CustomChoiceEdit::ReleaseButtonAtPointer() {
  leftDown_ = false;
  if (!button_) return;
  POINT p;
  GetCursorPos(&p);
  const TPoint c = ScreenToClient(TPoint{p.x, p.y});
  const TPoint w = WindowPoint(c.x, c.y);
  button_->MouseEvent(w.x, w.y, true, false);
}

// The button's share of the mouse messages; true when the edit handles the message no further.
bool TI_CustomChoiceEdit::HandleMouse(TMessage& m) {
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      leftDown_ = true;
      if (OverCheckGlyph(x)) {
        TakeFocus();
        if (Focused()) CheckClick();
        return false;
      }
      return ButtonMouseEvent(x, y);
    case WM_LBUTTONUP:
      leftDown_ = false;
      // The result is ignored, so the base class sees the release too.
      if (Focused()) ButtonMouseEvent(x, y);
      return false;
    // Windows sends this instead of a second WM_LBUTTONDOWN, so the glyph and the button treat it
    // as another press. Elsewhere it presses an enabled drop-down button.
    case WM_LBUTTONDBLCLK:
      leftDown_ = true;
      if (OverCheckGlyph(x)) {
        TakeFocus();
        if (!choiceLocked_ && Focused()) CheckClick();
        return false;
      }
      if (ButtonMouseEvent(x, y)) return true;
      if (!Focused() || !button_ || !button_->Enabled() || button_->Kind != esDropDown || OverButton(x)) return false;
      // A message that arrives with this result does not open the popup; the result is cleared and
      // the base class handles it as a plain double click.
      if (m.Result == 174) {
        m.Result = 0;
        return false;
      }
      PressDropDownButton();
      return true;
    case WM_MOUSEMOVE:
      if (drawStyle_ == fsFlat) SetHot(true);
      if (button_) {
        const TPoint p = WindowPoint(x, y);
        // The button gets moves outside its area as well, and the edit still handles the message
        // itself.
        button_->MouseEvent(p.x, p.y, true, leftDown_);
      }
      return false;
    default:
      return false;
  }
}

void TI_CustomChoiceEdit::CreateParams(TCreateParams& params) {
  TI_ParentEdit::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN;
  if (drawStyle_ == fsNone) params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  if (drawStyle_ == fsSingle) params.Style |= WS_BORDER;
}

void TI_CustomChoiceEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      TI_ParentEdit::Dispatch(m);
      // The frame, glyph and button go on after the base class has painted the text, so that they
      // end up on top.
      return DrawFrame(true);
    case WM_NCPAINT:
      // The base class is left out, so Windows draws no standard border under this frame.
      return DrawFrame(true);
    case WM_SETFOCUS:
      TI_ParentEdit::Dispatch(m);
      if (drawStyle_ == fsFlat) SetHot(true);
      return;
    case WM_KILLFOCUS:
      // The popup is closed synchronously before the base class handles the loss of focus, unless
      // a descendant keeps it or it is being moved.
      if (!KeepPopupOnKillFocus(m) && !PopupMoving) CloseUp(0, true);
      return TI_ParentEdit::Dispatch(m);
    case WM_SIZE:
      TI_ParentEdit::Dispatch(m);
      if (buttonExist_) UpdateButton(buttonChoiceStyle_);
      return UpdateEditRect();
    case WM_SETCURSOR: {
      // The message carries no pointer position, so it is asked for. Result 1 tells Windows that
      // the cursor has been set.
      POINT p;
      GetCursorPos(&p);
      const int x = ScreenToClient(TPoint{p.x, p.y}).x;
      if (!OverButton(x) && !OverCheckGlyph(x)) return TI_ParentEdit::Dispatch(m);
      qz::SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)));
      m.Result = 1;
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      if (!HandleMouse(m)) TI_ParentEdit::Dispatch(m);
      return;
    case CM_ENABLEDCHANGED:
      TI_ParentEdit::Dispatch(m);
      SetButtonEnabled(Enabled() && !choiceLocked_);
      return DrawFrame(true);
    case CM_MOUSEENTER:
      TI_ParentEdit::Dispatch(m);
      if (IsAnyControlDragging()) return;
      // The flag says pressed but the mouse button is up, so the release happened outside the edit
      // and has to be made up for.
      if (leftDown_ && GetAsyncKeyState(VK_LBUTTON) >= 0) ReleaseButtonAtPointer();
      if (drawStyle_ == fsFlat) SetHot(true);
      return;
    case CM_MOUSELEAVE:
      TI_ParentEdit::Dispatch(m);
      if (IsAnyControlDragging()) return;
      // A point outside the window tells the button that the pointer has left. A focused edit
      // keeps its hot frame.
      if (button_) button_->MouseEvent(-1, -1, true, false);
      if (!Focused()) SetHot(false);
      return;
    default:
      TI_ParentEdit::Dispatch(m);
  }
}

void TI_CustomChoiceEdit::CMExit(TMessage& m) {
  CloseUp(0, true);
  if (drawStyle_ == fsFlat && !ErrorShown()) SetHot(false);
  TI_ParentEdit::CMExit(m);
}

void TI_CustomChoiceEdit::DoKillFocus(bool& StayOnControl) {
  // Runs before the base class so that it receives StayOnControl already set. Text of blanks alone
  // counts as empty; an edit the user cannot change is not held back.
  if (!StayOnControl && CanModify() && !CanEmpty() && Trim(Text()).empty()) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_EMPTY);
  }
  TI_ParentEdit::DoKillFocus(StayOnControl);
}

void TI_CustomChoiceEdit::KeyDown(Word& key, TShiftState shift) {
  TI_ParentEdit::KeyDown(key, shift);
  const bool plain = !(shift.Contains(ssShift) || shift.Contains(ssCtrl) || shift.Contains(ssAlt));
  if (key != 0 && key == GetDropDownKey() && (Family() == efI || plain)) PressDropDownButton();
}

void TI_CustomChoiceEdit::KeyPress(char& key) {
  if (key != VK_RETURN && key != VK_ESCAPE) return TI_ParentEdit::KeyPress(key);
  // The first Enter or Esc only dismisses a balloon with buttons; the next one takes the normal
  // way.
  if (BalloonHasButtons()) {
    HideErrorHint();
    key = 0;
    return;
  }
  TI_ParentEdit::KeyPress(key);
  if (key && (!multiLine_ || Family() == efEC)) PassSpecialKey(key);
}

// Enter and Esc go to the form (its default and cancel buttons) unless the edit wants them.
void TI_CustomChoiceEdit::PassSpecialKey(char& key) {
  const WPARAM k = static_cast<Byte>(key);
  // Cleared whatever the answer, so the character goes no further; k keeps it for the form.
  key = 0;
  if (Perform(CM_WANTSPECIALKEY, k, 0) != 0) return;
  if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, k, 0);
}

void TI_CustomChoiceEdit::DrawFrame(bool DrawBorder) {
  if (!HandleAllocated()) return;
  // The window's context is needed because the frame lies outside the client area. Every way out
  // must release it.
  HDC dc = GetWindowDC(Handle());
  if (CheckGlyphVisible()) DrawCheckGlyph(dc);
  DrawExtra(dc);
  if (!DrawBorder) return (void)ReleaseDC(Handle(), dc);
  RECT r{0, 0, Width(), Height()};
  switch (drawStyle_) {
    case fcsNormal:
      DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
      break;
    case fsFlat:
      DrawFlatFrame(dc, r);
      break;
    case fsNone:  // the edit is never three-dimensional; the EC family draws no frame
      if (Family() == efEC) break;
      DrawEdge(dc, &r, BDR_SUNKENINNER, BF_TOPLEFT);
      DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
      break;
    case fsSingle:
      DrawFlatFrame(dc, r);
      break;
  }
  ReleaseDC(Handle(), dc);
  // Comes last, because the frame just painted can cover the button's edge.
  if (button_) button_->Invalidate();
}

// fsFlat highlighted: sunken outer edge with a face-coloured inner top-left; otherwise (and fsSingle) the plain
// frame with two rings of the edit's colour.
void TI_CustomChoiceEdit::DrawFlatFrame(HDC dc, RECT r) {
  const bool highlighted = drawStyle_ == fsFlat && (Focused() || hot_);
  if (highlighted) {
    // BF_ADJUST shrinks r to the inside of the edge, so the lines below fall one pixel further in.
    // The system brush must not be deleted, unlike the one created for the plain frame.
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    RECT left{r.left, r.top, r.left + 1, r.bottom}, top{r.left, r.top, r.right, r.top + 1};
    FillRect(dc, &left, face);
    FillRect(dc, &top, face);
    DrawEdge(dc, &r, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
    return;
  }
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_TOPLEFT);
  DrawEdge(dc, &r, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  // From 0, 0, 100, 20 the rings lie at 1, 1, 99, 19 and 2, 2, 98, 18. The first covers the inner
  // lines of the highlighted look, which would otherwise stay when it ends.
  for (int ring = 0; ring < 2; ++ring) {
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, brush);
  }
  DeleteObject(brush);
}

void TI_ChoiceEdit::Publish(TPublisher<TI_ChoiceEdit>& p) {
  PublishChoiceEdit(p);
  p.Bool("MultiLine", &TI_CustomChoiceEdit::MultiLine, &TI_CustomChoiceEdit::SetMultiLine).Default(false);
  p.Enum("ButtonChoiceStyle", &TI_CustomChoiceEdit::ButtonChoiceStyle, &TI_CustomChoiceEdit::SetButtonChoiceStyle)
      .Default(btsForm);
  // Stored for btsCustom alone, since UpdateButton loads the glyphs of the other styles from the
  // resources. The defaults given here must match the initial values of the fields, or an unsaved
  // property would load differently.
  p.Object("Glyph", &TI_CustomChoiceEdit::Glyph, &TI_CustomChoiceEdit::SetGlyph).Stored(&TI_ChoiceEdit::CustomButton);
  p.Enum("ButtonStyle", &TI_CustomChoiceEdit::ButtonStyle, &TI_CustomChoiceEdit::SetButtonStyle).Default(esNormal);
  p.Object("CheckGlyph", &TI_CustomChoiceEdit::CheckGlyph, &TI_CustomChoiceEdit::SetCheckGlyph);
  p.Event("OnButtonClick", &TI_CustomChoiceEdit::OnButtonClick, &TI_CustomChoiceEdit::OnButtonClick);
  p.String("EditMask", &TI_CustomMaskEdit::EditMask, &TI_CustomMaskEdit::SetEditMask);
}

}  // namespace qz
