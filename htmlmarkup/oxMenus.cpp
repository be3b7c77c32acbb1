/*
 * Gives each menu two option sets, one for its bar and one for its pop-ups, and keeps one pair of
 * background bitmaps and check marks shared by all menus. The sets hang on the menu as an owned
 * component, so they work with or without StartMenus. The setters compare first, then mark the set
 * changed, which also invalidates the shared backgrounds. StartMenus makes the bitmaps and
 * publishes the accessor table; until then, and after StopMenus, MenuBitmaps returns null.
 */
#include "htmlmarkup/oxMenus.h"

#include "foundation/ui/ULookAndFeel.h"
#include "platform/controls/Forms.h"

namespace qz {

std::unique_ptr<TAbstractMenuHtml> (*MenuHtmlClass)() = nullptr;

namespace {

class TMenuOptions : public TComponent {
  QZ_CLASS(TMenuOptions, TComponent)

 public:
  using TComponent::TComponent;
  TMenuOptionSet Sets[2];
};

std::unique_ptr<TMenuBitmaps> bitmaps;

// The backgrounds are shared, so a change in one menu makes both stale for every menu. Without
// bitmaps only the flag is set.
void MarkChanged(TMenuOptionSet& set) {
  set.Changed = true;
  if (!bitmaps) return;
  bitmaps->MenuBar.Valid = false;
  bitmaps->Popup.Valid = false;
}

void ApplyMenuBarSet(TMenu* menu) {
  TMenuOptionSet& set = MenuOptionSet(menu, 0);
  MarkChanged(set);
  // Mode 2 switches owner drawing off first, so that the next call is a real change even for a
  // menu that is already owner-drawn.
  if (set.OwnerDrawMode == 2) menu->SetOwnerDraw(false);
  menu->SetOwnerDraw(set.OwnerDrawMode != 0);
  auto* form = dynamic_cast<TCustomForm*>(menu->Owner());
  if (form && form->Menu() == menu) form->Invalidate();
}

void MakeCheckMark(TBitmap& bitmap, UINT state) {
  int w = GetSystemMetrics(SM_CXMENUCHECK), h = GetSystemMetrics(SM_CYMENUCHECK);
  bitmap.SetPixelFormat(pf1bit);
  bitmap.SetSize(w, h);
  TCanvas* c = bitmap.Canvas();
  c->Brush()->SetColor(clBlack);
  c->Pen()->SetColor(clBlack);
  RECT r{0, 0, w, h};
  DrawFrameControl(c->Handle(), &r, DFC_MENU, state);
}

// The cast is unchecked: the accessors below must be given a TMenu.
TMenu* AsMenu(TComponent* c) { return static_cast<TMenu*>(c); }

const TMenuOptionAccessors kAccessors{
    [](TComponent* m) { return GetMenuBarOptions(AsMenu(m)); },
    [](TComponent* m, Byte f) { SetMenuBarOptions(AsMenu(m), f); },
    [](TComponent* m) -> TObject* { return GetMenuBarBackground(AsMenu(m)); },
    [](TComponent* m) { return GetPopupOptions(AsMenu(m)); },
    [](TComponent* m, Byte f) { SetPopupOptions(AsMenu(m), f); },
    [](TComponent* m) -> TObject* { return GetPopupBackground(AsMenu(m)); },
    [](TObject* b, Byte style) { SetBackgroundStyle(static_cast<TMenuBackground*>(b), style); },
};

}  // namespace

// Finds the set by component type and makes it on first use, even from a getter. The index must be
// 0 or 1; the reference lives as long as the menu's component.
TMenuOptionSet& MenuOptionSet(TMenu* menu, int index) {
  for (int i = 0; i < menu->ComponentCount(); ++i)
    if (auto* options = dynamic_cast<TMenuOptions*>(menu->Components(i))) return options->Sets[index];
  return (new TMenuOptions(menu))->Sets[index];
}

Byte GetMenuBarOptions(TMenu* menu) { return MenuOptionSet(menu, 0).Options; }

void SetMenuBarOptions(TMenu* menu, Byte flags) {
  TMenuOptionSet& set = MenuOptionSet(menu, 0);
  if (set.Options == flags) return;
  set.Options = flags;
  ApplyMenuBarSet(menu);
}

TMenuBackground* GetMenuBarBackground(TMenu* menu) { return &MenuOptionSet(menu, 0).Background; }

Byte GetPopupOptions(TMenu* menu) { return MenuOptionSet(menu, 1).Options; }

void SetPopupOptions(TMenu* menu, Byte flags) {
  TMenuOptionSet& set = MenuOptionSet(menu, 1);
  if (set.Options == flags) return;
  set.Options = flags;
  MarkChanged(set);
}

TMenuBackground* GetPopupBackground(TMenu* menu) { return &MenuOptionSet(menu, 1).Background; }

void SetBackgroundStyle(TMenuBackground* background, Byte style) {
  if (background->Style == style) return;
  background->Style = style;
  if (background->OnChange) background->OnChange(background);
}

TMenuBitmaps* MenuBitmaps() { return bitmaps.get(); }

void StartMenus() {
  bitmaps = std::make_unique<TMenuBitmaps>();
  MakeCheckMark(bitmaps->CheckMark, DFCS_MENUCHECK);
  MakeCheckMark(bitmaps->Bullet, DFCS_MENUBULLET);
  LookAndFeelMenuOptionsProc = &kAccessors;
}

void StopMenus() {
  // Takes back only its own table; one installed by other code stays.
  if (LookAndFeelMenuOptionsProc == &kAccessors) LookAndFeelMenuOptionsProc = nullptr;
  MenuHtmlClass = nullptr;
  bitmaps.reset();
}

}  // namespace qz
