// Drop-down controls drawn flat over the platform's combo box: a plain one, a list of the installed font
// families and a list of 16 named colours with an entry that opens the colour dialog.
#pragma once

#include "flatui/FlatUtilitys.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/StdCtrls.h"

#include <vector>

namespace qz {

// The flat frame, drop button and focus strip that all three combo boxes share.
class TFlatComboFrame : public TCustomComboBox {
  QZ_CLASS(TFlatComboFrame, TCustomComboBox)

 public:
  explicit TFlatComboFrame(TComponent* owner);

  TColor ColorArrow() const { return colorArrow_; }
  void SetColorArrow(TColor v) { SetColorField(colorArrow_, v); }
  TColor ColorArrowBackground() const { return colorArrowBackground_; }
  void SetColorArrowBackground(TColor v) { SetColorField(colorArrowBackground_, v); }
  TColor ColorBorder() const { return colorBorder_; }
  void SetColorBorder(TColor v) { SetColorField(colorBorder_, v); }
  Integer ExtColorBorder() const { return extColorBorder_; }
  void SetExtColorBorder(Integer v) { SetExtField(extColorBorder_, v); }
  Integer ExtColorArrowBackground() const { return extColorArrowBackground_; }
  void SetExtColorArrowBackground(Integer v) { SetExtField(extColorArrowBackground_, v); }
  bool UseExtColors() const { return useExtColors_; }
  void SetUseExtColors(bool v);
  Integer DropDownWidth() const { return dropDownWidth_; }
  virtual void SetDropDownWidth(Integer v);

  static void Publish(TPublisher<TFlatComboFrame>& p);

 protected:
  // The colour of the focus strip and frame.
  virtual TColor HighlightColor() const { return clHighlight; }
  virtual void CalcAdvancedColors();
  void SetColorField(TColor& field, TColor v);
  void SetExtField(Integer& field, Integer v);
  // Without the platform combo's scroll-bar style, which takes its width off the client area: the
  // drop-down list has its own.
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void WMPaint(TMessage& m) override;
  void CMEnabledChanged(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  void CMParentColorChanged(TMessage& m) override;
  // Draws the frame and the drop button over the window.
  void PaintFrame();

  static constexpr int kButtonWidth = 11;

 private:
  TRect ButtonRect();
  // Leaves the platform combo's own button area (the scroll-bar width and 2 pixels) out of the clipping.
  void ExcludeSystemButton(HDC dc);
  // The edit child (ClientWidth - button - 8) x (Height - 6), never negative, where it stands.
  void SizeEditChild();
  void PaintButton(TCanvas* canvas);
  void PaintStrip(TCanvas* canvas);

  TColor colorArrow_ = clBlack;
  TColor colorArrowBackground_ = 0xC5D6D9;
  TColor colorBorder_ = 0x8396A0;
  Integer extColorBorder_ = 50;
  Integer extColorArrowBackground_ = 10;
  bool useExtColors_ = false;
  Integer dropDownWidth_ = 0;
  // Answers the drop-down list's colour request: one brush for the combo's life.
  TOwned<TBrush> listBrush_{new TBrush};
};

class TFlatComboBox : public TFlatComboFrame {
  QZ_CLASS(TFlatComboBox, TFlatComboFrame)

 public:
  explicit TFlatComboBox(TComponent* owner) : TFlatComboFrame(owner) {}
};

enum TFontDevice { fdScreen, fdPrinter };
QZ_ENUM_INFO(TFontDevice, "fdScreen", "fdPrinter")
enum TFontType { ftAll, ftTrueType, ftFixedPitch, ftPrinter };
QZ_ENUM_INFO(TFontType, "ftAll", "ftTrueType", "ftFixedPitch", "ftPrinter")
enum TShowStyle { ssFontName, ssFontSample, ssFontNameAndSample };
QZ_ENUM_INFO(TShowStyle, "ssFontName", "ssFontSample", "ssFontNameAndSample")

// Whether the font list takes a face with the pitch-and-family byte of its text metrics.
bool AcceptsFontFace(const AnsiString& face, Byte pitchAndFamily, TFontType type);

class TFlatFontComboBox : public TFlatComboBox {
  QZ_CLASS(TFlatFontComboBox, TFlatComboBox)

 public:
  explicit TFlatFontComboBox(TComponent* owner);

  TFontDevice FontDevice() const { return fontDevice_; }
  void SetFontDevice(TFontDevice v);
  TFontType FontType() const { return fontType_; }
  void SetFontType(TFontType v);
  TShowStyle ShowStyle() const { return showStyle_; }
  void SetShowStyle(TShowStyle v);
  Integer FontSize() const { return fontSize_; }
  void SetFontSize(Integer v) { fontSize_ = v; }
  AnsiString FontName();
  void SetFontName(const AnsiString& name);
  // The sample font with the selected name, FontSize and FontStyle; nullptr without a selection.
  TFont* SelectedFont();
  void SetSelectedFont(TFont* font) { SetFontName(font->Name()); }
  // Selects the item whose text is exactly the face, when there is one; otherwise the selection stays.
  // Before the list is built the face is noted and selected once it is.
  void SelectListedFace(const AnsiString& face);

  static void Publish(TPublisher<TFlatFontComboBox>& p);

 protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& m) override;
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  void MeasureItem(int index, int& height) override;

 private:
  void BuildList();
  // The list built, the saved name and the faces noted meanwhile selected again.
  void FillList();

  TFontDevice fontDevice_ = fdScreen;
  TFontType fontType_ = ftAll;
  TShowStyle showStyle_ = ssFontName;
  Integer fontSize_ = 8;
  TFontStyles fontStyle_;
  TOwned<TFont> sample_;
  TOwned<TBitmap> trueTypeIcon_, printerIcon_;
  AnsiString savedName_;
  std::vector<AnsiString> notedFaces_;  // SelectListedFace while the list was pending, oldest first
  // The window is made but its list not yet built: enumerating the fonts realizes each family, so the
  // list is built when the window first needs it (painted, used, or its items read).
  bool listPending_ = false;
};

class TFlatColorComboBox : public TFlatComboFrame {
  QZ_CLASS(TFlatColorComboBox, TFlatComboFrame)

 public:
  explicit TFlatColorComboBox(TComponent* owner);

  TColor ColorHighlight() const { return colorHighlight_; }
  void SetColorHighlight(TColor v) { SetColorField(colorHighlight_, v); }
  Integer ExtColorHighlight() const { return extColorHighlight_; }
  void SetExtColorHighlight(Integer v) { SetExtField(extColorHighlight_, v); }
  Integer BoxWidth() const { return boxWidth_; }
  void SetBoxWidth(Integer v);
  bool ShowNames() const { return showNames_; }
  void SetShowNames(bool v);
  TColor Value() const { return value_; }
  void SetValue(TColor v);
  // The colour of an item: 16 fixed ones, then the custom entry "Anpassen".
  TColor ItemColor(int index) const;
  TColorDialog* ColorDialog() const { return dialog_; }

  static void Publish(TPublisher<TFlatColorComboBox>& p);

 protected:
  TColor HighlightColor() const override { return colorHighlight_; }
  void CalcAdvancedColors() override;
  void CreateWnd() override;
  void Click() override;
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;

 private:
  TColor colorHighlight_ = clHighlight;
  Integer extColorHighlight_ = 30;
  Integer boxWidth_ = 12;
  bool showNames_ = true;
  TColor value_ = clBlack;
  TColor customColor_ = clBlack;
  TColorDialog* dialog_;
};

}  // namespace qz
