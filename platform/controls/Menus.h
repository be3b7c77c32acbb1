// Menus: items with sub-items, the main menu, pop-up menus shown as modal pop-up windows, short cuts.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/StdCtrls.h"  // TOwnerDrawState

#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EMenuError, Exception);

// Registers the menu classes for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterMenus();

// A key with its modifiers: the virtual key in the low byte, scShift, scCtrl and scAlt above.
using TShortCut = Word;
enum : TShortCut { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0 };
TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);
// "Strg+S", "Umsch+F3", "Alt+Entf" and back; TextToShortCut gives 0 for text it does not know.
AnsiString ShortCutToText(TShortCut shortCut);
TShortCut TextToShortCut(const AnsiString& text);
// The caption without its "&" marks ("&&" stays one "&"), and the character marked by a single "&" (0: none).
AnsiString StripHotkey(const AnsiString& caption);
char GetHotkey(const AnsiString& caption);

class TMenu;
class TMenuItem;

using TMenuMeasureItemEvent = TMethodEvent<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent = TMethodEvent<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent =
    TMethodEvent<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State)>;

class TMenuItem : public TComponent {
  QZ_CLASS(TMenuItem, TComponent)

 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  // A caption of "-" makes the item a separator line.
  bool IsLine() const { return caption_ == "-"; }
  bool Checked() const { return checked_; }
  // Checking a radio item unchecks the other radio items of its group.
  void SetChecked(bool v);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool v) { radioItem_ = v; }
  Byte GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(Byte v) { groupIndex_ = v; }
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v) { shortCut_ = v; }
  AnsiString Hint() const { return hint_; }
  void SetHint(const AnsiString& v) { hint_ = v; }
  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer v) { imageIndex_ = v; }
  // The item's own picture (made on first use; an image of the menu's Images wins).
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* bitmap) { Bitmap()->Assign(bitmap); }
  bool HasBitmap() const { return bitmap_ && !bitmap_->Empty(); }

  // Sub-items.
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* Parent() const { return parent_; }
  void Add(TMenuItem* item) { Insert(Count(), item); }
  // EMenuError "Menüeintrag ist bereits eingefügt" for an item that has a parent already.
  void Insert(int index, TMenuItem* item);
  // Takes the item out (it is not freed).
  void Delete(int index);
  void Remove(TMenuItem* item);
  // Frees every sub-item.
  void Clear();
  int IndexOf(TMenuItem* item) const;
  // The sub-item whose caption without "&" marks is the text (case-insensitive), or nullptr.
  TMenuItem* Find(const AnsiString& caption) const;
  int MenuIndex() const { return parent_ ? parent_->IndexOf(const_cast<TMenuItem*>(this)) : -1; }
  void SetMenuIndex(int index);
  // The menu the item belongs to (through its parents).
  TMenu* GetParentMenu() const;
  // The item and its parents are enabled.
  bool IsEnabledChain() const;
  // The sub-item with the short cut (also deeper), enabled and visible, or nullptr.
  TMenuItem* FindShortCut(TShortCut shortCut);

  // AutoCheck, then OnClick.
  virtual void Click();

  TNotifyEvent OnClick;
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  // Form descriptions nest items in their menu or parent item.
  void SetParentComponent(TComponent* parent) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  static void Publish(TPublisher<TMenuItem>& p);

 private:
  friend class TMenu;
  AnsiString caption_;
  bool checked_ = false;
  bool default_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool radioItem_ = false;
  bool autoCheck_ = false;
  Byte groupIndex_ = 0;
  TShortCut shortCut_ = 0;
  AnsiString hint_;
  Integer imageIndex_ = -1;
  TOwned<TBitmap> bitmap_;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item of a menu
};

class TMenu : public TComponent {
  QZ_CLASS(TMenu, TComponent)

 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  // The root item holding the menu's items.
  TMenuItem* Items() const { return items_.get(); }
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  // Items are measured and drawn by their OnMeasureItem, OnAdvancedDrawItem and OnDrawItem events.
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool v) { ownerDraw_ = v; }
  // Clicks the enabled, visible item with the key's short cut; false when there is none.
  bool IsShortCut(Word key, TShiftState shift);

  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  template <class T>
  static void PublishMenu(TPublisher<T>& p) {
    p.Object("Images", &TMenu::Images, &TMenu::SetImages);
    p.Bool("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw).Default(false);
  }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TOwned<TMenuItem> items_;
  TImageList* images_ = nullptr;
  bool ownerDraw_ = false;
};

// The menu of a form (its short cuts work while the form is active).
class TMainMenu : public TMenu {
  QZ_CLASS(TMainMenu, TMenu)

 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
  static void Publish(TPublisher<TMainMenu>& p) { PublishMenu(p); }
};

enum TPopupAlignment { paLeft, paRight, paCenter };
QZ_ENUM_INFO(TPopupAlignment, "paLeft", "paRight", "paCenter")

class TPopupMenu : public TMenu {
  QZ_CLASS(TPopupMenu, TMenu)

 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  // Shows the menu at the screen point and tracks the mouse and the keyboard until an item is chosen or the
  // menu is cancelled (a modal loop); the chosen item is clicked after the menu has closed.
  virtual void Popup(int x, int y);
  // The control whose right click opened the menu (or what the caller set).
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* c);
  TPoint PopupPoint() const { return popupPoint_; }
  // A right click on a control with this menu opens it.
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment v) { alignment_ = v; }

  TNotifyEvent OnPopup;

  static void Publish(TPublisher<TPopupMenu>& p);

 protected:
  virtual void DoPopup();
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TComponent* popupComponent_ = nullptr;
  TPoint popupPoint_;
  bool autoPopup_ = true;
  TPopupAlignment alignment_ = paLeft;
};

// The pop-up menu of a control (TControl::PopupMenu; controls publish it with PublishPopupMenu).
inline TPopupMenu* PopupMenuOf(const TControl* control) { return control->PopupMenu(); }
inline void SetPopupMenuOf(TControl* control, TPopupMenu* menu) { control->SetPopupMenu(menu); }

// A right click released over a control (screen point): the pop-up menu of the control or of its nearest
// parent that has one opens when it has AutoPopup. True when a menu was shown.
bool DoContextPopup(TControl* control, TPoint screenPoint);
// A key down: the short cut of an item of the pop-up menus of the focused control and its parents, then of
// the main menu of its form. True when an item was clicked.
bool DispatchMenuShortCut(TWinControl* focused, Word key, TShiftState shift);

// The state of the open pop-up menu (tests, look-and-feel code): the window listing the sub-items of
// `parentItem` (nullptr: none is open) and the screen rectangle of a listed item.
HWND PopupMenuWindow(const TMenuItem* parentItem);
TRect PopupItemRect(const TMenuItem* item);
bool PopupMenuActive();

// ---- the menu bar of a form: a row of the main menu's items above the client area (in the non-client area,
// drawn by the form), opening their sub-items as pop-up menus.
class TCustomForm;
// The height of the bar (0 when the form has no menu with a visible item).
int MenuBarHeight(TCustomForm* form);
// Draws the bar into the form's window.
void PaintMenuBar(TCustomForm* form);
// The top-level item of the bar at a screen point, or nullptr.
TMenuItem* MenuBarItemAt(TCustomForm* form, TPoint screenPoint);
// The screen rectangle of a top-level item on the bar (empty when it is not shown).
TRect MenuBarItemRect(TCustomForm* form, const TMenuItem* item);
// Tracks the bar with `item` selected, its sub-items open when `open`, until an item is chosen (and then
// clicked) or the bar is left.
void TrackMenuBar(TCustomForm* form, TMenuItem* item, bool open);
// The keys that enter the bar: Alt pressed and released alone, F10, Alt with an item's hot key. True when the
// key was taken.
bool MenuBarKey(const MSG& msg);

}  // namespace qz
