// A label that shows HTML mini-markup: auto-size, vertical alignment, bevels, anchors with hover and links.
#pragma once

#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

enum TAutoSizeType { asVertical, asHorizontal, asBoth };
QZ_ENUM_INFO(TAutoSizeType, "asVertical", "asHorizontal", "asBoth")
// The grid has its own TVAlignment; the stored names are these.
enum TLabelVAlignment { tvaTop, tvaCenter, tvaBottom };
QZ_ENUM_INFO(TLabelVAlignment, "tvaTop", "tvaCenter", "tvaBottom")

using TAnchorClick = TMethodEvent<void(TObject* sender, const AnsiString& anchor)>;
using TAnchorHintEvent = TMethodEvent<void(TObject* sender, AnsiString& anchor)>;

// True for references that may be handed to the shell: http, https, ftp and mailto addresses, and
// existing files or folders that are not executable ("file://" prefix allowed). Anything else (a
// program, a device, a made-up scheme) is refused.
bool IsOpenableLink(const AnsiString& link);
// Hands a link to the shell with the verb "open" in the background, or opens the folder holding the file
// with the file selected; replaceable for tests. Links that IsOpenableLink refuses never get here.
using TLinkOpenProc = void (*)(const AnsiString& link, bool showInFolder);
extern TLinkOpenProc LinkOpenProc;

class TMarkupLabel : public TCustomLabel {
  QZ_CLASS(TMarkupLabel, TCustomLabel)

 public:
  explicit TMarkupLabel(TComponent* owner);

  // The markup; CR and LF are removed on writing. A form description may give it as lines
  // ("HTMLText.Strings"), which are joined without separators. Each change empties the picture cache.
  const AnsiString& HTMLText() const { return htmlText_; }
  void SetHTMLText(const AnsiString& value);
  bool AutoSizing() const { return autoSizing_; }
  void SetAutoSizing(bool v);
  TAutoSizeType AutoSizeType() const { return autoSizeType_; }
  void SetAutoSizeType(TAutoSizeType v);
  TLabelVAlignment VAlignment() const { return vAlignment_; }
  void SetVAlignment(TLabelVAlignment v);
  bool Ellipsis() const { return ellipsis_; }
  void SetEllipsis(bool v);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut v) { Store(bevelInner_, v); }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut v) { Store(bevelOuter_, v); }
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int v) { Store(bevelWidth_, v); }
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int v) { Store(borderWidth_, v); }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v) { Store(borderStyle_, v); }
  TColor URLColor() const { return urlColor_; }
  void SetURLColor(TColor v);
  bool Hover() const { return hover_; }
  void SetHover(bool v) { Store(hover_, v); }
  TColor HoverColor() const { return hoverColor_; }
  void SetHoverColor(TColor v) { Store(hoverColor_, v); }
  TColor HoverFontColor() const { return hoverFontColor_; }
  void SetHoverFontColor(TColor v) { Store(hoverFontColor_, v); }
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor v) { Store(shadowColor_, v); }
  int ShadowOffset() const { return shadowOffset_; }
  void SetShadowOffset(int v) { Store(shadowOffset_, v); }
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* v);
  TPictureContainer* PictureContainer() const { return pictureContainer_; }
  void SetPictureContainer(TPictureContainer* v);
  // Pictures loaded by address for this label.
  THTMLPictureCache& PictureCache() { return pictureCache_; }
  bool AnchorHint() const { return anchorHint_; }
  void SetAnchorHint(bool v) { anchorHint_ = v; }
  bool HintShowFull() const { return hintShowFull_; }
  void SetHintShowFull(bool v) { hintShowFull_ = v; }
  bool HTMLHint() const { return htmlHint_; }
  void SetHTMLHint(bool v) { htmlHint_ = v; }

  // Runs the paint routine on the label's canvas, so that an auto-sizing label takes the size of its text.
  void FitToText();
  // The reference of the anchor at a client point, or empty.
  AnsiString AnchorAt(int x, int y);

  TAnchorClick OnAnchorClick;
  TAnchorClick OnAnchorEnter;
  TAnchorClick OnAnchorExit;
  TAnchorHintEvent OnAnchorHint;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  static void Publish(TPublisher<TMarkupLabel>& p);

 protected:
  void Paint() override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  AnsiString GetText() override { return {}; }
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;
  void Dispatch(TMessage& m) override;
  // One renderer call on the label's text with its pictures.
  virtual bool PaintMarkup(TCanvas* canvas, TMarkupParams& p);
  // What a click on anchor A does.
  virtual void AnchorClicked(const AnsiString& a);
  TMarkupParams Params(const TRect& r);
  void RepaintRect(const TRect& r);

 private:
  template <class T>
  void Store(T& field, T v) {
    field = v;
    Invalidate();
  }
  TRect TextRect(bool draw);
  void AlignVertically(TRect& r);
  void ApplyAutoSizing(int width, int height);
  void CMHintShow(TMessage& m);

  AnsiString htmlText_;
  bool autoSizing_ = false;
  TAutoSizeType autoSizeType_ = asVertical;
  TLabelVAlignment vAlignment_ = tvaTop;
  bool ellipsis_ = false;
  TBevelCut bevelInner_ = bvNone, bevelOuter_ = bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  TColor urlColor_ = clBlue;
  bool hover_ = false;
  TColor hoverColor_ = clNone, hoverFontColor_ = clNone;
  TColor shadowColor_ = clGray;
  int shadowOffset_ = 2;
  TImageList* images_ = nullptr;
  TChangeLink imagesLink_;  // a change of the image list repaints
  TPictureContainer* pictureContainer_ = nullptr;
  THTMLPictureCache pictureCache_;
  bool anchorHint_ = false, hintShowFull_ = false, htmlHint_ = false;
  int hoverAnchor_ = -1;
  int lastNumber_ = -1;
  AnsiString lastAnchor_;
  TRect lastRect_{-1, -1, -1, -1};
  TRect foundRect_{-1, -1, -1, -1};
};

// Registers the labels and the picture container, and the stored data they read from form descriptions.
void RegisterHTMLControls();

}  // namespace qz
