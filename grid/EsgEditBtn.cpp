/*
 * Nests a painted speed button in a windowed control and that control in a multi-line edit, and
 * paints a combo box flat over its standard look. A press travels from the speed button through
 * Pressed and OnClick to the virtual ClickButton, which raises OnClickBtn or, in the unit edit,
 * opens a menu. The edit's text rectangle depends on the button's width and extraMargin_ and
 * belongs to the window, so it is set again after each window creation, resize or change of those
 * widths. The unit text and the flat combo are drawn after the inherited message handling, on top
 * of what it painted.
 */
#include "grid/EsgEditBtn.h"
#include "grid/ExtUtil.h"

#include "platform/gui/Gdi.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Rectangles.h"
#include "platform/gui/Themes.h"
#include "platform/gui/WinUser.h"

#include <algorithm>

namespace qz {

namespace {

constexpr int kMinButtonWidth = 15;


}  // namespace

// ---- the painted speed button --------------------------------------------------------------------------

void TExtSpeedButton::Publish(TPublisher<TExtSpeedButton>& p) {
  p.Bool("IsWinXP", &TExtSpeedButton::IsWinXP, &TExtSpeedButton::IsWinXP).Default(false);
}

void TExtSpeedButton::Paint() {
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  const bool down = State() == bsDown;
  // The theme is opened on the parent's window, as the speed button has none of its own. With no
  // theme to open, the classic drawing below takes over.
  HTHEME theme = IsWinXP && Parent() ? OpenThemeData(Parent()->Handle(), u"button") : nullptr;
  if (theme) {
    // Part 1 is the push button; its states are 1 normal, 2 hot and 3 pressed.
    DrawThemeBackground(theme, canvas->Handle(), 1, down ? 3 : mouseInside_ ? 2 : 1, &r, nullptr);
    CloseThemeData(theme);
  } else if (Flat()) {
    TRect edge = r;
    InflateRect(&edge, -1, -1);
    DrawEdge(canvas->Handle(), &edge, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  } else {
    DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? UINT(DFCS_PUSHED) : 0));
  }
  if (TBitmap* glyph = Glyph(); glyph && !glyph->Empty()) {
    // A 16-pixel glyph on a 20-pixel button starts at 2, or at 3 while pressed. A glyph larger
    // than the button starts at 0 rather than at a negative offset.
    const int x = std::max(0, (Width() - glyph->Width()) / 2) + (down ? 1 : 0);
    const int y = std::max(0, (Height() - glyph->Height()) / 2) + (down ? 1 : 0);
    glyph->SetTransparent(true);
    canvas->Draw(x, y, glyph);
  }
  if (!Caption().empty()) {
    // With a clear brush the caption leaves the face and glyph behind it visible.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->Assign(Font());
    canvas->TextOut(down ? 3 : 2, down ? 3 : 2, Caption());
  }
}

void TExtSpeedButton::CMMouseEnter(TMessage& m) {
  TSpeedButton::CMMouseEnter(m);
  // Paint picks the hot state from this flag, so it is set before the repaint is asked for.
  mouseInside_ = true;
  Invalidate();
}

void TExtSpeedButton::CMMouseLeave(TMessage& m) {
  TSpeedButton::CMMouseLeave(m);
  mouseInside_ = false;
  Invalidate();
}

// ---- the button control --------------------------------------------------------------------------------

TEsgEditButton::TEsgEditButton(TComponent* owner) : TWinControl(owner) {
  button_ = new TExtSpeedButton(this);
  // Hooked to the mouse-down, so the control reacts as the button goes down and not on release.
  button_->OnMouseDown = TMouseEvent(this, &TEsgEditButton::Pressed);
  button_->SetParent(this);
  SetBounds(0, 0, 20, 25);
}

void TEsgEditButton::Pressed(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbLeft) return;
  // The handler runs before the focus moves, so it still sees the control that was focused before
  // the press.
  if (OnClick) OnClick(this);
  if (FocusControl && FocusControl->TabStop() && FocusControl->CanFocus() && !FocusControl->Focused()) {
    FocusControl->SetFocus();
  } else if (TabStop() && CanFocus() && !Focused()) {
    SetFocus();
  }
}

// The speed button is fitted last, to the corrected width: a control set to 10 wide becomes 15,
// and so does the button in it.
void TEsgEditButton::KeepMinimumWidth() {
  if (Width() < kMinButtonWidth) SetWidth(kMinButtonWidth);
  button_->SetBounds(0, 0, Width(), Height());
}

void TEsgEditButton::Resize() {
  TWinControl::Resize();
  // Sizes are still arriving from the stream while loading; Loaded makes up for the skipped call.
  if (!ComponentState().Contains(csLoading)) KeepMinimumWidth();
}

void TEsgEditButton::Loaded() {
  TWinControl::Loaded();
  KeepMinimumWidth();
}

// ---- the edit with button ------------------------------------------------------------------------------

TEsgEditBtn::TEsgEditBtn(TComponent* owner) : TCustomEdit(owner) {
  button_ = new TEsgEditButton(this);
  button_->SetBounds(0, 0, 18, 18);
  // A press on the button puts the focus into the edit.
  button_->FocusControl = this;
  // The call goes through the virtual method, so the unit variant's menu opens from the same hook.
  button_->OnClick = [this](TObject*) { ClickButton(); };
  button_->SetParent(this);
  SetText("0");
  SetControlStyle(ControlStyle().Exclude(csSetCaption));
}

void TEsgEditBtn::Publish(TPublisher<TEsgEditBtn>& p) {
  using E = TEsgEditBtn;
  p.Integer("ButtonWidth", &E::ButtonWidth, &E::SetButtonWidth).NoDefault();
  p.String("ButtonCaption", &E::ButtonCaption, &E::SetButtonCaption);
  p.Object("Glyph", &E::Glyph, &E::SetGlyph);
  p.Bool("EditorEnabled", &E::EditorEnabled, &E::EditorEnabled).Default(true);
  p.Bool("IsWinXP", &E::IsWinXP, &E::SetIsWinXP).Default(false);
  p.Bool("RightAlign", &E::RightAlign, &E::SetRightAlign).Default(false);
  p.Event("OnClickBtn", &E::OnClickBtn);
}

void TEsgEditBtn::ClickButton() {
  if (OnClickBtn) OnClickBtn(this);
}

// The button may raise a width that is too small, so the two calls after it read the width back
// from the button instead of using v.
void TEsgEditBtn::SetButtonWidth(int v) {
  button_->SetWidth(v);
  PlaceButton();
  SetEditRect();
}

void TEsgEditBtn::SetRightAlign(bool v) {
  if (v == rightAlign_) return;
  rightAlign_ = v;
  // The alignment is a window style set in CreateParams, so an existing window has to be built
  // anew. Without one, the next creation picks it up.
  if (HandleAllocated()) RecreateWnd();
}

void TEsgEditBtn::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  // Windows honours EM_SETRECTNP in multi-line edits only, and SetEditRect depends on it.
  // WS_CLIPCHILDREN keeps the edit from painting over the button.
  params.Style |= DWORD(ES_MULTILINE) | DWORD(WS_CLIPCHILDREN);
  if (rightAlign_) params.Style |= ES_RIGHT;
}

void TEsgEditBtn::CreateWnd() {
  TCustomEdit::CreateWnd();
  SetEditRect();
}

void TEsgEditBtn::SetEditRect() {
  if (!HandleAllocated()) return;
  const int inset = BorderStyle() == bsNone ? 2 : 1;
  // With a border, a client width of 100 and a button of 18, the text ends at 79; an extraMargin_
  // of 20 moves that to 59.
  RECT r{inset, inset, ClientWidth() - button_->Width() - extraMargin_ - 3, ClientHeight() + 1};
  // The NP form does not redraw, so a caller that needs the change shown must invalidate.
  SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

void TEsgEditBtn::PlaceButton() {
  // k makes up for the frame: at width 120 with a border, an 18-pixel button starts at 97 and is 5
  // pixels lower in height than the edit.
  const int k = BorderStyle() == bsNone ? 1 : 5;
  button_->SetBounds(Width() - button_->Width() - k, 0, button_->Width(), Height() - k);
}

void TEsgEditBtn::Resize() {
  TCustomEdit::Resize();
  // Text height plus a quarter of the smaller of the two heights: 16 and 12 give 16 + 3 = 19.
  const int minHeight = FontTextHeight(Font()) + std::min(FontTextHeight(nullptr), FontTextHeight(Font())) / 4;
  // Raising the height leads back into Resize, which then does the placing.
  if (Height() < minHeight) return SetHeight(minHeight);
  PlaceButton();
  SetEditRect();
}

void TEsgEditBtn::Dispatch(TMessage& m) {
  // Paste and cut change the text without passing KeyPress, so they are stopped here.
  if ((m.Msg == WM_PASTE || m.Msg == WM_CUT) && (!EditorEnabled || ReadOnly())) return;
  TCustomEdit::Dispatch(m);
}

void TEsgEditBtn::KeyDown(Word& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  // Tested after the inherited call, so a handler that clears key there also stops the click.
  if (key == VK_F4) ClickButton();
}

void TEsgEditBtn::KeyPress(char& key) {
  if (!EditorEnabled) key = 0;
  TCustomEdit::KeyPress(key);
}

void TEsgEditBtn::DoEnter() {
  // The high bit tells that the left button is down. Entering with the mouse then keeps the
  // clicked caret position instead of selecting everything.
  if (AutoSelect() && !(GetKeyState(VK_LBUTTON) & 0x8000)) SelectAll();
  TCustomEdit::DoEnter();
}

// ---- the unit variant ----------------------------------------------------------------------------------

TEsgUnitEditBtn::TEsgUnitEditBtn(TComponent* owner) : TEsgEditBtn(owner), units_(new TStringList()) {
  // The same 20 is published as the default of UnitSpace; the two must agree, or a stored form
  // would come back with another margin.
  extraMargin_ = 20;
  SetRightAlign(true);
}

void TEsgUnitEditBtn::Publish(TPublisher<TEsgUnitEditBtn>& p) {
  using E = TEsgUnitEditBtn;
  p.Object("Units", &E::Units, &E::SetUnits);
  p.String("UnitID", &E::UnitID, &E::UnitID);
  p.Integer("UnitSpace", &E::UnitSpace, &E::SetUnitSpace).Default(20);
}

void TEsgUnitEditBtn::SetUnits(TStrings* v) {
  if (v) units_->Assign(v);
}

void TEsgUnitEditBtn::SetUnitSpace(int v) {
  extraMargin_ = v;
  SetEditRect();
  // SetEditRect does not repaint, and the unit has to move along with the margin.
  Invalidate();
}

void TEsgUnitEditBtn::ChooseUnit(int item) {
  if (item < 1 || item > units_->Count()) return;
  UnitID = units_->Strings(item - 1);
  Invalidate();
}

// Replaces the inherited method without calling it, so OnClickBtn is not raised. The items are
// owned by the menu and go with it.
void TEsgUnitEditBtn::ClickButton() {
  TOwned<TPopupMenu> menu(new TPopupMenu(nullptr));
  for (int i = 0; i < units_->Count(); ++i) {
    auto* item = new TMenuItem(menu.get());
    item->SetCaption(units_->Strings(i));
    // i is captured by value, as each item must keep its own number after the loop has moved on.
    item->OnClick = [this, i](TObject*) { ChooseUnit(i + 1); };
    menu->Items()->Add(item);
  }
  const TPoint at = ClientToScreen(Point(ClientWidth() - 15, ClientHeight()));
  menu->Popup(at.x, at.y);
}

TRect TEsgUnitEditBtn::UnitRect() {
  const int right = ClientWidth() - ButtonWidth() - 3;
  // The left side equals the right end of the text rectangle in SetEditRect: client width 100,
  // button 18 and margin 20 give 59 to 79.
  return TRect{right - extraMargin_, 2, right, ClientHeight()};
}

void TEsgUnitEditBtn::PaintUnit() {
  if (!HandleAllocated() || UnitID.empty()) return;
  HDC dc = GetDC(Handle());
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Font()->Assign(Font());
  canvas.Brush()->SetStyle(bsClear);
  RECT r = UnitRect();
  DrawText(dc, UnitID.c_str(), static_cast<int>(UnitID.size()), &r, DT_EDITCONTROL);
  // The canvas lets go of the borrowed device context before it is released.
  canvas.SetHandle(nullptr);
  ReleaseDC(Handle(), dc);
}

void TEsgUnitEditBtn::Dispatch(TMessage& m) {
  TEsgEditBtn::Dispatch(m);
  // Drawn after the edit's own painting, which would otherwise cover the unit.
  if (m.Msg == WM_PAINT) PaintUnit();
}

// ---- the flat combo box --------------------------------------------------------------------------------

TESGCustomCombo::TESGCustomCombo(TComponent* owner)
    : TCustomComboBox(owner), buttonWidth_(GetSystemMetrics(SM_CXVSCROLL) + 4) {}

void TESGCustomCombo::Publish(TPublisher<TESGCustomCombo>& p) {
  using C = TESGCustomCombo;
  p.Bool("AutoFocus", &C::AutoFocus, &C::AutoFocus).Default(false);
  p.Integer("ButtonWidth", &C::ButtonWidth, &C::SetButtonWidth).NoDefault();
  p.Bool("Flat", &C::Flat, &C::SetFlat).Default(true);
  p.Bool("Etched", &C::Etched, &C::SetEtched).Default(false);
  p.Bool("FocusBorder", &C::FocusBorder, &C::FocusBorder).Default(false);
  p.Integer("DropWidth", &C::DropWidth, &C::SetDropWidth).Default(0);
}

void TESGCustomCombo::SetButtonWidth(int v) {
  if (v < 14 || v > 32 || v == buttonWidth_) return;
  buttonWidth_ = v;
  Invalidate();
}

void TESGCustomCombo::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  Invalidate();
}

void TESGCustomCombo::SetEtched(bool v) {
  if (v == etched_) return;
  etched_ = v;
  Invalidate();
}

void TESGCustomCombo::SetDropWidth(int v) {
  dropWidth_ = v;
  if (v > 0 && HandleAllocated()) SendMessage(Handle(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(v), 0);
}

void TESGCustomCombo::CMEnabledChanged(TMessage& m) {
  if (flat_) {
    if (!Enabled()) {
      // The own colour is kept while the disabled combo wears its parent's, and comes back on
      // enabling.
      enabledColor_ = Color();
      enabledParentColor_ = ParentColor();
      if (Parent()) SetColor(Parent()->Color());
    } else {
      SetColor(enabledColor_);
      // Set after the colour, because setting a colour turns ParentColor off.
      SetParentColor(enabledParentColor_);
    }
  }
  TCustomComboBox::CMEnabledChanged(m);
}

void TESGCustomCombo::CMMouseEnter(TMessage& m) {
  TCustomComboBox::CMMouseEnter(m);
  mouseInside_ = true;
  if (AutoFocus && CanFocus() && !Focused()) SetFocus();
  if (Enabled()) DrawBorder();
}

void TESGCustomCombo::CMMouseLeave(TMessage& m) {
  TCustomComboBox::CMMouseLeave(m);
  mouseInside_ = false;
  if (Enabled()) DrawBorder();
}

void TESGCustomCombo::DropDown() {
  TCustomComboBox::DropDown();
  InvalidateButton();
}

void TESGCustomCombo::CloseUp() {
  TCustomComboBox::CloseUp();
  InvalidateButton();
}

void TESGCustomCombo::InvalidateButton() {
  if (!HandleAllocated()) return;
  // Four pixels wider than the button, to take in the edge that PaintFlat draws around it.
  RECT r{ClientWidth() - buttonWidth_ - 4, 0, ClientWidth(), ClientHeight()};
  InvalidateRect(Handle(), &r, FALSE);
}

void TESGCustomCombo::Dispatch(TMessage& m) {
  TCustomComboBox::Dispatch(m);
  // Checked after the inherited call, since the message just handled may have destroyed the
  // window.
  if (!flat_ || !HandleAllocated()) return;
  if (m.Msg == WM_PAINT) {
    HDC dc = GetDC(Handle());
    PaintFlat(dc);
    ReleaseDC(Handle(), dc);
  } else if (m.Msg == WM_NCPAINT || m.Msg == CM_ENTER || m.Msg == CM_EXIT) {
    DrawBorder();
  }
}

void TESGCustomCombo::PaintFlat(HDC dc) {
  // The simple style has no drop-down button, so just the border is drawn.
  if (Style() == csSimple) return DrawBorder();
  const int w = ClientWidth(), h = ClientHeight();
  RECT button{w - buttonWidth_, 0, w, h};
  if (HTHEME theme = Themed ? OpenThemeData(Handle(), u"combobox") : nullptr) {
    InflateRect(&button, 1, 1);
    // Follows the mouse buttons themselves, wherever the pointer is.
    const bool pressed = (GetKeyState(VK_LBUTTON) & 0x8000) || (GetKeyState(VK_RBUTTON) & 0x8000);
    DrawThemeBackground(theme, dc, 1, pressed ? 3 : 1, &button, nullptr);
    CloseThemeData(theme);
  } else {
    // With w = 100, h = 22 and a button of 20, the rectangle goes from 80..100 by 0..22 to 78..98
    // by 2..22.
    InflateRect(&button, 0, -1);
    button.left -= 2;
    button.right -= 2;
    button.top += 1;
    button.bottom += 1;
    DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_FLAT);
    // the button border: a raised or etched edge around it
    RECT edge{w - buttonWidth_ - 4, 0, w, h};
    // For the same numbers the edge ends as 78..99 by 2..22, one pixel wider than the button
    // inside it.
    InflateRect(&edge, -2, -2);
    edge.bottom += 2;
    edge.right += 1;
    DrawEdge(dc, &edge, etched_ ? EDGE_ETCHED : BDR_RAISEDINNER, BF_RECT);
  }
  DrawBorder();
}

// Paints three one-pixel rings from the outside in. At rest the outer two take the parent's
// colour, which makes the standard frame vanish; with the focus border the outermost is a sunken
// edge.
void TESGCustomCombo::DrawBorder() {
  if (!HandleAllocated()) return;
  const bool focusBorder =
      FocusBorder && !ComponentState().Contains(csDesigning) && (mouseInside_ || Focused());
  const TColor a = focusBorder ? clBtnFace : (Parent() ? Parent()->Color() : clBtnFace);
  // The window's device context is needed because the frame lies outside the client area; its
  // origin is the window's corner.
  HDC dc = GetWindowDC(Handle());
  RECT r{0, 0, Width(), Height()};
  HBRUSH brushA = CreateSolidBrush(ColorToRGB(a));
  HBRUSH brushB = CreateSolidBrush(ColorToRGB(Color()));
  if (focusBorder) {
    // BF_ADJUST shrinks r by the edge just drawn, as InflateRect does in the other branch.
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  } else {
    FrameRect(dc, &r, brushA);
    InflateRect(&r, -1, -1);
  }
  FrameRect(dc, &r, brushA);
  InflateRect(&r, -1, -1);
  FrameRect(dc, &r, brushB);
  DeleteObject(brushA);
  DeleteObject(brushB);
  ReleaseDC(Handle(), dc);
}

}  // namespace qz
