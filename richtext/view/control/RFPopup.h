// The settings of the smart popup button a viewer shows at an item: image, colours, menu, hint, shortcut,
// kind and place of the button.
#pragma once

#include "platform/classes/Components.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/Menus.h"

namespace qz {

class TCustomRichFlow;
class TCustomRFItemInfo;
class TCustomRFFormattedData;

enum TRFSmartPopupType : unsigned char { rfsptDropDown, rfsptShowDialog, rfsptSimple };
QZ_ENUM_INFO(TRFSmartPopupType, "rfsptDropDown", "rfsptShowDialog", "rfsptSimple")

enum TRFSmartPopupPosition : unsigned char { rfsppTopLeft, rfsppTopRight, rfsppBottomRight, rfsppBottomLeft };
QZ_ENUM_INFO(TRFSmartPopupPosition, "rfsppTopLeft", "rfsppTopRight", "rfsppBottomRight", "rfsppBottomLeft")

class TRFSmartPopupProperties : public TPersistent {
  QZ_CLASS(TRFSmartPopupProperties, TPersistent)

 public:
  // Another object's eleven published values; any other source raises the assignment error.
  void Assign(TPersistent* source) override;

  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer value);
  TImageList* ImageList() const { return imageList_; }
  void SetImageList(TImageList* value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TColor HoverLineColor() const { return hoverLineColor_; }
  void SetHoverLineColor(TColor value);
  TColor LineColor() const { return lineColor_; }
  void SetLineColor(TColor value);
  TColor HoverColor() const { return hoverColor_; }
  void SetHoverColor(TColor value);
  // The hint goes to the button too.
  AnsiString Hint() const { return hint_; }
  void SetHint(const AnsiString& value);
  bool IsHintStored() const { return !hint_.empty(); }

  TPopupMenu* Menu = nullptr;
  TShortCut ShortCut = 24616;  // Ctrl+Shift+Down
  TRFSmartPopupType ButtonType = rfsptDropDown;
  TRFSmartPopupPosition Position = rfsppBottomRight;
  TCustomControl* Button = nullptr;  // the button showing these settings, none when hidden
  TCustomRichFlow* RichFlow = nullptr;

  static void Publish(TPublisher<TRFSmartPopupProperties>& p);

 private:
  // A shown button is painted again.
  void Repaint();

  Integer imageIndex_ = 0;
  TImageList* imageList_ = nullptr;
  TColor color_ = clWindow, hoverLineColor_ = clInfoText, lineColor_ = clHighlight, hoverColor_ = clInfoBk;
  AnsiString hint_;
};

// The button a viewer shows at an item: a small owner-drawn button in the settings' colours (the hover
// colours under the mouse) with their image, and a drop-down arrow for the drop-down kind. A click raises
// the viewer's OnSmartPopupClick and drops the settings' menu down below the button.
class TRFSmartPopupButton : public TCustomControl {
  QZ_CLASS(TRFSmartPopupButton, TCustomControl)

 public:
  // A button on the viewer for the item of the document.
  TRFSmartPopupButton(TCustomRichFlow* richFlow, TCustomRFFormattedData* rfData, int itemNo);
  ~TRFSmartPopupButton() override;

  TCustomRichFlow* RichFlow() const { return richFlow_; }
  TCustomRFFormattedData* RFData() const { return rfData_; }
  TCustomRFItemInfo* Item() const { return item_; }
  // The item's number in its document; the placement looks it up again when the items moved.
  int ItemNo = -1;
  bool Hovered() const { return hovered_; }
  void Click() override;

 protected:
  void Paint() override;
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;

 private:
  TRFSmartPopupProperties* Properties() const;
  void DrawArrow(const TRect& r);

  TCustomRichFlow* richFlow_;
  TCustomRFFormattedData* rfData_;
  TCustomRFItemInfo* item_;
  bool hovered_ = false;
};

}  // namespace qz
