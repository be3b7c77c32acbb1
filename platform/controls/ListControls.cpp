// The "LISTBOX" (and "COMBOLBOX") and "COMBOBOX" window classes.
#include "platform/controls/Controls.h"
#include "platform/controls/StdCtrlWindows.h"
#include "platform/controls/StdCtrlsInternal.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qz {

namespace {

using stdctl::StyleOf;

// The two state names are window property keys. kComboState is also read by ComboEngineOf, so the
// combo box's edit can reach its engine. kComboOfList marks a list as belonging to a combo box:
// with it set, the list box code sends its notifications, owner-draw requests and colour queries
// through the combo box instead of straight to its own parent.
constexpr const char* kListState = "QzListBoxState";
constexpr const char* kComboState = "QzComboBoxState";
constexpr const char* kComboOfList = "QzComboOfList";  // on a combo box's list: the combo box
constexpr int kEditId = 1001, kListId = 1000;

// A null string pointer counts as empty text, so LB_ADDSTRING with a null lParam adds an empty
// item rather than failing.
const char* TextOf(LPARAM lParam) { return lParam ? reinterpret_cast<const char*>(lParam) : ""; }

// ---- list box ---------------------------------------------------------------------------------------------

class ListBoxEngine {
 public:
  explicit ListBoxEngine(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  // One row. The height counts when LBS_OWNERDRAWVARIABLE is set; otherwise all rows share
  // itemHeight_, which HeightOf decides.
  struct Item {
    AnsiString text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = 0;
  };
  int Count() const { return static_cast<int>(items_.size()); }
  // Takes the full pointer-sized value so that a message's wParam is checked before it is narrowed
  // to int; -1 and other negative values are refused here.
  bool Valid(std::intptr_t i) const { return i >= 0 && i < Count(); }
  // True for both multi-selection styles. Code that must tell them apart tests LBS_MULTIPLESEL
  // again, since there a click toggles and arrow keys leave the selection alone.
  bool Multi() const { return (StyleOf(hwnd_) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool Variable() const { return (StyleOf(hwnd_) & LBS_OWNERDRAWVARIABLE) != 0; }
  bool OwnerDraw() const { return (StyleOf(hwnd_) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  // Null for a free-standing list box. Many branches below use this to choose between list box and
  // combo list behaviour.
  HWND Combo() const { return static_cast<HWND>(GetProp(hwnd_, kComboOfList)); }
  // With variable heights this indexes items_ directly, so the index must be valid.
  int HeightOf(int i) const { return Variable() ? items_[static_cast<std::size_t>(i)].height : itemHeight_; }
  int ClientHeight() const;
  int VisibleCount() const;
  void Notify(UINT code);
  int Insert(int index, const AnsiString& text);
  int Measure(int index);
  int Find(std::intptr_t start, const char* text, bool exact) const;
  void SetCur(int index, bool select, bool notify);
  void ClearSelection();
  void EnsureVisible(int index);
  void SetTop(int index);
  RECT ItemRect(int index) const;
  int ItemAt(POINT p, bool& outside) const;
  void UpdateScrollBar();
  void Paint(HDC dc);
  void DrawItem(HDC dc, int index, const RECT& r);
  void KeyDown(WPARAM vk);
  void MouseSelect(int index, WPARAM keys, bool down);
  void Changed() { UpdateScrollBar(); InvalidateRect(hwnd_, nullptr, TRUE); }

  HWND hwnd_;
  std::vector<Item> items_;
  int cur_ = -1;      // the focused item (single selection: the selected one)
  int anchor_ = -1;   // extended selection's anchor
  // First row shown. SetTop keeps it between 0 and the last useful top row, so other code should
  // move it through SetTop; LB_RESETCONTENT sets it to 0 directly.
  int top_ = 0;
  int itemHeight_ = 16;
  HFONT font_ = nullptr;
  bool focused_ = false;
  // Set while a mouse press that began on an item is still held. It separates a drag from mere
  // movement, and a click made in a dropped list from the release of the click that opened it.
  bool tracking_ = false;
  bool scrollBar_ = false;  // made with WS_VSCROLL (the style bit then comes and goes with the bar)
};

int ListBoxEngine::ClientHeight() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  return r.bottom - r.top;
}

// Counts the whole rows that fit, starting at top_, so the result can vary with the scroll
// position when heights differ. A height of 100 with rows of 16 gives 6, and the 4 pixels left
// over are ignored. The minimum of 1 keeps page scrolling moving in a window lower than one row.
int ListBoxEngine::VisibleCount() const {
  int h = ClientHeight(), n = 0;
  for (int i = top_; i < Count() && h >= HeightOf(i); ++i, ++n) h -= HeightOf(i);
  return std::max(1, n);
}

// A combo box's list reports to the combo box whether or not it has LBS_NOTIFY, because the combo
// box depends on these codes; a free-standing list box obeys the style.
void ListBoxEngine::Notify(UINT code) {
  if (HWND combo = Combo()) {
    SendMessage(combo, WM_COMMAND, MAKEWPARAM(kListId, static_cast<int>(code)), reinterpret_cast<LPARAM>(hwnd_));
  } else if (StyleOf(hwnd_) & LBS_NOTIFY) {
    NotifyCommand(hwnd_, code);
  }
}

// Owner-drawn boxes ask their owner (a combo box's parent for its list) about heights and drawing.
LRESULT SendOwnerDraw(HWND list, HWND combo, UINT msg, void* data) {
  // Sending on behalf of the combo box makes the message reach the combo box's parent, with the
  // combo box's control ID in wParam.
  HWND from = combo ? combo : list;
  return NotifyParent(from, msg, static_cast<WPARAM>(GetWindowLongPtr(from, GWLP_ID)), reinterpret_cast<LPARAM>(data));
}

// Asks the owner for one row's height. The current itemHeight_ is filled in first, so an owner
// that leaves the field alone gets that height, and the lower bound of 1 keeps an answer of 0 from
// producing rows without height.
int ListBoxEngine::Measure(int index) {
  MEASUREITEMSTRUCT mis;
  mis.CtlType = Combo() ? ODT_COMBOBOX : ODT_LISTBOX;
  mis.CtlID = static_cast<UINT>(GetWindowLongPtr(Combo() ? Combo() : hwnd_, GWLP_ID));
  mis.itemID = static_cast<UINT>(index);
  mis.itemHeight = static_cast<UINT>(itemHeight_);
  mis.itemData = index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].data : 0;
  SendOwnerDraw(hwnd_, Combo(), WM_MEASUREITEM, &mis);
  return std::max(1, static_cast<int>(mis.itemHeight));
}

// Expects an index from 0 to Count(); the message handlers check it. The focused item and the
// anchor stay on the same text: with cur_ at 2, an insert at 1 moves cur_ to 3.
int ListBoxEngine::Insert(int index, const AnsiString& text) {
  items_.insert(items_.begin() + index, Item{text, 0, false, itemHeight_});
  if (cur_ >= index) ++cur_;
  if (anchor_ >= index) ++anchor_;
  // Measured after the insert because Measure reads the item's data from items_. That data is
  // still 0 here, since LB_SETITEMDATA can come only once the item exists.
  if (Variable()) items_[static_cast<std::size_t>(index)].height = Measure(index);
  Changed();
  return index;
}

// Searches circularly, beginning after start, and ignores case through AnsiCompareText. With 5
// items and start 3 the order is 4, 0, 1, 2, 3, so the start item itself is tried last. An invalid
// start such as -1 begins at item 0. Without exact, the text needs to match the beginning of the
// item, and an empty text therefore matches the first item tried.
int ListBoxEngine::Find(std::intptr_t start, const char* text, bool exact) const {
  if (Count() == 0) return static_cast<int>(LB_ERR);
  std::string_view s(text);
  int first = Valid(start) ? static_cast<int>(start) + 1 : 0;
  for (int k = 0; k < Count(); ++k) {
    int i = (first + k) % Count();
    const AnsiString& t = items_[static_cast<std::size_t>(i)].text;
    bool hit = exact ? AnsiCompareText(t, s) == 0 : t.size() >= s.size() && AnsiCompareText(t.substr(0, s.size()), s) == 0;
    if (hit) return i;
  }
  return static_cast<int>(LB_ERR);
}

void ListBoxEngine::ClearSelection() {
  for (Item& it : items_) it.selected = false;
}

// Moves the focused item and, if asked, selects it; in a single-selection box the others are
// cleared first. An invalid index leaves no focused item.
void ListBoxEngine::SetCur(int index, bool select, bool notify) {
  int old = cur_;
  // Read before ClearSelection, which would wipe the answer needed by the test at the end.
  bool wasSelected = Valid(old) && items_[static_cast<std::size_t>(old)].selected;
  if (select && !Multi()) ClearSelection();
  cur_ = Valid(index) ? index : -1;
  if (select && cur_ >= 0) items_[static_cast<std::size_t>(cur_)].selected = true;
  if (cur_ >= 0) EnsureVisible(cur_);
  InvalidateRect(hwnd_, nullptr, TRUE);
  // Reported if the item differs or the same item was not selected before. Pressing Down on the
  // selected last item of a single-selection box thus sends nothing.
  if (notify && (old != cur_ || !wasSelected)) Notify(LBN_SELCHANGE);
}

// The one place that limits the scroll position, so callers may pass values out of range, such as
// top_ - 1 at the first row or Count() for the end.
void ListBoxEngine::SetTop(int index) {
  int last = Count() - 1;
  // The top stops where the last item fills the bottom.
  int h = ClientHeight(), lastTop = last;
  while (lastTop > 0 && h - HeightOf(lastTop) >= HeightOf(lastTop - 1)) h -= HeightOf(lastTop--);
  // With 10 rows of 16 and a height of 50, the walk goes from row 9 up to row 7, because rows 7, 8
  // and 9 take 48 pixels and a fourth does not fit; top_ then lies between 0 and 7. In an empty
  // box lastTop is -1 and the result is 0.
  top_ = std::clamp(index, 0, std::max(0, lastTop));
  UpdateScrollBar();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Scrolls no further than needed. An item above the window becomes the top row; for one below, the
// walk upwards finds the top row that leaves the item last in view. With a height of 50, rows of
// 16 and index 9, that is row 7. An item already fully visible causes no scrolling.
void ListBoxEngine::EnsureVisible(int index) {
  if (index < top_) SetTop(index);
  else if (index >= top_ + VisibleCount()) {
    int h = ClientHeight(), top = index;
    while (top > 0 && h - HeightOf(top) >= HeightOf(top - 1)) h -= HeightOf(top--);
    SetTop(top);
  }
}

// Adds up heights from top_, so rows above the window get negative coordinates: with top_ 3 and
// rows of 16, item 1 spans -32 to -16. The index must be valid.
RECT ListBoxEngine::ItemRect(int index) const {
  RECT r;
  GetClientRect(hwnd_, &r);
  int y = 0;
  if (index >= top_) for (int i = top_; i < index; ++i) y += HeightOf(i);
  else for (int i = index; i < top_; ++i) y -= HeightOf(i);
  return RECT{r.left, y, r.right, y + HeightOf(index)};
}

// Finds the row under a point, and still names a row when the point lies outside, so that dragging
// can scroll. Above the window it gives the row before top_; below the last row it gives the last
// item and sets outside even if the point is within the client area. An empty box yields 0, which
// is no valid index, so callers that use the item must check it.
int ListBoxEngine::ItemAt(POINT p, bool& outside) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  outside = !stdctl::Contains(client, p);
  if (Count() == 0) return 0;
  int y = 0;
  for (int i = top_; i < Count(); ++i) {
    y += HeightOf(i);
    if (p.y < y) return p.y < 0 ? std::max(0, top_ - 1) : i;
  }
  outside = true;
  return Count() - 1;
}

// The range is given in rows, with the whole visible rows as the page. For 10 rows and a page of 3
// the bar's highest position is 9 - 3 + 1 = 7, the same limit SetTop reaches. When all rows fit,
// Windows hides the bar, or disables it with LBS_DISABLENOSCROLL.
void ListBoxEngine::UpdateScrollBar() {
  if (!scrollBar_) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((StyleOf(hwnd_) & LBS_DISABLENOSCROLL) ? static_cast<UINT>(SIF_DISABLENOSCROLL) : 0u);
  si.nMax = std::max(0, Count() - 1);
  si.nPage = static_cast<UINT>(VisibleCount());
  si.nPos = top_;
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
}

void ListBoxEngine::DrawItem(HDC dc, int index, const RECT& r) {
  const Item& it = items_[static_cast<std::size_t>(index)];
  bool selected = it.selected;
  bool focus = focused_ && index == cur_;
  if (OwnerDraw()) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = Combo() ? ODT_COMBOBOX : ODT_LISTBOX;
    dis.CtlID = static_cast<UINT>(GetWindowLongPtr(Combo() ? Combo() : hwnd_, GWLP_ID));
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (selected ? ODS_SELECTED : 0u) | (focus ? ODS_FOCUS : 0u) | (IsWindowEnabled(hwnd_) ? 0u : ODS_DISABLED);
    dis.hwndItem = Combo() ? Combo() : hwnd_;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = it.data;
    // The owner may change fonts, colours or clipping. Saving and restoring the DC keeps that from
    // leaking into the next row.
    int saved = SaveDC(dc);
    SendOwnerDraw(hwnd_, Combo(), WM_DRAWITEM, &dis);
    RestoreDC(dc, saved);
    return;
  }
  // Read from the DC, since the owner may have chosen its own colour while answering
  // WM_CTLCOLORLISTBOX. It is put back after a highlighted row so that the next row does not
  // inherit the highlight colour.
  COLORREF text = GetTextColor(dc);
  if (selected) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  RECT t = r;
  t.left += 2;
  // DT_NOPREFIX shows an ampersand in the item as it is instead of underlining the next letter.
  DrawText(dc, it.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetTextColor(dc, text);
  if (focus) DrawFocusRect(dc, &r);
}

void ListBoxEngine::Paint(HDC dc) {
  // The default colours must be set before the colour query below; set afterwards, they would
  // overwrite what the owner puts into the DC.
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd_) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  // A combo's list asks its combo box, which hands the request on to its parent unless its class answers.
  const auto dcParam = reinterpret_cast<WPARAM>(dc);
  const auto self = reinterpret_cast<LPARAM>(hwnd_);
  auto brush = reinterpret_cast<HBRUSH>(Combo() ? SendMessage(Combo(), WM_CTLCOLORLISTBOX, dcParam, self)
                                                : NotifyParent(hwnd_, WM_CTLCOLORLISTBOX, dcParam, self));
  if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
  RECT client;
  GetClientRect(hwnd_, &client);
  // Fills the whole client area because WM_ERASEBKGND reports the background as done without
  // painting it.
  FillRect(dc, &client, brush);
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (int i = top_; i < Count(); ++i) {
    RECT r = ItemRect(i);
    // Stops at the first row that starts below the window; a row that is partly visible is still
    // drawn.
    if (r.top >= client.bottom) break;
    DrawItem(dc, i, r);
  }
  // An empty box has no row to carry the focus rectangle, so it goes where the first row would be.
  if (focused_ && Count() == 0 && !Combo()) {
    RECT r{client.left, 0, client.right, itemHeight_};
    DrawFocusRect(dc, &r);
  }
  SelectObject(dc, oldFont);
}

// Turns a key into a target row, which is clamped to the list afterwards. With no focused item, Up
// and Down both lead to item 0.
void ListBoxEngine::KeyDown(WPARAM vk) {
  if (Count() == 0) return;
  int page = VisibleCount();
  int to = cur_;
  switch (vk) {
    case VK_UP: to = cur_ < 0 ? 0 : cur_ - 1; break;
    case VK_DOWN: to = cur_ + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count() - 1; break;
    // Paging moves one row less than a page, so a row of the old view stays in sight: from row 10
    // with a page of 5, Page Up goes to 6 and Page Down to 14.
    case VK_PRIOR: to = cur_ - page + 1; break;
    case VK_NEXT: to = cur_ + page - 1; break;
    case VK_SPACE:
      if (Multi() && Valid(cur_)) {
        items_[static_cast<std::size_t>(cur_)].selected = !items_[static_cast<std::size_t>(cur_)].selected;
        InvalidateRect(hwnd_, nullptr, TRUE);
        Notify(LBN_SELCHANGE);
      }
      return;
    default: return;
  }
  to = std::clamp(to, 0, Count() - 1);
  bool multiple = (StyleOf(hwnd_) & LBS_MULTIPLESEL) != 0;
  if (Multi() && !multiple) {  // extended: the move selects
    ClearSelection();
    anchor_ = to;
  }
  // With LBS_MULTIPLESEL the arrows move just the focus and Space toggles the item. In the other
  // styles the move selects.
  SetCur(to, !multiple, true);
}

// Applies a press (down) or a drag onto another row. The index must be valid, because items_ is
// accessed unchecked.
void ListBoxEngine::MouseSelect(int index, WPARAM keys, bool down) {
  DWORD style = StyleOf(hwnd_);
  if (style & LBS_MULTIPLESEL) {
    // A drag must not toggle the rows it crosses in this style.
    if (!down) return;
    Item& it = items_[static_cast<std::size_t>(index)];
    it.selected = !it.selected;
    cur_ = index;
    InvalidateRect(hwnd_, nullptr, TRUE);
    Notify(LBN_SELCHANGE);
  } else if (style & LBS_EXTENDEDSEL) {
    // The range is rebuilt from the anchor each time, so it can shrink as well as grow: with the
    // anchor at 2, dragging to 5 selects 2 to 5, and dragging back to 3 leaves 2 and 3. The anchor
    // itself stays put. Without a valid anchor the click is handled as one without Shift.
    if ((keys & MK_SHIFT) && Valid(anchor_)) {
      ClearSelection();
      for (int i = std::min(anchor_, index); i <= std::max(anchor_, index); ++i) items_[static_cast<std::size_t>(i)].selected = true;
    } else if (keys & MK_CONTROL) {
      if (down) items_[static_cast<std::size_t>(index)].selected = !items_[static_cast<std::size_t>(index)].selected;
      anchor_ = index;
    } else {
      ClearSelection();
      items_[static_cast<std::size_t>(index)].selected = true;
      if (down) anchor_ = index;
    }
    cur_ = index;
    EnsureVisible(index);
    InvalidateRect(hwnd_, nullptr, TRUE);
    Notify(LBN_SELCHANGE);
  } else {
    SetCur(index, true, !Combo());
  }
}

LRESULT ListBoxEngine::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  auto iw = static_cast<std::intptr_t>(wParam);
  switch (msg) {
    case WM_CREATE:
      itemHeight_ = stdctl::FontHeight(nullptr);
      scrollBar_ = (StyleOf(hwnd_) & WS_VSCROLL) != 0;
      UpdateScrollBar();
      return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      // Owner-drawn boxes keep the height their owner gave, whatever the font.
      if (!OwnerDraw()) itemHeight_ = stdctl::FontHeight(font_);
      Changed();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    // A taller window shows more rows, so the old top row may now be too far down; passing it
    // through SetTop corrects it.
    case WM_SIZE: SetTop(top_); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(hwnd_, nullptr, TRUE); return 0;
    case WM_PAINT: return PaintMessage(hwnd_, wParam, [this](HDC dc) { Paint(dc); });
    case WM_SETFOCUS:
      if (HWND combo = Combo()) {
        // A dropped list never keeps the focus: it stays with the combo box.
        SetFocus(combo);
        return 0;
      }
      focused_ = true;
      InvalidateRect(hwnd_, nullptr, TRUE);
      Notify(LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      InvalidateRect(hwnd_, nullptr, TRUE);
      Notify(LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: KeyDown(wParam); return 0;
    case WM_CHAR: {
      char s[2] = {static_cast<char>(wParam), 0};
      // Control characters such as Enter and Tab are not search text, and the multi-selection
      // styles have no search by typing.
      if (static_cast<unsigned char>(s[0]) < 0x20 || Multi()) return 0;
      // Starting after the focused item lets repeated presses of one letter step through the items
      // that begin with it, wrapping at the end.
      int i = Find(cur_, s, false);
      if (i >= 0) SetCur(i, true, true);
      return 0;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      bool outside = false;
      int i = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
      if (HWND combo = Combo()) {
        // A dropped list: a click outside closes it unchanged.
        if (outside) {
          // The combo box holds the capture on its dropped list, which is why clicks elsewhere
          // arrive here at all. FALSE closes the list as a cancel and restores the earlier
          // selection.
          SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
          return 0;
        }
        tracking_ = true;
        // No notification yet: the user may still drag to another row, and the combo box reports
        // the change when the button is released.
        if (Valid(i)) SetCur(i, true, false);
        return 0;
      }
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      if (msg == WM_LBUTTONDBLCLK && !outside && Valid(i)) {
        Notify(LBN_DBLCLK);
        return 0;
      }
      if (outside || !Valid(i)) return 0;
      tracking_ = true;
      // The capture keeps mouse movement coming when the pointer leaves the box, so a drag can
      // scroll: ItemAt then names a row beyond the edge and the selection code brings it into
      // view.
      SetCapture(hwnd_);
      MouseSelect(i, wParam, true);
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool outside = false;
      int i = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
      bool hover = Combo() && !outside;  // a dropped list follows the mouse
      // Comparing with cur_ avoids repainting and reporting while the pointer stays on one row.
      if ((tracking_ || hover) && Valid(i) && i != cur_ && !(StyleOf(hwnd_) & LBS_MULTIPLESEL)) {
        if (Combo()) SetCur(i, true, false);
        else MouseSelect(i, wParam | (Multi() ? MK_SHIFT : WPARAM{0}), false);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      bool wasTracking = tracking_;
      tracking_ = false;
      if (HWND combo = Combo()) {
        bool outside = false;
        ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
        // A single click completes the choice in a dropped list, and LBN_DBLCLK is the code the
        // combo box takes as final. The release of the click that opened the list also lands here
        // through the capture, but tracking_ is still false then, so the list stays open.
        if (wasTracking && !outside) SendMessage(combo, WM_COMMAND, MAKEWPARAM(kListId, LBN_DBLCLK), reinterpret_cast<LPARAM>(hwnd_));
        return 0;
      }
      if (GetCapture() == hwnd_) ReleaseCapture();
      return 0;
    }
    case WM_CAPTURECHANGED: tracking_ = false; return 0;
    // Three rows for each wheel message, whatever the size of the delta; just its sign is used.
    case WM_MOUSEWHEEL: SetTop(top_ + (static_cast<std::int16_t>(HIWORD(wParam)) > 0 ? -3 : 3)); return 0;
    case WM_VSCROLL: {
      int page = VisibleCount();
      switch (LOWORD(wParam)) {
        case SB_LINEUP: SetTop(top_ - 1); break;
        case SB_LINEDOWN: SetTop(top_ + 1); break;
        case SB_PAGEUP: SetTop(top_ - page); break;
        case SB_PAGEDOWN: SetTop(top_ + page); break;
        case SB_TOP: SetTop(0); break;
        // Count() lies past the end on purpose; SetTop reduces it to the last useful top row.
        case SB_BOTTOM: SetTop(Count()); break;
        // The thumb position comes in 16 bits, so dragging reaches row 65535 at most.
        case SB_THUMBTRACK: case SB_THUMBPOSITION: SetTop(HIWORD(wParam)); break;
      }
      return 0;
    }
    case LB_ADDSTRING: {
      int at = Count();
      if (StyleOf(hwnd_) & LBS_SORT) {
        std::string_view s(TextOf(lParam));
        // upper_bound places a new item after those that compare equal, so duplicates keep the
        // order in which they were added. The binary search relies on the items being sorted by
        // AnsiCompareText already; LB_INSERTSTRING puts items wherever it is told.
        at = static_cast<int>(std::upper_bound(items_.begin(), items_.end(), s, [](std::string_view v, const Item& it) {
                                return AnsiCompareText(v, it.text) < 0;
                              }) - items_.begin());
      }
      return Insert(at, TextOf(lParam));
    }
    case LB_INSERTSTRING:
      if (iw == -1) iw = Count();
      if (iw < 0 || iw > Count()) return LB_ERR;
      return Insert(static_cast<int>(iw), TextOf(lParam));
    case LB_DELETESTRING:
      if (!Valid(iw)) return LB_ERR;
      items_.erase(items_.begin() + iw);
      // Deleting the focused item leaves none focused, while an item further down moves up with
      // its text: with cur_ at 3, deleting item 1 gives 2.
      if (cur_ == iw) cur_ = -1;
      else if (cur_ > iw) --cur_;
      if (anchor_ >= iw) --anchor_;
      // The shorter list may leave top_ too far down, so it is limited again.
      SetTop(top_);
      Changed();
      return Count();
    case LB_RESETCONTENT:
      items_.clear();
      cur_ = anchor_ = -1;
      top_ = 0;
      Changed();
      return 0;
    case LB_GETCOUNT: return Count();
    case LB_GETCURSEL:
      if (Multi()) return cur_;
      // In a single-selection box cur_ may also be a bare focus position, for example after
      // LB_SETCARETINDEX, so it counts as the selection only if its item is selected.
      return Valid(cur_) && items_[static_cast<std::size_t>(cur_)].selected ? cur_ : LB_ERR;
    case LB_SETCURSEL:
      if (Multi()) return LB_ERR;
      if (!Valid(iw)) {
        ClearSelection();
        cur_ = -1;
        InvalidateRect(hwnd_, nullptr, TRUE);
        return LB_ERR;
      }
      SetCur(static_cast<int>(iw), true, false);
      return iw;
    case LB_GETTEXT: {
      if (!Valid(iw)) return LB_ERR;
      const AnsiString& t = items_[static_cast<std::size_t>(iw)].text;
      // The message carries no buffer size: the caller must provide the text length plus 1 for the
      // terminator. A null lParam just asks for the length.
      if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: return Valid(iw) ? static_cast<LRESULT>(items_[static_cast<std::size_t>(iw)].text.size()) : LB_ERR;
    // LB_ERR is -1, so a caller cannot tell stored data of -1 from a bad index.
    case LB_GETITEMDATA: return Valid(iw) ? static_cast<LRESULT>(items_[static_cast<std::size_t>(iw)].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!Valid(iw)) return LB_ERR;
      items_[static_cast<std::size_t>(iw)].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    case LB_GETITEMRECT:
      // Index 0 is accepted in an empty box and yields a rectangle one row high and of no width.
      if (!Valid(iw) && !(iw == 0 && Count() == 0)) return LB_ERR;
      if (lParam) *reinterpret_cast<RECT*>(lParam) = Count() ? ItemRect(static_cast<int>(iw)) : RECT{0, 0, 0, itemHeight_};
      return TRUE;
    case LB_SETITEMHEIGHT: {
      int h = LOWORD(lParam);
      // Accepts 1 to 255. With variable heights the value goes to the one item named; otherwise it
      // applies to all rows and the index is ignored.
      if (h <= 0 || h > 255) return LB_ERR;
      if (Variable()) {
        if (!Valid(iw)) return LB_ERR;
        items_[static_cast<std::size_t>(iw)].height = h;
      } else {
        itemHeight_ = h;
      }
      Changed();
      return 0;
    }
    case LB_GETITEMHEIGHT:
      if (Variable()) return Valid(iw) ? items_[static_cast<std::size_t>(iw)].height : LB_ERR;
      return itemHeight_;
    case LB_GETTOPINDEX: return top_;
    case LB_SETTOPINDEX:
      if (!Valid(iw) && !(iw == 0 && Count() == 0)) return LB_ERR;
      SetTop(static_cast<int>(iw));
      return 0;
    case LB_ITEMFROMPOINT: {
      bool outside = false;
      int i = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
      // The low word holds the row and the high word the outside flag, so the row is cut to 16
      // bits.
      return MAKELPARAM(i, outside ? 1 : 0);
    }
    case LB_FINDSTRING: return Find(iw, TextOf(lParam), false);
    case LB_FINDSTRINGEXACT: return Find(iw, TextOf(lParam), true);
    case LB_SELECTSTRING: {
      int i = Find(iw, TextOf(lParam), false);
      if (i < 0) return LB_ERR;
      if (Multi()) {
        // In a multi-selection box the found item joins the existing selection; a single-selection
        // box replaces it. Neither case notifies the parent.
        cur_ = i;
        items_[static_cast<std::size_t>(i)].selected = true;
        EnsureVisible(i);
      } else {
        SetCur(i, true, false);
      }
      return i;
    }
    case LB_GETSEL: return Valid(iw) ? (items_[static_cast<std::size_t>(iw)].selected ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
      if (!Multi()) return LB_ERR;
      auto index = static_cast<std::intptr_t>(lParam);
      // The index comes in lParam and the new state in wParam. Index -1 applies the state to all
      // items and leaves the focused item where it is.
      if (index == -1) {
        for (Item& it : items_) it.selected = wParam != 0;
      } else {
        if (!Valid(index)) return LB_ERR;
        items_[static_cast<std::size_t>(index)].selected = wParam != 0;
        cur_ = static_cast<int>(index);
      }
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    }
    case LB_GETSELCOUNT:
      if (!Multi()) return LB_ERR;
      return std::count_if(items_.begin(), items_.end(), [](const Item& it) { return it.selected; });
    case LB_GETSELITEMS: {
      if (!Multi()) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // wParam is the number of ints the caller's array can take; selected items beyond that are
      // left out.
      for (int i = 0; i < Count() && n < static_cast<int>(iw); ++i)
        if (items_[static_cast<std::size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_GETCARETINDEX: return cur_;
    case LB_SETCARETINDEX:
      if (!Valid(iw)) return LB_ERR;
      // Moves the focus without touching the selection.
      cur_ = static_cast<int>(iw);
      EnsureVisible(cur_);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case LB_GETANCHORINDEX: return anchor_;
    case LB_SETANCHORINDEX: if (!Valid(iw)) return LB_ERR; anchor_ = static_cast<int>(iw); return 0;
  }
  return DefWindowProc(hwnd_, msg, wParam, lParam);
}

// ---- combo box --------------------------------------------------------------------------------------------

class ComboBoxEngine {
 public:
  explicit ComboBoxEngine(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  // Keys of the inner edit: the combo box (and its control) sees them first.
  LRESULT EditKey(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  // The low two style bits hold a number rather than separate flags: CBS_SIMPLE is 1, CBS_DROPDOWN
  // 2 and CBS_DROPDOWNLIST 3. Testing a single bit would confuse the kinds, so compare the whole
  // value.
  DWORD Kind() const { return StyleOf(hwnd_) & 3u; }
  bool DropList() const { return Kind() == CBS_DROPDOWNLIST; }
  bool Simple() const { return Kind() == CBS_SIMPLE; }
  bool OwnerDraw() const { return (StyleOf(hwnd_) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
  // The items and the selection live in the inner list box alone; the engine keeps no copy and
  // asks by message.
  LRESULT List(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return SendMessage(list_, msg, wParam, lParam); }
  int Count() const { return static_cast<int>(List(LB_GETCOUNT)); }
  int Cur() const { return static_cast<int>(List(LB_GETCURSEL)); }
  void Notify(UINT code) { NotifyCommand(hwnd_, code); }
  void Create();
  void Layout();
  RECT ButtonRect() const;
  RECT FieldRect() const;
  void ShowItemText();
  void Select(int index, bool notify);
  void DropDown();
  void CloseUp(bool ok);
  bool ComboKey(WPARAM vk, LPARAM keyData);
  void Paint(HDC dc);
  AnsiString ItemText(int index) const;

  HWND hwnd_;
  // Null for CBS_DROPDOWNLIST, which paints its field itself. Tests of edit_ throughout the class
  // separate the two cases.
  HWND edit_ = nullptr;
  HWND list_ = nullptr;
  HFONT font_ = nullptr;
  int fieldHeight_ = 16;
  int droppedWidth_ = 0;
  int minVisible_ = 8;
  // Selection at the time the list was opened. CloseUp returns to it on cancel, and the WM_COMMAND
  // handler compares against it to see whether a click changed anything.
  int selOnDrop_ = -1;
  bool dropped_ = false;
  bool focused_ = false;
  bool buttonDown_ = false;
  // These three carry the result of one key message from Handle back to EditKey: whether the
  // message got there, whether the combo box used it, and the key value it arrived with.
  bool editKeyReached_ = false;
  bool editKeyDone_ = false;
  WPARAM editKeyParam_ = 0;
};

// Null when the window has no such property; ComboEditProc then leaves keys to the plain edit
// behaviour.
ComboBoxEngine* ComboEngineOf(HWND combo) { return static_cast<ComboBoxEngine*>(GetProp(combo, kComboState)); }

LRESULT ComboEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN) {
    if (ComboBoxEngine* e = ComboEngineOf(GetParent(edit))) return e->EditKey(edit, msg, wParam, lParam);
  }
  // The class library's key handling of the combo box's control (CN_KEYDOWN and its kin).
  if (msg >= CN_KEYDOWN && msg <= CN_SYSCHAR && GetParent(edit)) return SendMessage(GetParent(edit), msg, wParam, lParam);
  if (msg == WM_GETDLGCODE) {
    // The combo box's control decides about the special keys.
    if (ComboEngineOf(GetParent(edit)))
      return SendMessage(GetParent(edit), WM_GETDLGCODE, wParam, lParam) | DLGC_WANTCHARS | DLGC_HASSETSEL;
  }
  if ((msg == WM_SETFOCUS || msg == WM_KILLFOCUS) && GetParent(edit)) {
    // The edit finishes its own focus work first; after that the combo box is told and may notify
    // its parent.
    LRESULT r = stdctl::EditProc(edit, msg, wParam, lParam);
    SendMessage(GetParent(edit), WM_COMMAND, MAKEWPARAM(kEditId, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    return r;
  }
  return stdctl::EditProc(edit, msg, wParam, lParam);
}

// Offers a key to the combo box window before the edit. If a window procedure in front of Handle
// swallows it, editKeyReached_ stays false and the edit gets nothing. If it passes on a changed
// key, the edit receives the changed one: a '.' turned into ',' on the way is typed as ','.
LRESULT ComboBoxEngine::EditKey(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  editKeyReached_ = false;
  editKeyDone_ = false;
  editKeyParam_ = wParam;
  SendMessage(hwnd_, msg, wParam, lParam);
  // Swallowed by the combo box's control, or used by the combo box itself.
  if (!editKeyReached_ || editKeyDone_) return 0;
  return stdctl::EditProc(edit, msg, editKeyParam_, lParam);
}

AnsiString ComboBoxEngine::ItemText(int index) const {
  auto n = List(LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (n < 0) return AnsiString();
  // One byte more than the text, because LB_GETTEXT also writes the terminator: 5 characters need
  // a buffer of 6, which is then cut back to 5.
  AnsiString s(static_cast<std::size_t>(n) + 1, '\0');
  List(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

void ComboBoxEngine::Create() {
  DWORD style = StyleOf(hwnd_);
  if (!DropList()) {
    DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_NOHIDESEL;
    if (style & CBS_UPPERCASE) es |= ES_UPPERCASE;
    if (style & CBS_LOWERCASE) es |= ES_LOWERCASE;
    edit_ = CreateWindowEx(0, "EDIT", "", es, 0, 0, 10, 10, hwnd_, nullptr, HInstance, nullptr);
    SetWindowLongPtr(edit_, GWLP_ID, kEditId);
    // Replaces the edit's procedure so that keys and focus changes pass through the combo box
    // first.
    SetWindowLongPtr(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
  }
  DWORD ls = static_cast<DWORD>(WS_VSCROLL) | LBS_COMBOBOX | LBS_NOTIFY | LBS_HASSTRINGS;
  if (style & CBS_SORT) ls |= LBS_SORT;
  if (style & CBS_OWNERDRAWFIXED) ls |= LBS_OWNERDRAWFIXED;
  if (style & CBS_OWNERDRAWVARIABLE) ls |= LBS_OWNERDRAWVARIABLE;
  if (Simple()) {
    list_ = CreateWindowEx(WS_EX_CLIENTEDGE, "COMBOLBOX", "", ls | WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd_, nullptr, HInstance, nullptr);
  } else {
    // The drop-down list is a popup so that it can extend beyond the combo box's bounds, and
    // WS_EX_NOACTIVATE keeps a click on it from activating it. The simple kind shows its list
    // permanently as a child.
    list_ = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "COMBOLBOX", "", ls | WS_POPUP | WS_BORDER, 0, 0, 10, 10, hwnd_, nullptr, HInstance, nullptr);
  }
  SetWindowLongPtr(list_, GWLP_ID, kListId);
  // From here on the list finds its combo box. This has to come before any request that should go
  // through the combo box.
  SetProp(list_, kComboOfList, hwnd_);
  fieldHeight_ = stdctl::FontHeight(nullptr) + 2;
  if (style & CBS_OWNERDRAWFIXED) {
    // The owner gives the height of the selection field (item -1) and of the list's items.
    for (int item : {-1, 0}) {
      MEASUREITEMSTRUCT mis;
      mis.CtlType = ODT_COMBOBOX;
      mis.CtlID = static_cast<UINT>(GetWindowLongPtr(hwnd_, GWLP_ID));
      mis.itemID = static_cast<UINT>(item);
      mis.itemHeight = static_cast<UINT>(fieldHeight_);
      NotifyParent(hwnd_, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
      if (item < 0) fieldHeight_ = static_cast<int>(mis.itemHeight);
      else List(LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(mis.itemHeight));
    }
  }
  Layout();
}

RECT ComboBoxEngine::ButtonRect() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  // The simple kind has no button; an empty rectangle gives clicks nothing to hit.
  if (Simple()) return RECT{r.right, 0, r.right, 0};
  int w = GetSystemMetrics(SM_CXVSCROLL);
  // Leaves 2 pixels for the sunken edge. With a client area of 100 by 24 and a scroll bar width of
  // 17, the button spans 81 to 98 and 2 to 22, and the field ends at 81.
  return RECT{r.right - 2 - w, 2, r.right - 2, r.bottom - 2};
}

RECT ComboBoxEngine::FieldRect() const {
  RECT r;
  GetClientRect(hwnd_, &r);
  if (Simple()) return RECT{2, 2, r.right - 2, 2 + fieldHeight_ + 2};
  RECT b = ButtonRect();
  return RECT{2, 2, b.left, r.bottom - 2};
}

void ComboBoxEngine::Layout() {
  RECT f = FieldRect();
  if (edit_) MoveWindow(edit_, f.left + 1, f.top + 1, f.right - f.left - 2, f.bottom - f.top - 2, TRUE);
  if (Simple()) {
    RECT r;
    GetClientRect(hwnd_, &r);
    // The list takes the rest of the height. With fieldHeight_ 18 the field ends at 22 and the
    // list starts at 24, so a combo box 100 high leaves it 76. The lower bound of 0 covers a
    // window too low for both.
    MoveWindow(list_, 0, f.bottom + 2, r.right, std::max(0, static_cast<int>(r.bottom - f.bottom - 2)), TRUE);
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Brings the visible field in line with the list's selection. With nothing selected the edit is
// emptied; otherwise its new text is fully selected, so typing replaces it.
void ComboBoxEngine::ShowItemText() {
  int i = Cur();
  if (edit_) {
    SetWindowText(edit_, i >= 0 ? ItemText(i).c_str() : "");
    SendMessage(edit_, EM_SETSEL, 0, -1);
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// LB_SETCURSEL sends no notification, so the combo box updates the field and reports the change
// itself. Choosing the current item again does nothing.
void ComboBoxEngine::Select(int index, bool notify) {
  if (index == Cur()) return;
  List(LB_SETCURSEL, static_cast<WPARAM>(index));
  ShowItemText();
  if (notify) Notify(CBN_SELCHANGE);
}

void ComboBoxEngine::DropDown() {
  if (dropped_ || Simple()) return;
  // Sent before the selection and item count are read, so the owner can fill the list while
  // handling it.
  Notify(CBN_DROPDOWN);
  selOnDrop_ = Cur();
  RECT r;
  GetWindowRect(hwnd_, &r);
  int itemHeight = static_cast<int>(List(LB_GETITEMHEIGHT, 0));
  // Shows at most minVisible_ rows and at least one. With 20 items, a limit of 8 and rows of 16,
  // the height is 8 * 16 + 2 = 130, the 2 being the border lines.
  int rows = std::clamp(Count(), 1, std::max(1, minVisible_));
  int width = std::max(droppedWidth_, static_cast<int>(r.right - r.left));
  SetWindowPos(list_, HWND_TOPMOST, r.left, r.bottom, width, rows * itemHeight + 2, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  dropped_ = true;
  if (Cur() >= 0) List(LB_SETTOPINDEX, static_cast<WPARAM>(Cur()));
  // With the capture on the list, clicks anywhere reach it and it can close when one falls
  // outside.
  SetCapture(list_);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void ComboBoxEngine::CloseUp(bool ok) {
  if (!dropped_) return;
  // Cleared first because releasing the capture, hiding the list and notifying the parent may all
  // lead back here; a nested call then returns at once.
  dropped_ = false;
  if (GetCapture() == list_) ReleaseCapture();
  ShowWindow(list_, SW_HIDE);
  if (ok) {
    // Moving the mouse over the list changes its selection without touching the field, so the
    // field catches up here.
    if (Cur() != selOnDrop_) ShowItemText();
    Notify(CBN_SELENDOK);
  } else {
    if (Cur() != selOnDrop_) {
      // Undoes what the mouse or keys selected while the list was open. A selOnDrop_ of -1 clears
      // the selection.
      List(LB_SETCURSEL, static_cast<WPARAM>(selOnDrop_));
      ShowItemText();
    }
    Notify(CBN_SELENDCANCEL);
  }
  Notify(CBN_CLOSEUP);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Keys the combo box uses itself; true when used.
bool ComboBoxEngine::ComboKey(WPARAM vk, LPARAM keyData) {
  bool alt = (keyData & KF_ALTDOWN_BIT) != 0 || GetKeyState(VK_MENU) < 0;
  // F4 and Alt with Up or Down toggle the list; closing it this way accepts the selection.
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (dropped_) CloseUp(true);
    else DropDown();
    return true;
  }
  if (dropped_ && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    CloseUp(vk == VK_RETURN);
    return true;
  }
  int to = Cur(), n = Count();
  switch (vk) {
    case VK_UP: to = to < 0 ? 0 : to - 1; break;
    case VK_DOWN: to = to + 1; break;
    // With an edit and a closed list, Home and End belong to the text cursor; returning false lets
    // EditKey pass them on.
    case VK_HOME: if (!edit_ || dropped_) to = 0; else return false; break;
    case VK_END: if (!edit_ || dropped_) to = n - 1; else return false; break;
    // Moves one row less than the list shows: 7 for the default of 8.
    case VK_PRIOR: to -= std::max(1, minVisible_ - 1); break;
    case VK_NEXT: to += std::max(1, minVisible_ - 1); break;
    default: return false;
  }
  // Selects and reports at once, even while the list is closed. In an empty list nothing is
  // selected, yet the key still counts as used and does not reach the edit.
  if (n > 0) Select(std::clamp(to, 0, n - 1), true);
  return true;
}

void ComboBoxEngine::Paint(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  bool enabled = IsWindowEnabled(hwnd_);
  // Set before the owner is asked for a brush, so that colours it puts into the DC stay in force.
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  auto brush = reinterpret_cast<HBRUSH>(NotifyParent(hwnd_, edit_ ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)));
  if (!brush) brush = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  // The edit and the list are child windows that paint themselves, so just the background and the
  // sunken frame around the field remain.
  if (Simple()) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT f = FieldRect();
    stdctl::Inflate(f, 2, 2);
    DrawEdge(dc, &f, EDGE_SUNKEN, BF_RECT);
    return;
  }
  FillRect(dc, &r, brush);
  RECT edge = r;
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  RECT b = ButtonRect();
  DrawFrameControl(dc, &b, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (buttonDown_ ? DFCS_PUSHED : 0u) | (enabled ? 0u : DFCS_INACTIVE));
  // With an edit, the field is that window's to paint.
  if (!DropList()) return;
  RECT f = FieldRect();
  stdctl::Inflate(f, -1, -1);
  // While the list is open it shows the selection itself, so the field drops its highlight.
  bool highlight = focused_ && !dropped_;
  int i = Cur();
  if (OwnerDraw()) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = static_cast<UINT>(GetWindowLongPtr(hwnd_, GWLP_ID));
    // With nothing selected i is -1 and the owner receives the largest UINT as itemID, with item
    // data 0.
    dis.itemID = static_cast<UINT>(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0u) | (enabled ? 0u : ODS_DISABLED);
    dis.hwndItem = hwnd_;
    dis.hDC = dc;
    dis.rcItem = f;
    dis.itemData = i >= 0 ? static_cast<ULONG_PTR>(List(LB_GETITEMDATA, static_cast<WPARAM>(i))) : 0;
    int saved = SaveDC(dc);
    NotifyParent(hwnd_, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    RestoreDC(dc, saved);
    return;
  }
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  if (highlight) {
    FillRect(dc, &f, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  RECT t = f;
  t.left += 2;
  AnsiString text = i >= 0 ? ItemText(i) : AnsiString();
  DrawText(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (highlight) DrawFocusRect(dc, &f);
  SelectObject(dc, oldFont);
}

LRESULT ComboBoxEngine::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  auto iw = static_cast<std::intptr_t>(wParam);
  switch (msg) {
    case WM_CREATE: Create(); return 0;
    case WM_DESTROY:
      // The handle is cleared so that the list is not destroyed a second time.
      if (list_) DestroyWindow(list_);
      list_ = nullptr;
      return 0;
    case WM_SIZE: Layout(); return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (edit_) SendMessage(edit_, WM_SETFONT, wParam, lParam);
      SendMessage(list_, WM_SETFONT, wParam, lParam);
      if (!OwnerDraw()) fieldHeight_ = stdctl::FontHeight(font_) + 2;
      Layout();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    // The list sends its colour query to the combo box, which passes it up unchanged.
    case WM_CTLCOLORLISTBOX: return NotifyParent(hwnd_, msg, wParam, lParam);
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE:
      if (edit_) EnableWindow(edit_, wParam != 0);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_PAINT: return PaintMessage(hwnd_, wParam, [this](HDC dc) { Paint(dc); });
    case WM_SETFOCUS: {
      bool was = focused_;
      // Set before the focus moves to the edit, whose EN_SETFOCUS would otherwise find it false
      // and report CBN_SETFOCUS a second time.
      focused_ = true;
      if (edit_) {
        SetFocus(edit_);
        SendMessage(edit_, EM_SETSEL, 0, -1);
      }
      InvalidateRect(hwnd_, nullptr, TRUE);
      if (!was) Notify(CBN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      auto to = reinterpret_cast<HWND>(wParam);
      // Moving the focus to the combo box's own edit or list does not count as leaving it. Handing
      // the focus on in WM_SETFOCUS depends on this.
      if ((edit_ && to == edit_) || to == list_) return 0;
      focused_ = false;
      CloseUp(false);
      InvalidateRect(hwnd_, nullptr, TRUE);
      Notify(CBN_KILLFOCUS);
      return 0;
    }
    // While the list is open, Enter and Escape are claimed too, so that a dialog does not take
    // them before they can close it.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTALLKEYS : LRESULT{0});
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
      // Tells EditKey that the message came through, and with which key value.
      editKeyReached_ = true;
      editKeyParam_ = wParam;
      editKeyDone_ = ComboKey(wParam, lParam);
      if (!editKeyDone_ && msg == WM_SYSKEYDOWN && !edit_) return DefWindowProc(hwnd_, msg, wParam, lParam);
      return 0;
    case WM_KEYUP:
      // The combo box has no use for this message, but marking it as reached lets EditKey give it
      // to the edit.
      editKeyReached_ = true;
      editKeyParam_ = wParam;
      return 0;
    case WM_CHAR:
      editKeyReached_ = true;
      editKeyParam_ = wParam;
      if (edit_) {
        editKeyDone_ = dropped_ && (wParam == '\r' || wParam == 0x1B);
        return 0;
      }
      if (static_cast<unsigned char>(wParam) >= 0x20) {
        char s[2] = {static_cast<char>(wParam), 0};
        auto i = static_cast<int>(List(LB_FINDSTRING, static_cast<WPARAM>(Cur()), reinterpret_cast<LPARAM>(s)));
        if (i >= 0) Select(i, true);
      }
      return 0;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      HWND focusTo = edit_ ? edit_ : hwnd_;
      // Focus is set on the combo box even when there is an edit, because its WM_SETFOCUS handler
      // passes it on and selects the text.
      if (GetFocus() != focusTo) SetFocus(hwnd_);
      if (Simple()) return 0;
      // Without an edit the whole field opens the list; with one, just the button does.
      if (DropList() || stdctl::Contains(ButtonRect(), p)) {
        if (dropped_) CloseUp(true);
        else DropDown();
      }
      return 0;
    }
    case WM_COMMAND: {
      auto from = reinterpret_cast<HWND>(lParam);
      UINT code = HIWORD(wParam);
      // Checking edit_ as well matters for the kind without an edit, where a command with a null
      // lParam would otherwise match.
      if (from == edit_ && edit_) {
        if (code == EN_CHANGE) {
          // The typed text selects the item it names exactly.
          AnsiString text = GetWindowTextString(edit_);
          auto i = static_cast<int>(List(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
          // When nothing matches, i is -1 and the list's selection is cleared, so CB_GETCURSEL
          // reports that the typed text is no item.
          List(LB_SETCURSEL, static_cast<WPARAM>(i));
          Notify(CBN_EDITUPDATE);
          Notify(CBN_EDITCHANGE);
        }
        if (code == EN_SETFOCUS && !focused_) {
          focused_ = true;
          Notify(CBN_SETFOCUS);
        }
        if (code == EN_KILLFOCUS && GetFocus() != hwnd_ && GetFocus() != list_) {
          focused_ = false;
          CloseUp(false);
          Notify(CBN_KILLFOCUS);
        }
      } else if (from == list_) {
        if (code == LBN_SELCHANGE) {
          ShowItemText();
          Notify(CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {  // a click into the dropped list
          // Hovering and pressing moved the selection silently, so the change is reported here
          // once, ahead of CBN_SELENDOK and CBN_CLOSEUP from CloseUp.
          if (Cur() != selOnDrop_) Notify(CBN_SELCHANGE);
          CloseUp(true);
        }
      }
      return 0;
    }
    case WM_SETTEXT:
      if (edit_) return SetWindowText(edit_, TextOf(lParam));
      {
        // Without an edit the text can only name an existing item; an unknown text returns CB_ERR
        // and leaves the selection as it was.
        auto i = List(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
        if (i < 0) return CB_ERR;
        Select(static_cast<int>(i), false);
        return TRUE;
      }
    case WM_GETTEXT: {
      AnsiString text = edit_ ? GetWindowTextString(edit_) : (Cur() >= 0 ? ItemText(Cur()) : AnsiString());
      if (wParam == 0 || !lParam) return 0;
      // wParam counts the terminator, so a size of 4 turns "Hello" into "Hel" and returns 3. The
      // test for 0 above keeps the subtraction from wrapping round.
      auto n = std::min<std::size_t>(wParam - 1, text.size());
      std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return edit_ ? GetWindowTextLength(edit_) : (Cur() >= 0 ? List(LB_GETTEXTLEN, static_cast<WPARAM>(Cur())) : 0);
    // The item messages go straight to the list. Its results can be returned as they are, because
    // LB_ERR and CB_ERR are both -1.
    case CB_ADDSTRING: return List(LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return List(LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: return List(LB_DELETESTRING, wParam);
    case CB_RESETCONTENT:
      List(LB_RESETCONTENT);
      if (edit_) SetWindowText(edit_, "");
      InvalidateRect(hwnd_, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT: return Count();
    case CB_GETCURSEL: return Cur();
    case CB_SETCURSEL: {
      LRESULT r = List(LB_SETCURSEL, wParam);
      ShowItemText();
      return r;
    }
    case CB_GETLBTEXT: return List(LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return List(LB_GETTEXTLEN, wParam);
    case CB_FINDSTRING: return List(LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return List(LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
      LRESULT r = List(LB_SELECTSTRING, wParam, lParam);
      if (r >= 0) ShowItemText();
      return r;
    }
    case CB_GETITEMDATA: return List(LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA: return List(LB_SETITEMDATA, wParam, lParam) == LB_ERR ? CB_ERR : TRUE;
    case CB_SETITEMHEIGHT:
      // Index -1 means the selection field and relays out the window; other indices concern the
      // list's rows.
      if (iw == -1) {
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return CB_ERR;
        fieldHeight_ = LOWORD(lParam);
        Layout();
        return 0;
      }
      return List(LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETITEMHEIGHT: return iw == -1 ? fieldHeight_ : List(LB_GETITEMHEIGHT, wParam);
    case CB_SETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(hwnd_, &r);
      droppedWidth_ = static_cast<int>(iw);
      // Returns the width in effect: the list is never narrower than the combo box, so asking for
      // 80 on a combo box 120 wide gives 120.
      return std::max(droppedWidth_, static_cast<int>(r.right - r.left));
    }
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(hwnd_, &r);
      return std::max(droppedWidth_, static_cast<int>(r.right - r.left));
    }
    case CB_SETEDITSEL:
      if (!edit_) return CB_ERR;
      // The two ends arrive as 16-bit words and are sign-extended, so that 0xFFFF becomes -1 and
      // keeps its special meaning for EM_SETSEL.
      SendMessage(edit_, EM_SETSEL, static_cast<WPARAM>(static_cast<std::int16_t>(LOWORD(lParam))), static_cast<std::int16_t>(HIWORD(lParam)));
      return TRUE;
    case CB_GETEDITSEL:
      if (!edit_) return CB_ERR;
      return SendMessage(edit_, EM_GETSEL, wParam, lParam);
    case CB_LIMITTEXT:
      if (!edit_) return CB_ERR;
      SendMessage(edit_, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wParam) DropDown();
      else CloseUp(false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return dropped_;
    case CB_GETDROPPEDCONTROLRECT:
      if (lParam) GetWindowRect(list_, reinterpret_cast<RECT*>(lParam));
      return TRUE;
    case CB_SETMINVISIBLE: if (iw <= 0) return FALSE; minVisible_ = static_cast<int>(iw); return TRUE;
    case CB_GETMINVISIBLE: return minVisible_;
    case CB_GETTOPINDEX: return List(LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return List(LB_SETTOPINDEX, wParam);
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      if (!info) return FALSE;
      info->rcItem = FieldRect();
      info->rcButton = ButtonRect();
      info->stateButton = buttonDown_ ? 0x8u : 0u;
      info->hwndCombo = hwnd_;
      info->hwndItem = edit_;
      info->hwndList = list_;
      return TRUE;
    }
  }
  return DefWindowProc(hwnd_, msg, wParam, lParam);
}

}  // namespace

LRESULT stdctl::ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EngineProc<ListBoxEngine>(kListState, hwnd, msg, wParam, lParam);
}

// The property name must be the one ComboEngineOf looks up; otherwise the inner edit could not
// find the engine and would handle keys on its own.
LRESULT stdctl::ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EngineProc<ComboBoxEngine>(kComboState, hwnd, msg, wParam, lParam);
}

}  // namespace qz
