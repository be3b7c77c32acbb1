// Paragraph styles: TCustomRFParaInfo, TParaInfo and their collection TParaInfos, with comparisons, the
// closest-style score, partial copying, ini keys and CSS.
#pragma once

#include "richtext/model/RFParaProps.h"
#include "richtext/model/RFTextStyles.h"

namespace qz {

// The order is relied on in several places: the values index the CSS names and the RTF letters,
// and are stored as numbers in ini data.
enum TRFAlignment { rfaLeft, rfaRight, rfaCenter, rfaJustify };
// The names follow the order of the enum and have to be extended together with it.
QZ_ENUM_INFO(TRFAlignment, "rfaLeft", "rfaRight", "rfaCenter", "rfaJustify")

enum TRFLineSpacingType { rflsPercent, rflsSpaceBetween, rflsLineHeightAtLeast, rflsLineHeightExact };
QZ_ENUM_INFO(TRFLineSpacingType, "rflsPercent", "rflsSpaceBetween", "rflsLineHeightAtLeast", "rflsLineHeightExact")

enum TRFParaOption {
  rfpaoNoWrap, rfpaoReadOnly, rfpaoStyleProtect, rfpaoDoNotWantReturns, rfpaoKeepLinesTogether, rfpaoKeepWithNext,
  rfpaoWidowOrphanControl
};
QZ_ENUM_INFO(TRFParaOption, "rfpaoNoWrap", "rfpaoReadOnly", "rfpaoStyleProtect", "rfpaoDoNotWantReturns",
             "rfpaoKeepLinesTogether", "rfpaoKeepWithNext", "rfpaoWidowOrphanControl")
using TRFParaOptions = TSet<TRFParaOption>;

// The two streamed halves of the paragraph property set (values 0..26 and 27..34).
using TRFParaInfoProperties1 = TRFParaInfoProperties;
using TRFParaInfoProperties2 = TRFParaInfoProperties;

// Formatting shared by paragraph styles. Simple values are public fields, while border, background
// and tabs are owned objects that live as long as the style and are reached through getters.
class TCustomRFParaInfo : public TCustomRFInfo {
  QZ_CLASS(TCustomRFParaInfo, TCustomRFInfo)

 public:
  explicit TCustomRFParaInfo(TCollection* collection);

  // Pixel values: the CSS code writes them with px and the RTF writer converts them to twips.
  // FirstIndent is relative to LeftIndent.
  Integer FirstIndent = 0, LeftIndent = 0, RightIndent = 0, SpaceBefore = 0, SpaceAfter = 0;
  TRFAlignment Alignment = rfaLeft;
  // A percentage under rflsPercent, otherwise a pixel value, so set it together with
  // LineSpacingType.
  Integer LineSpacing = 100;
  TRFLineSpacingType LineSpacingType = rflsPercent;
  TRFParaOptions Options;
  TRFBiDiMode BiDiMode = rfbdUnspecified;

  TRFBorder* Border() const { return border_.get(); }
  // Copies the contents into the owned border; the caller keeps its own object, and the same holds
  // for the setters below.
  void SetBorder(TRFBorder* value) { border_->Assign(value); }
  TRFBackgroundRect* Background() const { return background_.get(); }
  void SetBackground(TRFBackgroundRect* value) { background_->Assign(value); }
  TRFTabInfos* Tabs() const { return tabs_.get(); }
  void SetTabs(TRFTabInfos* value) { tabs_->Assign(value); }

  void Assign(TPersistent* source) override;
  bool ExtraLineSpacing() const;
  void AssignSelectedProperties(TCustomRFParaInfo* source, TRFParaInfoProperties props);
  bool IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) override;
  Integer SimilarityValue(TCustomRFInfo* value) override;
  virtual void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);
  virtual void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern);
  // Equality apart from the listed properties, in contrast to IsSimpleEqual, which has no such
  // list and accepts any TCustomRFInfo.
  virtual bool IsEqual(TCustomRFParaInfo* value, TRFParaInfoProperties ignoreList);
  void SaveCSSToStream(TStream* stream, TCustomRFParaInfo* baseStyle, bool multiline, bool ignoreLeftAlignment,
                       bool ignoreLeftIndents);

  static void Publish(TPublisher<TCustomRFParaInfo>& p);

 private:
  // A border without a colour counts as no border, whatever its style, and then adds no padding
  // either.
  bool HasCssBorder() const { return border_->Style != rfbNone && border_->Color != clNone; }
  // The border offsets when a border is written, raised to the background offsets when asked.
  TRect CssPadding(bool withBackground) const;

  // Created with the style, so the getters can be used without a null test.
  TOwned<TRFBorder> border_{new TRFBorder};
  TOwned<TRFBackgroundRect> background_{new TRFBackgroundRect};
  TOwned<TRFTabInfos> tabs_{new TRFTabInfos(this)};
};

// A paragraph style as kept in TParaInfos: formatting plus references by number, which must be
// renumbered when collections are merged.
class TParaInfo : public TCustomRFParaInfo {
  QZ_CLASS(TParaInfo, TCustomRFParaInfo)

 public:
  explicit TParaInfo(TCollection* collection) : TCustomRFParaInfo(collection) {}

  // Number of a paragraph style; a negative value means none.
  Integer NextParaNo = -1;
  // Number of a text style, not of a paragraph style, hence the separate mapping in
  // RenumberAfterMerge.
  Integer DefStyleNo = -1;
  TRFParaInfoProperties1 ModifiedProperties1;
  TRFParaInfoProperties2 ModifiedProperties2;

  void Assign(TPersistent* source) override;
  bool IsSimpleEqual(TCustomRFInfo* value, bool ignoreReferences, bool ignoreID) override;
  bool IsSimpleEqualEx(TCustomRFInfo* value, TRFIntegerList* mapping) override;
  void SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) override;
  void LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view keyPattern) override;
  bool IsEqual(TCustomRFParaInfo* value, TRFParaInfoProperties ignoreList) override;
  void RenumberAfterMerge(const TRFIntegerList& mapping, const TRFIntegerList* textStyleMapping) override;

  static void Publish(TPublisher<TParaInfo>& p);
};

// Paragraph styles addressed by their index. Removing or reordering items changes what stored
// numbers refer to.
class TParaInfos : public TCustomRFInfos {
  QZ_CLASS(TParaInfos, TCustomRFInfos)

 public:
  TParaInfos(TClass itemClass, TPersistent* owner) : TCustomRFInfos(itemClass, owner) {}
  ~TParaInfos() override;

  // The cast relies on the item class given to the constructor being TParaInfo or derived from it.
  TParaInfo* Add() { return static_cast<TParaInfo*>(TCollection::Add()); }
  TParaInfo* GetItem(int index);
  // The collection keeps ownership of the result, which callers must not delete.
  TParaInfo* GetInvalidItem();
  int FindMatchingStyle(int baseStyleNo, TCustomRFParaInfo* style, TRFParaInfoProperties mask);

 private:
  // Created on demand by GetInvalidItem and not counted among the items.
  TParaInfo* invalidItem_ = nullptr;
};

}  // namespace qz
