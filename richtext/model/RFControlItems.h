// Control items (kind -5): a control of the class library in the flow of text, saved with its component
// stream.
#pragma once

#include "richtext/model/RFItems.h"

#include "platform/controls/Controls.h"

namespace qz {

// A control that prints documents gives the images of the controls in them.
class TRFControlImageSource {
 public:
  virtual ~TRFControlImageSource() = default;
  // A new image of the control, the caller's to free; none when there is none.
  virtual TBitmap* GetPrintedControlImage(TControl* control) = 0;
};

class TRFControlItemInfo : public TRFRectItemInfo {
  QZ_CLASS(TRFControlItemInfo, TRFRectItemInfo)

 public:
  TRFControlItemInfo();
  // The item takes the control.
  static TRFControlItemInfo* CreateWithControl(TControl* control, Byte vAlign);

  bool Resizable = false;
  bool Visible = true;
  TOwned<TControl> Control;
  Integer PercentWidth = 0;

  bool QueryBool(int n) const override;
  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  int GetImageWidth(TRFStyle* style) const override { return Control ? Control->Width() : 0; }
  int GetImageHeight(TRFStyle* style) const override { return Control ? Control->Height() : 0; }
  // 20 for a width in percent, else the control's width and the spacing.
  Integer GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData* document) const override;
  // The control paints itself; the item draws the current and selection frames around it.
  void Paint(Integer x, Integer y, const TRFDrawLineInfo* drawItem, TRFStyle* style, TRFItemDrawStates state,
             TCanvas* canvas) const override;
  // On paper the image the printing control gives of the control: at the top with a least height on a page,
  // else centred (the bitmap grows to the image); nothing for a hidden control or without an image.
  bool CreatePrintImage(TBitmap* bitmap, bool preview, TControl* control, const TRFDrawLineInfo* drawItem, int part,
                        TRFColorMode colorMode, TCustomRFData* document) const override;
  // A control sized in percent takes that share of the available width, less its spacing (never below 0)
  // and not while printing; its draw item takes the share. Otherwise the descent is the spacing.
  void MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int reformatFlag, int resizeFlag,
                          Integer& descent, Integer& xShift, const TRFScreenDeviceRes* res, TCustomRFData* document,
                          TCanvas* canvas, bool printing) override;
  // Left at x, the true top y in Tag (Top from it when reformatted), shown when Visible.
  void PlaceEmbeddedControls(Integer x, Integer y, bool reformatted) override;
  bool OwnsControl(TControl* control) override { return control && Control.get() == control; }
  void Focus() override;
  void AttachToDocument(TCustomRFData* document, AnsiString& text) override;
  void DetachFromDocument(TCustomRFData* document) override;
  void ReattachToDocument(int index, TCustomRFData* document) override;
  void AssignItem(const TCustomRFItemInfo& source) override;
  // The application's texts of the control (SaveComponentToFile); nothing without one.
  AnsiString AsText(int lineWidth, TCustomRFData* document, bool unicode) const override;
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;

  int GetRFFExtraPropertyCount() const override;
  void SaveRFFExtraProperties(TStream* stream) const override;
  bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                   bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;
  bool SetExtraIntProperty(TRFExtraItemProperty key, Integer value) override;
  bool GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const override;

 private:
  bool LoadControl(const AnsiString& line, TCustomRFData* document, bool binary);
  AnsiString className_;  // of the record being read
};

// The control's true top kept in its Tag, clamped to -10000..10000; PlaceControlByTag makes it the Top.
Integer GetControlTagTop(TControl* control);
void PlaceControlByTag(TControl* control);

}  // namespace qz
