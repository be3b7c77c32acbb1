// Picture items: a graphic in the flow of text (kind -3) and the same picture as a hyperlink (kind -10);
// the RTF picture writer that the items writing pictures share.
#pragma once

#include "richtext/model/RFItems.h"
#include "richtext/model/RFRTFExport.h"

namespace qz {

class TRFGraphicItemInfo;

// The frame animator that an animated picture item owns; the viewer's animation builds it.
class TCustomRFAnimator : public TObject {
  QZ_CLASS(TCustomRFAnimator, TObject)

 public:
  // Draws the current frame at (x, y).
  virtual void Draw(Integer x, Integer y, TCanvas* canvas, bool animating) = 0;
  // The size of one frame.
  virtual void GetSize(Integer& width, Integer& height) const = 0;
  // Draws what is exported as the item's picture at (0, 0).
  virtual void DrawForExport(TCanvas* canvas) = 0;
  // True when an exported picture is one frame at the frame size (written without scaling).
  virtual bool ExportsFrame() const { return false; }
  // Follows the item (and the document, when given) that took the animator over.
  virtual void Update(TCustomRFData* document, TRFGraphicItemInfo* item) = 0;
};

// Makes, keeps or frees the animator of a picture item in a document that allows animation; nil until the
// viewer's start-up installs one.
using TRFAnimatorFactory = void (*)(TRFGraphicItemInfo* item, TCustomRFData* document, TCustomRFAnimator*& animator);
extern TRFAnimatorFactory RFAnimatorFactory;

class TRFGraphicItemInfo : public TRFRectItemInfo {
  QZ_CLASS(TRFGraphicItemInfo, TRFRectItemInfo)

 public:
  TRFGraphicItemInfo() = default;
  TRFGraphicItemInfo(const TRFGraphicItemInfo&) = delete;
  TRFGraphicItemInfo& operator=(const TRFGraphicItemInfo&) = delete;
  ~TRFGraphicItemInfo() override;
  // The item takes the picture.
  static TRFGraphicItemInfo* CreateWithPicture(TGraphic* picture, Byte vAlign);

  bool Resizable = true;
  TOwned<TGraphic> Image;
  TOwned<TGraphic> ImageCopy;  // Image with the document's palette, for the screen only
  Integer ImageWidth = 0, ImageHeight = 0;
  Integer Interval = 0;
  bool NoHTMLImageSize = false;
  AnsiString Alt;
  AnsiString FileName;
  TCustomRFAnimator* Animator = nullptr;  // owned; none when not animated

  bool QueryBool(int n) const override;
  bool QueryBoolInContext(int n, TRFStyle* style) const override;
  // The shown size: ImageWidth/ImageHeight when above 0, else the graphic's own.
  int GetImageWidth(TRFStyle* style) const override;
  int GetImageHeight(TRFStyle* style) const override;
  // The whole shown width and the spacing.
  Integer GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData* document) const override;
  // The picture (the screen copy when there is one) inside the spacing, then the selection and current frames.
  void Paint(Integer x, Integer y, const TRFDrawLineInfo* drawItem, TRFStyle* style, TRFItemDrawStates state,
             TCanvas* canvas) const override;

  // The picture stretched over the bitmap, widened to the picture's own size where that is larger; a
  // metafile is stretched into its device-sized rectangle on the printer canvas.
  bool CreatePrintImage(TBitmap* bitmap, bool preview, TControl* control, const TRFDrawLineInfo* drawItem, int part,
                        TRFColorMode colorMode, TCustomRFData* document) const override;
  void Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool preview, bool previewCorrection,
             const TRFScreenDeviceRes& res, TControl* control, TRFDrawLineInfo* drawItem, int part,
             TRFColorMode colorMode, TCustomRFData* document) override;
  void AssignItem(const TCustomRFItemInfo& source) override;
  void DetachFromDocument(TCustomRFData* document) override;
  // Through the animator factory when the document allows animation; otherwise the animator goes.
  void UpdateAnimator(TCustomRFData* document) override;
  // Without an animator of its own the item takes a picture source's animator.
  void TakeAnimator(TCustomRFItemInfo* source, TCustomRFData* document) override;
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
  bool SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value) override;
  bool GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const override;

 private:
  // Class name, extra properties and data of the graphic, as the data mode writes them.
  void WritePictureLines(TStream* stream, TGraphic* graphic, bool binary) const;
  bool LoadPicture(const AnsiString& line, TCustomRFData* document, bool binary);
};

// A picture that is a hyperlink (kind -10).
class TRFHotGraphicItemInfo : public TRFGraphicItemInfo {
  QZ_CLASS(TRFHotGraphicItemInfo, TRFGraphicItemInfo)

 public:
  using TRFGraphicItemInfo::TRFGraphicItemInfo;
  static TRFHotGraphicItemInfo* CreateWithPicture(TGraphic* picture, Byte vAlign);
  bool QueryBoolInContext(int n, TRFStyle* style) const override;
};

// A new empty graphic of the class, through the engine's graphic creator; none for a class that is no graphic.
TOwned<TGraphic> RFCreateGraphicOfClass(TClass graphicClass);
// The class of a graphic named in a file; none unless it is registered and derives from TGraphic.
TClass RFFindGraphicClass(std::string_view name);

// The graphic on a printer canvas, stretched into the device rectangle and clipped to it; a graphic that raises
// while drawing leaves its place empty.
void RFPrintGraphic(TCanvas* canvas, const TRect& rect, TGraphic* graphic);

// The PNG class of the picture framework, used when pictures are written as PNG (set at start-up).
extern TClass RFPngGraphicClass;

// "{\pict ...}" of a graphic, scaled to the requested size (0: its own) by the RTF options; an animated
// picture is written as the frame its animator exports.
void RFSaveGraphicToRTF(TStream* stream, TGraphic* graphic, int requestedWidth, int requestedHeight,
                        TRFRTFOptions options, double twipsPerPixel, TCustomRFAnimator* animator = nullptr);

}  // namespace qz
