// Image-list items: one image of an image list (kind -6) and a hyperlink that shows a second image under
// the mouse (kind -4); the RTF picture of an image-list image, shared with list markers.
#pragma once

#include "richtext/model/RFItems.h"
#include "richtext/model/RFRTFExport.h"

namespace qz {

class TImageList;

class TRFBulletItemInfo : public TRFRectItemInfo {
  QZ_CLASS(TRFBulletItemInfo, TRFRectItemInfo)

 public:
  using TRFRectItemInfo::TRFRectItemInfo;
  TImageList* ImageList = nullptr;  // not owned
  Integer ImageIndex = 0;
  bool NoHTMLImageSize = false;
  AnsiString Alt;

  bool QueryBool(int n) const override { return n == 1 ? ImageList != nullptr : TRFRectItemInfo::QueryBool(n); }
  bool QueryBoolInContext(int n, TRFStyle* style) const override {
    return n == 0 || TRFRectItemInfo::QueryBoolInContext(n, style);
  }
  int GetImageWidth(TRFStyle* style) const override;
  int GetImageHeight(TRFStyle* style) const override;
  virtual Integer GetImageIndex(bool /*hot*/) const { return ImageIndex; }
  // The list's width and the spacing.
  Integer GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData* document) const override;
  // The image (the hover one when hovered) inside the spacing, then the current frame.
  void Paint(Integer x, Integer y, const TRFDrawLineInfo* drawItem, TRFStyle* style, TRFItemDrawStates state,
             TCanvas* canvas) const override;
  // On paper the image ImageIndex; nothing without it.
  bool CreatePrintImage(TBitmap* bitmap, bool preview, TControl* control, const TRFDrawLineInfo* drawItem, int part,
                        TRFColorMode colorMode, TCustomRFData* document) const override;

  void AssignItem(const TCustomRFItemInfo& source) override;
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;

  // "list image": the list's number (its Tag) and ImageIndex.
  void GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const override;
  bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) override;
  int GetRFFExtraPropertyCount() const override;
  void SaveRFFExtraProperties(TStream* stream) const override;
  bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                   bool utf8) override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;

  bool SetExtraIntProperty(TRFExtraItemProperty key, Integer value) override;
  bool GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const override;
  bool SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value) override;
  bool GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const override;

 protected:
  // The list's number and ImageIndex at the cursor.
  bool ReadListAndIndex(const char*& rest, TCustomRFData* document);
  // An index read from RFF: beyond the list it warns, and becomes 0 when the options allow, else fails.
  static bool CheckImageIndex(TCustomRFData* document, TImageList* list, Integer& index);
};

class TRFHotspotItemInfo : public TRFBulletItemInfo {
  QZ_CLASS(TRFHotspotItemInfo, TRFBulletItemInfo)

 public:
  using TRFBulletItemInfo::TRFBulletItemInfo;
  Integer HotImageIndex = 0;

  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  Integer GetImageIndex(bool hot) const override { return hot ? HotImageIndex : ImageIndex; }
  void AssignItem(const TCustomRFItemInfo& source) override;
  void GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const override;
  // HotImageIndex is ImageIndex when the header does not give it.
  bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8) override;
};

// "{\pict ...}" of an image of the list, always in hexadecimal; nothing for an index outside the list.
void RFSaveImageListImageToRTF(TStream* stream, TImageList* list, int index, TRFRTFOptions options);

}  // namespace qz
