// Keyboard and mouse input, focus, activation and capture; the toolkit window that delivers them.
#include "platform/gui/QtBridge.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/SysTime.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace qz {

using namespace gui;

namespace {

HWND pendingActivation = nullptr;  // asked of the toolkit, not yet confirmed by it

// Set-1 scan codes of the virtual keys (US layout); extended keys are marked in IsExtendedKey.
Byte ScanCode(UINT vk) {
  static const Byte letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (vk >= 'A' && vk <= 'Z') return letters[vk - 'A'];
  if (vk >= '1' && vk <= '9') return static_cast<Byte>(0x02 + vk - '1');
  if (vk == '0') return 0x0B;
  if (vk >= VK_F1 && vk <= VK_F10) return static_cast<Byte>(0x3B + vk - VK_F1);
  if (vk >= VK_F13 && vk <= VK_F24) return static_cast<Byte>(0x64 + vk - VK_F13);
  static const Byte numpad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return numpad[vk - VK_NUMPAD0];
  switch (vk) {
    case VK_ESCAPE: return 0x01;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return 0x1D;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_SHIFT:
    case VK_LSHIFT: return 0x2A;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2:
    case VK_DIVIDE: return 0x35;
    case VK_RSHIFT: return 0x36;
    case VK_MULTIPLY:
    case VK_SNAPSHOT: return 0x37;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_NUMLOCK:
    case VK_PAUSE: return 0x45;
    case VK_SCROLL: return 0x46;
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_SUBTRACT: return 0x4A;
    case VK_LEFT: return 0x4B;
    case VK_CLEAR: return 0x4C;
    case VK_RIGHT: return 0x4D;
    case VK_ADD: return 0x4E;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE:
    case VK_DECIMAL: return 0x53;
    case VK_OEM_102: return 0x56;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_LWIN: return 0x5B;
    case VK_RWIN: return 0x5C;
    case VK_APPS: return 0x5D;
  }
  return 0;
}

// Keys Windows marks as extended (bit 24), when not typed on the numeric keypad.
bool IsExtendedKey(UINT vk) {
  switch (vk) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
    case VK_NUMLOCK:
    case VK_SNAPSHOT:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS: return true;
  }
  return false;
}

// The virtual key at a set-1 scan code of the US layout.
UINT VkOfScan(UINT scan) {
  for (UINT vk = 1; vk < 256; ++vk) {
    if (vk == VK_DIVIDE || vk == VK_MULTIPLY || (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_SUBTRACT ||
        vk == VK_ADD || vk == VK_DECIMAL || vk == VK_LSHIFT || vk == VK_LCONTROL || vk == VK_RCONTROL ||
        vk == VK_LMENU || vk == VK_RMENU || vk == VK_NUMLOCK || vk == VK_CLEAR) {
      continue;
    }
    if (ScanCode(vk) == scan) return vk;
  }
  return 0;
}

struct QtVk {
  int key;
  UINT vk;
};

UINT VkFromToolkit(const QKeyEvent* e, bool* keypad, bool* extended) {
  int key = e->key();
  *keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
  *extended = false;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return *keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  static const QtVk table[] = {
      {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Tab, VK_TAB},           {Qt::Key_Backtab, VK_TAB},
      {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
      {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},     {Qt::Key_Pause, VK_PAUSE},
      {Qt::Key_Print, VK_SNAPSHOT},  {Qt::Key_Home, VK_HOME},         {Qt::Key_End, VK_END},
      {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},             {Qt::Key_Right, VK_RIGHT},
      {Qt::Key_Down, VK_DOWN},       {Qt::Key_PageUp, VK_PRIOR},      {Qt::Key_PageDown, VK_NEXT},
      {Qt::Key_Shift, VK_SHIFT},     {Qt::Key_Control, VK_CONTROL},   {Qt::Key_Alt, VK_MENU},
      {Qt::Key_AltGr, VK_MENU},      {Qt::Key_Meta, VK_LWIN},         {Qt::Key_CapsLock, VK_CAPITAL},
      {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Menu, VK_APPS},
      {Qt::Key_Space, VK_SPACE},     {Qt::Key_Clear, VK_CLEAR},
  };
  for (const QtVk& t : table) {
    if (t.key == key) {
      if (key == Qt::Key_AltGr) *extended = true;
      if (key == Qt::Key_Enter) *extended = true;
      if (*keypad && IsExtendedKey(t.vk)) *keypad = true;
      return t.vk;
    }
  }
  if (*keypad) {
    switch (key) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
    }
  }
  static const QtVk layout[] = {
      {Qt::Key_Adiaeresis, VK_OEM_7}, {Qt::Key_Odiaeresis, VK_OEM_3}, {Qt::Key_Udiaeresis, VK_OEM_1},
      {Qt::Key_ssharp, VK_OEM_4},     {Qt::Key_NumberSign, VK_OEM_2}, {Qt::Key_Comma, VK_OEM_COMMA},
      {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Plus, VK_OEM_PLUS},
  };
  for (const QtVk& t : layout) {
    if (t.key == key) return t.vk;
  }
  // Other keys by their position: the X key code is the evdev code + 8, and evdev codes are set-1 codes.
  quint32 native = e->nativeScanCode();
  if (native > 8) {
    if (UINT vk = VkOfScan(native - 8)) return vk;
  }
  return 0;
}

WPARAM MouseKeyState() {
  State& s = S();
  WPARAM mk = 0;
  if (s.asyncKeyState[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (s.asyncKeyState[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (s.asyncKeyState[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (s.asyncKeyState[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (s.asyncKeyState[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

// The deepest window under a screen point, with its hit-test code; null when the point falls through.
Window* HitWindow(Window* w, POINT pt, LRESULT* hit) {
  if (!w->Visible() || !w->Enabled()) return nullptr;
  POINT o = WindowScreenOrigin(w);
  if (!InWindowShape(w, POINT{pt.x - o.x, pt.y - o.y})) return nullptr;
  POINT c = ClientScreenOrigin(w);
  QRect client(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
  if (client.contains(pt.x - c.x, pt.y - c.y)) {
    std::vector<HWND> children = w->children;
    for (HWND ch : children) {
      Window* cw = Find(ch);
      if (cw && cw->Visible() && ToQ(cw->rect).contains(pt.x - c.x, pt.y - c.y)) {
        if (Window* r = HitWindow(cw, pt, hit)) return r;
      }
    }
  }
  HWND h = w->handle;
  LRESULT ht = Send(w, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  if (ht == HTTRANSPARENT || !(w = Find(h))) return nullptr;
  *hit = ht;
  return w;
}

void PressAsync(UINT vk, bool down) {
  Byte& k = S().asyncKeyState[vk];
  k = down ? (k | 0x80) : (k & ~0x80);
}

void ActivateInternal(Window* root, WPARAM how, bool fromToolkit) {
  State& s = S();
  HWND h = root->handle;
  HWND old = s.active;
  if (old == h) return;
  if (!fromToolkit && root->qt && root->qt->isVisible()) {
    pendingActivation = h;
    root->qt->requestActivate();
  }
  s.active = h;
  if (Window* o = Find(old)) {
    Send(o, WM_NCACTIVATE, FALSE, 0);
    if ((o = Find(old))) Send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (o->style & WS_MINIMIZE) ? 1 : 0), reinterpret_cast<LPARAM>(h));
  } else {
    std::vector<HWND> tops = s.topLevels;
    for (HWND t : tops) {
      if (Window* tw = Find(t)) Send(tw, WM_ACTIVATEAPP, TRUE, 0);
    }
  }
  if (s.active != h || !(root = Find(h))) return;
  Send(root, WM_NCACTIVATE, TRUE, 0);
  if ((root = Find(h)) && s.active == h) {
    Send(root, WM_ACTIVATE, MAKEWPARAM(how, (root->style & WS_MINIMIZE) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  }
}

void DeactivateApp() {
  State& s = S();
  HWND old = s.active;
  if (!old) return;
  s.active = nullptr;
  if (Window* o = Find(old)) {
    Send(o, WM_NCACTIVATE, FALSE, 0);
    if ((o = Find(old))) Send(o, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  std::vector<HWND> tops = s.topLevels;
  for (HWND t : tops) {
    if (Window* tw = Find(t)) Send(tw, WM_ACTIVATEAPP, FALSE, 0);
  }
  SetFocus(nullptr);
}

MouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    default: return MouseButton::None;
  }
}

POINT ScreenPoint(const QPointF& global) { return POINT{qRound(global.x()), qRound(global.y())}; }

// A key without a virtual key of its own that types text (a spare key code the keyboard map gave the character
// for the moment, as auto-type tools and on-screen keyboards use) goes as VK_PACKET, its release too.
UINT PacketKey(const QKeyEvent* e) {
  const bool typing = !e->text().isEmpty() || (S().asyncKeyState[VK_PACKET] & 0x80);
  return typing ? UINT{VK_PACKET} : 0;
}

// Keys pressed on key codes bound alone, by key code: the virtual key their press went as (0: not at all), which
// their release goes as too.
std::map<quint32, UINT>& ReboundDown() {
  static std::map<quint32, UINT> down;
  return down;
}

// A key on a key code that was bound alone goes as the keyboard's key of what was bound to it when it went down,
// never as the key code's own place, with the text the binding gives; where nothing was bound, not at all.
std::unique_ptr<QKeyEvent> Rebound(const QKeyEvent* e, const BoundKey& bound) {
  auto rebound = std::make_unique<QKeyEvent>(e->type(), bound.key, e->modifiers(), 0, e->nativeVirtualKey(),
                                             e->nativeModifiers(), bound.text, e->isAutoRepeat());
  rebound->setTimestamp(e->timestamp());
  return rebound;
}

// The character a control chord gives for an ASCII character, as Windows computes it; none where the chord types
// no character.
std::optional<char16_t> ControlCharacter(char16_t c) {
  if ((c >= '@' && c < '\177') || c == ' ') c = c & 0x1F;
  else if (c >= '3' && c <= '7') c = static_cast<char16_t>(c - '3' + '\033');
  else if (c == '8') c = '\177';
  else if (c == '/') c = '_' & 0x1F;
  else return std::nullopt;
  if (c == 0) return std::nullopt;
  return c;
}

// The Latin letter ('A' to 'Z') a key with Ctrl is the chord of; 0 for a key that is no letter key. The layout's
// own Latin letter (the toolkit takes the first Latin group's where the active one has none); a letter of another
// script is the letter of its place on the US keyboard. A key code bound alone has no place of its own.
char16_t ChordLetter(const QKeyEvent* e, bool rebound) {
  const int key = e->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char16_t>('A' + (key - Qt::Key_A));
  if (rebound || key < 0x80 || key >= Qt::Key_Escape || e->nativeScanCode() <= 8) return 0;
  const UINT vk = VkOfScan(e->nativeScanCode() - 8);
  return vk >= 'A' && vk <= 'Z' ? static_cast<char16_t>(vk) : 0;
}

// A key with Ctrl held and not AltGr (the third level) is a chord and never types a character of the layout: a
// letter key goes as its Latin letter with that letter's control character (Ctrl+A: 1), any other key keeps only a
// control character (Ctrl+Enter's CR, Ctrl+[: Esc). Other keys stay as they are (null).
std::unique_ptr<QKeyEvent> AsChord(const QKeyEvent* e, bool rebound) {
  constexpr quint32 kThirdLevel = 0x80;  // Mod5, which ISO_Level3_Shift (AltGr) sets
  if (!(e->modifiers() & Qt::ControlModifier) || (e->modifiers() & Qt::GroupSwitchModifier) ||
      (e->nativeModifiers() & kThirdLevel))
    return nullptr;
  const char16_t letter = ChordLetter(e, rebound);
  const QString text = e->text();
  const char16_t typed = text.size() == 1 ? text.at(0).unicode() : 0;
  std::optional<char16_t> control;
  if (letter) control = ControlCharacter(letter);
  else if ((typed && typed < 0x20) || typed == 0x7F) control = typed;
  else if (typed && typed < 0x80) control = ControlCharacter(typed);
  const QString chord = control ? QString(QChar(*control)) : QString();
  const int key = letter ? Qt::Key_A + (letter - 'A') : e->key();
  if (key == e->key() && chord == text) return nullptr;
  auto replaced = std::make_unique<QKeyEvent>(e->type(), key, e->modifiers(), e->nativeScanCode(),
                                              e->nativeVirtualKey(), e->nativeModifiers(), chord, e->isAutoRepeat());
  replaced->setTimestamp(e->timestamp());
  return replaced;
}

// The virtual key a key goes as, with its extended and keypad marks; 0 for none.
UINT KeyOf(const QKeyEvent* e) {
  bool keypad, extended;
  UINT vk = VkFromToolkit(e, &keypad, &extended);
  if (!vk) vk = PacketKey(e);
  return vk ? vk | (extended ? 0x100 : 0) | (keypad ? 0x200 : 0) : 0;
}

// A key as the toolkit delivers it, or as the input method took it: its virtual key and text go to the queue.
void KeyGoes(const QKeyEvent* toolkit) {
  const bool down = toolkit->type() == QEvent::KeyPress;
  const auto pressed = ReboundDown().find(toolkit->nativeScanCode());
  if (!down && pressed != ReboundDown().end()) {  // the release of a key that went as its binding
    const UINT vk = pressed->second;
    ReboundDown().erase(pressed);
    if (vk && !toolkit->isAutoRepeat()) KeyInput(vk, false, AnsiString(), false);
    return;
  }
  const std::optional<BoundKey> bound = BoundKeyOf(toolkit);
  const std::unique_ptr<QKeyEvent> rebound = bound ? Rebound(toolkit, *bound) : nullptr;
  const QKeyEvent* read = rebound ? rebound.get() : toolkit;
  const std::unique_ptr<QKeyEvent> chord = AsChord(read, rebound != nullptr);
  const QKeyEvent* e = chord ? chord.get() : read;
  const UINT vk = rebound && !bound->key && bound->text.isEmpty() ? 0 : KeyOf(e);
  if (down && rebound) ReboundDown()[toolkit->nativeScanCode()] = vk;
  else if (down) ReboundDown().erase(toolkit->nativeScanCode());  // a release that never came
  if (!vk || (!down && e->isAutoRepeat())) return;
  AnsiString text;
  WideString unicode;
  if (down && (vk & 0xFF) != VK_DELETE) {
    text = Utf8ToAnsi(e->text().toStdString());
    if (AnsiToWide(text) != e->text().toStdU16String()) unicode = e->text().toStdU16String();
  }
  KeyInput(vk, down, text, e->isAutoRepeat(), unicode);
}

void KeyFromToolkit(QKeyEvent* toolkit) {
  KeyDeliveredByToolkit(toolkit);
  KeyGoes(toolkit);
}

// The window that keeps another disabled: the topmost shown, enabled top-level window that takes the activation.
HWND EnabledTopWindow() {
  for (HWND t : S().topLevels) {
    Window* w = Find(t);
    if (w && w->Visible() && w->Enabled() && !(w->exStyle & WS_EX_NOACTIVATE)) return t;
  }
  return nullptr;
}

}  // namespace

void gui::ChordTakenByInputMethod(const ReadKey& key, const QString& text) {
  QKeyEvent taken(QEvent::KeyPress, text.at(0).toUpper().unicode(), Qt::ControlModifier, key.keycode, 0, key.state,
                  text);
  taken.setTimestamp(key.time);
  KeyGoes(&taken);
}

// ---- the toolkit window -------------------------------------------------------------------------------

namespace gui {

TopLevelWindow::TopLevelWindow(HWND hwnd) : hwnd_(hwnd) {}

void TopLevelWindow::Requested(const QRect& surface) {
  constexpr std::size_t kKept = 8;  // a window system that never answers keeps no more than these
  if (unanswered_.empty()) unanswered_.push_back(geometry());
  unanswered_.push_back(surface);
  if (unanswered_.size() > kKept) unanswered_.erase(unanswered_.begin());
}

bool TopLevelWindow::Echoes(const QRect& reported) {
  if (unanswered_.empty()) return false;
  const bool older = reported != unanswered_.back() &&
                     std::find(unanswered_.begin(), unanswered_.end(), reported) != unanswered_.end();
  if (!older) unanswered_.clear();  // the last request answered, or the desktop's own place
  return older;
}

void TopLevelWindow::paintEvent(QPaintEvent* event) {
  gui::Window* w = Find(hwnd_);
  if (!w || !w->image) return;
  QPainter p(this);
  for (const QRect& r : event->region()) p.drawImage(r, *w->image, r);
}

bool TopLevelWindow::event(QEvent* e) {
  State& s = S();
  gui::Window* w = Find(hwnd_);
  if (!w) return QRasterWindow::event(e);
  ++s.qtEventDepth;
  struct Depth {
    ~Depth() { --S().qtEventDepth; }
  } depth;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      MouseAction a = e->type() == QEvent::MouseMove ? MouseAction::Move
                      : e->type() == QEvent::MouseButtonPress ? MouseAction::Down
                                                               : MouseAction::Up;
      MouseInput(w, ScreenPoint(me->globalPosition()), a, ButtonOf(me->button()), 0);
      return true;
    }
    case QEvent::MouseButtonDblClick: return true;  // double clicks are told from the presses
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(e);
      int delta = we->angleDelta().y();
      if (delta) MouseInput(w, ScreenPoint(we->globalPosition()), MouseAction::Wheel, MouseButton::None, delta);
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: KeyFromToolkit(static_cast<QKeyEvent*>(e)); return true;
    case QEvent::FocusIn: ActivateFromToolkit(w, true); return true;
    case QEvent::FocusOut: ActivateFromToolkit(w, false); return true;
    case QEvent::Leave: MouseLeftWindow(w); return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: ToolkitDragEvent(w, e); return true;
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery: ToolkitInputMethodEvent(w, e); return true;
    case QEvent::Close:
      e->ignore();
      ToolkitClose(w);
      return true;
    case QEvent::Resize:
    case QEvent::Move: {
      bool r = QRasterWindow::event(e);
      ToolkitGeometryChanged(w);
      return r;
    }
    default: break;
  }
  return QRasterWindow::event(e);
}

namespace {

// Frames given by SimulateDesktopFrame, in place of the toolkit's.
std::map<HWND, QMargins>& SimulatedFrames() {
  static std::map<HWND, QMargins> frames;
  return frames;
}

// The desktop's frame as it is now: a simulated one, else the X server's, else the toolkit's.
QMargins DesktopFrame(const Window* root) {
  auto it = SimulatedFrames().find(root->handle);
  if (it != SimulatedFrames().end()) return it->second;
  return XDesktopFrame(root).value_or(root->qt->frameMargins());
}

// A window that lay inside its monitor's work area before the desktop framed it lies inside it with its frame:
// moved back by what the frame made it reach beyond an edge (right and bottom first, so that the top-left corner
// stays inside).
QRect KeptInsideWorkArea(const RECT& before, QRect outer) {
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromRect(&before, MONITOR_DEFAULTTONEAREST), &info)) return outer;
  const QRect work = ToQ(info.rcWork);
  if (!work.contains(ToQ(before))) return outer;
  if (outer.right() > work.right()) outer.moveRight(work.right());
  if (outer.left() < work.left()) outer.moveLeft(work.left());
  if (outer.bottom() > work.bottom()) outer.moveBottom(work.bottom());
  if (outer.top() < work.top()) outer.moveTop(work.top());
  return outer;
}

// The desktop's frame became known or changed. Where the desktop also sized the window, it has that size; else
// it keeps the size it was given, its client area when given as one, else its rectangle. Where the desktop also
// moved the window, its frame's corner is where the desktop put it; else it stays where the window was placed.
void FrameChanged(Window* root, QMargins frame, QRect surface) {
  const QRect was = ToQ(root->rect).marginsRemoved(root->frame);
  const bool sized = surface.size() != was.size();
  const bool clientWidth = root->clientWidth && !sized, clientHeight = root->clientHeight && !sized;
  QRect outer = ToQ(root->rect);
  const QSize framed = surface.marginsAdded(frame).size();
  if (sized || clientWidth) outer.setWidth(framed.width());
  if (sized || clientHeight) outer.setHeight(framed.height());
  if (surface.topLeft() != was.topLeft()) outer.moveTopLeft(surface.topLeft() - QPoint(frame.left(), frame.top()));
  outer = KeptInsideWorkArea(root->rect, outer);
  root->frame = frame;
  HWND h = root->handle;
  SetPos(root, nullptr, outer.x(), outer.y(), outer.width(), outer.height(),
         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (Window* again = Find(h)) {
    again->clientWidth = clientWidth;
    again->clientHeight = clientHeight;
  }
}

}  // namespace

void ToolkitGeometryChanged(Window* root) {
  if (!root->qt) return;
  const QRect surface = root->qt->geometry();
  // The X server reports places in order, the window manager's synthetic ones too, so one asked for before the
  // last request can still arrive after that request was made: the window stays where it was last put.
  const bool echo = root->qt->Echoes(surface);
  if (root->qt->syncing) return;
  if (QMargins frame = DesktopFrame(root); frame != root->frame)
    return FrameChanged(root, frame, echo ? ToQ(root->rect).marginsRemoved(root->frame) : surface);
  if (echo) return;
  QRect outer = surface.marginsAdded(root->frame);
  if (FromQ(outer) == root->rect) return;
  root->qt->syncing = true;
  SetPos(root, nullptr, outer.x(), outer.y(), outer.width(), outer.height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (Window* again = Find(root->handle); again && again->qt) again->qt->syncing = false;
}

void ToolkitClose(Window* root) {
  if (root->Enabled()) {
    Send(root, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (HWND box = EnabledTopWindow()) {
    SetForegroundWindow(box);  // a disabled window takes no close: the window that disabled it comes forward
  }
}

void ToolkitWindowGone(Window* root) {
  S().graveyard.push_back(root->qt);
  root->qt = nullptr;
  if (root->Visible()) PostMessage(root->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ActivateFromToolkit(Window* root, bool active) {
  if (pendingActivation) {
    if (active && pendingActivation == root->handle) pendingActivation = nullptr;
    return;
  }
  if (active) {
    if (root->exStyle & WS_EX_NOACTIVATE) return;  // pop-ups that never take the activation (hints, menus)
    ActivateInternal(root, WA_ACTIVE, true);
  } else if (!dynamic_cast<TopLevelWindow*>(QGuiApplication::focusWindow())) {
    DeactivateApp();
  }
}

namespace {

// The window rectangle after the mouse moved by (dx, dy) from the start of a move or size by hit.
// The sized edges stop at the minimum tracking size, the opposite edges stay.
RECT TrackedRect(RECT r, LRESULT hit, int dx, int dy) {
  const int minWidth = GetSystemMetrics(SM_CXMINTRACK), minHeight = GetSystemMetrics(SM_CYMINTRACK);
  if (hit == HTCAPTION) return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left = std::min(r.left + dx, r.right - minWidth);
  if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right = std::max(r.right + dx, r.left + minWidth);
  if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top = std::min(r.top + dy, r.bottom - minHeight);
  if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom = std::max(r.bottom + dy, r.top + minHeight);
  return r;
}

bool IsButtonDown(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
      return true;
  }
  return false;
}

// The left button is down, or its release waits in the queue.
bool ReleaseToCome() {
  MSG m;
  return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) || PeekMessage(&m, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ||
         PeekMessage(&m, nullptr, WM_NCLBUTTONUP, WM_NCLBUTTONUP, PM_NOREMOVE);
}

// The move or size loop of our own: the mouse is captured until the left button comes up. Another
// button press ends it (and is handled), Esc puts the window back, losing the capture ends it. A button already
// up whose release no window took (pressed and released outside before the press was handled) ends it at once.
void TrackMoveOrSize(HWND root, LRESULT hit, POINT start) {
  Window* w = Find(root);
  if (!w || !ReleaseToCome()) return;
  const RECT from = w->rect;
  auto place = [root](const RECT& r) {
    SetWindowPos(root, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  SetCapture(root);
  MSG m{};
  while (GetCapture() == root && GetMessage(&m, nullptr, 0, 0)) {
    bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP;
    if (up || m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      place(TrackedRect(from, hit, m.pt.x - start.x, m.pt.y - start.y));
      if (up) break;
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      place(from);
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
    if (IsButtonDown(m.message)) break;
  }
  if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
  if (GetCapture() == root) ReleaseCapture();
}

}  // namespace

void StartSystemMoveOrSize(Window* root, LRESULT hit, POINT pt) {
  if (!root || !root->qt) return;
  Qt::Edges edges;
  switch (hit) {
    case HTCAPTION: break;
    case HTLEFT: edges = Qt::LeftEdge; break;
    case HTRIGHT: edges = Qt::RightEdge; break;
    case HTTOP: edges = Qt::TopEdge; break;
    case HTBOTTOM: edges = Qt::BottomEdge; break;
    case HTTOPLEFT: edges = Qt::TopEdge | Qt::LeftEdge; break;
    case HTTOPRIGHT: edges = Qt::TopEdge | Qt::RightEdge; break;
    case HTBOTTOMLEFT: edges = Qt::BottomEdge | Qt::LeftEdge; break;
    case HTBOTTOMRIGHT: edges = Qt::BottomEdge | Qt::RightEdge; break;
    default: return;
  }
  bool byDesktop = hit == HTCAPTION ? root->qt->startSystemMove() : root->qt->startSystemResize(edges);
  if (!byDesktop) TrackMoveOrSize(root->handle, hit, pt);
}

// ---- input paths shared by the toolkit and the injection entries --------------------------------------

void KeyInput(UINT vkFlags, bool down, const AnsiString& text, bool autoRepeat, const WideString& unicode) {
  State& s = S();
  UINT vk = vkFlags & 0xFF;
  bool extended = (vkFlags & 0x100) || (IsExtendedKey(vk) && !(vkFlags & 0x200));
  bool prevDown = (s.asyncKeyState[vk] & 0x80) != 0;
  bool altHeld = (s.asyncKeyState[VK_MENU] & 0x80) || vk == VK_MENU;
  // AltGr (the right Alt key) types the German keyboard's third level as Ctrl+Alt does: characters, not
  // system keys.
  bool altGr = (s.asyncKeyState[VK_RMENU] & 0x80) || (vk == VK_MENU && extended);
  bool ctrlHeld = (s.asyncKeyState[VK_CONTROL] & 0x80) || vk == VK_CONTROL || altGr;
  PressAsync(vk, down);
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
    UINT side = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? (extended ? VK_RCONTROL : VK_LCONTROL)
                                                              : (extended ? VK_RMENU : VK_LMENU);
    PressAsync(side, down);
  }
  LPARAM lParam = 1 | (static_cast<LPARAM>(ScanCode(vk)) << 16);
  if (extended) lParam |= KF_EXTENDED_BIT;
  if (altHeld && !ctrlHeld) lParam |= KF_ALTDOWN_BIT;
  if (prevDown || autoRepeat || !down) lParam |= KF_REPEAT_BIT;
  if (!down) lParam |= KF_UP_BIT;
  // Ctrl+Enter types a line feed, as the layout's own character for it does; a toolkit may report CR, which
  // stays Ctrl+M's.
  const bool ctrlEnter = down && ctrlHeld && vk == VK_RETURN && text == "\r";
  // the window and whether it is a system key follow when the key is taken (where the focus then is)
  PostInput(MSG{nullptr, down ? WM_KEYDOWN : WM_KEYUP, vk, lParam, GetTickCount(), s.cursorPos},
            ctrlEnter ? AnsiString("\n") : text, unicode);
}

void MouseInput(Window* root, POINT pt, MouseAction action, MouseButton button, int wheelDelta) {
  State& s = S();
  s.cursorPos = pt;
  UINT vk = button == MouseButton::Left ? VK_LBUTTON : button == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
  if (action == MouseAction::Down || action == MouseAction::Up) {
    if (button == MouseButton::None) return;
    PressAsync(vk, action == MouseAction::Down);
  }
  if (action == MouseAction::Wheel) {
    HWND to = s.focus ? s.focus : s.active;
    if (!to || !Find(to)) return;
    PostInput(MSG{to, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyState()), wheelDelta), MAKELPARAM(pt.x, pt.y),
                  GetTickCount(), pt});
    return;
  }
  Window* target = nullptr;
  LRESULT hit = HTCLIENT;
  if (s.capture) {
    target = Find(s.capture);
  } else if (root && root->Visible() && ToQ(root->rect).contains(pt.x, pt.y)) {
    target = HitWindow(root, pt, &hit);
  }
  HWND th = target ? target->handle : nullptr;
  if (s.trackLeave && s.trackLeave != th) {
    PostInput(MSG{s.trackLeave, WM_MOUSELEAVE, 0, 0, GetTickCount(), pt});
    s.trackLeave = nullptr;
  }
  s.mouseWindow = th;
  if (!target) return;
  UINT msg = WM_MOUSEMOVE;
  if (action != MouseAction::Move) {
    UINT base = button == MouseButton::Left ? WM_LBUTTONDOWN : button == MouseButton::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    msg = action == MouseAction::Down ? base : base + 1;
  }
  if (!s.capture) {
    Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(th), MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
    if (!(target = Find(th))) return;
  }
  if (action == MouseAction::Down) {
    Window* troot = Root(target);
    if (troot->handle != s.active && !(troot->exStyle & WS_EX_NOACTIVATE)) {
      LRESULT r = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(troot->handle),
                       MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
      if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && (troot = Find(troot->handle))) {
        ActivateInternal(troot, WA_CLICKACTIVE, false);
      }
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
      if (!(target = Find(th))) return;
    }
    DWORD now = GetTickCount();
    bool dbl = ((target->cls->style & CS_DBLCLKS) || hit != HTCLIENT) && s.lastDownMsg == msg &&
               s.lastDownWindow == th && now - s.lastDownTime <= GetDoubleClickTime() &&
               std::abs(pt.x - s.lastDownPos.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(pt.y - s.lastDownPos.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dbl) {
      s.lastDownMsg = 0;
      msg += 2;
    } else {
      s.lastDownMsg = msg;
      s.lastDownWindow = th;
      s.lastDownTime = now;
      s.lastDownPos = pt;
    }
  }
  WPARAM wParam;
  LPARAM lParam;
  if (hit == HTCLIENT || s.capture) {
    POINT c = ClientScreenOrigin(target);
    wParam = MouseKeyState();
    lParam = MAKELPARAM(pt.x - c.x, pt.y - c.y);
  } else {
    msg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    wParam = static_cast<WPARAM>(hit);
    lParam = MAKELPARAM(pt.x, pt.y);
  }
  PostInput(MSG{th, msg, wParam, lParam, GetTickCount(), pt});
}

void MouseLeftWindow(Window* root) {
  State& s = S();
  if (s.capture) return;
  if (s.trackLeave) {
    Window* t = Find(s.trackLeave);
    if (!t || Root(t) == root) {
      PostInput(MSG{s.trackLeave, WM_MOUSELEAVE, 0, 0, GetTickCount(), s.cursorPos});
      s.trackLeave = nullptr;
    }
  }
  s.mouseWindow = nullptr;
}

void ForgetWindowInput(Window* w) {
  State& s = S();
  HWND h = w->handle;
  if (s.focus == h) s.focus = nullptr;
  if (s.active == h) s.active = nullptr;
  if (s.capture == h) s.capture = nullptr;
  if (s.mouseWindow == h) s.mouseWindow = nullptr;
  if (s.trackLeave == h) s.trackLeave = nullptr;
  if (s.lastDownWindow == h) s.lastDownWindow = nullptr;
  if (s.lockedWindow == h) s.lockedWindow = nullptr;
  if (pendingActivation == h) pendingActivation = nullptr;
}

}  // namespace gui

// ---- keyboard state -----------------------------------------------------------------------------------

short GetKeyState(int vk) {
  Byte k = S().keyState[vk & 0xFF];
  return static_cast<short>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

short GetAsyncKeyState(int vk) {
  return (S().asyncKeyState[vk & 0xFF] & 0x80) ? static_cast<short>(0x8000) : 0;
}

BOOL GetKeyboardState(Byte* keyState) {
  if (!keyState) return FALSE;
  std::memcpy(keyState, S().keyState, 256);
  return TRUE;
}

BOOL SetKeyboardState(const Byte* keyState) {
  if (!keyState) return FALSE;
  std::memcpy(S().keyState, keyState, 256);
  return TRUE;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC: return ScanCode(code);
    case MAPVK_VSC_TO_VK: return VkOfScan(code);
    case MAPVK_VK_TO_CHAR: {
      Byte none[256] = {};
      Word ch = 0;
      return ToAscii(code, ScanCode(code), none, &ch, 0) == 1 ? ch : 0;
    }
  }
  return 0;
}

int ToUnicode(UINT vk, UINT scanCode, const Byte* keyState, char16_t* buffer, int size, UINT flags) {
  State& s = S();
  vk &= 0xFF;
  WideString text = !s.keyUnicode[vk].empty() ? s.keyUnicode[vk] : AnsiToWide(s.keyText[vk]);
  if (text.empty()) {
    Word ch = 0;
    if (ToAscii(vk, scanCode, keyState, &ch, flags) == 1) text = AnsiToWide(AnsiString(1, static_cast<char>(ch)));
  }
  if (!buffer || size <= 0) return 0;
  const int n = std::min(size, static_cast<int>(text.size()));
  std::copy_n(text.begin(), n, buffer);
  return n;
}

int ToAscii(UINT vk, UINT, const Byte* keyState, Word* ch, UINT) {
  if (!ch) return 0;
  bool shift = keyState && (keyState[VK_SHIFT] & 0x80);
  bool ctrl = keyState && (keyState[VK_CONTROL] & 0x80);
  bool caps = keyState && (keyState[VK_CAPITAL] & 1);
  bool alt = keyState && (keyState[VK_MENU] & 0x80);
  int c = 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl && !alt) c = static_cast<int>(vk - 'A' + 1);
    else c = (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  } else if (ctrl) {
    switch (vk) {
      case VK_RETURN: c = 10; break;
      case VK_BACK: c = 127; break;
      case VK_ESCAPE: c = 27; break;
      case VK_SPACE: c = ' '; break;
    }
  } else if (vk >= '0' && vk <= '9') {
    c = shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    c = static_cast<int>('0' + vk - VK_NUMPAD0);
  } else {
    switch (vk) {
      case VK_SPACE: c = ' '; break;
      case VK_RETURN: c = '\r'; break;
      case VK_BACK: c = '\b'; break;
      case VK_TAB: c = '\t'; break;
      case VK_ESCAPE: c = 27; break;
      case VK_MULTIPLY: c = '*'; break;
      case VK_ADD: c = '+'; break;
      case VK_SUBTRACT: c = '-'; break;
      case VK_DECIMAL: c = '.'; break;
      case VK_DIVIDE: c = '/'; break;
      case VK_OEM_1: c = shift ? ':' : ';'; break;
      case VK_OEM_PLUS: c = shift ? '+' : '='; break;
      case VK_OEM_COMMA: c = shift ? '<' : ','; break;
      case VK_OEM_MINUS: c = shift ? '_' : '-'; break;
      case VK_OEM_PERIOD: c = shift ? '>' : '.'; break;
      case VK_OEM_2: c = shift ? '?' : '/'; break;
      case VK_OEM_3: c = shift ? '~' : '`'; break;
      case VK_OEM_4: c = shift ? '{' : '['; break;
      case VK_OEM_5: c = shift ? '|' : '\\'; break;
      case VK_OEM_6: c = shift ? '}' : ']'; break;
      case VK_OEM_7: c = shift ? '"' : '\''; break;
    }
  }
  if (!c) return 0;
  *ch = static_cast<Word>(c);
  return 1;
}

// ---- focus and activation -----------------------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  State& s = S();
  HWND old = s.focus;
  if (!hwnd) {
    s.focus = nullptr;
    if (Window* o = Find(old)) Send(o, WM_KILLFOCUS, 0, 0);
    return old;
  }
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  if (old == hwnd) return old;
  Window* root = Root(w);
  if (root->handle != s.active) {
    ActivateInternal(root, WA_ACTIVE, false);
    if (!(w = Find(hwnd))) return nullptr;
    old = s.focus;
    if (old == hwnd) return old;
  }
  s.focus = hwnd;
  if (Window* o = Find(old)) Send(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (s.focus == hwnd && (w = Find(hwnd))) Send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return S().focus; }
HWND GetActiveWindow() { return S().active; }
HWND GetForegroundWindow() { return S().active; }

HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  HWND old = s.active;
  if (!hwnd) {
    DeactivateApp();
    return old;
  }
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  ActivateInternal(Root(w), WA_ACTIVE, false);
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  Window* root = Root(w);
  if (root->qt) root->qt->raise();
  SetActiveWindow(root->handle);
  return TRUE;
}

// ---- capture and mouse tracking -----------------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
  State& s = S();
  HWND old = s.capture;
  if (hwnd && !Get(hwnd)) return nullptr;
  s.capture = hwnd;
  if (old && old != hwnd) {
    if (Window* o = Find(old)) Send(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return old;
}

BOOL ReleaseCapture() {
  State& s = S();
  HWND old = s.capture;
  s.capture = nullptr;
  if (Window* o = Find(old)) Send(o, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }

BOOL DragDetect(HWND hwnd, POINT pt) {
  const int cx = GetSystemMetrics(SM_CXDRAG), cy = GetSystemMetrics(SM_CYDRAG);
  const RECT area{pt.x - cx / 2, pt.y - cy / 2, pt.x + (cx + 1) / 2, pt.y + (cy + 1) / 2};
  SetCapture(hwnd);
  BOOL dragged = FALSE;
  for (bool done = false; !done && GetCapture() == hwnd;) {
    MSG msg;
    const int got = GetMessage(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        ClientToScreen(msg.hwnd, &p);
        dragged = p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom;
        done = dragged;
        break;
      }
      case WM_LBUTTONUP:
        PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        done = true;
        break;
      case WM_KEYDOWN:
        done = msg.wParam == VK_ESCAPE;
        break;
      case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
      case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
        break;
      default:
        DispatchMessage(&msg);
    }
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  return dragged;
}

namespace {

// TrackMouseEvent(TME_HOVER): one WM_MOUSEHOVER once the pointer rested on the window for the hover time
// within the hover rectangle around where it stood; moving out of the rectangle starts the wait again.
struct HoverTrack {
  HWND hwnd = nullptr;
  POINT origin{};
  UINT_PTR timer = 0;
};
HoverTrack hover;
constexpr UINT DefaultHoverTime = 400;
constexpr int HoverHalfSize = 2;  // the hover rectangle is 4 x 4 pixels

void StopHover() {
  if (hover.timer) KillTimer(nullptr, hover.timer);
  hover = HoverTrack{};
}

void HoverTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  State& s = S();
  const HWND h = hover.hwnd;
  if (!Find(h) || s.mouseWindow != h) return StopHover();
  const POINT p = s.cursorPos;
  if (std::abs(p.x - hover.origin.x) > HoverHalfSize || std::abs(p.y - hover.origin.y) > HoverHalfSize) {
    hover.origin = p;
    return;
  }
  StopHover();
  POINT client = p;
  ScreenToClient(h, &client);
  PostMessage(h, WM_MOUSEHOVER, MouseKeyState(), MAKELPARAM(client.x, client.y));
}

void TrackHover(HWND hwnd, DWORD flags, DWORD time) {
  if (flags & TME_CANCEL) {
    if (hover.hwnd == hwnd) StopHover();
    return;
  }
  StopHover();
  hover.hwnd = hwnd;
  hover.origin = S().cursorPos;
  hover.timer = SetTimer(nullptr, 0, time == HOVER_DEFAULT ? DefaultHoverTime : time, HoverTimerProc);
}

}  // namespace

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  State& s = S();
  if (!track) return FALSE;
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = (s.trackLeave ? static_cast<DWORD>(TME_LEAVE) : 0u) | (hover.hwnd ? static_cast<DWORD>(TME_HOVER) : 0u);
    track->hwndTrack = s.trackLeave ? s.trackLeave : hover.hwnd;
    return TRUE;
  }
  if (!Get(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_HOVER) TrackHover(track->hwndTrack, track->dwFlags, track->dwHoverTime);
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (track->dwFlags & TME_CANCEL) {
    if (s.trackLeave == track->hwndTrack) s.trackLeave = nullptr;
    return TRUE;
  }
  if (s.mouseWindow == track->hwndTrack || s.capture == track->hwndTrack) {
    s.trackLeave = track->hwndTrack;
  } else {
    PostInput(MSG{track->hwndTrack, WM_MOUSELEAVE, 0, 0, GetTickCount(), s.cursorPos});
  }
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

// ---- injection ----------------------------------------------------------------------------------------

void SimulateKey(HWND hwnd, UINT vk, bool down, const AnsiString& text) {
  EnsureGui();
  if (hwnd) {
    if (!Get(hwnd)) return;
    if (GetFocus() != hwnd) SetFocus(hwnd);
  }
  KeyInput(vk, down, text, false);
}

void SimulateKey(HWND hwnd, UINT vk, bool down, const WideString& text) {
  EnsureGui();
  if (hwnd) {
    if (!Get(hwnd)) return;
    if (GetFocus() != hwnd) SetFocus(hwnd);
  }
  const AnsiString ansi = WideToAnsi(text);
  KeyInput(vk, down, ansi, false, AnsiToWide(ansi) != text ? text : WideString());
}

void SimulateSpareKey(HWND hwnd, const WideString& text, bool down) {
  EnsureGui();
  if (hwnd) {
    if (!Get(hwnd)) return;
    if (GetFocus() != hwnd) SetFocus(hwnd);
  }
  constexpr quint32 kSpareKeyCode = 8;  // the X key code below every key of the keyboard
  const QString typed = down ? QString::fromStdU16String(text) : QString();
  const char32_t first = typed.isEmpty() ? 0 : typed.toUcs4().value(0);
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, static_cast<int>(QChar::toUpper(first)), Qt::NoModifier,
              kSpareKeyCode, first ? 0x1000000 | first : 0, 0, typed);
  KeyFromToolkit(&e);
}

void SimulateMouse(HWND hwnd, POINT clientPoint, MouseAction action, MouseButton button, int wheelDelta) {
  EnsureGui();
  Window* w = Get(hwnd);
  if (!w) return;
  POINT c = ClientScreenOrigin(w);
  MouseInput(Root(w), POINT{c.x + clientPoint.x, c.y + clientPoint.y}, action, button, wheelDelta);
}

void SimulateDesktopFrame(HWND hwnd, const RECT& margins) { gui::SimulateDesktopFrame(hwnd, margins, nullptr); }

namespace gui {

void SimulateDesktopFrame(HWND hwnd, const RECT& margins, const RECT* surface) {
  Window* w = Find(hwnd);
  if (!w || !w->qt) return;
  SimulatedFrames()[hwnd] = QMargins(margins.left, margins.top, margins.right, margins.bottom);
  if (surface) {
    w->qt->syncing = true;
    w->qt->setGeometry(ToQ(*surface));
    w->qt->syncing = false;
  }
  ToolkitGeometryChanged(w);
}

}  // namespace gui

}  // namespace qz
