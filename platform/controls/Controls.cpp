/*
 * Implements the base of the visual controls: windowless ones drawn by their parent, windowed ones
 * with a system window, and the input, focus, layout, painting and dragging they share. StdWndProc
 * finds a window's control in the handle map and passes the message through WindowProc and WndProc
 * to Dispatch, which picks a handler or the default one. A windowed control first offers mouse
 * input to a running drag and to its windowless children. Changes of state travel as CM_ messages
 * through Perform. Windows are made on demand, parent before child, and can be destroyed and made
 * again while the control lives on.
 */
#include "platform/controls/Controls.h"

#include "platform/controls/ControlSwitches.h"
#include "platform/controls/ControlsConsts.h"
#include "platform/controls/DestroyWatch.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/gui/KeyEvent.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <unordered_map>

namespace qz {

namespace {

// A static inside the function exists from the first use on, whatever the order in which other
// static objects start up.
std::unordered_map<HWND, TWinControl*>& HandleMap() {
  static std::unordered_map<HWND, TWinControl*> map;
  return map;
}

TWinControl* creationControl = nullptr;  // the control whose window CreateWindowEx is making
// The control that asked for the mouse. A windowless control captures through its parent's window,
// so this can differ from the owner of that window; GetCaptureControl checks that it still holds.
TControl* captureControl = nullptr;
UINT_PTR lastChildId = 0;  // child windows of controls get distinct ids (WM_MEASUREITEM names its sender by id)

// The range includes the wheel messages, which carry screen coordinates; callers that work with
// client coordinates leave them out.
bool IsMouseMsg(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

}  // namespace

// The running control drag: its source, what it carries, the control under the mouse and whether that one
// accepts. The window holding the mouse (the source's, or its parent's) hands its input here.
class TControlDrag {
 public:
  static TControlDrag* Current() { return current_.get(); }
  static void Start(TControl* source, bool immediate, int threshold);
  // Mouse and key input of the window that holds the mouse during the drag; true when taken.
  static bool CaptureMessage(TWinControl* window, TMessage& m);
  // A control being freed is forgotten: as the source the drag ends without its events.
  static void Forget(TControl* control);

  TControl* Source() const { return source_; }
  void MoveTo(TPoint pos);
  // Ends the drag: the source no longer drags while the target's DragDrop and its DoEndDrag run.
  void Done(bool drop);

 private:
  TControlDrag(TControl* source, int threshold);
  TObject* SourceObject() const;
  bool AskTarget(TDragState state);
  // The control under the mouse changed: the old one is left, the new one entered.
  void SetTarget(TControl* target, TPoint pos);
  void Finish(bool drop);

  // Owns the running drag; empty when nothing is dragged.
  static inline std::unique_ptr<TControlDrag> current_;
  static inline TControlDrag* finishing_ = nullptr;  // the drag whose end runs
  // Becomes null when the source is freed during the drag.
  TControl* source_;
  // What the drag carries: the object from OnStartDrag, which isn't owned here, or ownObject_.
  TDragObject* object_ = nullptr;
  TOwned<TDragObject> ownObject_;  // the object made here when OnStartDrag handed none
  // Stays null until Start has taken the mouse, and CaptureMessage ignores windows for that long.
  HWND captureWindow_ = nullptr;
  TPoint startPos_{}, pos_{};
  // Pixels the mouse must move along one axis before the drag really begins.
  int threshold_;
  // False until the threshold is reached; before that no target is asked and a release drops
  // nothing.
  bool started_ = false;
  TControl* target_ = nullptr;
  // The target's answer to the latest move, which decides whether a release drops.
  bool accepted_ = false;
  HCURSOR savedCursor_ = nullptr;
};

// The key word of a mouse message has no bit for Alt, so that one is read from the keyboard state.
TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// In a key message just Alt is part of the data; Shift and Ctrl come from the keyboard state.
TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (keyData & KF_ALTDOWN_BIT) s.Include(ssAlt);
  return s;
}

// Checks the remembered control against the window that really holds the mouse and forgets it when
// the system has moved the capture elsewhere.
TControl* GetCaptureControl() {
  if (captureControl) {
    auto* w = dynamic_cast<TWinControl*>(captureControl);
    // Handle() would create a missing window, so HandleAllocated is asked first.
    HWND h = w ? (w->HandleAllocated() ? w->Handle() : nullptr)
               : (captureControl->Parent() && captureControl->Parent()->HandleAllocated()
                      ? captureControl->Parent()->Handle() : nullptr);
    if (!h || GetCapture() != h) captureControl = nullptr;
  }
  return captureControl;
}

void SetCaptureControl(TControl* control) {
  // The window losing the mouse gets WM_CAPTURECHANGED, which cancels a drag that runs on it.
  ReleaseCapture();
  captureControl = nullptr;
  if (!control) return;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    SetCapture(w->Handle());
  } else if (control->Parent()) {
    SetCapture(control->Parent()->Handle());
  } else {
    // A windowless control without a parent has no window to capture with, so nothing is recorded.
    return;
  }
  captureControl = control;
}

// Climbs to the topmost parent and returns null when that isn't a form. For a parentless form the
// result is the form itself.
TCustomForm* GetParentForm(TControl* control) {
  while (control && control->Parent()) control = control->Parent();
  return dynamic_cast<TCustomForm*>(control);
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
  auto it = HandleMap().find(hwnd);
  return it == HandleMap().end() ? nullptr : it->second;
}

// Climbs from an inner window that has no control of its own to the nearest one that has.
TWinControl* FindControl(HWND hwnd) {
  while (hwnd) {
    if (TWinControl* c = TWinControl::FromHandle(hwnd)) return c;
    hwnd = GetParent(hwnd);
  }
  return nullptr;
}

// Takes a screen position. A child found under the point wins over the window itself.
TControl* FindDragTarget(TPoint pos, bool allowDisabled) {
  TWinControl* window = FindControl(WindowFromPoint(pos));
  if (!window) return nullptr;
  TControl* child = window->ControlAtPos(window->ScreenToClient(pos), allowDisabled);
  return child ? child : window;
}

// ---- size constraints ---------------------------------------------------------------------------------

void TSizeConstraints::Assign(TPersistent* source) {
  auto* c = dynamic_cast<TSizeConstraints*>(source);
  if (!c) return TPersistent::Assign(source);
  // Copied directly, because the setters adjust the opposite limit: raising a minimum above the
  // old maximum would change that maximum halfway through.
  minWidth_ = c->minWidth_;
  minHeight_ = c->minHeight_;
  maxWidth_ = c->maxWidth_;
  maxHeight_ = c->maxHeight_;
  Changed();
}

// 0 means no limit and negative values become 0. The limit set last wins: with a maximum of 100, a
// new minimum of 150 raises the maximum to 150.
void TSizeConstraints::SetMinWidth(int v) {
  minWidth_ = std::max(v, 0);
  if (maxWidth_ > 0 && maxWidth_ < minWidth_) maxWidth_ = minWidth_;
  Changed();
}

void TSizeConstraints::SetMinHeight(int v) {
  minHeight_ = std::max(v, 0);
  if (maxHeight_ > 0 && maxHeight_ < minHeight_) maxHeight_ = minHeight_;
  Changed();
}

// The mirror case: with a minimum of 150, a new maximum of 100 lowers the minimum to 100. A
// maximum of 0 lifts the limit and leaves the minimum alone.
void TSizeConstraints::SetMaxWidth(int v) {
  maxWidth_ = std::max(v, 0);
  if (maxWidth_ > 0 && maxWidth_ < minWidth_) minWidth_ = maxWidth_;
  Changed();
}

void TSizeConstraints::SetMaxHeight(int v) {
  maxHeight_ = std::max(v, 0);
  if (maxHeight_ > 0 && maxHeight_ < minHeight_) minHeight_ = maxHeight_;
  Changed();
}

void TSizeConstraints::Changed() {
  // Ignored while the control is loading, when the limits arrive one at a time.
  if (control_ && !control_->ComponentState().Contains(csLoading)) control_->ConstraintsChanged();
}

void TSizeConstraints::Publish(TPublisher<TSizeConstraints>& p) {
  p.Integer("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
  p.Integer("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
  p.Integer("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0);
  p.Integer("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

// ---- control canvas -------------------------------------------------------------------------------------

void TControlCanvas::CreateHandle() {
  // A windowed control draws in its own window. A windowless one borrows its parent's, with the
  // origin moved to its upper left corner and the drawing clipped to its size.
  auto* win = dynamic_cast<TWinControl*>(control_);
  TWinControl* host = win ? win : control_->Parent();
  if (host && host->HandleAllocated()) {
    window_ = host->Handle();
    ownDC_ = GetDCEx(window_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (!win) {
      SetViewportOrgEx(ownDC_, control_->Left(), control_->Top(), nullptr);
      IntersectClipRect(ownDC_, 0, 0, control_->Width(), control_->Height());
    }
    memoryDC_ = false;
  } else {
    // No window yet: a memory context serves for measuring text.
    ownDC_ = CreateCompatibleDC(nullptr);
    memoryDC_ = true;
  }
  SetHandle(ownDC_);
}

// Detaches the context from the canvas before giving it back, and does that in the way it was
// obtained: a memory context is deleted, a window's context is released.
void TControlCanvas::FreeHandle() {
  if (!ownDC_) return;
  if (HandleAllocated()) SetHandle(nullptr);
  if (memoryDC_) DeleteDC(ownDC_);
  else ReleaseDC(window_, ownDC_);
  ownDC_ = nullptr;
  window_ = nullptr;
}

// ---- TControl -----------------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner), constraints_(new TSizeConstraints(this)), font_(new TFont) {
  // Messages, including those sent with Perform, go through this replaceable method pointer, so a
  // hook put there sees them before WndProc.
  WindowProc = TWndMethod(this, &TControl::WndProc);
  font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
}

// Clears the places that may still point here, the capture, the drag, the destroy watches and the
// parent's list, before the memory goes.
TControl::~TControl() {
  if (captureControl == this) captureControl = nullptr;
  TControlDrag::Forget(this);
  NotifyControlDestroying(this);
  if (parent_) parent_->RemoveControl(this);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::SetParentComponent(TComponent* value) {
  if (auto* w = dynamic_cast<TWinControl*>(value)) SetParent(w);
}

// Leaves the old parent before joining the new one, so the control isn't in two lists at once.
// Null just removes it, and the control itself as parent raises an exception.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation(SControlParentSetToSelf);
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

// Fetches the parent's settings again, since they may have been read after this control joined it.
// The anchor margins are then taken from the loaded positions.
void TControl::Loaded() {
  TComponent::Loaded();
  if (parent_) {
    Perform(CM_PARENTCOLORCHANGED);
    Perform(CM_PARENTFONTCHANGED);
    Perform(CM_PARENTSHOWHINTCHANGED);
    Perform(CM_PARENTCTL3DCHANGED);
  }
  UpdateAnchorRules();
  RequestAlign();
}

// The maximum is applied before the minimum, so the minimum wins if they clash, and 0 means no
// limit. With 50 to 200, a width of 20 becomes 50 and 300 becomes 200. ConstrainedResize may
// change the limits for this call.
void TControl::Constrain(int& width, int& height) {
  auto limit = [](int v, int lo, int hi) {
    if (hi > 0 && v > hi) v = hi;
    if (lo > 0 && v < lo) v = lo;
    return v;
  };
  int minWidth = constraints_->MinWidth(), minHeight = constraints_->MinHeight();
  int maxWidth = constraints_->MaxWidth(), maxHeight = constraints_->MaxHeight();
  ConstrainedResize(minWidth, minHeight, maxWidth, maxHeight);
  width = limit(width, minWidth, maxWidth);
  height = limit(height, minHeight, maxHeight);
}

void TControl::SetBoundsFields(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

// OnCanResize is asked first and the limits come second, so the handler's answer is limited too. A
// refusal puts the current size back.
void TControl::CheckNewSize(int& width, int& height) {
  if ((width != width_ || height != height_) && OnCanResize) {
    bool resize = true;
    int newWidth = width;
    int newHeight = height;
    OnCanResize(this, newWidth, newHeight, resize);
    width = resize ? newWidth : width_;
    height = resize ? newHeight : height_;
  }
  Constrain(width, height);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  CheckNewSize(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  // Marks the old rectangle for repainting, and after the fields change the new one, because the
  // control may leave one area and cover another.
  InvalidateControl(visible_, false);
  SetBoundsFields(left, top, width, height);
  InvalidateControl(visible_, false);
  // Moves made by the layout keep the recorded margins; a move from outside sets new ones.
  if (!anchorMove_) UpdateAnchorRules();
  RequestAlign();
  if (resized && !ComponentState().Contains(csLoading)) Resize();
}

TRect TControl::ClientRect() { return Rect(0, 0, width_, height_); }

void TControl::SetClientSize(int width, int height) {
  TRect r = ClientRect();
  SetBounds(left_, top_, width_ - RectWidth(r) + width, height_ - RectHeight(r) + height);
}

// Adds up the positions until a windowed ancestor with a window can ask the system.
TPoint TControl::ClientOrigin() {
  if (!parent_) return Point(left_, top_);
  TPoint p = parent_->ClientOrigin();
  return Point(p.x + left_, p.y + top_);
}

TPoint TControl::ClientToScreen(TPoint p) {
  TPoint o = ClientOrigin();
  return Point(p.x + o.x, p.y + o.y);
}

TPoint TControl::ScreenToClient(TPoint p) {
  TPoint o = ClientOrigin();
  return Point(p.x - o.x, p.y - o.y);
}

// Converts p to the coordinates of an ancestor, the direct parent if none is given. Raises an
// exception when the chain ends without meeting it.
TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) {
  if (!parent) parent = parent_;
  TControl* c = this;
  while (c && c != parent) {
    p.x += c->left_;
    p.y += c->top_;
    c = c->parent_;
  }
  if (!c) throw EInvalidOperation(Format(SParentRequired, {Name()}));
  return p;
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  TAlign old = align_;
  align_ = align;
  // Each alignment brings its matching anchors and replaces those set before: alTop gives left,
  // top and right, while alNone goes back to left and top.
  anchors_ = align == alNone ? TAnchors{akLeft, akTop} : align == alTop ? TAnchors{akLeft, akTop, akRight}
             : align == alBottom ? TAnchors{akLeft, akRight, akBottom} : align == alLeft ? TAnchors{akLeft, akTop, akBottom}
             : align == alRight ? TAnchors{akRight, akTop, akBottom} : TAnchors{akLeft, akTop, akRight, akBottom};
  if (old != alNone || align != alNone) {
    if (parent_) parent_->AlignControl(this);
  }
}

void TControl::SetAnchors(TAnchors anchors) {
  if (anchors == anchors_) return;
  anchors_ = anchors;
  UpdateAnchorRules();
}

// Records the distances to the parent's edges and the parent's size, for ApplyAnchors. In a parent
// 200 wide, a control at 150 with width 40 has a right margin of 10. Without a parent the record
// stays invalid.
void TControl::UpdateAnchorRules() {
  anchorRules_.valid = false;
  if (!parent_ || anchorMove_) return;
  TRect pr = parent_->ClientRect();
  anchorRules_ = AnchorRules{left_, top_, RectWidth(pr) - (left_ + width_), RectHeight(pr) - (top_ + height_),
                             width_, height_, RectWidth(pr), RectHeight(pr), true};
}

// A control with plain left and top anchors and no alignment doesn't affect the layout, so the
// parent skips the alignment but still hears of the new bounds.
void TControl::RequestAlign() {
  if (!parent_) return;
  if (align_ != alNone || !(anchors_ == TAnchors{akLeft, akTop})) parent_->AlignControl(this);
  parent_->ControlBoundsChanged(this);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  VisibleChanging();
  visible_ = visible;
  Perform(CM_VISIBLECHANGED, visible);
  // Showing or hiding an aligned control frees or takes space, so its siblings are laid out again.
  if (align_ != alNone && parent_) parent_->AlignControl(this);
  if (parent_) parent_->ControlBoundsChanged(this);
}

// The parents are asked first to bring the control into view, then it becomes visible itself.
void TControl::Show() {
  if (parent_) parent_->ShowControl(this);
  SetVisible(true);
}

// Passes the request up with this control as the subject, so each parent hears about its own
// direct child.
void TWinControl::ShowControl(TControl* control) {
  if (Parent()) Parent()->ShowControl(this);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Perform(CM_ENABLEDCHANGED);
}

bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

// Looks at the flags of the whole parent chain and doesn't ask whether a window exists.
bool TControl::IsEnabledAndShowing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_ || !c->enabled_) return false;
  return true;
}

void TControl::SetColor(TColor color) {
  // Setting the colour it already has still ends the following of the parent's colour.
  if (color == color_) {
    parentColor_ = false;
    return;
  }
  color_ = color;
  parentColor_ = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
  if (v == parentColor_) return;
  parentColor_ = v;
  if (v && parent_) Perform(CM_PARENTCOLORCHANGED);
}

// A change of the font ends the following of the parent's font.
void TControl::FontChanged(TObject*) {
  parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool v) {
  if (v == parentFont_) return;
  parentFont_ = v;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED);
}

// SetColor clears parentColor_, so the flag is set again afterwards; without that the control
// would follow its parent just once. The font and hint handlers below do the same.
void TControl::CMParentColorChanged(TMessage& m) {
  if (!parentColor_ || !parent_) return;
  SetColor(parent_->Color());
  parentColor_ = true;
}

void TControl::CMParentFontChanged(TMessage& m) {
  if (!parentFont_ || !parent_) return;
  font_->Assign(parent_->Font());
  parentFont_ = true;
}

void TControl::CMParentShowHintChanged(TMessage& m) {
  if (!parentShowHint_ || !parent_) return;
  SetShowHint(parent_->ShowHint());
  parentShowHint_ = true;
}

void TControl::SetShowHint(bool v) {
  parentShowHint_ = false;
  if (v == showHint_) return;
  showHint_ = v;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  if (v == parentShowHint_) return;
  parentShowHint_ = v;
  if (v && parent_) Perform(CM_PARENTSHOWHINTCHANGED);
}

TClass PopupMenuClass() { return TPopupMenu::StaticClass(); }

TPopupMenu* TControl::PopupMenu() const { return static_cast<TPopupMenu*>(popupMenu_); }

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == popupMenu_) return;
  // Leaves the old menu's notification list before joining the new one's; Notification clears the
  // pointer when the menu is freed.
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::SetPopupMenuComponent(TComponent* menu) { SetPopupMenu(ObjectAs<TPopupMenu>(menu)); }

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  Perform(CM_CURSORCHANGED);
}

AnsiString TControl::GetText() { return text_; }

// The comparison uses GetText, which for a control with a window reads the window's own text.
// Setting equal text sends no CM_TEXTCHANGED.
void TControl::SetText(const AnsiString& s) {
  if (GetText() == s) return;
  SetTextValue(s);
  Perform(CM_TEXTCHANGED);
}

// Calls the window method directly, without the message queue, so it also reaches controls that
// have no window. The result is 0 unless a handler sets it.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

// ---- control drag -----------------------------------------------------------------------------------------

TControlDrag::TControlDrag(TControl* source, int threshold) : source_(source), threshold_(threshold) {
  GetCursorPos(&startPos_);
  pos_ = startPos_;
  savedCursor_ = GetCursor();
}

void TControlDrag::Start(TControl* source, bool immediate, int threshold) {
  // Becomes current before the handler runs, so OnStartDrag already sees the control as dragging
  // and may end the drag.
  current_.reset(new TControlDrag(source, threshold));
  TControlDrag* drag = current_.get();
  TDragObject* object = nullptr;
  try {
    source->DoStartDrag(object);
  } catch (...) {
    // The handler may have ended this drag or begun another before it threw, so just this one is
    // cleared.
    if (Current() == drag) current_.reset();
    throw;
  }
  if (Current() != drag) return;  // the handler ended it
  if (!object) {
    // The default object wraps the source control and is freed with the drag; an object from the
    // handler isn't owned here.
    drag->ownObject_.reset(new TDragControlObject(source));
    object = drag->ownObject_.get();
  }
  drag->object_ = object;
  source->controlState_.Exclude(csLButtonDown);  // the press belongs to the drag now
  source->controlState_.Exclude(csClicked);
  source->SetMouseCapture(true);
  // Set after the capture, so that the WM_CAPTURECHANGED caused by taking the mouse isn't read as
  // a cancelled drag.
  drag->captureWindow_ = GetCapture();
  // An immediate drag skips the threshold and asks the target at the starting point.
  if (immediate) {
    drag->started_ = true;
    drag->MoveTo(drag->startPos_);
  }
}

// With the default drag object the event handlers receive the source control itself, otherwise the
// object from OnStartDrag.
TObject* TControlDrag::SourceObject() const {
  auto* controlObject = dynamic_cast<TDragControlObject*>(object_);
  return controlObject ? static_cast<TObject*>(controlObject->Control()) : object_;
}

// Sends DragOver in the target's own client coordinates. No target counts as a refusal.
bool TControlDrag::AskTarget(TDragState state) {
  if (!target_) return false;
  TPoint p = target_->ScreenToClient(pos_);
  bool accept = false;
  target_->DragOver(SourceObject(), p.x, p.y, state, accept);
  return accept;
}

void TControlDrag::SetTarget(TControl* target, TPoint pos) {
  if (target != target_) {
    AskTarget(dsDragLeave);  // at the last point
    // A handler may end the drag, which frees this object. Here the pointer is just compared, and
    // no member may be touched once it differs.
    if (Current() != this) return;
    target_ = target;
    accepted_ = false;
    // Moved on after the leave and before the enter, so the old target hears its last point and
    // the new one its first.
    pos_ = pos;
    AskTarget(dsDragEnter);
  }
  pos_ = pos;
}

// Until the threshold is reached on one axis the position is just remembered: with a threshold of
// 4, a move of (3, 3) waits and (4, 0) starts the drag.
void TControlDrag::MoveTo(TPoint pos) {
  if (!started_ && std::abs(pos.x - startPos_.x) < threshold_ && std::abs(pos.y - startPos_.y) < threshold_) {
    pos_ = pos;
    return;
  }
  started_ = true;
  SetTarget(FindDragTarget(pos, false), pos);
  if (Current() != this) return;
  accepted_ = AskTarget(dsDragMove);
  if (Current() != this) return;
  SetCursor(CursorHandleOf(object_->GetDragCursor(accepted_, pos.x, pos.y)));
}

void TControlDrag::Done(bool drop) {
  if (Current() != this) return;
  // The drag stops being current before its events run, so Dragging() is false and a nested call
  // returns at the check above. The local pointer keeps the object alive until the end.
  std::unique_ptr<TControlDrag> self = std::move(current_);
  // Lets Forget reach a drag whose end is running. The outer value is put back because a handler
  // may start and finish another drag.
  TControlDrag* outer = std::exchange(finishing_, this);
  try {
    Finish(drop);
  } catch (...) {
    finishing_ = outer;
    throw;
  }
  finishing_ = outer;
}

void TControlDrag::Finish(bool drop) {
  if (started_ && target_ && source_) AskTarget(dsDragLeave);
  SetCursor(savedCursor_);
  // The leave handler above may have freed the source, and then no further event follows.
  if (!source_) return;
  // The mouse is given back before the drop runs.
  if (source_->MouseCapture()) source_->SetMouseCapture(false);
  const bool accepted = drop && started_ && target_ && accepted_;
  TPoint p = accepted ? target_->ScreenToClient(pos_) : source_->ScreenToClient(pos_);
  TControl* target = accepted ? target_ : nullptr;
  if (target) target->DragDrop(SourceObject(), p.x, p.y);
  // The drop may free the source or the target. Forget then clears source_ or target_, so a freed
  // target no longer equals target_ and null is reported in its place.
  if (source_) source_->DoEndDrag(target == target_ ? target : nullptr, p.x, p.y);
}

void TControlDrag::Forget(TControl* control) {
  // Covers the running drag and the one whose end is under way, since either may point to the
  // control.
  for (TControlDrag* drag : {Current(), finishing_}) {
    if (!drag) continue;
    if (drag->target_ == control) drag->target_ = nullptr;
    if (drag->source_ == control) drag->source_ = nullptr;
  }
  // Ends the running drag only if it has just lost its source. A drag that merely lost its target
  // goes on.
  if (!current_ || current_->source_) return;
  std::unique_ptr<TControlDrag> drag = std::move(current_);
  SetCursor(drag->savedCursor_);
  // Released only if the drag's window still holds the mouse, so as not to take it from another
  // window.
  if (GetCapture() == drag->captureWindow_) ReleaseCapture();
}

bool TControlDrag::CaptureMessage(TWinControl* window, TMessage& m) {
  TControlDrag* drag = Current();
  if (!drag || !drag->captureWindow_ || !window->HandleAllocated() || window->Handle() != drag->captureWindow_)
    return false;
  switch (m.Msg) {
    case WM_MOUSEMOVE: drag->MoveTo(window->ClientToScreen(m.Pos())); return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      TPoint pos = window->ClientToScreen(m.Pos());
      // A release at a new place counts as a move first, so the drop goes to the control under the
      // mouse now.
      if (pos.x != drag->pos_.x || pos.y != drag->pos_.y) drag->MoveTo(pos);
      // The handlers run by the move may have ended the drag already.
      if (Current() == drag) drag->Done(true);
      return true;
    }
    // Further button messages are swallowed, so a second button causes no clicks during a drag.
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
      return true;
    case CN_KEYDOWN:
      if (m.WParam != VK_ESCAPE) return false;
      // Reports the key as taken, as CNKeyDown does for handled keys.
      m.Result = 1;
      drag->Done(false);
      return true;
    // Losing the mouse cancels the drag, but the message still goes on to the normal handling.
    case WM_CAPTURECHANGED:
      drag->Done(false);
      return false;
    default: return false;
  }
}

TCursor TDragControlObject::GetDragCursor(bool accepted, int, int) { return accepted ? control_->DragCursor() : crNo; }

void TControl::BeginDrag(bool immediate, int threshold) {
  // A form can be dragged in dock mode but not in the ordinary one.
  if (dynamic_cast<TCustomForm*>(this) && dragKind_ != dkDock) throw EInvalidOperation(SCannotDragForm);
  // Cancels a running drag first, so that its source gets OnEndDrag before the new one starts.
  if (TControlDrag* running = TControlDrag::Current()) running->Done(false);
  // A negative threshold stands for the system's drag distance.
  TControlDrag::Start(this, immediate, threshold < 0 ? GetSystemMetrics(SM_CXDRAG) : threshold);
}

void TControl::EndDrag(bool drop) {
  if (Dragging()) TControlDrag::Current()->Done(drop);
}

bool TControl::Dragging() const {
  TControlDrag* drag = TControlDrag::Current();
  return drag && drag->Source() == this;
}

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  // Without a handler the control refuses. With one, accept starts as true, and the handler has to
  // clear it to refuse.
  accept = static_cast<bool>(OnDragOver);
  if (accept) OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::WndProc(TMessage& m) {
  // In automatic mode the press starts a drag and isn't handled as a mouse press. At design time
  // it stays an ordinary press.
  if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && dragMode_ == dmAutomatic &&
      !ComponentState().Contains(csDesigning))
    return BeginDrag(true);
  if (IsMouseMsg(m.Msg) && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) controlState_.Include(csLButtonDown);
    else if (m.Msg == WM_LBUTTONUP) controlState_.Exclude(csLButtonDown);
  }
  Dispatch(m);
}

// Picks the handler by message number. Derived classes take their own messages first and pass the
// rest up to here, where unknown ones reach DefaultHandler.
void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: return WMLButtonDown(m);
    case WM_RBUTTONDOWN: return WMRButtonDown(m);
    case WM_MBUTTONDOWN: return WMMButtonDown(m);
    case WM_LBUTTONDBLCLK: return WMLButtonDblClk(m);
    case WM_LBUTTONUP: return WMLButtonUp(m);
    case WM_RBUTTONUP: return WMRButtonUp(m);
    case WM_MBUTTONUP: return WMMButtonUp(m);
    case WM_MOUSEMOVE: return WMMouseMove(m);
    case WM_MOUSEWHEEL: return WMMouseWheel(m);
    case CM_ENABLEDCHANGED: return CMEnabledChanged(m);
    case CM_VISIBLECHANGED: return CMVisibleChanged(m);
    case CM_FONTCHANGED: return CMFontChanged(m);
    case CM_COLORCHANGED: return CMColorChanged(m);
    case CM_TEXTCHANGED: return CMTextChanged(m);
    case CM_PARENTFONTCHANGED: return CMParentFontChanged(m);
    case CM_PARENTCOLORCHANGED: return CMParentColorChanged(m);
    case CM_PARENTSHOWHINTCHANGED: return CMParentShowHintChanged(m);
    case CM_MOUSEENTER: return CMMouseEnter(m);
    case CM_MOUSELEAVE: return CMMouseLeave(m);
    case CM_HITTEST: return CMHitTest(m);
  }
  DefaultHandler(m);
}

// Serves text messages from text_ for a control without a window; a null pointer sets an empty
// text.
void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(text_.size()); break;
    case WM_SETTEXT: text_ = m.LParam ? reinterpret_cast<const char*>(m.LParam) : ""; m.Result = 1; break;
  }
}

// The shift argument adds what the key word can't tell, such as ssDouble for a double click.
void TControl::DoMouseDown(TMessage& m, TMouseButton button, TShiftState shift) {
  if (!controlStyle_.Contains(csNoStdEvents)) MouseDown(button, KeysToShiftState(m.WParam) + shift, m.XPos(), m.YPos());
}

void TControl::DoMouseUp(TMessage& m, TMouseButton button) {
  if (!controlStyle_.Contains(csNoStdEvents)) MouseUp(button, KeysToShiftState(m.WParam), m.XPos(), m.YPos());
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool capture) {
  if (capture == MouseCapture()) return;
  SetCaptureControl(capture ? this : nullptr);
}

void TControl::WMLButtonDown(TMessage& m) {
  DefaultHandler(m);
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
  // Set before the OnMouseDown event, so a drag begun in its handler can clear the flag and no
  // click follows the release.
  if (controlStyle_.Contains(csClickEvents)) controlState_.Include(csClicked);
  DoMouseDown(m, mbLeft, {});
}

void TControl::WMRButtonDown(TMessage& m) {
  DefaultHandler(m);
  DoMouseDown(m, mbRight, {});
}

void TControl::WMMButtonDown(TMessage& m) {
  DefaultHandler(m);
  DoMouseDown(m, mbMiddle, {});
}

// Doesn't set csClicked, so the release that ends a double click raises no second OnClick.
// OnDblClick comes before OnMouseDown.
void TControl::WMLButtonDblClk(TMessage& m) {
  DefaultHandler(m);
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (controlStyle_.Contains(csClickEvents)) DblClick();
  DoMouseDown(m, mbLeft, {ssDouble});
}

void TControl::WMLButtonUp(TMessage& m) {
  DefaultHandler(m);
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(false);
  if (controlState_.Contains(csClicked)) {
    // Cleared before Click runs. Since the mouse was captured, the release may lie outside the
    // control, and then there is no click. OnClick comes before OnMouseUp.
    controlState_.Exclude(csClicked);
    if (PtInRect(ClientRect(), m.Pos())) Click();
  }
  DoMouseUp(m, mbLeft);
}

void TControl::WMRButtonUp(TMessage& m) {
  DefaultHandler(m);
  DoMouseUp(m, mbRight);
}

void TControl::WMMButtonUp(TMessage& m) {
  DefaultHandler(m);
  DoMouseUp(m, mbMiddle);
}

void TControl::WMMouseMove(TMessage& m) {
  DefaultHandler(m);
  if (!controlStyle_.Contains(csNoStdEvents)) MouseMove(KeysToShiftState(m.WParam), m.XPos(), m.YPos());
}

void TControl::WMMouseWheel(TMessage& m) {
  // Wheel messages carry screen coordinates, which go to the events unconverted.
  TPoint screen{m.XPos(), m.YPos()};
  // The signed cast keeps the direction: a high word of 0xFF88 is -120, not 65416.
  int delta = static_cast<std::int16_t>(HIWORD(m.WParam));
  if (DoMouseWheel(KeysToShiftState(LOWORD(m.WParam)), delta, screen)) m.Result = 1;
  else DefaultHandler(m);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  if (handled) return true;
  // Fine wheels report parts of a step, so the parts are summed until WHEEL_DELTA (120) is
  // reached: three turns of 40 give one step, one of 240 gives two. Without a full step the result
  // is false; with several, the last one decides.
  wheelAccumulator_ += wheelDelta;
  while (wheelAccumulator_ <= -WHEEL_DELTA || wheelAccumulator_ >= WHEEL_DELTA) {
    bool down = wheelAccumulator_ < 0;
    wheelAccumulator_ += down ? WHEEL_DELTA : -WHEEL_DELTA;
    handled = down ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
  }
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mousePos, handled);
  return handled;
}

void TControl::CMMouseEnter(TMessage& m) {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage& m) {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetBiDiMode(TBiDiMode mode) {
  if (mode == biDiMode_) return;
  biDiMode_ = mode;
  Invalidate();
}

UINT TControl::DrawTextBiDiModeFlags(UINT flags) const {
  // Swaps left and right alignment: DT_RIGHT is added when missing and removed when set. Centred
  // text stays centred.
  if (UseRightToLeftAlignment() && !(flags & DT_CENTER)) flags ^= DT_RIGHT;
  if (UseRightToLeftReading()) flags |= DT_RTLREADING;
  return flags;
}

// A windowless control marks its rectangle in the parent's window. Passing true for isVisible
// covers the area even when visible_ is already false.
void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
  if ((isVisible || visible_) && parent_ && parent_->HandleAllocated()) {
    TRect r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, !(isOpaque || controlStyle_.Contains(csOpaque)));
  }
}

void TControl::Invalidate() { InvalidateControl(visible_, controlStyle_.Contains(csOpaque)); }

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// The end of controls_ is the front: painting runs from the start and hit testing from the end.
// For a windowed control the system's own order is changed to match.
void TControl::SetZOrder(bool topMost) {
  if (!parent_) return;
  auto& list = parent_->controls_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (topMost) list.push_back(this);
  else list.insert(list.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->Handle(), topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

void TControl::BringToFront() { SetZOrder(true); }
void TControl::SendToBack() { SetZOrder(false); }

void TControl::ChangeScale(int m, int d) {
  if (m == d) return;
  // Scales by m / d with rounding: 100 at 120 / 96 becomes 125.
  SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), MulDiv(width_, m, d), MulDiv(height_, m, d));
  // A font taken from the parent is left alone, since it follows the parent's own scaled font.
  if (!parentFont_) font_->SetHeight(MulDiv(font_->Height(), m, d));
}

void TControl::Publish(TPublisher<TControl>& p) {
  p.Enum("BiDiMode", &TControl::BiDiMode, &TControl::SetBiDiMode).Default(bdLeftToRight);
  p.Integer("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Default(0);
  p.Integer("Left", &TControl::Left, &TControl::SetLeft);
  p.Integer("Top", &TControl::Top, &TControl::SetTop);
  p.Integer("Width", &TControl::Width, &TControl::SetWidth);
  p.Integer("Height", &TControl::Height, &TControl::SetHeight);
  p.Enum("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
  p.Set("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Object("Constraints", &TControl::Constraints, &TControl::SetConstraints);
  p.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
  p.Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
  p.String("Hint", &TControl::Hint, &TControl::SetHint);
  p.Bool("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
  p.Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Stored(false);
  p.Bool("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
  p.Event("OnResize", &TControl::OnResize);
  p.Event("OnCanResize", &TControl::OnCanResize);
}

// ---- TWinControl ----------------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(new TBrush) {
  brush_->SetColor(Color());
}

TWinControl::~TWinControl() {
  // From here on the window's messages go to its window procedure only (see StdWndProc).
  Destroying();
  // Leave the form's focus and the parent while this is still a windowed control (the tab order too).
  if (TCustomForm* form = GetParentForm(this); form && form != this) form->DefocusControl(this, true);
  NotifyControlDestroying(this);
  // Unless the parent is itself being destroyed, RemoveControl also destroys this control's
  // window. In the other case the code below does it.
  if (Parent()) Parent()->RemoveControl(this);
  DestroyControls();
  // The window goes while it is still mapped to this control: its class sees WM_NCDESTROY and frees its state.
  if (handle_) DestroyWindow(handle_);
  // handle_ is null once WM_NCDESTROY has been seen. Otherwise the map entry goes here, so that it
  // can't lead to a freed control.
  if (handle_) WindowDestroyed();
}

void TWinControl::DestroyControls() {
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    // Taking the child out first shortens the list, which ends the loop, and leaves the child's
    // destructor without a parent to report to.
    RemoveControl(c);
    c->Free();
  }
}

// Creates a missing window and its parents' windows; HandleAllocated is the way to ask without
// creating.
HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  if (Parent()) Parent()->HandleNeeded();
  // Checked again because the parent's CreateHandle also makes the windows of its children and may
  // have made this one.
  if (!handle_) CreateHandle();
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  CreateWnd();
  CreateChildHandles();
}

void TWinControl::CreateChildHandles() {
  // Walks a copy, since creating a window runs handlers that may change controls_.
  for (TControl* c : std::vector<TControl*>(controls_))
    if (auto* w = dynamic_cast<TWinControl*>(c); w && !w->handle_) w->CreateHandle();
}

// Describes the window to create. ClientRect also calls it to work out the frame of a control that
// has no window yet, so it has to work without one.
void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = text_;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // Containers don't paint over their children's windows, and the system's dialog functions look
  // inside them for tab stops.
  if (controlStyle_.Contains(csAcceptsControls)) {
    p.Style |= WS_CLIPCHILDREN;
    p.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (Visible()) p.Style |= WS_VISIBLE;
  if (!Enabled()) p.Style |= WS_DISABLED;
  if (tabStop_) p.Style |= WS_TABSTOP;
  p.X = left_;
  p.Y = top_;
  p.Width = width_;
  p.Height = height_;
  // A control without a parent control can still live in a foreign window set by SetParentWindow.
  p.WndParent = Parent() ? Parent()->Handle() : parentWindow_;
  // The system sends double-click messages only to window classes with CS_DBLCLKS; without it a
  // second press arrives as a normal one.
  p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | (controlStyle_.Contains(csDoubleClicks) ? static_cast<UINT>(CS_DBLCLKS) : 0u);
  p.WindowClass.lpfnWndProc = &TWinControl::StdWndProc;
  p.WindowClass.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
  p.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if (!p.WndParent && (p.Style & WS_CHILD)) throw EInvalidOperation(Format(SParentRequired, {Name()}));
  WNDCLASS existing;
  if (!GetClassInfo(HInstance, p.WinClassName.c_str(), &existing) || existing.lpfnWndProc != p.WindowClass.lpfnWndProc) {
    if (existing.lpfnWndProc) UnregisterClass(p.WinClassName.c_str(), HInstance);
    p.WindowClass.lpszClassName = p.WinClassName.c_str();
    if (!RegisterClass(p.WindowClass)) throw EOutOfResources(SWindowClass);
  }
  controlState_.Include(csCreating);
  // Saved and put back because creating one window can lead to creating another before this one is
  // done.
  TWinControl* previous = creationControl;
  creationControl = this;
  try {
    CreateWindowHandle(p);
  } catch (...) {
    creationControl = previous;
    controlState_.Exclude(csCreating);
    throw;
  }
  creationControl = previous;
  controlState_.Exclude(csCreating);
  if (!handle_) throw EOutOfResources(SWindowCreate);
  // Reads back the bounds the system really gave the window.
  UpdateBounds();
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  // A fresh number for each child window; NotifyingWindow relies on it to find the sender of
  // WM_MEASUREITEM.
  auto id = (p.Style & WS_CHILD) ? reinterpret_cast<HMENU>(++lastChildId) : nullptr;
  HWND h = CreateWindowEx(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                          p.Height, p.WndParent, id, HInstance, p.Param);
  // StdWndProc normally stores the handle during creation. This covers a window whose messages
  // didn't pass through it.
  if (h && !handle_) {
    handle_ = h;
    HandleMap()[h] = this;
  }
}

LRESULT TWinControl::StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = FromHandle(hwnd);
  if (!c) {
    if (!creationControl) return DefWindowProc(hwnd, msg, wParam, lParam);
    c = creationControl;
    // The first message of a new window arrives before CreateWindowEx returns and binds it to the
    // waiting control. Clearing the pointer keeps a second unknown window from taking the same
    // control.
    creationControl = nullptr;
    c->handle_ = hwnd;
    HandleMap()[hwnd] = c;
  }
  if (c->ComponentState().Contains(csDestroying)) {
    // A control being freed takes no part in its window's last messages.
    LRESULT result = CallWindowProc(c->defWndProc_, hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) c->WindowDestroyed();
    return result;
  }
  TMessage m{msg, wParam, lParam, 0};
  // Exceptions must not pass through the system code that calls this function, so they are
  // reported here.
  try {
    c->WindowProc(m);
  } catch (...) {
    HandleControlException();
  }
  return m.Result;
}

void TWinControl::WindowDestroyed() {
  HandleMap().erase(handle_);
  handle_ = nullptr;
}

// Children go first, one by one, because the system would take their windows along with the
// parent's before DestroyWnd could save their text.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // While a window exists it holds the text. The copy becomes the caption when CreateParams
  // prepares the next window.
  text_ = GetText();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  controlState_.Include(csDestroyingHandle);
  // Kept in a local variable, since handling WM_NCDESTROY sets handle_ to null during
  // DestroyWindow.
  HWND h = handle_;
  DestroyWindow(h);
  HandleMap().erase(h);
  handle_ = nullptr;
  controlState_.Exclude(csDestroyingHandle);
}

// Makes the window again so that changed creation settings take effect. UpdateShowing does it for
// a visible control; a hidden one is made explicitly if its parent has a window. The focus returns
// if the control had it.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  bool wasFocused = Focused();
  DestroyHandle();
  UpdateShowing();
  if (!handle_ && (!Parent() || Parent()->HandleAllocated())) HandleNeeded();
  if (wasFocused && handle_) ::qz::SetFocus(handle_);
}

void TWinControl::WMNCDestroy(TMessage& m) {
  // Runs before the handle is forgotten, since the default handler needs it.
  DefaultHandler(m);
  WindowDestroyed();
}

void TWinControl::SetParentWindow(HWND window) {
  // A parent control takes precedence, and then the foreign window is ignored.
  if (Parent() || window == parentWindow_) return;
  DestroyHandle();
  parentWindow_ = window;
  UpdateShowing();
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  control->parent_ = this;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(w);
    // A parent that already has a window gives the new child one at once; otherwise the child
    // waits for CreateChildHandles.
    if (handle_ && !w->handle_) w->CreateHandle();
  }
  // The child takes over the new parent's colour, font, hint and 3D settings where it follows
  // them. Anchors and alignment come after that.
  control->Perform(CM_PARENTCOLORCHANGED);
  control->Perform(CM_PARENTFONTCHANGED);
  control->Perform(CM_PARENTSHOWHINTCHANGED);
  control->Perform(CM_PARENTCTL3DCHANGED);
  control->UpdateAnchorRules();
  if (control->Align() != alNone) AlignControl(control);
  control->Invalidate();
  ControlBoundsChanged(control);
}

void TWinControl::RemoveControl(TControl* control) {
  // Has to come while the control still has its parent, whose window is the one to repaint.
  control->Invalidate();
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
    // A parent being destroyed leaves the child's window to the child's own destructor.
    if (!ComponentState().Contains(csDestroying)) w->DestroyHandle();
  }
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  control->parent_ = nullptr;
  // No layout and no report of bounds for a parent that is going away.
  if (ComponentState().Contains(csDestroying)) return;
  if (control->Align() != alNone) Realign();
  ControlBoundsChanged(control);
}

// A control contains itself; a null control gives false.
bool TWinControl::ContainsControl(TControl* control) const {
  while (control && control != this) control = control->Parent();
  return control == this;
}

// Searches from the front of the stacking order, so the topmost control wins. Hidden controls are
// skipped, disabled ones too unless allowed, and a control can decline a point by answering
// CM_HITTEST with 0.
TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    TPoint p{pos.x - c->Left(), pos.y - c->Top()};
    if (PtInRect(c->ClientRect(), p) && c->Perform(CM_HITTEST, 0, MAKELPARAM(p.x, p.y)) != 0) return c;
  }
  return nullptr;
}

// Returns -1 without a parent. Otherwise it is the position in the parent's tab list, which is
// kept apart from the stacking order in controls_.
int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  auto& list = Parent()->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!Parent()) return;
  auto& list = Parent()->tabList_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The control is already out of the list here, so with four controls the range is 0 to 3 and a
  // request for 9 puts it last.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool v) {
  if (v == tabStop_) return;
  tabStop_ = v;
  // An existing window gets the changed style bit directly and isn't made again.
  if (handle_) {
    LONG style = GetWindowLong(handle_, GWL_STYLE);
    SetWindowLong(handle_, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~static_cast<LONG>(WS_TABSTOP)));
  }
}

// The control and its parents up to the form must be visible and enabled. A control outside a form
// can't take the focus this way.
bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  for (TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
    if (c == form) break;
  }
  return true;
}

// The form decides about the focus, if there is one; a control in a foreign window goes straight
// to the system function.
void TWinControl::SetFocus() {
  if (TCustomForm* form = GetParentForm(this)) form->FocusControl(this);
  else if (parentWindow_ || handle_) ::qz::SetFocus(Handle());
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

// Lists each control before the controls inside it, which gives the tab sequence across nested
// containers.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // When current isn't in the list, the start is chosen so that the first step lands on the end
  // wanted: with four controls, forward starts at 3 and steps to 0, backward starts at 0 and steps
  // to 3.
  int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
  int i = start;
  for (int step = 0; step < n; ++step) {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[i];
    // Back at the start after a full circle: no other control qualified.
    if (c == current) break;
    if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // A search that ignores tab stops stays among the direct children; one that honours them goes
  // into nested containers.
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

void TWinControl::FocusGained() {
  if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
}

// Pairs with DisableAlign and may be nested. A layout asked for meanwhile runs once, when the
// level is back at 0.
void TWinControl::EnableAlign() {
  if (alignLevel_ > 0 && --alignLevel_ == 0 && controlState_.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* control) {
  // While loading, or inside another layout, the request is just noted; Loaded or EnableAlign
  // makes up for it.
  if (ComponentState().Contains(csLoading) || alignLevel_ > 0) {
    controlState_.Include(csAlignmentNeeded);
    return;
  }
  // Moving the children asks for alignment again; the raised level turns those requests into a
  // note and so stops the recursion.
  ++alignLevel_;
  TRect r = ClientRect();
  try {
    AlignControls(control, r);
  } catch (...) {
    --alignLevel_;
    throw;
  }
  --alignLevel_;
  // Cleared last, because the moves made during this run have set the flag themselves.
  controlState_.Exclude(csAlignmentNeeded);
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  AdjustClientRect(rect);
  // The order decides who gets the corners: top and bottom controls take the full width, left and
  // right ones share the height between them. In 200 by 100 with a top control of 20, a left
  // control is 80 high. alClient gets the rest.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) DoAlign(a, control, rect);
  ApplyAnchors();
}

void TWinControl::DoAlign(TAlign align, TControl* control, TRect& rect) {
  std::vector<TControl*> list;
  for (TControl* c : controls_)
    if (c->Align() == align && c->Visible()) list.push_back(c);
  // Order of placement: alTop by top, alBottom by bottom edge from below, alLeft by left, alRight by right
  // edge from the right; the control being changed wins ties.
  auto key = [align](TControl* c) {
    switch (align) {
      case alTop: return c->Top();
      case alBottom: return -(c->Top() + c->Height());
      case alLeft: return c->Left();
      case alRight: return -(c->Left() + c->Width());
      default: return 0;
    }
  };
  std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
    int ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    return a == control && b != control;
  });
  for (TControl* c : list) {
    // Tells SetBounds to keep the recorded anchor margins.
    c->anchorMove_ = true;
    int w = RectWidth(rect), h = RectHeight(rect);
    switch (align) {
      // The height is read again after SetBounds, since constraints may have changed it; the next
      // control starts at the real edge.
      case alTop: c->SetBounds(rect.left, rect.top, w, c->Height()); rect.top += c->Height(); break;
      case alBottom: c->SetBounds(rect.left, rect.bottom - c->Height(), w, c->Height()); rect.bottom -= c->Height(); break;
      case alLeft: c->SetBounds(rect.left, rect.top, c->Width(), h); rect.left += c->Width(); break;
      case alRight: c->SetBounds(rect.right - c->Width(), rect.top, c->Width(), h); rect.right -= c->Width(); break;
      // Doesn't shrink the rectangle, so several alClient controls lie on top of each other.
      case alClient: c->SetBounds(rect.left, rect.top, w, h); break;
      default: break;
    }
    c->anchorMove_ = false;
  }
}

// Computes positions from the recorded margins and not from the current ones, so rounding doesn't
// add up over many resizes. Aligned controls and those with plain left and top anchors are
// skipped.
void TWinControl::ApplyAnchors() {
  TRect cr = ClientRect();
  int pw = RectWidth(cr), ph = RectHeight(cr);
  for (TControl* c : controls_) {
    if (c->Align() != alNone || c->Anchors() == TAnchors{akLeft, akTop} || !c->anchorRules_.valid) continue;
    const auto& r = c->anchorRules_;
    TAnchors a = c->Anchors();
    int left = r.left, width = r.width, top = r.top, height = r.height;
    // Take left 150, width 40 and right margin 10 in a parent that grows from 200 to 300. Left and
    // right anchors give a width of 300 - 150 - 10 = 140; right alone moves left to 300 - 10 - 40
    // = 250; neither moves it to 150 + 100 / 2 = 200.
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft)) width = pw - r.left - r.right;
      else left = pw - r.right - r.width;
    } else if (!a.Contains(akLeft)) {
      left = r.left + (pw - r.parentWidth) / 2;
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop)) height = ph - r.top - r.bottom;
      else top = ph - r.bottom - r.height;
    } else if (!a.Contains(akTop)) {
      top = r.top + (ph - r.parentHeight) / 2;
    }
    c->anchorMove_ = true;
    // In a parent smaller than the margins the computed size would be negative, so it stops at 0.
    c->SetBounds(left, top, std::max(width, 0), std::max(height, 0));
    c->anchorMove_ = false;
  }
}

void TWinControl::Loaded() {
  TControl::Loaded();
  Realign();
}

// The system also counts the ancestors, so a visible control in a hidden parent isn't showing.
bool TWinControl::Showing() const { return handle_ && IsWindowVisible(handle_); }

TRect TWinControl::ClientRect() {
  if (handle_) {
    TRect r;
    GetClientRect(handle_, &r);
    return r;
  }
  TCreateParams p;
  CreateParams(p);
  // Adjusting an empty rectangle yields the frame alone. One that comes back as -2 to 2 takes 4
  // pixels off the width.
  TRect frame = Rect(0, 0, 0, 0);
  AdjustWindowRectEx(&frame, p.Style, FALSE, p.ExStyle);
  return Rect(0, 0, std::max(0, width_ - RectWidth(frame)), std::max(0, height_ - RectHeight(frame)));
}

TPoint TWinControl::ClientOrigin() {
  if (handle_) {
    TPoint p{0, 0};
    ::qz::ClientToScreen(handle_, &p);
    return p;
  }
  return TControl::ClientOrigin();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  CheckNewSize(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  if (handle_ && !IsIconic(handle_)) {
    // The fields aren't set here: the window's size message reaches WMSize, which reads the bounds
    // back, aligns the children and calls Resize.
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!anchorMove_) UpdateAnchorRules();
    RequestAlign();
    return;
  }
  // Without a window, or with a minimised one, the fields are the bounds, so the steps of WMSize
  // are done here.
  SetBoundsFields(left, top, width, height);
  if (!anchorMove_) UpdateAnchorRules();
  RequestAlign();
  if (resized) {
    Realign();
    if (!ComponentState().Contains(csLoading)) Resize();
  }
}

void TWinControl::SetClientSize(int width, int height) {
  TRect r = ClientRect();
  // Adds the frame to the wanted size: with a width of 100 and a client width of 96, asking for
  // 200 sets 204.
  SetBounds(left_, top_, width_ - RectWidth(r) + width, height_ - RectHeight(r) + height);
}

void TWinControl::UpdateBounds() {
  if (!handle_) return;
  TRect r;
  GetWindowRect(handle_, &r);
  if (GetWindowLong(handle_, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(handle_);
    // A child's position is relative to its parent, while GetWindowRect answers in screen
    // coordinates; the two corners are converted together.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  SetBoundsFields(r.left, r.top, RectWidth(r), RectHeight(r));
}

// Creates the window of a visible control as soon as its parent has one, then sends
// CM_SHOWINGCHANGED if the window's visible state differs from the property.
void TWinControl::UpdateShowing() {
  bool wanted = Visible() && (Parent() ? Parent()->HandleAllocated() : true);
  if (wanted && !handle_) HandleNeeded();
  if (!handle_) return;
  bool shown = (GetWindowLong(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != Visible()) Perform(CM_SHOWINGCHANGED);
}

void TWinControl::CMShowingChanged(TMessage& m) {
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (Visible() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMVisibleChanged(TMessage& m) {
  if (!Visible() && Parent()) {
    // The focus leaves before the window is hidden.
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
  }
  UpdateShowing();
}

void TWinControl::CMEnabledChanged(TMessage& m) {
  if (!Enabled() && Parent()) {
    // A disabled window can't keep the focus, so the form moves it first.
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
  }
  if (handle_) EnableWindow(handle_, Enabled());
  Invalidate();
}

void TWinControl::CMColorChanged(TMessage& m) {
  // The brush is updated before the children and the repaint, since it paints the background.
  brush_->SetColor(Color());
  NotifyControls(CM_PARENTCOLORCHANGED);
  Invalidate();
}

void TWinControl::CMFontChanged(TMessage& m) {
  NotifyControls(CM_PARENTFONTCHANGED);
  Invalidate();
}

void TWinControl::SetCtl3D(bool v) {
  parentCtl3D_ = false;
  if (v == ctl3D_) return;
  ctl3D_ = v;
  Perform(CM_CTL3DCHANGED);
}

void TWinControl::SetParentCtl3D(bool v) {
  if (v == parentCtl3D_) return;
  parentCtl3D_ = v;
  if (v && Parent()) Perform(CM_PARENTCTL3DCHANGED);
}

void TWinControl::CMParentCtl3DChanged(TMessage& m) {
  if (!parentCtl3D_ || !Parent()) return;
  SetCtl3D(Parent()->Ctl3D());
  parentCtl3D_ = true;
}

void TWinControl::NotifyControls(UINT msg) {
  // Walks a copy, since the children's handlers may change the list.
  for (TControl* c : std::vector<TControl*>(controls_)) c->Perform(msg);
}

void TWinControl::Broadcast(TMessage& m) {
  TDestroyWatch watch;
  for (TControl* c : std::vector<TControl*>(controls_)) {
    // A handler may free controls that are still in the copied list; the watch tells which ones
    // are gone.
    if (watch.Destroyed(c)) continue;
    c->WindowProc(m);
    // The first control that answers with a nonzero result ends the round.
    if (m.Result != 0) return;
  }
}

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, !controlStyle_.Contains(csOpaque));
}

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::ChangeScale(int m, int d) {
  if (m == d) return;
  // Holds back the layout, so that aligned children aren't placed anew for each scaled control.
  DisableAlign();
  for (TControl* c : controls_) c->ChangeScale(m, d);
  TControl::ChangeScale(m, d);
  EnableAlign();
}

AnsiString TWinControl::GetText() { return handle_ ? GetWindowTextString(handle_) : text_; }

void TWinControl::SetTextValue(const AnsiString& s) {
  if (handle_) SetWindowText(handle_, s.c_str());
  else text_ = s;
}

// Windowless children get no mouse input from the system, so their parent passes it on. A child
// that has captured the mouse gets it wherever the pointer is; while another control holds the
// mouse, no child does.
bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* c = nullptr;
  TControl* cap = GetCaptureControl();
  if (cap && cap->Parent() == this) c = cap;
  else if (!cap) c = ControlAtPos(m.Pos(), false);
  if (!c) return false;
  // The child gets a copy with its own coordinates: (50, 30) for a child at (40, 20) becomes (10,
  // 10). Just the result is copied back.
  TMessage cm = m;
  cm.LParam = MAKELPARAM(m.XPos() - c->Left(), m.YPos() - c->Top());
  c->WindowProc(cm);
  m.Result = cm.Result;
  return true;
}

void TWinControl::WndProc(TMessage& m) {
  // A running drag comes first, then the child under the mouse, then the control itself. Wheel
  // messages aren't handed to children here because their coordinates are screen ones.
  if (TControlDrag::CaptureMessage(this, m)) return;
  if (IsMouseMsg(m.Msg) && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL && IsControlMouseMsg(m)) {
    return;
  }
  TControl::WndProc(m);
}

namespace {

// A character that the focused control does not want (WM_GETDLGCODE) is offered to its form's controls.
bool TakenAsDialogChar(TWinControl* control, const TMessage& m) {
  if (control->Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) return false;
  TCustomForm* form = GetParentForm(control);
  return form && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0;
}

}  // namespace

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT: return WMPaint(m);
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case WM_WINDOWPOSCHANGED: return WMWindowPosChanged(m);
    case WM_SIZE: return WMSize(m);
    case WM_MOVE: return WMMove(m);
    case WM_SETFOCUS: return WMSetFocus(m);
    case WM_KILLFOCUS: return WMKillFocus(m);
    case WM_KEYDOWN: return WMKeyDown(m);
    case WM_KEYUP: return WMKeyUp(m);
    case WM_CHAR: return WMChar(m);
    case WM_SYSKEYDOWN: return WMSysKeyDown(m);
    case WM_SETCURSOR: return WMSetCursor(m);
    case WM_NCDESTROY: return WMNCDestroy(m);
    case WM_GETDLGCODE: return WMGetDlgCode(m);
    case WM_NCPAINT:
      // The default painting has to be finished before the hook draws over it.
      TControl::Dispatch(m);
      if (AfterNcPaint) AfterNcPaint(this);
      return;
    case CN_KEYDOWN: case CN_SYSKEYDOWN: return CNKeyDown(m);
    case CN_KEYUP: return CNKeyUp(m);
    case CN_CHAR:
      if (TakenAsDialogChar(this, m)) {
        m.Result = 1;
        return;
      }
      return CNChar(m);
    case CN_SYSCHAR: m.Result = 0; return;  // Alt with a character goes on as the window's menu command
    case CM_DIALOGKEY: return CMDialogKey(m);
    case CM_DIALOGCHAR: return CMDialogChar(m);
    case CM_CHILDKEY: return CMChildKey(m);
    case CM_WANTSPECIALKEY: return CMWantSpecialKey(m);
    case CM_ENTER: return CMEnter(m);
    case CM_EXIT: return CMExit(m);
    case CM_FOCUSCHANGED: return CMFocusChanged(m);
    case CM_SHOWINGCHANGED: return CMShowingChanged(m);
    case CM_SHOWHINTCHANGED: return CMShowHintChanged(m);
    case CM_CTL3DCHANGED: return CMCtl3DChanged(m);
    case CM_PARENTCTL3DCHANGED: return CMParentCtl3DChanged(m);
    // Controls report to their parent's window. These messages are sent back to the control they
    // came from.
    case WM_COMMAND: case WM_NOTIFY: case WM_DRAWITEM: case WM_MEASUREITEM: case WM_DELETEITEM:
    case WM_COMPAREITEM: case WM_HSCROLL: case WM_VSCROLL: case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return WMControlNotify(m);
  }
  TControl::Dispatch(m);
}

// Finds the window a notification is about; the place depends on the message. Owner-drawn menu
// items have no window and give null.
HWND TWinControl::NotifyingWindow(const TMessage& m) const {
  switch (m.Msg) {
    case WM_NOTIFY: return m.LParam ? reinterpret_cast<const NMHDR*>(m.LParam)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
      return dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr;
    }
    case WM_DELETEITEM: return m.LParam ? reinterpret_cast<const DELETEITEMSTRUCT*>(m.LParam)->hwndItem : nullptr;
    case WM_COMPAREITEM: return m.LParam ? reinterpret_cast<const COMPAREITEMSTRUCT*>(m.LParam)->hwndItem : nullptr;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<const MEASUREITEMSTRUCT*>(m.LParam);
      if (!mis || mis->CtlType == ODT_MENU) return nullptr;
      // This message names its sender only by id, so the children are searched for the number that
      // CreateWindowHandle gave them.
      for (TControl* c : controls_) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w && w->handle_ && static_cast<UINT>(GetWindowLongPtr(w->handle_, GWLP_ID)) == mis->CtlID) return w->handle_;
      }
      return nullptr;
    }
    default: return reinterpret_cast<HWND>(m.LParam);  // WM_COMMAND, WM_CTLCOLOR*, WM_HSCROLL, WM_VSCROLL
  }
}

bool TWinControl::DoControlMsg(HWND child, TMessage& m) {
  // The control's own window and windows without a control aren't answered here and go to the
  // default handler.
  TWinControl* control = child && child != handle_ ? FromHandle(child) : nullptr;
  if (!control) return false;
  // The sender gets the message with CN_BASE added, so it can tell its own notification from one
  // sent by its children.
  m.Result = control->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

void TWinControl::WMControlNotify(TMessage& m) {
  if (!DoControlMsg(NotifyingWindow(m), m)) DefaultHandler(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (handle_) {
    m.Result = CallWindowProc(defWndProc_, handle_, m.Msg, m.WParam, m.LParam);
    return;
  }
  TControl::DefaultHandler(m);
}

void TWinControl::PaintBackground(HDC dc) {
  TRect r = ClientRect();
  ::qz::FillRect(dc, &r, brush_->Handle());
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
  // A double-buffered control erases inside its buffer while painting.
  if (doubleBuffered_ && m.WParam != static_cast<WPARAM>(m.LParam)) {
    m.Result = 1;
    return;
  }
  PaintBackground(reinterpret_cast<HDC>(m.WParam));
  m.Result = 1;
}

void TWinControl::WMPaint(TMessage& m) {
  // With a context in WParam, or without buffering, painting is direct. The buffered path below
  // sends WM_PAINT again with the memory context and so ends up here.
  if (m.WParam || !doubleBuffered_ || !handle_) return PaintHandler(m);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  TRect r = ClientRect();
  HDC mem = CreateCompatibleDC(dc);
  // A bitmap needs at least one pixel each way, even when the client area is empty.
  HBITMAP bmp = CreateCompatibleBitmap(dc, std::max(1, RectWidth(r)), std::max(1, RectHeight(r)));
  HGDIOBJ old = SelectObject(mem, bmp);
  try {
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
    BitBlt(dc, 0, 0, RectWidth(r), RectHeight(r), mem, 0, 0, SRCCOPY);
  } catch (...) {
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(handle_, &ps);
    throw;
  }
  // The bitmap has to leave the context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(handle_, &ps);
}

void TWinControl::PaintHandler(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint are used only when the caller gave no context; a given one still
  // belongs to the caller.
  bool own = !dc;
  if (own) {
    if (!handle_) return;
    dc = BeginPaint(handle_, &ps);
  }
  try {
    // The saved state keeps settings made by the control's own painting away from its windowless
    // children, which are drawn on top afterwards.
    int saved = SaveDC(dc);
    PaintWindow(dc);
    RestoreDC(dc, saved);
    PaintControls(dc, nullptr);
  } catch (...) {
    if (own) EndPaint(handle_, &ps);
    throw;
  }
  if (own) EndPaint(handle_, &ps);
}

void TWinControl::PaintWindow(HDC dc) {}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  auto it = controls_.begin();
  if (first) it = std::find(controls_.begin(), controls_.end(), first);
  for (; it != controls_.end(); ++it) {
    TControl* c = *it;
    if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
    TRect bounds = c->BoundsRect();
    // Skips children outside the area to be repainted.
    if (!RectVisible(dc, &bounds)) continue;
    int saved = SaveDC(dc);
    // The child draws with its own corner as the origin and can't paint outside its bounds.
    OffsetViewportOrgEx(dc, c->Left(), c->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
    try {
      c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
  }
}

// Draws the control and its windowed children into a foreign context. The children need a call of
// their own, because WM_PAINT covers just the windowless ones; their positions add to the origin
// moved here.
void TWinControl::PaintTo(HDC dc, int x, int y) {
  int saved = SaveDC(dc);
  OffsetViewportOrgEx(dc, x, y, nullptr);
  TRect cr = ClientRect();
  IntersectClipRect(dc, 0, 0, RectWidth(cr), RectHeight(cr));
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  for (TControl* c : controls_) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (w && w->Visible()) w->PaintTo(dc, w->Left(), w->Top());
  }
  RestoreDC(dc, saved);
}

void TWinControl::WMWindowPosChanged(TMessage& m) {
  DefaultHandler(m);
}

void TWinControl::WMSize(TMessage& m) {
  // The new size is stored first, so that the layout and the Resize handlers see it.
  UpdateBounds();
  DefaultHandler(m);
  Realign();
  if (!ComponentState().Contains(csLoading)) Resize();
}

void TWinControl::WMSetFocus(TMessage& m) {
  DefaultHandler(m);
  FocusGained();
}

void TWinControl::WMKillFocus(TMessage& m) { DefaultHandler(m); }

void TWinControl::WMSetCursor(TMessage& m) {
  if (LOWORD(m.LParam) == HTCLIENT) {
    // A cursor set for the whole screen wins, then that of the child under the mouse, then the
    // control's own. If the result is crDefault, the window class decides.
    TCursor cursor = Screen ? Screen->Cursor() : crDefault;
    if (cursor == crDefault) {
      TPoint p;
      GetCursorPos(&p);
      p = ScreenToClient(p);
      TControl* c = ControlAtPos(p, false);
      cursor = c ? c->Cursor() : Cursor();
    }
    if (cursor != crDefault) {
      ::qz::SetCursor(CursorHandleOf(cursor));
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(m);
}

namespace {

// The key event whose key-down step runs: a key-down handed on meanwhile to another control (a grid's to its
// editor) is the same event and not previewed by the form a second time; a key taken from the queue meanwhile
// (by a dialog the step opened) is a new one.
std::optional<std::uint64_t> keyEventInStep;

}  // namespace

// The form previews the key before the control if KeyPreview is on. Returns true when a handler
// has set the key to 0, and the default handling is then skipped.
bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  const std::uint64_t event = KeyEventSerial();
  const bool handedOn = keyEventInStep == event;
  if (!handedOn && form && form != this && form->KeyPreview() && static_cast<TWinControl*>(form)->DoKeyDown(m))
    return true;
  if (!controlStyle_.Contains(csNoStdEvents)) {
    Word key = static_cast<Word>(m.WParam);
    const std::optional<std::uint64_t> outer = std::exchange(keyEventInStep, event);
    // The outer value is put back even when a handler throws; otherwise later previews could be
    // skipped by mistake.
    TryFinally([&] { KeyDown(key, KeyDataToShiftState(m.LParam)); }, [&] { keyEventInStep = outer; });
    // Written back so that a key replaced by the handler is the one the default handling sees.
    m.WParam = key;
  }
  return m.WParam == 0;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && static_cast<TWinControl*>(form)->DoKeyUp(m)) return true;
  if (!controlStyle_.Contains(csNoStdEvents)) {
    Word key = static_cast<Word>(m.WParam);
    KeyUp(key, KeyDataToShiftState(m.LParam));
    m.WParam = key;
  }
  return m.WParam == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && static_cast<TWinControl*>(form)->DoKeyPress(m)) return true;
  if (!controlStyle_.Contains(csNoStdEvents)) {
    char ch = static_cast<char>(m.WParam);
    KeyPress(ch);
    // The cast through Byte keeps characters above 127 positive: 0xE9 stays 233 and isn't
    // sign-extended.
    m.WParam = static_cast<Byte>(ch);
  }
  return m.WParam == 0;
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WMKeyDown(TMessage& m) {
  if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMSysKeyDown(TMessage& m) {
  if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m) {
  if (!DoKeyUp(m)) DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
  if (!DoKeyPress(m)) DefaultHandler(m);
}

void TWinControl::CNKeyDown(TMessage& m) {
  // A result of 1 means the key was used up. It stays that way on the early returns below and
  // becomes 0 at the end, when the control itself should get the key.
  m.Result = 1;
  if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<LPARAM>(this)) != 0) return;
  // The answer the control must give to WM_GETDLGCODE to keep this key. Keys outside the list have
  // no mask and skip the dialog handling.
  LRESULT mask = 0;
  switch (m.WParam) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
  }
  // Only a key the control claims in neither way goes to the form: Tab, for example, unless the
  // control answers with DLGC_WANTTAB.
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam, m.LParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0) {
    if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) return;
  }
  m.Result = 0;
}

void TWinControl::CMDialogKey(TMessage& m) { Broadcast(m); }

// The accelerators of hidden or disabled controls never act.
void TWinControl::CMDialogChar(TMessage& m) {
  if (Visible() && Enabled()) Broadcast(m);
}

// ---- graphic and custom controls ------------------------------------------------------------------------------

namespace {

// Runs `paint` with the control's canvas drawing on a painting context.
template <class F>
void PaintOnCanvas(TControlCanvas* canvas, HDC dc, F paint) {
  canvas->Lock();
  // Gives up the canvas's own context before it borrows the painter's. Afterwards that one is
  // detached and not freed, as it belongs to the caller.
  canvas->FreeHandle();
  canvas->SetHandle(dc);
  try {
    paint();
  } catch (...) {
    canvas->SetHandle(nullptr);
    canvas->Unlock();
    throw;
  }
  canvas->SetHandle(nullptr);
  canvas->Unlock();
}

}  // namespace

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(new TControlCanvas(this)) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) return WMPaint(m);
  TControl::Dispatch(m);
}

void TGraphicControl::WMPaint(TMessage& m) {
  // Without a context there is nothing to draw on: a windowless control is painted through its
  // parent.
  if (m.WParam) PaintOnCanvas(canvas_.get(), reinterpret_cast<HDC>(m.WParam), [this] { Paint(); });
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(new TControlCanvas(this)) {}
// The canvas may hold a context of the window, so it goes before the base destructor destroys that
// window.
TCustomControl::~TCustomControl() { canvas_.reset(); }

// Turns the horizontal axis around for right-to-left drawing through a negative window extent.
// With a width of 100, x = 0 lands at 100 and x = 30 at 70.
void TCustomControl::SetCanvasMirrored(bool mirrored) {
  const HDC dc = canvas_->Handle();
  const int width = ClientWidth(), height = ClientHeight();
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, width, height, nullptr);
  SetWindowOrgEx(dc, mirrored ? width : 0, 0, nullptr);
  SetWindowExtEx(dc, mirrored ? -width : width, height, nullptr);
}

void TCustomControl::PaintWindow(HDC dc) {
  PaintOnCanvas(canvas_.get(), dc, [this] { Paint(); });
}

// ---- utility windows ---------------------------------------------------------------------------------------------

namespace {

std::unordered_map<HWND, TWndMethod>& UtilMethods() {
  static std::unordered_map<HWND, TWndMethod> map;
  return map;
}

LRESULT UtilWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = UtilMethods().find(hwnd);
  // Messages sent during creation arrive before the method is stored and get the default handling.
  if (it == UtilMethods().end()) return DefWindowProc(hwnd, msg, wParam, lParam);
  // Copied because the handler may free its own window, which removes the map entry during the
  // call.
  TWndMethod method = it->second;
  TMessage m{msg, wParam, lParam, 0};
  try {
    method(m);
  } catch (...) {
    HandleControlException();
  }
  return m.Result;
}

}  // namespace

// Makes an invisible window without size whose messages go to method. The caller gives it back
// with DeallocateHWnd.
HWND AllocateHWnd(TWndMethod method) {
  static const char* kClass = "TPUtilWindow";
  WNDCLASS wc;
  if (!GetClassInfo(HInstance, kClass, &wc)) {
    wc = WNDCLASS{};
    wc.lpfnWndProc = UtilWndProc;
    wc.lpszClassName = kClass;
    RegisterClass(wc);
  }
  HWND h = CreateWindowEx(WS_EX_TOOLWINDOW, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, HInstance, nullptr);
  if (h) UtilMethods()[h] = std::move(method);
  return h;
}

void DeallocateHWnd(HWND hwnd) {
  // Removed first, so the messages of the destruction no longer reach a method whose object may be
  // going away.
  UtilMethods().erase(hwnd);
  DestroyWindow(hwnd);
}

}  // namespace qz
