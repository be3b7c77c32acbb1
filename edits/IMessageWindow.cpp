/*
 * Shows a message in a shaped popup beside an edit and takes it away again. Each family's state
 * ties together the balloon, its edit and a message hook. The hook, and the timer while the owner
 * has a window, post WM_EDITERRORHINT to the edit, tagged with the number of the show, instead of
 * hiding the balloon directly. A new text, kind or shape runs Layout, which measures the text,
 * sizes the window and cuts its region. Layout, CreateShapeRegion and TextOrigin share the
 * diameter and the arrow size, so they must change together.
 */
#include "edits/IMessageWindow.h"

#include "edits/IEditTools.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"

namespace qz {

TBalloonFamily IBalloons{nullptr, nullptr, nullptr, ErrorHookProc};
TBalloonFamily ECBalloons{nullptr, nullptr, nullptr, ECErrorHookProc};
TI_MessageWindow*& CurrentBalloon = IBalloons.Balloon;
TWinControl*& BalloonEdit = IBalloons.Edit;

namespace {

// The first show gets 1, so 0 stays free as the tag of an untagged hide.
int lastGeneration = 0;
constexpr TColor kFace = static_cast<TColor>(RGB(255, 255, 239));

}  // namespace

TBalloonFamily& BalloonsOf(TEditFamily family) { return family == efEC ? ECBalloons : IBalloons; }

void PostBalloonHide(HWND edit, const TBalloonFamily& family) {
  PostMessage(edit, WM_EDITERRORHINT, 0, family.Balloon ? family.Balloon->Generation() : -1);
}

bool BalloonHideApplies(LPARAM tag, const TBalloonFamily& family) {
  // Show 3 posts a hide tagged 3; if the balloon is shown again as 4 before the message arrives, 3
  // differs from 4 and the hide is ignored. The tag -1 matches no show.
  return tag == 0 || (family.Balloon && tag == family.Balloon->Generation());
}

void InstallErrorHook(TBalloonFamily& family) {
  // A hook already set is kept: setting another would overwrite the handle, and the first could
  // not be removed any more.
  if (!family.Hook) family.Hook = SetWindowsHookEx(WH_GETMESSAGE, family.Proc, nullptr, CurrentThreadId());
}

void RemoveErrorHook(TBalloonFamily& family) {
  if (family.Hook) UnhookWindowsHookEx(family.Hook);
  family.Hook = nullptr;
}

bool ErrorHookInstalled(const TBalloonFamily& family) { return family.Hook != nullptr; }

namespace {

// Typing, commands and activation changes remove the family's balloon.
LRESULT FamilyHook(const TBalloonFamily& family, int Code, WPARAM WParam, LPARAM Msg) {
  const LRESULT result = CallNextHookEx(family.Hook, Code, WParam, Msg);
  TWinControl* edit = family.Edit;
  if (Code < 0 || !Application || !family.Balloon || !edit || !edit->HandleAllocated()) return result;
  switch (reinterpret_cast<const MSG*>(Msg)->message) {
    case WM_CHAR:
    case WM_COMMAND:
    case CM_ACTIVATE:
    case CM_DEACTIVATE:
    case CM_APPKEYDOWN:
    case CM_APPSYSCOMMAND:
      // The hide is posted, not sent, so the balloon is not taken away in the middle of the hook
      // call.
      PostBalloonHide(edit->Handle(), family);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace

LRESULT ErrorHookProc(int Code, WPARAM WParam, LPARAM Msg) { return FamilyHook(IBalloons, Code, WParam, Msg); }
LRESULT ECErrorHookProc(int Code, WPARAM WParam, LPARAM Msg) { return FamilyHook(ECBalloons, Code, WParam, Msg); }

// ---- TI_MessageWindow ----------------------------------------------------------------------------------------

TI_MessageWindow::TI_MessageWindow(TComponent* owner, TEditFamily family)
    : TI_PopupWindow(owner, family),
      state_(BalloonsOf(family)),
      buttons_(new TI_EditButtons(this)),
      picture_(new TBitmap),
      buffer_(new TBitmap) {
  Canvas()->Brush()->SetStyle(bsClear);
  buttons_->SetDefaultColor(clBtnFace);
  buttons_->DefaultAnchor = 0;
}

TI_MessageWindow::~TI_MessageWindow() {
  StopHideTimer();
  // A balloon that is no longer the family's current one must leave the state and the hook to its
  // successor.
  if (state_.Balloon == this) {
    state_.Balloon = nullptr;
    state_.Edit = nullptr;
    RemoveErrorHook(state_);
  }
}

void TI_MessageWindow::SetBalloonKind(Byte kind) {
  if (kind == kind_) return;
  kind_ = kind;
  pictureShown_ = true;
  Layout();
}

void TI_MessageWindow::SetBalloonShape(Byte shape) {
  PopupHide();
  Layout();
  shape_ = shape;
}

void TI_MessageWindow::PopupShow() {
  // The number changes before the window shows, so a hide posted for an earlier show no longer
  // matches.
  generation_ = ++lastGeneration;
  TI_PopupWindow::PopupShow();
  if (autoHide_) StartHideTimer(displayTime_);
}

void TI_MessageWindow::PopupHide() {
  StopHideTimer();
  TI_PopupWindow::PopupHide();
}

void TI_MessageWindow::SetPlacementResult(int value) {
  if (value == PlacementResult()) return;
  TI_PopupWindow::SetPlacementResult(value);
  // The arrow strip lies at the top or the bottom depending on the placement, so the window's
  // outline has to be cut anew.
  ApplyRegion();
}

void TI_MessageWindow::StartHideTimer(int ms) {
  StopHideTimer();
  // A balloon with buttons gets no timer, which leaves the user time to press one.
  if (!HasButtons()) timerId_ = SetTimer(Handle(), 1, static_cast<UINT>(ms), nullptr);
}

// Stopping a running timer also asks for the hide: through the edit if the owner has a window,
// otherwise directly. With no timer running it does nothing, so PopupHide can call it at any time.
void TI_MessageWindow::StopHideTimer() {
  if (!timerId_) return;
  if (HandleAllocated()) KillTimer(Handle(), timerId_);
  timerId_ = 0;
  auto* edit = dynamic_cast<TWinControl*>(OwnerControl());
  if (edit && edit->HandleAllocated()) {
    PostMessage(edit->Handle(), WM_EDITERRORHINT, 0, generation_);
  } else {
    TI_PopupWindow::PopupHide();
    if (Family() == efI && Parent()) Parent()->Refresh();
  }
}

void TI_MessageWindow::CreateWnd() {
  TI_PopupWindow::CreateWnd();
  if (Parent()) buttons_->Hook();
  // A window region belongs to its handle, so each newly created window needs its own.
  ApplyRegion();
}

void TI_MessageWindow::Layout() {
  TCanvas* c = buffer_->Canvas();
  c->Font()->Assign(Font());
  TPoint extent;
  DrawTaggedText(c, Text().c_str(), TRect{0, 0, Width(), Height()}, 0, DT_END_ELLIPSIS, nullptr, extent);
  int tw = extent.x + 2, th = extent.y;
  if (HasButtons()) {
    const TRect u = buttons_->BoundsUnion();
    th += RectHeight(u) + 5;
    tw = std::max(tw, RectWidth(u));
  }
  const int hm = margins_.left + margins_.right, vm = margins_.top + margins_.bottom;
  if (kind_ <= 1) SetColor(kFace);
  if (kind_ == 1)
    picture_->LoadFromResourceName(HInstance, Family() == efEC ? "EC_MV_INVALIDVALUE" : "I_MV_INVALIDVALUE");
  // SetBalloonKind turns the picture on for every kind; the plain kind turns it off again here.
  if (kind_ == 0) pictureShown_ = false;
  // A text 100 by 13 without picture or buttons gives tw 102, and the default margins make it 108
  // by 17. Shape 1 then adds 8 both ways for 116 by 25; shape 2 adds the arrow's 8 rows for 116 by
  // 33.
  int w = tw + hm, h = th + vm;
  if (pictureShown_ && !picture_->Empty()) {
    w = picture_->Width() + tw + hm + spacing_;
    h = std::max(th, picture_->Height()) + vm;
  }
  switch (shape_) {
    case 0:
      w += 2, h += 2;
      break;
    case 1:
      w += 2 * diameter_ - 6, h += 2 * diameter_ - 6;
      break;
    default:
      w += 2 * diameter_ - 6, h += 2 * diameter_ + arrow_ - 6;
  }
  const TRect& b = PopupBounds();
  SetBounds(b.left, b.top, w, h);
  ApplyRegion();
}

HRGN TI_MessageWindow::CreateShapeRegion() {
  const TRect c{0, 0, Width(), Height()};
  if (shape_ == 0) return CreateRectRgn(c.left - 1, c.top - 1, c.right + 1, c.bottom + 1);
  if (shape_ == 1) return CreateRoundRectRgn(c.left, c.top, c.right, c.bottom, diameter_, diameter_);
  const int placed = PlacementResult();
  const bool above = placed == 1 || placed == 3;
  // The strip of arrow_ rows is left free at the bottom for placements 1 and 3 and at the top for
  // the others; TextOrigin moves the text down in the latter case.
  HRGN region = CreateRoundRectRgn(c.left, c.top + (above ? 0 : arrow_), c.right, c.bottom - (above ? arrow_ : 0),
                                   diameter_, diameter_);
  if (above) return region;
  POINT tip[3];
  if (placed == 2) {
    tip[0] = {c.right - 8, arrow_}, tip[1] = {c.right - 8, 0}, tip[2] = {c.right - 8 - arrow_, arrow_};
  } else if (placed == 4) {
    const int mid = c.right / 2;
    // In a balloon 100 wide the tip runs from (46, 8) over (50, 0) to (54, 8).
    tip[0] = {mid - 4, arrow_}, tip[1] = {mid, 0}, tip[2] = {mid + 4, arrow_};
  } else {
    tip[0] = {8, arrow_}, tip[1] = {8, 0}, tip[2] = {8 + arrow_, arrow_};
  }
  HRGN triangle = CreatePolygonRgn(tip, 3, WINDING);
  // The union is stored in region itself, so the triangle can go at once while region passes to
  // the caller.
  CombineRgn(region, region, triangle, RGN_OR);
  DeleteObject(triangle);
  return region;
}

void TI_MessageWindow::ApplyRegion() {
  // The system owns the region after SetWindowRgn, so it is not deleted here, unlike the outline
  // in Paint.
  if (HandleAllocated()) SetWindowRgn(Handle(), CreateShapeRegion(), TRUE);
}

TPoint TI_MessageWindow::TextOrigin() const {
  if (shape_ == 0) return TPoint{margins_.left, margins_.top};
  // With the default sizes the text starts at (6, 5), and at (6, 13) below an arrow strip.
  TPoint p{diameter_ + margins_.left / 2 - 3, diameter_ + margins_.top / 2 - 3};
  const int placed = PlacementResult();
  if (shape_ == 2 && (placed == 0 || placed == 2 || placed == 4)) p.y += arrow_;
  return p;
}

void TI_MessageWindow::Paint() {
  buffer_->SetPixelFormat(pf24bit);
  buffer_->SetSize(ClientWidth(), ClientHeight());
  TCanvas* c = buffer_->Canvas();
  HDC dc = c->Handle();
  RECT r{0, 0, ClientWidth(), ClientHeight()};
  HBRUSH face = CreateSolidBrush(ColorToRGB(Color()));
  if (shape_ == 0) {
    FillRect(dc, &r, face);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_TOPLEFT);
    DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
  } else {
    FillRect(dc, &r, face);
    HRGN outline = CreateShapeRegion();
    // The frame follows the same region that cuts the window, so the line lies along its visible
    // edge.
    FrameRgn(dc, outline, GetSysColorBrush(COLOR_BTNSHADOW), 1, 1);
    DeleteObject(outline);
  }
  DeleteObject(face);
  c->Font()->Assign(Font());
  c->Font()->SetColor(clInfoText);
  if (Family() == efI) c->Font()->SetSize(8);  // the EC balloon keeps the size it was given
  TPoint origin = TextOrigin();
  if (pictureShown_ && !picture_->Empty()) {
    DrawBitmapAt(c, picture_.get(), TRect{origin.x, origin.y, origin.x, origin.y}, false, true);
    origin.x += picture_->Width() + spacing_;
  }
  TPoint extent;
  DrawTaggedText(c, Text().c_str(), TRect{origin.x, origin.y, buffer_->Width(), buffer_->Height()}, 1,
                 DT_WORDBREAK | DT_END_ELLIPSIS, nullptr, extent);
  Canvas()->Draw(0, 0, buffer_.get());
}

void TI_MessageWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      TI_PopupWindow::Dispatch(m);
      return Layout();
    case WM_NCHITTEST:
      TI_PopupWindow::Dispatch(m);
      if (!HasButtons()) m.Result = HTTRANSPARENT;  // clicks fall through to the window below
      return;
    case CM_MOUSELEAVE:
      TI_PopupWindow::Dispatch(m);
      buttons_->MouseEvent(-1, -1, true);
      return;
    case WM_ERASEBKGND:
      // Nothing is erased, because Paint covers the whole client area from the buffer; erasing
      // first would flicker.
      m.Result = 0;
      return;
    case WM_TIMER:
      // SetTimer repeats until killed, so the first tick ends the timer and with it the show.
      StopHideTimer();
      return TI_PopupWindow::Dispatch(m);
    default:
      TI_PopupWindow::Dispatch(m);
  }
}

}  // namespace qz
