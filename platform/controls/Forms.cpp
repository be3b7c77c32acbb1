/*
 * Runs the program's windows: forms with their focus, closing and modal loop, the application's
 * message loop, hint windows, and the screen with its forms, cursors and monitors. One Application
 * and one Screen, made during static initialisation, are shared by all of it. A form is built in
 * two steps, the constructor and then AfterConstruction, which reads its description, fires
 * OnCreate and shows it. ProcessMessage takes a message from the queue past OnMessage, menu short
 * cuts and the controls' own key handling before a window gets it; a form's Dispatch then picks
 * out what it answers itself. Freeing a released form and announcing activation are posted to the
 * application's own window, so they happen after the current call has returned.
 */
#include "platform/controls/Forms.h"

#include "platform/classes/Consts.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/ControlsConsts.h"
#include "platform/controls/DestroyWatch.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/FormReader.h"
#include "platform/controls/Menus.h"
#include "platform/db/DB.h"
#include "platform/gui/Rectangles.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qz {

// Null until globalObjects below is constructed. Initialisers of other units may run earlier, so
// code they can reach has to test both pointers.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;
std::function<int(const AnsiString&, const AnsiString&, UINT)> MessageBoxHandler;
std::function<void(TCustomForm*, TCreateParams&)> FormCreateParamsHook;

namespace {

// Lets a focus change started from inside CM_EXIT see that this control is already leaving, so
// SetFocusedControl does not send it a second exit.
TWinControl* exitingControl = nullptr;  // the control whose CM_EXIT runs
// Compared only for equality with an earlier value, so wrapping round to zero does no harm.
unsigned focusChanges = 0;               // counts the changes of a form's focused control begun

const TIdentMapEntry kCursors[] = {
    {crDefault, "crDefault"},   {crNone, "crNone"},         {crArrow, "crArrow"},         {crCross, "crCross"},
    {crIBeam, "crIBeam"},       {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"},     {crUpArrow, "crUpArrow"},   {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},     {crHSplit, "crHSplit"},     {crVSplit, "crVSplit"},       {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"},   {crNo, "crNo"},             {crAppStart, "crAppStart"},   {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"}, {crSize, "crSize"}};

const TIdentMapEntry kModalResults[] = {
    {mrNone, "mrNone"}, {mrOk, "mrOk"},   {mrCancel, "mrCancel"}, {mrAbort, "mrAbort"},     {mrRetry, "mrRetry"},
    {mrIgnore, "mrIgnore"}, {mrYes, "mrYes"}, {mrNo, "mrNo"},     {mrAll, "mrAll"},         {mrNoToAll, "mrNoToAll"},
    {mrYesToAll, "mrYesToAll"}};

// Neither object has an owner, and nothing here deletes them; DoneApplication only destroys the
// components that Application owns.
struct GlobalObjects {
  GlobalObjects() {
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
    LoginDialogProc = LoginDialog;
  }
} globalObjects;

}  // namespace

void RegisterFormConstants() {
  RegisterIntegerConsts(kCursors);
  RegisterIntegerConsts(kModalResults);
}

// Call it from inside a catch block: Application->HandleException takes the exception from
// std::current_exception and returns at once when none is being handled.
void HandleControlException() {
  try {
    if (Application) Application->HandleException(nullptr);
  } catch (...) {
    // An error handler that fails must not unwind into the window manager.
  }
}

HCURSOR CursorHandleOf(TCursor cursor) { return Screen ? Screen->Cursors(cursor) : LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)); }

// Clears the raw pointers to a control that is going away, which the next mouse move, hint timer
// or focus change would otherwise follow. The members are set directly rather than through
// SetActiveForm or SetActiveControl, so no change events fire for a half-destroyed control.
void NotifyControlDestroying(TControl* control) {
  if (Application && Application->mouseControl_ == control) Application->mouseControl_ = nullptr;
  if (Application && Application->hintControl_ == control) Application->CancelHint();
  if (Screen) {
    if (Screen->activeControl_ == control) Screen->activeControl_ = nullptr;
    if (Screen->activeForm_ == control) Screen->activeForm_ = nullptr;
  }
  TCustomForm* form = GetParentForm(control);
  if (form && form != control) {
    if (form->activeControl_ == control) form->activeControl_ = nullptr;
    if (form->focusedControl_ == control) form->focusedControl_ = nullptr;
  }
}

// ---- TCustomForm -------------------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TCustomForm(owner, false) {}

// fsCreating stays set until AfterConstruction has read the description. With createNew the
// description is not looked for at all.
TCustomForm::TCustomForm(TComponent* owner, bool createNew)
    : TWinControl(owner), createNew_(createNew), icon_(new TIcon), canvas_(new TControlCanvas(this)) {
  formState_.Include(fsCreating);
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetVisible(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
  if (Screen) Screen->AddForm(this);
}

// The two focus pointers go before the children do, so none of the children destroyed next is
// still recorded as active or focused. The form leaves the screen's list after its children.
TCustomForm::~TCustomForm() {
  activeControl_ = nullptr;
  focusedControl_ = nullptr;
  DestroyControls();
  if (Screen) Screen->RemoveForm(this);
  if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
}

// Runs OnDestroy while the object is still whole. An exception from the handler is reported and
// the destruction carries on.
void TCustomForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  try {
    DoDestroy();
  } catch (...) {
    HandleControlException();
  }
}

// A plain new does not run the second step, so it is called here. TOwned holds the form until that
// step returns; an exception from it frees the form instead of leaking it.
TForm* TForm::CreateNew(TComponent* owner) {
  TOwned<TForm> form(new TForm(owner, true));
  form->AfterConstruction();
  return form.release();
}

// A class of its own without a description raises EResNotFound; plain TForm and TCustomForm may do
// without one. fsCreating is cleared before OnCreate, so a handler that sets Visible shows the
// form at once. A form made visible by its description is shown by the last line, after OnCreate.
void TCustomForm::AfterConstruction() {
  if (!createNew_ && !InitInheritedComponent() && ClassType() != TForm::StaticClass() &&
      ClassType() != TCustomForm::StaticClass()) {
    throw EResNotFound(Format(SResNotFound, {ClassName()}));
  }
  formState_.Exclude(fsCreating);
  DoCreate();
  if (Visible()) UpdateShowing();
}

bool TCustomForm::InitInheritedComponent() { return ::qz::InitInheritedComponent(this, TCustomForm::StaticClass()); }

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  ApplyScale();
}

// A form designed at 96 on a screen of 120 pixels per inch calls ScaleBy(120, 96), a factor of
// 1.25. Recording the new value makes a second call do nothing, so the form is not enlarged twice.
void TCustomForm::ApplyScale() {
  int screenPpi = Screen ? Screen->PixelsPerInch() : 96;
  if (scaled_ && pixelsPerInch_ != screenPpi) {
    ScaleBy(screenPpi, pixelsPerInch_);
    pixelsPerInch_ = screenPpi;
  }
}

// An exception in OnCreate is reported but does not undo the construction: the caller still gets
// the form.
void TCustomForm::DoCreate() {
  try {
    if (OnCreate) OnCreate(this);
  } catch (...) {
    HandleControlException();
  }
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

// The hook comes last and so sees, and may change, the final styles. A form placed inside another
// window keeps the base class's child styles.
void TCustomForm::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WindowClass.style |= CS_DBLCLKS;
  if (!Parent() && !ParentWindow()) TopLevelParams(p);
  if (FormCreateParamsHook) FormCreateParamsHook(this, p);
}

// Style is assigned, not added to, which drops the child window bits set by the base class; of
// ExStyle only WS_EX_CONTROLPARENT is removed. With no WndParent the window has no owner window.
void TCustomForm::TopLevelParams(TCreateParams& p) {
  p.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  p.ExStyle &= ~static_cast<DWORD>(WS_EX_CONTROLPARENT);
  p.WndParent = nullptr;
  switch (borderStyle_) {
    case bsNone: p.Style |= WS_POPUP; break;
    case bsSingle: p.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      p.Style |= WS_POPUP | WS_CAPTION;
      p.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow:
      p.Style |= WS_CAPTION;
      p.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      p.Style |= WS_CAPTION | WS_THICKFRAME;
      p.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  // The minimise and maximise buttons need the system menu and a bsSingle or bsSizeable border. A
  // bsDialog form with all three icons set therefore gets WS_SYSMENU and nothing more.
  if (borderStyle_ != bsNone && borderIcons_.Contains(biSystemMenu)) {
    p.Style |= WS_SYSMENU;
    if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable) {
      if (borderIcons_.Contains(biMinimize)) p.Style |= WS_MINIMIZEBOX;
      if (borderIcons_.Contains(biMaximize)) p.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  // Hands the new window the flags that DestroyWnd saved from the old one, so a form sized by its
  // client area stays so after RecreateWnd.
  KeepClientSize(handle_, clientWidth_, clientHeight_);
  // Without a chosen active control the first one that can take the focus becomes it. While
  // loading this is skipped, since the description may still name one.
  if (!activeControl_ && !ComponentState().Contains(csLoading)) {
    if (TWinControl* first = FindNextControl(nullptr, true, true, false); first && first->CanFocus())
      activeControl_ = first;
  }
}

// A window sized by its client area leaves that size (each side so given), so that the next window frames it anew.
void TCustomForm::DestroyWnd() {
  // The flags and the client size must be read while the window still exists; the base call below
  // destroys it.
  clientWidth_ = IsClientSizeKept(handle_, TRUE);
  clientHeight_ = IsClientSizeKept(handle_, FALSE);
  const TRect client = ClientRect();
  TWinControl::DestroyWnd();
  if (!clientWidth_ && !clientHeight_) return;
  const TRect unframed = ClientRect();
  // Takes the frame out of the stored size. With Width 328, a client width of 320 and an unframed
  // client width of 328, the new width is 328 - 328 + 320 = 320. Calling SetBounds here would
  // clear the flag of a side whose size changes.
  SetBoundsFields(Left(), Top(), clientWidth_ ? Width() - RectWidth(unframed) + RectWidth(client) : Width(),
                  clientHeight_ ? Height() - RectHeight(unframed) + RectHeight(client) : Height());
}

// Giving a new outer width or height ends the client sizing of that side alone. The comparison has
// to come before the base call, which changes the values.
void TCustomForm::SetBounds(int left, int top, int width, int height) {
  if (width != Width()) clientWidth_ = false;
  if (height != Height()) clientHeight_ = false;
  TWinControl::SetBounds(left, top, width, height);
}

// The flags are set after the base call because a change of size that passes through SetBounds
// clears them.
void TCustomForm::SetClientSize(int width, int height) {
  TWinControl::SetClientSize(width, height);
  clientWidth_ = clientHeight_ = true;
  if (handle_) KeepClientSize(handle_, TRUE, TRUE);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (v == borderIcons_) return;
  borderIcons_ = v;
  RecreateWnd();
}

// The topmost state can be changed on a live window, unlike the border, which needs a new one.
// Without a window TopLevelParams applies the style later.
void TCustomForm::SetFormStyle(TFormStyle v) {
  if (v == formStyle_) return;
  formStyle_ = v;
  if (HandleAllocated())
    SetWindowPos(Handle(), v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A visible window is asked for its real state. Otherwise the stored value answers, which is also
// the state CMShowingChanged will show the form in.
TWindowState TCustomForm::WindowState() const {
  if (handle_ && IsWindowVisible(handle_)) {
    if (IsIconic(handle_)) return wsMinimized;
    if (IsZoomed(handle_)) return wsMaximized;
    return wsNormal;
  }
  return windowState_;
}

void TCustomForm::SetWindowState(TWindowState v) {
  windowState_ = v;
  if (handle_ && IsWindowVisible(handle_))
    ShowWindow(handle_, v == wsMaximized ? SW_SHOWMAXIMIZED : v == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

// The free notification makes a destroyed menu call Notification, which clears menu_. The old
// menu's request is withdrawn first.
void TCustomForm::SetMenu(TMainMenu* menu) {
  if (menu == menu_) return;
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = menu;
  if (menu_) menu_->FreeNotification(this);
  FrameChanged();
}

void TCustomForm::SetBorderWidth(Integer v) {
  if (v == borderWidth_ || v < 0) return;
  borderWidth_ = v;
  FrameChanged();
}

// With a window the border has already been taken off by WM_NCCALCSIZE. Without one it is
// subtracted here: a width of 320 with a border of 5 gives 310, and never less than 0.
TRect TCustomForm::ClientRect() {
  TRect r = TWinControl::ClientRect();
  if (!handle_) r = Rect(0, 0, std::max(0, RectWidth(r) - 2 * borderWidth_), std::max(0, RectHeight(r) - 2 * borderWidth_));
  return r;
}

// SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again, so a new border or menu bar takes
// effect without moving or resizing the window.
void TCustomForm::FrameChanged() {
  if (handle_ && !ComponentState().Contains(csDestroying))
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == menu_) {
    menu_ = nullptr;
    FrameChanged();
  }
}

// The border lies around the client area, inside the frame and the menu bar, filled with Color.
void TCustomForm::BorderMessage(TMessage& m) {
  // Must come first: it runs the default handling and takes the menu bar off the top, and the
  // border is then cut from what is left.
  MenuBarMessage(m);
  if (!borderWidth_) return;
  if (m.Msg == WM_NCCALCSIZE) {
    RECT* r = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0] : reinterpret_cast<RECT*>(m.LParam);
    if (!r) return;
    // Half the side is the limit, so right never falls below left. A rectangle 7 wide with a
    // border of 5 gives dx = 3 and leaves 1 pixel.
    const LONG dx = std::min<LONG>(borderWidth_, (r->right - r->left) / 2);
    const LONG dy = std::min<LONG>(borderWidth_, (r->bottom - r->top) / 2);
    *r = RECT{r->left + dx, r->top + dy, r->right - dx, r->bottom - dy};
  } else if (m.Msg == WM_NCPAINT && handle_) {
    RECT window, client;
    GetWindowRect(handle_, &window);
    GetClientRect(handle_, &client);
    // A window DC counts from the window's top left corner, so the client rectangle is shifted
    // there: window left 100 and client origin 108 give dx = 8.
    const TPoint origin = ClientOrigin();
    const LONG dx = origin.x - window.left, dy = origin.y - window.top;
    client = RECT{client.left + dx, client.top + dy, client.right + dx, client.bottom + dy};
    RECT ring = client;
    InflateRect(&ring, borderWidth_, borderWidth_);
    HDC dc = GetWindowDC(handle_);
    // With the client area clipped out, the fill of the inflated rectangle colours just the ring
    // around it.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    ::qz::FillRect(dc, &ring, brush);
    DeleteObject(brush);
    ReleaseDC(handle_, dc);
  }
}

// The menu bar lives in the non-client area above the client area.
void TCustomForm::MenuBarMessage(TMessage& m) {
  // The default handling runs before the menu's part, because it removes the frame from the
  // rectangle and gives the first hit test answer that the code below corrects.
  TWinControl::Dispatch(m);
  int h = MenuBarHeight(this);
  if (!h) return;
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      RECT* r = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0] : reinterpret_cast<RECT*>(m.LParam);
      if (r) r->top = std::min(r->top + h, r->bottom);
      break;
    }
    case WM_NCPAINT: PaintMenuBar(this); break;
    case WM_NCHITTEST: {
      TPoint o = ClientOrigin();
      int x = m.XPos(), y = m.YPos();
      // Mouse position and client origin are both in screen coordinates. With the origin at y = 50
      // and a bar 20 high, rows 30 to 49 count as menu.
      if (m.Result != HTCLIENT && y >= o.y - h && y < o.y && x >= o.x && x < o.x + ClientWidth()) m.Result = HTMENU;
      break;
    }
  }
}

TMonitor* TCustomForm::Monitor() { return Screen->MonitorFromWindow(Handle(), mdNearest); }

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
  if (handle_) BringWindowToTop(handle_);
}

// Places top-level forms only. An owner that is no form is replaced by the main form, and a
// missing or hidden centre form, or the form itself, by the screen. The size is passed unchanged,
// so SetBounds keeps the client size flags.
void TCustomForm::ApplyPosition() {
  if (Parent()) return;
  TCustomForm* center = nullptr;
  switch (position_) {
    case poMainFormCenter: center = Application ? Application->MainForm() : nullptr; break;
    case poOwnerFormCenter:
      center = dynamic_cast<TCustomForm*>(Owner());
      if (!center && Application) center = Application->MainForm();
      break;
    case poScreenCenter:
    case poDesktopCenter:
      SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
      return;
    default: return;
  }
  if (!center || center == this || !center->Visible()) {
    SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
    return;
  }
  // A centre form at left 100, 600 wide, puts a form 200 wide at 100 + (600 - 200) / 2 = 300.
  // Results below 0 become 0.
  int x = std::max(0, center->Left() + (center->Width() - Width()) / 2);
  int y = std::max(0, center->Top() + (center->Height() - Height()) / 2);
  SetBounds(x, y, Width(), Height());
}

void TCustomForm::CMShowingChanged(TMessage& m) {
  if (Parent()) return TWinControl::CMShowingChanged(m);
  if (Visible()) {
    // Showing the form lifts the bar that an earlier close left behind, so it can be closed again.
    closeBarred_ = sessionBarred_ = false;
    formState_.Include(fsShowing);
    try {
      DoShow();
    } catch (...) {
      HandleControlException();
    }
    // Comes after OnShow, so a size set in that handler is the one centred, and before ShowWindow,
    // so the form does not appear in one place and jump to another.
    ApplyPosition();
    int cmd = windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : windowState_ == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    ShowWindow(handle_, cmd);
    formState_.Exclude(fsShowing);
    formState_.Include(fsVisible);
  } else {
    try {
      DoHide();
    } catch (...) {
      HandleControlException();
    }
    if (handle_) ShowWindow(handle_, SW_HIDE);
    formState_.Exclude(fsVisible);
  }
}

namespace {

// Alt with a character (the keyboard's menu command, SC_KEYMENU) goes to the form's controls as a dialog
// character, then to its menu bar; true when one of them took it (or the form was freed on the way).
bool TakenAsKeyMenu(TCustomForm* form, const TMessage& m) {
  // For SC_KEYMENU, LParam holds the character. The low four bits of WParam are used by Windows
  // itself and are masked off. Alt alone (0), Alt+Space and Alt+minus are left to the default
  // handling.
  const auto ch = static_cast<Word>(m.LParam);
  // Also while a pop-up holds the mouse: the calculator's "&Ok" answers Alt+O.
  if ((m.WParam & 0xFFF0) != SC_KEYMENU || ch <= ' ' || ch == '-' || IsIconic(form->Handle())) return false;
  // A control that answers the dialog character may free the form. The watch is asked before
  // form->Handle() is used, and the caller must return on true without touching a member.
  TDestroyWatch watch;
  if (form->Perform(CM_DIALOGCHAR, ch, KF_ALTDOWN_BIT) != 0 || watch.Destroyed(form)) return true;
  return MenuBarKey(MSG{form->Handle(), WM_SYSCHAR, ch, KF_ALTDOWN_BIT, GetMessageTime(), {}});
}

}  // namespace

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // A description may set Visible before the rest has been read; AfterConstruction shows the
    // form later.
    case CM_VISIBLECHANGED:
      if (formState_.Contains(fsCreating)) return;
      break;
    case WM_CLOSE: return WMClose(m);
    case WM_QUERYENDSESSION: return WMQueryEndSession(m);
    case WM_ENDSESSION: return WMEndSession(m);
    case WM_ACTIVATE: return WMActivate(m);
    case WM_SYSCOMMAND:
      // A system command the form does not take itself is posted to the application, then handled by default
      // (there an Alt character that nobody took beeps).
      if (TakenAsKeyMenu(this, m)) return;
      if (Application) PostMessage(Application->Handle(), CM_APPSYSCOMMAND, m.WParam, m.LParam);
      break;
    case WM_NCCALCSIZE: case WM_NCPAINT: case WM_NCHITTEST: return BorderMessage(m);
    case WM_NCLBUTTONDOWN:
      // The bar is painted and tracked by this program's own menu code, so the click must not
      // reach the default menu handling.
      if (m.WParam == HTMENU) {
        if (TMenuItem* item = MenuBarItemAt(this, m.Pos())) TrackMenuBar(this, item, true);
        return;
      }
      break;
  }
  TWinControl::Dispatch(m);
}

void TCustomForm::WMClose(TMessage& m) { Close(); }

// active_ is set first because SetActiveControl and DefocusControl move the window focus only on
// an active form. The default handling is not called, so SetWindowFocus is what places the focus.
// On deactivation the screen keeps its active form.
void TCustomForm::WMActivate(TMessage& m) {
  if (LOWORD(m.WParam) != WA_INACTIVE) {
    active_ = true;
    formState_.Include(fsActivated);
    if (Screen) Screen->SetActiveForm(this);
    SetWindowFocus();
    Activate();
  } else {
    active_ = false;
    Deactivate();
  }
}

// Records changes the user makes with the window's buttons, so that a form hidden and shown again
// comes back in the same state.
void TCustomForm::WMSize(TMessage& m) {
  TWinControl::WMSize(m);
  if (m.WParam == SIZE_MAXIMIZED) windowState_ = wsMaximized;
  else if (m.WParam == SIZE_MINIMIZED) windowState_ = wsMinimized;
  else if (m.WParam == SIZE_RESTORED) windowState_ = wsNormal;
}

// Focus that lands on the form itself is passed to the active control. The test against this keeps
// the form from handing the focus to itself over and over.
void TCustomForm::WMSetFocus(TMessage& m) {
  DefaultHandler(m);
  if (activeControl_ && activeControl_ != this && activeControl_->HandleAllocated() && activeControl_->CanFocus()) {
    ::qz::SetFocus(activeControl_->Handle());
    return;
  }
  FocusGained();
}

void TCustomForm::SetWindowFocus() {
  if (!handle_) return;
  HWND target = activeControl_ && activeControl_->CanFocus() ? activeControl_->Handle() : handle_;
  ::qz::SetFocus(target);
}

// Activating the window sets the focus through WMActivate; the second call serves a form that was
// active already.
void TCustomForm::SetFocus() {
  if (!active_ && handle_) SetActiveWindow(handle_);
  SetWindowFocus();
}

// A new control must lie on this form, not be the form itself and, except while loading, be able
// to take the focus; otherwise EInvalidOperation is raised. Null is accepted and clears the active
// control. On an inactive form just the choice is stored, and WMActivate applies it later.
void TCustomForm::SetActiveControl(TWinControl* control) {
  bool loading = ComponentState().Contains(csLoading);
  bool changed = control != activeControl_;
  if (changed && control && !(control != this && GetParentForm(control) == this && (loading || control->CanFocus())))
    throw EInvalidOperation(SCannotFocus);
  activeControl_ = control;
  // The window focus follows, also to a control that stayed active while another window had the focus.
  if (!loading && active_ && (changed || (control && !control->Focused()))) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  bool wasActive = active_;
  SetActiveControl(control);
  if (!wasActive) SetFocus();
}

// Returns false when an exit or announcement handler moved the focus elsewhere; focusedControl_ is
// then what that other change left.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (control == focusedControl_) return true;
  TWinControl* old = focusedControl_;
  if (control && control != this) activeControl_ = control;
  // The old control stays the focused one during its exit and the announcement of the change, which the
  // containers the focus leaves or enters hear (the data grid with its editors): when either moves the focus
  // (keeps it, or gives it to a third control, which is entered without a second exit of the old one), that
  // change ends this one and the new control is not entered.
  const HWND focus = GetFocus();
  // Catches nested changes that end on the same window. If this change is number 7 and a handler
  // starts number 8, moved() is true although GetFocus gives the old window again.
  const unsigned change = ++focusChanges;
  const bool leaving = old && old != this && old != exitingControl;
  // The previous value is kept for nested changes and put back on both the normal and the
  // exception path.
  TWinControl* outer = std::exchange(exitingControl, leaving ? old : exitingControl);
  auto moved = [&] { return GetFocus() != focus || focusChanges != change; };
  try {
    if (leaving) old->Perform(CM_EXIT);
    if (!moved()) Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  } catch (...) {
    exitingControl = outer;
    throw;
  }
  exitingControl = outer;
  if (moved()) return false;
  if (Screen) {
    Screen->SetActiveForm(this);
    Screen->SetActiveControl(control);
  }
  // Set before CM_ENTER, so a handler for entering already finds its control focused and can start
  // a further change from there.
  focusedControl_ = control;
  if (control && control != this) control->Perform(CM_ENTER);
  return true;
}

// Used when a control that may hold the focus is hidden, disabled or removed. Both pointers are
// cleared before the form takes the window focus; otherwise WMSetFocus could send it straight back
// to the same control.
void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  const bool defocused = focusedControl_ && control->ContainsControl(focusedControl_);
  if (defocused) focusedControl_ = nullptr;
  if (activeControl_ && control->ContainsControl(activeControl_)) {
    activeControl_ = nullptr;
    if (active_ && handle_ && !ComponentState().Contains(csDestroying)) ::qz::SetFocus(handle_);
  }
  // Hidden or disabled with the focus inside, and the form took no focus: the focus is nowhere now.
  if (defocused && !removing && !focusedControl_) Perform(CM_FOCUSCHANGED);
}

// GetKeyState is negative while a key is down. Tab and Shift+Tab step through the tab order;
// arrows move among the children of the active control's parent, right and down going forward.
// Keys with Alt, and Ctrl+Tab, go on to the base class.
void TCustomForm::CMDialogKey(TMessage& m) {
  if (GetKeyState(VK_MENU) >= 0) {
    switch (m.WParam) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
          m.Result = 1;
          return;
        }
        break;
      case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        if (activeControl_) {
          if (TWinControl* p = activeControl_->Parent()) {
            p->SelectNext(activeControl_, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
            m.Result = 1;
            return;
          }
        }
        break;
    }
  }
  TWinControl::CMDialogKey(m);
}

// The canvas only borrows the DC, so the handle is taken out again before unlocking, also when
// Paint throws.
void TCustomForm::PaintWindow(HDC dc) {
  canvas_->Lock();
  canvas_->FreeHandle();
  canvas_->SetHandle(dc);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // A modal form only records the wish. The loop in ShowModal sees the result and calls
  // CloseModal, which asks the close query.
  if (formState_.Contains(fsModal)) {
    modalResult_ = mrCancel;
    return;
  }
  // One close at a time, and none after a close that took the form away until it is shown again: a close
  // requested meanwhile (a posted one handled while the close query processes messages, or one after a box
  // that the application's end closed) does nothing. A refused close leaves the next one free.
  if (closeBarred_ || !BarredCloseQuery()) return;
  TCloseAction action = caHide;
  try {
    DoClose(action);
  } catch (...) {
    closeBarred_ = false;
    throw;
  }
  if (action == caNone) {
    closeBarred_ = false;
    return;
  }
  // For the main form each action except caNone ends the program, whether it asks to hide,
  // minimise or free.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    closeBarred_ = false;  // still shown
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

// The bar goes up before the query, so a close that arrives while the handler shows a box returns
// at once. It stays up only when the query agrees.
bool TCustomForm::BarredCloseQuery() {
  closeBarred_ = true;
  bool agreed = false;
  try {
    agreed = CloseQuery();
  } catch (...) {
    closeBarred_ = false;
    throw;
  }
  closeBarred_ = agreed;
  return agreed;
}

// The session ends: the close query answers, once, as a close would run it (a close that runs or ran agrees
// without asking again), and nothing else of a close happens. A session end another window refused leaves
// the form to be closed as before.
void TCustomForm::WMQueryEndSession(TMessage& m) {
  // sessionBarred_ notes that the bar came from this query and not from a close, so that
  // WMEndSession knows whether it may lift it.
  if (!closeBarred_) sessionBarred_ = BarredCloseQuery();
  m.Result = closeBarred_;
}

// A zero WParam means the session goes on after all. Just the bar set by the session query is
// lifted; one left by a real close remains.
void TCustomForm::WMEndSession(TMessage& m) {
  if (!m.WParam && std::exchange(sessionBarred_, false)) closeBarred_ = false;
}

// Posted, so that event handlers of the form still on the call stack can finish before it is
// freed. WndProc uses the pointer only if the screen's list still contains it.
void TCustomForm::Release() { PostMessage(Application->Handle(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(this)); }

// Asks whether a modal result may stand. A refused query, an OnClose that sets caNone, or an
// exception puts modalResult_ back to mrNone, which keeps the loop in ShowModal running.
void TCustomForm::CloseModal() {
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      DoClose(action);
    }
    if (action == caNone) modalResult_ = mrNone;
    else if (action == caFree) Release();
  } catch (...) {
    modalResult_ = mrNone;
    HandleControlException();
  }
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || formState_.Contains(fsModal) || formStyle_ == fsMDIChild)
    throw EInvalidOperation(SCannotShowModal);
  // A window holding the mouse capture would go on receiving the mouse although its form is about
  // to be disabled.
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  formState_.Include(fsModal);
  HWND activeWindow = GetActiveWindow();
  std::vector<HWND> disabled;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f == this || !f->HandleAllocated()) continue;
    HWND h = f->Handle();
    // Only windows disabled here are remembered, which makes nesting work. If dialog A has
    // disabled the main form and opens B, B disables and later enables A, while the main form
    // stays disabled until A closes.
    if (IsWindowVisible(h) && IsWindowEnabled(h)) {
      EnableWindow(h, FALSE);
      disabled.push_back(h);
    }
  }
  // The other forms are enabled before this one is hidden; with all of them disabled, Windows
  // would activate a window of another program.
  auto restore = [&] {
    for (HWND h : disabled)
      if (IsWindow(h)) EnableWindow(h, TRUE);
    if (Visible()) Hide();
    formState_.Exclude(fsModal);
    if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
  };
  TModalResult result = mrNone;
  try {
    Show();
    // Reset after Show, so a result set in OnShow does not end the dialog.
    modalResult_ = mrNone;
    do {
      Application->HandleMessage();
      // terminated_ stays true, so nested modal loops end one after another although WM_QUIT is
      // taken from the queue once. The close query is not asked on this path.
      if (Application->Terminated()) modalResult_ = mrCancel;
      else if (modalResult_ != mrNone) CloseModal();
    } while (modalResult_ == mrNone);
    result = modalResult_;
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

// These names are the ones form descriptions use, so renaming one makes stored forms that set it
// fail to load.
void TCustomForm::Publish(TPublisher<TCustomForm>& p) {
  PublishCaption(p);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  PublishKeyEvents(p);
  p.Object("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
  p.Enum("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
  p.Integer("BorderWidth", &TCustomForm::BorderWidth, &TCustomForm::SetBorderWidth).Default(0);
  p.Set("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
      .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  p.Integer("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth).Stored(false);
  p.Integer("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight).Stored(false);
  p.Bool("DoubleBuffered", &TWinControl::DoubleBuffered, &TWinControl::SetDoubleBuffered).Default(false);
  p.Enum("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
  p.Object("Icon", &TCustomForm::Icon, &TCustomForm::SetIcon);
  p.Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
  p.Object("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
  p.Integer("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult).Default(mrNone);
  p.Bool("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder);
  p.Integer("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch);
  p.Enum("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDefaultPosOnly);
  p.Bool("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled).Default(true);
  p.Integer("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight);
  p.Enum("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
  p.Bool("Visible", &TControl::Visible, &TControl::SetVisible).Default(false);
  p.Event("OnActivate", &TCustomForm::OnActivate);
  p.Event("OnClose", &TCustomForm::OnClose);
  p.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
  p.Event("OnCreate", &TCustomForm::OnCreate);
  p.Event("OnDeactivate", &TCustomForm::OnDeactivate);
  p.Event("OnDestroy", &TCustomForm::OnDestroy);
  p.Event("OnHide", &TCustomForm::OnHide);
  p.Event("OnPaint", &TCustomForm::OnPaint);
  p.Event("OnShow", &TCustomForm::OnShow);
}

// ---- TApplication -------------------------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner), hintWindowClass_(THintWindow::StaticClass()) {
  ApplicationHandleException = [this](TObject* sender) { HandleException(sender); };
}

// The global handler captures this object and is removed first, so later errors no longer lead to
// it.
TApplication::~TApplication() {
  ApplicationHandleException = nullptr;
  hintWindow_.reset();
  if (handle_) DeallocateHWnd(handle_);
}

void TApplication::Initialize() {
  InitGui();
  RegisterControlClasses();
  Handle();  // the window that hears of the activation
}

// Made on first use. The hint timers, released forms and posted activation messages all arrive at
// this window.
HWND TApplication::Handle() {
  if (!handle_) handle_ = AllocateHWnd(TWndMethod(this, &TApplication::WndProc));
  return handle_;
}

namespace {
constexpr UINT_PTR kHintShowTimer = 1;
constexpr UINT_PTR kHintHideTimer = 2;

// Shift, Ctrl, Alt and the Windows keys alone make no short cut.
bool IsModifierKey(WPARAM vk) {
  switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL:
    case VK_RCONTROL: case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN:
      return true;
  }
  return false;
}
}  // namespace

void TApplication::WndProc(TMessage& m) {
  if (m.Msg == WM_TIMER && (m.WParam == kHintShowTimer || m.WParam == kHintHideTimer)) {
    // Windows timers repeat until killed, while each hint timer is meant to fire once.
    KillTimer(handle_, m.WParam);
    if (m.WParam == kHintHideTimer) {
      HideHint();
    } else {
      TPoint p;
      GetCursorPos(&p);
      ActivateHint(p);
    }
    return;
  }
  switch (m.Msg) {
    case WM_ACTIVATEAPP:
      // Posted, so OnActivate and OnDeactivate run after Windows has finished switching between
      // programs.
      PostMessage(handle_, m.WParam ? CM_ACTIVATE : CM_DEACTIVATE, 0, 0);
      break;
    case CM_ACTIVATE:
      if (OnActivate) OnActivate(this);
      return;
    case CM_DEACTIVATE:
      CancelHint();
      if (OnDeactivate) OnDeactivate(this);
      return;
  }
  if (m.Msg == CM_RELEASE) {
    auto* form = reinterpret_cast<TCustomForm*>(m.LParam);
    for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
      if (Screen->Forms(i) == form) {
        form->Free();
        break;
      }
    }
    return;
  }
  m.Result = DefWindowProc(handle_, m.Msg, m.WParam, m.LParam);
}

// Clears the main form pointer before the owned components go. Application itself stays alive.
void DoneApplication() {
  if (!Application) return;
  Application->SetMainForm(nullptr);
  Application->DestroyComponents();
}

bool TApplication::Active() const { return GetActiveWindow() != nullptr; }

// An exception costs one message: it is reported and the loop goes on.
void TApplication::Run() {
  InitGui();
  Handle();
  if (mainForm_ && ShowMainForm) mainForm_->Show();
  while (!terminated_) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

// Returns false only when the queue was empty; WM_QUIT counts as a message and sets terminated_.
bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  switch (msg.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN:
      // A key or click puts the hint away, and hintShown_ keeps it from returning until the mouse
      // moves to another control and CancelHint resets it.
      if (hintControl_) {
        HideHint();
        KillTimer(Handle(), kHintShowTimer);
        hintShown_ = true;
      }
      break;
  }
  bool handled = false;
  if (OnMessage) OnMessage(msg, handled);
  if (!handled && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
    // The application hears of every key it checks for short cuts (the error balloon goes on it).
    if (!IsModifierKey(msg.wParam)) PostMessage(Handle(), CM_APPKEYDOWN, msg.wParam, msg.lParam);
    handled = DispatchMenuShortCut(FindControl(msg.hwnd), static_cast<Word>(msg.wParam), KeyDataToShiftState(msg.lParam));
  }
  // Alt with a hot key reaches the menu bar after the form's controls (as the form's menu command).
  if (!handled && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.message != WM_SYSCHAR)
    handled = MenuBarKey(msg);
  LRESULT result = 0;
  // A key that a control takes in IsKeyMsg is not translated either, so no character message
  // follows it.
  if (!handled && !IsKeyMsg(msg)) {
    TranslateMessage(&msg);
    result = DispatchMessage(&msg);
  }
  // A window that answers its right click with a nonzero result has handled it (shown a menu of its own).
  if (!handled && msg.message == WM_RBUTTONUP && result == 0) ContextPopup(msg);
  if (msg.message == WM_MOUSEMOVE || msg.message == WM_MOUSELEAVE) TrackMouse(msg);
  return true;
}

// A right click released over a control opens its pop-up menu.
void TApplication::ContextPopup(const MSG& msg) {
  TWinControl* window = TWinControl::FromHandle(msg.hwnd);
  // The window may have been destroyed while the message was dispatched. The position in LParam is
  // relative to the window, whereas msg.pt passed below is in screen coordinates.
  if (!window || !IsWindow(msg.hwnd)) return;
  TControl* target = window->ControlAtPos(Point(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)), false);
  DoContextPopup(target ? target : window, msg.pt);
}

// A handler that sets done to false is called again as soon as the queue is empty; otherwise the
// program sleeps until the next message.
void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  if (done) WaitMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

// Works off what is waiting and returns without calling OnIdle or sleeping.
void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

AnsiString TApplication::ExeName() const { return ParamStr(0); }

void TApplication::Minimize() {
  if (mainForm_ && mainForm_->HandleAllocated()) ShowWindow(mainForm_->Handle(), SW_MINIMIZE);
}

void TApplication::Restore() {
  if (mainForm_ && mainForm_->HandleAllocated() && IsIconic(mainForm_->Handle()))
    ShowWindow(mainForm_->Handle(), SW_RESTORE);
}

void TDataModule::Publish(TPublisher<TDataModule>& p) {
  p.Event("OnCreate", &TDataModule::OnCreate);
  p.Event("OnDestroy", &TDataModule::OnDestroy);
}

// terminated_ changes later, when ProcessMessage takes WM_QUIT, so messages already posted are
// still handled.
void TApplication::Terminate() {
  if (!terminated_) PostQuitMessage(0);
}

// Offers the key to the control as a CN_ message before normal dispatch; a nonzero answer means it
// was taken. A window with the mouse capture is asked in place of the focused one. Windows that
// are no controls of this program get their keys the normal way.
bool TApplication::IsKeyMsg(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  HWND wnd = GetCapture();
  if (!wnd) wnd = msg.hwnd;
  if (!FindControl(wnd)) return false;
  return SendMessage(wnd, CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

// Tells controls when the mouse enters and leaves them (CM_MOUSEENTER, CM_MOUSELEAVE).
void TApplication::TrackMouse(const MSG& msg) {
  TControl* target = nullptr;
  if (msg.message == WM_MOUSEMOVE) {
    if (TWinControl* c = TWinControl::FromHandle(msg.hwnd)) {
      TControl* child = c->ControlAtPos(Point(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)), false);
      target = child ? child : c;
    }
  }
  HintMouseMessage(target);
  if (target == mouseControl_) return;
  TControl* old = mouseControl_;
  // Stored before CM_MOUSELEAVE is sent. If that handler destroys the new target,
  // NotifyControlDestroying clears mouseControl_ and the test below keeps CM_MOUSEENTER from going
  // to a dead control.
  mouseControl_ = target;
  if (old) old->Perform(CM_MOUSELEAVE);
  if (target && mouseControl_ == target) target->Perform(CM_MOUSEENTER);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags) {
  if (MessageBoxHandler) return MessageBoxHandler(text, caption, flags);
  return ShowMessageBox(text, caption, flags);
}

// Needs a current exception. EAbort ends silently and so must be caught ahead of the general
// Exception; standard exceptions are wrapped so OnException sees one type. Anything else passes
// through to the caller.
void TApplication::HandleException(TObject* sender) {
  std::exception_ptr ep = std::current_exception();
  if (!ep) return;
  auto report = [&](const Exception& e) {
    if (OnException) OnException(sender, e);
    else ShowException(e);
  };
  try {
    std::rethrow_exception(ep);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    report(e);
  } catch (const std::exception& e) {
    report(Exception(e.what()));
  }
}

void TApplication::ShowException(const Exception& e) {
  AnsiString msg = e.Message();
  // Adds a full stop after characters with codes above that of '.' (46), such as letters and
  // digits; '.' and '!' (33) end the text as they are. The cast keeps codes from 128 up, such as
  // umlauts, from counting as negative.
  if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
  AnsiString title = title_.empty() ? ChangeFileExt(ExtractFileName(ParamStr(0)), "") : title_;
  MessageBox(msg, title, MB_OK | MB_ICONSTOP);
}

void TApplication::BringToFront() {
  TCustomForm* f = Screen->ActiveForm() ? Screen->ActiveForm() : mainForm_;
  if (f && f->HandleAllocated()) SetForegroundWindow(f->Handle());
}

// ---- hints -----------------------------------------------------------------------------------------------------

namespace {
TRect Moved(const TRect& r, int dx, int dy) { return Rect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy); }
}  // namespace

// Text before the bar is for the hint window, text after it for OnHint: "Save|Saves the file"
// gives "Save" here and "Saves the file" from GetLongHint. Without a bar both return the whole
// text.
AnsiString GetShortHint(const AnsiString& hint) {
  std::size_t bar = hint.find('|');
  return bar == AnsiString::npos ? hint : hint.substr(0, bar);
}

AnsiString GetLongHint(const AnsiString& hint) {
  std::size_t bar = hint.find('|');
  return bar == AnsiString::npos ? hint : hint.substr(bar + 1);
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetVisible(false);
  SetColor(clInfoBk);
  Font()->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP | WS_BORDER;
  // WS_EX_NOACTIVATE lets the window appear without taking the activation from the form, and a
  // tool window gets no taskbar button.
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  p.WndParent = nullptr;
}

void THintWindow::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCHITTEST) {
    // Passes the mouse to the window below, so a hint under the cursor does not cut the control
    // off from its mouse messages.
    m.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::Dispatch(m);
}

TRect THintWindow::CalcHintRect(int maxWidth, const AnsiString& hint, void*) {
  TRect r = Rect(0, 0, maxWidth, 0);
  // Measured with the font that Paint uses, or the lines would break at other places.
  Canvas()->Font()->Assign(Font());
  DrawText(Canvas()->Handle(), hint.c_str(), -1, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // Room for the margins in Paint. Text of 100 by 13 gives 106 by 15; Paint takes off 2 at the
  // left and right and 1 at the top and bottom, leaving 102 by 13.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(TRect rect, const AnsiString& hint) {
  SetCaption(hint);
  // Adjusting an empty rectangle yields the thickness of the border alone, which is added because
  // rect describes the client area.
  TRect frame = Rect(0, 0, 0, 0);
  AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, 0);
  rect.right += RectWidth(frame);
  rect.bottom += RectHeight(frame);
  int sw = Screen->Width(), sh = Screen->Height();
  // Right and bottom are corrected before left and top, so a hint larger than the screen still
  // shows its beginning. On a screen 1024 wide, 1000 to 1100 moves by -76 to 924 to 1024.
  if (rect.right > sw) rect = Moved(rect, sw - rect.right, 0);
  if (rect.bottom > sh) rect = Moved(rect, 0, sh - rect.bottom);
  if (rect.left < 0) rect = Moved(rect, -rect.left, 0);
  if (rect.top < 0) rect = Moved(rect, 0, -rect.top);
  SetWindowPos(Handle(), HWND_TOPMOST, rect.left, rect.top, RectWidth(rect), RectHeight(rect),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  UpdateBounds();
  Invalidate();
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(r);
  r = Rect(r.left + 2, r.top + 1, r.right - 2, r.bottom - 1);
  Canvas()->Font()->Assign(Font());
  Canvas()->Brush()->SetStyle(bsClear);
  AnsiString text = Caption();
  DrawText(Canvas()->Handle(), text.c_str(), -1, &r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

void TApplication::SetShowHint(bool v) {
  if (v == showHint_) return;
  showHint_ = v;
  if (!v) {
    CancelHint();
    hintWindow_.reset();
  }
}

void TApplication::SetHintWindowClass(TClass cls) {
  if (!cls || !cls->InheritsFrom(THintWindow::StaticClass())) throw EInvalidCast(SInvalidCast);
  hintWindowClass_ = cls;
}

void TApplication::SetHint(const AnsiString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) OnHint(this);
}

// A negative time starts no timer but still stops a running one; 0 becomes 1 millisecond.
void TApplication::StartHintTimer(UINT_PTR id, int ms) {
  KillTimer(Handle(), id);
  if (ms >= 0) SetTimer(Handle(), id, static_cast<UINT>(std::max(ms, 1)), nullptr);
}

// Destroys the window but keeps the hintWindow_ object, which ActivateHint uses again if the class
// is the same.
void TApplication::HideHint() {
  KillTimer(Handle(), kHintHideTimer);
  if (hintWindow_ && hintWindow_->HandleAllocated()) hintWindow_->ReleaseHandle();
}

void TApplication::CancelHint() {
  KillTimer(Handle(), kHintShowTimer);
  HideHint();
  hintControl_ = nullptr;
  hintShown_ = false;
}

// The mouse rests on `control` (null: on no control of ours).
void TApplication::HintMouseMessage(TControl* control) {
  // The long text comes from the control under the mouse itself, while the hint window belongs to
  // the nearest parent, or the control, that has ShowHint set.
  SetHint(control ? GetLongHint(control->Hint()) : AnsiString());
  TControl* hc = control;
  while (hc && !hc->ShowHint()) hc = hc->Parent();
  TPoint cursor;
  GetCursorPos(&cursor);
  if (hc == hintControl_) {
    if (hc && hintWindow_ && hintWindow_->Active() && !PtInRect(hintCursorRect_, hc->ScreenToClient(cursor))) {
      HideHint();
      StartHintTimer(kHintShowTimer, HintShortPause);
    }
    return;
  }
  // Read before CancelHint hides the window. Moving from a control with a visible hint to the next
  // one waits the short pause instead of the full one.
  bool wasShowing = hintWindow_ && hintWindow_->Active();
  CancelHint();
  hintControl_ = hc;
  if (hc && showHint_) StartHintTimer(kHintShowTimer, wasShowing ? HintShortPause : HintPause);
}

// Runs when the show timer fires. hintShown_ limits it to one attempt per stay on a control, and a
// control disabled or hidden in the meantime gets none.
void TApplication::ActivateHint(TPoint cursorPos) {
  TControl* control = hintControl_;
  if (!control || !showHint_ || hintShown_ || !control->IsEnabledAndShowing()) return;
  THintInfo info;
  info.HintControl = control;
  info.HintWindowClass = hintWindowClass_;
  info.HintPos = Point(cursorPos.x, cursorPos.y + 20);
  info.HintMaxWidth = Screen->Width();
  info.HintColor = HintColor;
  info.CursorRect = control->ClientRect();
  info.CursorPos = control->ScreenToClient(cursorPos);
  AnsiString hint;
  // A control without a text of its own takes that of the nearest parent that has one.
  for (TControl* c = control; c && hint.empty(); c = c->Parent()) hint = c->Hint();
  info.HintStr = GetShortHint(hint);
  // The control may change info or refuse with a nonzero result; OnShowHint is asked only after
  // the control has agreed.
  bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  // Set before the return below, so a refused or empty hint is not asked for again while the mouse
  // stays.
  hintShown_ = true;
  if (!canShow || info.HintStr.empty()) return;
  // The class may have been replaced by a handler. One not derived from THintWindow would make the
  // cast below invalid, so the application's own class is used instead.
  TClass cls = info.HintWindowClass && info.HintWindowClass->InheritsFrom(THintWindow::StaticClass())
                   ? info.HintWindowClass : hintWindowClass_;
  if (!hintWindow_ || hintWindow_->ClassType() != cls) hintWindow_.reset(static_cast<THintWindow*>(cls->Create(nullptr)));
  hintWindow_->SetColor(info.HintColor);
  TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  r = Moved(r, info.HintPos.x, info.HintPos.y);
  hintCursorRect_ = info.CursorRect;
  hintWindow_->ActivateHintData(r, info.HintStr, info.HintData);
  StartHintTimer(kHintHideTimer, info.HideTimeout == -1 ? HintHidePause : info.HideTimeout);
  // With a reshow time the guard is lifted again, so that the next timer asks anew and can show a
  // changed text.
  if (info.ReshowTimeout > 0) {
    hintShown_ = false;
    StartHintTimer(kHintShowTimer, info.ReshowTimeout);
  }
}

// ---- screen -------------------------------------------------------------------------------------------------------

TRect TMonitor::BoundsRect() {
  MONITORINFO mi;
  GetMonitorInfo(handle_, &mi);
  return mi.rcMonitor;
}

TRect TMonitor::WorkareaRect() {
  MONITORINFO mi;
  GetMonitorInfo(handle_, &mi);
  return mi.rcWork;
}

bool TMonitor::Primary() {
  MONITORINFO mi;
  GetMonitorInfo(handle_, &mi);
  return (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
}

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}
// The screen owns the cursors given to SetCursors. The standard ones from LoadCursor are shared
// and are not in this list.
TScreen::~TScreen() {
  for (auto& [index, handle] : cursors_) DestroyCursor(handle);
}

void TScreen::RemoveForm(TCustomForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (activeForm_ == form) activeForm_ = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* form) {
  if (form == activeForm_) return;
  activeForm_ = form;
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* control) {
  if (control == activeControl_) return;
  activeControl_ = control;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

namespace {

HCURSOR StandardCursor(int index) {
  static const std::pair<int, std::uintptr_t> table[] = {
      {crDefault, IDC_ARROW},    {crArrow, IDC_ARROW},       {crCross, IDC_CROSS},     {crIBeam, IDC_IBEAM},
      {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS},     {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},
      {crUpArrow, IDC_UPARROW},  {crHourGlass, IDC_WAIT},    {crDrag, IDC_ARROW},      {crNoDrop, IDC_NO},
      {crHSplit, IDC_SIZEWE},    {crVSplit, IDC_SIZENS},     {crMultiDrag, IDC_ARROW}, {crSQLWait, IDC_WAIT},
      {crNo, IDC_NO},            {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP},    {crHandPoint, IDC_HAND},
      {crSizeAll, IDC_SIZEALL}};
  // Null here means no cursor on purpose; null at the end means an unknown number.
  // TScreen::Cursors tests crNone itself to tell the two apart.
  if (index == crNone) return nullptr;
  for (auto [number, id] : table)
    if (number == index) return LoadCursor(nullptr, MAKEINTRESOURCE(id));
  return nullptr;
}

}  // namespace

HCURSOR TScreen::Cursors(int index) {
  // Reduces the number to 16 signed bits, so a cursor number that arrives as an unsigned word
  // still matches: 65525 becomes -11.
  index = static_cast<std::int16_t>(index);
  // Registered cursors are searched first and so can replace a standard one. An unknown number
  // ends at the default cursor.
  for (auto& [number, handle] : cursors_)
    if (number == index) return handle;
  if (index == crNone) return nullptr;
  HCURSOR h = StandardCursor(index);
  return h ? h : StandardCursor(crDefault);
}

// Takes over the handle and destroys the one it replaces; null just removes the entry. Passing the
// handle already stored must change nothing, since destroying it would leave a dead handle in the
// list.
void TScreen::SetCursors(int index, HCURSOR handle) {
  index = static_cast<std::int16_t>(index);
  auto it = std::find_if(cursors_.begin(), cursors_.end(), [&](auto& e) { return e.first == index; });
  if (it != cursors_.end()) {
    if (it->second == handle) return;
    DestroyCursor(it->second);
    cursors_.erase(it);
  }
  if (handle) cursors_.emplace_back(index, handle);
  // The replaced cursor may be the one in use, so it is applied again with its new handle.
  if (index == cursor_) SetCursor(cursor_);
}

void TScreen::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (cursor != crDefault) {
    ::qz::SetCursor(Cursors(cursor));
    return;
  }
  TPoint p;
  GetCursorPos(&p);
  // For crDefault the control under the mouse decides: its window is sent the message Windows
  // itself sends on a mouse move in the client area. Over a foreign window the arrow is set
  // directly.
  if (HWND h = WindowFromPoint(p); h && FindControl(h)) SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  else ::qz::SetCursor(Cursors(crDefault));
}

// Frees the old TMonitor objects, so pointers obtained earlier must not be used after a refresh.
// The list's size before the insertion becomes the monitor's number: 0, 1, 2.
void TScreen::RefreshMonitors() {
  monitors_.clear();
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR h, HDC, RECT*, LPARAM data) -> BOOL {
        auto* list = reinterpret_cast<std::vector<TOwned<TMonitor>>*>(data);
        list->emplace_back(new TMonitor(h, static_cast<int>(list->size())));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors_));
}

int TScreen::MonitorCount() {
  if (monitors_.empty()) RefreshMonitors();
  return static_cast<int>(monitors_.size());
}

TMonitor* TScreen::Monitors(int index) {
  // MonitorCount also fills an empty list, so the check has to come before the access below.
  if (index < 0 || index >= MonitorCount()) throw EListError(Format(SListIndexError, {index}));
  return monitors_[index].get();
}

// The second pass finds a monitor that was connected after the list was read. The null handle that
// mdNull can yield gives nullptr.
TMonitor* TScreen::MonitorOfHandle(HMONITOR handle) {
  if (!handle) return nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& m : monitors_)
      if (m->Handle() == handle) return m.get();
    RefreshMonitors();
  }
  return nullptr;
}

namespace {
DWORD MonitorFlags(TMonitorDefaultTo d) {
  return d == mdNull ? MONITOR_DEFAULTTONULL : d == mdPrimary ? MONITOR_DEFAULTTOPRIMARY : MONITOR_DEFAULTTONEAREST;
}
}  // namespace

TMonitor* TScreen::MonitorFromWindow(HWND hwnd, TMonitorDefaultTo d) {
  return MonitorOfHandle(::qz::MonitorFromWindow(hwnd, MonitorFlags(d)));
}

TMonitor* TScreen::MonitorFromPoint(TPoint p, TMonitorDefaultTo d) {
  return MonitorOfHandle(::qz::MonitorFromPoint(p, MonitorFlags(d)));
}

TMonitor* TScreen::MonitorFromRect(const TRect& r, TMonitorDefaultTo d) {
  return MonitorOfHandle(::qz::MonitorFromRect(&r, MonitorFlags(d)));
}

// Falls back to the first monitor when none is marked primary, and to nullptr when there are none.
TMonitor* TScreen::PrimaryMonitor() {
  for (int i = 0; i < MonitorCount(); ++i)
    if (monitors_[i]->Primary()) return monitors_[i].get();
  return MonitorCount() > 0 ? monitors_[0].get() : nullptr;
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::DesktopRect() const {
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Bounds(x, y, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TRect TScreen::WorkAreaRect() const {
  TRect r;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// Asks the DC of the whole screen for its vertical resolution and assumes 96 when there is no DC.
// ApplyScale compares this value with the one the form was designed at.
int TScreen::PixelsPerInch() const {
  HDC dc = GetDC(nullptr);
  int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return ppi;
}

// A fixed list of names, built on the first call and owned by the screen; the fonts actually
// installed are not asked for.
TStrings* TScreen::Fonts() {
  if (!fonts_) {
    fonts_.reset(new TStringList);
    for (const char* name : {"Arial", "Courier New", "MS Sans Serif", "Symbol", "Tahoma", "Times New Roman"})
      fonts_->Add(name);
  }
  return fonts_.get();
}

}  // namespace qz
