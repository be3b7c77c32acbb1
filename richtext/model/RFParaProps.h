// The objects inside a paragraph style: four-sided offsets and flags, the border with its drawing, the
// background, and the tab stops.
#pragma once

#include "richtext/model/RFStyleBase.h"
#include "richtext/model/RFTextRoutines.h"

namespace qz {

// Names each single property of a paragraph style, so that a set can say which ones to copy or to
// ignore. Offsets and visibility have one value per side, which lets a single side be treated on
// its own. The values serve as bit numbers in TRFParaInfoProperties.
enum TRFParaInfoProperty {
  rfpiFirstIndent, rfpiLeftIndent, rfpiRightIndent, rfpiSpaceBefore, rfpiSpaceAfter, rfpiAlignment,
  rfpiNextParaNo, rfpiDefStyleNo, rfpiLineSpacing, rfpiLineSpacingType, rfpiBackground_Color,
  rfpiBackground_BO_Left, rfpiBackground_BO_Top, rfpiBackground_BO_Right, rfpiBackground_BO_Bottom,
  rfpiBorder_Color, rfpiBorder_Style, rfpiBorder_Width, rfpiBorder_InternalWidth, rfpiBorder_BO_Left,
  rfpiBorder_BO_Top, rfpiBorder_BO_Right, rfpiBorder_BO_Bottom, rfpiBorder_Vis_Left, rfpiBorder_Vis_Top,
  rfpiBorder_Vis_Right, rfpiBorder_Vis_Bottom, rfpiNoWrap, rfpiReadOnly, rfpiStyleProtect,
  rfpiDoNotWantReturns, rfpiKeepLinesTogether, rfpiKeepWithNext, rfpiTabs, rfpiBiDiMode, rfpiCustom
};
// The names must follow the enum's order one for one; a new property needs an entry at the same
// place here.
QZ_ENUM_INFO(TRFParaInfoProperty, "rfpiFirstIndent", "rfpiLeftIndent", "rfpiRightIndent", "rfpiSpaceBefore",
             "rfpiSpaceAfter", "rfpiAlignment", "rfpiNextParaNo", "rfpiDefStyleNo", "rfpiLineSpacing",
             "rfpiLineSpacingType", "rfpiBackground_Color", "rfpiBackground_BO_Left", "rfpiBackground_BO_Top",
             "rfpiBackground_BO_Right", "rfpiBackground_BO_Bottom", "rfpiBorder_Color", "rfpiBorder_Style",
             "rfpiBorder_Width", "rfpiBorder_InternalWidth", "rfpiBorder_BO_Left", "rfpiBorder_BO_Top",
             "rfpiBorder_BO_Right", "rfpiBorder_BO_Bottom", "rfpiBorder_Vis_Left", "rfpiBorder_Vis_Top",
             "rfpiBorder_Vis_Right", "rfpiBorder_Vis_Bottom", "rfpiNoWrap", "rfpiReadOnly", "rfpiStyleProtect",
             "rfpiDoNotWantReturns", "rfpiKeepLinesTogether", "rfpiKeepWithNext", "rfpiTabs", "rfpiBiDiMode",
             "rfpiCustom")
using TRFParaInfoProperties = TSet<TRFParaInfoProperty>;
// Sets bits 0 to 35, one for each of the 36 properties, the last being rfpiCustom. Adding a
// property means raising 36. The 1ull is needed because the shift goes beyond 32 bits.
constexpr TRFParaInfoProperties RFAllParaInfoProperties = TRFParaInfoProperties::FromMask((1ull << 36) - 1);

// Four independent integers, used as distances from a rectangle's edges rather than as
// coordinates. Left may well be greater than Right.
class TRFRect : public TPersistent {
  QZ_CLASS(TRFRect, TPersistent)

 public:
  Integer Left = 0, Right = 0, Top = 0, Bottom = 0;

  void Assign(TPersistent* source) override;
  void AssignValidProperties(TRFRect* source, bool validLeft, bool validTop, bool validRight, bool validBottom);
  void SetAll(Integer value) { Left = Right = Top = Bottom = value; }
  // Overwrites the rectangle with the raw offsets, in contrast to InflateRect, which moves its
  // existing edges.
  void AssignToRect(TRect& r) const { r = TRect{Left, Top, Right, Bottom}; }
  void AssignToRectIfGreater(TRect& r) const;
  void InflateRect(TRect& r) const;
  // For output on a device whose resolution differs from the screen's.
  void InflateRectSaD(TRect& r, const TRFScreenDeviceRes& res) const;
  bool IsEqual(const TRFRect* value) const;
  // The flags name the sides to skip, the reverse of AssignValidProperties, where they name the
  // sides to take.
  bool IsEqualEx(const TRFRect* value, bool ignoreLeft, bool ignoreTop, bool ignoreRight, bool ignoreBottom) const;
  Integer SimilarityValue(const TRFRect* value, Integer weight) const;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) const;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  static void Publish(TPublisher<TRFRect>& p);
};

// One flag per side; the border uses it to tell which of its sides are visible.
class TRFBooleanRect : public TPersistent {
  QZ_CLASS(TRFBooleanRect, TPersistent)

 public:
  // The argument overrides the member initialisers, so all four sides start with the same value.
  explicit TRFBooleanRect(bool value = true) { SetAll(value); }
  bool Left = true, Right = true, Top = true, Bottom = true;

  void Assign(TPersistent* source) override;
  void SetAll(bool value) { Left = Right = Top = Bottom = value; }
  void SetValues(bool left, bool top, bool right, bool bottom);
  void AssignValidProperties(TRFBooleanRect* source, bool validLeft, bool validTop, bool validRight, bool validBottom);
  bool IsEqual(const TRFBooleanRect* value) const;
  bool IsEqualToValues(bool left, bool top, bool right, bool bottom) const;
  // False for a mixed state in both directions: with only Left set, IsAll(true) and IsAll(false)
  // both fail.
  bool IsAll(bool value) const { return IsEqualToValues(value, value, value, value); }
  bool IsEqualEx(const TRFBooleanRect* value, bool ignoreLeft, bool ignoreTop, bool ignoreRight, bool ignoreBottom) const;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) const;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  static void Publish(TPublisher<TRFBooleanRect>& p);
};

// The numeric values are written to INI files, so new styles belong at the end. rfbNone must stay
// 0, the default that TRFBorder::SaveToINI uses. Inside and outside tell which of the two lines is
// the thick one.
enum TRFBorderStyle { rfbNone, rfbSingle, rfbDouble, rfbTriple, rfbThickInside, rfbThickOutside };
QZ_ENUM_INFO(TRFBorderStyle, "rfbNone", "rfbSingle", "rfbDouble", "rfbTriple", "rfbThickInside", "rfbThickOutside")

class TRFBorder : public TPersistent {
  // A frame of one to three parallel lines. Its side objects live as long as the border does.
  QZ_CLASS(TRFBorder, TPersistent)

 public:
  TRFBorder() = default;
  Integer Width = 1;
  // The gap between neighbouring lines; it has no effect on rfbSingle, which has just one.
  Integer InternalWidth = 1;
  TColor Color = clWindowText;
  // Until a style is set nothing is drawn, although all sides are visible by default.
  TRFBorderStyle Style = rfbNone;
  // The border keeps ownership; callers may change the object but must not delete it.
  TRFBooleanRect* VisibleBorders() const { return visibleBorders_.get(); }
  // Copies the values into the border's own object, so the caller still owns what it passed.
  void SetVisibleBorders(TRFBooleanRect* value) { visibleBorders_->Assign(value); }
  TRFRect* BorderOffsets() const { return borderOffsets_.get(); }
  void SetBorderOffsets(TRFRect* value) { borderOffsets_->Assign(value); }

  void Assign(TPersistent* source) override;
  bool IsEqual(const TRFBorder* value) const;
  bool IsEqualEx(const TRFBorder* value, TRFParaInfoProperties ignoreList) const;
  void AssignValidProperties(TRFBorder* source, TRFParaInfoProperties validList);
  Integer SimilarityValue(const TRFBorder* value) const;
  // The thickness of the lines and gaps alone, without BorderOffsets; 0 for rfbNone.
  Integer GetTotalWidth() const;
  void Draw(TRect rect, TCanvas* canvas) const;
  void DrawScaled(TRect rect, TCanvas* canvas, TRFColorMode colorMode, const TRFScreenDeviceRes& res) const;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) const;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  static void Publish(TPublisher<TRFBorder>& p);

 private:
  // Shared by Draw and DrawScaled, which have already applied the offsets and rejected rfbNone.
  void DoDraw(TRect rect, TCanvas* canvas, Integer w, Integer iw, Integer onePixel, TRFColorMode colorMode) const;
  // Joins style and side flag, since a visible side of a border without style shows nothing.
  bool Drawn(bool visible) const { return Style != rfbNone && visible; }

  // Both objects are created with the border and are not replaced by its setters, so the methods
  // use them without a null check.
  TOwned<TRFBooleanRect> visibleBorders_{new TRFBooleanRect(true)};
  TOwned<TRFRect> borderOffsets_{new TRFRect};
};

// The filled area behind a paragraph. Drawing takes two steps: a Prepare method grows the caller's
// rectangle by the offsets, then Draw fills it.
class TRFBackgroundRect : public TPersistent {
  QZ_CLASS(TRFBackgroundRect, TPersistent)

 public:
  TRFBackgroundRect() = default;
  // clNone means no background at all; Draw then returns without touching the canvas.
  TColor Color = clNone;
  TRFRect* BorderOffsets() const { return borderOffsets_.get(); }
  void SetBorderOffsets(TRFRect* value) { borderOffsets_->Assign(value); }

  void Assign(TPersistent* source) override;
  // Changes the rectangle in place, so call it once per drawing; a second call would add the
  // offsets again.
  void PrepareDraw(TRect& r) const { borderOffsets_->InflateRect(r); }
  void PrepareDrawScaled(TRect& r, const TRFScreenDeviceRes& res) const { borderOffsets_->InflateRectSaD(r, res); }
  void Draw(TRect r, TCanvas* canvas, TRFColorMode colorMode) const;
  bool IsEqual(const TRFBackgroundRect* value) const;
  bool IsEqualEx(const TRFBackgroundRect* value, TRFParaInfoProperties ignoreList) const;
  void AssignValidProperties(TRFBackgroundRect* source, TRFParaInfoProperties validList);
  Integer SimilarityValue(const TRFBackgroundRect* value) const;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) const;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  static void Publish(TPublisher<TRFBackgroundRect>& p);

 private:
  TOwned<TRFRect> borderOffsets_{new TRFRect};
};

// The values index the words in GetDisplayName and are stored in INI files, so order matters in
// both places. LoadFromINI takes rftaCenter as the last value.
enum TRFTabAlign { rftaLeft, rftaRight, rftaCenter };
QZ_ENUM_INFO(TRFTabAlign, "rftaLeft", "rftaRight", "rftaCenter")

class TRFTabInfo : public TCollectionItem {
  QZ_CLASS(TRFTabInfo, TCollectionItem)

 public:
  explicit TRFTabInfo(TCollection* collection) : TCollectionItem(collection) {}
  TRFTabAlign Align = rftaLeft;
  // The text that fills the space before the tab stop; empty for none.
  AnsiString Leader;
  // Read-only access; changes go through SetPosition so that the order of the collection is kept.
  Integer Position() const { return position_; }
  // Re-sorts the owning collection.
  void SetPosition(Integer value);

  void Assign(TPersistent* source) override;
  bool IsEqual(const TRFTabInfo* value) const;
  Integer SimilarityValue(const TRFTabInfo* value) const;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) const;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);

  static void Publish(TPublisher<TRFTabInfo>& p);

 protected:
  AnsiString GetDisplayName() override;

 private:
  // Tells the publisher whether the leader is worth storing.
  bool LeaderStored() const { return !Leader.empty(); }
  // Starts at 0, so setting 0 on a new tab counts as no change and triggers no sort.
  Integer position_ = 0;
};

// The tab stops of one style in ascending order of position. Each tab asks for the sorting itself
// when its position changes.
class TRFTabInfos : public TOwnedCollection {
  QZ_CLASS(TRFTabInfos, TOwnedCollection)

 public:
  // Passing the item class makes the base create TRFTabInfo objects, which is what the static
  // casts below rely on.
  explicit TRFTabInfos(TPersistent* owner) : TOwnedCollection(owner, TRFTabInfo::StaticClass()) {}
  TRFTabInfo* Add() { return static_cast<TRFTabInfo*>(TCollection::Add()); }
  TRFTabInfo* GetItem(int index) const { return static_cast<TRFTabInfo*>(Items(index)); }
  bool IsEqual(const TRFTabInfos* value) const;
  Integer SimilarityValue(const TRFTabInfos* value) const;
  // Called by TRFTabInfo::SetPosition, so a caller who only sets positions need not call it.
  void SortTabs();
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) const;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);
};

}  // namespace qz
