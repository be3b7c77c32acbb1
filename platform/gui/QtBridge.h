// The window manager's inner state on the toolkit's types; only .cpp files of platform/gui and its tests include
// this header.
#pragma once

#include "platform/gui/GdiQt.h"
#include "platform/gui/Imm.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"

#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QRasterWindow>
#include <QRegion>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QMimeData;

namespace qz {
class IDataObject;
}

struct qz::CursorObject {
  QCursor cursor;
  QImage image;  // the picture (icons and cursors made from images)
  QPoint hotSpot;
  bool shared = false;  // standard cursors are never destroyed
};

// The input-method state of a window.
struct qz::InputContext {
  WideString result;  // the committed text while its messages are sent
  COMPOSITIONFORM form;
  LOGFONTA font{};
  bool hasFont = false;
};

namespace qz::gui {

class TopLevelWindow;

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  std::vector<Byte> extra;
  int windows = 0;
};

struct ScrollBar {
  int min = 0;
  int max = 100;
  int page = 0;
  int pos = 0;
  int trackPos = 0;
  bool used = false;          // scroll information was set once
  UINT disabledArrows = 0;    // ESB_*
  int pressedPart = 0;        // the part held down while tracking (ScrollPart)
};


struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;  // z-order, topmost first
  RECT rect;    // window rectangle: parent client coordinates (child) or screen (top-level)
  RECT client;  // client rectangle relative to the window rectangle's origin
  AnsiString text;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HMENU menu = nullptr;
  std::vector<Byte> extra;
  std::map<std::string, void*> props;
  bool destroying = false;
  bool redraw = true;    // WM_SETREDRAW
  QRegion update;        // client coordinates
  bool erase = false;
  bool ncPaint = false;
  bool internalPaint = false;
  ScrollBar hbar, vbar;
  RECT normalRect;  // top-level: the restored rectangle
  // Top-level windows: the backing image (the size of the window less the desktop's frame), the toolkit
  // window showing it (made when first shown) and the part of the image not yet shown.
  std::unique_ptr<QImage> image;
  TopLevelWindow* qt = nullptr;
  QRegion dirty;
  QMargins frame;  // the desktop's frame around the image
  // Top-level: the width, the height was given as the client area's (KeepClientSize).
  bool clientWidth = false, clientHeight = false;
  std::optional<QRegion> shape;  // SetWindowRgn: window coordinates; painting and hit tests stay inside
  std::unique_ptr<InputContext> ime;  // ImmGetContext

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  bool Visible() const { return (style & WS_VISIBLE) != 0; }
  bool Enabled() const { return (style & WS_DISABLED) == 0; }
  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
};

// A message in the queue; input messages update the key state when they are taken.
struct QueuedMessage {
  MSG msg;
  bool input = false;
  AnsiString text;  // key down: the text the key typed, when known
  WideString unicode;  // key down: the same in UTF-16 when it holds characters outside Windows-1252
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t due = 0;  // milliseconds (steady clock)
};

struct Caret {
  HWND owner = nullptr;
  int width = 1;
  int height = 1;
  POINT pos;
  int hideCount = 1;
  bool drawn = false;
  bool blinkOn = true;
  QRect drawnRect;  // image coordinates of the inverted pixels
};

// Everything of the window manager; the mutex guards the window table and the queue, which other
// threads reach through PostMessage, SendMessage and IsWindow. All else belongs to the GUI thread.
struct State {
  std::recursive_mutex mutex;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::uintptr_t nextHandle = 0x10010;
  std::vector<HWND> topLevels;  // z-order, topmost first
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by upper-case name
  ATOM nextAtom = 0xC000;

  std::deque<QueuedMessage> queue;
  bool waiting = false;  // the GUI thread blocks in the toolkit's event loop
  bool quit = false;
  int exitCode = 0;
  MSG current;  // the last message taken (GetMessageTime, GetMessagePos)
  std::vector<Timer> timers;
  Byte keyState[256] = {};
  Byte asyncKeyState[256] = {};
  AnsiString keyText[256];  // the text of the last key down of each key, for TranslateMessage
  WideString keyUnicode[256];  // the same in UTF-16 when it holds characters outside Windows-1252
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND lockedWindow = nullptr;
  HWND mouseWindow = nullptr;  // the window under the mouse at the last input
  HWND trackLeave = nullptr;   // TrackMouseEvent(TME_LEAVE)
  POINT cursorPos;
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  Caret caret;
  UINT caretBlinkTime = 530;
  int sendDepth = 0;
  std::vector<QWindow*> graveyard;  // toolkit windows of destroyed windows, deleted when safe
  int qtEventDepth = 0;
  // Double-click detection.
  UINT lastDownMsg = 0;
  HWND lastDownWindow = nullptr;
  DWORD lastDownTime = 0;
  POINT lastDownPos;
};

State& S();
// The window of a handle, or null with ERROR_INVALID_WINDOW_HANDLE set.
Window* Get(HWND hwnd);
// The window of a handle without touching the last error.
Window* Find(HWND hwnd);
bool OnGuiThread();
void EnsureGui();
std::uint64_t NowMs();

// Geometry.
Window* Root(Window* w);
POINT WindowScreenOrigin(const Window* w);
POINT ClientScreenOrigin(const Window* w);
// The image origin of a top-level window in screen coordinates.
POINT SurfaceScreenOrigin(const Window* root);
// The part of a window's rectangle (window = true) or client area that is not clipped by its ancestors, in
// the image coordinates of its top-level window.
QRect VisibleImageRect(const Window* w, bool window);
QRect ImageRectOfWindow(const Window* w);  // the whole window rectangle in image coordinates
QRect ClientRectInWindow(const Window* w);  // the client area in window coordinates
bool IsVisibleChain(const Window* w);
// Window regions: whether a point in window coordinates lies in the window's shape (true without one), and
// the shapes of a window and its ancestors in image coordinates (null when none has a shape).
bool InWindowShape(const Window* w, POINT windowPoint);
std::optional<QRegion> ShapeInImage(const Window* w);
// Gives a top-level window's toolkit window the shape as its mask.
void SyncToolkitMask(Window* w);
// Recomputes the client area by WM_NCCALCSIZE.
void RecalcClient(Window* w);
void EnsureImage(Window* root);
// Sends WM_WINDOWPOSCHANGING/CHANGED and moves the window (the core of SetWindowPos).
BOOL SetPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags);

// Messages.
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// The messages that type a text: WM_CHAR (or charMsg) per Windows-1252 character; a character outside it
// goes as WM_UNICHAR to a window that answers the probe, else as "?".
std::vector<std::pair<UINT, WPARAM>> CharMessages(HWND hwnd, UINT charMsg, const WideString& text);
void PostInput(const MSG& msg, const AnsiString& text = AnsiString(), const WideString& unicode = WideString());
void WakeGui();
void RemoveMessagesOf(HWND hwnd);
void RemoveTimersOf(HWND hwnd);
LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam, bool* handled);

// Painting.
void InvalidateClient(Window* w, const QRegion& region, bool erase);
void InvalidateParentArea(Window* w);
void InvalidateWindowRegion(Window* w, const QRect& windowRect);  // window coordinates, incl. frame
bool NeedsPaint(const Window* w);
Window* NextToPaint(HWND filter);
void FlushAll();
void MarkDirty(Window* w, const QRect& imageRect);
void DrawNonClient(Window* w, HDC dc);
void CaretHide(HWND hwnd);
void CaretShow(HWND hwnd);
void CaretForget(HWND hwnd);

// Scroll bars.
enum ScrollPart { PartNone, PartLineUp, PartPageUp, PartThumb, PartPageDown, PartLineDown };
RECT ScrollBarRect(const Window* w, int bar);  // window coordinates; empty when not shown
LRESULT ScrollHitTest(const Window* w, POINT windowPoint);
void TrackScrollBar(Window* w, int bar, POINT screenPoint);
void DrawScrollBars(Window* w, HDC windowDC);

// Input.
void KeyInput(UINT vk, bool down, const AnsiString& text, bool autoRepeat, const WideString& unicode = WideString());
void MouseInput(Window* root, POINT screenPoint, MouseAction action, MouseButton button, int wheelDelta);
void MouseLeftWindow(Window* root);
void ActivateFromToolkit(Window* root, bool active);
void ApplyCursor();
void ForgetWindowInput(Window* w);
// The desktop moves or sizes the window by the hit-test code; without a desktop that does (no window
// manager), a loop of our own follows the mouse from pt (screen) until the left button is released.
void StartSystemMoveOrSize(Window* root, LRESULT hit, POINT pt);
// The toolkit window was moved or resized by the desktop, or its frame became known or changed.
void ToolkitGeometryChanged(Window* root);
// SimulateDesktopFrame by a desktop that also moves or sizes the window's area inside the frame to `surface`
// (screen coordinates), as a window manager may when it frames a window anew or maximises it.
void SimulateDesktopFrame(HWND hwnd, const RECT& margins, const RECT* surface);
// The toolkit asks to close the window (the desktop's close button). A disabled window (a modal box's
// owner) refuses; the box, the topmost enabled window, comes forward instead.
void ToolkitClose(Window* root);
// The MIME data of a toolkit drag of the data object: the formats its QueryGetData accepts, each rendered when
// a reader asks for it.
QMimeData* DragMimeData(IDataObject* data);
// Another program destroyed the toolkit window: the window lets go of it at once (the toolkit frees it later; a
// new one is made when the window is shown again), and a shown window is closed as by the desktop's close button.
void ToolkitWindowGone(Window* root);
// Tells ToolkitWindowGone when another program destroys a toolkit window, ToolkitGeometryChanged when the
// window manager frames one anew, and DisplayLost when the X connection breaks, as seen on the connection's
// socket whenever the toolkit is asked for events (on X; elsewhere nothing).
void WatchToolkitWindows();
// On X with XKB and XI 2: a thread with a connection of its own to the toolkit's display hears, in the server's
// order, each binding of a single key code (read as soon as the server tells of it; auto-type tools bind a character
// to a key code for the moment of its key only) and every key, and notes the binding under each key.
void WatchKeymap();
// What a key on a key code bound alone types: the keyboard's key of the bound character (a Qt key code, 0 for
// none) and its text as the key's modifiers give it (a chord's text is decided with every key's).
// Both empty where nothing was bound then (the binding was taken back).
struct BoundKey {
  int key = 0;
  QString text;
};
// The binding under the key when it went down or up; none where its key code was not bound alone, or where the
// bound key types no character (the toolkit's reading holds then). A key a client sent (KeySentByClient) takes the
// key code's binding as it stands, at once; a typed key waits a few milliseconds at most for the watch to hear it.
std::optional<BoundKey> BoundKeyOf(const QKeyEvent* e);
// A key read from the display that a client sent (XSendEvent) rather than a keyboard typed.
void KeySentByClient(bool press, quint32 keycode, quint64 time);
// The name of the display the toolkit uses (empty where it has no X display).
std::string ToolkitDisplayName();
// The X connection is broken: xcb found it so, or the server closed its end (false without an X connection).
bool XConnectionBroken();
// The X connection broke (another program killed it, the X server ended): every window lets go of its toolkit
// window and nothing of ours reaches the display again (nor is the toolkit asked for events); the session ends as
// after SIGTERM, at once, and then the process with 1, as the toolkit would end it. While a session end runs,
// that end finishes without the display.
void DisplayLost();
// Whether the toolkit may still reach the display: false once it is lost, which is looked for on the connection
// first (then DisplayLost). Toolkit windows are made only while it holds, and the toolkit's calls that reach the
// display through Xlib (the caption, the cursor) ask it before: an Xlib call that meets the broken connection
// cannot go on, and the process ends there.
bool DisplayUsable();
// Every window lets go of its toolkit window for good: none is touched again, nor freed.
void LetGoOfToolkitWindows();
// Xlib's news of the broken connection (the toolkit's Xlib calls meet it first at times) ends the session as
// DisplayLost does; the Xlib call that met it cannot go on, so the process then ends with 1 in any case.
void WatchXlibConnection();
// The desktop's frame around the shown toolkit window as the X server has it now; the window's last known frame
// while the window manager is between sizing its frame and the client; none without an X connection.
std::optional<QMargins> XDesktopFrame(const Window* root);
// The desktop's bell: a bell request to the X server (elsewhere nothing).
void RingXBell();
// A drag of the toolkit (from another program, or ours back over our windows) enters, moves over, leaves or
// drops on the window: the registered drop targets take it.
void ToolkitDragEvent(Window* root, QEvent* event);
// A drop target's error, kept when its drag ended as refused, goes to the application's exception handler
// once no drag loop runs (after the toolkit has answered the drop).
void ReportDropError();
// Committed input-method text goes to the focus window; queries are answered from its input context.
void ToolkitInputMethodEvent(Window* root, QEvent* event);
// A key press or release read from the display (before the toolkit or its input method takes it), in the
// display's order; and the toolkit delivering one: committed text waits for the keys read before it.
// A key as read from the display (press or release, key code, server time), to be told again when the toolkit
// delivers it.
struct ReadKey {
  bool press;
  quint32 keycode;
  quint64 time;
  quint32 state = 0;  // the modifiers (X state bits)
  bool Is(const QKeyEvent* e) const {
    return press == (e->type() == QEvent::KeyPress) && keycode == e->nativeScanCode() && time == e->timestamp();
  }
};
void KeyReadFromDisplay(bool press, quint32 keycode, quint64 time, quint32 state);
void KeyDeliveredByToolkit(const QKeyEvent* e);
// The input method took a key pressed with Ctrl (and not AltGr) and committed `text` for it (a ligature's letters),
// in its place among the keys: the key goes as its chord, as the toolkit's keys do, and the text is not typed.
void ChordTakenByInputMethod(const ReadKey& key, const QString& text);
// The committed text's messages to the window (WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION).
void InputMethodCommit(HWND hwnd, const WideString& text);

// The toolkit window of a top-level window: shows the backing image and forwards input.
class TopLevelWindow : public QRasterWindow {
 public:
  explicit TopLevelWindow(HWND hwnd);
  HWND hwnd() const { return hwnd_; }
  bool syncing = false;  // set while this side carries a change across: the reports it causes are no news
  // This side asks the window system for the surface `surface` while the window is shown.
  void Requested(const QRect& surface);
  // Takes the window system's report of the surface: true when it is a place asked for before the last request
  // and not yet reported back, an echo of an older request that the desktop did not make.
  bool Echoes(const QRect& reported);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  HWND hwnd_;
  std::vector<QRect> unanswered_;  // the place left first, then each place asked for, oldest first
};

inline QRect ToQ(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT FromQ(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace qz::gui
