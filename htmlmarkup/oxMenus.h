// Menus with HTML captions: the caption drawer interface and class in use, the background and check-mark
// bitmaps of owner-drawn menus, and the option sets of a menu component with their accessors.
#pragma once

#include "platform/controls/Menus.h"

#include <memory>

namespace qz {

class TAbstractMenuHtml : public TObject {
  QZ_CLASS(TAbstractMenuHtml, TObject)

 public:
  virtual bool DrawCaption(TMenuItem* item, TCanvas* canvas, const TRect& rect, const AnsiString& caption,
                           bool selected) = 0;
  virtual bool MeasureCaption(TMenuItem* item, TCanvas* canvas, TRect& rect, const AnsiString& caption,
                              int unused) = 0;
};

// The caption drawer class in use (nullptr: none installed).
extern std::unique_ptr<TAbstractMenuHtml> (*MenuHtmlClass)();

// A background bitmap; Valid is cleared when menu options change, so the background is rebuilt.
class TBackgroundBits : public TObject {
  QZ_CLASS(TBackgroundBits, TObject)

 public:
  TBitmap* Bitmap() const { return bitmap_.get(); }
  bool Valid = false;

 private:
  TOwned<TBitmap> bitmap_{new TBitmap};
};

// The background settings of an option set.
class TMenuBackground : public TObject {
  QZ_CLASS(TMenuBackground, TObject)

 public:
  Byte Style = 0;
  TNotifyEvent OnChange;
};

struct TMenuOptionSet {
  bool Changed = false;
  Byte OwnerDrawMode = 0;  // 0 off, 1 on, 2 on with the items rebuilt
  Byte Options = 0;
  TMenuBackground Background;
};

// The menu-bar set (index 0) and the pop-up set (index 1) of a menu, made on first use and owned by it.
TMenuOptionSet& MenuOptionSet(TMenu* menu, int index);

Byte GetMenuBarOptions(TMenu* menu);
// When it differs: stores the flags and applies the menu-bar set.
void SetMenuBarOptions(TMenu* menu, Byte flags);
TMenuBackground* GetMenuBarBackground(TMenu* menu);
Byte GetPopupOptions(TMenu* menu);
// When it differs: stores the flags and marks the pop-up set changed.
void SetPopupOptions(TMenu* menu, Byte flags);
TMenuBackground* GetPopupBackground(TMenu* menu);
// When it differs: stores the style and raises the change notification.
void SetBackgroundStyle(TMenuBackground* background, Byte style);

// The background bitmaps of menu bars and pop-ups and the check-mark bitmaps, while the unit is started.
struct TMenuBitmaps {
  TBackgroundBits MenuBar, Popup;
  TBitmap CheckMark, Bullet;
};
TMenuBitmaps* MenuBitmaps();

// Makes the bitmaps and hands the option accessors to the look-and-feel rules; StopMenus frees them and
// takes back the accessors and the caption drawer class.
void StartMenus();
void StopMenus();

}  // namespace qz
