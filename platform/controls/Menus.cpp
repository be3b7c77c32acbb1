/*
 * Keeps menus as trees of items and shows them with its own windows, painting and modal message
 * loop instead of the system's menus. Popup and TrackMenuBar each put a TTracking on the stack and
 * pass it to Track, which points the shared tracking variable at it and feeds keys and mouse
 * messages to the helpers until done is set. The helpers only record the chosen item; its Click
 * runs after Track has closed the windows and restored the earlier state. Shortcuts bypass all
 * this: they are packed into one number and looked up directly in the item tree.
 */
#include "platform/controls/Menus.h"

#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <memory>

namespace qz {

namespace {

const AnsiString SMenuReinserted = "Menüeintrag ist bereits eingefügt"_a;
const AnsiString SMenuIndexError = "Menüindex außerhalb des zulässigen Bereichs"_a;
const AnsiString SMenuNotFound = "Untermenü befindet sich nicht im Menü"_a;

}  // namespace

void RegisterMenus() {
  RegisterClasses({TMenuItem::StaticClass(), TMainMenu::StaticClass(), TPopupMenu::StaticClass()});
}

// ---- short cuts and hot keys -------------------------------------------------------------------------------

TShortCut ShortCut(Word key, TShiftState shift) {
  // The key takes the low byte, which ShortCutToKey masks out again. A code with higher bits
  // cannot be packed and gives 0, which the lookups treat as no shortcut.
  if (key & 0xFF00) return 0;
  TShortCut s = key;
  if (shift.Contains(ssShift)) s |= scShift;
  if (shift.Contains(ssCtrl)) s |= scCtrl;
  if (shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift) {
  key = shortCut & 0xFF;
  shift = {};
  if (shortCut & scShift) shift.Include(ssShift);
  if (shortCut & scCtrl) shift.Include(ssCtrl);
  if (shortCut & scAlt) shift.Include(ssAlt);
}

namespace {

const std::pair<Word, const char*> kKeyNames[] = {
    {VK_BACK, "Rück"},  {VK_TAB, "Tab"},    {VK_RETURN, "Eingabe"}, {VK_ESCAPE, "Esc"},   {VK_SPACE, "Leer"},
    {VK_PRIOR, "Bild auf"}, {VK_NEXT, "Bild ab"}, {VK_END, "Ende"}, {VK_HOME, "Pos1"},  {VK_LEFT, "Links"},
    {VK_UP, "Auf"},     {VK_RIGHT, "Rechts"}, {VK_DOWN, "Ab"},    {VK_INSERT, "Einfg"}, {VK_DELETE, "Entf"}};

AnsiString KeyName(Word key) {
  // The table holds UTF-8 text; the conversion brings the names into the one-byte form in which
  // captions and typed shortcut texts are compared.
  for (auto [k, name] : kKeyNames)
    if (k == key) return Utf8ToAnsi(name);
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return AnsiString(1, static_cast<char>(key));
  // Covers F1 to F24; VK_F1 + 11, for example, gives "F12".
  if (key >= VK_F1 && key <= VK_F1 + 23) return "F" + std::to_string(key - VK_F1 + 1);
  return {};
}

const char* const kShiftName = "Umsch+";
const char* const kCtrlName = "Strg+";
const char* const kAltName = "Alt+";

}  // namespace

AnsiString ShortCutToText(TShortCut shortCut) {
  AnsiString name = KeyName(shortCut & 0xFF);
  // A key without a name yields an empty text even when modifiers are set, so no lone "Strg+" is
  // ever shown.
  if (name.empty()) return {};
  AnsiString s;
  if (shortCut & scShift) s += kShiftName;
  if (shortCut & scCtrl) s += kCtrlName;
  if (shortCut & scAlt) s += kAltName;
  return s + name;
}

// Strips modifier prefixes in any order, then searches for the key whose KeyName equals the rest.
// "Strg+Umsch+F5" loses "Strg+" in the first pass and "Umsch+" in the second; the third finds
// nothing and ends the loop.
TShortCut TextToShortCut(const AnsiString& text) {
  AnsiString rest = text;
  TShortCut mods = 0;
  for (bool found = true; found;) {
    found = false;
    for (auto [prefix, bit] : {std::pair{kShiftName, scShift}, std::pair{kCtrlName, scCtrl}, std::pair{kAltName, scAlt}}) {
      std::size_t n = std::strlen(prefix);
      // The strict comparison leaves a prefix with nothing behind it in place: "Strg+" alone
      // matches no key name and ends as 0.
      if (rest.size() > n && SameText(rest.substr(0, n), prefix)) {
        mods |= bit;
        rest = rest.substr(n);
        found = true;
      }
    }
  }
  for (int key = 1; key < 256; ++key) {
    AnsiString name = KeyName(static_cast<Word>(key));
    if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(key | mods);
  }
  return 0;
}

// Drops single "&" marks and turns "&&" into one "&": "Suchen && &Ersetzen" becomes "Suchen &
// Ersetzen".
AnsiString StripHotkey(const AnsiString& caption) {
  AnsiString s;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') s += '&', ++i;
      continue;
    }
    s += caption[i];
  }
  return s;
}

// Returns the character after the first "&" that is not doubled, in its original case, or 0. A
// trailing "&" marks nothing, as the loop stops one character before the end.
char GetHotkey(const AnsiString& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return caption[i + 1];
    ++i;
  }
  return 0;
}

// ---- menu items -----------------------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  // Leaving the parent is what shortens its list. The loop below and the one in Clear free the
  // last child and rely on this step; without it they would not end.
  if (parent_) parent_->Remove(this);
  while (!items_.empty()) items_.back()->Free();
}

void TMenuItem::SetCaption(const AnsiString& v) { caption_ = v; }

void TMenuItem::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // Only switching on touches the siblings. Their field is written directly, as calling SetChecked
  // on them is not needed: switching off has no further effect.
  if (v && radioItem_ && parent_) {
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) sibling->checked_ = false;
  }
}

void TMenuItem::SetDefault(bool v) {
  if (v == default_) return;
  // Clears the mark on all siblings first, so that a parent has at most one default item after
  // this call.
  if (v && parent_)
    for (TMenuItem* sibling : parent_->items_) sibling->default_ = false;
  default_ = v;
}

TBitmap* TMenuItem::Bitmap() {
  // Even a read creates the bitmap, which is why PaintItem asks HasBitmap first.
  if (!bitmap_) bitmap_.reset(new TBitmap);
  return bitmap_.get();
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EMenuError(SMenuIndexError);
  return items_[static_cast<std::size_t>(index)];
}

// A null item is ignored, and an item that still has a parent must be removed there first. An
// index equal to Count() appends.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_) throw EMenuError(SMenuReinserted);
  if (index < 0 || index > Count()) throw EMenuError(SMenuIndexError);
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

// Only detaches the item and does not free it, unlike Clear. Items() checks the range before
// anything is changed.
void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
}

void TMenuItem::Remove(TMenuItem* item) {
  int index = IndexOf(item);
  if (index < 0) throw EMenuError(SMenuNotFound);
  Delete(index);
}

void TMenuItem::Clear() {
  while (!items_.empty()) items_.back()->Free();
}

int TMenuItem::IndexOf(TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Compares without hot key marks and without regard to case, among the direct children only.
TMenuItem* TMenuItem::Find(const AnsiString& caption) const {
  AnsiString wanted = StripHotkey(caption);
  for (TMenuItem* item : items_)
    if (SameText(StripHotkey(item->caption_), wanted)) return item;
  return nullptr;
}

void TMenuItem::SetMenuIndex(int index) {
  if (!parent_) return;
  // Kept in a local because Remove sets parent_ to null. The index is limited after the removal,
  // when the list is one shorter: moving the first of three items to 5 inserts it at 2, the end.
  TMenuItem* p = parent_;
  p->Remove(this);
  p->Insert(std::clamp(index, 0, p->Count()), this);
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  // Only the root item a TMenu creates has menu_ set, so an item in a detached tree gets null.
  return root->menu_;
}

// Tests the item and every ancestor up to the root; a hidden one blocks just like a disabled one.
bool TMenuItem::IsEnabledChain() const {
  for (const TMenuItem* i = this; i; i = i->parent_)
    if (!i->enabled_ || !i->visible_) return false;
  return true;
}

// Searches depth first and skips a hidden or disabled item together with everything below it. The
// item the search starts from is not tested itself.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
  if (shortCut == 0) return nullptr;
  for (TMenuItem* item : items_) {
    if (!item->visible_ || !item->enabled_) continue;
    if (item->shortCut_ == shortCut) return item;
    if (TMenuItem* deeper = item->FindShortCut(shortCut)) return deeper;
  }
  return nullptr;
}

void TMenuItem::Click() {
  if (!enabled_) return;
  // The check mark changes before the event, so an OnClick handler already sees the new state.
  if (autoCheck_) SetChecked(!checked_);
  if (OnClick) OnClick(this);
}

// A top-level item names the menu as its parent rather than the menu's root item.
// SetParentComponent does the reverse by adding to the root when it is given a menu.
TComponent* TMenuItem::GetParentComponent() const {
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  // The item leaves its old parent first, since Insert refuses an item that has one. With null or
  // another kind of component it stays detached.
  if (parent_) parent_->Remove(this);
  if (auto* menu = dynamic_cast<TMenu*>(parent)) menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(parent)) item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
  for (TMenuItem* item : items_) proc(item);
}

void TMenuItem::Publish(TPublisher<TMenuItem>& p) {
  p.Bool("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false);
  p.Object("Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap).Stored(&TMenuItem::HasBitmap);
  p.String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  p.Bool("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
  p.Bool("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false);
  p.Bool("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
  p.Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
  p.String("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
  p.Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
  p.Bool("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
  p.Integer("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0);
  p.Bool("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
  p.Event("OnClick", &TMenuItem::OnClick);
  p.Event("OnMeasureItem", &TMenuItem::OnMeasureItem);
  p.Event("OnDrawItem", &TMenuItem::OnDrawItem);
  p.Event("OnAdvancedDrawItem", &TMenuItem::OnAdvancedDrawItem);
}

// ---- menus ---------------------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }

TMenu::~TMenu() = default;

void TMenu::SetImages(TImageList* images) {
  if (images == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  // Asks to be told when the list is destroyed; Notification then clears images_, which would
  // otherwise dangle.
  if (images_) images_->FreeNotification(this);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

bool TMenu::IsShortCut(Word key, TShiftState shift) {
  TMenuItem* item = items_->FindShortCut(ShortCut(key, shift));
  // FindShortCut has tested the items below the root on its way down; IsEnabledChain adds the root
  // itself.
  if (!item || !item->IsEnabledChain()) return false;
  item->Click();
  return true;
}

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
  for (int i = 0; i < items_->Count(); ++i) proc(items_->Items(i));
}

// ---- the pop-up window and its modal loop ---------------------------------------------------------------------

namespace {

constexpr int kCheckColumn = 20;  // check marks and pictures
constexpr int kArrowColumn = 16;  // the sub-menu arrow
constexpr int kSeparatorHeight = 8;

class TMenuWindow;

// The open pop-up menu: one window per open level.
struct TTracking {
  TMenu* menu = nullptr;
  // Ordered from the outermost level to the deepest; each window after the first was opened from
  // the one before it.
  std::vector<std::unique_ptr<TMenuWindow>> windows;
  TMenuItem* chosen = nullptr;
  // Ends the loop in Track; if chosen is still null then, the menu was cancelled.
  bool done = false;
  TCustomForm* bar = nullptr;  // the form whose menu bar is tracked
  TMenuItem* hot = nullptr;    // the bar's selected item
};

// Points at the state of the running Track call and is null otherwise. The tracking helpers below
// use it without a test and may only run inside Track.
TTracking* tracking = nullptr;


// A sub-menu whose items are all hidden counts as having none.
bool HasVisibleItems(const TMenuItem* item) {
  for (int i = 0; i < item->Count(); ++i)
    if (item->Items(i)->Visible()) return true;
  return false;
}

// One open level of a menu. Measure fills rows_, and hit testing, item rectangles and painting
// rely on it, so it has to run before the window is shown. The window never takes the activation;
// its keys come from Track's loop.
class TMenuWindow : public TCustomControl {
 public:
  TMenuWindow(TMenuItem* parentItem, TMenu* menu) : TCustomControl(nullptr), ParentItem(parentItem), menu_(menu) {
    SetVisible(false);
    SetColor(clMenu);
  }

  TMenuItem* ParentItem;
  int Selected = -1;  // index into ParentItem's items

  // Returns indexes into the full item list: with the first of three items hidden the result is 1,
  // 2. Selected and the rows use the same numbering.
  std::vector<int> Listed() const {
    std::vector<int> list;
    for (int i = 0; i < ParentItem->Count(); ++i)
      if (ParentItem->Items(i)->Visible()) list.push_back(i);
    return list;
  }

  // Measures the items and returns the window's size.
  SIZE Measure() {
    rows_.clear();
    Canvas()->Font()->Assign(Font());
    // The first row starts at 2 to stay clear of the raised edge, and "Wg" is measured to include
    // ascenders and descenders.
    int textW = 0, shortW = 0, y = 2, rowH = Canvas()->TextHeight("Wg") + 6;
    for (int i : Listed()) {
      TMenuItem* item = ParentItem->Items(i);
      int h = item->IsLine() ? kSeparatorHeight : rowH;
      int w = Canvas()->TextWidth(StripHotkey(item->Caption()));
      if (menu_ && menu_->OwnerDraw() && item->OnMeasureItem) {
        // The handler sees the width including both side columns, which are taken off again
        // afterwards. A caption of 100 is offered as 136; if the handler sets 200, 164 remains as
        // text width.
        int mw = w + kCheckColumn + kArrowColumn, mh = h;
        item->OnMeasureItem(item, Canvas(), mw, mh);
        w = mw - kCheckColumn - kArrowColumn;
        h = mh;
      }
      rows_.push_back(Row{i, y, h});
      y += h;
      textW = std::max(textW, w);
      // The shortcuts share one column as wide as the longest of them, with 16 added as the gap to
      // the captions.
      if (item->ShortCut()) shortW = std::max(shortW, Canvas()->TextWidth(ShortCutToText(item->ShortCut())) + 16);
    }
    return SIZE{kCheckColumn + textW + shortW + kArrowColumn + 4 + 2, y + 2 + 2};
  }

  // The item index at a client point, -1 for none.
  int IndexAt(TPoint p) {
    if (p.x < 0 || p.x >= ClientWidth()) return -1;
    for (const Row& r : rows_)
      if (p.y >= r.top && p.y < r.top + r.height) return r.index;
    return -1;
  }

  TRect ItemRect(int index) {
    for (const Row& r : rows_)
      if (r.index == index) return Rect(2, r.top, ClientWidth() - 2, r.top + r.height);
    return Rect(0, 0, 0, 0);
  }

  void Select(int index) {
    if (index == Selected) return;
    Selected = index;
    Invalidate();
  }

  // The next selectable item from the selection (cyclic).
  void Step(int delta) {
    auto list = Listed();
    if (list.empty()) return;
    int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), Selected);
    // Without a selection the start lies just outside the list, so a step down lands on the first
    // entry and a step up on the last: with n = 3, (3 - 1 + 3) % 3 is 2.
    int pos = it == list.end() ? (delta > 0 ? -1 : n) : static_cast<int>(it - list.begin());
    // At most n tries, so a list of nothing but separators leaves the selection alone. Disabled
    // items are not skipped.
    for (int step = 0; step < n; ++step) {
      pos = (pos + delta + n) % n;
      if (!ParentItem->Items(list[static_cast<std::size_t>(pos)])->IsLine()) return Select(list[static_cast<std::size_t>(pos)]);
    }
  }

  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_MOUSEACTIVATE) {
      // A click must not activate the menu window, so the form keeps the activation while the menu
      // is open.
      m.Result = MA_NOACTIVATE;
      return;
    }
    TCustomControl::Dispatch(m);
  }

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    // A pop-up window without a parent is placed in screen coordinates and is not clipped by the
    // form.
    p.Style = WS_POPUP;
    p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    p.WndParent = nullptr;
  }

  void Paint() override {
    TCanvas* c = Canvas();
    TRect all = ClientRect();
    c->Brush()->SetColor(clMenu);
    c->FillRect(all);
    DrawEdge(c->Handle(), &all, EDGE_RAISED, BF_RECT);
    for (const Row& row : rows_) PaintItem(c, row.index, ItemRect(row.index));
  }

 private:
  struct Row {
    int index, top, height;
  };

  void PaintItem(TCanvas* c, int index, TRect r) {
    TMenuItem* item = ParentItem->Items(index);
    bool selected = index == Selected && !item->IsLine();
    c->Font()->Assign(Font());
    if (item->Default()) c->Font()->SetStyle({fsBold});
    // A drawing handler takes over the whole row, including check mark, shortcut and arrow; only
    // the colours are set beforehand.
    if (menu_ && menu_->OwnerDraw() && (item->OnAdvancedDrawItem || item->OnDrawItem)) {
      TOwnerDrawState state;
      if (selected) state.Include(odSelected);
      if (!item->Enabled()) state.Include(odDisabled), state.Include(odGrayed);
      if (item->Checked()) state.Include(odChecked);
      if (item->Default()) state.Include(odDefault);
      c->Brush()->SetColor(selected ? clHighlight : clMenu);
      c->Font()->SetColor(selected ? clHighlightText : clMenuText);
      if (item->OnAdvancedDrawItem) item->OnAdvancedDrawItem(item, c, r, state);
      else item->OnDrawItem(item, c, r, selected);
      return;
    }
    if (item->IsLine()) {
      TRect line = Rect(r.left + 1, r.top + kSeparatorHeight / 2 - 1, r.right - 1, r.top + kSeparatorHeight / 2 + 1);
      DrawEdge(c->Handle(), &line, EDGE_ETCHED, BF_TOP);
      return;
    }
    // The item painted before may have left the brush clear for its text.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(selected ? clHighlight : clMenu);
    c->FillRect(r);
    TImageList* images = menu_ ? menu_->Images() : nullptr;
    TRect check = Rect(r.left, r.top, r.left + kCheckColumn, r.bottom);
    // The check column shows one thing only: the image from the list goes before the item's own
    // bitmap, and that before the check mark. An image index outside the list falls through to the
    // next choice.
    if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count()) {
      images->Draw(c, check.left + (kCheckColumn - images->Width()) / 2, check.top + (RectHeight(check) - images->Height()) / 2,
                   item->ImageIndex(), item->Enabled());
    } else if (item->HasBitmap()) {
      TBitmap* b = item->Bitmap();
      c->Draw(check.left + (kCheckColumn - b->Width()) / 2, check.top + (RectHeight(check) - b->Height()) / 2, b);
    } else if (item->Checked()) {
      TRect mark = Rect(check.left + 3, check.top + 3, check.right - 3, check.bottom - 3);
      DrawFrameControl(c->Handle(), &mark, DFC_MENU, item->RadioItem() ? DFCS_MENUBULLET : DFCS_MENUCHECK);
    }
    TColor textColor = !item->Enabled() ? clGrayText : selected ? clHighlightText : clMenuText;
    TRect text = Rect(r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom);
    c->Brush()->SetStyle(bsClear);
    auto draw = [&](TColor color, int dx) {
      c->Font()->SetColor(color);
      TRect t = Rect(text.left + dx, text.top + dx, text.right + dx, text.bottom + dx);
      AnsiString caption = item->Caption();
      // Drawn with prefix processing, so "&" underlines the hot key; the shortcut below turns it
      // off to show its text as it is.
      DrawText(c->Handle(), caption.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      if (item->ShortCut()) {
        AnsiString sc = ShortCutToText(item->ShortCut());
        DrawText(c->Handle(), sc.c_str(), -1, &t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
    };
    // A light copy shifted by one pixel lies under the grey text of a disabled item. It is left
    // out on the highlight.
    if (!item->Enabled() && !selected) draw(clBtnHighlight, 1);
    draw(textColor, 0);
    if (item->Count() > 0) {
      TRect arrow = Rect(r.right - kArrowColumn, r.top + 2, r.right - 2, r.bottom - 2);
      DrawFrameControl(c->Handle(), &arrow, DFC_MENU, DFCS_MENUARROW);
    }
  }

  TMenu* menu_;
  std::vector<Row> rows_;
};

// The window holding the capture while a menu is tracked.
HWND CaptureWindow() { return tracking->bar ? tracking->bar->Handle() : tracking->windows.front()->Handle(); }

TMenuWindow* OpenWindow(TMenuItem* parentItem, TPoint at, int alternativeLeft) {
  auto w = std::make_unique<TMenuWindow>(parentItem, tracking->menu);
  SIZE s = w->Measure();
  int sw = Screen->Width(), sh = Screen->Height();
  // A sub-menu too wide for the space on the right flips to the left of its parent window. On a
  // screen of 1024, a width of 120 at 950 with the parent's left at 700 moves to 580. Given -1,
  // the window is only pushed back to 904.
  if (at.x + s.cx > sw) at.x = alternativeLeft >= 0 ? std::max(0, alternativeLeft - s.cx) : std::max(0, sw - s.cx);
  if (at.y + s.cy > sh) at.y = std::max(0, sh - s.cy);
  w->SetBounds(at.x, at.y, s.cx, s.cy);
  SetWindowPos(w->Handle(), HWND_TOPMOST, at.x, at.y, s.cx, s.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  tracking->windows.push_back(std::move(w));
  return tracking->windows.back().get();
}

void CloseFrom(std::size_t level) {
  while (tracking->windows.size() > level) tracking->windows.pop_back();
  // Set again after windows have gone, because Track ends the menu as soon as another window than
  // CaptureWindow() holds the capture.
  if (!tracking->windows.empty() || tracking->bar) SetCapture(CaptureWindow());
}

// ---- the menu bar while it is tracked

// The visible item of the bar `delta` places from the selected one (cyclic).
TMenuItem* BarNeighbour(int delta) {
  std::vector<TMenuItem*> list;
  TMenuItem* root = tracking->menu->Items();
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Visible()) list.push_back(root->Items(i));
  auto it = std::find(list.begin(), list.end(), tracking->hot);
  int n = static_cast<int>(list.size()), pos = it == list.end() ? 0 : static_cast<int>(it - list.begin());
  // Adding n keeps the result from going negative when stepping back from the first item. The list
  // must not be empty; TrackMenuBar checks for a visible item through BarMenu before it starts.
  return list[static_cast<std::size_t>((pos + delta + n) % n)];
}

// Selects an item of the bar and opens its sub-items when asked.
void SelectBarItem(TMenuItem* item, bool open, bool selectFirst) {
  // The old sub-menus close before the selection moves on, so the item's own window always becomes
  // level 0.
  CloseFrom(0);
  tracking->hot = item;
  if (open && item->Enabled() && HasVisibleItems(item)) {
    TRect r = MenuBarItemRect(tracking->bar, item);
    TMenuWindow* w = OpenWindow(item, Point(r.left, r.bottom), -1);
    if (selectFirst) w->Step(1);
  }
  // Comes last because PaintMenuBar draws the item raised or sunken depending on whether a window
  // is open.
  PaintMenuBar(tracking->bar);
}

// An item of the bar chosen: its sub-items open, an item without any is chosen.
void ChooseBarItem(TMenuItem* item) {
  // A disabled item with sub-items gets selected here too, but SelectBarItem opens nothing for it.
  if (HasVisibleItems(item)) return SelectBarItem(item, true, true);
  if (!item->Enabled()) return;
  tracking->chosen = item;
  tracking->done = true;
}

// The enabled, visible item of the list whose hot key is the character, or -1.
int HotkeyIndex(const TMenuItem* parent, char ch) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    char hot = GetHotkey(item->Caption());
    // Both sides are converted to upper case, so the hot key works with and without Shift; the
    // first match wins.
    if (hot && item->Visible() && item->Enabled() && AnsiUpperCase(AnsiString(1, hot)) == AnsiUpperCase(AnsiString(1, ch)))
      return i;
  }
  return -1;
}

// Keys while the bar is selected and no sub-items are open.
void TrackBarKey(const MSG& msg) {
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    TMenuItem* root = tracking->menu->Items();
    if (int i = HotkeyIndex(root, static_cast<char>(msg.wParam)); i >= 0) ChooseBarItem(root->Items(i));
    return;
  }
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
  switch (msg.wParam) {
    // With no sub-menu open the arrow keys only move the highlight.
    case VK_LEFT: SelectBarItem(BarNeighbour(-1), false, false); break;
    case VK_RIGHT: SelectBarItem(BarNeighbour(1), false, false); break;
    case VK_UP: case VK_DOWN: case VK_RETURN: ChooseBarItem(tracking->hot); break;
    case VK_ESCAPE: case VK_MENU: case VK_F10: tracking->done = true; break;
  }
}

// Mouse over the bar; false when the point is elsewhere.
bool TrackBarMouse(const MSG& msg) {
  TMenuItem* item = MenuBarItemAt(tracking->bar, msg.pt);
  if (!item) return false;
  bool open = !tracking->windows.empty();
  switch (msg.message) {
    case WM_MOUSEMOVE:
      // Moving along the bar switches sub-menus only while one is open; otherwise the mouse
      // changes nothing until a click.
      if (item != tracking->hot && open) SelectBarItem(item, true, false);
      break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      // A second press on the item whose sub-menu is open closes the menu.
      if (item == tracking->hot && open) tracking->done = true;
      else SelectBarItem(item, true, false);
      break;
    case WM_LBUTTONUP:
      // An item without sub-items is chosen on release, after the press has selected it.
      if (item == tracking->hot && !HasVisibleItems(item)) ChooseBarItem(item);
      break;
  }
  return true;
}

void OpenSubmenu(TMenuWindow* w, bool selectFirst) {
  std::size_t level = 0;
  while (tracking->windows[level].get() != w) ++level;
  // Deeper levels close even when the selected item has no sub-menu, so moving from an opened item
  // to a plain one makes the old sub-menu disappear.
  CloseFrom(level + 1);
  if (w->Selected < 0) return;
  TMenuItem* item = w->ParentItem->Items(w->Selected);
  if (item->Count() == 0 || !item->Enabled()) return;
  TRect r = w->ItemRect(w->Selected);
  // The sub-menu's first row starts 2 below its top, so shifting it up by 2 lines that row up with
  // the item.
  TPoint p = w->ClientToScreen(Point(r.right, r.top - 2));
  TMenuWindow* sub = OpenWindow(item, p, w->Left());
  if (selectFirst) sub->Step(1);
}

void Choose(TMenuWindow* w) {
  if (w->Selected < 0) return;
  TMenuItem* item = w->ParentItem->Items(w->Selected);
  // A separator or disabled item is ignored and the menu stays open.
  if (item->IsLine() || !item->Enabled()) return;
  if (item->Count() > 0) return OpenSubmenu(w, true);
  tracking->chosen = item;
  tracking->done = true;
}

// The deepest open window containing the screen point, or nullptr.
TMenuWindow* WindowAt(TPoint screen) {
  // Goes from the deepest level outwards, since a sub-menu can cover part of the window it was
  // opened from.
  for (auto it = tracking->windows.rbegin(); it != tracking->windows.rend(); ++it) {
    TMenuWindow* w = it->get();
    TPoint p = w->ScreenToClient(screen);
    if (PtInRect(w->ClientRect(), p)) return w;
  }
  return nullptr;
}

void TrackKey(const MSG& msg) {
  if (tracking->bar && tracking->windows.empty()) return TrackBarKey(msg);
  TMenuWindow* w = tracking->windows.back().get();
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    if (int i = HotkeyIndex(w->ParentItem, static_cast<char>(msg.wParam)); i >= 0) {
      w->Select(i);
      Choose(w);
    }
    return;
  }
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
  switch (msg.wParam) {
    case VK_UP: w->Step(-1); break;
    case VK_DOWN: w->Step(1); break;
    // Clearing the selection first makes Step begin at the matching end of the list.
    case VK_HOME: w->Select(-1), w->Step(1); break;
    case VK_END: w->Select(-1), w->Step(-1); break;
    case VK_RIGHT: {
      bool opens = w->Selected >= 0 && w->ParentItem->Items(w->Selected)->Enabled() &&
                   HasVisibleItems(w->ParentItem->Items(w->Selected));
      // In a bar's menu, Right on an item with nothing to open moves to the next bar item and
      // opens that one.
      if (tracking->bar && !opens) SelectBarItem(BarNeighbour(1), true, true);
      else OpenSubmenu(w, true);
      break;
    }
    case VK_LEFT:
      // Left closes only the deepest level; at the first level under a bar it moves to the
      // previous bar item.
      if (tracking->windows.size() > 1) CloseFrom(tracking->windows.size() - 1);
      else if (tracking->bar) SelectBarItem(BarNeighbour(-1), true, true);
      break;
    case VK_RETURN: Choose(w); break;
    case VK_ESCAPE:
      // Escape goes back one step at a time: a sub-menu closes, then the bar stays selected with
      // nothing open, and a pop-up menu's first level ends the loop.
      if (tracking->windows.size() > 1) CloseFrom(tracking->windows.size() - 1);
      else if (tracking->bar) SelectBarItem(tracking->hot, false, false);
      else tracking->done = true;
      break;
    case VK_MENU: case VK_F10: tracking->done = true; break;
  }
}

void TrackMouse(const MSG& msg) {
  if (tracking->bar && TrackBarMouse(msg)) return;
  TMenuWindow* w = WindowAt(msg.pt);
  switch (msg.message) {
    case WM_MOUSEMOVE:
      if (w) {
        int index = w->IndexAt(w->ScreenToClient(msg.pt));
        // Reacts only when the item changes, so small movements on one row do not close and reopen
        // its sub-menu.
        if (index >= 0 && index != w->Selected) {
          w->Select(index);
          OpenSubmenu(w, false);
        }
      }
      break;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
      // A press outside the windows cancels the menu; inside, the choice is made on release.
      if (!w) tracking->done = true;
      break;
    case WM_LBUTTONUP: case WM_RBUTTONUP:
      if (w) {
        int index = w->IndexAt(w->ScreenToClient(msg.pt));
        if (index >= 0) {
          w->Select(index);
          Choose(w);
        }
      }
      break;
  }
}

// Runs the menu's modal loop from `start` until an item is chosen or the menu is cancelled; returns the chosen
// item.
template <class F>
TMenuItem* Track(TTracking& state, F start) {
  TTracking* outer = tracking;
  tracking = &state;
  struct Restore {
    TTracking* outer;
    // Runs on every way out, exceptions included. The windows close while tracking still points at
    // this state, and only then does the outer one return.
    ~Restore() {
      tracking->windows.clear();
      ReleaseCapture();
      tracking = outer;
    }
  } restore{outer};
  // Tells the window that holds the capture to end its own mouse operation before the menu takes
  // the capture over.
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  start();
  while (!state.done) {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!Application || !Application->Terminated()) WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Posted again so that the message loop outside the menu also sees the quit request.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
      // Key messages are not dispatched, so the focused window gets none of them while the menu is
      // open. The character messages that TranslateMessage creates come back through this branch
      // and select by hot key.
      TrackKey(msg);
      // The typed character goes to the menu only: a key that ended the menu leaves none behind.
      if (!state.done && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) TranslateMessage(&msg);
    } else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      TrackMouse(msg);
    } else {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // A window that takes the capture, for example when another part of the program opens one,
    // ends the menu without a choice.
    if (!state.done && GetCapture() != CaptureWindow()) state.done = true;  // capture taken away
  }
  return state.chosen;
}

TMenuItem* TrackPopup(TMenu* menu, TMenuItem* root, TPoint at) {
  TTracking state;
  state.menu = menu;
  // The window has to exist before its handle can take the capture, which Track checks after the
  // first message.
  return Track(state, [&] { SetCapture(OpenWindow(root, at, -1)->Handle()); });
}

// ---- the menu bar's geometry

constexpr int kBarItemPadding = 6;

// A menu whose top-level items are all hidden counts as no bar, which also makes MenuBarHeight 0.
TMainMenu* BarMenu(TCustomForm* form) {
  return form && form->Menu() && HasVisibleItems(form->Menu()->Items()) ? form->Menu() : nullptr;
}

// The screen rectangles of the bar's visible items.
std::vector<std::pair<TMenuItem*, TRect>> BarLayout(TCustomForm* form) {
  std::vector<std::pair<TMenuItem*, TRect>> list;
  TMainMenu* menu = BarMenu(form);
  if (!menu || !form->HandleAllocated()) return list;
  TPoint o = form->ClientOrigin();
  int h = MenuBarHeight(form);
  // Widths are measured on the screen's device context, so nothing has to be painted. The canvas
  // lets go of it before it is released.
  TCanvas measure;
  HDC dc = GetDC(nullptr);
  measure.SetHandle(dc);
  measure.Font()->Assign(form->Font());
  int x = o.x;
  for (int i = 0; i < menu->Items()->Count(); ++i) {
    TMenuItem* item = menu->Items()->Items(i);
    if (!item->Visible()) continue;
    int w = measure.TextWidth(StripHotkey(item->Caption())) + 2 * kBarItemPadding;
    // The bar lies directly above the client area. With the client origin at (100, 150), a height
    // of 20 and a caption 40 wide, the first item covers 100 to 152 and 130 to 150.
    list.emplace_back(item, Rect(x, o.y - h, x + w, o.y));
    x += w;
  }
  measure.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  return list;
}

}  // namespace

// Gives the window showing this item's sub-items, or null while that level is not open.
HWND PopupMenuWindow(const TMenuItem* parentItem) {
  if (!tracking) return nullptr;
  for (auto& w : tracking->windows)
    if (w->ParentItem == parentItem) return w->Handle();
  return nullptr;
}

TRect PopupItemRect(const TMenuItem* item) {
  if (!tracking || !item->Parent()) return Rect(0, 0, 0, 0);
  for (auto& w : tracking->windows) {
    if (w->ParentItem != item->Parent()) continue;
    // The row rectangle is in client coordinates and is moved to the screen by the window's
    // origin. An item not listed there has an empty rectangle, of which only the origin remains.
    TRect r = w->ItemRect(item->MenuIndex());
    TPoint o = w->ClientToScreen(Point(0, 0));
    return Rect(r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y);
  }
  return Rect(0, 0, 0, 0);
}

bool PopupMenuActive() { return tracking != nullptr; }

// ---- the menu bar ----------------------------------------------------------------------------------------------

int MenuBarHeight(TCustomForm* form) { return BarMenu(form) ? GetSystemMetrics(SM_CYMENU) : 0; }

TMenuItem* MenuBarItemAt(TCustomForm* form, TPoint screenPoint) {
  for (auto& [item, r] : BarLayout(form))
    if (PtInRect(r, screenPoint)) return item;
  return nullptr;
}

TRect MenuBarItemRect(TCustomForm* form, const TMenuItem* item) {
  for (auto& [i, r] : BarLayout(form))
    if (i == item) return r;
  return Rect(0, 0, 0, 0);
}

void PaintMenuBar(TCustomForm* form) {
  int h = MenuBarHeight(form);
  if (!h || !form->HandleAllocated()) return;
  HWND hwnd = form->Handle();
  TRect wr;
  GetWindowRect(hwnd, &wr);
  TPoint o = form->ClientOrigin();
  // A window device context starts at the window's outer corner, while BarLayout works in screen
  // coordinates: with the window at 100, an item at 104 is painted at 4.
  auto toWindow = [&](TRect r) { return Rect(r.left - wr.left, r.top - wr.top, r.right - wr.left, r.bottom - wr.top); };
  // The bar lies outside the client area, which the form's normal device context would not reach.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  TCanvas c;
  c.SetHandle(dc);
  c.Font()->Assign(form->Font());
  c.Brush()->SetColor(clMenu);
  c.FillRect(toWindow(Rect(o.x, o.y - h, o.x + form->ClientWidth(), o.y)));
  // The highlight belongs only to the form whose bar is being tracked; other forms paint theirs
  // plain.
  bool ours = tracking && tracking->bar == form;
  for (auto& [item, screenRect] : BarLayout(form)) {
    TRect r = toWindow(screenRect);
    bool hot = ours && item == tracking->hot, open = hot && !tracking->windows.empty();
    if (hot) DrawEdge(c.Handle(), &r, open ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    // The caption of an open item moves by one pixel to look pressed in.
    if (open) r = Rect(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1);
    c.Brush()->SetStyle(bsClear);
    AnsiString caption = item->Caption();
    auto draw = [&](TColor color, int d) {
      c.Font()->SetColor(color);
      TRect t = Rect(r.left + d, r.top + d, r.right + d, r.bottom + d);
      DrawText(c.Handle(), caption.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    if (!item->Enabled()) draw(clBtnHighlight, 1);
    draw(item->Enabled() ? clMenuText : clGrayText, 0);
    c.Brush()->SetStyle(bsSolid);
  }
  c.SetHandle(nullptr);
  ReleaseDC(hwnd, dc);
}

void TrackMenuBar(TCustomForm* form, TMenuItem* item, bool open) {
  // Only one menu can be tracked at a time, and Track's start needs a bar with a visible item.
  if (tracking || !BarMenu(form) || !item) return;
  TTracking state;
  state.menu = form->Menu();
  state.bar = form;
  TMenuItem* chosen = Track(state, [&] {
    SetCapture(form->Handle());
    if (open) ChooseBarItem(item);
    else SelectBarItem(item, false, false);
  });
  // By now tracking is restored, so this removes the highlight. Click comes after it, because the
  // handler may open another menu, which requires that none is being tracked.
  PaintMenuBar(form);
  if (chosen) chosen->Click();
}

bool MenuBarKey(const MSG& msg) {
  // Static because the Alt press and its release arrive in separate calls.
  static bool altAlone = false;  // Alt went down and no other key since
  TWinControl* control = FindControl(msg.hwnd);
  TCustomForm* form = control ? GetParentForm(control) : nullptr;
  TMainMenu* menu = BarMenu(form);
  auto first = [menu] {
    for (int i = 0; i < menu->Items()->Count(); ++i)
      if (menu->Items()->Items(i)->Visible()) return menu->Items()->Items(i);
    return static_cast<TMenuItem*>(nullptr);
  };
  switch (msg.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
      if (msg.wParam == VK_MENU) {
        // An auto-repeated press clears the mark.
        altAlone = !(msg.lParam & KF_REPEAT_BIT);
        return false;
      }
      altAlone = false;
      // F10 together with Shift or Ctrl is left to others; GetKeyState is negative while a key is
      // down.
      if (msg.wParam != VK_F10 || !menu || GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) return false;
      TrackMenuBar(form, first(), false);
      return true;
    case WM_KEYUP: case WM_SYSKEYUP:
      // The bar is selected on release of Alt, and only if no other key went down in between, so
      // combinations such as Alt+F4 do not start it.
      if (msg.wParam != VK_MENU || !altAlone) return false;
      altAlone = false;
      if (!menu) return false;
      TrackMenuBar(form, first(), false);
      return true;
    case WM_SYSCHAR: {
      if (!menu) return false;
      // Alt with a letter opens the matching item at once; a letter without a match is passed on.
      int i = HotkeyIndex(menu->Items(), static_cast<char>(msg.wParam));
      if (i < 0) return false;
      TrackMenuBar(form, menu->Items()->Items(i), true);
      return true;
    }
  }
  return false;
}

// ---- pop-up menu --------------------------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetPopupComponent(TComponent* c) {
  if (c == popupComponent_) return;
  if (popupComponent_) popupComponent_->RemoveFreeNotification(this);
  popupComponent_ = c;
  // Lets Notification clear the pointer when the component is destroyed before the menu.
  if (c) c->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

void TPopupMenu::DoPopup() {
  if (OnPopup) OnPopup(this);
}

void TPopupMenu::Popup(int x, int y) {
  if (tracking) return;  // one pop-up menu at a time
  popupPoint_ = Point(x, y);
  // The handler runs before the items are examined, so it can still show, hide or add some; if
  // none is visible afterwards, nothing opens.
  DoPopup();
  bool any = false;
  for (int i = 0; i < Items()->Count(); ++i) any = any || Items()->Items(i)->Visible();
  if (!any) return;
  InitGui();
  TMenuItem* chosen = nullptr;
  {
    // A window that is never shown, used only to learn the width for the alignment. At x = 500 and
    // a width of 120, paRight starts at 380 and paCenter at 440. OnMeasureItem handlers run here
    // and once more in OpenWindow.
    TMenuWindow probe(Items(), this);
    SIZE s = probe.Measure();
    if (alignment_ == paRight) x -= s.cx;
    else if (alignment_ == paCenter) x -= s.cx / 2;
  }
  chosen = TrackPopup(this, Items(), Point(x, y));
  if (chosen) chosen->Click();
}

void TPopupMenu::Publish(TPublisher<TPopupMenu>& p) {
  PublishMenu(p);
  p.Enum("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment).Default(paLeft);
  p.Bool("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
  p.Event("OnPopup", &TPopupMenu::OnPopup);
}

// ---- dispatch from the application -------------------------------------------------------------------------------

bool DoContextPopup(TControl* control, TPoint screenPoint) {
  // The nearest control with a pop-up menu decides, starting from the one clicked and going up
  // through its parents.
  for (TControl* c = control; c; c = c->Parent()) {
    TPopupMenu* menu = PopupMenuOf(c);
    if (!menu) continue;
    // A menu with AutoPopup off ends the search; a parent's menu does not take its place.
    if (!menu->AutoPopup()) return false;
    // Set before Popup so that an OnPopup handler can tell which control the menu is for.
    menu->SetPopupComponent(c);
    menu->Popup(screenPoint.x, screenPoint.y);
    return true;
  }
  return false;
}

bool DispatchMenuShortCut(TWinControl* focused, Word key, TShiftState shift) {
  // No shortcut fires while a menu is open, and a key that cannot be packed is not looked up.
  if (tracking || ShortCut(key, shift) == 0) return false;
  // Pop-up menus from the focused control outwards go before the form's main menu. IsShortCut also
  // clicks the item, so the first match ends the search.
  for (TControl* c = focused; c; c = c->Parent())
    if (TPopupMenu* menu = PopupMenuOf(c); menu && menu->IsShortCut(key, shift)) return true;
  TCustomForm* form = focused ? GetParentForm(focused) : (Screen ? Screen->ActiveForm() : nullptr);
  return form && form->Menu() && form->Menu()->IsShortCut(key, shift);
}

}  // namespace qz
