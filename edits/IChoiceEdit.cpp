#include "edits/IChoiceEdit.h"

#include "platform/controls/Forms.h"
#include "platform/gui/Rectangles.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

TI_CustomChoiceEdit::TI_CustomChoiceEdit(TComponent* owner) : TI_ParentEdit(owner) {
  SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse, csClickEvents, csSetCaption});
}

void TI_CustomChoiceEdit::SetButtonExist(bool value) {
  if (value == buttonExist_) return;
  buttonExist_ = value;
  UpdateEditRect();
  Invalidate();
}

void TI_CustomChoiceEdit::SetButtonChoiceStyle(TChoiceBtnStyle value) {
  if (value == buttonChoiceStyle_) return;
  buttonChoiceStyle_ = value;
  UpdateEditRect();
}

void TI_CustomChoiceEdit::SetDrawStyle(IEditTypes::TControlStyle value) {
  if (value == drawStyle_) return;
  drawStyle_ = value;
  UpdateEditRect();
  if (HandleAllocated()) RecreateWnd();
}

void TI_CustomChoiceEdit::SetChoiceButtonWidth(int value) {
  if (value == choiceButtonWidth_) return;
  buttonChoiceStyle_ = btsCustom;
  choiceButtonWidth_ = value;
  UpdateEditRect();
}

void TI_CustomChoiceEdit::SetHot(bool value) {
  if (value == hot_) return;
  hot_ = value;
  if (drawStyle_ == fsFlat && HandleAllocated()) DrawFrame(true);
}

bool TI_CustomChoiceEdit::CanModify() { return !ReadOnly(); }

void TI_CustomChoiceEdit::CloseUp(Byte, bool bPerform) {
  try {
    if (bPerform) Perform(WM_EDITPOPUP, 0, 0);
    else if (HandleAllocated()) PostMessage(Handle(), WM_EDITPOPUP, 0, 0);
    if (TCustomForm* form = GetParentForm(this); form && form->HandleAllocated()) UpdateWindow(form->Handle());
  } catch (const std::exception&) {
    // closing a popup never fails the caller
  }
}

void TI_CustomChoiceEdit::ButtonClick(TObject*) {
  HideErrorHint();
  if (OnButtonClick) OnButtonClick(this);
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
      return DrawFrame(true);
    case WM_NCPAINT:
      return DrawFrame(true);
    case WM_SETFOCUS:
      TI_ParentEdit::Dispatch(m);
      if (drawStyle_ == fsFlat) SetHot(true);
      return;
    case WM_KILLFOCUS:
      CloseUp(0, true);
      return TI_ParentEdit::Dispatch(m);
    case CM_MOUSEENTER:
      TI_ParentEdit::Dispatch(m);
      if (drawStyle_ == fsFlat) SetHot(true);
      return;
    case CM_MOUSELEAVE:
      TI_ParentEdit::Dispatch(m);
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
  if (!StayOnControl && CanModify() && !CanEmpty() && Trim(Text()).empty()) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_EMPTY);
  }
  TI_ParentEdit::DoKillFocus(StayOnControl);
}

void TI_CustomChoiceEdit::KeyPress(char& key) {
  if (key != VK_RETURN && key != VK_ESCAPE) return TI_ParentEdit::KeyPress(key);
  if (BalloonHasButtons()) {
    HideErrorHint();
    key = 0;
    return;
  }
  TI_ParentEdit::KeyPress(key);
  if (key && !multiLine_) PassSpecialKey(key);
}

// Enter and Esc go to the form (its default and cancel buttons) unless the edit wants them.
void TI_CustomChoiceEdit::PassSpecialKey(char& key) {
  const WPARAM k = static_cast<Byte>(key);
  key = 0;
  if (Perform(CM_WANTSPECIALKEY, k, 0) != 0) return;
  if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, k, 0);
}

void TI_CustomChoiceEdit::DrawFrame(bool DrawBorder) {
  if (!DrawBorder || !HandleAllocated()) return;
  HDC dc = GetWindowDC(Handle());
  RECT r{0, 0, Width(), Height()};
  switch (drawStyle_) {
    case fcsNormal:
      DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
      break;
    case fsFlat:
      DrawFlatFrame(dc, r);
      break;
    case fsNone:  // the edit is never three-dimensional
      DrawEdge(dc, &r, BDR_SUNKENINNER, BF_TOPLEFT);
      DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
      break;
    case fsSingle:
      DrawFlatFrame(dc, r);
      break;
  }
  ReleaseDC(Handle(), dc);
}

// fsFlat highlighted: sunken outer edge with a face-coloured inner top-left; otherwise (and fsSingle) the plain
// frame with two rings of the edit's colour.
void TI_CustomChoiceEdit::DrawFlatFrame(HDC dc, RECT r) {
  const bool highlighted = drawStyle_ == fsFlat && (Focused() || hot_);
  if (highlighted) {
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
  for (int ring = 0; ring < 2; ++ring) {
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, brush);
  }
  DeleteObject(brush);
}

}  // namespace qz
